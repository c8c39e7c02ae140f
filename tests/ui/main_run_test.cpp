// The entry and the windowed start-up, each test with an application object of its own (created by
// the start-up itself), so no shared application object is made here.
#include "kelvarn/ui/main/main.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace {

namespace fs = std::filesystem;
namespace km = kelvarn::main;
using km::IntegratedMainWindow;

// Sets up the process once, at the first call: a static local runs its initialiser a single time.
// The call must come before an application object exists, since Qt picks its platform plugin from
// the environment when that object is built.
const fs::path& process_temp()
{
    static const fs::path temp = [] {
        const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-run");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            kelvarn::testing::set_env(name, dir / "home");
        QStandardPaths::setTestModeEnabled(true);
        kelvarn::testing::isolate_native_settings(dir / "qsettings");
        // One screen of 1280 by 800 at 96 dpi and scale 1; the window positions expected below are
        // worked out from this size.
        const fs::path config = dir / "screen.json";
        std::ofstream(config) << R"({"screens":[{"name":"Screen","x":0,"y":0,"width":1280,"height":800,)"
                                 R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        kelvarn::testing::set_env("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
        return dir;
    }();
    return temp;
}

// An argument vector that outlives the application object built from it.
struct Argv
{
    // The pointers lead into the strings held in `texts`, so those must not change afterwards, and
    // a copied Argv would still point into the original.
    explicit Argv(std::vector<std::string> args) : texts(std::move(args))
    {
        // By reference: data() of a loop copy would dangle as soon as the round ends.
        for (std::string& t : texts)
            pointers.push_back(t.data());
        // The closing null follows the C convention for argv and is not counted in argc.
        pointers.push_back(nullptr);
        argc = int(texts.size());
    }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int argc;
};

// Gives each test an empty install folder and runs the real entry in it through start(), which
// returns once the application has ended. Results are gathered in members or captured locals,
// because the window no longer exists by then.
class Entry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // First of all, so that the redirected folders and settings are in force before the
        // start-up store is touched.
        const fs::path& temp = process_temp();
        root_ = temp / ("install-" + std::to_string(++counter_));
        fs::create_directories(root_);
        kelvarn::paths::override_root(root_);
        // The store outlives a single test, so a view saved by one would otherwise decide which
        // tool opens in the next.
        kelvarn::shared::startup::STARTUP_STORE().settings.remove(QStringLiteral("ui/startup_view_v2"));
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the entry; `on_shown` sees the shown window, which then closes after `close_after_ms`.
    int start(Argv& argv, const std::function<void(IntegratedMainWindow&)>& on_shown = {}, int close_after_ms = 0)
    {
        km::EntryHooks hooks;
        hooks.self_test = [this](const QString& target) {
            self_tests.push_back(target);
            // Differs from the 0 and 1 that other runs return, so a 7 from the entry proves that
            // the hook's result is passed on.
            return 7;
        };
        // Capturing by reference is sound because entry() does not return before the window has
        // closed.
        hooks.started = [&, close_after_ms](IntegratedMainWindow& window) {
            ++shown;
            if (on_shown)
                on_shown(window);
            // Even with 0 ms the close waits for the event loop, so it comes after this hook has
            // returned. With the window as context, the timer is dropped if the window goes first.
            QTimer::singleShot(close_after_ms, &window, [&window] { window.close(); });
        };
#ifdef _WIN32
        const kelvarn::testing::OffscreenOnWindows offscreen; // the entry makes the application
#endif
        return km::entry(argv.argc, argv.pointers.data(), hooks);
    }

    // A plain file under one of these names counts as missing, as does a folder that was not made.
    static bool runtime_folders_exist()
    {
        namespace p = kelvarn::paths;
        for (const fs::path& dir :
             {p::RUNTIME_DIR(), p::USER_DATA_DIR(), p::API_CACHE_DIR(), p::CHECKPOINT_DIR(), p::LOG_DIR()})
            if (!fs::is_directory(dir))
                return false;
        return true;
    }

    fs::path root_;
    std::vector<QString> self_tests;
    // Adds up over several start() calls in one test; a test that loops sets it back to 0 itself.
    int shown = 0;
    // Shared by the tests of the process, so each gets an install folder with a number of its own.
    static inline int counter_ = 0;
};

TEST(SelfTestCommand, ExactlyTheFlagAndOneFolder)
{
    // The flag must match exactly in case, spacing and place, with one argument after it; that
    // argument may be empty.
    const std::pair<QStringList, bool> cases[] = {
        {{"Kelvarn", "--self-test", "/tmp/out"}, true},
        {{"Kelvarn", "--self-test", ""}, true},
        {{"Kelvarn"}, false},
        {{"Kelvarn", "--self-test"}, false},
        {{"Kelvarn", "--self-test", "/tmp/out", "more"}, false},
        {{"Kelvarn", "/tmp/out", "--self-test"}, false},
        {{"Kelvarn", "--SELF-TEST", "/tmp/out"}, false},
        {{"Kelvarn", "--self-test ", "/tmp/out"}, false},
    };
    for (const auto& [args, self_test] : cases)
        EXPECT_EQ(km::is_self_test_command(args), self_test) << args.join(' ').toStdString();
}

// The self-test is chosen before anything else is set up: no window, no application object left
// behind and no runtime folder. The folder name with a space arrives as one argument.
TEST_F(Entry, SelfTestBranchRunsNothingElse)
{
    Argv argv({"Kelvarn", "--self-test", "out dir"});
    EXPECT_EQ(start(argv), 7);
    EXPECT_EQ(self_tests, std::vector<QString>{QStringLiteral("out dir")});
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(fs::exists(kelvarn::paths::RUNTIME_DIR()));
}

TEST_F(Entry, EmptyInstallFolderGetsItsFoldersBeforeTheWindow)
{
    ASSERT_FALSE(runtime_folders_exist());
    Argv argv({"Kelvarn"});
    bool folders_when_shown = false;
    QString name;
    QString title;
    QRect geometry;
    bool frameless = false;
    bool icon_empty = false;
    QString desktop_name;
    // Everything is read while the window is up and checked after start() returns, when window and
    // application are gone.
    const int code = start(argv, [&](IntegratedMainWindow& w) {
        folders_when_shown = runtime_folders_exist() && w.isVisible();
        name = QCoreApplication::applicationName();
        title = w.windowTitle();
        geometry = w.geometry();
        frameless = w.windowFlags().testFlag(Qt::FramelessWindowHint);
        icon_empty = QApplication::windowIcon().pixmap(16, 16).isNull();
        desktop_name = km::taskbar_identity(); // the desktop file name on Linux, the AppUserModelID on Windows
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(folders_when_shown);
    EXPECT_EQ(name, QStringLiteral("Kelvarn"));
    EXPECT_EQ(title, QStringLiteral("켈반"));
    // Centred on the test screen: (1280 - 840) / 2 = 220 and (800 - 410) / 2 = 195.
    EXPECT_EQ(geometry, QRect(220, 195, 840, 410));
    EXPECT_TRUE(frameless);
#ifdef _WIN32
    // Wine takes the identity but cannot read it back (GetCurrentProcessExplicitAppUserModelID is a stub).
    const bool identity_unreadable = desktop_name.isEmpty() && kelvarn::testing::under_wine();
#else
    const bool identity_unreadable = false;
#endif
    if (!identity_unreadable) {
        EXPECT_EQ(desktop_name, QStringLiteral("Kelvarn.Kelvarn")); // the taskbar identity
    }
    EXPECT_TRUE(icon_empty); // no "Kelvarn.ico" here: no icon, and no error
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// Calls `then` when the application's window icon reaches `window`.
class IconChangeWatch : public QObject
{
public:
    // The window becomes the parent and deletes the watch, so the caller can create it with a bare
    // new.
    IconChangeWatch(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The exchange empties `then_` before the call, so the callback runs at most once even if
        // it brings about another icon change.
        if (event->type() == QEvent::ApplicationWindowIconChange && then_)
            std::exchange(then_, nullptr)();
        return false;
    }

private:
    std::function<void()> then_;
};

TEST_F(Entry, IconComesFromTheAssetsFolderAfterTheFirstFrame)
{
    fs::create_directories(root_ / "assets");
    fs::copy_file(fs::path(KELVARN_SOURCE_DIR) / "assets" / "Kelvarn.ico", root_ / "assets" / "Kelvarn.ico");
    Argv argv({"Kelvarn"});
    // Both flags start at the failing value, so the test cannot pass if the hook or the watch is
    // not called.
    bool icon_before = true;
    bool icon = false;
    const int give_up_ms = 20000; // only reached when the icon never comes
    EXPECT_EQ(start(
                  argv,
                  [&](IntegratedMainWindow& w) {
                      icon_before = !QApplication::windowIcon().isNull();
                      // Closes the window as soon as the icon arrives, so a good run does not wait
                      // for the 20 second limit.
                      new IconChangeWatch(&w, [&] {
                          icon = !QApplication::windowIcon().pixmap(32, 32).isNull();
                          w.close();
                      });
                  },
                  give_up_ms),
              0);
    EXPECT_FALSE(icon_before); // the .ico is decoded after the first frame, which does not show it
    EXPECT_TRUE(icon);
}

TEST_F(Entry, OtherCommandLinesStartTheWindowWithTheirArguments)
{
    // Each is close to the self-test form but misses it by a count, an order or a letter case, so
    // it must open the window and keep its arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"Kelvarn", "--self-test"},
        {"Kelvarn", "--self-test", "out", "extra"},
        {"Kelvarn", "out", "--self-test"},
        {"Kelvarn", "--SELF-TEST", "out"},
    };
    for (const auto& args : cases) {
        Argv argv(args);
        QStringList seen;
        shown = 0;
        EXPECT_EQ(start(argv, [&](IntegratedMainWindow&) { seen = QCoreApplication::arguments(); }), 0);
        EXPECT_EQ(shown, 1) << args[1];
        QStringList expected;
        for (const std::string& a : args)
            expected << QString::fromStdString(a);
        // The program name is left out of the comparison; just the arguments after it have to
        // arrive unchanged.
        EXPECT_EQ(seen.mid(1), expected.mid(1)) << args[1];
    }
    EXPECT_TRUE(self_tests.empty());
}

TEST_F(Entry, StoredToolOpensShortlyAfterTheHomeView)
{
    // The stored name and the tool's name can differ: "finder" opens "equipment", and an unknown
    // "x" stays on the home view.
    const std::pair<const char*, const char*> cases[] = {{"coordi", "coordi"}, {"finder", "equipment"}, {"x", "home"}};
    for (const auto& [stored, expected] : cases) {
        kelvarn::shared::startup::STARTUP_STORE().settings.setValue(QStringLiteral("ui/startup_view_v2"),
                                                                    QString::fromLatin1(stored));
        Argv argv({"Kelvarn"});
        QString at_show;
        QString later;
        QSize tool_size;
        const int code = start(
            argv,
            [&](IntegratedMainWindow& w) {
                at_show = w.current_app;
                // Samples at 300 ms, before the close at 350 ms, so the stored tool has to be open
                // within that time. The captured locals outlive start().
                QTimer::singleShot(300, &w, [&] {
                    later = w.current_app;
                    tool_size = w.size();
                });
            },
            350);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(at_show, QStringLiteral("home")) << stored;
        EXPECT_EQ(later, QString::fromLatin1(expected)) << stored;
        // The size goes with the view: the home view keeps 840 by 410, while an opened tool has
        // 1060 by 670.
        EXPECT_EQ(tool_size, later == QLatin1String("home") ? QSize(840, 410) : QSize(1060, 670)) << stored;
    }
}

TEST_F(Entry, ServiceSettingProblemsAreToldOnceAtStart)
{
    namespace ss = kelvarn::service_settings;
    const fs::path file = root_ / "data" / "services.json";
    const QString intro = QStringLiteral(
        "서비스 설정 파일(services.json)에서 문제를 찾았습니다. 문제가 있는 값 대신 기본값을 사용합니다.\n");
    struct Case
    {
        const char* name;
        std::string content;
        QString notice; // empty: no notice at all
    };
    // In the unreadable row the second line has 2 spaces, 18 characters of quoted key, a colon and
    // a space, 22 in all, so the error is placed at character 23, just past the end.
    const Case cases[] = {
        {"a number for the server address", R"({"openapi_base_url": 5, "stats_site_name": 7})",
         intro + QStringLiteral("\n· 서비스 주소 설정이 잘못되었습니다: openapi_base_url") +
             QStringLiteral("\n· 서비스 설정 값의 형식이 잘못되었습니다(문자열이어야 합니다): stats_site_name")},
        {"unreadable", "{\n  \"openapi_base_url\": ",
         intro + QStringLiteral("\n· 서비스 설정 파일이 JSON 형식에 맞지 않습니다(2번째 줄, 23번째 글자): ") +
             QString::fromStdString(file.string())},
        {"fine", R"({"openapi_base_url": "https://open.api.nexon.com/maplestory/v1"})", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the entry reads it; trunc drops the previous row's text.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        ss::set_data_dir(file.parent_path());
        // Made anew for each row and before start(), so its records hold just the dialogs of this
        // run.
        kelvarn::ui::dialog_theme::ScriptedDialogs dialogs;
        Argv argv({"Kelvarn"});
        // The notice is queued before the window's close, so it comes first.
        EXPECT_EQ(start(argv), 0);
        // Holds for each row: a broken address falls back to the default, and the valid one is
        // expected to equal it.
        EXPECT_EQ(ss::current().openapi_base_url, ss::DEFAULT_OPENAPI_BASE_URL);
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(dialogs.records().empty());
            continue;
        }
        // An ASSERT, since the next line reads the first record. Two bad values still make one
        // notice, with a line for each.
        ASSERT_EQ(dialogs.records().size(), 1u);
        const auto& record = dialogs.records()[0];
        EXPECT_EQ(record.kind, kelvarn::ui::dialog_theme::DialogKind::Notice);
        EXPECT_EQ(record.title, QStringLiteral("서비스 설정 확인"));
        EXPECT_EQ(record.level, QStringLiteral("warning"));
        EXPECT_EQ(record.text, c.notice);
    }
    ss::override_for_tests({});
}

TEST_F(Entry, AUserDataFolderThatCannotBeMadeEndsWithOne)
{
    // A plain file takes the folder's name, so the folder cannot be created. The entry must then
    // return 1 without showing a window and leave no application object.
    std::ofstream(root_ / "user_data") << "not a folder";
    Argv argv({"Kelvarn"});
    EXPECT_EQ(start(argv), 1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

} // namespace
