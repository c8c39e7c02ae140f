#pragma once
// Reading an answer that may be its own compact text.

#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::json {

// loads_strict, telling also whether dumps_compact of the value is exactly `utf8` (no blanks between
// tokens, no escape the writer would not make, numbers as written, no repeated key): a caller that
// would store the compact text can then keep the text it has.
Json loads_strict(std::string_view utf8, bool& compact_form);

// The same for a reader that never looks at some members of an answer: the array and object
// values of the top-level members named in `skipped` are checked as strictly but come out empty
// (an empty array or object: the member stays present and not null). `compact_form`
// tells, as above, about the whole text; a text the whole reading refuses throws its error.
Json loads_strict_skipping(std::string_view utf8, const std::vector<std::string>& skipped, bool& compact_form);

} // namespace kelvarn::json
