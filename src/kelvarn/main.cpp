#include "kelvarn/ui/main/main.h"

#include <QCoreApplication>

#include "kelvarn/base/heap.h"
#include "kelvarn/shared/toolkit_translation.h"
#include "kelvarn/ui/main/fatal_faults.h"

int main(int argc, char** argv)
{
    kelvarn::main::ignore_file_size_signal(); // a write past ulimit -f then fails instead of ending us
    kelvarn::heap::tune_for_search_threads(); // before any thread is started
    // Runs as the application object is made, before the first window.
    qAddPreRoutine(kelvarn::shared::toolkit_translation::install_toolkit_translation);
    return kelvarn::main::entry(argc, argv);
}
