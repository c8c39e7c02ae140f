#pragma once
// The outfit matching engine. Its text rules come first: every outfit item name, wanted-names text and
// payload value is read through them. Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::coordi_engine {

// Any value as trimmed text: "" for null, false, 0, "", [] and {}; an integer in decimal digits.
std::string clean_text(const Json& v);

// The names of a wanted-names text: split at runs of ",", ";", line feeds and carriage returns, each
// segment trimmed, empty segments dropped. Blanks do not separate, and a repeated name stays repeated.
std::vector<std::string> parse_query_items(const Json& text);

// The comparison form of a name: NFKC, every "[공용]" tag removed (white space allowed inside the
// brackets), white-space runs as one blank, trimmed, full case folding.
std::string normalize_name(const Json& v);
// The same for a value that is already text.
std::string normalize_name_text(std::string_view text);

} // namespace kelvarn::core::coordi_engine
