#include "kelvarn/ui/common_shell/common_shell.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/home_module/scene_control.h"
#include "kelvarn/ui/town/town.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace {

namespace cs = kelvarn::ui::common_shell;
namespace dt = kelvarn::ui::dialog_theme;
namespace town = kelvarn::ui::town;
namespace fs = std::filesystem;
using kelvarn::testing::later;
using kelvarn::testing::send_mouse;

// The main window as the title bar and the theme controller see it; records what the bar calls.
class Shell : public QWidget, public cs::ShellWindow, public town::ThemeHost
{
public:
    // The theme is created before the bar, so theme() already has a pointer to give while the bar
    // is being built. theme_button() reads through bar and can be called only once bar is
    // assigned.
    Shell()
    {
        theme_ = new town::Theme(this);
        auto* layout = new QVBoxLayout(this);
        // With no margins the bar starts at the window's own corner, and the stretch below it
        // takes the spare height.
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new cs::IntegratedTitleBar(this);
        layout->addWidget(bar);
        layout->addStretch(1);
    }

    // The key is recorded with a prefix and nothing is switched, so a click on "union" appears as
    // "switch:union".
    void switch_app(const QString& key) override { calls << QStringLiteral("switch:") + key; }
    void show_current_page(int idx) override { calls << QStringLiteral("page:%1").arg(idx); }
    // Besides recording the call this really changes the window state, because the double-click
    // test reads isMaximized() to see the window go up and come back.
    void toggle_maximize() override
    {
        calls << QStringLiteral("maximize");
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    }
    town::Theme* theme() override { return theme_; }
    QAbstractButton* theme_button() override { return bar->theme_button; }
    void refresh_home_theme() override {}

    // A child of this window until a test gives it another parent; the parent at the time of
    // destruction deletes it.
    cs::IntegratedTitleBar* bar;
    QStringList calls;

private:
    town::Theme* theme_;
};

// Five entries for the bar's five page buttons. The last one carries a question mark and spaces
// that must not reach the button text.
const QStringList LABELS = {QStringLiteral("검색 조건"), QStringLiteral("검색 결과"), QStringLiteral("진행 로그"),
                            QStringLiteral("설정"), QStringLiteral("?  도움말")};

class Shelled : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application must exist before qApp is used below, and the root must be overridden
        // before USER_DATA_DIR() is asked for, or the folder would be created outside the
        // temporary directory.
        kelvarn::testing::ensure_qt_app();
        root_ = kelvarn::testing::make_temp_dir("kelvarn-shell");
        kelvarn::paths::override_root(root_);
        fs::create_directories(kelvarn::paths::USER_DATA_DIR());
        // Setting an invalid QVariant removes a dynamic property, so a day or night choice made by
        // one test does not carry over to the next.
        qApp->setProperty(town::DAY_PROPERTY, QVariant());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(Shelled, FitFollowsTheBarWidth)
{
    struct Case
    {
        int width;
        int spacing;
        int brand;
        bool labels;
        int tab; // width of "장비" and "코디"; "유니온" is 10 wider when roomy
        int page;
    };
    // The widths sit on both sides of the two steps: 945 keeps the labels and 944 drops them, 835
    // keeps the wide brand and 834 shrinks it to 34. The last case goes from the narrowest layout
    // back to 1000, which shows that labels and sizes return.
    const Case cases[] = {
        {1200, 4, 127, true, 78, 74}, {945, 4, 127, true, 78, 74}, {944, 2, 127, false, 38, 66},
        {835, 2, 127, false, 38, 66}, {834, 2, 34, false, 38, 66}, {1000, 4, 127, true, 78, 74},
    };
    Shell shell;
    cs::IntegratedTitleBar* bar = shell.bar;
    QWidget host; // a plain parent, so the bar takes exactly the width it is given
    // Ownership of the bar passes to host here. As host is declared after shell it is destroyed
    // first and deletes the bar with it.
    bar->setParent(&host);
    host.resize(1300, 100);
    host.show();
    bar->show();
    for (const Case& c : cases) {
        bar->setGeometry(0, 0, c.width, 58);
        // Qt holds a widget to its minimum width, so a bar that refused 834 would make the size
        // checks below meaningless; the case stops here instead.
        ASSERT_EQ(bar->width(), c.width);
        EXPECT_EQ(bar->layout()->spacing(), c.spacing) << c.width;
        EXPECT_EQ(bar->app_buttons.at(QStringLiteral("home"))->size(), QSize(c.brand, 40)) << c.width;
        EXPECT_EQ(bar->app_buttons.at(QStringLiteral("equipment"))->size(), QSize(c.tab, 36)) << c.width;
        EXPECT_EQ(bar->app_buttons.at(QStringLiteral("union"))->size(), QSize(c.labels ? 88 : 38, 36)) << c.width;
        EXPECT_EQ(bar->app_buttons.at(QStringLiteral("union"))->text(), c.labels ? QStringLiteral("유니온") : QString())
            << c.width;
        // The tooltip carries the full name at both layouts, since the narrow one shows no text on
        // the button.
        EXPECT_EQ(bar->app_buttons.at(QStringLiteral("coordi"))->toolTip(), QStringLiteral("코디 검색"));
        for (QPushButton* page : bar->nav)
            EXPECT_EQ(page->size(), QSize(c.page, 42)) << c.width;
    }
}

TEST_F(Shelled, SetModuleLabelsPagesAndNamesTheWindow)
{
    Shell shell;
    cs::IntegratedTitleBar* bar = shell.bar;
    // The first argument becomes the window title with the program name added, and the second goes
    // into the home button's tooltip. The final 1 picks the second page button.
    bar->set_module(QStringLiteral("타른 코디 검색기"), QStringLiteral("v2.0.11 PUBLIC · 마을"),
                    QStringLiteral("T A R N"), QStringLiteral("village/coordi.webp"), LABELS, 1);
    EXPECT_EQ(shell.windowTitle(), QStringLiteral("타른 코디 검색기 · 켈반"));
    EXPECT_EQ(bar->app_buttons.at(QStringLiteral("home"))->toolTip(),
              QStringLiteral("켈반 홈 · v2.0.11 PUBLIC · 마을"));
    EXPECT_EQ(bar->nav[4]->text(), QStringLiteral("도움말"));
    EXPECT_EQ(bar->nav[0]->text(), QStringLiteral("검색 조건"));
    EXPECT_TRUE(bar->nav[1]->isChecked());
    for (QPushButton* page : bar->nav)
        EXPECT_FALSE(page->isHidden());

    // an index that names no page button leaves the checked one checked
    bar->set_module(QStringLiteral("t"), QStringLiteral("v"), {}, {}, LABELS, 5);
    // Buttons are numbered 0 to 4, so 5 is the first index past the end and -1 lies before the
    // start. Button 1 is still checked from the first call.
    EXPECT_TRUE(bar->nav[1]->isChecked());
    bar->set_module(QStringLiteral("t"), QStringLiteral("v"), {}, {}, LABELS, -1);
    EXPECT_TRUE(bar->nav[1]->isChecked());

    bar->set_module(QStringLiteral("t"), QStringLiteral("v"), {}, {},
                    {QStringLiteral("하나"), QStringLiteral("?? "), QStringLiteral("셋")}, 0);
    EXPECT_TRUE(bar->nav[0]->isChecked());
    EXPECT_FALSE(bar->nav[1]->isHidden());
    EXPECT_TRUE(bar->nav[1]->text().isEmpty());
    for (int i : {3, 4}) {
        EXPECT_TRUE(bar->nav[std::size_t(i)]->isHidden());
        EXPECT_TRUE(bar->nav[std::size_t(i)]->text().isEmpty());
    }
    // A sixth label has no button to go to and is dropped, while the fifth button, emptied by the
    // call before, gets its text back.
    bar->set_module(QStringLiteral("t"), QStringLiteral("v"), {}, {}, LABELS + QStringList{QStringLiteral("여섯")}, 0);
    EXPECT_EQ(bar->nav[4]->text(), QStringLiteral("도움말"));
}

TEST_F(Shelled, ButtonsCallTheWindow)
{
    Shell shell;
    shell.show();
    cs::IntegratedTitleBar* bar = shell.bar;
    bar->app_buttons.at(QStringLiteral("union"))->click();
    // Clicking the button that is already checked still reaches the window, hence two equal
    // entries in the list.
    bar->app_buttons.at(QStringLiteral("union"))->click();
    bar->app_buttons.at(QStringLiteral("home"))->click();
    bar->nav[3]->click();
    EXPECT_EQ(shell.calls, QStringList({QStringLiteral("switch:union"), QStringLiteral("switch:union"),
                                        QStringLiteral("switch:home"), QStringLiteral("page:3")}));
    // Home was clicked after union, and union is still checked: a click on home does not take the
    // mark away.
    EXPECT_TRUE(bar->app_buttons.at(QStringLiteral("union"))->isChecked());
    EXPECT_TRUE(bar->nav[3]->isChecked());

    // The starting mode is read, not assumed. The tooltip names the mode the next click would
    // bring: starting from day, the click gives night and the tooltip offers day.
    const bool day = town::is_day();
    bar->theme_button->click();
    EXPECT_EQ(town::is_day(), !day);
    EXPECT_EQ(bar->theme_button->toolTip(), day ? QStringLiteral("낮으로 전환") : QStringLiteral("밤으로 전환"));
}

TEST_F(Shelled, DoubleClickOnEmptyBarSpaceMaximizesAndRestores)
{
    Shell shell;
    shell.resize(1100, 600);
    shell.show();
    cs::IntegratedTitleBar* bar = shell.bar;
    const QPoint empty(5, 29); // in the left margin
    // If a child lay under this point, the press would belong to that child in real use and the
    // test would prove nothing about empty space.
    ASSERT_EQ(bar->childAt(empty), nullptr);
    const QPoint global = bar->mapToGlobal(empty);

    // One round sends the four events of a real double click. The first press starts a drag, so
    // the offset has to be gone after the last release, or a later move would pull the window
    // along.
    for (bool maximized : {true, false}) {
        send_mouse(bar, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
        send_mouse(bar, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
        send_mouse(bar, QEvent::MouseButtonDblClick, global, Qt::LeftButton, Qt::LeftButton);
        send_mouse(bar, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(shell.isMaximized(), maximized);
        EXPECT_FALSE(bar->drag_pos.has_value());
    }
    // The window is back to normal size after the second round, so a right double click that was
    // accepted would maximize it and raise the count to 3.
    send_mouse(bar, QEvent::MouseButtonDblClick, global, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(shell.isMaximized());
    EXPECT_EQ(shell.calls.count(QStringLiteral("maximize")), 2);
}

TEST_F(Shelled, DraggingMovesTheWindowExceptWhenMaximized)
{
    Shell shell;
    shell.setGeometry(120, 90, 1000, 600);
    shell.show();
    cs::IntegratedTitleBar* bar = shell.bar;
    // The frame's corner is used because dragging positions the whole window, including any
    // decoration around its content.
    const QPoint start = shell.frameGeometry().topLeft();
    const QPoint grip = bar->mapToGlobal(QPoint(5, 20));

    // a move with the left button held but no press first, then a right-button drag: nothing
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
    send_mouse(bar, QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(bar->drag_pos.has_value());
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(30, 30), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(shell.frameGeometry().topLeft(), start);

    send_mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // The offset is the grip's distance from the frame corner. A move subtracts it from the new
    // global position: grip + (70, 40) - (grip - start) gives start + (70, 40).
    EXPECT_EQ(bar->drag_pos, grip - start);
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(70, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(shell.frameGeometry().topLeft(), start + QPoint(70, 40));
    send_mouse(bar, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(bar->drag_pos.has_value());

    shell.showMaximized();
    // Where a maximized window sits is up to the platform, so its corner is read here and compared
    // after the drag.
    const QPoint maximized = shell.frameGeometry().topLeft();
    send_mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(200, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(shell.frameGeometry().topLeft(), maximized);
    EXPECT_TRUE(shell.isMaximized());
}

// Pixels painted by a widget onto a transparent image.
QImage painted(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves out the window's background fill, so the
    // image stays transparent where the widget paints nothing.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Grows a rectangle around the pixels from column from_x on whose alpha is above 40, which ignores
// faint edges. With no such pixel the result is a null rectangle, and isEmpty() is true.
QRect opaque_bounds(const QImage& image, int from_x)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from_x; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST_F(Shelled, HomeLinkLetteringNeedsAHundredPixels)
{
    cs::HomeLink link;
    EXPECT_TRUE(link.leaf.isNull()); // no art in this install: the button still paints and works
    for (int width : {127, 100, 99, 34}) {
        link.setFixedWidth(width);
        // The scan skips the first 34 columns, the whole width of the narrow brand. At width 34 no
        // column is left, so the result is empty there.
        const QRect lettering = opaque_bounds(painted(link), 34);
        EXPECT_EQ(lettering.isEmpty(), width < 100) << width;
        if (width == 127) {
            EXPECT_NEAR(lettering.center().x(), 77, 2);
            EXPECT_NEAR(lettering.center().y(), 20, 2);
            EXPECT_GE(lettering.width(), 86);
            EXPECT_LE(lettering.width(), 98);
        }
    }
}

TEST_F(Shelled, NoticeShowsTheLevelWordAboveTheMessage)
{
    // "fatal" stands for a level the dialog does not know; it gets the same word as "info".
    const std::pair<const char*, const char*> cases[] = {
        {"info", "안내"}, {"warning", "주의"}, {"error", "오류"}, {"fatal", "안내"}};
    for (const auto& [level, word] : cases) {
        QString hint, message, button;
        int width = 0;
        bool selectable = false;
        // Queued before show_notice because that call does not return while the dialog is open.
        // The lambda runs in the meantime, copies what it needs out of the dialog and closes it
        // with the click at the end.
        later([&] {
            auto* d = qobject_cast<dt::TarnDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            hint = d->findChild<QLabel*>(QStringLiteral("popupHint"))->text();
            auto* label = d->findChild<QLabel*>(QStringLiteral("popupLabel"));
            message = label->text();
            selectable = label->textInteractionFlags() & Qt::TextSelectableByMouse;
            width = d->width();
            auto* ok = d->findChild<QPushButton*>(QStringLiteral("popupPrimary"));
            button = ok->text();
            ok->click();
        });
        cs::show_notice(nullptr, QStringLiteral("검색"), QStringLiteral("%1건을 찾았어요.").arg(42),
                        QString::fromLatin1(level), QStringLiteral("닫기"));
        EXPECT_EQ(hint, QString::fromUtf8(word)) << level;
        EXPECT_EQ(message, QStringLiteral("42건을 찾았어요."));
        EXPECT_EQ(button, QStringLiteral("닫기"));
        EXPECT_TRUE(selectable);
        EXPECT_GE(width, 420);
    }
}

TEST_F(Shelled, NoticeGoesThroughTheTestSeam)
{
    // While this object lives, notices are recorded in call order and no dialog opens, so nothing
    // has to click them away. The second call passes no level and is recorded as "info".
    dt::ScriptedDialogs script;
    cs::show_notice(nullptr, QStringLiteral("저장"), QStringLiteral("저장하지 못했어요."), QStringLiteral("error"));
    cs::show_notice(nullptr, QStringLiteral("안내"), QStringLiteral("완료"));
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[0].kind, dt::DialogKind::Notice);
    EXPECT_EQ(script.records()[0].title, QStringLiteral("저장"));
    EXPECT_EQ(script.records()[0].text, QStringLiteral("저장하지 못했어요."));
    EXPECT_EQ(script.records()[0].level, QStringLiteral("error"));
    EXPECT_EQ(script.records()[1].level, QStringLiteral("info"));
}

} // namespace
