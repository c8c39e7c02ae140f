#include "kelvarn/ui/main/main.h"

#include <QCoreApplication>

#include "kelvarn/shared/toolkit_translation.h"

int main(int argc, char** argv)
{
    // Runs as the application object is made, before the first window.
    qAddPreRoutine(kelvarn::shared::toolkit_translation::install_toolkit_translation);
    return kelvarn::main::entry(argc, argv);
}
