/*
 * Runs a detailed search from the caller's configuration to exactly one kind of ending. A QThread
 * wraps the run and turns the sink's callbacks into signals; the run itself opens the API client,
 * gathers candidates, restores any continued progress, and then hands over to the pool loop.
 * RunContext carries the shared state through these steps, and its checkpoint state is kept
 * current along the way so that a stop or failure can store what exists so far. EndingState
 * records whether counters exist and whether an end was already signalled, which decides how a
 * late error is reported.
 */
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/heap.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/search/detailed_pool.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_state.h"
#include "kelvarn/ui/character_finder_module/search/detailed_task.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"
#include "kelvarn/ui/search_config_values.h"

namespace kelvarn::ui::character_finder_module {

namespace ee = core::equipment_engine;

// --- opening ---

std::vector<std::string> combat_notices(const Json& cfg, bool live_search)
{
    std::vector<std::string> lines;
    // Without a combat power condition there is nothing to warn about, not even for a past day.
    if (!py::truthy(json::member(cfg, "need_combat_stat")))
        return lines;
    lines.push_back("전투력 기준 · " + core::search_summary::combat_basis(cfg));
    lines.push_back("주의 · " + std::string(core::search_summary::COMBAT_WARNING));
    if (py::truthy(json::member(cfg, "infer_preset_combat")))
        lines.push_back("주의 · " + std::string(core::search_summary::PRESET_COMBAT_WARNING));
    const Json& job = json::member(cfg, "job");
    const std::string warning = core::combat_power::combat_job_warning(job);
    // A job's own warning wins; a search over all jobs ("전체") has none of its own and gets the
    // general special-job text.
    if (!warning.empty() || job == "전체")
        lines.push_back("주의 · " + (warning.empty() ? std::string(core::combat_power::SPECIAL_JOB_WARNING) : warning));
    if (!live_search)
        lines.emplace_back(PAST_DAY_COMBAT_NOTICE);
    return lines;
}

// Works on a copy, so ctx.cfg keeps its reference date. With ranking_date 2 and date 1, the
// ranking is read for day 2 while the fall-back can still compare against day 1. Without a
// ranking_date both are the same day.
Json ranking_config(const Json& cfg)
{
    Json rank_cfg = cfg;
    const Json& ranking_date = json::member(cfg, "ranking_date");
    rank_cfg["date"] = py::truthy(ranking_date) ? ranking_date : json::member(cfg, "date");
    return rank_cfg;
}

namespace {

using search_config::key_text;
using search_config::required;
using search_config::seconds;

std::shared_ptr<ee::AdaptiveApiClient> make_client(const Json& cfg, const std::filesystem::path& app_dir,
                                                   const EventPtr& stop_event, const DetailedSink& sink)
{
    const std::string api_key = key_text(required(cfg, "api_key"));
    ee::ClientOptions options;
    // Captures a copy of the log receiver, not the sink, so the callback does not depend on the
    // sink's lifetime.
    options.log_cb = [log = sink.log](const std::string& text) {
        if (log)
            log(text);
    };
    options.reports = sink.api;
    options.base_interval = seconds(required(cfg, "base_interval"), "base_interval");
    options.cache_dir = app_dir / "api_cache";
    options.read_once_paths = {"character/item-equipment"}; // each character's is judged once
    options.unread_members = unread_answer_members(cfg);
    // This bound comes from the runtime profile, whereas base_interval above comes from the search
    // configuration.
    options.minimum_interval =
        seconds(json::member(dev_config::runtime_profile(), "request_interval"), "request_interval");
    return std::make_shared<ee::AdaptiveApiClient>(api_key, stop_event, std::move(options));
}

// Steps 2 to 6: the working configuration, the client, the live flag and the combat notices.
Json open_run(RunContext& ctx, const Json& caller_cfg, const std::filesystem::path& app_dir, const EventPtr& stop_event)
{
    if (!caller_cfg.is_object())
        throw DataError("검색 설정의 형식이 올바르지 않습니다.");
    ctx.cfg = caller_cfg;
    // Derived from the conditions themselves, overriding whatever the caller passed. It has to
    // precede the checkpoint configuration, the fingerprint and the counters, which are all made
    // from ctx.cfg.
    ctx.cfg["use_equipment_filter"] = ee::has_equipment_conditions(ctx.cfg);
    ctx.checkpoint_state.config = checkpoint_config(ctx.cfg);
    ctx.checkpoint_state.phase = "scanning";

    ctx.client = make_client(ctx.cfg, app_dir, stop_event, ctx.sink);
    ctx.live_search = py::truthy(json::member(ctx.cfg, "live_search"));
    for (const std::string& line : combat_notices(ctx.cfg, ctx.live_search))
        ctx.log(line);
    return ranking_config(ctx.cfg);
}

// The candidates of the run: the stored ones of a retry or resume, else the ranking of the ranking
// day with one fall-back to the reference day for a new live search.
void collect(RunContext& ctx, Json& rank_cfg)
{
    ctx.status("랭킹 후보 수집 중...");
    if (ctx.live_search)
        ctx.log("최신 검색 · 후보 랭킹 " + py::str(json::member(rank_cfg, "date")) + " / 상세 조건은 현재 API로 검증");

    const ee::LogCallback log_cb = [&ctx](const std::string& line) { ctx.log(line); };
    const ee::ProgressCallback progress_cb = [](const std::string&, int, int) {};
    // A retry or resume works from its stored candidates and never falls back to another ranking
    // day.
    const bool stored = is_retry(ctx.cfg) || is_resume(ctx.cfg);
    CheckpointState& state = ctx.checkpoint_state;
    // A walk that fails on a later page keeps what it read: the failure ending stores the candidates
    // so far and where the walk stood, under this search's fingerprint. Otherwise nothing is stored.
    const auto keep_walk = [&](ee::RankingWalk& walk) {
        // Clearing the fingerprint is what marks the state as having nothing worth storing.
        if (!walk.kept) {
            state.fingerprint.clear();
            return;
        }
        // Moves the rows out of the walk and then shares them with the checkpoint state, since the
        // failure ending writes from that state.
        ctx.candidates.assign(std::move(walk.candidates));
        state.candidates = ctx.candidates;
        state.ranking_coverage = std::make_shared<Json>(json::member(rank_cfg, "_ranking_coverage"));
        ctx.log("랭킹 수집 중단 · 모은 후보 " + py::thousands(std::int64_t(ctx.candidates.size())) +
                "명과 수집 위치를 기록했습니다 · 중단 검색 이어하기로 이어서 수집합니다");
    };
    bool fall_back = false;
    ee::RankingWalk walk;
    try {
        if (stored) {
            // Gets the walk as well, because a stored record may stand in the middle of a ranking
            // collection that has to go on from there.
            take_stored_candidates(ctx, rank_cfg, walk);
        } else {
            // Set before the walk starts, so that a walk breaking off on a later page can be
            // stored under it.
            state.fingerprint = core::search_state::detailed_fingerprint(ctx.cfg);
            ctx.candidates.assign(ee::collect_candidate_rows(*ctx.client, rank_cfg, log_cb, progress_cb, &walk));
        }
    } catch (const CancelledError&) {
        // A stop during a new collection leaves no partial candidate list under this search's
        // fingerprint.
        state.fingerprint.clear();
        throw;
    } catch (...) {
        const Json& fallback_date = json::member(ctx.cfg, "date");
        // No second attempt for stored candidates, for a search that is not live, or when the
        // failed day already was the reference day, as the same request would only be repeated.
        if (stored || !ctx.live_search || json::member(rank_cfg, "date") == fallback_date) {
            // A stored run that was not continuing a walk keeps its fingerprint and candidates, so
            // its record is not given up over this error.
            if (!stored || walk.resume)
                keep_walk(walk);
            throw;
        }
        // Only a flag is set here; the second collection runs after the handler has been left,
        // with error handling of its own.
        fall_back = true;
    }
    if (fall_back) {
        const Json fallback_date = json::member(ctx.cfg, "date");
        ctx.log("오늘 랭킹 조회 실패 · " + py::str(fallback_date) + " 후보로 자동 재시도");
        rank_cfg["date"] = fallback_date;
        // Starts from an empty walk, so pages read for the failed day do not mix with those of the
        // reference day.
        walk = ee::RankingWalk();
        try {
            ctx.candidates.assign(ee::collect_candidate_rows(*ctx.client, rank_cfg, log_cb, progress_cb, &walk));
        } catch (const CancelledError&) {
            state.fingerprint.clear();
            throw;
        } catch (...) {
            keep_walk(walk);
            throw;
        }
    }

    ctx.total = static_cast<std::int64_t>(ctx.candidates.size());
    ctx.log("후보 수집 완료 · " + py::thousands(ctx.total) + "명");
}

// The whole run in its required order: client and configuration, candidates, continued record,
// counters, restored progress, run state, pending list, pool, ending. It does no error handling;
// whatever is thrown leaves here and the caller picks the ending, using what ctx and ending hold
// by then.
void body(RunContext& ctx, EndingState& ending, const Json& caller_cfg, const std::filesystem::path& app_dir,
          const EventPtr& stop_event)
{
    Json rank_cfg = open_run(ctx, caller_cfg, app_dir, stop_event);
    collect(ctx, rank_cfg);

    // The identity of the search is its configuration's, whichever ranking day gave the candidates.
    CheckpointState& state = ctx.checkpoint_state;
    state.fingerprint = core::search_state::detailed_fingerprint(ctx.cfg);
    const Json& coverage = json::member(rank_cfg, "_ranking_coverage");
    // Absent coverage is stored as an empty array, so readers of the state find a list in either
    // case.
    state.ranking_coverage = std::make_shared<Json>(coverage.is_null() ? Json::array() : coverage);

    std::optional<Json> resumed = continued_record(ctx);
    // Points into the optional above and is null for a new search; it must not be used after the
    // reset below.
    const Json* record = resumed ? &*resumed : nullptr;
    take_retry_history(ctx, record);
    ctx.counters = std::make_shared<Json>(
        new_stage_counters(ctx.total, py::truthy(json::member(ctx.cfg, "use_equipment_filter"))));
    // Set right after the counters exist and before progress is restored, so that an error in the
    // restoring already stores this run's counters. Earlier, an ending must not read ctx.counters.
    ending.counters_created = true;
    restore_progress(ctx, record);
    // Frees the continued record, which can be large, before the long part of the run begins.
    resumed.reset();

    // Order matters: the flags and the evaluate function fixed here, and the pending list made
    // next, are what the pool's workers read.
    setup_run_state(ctx);
    prepare_pending(ctx);
    run_pool_loop(ctx);
    finish_ending(ctx);
}

// The long lists of a run that has reported its end are freed elsewhere, so that its thread ends now.
// Each holder lets go first, so that the hand-over holds the last reference.
void release_long_lists(RunContext& ctx) noexcept
{
    // Runs after the ending, since it leaves ctx without its names, results and candidates; no
    // checkpoint can be written from ctx afterwards.
    try {
        CheckpointState& state = ctx.checkpoint_state;
        std::shared_ptr<const Json> results = std::move(ctx.checkpoint_results);
        std::shared_ptr<const NameSet> names = std::move(ctx.completed_names);
        ctx.pending_candidates.clear();
        ctx.checkpoint_snapshots = CheckpointSnapshotter(); // holds the lists it took from
        // One text and its positions: freed here at no cost.
        ctx.candidates.clear();
        // The state shares these lists with ctx, so its references have to go before the hand-over
        // below can be the last one.
        state.candidates.reset();
        state.results.reset();
        state.completed_names.reset();
        heap::release_later(std::move(results));
        heap::release_later(std::move(names));
    } catch (...) {
        // Whatever is left is freed with the run.
    }
}

// Guarantees a non-empty text, falling back to the general one when the error has nothing to show.
std::string error_text(const std::exception& error)
{
    const std::string text = core::player_error::player_error_text(error);
    return text.empty() ? std::string(UNKNOWN_RUN_ERROR) : text;
}

} // namespace

void run_detailed_search(const Json& caller_cfg, const std::filesystem::path& app_dir, const EventPtr& stop_event,
                         const DetailedSink& sink, const EvaluateFactory& evaluate_factory) noexcept
{
    // Lives outside the try block, so the last handlers can still read it once ctx has been
    // destroyed.
    EndingState ending;
    // An error after the end was reported, or inside an ending, gets one report of its own.
    const auto report = [&](const std::string& text) noexcept {
        try {
            // The first report goes to the failed receiver. Once an end has been signalled, a
            // second one would contradict it, so the text goes to the log instead, cut to its
            // first line.
            if (!ending.signalled) {
                ending.signalled = true;
                if (sink.failed)
                    sink.failed(text);
            } else if (sink.log) {
                sink.log(std::string(ENDING_ERROR_PREFIX) + first_line(text, 300));
            }
        } catch (...) {
            // The receivers are the page's business; nothing leaves the run.
        }
    };

    try {
        RunContext ctx;
        ctx.sink = sink;
        // Marks the end before passing it on: if the receiver throws, the end still counts as
        // signalled and the error is logged, not reported as a second ending.
        ctx.sink.completed = [&ending, completed = sink.completed](const Json& summary) {
            ending.signalled = true;
            if (completed)
                completed(summary);
        };
        ctx.sink.failed = [&ending, failed = sink.failed](const std::string& text) {
            ending.signalled = true;
            if (failed)
                failed(text);
        };
        ctx.checkpoint_path = paths::USER_DATA_DIR() / DETAILED_CHECKPOINT_FILE;
        ctx.make_evaluate = evaluate_factory;

        // The text is kept and the ending chosen after the handlers, so an error inside an ending
        // reaches the outer handlers.
        std::optional<std::string> failure;
        bool stopped = false;
        try {
            body(ctx, ending, caller_cfg, app_dir, stop_event);
        } catch (const CancelledError& error) {
            stopped = true;
            failure = error_text(error);
        } catch (const std::exception& error) {
            failure = error_text(error);
        } catch (...) {
            failure = std::string(UNKNOWN_RUN_ERROR);
        }
        if (failure) {
            // Signalled already means the body failed after reporting its summary; neither ending
            // runs then, and the stored record stays as finish_ending wrote it.
            if (ending.signalled)
                report(*failure);
            else if (stopped)
                stop_ending(ctx, ending);
            else
                failure_ending(ctx, ending, *failure);
        }
        // Reached after a full pass as well as after a stop or failure, but skipped when an ending
        // itself throws; ctx then frees the lists as it goes out of scope.
        release_long_lists(ctx);
    } catch (const std::exception& error) {
        // Catches what the endings and the set-up of ctx throw; report chooses between a failure
        // signal and a log line.
        report(error_text(error));
    } catch (...) {
        report(std::string(UNKNOWN_RUN_ERROR));
    }
}

// --- the thread ---

EvaluateFactory real_evaluate_factory()
{
    return [](const EvaluateBinding& binding) {
        CombatAudits audits;
        audits.audit_current = [](const Json& data, std::optional<std::string> fetched_at, const Json& ammunition) {
            return core::combat_power::audit_current(data, fetched_at, ammunition);
        };
        audits.audit_preset_combinations = [](const Json& data, const Json& baseline) {
            return core::combat_power::audit_preset_combinations(data, baseline);
        };
        // One context is shared by both functions below and lives as long as either of them, so
        // the diagnostics read are those of the same context that did the evaluating.
        auto context = std::make_shared<const EvaluationContext>(binding.cfg, binding.client, std::move(audits),
                                                                 binding.data_diagnostics);
        BoundEvaluation bound;
        bound.evaluate = [context](const Json& cand, const std::string& ocid, const Json& params,
                                   const EvaluateOptions& options) {
            return context->evaluate(cand, ocid, params, options);
        };
        bound.data_diagnostics = [context] { return context->diagnostics(); };
        return bound;
    };
}

DetailedSearchThread::DetailedSearchThread(Json cfg, std::filesystem::path app_dir, QObject* parent)
    : QThread(parent), cfg_(std::move(cfg)), app_dir_(std::move(app_dir)), stop_event_(std::make_shared<Event>()),
      evaluate_factory_(real_evaluate_factory())
{
}

// Goes through UTF-16, which keeps non-ASCII folder names intact whatever the system's narrow
// encoding is.
DetailedSearchThread::DetailedSearchThread(Json cfg, const QString& app_dir, QObject* parent)
    : DetailedSearchThread(std::move(cfg), std::filesystem::path(app_dir.toStdU16String()), parent)
{
}

// Blocks until the run has ended. A QThread must not be destroyed while running, and the run uses
// this object's members and signals to its end.
DetailedSearchThread::~DetailedSearchThread()
{
    stop();
    wait();
}

// To be called before the thread starts, as run() reads the factory on the new thread without a
// lock.
void DetailedSearchThread::set_evaluate_factory(EvaluateFactory factory)
{
    evaluate_factory_ = std::move(factory);
}

// Returns at once; the run ends when it next tests the shared event, and then reports a stop.
void DetailedSearchThread::stop()
{
    stop_event_->set();
}

void DetailedSearchThread::run()
{
    try {
        DetailedSink sink;
        // The callbacks capture this and are called during the run, so the object has to outlive
        // it; the destructor's wait sees to that.
        sink.log = [this](const std::string& text) { emit this->log(py::qs(text)); };
        sink.status = [this](const std::string& text) { emit this->status(py::qs(text)); };
        sink.progress = [this](std::int64_t processed, std::int64_t total) { emit this->progress(processed, total); };
        sink.result_found = [this](const Json& row) { emit this->result_found(row); };
        sink.completed = [this](const Json& summary) { emit this->completed(summary); };
        sink.failed = [this](const std::string& text) { emit this->failed(py::qs(text)); };
        sink.stage_counts = [this](const Json& counters) { emit this->stage_counts(counters); };
        sink.save_failure = [this](const std::string& cause) { emit this->save_failure(py::qs(cause)); };
        sink.api = ee::reports_of(this);
        // Returns after the ending has been reported and lets no exception out, so the handler
        // below concerns the lines above.
        run_detailed_search(cfg_, app_dir_, stop_event_, sink, evaluate_factory_);
    } catch (...) {
        // Building the sink can only fail for want of memory; the thread still ends quietly.
    }
}

} // namespace kelvarn::ui::character_finder_module
