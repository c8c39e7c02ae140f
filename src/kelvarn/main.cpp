// Qt's Windows entry point defines `main` as `qMain` (its WinMain calls that) in <qwindowdefs.h>. The
// macro would rename the namespace kelvarn::main too, so the project's headers are read with it set
// aside, after the Qt header that defines it.
#include <QCoreApplication>
#include <QWidget>

#pragma push_macro("main")
#undef main

#include "kelvarn/base/heap.h"
#include "kelvarn/shared/toolkit_translation.h"
#include "kelvarn/ui/main/fatal_faults.h"
#include "kelvarn/ui/main/main.h"

namespace app = kelvarn::main;

#pragma pop_macro("main")

int main(int argc, char** argv)
{
    app::keep_memory_out_of_crash_dumps();    // the API key is in our memory
    app::ignore_file_size_signal();           // a write past ulimit -f then fails instead of ending us
    kelvarn::heap::tune_for_search_threads(); // before any thread is started
    // Runs as the application object is made, before the first window.
    qAddPreRoutine(kelvarn::shared::toolkit_translation::install_toolkit_translation);
    return app::entry(argc, argv);
}
