// The environment CTest gives each test is the one the build names, every variable of it: a test
// that ran under the caller's own locale, screen or scaling would give another answer on each machine.
// This test runs in every list of tests the build makes, with that list's variables.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace {

TEST(TestEnvironment, CarriesEveryVariable)
{
    // Without the list this test ran with none of the build's variables (or by hand, outside CTest).
    ASSERT_TRUE(kelvarn::testing::test_variables().has_value()) << "KELVARN_TEST_VARIABLES is unset";
    EXPECT_THAT(*kelvarn::testing::test_variables(), ::testing::HasSubstr("LC_ALL="));
    EXPECT_THAT(kelvarn::testing::lost_test_variables(), ::testing::IsEmpty());
}

} // namespace
