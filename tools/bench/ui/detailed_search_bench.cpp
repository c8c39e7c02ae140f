// The detailed search's working core.
// "PoolLoop": 10,000 candidates on 40 workers with 80 tasks in flight, a stub evaluation and every
// "id" answered from the in-process cache (1,000 names, each ten times: the cache keeps 1,024
// answers). Target: at least 20,000 outcomes accounted per second. The checkpoint writes are timed
// apart: the run has no fingerprint yet, so each write point costs only its test.
// "PersistCheckpoint": one write of a record of 20,000 candidates and 1,000 rows through the record
// store (read-back of the current record, ".bak2", the record, ".bak"). Target: under 250 ms.

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/process_cache.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/character_finder_module/search/detailed_pool.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_state.h"
#include "kelvarn/ui/character_finder_module/search/detailed_task.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

constexpr int kCandidates = 10'000;
// Must stay within the cache's limit of 1,024 answers. With more names, entries would be evicted
// and the loop would measure requests instead of its own work.
constexpr int kNames = 1'000;

// The one-based "ranking" is what the stub evaluation uses to choose an outcome, so it must stay
// unique and gapless for the mix of outcomes to hold.
Json ranking_row(int index, const std::string& name)
{
    return Json{{"date", "2026-01-01"},
                {"ranking", index + 1},
                {"character_name", name},
                {"world_name", "스카니아"},
                {"class_name", "전사"},
                {"sub_class_name", "히어로"},
                {"character_level", 285 - index % 30},
                {"character_exp", 123456789},
                {"character_popularity", 42},
                {"character_guildname", "길드이름"}};
}

Json result_row(int index)
{
    Json row = Json::object();
    row["닉네임"] = "결과" + std::to_string(index);
    for (const char* key : {"월드", "직업", "레벨", "길드", "전투력", "유니온", "아티팩트", "스탯", "HEXA 코어", "장비",
                            "기운", "조각", "소울", "데이터상태", "조회시각"})
        row[key] = std::string(key) + " 값 " + std::to_string(index);
    return row;
}

// Wraps at kNames: indexes 5, 1005 and 9005 share one name and therefore one cached answer.
std::string name_of(int index)
{
    return "벤치캐릭터" + std::to_string(index % kNames);
}

// Counts what the loop sends, as the thread's signals would carry it on.
cfm::DetailedSink counting_sink(std::atomic<std::int64_t>& signals)
{
    // The callbacks hold the counter by reference, so it must outlive the sink. It is atomic so
    // that they may be called from several threads at once.
    cfm::DetailedSink sink;
    sink.log = [&signals](const std::string&) { ++signals; };
    sink.progress = [&signals](std::int64_t, std::int64_t) { ++signals; };
    sink.result_found = [&signals](const Json&) { ++signals; };
    sink.stage_counts = [&signals](const Json&) { ++signals; };
    return sink;
}

void BM_PoolLoop(benchmark::State& state)
{
    // Nothing in this benchmark sets the event, so a run ends by working through its candidates.
    auto stop = std::make_shared<kelvarn::Event>();
    auto client = std::make_shared<ee::AdaptiveApiClient>(
        "bench-key-detailed", stop, ee::ClientOptions{.base_interval = 0.001, .minimum_interval = 0.001});
    // Emptied before the fill, so the cache holds just the answers put in below.
    ee::clear_api_runtime_memory_cache();
    for (int i = 0; i < kNames; ++i) {
        const Json query = {{"character_name", name_of(i)}};
        // The key is made from the client's own scope and URL builder, so that a lookup by this
        // client finds the entry. A hand-written key that differed in any detail would miss and
        // lead to a real request.
        ee::_process_cache_put({client->_api_key_scope, client->build_url("id", query)},
                               std::make_shared<const Json>(Json{{"ocid", "ocid" + std::to_string(i)}}), std::nullopt);
    }
    Json rows = Json::array();
    for (int i = 0; i < kCandidates; ++i)
        rows.push_back(ranking_row(i, name_of(i)));
    const ee::CandidateList candidates = ee::CandidateList::of(rows);
    const Json match_row = result_row(0);
    cfm::EvaluateFn evaluate = [&match_row](const Json& cand, const std::string&, const Json&,
                                            const cfm::EvaluateOptions&) {
        // The match test comes first, so rank 350 is a match although 7 divides it too. Over ranks
        // 1 to 10,000 this gives 200 matches, 1,400 "union_fail" (1,428 multiples of 7 less the 28
        // that are matches) and 8,400 "stat_fail".
        const auto rank = cand.at("ranking").get<std::int64_t>();
        if (rank % 50 == 0)
            return Json{{"stage", "match"}, {"row", match_row}};
        return Json{{"stage", rank % 7 == 0 ? "union_fail" : "stat_fail"}};
    };
    std::atomic<std::int64_t> signals{0};
    std::int64_t processed = 0;

    for (auto _ : state) {
        state.PauseTiming();
        // A new context for each run, because the loop changes its state, such as the processed
        // count. It is on the heap so that it can be destroyed while the timer is paused.
        auto ctx = std::make_unique<cfm::RunContext>();
        ctx->cfg = {
            {"date", "2026-01-01"}, {"use_equipment_filter", false}, {"scan_workers", 40}, {"max_inflight", 80}};
        // The same client in every run: the prepared cache entries are filed under its scope.
        ctx->client = client;
        ctx->sink = counting_sink(signals);
        ctx->candidates = candidates;
        ctx->total = kCandidates;
        // The second argument has to match "use_equipment_filter" in the configuration above,
        // false in both.
        ctx->counters = std::make_shared<Json>(cfm::new_stage_counters(kCandidates, false));
        ctx->make_evaluate = [&evaluate](const cfm::EvaluateBinding&) { return cfm::BoundEvaluation{evaluate, {}}; };
        // Both steps work from the fields filled in above, and the pending work has to be prepared
        // before the loop can take tasks from it.
        cfm::setup_run_state(*ctx);
        cfm::prepare_pending(*ctx);
        state.ResumeTiming();

        cfm::run_pool_loop(*ctx);

        state.PauseTiming();
        processed = ctx->processed;
        // A loop that ended early would look fast, so a run counts only when all 10,000 candidates
        // were processed.
        if (processed != kCandidates)
            state.SkipWithError("not every candidate was accounted");
        // Destroyed explicitly before the timer resumes; left to the end of the scope, the
        // teardown would be timed.
        ctx.reset();
        state.ResumeTiming();
    }
    // Turns the time into outcomes per second: the target of 20,000 means one run may take at most
    // 500 ms.
    state.SetItemsProcessed(state.iterations() * kCandidates);
    // The signal count adds up over all runs and is divided here, so the counter's flags must not
    // divide it again.
    state.counters["signals_per_run"] =
        benchmark::Counter(double(signals.load()) / double(state.iterations()), benchmark::Counter::kDefaults);
}
BENCHMARK(BM_PoolLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::filesystem::path temp_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvarn-detailed-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void BM_PersistCheckpoint(benchmark::State& state)
{
    const std::filesystem::path folder = temp_folder();
    const std::filesystem::path path = folder / std::string(cfm::DETAILED_CHECKPOINT_FILE);
    cfm::CheckpointState checkpoint;
    // The fingerprint must not be empty, since a write point without one does no more than its
    // test.
    checkpoint.fingerprint = std::string(64, 'b');
    Json rows = Json::array();
    for (int i = 0; i < 20'000; ++i) {
        const std::string name = "캐릭터" + std::to_string(i);
        rows.push_back(ranking_row(i, name));
        // The first 15,000 names are completed and the next 500 are failed further down, which
        // leaves 4,500 candidates with no outcome, as in a search stopped midway.
        if (i < 15'000)
            checkpoint.completed_names->insert(name);
    }
    checkpoint.candidates = ee::CandidateList::of(rows);
    for (int i = 0; i < 1'000; ++i)
        checkpoint.results->push_back(result_row(i));
    *checkpoint.counters = cfm::new_stage_counters(20'000, true);
    *checkpoint.failure_reasons = {{"스펙 조건 불일치", 9000},
                                   {"유니온·아티팩트 조건 불일치", 3000},
                                   {"장비 조건 불일치", 2000},
                                   {"조회 오류 · 시간 초과", 120}};
    checkpoint.failed_candidates = std::make_shared<Json>(Json::object());
    // Starts where the completed names end, so no candidate is both completed and failed.
    for (int i = 15'000; i < 15'500; ++i)
        (*checkpoint.failed_candidates)["캐릭터" + std::to_string(i)] = "시간 초과";
    checkpoint.config =
        Json{{"date", "2026-01-01"}, {"job", "히어로"}, {"level_min", 260}, {"use_equipment_filter", true}};
    checkpoint.phase = "scanning";
    checkpoint.ranking_coverage = std::make_shared<Json>(Json::array());
    checkpoint.retry_history = std::make_shared<cfm::RetryHistory>();
    std::vector<std::string> failures;
    // The first write has no current record to read back; the timed ones do.
    cfm::persist_checkpoint(checkpoint, path, [&failures](const std::string& line) { failures.push_back(line); });

    std::int64_t round = 0;
    for (auto _ : state) {
        (*checkpoint.counters)["기본정보"] = ++round; // each write differs, so ".bak2" is written too
        // A false return means the write failed; its time would say nothing about the cost of a
        // save.
        if (!cfm::persist_checkpoint(checkpoint, path,
                                     [&failures](const std::string& line) { failures.push_back(line); }))
            state.SkipWithError("the checkpoint was not written");
    }
    // The size of the record alone. One timed write handles a multiple of it, as the current
    // record is read back and the backups are written as well.
    state.counters["record_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
// Wall-clock time, so that waiting for the disk counts towards the 250 ms.
BENCHMARK(BM_PersistCheckpoint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
