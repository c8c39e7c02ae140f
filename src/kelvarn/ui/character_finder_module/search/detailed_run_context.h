#pragma once
// The working state of one detailed search run, shared by its set-up, the per-candidate task and the
// pool loop: one object per run, dropped with it. Everything but `data_diagnostics` (under
// `data_diagnostic_lock`) is changed on the search thread alone; the worker threads only read the
// values that are fixed before the pool opens (cfg, client, live_search, resumed_names,
// final_fresh_verify, evaluate).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint_writer.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"

namespace kelvarn::ui::character_finder_module {

// The signals of a detailed search. A member left empty drops what it would carry. The run calls them
// on the search thread only (the client's own log callback is its owner's business).
struct DetailedSink
{
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> status;
    // The Korean cause when the checkpoint's newest save failed; "" once a later save stored it.
    std::function<void(const std::string& cause)> save_failure;
    std::function<void(std::int64_t processed, std::int64_t total)> progress;
    std::function<void(const Json& row)> result_found;
    std::function<void(const Json& summary)> completed;
    std::function<void(const std::string&)> failed;
    std::function<void(const Json& counters)> stage_counts;
    // What the client tells the status line of the waits, the pace and the retries that hold its
    // requests, from whichever of the search's threads meets the change.
    core::equipment_engine::ApiReports api;
};

// evaluate(cand, ocid, params, options) -> CandidateEvaluation. Runs on the worker threads; the
// cancellation error and the client's errors pass through it.
using EvaluateFn =
    std::function<Json(const Json& cand, const std::string& ocid, const Json& params, const EvaluateOptions& options)>;

// What one run's `evaluate` is bound to. The references stay valid for the whole run; the evaluation
// only reads them, except `data_diagnostics`, which it changes holding `data_diagnostic_lock`.
struct EvaluateBinding
{
    const Json& cfg;
    core::equipment_engine::AdaptiveApiClient& client;
    std::mutex& data_diagnostic_lock;
    DataDiagnostics& data_diagnostics;
    bool needs_basic_filter;
};

// The run's evaluation: the operation and, for an evaluation that keeps its own data counts (seeded
// from the binding's), the reader of those counts under its own lock. Without a reader the run reads
// the binding's counts under the binding's lock.
struct BoundEvaluation
{
    EvaluateFn evaluate;
    std::function<DataDiagnostics()> data_diagnostics;
};

// Makes the run's evaluation once, when the run state is complete.
using EvaluateFactory = std::function<BoundEvaluation(const EvaluateBinding&)>;

// The name key of a candidate: its "character_name" as text, "" when absent or empty.
std::string name_key(const Json& candidate);

// int(value) with a clear error: InputError naming `what` when the value is no whole number.
std::int64_t whole_number(const Json& value, std::string_view what);

struct RunContext
{
    RunContext() = default;
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // --- checkpoint ---
    std::filesystem::path checkpoint_path;
    CheckpointState checkpoint_state;
    CheckpointSnapshotter checkpoint_snapshots;
    std::unique_ptr<CheckpointWriter> checkpoint_writer; // started by the first save, on checkpoint_path
    // Writes checkpoint_state to checkpoint_path now, after the save in flight, and answers whether it
    // is stored. False without writing while the fingerprint is empty. Save failures go to the log.
    bool persist_checkpoint();
    // Hands a snapshot of checkpoint_state to the writer and returns at once.
    void request_checkpoint();
    // Returns once every save asked for is written or has failed.
    void flush_checkpoint();
    // Lets a save held back for its growth be written once the stored one is old enough.
    void settle_checkpoint();
    // The log lines of failed saves, and save_failure when the writer's state changed; search thread.
    void log_checkpoint_failures();
    std::string reported_save_failure; // the cause last reported; "" while the record is stored
    // Rows the snapshots hold encoded are not needed decoded any more: the run only appends to its
    // results list, and every save is made from the snapshots. Each is set to null once taken, so
    // that a long search holds its rows once. The count is of checkpoint_state.results.
    std::size_t rows_released = 0;
    SharedJson rows_released_of;
    void release_taken_rows();

    // --- signals ---
    DetailedSink sink;
    void log(const std::string& text) const;
    void status(const std::string& text) const;
    void progress(std::int64_t processed, std::int64_t total) const;
    void result_found(const Json& row) const;
    void stage_counts() const; // a new copy of `counters`

    // --- configuration and client ---
    Json cfg = Json::object(); // the run's own copy
    std::shared_ptr<core::equipment_engine::AdaptiveApiClient> client;
    bool live_search = false;

    // --- candidates and the stored search ---
    core::equipment_engine::CandidateList candidates; // the RankingCandidate maps, encoded
    std::int64_t total = 0;
    bool resumed = false; // a stored record continues
    // Entries of the stored record passed over because they cannot be read (logged once).
    std::int64_t unreadable_entries = 0;
    std::shared_ptr<RetryHistory> retry_history = std::make_shared<RetryHistory>();
    SharedJson failed_candidates = std::make_shared<Json>(Json::object());
    SharedJson retry_record; // this run's RetryHistoryEntry; null unless retrying

    // --- progress (restored by the stored-record step, adjusted by setup_run_state) ---
    SharedJson counters = std::make_shared<Json>(Json::object()); // StageCounters
    std::shared_ptr<NameSet> completed_names = std::make_shared<NameSet>();
    NameSet resumed_names;
    SharedJson failure_reasons = std::make_shared<Json>(Json::object());
    SharedJson checkpoint_results = std::make_shared<Json>(Json::array());

    // --- counts, diagnostics and bounds ---
    std::int64_t processed = 0;
    std::int64_t errors = 0;
    std::int64_t fresh_rejected = 0;
    std::int64_t combat_estimate_unavailable = 0;
    Json hexa_diagnostics = Json::object();
    DataDiagnostics data_diagnostics;
    std::mutex data_diagnostic_lock;
    std::function<DataDiagnostics()> data_diagnostics_reader; // from BoundEvaluation
    // The live data counts: through the evaluation's reader, else data_diagnostics under its lock.
    DataDiagnostics current_data_diagnostics();
    std::int64_t workers = 1;
    std::int64_t max_inflight = 1;
    bool needs_basic_filter = false;
    bool final_fresh_verify = false;

    // --- evaluation ---
    EvaluateFactory make_evaluate; // the seam; setup_run_state calls it once
    EvaluateFn evaluate;

    // --- task set-up and loop clocks ---
    std::vector<std::size_t> pending_candidates; // into candidates, which stays unchanged meanwhile
    std::size_t iterator = 0;                    // the next pending candidate to submit
    double last_emit = 0.0;
    double last_checkpoint = 0.0;
};

} // namespace kelvarn::ui::character_finder_module
