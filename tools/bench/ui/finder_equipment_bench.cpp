// _equipment_matches over a full payload with presets (4 lists of 24 items) with three potential
// conditions and a soul condition, no item fitting: target under 100 us median per payload.
// "LinesMiss": the option lines fail every item; "SoulNameMiss": every item passes its lines and
// fails its soul; "SoulStatMiss": the same with a soul attack condition, so each item is walked whole.
// "VerdictFloor" is the payload verdict alone with a matcher that refuses at once: the share of the
// time that the matcher cannot save.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../bench_items.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/search_payloads/search_payloads.h"
#include "kelvarn/ui/character_finder_module/evaluation/equipment_conditions.h"

namespace finder = kelvarn::ui::character_finder_module;
using kelvarn::Json;

namespace {

Json payload(bool fitting_lines)
{
    Json equip = {{"date", nullptr}, {"character_gender", "남"}, {"character_class", "히어로"}};
    for (const char* key :
         {"item_equipment", "item_equipment_preset_1", "item_equipment_preset_2", "item_equipment_preset_3"}) {
        Json list = Json::array();
        for (int i = 0; i < 24; ++i)
            list.push_back(kelvarn::bench::full_item(
                i, "레전드리", kelvarn::bench::potential_lines(fitting_lines ? 0 : i), true));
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
