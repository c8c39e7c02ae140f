// The stored search a run takes up: the candidates of a retry or resume, the test of the stored
// record, the retry history and the restored progress.

#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"

#include <filesystem>
#include <utility>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_state.h"

namespace kelvarn::ui::character_finder_module {

namespace {

namespace records = core::json_records;
namespace ee = core::equipment_engine;

// The record store's test: the stored record belongs to the run's search.
records::Validator this_search(const Json& cfg)
{
    return [&cfg](const Json& record) { return core::search_state::matches_checkpoint(record, cfg); };
}

// A value as text, "" when absent or empty.
std::string text_or_empty(const Json& value)
{
    if (!py::truthy(value))
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

} // namespace

bool is_retry(const Json& cfg)
{
    return py::truthy(json::member(cfg, "retry_failed"));
}

bool is_resume(const Json& cfg)
{
    return py::truthy(json::member(cfg, "resume_previous"));
}

void take_stored_candidates(RunContext& ctx, Json& rank_cfg, ee::RankingWalk& walk)
{
    auto [stored, source] = records::read_record(ctx.checkpoint_path, this_search(ctx.cfg));
    (void)source;
    // The match test let only a record whose "candidates" is a list of maps through. A hand-edited
    // list may name one character twice: the first entry is kept, so each is looked up once. An entry
    // without a name cannot be looked up, and its stored result is kept by restore_progress.
    Json candidates = Json::array();
    NameSet seen;
    for (Json& cand : stored["candidates"]) {
        const std::string name = name_key(cand);
        if (!json::member(cand, "character_name").is_string() || name.empty())
            ++ctx.unreadable_entries;
        else if (seen.insert(name))
            candidates.push_back(std::move(cand));
    }
    Json& coverage = stored["ranking_coverage"];
    rank_cfg["_ranking_coverage"] = py::truthy(coverage) ? std::move(coverage) : Json::array();
    if (!is_resume(ctx.cfg) || !ee::walk_unfinished(rank_cfg["_ranking_coverage"])) {
        ctx.candidates = ee::CandidateList::of(candidates);
        return;
    }
    // The walk failed on a page: it goes on from there, with the candidates it had, and a failure now
    // keeps them again.
    ctx.checkpoint_state.fingerprint = core::search_state::detailed_fingerprint(ctx.cfg);
    walk.resume = true;
    walk.candidates.reserve(candidates.size());
    for (const Json& cand : candidates)
        walk.candidates.push_back(ee::RankingCandidate::from_json(cand));
    candidates = Json();
    const ee::LogCallback log_cb = [&ctx](const std::string& line) { ctx.log(line); };
    const ee::ProgressCallback progress_cb = [](const std::string&, int, int) {};
    ctx.candidates.assign(ee::collect_candidate_rows(*ctx.client, rank_cfg, log_cb, progress_cb, &walk));
}

std::optional<Json> continued_record(RunContext& ctx)
{
    const bool asked = is_retry(ctx.cfg) || is_resume(ctx.cfg);
    std::optional<Json> resumed;
    try {
        if (records::record_exists(ctx.checkpoint_path)) {
            auto [saved, source] = records::read_record(ctx.checkpoint_path, this_search(ctx.cfg));
            (void)source;
            if (json::member(saved, "phase") != "done" || asked)
                resumed = std::move(saved);
        }
    } catch (const FileError&) {
        // No copy of this search, or the file vanished between the two looks: a fresh start.
    } catch (const InputError&) {
    } catch (const DataError&) {
    } catch (const std::filesystem::filesystem_error&) {
    } catch (const nlohmann::json::exception&) {
    }
    if (asked && !resumed) {
        // The failure ending must leave the stored record as it is.
        ctx.checkpoint_state.fingerprint.clear();
        throw InputError(std::string(RESUME_MISMATCH));
    }
    return resumed;
}

std::shared_ptr<RetryHistory> last_entries(const RetryHistory& history, std::size_t limit)
{
    const std::size_t first = history.size() > limit ? history.size() - limit : 0;
    return std::make_shared<RetryHistory>(history.begin() + static_cast<std::ptrdiff_t>(first), history.end());
}

void take_retry_history(RunContext& ctx, const Json* resumed)
{
    CheckpointState& state = ctx.checkpoint_state;
    state.candidates = ctx.candidates;

    ctx.retry_history = std::make_shared<RetryHistory>();
    if (resumed) {
        const Json& stored = json::member(*resumed, "retry_history");
        if (stored.is_array()) {
            for (const Json& entry : stored)
                ctx.retry_history->push_back(std::make_shared<Json>(entry));
        }
    }
    state.retry_history = ctx.retry_history;

    ctx.failed_candidates = std::make_shared<Json>(Json::object());
    if (resumed) {
        const Json& stored_failures = json::member(*resumed, "failed_candidates");
        if (stored_failures.is_object()) {
            // Each failure is a text. A hand-edited value that is none is kept as its text: a retry
            // copies this map two levels deeper into its history entry, and a value nested near the
            // reader's depth limit would there make a record that no read takes back, every stored
            // result with it.
            for (const auto& [name, reason] : stored_failures.items())
                (*ctx.failed_candidates)[name] = reason.is_string() ? reason : Json(py::str(reason));
        }
    }

    ctx.retry_record = nullptr;
    if (is_retry(ctx.cfg)) {
        Json entry = Json::object();
        entry["at"] = clock::local_iso_seconds();
        entry["previous_failures"] = *ctx.failed_candidates;
        entry["attempted"] = 0;
        entry["remaining"] = nullptr;
        entry["state"] = "running";
        ctx.retry_record = std::make_shared<Json>(std::move(entry));
        ctx.retry_history->push_back(ctx.retry_record);
        state.retry_history = last_entries(*ctx.retry_history);
    }
    state.failed_candidates = ctx.failed_candidates;
}

void restore_progress(RunContext& ctx, const Json* resumed)
{
    ctx.completed_names->clear();
    ctx.failure_reasons = std::make_shared<Json>(Json::object());
    ctx.checkpoint_results = std::make_shared<Json>(Json::array());
    ctx.resumed_names.clear();
    if (!resumed)
        return;

    // Only what the stored search holds of this run's candidates is taken up. The candidates of a retry
    // or resume come from this very record, so there a name that is none of them is a damaged entry.
    const bool own_candidates = is_retry(ctx.cfg) || is_resume(ctx.cfg);
    NameSet candidate_names;
    for (std::size_t i = 0; i < ctx.candidates.size(); ++i)
        candidate_names.insert(name_key(ctx.candidates.at(i)));

    restore_stage_counters(*ctx.counters, json::member(*resumed, "counters"), ctx.total,
                           py::truthy(json::member(ctx.cfg, "use_equipment_filter")));

    const Json& reasons = json::member(*resumed, "failure_reasons");
    if (reasons.is_object()) {
        for (const auto& [reason, count] : reasons.items()) {
            // Only a damaged or hand-edited record holds a count that is no whole number; dropping that
            // one entry keeps the rest of the stored progress.
            if (const std::optional<std::int64_t> number = py::to_int(count))
                (*ctx.failure_reasons)[reason] = *number;
        }
    }

    // Each stored result once. Over its own candidates a record keeps every result: a candidate whose
    // entry was damaged is not asked again, and one with a result is done, whatever its completed entry
    // says, so that it is neither looked up again nor listed twice.
    NameSet listed;
    const Json& rows = json::member(*resumed, "results");
    if (rows.is_array()) {
        for (const Json& row : rows) {
            const std::string name = text_or_empty(json::member(row, "닉네임"));
            const bool candidate = candidate_names.contains(name);
            if (!candidate && !own_candidates)
                continue; // no longer a candidate of the current ranking
            if (name.empty() || !listed.insert(name)) {
                ++ctx.unreadable_entries;
                continue;
            }
            ctx.checkpoint_results->push_back(row);
            if (candidate && own_candidates)
                ctx.completed_names->insert(name);
        }
    }

    // A completed entry of a damaged candidate names a stored result: only the others count.
    const Json& names = json::member(*resumed, "completed_names");
    if (names.is_array()) {
        for (const Json& name : names) {
            std::string text = name.is_string() ? name.get<std::string>() : py::str(name);
            if (candidate_names.contains(text))
                ctx.completed_names->insert(text);
            else if (own_candidates && !listed.contains(text))
                ++ctx.unreadable_entries;
        }
    }
    if (ctx.unreadable_entries > 0)
        ctx.log("이어하기 기록의 읽을 수 없는 항목 " + py::thousands(ctx.unreadable_entries) +
                "개를 건너뜁니다 · 저장된 결과는 그대로 둡니다");
    ctx.resumed = true;
}

} // namespace kelvarn::ui::character_finder_module
