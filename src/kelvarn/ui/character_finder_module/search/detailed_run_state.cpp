/*
 * Turns the configuration and any restored progress into the counters, limits and evaluation a run
 * starts with. restore_progress, which calls restore_stage_counters here, has to run before
 * setup_run_state. That function then treats a retry, a live continuation and a plain continuation
 * differently, and only afterwards ties the checkpoint state to the resulting objects. The
 * diagnostics and the evaluation come last because they are built from the adjusted values.
 */
#include "kelvarn/ui/character_finder_module/search/detailed_run_state.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module {

namespace {

bool is_set(const Json& cfg, std::string_view key)
{
    return py::truthy(json::member(cfg, key));
}

bool unresolved_reason(std::string_view reason)
{
    // Matches by prefix, so a reason that carries further detail after a listed prefix still
    // counts as unresolved.
    return std::any_of(UNRESOLVED_REASON_PREFIXES.begin(), UNRESOLVED_REASON_PREFIXES.end(),
                       [&](std::string_view prefix) { return reason.starts_with(prefix); });
}

// A condition field that holds something other than "미적용".
bool applied(const Json& cfg, std::string_view key)
{
    const std::string text = _clean(json::member(cfg, key));
    return !text.empty() && text != "미적용";
}

// An absent or empty count reads as 0, but a set value that is no whole number raises InputError
// naming the key.
std::int64_t count_or_zero(const Json& counters, std::string_view key)
{
    const Json& value = json::member(counters, key);
    return py::truthy(value) ? whole_number(value, key) : 0;
}

std::string count_text(std::size_t value)
{
    return py::thousands(static_cast<std::int64_t>(value));
}

} // namespace

// Gives every listed key a value. Restoring and resetting walk the keys present in this object, so
// a key left out here would be skipped by both.
Json new_stage_counters(std::int64_t total, bool equipment_filter_active)
{
    Json counters = Json::object();
    for (std::string_view key : STAGE_COUNTER_KEYS) {
        if (key == "후보")
            counters[std::string(key)] = total;
        else if (key == "_equipment_filter_active")
            counters[std::string(key)] = equipment_filter_active;
        else
            counters[std::string(key)] = 0;
    }
    return counters;
}

void restore_stage_counters(Json& counters, const Json& saved, std::int64_t total, bool equipment_filter_active)
{
    // The loop follows the fresh counters, not the saved ones: a saved key unknown here is
    // dropped, and one missing from the record keeps its fresh value.
    if (saved.is_object()) {
        for (auto& [key, value] : counters.items()) {
            if (key == "후보")
                continue;
            // A count that is no number (only a hand-edited record holds one) would end every later
            // continuation at its first step: the fresh count stands instead.
            const Json* stored = json::find_member(saved, key);
            if (stored != nullptr && stored->is_number())
                value = stored->is_number_integer() ? *stored : Json(py::to_int(*stored).value_or(0));
        }
    }
    // These two describe the present run, so they are set even when nothing was saved and never
    // come from the record.
    counters["후보"] = total;
    counters["_equipment_filter_active"] = equipment_filter_active;
}

void reset_stage_counters(Json& counters)
{
    for (auto& [key, value] : counters.items()) {
        if (key != "후보" && key != "_equipment_filter_active")
            value = 0;
    }
}

Json new_hexa_diagnostics()
{
    Json diagnostics = Json::object();
    for (const char* key : {"calculated", "unavailable", "out_of_range", "uncertain"})
        diagnostics[key] = 0;
    // Null marks a bound with no value yet, which 0 could not be told apart from.
    for (const char* key : {"erda_min", "erda_max", "energy_min", "energy_max", "fragments_min", "fragments_max"})
        diagnostics[key] = nullptr;
    return diagnostics;
}

// Unset values take the service defaults, and a set value that is no whole number raises
// InputError. There is at least one worker, and in-flight work never falls below the worker count:
// scan_workers 8 with max_inflight 4 gives 8 and 8, while scan_workers -2 gives 1 worker.
WorkerBounds worker_bounds(const Json& cfg)
{
    const Json& scan = json::member(cfg, "scan_workers");
    const std::int64_t workers = py::truthy(scan) ? std::max<std::int64_t>(1, whole_number(scan, "scan_workers"))
                                                  : dev_config::SERVICE_SCAN_WORKERS;
    const Json& inflight = json::member(cfg, "max_inflight");
    const std::int64_t wanted =
        py::truthy(inflight) ? whole_number(inflight, "max_inflight") : dev_config::SERVICE_MAX_INFLIGHT;
    return {workers, std::max(workers, wanted)};
}

bool needs_basic_filter(const Json& cfg)
{
    // Only access and liberation treat "미적용" as no condition; any non-empty guild text counts as
    // one.
    return !_clean(json::member(cfg, "guild")).empty() || is_set(cfg, "create_year") || applied(cfg, "access") ||
           applied(cfg, "liberation");
}

bool final_fresh_verify(const Json& cfg, bool live_search)
{
    return live_search &&
           (is_set(cfg, "use_equipment_filter") || is_set(cfg, "use_stat_filter") || is_set(cfg, "use_hexa_filter"));
}

void setup_run_state(RunContext& ctx)
{
    const Json& cfg = ctx.cfg;
    Json& counters = *ctx.counters;

    if (ctx.resumed) {
        if (is_set(cfg, "retry_failed")) {
            Json& reasons = *ctx.failure_reasons;
            // erase returns the following entry, so the iterator is advanced separately only when
            // an entry stays.
            for (auto it = reasons.begin(); it != reasons.end();)
                it = unresolved_reason(it.key()) ? reasons.erase(it) : std::next(it);
            // This also makes the unavailable count in the diagnostics below start at 0, as that
            // is read from this counter.
            counters["_data_unavailable"] = 0;
            ctx.log("실패 대상 재조회 · " +
                    py::thousands(ctx.total - static_cast<std::int64_t>(ctx.completed_names->size())) +
                    "명 · 기존 결과 유지 (이전 조회 시점 기준)");
        } else if (ctx.live_search) {
            // The finished names move to resumed_names, leaving the completed set empty so that
            // these candidates count as unchecked again. With a total of 100 and 30 finished, the
            // log tells of 70 to check first and 30 to verify again.
            ctx.resumed_names = std::exchange(*ctx.completed_names, NameSet{});
            ctx.log("현재 검색 이어하기 · 미검사 " +
                    py::thousands(ctx.total - static_cast<std::int64_t>(ctx.resumed_names.size())) +
                    "명 먼저 확인 후 이전 검사 " + count_text(ctx.resumed_names.size()) + "명 재검증");
            ctx.completed_names->clear();
            ctx.checkpoint_results = std::make_shared<Json>(Json::array());
            ctx.failure_reasons = std::make_shared<Json>(Json::object());
            reset_stage_counters(counters);
        }

        // The final count is taken from the rows actually held, not from the stored counter; after
        // a live continuation it is 0. The rows are replayed here while still decoded, since a
        // save may null them once the checkpoint state points to this list.
        counters["최종"] = static_cast<std::int64_t>(ctx.checkpoint_results->size());
        for (const Json& row : *ctx.checkpoint_results)
            ctx.result_found(row);
        if (!ctx.completed_names->empty()) {
            ctx.log("이전 중단 기록 이어하기 · 완료 " + count_text(ctx.completed_names->size()) + "/" +
                    py::thousands(ctx.total) + "명 · 기존 결과 " + count_text(ctx.checkpoint_results->size()) + "명");
        }
    }

    // From here on every write stores the live progress of its moment.
    CheckpointState& state = ctx.checkpoint_state;
    // These share the run's objects instead of copying them. They must be set after the branches
    // above, which may have replaced the results and reasons; otherwise saves would go on writing
    // the old ones.
    state.completed_names = ctx.completed_names;
    state.results = ctx.checkpoint_results;
    state.counters = ctx.counters;
    state.failure_reasons = ctx.failure_reasons;

    ctx.stage_counts();
    if (!is_set(cfg, "use_equipment_filter"))
        ctx.log("장비 조건 없음 · 장비 API 호출과 장비 일치 검사를 생략합니다.");
    ctx.status("검색 조건 검사 중...");

    // Starts at the names still counted as completed: 30 when 30 were kept, 0 after a live
    // continuation emptied the set.
    ctx.processed = static_cast<std::int64_t>(ctx.completed_names->size());
    ctx.errors = 0;
    ctx.fresh_rejected = 0;
    ctx.hexa_diagnostics = new_hexa_diagnostics();
    ctx.combat_estimate_unavailable = 0;
    DataDiagnostics diagnostics;
    diagnostics.refetches = count_or_zero(counters, "_data_refetches");
    diagnostics.recovered = count_or_zero(counters, "_data_recovered");
    diagnostics.unavailable = count_or_zero(counters, "_data_unavailable");
    {
        std::lock_guard lock(ctx.data_diagnostic_lock);
        ctx.data_diagnostics = diagnostics;
    }

    const WorkerBounds bounds = worker_bounds(cfg);
    ctx.workers = bounds.workers;
    ctx.max_inflight = bounds.max_inflight;
    ctx.needs_basic_filter = needs_basic_filter(cfg);
    ctx.final_fresh_verify = final_fresh_verify(cfg, ctx.live_search);

    // Comes last because the binding copies needs_basic_filter and refers to the diagnostics,
    // which an evaluation may take its own starting counts from.
    if (ctx.make_evaluate) {
        // The binding dereferences the client, so a missing one must stop the run here.
        if (!ctx.client)
            throw std::logic_error("evaluate needs the run's client");
        BoundEvaluation bound = ctx.make_evaluate(EvaluateBinding{ctx.cfg, *ctx.client, ctx.data_diagnostic_lock,
                                                                  ctx.data_diagnostics, ctx.needs_basic_filter});
        ctx.evaluate = std::move(bound.evaluate);
        // Once set, a non-empty reader takes the place of ctx.data_diagnostics in
        // current_data_diagnostics.
        ctx.data_diagnostics_reader = std::move(bound.data_diagnostics);
    }
}

} // namespace kelvarn::ui::character_finder_module
