// merge_hexa_groups on one damaged list of n entries whose second half repeats the names of the first
// half in other letter cases, each with a new linked skill: the time must grow linearly with n (the
// fitted complexity is O(N)).

#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/core/hexa_catalog/hexa_catalog.h"

namespace hc = kelvarn::core::hexa_catalog;
using kelvarn::Json;

namespace {

void BM_HexaMergeRepeatedNames(benchmark::State& state)
{
    const int n = int(state.range(0));
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        const int core = i % (n / 2);
        const std::string name = (i < n / 2 ? "Core " : "CORE ") + std::to_string(core);
        list.push_back(Json{{"name", name}, {"linked_skill", Json::array({std::to_string(i)})}});
    }
    const Json source{{"스킬 코어", std::move(list)}};
    for (auto _ : state) {
        Json merged = hc::merge_hexa_groups(source);
        benchmark::DoNotOptimize(merged);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_HexaMergeRepeatedNames)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(19000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
