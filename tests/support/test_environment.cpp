#include "support/test_environment.h"

#include <sstream>

#include "support/host.h"

namespace kelvarn::testing {

std::optional<std::string> test_variables()
{
    return get_env("KELVARN_TEST_VARIABLES");
}

std::vector<std::string> lost_test_variables()
{
    std::vector<std::string> lost;
    const std::optional<std::string> list = test_variables();
    if (!list)
        return lost;
    std::istringstream entries(*list);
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
