#pragma once
// Record reading shared by the tooltip sources.

#include <string>
#include <string_view>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_tooltip::detail {

// The value under key, or null when the record is not a map or lacks the key.
const Json* field(const Json& record, std::string_view key);
// A non-empty map under key, or null (a missing, null, empty or non-map value reads as no map).
const Json* option_map(const Json& record, std::string_view key);

// "+" and number_text for zero or more (also -0); a negative number carries its own "-".
std::string signed_text(const Decimal& value);

} // namespace kelvarn::core::equipment_tooltip::detail
