// Texts and result lists on scaled screens: 1920 x 1000 at scale 2 (a 1080-high screen less its
// taskbar), and in the runs named .s1366x768_125, .s1920x1008_15 and .s1920x1080_1 those screens at
// 1.25, 1.5 and 1 (and in .s1920x1080_2 a whole 1080-high screen at 2, for the results' notice, the
// detail dialog's tabs and the usage guide). Every
// text can be read to its end and no line is drawn cut; each result list keeps five rows in view.

// Before any Qt header: the fixtures name a variable `slots`, which Qt defines as a word of its own.
#include "ui/dialog_fit_support.h"
#include "ui/detail_fit_support.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>

#include "kelvarn/paths.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/town/town.h"
#include "support/host.h"
#include "ui/form_fit_support.h"
#include "ui/list_fit_support.h"
#include "ui/notice_fit_support.h"

namespace kelvarn::testing {
namespace {

using ed::EquipmentDetailDialog;

struct ScreenSize
{
    int width = 1920;
    int height = 1000;
    std::string scale = "2";
};

// KELVARN_TEST_SCREEN ("1366x768@1.25"), or the default screen.
ScreenSize screen_size()
{
    ScreenSize screen;
    const char* given = std::getenv("KELVARN_TEST_SCREEN");
    std::cmatch parts;
    if (given != nullptr && std::regex_match(given, parts, std::regex(R"((\d+)x(\d+)@([0-9.]+))"))) {
        screen.width = std::stoi(parts[1]);
        screen.height = std::stoi(parts[2]);
        screen.scale = parts[3];
    }
    return screen;
}

// Before the first QApplication: an offscreen screen of that size shown at that scale. A run on
// another platform (Xvfb) keeps its own screen and scale.
void scaled_screen()
{
    static const bool once = [] {
        const std::filesystem::path dir = make_temp_dir("kelvarn-scaled-screens");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            set_env(name, dir / "home");
        QStandardPaths::setTestModeEnabled(true);
        isolate_native_settings(dir / "qsettings");
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform != nullptr && std::string(platform).rfind("offscreen", 0) != 0)
            return false;
        const ScreenSize screen = screen_size();
        const std::filesystem::path config = dir / "screen.json";
        std::ofstream(config) << R"({"screens":[{"name":"Scaled","x":0,"y":0,"width":)" << screen.width
                              << R"(,"height":)" << screen.height
                              << R"(,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        set_env("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
        set_env("QT_SCALE_FACTOR", screen.scale);
        return true;
    }();
    (void)once;
    ensure_qt_app();
}

class ScaledScreenDialogs : public dialog_fit::DialogsOverAWindow
{
public:
    void SetUp() override
    {
        scaled_screen();
        DialogsOverAWindow::SetUp();
    }
};

TEST_F(ScaledScreenDialogs, GuideTabTextReadsToItsEnd)
{
    EquipmentDetailDialog* d = open_detail();
    d->tabs->setCurrentIndex(1);
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(d->tabs->currentWidget(), "guide tab");
}

TEST_F(ScaledScreenDialogs, CombatAuditTextsShowWholeLines)
{
    serve_audit_fixture();
    ui::combat_audit::CombatAuditDialog* audit = open_audit(open_detail());
    ASSERT_NE(audit, nullptr);
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(audit, "combat audit");
}

// The profile card's second line (gender, what is shown) stays on a low screen.
TEST_F(ScaledScreenDialogs, DetailProfileCardShowsBothLines)
{
    EquipmentDetailDialog* d = open_detail();
    ASSERT_TRUE(process_events_until([&] { return d->summary_sub->text().contains(QStringLiteral("성별")); }));
    dialog_fit::settle();
    dialog_fit::expect_profile_card_whole(d);
}

TEST_F(ScaledScreenDialogs, SettingsTextsShowWholeLines)
{
    auto* settings = kept(new ui::home_module::CommonSettingsDialog(opener.get()));
    settings->show();
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(settings, "settings");
}

// On a screen with room the settings open with every card whole and no scroll bar of their own, the
// first time as the second.
TEST_F(ScaledScreenDialogs, SettingsOpenWholeWhereTheScreenHasRoom)
{
    if (dialog_fit::work_area().height() < 700)
        GTEST_SKIP() << "the settings scroll on this screen";
    for (const char* opening : {"first", "second"}) {
        auto* settings = kept(new ui::home_module::CommonSettingsDialog(opener.get()));
        settings->show();
        ASSERT_TRUE(process_events_until([&] { return settings->isVisible(); }));
        dialog_fit::settle();
        EXPECT_FALSE(settings->settings_scroll->verticalScrollBar()->isVisible()) << opening << " opening";
        EXPECT_TRUE(dialog_fit::in_sight(settings->startup)) << opening << " opening";
        close_all();
    }
}

// The combat audit opens with its numbers, five whole ledger rows and the sixth's first line in sight,
// with a player's longest rows, in both scenes.
TEST_F(ScaledScreenDialogs, CombatAuditOpensWithItsNumbersAndFiveLedgerRows)
{
    expect_audit_opens_with_numbers_and_rows_in_both_scenes();
}

// The usage guide opens with no line of its text cut at its box's edge.
TEST_F(ScaledScreenDialogs, UsageGuideShowsWholeLines)
{
    auto* guide = kept(new ui::home_module::CommonGuideDialog(opener.get()));
    guide->show();
    dialog_fit::settle();
    dialog_fit::expect_texts_whole(guide, "usage guide");
}

class ScaledScreenDetail : public detail_fit::LoadedDetail
{
public:
    void SetUp() override
    {
        scaled_screen();
        LoadedDetail::SetUp();
    }
};

// The detail dialog's tabs with the most they show: one scroll bar at a time, every card and line read
// whole.
TEST_F(ScaledScreenDetail, EveryTabReadsWholeUnderOneScrollBar)
{
    detail_fit::expect_every_tab_whole(*this);
}

class ScaledMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scaled_screen();
        root_ = make_temp_dir("kelvarn-scaled-main");
        paths::override_root(root_);
        std::filesystem::create_directories(paths::USER_DATA_DIR());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path root_;
};

TEST_F(ScaledMainWindow, ResultListsKeepFiveRowsAtEverySize)
{
    main::IntegratedMainWindow window;
    window.flush_api_cache = [](double) { return true; };
    window.show();
    ASSERT_TRUE(process_events_until([&] { return window.isVisible(); }));
    list_fit::expect_result_lists_keep_their_rows(window);
    window.hide();
}

TEST_F(ScaledMainWindow, FormsShowEveryFieldWholeAtTheOpeningSize)
{
    main::IntegratedMainWindow window;
    window.flush_api_cache = [](double) { return true; };
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(process_events_until([&] { return window.isVisible(); }));
    form_fit::expect_forms_whole(window);
    window.hide();
}

// Under the equipment finder's results the head of "선택 캐릭터 요약" shows as the window opens, with
// five rows of the list above it, after a new search and after a restore with its notice.
TEST_F(ScaledMainWindow, SelectedSummaryShowsUnderTheResults)
{
    // On a work area lower than 640 (1366 x 768 at 1.25, 1080 at 2) the window is lower than the page's
    // head, five rows and the summary's head together: the page scrolls to the summary there.
    if (QGuiApplication::primaryScreen()->availableGeometry().height() < 640)
        GTEST_SKIP() << "the window is lower than the results page on this screen";
    main::IntegratedMainWindow window;
    window.flush_api_cache = [](double) { return true; };
    window.show();
    ASSERT_TRUE(process_events_until([&] { return window.isVisible(); }));
    list_fit::expect_selected_summary_in_view(window);
    window.hide();
}

TEST_F(ScaledMainWindow, OpenedSectionsComeIntoView)
{
    main::IntegratedMainWindow window;
    window.flush_api_cache = [](double) { return true; };
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(process_events_until([&] { return window.isVisible(); }));
    form_fit::expect_opened_sections_in_view(window);
    window.hide();
}

TEST_F(ScaledMainWindow, StatisticsTablesKeepFiveRowsUnderOnePageBar)
{
    main::IntegratedMainWindow window;
    window.flush_api_cache = [](double) { return true; };
    window.show();
    ASSERT_TRUE(process_events_until([&] { return window.isVisible(); }));
    list_fit::expect_statistics_keep_their_rows(window);
    window.hide();
}

// The notice of unconfirmed candidates and the tally above the finder's results read whole, by
// scrolling the page alone.
TEST_F(ScaledMainWindow, ResultNoticeAndTallyReadWhole)
{
    main::IntegratedMainWindow window;
    window.flush_api_cache = [](double) { return true; };
    window.show();
    ASSERT_TRUE(process_events_until([&] { return window.isVisible(); }));
    notice_fit::expect_notice_and_tally_whole(window);
    window.hide();
}

} // namespace
} // namespace kelvarn::testing
