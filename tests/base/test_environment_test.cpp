// The environment CTest gives each test is the one the build names, every variable of it: a test
// that ran under the caller's own locale, screen or scaling would give another answer on each machine.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

TEST(TestEnvironment, CarriesEveryVariable)
{
    // The first of the build's variables and the last: a list cut after its first has lost the locale.
    EXPECT_EQ(variable("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_EQ(variable("LC_ALL"), "C.UTF-8");
}

} // namespace
