#pragma once
// Small fixtures of the audit stage tests: a payload set of one character and readers of the state.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/audit_internal.h"

namespace kelvarn::test::audit {

namespace cp = kelvarn::core::combat_power;

inline constexpr std::string_view kStamp = "2026-10-01T00:00:00+00:00";

// Every live endpoint present and empty; a basic payload for the job; the AP entries of every stat.
inline Json payload_set(std::string_view job, Json items = Json::array())
{
    Json data = Json::object();
    for (std::string_view endpoint : cp::LIVE_ENDPOINTS)
        data[std::string(endpoint)] = Json::object();
    data["character/basic"] = {{"character_class", job}, {"character_level", 285}};
    Json final_stat = Json::array();
    for (std::string_view stat : {"STR", "DEX", "INT", "LUK", "HP"})
        final_stat.push_back({{"stat_name", "AP 배분 " + std::string(stat)}, {"stat_value", "0"}});
    final_stat.push_back({{"stat_name", "전투력"}, {"stat_value", "1000"}});
    data["character/stat"] = {{"final_stat", final_stat}};
    data["character/item-equipment"] = {{"item_equipment", std::move(items)}};
    data["character/android-equipment"] = {{"android_name", "안드로이드"}};
    return data;
}

// An item as the Open API gives it, figures as texts.
inline Json item(std::string_view slot, std::string_view name, Json total = Json::object())
{
    return Json{{"item_equipment_slot", slot}, {"item_name", name}, {"item_total_option", std::move(total)}};
}

inline cp::AuditState inputs(const Json& data, const Json& ammunition = Json(),
                             std::optional<std::string> fetched_at = std::string(kStamp))
{
    return cp::audit_inputs(cp::PayloadView(data), fetched_at, ammunition);
}

// The inputs and the equipment stage.
inline cp::AuditState through_equipment(const Json& data, const Json& ammunition = Json())
{
    cp::AuditState state = inputs(data, ammunition);
    cp::audit_equipment(state);
    return state;
}

// The "values" of the ledger row with this label, or null when no row has it.
inline Json row(const cp::AuditState& state, std::string_view source)
{
    for (const Json& entry : state.ledger)
        if (entry["source"] == source)
            return entry["values"];
    return Json();
}

inline std::vector<std::string> sources(const cp::AuditState& state)
{
    std::vector<std::string> out;
    for (const Json& entry : state.ledger)
        out.push_back(entry["source"].get<std::string>());
    return out;
}

inline bool has(const std::vector<std::string>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace kelvarn::test::audit
