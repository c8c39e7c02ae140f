/*
 * Copies getenv's result; a variable set to empty text yields an empty string, not nullopt.
 */
#include "kelvarn/base/environment.h"

#include <cstdlib>

namespace kelvarn::environment {

std::optional<std::string> get(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace kelvarn::environment
