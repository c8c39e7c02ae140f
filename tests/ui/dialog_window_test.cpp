// Dialog windows on a small screen (1920 x 1080 at scale 2, a 960 x 540 work area): each opens inside
// the work area with its buttons in reach, and Escape closes the dialog that has the keyboard and only
// it, also when the window system leaves the keyboard on the window below.

// Before any Qt header: the fixtures name a variable `slots`, which Qt defines as a word of its own.
#include "ui/dialog_fit_support.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "kelvarn/ui/town/town.h"

namespace kelvarn::testing {
namespace {

using ed::EquipmentDetailDialog;
namespace dt = ui::dialog_theme;

// Before the first QApplication: an offscreen screen of 1920 x 1080 pixels shown at scale 2. A run
// on another platform (Xvfb) keeps its own screen.
void small_screen()
{
    static const bool once = [] {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform != nullptr && std::string(platform).rfind("offscreen", 0) != 0)
            return false;
        const std::filesystem::path config = make_temp_dir("kelvarn-dialog-window") / "screen.json";
        std::ofstream(config) << R"({"screens":[{"name":"Small","x":0,"y":0,"width":1920,"height":1080,)"
                                 R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        set_env("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
        set_env("QT_SCALE_FACTOR", "2");
        return true;
    }();
    (void)once;
    ensure_qt_app();
}

using dialog_fit::button_named;
using dialog_fit::reachable;
using dialog_fit::settle;

QRect work_area()
{
    return dialog_fit::work_area();
}

// Presses Escape where the keyboard is: at the focus window, as the window system delivers a key.
void press_escape()
{
    QWindow* target = QGuiApplication::focusWindow();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    if (QWindow* now = QGuiApplication::focusWindow()) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(now, &release);
    }
}

TEST(DialogWorkArea, SizesAndPlacesByTheMainWindowRule)
{
    small_screen();
    const QRect area = work_area();
    ASSERT_EQ(area, QRect(0, 0, 960, 540));
    struct Case
    {
        const char* name;
        QSize minimum, size;
        std::optional<QRect> opener; // none: opened from no window
        std::optional<QPoint> placed;
        QRect expected;
        QSize expected_minimum;
    };
    const Case cases[] = {
        // Larger than the area: the area less 32 x 36, below its own minimum, centred on the area.
        {"larger", {1000, 700}, {1200, 900}, std::nullopt, std::nullopt, {16, 18, 928, 504}, {928, 504}},
        // Only the height is held; the width and a minimum that fits stay.
        {"tall", {640, 450}, {900, 700}, std::nullopt, std::nullopt, {30, 18, 900, 504}, {640, 450}},
        // Fits: its size stays, centred on the window it was opened from.
        {"fits", {200, 100}, {400, 300}, QRect(100, 100, 600, 300), std::nullopt, {200, 100, 400, 300}, {200, 100}},
        // Centred on an opener at the edge, then moved inside the area.
        {"edge", {200, 100}, {400, 300}, QRect(700, 400, 200, 100), std::nullopt, {560, 240, 400, 300}, {200, 100}},
        // A dialog put in a place keeps it while it fits.
        {"placed", {200, 100}, {400, 300}, QRect(100, 100, 600, 300), QPoint(20, 30), {20, 30, 400, 300}, {200, 100}},
        // Put partly outside: moved inside.
        {"placed out", {200, 100}, {400, 300}, std::nullopt, QPoint(800, 400), {560, 240, 400, 300}, {200, 100}},
    };
    for (const Case& c : cases) {
        QWidget opener;
        if (c.opener)
            opener.setGeometry(*c.opener);
        QDialog dialog(c.opener ? &opener : nullptr);
        dialog.setMinimumSize(c.minimum);
        dialog.resize(c.size);
        if (c.placed)
            dialog.move(*c.placed);
        dt::fit_to_work_area(&dialog);
        EXPECT_EQ(dialog.geometry(), c.expected) << c.name;
        EXPECT_EQ(dialog.minimumSize(), c.expected_minimum) << c.name;
    }
}

// A shown dialog whose layout grows after it opened (a worker's answer laid out) is fitted back to the
// size a dialog opens at, also when it still stands inside the work area: the answer coming before or
// after the fit leaves the same dialog.
TEST(DialogWorkArea, ALayoutGrownAfterOpeningIsFittedBack)
{
    small_screen();
    const QRect area = work_area();
    const QSize limit = area.size() - QSize(32, 36);
    QWidget opener;
    opener.setGeometry(area.adjusted(16, 18, -16, -18));
    opener.show();
    for (const int grown : {limit.height() + 11, area.height() + 40}) {
        QDialog dialog(&opener, Qt::FramelessWindowHint); // as the program's dialogs are
        auto* layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* body = new QWidget;
        body->setMinimumHeight(200);
        layout->addWidget(body);
        dialog.resize(600, 300);
        dialog.move(area.topLeft() + QPoint(16, 12)); // where a grown dialog still stands inside the area
        dt::settle_on_show(&dialog);
        dialog.show();
        ASSERT_TRUE(process_events_until([&] { return dialog.isVisible(); }));
        body->setMinimumHeight(grown);
        layout->activate(); // as the answer's layout pass grows it
        ASSERT_GT(dialog.height(), limit.height());
        EXPECT_TRUE(process_events_until([&] { return dialog.height() <= limit.height(); }, 3000))
            << "grown to " << grown << ": " << dialog.width() << "x" << dialog.height();
        EXPECT_TRUE(process_events_until([&] { return area.contains(dialog.frameGeometry()); }, 3000))
            << grown << ": " << dialog_fit::geometry_text(dialog.frameGeometry());
    }
}

using dialog_fit::kBasic;

class SmallScreenDialogs : public dialog_fit::DialogsOverAWindow
{
public:
    void SetUp() override
    {
        small_screen();
        DialogsOverAWindow::SetUp();
    }
};

TEST_F(SmallScreenDialogs, OpenInsideTheWorkAreaWithTheirButtonsInReach)
{
    dialog_fit::expect_every_dialog_fits(*this);
}

TEST_F(SmallScreenDialogs, DetailTabsStayInReach)
{
    EquipmentDetailDialog* d = open_detail();
    QTabBar* bar = d->tabs->tabBar();
    for (int i = 0; i < d->tabs->count(); ++i) {
        d->tabs->setCurrentIndex(i);
        // The tab's load laid out first: the cards it brings make the page taller.
        process_events_until([&] { return d->history_thread == nullptr || d->history_thread->isFinished(); });
        settle();
        EXPECT_TRUE(reachable(bar, bar->tabRect(i))) << i;
        QWidget* page = d->tabs->currentWidget();
        EXPECT_TRUE(reachable(page, QRect(0, page->height() - 1, page->width(), 1))) << i;
    }
}

TEST_F(SmallScreenDialogs, EscapeClosesOnlyTheDialogWithTheKeyboard)
{
    struct Case
    {
        const char* name;
        // Opens the child over `d` and hands it to `check`, inside its modal loop when it has one.
        std::function<void(SmallScreenDialogs&, EquipmentDetailDialog* d, const std::function<void(QWidget*)>& check)>
            open;
        bool modeless;
    };
    const auto modal_child = [](const std::function<void(QWidget*)>& check) {
        later([check] { check(QApplication::activeModalWidget()); });
    };
    const std::vector<Case> cases = {
        {"combat audit",
         [](SmallScreenDialogs& t, EquipmentDetailDialog* d, const auto& check) { check(t.open_audit(d)); }, true},
        {"evidence over the audit",
         [modal_child](SmallScreenDialogs& t, EquipmentDetailDialog* d, const auto& check) {
             ui::combat_audit::CombatAuditDialog* audit = t.open_audit(d);
             ASSERT_TRUE(process_events_until([&] { return audit->isActiveWindow(); }));
             modal_child(check);
             audit->_show_evidence();
             EXPECT_TRUE(audit->isVisible()); // the audit under it stays
         },
         false},
        {"preset comparison",
         [modal_child](SmallScreenDialogs&, EquipmentDetailDialog* d, const auto& check) {
             modal_child(check);
             d->profile->_compare_presets();
         },
         false},
        {"outfit items",
         [](SmallScreenDialogs&, EquipmentDetailDialog* d, const auto& check) {
             d->_show_outfit_items(nullptr, Json{{"date", "2026-03-01"}, {"items", Json::array()}});
             check(d->_outfit_popup);
         },
         false},
    };
    for (const Case& c : cases) {
        EquipmentDetailDialog* d = open_detail();
        const QPointer<EquipmentDetailDialog> detail(d);
        bool checked = false;
        c.open(*this, d, [&](QWidget* child) {
            ASSERT_NE(child, nullptr);
            checked = true;
            const QPointer<QWidget> alive(child);
            // The offscreen platform gives the keyboard to every window it shows; X11 without a
            // focusing window manager leaves it on the window below a dialog that is not modal.
            if (c.modeless)
                d->activateWindow();
            EXPECT_TRUE(process_events_until([&] { return QGuiApplication::focusWindow() == child->windowHandle(); }, 5000));
            press_escape();
            EXPECT_TRUE(process_events_until([&] { return alive == nullptr || !alive->isVisible(); }));
        });
        EXPECT_TRUE(checked) << c.name;
        settle();
        ASSERT_FALSE(detail.isNull()) << c.name;
        EXPECT_TRUE(d->isVisible()) << c.name;
        EXPECT_FALSE(d->_closing) << c.name;
        d->reject();
        ASSERT_TRUE(process_events_until([&] { return detail.isNull(); })) << c.name;
    }
}

} // namespace
} // namespace kelvarn::testing
