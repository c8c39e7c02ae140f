#pragma once
// A payload set taken through the audit's first stages, for the tests of the later ones: the state
// with the lists the middle stages would hand on filled in from the payloads.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combat_audit_support.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/audit_internal.h"

namespace kelvarn::test::audit {

struct Staged
{
    std::shared_ptr<const Json> data; // the state points into it
    core::combat_power::AuditState state;
};

// The inputs and the equipment stage, then the skill list, the hyper-stat, union raider and title
// payloads as the middle stages keep them (no sources booked).
inline Staged staged(Json payloads, const Json& ammunition = Json())
{
    auto data = std::make_shared<const Json>(std::move(payloads));
    core::combat_power::AuditState state = through_equipment(*data, ammunition);
    const Json& skill_payload = state.data.payload("character/skill:0");
    if (const auto list = skill_payload.find("character_skill"); list != skill_payload.end() && list->is_array())
        for (const Json& skill : *list)
            if (skill.is_object() && skill.contains("skill_name"))
                state.skills.push_back(&skill);
    state.hyper = &state.data.payload("character/hyper-stat");
    state.union_raider = &state.data.payload("user/union-raider");
    static const Json no_title = Json::object();
    const auto title = state.equipment->find("title");
    state.title = title != state.equipment->end() && title->is_object() ? &*title : &no_title;
    return Staged{std::move(data), std::move(state)};
}

// Every value field back at 0, then the given amounts.
inline void set_values(core::combat_power::AuditState& state,
                       const std::vector<std::pair<std::string_view, std::string_view>>& amounts)
{
    std::vector<std::string> fields;
    for (const auto& entry : state.values)
        fields.emplace_back(entry.first);
    for (const std::string& field : fields)
        state.values.at(field) = Decimal(0);
    for (const auto& [field, value] : amounts)
        state.values.at(field) = Decimal(value);
}

} // namespace kelvarn::test::audit
