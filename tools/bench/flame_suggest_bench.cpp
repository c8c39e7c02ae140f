// FlameCatalog::suggest on a query of n numbers (" 7" each): the time must grow linearly with n (the
// fitted complexity is O(N)). "Wide" ends with a full-width number, so the Unicode reading runs, and
// only the query's end shows that it has to.

#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/core/equipment_engine/flame_catalog.h"

namespace ee = kelvarn::core::equipment_engine;

namespace {

void suggest(benchmark::State& state, const std::string& end)
{
    std::string text = "보스 몬스터 데미지";
    for (int i = 0; i < state.range(0); ++i)
        text += " 7";
    text += end;
    const kelvarn::Json query(text);
    const ee::FlameCatalog catalog;
    for (auto _ : state) {
        auto labels = catalog.suggest(query);
        benchmark::DoNotOptimize(labels);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_FlameSuggestNumbers(benchmark::State& state)
{
    suggest(state, "");
}
BENCHMARK(BM_FlameSuggestNumbers)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity(benchmark::oN);

void BM_FlameSuggestNumbersWide(benchmark::State& state)
{
    suggest(state, " ７");
}
BENCHMARK(BM_FlameSuggestNumbersWide)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity(benchmark::oN);

} // namespace
