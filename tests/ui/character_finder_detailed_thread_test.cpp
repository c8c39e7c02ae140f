// The detailed search thread: its opening (key, working configuration, combat notices), the ranking
// collection with its one fall-back, the stop and failure endings, and errors that nothing may let
// out of the run.

#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_thread_support.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/core/equipment_engine/key_refusal.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"

namespace kelvarn::testing {
namespace {

using core::combat_power::SPECIAL_JOB_WARNING;
using core::search_summary::COMBAT_WARNING;
using core::search_summary::PRESET_COMBAT_WARNING;

// The ending of a search stopped before it had anything to store: nothing to resume, nothing to
// retry and an empty coverage.
const std::string kStoppedBeforeFingerprint =
    R"({"stopped":true,"resumable":false,"ranking_coverage":[],"retryable":false})";

// Adds the prefix that warnings carry in the log, so the expected lines can be built from the
// program's own constants.
std::string warn(std::string_view text)
{
    return "주의 · " + std::string(text);
}

// --- opening ---

TEST_F(DetailedThreadTest, BlankKeyFailsWithItsTextAndLeavesTheStoredRecordAsItWas)
{
    // The stored search differs in min_level, so it is not the one being started; a run that
    // failed at its opening must not replace it.
    const Json old = stored_record(config({{"min_level", 250}}), {"이전"});
    write_json(checkpoint(), old);
    write_json(backup(".bak"), old);
    const std::vector<std::string> before = record_bytes();
    // Three spaces, not an empty string: a key of nothing but whitespace has to count as missing.
    const Json cfg = config({{"api_key", "   "}});

    const auto thread = run(cfg);

    EXPECT_EQ(events.failures(),
              std::vector<std::string>{"NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요."});
    EXPECT_TRUE(events.completions().empty());
    EXPECT_EQ(record_bytes(), before);
    // The key is tested before the first request, so nothing reaches the server.
    EXPECT_EQ(server.hit_count(), 0u);
    // The working configuration is a separate copy. The thread keeps the one it was given, without
    // the flag the run adds.
    EXPECT_FALSE(thread->cfg().contains("use_equipment_filter"));
    EXPECT_EQ(thread->cfg(), cfg);
}

TEST_F(DetailedThreadTest, MissingKeyOrIntervalIsAnErrorOfTheRun)
{
    // Each key is removed from an otherwise complete configuration, and the text has to name the
    // one that is gone.
    for (const char* key : {"api_key", "base_interval"}) {
        SCOPED_TRACE(key);
        events.clear();
        Json cfg = config();
        cfg.erase(key);
        run(cfg);
        EXPECT_EQ(events.failures(), std::vector<std::string>{"검색 설정에 " + std::string(key) + " 값이 없습니다."});
        EXPECT_FALSE(fs::exists(checkpoint()));
    }
}

TEST_F(DetailedThreadTest, StoredConfigurationHoldsTheEquipmentFlagAndNoRunKeys)
{
    rank(kDay, {"가"});
    // The item name is what sets the stored equipment flag to true. The two run keys are given as
    // false to show that they are dropped by name, whatever their value.
    const Json cfg = config({{"retry_failed", false}, {"resume_previous", false}, {"item_name", "제네시스"}});

    const auto thread = run(cfg);

    const Json stored = record().at("config");
    EXPECT_FALSE(stored.contains("api_key"));
    EXPECT_FALSE(stored.contains("retry_failed"));
    EXPECT_FALSE(stored.contains("resume_previous"));
    EXPECT_EQ(stored.at("use_equipment_filter"), true);
    // The fingerprint of the caller's cfg, which lacks the equipment flag, equals the stored one:
    // adding the flag does not change the identity of the search.
    EXPECT_EQ(record().at("fingerprint"), core::search_state::detailed_fingerprint(cfg));
    EXPECT_FALSE(thread->cfg().contains("use_equipment_filter"));
}

TEST(DetailedCombatNotices, FollowTheFlagsJobAndDay)
{
    const std::string xenon = core::combat_power::combat_job_warning("제논");
    struct Case
    {
        Json cfg;
        bool live;
        std::vector<std::string> lines;
    };
    // The rows vary one condition at a time. The basis line depends on the live flag and on preset
    // inference, and the general warning follows it. "전체" and 데몬 어벤져 add the special job warning,
    // 제논 gets its own text, and a missing job adds nothing. With the combat flag false or absent,
    // the list is empty even for 제논.
    const std::vector<Case> cases = {
        {{{"need_combat_stat", true}, {"job", "히어로"}, {"live_search", true}},
         true,
         {"전투력 기준 · 현재 API 전투력", warn(COMBAT_WARNING)}},
        {{{"need_combat_stat", true}, {"job", "전체"}, {"live_search", true}},
         true,
         {"전투력 기준 · 현재 API 전투력", warn(COMBAT_WARNING), warn(SPECIAL_JOB_WARNING)}},
        {{{"need_combat_stat", true}, {"job", "데몬 어벤져"}, {"live_search", true}},
         true,
         {"전투력 기준 · 현재 API 전투력", warn(COMBAT_WARNING), warn(SPECIAL_JOB_WARNING)}},
        {{{"need_combat_stat", true}, {"job", "제논"}, {"live_search", true}},
         true,
         {"전투력 기준 · 현재 API 전투력", warn(COMBAT_WARNING), warn(xenon)}},
        {{{"need_combat_stat", true}, {"job", "히어로"}, {"infer_preset_combat", true}, {"live_search", true}},
         true,
         {"전투력 기준 · API 전투력 + 프리셋 예상값", warn(COMBAT_WARNING), warn(PRESET_COMBAT_WARNING)}},
        {{{"need_combat_stat", true}, {"job", "히어로"}},
         false,
         {"전투력 기준 · 기준일 API 전투력", warn(COMBAT_WARNING),
          "과거 검색 · 기준일 당시 착용 장비의 전투력을 사용합니다."}},
        {{{"need_combat_stat", true}},
         false,
         {"전투력 기준 · 기준일 API 전투력", warn(COMBAT_WARNING),
          "과거 검색 · 기준일 당시 착용 장비의 전투력을 사용합니다."}},
        {{{"need_combat_stat", false}, {"job", "전체"}}, false, {}},
        {{{"job", "제논"}}, true, {}},
    };
    for (const Case& c : cases) {
        // The rows have no name, so the dumped configuration identifies the one that failed.
        SCOPED_TRACE(c.cfg.dump());
        EXPECT_EQ(cfm::combat_notices(c.cfg, c.live), c.lines);
    }
}

TEST_F(DetailedThreadTest, CombatNoticesOpenTheLogBeforeTheRankingLines)
{
    rank(kDay, {"가"});
    // 히어로 brings no job warning, so the notices take exactly two lines and the ranking line has to
    // be the third.
    run(config({{"need_combat_stat", true}, {"job", "히어로"}, {"live_search", true}}));

    const std::vector<std::string> lines = events.logs();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "전투력 기준 · 현재 API 전투력");
    EXPECT_EQ(lines[1], warn(COMBAT_WARNING));
    EXPECT_EQ(lines[2], "최신 검색 · 후보 랭킹 " + kDay + " / 상세 조건은 현재 API로 검증");
    EXPECT_EQ(events.of("status").front(), "랭킹 후보 수집 중...");
}

TEST_F(DetailedThreadTest, WithoutTheCombatFlagNoNoticeIsLogged)
{
    rank(kDay, {"가"});
    // "전체" would bring the special job warning if the combat flag were set, so its absence shows
    // that the flag decides.
    run(config({{"job", "전체"}}));

    EXPECT_TRUE(events.logs_starting("전투력 기준 · ").empty());
    EXPECT_TRUE(events.logs_starting("주의 · ").empty());
    EXPECT_TRUE(events.logs_starting("과거 검색 · ").empty());
    EXPECT_TRUE(events.logs_starting("최신 검색 · ").empty());
}

// --- collection ---

class RankingFallbackTest : public DetailedThreadTest
{
protected:
    // The ranking day lies one day after the reference day. A fallback needs this gap as well as a
    // live search.
    static Json live_config()
    {
        return config({{"live_search", true}, {"date", "2026-03-08"}, {"ranking_date", "2026-03-09"}});
    }
    std::vector<std::string> ranking_days() const
    {
        // Taken from the server's request log with one entry per page, so a walk over two pages
        // shows its day twice.
        std::vector<std::string> days;
        for (const RecordedRequest& request : server.requests())
            if (request.endpoint == "ranking/overall")
                days.push_back(request.param("date").value_or(""));
        return days;
    }
};

TEST_F(RankingFallbackTest, FailedRankingDayFallsBackOnceToTheReferenceDay)
{
    // Only the newer day fails. The names exist on the reference day alone, so finding them in the
    // record proves which day was collected.
    fail_ranking("2026-03-09", "OPENAPI00006");
    rank("2026-03-08", {"어제A", "어제B"});

    run(live_config());

    EXPECT_TRUE(events.logged("최신 검색 · 후보 랭킹 2026-03-09 / 상세 조건은 현재 API로 검증"));
    EXPECT_TRUE(events.logged("오늘 랭킹 조회 실패 · 2026-03-08 후보로 자동 재시도"));
    EXPECT_TRUE(events.logged("후보 수집 완료 · 2명"));
    EXPECT_TRUE(events.failures().empty());
    const Json stored = record();
    Json names = Json::array();
    for (const Json& cand : stored.at("candidates"))
        names.push_back(cand.at("character_name"));
    EXPECT_EQ(names, Json::array({"어제A", "어제B"}));
    ASSERT_EQ(stored.at("ranking_coverage").size(), 1u);
    // Both names are on page 1; the empty page 2 ends the walk and counts as the last page.
    EXPECT_EQ(stored.at("ranking_coverage")[0].at("last_page"), 2);
    // One failed request for the newer day, then pages 1 and 2 of the reference day. A second try
    // of the newer day would show up here.
    EXPECT_EQ(ranking_days(), (std::vector<std::string>{"2026-03-09", "2026-03-08", "2026-03-08"}));
    const Json fallback_fingerprint = stored.at("fingerprint");

    // The same search whose ranking day answers: the identity does not depend on the day collected.
    fs::remove(checkpoint());
    // The run is over, so the map can be changed without the lock. Left as it is, it would make
    // the newer day fail again.
    ranking_errors.clear();
    rank("2026-03-09", {"오늘A"});
    events.clear();
    run(live_config());
    EXPECT_FALSE(events.logged("오늘 랭킹 조회 실패 · 2026-03-08 후보로 자동 재시도"));
    // The two runs collected different days and candidates, yet count as one search, so a record
    // from either can be resumed by the other.
    EXPECT_EQ(record().at("fingerprint"), fallback_fingerprint);
}

TEST_F(RankingFallbackTest, FailedFallbackEndsTheRunWithItsOwnTextAndWritesNothing)
{
    const Json old = stored_record(config({{"min_level", 250}}), {"이전"});
    write_json(checkpoint(), old);
    const std::vector<std::string> before = record_bytes();
    // The two days fail with different codes, so the text of the ending tells which failure it
    // came from: the fallback's, not the first.
    fail_ranking("2026-03-09", "OPENAPI00006");
    fail_ranking("2026-03-08", "OPENAPI00004");

    run(live_config());

    EXPECT_TRUE(events.logged("오늘 랭킹 조회 실패 · 2026-03-08 후보로 자동 재시도"));
    EXPECT_EQ(events.failures(),
              std::vector<std::string>{"해당 이름이나 기준일의 데이터를 확인할 수 없습니다. [HTTP 400 OPENAPI00004]"});
    EXPECT_TRUE(events.completions().empty());
    // The stored record belongs to another search and must survive a run that never got its
    // candidates.
    EXPECT_EQ(record_bytes(), before);
}

// A refused key reads as the Open API's message for it, never as the client's internal marker: in the
// run's ending (the page's error notice), also when a candidate's lookup meets it, which is no
// candidate's failure but the whole run's.
TEST_F(DetailedThreadTest, RejectedKeyReadsAsItsKoreanMessage)
{
    // First half: the key is refused while the ranking is collected. The second half refuses it in
    // the middle of the evaluations.
    fail_ranking(kDay, "OPENAPI00005");
    run(config());
    EXPECT_EQ(events.failures(), std::vector<std::string>{"API Key가 유효하지 않습니다."});

    events.clear();
    fs::remove(checkpoint());
    ranking_errors.clear();
    // A refusal is remembered beyond the run that met it. Without this call the second run would
    // end before its first candidate.
    core::equipment_engine::clear_key_refusals();
    rank(kDay, {"가", "나", "다"});
    behaviour = [](const std::string& name) {
        if (name == "나")
            throw core::equipment_engine::ApiKeyInvalidError();
    };
    run(config());
    EXPECT_EQ(events.failures(), std::vector<std::string>{"API Key가 유효하지 않습니다."});
    EXPECT_TRUE(events.logs_starting("[2/3] 나 · 조회 오류").empty());
    const Json stored = record();
    EXPECT_EQ(stored.at("failed_candidates"), Json::object());
    // With one worker the order is fixed: 가 is finished, 나 meets the refusal and is listed neither
    // as completed nor as failed, and 다 is not started. A resume therefore still has both to do.
    EXPECT_EQ(stored.at("completed_names"), Json::array({"가"}));
    EXPECT_EQ(evaluated_names(), (std::vector<std::string>{"가", "나"}));
}

// The key turns invalid in the middle of a search: the search ends within the lookups already under
// way (the server's log counts them), names the key as its reason, and keeps its record; once a key is
// saved, the resumed search looks up exactly the candidates it had not got to.
TEST_F(DetailedThreadTest, KeyRefusedMidSearchEndsAtOnceAndResumesAfterAKeyIsSaved)
{
    constexpr int kCandidates = 120;
    constexpr int kWorkers = 4;
    std::vector<std::string> names;
    for (int i = 0; i < kCandidates; ++i)
        names.push_back("후보" + std::to_string(i));
    std::mutex count_lock;
    // The server answers 20 lookups and refuses the rest, so the key turns bad with about 100 of
    // the 120 candidates still open.
    int accept_left = 20; // guarded by count_lock, as the counts below
    int refused = 0;
    std::vector<std::string> asked;
    // Replaces the fixture's handler, so rank() and fail_ranking() have no effect in this test.
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "id") {
            const std::string name = request.param("character_name").value_or("");
            std::lock_guard lock(count_lock);
            asked.push_back(name);
            // Tested and counted under one lock, so exactly 20 lookups are accepted however the
            // four workers interleave.
            if (accept_left == 0) {
                ++refused;
                return ScriptedResponse::error(400, "OPENAPI00005", "Please input valid api key");
            }
            --accept_left;
            return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
        }
        Json rows = Json::array();
        if (request.endpoint == "ranking/overall" && request.param("page").value_or("1") == "1")
            for (const std::string& name : names)
                rows.push_back(ranking_row(name));
        return ScriptedResponse::json(Json{{"ranking", rows}});
    });
    // Both limits are raised together; with either left at 1 there would be no lookups running
    // side by side when the refusal comes.
    const Json cfg = config({{"scan_workers", kWorkers}, {"max_inflight", kWorkers}});

    run(cfg);

    EXPECT_EQ(events.failures(), std::vector<std::string>{"API Key가 유효하지 않습니다."});
    EXPECT_TRUE(events.completions().empty());
    {
        std::lock_guard lock(count_lock);
        EXPECT_GE(refused, 1);
        // Those in flight, and at most one more from each worker sent before the first refusal came
        // back: none after it was known.
        EXPECT_LE(refused, 2 * kWorkers) << "lookups sent after the refusal was known";
    }
    // A refused key belongs to the run, so no candidate may be logged with a lookup error.
    for (const std::string& line : events.logs())
        EXPECT_EQ(line.find("조회 오류"), std::string::npos) << line;
    const Json stored = record();
    EXPECT_EQ(stored.at("phase"), "stopped");
    EXPECT_EQ(stored.at("failed_candidates"), Json::object());
    EXPECT_EQ(stored.at("candidates").size(), std::size_t(kCandidates));
    // Lookups answered before the refusal whose candidates were still being judged are not counted.
    std::set<std::string> done;
    for (const Json& name : stored.at("completed_names"))
        done.insert(name.get<std::string>());
    // At most 20, since no more lookups were answered, and at least 16, since each of the four
    // workers may have held one answered candidate that was not judged yet.
    EXPECT_LE(done.size(), 20u);
    EXPECT_GE(done.size(), 20u - kWorkers);

    // Refused until a key is saved: a search started now sends no lookup.
    events.clear();
    Json resume = cfg;
    resume["resume_previous"] = true;
    // Only "id" requests are compared, because those are the lookups of single candidates.
    const std::size_t sent_before = server.hit_count("id");
    run(resume);
    EXPECT_EQ(events.failures(), std::vector<std::string>{"API Key가 유효하지 않습니다."});
    EXPECT_EQ(server.hit_count("id"), sent_before);
    // (A lookup answered before the refusal may have been taken from memory and judged meanwhile.)
    done.clear();
    // Read again because this short run may have finished a few more candidates; the list of what
    // is left has to start from the newest record.
    const Json refused_record = record();
    for (const Json& name : refused_record.at("completed_names"))
        done.insert(name.get<std::string>());

    // The player saves a key that works again.
    {
        std::lock_guard lock(count_lock);
        // Enough for all 120 candidates, so no further refusal can come from the counter.
        accept_left = kCandidates;
    }
    // The key text is the same as before. It is the act of saving that lifts the remembered
    // refusal, not a different value.
    dev_config::save_public_settings(kThreadKey, "normal");
    events.clear();
    {
        std::lock_guard lock(mutex);
        // Drops the names judged by the earlier runs, so the comparison below sees those of the
        // last run alone.
        evaluated.clear();
    }
    run(resume);

    // Prints the failure texts when no summary arrived, which otherwise would give no hint of the
    // cause.
    ASSERT_EQ(events.completions().size(), 1u) << ::testing::PrintToString(events.failures());
    EXPECT_EQ(events.completions()[0].at("unresolved"), 0);
    EXPECT_EQ(record().at("phase"), "done");
    // Each candidate the first run had not finished is judged once, and none it had.
    std::vector<std::string> judged = evaluated_names();
    // Four workers finish in no fixed order, so both lists are sorted first. Duplicates stay in,
    // so a candidate judged twice fails the comparison.
    std::sort(judged.begin(), judged.end());
    std::vector<std::string> rest;
    for (const std::string& name : names)
        if (!done.contains(name))
            rest.push_back(name);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(judged, rest);
}

// The newest day fails, and the reference day's walk breaks off on page 2: the stored walk is the
// reference day's, and the resume goes on in that day's ranking from page 2.
TEST_F(RankingFallbackTest, FallbackWalkBrokenOnALaterPageResumesOnItsOwnDay)
{
    // Atomic because the handler reads it on the server's side while the test changes it.
    std::atomic<bool> healed = false;
    server.set_handler([&healed](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "id")
            return ScriptedResponse::json(Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
        if (request.param("date") == "2026-03-09")
            return ScriptedResponse::error(400, "OPENAPI00006");
        // Page 1 holds 어제A. Page 2 first answers with status 200 and a body that is not valid
        // UTF-8, and with 어제B once healed. Page 3 is empty and ends the walk.
        const std::string page = request.param("page").value_or("");
        Json rows = Json::array();
        if (page == "1")
            rows = Json::array({ranking_row("어제A")});
        else if (page == "2" && !healed)
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        else if (page == "2")
            rows = Json::array({ranking_row("어제B")});
        return ScriptedResponse::json(Json{{"ranking", rows}});
    });

    run(live_config());

    // Only the number of failures is checked; the wording for a broken page is not the subject
    // here.
    ASSERT_EQ(events.failures().size(), 1u);
    const Json stored = record();
    ASSERT_EQ(stored.at("candidates").size(), 1u);
    // The coverage has to name the day that was really walked. With the newer day stored here, the
    // resume would continue at page 2 of a different ranking.
    EXPECT_EQ(stored.at("ranking_coverage").back().at("date"), "2026-03-08");

    healed = true;
    // Forgets the first run's requests, so ranking_days() below lists those of the resume alone.
    server.clear_requests();
    core::equipment_engine::clear_api_runtime_memory_cache();
    events.clear();
    Json resume = live_config();
    resume["resume_previous"] = true;
    run(resume);

    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(ranking_days(), (std::vector<std::string>{"2026-03-08", "2026-03-08"})); // pages 2 and 3
    // The list covers both runs, so 어제A, collected by the first and kept in the record, is judged
    // once in total.
    EXPECT_EQ(evaluated_names(), (std::vector<std::string>{"어제A", "어제B"}));
}

TEST_F(RankingFallbackTest, NoFallbackUnlessANewLiveSearchRanksAnotherDay)
{
    struct Case
    {
        const char* what;
        Json overrides;
        std::string failing_day;
    };
    // Each row lacks one condition of the fallback: with equal days there is no other day to turn
    // to, and in the second row the days differ but the search is not live.
    const std::vector<Case> cases = {
        {"equal days", {{"live_search", true}, {"date", "2026-03-08"}, {"ranking_date", "2026-03-08"}}, "2026-03-08"},
        {"past day", {{"live_search", false}, {"date", "2026-03-08"}, {"ranking_date", "2026-03-09"}}, "2026-03-09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        server.clear_requests();
        // Errors of the previous row would otherwise stay scripted, since fail_ranking() only
        // adds.
        ranking_errors.clear();
        fail_ranking(c.failing_day, "OPENAPI00006");
        // Gives the reference day a candidate, so a wrong fallback in the past-day row would
        // succeed and be noticed.
        rank("2026-03-08", {"어제A"});

        run(config(c.overrides));

        EXPECT_TRUE(events.logs_starting("오늘 랭킹 조회 실패").empty());
        EXPECT_EQ(events.failures(),
                  std::vector<std::string>{"게임 또는 API 경로가 올바르지 않습니다. [HTTP 400 OPENAPI00006]"});
        // Exactly one request, so the failed day is not asked a second time either.
        EXPECT_EQ(ranking_days(), std::vector<std::string>{c.failing_day});
        EXPECT_FALSE(fs::exists(checkpoint()));
    }
}

TEST_F(RankingFallbackTest, StopDuringTheCollectionTakesTheStopEndingWithoutFallback)
{
    rank("2026-03-09", {"오늘A"});
    // Stops the run from inside the server while the ranking request is waiting. The answer that
    // follows is a good one, so the ending comes from the stop and not from an error.
    on_ranking = [this](const RecordedRequest&) { current->stop(); };

    run(live_config());

    EXPECT_TRUE(events.logs_starting("오늘 랭킹 조회 실패").empty());
    ASSERT_EQ(events.completions().size(), 1u);
    EXPECT_EQ(json::dumps_compact(events.completions()[0]), kStoppedBeforeFingerprint);
    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(ranking_days(), std::vector<std::string>{"2026-03-09"});
    // The stop came before the collection was complete, so there is nothing stored to resume.
    EXPECT_FALSE(fs::exists(checkpoint()));
}

TEST_F(DetailedThreadTest, EmptyRankingDateCollectsOnTheReferenceDay)
{
    rank(kDay, {"가", "나", "다"});
    // An empty ranking day means the one in "date", where the three names are scripted.
    run(config({{"ranking_date", ""}}));

    EXPECT_TRUE(events.logged("후보 수집 완료 · 3명"));
    EXPECT_EQ(events.completions().at(0).at("candidates"), 3);
}

// --- stop ---

TEST_F(DetailedThreadTest, StopBeforeStartIsHarmlessAndEndsAtTheFirstCancellationTest)
{
    rank(kDay, {"가"});
    auto thread = make_thread(config());
    // Called twice before the start: a repeated stop is allowed, and start() must not reset it.
    thread->stop();
    thread->stop();

    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(30000)));
    // Stopping a thread that has already ended must do nothing, in particular not send a second
    // ending; the count below checks this.
    thread->stop();

    ASSERT_EQ(events.completions().size(), 1u);
    EXPECT_EQ(json::dumps_compact(events.completions()[0]), kStoppedBeforeFingerprint);
    EXPECT_FALSE(fs::exists(checkpoint()));
    EXPECT_EQ(server.hit_count("ranking/overall"), 0u);
}

TEST_F(DetailedThreadTest, StopInThePoolStoresAResumableRecordWithTheRetryEntryStillRunning)
{
    // The record holds three candidates of which two failed, so the retry takes up 가 and 나 and
    // leaves 다 out.
    const Json cfg = config({{"retry_failed", true}});
    write_json(checkpoint(), stored_record(cfg, {"가", "나", "다"},
                                           {{"failed_candidates", {{"가", "조회 오류"}, {"나", "조회 오류"}}}}));
    // One task in flight: 가 is accounted before 나 starts, and 나 ends after the stop, too late to count.
    behaviour = [this](const std::string& name) {
        if (name == "나")
            current->stop();
    };

    run(cfg);

    ASSERT_EQ(events.completions().size(), 1u);
    const Json summary = events.completions()[0];
    EXPECT_EQ(json::dumps_compact(summary),
              R"({"stopped":true,"resumable":true,"ranking_coverage":[],"retryable":true})");
    const Json stored = record();
    EXPECT_EQ(stored.at("phase"), "stopped");
    ASSERT_EQ(stored.at("retry_history").size(), 1u);
    EXPECT_EQ(stored.at("retry_history")[0].at("state"), "running");
    // The number that remains is known at a finished ending only, so a stopped retry leaves it
    // null and its state "running".
    EXPECT_TRUE(stored.at("retry_history")[0].at("remaining").is_null());
    // 나 keeps its old reason: its new judgement came after the stop and was dropped, so a later
    // retry will take it up again.
    EXPECT_EQ(stored.at("failed_candidates"), Json({{"나", "조회 오류"}}));
    EXPECT_EQ(stored.at("completed_names"), Json::array({"가"}));
    // Counts the whole stored list, not the two candidates that were retried.
    EXPECT_EQ(stored.at("counters").at("후보"), 3);
}

TEST_F(DetailedThreadTest, StopAfterThePoolDrainedStillFinishes)
{
    rank(kDay, {"가", "나"});
    // The recorder is connected directly, so this hook stops the run at the very moment the data
    // line is logged: after the last candidate, before the summary goes out.
    events.on_signal = [this](const ThreadSignals::Signal& signal) {
        if (signal.kind == "log" && signal.value.get<std::string>().starts_with("필수 데이터 누락 재조회"))
            current->stop();
    };

    run(config());

    ASSERT_EQ(events.completions().size(), 1u);
    // With every candidate judged there is nothing left to stop, so the summary has the finished
    // form and the record says "done".
    EXPECT_FALSE(events.completions()[0].contains("stopped"));
    EXPECT_EQ(events.completions()[0].at("unresolved"), 0);
    EXPECT_EQ(record().at("phase"), "done");
}

// --- the program's own evaluation and the page's queued delivery ---

TEST_F(DetailedThreadTest, RealEvaluationCountsItsRefetchesIntoTheSummary)
{
    rank(kDay, {"가"});
    server.set_default("character/basic", Json::object()); // incomplete, also when asked again
    // Built without make_thread(), so no stub is installed and the program's own evaluation runs
    // against the server.
    cfm::DetailedSearchThread thread(config(), QString::fromStdString(app_dir().string()));
    events.attach(thread);

    thread.start();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(30000)));

    ASSERT_EQ(events.completions().size(), 1u);
    const Json summary = events.completions()[0];
    // One refetch, nothing recovered, one unavailable: the empty answer came back a second time,
    // which leaves the candidate unresolved.
    EXPECT_EQ(summary.at("data_diagnostics"), Json({{"refetches", 1}, {"recovered", 0}, {"unavailable", 1}}));
    EXPECT_EQ(summary.at("stage_counts").at("_data_refetches"), 1);
    EXPECT_EQ(summary.at("unresolved"), 1);
    EXPECT_TRUE(events.logged("필수 데이터 누락 재조회 1건 · 복구 0건 · 미복구 1건"));
    // The first request and a single refetch; a loop that kept asking would show a higher number.
    EXPECT_EQ(server.hit_count("character/basic"), 2u);
    EXPECT_TRUE(fs::is_directory(app_dir() / "api_cache"));
}

// Receives on the GUI thread, as the page does.
class PageReceiver : public QObject
{
public:
    std::vector<std::string> kinds;
    Json summary;
};

TEST_F(DetailedThreadTest, SignalsReachAReceiverOnTheGuiThreadThroughQueuedDelivery)
{
    rank(kDay, {"가"});
    verdicts["가"] = evaluation("match");
    auto thread = make_thread(config());
    // Lives on the test's thread, which is the GUI thread here. The connections below name no
    // type, so signals from the running search are queued for it.
    PageReceiver page;
    using T = cfm::DetailedSearchThread;
    QObject::connect(thread.get(), &T::result_found, &page, [&page](const Json&) { page.kinds.push_back("result"); });
    QObject::connect(thread.get(), &T::progress, &page, [&page](qint64, qint64) { page.kinds.push_back("progress"); });
    QObject::connect(thread.get(), &T::completed, &page, [&page](const Json& summary) {
        page.kinds.push_back("completed");
        page.summary = summary;
    });
    QObject::connect(thread.get(), &QThread::finished, &page, [&page] { page.kinds.push_back("finished"); });

    thread->start();
    // wait() blocks this thread without running its event loop, so the queued calls pile up
    // instead of being delivered.
    ASSERT_TRUE(thread->wait(QDeadlineTimer(30000)));
    EXPECT_TRUE(page.kinds.empty()); // nothing is delivered before the GUI thread's loop runs
    QCoreApplication::processEvents();

    // Queued calls keep the order in which they were sent. The page depends on this: the result is
    // there before the summary, and "finished" is the last to arrive.
    EXPECT_EQ(page.kinds, (std::vector<std::string>{"progress", "result", "progress", "completed", "finished"}));
    EXPECT_EQ(page.summary, events.completions().at(0));
}

// --- errors ---

TEST_F(DetailedThreadTest, NonStandardExceptionOfAnEvaluationFailsOnlyThatCandidate)
{
    rank(kDay, {"가", "나", "다"});
    // Throws an int, which a handler for std::exception does not catch. An exception that escaped
    // a worker would end the whole process.
    behaviour = [](const std::string& name) {
        if (name == "나")
            throw 42;
    };

    run(config());

    EXPECT_TRUE(events.failures().empty());
    ASSERT_EQ(events.completions().size(), 1u);
    const Json summary = events.completions()[0];
    EXPECT_EQ(summary.at("errors"), 1);
    EXPECT_EQ(summary.at("unresolved"), 1);
    // The reason carries a category in front of the text, while failed_candidates in the record
    // holds the bare text.
    EXPECT_EQ(summary.at("failure_reasons").at("조회 오류 · 알 수 없는 조회 오류"), 1);
    EXPECT_TRUE(events.logged("[2/3] 나 · 조회 오류: 알 수 없는 조회 오류"));
    EXPECT_EQ(record().at("failed_candidates"), Json({{"나", "알 수 없는 조회 오류"}}));
    EXPECT_EQ(record().at("phase"), "partial");
}

// A stored entry that cannot be looked up is passed over with one line; the rest of the search goes on.
TEST_F(DetailedThreadTest, StoredCandidateWithoutANameIsPassedOver)
{
    const Json cfg = config({{"resume_previous", true}});
    Json stored = stored_record(cfg, {"가"});
    // An entry without "character_name" is damage the run has to survive, since the record comes
    // from a file.
    stored["candidates"].push_back(Json{{"world_name", "스카니아"}});
    write_json(checkpoint(), stored);

    run(cfg);

    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(evaluated_names(), std::vector<std::string>{"가"});
    EXPECT_EQ(events.logs_starting("이어하기 기록의 읽을 수 없는 항목").size(), 1u);
    EXPECT_EQ(record().at("phase"), "done");
    // The counter leaves out the unreadable entry, so one of one is done and the search can end as
    // "done" instead of "partial".
    EXPECT_EQ(record().at("counters").at("후보"), 1);
}

TEST_F(DetailedThreadTest, ConfigurationThatIsNoMapFails)
{
    // An array instead of a map: the shape is tested before any key is read, so the text speaks of
    // the format and not of a missing value.
    run(Json::array({1, 2}));
    EXPECT_EQ(events.failures(), std::vector<std::string>{"검색 설정의 형식이 올바르지 않습니다."});
}

// The run without the thread: a sink whose receivers misbehave.
class DetailedRunSinkTest : public DetailedThreadTest
{
protected:
    void run_with(const Json& cfg, const cfm::DetailedSink& sink)
    {
        // Runs on the calling thread and returns when the search is over. The new Event is not
        // set, so no stop is requested.
        cfm::run_detailed_search(cfg, app_dir(), std::make_shared<Event>(), sink, stub_factory());
    }
    cfm::DetailedSink recording_sink()
    {
        // Fills three callbacks and leaves the others empty, so a run must cope with a sink that
        // listens to some signals only.
        cfm::DetailedSink sink;
        sink.log = [this](const std::string& line) {
            // Log lines can come from worker threads, hence the lock.
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
        sink.failed = [this](const std::string& text) { failed.push_back(text); };
        sink.completed = [this](const Json& summary) { completed.push_back(summary); };
        return sink;
    }
    std::vector<std::string> lines;
    std::vector<std::string> failed;
    std::vector<Json> completed;
};

TEST_F(DetailedRunSinkTest, ErrorAfterCompletedWentOutIsOneLogLine)
{
    rank(kDay, {"가"});
    cfm::DetailedSink sink = recording_sink();
    // Records the summary before it throws, so the test can tell that the delivery took place
    // once.
    sink.completed = [this](const Json& summary) {
        completed.push_back(summary);
        throw std::runtime_error("receiver broke\nsecond line");
    };

    run_with(config(), sink);

    EXPECT_EQ(completed.size(), 1u);
    // A search has one ending. Once completed went out, a later error must not add failed to it
    // and is reduced to a log line.
    EXPECT_TRUE(failed.empty());
    // A library's English never stands alone: a Korean sentence comes first.
    EXPECT_EQ(lines.back(), "검색 종료 처리 오류 · 알 수 없는 오류가 발생했습니다. (receiver broke)");
    EXPECT_EQ(record().at("phase"), "done");
}

TEST_F(DetailedRunSinkTest, RecordRefusedByItsOwnTestInTheEndingGivesFailedWithThatText)
{
    rank(kDay, {"가"});
    verdicts["가"] = evaluation("match", {{"row", 7}}); // a row that is no map: the record's shape test refuses it
    const std::vector<std::string> before = record_bytes();

    // The search itself goes well; the error arises when the ending tries to store the record.
    run_with(config(), recording_sink());

    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(failed, std::vector<std::string>{"저장 기록 형식이 올바르지 않습니다."});
    // No record existed before, so this compares three empty strings: the refused record must not
    // leave a file behind, not even a backup.
    EXPECT_EQ(record_bytes(), before);
}

TEST_F(DetailedRunSinkTest, FailingFailedReceiverLeavesTheRunQuietly)
{
    cfm::DetailedSink sink = recording_sink();
    // Throws an int from the one callback that reports errors. There is nobody left to tell, so
    // the run has to swallow it.
    sink.failed = [](const std::string&) { throw 1; };
    run_with(config({{"api_key", ""}}), sink); // returns: nothing leaves the run
    EXPECT_TRUE(completed.empty());
}

} // namespace
} // namespace kelvarn::testing
