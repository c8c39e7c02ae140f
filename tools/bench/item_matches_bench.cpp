// item_matches over a full 24-item equipment payload with three potential conditions: target under
// 20 us per payload. "AllLegendary" sends every item to the option-line matching (the worst case);
// "MixedGrades" is a usual character.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_items.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/matching.h"

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

// The grade cycles with the index, so a mixed payload holds six items of each of the four grades:
// items 0, 4, 8, 12, 16 and 20 carry the one config() asks for. With all_legendary set, all 24 do.
Json payload(bool all_legendary)
{
    static const std::vector<std::string> grades = {"레전드리", "유니크", "에픽", "레어"};
    Json list = Json::array();
    for (int i = 0; i < 24; ++i)
        list.push_back(kelvarn::bench::full_item(i, all_legendary ? "레전드리" : grades[std::size_t(i) % grades.size()],
                                                  kelvarn::bench::potential_lines(i), false));
    // Each inner pair starts with a string, which is what makes the JSON library read the outer
    // list as an object and not as an array.
    return {{"date", nullptr}, {"character_gender", "남"}, {"character_class", "히어로"}, {"item_equipment", list}};
}

Json config()
{
    // value is a double, so the 12 and 9 passed below are stored as floating-point numbers, while
    // slot stays an integer.
    auto condition = [](const char* key, double value, int slot) {
        return Json{{"slot", slot},      {"key", key},  {"op", "정확히"}, {"display", "STR"},
                    {"kind", "percent"}, {"unit", "%"}, {"value", value}};
    };
    // The empty lists are written as Json::array() because empty braces would not give a JSON
    // array.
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
        // Reset on each pass, so the counter below reports the matches in one payload, whatever
        // the number of iterations.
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
