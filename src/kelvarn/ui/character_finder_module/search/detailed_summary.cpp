// The three endings of a detailed search run: the summary lines and the finished summary after a full
// pass, the short summary after a stop, the failure report; each with its final checkpoint write.

#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"

#include <algorithm>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client.h"

namespace kelvarn::ui::character_finder_module {

namespace {

// f"{value:,}": whole numbers grouped by threes, floats in their repr with the integer digits grouped.
std::string grouped(const Json& value)
{
    // Booleans are tested ahead of the numbers and print as 1 or 0; further down they would reach
    // py::str.
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    // Tested before the signed case because is_number_integer is also true for unsigned values.
    if (value.is_number_unsigned())
        return py::thousands(static_cast<std::int64_t>(value.get<std::uint64_t>()));
    if (value.is_number_integer())
        return py::thousands(value.get<std::int64_t>());
    if (value.is_number_float()) {
        // Commas go into the integer digits alone, while sign and fraction are put back unchanged.
        // For -1234567.5 the sign length is 1, the point is at 8 and digits is 1234567; a comma
        // goes in where 6 and then 3 digits are left, which gives -1,234,567.5.
        const std::string repr = json::float_repr(value.get<double>());
        const std::size_t sign = repr.starts_with('-') ? 1 : 0;
        const std::size_t point = repr.find('.');
        // A repr without a point, with an exponent, or of an infinity or NaN has no plain run of
        // integer digits to group, so it is returned unchanged.
        if (point == std::string::npos || repr.find_first_of("einfa") != std::string::npos)
            return repr;
        const std::string digits = repr.substr(sign, point - sign);
        std::string out = repr.substr(0, sign);
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                out += ',';
            out += digits[i];
        }
        return out + repr.substr(point);
    }
    return py::str(value);
}

std::string grouped(std::int64_t value)
{
    return py::thousands(value);
}

// The reasons by count, largest first, equal counts in code-point order of their text (the byte order
// of UTF-8).
std::vector<std::pair<std::string, const Json*>> ordered_reasons(const Json& failure_reasons)
{
    // The pairs hold pointers into failure_reasons, so that object must stay alive and unchanged
    // for as long as the result is used.
    std::vector<std::pair<std::string, const Json*>> reasons;
    for (const auto& [reason, count] : failure_reasons.items())
        reasons.emplace_back(reason, &count);
    // A count that does not convert to a whole number sorts as 0, behind the positive ones.
    const auto count_of = [](const Json* count) { return py::to_int(*count).value_or(0); };
    std::stable_sort(reasons.begin(), reasons.end(), [&](const auto& a, const auto& b) {
        const std::int64_t ca = count_of(a.second);
        const std::int64_t cb = count_of(b.second);
        return ca != cb ? ca > cb : a.first < b.first;
    });
    return reasons;
}

// True as soon as one coverage row has a truthy "limited". Anything but an array counts as not
// limited, and rows that are not objects are passed over.
bool any_limited(const Json& coverage)
{
    if (!coverage.is_array())
        return false;
    return std::any_of(coverage.begin(), coverage.end(),
                       [](const Json& row) { return row.is_object() && py::truthy(json::member(row, "limited")); });
}

// Copies the shared entries into a plain array, so the summary does not depend on them later. An
// empty pointer becomes a JSON null and keeps its position.
Json history_list(const RetryHistory& history)
{
    Json list = Json::array();
    for (const SharedJson& entry : history)
        list.push_back(entry ? *entry : Json());
    return list;
}

void emit_completed(const RunContext& ctx, const Json& summary)
{
    if (ctx.sink.completed)
        ctx.sink.completed(summary);
}

} // namespace

Json data_diagnostics_json(const DataDiagnostics& data)
{
    Json map = Json::object();
    map["refetches"] = data.refetches;
    map["recovered"] = data.recovered;
    map["unavailable"] = data.unavailable;
    return map;
}

// Works from its arguments alone, so the caller must hand over final tallies. The HEXA, preset and
// reason lines depend on the configuration or on there being reasons; the refetch line is added in
// every case, even with zeros.
std::vector<std::string> summary_lines(const Json& cfg, const Json& hexa_diagnostics,
                                       std::int64_t combat_estimate_unavailable, const DataDiagnostics& data,
                                       const Json& failure_reasons)
{
    std::vector<std::string> lines;
    const auto hexa = [&](std::string_view key) { return grouped(json::member(hexa_diagnostics, key)); };
    if (py::truthy(json::member(cfg, "use_hexa_resource_filter"))) {
        lines.push_back("HEXA 강화량 검사 · 계산 완료 " + hexa("calculated") + "명 / 범위 불일치 " +
                        hexa("out_of_range") + "명 / 추정 일치 " + hexa("uncertain") + "명 / 계산 불가 " +
                        hexa("unavailable") + "명");
        // The range keys start as null, so the line is left out while no candidate has been
        // calculated.
        if (py::truthy(json::member(hexa_diagnostics, "calculated"))) {
            // Any unit other than "energy", a missing one included, reads the erda keys.
            const std::string resource_key = json::member(cfg, "hexa_resource_unit") == "energy" ? "energy" : "erda";
            lines.push_back("검사한 후보의 강화량 · 기운 " + hexa(resource_key + "_min") + "~" +
                            hexa(resource_key + "_max") + " / 조각 " + hexa("fragments_min") + "~" +
                            hexa("fragments_max") + "개");
        }
    }
    if (py::truthy(json::member(cfg, "infer_preset_combat")))
        lines.push_back("프리셋 전투력 유추 불가·범위 불일치 " + grouped(combat_estimate_unavailable) + "명");
    lines.push_back("필수 데이터 누락 재조회 " + grouped(data.refetches) + "건 · 복구 " + grouped(data.recovered) +
                    "건 · 미복구 " + grouped(data.unavailable) + "건");
    if (failure_reasons.is_object() && !failure_reasons.empty()) {
        const auto reasons = ordered_reasons(failure_reasons);
        std::string joined;
        // Caps the line at the most frequent reasons; with fewer reasons than the limit, all of
        // them are shown.
        const std::size_t shown = std::min(reasons.size(), SUMMARY_REASON_LIMIT);
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0)
                joined += " / ";
            joined += reasons[i].first + " " + grouped(*reasons[i].second) + "명";
        }
        lines.push_back("주요 제외 사유 · " + joined);
    }
    return lines;
}

// Closes a full pass. The order matters: the counters take the final diagnostics first, so that
// the emitted stage counts, the checkpoint and the summary agree; the checkpoint is written next,
// because the summary reports whether that worked; the completed signal comes last.
void finish_ending(RunContext& ctx)
{
    const DataDiagnostics data = ctx.current_data_diagnostics();
    Json& counters = *ctx.counters;
    counters["_data_refetches"] = data.refetches;
    counters["_data_recovered"] = data.recovered;
    counters["_data_unavailable"] = data.unavailable;
    ctx.stage_counts();

    for (const std::string& line :
         summary_lines(ctx.cfg, ctx.hexa_diagnostics, ctx.combat_estimate_unavailable, data, *ctx.failure_reasons))
        ctx.log(line);

    // Whatever has no final answer. With 1,200 candidates and 1,185 completed names, 15 are
    // unresolved: the phase becomes "partial" and the summary is incomplete, and retryable if the
    // checkpoint was saved. With 0 left the phase is "done".
    const std::int64_t unresolved = ctx.total - static_cast<std::int64_t>(ctx.completed_names->size());
    // Set only on a retry or continued run that opened an entry; it is closed here, ahead of the
    // history being taken into the checkpoint state.
    if (ctx.retry_record) {
        Json& entry = *ctx.retry_record;
        entry["remaining"] = unresolved;
        entry["failures"] = *ctx.failed_candidates;
        entry["state"] = "finished";
    }

    CheckpointState& state = ctx.checkpoint_state;
    state.retry_history = last_entries(*ctx.retry_history);
    // A copy of its own, so the checkpoint state no longer shares the run's live counters.
    state.counters = std::make_shared<Json>(counters);
    state.phase = unresolved != 0 ? "partial" : "done";
    const bool saved = ctx.persist_checkpoint();

    const Json coverage = state.ranking_coverage ? *state.ranking_coverage : Json::array();
    // The client may be absent, in which case the request figures below are reported as 0.
    const core::equipment_engine::AdaptiveApiClient* client = ctx.client.get();
    const std::int64_t none = 0;

    Json summary = Json::object();
    summary["unresolved"] = unresolved;
    summary["incomplete"] = unresolved != 0;
    summary["retryable"] = unresolved != 0 && saved;
    summary["retry_history"] = history_list(*ctx.retry_history);
    summary["ranking_coverage"] = coverage;
    summary["scope_limited"] = any_limited(coverage);
    summary["candidates"] = ctx.total;
    // Uses at(), which throws on a missing key, so the counters must have been made with
    // new_stage_counters.
    summary["results"] = counters.at("최종");
    summary["errors"] = ctx.errors;
    summary["429"] = client ? client->total_429.load() : none;
    summary["cache_hits"] = client ? client->cache_hits.load() : none;
    summary["network_calls"] = client ? client->network_calls.load() : none;
    summary["coalesced_hits"] = client ? client->coalesced_hits.load() : none;
    summary["fresh_rejected"] = ctx.fresh_rejected;
    summary["combat_estimate_unavailable"] = ctx.combat_estimate_unavailable;
    summary["data_diagnostics"] = data_diagnostics_json(data);
    summary["failure_reasons"] = *ctx.failure_reasons;
    summary["stage_counts"] = counters;
    summary["hexa_diagnostics"] = ctx.hexa_diagnostics;
    emit_completed(ctx, summary);
}

// The summary of a stop. A saved checkpoint makes the run resumable; a retry needs recorded failed
// candidates as well, so a stop before the first failure is resumable but not retryable.
Json stopped_summary(const CheckpointState& state, bool saved)
{
    const bool failures =
        state.failed_candidates && state.failed_candidates->is_object() && !state.failed_candidates->empty();
    Json summary = Json::object();
    summary["stopped"] = true;
    summary["resumable"] = saved;
    summary["ranking_coverage"] = state.ranking_coverage ? *state.ranking_coverage : Json::array();
    summary["retryable"] = saved && failures;
    return summary;
}

// Can run at any point of the search, even before the candidates are collected, so it relies on
// ending.counters_created rather than on ctx.counters being set.
void stop_ending(RunContext& ctx, const EndingState& ending)
{
    CheckpointState& state = ctx.checkpoint_state;
    state.phase = "stopped";
    // Three cases: the run's own counters if they exist, else non-empty counters already held by
    // the checkpoint state, else an empty object. The state therefore never goes to the write with
    // a null counters pointer.
    if (ending.counters_created)
        state.counters = std::make_shared<Json>(*ctx.counters);
    else if (state.counters && !state.counters->empty())
        state.counters = std::make_shared<Json>(*state.counters);
    else
        state.counters = std::make_shared<Json>(Json::object());
    const bool saved = ctx.persist_checkpoint();
    emit_completed(ctx, stopped_summary(state, saved));
}

// Stores the same "stopped" phase as a user's stop, which leaves the record open to being
// continued. The result of the write is not looked at: the error text is reported either way.
void failure_ending(RunContext& ctx, const EndingState& ending, const std::string& text)
{
    CheckpointState& state = ctx.checkpoint_state;
    state.phase = "stopped";
    // Without counters of this run, those in the checkpoint state stay as they are.
    if (ending.counters_created)
        state.counters = std::make_shared<Json>(*ctx.counters);
    ctx.persist_checkpoint();
    if (ctx.sink.failed)
        ctx.sink.failed(text);
}

} // namespace kelvarn::ui::character_finder_module
