// choose_matching at the size of the union form: six conditions, forty characters of a union.

#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/core/union_engine/union_engine.h"

namespace {

using kelvarn::Json;
namespace ue = kelvarn::core::union_engine;

const char* const kJobs[] = {"히어로", "비숍", "아크메이지(불,독)", "듀얼블레이더", "아란", "카인", "제로", "렌"};

// Six conditions; the last asks for a job nobody has, so the search cannot stop at a full match.
Json conditions()
{
    Json reqs = Json::array();
    for (int i = 0; i < 5; ++i)
        reqs.push_back(Json{{"level", 250 + i}, {"class", kJobs[i]}, {"row", i + 1}, {"world", ""}});
    reqs.push_back(Json{{"level", 260}, {"class", "레테"}, {"row", 6}, {"world", ""}});
    return reqs;
}

// Forty characters: the main character first, three able to fill each of the first five conditions,
// and the rest of other levels and jobs, spellings varied as the Open API writes them.
Json characters()
{
    Json chars = Json::array();
    chars.push_back(Json{{"name", "본캐"}, {"level", 250}, {"class", "히어로"}, {"world", "스카니아"}});
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            chars.push_back(Json{{"name", "챔피언" + std::to_string(i) + "_" + std::to_string(k)},
                                 {"level", 250 + i},
                                 {"class", i == 2 ? "아크메이지(불독)" : kJobs[i]},
                                 {"world", "스카니아"},
                                 {"image", "https://open.api.nexon.com/static/maplestory/character/look/x"}});
    for (int i = 0; chars.size() < 40; ++i)
        chars.push_back(
            Json{{"name", "기타" + std::to_string(i)}, {"level", 200 + i}, {"class", kJobs[i % 8]}, {"world", "베라"}});
    return chars;
}

void BM_ChooseMatching_6x40(benchmark::State& state)
{
    const Json reqs = conditions();
    const Json chars = characters();
    for (auto _ : state) {
        ue::Matching matching = ue::choose_matching(reqs, chars, 0, std::string("본캐"));
        benchmark::DoNotOptimize(matching);
    }
}
BENCHMARK(BM_ChooseMatching_6x40)->Unit(benchmark::kMicrosecond);

} // namespace
