#pragma once
// Payload sets with presets for the re-run tests, built on the audit fixtures.

#include <string>
#include <string_view>

#include "combat_audit_fixtures.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/combat_power.h"

namespace kelvarn::test::audit {

inline constexpr std::string_view kRerunStamp = "2026-10-01T03:00:00+00:00";

inline Json audited(const Json& data, const Json& ammunition = Json())
{
    return core::combat_power::audit_current(data, std::string(kRerunStamp), ammunition);
}

inline std::string preset_key(std::string_view prefix, int number)
{
    return std::string(prefix) + std::to_string(number);
}

// Fixture H wearing equipment preset 2, hyper preset 1 and ability preset 1 of three presets each:
// the same items in every equipment preset, no title (preset 1 empty, 2 following it, 3 disabled),
// hyper STR 30, 60 and 90, and ability lines of boss 10%, none and boss 20%.
inline Json fixture_h_nine_presets()
{
    Json data = fixture_h();
    Json& equipment = data["character/item-equipment"];
    equipment["preset_no"] = 2;
    for (int p = 1; p <= 3; ++p)
        equipment[preset_key("item_equipment_preset_", p)] = equipment["item_equipment"];
    equipment["title_preset1"] = nullptr;
    equipment["title_preset2"] = {{"title_name", ""}, {"disable_flag", "false"}};
    equipment["title_preset3"] = {{"disable_flag", "TRUE"}};

    Json& hyper = data["character/hyper-stat"];
    for (int p = 1; p <= 3; ++p)
        hyper[preset_key("hyper_stat_preset_", p)] = {
            {{"stat_type", "STR"}, {"stat_increase", "힘 " + std::to_string(30 * p) + " 증가"}}};

    Json& ability = data["character/ability"];
    ability["preset_no"] = 1;
    ability["ability_preset_1"] = {{"ability_info", ability["ability_info"]}};
    ability["ability_preset_2"] = {{"ability_info", Json::array()}};
    ability["ability_preset_3"] = {{"ability_info", {{{"ability_value", "보스 몬스터 공격 시 데미지 20% 증가"}}}}};
    return data;
}

// `data` with the presets of one combination worn, as a fetch after changing presets would give it.
inline Json worn_combination(Json data, int gear, int hyper, int ability)
{
    Json& equipment = data["character/item-equipment"];
    equipment["item_equipment"] = equipment[preset_key("item_equipment_preset_", gear)];
    equipment["preset_no"] = gear;
    equipment["title"] = Json::object();
    data["character/hyper-stat"]["use_preset_no"] = hyper;
    Json& lines = data["character/ability"];
    lines["ability_info"] = lines[preset_key("ability_preset_", ability)]["ability_info"];
    lines["preset_no"] = ability;
    return data;
}

} // namespace kelvarn::test::audit
