// What an equipment preset changes beside its items: the set pieces it holds and the title it wears;
// and the baseline reading shared by the re-runs.

#include "kelvarn/core/combat_power/combat_power.h"

#include <algorithm>
#include <array>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/payload_reading.h"
#include "kelvarn/core/combat_power/preset_rerun_internal.h"

namespace kelvarn::core::combat_power {

namespace {

constexpr std::array<std::string_view, 6> kNonSetRings = {
    "웨폰퍼프 - D링", "웨폰퍼프 - L링", "웨폰퍼프 - S링", "리스트레인트 링", "웨폰퍼프 - I링", "컨티뉴어스 링",
};

} // namespace

constinit const Names NON_SET_RINGS{kNonSetRings};

// Two lists give the same signature when they hold the same names in any order; repeats are kept,
// so a name worn twice differs from one worn once. Rings in NON_SET_RINGS leave no trace.
std::vector<std::string> set_signature(const Json& items)
{
    if (!items.is_array())
        throw DataError("전투력 검산의 장비 목록이 리스트가 아닙니다: " + py::repr(items));
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const Json& item : items) {
        if (!item.is_object())
            throw DataError("전투력 검산의 'item_equipment' 항목이 맵이 아닙니다: " + py::repr(item));
        const Json& name = reading::field(item, "item_name");
        // The type test comes first because get_ref throws on a value that is not a string.
        if (name.is_string() && NON_SET_RINGS.contains(name.get_ref<const std::string&>()))
            continue;
        // A nameless item still adds an empty text, so it counts toward the length of the
        // signature.
        names.push_back(py::truthy(name) ? py::str(name) : std::string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Three answers: a filled map is the title worn, an empty map means that no title is worn, and no
// value means that the payload does not settle it. For number 2 the key read is title_preset2.
std::optional<Json> preset_title(const Json& equipment, std::int64_t number)
{
    if (!equipment.is_object())
        return std::nullopt;
    const auto entry = equipment.find("title_preset" + std::to_string(number));
    if (entry == equipment.end())
        return std::nullopt;
    const Json& value = *entry;
    if (value.is_object() && py::truthy(reading::field(value, "title_name")))
        return value;
    // Preset 1 has no other preset to follow, and answering here also ends the recursion below
    // after one step.
    if (number == 1) {
        if (value.is_null() || value.is_object())
            return Json::object();
        return std::nullopt;
    }
    if (!value.is_object())
        return std::nullopt;
    // A preset without its own title either wears none or follows preset 1; anything else is unknown.
    const std::string flag = py::lower(py::str(reading::field(value, "disable_flag")));
    if (flag == "true")
        return Json::object();
    if (flag == "false")
        return preset_title(equipment, 1);
    return std::nullopt;
}

namespace rerun {

const Json& baseline_map(const Json& baseline)
{
    if (!baseline.is_object())
        throw DataError("전투력 검산 보고서가 맵이 아닙니다: " + py::repr(baseline));
    return baseline;
}

const Json& required(const Json& baseline, std::string_view key)
{
    const auto it = baseline.find(key);
    if (it == baseline.end())
        throw DataError("전투력 검산 보고서에 '" + std::string(key) + "' 값이 없습니다.");
    return *it;
}

std::optional<std::string> observation_time(const Json& baseline)
{
    const Json& stamp = required(baseline, "fetched_at");
    if (stamp.is_null())
        return std::nullopt;
    if (!stamp.is_string())
        throw DataError("전투력 검산 보고서의 'fetched_at' 값이 텍스트가 아닙니다: " + py::repr(stamp));
    return stamp.get<std::string>();
}

void set_key(Json& map, std::string_view key, Json value)
{
    Json::object_t& entries = map.get_ref<Json::object_t&>();
    // A key already present keeps its place in the map; only its value is replaced.
    if (const auto it = map.find(key); it != map.end()) {
        *it = std::move(value);
        return;
    }
    // With 8 entries and capacity 8 the new storage reserves 12, so the append below cannot
    // reallocate and copy. References and iterators into the old entries are dead after the swap.
    if (entries.size() == entries.capacity()) {
        Json::object_t larger;
        larger.reserve(entries.size() + 4);
        for (auto& [held, held_value] : entries)
            larger.emplace_back(held, std::move(held_value));
        entries.swap(larger);
    }
    entries.emplace_back(std::string(key), std::move(value));
}

} // namespace rerun

} // namespace kelvarn::core::combat_power
