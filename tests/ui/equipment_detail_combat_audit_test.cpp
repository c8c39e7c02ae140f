// The combat audit worker: the fresh payload set, the rechecks that mark a changed snapshot, and
// its failures.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/combat_audit_fixtures.h"
#include "equipment_detail_support.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"

namespace kelvarn::testing {
namespace {

namespace audit = kelvarn::test::audit;
namespace detail = ed::detail;

const std::string kStatus = "현재 전투력·장비·캐시·펫·구독·이벤트 옵션 조회 중…";

// Serves a payload set by endpoint key ("character/skill:0" for the skill request); a key can be
// given another first answer, other answers from its second request on (the last one repeats) or
// one answer for every request.
class PayloadServer
{
public:
    explicit PayloadServer(FakeOpenApiServer& server) : server_(server)
    {
        server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
    }
    ~PayloadServer()
    {
        server_.retire_handler(); // a handler still running uses this object
    }

    Json data = Json::object();
    std::map<std::string, ScriptedResponse> first;
    std::map<std::string, std::vector<ScriptedResponse>> later;
    std::map<std::string, ScriptedResponse> always;
    std::function<void(const std::string& key, int n)> on_request; // n: 0 for the first request of key

    // Every key counts its requests from the start again.
    void restart()
    {
        std::lock_guard lock(mutex_);
        count_.clear();
    }

private:
    std::optional<ScriptedResponse> answer(const RecordedRequest& request)
    {
        std::string key = request.endpoint;
        if (key == "character/skill")
            key += ":" + request.param("character_skill_grade").value_or("");
        int n = 0;
        {
            std::lock_guard lock(mutex_);
            n = count_[key]++;
        }
        if (on_request)
            on_request(key, n);
        if (auto found = always.find(key); found != always.end())
            return found->second;
        if (auto found = first.find(key); n == 0 && found != first.end())
            return found->second;
        if (auto found = later.find(key); n > 0 && found != later.end())
            return found->second[std::min<std::size_t>(std::size_t(n - 1), found->second.size() - 1)];
        const Json* payload = json::find_member(data, key);
        return ScriptedResponse::json(payload ? *payload : Json::object());
    }

    FakeOpenApiServer& server_;
    std::mutex mutex_;
    std::map<std::string, int> count_;
};

Json demon_avenger()
{
    Json data = audit::fixture_h();
    data["character/basic"]["character_class"] = "데몬어벤져";
    data["character/propensity"] = Json{{"charisma_level", 10}};
    return data;
}

// The same payload with one more entry: a change the audit does not read.
Json touched(Json payload)
{
    payload["recheck_note"] = "다시 읽음";
    return payload;
}

class DetailCombatAuditWorker : public DetailWorkerTest
{
protected:
    std::unique_ptr<ed::DetailCombatAuditThread> worker()
    {
        auto thread = std::make_unique<ed::DetailCombatAuditThread>("단풍", app_dir(), "ocid-1");
        events.attach(*thread);
        return thread;
    }

    // Runs one audit over the served set and returns its report (null when none came).
    Json audit_once()
    {
        payloads.restart();
        auto thread = worker();
        run(*thread);
        const auto reports = events.of("ready");
        return reports.empty() ? Json() : reports.back();
    }

    PayloadServer payloads{server};
    WorkerSignals events;
};

TEST(DetailAuditHelpers, ErrorKindsHaveOneNameEach)
{
    const auto name = [](auto error) { return detail::error_type_name(std::make_exception_ptr(error)); };
    EXPECT_EQ(name(ee::NexonApiError(400, "OPENAPI00004", std::nullopt, std::nullopt)), "NexonApiError");
    EXPECT_EQ(name(InputError("x")), "InputError");
    EXPECT_EQ(name(DataError("x")), "DataError");
    EXPECT_EQ(name(FileError("x")), "FileError");
    EXPECT_EQ(name(RuntimeError("API_KEY_INVALID")), "RuntimeError");
    EXPECT_EQ(name(std::bad_alloc()), "MemoryError");
    EXPECT_EQ(name(42), "Exception");
    EXPECT_EQ(detail::fetch_error_marker(std::make_exception_ptr(DataError("x"))),
              (Json{{"fetch_error_type", "DataError"}}));
    try {
        (void)Json::parse("[]").at("x");
    } catch (...) {
        EXPECT_EQ(detail::error_type_name(std::current_exception()), "DataError");
    }
}

TEST(DetailAuditHelpers, FetchedAtIsUtcIsoformat)
{
    using namespace std::chrono;
    const clock::UtcTime moment = sys_days{2026y / March / 10} + 16h + 5min + 7s;
    EXPECT_EQ(detail::utc_isoformat(moment), "2026-03-10T16:05:07+00:00");
    EXPECT_EQ(detail::utc_isoformat(moment + 1500us), "2026-03-10T16:05:07.001500+00:00");
    EXPECT_EQ(detail::utc_isoformat(moment + 999999us), "2026-03-10T16:05:07.999999+00:00");
}

TEST_F(DetailCombatAuditWorker, RequestCountsFollowTheJob)
{
    struct Case
    {
        const char* name;
        Json data;
        std::size_t requests;
        std::optional<std::string> first_rechecked;
        std::size_t rechecked;
    };
    const Case cases[] = {
        {"hero", audit::fixture_h(), 18, std::nullopt, 0},
        {"xenon", audit::fixture_x(), 24, "character/item-equipment", 6},
        {"demon avenger", demon_avenger(), 26, "character/stat", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        payloads.data = c.data;
        const Json report = audit_once();
        ASSERT_TRUE(report.is_object());
        EXPECT_EQ(server.hit_count(), c.requests);
        if (c.first_rechecked) {
            ASSERT_EQ(report["rechecked_sources"].size(), c.rechecked);
            EXPECT_EQ(report["rechecked_sources"][0], *c.first_rechecked);
            EXPECT_TRUE(report.contains("snapshot_changed_sources"));
        } else {
            EXPECT_FALSE(report.contains("rechecked_sources"));
            EXPECT_FALSE(report.contains("snapshot_changed_sources"));
        }
        EXPECT_EQ(report.contains("da_reference"), c.data["character/basic"]["character_class"] == "데몬어벤져");
        EXPECT_TRUE(report["preset_reports"].is_array());
        EXPECT_TRUE(report["ammunition_reports"].is_array());
        // An unchanged character is no changed snapshot.
        EXPECT_EQ(report["snapshot_changed"], false);
        EXPECT_EQ(report["android_recheck_stable"], true);
    }
}

TEST_F(DetailCombatAuditWorker, EveryRequestIsFreshAndTheSkillCarriesItsGrade)
{
    payloads.data = audit::fixture_h();
    const Json first = audit_once();
    const Json second = audit_once();
    EXPECT_EQ(server.hit_count(), 36u) << "a second run repeats every request";
    const auto skills = requests_to("character/skill");
    ASSERT_EQ(skills.size(), 2u);
    EXPECT_EQ(skills[0].params, (Pairs{{"ocid", "ocid-1"}, {"character_skill_grade", "0"}}));
    for (const RecordedRequest& request : server.requests()) {
        if (request.endpoint != "character/skill") {
            EXPECT_EQ(request.params, (Pairs{{"ocid", "ocid-1"}})) << request.endpoint;
        }
    }
    EXPECT_EQ(events.texts("status"), (std::vector<std::string>{kStatus, kStatus}));
    EXPECT_TRUE(events.of("failed").empty());
    // The fake clock moved only by the pacing waits: the report carries its time in UTC.
    const std::string stamp = first["fetched_at"].get<std::string>();
    EXPECT_TRUE(stamp.starts_with("2026-03-10T00:00:0") && stamp.ends_with("+00:00")) << stamp;
}

TEST_F(DetailCombatAuditWorker, SecondReadsDecideWhetherTheSnapshotChanged)
{
    const Json stat = audit::fixture_h()["character/stat"];
    Json reordered = stat;
    std::reverse(reordered["final_stat"].begin(), reordered["final_stat"].end());
    reordered["final_stat"][0] = Json{{"stat_value", reordered["final_stat"][0]["stat_value"]},
                                      {"stat_name", reordered["final_stat"][0]["stat_name"]}};
    Json one_changed = stat;
    one_changed["final_stat"][1]["stat_value"] = "1001";
    const ScriptedResponse android_error = ScriptedResponse::error(400, "OPENAPI00004");

    struct Case
    {
        const char* name;
        std::map<std::string, std::vector<ScriptedResponse>> later;
        std::map<std::string, ScriptedResponse> always;
        bool changed;
        bool stable;
    };
    const Case cases[] = {
        {"stats in another row order", {{"character/stat", {ScriptedResponse::json(reordered)}}}, {}, false, true},
        {"one stat value changed", {{"character/stat", {ScriptedResponse::json(one_changed)}}}, {}, true, true},
        {"second stats empty", {{"character/stat", {ScriptedResponse::json(Json::object())}}}, {}, true, true},
        {"second stats no value", {{"character/stat", {ScriptedResponse::json(Json(nullptr))}}}, {}, true, true},
        {"android failing twice alike", {}, {{"character/android-equipment", android_error}}, true, false},
        {"android changed",
         {{"character/android-equipment", {ScriptedResponse::json(Json{{"a", 1}})}}},
         {},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        payloads.data = audit::fixture_h();
        payloads.later = c.later;
        payloads.always = c.always;
        const Json report = audit_once();
        ASSERT_TRUE(report.is_object());
        EXPECT_EQ(report["snapshot_changed"], c.changed);
        EXPECT_EQ(report["android_recheck_stable"], c.stable);
        reset_api_process_state();
    }
}

TEST_F(DetailCombatAuditWorker, XenonListsChangedSourcesOnlyWhenTheAuditInputsChanged)
{
    const Json data = audit::fixture_x();
    // Every source re-read with an entry the audit does not read: the inputs stay the same.
    for (const char* key : {"character/item-equipment", "character/hyper-stat", "character/ability",
                            "user/union-raider", "user/union-artifact", "user/union-champion"})
        payloads.later[key] = {ScriptedResponse::json(touched(data[key]))};
    payloads.data = data;
    Json report = audit_once();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["job"], "제논");
    EXPECT_EQ(report["snapshot_changed"], false);
    EXPECT_EQ(report["snapshot_changed_sources"], Json::array());
    EXPECT_EQ(report["rechecked_sources"],
              Json::array({"character/item-equipment", "character/hyper-stat", "character/ability", "user/union-raider",
                           "user/union-artifact", "user/union-champion"}));

    // The weapon's attack changed on the second read: the inputs differ, so the changed sources
    // are listed, sorted; a source that failed alike both times is not.
    Json stronger = data["character/item-equipment"];
    stronger["item_equipment"][0]["item_total_option"]["attack_power"] = "300";
    payloads.later.clear();
    payloads.later["character/item-equipment"] = {ScriptedResponse::json(stronger)};
    payloads.later["character/hyper-stat"] = {ScriptedResponse::json(touched(data["character/hyper-stat"]))};
    payloads.always["user/union-champion"] = ScriptedResponse::error(400, "OPENAPI00004");
    reset_api_process_state();
    report = audit_once();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["snapshot_changed"], true);
    EXPECT_EQ(report["snapshot_changed_sources"], Json::array({"character/hyper-stat", "character/item-equipment"}));
}

TEST_F(DetailCombatAuditWorker, DemonAvengerListsFailedAndUnmappedRechecksAlthoughEqual)
{
    payloads.data = demon_avenger();
    // The propensity answer is a list both times: equal, yet no map.
    payloads.data["character/propensity"] = Json::array({1});
    payloads.always["user/union-artifact"] = ScriptedResponse::error(400, "OPENAPI00004");
    const Json report = audit_once();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["snapshot_changed"], true);
    EXPECT_EQ(report["snapshot_changed_sources"], Json::array({"character/propensity", "user/union-artifact"}));
    ASSERT_EQ(report["rechecked_sources"].size(), 8u);
    EXPECT_EQ(report["rechecked_sources"][0], "character/stat");
    ASSERT_TRUE(report.contains("da_reference"));
    EXPECT_EQ(report["da_reference"]["blockers"][0], "조회 중 입력이 바뀌어 참고 추정을 보류합니다.")
        << report["da_reference"].dump();
    // Read once after the main fetch and once more among the rechecks.
    EXPECT_EQ(requests_to("character/propensity").size(), 2u);
}

TEST_F(DetailCombatAuditWorker, FailuresNameTheErrorType)
{
    struct Case
    {
        const char* name;
        ScriptedResponse second_stat;
        std::string failure;
    };
    const Case cases[] = {
        {"stat recheck fails", ScriptedResponse::error(400, "OPENAPI00004"), "현재 정보 조회 실패 (NexonApiError)"},
        {"row without value", ScriptedResponse::json(Json{{"final_stat", Json::array({{{"stat_name", "전투력"}}})}}),
         "현재 정보 조회 실패 (DataError)"},
        {"rows no list", ScriptedResponse::json(Json{{"final_stat", "전투력"}}), "현재 정보 조회 실패 (DataError)"},
        {"row no map", ScriptedResponse::json(Json{{"final_stat", Json::array({1})}}),
         "현재 정보 조회 실패 (DataError)"},
        {"stat answer no map", ScriptedResponse::json(Json::array({1})), "현재 정보 조회 실패 (DataError)"},
        // A refused key says what the player can mend, not the client's error kind.
        {"key refused", ScriptedResponse::error(401, "OPENAPI00005"),
         "현재 정보 조회 실패 (API Key가 유효하지 않습니다.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        payloads.data = audit::fixture_h();
        payloads.later = {{"character/stat", {c.second_stat}}};
        payloads.restart();
        WorkerSignals seen;
        ed::DetailCombatAuditThread thread("단풍", app_dir(), "ocid-1");
        seen.attach(thread);
        run(thread);
        EXPECT_EQ(seen.kinds(), (std::vector<std::string>{"status", "failed"}));
        EXPECT_EQ(seen.texts("failed"), std::vector<std::string>{c.failure});
        reset_api_process_state();
    }
}

TEST_F(DetailCombatAuditWorker, AFailedSourceIsAMarkerAndTheAuditStillRuns)
{
    payloads.data = audit::fixture_h();
    // The android payload fails first and answers {} the second time: the marker the main fetch
    // stored differs from it.
    payloads.first["character/android-equipment"] = ScriptedResponse::error(400, "OPENAPI00003");
    const Json report = audit_once();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["android_recheck_stable"], false);
    EXPECT_EQ(report["snapshot_changed"], true);

    const Json data = Json{{"x", Json{{"fetch_error_type", "NexonApiError"}}}};
    EXPECT_FALSE(detail::android_recheck_stable(data["x"], data["x"]));
    EXPECT_TRUE(detail::da_source_changed(data["x"], data["x"]));
}

TEST_F(DetailCombatAuditWorker, AStopDuringTheMainFetchEndsSilentlyAfterThePoolDrained)
{
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    std::atomic<bool> stopped{false};
    const auto released = std::make_shared<Event>();
    ed::DetailCombatAuditThread* current = nullptr;
    payloads.data = audit::fixture_h();
    // Every answer is held until the run has ended, so the stop comes while the pool's first
    // fetches are in flight however slowly the stat request reaches the server: the stop breaks
    // them off, so the pool drains without them, and no fetch still queued goes out.
    payloads.on_request = [&](const std::string& key, int) {
        ++entered;
        if (key == "character/stat" && !stopped.exchange(true))
            current->stop();
        released->wait(30.0);
        ++left;
    };
    auto thread = worker();
    current = thread.get();
    run(*thread);
    const int held_at_end = entered - left;
    released->set();
    server.retire_handler(); // the handlers use this test's locals
    EXPECT_GE(held_at_end, 1) << "the run waited for answers the stop should have broken off";
    // One fetch a pool worker: at most one each may have passed its check before the stop.
    EXPECT_LE(server.hit_count(), 3u);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"status"});
}

TEST_F(DetailCombatAuditWorker, AnErrorAfterAStopIsNotReported)
{
    payloads.data = audit::fixture_h();
    ed::DetailCombatAuditThread* current = nullptr;
    payloads.later = {{"character/stat", {ScriptedResponse::error(400, "OPENAPI00004")}}};
    payloads.on_request = [&](const std::string& key, int n) {
        if (key == "character/stat" && n == 1)
            current->stop();
    };
    auto thread = worker();
    current = thread.get();
    run(*thread);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"status"});
}

TEST_F(DetailCombatAuditWorker, NoKeyFailsWithoutStatusOrRequest)
{
    remove_key();
    payloads.data = audit::fixture_h();
    audit_once();
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"failed"});
    EXPECT_EQ(events.texts("failed"), std::vector<std::string>{"현재 정보 조회 실패 (InputError)"});
    EXPECT_EQ(server.hit_count(), 0u);
}

} // namespace
} // namespace kelvarn::testing
