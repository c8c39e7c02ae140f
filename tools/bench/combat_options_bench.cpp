// parse_options of one typical potential line: target under 2 us median. The patterns are compiled
// once; a call builds no pattern and takes no lock. "Joined" is a source's option lines in one text,
// as the option-dating step passes them.

#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/core/combat_power/combat_power.h"

namespace cp = kelvarn::core::combat_power;

namespace {

void parse(benchmark::State& state, const std::string& text, bool include_hp)
{
    cp::parse_options(text, include_hp); // first call compiles the patterns
    for (auto _ : state) {
        cp::ValueMap values = cp::parse_options(text, include_hp);
        benchmark::DoNotOptimize(values);
    }
}

void BM_ParseOptionsPotentialLine(benchmark::State& state)
{
    parse(state, "STR : +12%", false);
}
BENCHMARK(BM_ParseOptionsPotentialLine)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ParseOptionsBossLine(benchmark::State& state)
{
    parse(state, "보스 몬스터 공격 시 데미지 : +40%", false);
}
BENCHMARK(BM_ParseOptionsBossLine)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ParseOptionsDemonAvengerLine(benchmark::State& state)
{
    parse(state, "최대HP : +12%", true);
}
BENCHMARK(BM_ParseOptionsDemonAvengerLine)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ParseOptionsJoined(benchmark::State& state)
{
    parse(state,
          "STR : +12%\nSTR : +9%\n올스탯 : +6%\n공격력 : +10\n크리티컬 데미지 : +8%\n최종 데미지 +10%\n"
          "보스 몬스터 공격 시 데미지 : +30%",
          false);
}
BENCHMARK(BM_ParseOptionsJoined)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_Zero(benchmark::State& state)
{
    for (auto _ : state) {
        cp::ValueMap values = cp::zero();
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_Zero);

} // namespace
