/*
 * Builds JSON payload sets, keyed by endpoint name, as input for combat power tests. Each set
 * starts from empty_endpoints and is filled with literal values, partly through small helpers that
 * give the stat, basic and skill payloads their shape. fixture_b edits a fresh fixture_h and
 * real_capture_set edits a fresh full_payload_set, so a change to a base set also reaches the one
 * derived from it. The combat power in each set is a literal and is not computed here, so it does
 * not follow when an option is edited. Sets are returned by value and share no mutable state.
 */
#pragma once
// Whole payload sets of the audit tests and benchmarks: the hero H (combat power 40912), the
// bowmaster B (H with STR and DEX exchanged, 42028 with the default arrows), the Xenon X (12493) and
// a full synthetic set touching every source, and a real-looking capture of the same character whose
// ledger rows run as long as a player's. Each builder returns a new set to change freely.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/combat_power.h"

namespace kelvarn::test::audit {

// Default date of the H, B and X fixtures, which callers may override. full_payload_set writes its
// own literal instead, so changing this constant does not move the date of the full set or of the
// capture made from it.
inline constexpr std::string_view kFixtureDate = "2026-10-01T00:00+09:00";

// Every endpoint of ENDPOINTS holding an empty payload; no android key.
inline Json empty_endpoints()
{
    // Starting from an object for each endpoint lets the builders assign only the payloads they
    // care about. The untouched ones stay present but empty, which is a different input from an
    // absent key.
    Json data = Json::object();
    for (std::string_view endpoint : core::combat_power::ENDPOINTS)
        data[std::string(endpoint)] = Json::object();
    return data;
}

// Builds the whole stat payload, so assigning its result drops the entries that were there before;
// fixture_b relies on this to replace H's AP values. Entries keep the given order, repeated names
// are not merged, and values stay strings, numbers included.
inline Json final_stat(const std::vector<std::pair<std::string, std::string>>& entries)
{
    Json list = Json::array();
    for (const auto& [name, value] : entries)
        list.push_back({{"stat_name", name}, {"stat_value", value}});
    return {{"final_stat", std::move(list)}};
}

// Replaces the "전투력" entry of the stat payload, or appends one.
inline void set_combat_power(Json& data, std::string_view value)
{
    // Held by reference so that the edits below land in the caller's set and not in a copy.
    Json& list = data["character/stat"]["final_stat"];
    for (Json& entry : list)
        if (entry["stat_name"] == "전투력") {
            // Only the value changes, so the entry keeps its place in the list. In
            // real_capture_set this turns 123456789 into 98765432 while the AP entries around it
            // stay as they were.
            entry["stat_value"] = value;
            // Stops at the first match. Without the return the loop would run on to the append
            // below and leave two entries of the same name.
            return;
        }
    list.push_back({{"stat_name", "전투력"}, {"stat_value", value}});
}

// Appends one skill row and does not look for an existing name, so adding the same skill twice
// gives two rows. Every skill goes under the single endpoint character/skill:0, whatever its kind.
inline void add_skill(Json& data, std::string_view name, std::string_view effect)
{
    Json& skills = data["character/skill:0"]["character_skill"];
    // The payload from empty_endpoints has no skill list yet, so the first call has to create it.
    // Later calls find an array and must not reset it, or the skills added before would be lost.
    if (!skills.is_array())
        skills = Json::array();
    skills.push_back({{"skill_name", name}, {"skill_effect", effect}});
}

// The level is stored as a number, unlike most figures in these sets, which are strings. Fixtures
// H, B and X take the default of 280; full_payload_set passes 285.
inline Json basic(std::string_view job, std::string_view date, std::int64_t level = 280)
{
    return {{"character_class", job}, {"character_level", level}, {"date", date}};
}

// Fixture H: a 히어로 with one bow (counted at its displayed attack), AP, one hyper stat and one ability.
inline Json fixture_h(std::string_view date = kFixtureDate)
{
    // The stated 40912 agrees with this arithmetic: STR (1000 + 100) * 1.12 + 30 = 1262 and DEX 4
    // + 50 = 54, so 4 * 1262 + 54 = 5102. Then 51.02 * (300 * 1.10) * 1.80 * 1.35 = 40912.9, cut
    // to 40912, where 1.80 holds the boss damage of 30, 40 and 10 percent. Changing any of these
    // options calls for a new figure.
    Json data = empty_endpoints();
    data["character/basic"] = basic("히어로", date);
    data["character/stat"] = final_stat({{"전투력", "40912"},
                                         {"AP 배분 STR", "1000"},
                                         {"AP 배분 DEX", "4"},
                                         {"AP 배분 INT", "4"},
                                         {"AP 배분 LUK", "4"}});
    // The weapon supplies a flat part through item_total_option and a percent part through the
    // potential lines. Both kinds are needed to show that percentages apply to the summed flat
    // values.
    Json weapon = {
        {"item_equipment_slot", "무기"},
        {"item_equipment_part", "활"},
        {"item_name", "검증용 활"},
        {"item_total_option", {{"str", "100"}, {"dex", "50"}, {"attack_power", "300"}, {"boss_damage", "30"}}},
        {"potential_option_1", "STR : +12%"},
        {"potential_option_2", "공격력 : +10%"},
        {"potential_option_3", "보스 몬스터 공격 시 데미지 : +40%"}};
    // The list is built with Json::array so that a single item still makes an array; fixture_b
    // reaches the weapon by index 0.
    data["character/item-equipment"] = {{"item_equipment", Json::array({std::move(weapon)})}};
    // The extra brace level makes the preset a list holding one row object. The same nesting is
    // used for ability_info below.
    data["character/hyper-stat"] = {{"use_preset_no", "1"},
                                    {"hyper_stat_preset_1", {{{"stat_type", "STR"}, {"stat_increase", "힘 30 증가"}}}}};
    data["character/ability"] = {{"ability_info", {{{"ability_value", "보스 몬스터 공격 시 데미지 10% 증가"}}}}};
    return data;
}

// Fixture B: H as a 보우마스터 with STR and DEX exchanged, and a second hyper preset.
inline Json fixture_b(std::string_view date = kFixtureDate)
{
    // Everything not overwritten below, such as the attack, the boss damage lines and the ability,
    // comes from H and changes with it.
    Json data = fixture_h(date);
    data["character/basic"]["character_class"] = "보우마스터";
    // The exchange must be made everywhere STR or DEX appears: the AP entries here, the weapon
    // totals, the percent potential and the hyper stat row. With all of them swapped, the main
    // stat is again 1262 and the other 54, so the gap between 42028 and 40912 comes from the
    // arrows and not from the stats.
    data["character/stat"] = final_stat({{"전투력", "42028"},
                                         {"AP 배분 STR", "4"},
                                         {"AP 배분 DEX", "1000"},
                                         {"AP 배분 INT", "4"},
                                         {"AP 배분 LUK", "4"}});
    // Index 0 is the only item of H. A second item placed before the weapon there would make these
    // edits hit the wrong row.
    Json& weapon = data["character/item-equipment"]["item_equipment"][0];
    weapon["item_total_option"]["str"] = "50";
    weapon["item_total_option"]["dex"] = "100";
    weapon["potential_option_1"] = "DEX : +12%";
    // Preset 1 is the one named by use_preset_no and mirrors H's 30 points. Preset 2 gives 60, so
    // reading the wrong preset shows up as 30 points too many.
    data["character/hyper-stat"] = {
        {"use_preset_no", "1"},
        {"hyper_stat_preset_1", {{{"stat_type", "DEX"}, {"stat_increase", "민첩성 30 증가"}}}},
        {"hyper_stat_preset_2", {{{"stat_type", "DEX"}, {"stat_increase", "민첩성 60 증가"}}}}};
    return data;
}

// Fixture X: a 제논 at the sixth advancement with a 22-star dagger and hat (44 counted stars: a
// conversion of 28 per stat) and the conversion skill; no hyper stat lines.
inline Json fixture_x(std::string_view date = kFixtureDate)
{
    // Each of STR, DEX and LUK comes to 500 AP + 100 dagger + 50 hat + 28 converted = 678, while
    // INT stays at its 4 AP. Keeping the three equal means that a mix-up between them would not
    // show in the result.
    Json data = empty_endpoints();
    data["character/basic"] = basic("제논", date);
    // Stored as a string, unlike character_level, and added after basic() because that helper does
    // not take it.
    data["character/basic"]["character_class_level"] = "6";
    data["character/stat"] = final_stat({{"전투력", "12493"},
                                         {"AP 배분 STR", "500"},
                                         {"AP 배분 DEX", "500"},
                                         {"AP 배분 INT", "4"},
                                         {"AP 배분 LUK", "500"}});
    // The 22 stars here and the 22 on the hat make the 44 that the conversion counts. Changing
    // either one changes the 28 per stat and with it the expected 12493.
    Json weapon = {{"item_equipment_slot", "무기"},
                   {"item_equipment_part", "단검"},
                   {"item_name", "검증용 단검"},
                   {"starforce", "22"},
                   {"item_total_option", {{"str", "100"}, {"dex", "100"}, {"luk", "100"}, {"attack_power", "200"}}}};
    Json hat = {{"item_equipment_slot", "모자"},
                {"item_equipment_part", "모자"},
                {"item_name", "검증용 모자"},
                {"starforce", "22"},
                {"item_total_option", {{"str", "50"}, {"dex", "50"}, {"luk", "50"}}}};
    data["character/item-equipment"] = {{"item_equipment", Json::array({std::move(weapon), std::move(hat)})}};
    // Only the preset number is present, so the preset it points to does not exist in this
    // payload. This covers a character without hyper stat rows.
    data["character/hyper-stat"] = {{"use_preset_no", "1"}};
    add_skill(data, "컨버전 스타포스", "올스탯 증가");
    return data;
}

// An arcane symbol of level 20 (force 220) still at its values before the Xenon patch: 1056 each.
inline Json pre_patch_arcane_symbol()
{
    // Returns a lone symbol row and not a payload set; a caller has to place it in a symbol list
    // itself. It has the same keys as the arcane rows of full_payload_set, with the level as a
    // number and the force and stats as strings.
    return {{"symbol_name", "아케인심볼 : 소멸의 여로"},
            {"symbol_level", 20},
            {"symbol_force", "220"},
            {"symbol_str", "1056"},
            {"symbol_dex", "1056"},
            {"symbol_luk", "1056"}};
}

// A full synthetic payload set of a 보우마스터: 24 items, set effects, title, union placement,
// raiders and artifact, champion badges, hyper stats and abilities with their presets, symbols,
// HEXA stat cores, cash items, other stats, pets and 150 skills.
inline Json full_payload_set()
{
    Json data = empty_endpoints();
    data["character/basic"] = basic("보우마스터", "2026-10-01T00:00+09:00", 285);
    data["character/basic"]["ocid"] = "ocid-full";
    data["character/basic"]["character_name"] = "전체검산";
    data["character/basic"]["access_flag"] = "true";
    data["character/stat"] = final_stat({{"전투력", "123456789"},
                                         {"AP 배분 STR", "4"},
                                         {"AP 배분 DEX", "1400"},
                                         {"AP 배분 INT", "4"},
                                         {"AP 배분 LUK", "4"},
                                         {"최대 HP", "50000"},
                                         {"스탯 공격력", "1000000"}});

    // Pairs each slot with its part, since they differ for numbered slots: 반지1 to 반지4 are all of
    // part 반지. The order matters, because the position decides which options an item gets in the
    // loop below.
    const std::vector<std::pair<std::string, std::string>> slots = {
        {"반지1", "반지"},       {"반지2", "반지"},      {"반지3", "반지"},     {"반지4", "반지"},
        {"포켓 아이템", "포켓"}, {"펜던트", "펜던트"},   {"펜던트2", "펜던트"}, {"무기", "활"},
        {"벨트", "벨트"},        {"모자", "모자"},       {"얼굴장식", "얼굴"},  {"눈장식", "눈"},
        {"상의", "상의"},        {"하의", "하의"},       {"신발", "신발"},      {"귀고리", "귀고리"},
        {"어깨장식", "어깨"},    {"장갑", "장갑"},       {"엠블렘", "엠블렘"},  {"뱃지", "뱃지"},
        {"훈장", "훈장"},        {"보조무기", "화살깃"}, {"망토", "망토"},      {"기계 심장", "기계 심장"},
    };
    Json items = Json::array();
    int n = 0;
    for (const auto& [slot, part] : slots) {
        // Raised before use, so n runs from 1 to 24 and drives the variety of the items. The
        // weapon is eighth: it gets DEX 108, 0 stars, DEX +9% as second line and 공격력 +10% as
        // third. Inserting or moving a slot shifts these choices for every later item.
        ++n;
        // The remainders set independent patterns: every fourth item has no stars, every fifth has
        // 15 exceptional DEX, every third has a name ending in 세트 and a critical damage line, and
        // odd items get an all-stat line. date_expire is an explicit null, so the key is present
        // without a date.
        Json item = {{"item_equipment_slot", slot},
                     {"item_equipment_part", part},
                     {"item_name", "전체 " + slot + (n % 3 == 0 ? " 세트" : "")},
                     {"starforce", n % 4 == 0 ? "0" : "22"},
                     {"starforce_scroll_flag", "0"},
                     {"date_expire", Json()},
                     {"item_total_option",
                      {{"str", "30"},
                       {"dex", std::to_string(100 + n)},
                       {"int", "0"},
                       {"luk", "0"},
                       {"max_hp", "255"},
                       {"max_hp_rate", "0"},
                       {"attack_power", slot == "무기" ? "700" : "30"},
                       {"magic_power", "30"},
                       {"boss_damage", slot == "무기" ? "30" : "0"},
                       {"damage", "0"},
                       {"all_stat", "6"}}},
                     {"item_base_option", {{"dex", "40"}, {"attack_power", "3"}, {"base_equipment_level", 200}}},
                     {"item_exceptional_option", {{"str", "0"}, {"dex", n % 5 == 0 ? "15" : "0"}}},
                     {"potential_option_1", "DEX : +12%"},
                     {"potential_option_2", n % 2 == 0 ? "DEX : +9%" : "올스탯 : +6%"},
                     {"potential_option_3", n % 3 == 0 ? "크리티컬 데미지 : +8%" : "공격력 : +10%"},
                     {"additional_potential_option_1", "공격력 : +10"},
                     {"additional_potential_option_2", "DEX : +6%"},
                     {"additional_potential_option_3", "캐릭터 기준 9레벨 당 DEX +2"}};
        // Only the weapon carries a soul, so the other rows lack these three keys altogether.
        if (slot == "무기") {
            item["soul_name"] = "위대한 소울";
            item["soul_option"] = "공격력 : +20";
            item["soul_active"] = "1";
        }
        items.push_back(std::move(item));
    }
    Json& equipment = data["character/item-equipment"];
    // Replaces the whole equipment payload. The current list and the three presets are copies of
    // the same items, so choosing another item preset changes nothing until a test edits one of
    // the lists.
    equipment = {{"preset_no", 1},
                 {"item_equipment", items},
                 {"item_equipment_preset_1", items},
                 {"item_equipment_preset_2", items},
                 {"item_equipment_preset_3", items},
                 {"title",
                  {{"title_name", "전체 칭호"},
                   {"title_shape_name", "전체 칭호"},
                   {"title_description", "올스탯 : +10\n공격력 : +10\n보스 몬스터 공격 시 데미지 : +10%"},
                   {"date_option_expire", Json()}}},
                 {"title_preset1", {{"title_name", "전체 칭호"}}}};
    data["character/android-equipment"] = {{"android_name", "전체 안드로이드"}};

    Json sets = Json::array();
    // Four sets with rows at 2, 4 and 6 pieces give twelve rows of the same option text. The
    // options of a row share one string, separated by commas, while the title above separates its
    // options by line breaks.
    for (int s = 1; s <= 4; ++s) {
        Json info = Json::array();
        for (int count = 2; count <= 6; count += 2)
            info.push_back({{"set_count", count},
                            {"set_option", "올스탯 : +20, 공격력 : +30, 보스 몬스터 공격 시 데미지 : +10%"}});
        sets.push_back(
            {{"set_name", "전체 세트 " + std::to_string(s)}, {"total_set_count", 6}, {"set_effect_info", info}});
    }
    data["character/set-effect"] = {{"set_effect", std::move(sets)}};

    Json raider_stats = Json::array();
    // Rows 4, 8 and 12 are chance-based damage lines and the other nine give DEX 80, or 720 in
    // all. The chance lines also contain the word for damage, so they test that a conditional
    // effect is told apart from a plain one.
    for (int r = 1; r <= 12; ++r)
        raider_stats.push_back(r % 4 == 0 ? "공격 시 20% 확률로 데미지 16% 증가" : "DEX 80 증가");
    Json occupied = Json::array();
    // The eight rows alternate, giving four of boss damage 40% and four of critical damage 20.00%,
    // so 160% and 80% in total. Identical lines are meant to count separately; the decimals show
    // that values are not always whole numbers.
    for (int r = 1; r <= 8; ++r)
        occupied.push_back(r % 2 == 0 ? "보스 몬스터 공격 시 데미지 40% 증가" : "크리티컬 데미지 20.00% 증가");
    Json union_raider = {{"use_preset_no", 1},
                         {"union_raider_stat", raider_stats},
                         {"union_occupied_stat", occupied},
                         {"union_inner_stat", Json::array()}};
    // The lists are copied and not moved, since all five presets and the current placement need
    // them. All six therefore hold the same effects.
    for (int p = 1; p <= 5; ++p)
        union_raider["union_raider_preset_" + std::to_string(p)] = {{"union_raider_stat", raider_stats},
                                                                    {"union_occupied_stat", occupied}};
    data["user/union-raider"] = std::move(union_raider);

    // The second effect puts attack and magic attack in one line, and the last speaks only of the
    // damage of final attack skills although its text also contains the general damage wording.
    Json artifact_effects = Json::array();
    for (std::string_view effect :
         {"올스탯 150 증가", "공격력 30, 마력 30 증가", "보스 몬스터 공격 시 데미지 15% 증가",
          "크리티컬 데미지 4.00% 증가", "데미지 15.00% 증가", "파이널 어택류 스킬의 데미지 40% 증가"})
        artifact_effects.push_back({{"name", effect}, {"level", 10}});
    Json crystals = Json::array();
    // Crystal rows name their options without amounts; the amounts stand in the effect list above.
    for (int c = 1; c <= 9; ++c)
        crystals.push_back({{"name", "크리스탈 : 전체 " + std::to_string(c)},
                            {"validity_flag", "0"},
                            {"date_expire", "2027-01-01T00:00+09:00"},
                            {"level", 5},
                            {"crystal_option_name_1", "보스 몬스터 공격 시 데미지 증가"},
                            {"crystal_option_name_2", "올스탯 증가"},
                            {"crystal_option_name_3", "공격력/마력 증가"}});
    data["user/union-artifact"] = {{"union_artifact_effect", std::move(artifact_effects)},
                                   {"union_artifact_crystal", std::move(crystals)}};

    Json champions = Json::array();
    // The first champion bears the character_name given to this set above, and the other five have
    // made-up names.
    for (int c = 1; c <= 6; ++c)
        champions.push_back({{"champion_name", c == 1 ? "전체검산" : "다른 챔피언 " + std::to_string(c)},
                             {"champion_slot", c},
                             {"champion_grade", "SSS"},
                             {"champion_class", "보우마스터"}});
    Json badges = Json::array();
    for (std::string_view stat : {"올스탯 20 증가", "공격력 10, 마력 10 증가", "보스 몬스터 공격 시 데미지 10% 증가",
                                  "크리티컬 데미지 5% 증가"})
        badges.push_back({{"stat", stat}});
    data["user/union-champion"] = {{"union_champion", std::move(champions)},
                                   {"champion_badge_total_info", std::move(badges)}};

    Json hyper = {{"use_preset_no", "1"}};
    // All three presets get the same 13 rows. Five of them have an increase text and the other
    // eight hold null there, although their stat_level is also 5, so a level above zero does not
    // imply a text to parse. The closing Json() also gives the whole conditional chain one type.
    for (int p = 1; p <= 3; ++p) {
        Json rows = Json::array();
        for (std::string_view type :
             {"STR", "DEX", "INT", "LUK", "HP", "MP", "DF/TF/PP", "크리티컬 확률", "크리티컬 데미지", "방어율 무시",
              "데미지", "보스 몬스터 공격 시 데미지", "공격력/마력"})
            rows.push_back(
                {{"stat_type", type},
                 {"stat_point", 10},
                 {"stat_level", 5},
                 {"stat_increase", type == "DEX"                          ? "민첩성 150 증가"
                                   : type == "크리티컬 데미지"            ? "크리티컬 데미지 5% 증가"
                                   : type == "데미지"                     ? "데미지 15% 증가"
                                   : type == "보스 몬스터 공격 시 데미지" ? "보스 몬스터 공격 시 데미지 20% 증가"
                                   : type == "공격력/마력"                ? "공격력과 마력 15 증가"
                                                                          : Json()}});
        hyper["hyper_stat_preset_" + std::to_string(p)] = std::move(rows);
    }
    data["character/hyper-stat"] = std::move(hyper);

    // Copied into the current abilities and all three presets. The second line depends on the AP
    // put directly into STR, which is 4 here, so its ten percent is 0.4 and less than one point of
    // DEX.
    const Json ability_lines = {{{"ability_no", "1"}, {"ability_value", "보스 몬스터 공격 시 데미지 20% 증가"}},
                                {{"ability_no", "2"}, {"ability_value", "AP를 직접 투자한 STR의 10% 만큼 DEX 증가"}},
                                {{"ability_no", "3"}, {"ability_value", "공격력 21 증가"}}};
    Json ability = {{"preset_no", 1}, {"ability_info", ability_lines}};
    for (int p = 1; p <= 3; ++p)
        ability["ability_preset_" + std::to_string(p)] = {{"ability_info", ability_lines}};
    data["character/ability"] = std::move(ability);

    Json arcane = Json::array();
    // Six symbols of 2200 give 13200 DEX, and the six authentic ones below add 5000 each, or
    // 30000. STR and LUK are present as "0" and not left out.
    for (int s = 1; s <= 6; ++s)
        arcane.push_back({{"symbol_name", "아케인심볼 : 전체 " + std::to_string(s)},
                          {"symbol_level", 20},
                          {"symbol_force", "220"},
                          {"symbol_str", "0"},
                          {"symbol_dex", "2200"},
                          {"symbol_luk", "0"}});
    Json authentic = Json::array();
    for (int s = 1; s <= 6; ++s)
        authentic.push_back({{"symbol_name", "어센틱심볼 : 전체 " + std::to_string(s)},
                             {"symbol_level", 11},
                             {"symbol_force", "110"},
                             {"symbol_str", "0"},
                             {"symbol_dex", "5000"},
                             {"symbol_luk", "0"}});
    data["character/symbol-equipment"] = {{"symbol", std::move(arcane)}, {"symbol_authentic", std::move(authentic)}};

    // The three levels add up to stat_grade: 10 + 7 + 3 = 20. Keep that sum when changing a level.
    // The same core is copied into both core lists, so its effects appear twice.
    Json core = {{"slot_id", "0"},
                 {"main_stat_name", "보스 데미지 증가"},
                 {"sub_stat_name_1", "주력 스탯 증가"},
                 {"sub_stat_name_2", "크리티컬 데미지 증가"},
                 {"main_stat_level", 10},
                 {"sub_stat_level_1", 7},
                 {"sub_stat_level_2", 3},
                 {"stat_grade", 20}};
    data["character/hexamatrix-stat"] = {{"character_hexa_stat_core", Json::array({core})},
                                         {"character_hexa_stat_core_2", Json::array({core})}};

    Json cash = Json::array();
    // Even rows have an expiry date and odd rows a null one, five of each. Both branches are
    // wrapped in Json because a string and a null have no common type otherwise. Together the ten
    // rows hold 50 attack and 100 DEX.
    for (int c = 1; c <= 10; ++c)
        cash.push_back(
            {{"cash_item_equipment_slot", "모자" + std::to_string(c)},
             {"cash_item_name", "전체 캐시 " + std::to_string(c)},
             {"cash_item_option",
              {{{"option_type", "공격력"}, {"option_value", "5"}}, {{"option_type", "DEX"}, {"option_value", "10"}}}},
             {"date_option_expire", c % 2 == 0 ? Json("2027-01-01T00:00+09:00") : Json()}});
    data["character/cashitem-equipment"] = {{"preset_no", 1}, {"cash_item_equipment_base", std::move(cash)}};

    // The rows mark percentages in different ways: the first in the name only, the second in both
    // name and value, the third in the value only. The space before the bracket differs too, so a
    // reader cannot rely on one exact spelling.
    data["character/other-stat"] = {
        {"other_stat",
         {{{"other_stat_type", "구독"},
           {"stat_info",
            {{{"stat_name", "공격력(+%)"}, {"stat_value", "5"}}, {{"stat_name", "DEX (+%)"}, {"stat_value", "3%"}}}}},
          {{"other_stat_type", "기타"},
           {"stat_info", {{{"stat_name", "보스 몬스터 공격 시 데미지"}, {"stat_value", "10%"}}}}}}}};

    Json pets = {{"pet_activate_flag", "0"}};
    // The pet number sits in the middle of the key, as in pet_1_equipment. Each pet gives 30
    // attack and 30 magic attack, so the three hold 90 of each.
    for (int p = 1; p <= 3; ++p)
        pets["pet_" + std::to_string(p) + "_equipment"] = {
            {"item_name", "펫장비 " + std::to_string(p)},
            {"item_option",
             {{{"option_type", "공격력"}, {"option_value", "30"}}, {{"option_type", "마력"}, {"option_value", "30"}}}}};
    data["character/pet-equipment"] = std::move(pets);

    // Skill s gives s attack, so the 144 skills hold 144 * 145 / 2 = 10440 attack, and a skipped
    // or repeated row changes the sum by its own number. The six named skills after the loop bring
    // the list to 150.
    for (int s = 1; s <= 144; ++s)
        add_skill(data, "전체 스킬 " + std::to_string(s),
                  "공격력 +" + std::to_string(s) + ", 최대 HP +" + std::to_string(s));
    add_skill(data, "정령의 축복", "공격력 30, 마력 30 증가");
    add_skill(data, "여제의 축복", "공격력 24, 마력 24 증가");
    add_skill(data, "루나 드림 : 전체", "보스 몬스터 공격 시 데미지 10% 증가");
    add_skill(data, "아르고 호의 가호", "공격력 20 증가");
    add_skill(data, "메이플 스위츠", "공격력 10 증가");
    add_skill(data, "윈터 파워업", "보스 몬스터 공격 시 데미지 5% 증가");
    return data;
}

// One equipment row as the Open API gives it: the totals, three potential and three additional lines.
struct RealItem
{
    // The text fields point at string literals and must not be null: real_capture_set builds a
    // string_view from the slot and reads the first character of each option line.
    const char* slot;
    const char* part;
    const char* name;
    const char* stars;
    struct
    {
        // Rows are filled by position, so {155, 286, 117, 0, 6} means STR 155, DEX 286, attack
        // 117, boss damage 0 and all stat 6. Reordering these fields would still compile and
        // silently shift the values in the table.
        int str, dex, attack, boss, all_stat;
    } total;
    // An empty string marks a line the item does not have. The pocket item, badge and medal use it
    // for all six lines.
    std::array<const char*, 3> potentials;
    std::array<const char*, 3> additional;
};

// full_payload_set as a player's capture reads: the 24 slots in the order the Open API lists them, the
// game's item, set, title and skill names, and the options a geared 보우마스터 has, so each item's row in
// the ledger sums up to nine stats and the total wraps, as in a real audit.
inline Json real_capture_set()
{
    // Payloads not reassigned below, such as the union, symbols and hyper stats, keep the values
    // of the full set, so editing them there changes this capture as well.
    Json data = full_payload_set();
    data["character/basic"]["character_name"] = "활쏘는단풍잎";
    // Both 285 and 287 contain 31 whole steps of nine levels, so this change alone does not alter
    // a count of such steps for the lines that grant DEX per nine levels.
    data["character/basic"]["character_level"] = 287;
    set_combat_power(data, "98765432");
    // One item a line, in the order the game lists them.
    // clang-format off
    static const RealItem items[] = {
        {"모자", "모자", "에테르넬 아처햇", "22", {155, 286, 117, 0, 6},
         {"DEX : +13%", "DEX : +10%", "DEX : +10%"}, {"공격력 : +14", "DEX : +8%", "캐릭터 기준 9레벨 당 DEX +2"}},
        {"얼굴장식", "얼굴장식", "트와일라이트 마크", "22", {105, 115, 82, 0, 6},
         {"DEX : +12%", "DEX : +9%", "올스탯 : +6%"}, {"공격력 : +12", "DEX : +6%", "STR : +6%"}},
        {"눈장식", "눈장식", "블랙빈 마크", "22", {110, 120, 87, 0, 6},
         {"DEX : +12%", "올스탯 : +9%", "DEX : +9%"}, {"공격력 : +11", "DEX : +7%", "캐릭터 기준 9레벨 당 DEX +1"}},
        {"귀고리", "귀고리", "에스텔라 이어링", "22", {115, 125, 93, 0, 6},
         {"DEX : +12%", "DEX : +12%", "올스탯 : +6%"}, {"공격력 : +12", "DEX : +7%", "STR : +4%"}},
        {"상의", "상의", "에테르넬 아처코트", "22", {140, 261, 98, 0, 6},
         {"DEX : +13%", "DEX : +10%", "올스탯 : +7%"}, {"공격력 : +14", "DEX : +8%", "캐릭터 기준 9레벨 당 DEX +2"}},
        {"하의", "하의", "에테르넬 아처팬츠", "22", {140, 261, 98, 0, 6},
         {"DEX : +13%", "DEX : +13%", "DEX : +10%"}, {"공격력 : +14", "DEX : +8%", "올스탯 : +6%"}},
        {"신발", "신발", "아케인셰이드 아처슈즈", "22", {120, 235, 121, 0, 6},
         {"DEX : +12%", "DEX : +9%", "DEX : +9%"}, {"공격력 : +12", "DEX : +7%", "캐릭터 기준 9레벨 당 DEX +2"}},
        {"장갑", "장갑", "아케인셰이드 아처글러브", "22", {120, 235, 126, 0, 6},
         {"크리티컬 데미지 : +8%", "크리티컬 데미지 : +8%", "DEX : +9%"}, {"공격력 : +12", "DEX : +7%", "크리티컬 데미지 : +1%"}},
        {"망토", "망토", "아케인셰이드 아처케이프", "22", {120, 235, 116, 0, 6},
         {"DEX : +12%", "DEX : +9%", "올스탯 : +6%"}, {"공격력 : +12", "DEX : +7%", "DEX : +4%"}},
        {"보조무기", "화살깃", "아케인셰이드 화살깃", "0", {35, 35, 50, 30, 0},
         {"보스 몬스터 공격 시 데미지 : +40%", "공격력 : +12%", "공격력 : +9%"}, {"공격력 : +12%", "데미지 : +6%", "공격력 : +9%"}},
        {"무기", "활", "제네시스 보우", "22", {150, 450, 1127, 30, 0},
         {"보스 몬스터 공격 시 데미지 : +40%", "공격력 : +13%", "공격력 : +13%"}, {"공격력 : +12%", "데미지 : +9%", "공격력 : +10%"}},
        {"반지1", "반지", "이터널 플레임 링", "22", {95, 105, 85, 0, 6},
         {"DEX : +12%", "DEX : +9%", "DEX : +9%"}, {"공격력 : +12", "DEX : +7%", "캐릭터 기준 9레벨 당 DEX +1"}},
        {"반지2", "반지", "마이스터링", "22", {90, 100, 82, 0, 6},
         {"DEX : +12%", "올스탯 : +9%", "DEX : +9%"}, {"공격력 : +11", "DEX : +6%", "STR : +6%"}},
        {"반지3", "반지", "가디언 엔젤 링", "22", {90, 100, 80, 0, 6},
         {"DEX : +12%", "DEX : +9%", "올스탯 : +6%"}, {"공격력 : +10", "DEX : +6%", "DEX : +4%"}},
        {"반지4", "반지", "리스트레인트 링", "0", {4, 4, 0, 0, 0},
         {"DEX : +12%", "DEX : +9%", "DEX : +6%"}, {"공격력 : +11", "DEX : +5%", "STR : +4%"}},
        {"포켓 아이템", "포켓 아이템", "핑크빛 성배", "0", {5, 5, 5, 0, 0},
         {"", "", ""}, {"", "", ""}},
        {"펜던트", "펜던트", "데이브레이크 펜던트", "22", {100, 110, 90, 0, 6},
         {"DEX : +12%", "DEX : +9%", "DEX : +9%"}, {"공격력 : +12", "DEX : +7%", "캐릭터 기준 9레벨 당 DEX +2"}},
        {"펜던트2", "펜던트", "도미네이터 펜던트", "22", {110, 120, 97, 0, 6},
         {"DEX : +12%", "올스탯 : +9%", "DEX : +9%"}, {"공격력 : +12", "DEX : +6%", "DEX : +4%"}},
        {"벨트", "벨트", "몽환의 벨트", "22", {125, 135, 105, 0, 6},
         {"DEX : +13%", "DEX : +10%", "올스탯 : +7%"}, {"공격력 : +14", "DEX : +8%", "STR : +6%"}},
        {"어깨장식", "어깨장식", "에테르넬 아처숄더", "22", {110, 160, 105, 0, 6},
         {"DEX : +13%", "DEX : +10%", "DEX : +10%"}, {"공격력 : +14", "DEX : +8%", "캐릭터 기준 9레벨 당 DEX +2"}},
        {"엠블렘", "엠블렘", "골드 메이플리프 엠블렘", "0", {15, 15, 5, 0, 0},
         {"공격력 : +12%", "공격력 : +9%", "데미지 : +9%"}, {"공격력 : +12", "공격력 : +9%", "데미지 : +6%"}},
        {"뱃지", "뱃지", "창세의 뱃지", "0", {15, 15, 10, 0, 0},
         {"", "", ""}, {"", "", ""}},
        {"훈장", "훈장", "칠요의 몬스터파커", "0", {7, 7, 7, 0, 0},
         {"", "", ""}, {"", "", ""}},
        {"기계 심장", "기계 심장", "페어리 하트", "8", {40, 40, 77, 0, 0},
         {"DEX : +12%", "DEX : +9%", "DEX : +9%"}, {"공격력 : +12", "DEX : +7%", "DEX : +4%"}},
    };
    // clang-format on
    Json list = Json::array();
    for (const RealItem& item : items) {
        // Numbers become strings here to match the payload form. Keys the table has no column for,
        // such as int and max_hp, are written as "0", so each row has the same set of totals as in
        // full_payload_set.
        Json row = {{"item_equipment_slot", item.slot},
                    {"item_equipment_part", item.part},
                    {"item_name", item.name},
                    {"starforce", item.stars},
                    {"starforce_scroll_flag", "0"},
                    {"date_expire", Json()},
                    {"item_total_option",
                     {{"str", std::to_string(item.total.str)},
                      {"dex", std::to_string(item.total.dex)},
                      {"int", "0"},
                      {"luk", "0"},
                      {"max_hp", "0"},
                      {"max_hp_rate", "0"},
                      {"attack_power", std::to_string(item.total.attack)},
                      {"magic_power", "0"},
                      {"boss_damage", std::to_string(item.total.boss)},
                      {"damage", "0"},
                      {"all_stat", std::to_string(item.total.all_stat)}}},
                    {"item_base_option", {{"dex", "40"}, {"attack_power", "3"}, {"base_equipment_level", 250}}},
                    {"item_exceptional_option", {{"str", "0"}, {"dex", "0"}}}};
        for (std::size_t i = 0; i < 3; ++i) {
            // Tests the first character: an empty text becomes null and anything else a string.
            // The key is therefore always present, and an item without potential differs from one
            // whose payload lacks the key.
            row["potential_option_" + std::to_string(i + 1)] = *item.potentials[i] ? Json(item.potentials[i]) : Json();
            row["additional_potential_option_" + std::to_string(i + 1)] =
                *item.additional[i] ? Json(item.additional[i]) : Json();
        }
        // The slot is a plain character pointer, so it is wrapped in a string_view to compare the
        // text; a bare == would compare addresses.
        if (std::string_view(item.slot) == "무기") {
            row["soul_name"] = "위대한 카링의 소울";
            row["soul_option"] = "보스 몬스터 공격 시 데미지 : +7%";
            row["soul_active"] = "1";
        }
        list.push_back(std::move(row));
    }
    Json& equipment = data["character/item-equipment"];
    // Only these four lists are replaced, each by its own copy. The preset number and the title in
    // the same payload stay, which is why the list is not assigned to the whole payload as in
    // full_payload_set.
    for (const char* key :
         {"item_equipment", "item_equipment_preset_1", "item_equipment_preset_2", "item_equipment_preset_3"})
        equipment[key] = list;
    // The title is edited in place, so its null expiry date survives. Preset 1 holds only a name
    // and is changed along with it to keep the two alike.
    equipment["title"]["title_name"] = "예티x핑크빈";
    equipment["title"]["title_shape_name"] = "예티x핑크빈";
    equipment["title"]["title_description"] = "올스탯 : +20\n공격력 : +10\n보스 몬스터 공격 시 데미지 : +10%";
    equipment["title_preset1"]["title_name"] = "예티x핑크빈";

    const std::pair<const char*, const char*> sets[] = {
        {"에테르넬 세트", "올스탯 : +50, 최대 HP : +2500, 공격력 : +40, 마력 : +40, 보스 몬스터 공격 시 데미지 : +10%"},
        {"아케인셰이드 세트", "올스탯 : +50, 공격력 : +35, 마력 : +35, 보스 몬스터 공격 시 데미지 : +10%"},
        {"칠흑의 보스 세트", "올스탯 : +23, 최대 HP : +1000, 공격력 : +23, 마력 : +23, 크리티컬 데미지 : +3%"},
        {"보스 장신구 세트",
         "올스탯 : +15, 최대 HP : +750, 공격력 : +15, 마력 : +15, 보스 몬스터 공격 시 데미지 : +10%"},
    };
    Json effects = Json::array();
    // As in the full set, the rows at 2, 4 and 6 pieces of a set repeat one option text, but here
    // the text differs between sets. Assigning the finished list below drops the four synthetic
    // sets.
    for (const auto& [name, option] : sets) {
        Json info = Json::array();
        for (int count = 2; count <= 6; count += 2)
            info.push_back({{"set_count", count}, {"set_option", option}});
        effects.push_back({{"set_name", name}, {"total_set_count", 6}, {"set_effect_info", std::move(info)}});
    }
    data["character/set-effect"] = {{"set_effect", std::move(effects)}};
    return data;
}

} // namespace kelvarn::test::audit
