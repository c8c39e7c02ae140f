// The union window's own title strip.

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::ui::union_ui {

namespace {

// Builds the title strip with the icon, the name, the page buttons and the window buttons, and
// lets the user drag the window by it. The mouse handlers share drag_pos, the grip offset of a
// drag under way, and system_move_tried_, which each left press resets. A press must set the
// offset before a move may use it, and the release clears it. guarded keeps an exception of
// show_page from passing through Qt's signal delivery.
template <class F> void guarded(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

// The label has no parent yet; it gets one, and with it an owner, once its layout belongs to a
// widget.
QLabel* named_label(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TitleBar::TitleBar(MainWindow& window_) : QFrame(nullptr), window(window_)
{
    setObjectName(QStringLiteral("titlebar"));
    setFixedHeight(60);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 0, 12, 0);
    layout->setSpacing(9);

    icon = new QLabel;
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    const QString icon_file = QString::fromStdString((paths::UI_ASSET_DIR() / "app_icon.png").string());
    const QPixmap pix(icon_file);
    // A missing or unreadable image file gives a null pixmap, and a text sign takes its place.
    if (pix.isNull())
        icon->setText(QStringLiteral("✦"));
    else
        icon->setPixmap(pix.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(icon);

    auto* brand = new QVBoxLayout;
    brand->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(named_label(QStringLiteral("타른 유니온챔피언 검색기"), "brandTitle"));
    row->addWidget(named_label(QStringLiteral("v2.1.19"), "version"));
    row->addStretch();
    brand->addLayout(row);
    brand->addWidget(named_label(QStringLiteral("T A R N   U N I O N   C H A M P I O N   F I N D E R"), "brandSub"));
    layout->addLayout(brand);
    layout->addStretch();

    static const char* const labels[] = {"검색 조건", "검색 기록", "진행 로그", "설정", "?  도움말"};
    const auto& keys = MainWindow::PAGE_KEYS();
    // Labels and keys are paired by index, so their order must agree and PAGE_KEYS may not hold
    // more entries than there are labels.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(labels[i]));
        button->setObjectName(QStringLiteral("navButton"));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        const QString key = keys[i];
        connect(button, &QPushButton::clicked, this, [this, key] { guarded([&] { window.show_page(key); }); });
        nav.emplace_back(key, button);
        layout->addWidget(button);
    }

    auto* sep = new QFrame;
    sep->setObjectName(QStringLiteral("navSep"));
    sep->setFrameShape(QFrame::VLine);
    sep->setFixedHeight(24);
    layout->addWidget(sep);

    auto window_button = [&](const QString& text, const char* name) {
        auto* button = new QPushButton(text);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(42, 38);
        layout->addWidget(button);
        return button;
    };
    QPushButton* minimize = window_button(QStringLiteral("-"), "windowButton");
    QPushButton* maximize = window_button(QStringLiteral("□"), "windowButton");
    QPushButton* close = window_button(QStringLiteral("×"), "closeButton");
    connect(minimize, &QPushButton::clicked, this, [this] { window.showMinimized(); });
    connect(maximize, &QPushButton::clicked, this, [this] { window.toggle_maximize(); });
    connect(close, &QPushButton::clicked, this, [this] { window.close(); });
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The distance from the frame's corner to the pointer: a press at (500, 320) on a window
        // at (400, 300) gives (100, 20), and a move to (510, 330) then puts the window at (410,
        // 310).
        drag_pos = event->globalPosition().toPoint() - window.frameGeometry().topLeft();
        system_move_tried_ = false;
    }
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a left press on the bar are ignored, and a maximized window is not dragged.
    if (!drag_pos || !(event->buttons() & Qt::LeftButton) || window.isMaximized())
        return;
    // The window system moves the window where it can (Wayland allows nothing else); asked on the first
    // move rather than the press, so double clicks still reach the bar.
    if (!system_move_tried_) {
        // Set before the attempt, so that after a refusal the rest of this drag uses the manual
        // move below.
        system_move_tried_ = true;
        QWindow* handle = window.windowHandle();
        if (handle != nullptr && handle->startSystemMove()) {
            // The window system has taken over the drag; clearing the offset keeps later move
            // events from moving the window as well.
            drag_pos.reset();
            return;
        }
    }
    window.move(event->globalPosition().toPoint() - *drag_pos);
}

void TitleBar::mouseReleaseEvent(QMouseEvent*)
{
    drag_pos.reset();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        window.toggle_maximize();
}

} // namespace kelvarn::ui::union_ui
