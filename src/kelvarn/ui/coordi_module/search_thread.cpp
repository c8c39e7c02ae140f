#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/search_config_values.h"

namespace kelvarn::ui::coordi_module {

namespace ee = core::equipment_engine;
namespace engine = core::coordi_engine;

namespace {

using search_config::key_text;
using search_config::required;
using search_config::seconds;

bool contains(const std::vector<std::string>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

struct Emitters
{
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&, int, int)> progress;
    std::function<void(const Json&)> result;
    ee::ApiReports api;
};

std::string error_text(const std::exception& error)
{
    std::string text = core::player_error::player_error_text(error);
    return text.empty() ? std::string(UNKNOWN_ERROR_TEXT) : text;
}

// The search itself; returns the closing status text. Every error goes to the caller.
std::string search(const Json& cfg, const EventPtr& stop_event, const Emitters& out)
{
    if (!cfg.is_object())
        throw DataError("검색 설정의 형식이 올바르지 않습니다.");

    ee::ClientOptions options;
    options.log_cb = out.log;
    options.reports = out.api;
    const double interval = seconds(required(cfg, "base_interval"), "base_interval");
    options.base_interval = interval;
    options.minimum_interval = interval;
    options.cache_dir = paths::API_CACHE_DIR();
    // Each character's looks are judged once.
    options.read_once_paths = {"character/cashitem-equipment", "character/beauty-equipment"};
    ee::AdaptiveApiClient client(key_text(required(cfg, "api_key")), stop_event, std::move(options));

    Json rank_cfg = cfg;
    rank_cfg["date"] = required(cfg, "ranking_date");

    const Json& server_filter = required(cfg, "server_filter");
    const Json& chosen_types = required(cfg, "world_types");
    const std::string world = py::strip(key_text(server_filter));
    if (contains(ee::WORLDS, world)) {
        // One world asked for: only its ranking, and only of its own world type.
        const int kind = contains(ee::SPECIAL_WORLDS, world) ? 1 : 0;
        Json world_types = Json::array();
        if (chosen_types.is_array())
            for (const Json& entry : chosen_types)
                if (entry.is_number() && entry == Json(kind))
                    world_types.push_back(entry);
        rank_cfg["world_name"] = world;
        rank_cfg["world_types"] = std::move(world_types);
        out.log(world + " 랭킹부터 조회 · 다른 월드 요청 생략");
    }

    // A walk that fails on a later page still has its candidates looked at; the search then ends with
    // the failure, so that the list is not taken for the whole ranking.
    ee::RankingWalk walk;
    std::vector<ee::RankingCandidate> candidates;
    std::string walk_failure;
    std::string walk_page;
    try {
        candidates = ee::collect_candidate_rows(client, rank_cfg, out.log, out.progress, &walk);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        if (!walk.kept || dynamic_cast<const ee::SearchEndingError*>(&error))
            throw;
        // The player reads the Korean cause; the reader's own text (English) goes to the log as detail.
        const std::string text = error_text(error);
        const std::size_t line_end = text.find('\n');
        walk_failure = text.substr(0, line_end);
        candidates = std::move(walk.candidates);
        const Json& coverage = json::member(rank_cfg, "_ranking_coverage");
        const Json& at = coverage.empty() ? Json() : coverage.back();
        walk_page = ee::ranking_page_label(json::member(at, "world_type"), json::member(at, "next_page"));
        out.log("랭킹 수집 중단 · " + walk_page + "를 읽지 못해 앞서 모은 후보만 확인합니다");
        if (line_end != std::string::npos)
            out.log("상세 · " + text.substr(line_end + 1));
    }

    // Trimmed as for the narrowing: a padded world name must not drop the very world it narrowed to.
    const std::string folded = py::casefold(world);
    const std::string group = key_text(required(cfg, "job_group"));
    const std::vector<std::string>* group_jobs = core::job_catalog::group_jobs(group);
    // Narrowed in place, before the list is encoded.
    std::erase_if(candidates, [&](const ee::RankingCandidate& candidate) {
        if (!folded.empty() && py::casefold(key_text(candidate.world_value())).find(folded) == std::string::npos)
            return true;
        return group != "전체" && (!group_jobs || !contains(*group_jobs, candidate.class_name));
    });

    bool limited = false;
    const Json& coverage = json::member(rank_cfg, "_ranking_coverage");
    if (coverage.is_array())
        limited = std::any_of(coverage.begin(), coverage.end(),
                              [](const Json& record) { return py::truthy(json::member(record, "limited")); });

    // Held encoded for the scan, as the other searches hold theirs: the scan keeps every candidate to
    // its end, and encoded they take less than the collected fields.
    ee::CandidateList list;
    list.assign(std::move(candidates));
    out.log("후보 " + py::thousands(static_cast<std::int64_t>(list.size())) +
            "명 · 기본/프리셋/추가 외형과 헤어·성형·피부 확인");
    const Json summary = engine::scan_candidates(client, list, cfg, out.log, out.progress, out.result);
    out.log("API 요청 " + py::thousands(client.network_calls.load()) + "회 · 캐시 재사용 " +
            py::thousands(client.cache_hits.load()) + "회");

    const std::string counts = "일치 " + py::thousands(py::to_int(json::member(summary, "matched")).value_or(0)) +
                               "명 · 미확인 " +
                               py::thousands(py::to_int(json::member(summary, "unconfirmed")).value_or(0)) + "명";
    // A walk that broke off is a failure, whatever the look at its candidates found.
    if (!walk_failure.empty())
        throw RuntimeError("랭킹 수집 중단 · " + walk_page + "를 읽지 못해 앞서 모은 후보만 확인했습니다 (" + counts +
                           ") · " + walk_failure);
    std::string text = "검색 완료 · " + counts;
    if (limited)
        text += " · 랭킹 수집 한도 도달";
    return text;
}

} // namespace

CoordiSearchThread::CoordiSearchThread(const Json& cfg, QObject* parent)
    : QThread(parent), cfg_(cfg), stop_event_(std::make_shared<Event>())
{
}

CoordiSearchThread::~CoordiSearchThread()
{
    stop();
    wait();
}

void CoordiSearchThread::stop()
{
    stop_event_->set();
}

void CoordiSearchThread::run()
{
    bool ended = false;
    // One ending per run; a receiver that throws cannot make a second one.
    const auto finish = [&](bool success, const std::string& text) noexcept {
        if (ended)
            return;
        ended = true;
        try {
            if (success)
                emit completed(py::qs(text));
            else
                emit failed(py::qs(text));
        } catch (...) {
            // The receivers are the page's business; nothing leaves the run.
        }
    };
    try {
        Emitters emitters;
        emitters.log = [this](const std::string& text) { emit log(py::qs(text)); };
        emitters.progress = [this](const std::string& phase, int done, int total) {
            emit progress(py::qs(phase), done, total);
        };
        emitters.result = [this](const Json& row) { emit result_found(row); };
        emitters.api = ee::reports_of(this);
        const std::string text = search(cfg_, stop_event_, emitters);
        finish(true, text);
    } catch (const CancelledError&) {
        finish(true, std::string(STOPPED_TEXT));
    } catch (const std::exception& error) {
        finish(false, error_text(error));
    } catch (...) {
        finish(false, std::string(UNKNOWN_ERROR_TEXT));
    }
}

} // namespace kelvarn::ui::coordi_module
