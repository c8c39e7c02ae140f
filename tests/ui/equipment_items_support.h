/*
 * Builds one fully filled equipment record and derives variants from it by replacing a single
 * entry, so each test names just the field it cares about.
 */
#pragma once
// Small equipment item records shared by the tooltip and profile tests.

#include <string>

#include "kelvarn/base/json.h"

namespace kelvarn::testing {

// A hat with stars, grade, stat rows from four sources, both potentials, a soul and scissors.
inline Json full_item()
{
    // Values mirror the text form of numbers, except base_equipment_level, which is a JSON number.
    // The totals add up from the four sources: str 45 + 30 + 24 + 51 = 150, and attack_power 3 +
    // 12 + 10 = 25. Keep those sums when changing a row.
    return Json::parse(R"({
        "item_equipment_part": "모자",
        "item_equipment_slot": "모자",
        "item_name": "앱솔랩스 나이트헬름",
        "item_icon": "",
        "starforce": "22",
        "scroll_upgrade": "11",
        "cuttable_count": "7",
        "potential_option_grade": "레전드리",
        "potential_option_1": "STR : +12%",
        "potential_option_2": "STR : +9%",
        "potential_option_3": "올스탯 : +6%",
        "additional_potential_option_grade": "에픽",
        "additional_potential_option_1": "STR : +10",
        "additional_potential_option_2": "공격력 : +10",
        "item_base_option": {"str": "45", "dex": "45", "attack_power": "3", "base_equipment_level": 160},
        "item_total_option": {"str": "150", "dex": "96", "attack_power": "25", "all_stat": "6"},
        "item_add_option": {"str": "30", "all_stat": "6"},
        "item_etc_option": {"str": "24", "attack_power": "12"},
        "item_starforce_option": {"str": "51", "dex": "51", "attack_power": "10"},
        "item_exceptional_option": {},
        "soul_name": "위대한 데미안의 소울 적용",
        "soul_option": "공격력 +3%",
        "soul_potential_grade": "레어",
        "soul_potential_option_1": "보스 몬스터 공격 시 데미지 : +7%"
    })");
}

// The record is taken by value, so the caller's own copy stays unchanged and calls can be nested
// to alter several keys.
inline Json with(Json item, const std::string& key, Json value)
{
    // An existing key is overwritten and an absent one is added.
    item[key] = std::move(value);
    return item;
}

} // namespace kelvarn::testing
