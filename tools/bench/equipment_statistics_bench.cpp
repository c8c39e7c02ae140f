// The statistics model over a 10,000-row search: 10,000 add calls under 5 ms in total, and
// matrix("job") over 10,000 records under 5 ms.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_statistics.h"
#include "kelvarn/core/job_catalog/job_catalog.h"

namespace es = kelvarn::core::equipment_statistics;
namespace jc = kelvarn::core::job_catalog;
using kelvarn::Json;

namespace {

constexpr int kRows = 10000;

// A finder result row with its leading fields, as the search emits it.
std::shared_ptr<const Json> result_row(int character, int i)
{
    static const std::vector<std::string> worlds = {"스카니아", "베라",   "루나",    "제니스",
                                                    "크로아",   "유니온", "엘리시움"};
    const auto& jobs = jc::JOB_ORDER();
    Json row = Json::object();
    row["닉네임"] = "캐릭터이름" + std::to_string(character);
    row["월드"] = worlds[static_cast<std::size_t>(character) % worlds.size()];
    row["레벨"] = character % 5 == 0 ? Json(std::to_string(200 + character % 90)) : Json(200 + character % 90);
    row["직업"] = jobs[static_cast<std::size_t>(character) % jobs.size()];
    row["길드"] = "길드";
    row["_ocid"] = "ocid" + std::to_string(character);
    row["조회기준"] = "현재";
    row["전투력"] = 100000000 + i;
    row["데이터상태"] = "정상";
    row["장비명"] = "아케인셰이드 투핸드소드";
    row["장비부위"] = "무기";
    return std::make_shared<const Json>(std::move(row));
}

// 10,000 rows of 8,000 characters: every fifth row repeats an earlier character.
std::vector<std::shared_ptr<const Json>> search_rows()
{
    std::vector<std::shared_ptr<const Json>> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back(result_row(i % 5 == 4 ? i / 2 : i, i));
    return rows;
}

void BM_Add10000Rows(benchmark::State& state)
{
    const auto rows = search_rows();
    for (auto _ : state) {
        auto stats = std::make_unique<es::EquipmentStatistics>(jc::JOB_GROUPS());
        for (const auto& row : rows)
            stats->add(row);
        benchmark::DoNotOptimize(stats->row_count);
        // Only the add calls are timed, not freeing the model.
        state.PauseTiming();
        stats.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Add10000Rows)->Unit(benchmark::kMillisecond);

void BM_MatrixJob10000Records(benchmark::State& state)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    for (int i = 0; i < kRows; ++i)
        stats.add(result_row(i, i));
    for (auto _ : state) {
        es::Matrix m = stats.matrix("job", {.bounds = es::Bounds{200, 300}});
        benchmark::DoNotOptimize(m.counts.size());
    }
}
BENCHMARK(BM_MatrixJob10000Records)->Unit(benchmark::kMillisecond);

} // namespace
