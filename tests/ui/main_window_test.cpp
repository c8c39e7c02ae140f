/*
 * Drives the real main window in one process: its view geometry, tool switching, navigation marks,
 * start-up screen and shutdown. A lazily built temp folder and screen setup must exist before the
 * Qt application starts, so tests get the application through app(). The fixture gives each test a
 * fresh root folder and clears the stored start-up view and day setting that tests share. Windows
 * come from a helper that swaps the cache flush for a recorder, and the shutdown tests add worker
 * threads that end on cue while the event loop is spun until the window reports its state.
 */
#include "kelvarn/ui/main/main.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/shared/wheel_guard.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/unified_equipment_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace {

namespace fs = std::filesystem;
namespace km = kelvarn::main;
namespace dt = kelvarn::ui::dialog_theme;
using km::IntegratedMainWindow;
using km::ShutdownState;

// Runs the event loop until `done` holds; the bound is far above the usual time and only ends a hang.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 30000)
{
    // QElapsedTimer measures real time, so the bound still works in tests that freeze the
    // program's clock with a fake source.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms) {
        // Handles pending events for at most 10 ms a round, then sleeps briefly so that waiting on
        // another thread does not keep a core busy.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // The condition is asked once more after the loop, so one that became true just as the time
    // ran out still counts. It may therefore be called again after it has held and must tolerate
    // that.
    return done();
}

// Counts the close events a widget receives: the shutdown's retries are closes of the hidden window.
class CloseCounter : public QObject
{
public:
    // The filter is installed on the watched widget without owning it. Tests declare the counter
    // after the window, so it is destroyed first, and Qt drops the filter with it.
    explicit CloseCounter(QWidget* watched) { watched->installEventFilter(this); }
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        // Returning false passes the event on, so counting does not alter how the window closes.
        return false;
    }
};

// A worker with `stop`; it winds down until it has been asked to stop `stops_to_end` times, so a
// test decides how many of the shutdown's requests it outlasts.
class StoppableWorker : public QThread
{
    Q_OBJECT
public:
    explicit StoppableWorker(QObject* parent, int stops_to_end = 1) : QThread(parent), stops_to_end_(stops_to_end) {}
    ~StoppableWorker() override
    {
        // With the threshold at 0 the loop condition in run() fails whatever the count, so the
        // thread ends even if a test failed before asking often enough. The wait belongs in this
        // destructor because run() reads members of this class, and destroying a QThread that
        // still runs aborts the program.
        stops_to_end_ = 0;
        wait();
    }
    // Q_INVOKABLE makes the method callable by name through the meta-object, which is why this
    // class needs Q_OBJECT and the moc include at the end of the file. The counter is atomic
    // because the requests and the polling loop are on different threads.
    Q_INVOKABLE void stop() { ++stops; }
    std::atomic<int> stops{0};

protected:
    void run() override
    {
        // With a threshold of 2, one request leaves 1 < 2 and the thread goes on; the second gives
        // 2 < 2 and it ends. It polls every 2 ms, so it can still be running shortly after the
        // last request, and more requests than the threshold may be counted.
        while (stops < stops_to_end_)
            msleep(2);
    }

private:
    std::atomic<int> stops_to_end_;
};

// A worker that cannot be stopped; it ends when released.
class StubbornWorker : public QThread
{
public:
    explicit StubbornWorker(QObject* parent) : QThread(parent) {}
    ~StubbornWorker() override
    {
        // Releases the thread before waiting, so a window that owns a still running worker can be
        // destroyed at the end of a test without hanging.
        release = true;
        wait();
    }
    std::atomic<bool> release{false};

protected:
    void run() override
    {
        while (!release)
            msleep(2);
    }
};

// One settings folder and home for the whole program (the shared start-up store opens its file once),
// and an offscreen screen of 1280 x 800 like the Xvfb screen the program is looked at on.
const fs::path& process_temp()
{
    // The static is filled once, on the first call; later calls return the same folder. The lambda
    // changes the environment, so the first call has to come before the Qt application is built.
    static const fs::path temp = [] {
        const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-mainwin");
        // The home and the three XDG folders all point at one place under the temp folder, which
        // keeps the user's own configuration, data and cache out of the tests.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            kelvarn::testing::set_env(name, dir / "home");
        QStandardPaths::setTestModeEnabled(true);
        kelvarn::testing::isolate_native_settings(dir / "qsettings");
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        // rfind with position 0 matches only at the start, so this means "unset, or begins with
        // offscreen". Any other platform chosen by the caller is left alone, and then the screen
        // size is whatever that platform reports.
        if (platform == nullptr || std::string(platform).rfind("offscreen", 0) == 0) {
            const fs::path config = dir / "screen.json";
            // The stream is a temporary that closes at the end of this statement, so the file is
            // fully written before the platform setting names it. The scale of 1 keeps window
            // coordinates equal to pixels.
            std::ofstream(config) << R"({"screens":[{"name":"Screen","x":0,"y":0,"width":1280,"height":800,)"
                                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
            kelvarn::testing::set_env("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
        }
        return dir;
    }();
    return temp;
}

void app()
{
    // Must come before the application is created: Qt reads the platform setting while
    // constructing it, and a later change would have no effect on the screen.
    process_temp();
    kelvarn::testing::ensure_qt_app();
}

// The common fixture. Windows are locals of the test bodies, so they are gone before TearDown
// deletes the root folder and before the recorder they call into is destroyed.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        const fs::path& temp = process_temp();
        // The counter is static and goes up for each test, giving root-1, root-2 and so on, so
        // files left by one test cannot be seen by the next.
        root_ = temp / ("root-" + std::to_string(++counter_));
        fs::create_directories(root_);
        // The override is in place before any path is asked for, so the user data folder created
        // next lies under this test's root.
        kelvarn::paths::override_root(root_);
        fs::create_directories(kelvarn::paths::USER_DATA_DIR());
        // The settings store outlives the fixture, so a start-up view written by an earlier test
        // would otherwise decide the initial screen here.
        store().settings.remove(QStringLiteral("ui/startup_view_v2"));
        // Setting an invalid QVariant removes a dynamic property, so a theme chosen by an earlier
        // test does not carry over.
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, QVariant());
    }
    void TearDown() override { fs::remove_all(root_); }

    static kelvarn::shared::startup::SharedStartupStore& store() { return kelvarn::shared::startup::STARTUP_STORE(); }

    // A window with its flush replaced by a recorder.
    std::unique_ptr<IntegratedMainWindow> make_window()
    {
        auto window = std::make_unique<IntegratedMainWindow>();
        // Records the timeout handed over and reports success, so tests can tell both whether a
        // flush was asked for and with what limit. The lambda holds the fixture's address, so the
        // window must not outlive the fixture.
        window->flush_api_cache = [this](double timeout) {
            flushes.push_back(timeout);
            return true;
        };
        return window;
    }

    static QRect work(const IntegratedMainWindow& w) { return w._work_area(); }
    // Index of the first checked navigation button of the title bar, or -1 if none is checked.
    static int checked_nav(const IntegratedMainWindow& w)
    {
        for (int i = 0; i < int(w.titlebar->nav.size()); ++i)
            if (w.titlebar->nav[std::size_t(i)]->isChecked())
                return i;
        return -1;
    }
    // Page index of a tool page, whichever of the three tools it is. qobject_cast yields null for
    // a wrong type and for a null page, so each miss falls through to the next tool and finally to
    // -1.
    static int page_of(QWidget* page)
    {
        if (auto* coordi = qobject_cast<kelvarn::ui::coordi_module::CoordiModule*>(page))
            return coordi->page_index();
        if (auto* finder = qobject_cast<kelvarn::ui::union_ui::MainWindow*>(page))
            return finder->stack->currentIndex();
        if (auto* finder = qobject_cast<kelvarn::ui::unified_equipment_module::UnifiedEquipmentModule*>(page))
            return finder->page_index();
        return -1;
    }

    std::vector<double> flushes;
    fs::path root_;
    static inline int counter_ = 0;
};

// Calls fit_view with plain sizes and rectangles and builds no window, so work areas can be tried
// that the test screen does not have.
TEST(FitView, WorkAreaExamples)
{
    struct Case
    {
        QSize minimum;
        QSize remembered;
        QRect available;
        QRect current;
        bool initial;
        QSize min_out;
        QRect rect;
    };
    // First row: the width is min(1060, 1000 - 32) = 968; the height would be 600 - 32 = 568,
    // below the minimum, so it stays 580; centring gives x = 32 / 2 = 16 and y = 20 / 2 = 10.
    // Fourth row: the old centre is about (1050, 750), so centring 840 x 410 there gives (630,
    // 545), which is pulled back to (1280 - 840, 800 - 410) = (440, 390).
    const Case cases[] = {
        // A tool view on a 1000 x 600 work area: width bounded to 1000 - 32, height held at the minimum.
        {km::SEARCH_MINIMUM,
         km::SEARCH_SIZE,
         {0, 0, 1000, 600},
         {0, 0, 100, 100},
         true,
         {960, 580},
         {16, 10, 968, 580}},
        // A 900 x 500 work area lowers the minimum to it, and the window covers it exactly.
        {km::SEARCH_MINIMUM, km::SEARCH_SIZE, {0, 0, 900, 500}, {0, 0, 100, 100}, true, {900, 500}, {0, 0, 900, 500}},
        // The home view centred on a 1280 x 800 screen.
        {km::HOME_MINIMUM, km::HOME_SIZE, {0, 0, 1280, 800}, {5, 5, 10, 10}, true, {696, 346}, {220, 195, 840, 410}},
        // Not initial: centred on the previous centre, then pulled inside the work area.
        {km::HOME_MINIMUM,
         km::HOME_SIZE,
         {0, 0, 1280, 800},
         {900, 600, 300, 300},
         false,
         {696, 346},
         {440, 390, 840, 410}},
        {km::HOME_MINIMUM, km::HOME_SIZE, {100, 50, 1280, 800}, {0, 0, 40, 40}, false, {696, 346}, {100, 50, 840, 410}},
        {km::SEARCH_MINIMUM,
         km::SEARCH_SIZE,
         {0, 0, 1280, 800},
         {200, 100, 840, 410},
         false,
         {960, 580},
         {90, 0, 1060, 670}},
    };
    for (const Case& c : cases) {
        const km::ViewGeometry fit = km::fit_view(c.minimum, c.remembered, c.available, c.current, c.initial);
        EXPECT_EQ(fit.minimum, c.min_out) << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(fit.rect, c.rect) << c.available.width() << "x" << c.available.height();
    }
}

// Checks the window as built, before show() or any switch: the tool pages are still null, because
// each is created on its first opening.
TEST_F(MainWindow, ConstructsFramelessOnTheHomeView)
{
    auto w = make_window();
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::Window));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->current_app, QStringLiteral("home"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("켈반"));
    EXPECT_TRUE(w->titlebar->isHidden());
    EXPECT_EQ(w->app_stack->count(), 1);
    EXPECT_EQ(w->app_stack->currentWidget(), w->home);
    EXPECT_EQ(w->equipment, nullptr);
    EXPECT_EQ(w->union_, nullptr);
    EXPECT_EQ(w->coordi, nullptr);
    EXPECT_EQ(w->centralWidget()->objectName(), QStringLiteral("shellRoot"));
    // With the Ignored policy the stack's size hint does not count, so a large page cannot dictate
    // the size of the window around it.
    EXPECT_EQ(w->app_stack->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    EXPECT_EQ(w->app_stack->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
    EXPECT_NE(qApp->property(kelvarn::shared::wheel_guard::GUARD_PROPERTY).value<QObject*>(), nullptr);
    EXPECT_EQ(w->_view_sizes.at(QStringLiteral("home")), QSize(840, 410));
    EXPECT_EQ(w->_view_sizes.at(QStringLiteral("search")), QSize(1060, 670));

    // The exact geometry below depends on this work area, so a different screen stops the test
    // here instead of giving misleading coordinates: (1280 - 840) / 2 = 220 and (800 - 410) / 2 =
    // 195.
    ASSERT_EQ(work(*w), QRect(0, 0, 1280, 800));
    EXPECT_EQ(w->geometry(), QRect(220, 195, 840, 410)); // centred in the work area
    EXPECT_EQ(w->minimumSize(), QSize(696, 346));
}

TEST_F(MainWindow, StartupScreenComesFromTheStore)
{
    const std::pair<const char*, const char*> cases[] = {
        {"coordi", "coordi"}, {"finder", "equipment"}, {"union", "union"}, {"equipment", "equipment"},
        {"home", "home"},     {"village", "home"},     {"", "home"},
    };
    // "finder" maps to the equipment tool, while a value outside the known tools and an empty one
    // both fall back to home. Building the window only notes the screen to open; the current view
    // stays home until the switch is made.
    for (const auto& [stored, initial] : cases) {
        store().settings.setValue(QStringLiteral("ui/startup_view_v2"), QString::fromLatin1(stored));
        auto w = make_window();
        EXPECT_EQ(w->_initial_screen, QString::fromLatin1(initial)) << stored;
        EXPECT_EQ(w->current_app, QStringLiteral("home")) << stored;
    }
}

// Pins the order and texts of the tool table. The position of a key is the page index used by the
// navigation, so reordering keys or labels would make buttons open other pages.
TEST_F(MainWindow, ToolTableTexts)
{
    const auto& meta = km::META();
    ASSERT_EQ(meta.size(), 3u);
    EXPECT_EQ(meta[0].first, QStringLiteral("coordi"));
    EXPECT_EQ(meta[1].first, QStringLiteral("equipment"));
    EXPECT_EQ(meta[2].first, QStringLiteral("union"));
    const km::ToolMeta& coordi = meta[0].second;
    EXPECT_EQ(coordi.title, QStringLiteral("타른 코디 검색기"));
    EXPECT_EQ(coordi.sub, QStringLiteral("T A R N   C O O R D I   F I N D E R"));
    EXPECT_EQ(coordi.version, QStringLiteral("v2.0.11 PUBLIC · 마을"));
    EXPECT_EQ(coordi.nav.last(), QStringLiteral("?  도움말"));
    EXPECT_EQ(meta[1].second.title, QStringLiteral("타른 장비 검색기"));
    EXPECT_EQ(meta[1].second.sub, QStringLiteral("T A R N   E Q U I P M E N T   F I N D E R"));
    EXPECT_EQ(meta[1].second.keys, coordi.keys);
    const km::ToolMeta& union_meta = meta[2].second;
    EXPECT_EQ(union_meta.title, QStringLiteral("타른 유니온챔피언 검색기"));
    EXPECT_EQ(union_meta.sub, QStringLiteral("T A R N   U N I O N   C H A M P I O N   F I N D E R"));
    EXPECT_EQ(union_meta.nav, (QStringList{"검색 조건", "검색 기록", "진행 로그", "설정", "?  도움말"}));
    // The union tool has its own first two keys, home and history, where the others have search
    // and results; the last three agree, so indexes 2 to 4 mean the same page in each tool.
    EXPECT_EQ(union_meta.keys, (QStringList{"home", "history", "logs", "settings", "help"}));
    EXPECT_EQ(coordi.keys, (QStringList{"search", "results", "logs", "settings", "help"}));
    EXPECT_EQ(km::icon_path(union_meta),
              QString::fromStdString((kelvarn::paths::UI_ASSET_DIR() / "village" / "union.webp").string()));
}

TEST_F(MainWindow, SwitchingShowsTheToolInTheTitleBar)
{
    auto w = make_window();
    w->switch_app(QStringLiteral("coordi"));
    EXPECT_EQ(w->current_app, QStringLiteral("coordi"));
    ASSERT_NE(w->coordi, nullptr);
    EXPECT_EQ(w->app_stack->currentWidget(), w->coordi);
    EXPECT_FALSE(w->titlebar->isHidden());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("타른 코디 검색기 · 켈반"));
    EXPECT_EQ(w->titlebar->home_link->toolTip(), QStringLiteral("켈반 홈 · v2.0.11 PUBLIC · 마을"));
    // The table's label carries a leading question mark and spaces, which the title bar leaves
    // out.
    EXPECT_EQ(w->titlebar->nav[4]->text(), QStringLiteral("도움말"));
    EXPECT_TRUE(w->titlebar->app_buttons.at(QStringLiteral("coordi"))->isChecked());
    EXPECT_EQ(checked_nav(*w), 0);

    QWidget* page = w->coordi;
    w->switch_app(QStringLiteral("union"));
    EXPECT_EQ(w->titlebar->nav[1]->text(), QStringLiteral("검색 기록"));
    w->switch_app(QStringLiteral("coordi"));
    EXPECT_EQ(w->coordi, page); // built once
    // Home, coordi and union: coming back to coordi added no second page.
    EXPECT_EQ(w->app_stack->count(), 3);

    w->switch_app(QStringLiteral("settings")); // not a view: nothing changes
    EXPECT_EQ(w->current_app, QStringLiteral("coordi"));
    w->switch_app(QStringLiteral("home"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("켈반"));
    EXPECT_TRUE(w->titlebar->isHidden());
    EXPECT_EQ(w->app_stack->currentWidget(), w->home);
}

TEST_F(MainWindow, EachViewKindRemembersItsSize)
{
    auto w = make_window();
    w->resize(700, 380);
    w->switch_app(QStringLiteral("equipment"));
    EXPECT_EQ(w->_view_sizes.at(QStringLiteral("home")), QSize(700, 380));
    EXPECT_EQ(w->size(), QSize(1060, 670));
    EXPECT_EQ(w->minimumSize(), QSize(960, 580));
    // Leaving home keeps the centre of the window and not its corner. The 700 x 380 window at
    // (220, 195) is centred near (570, 385), so the 1060 x 670 tool view starts at about (40, 50).
    EXPECT_EQ(w->geometry().center(), QRect(220, 195, 700, 380).center());

    w->resize(1000, 600);
    // One size is kept for home and one shared by the tools. It is stored when the window goes
    // between those two kinds, so the 1000 x 600 set here reaches the map only on the way back to
    // home.
    w->switch_app(QStringLiteral("union")); // tool to tool: no size stored or applied
    EXPECT_EQ(w->size(), QSize(1000, 600));
    EXPECT_EQ(w->_view_sizes.at(QStringLiteral("search")), QSize(1060, 670));

    w->switch_app(QStringLiteral("home"));
    EXPECT_EQ(w->_view_sizes.at(QStringLiteral("search")), QSize(1000, 600));
    EXPECT_EQ(w->size(), QSize(700, 380));
    EXPECT_EQ(w->minimumSize(), QSize(696, 346));
    w->switch_app(QStringLiteral("coordi"));
    EXPECT_EQ(w->size(), QSize(1000, 600));
}

TEST_F(MainWindow, MaximizedSwitchesStoreNoSize)
{
    auto w = make_window();
    w->show();
    w->toggle_maximize();
    ASSERT_TRUE(w->isMaximized());
    // A copy, not a reference, so the comparison at the end can notice a size stored while
    // maximized.
    const auto stored = w->_view_sizes;
    w->switch_app(QStringLiteral("equipment"));
    // The minimum follows the kind of view even while the window is maximized, otherwise restoring
    // it later could allow a size too small for a tool.
    EXPECT_EQ(w->minimumSize(), QSize(960, 580));
    w->switch_app(QStringLiteral("union"));
    w->switch_app(QStringLiteral("home"));
    EXPECT_TRUE(w->isMaximized());
    EXPECT_EQ(w->minimumSize(), QSize(696, 346));
    EXPECT_EQ(w->_view_sizes, stored);
}

TEST_F(MainWindow, MaximizingRemembersTheSizeToRestore)
{
    auto w = make_window();
    w->show();
    w->switch_app(QStringLiteral("coordi"));
    // Its right edge would be at 1400 and its bottom at 950 on a 1280 x 800 area. Restoring keeps
    // the 1100 x 700 size, which fits, so only the position has to give way for the window to lie
    // inside.
    w->setGeometry(QRect(300, 250, 1100, 700)); // reaches past the work area's bottom right
    w->toggle_maximize();
    EXPECT_TRUE(w->isMaximized());
    EXPECT_EQ(w->_view_sizes.at(QStringLiteral("search")), QSize(1100, 700));
    w->toggle_maximize();
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->size(), QSize(1100, 700));
    EXPECT_TRUE(work(*w).contains(w->geometry()));
}

TEST_F(MainWindow, RestoringPutsTheWindowBackWhereItStood)
{
    auto w = make_window();
    w->show();
    w->switch_app(QStringLiteral("coordi"));
    // Placed close to the top left corner on purpose: centring 980 x 600 on the 1280 x 800 area
    // would give (150, 100), so a restore that centred the window would show up.
    const QRect placed = QRect(work(*w).topLeft() + QPoint(8, 6), QSize(980, 600));
    w->setGeometry(placed);
    w->toggle_maximize();
    ASSERT_TRUE(w->isMaximized());
    w->toggle_maximize();
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->geometry(), placed);
}

// The wheel over the statistics' own tabs on the finder's results page scrolls the page, as over its
// drop-down lists, and never switches the tab under the pointer.
TEST_F(MainWindow, TheWheelOverTheStatisticsTabsScrollsTheResultsPage)
{
    namespace cfm = kelvarn::ui::character_finder_module;
    auto w = make_window();
    w->show();
    w->switch_app(QStringLiteral("equipment"));
    w->resize(1060, 670);
    auto* finder = qobject_cast<cfm::DetailedCharacterFinderModule*>(w->_module());
    ASSERT_NE(finder, nullptr);
    cfm::DetailedCharacterFinderModule::ResultsPage& results = finder->ensure_results();
    finder->show_page(QStringLiteral("results"));
    results.result_tabs->setCurrentIndex(1);
    // Layout work is posted as events and nested widgets can need several rounds, so the scroll
    // range is only looked at after these passes.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QTabWidget* tabs = results.statistics->tabs;
    QScrollArea* page = nullptr;
    // Climbs from the tabs to the nearest ancestor of that name that really is a scroll area. The
    // loop also ends at the top of the tree, leaving null for the assertion below.
    for (QWidget* up = tabs->parentWidget(); up != nullptr && page == nullptr; up = up->parentWidget())
        if (up->objectName() == QLatin1String("pageScroll"))
            page = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(page, nullptr);
    // Without something to scroll, the check on the scroll value could not succeed and would say
    // nothing about the wheel.
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0) << "the page has room for the whole view";
    page->verticalScrollBar()->setValue(0);
    const int shown = tabs->currentIndex();

    QTabBar* bar = tabs->tabBar();
    const QPoint at = bar->tabRect(shown).center();
    // An angle of -120 is one notch of an ordinary wheel towards the user, which scrolls down. The
    // pointer is over the centre of the current tab, given both in the bar's own and in global
    // coordinates.
    QWheelEvent wheel(QPointF(at), QPointF(bar->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the wheel at once and through the event filters, so the result can be
    // read without running the event loop.
    QApplication::sendEvent(bar, &wheel);
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    EXPECT_EQ(tabs->currentIndex(), shown);
}

TEST_F(MainWindow, NavigationShowsPagesOfTheCurrentTool)
{
    auto w = make_window();
    w->show_current_page(2); // home view: nothing
    w->switch_app(QStringLiteral("equipment"));
    w->show_current_page(3);
    EXPECT_EQ(page_of(w->equipment), 3);
    EXPECT_EQ(checked_nav(*w), 3);
    // The five pages have indexes 0 to 4, so 5 and -1 are the nearest values outside on either
    // side; both the page and the mark must stay put.
    for (int idx : {5, -1}) {
        w->show_current_page(idx);
        EXPECT_EQ(page_of(w->equipment), 3) << idx;
        EXPECT_EQ(checked_nav(*w), 3) << idx;
    }
    // A tool opened again through its tab shows its last page.
    w->switch_app(QStringLiteral("home"));
    w->switch_app(QStringLiteral("equipment"));
    EXPECT_EQ(checked_nav(*w), 3);
}

TEST_F(MainWindow, PageChangesOfTheToolsMoveTheNavigation)
{
    auto w = make_window();
    w->switch_app(QStringLiteral("coordi"));
    auto* coordi = qobject_cast<kelvarn::ui::coordi_module::CoordiModule*>(w->coordi);
    ASSERT_NE(coordi, nullptr);
    coordi->show_page(QStringLiteral("logs"));
    EXPECT_EQ(checked_nav(*w), 2);
    w->switch_app(QStringLiteral("equipment"));
    w->show_current_page(1);
    // The coordi page still exists and changes its own page, but help has index 4 there; the mark
    // staying at 1 shows that signals from a tool in the background are ignored.
    coordi->show_page(QStringLiteral("help")); // not the current tool: no effect
    EXPECT_EQ(checked_nav(*w), 1);
    qobject_cast<kelvarn::ui::unified_equipment_module::UnifiedEquipmentModule*>(w->equipment)
        ->show_page(QStringLiteral("settings"));
    EXPECT_EQ(checked_nav(*w), 3);
    w->_coordi_page_changed(7); // outside the buttons: nothing
    w->_equipment_page_changed(-1);
    EXPECT_EQ(checked_nav(*w), 3);
}

TEST_F(MainWindow, HomeShortcutsOpenTheFirstPage)
{
    auto w = make_window();
    const std::pair<const char*, const char*> shortcuts[] = {
        {"open_equipment", "equipment"}, {"open_union", "union"}, {"open_coordi", "coordi"}};
    for (const auto& [action, tool] : shortcuts) {
        w->switch_app(QString::fromLatin1(tool));
        // Leaves the tool on its last page first, so that finding page 0 afterwards proves the
        // shortcut resets it. Opening the tool through switch_app would have kept page 4.
        w->show_current_page(4);
        w->switch_app(QStringLiteral("home"));
        emit w->home->actionRequested(QString::fromLatin1(action));
        EXPECT_EQ(w->current_app, QString::fromLatin1(tool));
        EXPECT_EQ(page_of(w->app_stack->currentWidget()), 0) << action;
        EXPECT_EQ(checked_nav(*w), 0) << action;
    }
    emit w->home->actionRequested(QStringLiteral("dance")); // outside the table: nothing
    EXPECT_EQ(w->current_app, QStringLiteral("coordi"));
}

TEST_F(MainWindow, HomeActionsForThemeWebsiteAndClose)
{
    auto w = make_window();
    const bool day = kelvarn::ui::town::is_day();
    w->_home_action(QStringLiteral("theme"));
    EXPECT_NE(kelvarn::ui::town::is_day(), day);

    // Stands in for the dialogs until the end of the test and records their texts, so the message
    // does not wait for a user.
    dt::ScriptedDialogs dialogs;
    w->_home_action(QStringLiteral("website"));
    ASSERT_EQ(dialogs.records().size(), 1u); // no site configured: said, not opened
    EXPECT_EQ(dialogs.records()[0].text, QStringLiteral("홈페이지 주소가 설정되어 있지 않습니다."));

    w->show();
    w->_home_action(QStringLiteral("close"));
    EXPECT_EQ(w->shutdown_state(), ShutdownState::Closed);
    EXPECT_FALSE(w->isVisible());
}

// The window's minimum has to remain that of a tool view after the union page is embedded, and the
// page must be a child of the stack instead of a window of its own.
TEST_F(MainWindow, UnionPageDoesNotRaiseTheMinimum)
{
    auto w = make_window();
    w->switch_app(QStringLiteral("union"));
    EXPECT_EQ(w->minimumSize(), QSize(960, 580));
    EXPECT_EQ(w->union_->parentWidget(), w->app_stack);
    EXPECT_FALSE(w->union_->isWindow());
}

TEST_F(MainWindow, UnionOpensTheFinderWithoutItsBarAndFollowsTheNavigation)
{
    auto w = make_window();
    w->show();
    w->switch_app(QStringLiteral("union"));
    auto* finder = qobject_cast<kelvarn::ui::union_ui::MainWindow*>(w->union_);
    ASSERT_NE(finder, nullptr);
    EXPECT_FALSE(finder->titlebar->isVisible());
    EXPECT_EQ(finder->windowType(), Qt::Widget);
    w->show_current_page(3);
    EXPECT_EQ(finder->stack->currentWidget(), finder->page_widget(QStringLiteral("settings")));
    EXPECT_EQ(page_of(w->app_stack->currentWidget()), 3);
}

TEST_F(MainWindow, EachToolPageIsAPlainChildOfTheStack)
{
    auto w = make_window();
    // isVisible is true only if the ancestors are shown as well, so the visibility check in the
    // loop needs the window on screen.
    w->show();
    for (const char* key : {"equipment", "union", "coordi"}) {
        w->switch_app(QString::fromLatin1(key));
        QWidget* page = w->_module();
        ASSERT_NE(page, nullptr) << key;
        EXPECT_EQ(page->parentWidget(), w->app_stack) << key;
        EXPECT_EQ(page->windowType(), Qt::Widget) << key;
        EXPECT_FALSE(page->windowFlags().testFlag(Qt::FramelessWindowHint)) << key;
        EXPECT_TRUE(page->isVisible()) << key;
        EXPECT_EQ(w->app_stack->currentWidget(), page) << key;
    }
}

// Arms the delayed start-up switch on a shown window. The stored view is written before the window
// is built, because the window reads it while being constructed.
class InitialScreen : public MainWindow
{
protected:
    std::unique_ptr<IntegratedMainWindow> shown_with(const char* stored)
    {
        store().settings.setValue(QStringLiteral("ui/startup_view_v2"), QString::fromLatin1(stored));
        auto w = make_window();
        w->show();
        // Reset for each window, since one test makes several and a leftover true would end the
        // wait at once.
        fired = false;
        // Null when the stored view is home, since there is then nothing to switch to; otherwise
        // the timer that will make the switch.
        armed = km::arm_initial_screen(*w);
        // Connected after the switch itself, so `fired` holds once the switch has run.
        if (armed != nullptr)
            QObject::connect(armed, &QTimer::timeout, [this] { fired = true; });
        return w;
    }
    // Runs the event loop until the armed switch has fired.
    bool wait_for_the_switch()
    {
        return armed != nullptr && spin_until([this] { return fired; });
    }

    QTimer* armed = nullptr;
    bool fired = false;
};

TEST_F(InitialScreen, StoredToolOpensAfterTheDelay)
{
    const std::pair<const char*, const char*> cases[] = {
        {"coordi", "coordi"}, {"finder", "equipment"}, {"union", "union"}, {"nonsense", "home"}, {"home", "home"}};
    for (const auto& [stored, shown] : cases) {
        auto w = shown_with(stored);
        EXPECT_EQ(w->current_app, QStringLiteral("home")) << stored;
        // With home there is no timer to wait for, so one round of events is enough to show that
        // nothing moves the window.
        if (QString::fromLatin1(shown) == QLatin1String("home")) {
            EXPECT_EQ(armed, nullptr) << stored; // nothing armed: home stays
            QCoreApplication::processEvents();
            EXPECT_EQ(w->current_app, QStringLiteral("home")) << stored;
            continue;
        }
        ASSERT_NE(armed, nullptr) << stored;
        EXPECT_TRUE(armed->isSingleShot()) << stored;
        EXPECT_EQ(armed->interval(), 120) << stored; // not before 120 ms
        ASSERT_TRUE(wait_for_the_switch()) << stored;
        EXPECT_EQ(w->current_app, QString::fromLatin1(shown)) << stored;
    }
}

TEST_F(InitialScreen, FinderStartupOpensTheEquipmentPageWhoseSwitchesMarkTheNavigation)
{
    auto w = shown_with("finder");
    ASSERT_TRUE(wait_for_the_switch());
    ASSERT_EQ(w->current_app, QStringLiteral("equipment"));
    auto* finder = qobject_cast<kelvarn::ui::unified_equipment_module::UnifiedEquipmentModule*>(w->equipment);
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(w->app_stack->currentWidget(), finder);
    // Opening through the start-up switch must also mark the first button, not just show the page.
    EXPECT_EQ(checked_nav(*w), 0);
    // Switches made inside the page move the title bar too.
    finder->show_page(QStringLiteral("logs"));
    EXPECT_EQ(checked_nav(*w), 2);
    for (QPushButton* button : finder->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("‹  조건으로"))
            button->click();
    EXPECT_EQ(checked_nav(*w), 0);
    // And the window's navigation moves the page.
    w->show_current_page(1);
    EXPECT_EQ(finder->page_index(), 1);
}

TEST_F(InitialScreen, AToolOpenedMeanwhileWins)
{
    auto w = shown_with("equipment");
    // Leaves home before the 120 ms are over. The timer still fires, but it finds the window away
    // from home and does nothing, so the equipment page is not even built.
    w->switch_app(QStringLiteral("union"));
    ASSERT_TRUE(wait_for_the_switch());
    EXPECT_EQ(w->current_app, QStringLiteral("union"));
    EXPECT_EQ(w->equipment, nullptr);
}

// What counts is the view at the moment the timer fires, not whether the user left home in
// between.
TEST_F(InitialScreen, BackOnHomeWhenTheTimerFiresStillSwitches)
{
    auto w = shown_with("equipment");
    w->switch_app(QStringLiteral("coordi"));
    w->switch_app(QStringLiteral("home"));
    ASSERT_TRUE(wait_for_the_switch());
    EXPECT_EQ(w->current_app, QStringLiteral("equipment"));
}

TEST_F(MainWindow, CloseWithNothingRunning)
{
    struct Case
    {
        const char* opened;
        bool flush;
    };
    // A flush is expected only once a tool has been opened; a window that stayed on home closes
    // without one. The limit handed to the flush is 1.5.
    const Case cases[] = {{nullptr, false}, {"coordi", true}, {"equipment", true}, {"union", true}};
    for (const Case& c : cases) {
        flushes.clear();
        auto w = make_window();
        w->show();
        if (c.opened != nullptr)
            w->switch_app(QString::fromLatin1(c.opened));
        EXPECT_TRUE(w->close());
        EXPECT_EQ(w->shutdown_state(), ShutdownState::Closed);
        EXPECT_EQ(flushes, c.flush ? std::vector<double>{1.5} : std::vector<double>{})
            << (c.opened ? c.opened : "nothing");
    }
}

TEST_F(MainWindow, CloseWaitsHiddenForARunningWorker)
{
    auto w = make_window();
    w->show();
    w->switch_app(QStringLiteral("equipment"));
    auto* worker = new StoppableWorker(w->equipment, 2); // outlasts the first request
    worker->start();
    // Starts as true so that the later check fails if the flush is not reached at all, and not
    // only if it comes too early.
    bool running_at_flush = true;
    w->flush_api_cache = [&](double timeout) {
        running_at_flush = worker->isRunning();
        flushes.push_back(timeout);
        return false; // a flush out of time still lets the window close
    };
    // The first close is refused because the worker has had one of its two requests. The window
    // hides at once, and the flush is held back until the worker has ended.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(w->shutdown_state(), ShutdownState::Closing);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(worker->stops, 1);
    EXPECT_TRUE(flushes.empty());
    ASSERT_TRUE(spin_until([&] { return w->shutdown_state() == ShutdownState::Closed; }));
    EXPECT_FALSE(running_at_flush);
    EXPECT_EQ(flushes, std::vector<double>{1.5});
    EXPECT_GE(worker->stops, 2); // asked again on the retries while it wound down
}

TEST_F(MainWindow, WorkersOfTheApplicationObjectCountToo)
{
    auto w = make_window();
    w->show();
    // Its parent is the application, so it does not belong to any page of the window, and the
    // shutdown has to look there as well. It frees itself once finished, so it is not touched
    // after the final wait.
    auto* handed_over = new StoppableWorker(qApp, 2);
    QObject::connect(handed_over, &QThread::finished, handed_over, &QObject::deleteLater);
    handed_over->start();
    EXPECT_FALSE(w->close());
    EXPECT_EQ(handed_over->stops, 1);
    EXPECT_TRUE(spin_until([&] { return w->shutdown_state() == ShutdownState::Closed; }));
    // No tool was opened, so waiting for a worker does not by itself cause a flush.
    EXPECT_TRUE(flushes.empty());
}

TEST_F(MainWindow, AThreadWithoutStopIsWaitedForNotStopped)
{
    // The clock stands still, so no amount of retrying reaches the give-up.
    kelvarn::clock::ScopedSource scoped(std::make_shared<kelvarn::clock::FakeSource>());
    auto w = make_window();
    w->show();
    // The close called by the test is the first one counted; a total of three therefore means two
    // retries.
    CloseCounter counter(w.get());
    auto* thread = new StubbornWorker(w.get());
    thread->start();
    EXPECT_FALSE(w->close());
    ASSERT_TRUE(spin_until([&] { return counter.closes >= 3; })); // two retries found it running
    EXPECT_EQ(w->shutdown_state(), ShutdownState::Closing);
    EXPECT_FALSE(w->isVisible());
    thread->release = true;
    EXPECT_TRUE(spin_until([&] { return w->shutdown_state() == ShutdownState::Closed; }));
}

TEST_F(MainWindow, AFailingFlushStillCloses)
{
    auto w = make_window();
    w->show();
    w->switch_app(QStringLiteral("union"));
    // The exception is raised inside the window's close and must not get out of it, or the window
    // would be left half shut down. The union tool is opened first because without a tool the
    // flush would not be called.
    w->flush_api_cache = [](double) -> bool { throw std::runtime_error("disk gone"); };
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->shutdown_state(), ShutdownState::Closed);
}

// The fake clock makes the ten seconds pass without waiting for them, while the retries themselves
// still run on real event loop time.
TEST_F(MainWindow, GivesUpOnAHungWorkerAfterTenSeconds)
{
    auto clock = std::make_shared<kelvarn::clock::FakeSource>();
    // Declared before the window, so the window is destroyed while the fake clock is still in
    // place.
    kelvarn::clock::ScopedSource scoped(clock);
    auto w = make_window();
    w->show();
    w->switch_app(QStringLiteral("coordi"));
    CloseCounter counter(w.get());
    auto* hung = new StubbornWorker(w.get());
    hung->start();
    EXPECT_FALSE(w->close());
    // The time stays at 9.9 s while the retries run, just short of the limit; the later step of
    // 0.2 brings it to 10.1 s and the next retry gives up. The flush is then still made, although
    // the worker is running.
    clock->advance(9.9);
    ASSERT_TRUE(spin_until([&] { return counter.closes >= 3; })); // retries at 9.9 s go on waiting
    EXPECT_EQ(w->shutdown_state(), ShutdownState::Closing);
    EXPECT_TRUE(flushes.empty());
    clock->advance(0.2);
    EXPECT_TRUE(spin_until([&] { return w->shutdown_state() == ShutdownState::Closed; }));
    EXPECT_EQ(flushes, std::vector<double>{1.5});
    EXPECT_TRUE(w->any_worker_running()); // the entry ends the process without destroying it
}

TEST_F(MainWindow, TheEventLoopEndsWithZeroAfterTheWorkerStopped)
{
    auto w = make_window();
    w->show();
    auto* worker = new StoppableWorker(w.get(), 2); // ends on the first retry
    worker->start();
    bool hidden_while_running = false;
    // Closes from inside the running loop, since exec() has not started yet at this line. One
    // request leaves the worker running, so the window must be hidden before the worker has ended.
    QTimer::singleShot(0, w.get(), [&] {
        w->close();
        hidden_while_running = !w->isVisible() && worker->isRunning();
    });
    QTimer watchdog; // a hang fails instead of blocking
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    // Returns 0 when the completed shutdown ends the loop; the watchdog's 99 would mark a loop
    // that did not end by itself.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(hidden_while_running);
    EXPECT_FALSE(worker->isRunning());
    EXPECT_GE(worker->stops, 1);
}

TEST(ApplicationIcon, ShippedIconLoads)
{
    // Turning an icon into pixmaps needs a running Qt GUI application.
    app();
    const QIcon icon(QStringLiteral(KELVARN_SOURCE_DIR "/assets/Kelvarn.ico"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    EXPECT_FALSE(icon.pixmap(256, 256).isNull());
    const QImage big = icon.pixmap(256, 256).toImage();
    // QIcon does not enlarge an image beyond its stored sizes, so getting the full 256 x 256 shows
    // that the file contains an image at least that large.
    EXPECT_EQ(big.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(big.pixel(0, 0)), 0); // rounded corners are transparent
    EXPECT_EQ(qAlpha(big.pixel(128, 128)), 255);
}

} // namespace

#include "main_window_test.moc"
