#pragma once
// The run state a detailed search sets up before its pool opens: the stage funnel and its restore and
// reset rules, what a continued search does with its restored progress, the diagnostics, the worker
// bounds and the two flags that shape every evaluation. Search thread only.

#include <array>
#include <cstdint>
#include <string_view>

#include "kelvarn/base/json.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"

namespace kelvarn::ui::character_finder_module {

// Reasons of candidates left without a final answer; a retry clears them from the tally.
inline constexpr std::array<std::string_view, 4> UNRESOLVED_REASON_PREFIXES = {"조회 오류 · ", "데이터 누락 · ",
                                                                               "프리셋 전투력 · ", "HEXA 계산 불가 · "};

// StageCounters in key order: the seven funnel keys, then the internal ones.
inline constexpr std::array<std::string_view, 11> STAGE_COUNTER_KEYS = {"후보",
                                                                        "기본정보",
                                                                        "스펙",
                                                                        "유니온",
                                                                        "HEXA",
                                                                        "장비",
                                                                        "최종",
                                                                        "_equipment_filter_active",
                                                                        "_data_refetches",
                                                                        "_data_recovered",
                                                                        "_data_unavailable"};

Json new_stage_counters(std::int64_t total, bool equipment_filter_active);
// Saved values replace the current ones key by key ("후보" excepted; unknown keys are ignored), then
// "후보" and "_equipment_filter_active" are set afresh.
void restore_stage_counters(Json& counters, const Json& saved, std::int64_t total, bool equipment_filter_active);
// Every key but "후보" and "_equipment_filter_active" back to 0.
void reset_stage_counters(Json& counters);

// {"calculated", "unavailable", "out_of_range", "uncertain": 0, then the six range keys: null}.
Json new_hexa_diagnostics();

struct WorkerBounds
{
    std::int64_t workers;
    std::int64_t max_inflight;
};
// From "scan_workers" and "max_inflight" (SERVICE_SCAN_WORKERS and SERVICE_MAX_INFLIGHT when not set).
// Throws InputError for a value that is no whole number.
WorkerBounds worker_bounds(const Json& cfg);
// A guild, creation year, access flag or liberation condition asks for the basic record.
bool needs_basic_filter(const Json& cfg);
// A live search with equipment, stat or HEXA conditions checks every match again on fresh data.
bool final_fresh_verify(const Json& cfg, bool live_search);

// The set-up after the stored progress is restored into ctx (ctx.counters made with new_stage_counters,
// and restored when a record continues): the adjustment and replay of a continued record, the links
// into the checkpoint state, the first stage counts, the equipment notice and status, the counts and
// diagnostics, the bounds, the flags and, through ctx.make_evaluate, the run's `evaluate`.
void setup_run_state(RunContext& ctx);

} // namespace kelvarn::ui::character_finder_module
