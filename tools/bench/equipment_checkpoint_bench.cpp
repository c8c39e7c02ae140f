// The standalone equipment search's closing saves, after its last request: the scan's forced save and
// its phase save, then the worker's save with the results CSV and the error list (and the record once
// more with their warnings). The record holds 10,000 candidates, their completion entries, 3,000
// result rows of 51 columns and 500 errors.
// "Closing": the checkpoint's own saves (the bytes of the record it stored last stand in for a
// read-back; the exports are written while the record is stored).
// "ClosingWithReadBack": the same files through the record store's plain write, which reads the
// stored record back and encodes it again for ".bak2" at every save, and the exports one after the
// other: the cost the checkpoint's saves avoid.
//
// The worker's side of the saves, which now go to the checkpoint's writer thread:
// "PeriodicSaveInline": a cadence save after 500 outcomes encoded and written on the calling thread
// (as the scan did before); "PeriodicSaveRequested": the same save requested (a snapshot and a queue
// entry; the writer encodes and writes it meanwhile).
// "ClosingStepsInline": the scan's two closing saves and the worker's save with its exports, all on
// the calling thread (as before); "ClosingStepsRequested": the scan's closing saves requested and the
// worker's save with its exports, as the worker now waits for them.
// The cadence pair runs 20 saves of 500 outcomes each: the 10,000 candidates of one whole search.
//
// "ResumeCounts": what the page does on the GUI thread before it offers to continue a stored search:
// the record loaded and its retryable candidates counted ("Load" is the load alone).

#include <stdlib.h>

#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
#include "kelvarn/core/json_records.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

constexpr int kCandidates = 10'000;
constexpr int kRows = 3'000;

std::filesystem::path temp_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvarn-checkpoint-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

Json cfg()
{
    return {{"date", "2026-03-08"},
            {"min_level", 260},
            {"max_level", 300},
            {"job_group", "전체"},
            {"job", "전체"},
            {"world_types", {0}},
            {"include_presets", true},
            {"item_name", "아케인셰이드"},
            {"item_name_mode", "이름 포함"},
            {"starforce", ""},
            {"potential_grade", "미적용"},
            {"potential_conditions", Json::array()},
            {"potential_order", "순서 무관"},
            {"additional_grade", "미적용"},
            {"additional_conditions", Json::array()},
            {"additional_order", "순서 무관"},
            {"flame_presence", "미적용"},
            {"flame_conditions", Json::array()},
            {"max_pages", 200},
            {"character_realtime", false}};
}

void fill(ee::Checkpoint& checkpoint)
{
    Json& data = checkpoint.data;
    for (int i = 0; i < kCandidates; ++i) {
        const Json cand = {{"character_name", "벤치캐릭터" + std::to_string(i)},
                           {"world_name", "스카니아"},
                           {"character_level", 285 - i % 30},
                           {"class_name", "전사"},
                           {"sub_class_name", "히어로"},
                           {"ranking", i + 1}};
        data["candidates"].push_back(cand);
        data["completed"][ee::Checkpoint::ckey(cand)] = {{"status", i < kRows ? "matched" : "no_match"},
                                                         {"at", "2026-03-08T10:00:00"}};
    }
    for (int i = 0; i < kRows; ++i) {
        Json row = Json::object();
        row["닉네임"] = "벤치캐릭터" + std::to_string(i);
        for (const char* key : {"월드", "레벨", "직업", "길드", "랭킹", "조회기준", "장비출처", "장비명", "부위",
                                "잠재등급", "잠재1", "잠재2", "잠재3", "에디등급", "에디1", "에디2", "에디3"})
            row[key] = std::string(key) + " 값 " + std::to_string(i);
        data["results"].push_back(std::move(row));
    }
    for (int i = 0; i < 500; ++i)
        data["errors"].push_back(
            {{"character_name", "오류" + std::to_string(i)}, {"world_name", "스카니아"}, {"message", "시간 초과"}});
}

void BM_Closing(benchmark::State& state)
{
    const std::filesystem::path folder = temp_folder();
    ee::Checkpoint checkpoint(folder, cfg());
    fill(checkpoint);
    checkpoint.data["phase"] = "scanning";
    checkpoint.save(); // the cadence's saves before: the record exists and its bytes are known
    for (auto _ : state) {
        checkpoint.data["phase"] = "scanning";
        checkpoint.save();
        checkpoint.data["phase"] = "done";
        checkpoint.save();
        checkpoint.save(true);
    }
    state.counters["record_MB"] = double(std::filesystem::file_size(checkpoint.path)) / 1e6;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_Closing)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ClosingWithReadBack(benchmark::State& state)
{
    const std::filesystem::path folder = temp_folder();
    ee::Checkpoint checkpoint(folder, cfg());
    fill(checkpoint);
    const auto valid = [&checkpoint](const Json& record) { return checkpoint._valid_record(record); };
    const auto store = [&] { kelvarn::core::json_records::write_record(checkpoint.path, checkpoint.record(), valid); };
    store();
    for (auto _ : state) {
        checkpoint.data["phase"] = "scanning";
        store();
        checkpoint.data["phase"] = "done";
        store();
        store();
        checkpoint._write_results_csv();
        checkpoint._write_errors();
        checkpoint.data["export_warnings"] = Json::array();
        store();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ClosingWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The files written as the checkpoint wrote them before, on the calling thread: the whole record
// encoded and stored at each save.
class InlineStore
{
public:
    explicit InlineStore(ee::Checkpoint& checkpoint) : checkpoint_(checkpoint) {}
    void operator()()
    {
        kelvarn::core::json_records::write_record_bytes(
            checkpoint_.path, kelvarn::json::dumps_compact(checkpoint_.record()), stored_,
            [this](const Json& record) { return checkpoint_._valid_record(record); });
    }

private:
    ee::Checkpoint& checkpoint_;
    kelvarn::core::json_records::StoredRecord stored_;
};

// 500 outcomes of a retry run: completions replaced in place, one new row and one new error.
void outcomes(ee::Checkpoint& checkpoint, int round)
{
    const auto& candidates = checkpoint.candidate_list();
    for (int i = 0; i < 500; ++i)
        checkpoint.mark_completed(candidates.at(static_cast<std::size_t>((round * 500 + i) % kCandidates)), "no_match");
    Json row = checkpoint.data["results"][0];
    row["닉네임"] = "새캐릭터" + std::to_string(round);
    checkpoint.data["results"].push_back(std::move(row));
    checkpoint.mark_completed(candidates.at(0), "error", "시간 초과");
}

void BM_PeriodicSaveInline(benchmark::State& state)
{
    const std::filesystem::path folder = temp_folder();
    ee::Checkpoint checkpoint(folder, cfg());
    fill(checkpoint);
    InlineStore store(checkpoint);
    store();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        outcomes(checkpoint, round++);
        state.ResumeTiming();
        checkpoint.data["phase"] = "scanning";
        store();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PeriodicSaveInline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);

void BM_PeriodicSaveRequested(benchmark::State& state)
{
    const std::filesystem::path folder = temp_folder();
    ee::Checkpoint checkpoint(folder, cfg());
    fill(checkpoint);
    checkpoint.save();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        outcomes(checkpoint, round++);
        state.ResumeTiming();
        checkpoint.data["phase"] = "scanning";
        checkpoint.request_save();
    }
    checkpoint.flush();
    state.counters["failures"] = double(checkpoint.take_save_failures().size());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PeriodicSaveRequested)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20)->Repetitions(5);

void BM_ClosingStepsInline(benchmark::State& state)
{
    const std::filesystem::path folder = temp_folder();
    ee::Checkpoint checkpoint(folder, cfg());
    fill(checkpoint);
    InlineStore store(checkpoint);
    store();
    for (auto _ : state) {
        checkpoint.data["phase"] = "scanning";
        store();
        checkpoint.data["phase"] = "done";
        store();
        store();
        auto exports = std::async(std::launch::async, [&] {
            checkpoint._write_results_csv();
            checkpoint._write_errors();
        });
        exports.get();
        checkpoint.data["export_warnings"] = Json::array();
        store();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ClosingStepsInline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ClosingStepsRequested(benchmark::State& state)
{
    const std::filesystem::path folder = temp_folder();
    ee::Checkpoint checkpoint(folder, cfg());
    fill(checkpoint);
    checkpoint.save();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        outcomes(checkpoint, round++); // what came since the last cadence save
        state.ResumeTiming();
        checkpoint.data["phase"] = "scanning";
        checkpoint.request_save(true);
        checkpoint.data["phase"] = "done";
        checkpoint.request_save();
        checkpoint.save(true);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ClosingStepsRequested)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void resume_counts(benchmark::State& state, bool count)
{
    const std::filesystem::path folder = temp_folder();
    {
        ee::Checkpoint stored(folder, cfg());
        fill(stored);
        stored.save();
    }
    std::size_t retryable = 0;
    for (auto _ : state) {
        ee::Checkpoint checkpoint(folder, cfg());
        checkpoint.load();
        if (count)
            retryable = checkpoint.retryable_candidates().size();
        benchmark::DoNotOptimize(retryable);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
void BM_ResumeCountsLoad(benchmark::State& state)
{
    resume_counts(state, false);
}
void BM_ResumeCounts(benchmark::State& state)
{
    resume_counts(state, true);
}
BENCHMARK(BM_ResumeCountsLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ResumeCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
