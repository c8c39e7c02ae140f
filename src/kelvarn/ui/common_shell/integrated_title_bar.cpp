/*
 * Lays out one row of brand link, tool tabs, page buttons and window controls, and turns their
 * clicks into calls on the shell or the window. The constructor creates the widgets; after that
 * set_module relabels the page buttons for the tool on show, and every resize runs _fit_brand to
 * recompute the widths. Calls that need the shell go through shell_, which is null when the window
 * is no ShellWindow, and are then skipped. Press, move and release share drag_pos, which holds a
 * value only while a drag may be under way.
 */
#include "kelvarn/ui/common_shell/integrated_title_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include "kelvarn/paths.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/home_module/scene_control.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::common_shell {
namespace {

// One tool tab. The key does three jobs: index in app_buttons, file name of the icon and argument
// of switch_app, so changing it means changing all three.
struct Tool
{
    const char* key;
    const char* label;
    const char* tooltip;
    int width;
};

const Tool TOOLS[] = {
    {"equipment", "장비", "장비 검색", 78},
    {"union", "유니온", "유니온 검색", 88},
    {"coordi", "코디", "코디 검색", 78},
};

constexpr int COMPACT_WIDTH = 945; // below it: icon-only tabs, narrower page buttons
constexpr int NARROW_WIDTH = 835;  // below it: the brand link shows its leaf alone

// Runs a click handler; nothing may leave a Qt slot.
template <class F> void guarded(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

// Skips "?" and spaces in any mix at the front and keeps the rest: "? 검색" stops at index 2 and
// gives "검색". A label made of nothing else gives an empty text.
QString strip_leading(const QString& label)
{
    qsizetype i = 0;
    while (i < label.size() && (label[i] == u'?' || label[i] == u' '))
        ++i;
    return label.mid(i);
}

} // namespace

// The cast finds the shell interface on the same object as main_window, so both pointers name one
// window and neither is owned here.
IntegratedTitleBar::IntegratedTitleBar(QWidget* window)
    : main_window(window), app_group(new QButtonGroup(this)), nav_group(new QButtonGroup(this)),
      shell_(dynamic_cast<ShellWindow*>(window))
{
    setObjectName(QStringLiteral("integratedTitlebar"));
    setFixedHeight(58);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(10, 0, 6, 0);
    layout_->setSpacing(4);

    home_link = new HomeLink;
    // The link is listed with the tabs but stays out of app_group, so clicking it does not change
    // which tab is checked.
    app_buttons[QStringLiteral("home")] = home_link;
    connect(home_link, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (shell_)
                shell_->switch_app(QStringLiteral("home"));
        });
    });
    layout_->addWidget(home_link);

    const QString village = QString::fromStdString((paths::UI_ASSET_DIR() / "village").string());
    for (const Tool& tool : TOOLS) {
        const QString key = QString::fromLatin1(tool.key);
        auto* tab = new QPushButton(QString::fromUtf8(tool.label));
        tab->setObjectName(QStringLiteral("toolTab"));
        tab->setToolTip(QString::fromUtf8(tool.tooltip));
        tab->setAccessibleName(QString::fromUtf8(tool.tooltip));
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setIcon(QIcon(village + u'/' + key + QStringLiteral(".webp")));
        tab->setIconSize(QSize(25, 25));
        tab->setFixedSize(tool.width, 36);
        app_group->addButton(tab);
        app_buttons[key] = tab;
        connect(tab, &QPushButton::clicked, this, [this, key] {
            guarded([this, &key] {
                if (shell_)
                    shell_->switch_app(key);
            });
        });
        layout_->addWidget(tab);
    }
    layout_->addStretch();

    // The loop index is both the button's id in nav_group and the page number handed to the shell,
    // so the order of the buttons is the order of the pages.
    for (int i = 0; i < int(nav.size()); ++i) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("navButton"));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(74, 42);
        nav_group->addButton(button, i);
        nav[std::size_t(i)] = button;
        connect(button, &QPushButton::clicked, this, [this, i] {
            guarded([this, i] {
                if (shell_)
                    shell_->show_current_page(i);
            });
        });
        layout_->addWidget(button);
    }
    layout_->addStretch();

    auto* sep = new QFrame;
    sep->setObjectName(QStringLiteral("navSep"));
    layout_->addWidget(sep);

    using home_module::SceneControl;
    theme_button = new SceneControl(QStringLiteral("theme"), QStringLiteral("낮과 밤 전환"));
    // The theme is read once, here. Without one at this moment the button is still shown but its
    // click stays unconnected.
    if (town::Theme* theme = shell_ ? shell_->theme() : nullptr)
        connect(theme_button, &QPushButton::clicked, theme, &town::Theme::toggle);
    layout_->addWidget(theme_button);

    auto* minimize = new SceneControl(QStringLiteral("minimize"), QStringLiteral("최소화"));
    connect(minimize, &QPushButton::clicked, this, [this] { guarded([this] { main_window->showMinimized(); }); });
    layout_->addWidget(minimize);
    auto* maximize = new SceneControl(QStringLiteral("maximize"), QStringLiteral("최대화 또는 복원"));
    connect(maximize, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (shell_)
                shell_->toggle_maximize();
        });
    });
    layout_->addWidget(maximize);
    auto* close = new SceneControl(QStringLiteral("close"), QStringLiteral("닫기"));
    connect(close, &QPushButton::clicked, this, [this] { guarded([this] { main_window->close(); }); });
    layout_->addWidget(close);

    // Applies the widths for the current size at once, since the first resize event may come
    // later.
    _fit_brand();
}

void IntegratedTitleBar::set_module(const QString& title, const QString& version, const QString&, const QString&,
                                    const QStringList& nav_labels, int active_idx)
{
    home_link->setToolTip(QStringLiteral("켈반 홈 · ") + version);
    main_window->setWindowTitle(title + QStringLiteral(" · 켈반"));
    for (int i = 0; i < int(nav.size()); ++i) {
        QPushButton* button = nav[std::size_t(i)];
        if (i < nav_labels.size()) {
            button->setText(strip_leading(nav_labels[i]));
            button->show();
        } else {
            button->setText(QString());
            button->hide();
        }
        // A QButtonGroup is exclusive by default: checking the new page's button releases the old
        // one. An index that matches no button therefore leaves the earlier check standing.
        button->setChecked(i == active_idx);
    }
}

// Derives every width from the bar's own width, so it can run any number of times. At 900 px the
// bar is compact: spacing 2, tabs 38 px without text, page buttons 66 px, but the brand link keeps
// 127 px; below 835 px that shrinks to 34. Both limits are exclusive, so 945 px still gets the
// full layout.
void IntegratedTitleBar::_fit_brand()
{
    const int w = width();
    const bool compact = w < COMPACT_WIDTH;
    layout_->setSpacing(compact ? 2 : 4);
    home_link->setFixedWidth(w < NARROW_WIDTH ? 34 : 127);
    for (const Tool& tool : TOOLS) {
        QPushButton* tab = app_buttons[QString::fromLatin1(tool.key)];
        tab->setText(compact ? QString() : QString::fromUtf8(tool.label));
        tab->setFixedSize(compact ? 38 : tool.width, 36);
    }
    for (QPushButton* button : nav)
        button->setFixedSize(compact ? 66 : 74, 42);
}

void IntegratedTitleBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    _fit_brand();
}

void IntegratedTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Keeps the cursor's offset from the window's top left corner: a press at (500, 300) on a
        // window at (400, 280) stores (100, 20).
        drag_pos = event->globalPosition().toPoint() - main_window->frameGeometry().topLeft();
        system_move_tried_ = false;
    }
}

void IntegratedTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_pos || !(event->buttons() & Qt::LeftButton) || main_window->isMaximized())
        return;
    // The window system moves the window itself where it can (Wayland allows nothing else); it is asked
    // on the first move rather than the press, so double clicks still reach the bar.
    if (!system_move_tried_) {
        system_move_tried_ = true;
        QWindow* handle = main_window->windowHandle();
        if (handle != nullptr && handle->startSystemMove()) {
            // The window system has taken over the drag, so later move events must find no offset,
            // or the window would be moved twice.
            drag_pos.reset();
            return;
        }
    }
    // Subtracting the stored offset keeps the grabbed point under the cursor: with (100, 20)
    // stored, a cursor at (520, 310) puts the window at (420, 290).
    main_window->move(event->globalPosition().toPoint() - *drag_pos);
}

void IntegratedTitleBar::mouseReleaseEvent(QMouseEvent*)
{
    drag_pos.reset();
}

// Qt sends this in place of the second press, and mousePressEvent is not called from here, so a
// double click starts no new drag.
void IntegratedTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && shell_)
        guarded([this] { shell_->toggle_maximize(); });
}

} // namespace kelvarn::ui::common_shell
