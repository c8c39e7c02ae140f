/*
 * Pairs the items of two equipment lists by a derived slot key and reports, for each key, the
 * texts in which the two sides differ. Both entry points start from the same keying step, which
 * makes the keys unique and points back into the caller's JSON. The comparison then walks the
 * merged key order, and copies items and texts into its result, so that nothing returned depends
 * on the inputs. No state is kept between calls.
 */
#include "kelvarn/core/equipment_compare/equipment_compare.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/matching.h"

namespace kelvarn::core::equipment_compare {

namespace {

constexpr std::string_view kNone = "없음";

using Keyed = std::vector<std::pair<std::string, const Json*>>;

std::string slot_text(const Json& item)
{
    std::string text = py::truthy_text(item, "item_equipment_slot");
    if (text.empty())
        text = py::truthy_text(item, "item_equipment_part");
    return text.empty() ? "기타" : text;
}

// The pointers refer to elements of `items`, so the result must not outlive it or be used after it
// changes.
Keyed keyed_items(const Json& items)
{
    Keyed out;
    if (!items.is_array())
        return out;
    out.reserve(items.size());
    std::unordered_set<std::string> taken;
    for (const Json& item : items) {
        const std::string text = slot_text(item);
        std::string key = text;
        // The count restarts at 2 for each item and stops at the first free key: three items
        // reading "반지" become "반지", "반지 (2)" and "반지 (3)". Testing the finished key also covers an
        // item whose own text is already "반지 (2)".
        for (int n = 2; taken.contains(key); ++n)
            key = text + " (" + std::to_string(n) + ")";
        taken.insert(key);
        out.emplace_back(std::move(key), &item);
    }
    return out;
}

const Json* find_key(const Keyed& items, std::string_view key)
{
    const auto it = std::ranges::find(items, key, &Keyed::value_type::first);
    return it == items.end() ? nullptr : it->second;
}

// "" for a missing key or null, else the value's text form.
std::string field_text(const Json& item, std::string_view key)
{
    const Json* value = json::find_member(item, key);
    return value && !value->is_null() ? py::str(*value) : std::string();
}

std::string shown(std::string text)
{
    return text.empty() ? std::string(kNone) : text;
}

std::string item_name(const Json* item)
{
    return item ? shown(py::truthy_text(*item, "item_name")) : std::string(kNone);
}

// Returns an empty object for a missing or non-object value, so two sides without the map compare
// equal.
Json option_map(const Json& item, std::string_view key)
{
    const Json* map = json::find_member(item, key);
    return map && map->is_object() ? *map : Json::object();
}

Json sorted_by_key(const Json& map)
{
    std::vector<std::pair<std::string_view, const Json*>> entries;
    entries.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.emplace_back(it.key(), &it.value());
    std::ranges::sort(entries, {}, &decltype(entries)::value_type::first);
    Json out = Json::object();
    for (const auto& [key, value] : entries)
        out[std::string(key)] = *value;
    return out;
}

std::vector<Difference> differences(const Json& left, const Json& right)
{
    std::vector<Difference> out;
    for (const FieldLabel& f : FIELDS) {
        std::string x = field_text(left, f.key);
        std::string y = field_text(right, f.key);
        // Compared before shown() fills in the placeholder: missing, null and "" are all equal
        // here.
        if (x != y)
            out.push_back({std::string(f.label), shown(std::move(x)), shown(std::move(y))});
    }
    for (const FieldLabel& f : OPTION_FIELDS) {
        const Json mo = option_map(left, f.key);
        const Json mn = option_map(right, f.key);
        // Compared in key order, so the same entries in another order are no difference.
        if (equipment_engine::option_dict_summary(sorted_by_key(mo)) ==
            equipment_engine::option_dict_summary(sorted_by_key(mn)))
            continue;
        // The row shows each side's entries in their own order; the sorted copies serve only the
        // test above.
        out.push_back({std::string(f.label), shown(equipment_engine::option_dict_summary(mo)),
                       shown(equipment_engine::option_dict_summary(mn))});
    }
    return out;
}

} // namespace

Json slot_items(const Json& items)
{
    Json out = Json::object();
    // Keys are unique by now, so no assignment overwrites an earlier item.
    for (const auto& [key, item] : keyed_items(items))
        out[key] = *item;
    return out;
}

std::vector<SlotComparison> compare_equipment(const Json& left, const Json& right)
{
    const Keyed a = keyed_items(left);
    const Keyed b = keyed_items(right);
    // These views point into the keys of `a` and `b`, which must stay unchanged until the loop
    // below ends.
    std::vector<std::string_view> order;
    order.reserve(a.size() + b.size());
    for (const auto& entry : a)
        order.push_back(entry.first);
    for (const auto& entry : b)
        if (!find_key(a, entry.first))
            order.push_back(entry.first);

    std::vector<SlotComparison> out;
    out.reserve(order.size());
    for (std::string_view slot : order) {
        const Json* old_item = find_key(a, slot);
        const Json* new_item = find_key(b, slot);
        SlotComparison entry;
        entry.slot = std::string(slot);
        entry.left = old_item ? *old_item : Json();
        entry.right = new_item ? *new_item : Json();
        // Every key came from at least one side, so at most one item is null here. The row is
        // added without comparing names. Repeated slots pair by position: with two "반지" on the
        // left and one on the right, "반지 (2)" gets this row.
        if (!old_item || !new_item)
            entry.differences.push_back({"착용", item_name(old_item), item_name(new_item)});
        else
            entry.differences = differences(*old_item, *new_item);
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace kelvarn::core::equipment_compare
