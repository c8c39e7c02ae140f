// The whole program walked under a virtual X server: the main window visits every page of every tool
// in the night and the day scene and keeps a screenshot of each; the finder's nickname lookup opens the
// detail dialog of a character the fake server serves; the standalone equipment page, which nothing in
// the program creates, is built on its own and shows its six pages. The test program runs itself again
// under xvfb-run (1920 x 1080, xcb) with isolated settings folders (on Windows on the tests' own Qt
// platform, offscreen with a 1920 x 1080 screen under ctest); that inner run does the walk against the
// loopback fake Open API server and a temporary install folder.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "kelvarn/base/path_text.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/unified_equipment_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"
#include "ui/self_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace st = kelvarn::test::self_test;
using kelvarn::Json;
using kelvarn::main::IntegratedMainWindow;
using kelvarn::ui::dialog_theme::DialogKind;
using kelvarn::ui::equipment_detail::EquipmentDetailDialog;
using kelvarn::ui::equipment_module::EquipmentModule;
using kelvarn::ui::unified_equipment_module::UnifiedEquipmentModule;

constexpr const char* kCharacter = "별빛소녀";

constexpr const char* kInner = "KELVARN_WALK_INNER";

#ifdef _WIN32
// Removes the inner run's folders. A process the inner run started can hold its working folder a moment
// after the run has ended, and Windows refuses to remove a folder in use until then.
void remove_when_released(const fs::path& dir)
{
    const QDeadlineTimer deadline(10'000);
    std::error_code error;
    while (fs::remove_all(dir, error), error && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(error) << "the inner run's folder stayed held: " << error.message();
}
#endif
// Where the screenshots go; a temporary folder that is removed afterwards unless this names one.
constexpr const char* kShots = "KELVARN_WALK_SHOTS";

std::mutex messages_lock;
std::vector<std::string> serious_messages;

void record_message(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const std::string line = text.toStdString();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (type == QtCriticalMsg || type == QtFatalMsg || line.find("xception") != std::string::npos) {
        std::lock_guard lock(messages_lock);
        serious_messages.push_back(line);
    }
}

using kelvarn::testing::process_events_until;

// Lets layouts, timers and queued signals of the page run, as a user's first look would.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The page index the tool itself reports.
int page_index_of(IntegratedMainWindow& window, const QString& tool)
{
    if (tool == "union") {
        auto* finder = qobject_cast<kelvarn::ui::union_ui::MainWindow*>(window.union_);
        return finder != nullptr ? finder->stack->currentIndex() : -1;
    }
    if (tool == "coordi") {
        auto* coordi = qobject_cast<kelvarn::ui::coordi_module::CoordiModule*>(window.coordi);
        return coordi != nullptr ? coordi->page_index() : -1;
    }
    auto* finder = qobject_cast<UnifiedEquipmentModule*>(window.equipment);
    return finder != nullptr ? finder->page_index() : -1;
}

// The detail dialog shown now, if any.
EquipmentDetailDialog* shown_detail_dialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<EquipmentDetailDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

class WholeProgramWalk : public ::testing::Test
{
protected:
    // The outer run: this program again, under the virtual X server, with isolated folders.
    void run_inner()
    {
        const fs::path temp = st::make_temp_dir("kelvarn-walk-outer");
        std::map<std::string, std::string> env = st::current_environment();
        for (const char* name : {"DISPLAY", "XAUTHORITY", "KELVARN_NEXON_API_KEY", "KELVARN_CONFIG_DIR"})
            env.erase(name);
        env["HOME"] = kelvarn::path_text::to_utf8(temp / "home");
        env["XDG_CONFIG_HOME"] = kelvarn::path_text::to_utf8(temp / "home" / ".config");
        env["KELVARN_CONFIG_DIR"] = kelvarn::path_text::to_utf8(temp / "config");
        env["KELVARN_NEXON_API_KEY"] = st::kTestKey;
        env["LC_ALL"] = "C.UTF-8";
        env[kInner] = "1";
        const std::string filter = std::string("--gtest_filter=") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
#ifdef _WIN32
        env["USERPROFILE"] = env["HOME"];
        env["LOCALAPPDATA"] = kelvarn::path_text::to_utf8(temp / "home" / "AppData" / "Local");
        env["APPDATA"] = kelvarn::path_text::to_utf8(temp / "home" / "AppData" / "Roaming");
        st::set_child_platform(env, temp);
        // The inner run's output goes where this run's goes, as on Linux.
        QProcess child;
        child.setWorkingDirectory(QString::fromStdWString(temp.wstring()));
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setProcessEnvironment(st::process_environment(env));
        child.start(QString::fromStdWString(kelvarn::testing::this_program().wstring()),
                    {QString::fromStdString(filter)});
        const bool finished = child.waitForFinished(240'000);
        if (!finished) {
            child.kill();
            child.waitForFinished(10'000);
        }
        remove_when_released(temp);
        ASSERT_TRUE(finished && child.exitStatus() == QProcess::NormalExit)
            << "the walk died or took longer than 240 s, exit code " << child.exitCode();
        EXPECT_EQ(child.exitCode(), 0) << "the walk failed: its output is above";
#else
        env["QT_QPA_PLATFORM"] = "xcb";
        std::vector<std::string> env_list;
        for (const auto& [name, value] : env)
            env_list.push_back(name + "=" + value);
        const std::string self = kelvarn::testing::this_program().string();
        std::vector<std::string> argv = {"timeout", "240"};
        const std::vector<std::string> xvfb = kelvarn::testing::xvfb_run_command("1920x1080x24");
        argv.insert(argv.end(), xvfb.begin(), xvfb.end());
        argv.insert(argv.end(), {self, filter});
        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : env_list)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execvpe(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        fs::remove_all(temp);
        ASSERT_TRUE(WIFEXITED(status)) << "the walk died, wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the walk failed: its output is above";
#endif
    }

    bool inner() const
    {
        return std::getenv(kInner) != nullptr;
    }

    void SetUp() override
    {
        if (!inner())
            return;
        install_ = std::make_unique<st::Install>();
        kelvarn::paths::override_root(install_->root());
        kelvarn::service_settings::set_data_dir(install_->root() / "data");
        if (const auto given = kelvarn::testing::get_env(kShots); given && !given->empty())
            shots_ = kelvarn::path_text::from_utf8(*given);
        else
            shots_ = install_->temp() / "shots";
        fs::create_directories(shots_);
        qInstallMessageHandler(record_message);
        kelvarn::testing::ensure_qt_app();

        // The character the nickname lookup asks for.
        auto& server = install_->server();
        server.set_default("id", Json{{"ocid", "ocid-walk"}});
        server.set_default("character/basic", Json{{"character_name", kCharacter},
                                                   {"world_name", "스카니아"},
                                                   {"character_level", 285},
                                                   {"character_class", "비숍"},
                                                   {"character_gender", "여"}});
        server.set_default("character/item-equipment", Json{{"item_equipment", Json::array()}});
        server.set_default("character/stat", Json{{"final_stat", Json::array()}});
        server.set_default("user/union", Json{{"union_level", 8000}});
    }

    void shot(QWidget* widget, const std::string& name)
    {
        settle();
        EXPECT_TRUE(widget->grab().save(QString::fromStdString((shots_ / (name + ".png")).string()))) << name;
    }

    // Every page of every tool, then the home view, in the current scene.
    void walk_tools(IntegratedMainWindow& window, const std::string& scene)
    {
        for (const QString& tool : {QStringLiteral("equipment"), QStringLiteral("union"), QStringLiteral("coordi")}) {
            SCOPED_TRACE(tool.toStdString());
            window.switch_app(tool);
            settle();
            ASSERT_EQ(window.current_app, tool);
            ASSERT_NE(window._module(), nullptr);
            EXPECT_TRUE(window._module()->isVisible());
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(i);
                window.show_current_page(i);
                settle();
                const int reported = page_index_of(window, tool);
                if (reported >= 0) {
                    EXPECT_EQ(reported, i);
                }
                EXPECT_TRUE(window.titlebar->nav[i]->isChecked());
                shot(&window, scene + "-" + tool.toStdString() + "-" + std::to_string(i));
            }
        }
        window.switch_app("home");
        settle();
        EXPECT_TRUE(window.home->isVisible());
        shot(&window, scene + "-home");
    }

    // The finder's nickname lookup: the name asked for, then the modal detail dialog, which loads the
    // character's profile from the fake server and is closed.
    void look_up_character(IntegratedMainWindow& window, const std::string& scene)
    {
        window.switch_app("equipment");
        window.show_current_page(0);
        settle();
        auto* finder = qobject_cast<UnifiedEquipmentModule*>(window.equipment);
        ASSERT_NE(finder, nullptr);
        ASSERT_NE(finder->nickname_lookup, nullptr);
        ASSERT_TRUE(finder->nickname_lookup->isVisible());

        kelvarn::ui::dialog_theme::ScriptedDialogs dialogs;
        kelvarn::ui::dialog_theme::DialogAnswer name;
        name.accepted = true;
        name.text = QString::fromUtf8(kCharacter);
        dialogs.answer(name);
        bool opened = false, loaded = false;
        QDeadlineTimer deadline(30000);
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            EquipmentDetailDialog* dialog = shown_detail_dialog();
            if (dialog == nullptr) {
                if (deadline.hasExpired())
                    poll.stop();
                return;
            }
            opened = true;
            loaded = dialog->profile_thread != nullptr && dialog->profile_thread->isFinished();
            if (!loaded && !deadline.hasExpired())
                return;
            poll.stop();
            shot(dialog, scene + "-detail-dialog");
            dialog->reject();
        });
        poll.start();
        finder->nickname_lookup->click(); // returns when the modal dialog has closed
        poll.stop();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(process_events_until([] { return shown_detail_dialog() == nullptr; }));

        ASSERT_FALSE(dialogs.records().empty());
        EXPECT_EQ(dialogs.records()[0].kind, DialogKind::TextInput);
        EXPECT_EQ(dialogs.records()[0].title, QStringLiteral("캐릭터 장비 조회"));
        for (const auto& record : dialogs.records())
            EXPECT_NE(record.level, QStringLiteral("error")) << record.text.toStdString();
        bool asked_for_character = false;
        for (const auto& request : install_->server().requests())
            asked_for_character = asked_for_character || (request.endpoint == "id" &&
                                                          request.param("character_name") == std::string(kCharacter));
        EXPECT_TRUE(asked_for_character);
    }

    // The standalone equipment page on its own, through its six pages.
    void walk_standalone_page(const std::string& scene)
    {
        auto* page = new EquipmentModule();
        page->resize(1060, 670);
        page->show();
        settle();
        for (std::size_t i = 0; i < EquipmentModule::NAV_KEYS.size(); ++i) {
            SCOPED_TRACE(EquipmentModule::NAV_KEYS[i].toStdString());
            page->show_page(EquipmentModule::NAV_KEYS[i]);
            settle();
            EXPECT_EQ(page->page_index(), int(i));
            EXPECT_TRUE(page->page(EquipmentModule::NAV_KEYS[i])->isVisible());
            shot(page, scene + "-standalone-" + std::to_string(i));
        }
        page->close();
        delete page;
        settle();
    }

    std::unique_ptr<st::Install> install_;
    fs::path shots_;
};

TEST_F(WholeProgramWalk, EveryPageOfEveryToolInBothScenes)
{
    if (!inner()) {
        run_inner();
        return;
    }
    auto* window = new IntegratedMainWindow();
    window->show();
    ASSERT_TRUE(process_events_until([&] { return window->isVisible(); }));

    for (int pass = 0; pass < 2; ++pass) {
        const std::string scene = kelvarn::ui::town::is_day() ? "day" : "night";
        SCOPED_TRACE(scene);
        walk_tools(*window, scene);
        look_up_character(*window, scene);
        walk_standalone_page(scene);
        if (pass == 0)
            window->theme()->toggle();
    }

    window->close();
    ASSERT_TRUE(process_events_until([&] { return window->shutdown_state() == kelvarn::main::ShutdownState::Closed; }));
    ASSERT_TRUE(process_events_until([] { return QCoreApplication::instance()->findChildren<QThread*>().isEmpty(); }));
    delete window;

    std::lock_guard lock(messages_lock);
    EXPECT_TRUE(serious_messages.empty()) << serious_messages.front();
    for (const auto& request : install_->server().requests())
        EXPECT_EQ(request.header("x-nxopen-api-key"), std::optional<std::string>(st::kTestKey)) << request.path;
}

} // namespace
