#pragma once
// The program's entry and windowed start-up, and its main window.

#include <filesystem>
#include <functional>

#include <QString>
#include <QStringList>

#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/main/tool_table.h"

class QTimer;

namespace kelvarn::main {

// The folder of the application icon "Kelvarn.ico" (the assets folder).
const std::filesystem::path& BASE_DIR();
// The product web site's front page. Empty: no site is configured, and the home action "website"
// says so instead of opening a browser.
inline constexpr const char* OFFICIAL_SITE = "";
// The taskbar identity (Windows AppUserModelID; the desktop file name elsewhere).
inline constexpr const char* TASKBAR_IDENTITY = "Kelvarn.Kelvarn";
inline constexpr int INITIAL_SCREEN_DELAY_MS = 120;

// Exactly the program path, "--self-test" (case-sensitive) and one more argument.
bool is_self_test_command(const QStringList& arguments);

// Sets the taskbar identity; call before anything else. True when the system took it.
bool set_taskbar_identity();
// The taskbar identity the process has: on Windows the AppUserModelID read back from the system,
// elsewhere the desktop file name. Empty when none is set.
QString taskbar_identity();

// When the window's start-up screen is a tool, switches to it 120 ms later if the home view is shown
// at that moment. Nothing is armed for "home". Returns the armed single-shot timer, a child of the
// window (tests wait on it), or null.
QTimer* arm_initial_screen(IntegratedMainWindow& window);

// The windowed start-up: runtime folders and migration, the application object "Kelvarn" with its
// icon, the main window, the delayed start-up screen, one notice "서비스 설정 확인" over the window
// when services.json had problems, and the event loop, whose code it returns. `started` (tests) runs
// once the window is shown and the switch and the notice are armed.
int run(int& argc, char** argv, const std::function<void(IntegratedMainWindow&)>& started = {});

struct EntryHooks
{
    std::function<int(const QString& target)> self_test; // empty: the real self-test
    std::function<void(IntegratedMainWindow&)> started;  // handed to run
};

// The process entry: the self-test for "--self-test <folder>", else the start-up store and `run`.
// Returns the exit status; an error before the event loop gives 1 (written to stderr, no dialog).
int entry(int& argc, char** argv, const EntryHooks& hooks = {});

} // namespace kelvarn::main
