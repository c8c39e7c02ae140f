#pragma once
// Reading an answer that may be its own compact text.

#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::json {

// loads_strict, telling also whether dumps_compact of the value is exactly `utf8` (no blanks between
// tokens, no escape the writer would not make, numbers as written, no repeated key): a caller that
// would store the compact text can then keep the text it has.
Json loads_strict(std::string_view utf8, bool& compact_form);

} // namespace kelvarn::json
