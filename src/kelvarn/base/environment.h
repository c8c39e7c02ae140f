#pragma once
// The process environment as UTF-8 text. Windows keeps it in UTF-16: the narrow getenv gives it in
// the ANSI code page there, which loses a Korean user name in a folder such as LOCALAPPDATA.

#include <optional>
#include <string>

namespace kelvarn::environment {

// The value of the variable `name` (ASCII), or no value when it is not set.
std::optional<std::string> get(const char* name);

} // namespace kelvarn::environment
