// Strict reading of the rows that the character-wide and other sources book from.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::combat_power::audit_reading {

namespace {

// Throwing rather than returning lets callers use the value straight after their kind check. The
// message quotes the refused value through py::repr.
[[noreturn]] void unreadable(std::string_view name, std::string_view kind, const Json& value)
{
    throw DataError("전투력 검산 데이터의 '" + std::string(name) + "' 값을 " + std::string(kind) +
                    "(으)로 읽을 수 없습니다: " + py::repr(value));
}

} // namespace

// Hands back the reference it was given, so nothing is copied and the result lives only as long as
// the row.
const Json& row_map(const Json& row, std::string_view list)
{
    if (!row.is_object())
        throw DataError("전투력 검산의 '" + std::string(list) + "' 항목이 맵이 아닙니다: " + py::repr(row));
    return row;
}

const Json& required(const Json& row, std::string_view key, std::string_view list)
{
    // row_map runs first, so a row that is no map fails with its own message before find is tried.
    // A null stored under the key counts as present and is returned.
    const auto it = row_map(row, list).find(key);
    if (it == row.end())
        throw DataError("전투력 검산의 '" + std::string(list) + "' 항목에 '" + std::string(key) + "' 값이 없습니다.");
    return *it;
}

const std::string& required_text(const Json& row, std::string_view key, std::string_view list)
{
    const Json& value = required(row, key, list);
    // required lets a present null through, so null is refused here together with numbers, lists
    // and maps.
    if (!value.is_string())
        unreadable(key, "텍스트", value);
    return value.get_ref<const std::string&>();
}

const Json& present_list(const Json& map, std::string_view key)
{
    // Static, because the function returns a reference that must stay valid after the call.
    static const Json empty = Json::array();
    const auto it = map.find(key);
    if (it == map.end())
        return empty;
    if (!it->is_array())
        unreadable(key, "목록", *it);
    return *it;
}

const std::string& text_item(const Json& item, std::string_view list)
{
    // An element has no key of its own, so the message can name only the list.
    if (!item.is_string())
        throw DataError("전투력 검산의 '" + std::string(list) + "' 항목이 텍스트가 아닙니다: " + py::repr(item));
    return item.get_ref<const std::string&>();
}

} // namespace kelvarn::core::combat_power::audit_reading
