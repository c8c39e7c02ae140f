// Linked into every test program: a test whose environment lost a variable on its way from the build
// (a list cut at a separator, a variable wine does not hand on) fails as it starts, instead of running
// at plain settings and passing. A program started by hand has no list and checks nothing.

#include <string>

#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace {

class EnvironmentCheck : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string lost;
        for (const std::string& variable : kelvarn::testing::lost_test_variables())
            lost += "\n  " + variable;
        // Not fatal: a fatal failure here reads as skipped tests, which CTest does not count as failed.
        if (!lost.empty())
            ADD_FAILURE() << "the test's environment lost what the build gave it:" << lost;
    }
};

const auto* const g_check = ::testing::AddGlobalTestEnvironment(new EnvironmentCheck);

} // namespace
