// item_matches over a full 24-item equipment payload with three potential conditions: target under
// 20 us per payload. "AllLegendary" sends every item to the option-line matching (the worst case);
// "MixedGrades" is a usual character.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/matching.h"

namespace ee = kelvarn::core::equipment_engine;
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
            {"attack_power", std::to_string(3)},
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
Json item(int i, const std::string& grade)
{
    static const std::vector<std::vector<std::string>> lines = {
        {"STR : +12%", "STR : +9%", "STR : +9%"},
        {"보스 몬스터 공격 시 데미지 : +40%", "STR : +12%", "몬스터 방어율 무시 : +30%"},
        {"모든 스킬의 재사용 대기시간 : -2초", "STR : +12%", "STR : +9%"},
        {"크리티컬 데미지 : +8%", "크리티컬 데미지 : +8%", "STR : +9%"},
        {"공격력 : +12%", "공격력 : +9%", "STR : +9%"},
        {"올스탯 : +9%", "DEX : +12%", "STR : +9%"},
    };
    const auto& l = lines[std::size_t(i) % lines.size()];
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
            {"soul_name", nullptr},
            {"soul_option", nullptr},
            {"item_etc_option", stat_map(20)},
            {"starforce", "22"},
            {"starforce_scroll_flag", "미사용"},
            {"item_starforce_option", stat_map(60)},
            {"special_ring_level", 0},
            {"date_expire", nullptr}};
}

Json payload(bool all_legendary)
{
    static const std::vector<std::string> grades = {"레전드리", "유니크", "에픽", "레어"};
    Json list = Json::array();
    for (int i = 0; i < 24; ++i)
        list.push_back(item(i, all_legendary ? "레전드리" : grades[std::size_t(i) % grades.size()]));
    return {{"date", nullptr}, {"character_gender", "남"}, {"character_class", "히어로"}, {"item_equipment", list}};
}

Json config()
{
    auto condition = [](const char* key, double value, int slot) {
        return Json{{"slot", slot},      {"key", key},  {"op", "정확히"}, {"display", "STR"},
                    {"kind", "percent"}, {"unit", "%"}, {"value", value}};
    };
    return {{"item_name", ""},
            {"item_name_mode", "이름 포함"},
            {"starforce", ""},
            {"potential_grade", "레전드리"},
            {"potential_conditions", Json::array({condition("str_percent", 12, 0), condition("str_percent", 9, 1),
                                                  condition("str_percent", 9, 2)})},
            {"potential_order", "순서 무관"},
            {"additional_grade", "미적용"},
            {"additional_conditions", Json::array()},
            {"additional_order", "순서 무관"},
            {"flame_presence", "미적용"},
            {"flame_conditions", Json::array()}};
}

void run(benchmark::State& state, bool all_legendary)
{
    const Json equipment = payload(all_legendary);
    const Json cfg = config();
    int matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto entry : ee::iter_items(equipment, false))
            matched += ee::item_matches(*entry.item, cfg) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = matched;
}

void BM_ItemMatchesAllLegendary(benchmark::State& state)
{
    run(state, true);
}

void BM_ItemMatchesMixedGrades(benchmark::State& state)
{
    run(state, false);
}

} // namespace

BENCHMARK(BM_ItemMatchesAllLegendary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemMatchesMixedGrades)->Unit(benchmark::kMicrosecond);
