// _condition_number of a "per 9 levels" definition on one text of n numbers (" +1" each): the time
// must grow linearly with n (the fitted complexity is O(N)). "Wide" ends with a full-width number, so
// the Unicode reading runs, and only the text's end shows that it has to.

#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/core/equipment_engine/options.h"

namespace ee = kelvarn::core::equipment_engine;

namespace {

void read_last(benchmark::State& state, const std::string& start, const std::string& end)
{
    const ee::OptionTypeDef* per9 = ee::_def_by_key("additional", "per9_str");
    std::string text = start;
    for (int i = 0; i < state.range(0); ++i)
        text += " +1";
    text += end;
    const kelvarn::Json value(text);
    for (auto _ : state) {
        std::optional<double> number = ee::_condition_number(value, per9);
        benchmark::DoNotOptimize(number);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_ConditionNumberPerLevel(benchmark::State& state)
{
    read_last(state, "캐릭터 기준 9레벨 당 STR", "");
}
BENCHMARK(BM_ConditionNumberPerLevel)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity(benchmark::oN);

void BM_ConditionNumberPerLevelWide(benchmark::State& state)
{
    read_last(state, "캐릭터 기준 9레벨 당 STR", " ＋２");
}
BENCHMARK(BM_ConditionNumberPerLevelWide)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity(benchmark::oN);

} // namespace
