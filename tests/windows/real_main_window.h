#pragma once
// The main window on the windows platform plugin, with a real window procedure whatever platform the
// other tests use, installed in a Korean-named folder of its own under the temporary folder.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QWindow>

#include "kelvarn/paths.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace kelvarn::testing {

// The shown main window once exposed, or null when it never was; `root` is its install folder.
inline std::unique_ptr<main::IntegratedMainWindow> real_main_window(const wchar_t* folder,
                                                                    std::filesystem::path& root)
{
    qputenv("QT_QPA_PLATFORM", "windows");
    ensure_qt_app();
    wchar_t temp[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, temp) == 0)
        return nullptr;
    root = std::filesystem::path(temp) / folder / std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(root);
    paths::override_root(root);
    std::filesystem::create_directories(paths::USER_DATA_DIR());

    auto window = std::make_unique<main::IntegratedMainWindow>();
    window->flush_api_cache = [](double) { return true; };
    window->show();
    if (!process_events_until([&] { return window->windowHandle()->isExposed(); }, 20000))
        return nullptr;
    return window;
}

} // namespace kelvarn::testing
