#include "kelvarn/ui/main/main.h"

int main(int argc, char** argv)
{
    return kelvarn::main::entry(argc, argv);
}
