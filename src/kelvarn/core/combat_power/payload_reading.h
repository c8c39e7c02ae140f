#pragma once
// Lenient payload reading of the dating functions (internal to the module): a missing key, or a
// value of the wrong JSON type, reads as empty so that bad payload data never throws.

#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::combat_power::reading {

inline const Json& absent()
{
    static const Json value;
    return value;
}

// map.get(key): null when the key is missing or the value is no map.
inline const Json& field(const Json& map, std::string_view key)
{
    if (!map.is_object())
        return absent();
    const auto it = map.find(key);
    return it == map.end() ? absent() : *it;
}

// The value when it is a map, else an empty map.
inline const Json& as_map(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

// The value when it is a list, else an empty list.
inline const Json& as_list(const Json& value)
{
    static const Json empty = Json::array();
    return value.is_array() ? value : empty;
}

// Exact equality with a text: only a JSON string can match.
inline bool is_text(const Json& value, std::string_view text)
{
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

} // namespace kelvarn::core::combat_power::reading
