// Stand-in until the self-test mode exists: it reports that and fails, so no build passes untested.
#include "kelvarn/ui/main/self_test.h"

#include <cstdio>

namespace kelvarn::main {

int self_test(const QString&)
{
    std::fputs("Kelvarn: the self-test mode is not available in this build\n", stderr);
    return 1;
}

} // namespace kelvarn::main
