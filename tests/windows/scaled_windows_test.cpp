// Real windows at the system's display scaling: the wine prefix's LogPixels (96 dpi, and 144 and 192
// in the runs named .dpi144 and .dpi192 on a 1920 x 1080 screen, and in .dpi144_taskbar and
// .dpi192_taskbar with a taskbar at the screen's bottom). Every dialog opens inside its
// screen's work area with its buttons and the end of its body in reach, all of them in one program.

// Before any Qt header: the fixtures name a variable `slots`, which Qt defines as a word of its own.
#include "ui/dialog_fit_support.h"
#include "ui/detail_fit_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <gtest/gtest.h>

#include <windows.h>

#include "kelvarn/ui/town/town.h"
#include "ui/form_fit_support.h"
#include "ui/list_fit_support.h"
#include "ui/notice_fit_support.h"
#include "windows/real_main_window.h"

namespace kelvarn::testing {
namespace {

// `check` on the main window real_main_window opens, which is then closed and its folder removed.
template <typename Check> void on_real_main_window(const wchar_t* folder, Check&& check)
{
    std::filesystem::path root;
    auto window = real_main_window(folder, root);
    if (window) {
        check(*window);
        window->hide();
    } else {
        ADD_FAILURE() << "the main window was never exposed";
    }
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// The scaling the run was given: KELVARN_WINE_DPI / 96, or none.
double expected_ratio()
{
    const QByteArray dpi = qgetenv("KELVARN_WINE_DPI");
    return dpi.isEmpty() ? 1.0 : dpi.toDouble() / 96.0;
}

// What the window system shows, in device pixels: the size Qt set, inside the work area. Qt's
// window here enforces a layout's height for width on every move, which once held the detail and
// evidence windows twice as tall as the size Qt believed.
void expect_native_window_as_qt_set(const QWidget& window, const std::string& name)
{
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    RECT frame{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetWindowRect(hwnd, &frame));
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor));
    const QRect native(QPoint(frame.left, frame.top), QPoint(frame.right - 1, frame.bottom - 1));
    const QRect work(QPoint(monitor.rcWork.left, monitor.rcWork.top),
                     QPoint(monitor.rcWork.right - 1, monitor.rcWork.bottom - 1));
    std::printf("  %s: native window %s in native work area %s\n", name.c_str(),
                dialog_fit::geometry_text(native).c_str(), dialog_fit::geometry_text(work).c_str());
    EXPECT_TRUE(work.contains(native)) << name << ": native " << dialog_fit::geometry_text(native) << " in "
                                       << dialog_fit::geometry_text(work);
    const double ratio = window.devicePixelRatioF();
    EXPECT_NEAR(native.height(), window.frameGeometry().height() * ratio, 2.0) << name;
    EXPECT_NEAR(native.width(), window.frameGeometry().width() * ratio, 2.0) << name;
}

class ScaledDialogs : public dialog_fit::DialogsOverAWindow
{
public:
    void SetUp() override
    {
        // A real window with the system's scaling, whatever platform the other tests use.
        qputenv("QT_QPA_PLATFORM", "windows");
        DialogsOverAWindow::SetUp();
    }
};

TEST_F(ScaledDialogs, EveryDialogOpensInsideTheWorkArea)
{
    ASSERT_DOUBLE_EQ(opener->devicePixelRatioF(), expected_ratio());
    dialog_fit::expect_every_dialog_fits(
        *this, [](QDialog* dialog) { expect_native_window_as_qt_set(*dialog, dialog->metaObject()->className()); });
}

// The detail dialog's guide text and the combat audit's texts read to their end, no line drawn cut.
TEST_F(ScaledDialogs, TextsReadToTheirEndInWholeLines)
{
    Json data = test::audit::fixture_h();
    for (const auto& [key, payload] : data.items())
        server.set_default(key == "character/skill:0" ? "character/skill" : key, payload);
    server.set_default("character/basic", dialog_fit::kBasic);
    ed::EquipmentDetailDialog* d = open_detail();
    d->tabs->setCurrentIndex(1);
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(d->tabs->currentWidget(), "guide tab");
    ui::combat_audit::CombatAuditDialog* audit = open_audit(d);
    ASSERT_NE(audit, nullptr);
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(audit, "combat audit");
}

// The run with a taskbar has one: the work area ends above the screen's bottom.
TEST_F(ScaledDialogs, WorkAreaLeavesTheTaskbarItsRoom)
{
    QScreen* screen = opener->screen();
    std::printf("screen %s, work area %s\n", dialog_fit::geometry_text(screen->geometry()).c_str(),
                dialog_fit::geometry_text(screen->availableGeometry()).c_str());
    if (qEnvironmentVariableIsEmpty("KELVARN_WINE_TASKBAR"))
        EXPECT_EQ(screen->availableGeometry(), screen->geometry());
    else
        EXPECT_LT(screen->availableGeometry().height(), screen->geometry().height());
}

// The detail dialog's profile card keeps its second line (gender, what is shown) on a low work area.
TEST_F(ScaledDialogs, DetailProfileCardShowsBothLines)
{
    ed::EquipmentDetailDialog* d = open_detail();
    ASSERT_TRUE(process_events_until([&] { return d->summary_sub->text().contains(QStringLiteral("성별")); }));
    dialog_fit::settle();
    dialog_fit::expect_profile_card_whole(d);
}

// The settings dialog's notes read whole: its body's edge runs between lines.
TEST_F(ScaledDialogs, SettingsTextsShowWholeLines)
{
    auto* settings = kept(new ui::home_module::CommonSettingsDialog(opener.get()));
    settings->show();
    process_events_until([&] { return settings->isActiveWindow(); }, 3000);
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(settings, "settings");
}

// The usage guide opens with no line of its text cut at its box's edge.
TEST_F(ScaledDialogs, UsageGuideShowsWholeLines)
{
    auto* guide = kept(new ui::home_module::CommonGuideDialog(opener.get()));
    guide->show();
    process_events_until([&] { return guide->isActiveWindow(); }, 3000);
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(guide, "usage guide");
}

class ScaledDetail : public detail_fit::LoadedDetail
{
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "windows");
        LoadedDetail::SetUp();
    }
};

// The detail dialog's tabs with the most they show: one scroll bar at a time, every card and line read
// whole.
TEST_F(ScaledDetail, EveryTabReadsWholeUnderOneScrollBar)
{
    detail_fit::expect_every_tab_whole(*this);
}

// The notice of unconfirmed candidates and the tally above the finder's results read whole, by
// scrolling the page alone.
TEST(ScaledMainWindow, ResultNoticeAndTallyReadWhole)
{
    on_real_main_window(L"켈반 알림", [](main::IntegratedMainWindow& window) {
        notice_fit::expect_notice_and_tally_whole(window);
    });
}

// Each tool's form at the real window's opening size: every field Tab reaches drawn whole, none in a
// strip that scrolls inside the page.
TEST(ScaledMainWindow, FormsShowEveryFieldWhole)
{
    on_real_main_window(L"켈반 양식", [](main::IntegratedMainWindow& window) {
        window.activateWindow();
        form_fit::expect_forms_whole(window);
    });
}

// Under the equipment finder's results the head of "선택 캐릭터 요약" shows as the window opens, with
// five rows of the list above it.
TEST(ScaledMainWindow, SelectedSummaryShowsUnderTheResults)
{
    // At 200 % the window is lower than the page's head, the list's five rows and the summary's head
    // together: the page scrolls to the summary there, as the list test checks of the rows.
    if (expected_ratio() > 1.5)
        GTEST_SKIP() << "the window is lower than the results page at this scaling";
    on_real_main_window(L"켈반 요약", [](main::IntegratedMainWindow& window) {
        list_fit::expect_selected_summary_in_view(window);
    });
}

// The combat audit opens with its numbers, five whole ledger rows and the sixth's first line in sight,
// under one scroll bar, with a player's longest rows, in both scenes.
TEST_F(ScaledDialogs, CombatAuditOpensWithItsNumbersAndFiveLedgerRows)
{
    expect_audit_opens_with_numbers_and_rows_in_both_scenes();
}

// The finder's result statistics keep five rows per table under the page's one scroll bar.
TEST(ScaledMainWindow, StatisticsTablesKeepFiveRows)
{
    on_real_main_window(L"켈반 통계", [](main::IntegratedMainWindow& window) {
        list_fit::expect_statistics_keep_their_rows(window);
    });
}

// The equipment and union finders' result lists keep five rows at every size of the real window.
TEST(ScaledMainWindow, ResultListsKeepFiveRows)
{
    on_real_main_window(L"켈반 목록", [](main::IntegratedMainWindow& window) {
        list_fit::expect_result_lists_keep_their_rows(window);
    });
}

// The main window in each of its views: inside the work area, at the size Qt believes, its layout
// holding it no taller.
TEST(ScaledMainWindow, EveryViewOpensInsideTheWorkArea)
{
    on_real_main_window(L"켈반 배율", [](main::IntegratedMainWindow& window) {
        EXPECT_DOUBLE_EQ(window.devicePixelRatioF(), expected_ratio());
        for (const char* app : {"home", "coordi", "equipment", "union"}) {
            window.switch_app(QString::fromLatin1(app));
            const QRect area = window.screen()->availableGeometry();
            EXPECT_TRUE(process_events_until([&] { return area.contains(window.frameGeometry()); }, 5000))
                << app << ": " << dialog_fit::geometry_text(window.frameGeometry()) << " in "
                << dialog_fit::geometry_text(area);
            dialog_fit::settle();
            expect_native_window_as_qt_set(window, app);
            EXPECT_LE(QLayout::closestAcceptableSize(&window, window.size()).height(), window.height()) << app;
        }
    });
}

} // namespace
} // namespace kelvarn::testing
