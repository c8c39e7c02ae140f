#include "support/test_environment.h"

#include <sstream>

#include "support/host.h"

namespace kelvarn::testing {

namespace {

// The list is the build's word to the program CTest starts: read once, then taken out of the
// environment, so that a test program a test starts with variables of its own checks nothing.
const std::optional<std::string>& list()
{
    static const std::optional<std::string> taken = [] {
        std::optional<std::string> value = get_env("KELVARN_TEST_VARIABLES");
        unset_env("KELVARN_TEST_VARIABLES");
        return value;
    }();
    return taken;
}

} // namespace

std::optional<std::string> test_variables()
{
    return list();
}

std::vector<std::string> lost_test_variables()
{
    std::vector<std::string> lost;
    if (!list())
        return lost;
    std::istringstream entries(*list());
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : entry.substr(equals + 1);
        const std::optional<std::string> given = get_env(name.c_str());
        if (given != value)
            lost.push_back(name + ": " + value + " expected, " + given.value_or("(unset)") + " given");
    }
    return lost;
}

} // namespace kelvarn::testing
