// _equipment_matches over a full payload with presets (4 lists of 24 items) with three potential
// conditions and a soul condition, no item fitting: target under 100 us median per payload.
// "LinesMiss": the option lines fail every item; "SoulNameMiss": every item passes its lines and
// fails its soul; "SoulStatMiss": the same with a soul attack condition, so each item is walked whole.
// "VerdictFloor" is the payload verdict alone with a matcher that refuses at once: the share of the
// time that the matcher cannot save.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/search_payloads.h"
#include "kelvarn/ui/character_finder_module/equipment_conditions.h"

namespace finder = kelvarn::ui::character_finder_module;
using kelvarn::Json;

namespace {

Json stat_map(int base)
{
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

// An item shaped like the Open API's, with every field it returns.
Json item(int i, bool fitting_lines)
{
    static const std::vector<std::vector<std::string>> lines = {
        {"STR : +12%", "STR : +9%", "STR : +9%"},
        {"보스 몬스터 공격 시 데미지 : +40%", "STR : +12%", "몬스터 방어율 무시 : +30%"},
        {"모든 스킬의 재사용 대기시간 : -2초", "STR : +12%", "STR : +9%"},
        {"크리티컬 데미지 : +8%", "크리티컬 데미지 : +8%", "STR : +9%"},
        {"공격력 : +12%", "공격력 : +9%", "STR : +9%"},
        {"올스탯 : +9%", "DEX : +12%", "STR : +9%"},
    };
    const auto& l = fitting_lines ? lines[0] : lines[std::size_t(i) % lines.size()];
    return {{"item_equipment_part", "어깨장식"},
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
            {"potential_option_grade", "레전드리"},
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
            {"soul_name", "위대한 매그너스의 소울 적용"},
            {"soul_option", "공격력 +2%"},
            {"soul_pad", 2},
            {"item_etc_option", stat_map(20)},
            {"starforce", "22"},
            {"starforce_scroll_flag", "미사용"},
            {"item_starforce_option", stat_map(60)},
            {"special_ring_level", 0},
            {"date_expire", nullptr}};
}

Json payload(bool fitting_lines)
{
    Json equip = {{"date", nullptr}, {"character_gender", "남"}, {"character_class", "히어로"}};
    for (const char* key :
         {"item_equipment", "item_equipment_preset_1", "item_equipment_preset_2", "item_equipment_preset_3"}) {
        Json list = Json::array();
        for (int i = 0; i < 24; ++i)
            list.push_back(item(i, fitting_lines));
        equip[key] = std::move(list);
    }
    return equip;
}

Json config(bool fitting_lines, const char* soul_key, const char* soul_value)
{
    auto condition = [](const char* key, double value, int slot) {
        return Json{{"slot", slot},      {"key", key},  {"op", "정확히"}, {"display", "STR"},
                    {"kind", "percent"}, {"unit", "%"}, {"value", value}};
    };
    // 12/9/9 fits the lines of item(i, true); 12/12/12 fits no item.
    const double second = fitting_lines ? 9 : 12;
    Json cfg = {
        {"use_equipment_filter", true},
        {"include_presets", true},
        {"item_name", ""},
        {"item_name_mode", "이름 포함"},
        {"potential_grade", "레전드리"},
        {"potential_conditions", Json::array({condition("str_percent", 12, 0), condition("str_percent", second, 1),
                                              condition("str_percent", second, 2)})},
        {"potential_order", "순서 무관"},
        {"additional_grade", "미적용"},
        {"flame_presence", "미적용"}};
    cfg[soul_key] = soul_value;
    return cfg;
}

void run(benchmark::State& state, bool fitting_lines, const char* soul_key, const char* soul_value)
{
    const Json equip = payload(fitting_lines);
    const Json cfg = config(fitting_lines, soul_key, soul_value);
    bool matched = false;
    for (auto _ : state) {
        matched = finder::_equipment_matches(equip, cfg).matched;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = matched ? 1 : 0;
}

void BM_EquipmentVerdictFloor(benchmark::State& state)
{
    const Json equip = payload(false);
    const Json cfg = config(false, "soul_name", "위대한 데미안의 소울");
    const auto refuse = [](const Json&, const Json&) { return false; };
    for (auto _ : state) {
        auto verdict = kelvarn::core::search_payloads::equipment_verdict(equip, true, cfg, refuse);
        benchmark::DoNotOptimize(verdict);
    }
}

void BM_EquipmentMatchesLinesMiss(benchmark::State& state)
{
    run(state, false, "soul_name", "위대한 데미안의 소울");
}

void BM_EquipmentMatchesSoulNameMiss(benchmark::State& state)
{
    run(state, true, "soul_name", "위대한 데미안의 소울");
}

void BM_EquipmentMatchesSoulStatMiss(benchmark::State& state)
{
    run(state, true, "soul_attack_power", "3");
}

} // namespace

BENCHMARK(BM_EquipmentVerdictFloor)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_EquipmentMatchesLinesMiss)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_EquipmentMatchesSoulNameMiss)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_EquipmentMatchesSoulStatMiss)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
