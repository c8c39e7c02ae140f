/*
 * Gathers the cash items of one payload into a list of distinct entries and condenses that list
 * into a line of names. One Collector runs through the source lists in turn, so an item found in
 * both looks or repeated in a list is kept once, at its first place. The preset lists are read
 * only after the base lists gave nothing.
 */
#include "kelvarn/core/equipment_engine/cash_lists.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/core/cash_equipment.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine {

namespace {

// Appends the named items of `list` not seen before in this call.
class Collector
{
public:
    void collect(const Json& list)
    {
        if (!list.is_array())
            return;
        for (const Json& item : list) {
            std::string name = clean_text(json::member(item, "cash_item_name"));
            if (name.empty())
                continue;
            std::string part = clean_text(json::member(item, "cash_item_equipment_part"));
            // The icon is not part of the pair: a repeat with another icon is dropped and the
            // first icon stays.
            if (!seen_.emplace(part, name).second)
                continue;
            Json entry = Json::object();
            entry["part"] = std::move(part);
            entry["name"] = std::move(name);
            entry["icon"] = clean_text(json::member(item, "cash_item_icon"));
            items_.push_back(std::move(entry));
        }
    }
    Json& items() { return items_; }

private:
    std::set<std::pair<std::string, std::string>> seen_;
    Json items_ = Json::array();
};

} // namespace

Json _cash_item_list(const Json& cash_json, std::string_view job)
{
    static const Json empty = Json::object();
    const Json& cash = cash_json.is_object() ? cash_json : empty;
    std::optional<std::int64_t> preset;
    if (py::truthy(json::member(cash, "preset_no")))
        preset = py::to_int(json::member(cash, "preset_no"));

    // The base lists as the world-share rule gives them; the second look's only when the payload has it.
    Collector collector;
    collector.collect(cash_equipment::base_cash_items(cash, false, job));
    if (cash.contains("additional_cash_item_equipment_base"))
        collector.collect(cash_equipment::base_cash_items(cash, true, job));

    // With preset 2 this reads cash_item_equipment_preset_2 and
    // additional_cash_item_equipment_preset_2; an absent or unreadable number, or one outside 1 to
    // 3, leaves the list empty.
    if (collector.items().empty() && preset && *preset >= 1 && *preset <= 3) {
        const std::string number = std::to_string(*preset);
        collector.collect(json::member(cash, "cash_item_equipment_preset_" + number));
        collector.collect(json::member(cash, "additional_cash_item_equipment_preset_" + number));
    }
    // items() returns a reference, so without the move the whole list would be copied.
    return std::move(collector.items());
}

std::string _cash_summary(const Json& cash_json, int limit, std::string_view job)
{
    const Json items = _cash_item_list(cash_json, job);
    if (items.empty())
        return "코디 아이템 정보 없음";
    // A negative limit counts as 0. With 10 items and a limit of 8, eight names are shown and " 외
    // 2개" follows.
    const std::size_t shown = std::min(items.size(), std::size_t(std::max(limit, 0)));
    std::string summary;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            summary += " · ";
        summary += items[i]["name"].get_ref<const std::string&>();
    }
    if (items.size() > shown)
        summary += " 외 " + std::to_string(items.size() - shown) + "개";
    return summary;
}

} // namespace kelvarn::core::equipment_engine
