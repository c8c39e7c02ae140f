#pragma once
// What the widget benchmarks share: one offscreen application for the whole program, and the
// calling thread's CPU time, which is what a step costs the GUI thread on a busy machine (wall time
// also counts other programs).

#include <cstdlib>
#include <ctime>

#include <QApplication>

namespace kelvarn::bench {

inline QApplication& app()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kelvarn-bench";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QApplication(argc, argv); // never destroyed: widgets may outlive main
    return *instance;
}

inline double thread_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace kelvarn::bench
