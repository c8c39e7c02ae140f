// Restore of the last search on page construction: reading the session record and a checkpoint of
// 20,000 candidates with 1,000 stored rows, and replaying it to a page whose handlers do nothing.
// Target: under 150 ms.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/shared/search_session.h"

namespace fs = std::filesystem;
namespace session = kelvarn::shared::search_session;
using kelvarn::Json;

namespace {

// Times restore_last_search against two records written to a temporary folder, with an owner that
// supplies fixed form data and discards what it is told. The benchmark first builds the checkpoint
// and the session record from one shared config, then restores them repeatedly into the same
// owner. The owner's `folder` leads the restore to the place where the records lie. Its `replays`
// count, raised by on_done, is the loop's evidence that a replay really finished, and it is
// cleared after each iteration.
class NoOpOwner : public session::SessionOwner
{
public:
    explicit NoOpOwner(fs::path folder) : folder(std::move(folder)) {}
    // The benchmark does not create this file; what counts is its folder, where both records are
    // written.
    fs::path saved_search_path() override { return folder / "unified_search_presets.json"; }
    QString date_text() override { return QStringLiteral("2026-03-08"); }
    void set_date_text(const QString&) override {}
    Json capture_form(bool) override
    {
        // The current form differs on purpose from the saved one: 2026-03-09 and "latest" here,
        // 2026-03-08 and "fixed" in the session record.
        return {{"controls", Json::object()}, {"date", "2026-03-09"}, {"date_mode", "latest"}, {"hexa", Json::array()}};
    }
    void apply_form(const Json&) override {}
    Json config() override { return Json::object(); }
    void set_last_search_cfg(const Json&) override {}
    void set_applied_conditions(const QString&, const QString&) override {}
    void on_stage_counts(const Json&) override {}
    // Keeps the compiler from treating the row as unused, without adding work of its own to the
    // measured time.
    void on_result(const Json& row) override { benchmark::DoNotOptimize(row); }
    void on_done(const Json&) override { ++replays; }
    void set_completion(const Json&) override {}
    void log(const QString&) override {}
    void status(const QString&) override {}

    fs::path folder;
    int replays = 0;
};

// The level range and job fit the generated candidates, whose levels run from 260 to 299.
Json cfg()
{
    return {{"date", "2026-03-08"},
            {"min_level", 260},
            {"max_level", 300},
            {"job", "아크메이지(불,독)"},
            {"world_types", {0, 1}},
            {"combat_min", "1억"},
            {"use_hexa_resource_filter", true}};
}

Json result_row(int i)
{
    // The same naming as the candidates, so row i belongs to candidate i; rows 0 to 999 all fall
    // among the completed names.
    const std::string name = "캐릭터" + std::to_string(i);
    return {{"닉네임", name},
            {"월드", "스카니아"},
            {"직업", "아크메이지(불,독)"},
            {"레벨", 280},
            {"전투력", 123456789 + i},
            {"유니온", 9000},
            {"무릉", 55},
            {"길드", "길드"},
            {"기운", 1200},
            {"조각", 3400},
            {"장비", "아케인셰이드 스태프"},
            {"세트", "4세트"},
            {"프리셋", 1},
            {"ocid", std::string(32, 'a')},
            {"경험치", 12.345}};
}

void BM_RestoreLargeCheckpoint(benchmark::State& state)
{
    // Deletes the folder and its records when it goes out of scope, so it has to live until the
    // last restore.
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    ::setenv("KELVARN_CONFIG_DIR", (root / "settings").c_str(), 1);
    ::setenv("KELVARN_NEXON_API_KEY", "bench-key", 1);

    // One object feeds the fingerprint, the checkpoint and the session record, so the three agree.
    // Changing the config in only one of them would describe a different search.
    const Json config = cfg();
    Json candidates = Json::array();
    Json completed = Json::array();
    for (int i = 0; i < 20000; ++i) {
        candidates.push_back({{"character_name", "캐릭터" + std::to_string(i)},
                              {"world_name", "스카니아"},
                              {"level", 260 + i % 40},
                              {"class", "아크메이지(불,독)"}});
        // The first 18,000 names count as done, which leaves 2,000 candidates open, as in a search
        // stopped partway.
        if (i < 18000)
            completed.push_back("캐릭터" + std::to_string(i));
    }
    Json results = Json::array();
    for (int i = 0; i < 1000; ++i)
        results.push_back(result_row(i));
    // The collected counter repeats the candidate count, so change both together.
    const Json checkpoint = {{"version", "2.0.11"},
                             {"fingerprint", kelvarn::core::search_state::detailed_fingerprint(config)},
                             {"phase", "stopped"},
                             {"config", config},
                             {"candidates", candidates},
                             {"completed_names", completed},
                             {"failed_candidates", Json::object()},
                             {"results", results},
                             {"counters", {{"collected", 20000}}},
                             {"failure_reasons", Json::object()}};
    kelvarn::core::json_records::write_record(root / "detailed_search_checkpoint.json", checkpoint);
    // The mode written here is the one passed to restore_last_search below.
    kelvarn::core::json_records::write_record(
        root / "last_detailed_search.json",
        {{"schema", 1},
         {"version", "2.0.11"},
         {"mode", "detailed"},
         {"config", config},
         {"form",
          {{"controls", Json::object()}, {"date", "2026-03-08"}, {"date_mode", "fixed"}, {"hexa", Json::array()}}}});

    NoOpOwner owner(root);
    for (auto _ : state) {
        // This is elapsed time, not the thread's CPU time, so waiting for the disk counts too.
        const auto start = std::chrono::steady_clock::now();
        const bool restored = session::restore_last_search(owner, "detailed");
        const auto end = std::chrono::steady_clock::now();
        // Checked after the clock has stopped. A true result alone is not enough: on_done must
        // also have run, or a quick restore that replayed nothing would look like a good figure.
        if (!restored || owner.replays == 0)
            state.SkipWithError("restore failed or replayed nothing");
        // Without this reset, one successful replay would satisfy the check in all later
        // iterations.
        owner.replays = 0;
        // The duration is in seconds, as manual time expects: 120 ms is passed as 0.12.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

} // namespace

// Manual time leaves the building and writing of the records out of the result.
BENCHMARK(BM_RestoreLargeCheckpoint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
