#pragma once
// One QApplication per test program, created on first use and kept to the end of the process.
// Header-only: only programs that link Qt Widgets include it.

#include <cstdlib>

#include <QApplication>

namespace kelvarn::testing {

inline QApplication& ensure_qt_app()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    // Outside ctest (which sets offscreen) and without a display, stay headless rather than abort.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kelvarn-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv); // never destroyed: widgets may outlive main
    return *app;
}

} // namespace kelvarn::testing
