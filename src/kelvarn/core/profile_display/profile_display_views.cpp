// The profile's views over Open API payloads: the four equipment sets and the final stats.

#include "kelvarn/core/profile_display/profile_display.h"

#include <string_view>

#include "kelvarn/base/py.h"

namespace kelvarn::core::profile_display {

namespace {

const Json* member(const Json& map, std::string_view name)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &*it;
}

// Anything but a filled array yields the shared empty list. That list is static, so its address
// can be kept, while an address inside `payload` is good only as long as the payload.
const Json& items_of(const Json& payload, std::string_view name)
{
    static const Json empty_list = Json::array();
    const Json* items = member(payload, name);
    return items != nullptr && items->is_array() && !items->empty() ? *items : empty_list;
}

} // namespace

// Gives four groups in fixed order, also when the payload lacks a set. Their item pointers are
// never null but reach into `payload`, which must outlive the groups.
std::vector<EquipmentGroup> equipment_groups(const Json& payload)
{
    const Json* preset_no = member(payload, "preset_no");
    // Comparing as text lets the number 2 and the text "2" both mark the second preset. A null or
    // missing number leaves "", which matches no preset.
    const std::string active = preset_no != nullptr && py::truthy(*preset_no) ? py::str(*preset_no) : std::string();

    std::vector<EquipmentGroup> groups;
    groups.push_back({"current", "현재 장비", true, &items_of(payload, "item_equipment")});
    for (const char* n : {"1", "2", "3"}) {
        groups.push_back({n, std::string("프리셋 ") + n, active == n,
                          &items_of(payload, std::string("item_equipment_preset_") + n)});
    }
    return groups;
}

// A linear search by Json equality, since a name can be any Json value, null included.
const Json* StatsMap::find(const Json& name) const
{
    for (const Entry& entry : entries_) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

// A repeated name keeps its first place in the order and takes the newest value.
void StatsMap::set(const Json& name, const Json& value)
{
    for (Entry& entry : entries_) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

StatsMap stats_map(const Json& payload)
{
    StatsMap stats;
    const Json* final_stat = member(payload, "final_stat");
    if (final_stat == nullptr || !final_stat->is_array())
        return stats;
    for (const Json& entry : *final_stat) {
        if (!entry.is_object())
            continue;
        const Json* name = member(entry, "stat_name");
        const Json* value = member(entry, "stat_value");
        // A missing name or value is stored as null, so entries without a name share one key and
        // the last of them stays.
        stats.set(name != nullptr ? *name : Json(), value != nullptr ? *value : Json());
    }
    return stats;
}

} // namespace kelvarn::core::profile_display
