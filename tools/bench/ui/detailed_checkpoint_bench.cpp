// The detailed search's checkpoint cost over a whole run.
// "WholeSearch": a search of 6,000 stored candidates against the fake server (every "id" over HTTP at
// the fast speed mode's pace), every candidate a match with a full result row, from the stored record
// of a new search to its "done" record. Prints the checkpoint bytes written (record, ".bak" and
// ".bak2" of every save), the final record's size and their ratio. Target: bytes written at most 20
// times the final record.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "core/api_client_support.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint_writer.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"
#include "kelvarn/version.h"
#include "support/fake_openapi_server.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace fs = std::filesystem;
using kelvarn::Json;

constexpr int kCandidates = 6'000;
// The same key goes to the fake server and into the search configuration; the two must agree.
const std::string kKey = "bench-key-checkpoint";

// Distinct for every index, so 6,000 candidates give 6,000 different names, "id" queries and
// result rows.
std::string name_of(int index)
{
    return "벤치캐릭터" + std::to_string(index);
}

// Levels run from 285 down to 256 and repeat every 30 candidates, all inside the 200 to 300 range
// of config(). Index 31 gives level 284 and ranking 32.
Json candidate(int index)
{
    return Json{{"character_name", name_of(index)},    {"world_name", "스카니아"},
                {"character_level", 285 - index % 30}, {"class_name", "전사"},
                {"sub_class_name", "히어로"},          {"ranking", index + 1},
                {"character_guildname", "길드이름"}};
}

// Sixteen text fields, each made to differ by the character's name. Their length feeds directly
// into the record's size, and so into both sides of the measured ratio.
Json result_row(const std::string& name)
{
    Json row = Json::object();
    row["닉네임"] = name;
    for (const char* key : {"월드", "직업", "레벨", "길드", "전투력", "유니온", "아티팩트", "스탯", "HEXA 코어", "장비",
                            "기운", "조각", "소울", "데이터상태", "조회시각"})
        row[key] = std::string(key) + " 값 " + name;
    return row;
}

// Used twice, for the stored record and for the run itself, so that the run finds a record of the
// same search. With 40 workers and 80 tasks in flight there are up to two tasks per worker.
Json config()
{
    return Json{{"date", "2025-12-30"},
                {"ranking_date", "2025-12-30"},
                {"live_search", false},
                {"job_group", "전체"},
                {"job", "전체"},
                {"world_name", ""},
                {"world_types", {0}},
                {"min_level", 200},
                {"max_level", 300},
                {"max_pages", 30},
                {"api_key", kKey},
                {"base_interval", 0.001},
                {"service_high_speed", true},
                {"rank_workers", 1},
                {"scan_workers", 40},
                {"max_inflight", 80},
                {"resume_previous", true}};
}

// The record of a new search whose candidates are collected: nothing looked at yet.
Json new_record()
{
    Json run_cfg = config();
    // Set before the fingerprint and the stored configuration are derived, so that both come from
    // the same settings.
    run_cfg["use_equipment_filter"] = false;
    Json candidates = Json::array();
    for (int i = 0; i < kCandidates; ++i)
        candidates.push_back(candidate(i));
    return Json{{"version", std::string(kelvarn::version::APP_VERSION)},
                {"fingerprint", kelvarn::core::search_state::detailed_fingerprint(run_cfg)},
                {"completed_names", Json::array()},
                {"results", Json::array()},
                {"counters", Json::object()},
                {"failure_reasons", Json::object()},
                {"config", cfm::checkpoint_config(run_cfg)},
                {"phase", "scanning"},
                {"ranking_coverage", Json::array()},
                {"candidates", std::move(candidates)},
                {"failed_candidates", Json::object()},
                {"retry_history", Json::array()},
                {"saved_at", "2025-12-31T10:00:00"}};
}

fs::path temp_folder()
{
    std::string pattern = (fs::temp_directory_path() / "kelvarn-checkpoint-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void BM_WholeSearch(benchmark::State& state)
{
    kelvarn::testing::FakeOpenApiServer server;
    server.set_api_key(kKey);
    // Only "id" is answered here, with an ocid built from the requested name. The search needs no
    // ranking pages, since its candidates are already in the record.
    server.set_handler(
        [](const kelvarn::testing::RecordedRequest& request) -> std::optional<kelvarn::testing::ScriptedResponse> {
            if (request.endpoint != "id")
                return std::nullopt;
            return kelvarn::testing::ScriptedResponse::json(
                Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
        });
    // Declared after the server, so it is destroyed first and the address is put back while the
    // server still exists.
    kelvarn::testing::ScopedApiBase base(server.base_url());
    const fs::path root = temp_folder();
    // The root has to be overridden before USER_DATA_DIR() is read for the record path below, and
    // the settings folder set before the speed mode is saved.
    kelvarn::paths::override_root(root);
    ::setenv("KELVARN_CONFIG_DIR", (root / "config").c_str(), 1);
    kelvarn::dev_config::save_public_settings("", "fast");
    const fs::path record_path = kelvarn::paths::USER_DATA_DIR() / cfm::DETAILED_CHECKPOINT_FILE;

    // Stands in for the real evaluation: whatever the binding, each candidate is a match with a
    // row made from its own name. No further requests come from this step, and results grow by one
    // per candidate.
    const cfm::EvaluateFactory evaluation = [](const cfm::EvaluateBinding&) {
        cfm::BoundEvaluation bound;
        bound.evaluate = [](const Json& cand, const std::string&, const Json&, const cfm::EvaluateOptions&) {
            return Json{{"stage", "match"}, {"row", result_row(cand.at("character_name").get<std::string>())}};
        };
        return bound;
    };

    double written = 0;
    double final_size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kelvarn::testing::reset_api_process_state();
        std::error_code ignored;
        // Clears what a previous iteration left, backups included, before the new record is
        // stored. A folder that does not exist yet is no error for remove_all.
        fs::remove_all(kelvarn::paths::USER_DATA_DIR(), ignored);
        fs::remove_all(root / "runtime", ignored);
        kelvarn::core::json_records::write_record(record_path, new_record());
        // The counter covers all writers of the process and keeps growing, so the run's share is
        // the difference from this value, read after the starting record is stored.
        const std::uint64_t before = cfm::CheckpointWriter::bytes_written_by_all();
        // Stays empty unless the search reports completion, which lets the check after the run
        // tell a finished search from one that stopped early.
        std::optional<Json> summary;
        cfm::DetailedSink sink;
        sink.completed = [&summary](const Json& value) { summary = value; };
        state.ResumeTiming();

        cfm::run_detailed_search(config(), root / "runtime", std::make_shared<kelvarn::Event>(), sink, evaluation);

        state.PauseTiming();
        // A summary without "results" yields null, which is unequal to 6,000 and so also counts as
        // a failure.
        if (!summary || summary->value("results", Json()) != kCandidates)
            state.SkipWithError("the search did not end with every candidate a result");
        written += double(cfm::CheckpointWriter::bytes_written_by_all() - before);
        // Read only after the search has returned, so this is the size of its last record, without
        // the backups.
        final_size += double(fs::file_size(record_path));
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["written_MB"] = written / runs / 1e6;
    state.counters["final_record_MB"] = final_size / runs / 1e6;
    // A ratio of the two totals, so the iteration count cancels out: 30 MB written for a 2 MB
    // final record gives 15, within the limit of 20.
    state.counters["written_per_final"] = written / final_size;
    if (written > 20 * final_size)
        state.SkipWithError("checkpoint bytes written exceed 20 times the final record");
    ::unsetenv("KELVARN_CONFIG_DIR");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
// Wall-clock time is reported because the search does its work on other threads and waits on HTTP
// and the disk, which the main thread's CPU time would miss.
BENCHMARK(BM_WholeSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
