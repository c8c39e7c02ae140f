#pragma once
// The stretches of one detailed search run that DetailedSearchThread strings together: the opening
// (working configuration, client, combat notices), the candidates of a new search or of the stored
// checkpoint, the stored-record test with the retry history and the restored progress, and the three
// endings with their summary. All of it runs on the search thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"

namespace kelvarn::ui::character_finder_module {

// The retry history a checkpoint keeps.
inline constexpr std::size_t RETRY_HISTORY_LIMIT = 100;
// The most exclusion reasons the summary names.
inline constexpr std::size_t SUMMARY_REASON_LIMIT = 8;
inline constexpr std::string_view RESUME_MISMATCH =
    "재조회 기록이 현재 검색과 일치하지 않습니다. 새 검색을 실행하세요.";
inline constexpr std::string_view PAST_DAY_COMBAT_NOTICE = "과거 검색 · 기준일 당시 착용 장비의 전투력을 사용합니다.";
// The failure text of an error that carries none of its own.
inline constexpr std::string_view UNKNOWN_RUN_ERROR = "알 수 없는 오류가 발생했습니다.";
// The log line of an error inside an ending after the run has already reported its end.
inline constexpr std::string_view ENDING_ERROR_PREFIX = "검색 종료 처리 오류 · ";

// Runs one search from the caller's configuration to its ending, reporting through `sink` (whose log
// is also the client's message sink, called from any thread). Nothing leaves it.
void run_detailed_search(const Json& caller_cfg, const std::filesystem::path& app_dir, const EventPtr& stop_event,
                         const DetailedSink& sink, const EvaluateFactory& evaluate_factory) noexcept;

// --- opening ---

// The combat power notices of a configuration, in order; none without "need_combat_stat".
std::vector<std::string> combat_notices(const Json& cfg, bool live_search);

// The ranking configuration: a copy of cfg whose "date" is its "ranking_date" when that is set, else
// its "date".
Json ranking_config(const Json& cfg);

// --- stored search ---

bool is_retry(const Json& cfg);
bool is_resume(const Json& cfg);

// The candidates of a retry or resume: the stored record of this search (the record, else its first
// backup of this search), its candidate list into ctx.candidates and its coverage into rank_cfg.
// Throws the record store's errors (the record path when no file exists). A resume of a search whose
// ranking walk failed goes on with the walk from where it stood, through `walk`.
void take_stored_candidates(RunContext& ctx, Json& rank_cfg, core::equipment_engine::RankingWalk& walk);

// The stored record that continues: a record of this search that is not "done", or any record of this
// search for a retry or resume. Unreadable, damaged or foreign records give none. A retry or resume
// without one empties the fingerprint and throws InputError RESUME_MISMATCH.
std::optional<Json> continued_record(RunContext& ctx);

// The candidates, the retry history (with this run's "running" entry on a retry) and the failed
// candidates into ctx and its checkpoint state.
void take_retry_history(RunContext& ctx, const Json* resumed);

// The progress lists made empty and, for a continued record, its progress restricted to the current
// candidates (ctx.counters made with new_stage_counters beforehand). A stored failure count that is
// no whole number is passed over with its reason.
void restore_progress(RunContext& ctx, const Json* resumed);

// The last `limit` entries (all when fewer), oldest first, sharing the entries themselves.
std::shared_ptr<RetryHistory> last_entries(const RetryHistory& history, std::size_t limit = RETRY_HISTORY_LIMIT);

// --- endings ---

// "refetches", "recovered", "unavailable".
Json data_diagnostics_json(const DataDiagnostics& data);

// The summary lines of a finished run, in order.
std::vector<std::string> summary_lines(const Json& cfg, const Json& hexa_diagnostics,
                                       std::int64_t combat_estimate_unavailable, const DataDiagnostics& data,
                                       const Json& failure_reasons);

// What the endings need to know of the run beyond its context.
struct EndingState
{
    bool counters_created = false; // the stage counters of this run exist
    bool signalled = false;        // `completed` or `failed` went out
};

// The pool has drained: the last counts, the summary lines, the retry entry, the final write and
// `completed` with the 19-key form.
void finish_ending(RunContext& ctx);
// A stop: phase "stopped", one write, `completed` with the 4-key form.
void stop_ending(RunContext& ctx, const EndingState& state);
// Any other error: phase "stopped", one write, `failed` with the text.
void failure_ending(RunContext& ctx, const EndingState& state, const std::string& text);

// The 4-key form after a stop whose write gave `saved`.
Json stopped_summary(const CheckpointState& state, bool saved);

} // namespace kelvarn::ui::character_finder_module
