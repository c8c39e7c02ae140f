#pragma once
// The environment CTest gives a test: tests/CMakeLists.txt puts KELVARN_TEST_VARIABLES first in every
// test's list, naming each of the others with its value ("QT_QPA_PLATFORM=offscreen,LC_ALL=C.UTF-8").

#include <optional>
#include <string>
#include <vector>

namespace kelvarn::testing {

// The list as the program got it; nullopt in a program started by hand or by another test. Read (and
// taken out of the environment) by the first call of either function, before any test changes it.
std::optional<std::string> test_variables();

// Each variable of the list that did not arrive as named, with what arrived instead
// ("QT_SCALE_FACTOR: 2 expected, (unset) given").
std::vector<std::string> lost_test_variables();

} // namespace kelvarn::testing
