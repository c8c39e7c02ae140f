/*
 * Builds complete item objects in memory, so a matching benchmark can run without a server or
 * files. A caller picks a line set by number and passes it to the item builder with a grade and a
 * soul choice; the builder fills each option block from one small stat helper. Nothing is random,
 * so equal arguments give equal items. The only shared state is the constant table of line sets.
 */
#pragma once
// Equipment items shaped like the Open API's, with every field it returns, for the matching benchmarks.

#include <string>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::bench {

// One option block. Only str and dex follow base; the other fields are fixed, so even stat_map(0)
// carries attack_power 3 and armor 120.
inline Json stat_map(int base)
{
    // Integer division rounds dex down: base 14 gives "14" and "7". Values are strings except
    // equipment_level_decrease and base_equipment_level, which are numbers, so a reader has to
    // cope with both kinds.
    return {{"str", std::to_string(base)},
            {"dex", std::to_string(base / 2)},
            {"int", "0"},
            {"luk", "0"},
            {"max_hp", "0"},
            {"max_mp", "0"},
            {"attack_power", "3"},
            {"magic_power", "0"},
            {"armor", "120"},
            {"speed", "0"},
            {"jump", "0"},
            {"boss_damage", "0"},
            {"ignore_monster_armor", "0"},
            {"all_stat", "0"},
            {"damage", "0"},
            {"equipment_level_decrease", 0},
            {"max_hp_rate", "0"},
            {"max_mp_rate", "0"},
            {"base_equipment_level", 160}};
}

// Six potential line sets; the first is STR 12/9/9.
inline const std::vector<std::string>& potential_lines(int i)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and repeated calls copy no strings.
    static const std::vector<std::vector<std::string>> lines = {
        {"STR : +12%", "STR : +9%", "STR : +9%"},
        {"보스 몬스터 공격 시 데미지 : +40%", "STR : +12%", "몬스터 방어율 무시 : +30%"},
        {"모든 스킬의 재사용 대기시간 : -2초", "STR : +12%", "STR : +9%"},
        {"크리티컬 데미지 : +8%", "크리티컬 데미지 : +8%", "STR : +9%"},
        {"공격력 : +12%", "공격력 : +9%", "STR : +9%"},
        {"올스탯 : +9%", "DEX : +12%", "STR : +9%"},
    };
    // The index wraps, so a running item number can be passed as it is: with six sets, i = 7 gives
    // the set at index 1.
    return lines[std::size_t(i) % lines.size()];
}

// Item i with the potential grade and line set given; `soul` adds a soul with its attack field.
inline Json full_item(int i, const std::string& grade, const std::vector<std::string>& l, bool soul)
{
    // l must hold at least three lines, since l[0] to l[2] are read without a bounds check. The
    // number i reaches only item_name.
    Json item = {{"item_equipment_part", "어깨장식"},
                 {"item_equipment_slot", "어깨장식"},
                 {"item_name", "앱솔랩스 숄더 " + std::to_string(i)},
                 {"item_icon", "https://open.api.nexon.com/static/maplestory/item/icon/KEPCJGPD"},
                 {"item_description", nullptr},
                 {"item_shape_name", "앱솔랩스 숄더"},
                 {"item_shape_icon", "https://open.api.nexon.com/static/maplestory/item/icon/KEPCJGPD"},
                 {"item_gender", nullptr},
                 {"item_total_option", stat_map(40)},
                 {"item_base_option", stat_map(14)},
                 {"potential_option_flag", "false"},
                 {"additional_potential_option_flag", "false"},
                 {"potential_option_grade", grade},
                 {"additional_potential_option_grade", "에픽"},
                 {"potential_option_1", l[0]},
                 {"potential_option_2", l[1]},
                 {"potential_option_3", l[2]},
                 {"additional_potential_option_1", "공격력 : +10"},
                 {"additional_potential_option_2", "STR : +4%"},
                 {"additional_potential_option_3", "STR : +14"},
                 {"equipment_level_increase", 0},
                 {"item_exceptional_option", stat_map(0)},
                 {"item_add_option", stat_map(30)},
                 {"growth_exp", 0},
                 {"growth_level", 0},
                 {"scroll_upgrade", "7"},
                 {"cuttable_count", "255"},
                 {"golden_hammer_flag", "적용"},
                 {"scroll_resilience_count", "0"},
                 {"scroll_upgradeable_count", "0"},
                 {"soul_name", soul ? Json("위대한 매그너스의 소울 적용") : Json()},
                 {"soul_option", soul ? Json("공격력 +2%") : Json()}};
    // Without a soul this key is absent altogether, while soul_name and soul_option stay present
    // with an empty Json value.
    if (soul)
        item["soul_pad"] = 2;
    item["item_etc_option"] = stat_map(20);
    // Star force is text here, unlike special_ring_level below, which is a number.
    item["starforce"] = "22";
    item["starforce_scroll_flag"] = "미사용";
    item["item_starforce_option"] = stat_map(60);
    item["special_ring_level"] = 0;
    item["date_expire"] = nullptr;
    return item;
}

} // namespace kelvarn::bench
