// The entry dispatch and the windowed start-up order.
#include "kelvarn/ui/main/main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWindow>

#ifdef Q_OS_WIN
#include <shobjidl.h>
#endif

#include "kelvarn/base/crypto_init.h"
#include "kelvarn/core/api_cache.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/settings_migration.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/main/font_preload.h"
#include "kelvarn/ui/main/self_test.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::main {

namespace {

// A value refused in services.json falls back quietly in every tool, so the player hears of it once,
// over the window, before the first search; the start-up screen may be a tool, so the home view would
// not do.
void arm_service_notice(IntegratedMainWindow& window)
{
    const std::vector<std::string> problems = service_settings::current_problems();
    if (problems.empty())
        return;
    QString text = QStringLiteral("서비스 설정 파일(services.json)에서 문제를 찾았습니다. 문제가 있는 값 대신 "
                                  "기본값을 사용합니다.\n");
    for (const std::string& problem : problems)
        text += QStringLiteral("\n· ") + QString::fromStdString(problem);
    QTimer::singleShot(0, &window, [&window, text] {
        try {
            ui::common_shell::show_notice(&window, QStringLiteral("서비스 설정 확인"), text, QStringLiteral("warning"));
        } catch (...) {
            // A timer callback: the notice is lost, the program runs on with the defaults.
        }
    });
}

// Sets the application's window icon once `window` has shown its first frame: reading the .ico decodes
// every size in it, and the first frame does not show the icon.
class IconAfterFirstFrame : public QObject
{
public:
    IconAfterFirstFrame(QWindow* window, QString path) : QObject(window), path_(std::move(path))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // Queued: the frame of this exposure is painted and flushed first.
            QTimer::singleShot(0, this, [this] {
                try {
                    QApplication::setWindowIcon(QIcon(path_));
                } catch (...) {
                    // A timer callback: the window keeps the platform's default icon.
                }
                deleteLater();
            });
        }
        return false;
    }

private:
    QString path_;
};

} // namespace

const std::filesystem::path& BASE_DIR()
{
    return paths::ASSET_DIR();
}

bool is_self_test_command(const QStringList& arguments)
{
    return arguments.size() == 3 && arguments[1] == QLatin1String("--self-test");
}

bool set_taskbar_identity()
{
#ifdef Q_OS_WIN
    return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(L"Kelvarn.Kelvarn")); // TASKBAR_IDENTITY
#else
    QGuiApplication::setDesktopFileName(QString::fromLatin1(TASKBAR_IDENTITY));
    return true;
#endif
}

QString taskbar_identity()
{
#ifdef Q_OS_WIN
    PWSTR identity = nullptr;
    QString text;
    if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&identity)) && identity != nullptr)
        text = QString::fromWCharArray(identity);
    CoTaskMemFree(identity);
    return text;
#else
    return QGuiApplication::desktopFileName();
#endif
}

QTimer* arm_initial_screen(IntegratedMainWindow& window)
{
    if (window._initial_screen == QLatin1String("home"))
        return nullptr;
    auto* timer = new QTimer(&window);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(INITIAL_SCREEN_DELAY_MS);
    QObject::connect(timer, &QTimer::timeout, &window, [&window] {
        try {
            if (window.current_app == QLatin1String("home"))
                window.switch_app(window._initial_screen);
        } catch (...) {
            // A timer callback: a tool that fails to open leaves the home view shown.
        }
    });
    timer->start();
    return timer;
}

int run(int& argc, char** argv, const std::function<void(IntegratedMainWindow&)>& started)
{
    FontPreload fonts;
    shared::settings_migration::install_migration_hook();
    paths::ensure_runtime_dirs();
    dev_config::remove_stale_temp_files(); // copies of the key that killed saves left behind

    QApplication app(argc, argv);
    fonts.wait();
    ui::town::install_font_substitutes();
    QApplication::setApplicationName(QStringLiteral("Kelvarn"));
    const QString icon = QString::fromStdString((BASE_DIR() / "Kelvarn.ico").string());

    auto window = std::make_unique<IntegratedMainWindow>();
    window->show();
    if (QWindow* handle = window->windowHandle())
        new IconAfterFirstFrame(handle, icon);
    else
        QApplication::setWindowIcon(QIcon(icon));
    arm_initial_screen(*window);
    arm_service_notice(*window);
    if (started)
        started(*window);
    const int code = QApplication::exec();
    if (window->any_worker_running()) {
        // The shutdown gave up on a hung worker: destroying a running thread would abort, so end here.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // No search is left: the response caches write what is queued and take their "-wal" and "-shm"
    // files along.
    core::api_cache::close_all_api_caches();
    return code;
}

int entry(int& argc, char** argv, const EntryHooks& hooks)
{
    // Before anything (libcurl, Qt's TLS) initialises libcrypto with a configuration file.
    try {
        crypto_init::ensure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kelvarn: %s\n", e.what());
        return 1;
    }
    set_taskbar_identity();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (is_self_test_command(arguments))
        return hooks.self_test ? hooks.self_test(arguments[2]) : self_test(arguments[2]);
    try {
        shared::startup::STARTUP_STORE();
        return run(argc, argv, hooks.started);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kelvarn: %s\n", e.what());
    } catch (...) {
        std::fputs("Kelvarn: start-up failed\n", stderr);
    }
    return 1;
}

} // namespace kelvarn::main
