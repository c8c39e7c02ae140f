// Readers of the values a search worker takes from its configuration map, with the Korean messages
// the page shows when a stored or hand-made configuration lacks one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"

namespace kelvarn::ui::search_config {

inline const Json& required(const Json& map, std::string_view key, std::string_view owner = "검색 설정")
{
    const Json* value = json::find_member(map, key);
    if (!value)
        throw DataError(std::string(owner) + "에 " + std::string(key) + " 값이 없습니다.");
    return *value;
}

inline double seconds(const Json& value, std::string_view key)
{
    if (const std::optional<double> number = py::to_float(value))
        return *number;
    throw InputError("검색 설정의 " + std::string(key) + " 값을 숫자로 읽을 수 없습니다: " + py::str(value));
}

// Null reads as blank, so "None" is never sent as a key or shown as a name.
inline std::string key_text(const Json& value)
{
    if (value.is_null())
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

} // namespace kelvarn::ui::search_config
