#include "kelvarn/ui/equipment_module/equipment_search_thread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/heap.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/equipment_engine/scan.h"
#include "kelvarn/core/record_writer.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/search_config_values.h"

namespace kelvarn::ui::equipment_module {

namespace ee = core::equipment_engine;

namespace {

using search_config::key_text;
using search_config::required;
using search_config::seconds;

constexpr const char* UNKNOWN_ERROR = "알 수 없는 오류로 검색이 중단되었습니다.";
constexpr std::string_view SAVE_FAILED_PREFIX = "이어하기 기록 저장 실패 · ";

int clamp_count(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

const Json& list_or_empty(const Json& data, std::string_view key)
{
    static const Json empty = Json::array();
    const Json* value = json::find_member(data, key);
    return value && value->is_array() ? *value : empty;
}

std::string error_text(const std::exception& error)
{
    // A refused key reads as the Open API's own message for it, not as the bare marker; no English alone.
    const std::string text = core::player_error::player_error_text(error);
    return text.empty() ? std::string(UNKNOWN_ERROR) : text;
}

// Stored candidates not yet looked up go first, the completed ones after, each keeping its order.
void reorder_for_latest(ee::Checkpoint& cp)
{
    Json candidates = cp.candidates();
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&cp](const Json& candidate) { return !cp.is_completed(candidate); });
    cp.data["candidates"] = std::move(candidates);
    cp.data["completed"] = Json::object();
    cp.data["results"] = Json::array();
}

class Run
{
public:
    explicit Run(EquipmentSearchThread& thread) : thread_(thread), cfg_(thread.cfg) {}

    void go() noexcept
    {
        try {
            try {
                body();
            } catch (const CancelledError&) {
                stop_ending();
            } catch (const std::exception& error) {
                failure_ending(error_text(error));
            } catch (...) {
                failure_ending(UNKNOWN_ERROR);
            }
        } catch (const std::exception& error) {
            last_report(error_text(error));
        } catch (...) {
            last_report(UNKNOWN_ERROR);
        }
        // The run has reported its end; its record is freed elsewhere so the thread ends now.
        try {
            if (cp_)
                heap::release_later(std::make_shared<const Json>(std::move(cp_->data)));
        } catch (...) {
            // Without memory for the hand-over it is freed here.
        }
    }

private:
    void log(const std::string& text) { emit thread_.log(py::qs(text)); }
    void status(const std::string& text) { emit thread_.status(py::qs(text)); }

    // Tells the page when the checkpoint's newest save failed or, later, stored the record again.
    void report_save_state()
    {
        const std::optional<std::string> failure = cp_ ? cp_->save_failure() : std::nullopt;
        const std::string cause = failure ? file_cause::line_for(*failure) : std::string();
        if (cause == reported_cause_)
            return;
        reported_cause_ = cause;
        if (cause.empty())
            logged_kinds_.clear(); // stored again: a later failure is news
        emit thread_.save_failure(py::qs(cause));
    }
    // A failed save the run goes on after: one log line for the first failure of each kind.
    void note_save_failure(const std::string& error)
    {
        if (logged_kinds_.insert(core::record_writer::failure_kind(error)).second)
            log(std::string(SAVE_FAILED_PREFIX) + py::cp_slice(error.substr(0, error.find_first_of("\r\n")), 0, 300));
    }
    // Writes the record now; a failure is logged and reported, and the next save tries again.
    bool save_record()
    {
        bool saved = true;
        try {
            cp_->save();
        } catch (const FileError& error) {
            note_save_failure(error.what());
            saved = false;
        }
        report_save_state();
        return saved;
    }

    void complete(const Json& state)
    {
        ended_ = true;
        emit thread_.completed(state);
    }
    void fail(const std::string& text)
    {
        ended_ = true;
        emit thread_.failed(py::qs(text));
    }
    // An error after the end, or inside an ending, still gives the run its one ending.
    void last_report(const std::string& text) noexcept
    {
        try {
            if (!ended_)
                fail(text);
        } catch (...) {
        }
    }

    void body()
    {
        cp_.emplace(thread_.app_dir, thread_.cfg);
        ee::Checkpoint& cp = *cp_;

        if (thread_.resume && cp.exists()) {
            cp.load();
            const bool realtime = py::truthy(json::member(cfg_, "character_realtime"));
            const bool retry = py::truthy(json::member(cfg_, "retry_failed"));
            if (realtime && !retry) {
                reorder_for_latest(cp);
                log("최신 장비 이어하기 · 미검사 대상 먼저 확인 후 이전 검사 대상의 현재 장비를 재검증합니다.");
                save_record();
            } else if (retry || !cp.retryable_candidates().empty()) {
                cfg_["retry_failed"] = true;
                cp.prepare_retry();
                save_record();
            }
        }

        ee::ClientOptions options;
        options.log_cb = [this](const std::string& text) { log(text); };
        options.reports = ee::reports_of(&thread_);
        options.base_interval = seconds(required(cfg_, "base_interval"), "base_interval");
        options.cache_dir = thread_.app_dir / "api_cache";
        options.read_once_paths = {"character/item-equipment"}; // each character's is judged once
        options.minimum_interval =
            seconds(json::member(dev_config::runtime_profile(), "request_interval"), "request_interval");
        client_.emplace(key_text(required(cfg_, "api_key")), thread_.stop_event, std::move(options));

        // A walk that broke off on a page goes on from there, keeping the candidates it had.
        if (cp.candidate_count() == 0 || ee::walk_unfinished(list_or_empty(cp.data, "ranking_coverage")))
            collect(cp);

        if (thread_.resume)
            for (const Json& row : cp.results())
                emit thread_.result_found(row);

        status("장비 조건 검사 중...");
        ee::scan_candidates(
            *client_, cfg_, cp,
            [this](const std::string& text) {
                // The scan logs its own failed saves; the run's own saves need not say the same again.
                if (text.starts_with(SAVE_FAILED_PREFIX))
                    logged_kinds_.insert(core::record_writer::failure_kind(text.substr(SAVE_FAILED_PREFIX.size())));
                log(text);
            },
            [this](const std::string& stage, std::int64_t done, std::int64_t total) {
                report_save_state(); // the scan's saves are written meanwhile on the checkpoint's thread
                emit thread_.progress(py::qs(stage), clamp_count(done), clamp_count(total));
            },
            [this](const Json& row) { emit thread_.result_found(row); }, thread_.catalog_cb);

        const std::int64_t remaining = static_cast<std::int64_t>(cp.retryable_candidates().size());
        cp.data["phase"] = remaining > 0 ? "partial" : "done";
        if (py::truthy(json::member(cfg_, "retry_failed"))) {
            Json* history = cp.data.contains("retry_history") ? &cp.data["retry_history"] : nullptr;
            // A run without a retry entry of its own has nothing to note the count in.
            if (history && history->is_array() && !history->empty() && history->back().is_object())
                history->back()["remaining"] = remaining;
        }
        // A record that cannot be stored ends the run all the same: its rows are on the page, and the
        // page says how to keep them.
        Json warnings = Json::array();
        bool saved = true;
        try {
            warnings = cp.save(true);
        } catch (const FileError& error) {
            note_save_failure(error.what());
            saved = false;
        }
        report_save_state();
        for (const Json& warning : warnings)
            log("자동 파일 저장 실패 · " + key_text(json::member(warning, "file")) + ": " +
                key_text(json::member(warning, "message")));

        const Json& coverage = list_or_empty(cp.data, "ranking_coverage");
        const bool limited = std::any_of(coverage.begin(), coverage.end(),
                                         [](const Json& row) { return py::truthy(json::member(row, "limited")); });
        Json state = Json::object();
        state["unresolved"] = remaining;
        state["incomplete"] = remaining > 0;
        state["retryable"] = remaining > 0 && saved;
        state["retry_history"] = list_or_empty(cp.data, "retry_history");
        state["export_warnings"] = warnings.is_array() ? warnings : Json::array();
        state["ranking_coverage"] = coverage;
        state["scope_limited"] = limited;
        state["results"] = static_cast<std::int64_t>(cp.result_count());
        state["candidates"] = cp.candidate_count();
        state["429"] = client_->total_429.load();
        state["cache_hits"] = client_->cache_hits.load();
        complete(state);
    }

    void collect(ee::Checkpoint& cp)
    {
        status("랭킹 후보 수집 중...");
        Json rank_cfg = cfg_;
        const Json& ranking_date = json::member(cfg_, "ranking_date");
        rank_cfg["date"] = py::truthy(ranking_date) ? ranking_date : required(cfg_, "date");
        const bool realtime = py::truthy(json::member(cfg_, "character_realtime"));
        if (realtime)
            log("최신 검색 · 후보 랭킹 " + key_text(rank_cfg["date"]) + " / 장비는 현재 API로 검증");

        const ee::LogCallback log_cb = [this](const std::string& text) { log(text); };
        const ee::ProgressCallback progress_cb = [this](const std::string& stage, int done, int total) {
            emit thread_.progress(py::qs(stage), done, total);
        };
        ee::RankingWalk walk;
        const Json& stored_coverage = list_or_empty(cp.data, "ranking_coverage");
        if (ee::walk_unfinished(stored_coverage)) {
            walk.resume = true;
            rank_cfg["_ranking_coverage"] = stored_coverage;
            const ee::CandidateList& stored = cp.candidate_list();
            walk.candidates.reserve(stored.size());
            for (std::size_t i = 0; i < stored.size(); ++i)
                walk.candidates.push_back(ee::RankingCandidate::from_json(stored.at(i)));
        }
        // A walk that fails on a later page leaves its candidates and position in the record, so that
        // the failure ending stores them and a resume goes on from the page that failed.
        const auto keep_walk = [&] {
            if (!walk.kept)
                return;
            const auto count = static_cast<std::int64_t>(walk.candidates.size());
            cp.set_candidates(std::move(walk.candidates));
            cp.data["ranking_coverage"] = json::member(rank_cfg, "_ranking_coverage");
            log("랭킹 수집 중단 · 모은 후보 " + py::thousands(count) +
                "명과 수집 위치를 기록했습니다 · 중단 검색 이어하기로 이어서 수집합니다");
        };
        std::vector<ee::RankingCandidate> candidates;
        bool fall_back = false;
        try {
            candidates = ee::collect_candidate_rows(*client_, rank_cfg, log_cb, progress_cb, &walk);
        } catch (const CancelledError&) {
            throw;
        } catch (...) {
            const Json* fallback_day = json::find_member(cfg_, "date");
            if (walk.resume || !realtime || !fallback_day || rank_cfg["date"] == *fallback_day) {
                keep_walk();
                throw;
            }
            fall_back = true;
        }
        if (fall_back) {
            const Json fallback_day = json::member(cfg_, "date");
            log("오늘 랭킹 조회 실패 · " + key_text(fallback_day) + " 후보로 자동 재시도");
            rank_cfg["date"] = fallback_day;
            walk = ee::RankingWalk();
            try {
                candidates = ee::collect_candidate_rows(*client_, rank_cfg, log_cb, progress_cb, &walk);
            } catch (const CancelledError&) {
                throw;
            } catch (...) {
                keep_walk();
                throw;
            }
        }

        const auto count = static_cast<std::int64_t>(candidates.size());
        cp.set_candidates(std::move(candidates));
        const Json& coverage = json::member(rank_cfg, "_ranking_coverage");
        cp.data["ranking_coverage"] = coverage.is_array() ? coverage : Json::array();
        cp.data["phase"] = "scanning";
        save_record();
        log("후보 수집 완료 · " + py::thousands(count) + "명");
    }

    void stop_ending()
    {
        if (ended_)
            return;
        bool saved = false;
        if (cp_) {
            cp_->data["phase"] = "stopped";
            try {
                cp_->save();
                saved = true;
            } catch (const FileError& error) {
                log(std::string("중단 기록 저장 실패 · ") + error.what());
            }
            report_save_state();
        }
        const std::int64_t unresolved = cp_ ? static_cast<std::int64_t>(cp_->retryable_candidates().size()) : 0;
        Json state = Json::object();
        state["stopped"] = true;
        state["resumable"] = saved;
        state["unresolved"] = unresolved;
        state["retryable"] = saved && unresolved > 0;
        state["ranking_coverage"] = cp_ ? list_or_empty(cp_->data, "ranking_coverage") : Json::array();
        complete(state);
    }

    void failure_ending(const std::string& text)
    {
        if (ended_)
            return;
        if (cp_) {
            cp_->data["phase"] = "stopped";
            try {
                cp_->save();
            } catch (const FileError&) {
                // The failure itself is what the user needs to see; the page hears the record is not stored.
            }
            report_save_state();
        }
        fail(text);
    }

    EquipmentSearchThread& thread_;
    Json cfg_; // the run's own configuration; a retry marks only this copy
    std::optional<ee::Checkpoint> cp_;
    std::optional<ee::AdaptiveApiClient> client_;
    bool ended_ = false;
    std::string reported_cause_;         // "" while the record is stored
    std::set<std::string> logged_kinds_; // of the run's own failed saves since the record was last stored
};

} // namespace

EquipmentSearchThread::EquipmentSearchThread(Json cfg, std::filesystem::path app_dir, bool resume,
                                             CatalogCallback catalog_cb, QObject* parent)
    : QThread(parent), cfg(std::move(cfg)), app_dir(std::move(app_dir)), resume(resume),
      catalog_cb(std::move(catalog_cb)), stop_event(std::make_shared<Event>())
{
}

EquipmentSearchThread::~EquipmentSearchThread()
{
    stop();
    wait();
}

void EquipmentSearchThread::stop()
{
    stop_event->set();
}

void EquipmentSearchThread::run()
{
    try {
        Run(*this).go();
    } catch (...) {
        // Only want of memory can get here; the thread still ends quietly.
    }
}

} // namespace kelvarn::ui::equipment_module
