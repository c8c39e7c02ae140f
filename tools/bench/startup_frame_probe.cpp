// The program as its own entry starts it, reporting its first painted home frame: once the village
// picture has been painted and the frame handed to the window system, it prints the wall clock
// (CLOCK_REALTIME, nanoseconds) and ends at once. startup_time.sh --frame measures launch to that line.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#pragma push_macro("main")
#undef main

#include "kelvarn/base/heap.h"
#include "kelvarn/shared/toolkit_translation.h"
#include "kelvarn/ui/home_module/village_scene.h"
#include "kelvarn/ui/main/fatal_faults.h"
#include "kelvarn/ui/main/main.h"

#pragma pop_macro("main")

namespace {

void report_and_end()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("first-frame %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    std::_Exit(0);
}

// Notes the village's paint; at each exposure of a window it queues the report, which runs once that
// exposure has been painted and flushed and reports if the village was painted. An application filter
// sees the exposure before the program's own filters do, so what the program queues for after its
// first frame (the window icon) is not counted.
class FirstFrame : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<kelvarn::ui::home_module::Village*>(watched) != nullptr)
            painted_ = true;
        else if (event->type() == QEvent::Expose && watched->isWindowType())
            QTimer::singleShot(0, [this] {
                if (painted_)
                    report_and_end();
            });
        return false;
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    // What src/kelvarn/main.cpp does before its entry.
    kelvarn::main::ignore_file_size_signal();
    kelvarn::heap::tune_for_search_threads();
    qAddPreRoutine(kelvarn::shared::toolkit_translation::install_toolkit_translation);
    static FirstFrame watch;
    kelvarn::main::EntryHooks hooks;
    hooks.started = [](kelvarn::main::IntegratedMainWindow&) {
        QCoreApplication::instance()->installEventFilter(&watch);
    };
    return kelvarn::main::entry(argc, argv, hooks);
}
