// The detailed search thread over a stored checkpoint: the candidates of a retry or resume, the record
// store's backups, the refusals that leave the stored record alone, the retry history and the progress
// a new search takes up by itself.

#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_thread_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"

namespace kelvarn::testing {
namespace {

// Builds prefix0 to prefix(count-1), so names_of("후보", 7) runs from 후보0 to 후보6. The names are
// distinct, which matters because a stored candidate named twice is taken only once; a count of 0
// gives an empty list.
std::vector<std::string> names_of(const std::string& prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

// Returns the keys in the order the map iterates them, not sorted, so a test can pin the order in
// which a record's fields are written as well as their presence.
std::vector<std::string> keys_of(const Json& map)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : map.items())
        out.push_back(key);
    return out;
}

TEST_F(DetailedThreadTest, RetryKeepsTheLastHundredHistoryEntriesWithItsOwnEntryLast)
{
    const Json cfg = config({{"retry_failed", true}});
    // Exactly the limit of 100 entries, numbered 0 to 99. The retry's own entry makes 101, so
    // storing must drop one from the front, and n tells which one went.
    Json history = Json::array();
    for (int i = 0; i < 100; ++i)
        history.push_back(Json{{"at", "2025-12-01T00:00:00"}, {"n", i}});
    const Json failures = {{"나", "조회 오류 · 시간 초과"}};
    write_json(
        checkpoint(),
        stored_record(cfg, {"가", "나"},
                      {{"completed_names", {"가"}}, {"failed_candidates", failures}, {"retry_history", history}}));
    // Read before the run and compared for equality with the entry's "at", so the clock must not
    // move between this line and the moment the search creates its entry.
    const std::string started_at = kelvarn::clock::local_iso_seconds();
    Json written_before_pool;
    // The hook fires while a candidate is being evaluated, so it captures what was already on disk
    // by then. Had the retry entry been written only at the end, this copy would lack it.
    behaviour = [&](const std::string&) { written_before_pool = record(); };

    run(cfg);

    EXPECT_EQ(evaluated_names(), std::vector<std::string>{"나"});
    EXPECT_TRUE(events.logged("실패 대상 재조회 · 1명 · 기존 결과 유지 (이전 조회 시점 기준)"));
    const Json kept = written_before_pool.at("retry_history");
    // An ASSERT rather than an EXPECT because the lines below index up to 99. Entry n = 0 has
    // gone, so n = 1 sits at index 0, n = 99 at index 98 and the retry's own entry at index 99.
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept[0].at("n"), 1);
    EXPECT_EQ(kept[98].at("n"), 99);
    // While the retry runs, "remaining" is null rather than 0, since the number still failing is
    // not known yet. Comparing the compact text checks the order of the keys too.
    const Json running = {{"at", started_at},
                          {"previous_failures", failures},
                          {"attempted", 1},
                          {"remaining", nullptr},
                          {"state", "running"}};
    EXPECT_EQ(json::dumps_compact(kept[99]), json::dumps_compact(running));

    ASSERT_EQ(events.completions().size(), 1u);
    // The completion summary carries the whole history of 101 entries, still starting at n = 0.
    // The limit of 100 applies to what is written to the record, as the stored size below shows.
    const Json summary_history = events.completions()[0].at("retry_history");
    ASSERT_EQ(summary_history.size(), 101u);
    EXPECT_EQ(summary_history[0].at("n"), 0);
    const Json finished = summary_history[100];
    // Finishing keeps the five keys of the running entry in place, fills in "remaining" and
    // "state", and appends "failures" last. That map is empty here because the only retried
    // candidate no longer fails.
    EXPECT_EQ(keys_of(finished),
              (std::vector<std::string>{"at", "previous_failures", "attempted", "remaining", "state", "failures"}));
    EXPECT_EQ(finished.at("state"), "finished");
    EXPECT_EQ(finished.at("remaining"), 0);
    EXPECT_EQ(finished.at("failures"), Json::object());
    const Json stored = record();
    ASSERT_EQ(stored.at("retry_history").size(), 100u);
    EXPECT_EQ(stored.at("retry_history")[99], finished);
    EXPECT_EQ(stored.at("phase"), "done");
}

TEST_F(DetailedThreadTest, RetryTakesTheCandidatesOfTheBackupThatBelongsToThisSearch)
{
    const Json cfg = config({{"retry_failed", true}});
    // The main record is readable but was made with another min_level, so it belongs to a
    // different search. Its candidate must not leak into this retry; the matching settings are
    // found only in the .bak file.
    write_json(checkpoint(), stored_record(config({{"min_level", 250}}), {"남의후보"}));
    write_json(backup(".bak"),
               stored_record(cfg, {"백업1", "백업2"},
                             {{"completed_names", {"백업1"}}, {"failed_candidates", {{"백업2", "조회 오류"}}}}));

    run(cfg);

    EXPECT_TRUE(events.logged("후보 수집 완료 · 2명"));
    EXPECT_EQ(evaluated_names(), std::vector<std::string>{"백업2"});
    // No ranking page is requested: the two candidates come from the backup alone. Of these, 백업1
    // is already completed, which leaves 백업2 as the only one to evaluate.
    EXPECT_EQ(server.hit_count("ranking/overall"), 0u);
    EXPECT_EQ(record().at("candidates").size(), 2u);
}

TEST_F(DetailedThreadTest, RetryOrResumeWithoutARecordOfThisSearchFailsAndTouchesNothing)
{
    // Files and expected text are functions so that they run inside the loop, after the data
    // directory has been wiped. Writing the files while building the table would have them deleted
    // before the search started.
    struct Case
    {
        const char* what;
        std::function<void()> files;
        std::function<std::string()> text;
    };
    const Json foreign = stored_record(config({{"min_level", 250}}), {"남의후보"});
    const std::vector<Case> cases = {
        // The record's path, after the Korean cause.
        {"no file", [] {}, [this] { return "폴더나 파일을 찾을 수 없습니다. (" + checkpoint().string() + ")"; }},
        {"foreign and damaged files",
         [&] {
             // Three ways for a file to be unusable, one in each place: a readable record of other
             // settings, text that is not JSON, and valid JSON that holds nothing but a version.
             // With files present the failure text differs from the one for a missing file.
             write_json(checkpoint(), foreign);
             test::write_file(backup(".bak"), "{not json");
             write_json(backup(".bak2"), Json{{"version", "1.0.11"}});
         },
         [] { return std::string("유효한 저장 기록과 백업을 읽을 수 없습니다."); }},
    };
    for (const char* flag : {"retry_failed", "resume_previous"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(flag) + " / " + c.what);
            events.clear();
            std::error_code ignored;
            fs::remove_all(paths::USER_DATA_DIR(), ignored);
            c.files();
            // Taken after the case has laid out its files and before the run, so the comparison
            // afterwards covers the main record and its backups byte for byte. A refused run must
            // neither rotate the backups nor rewrite a damaged file.
            const std::vector<std::string> before = record_bytes();

            // The two dates differ on purpose: the log line checked below has to name
            // ranking_date, 2026-03-09, and not date. It is logged even though the search then
            // fails before asking for a ranking page.
            run(config({{flag, true}, {"live_search", true}, {"date", "2026-03-08"}, {"ranking_date", "2026-03-09"}}));

            EXPECT_EQ(events.failures(), std::vector<std::string>{c.text()});
            EXPECT_TRUE(events.completions().empty());
            EXPECT_EQ(record_bytes(), before);
            EXPECT_TRUE(events.logged("최신 검색 · 후보 랭킹 2026-03-09 / 상세 조건은 현재 API로 검증"));
            EXPECT_TRUE(events.logs_starting("오늘 랭킹 조회 실패").empty());
            EXPECT_EQ(server.hit_count("ranking/overall"), 0u);
        }
    }
}

// Page 1 answers, page 2 stays unreadable on every try (eight tries of real backoff, on the fake
// clock): the failed ending stores the candidates of page 1 and where the walk stood, and the resume
// goes on from page 2 once the server answers.
TEST_F(DetailedThreadTest, WalkBrokenOnALaterPageIsStoredAndResumedFromThatPage)
{
    // Atomic because the handler reads it while answering requests and the test body flips it
    // between the two runs.
    std::atomic<bool> healed = false;
    server.set_handler([&healed](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "id")
            return ScriptedResponse::json(Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
        // Pages other than 1 and 2 fall through with an empty row list, which is how the walk
        // learns that the ranking is over. This is why the resumed run asks for page 3 as well.
        const std::string page = request.param("page").value_or("");
        Json rows = Json::array();
        if (page == "1")
            rows = Json::array({ranking_row("가"), ranking_row("나")});
        else if (page == "2" && !healed)
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        else if (page == "2")
            rows = Json::array({ranking_row("다")});
        return ScriptedResponse::json(Json{{"ranking", rows}});
    });
    const std::vector<std::string> before = record_bytes();

    run(config());

    ASSERT_EQ(events.failures().size(), 1u);
    EXPECT_TRUE(events.failures()[0].starts_with("서버의 랭킹 응답을 읽을 수 없습니다.")) << events.failures()[0];
    // ASSERT, because the checks below read the record: if the failed ending had stored nothing,
    // they would have no record to look into.
    ASSERT_NE(record_bytes(), before);
    const Json stored = record();
    EXPECT_EQ(stored.at("phase"), "stopped");
    Json names = Json::array();
    for (const Json& cand : stored.at("candidates"))
        names.push_back(cand.at("character_name"));
    EXPECT_EQ(names, Json::array({"가", "나"}));
    ASSERT_EQ(stored.at("ranking_coverage").size(), 1u);
    // next_page names the page that failed, not the last one that answered. Storing 1 would make
    // the resume fetch page 1 again, and storing 3 would lose 다.
    EXPECT_EQ(stored.at("ranking_coverage")[0].at("next_page"), 2);
    // Evaluation starts only once the walk is complete, so a walk that breaks leaves even the two
    // candidates already collected unchecked.
    EXPECT_TRUE(evaluated_names().empty());

    healed = true;
    // Without clearing the request list, the pages of the first run would be counted below.
    // Without clearing the in-memory API cache, the resumed run could be answered from memory
    // instead of by the server.
    server.clear_requests();
    core::equipment_engine::clear_api_runtime_memory_cache();
    events.clear();
    run(config({{"resume_previous", true}}));

    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(events.completions().size(), 1u);
    std::vector<std::string> pages;
    for (const RecordedRequest& request : server.requests())
        if (request.endpoint == "ranking/overall")
            pages.push_back(request.param("page").value_or(""));
    // Page 1 is missing here because its two candidates come from the stored record; page 2
    // delivers 다 and the empty page 3 ends the walk.
    EXPECT_EQ(pages, (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(evaluated_names(), (std::vector<std::string>{"가", "나", "다"}));
    const Json done = record();
    EXPECT_EQ(done.at("candidates").size(), 3u);
    EXPECT_FALSE(core::equipment_engine::walk_unfinished(done.at("ranking_coverage")));
}

// A proxy answers every request with its error page from the third candidate on: the search pauses
// instead of spending each candidate's tries, then ends as a failure with the reason of its kind,
// its record kept for 이어하기.
TEST_F(DetailedThreadTest, ProxyPageForEveryRequestEndsTheSearchWithItsReason)
{
    rank(kDay, {"가", "나", "다", "라", "마"});
    FakeOpenApiServer proxy;
    // The status is 200, so it is the HTML body and not the status code that makes each answer
    // unreadable.
    proxy.set_handler([](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        return ScriptedResponse::raw(200, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
    });
    const std::string proxied = proxy.base_url();
    // The switch happens during the evaluation of 나, which still counts as evaluated. 다 is
    // therefore the first candidate to meet the proxy, and the evaluated names stop at 나.
    behaviour = [&proxied](const std::string& name) {
        if (name == "나")
            point_api_at(proxied);
    };

    run(config());

    ASSERT_EQ(events.failures().size(), 1u);
    // The expected text is taken from the rule for this kind of wait, so rewording the ending
    // there does not break the test. What is pinned is the kind: unreadable here, unreachable when
    // the server is gone.
    EXPECT_EQ(events.failures()[0],
              std::string(core::equipment_engine::rule_of(core::equipment_engine::WaitKind::unreadable).ending));
    EXPECT_TRUE(events.completions().empty());
    EXPECT_EQ(record().at("phase"), "stopped");
    EXPECT_EQ(evaluated_names(), (std::vector<std::string>{"가", "나"}));
    // Only the start of the line is matched, up to the count of 10 unreadable answers in a row;
    // the rest of its wording is left open.
    bool paused = false;
    for (const std::string& line : events.logs())
        paused = paused || line.starts_with("읽을 수 없는 서버 응답이 연속 10회 발생해 전체 검색을 ");
    EXPECT_TRUE(paused);
    // The API address is pointed back at the fixture's own server because the proxy exists only
    // within this test.
    proxy.retire_handler();
    point_api_at(server.base_url());
}

// The server vanishes after two candidates and stays away past the longest wait: the search ends
// as a failure with the Korean reason, its record kept, and 이어하기 goes on from there once the
// server is back.
TEST_F(DetailedThreadTest, ServerGoneForGoodEndsTheSearchAndTheRecordResumesIt)
{
    rank(kDay, {"가", "나", "다", "라", "마"});
    const std::string away = api_base_at(closed_port());
    behaviour = [&away](const std::string& name) {
        if (name == "나")
            point_api_at(away);
    };

    run(config());

    ASSERT_EQ(events.failures().size(), 1u);
    EXPECT_EQ(events.failures()[0],
              std::string(core::equipment_engine::rule_of(core::equipment_engine::WaitKind::unreachable).ending));
    EXPECT_TRUE(events.completions().empty());
    const Json stored = record();
    EXPECT_EQ(stored.at("phase"), "stopped");
    // All five candidates are stored although only two were evaluated, so the resume needs no new
    // ranking walk to know who is left.
    EXPECT_EQ(stored.at("candidates").size(), 5u);
    EXPECT_EQ(evaluated_names(), (std::vector<std::string>{"가", "나"}));

    behaviour = nullptr;
    point_api_at(server.base_url());
    events.clear();
    run(config({{"resume_previous", true}}));

    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(events.completions().size(), 1u);
    // evaluated_names() still holds the names of the first run, since events.clear() does not
    // touch them. A count of 1 for 가 and 나 thus means the resume skipped them, and a count of 1
    // for 라 and 마 means it reached them.
    const std::vector<std::string> names = evaluated_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "가"), 1); // not checked again
    EXPECT_EQ(std::count(names.begin(), names.end(), "나"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "라"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "마"), 1);
}

TEST_F(DetailedThreadTest, RecordGoneBetweenTheTwoReadsFailsWithTheMismatchText)
{
    const Json cfg = config({{"resume_previous", true}});
    write_json(checkpoint(), stored_record(cfg, {"가"}));
    // A resume reads the record twice, first for the candidates and later for the progress.
    // Deleting the file on the log line that closes the collection makes the first read succeed
    // and the second find nothing.
    events.on_signal = [this](const ThreadSignals::Signal& signal) {
        if (signal.kind == "log" && signal.value.get<std::string>().starts_with("후보 수집 완료 · "))
            fs::remove(checkpoint());
    };

    run(cfg);

    EXPECT_EQ(events.failures(), std::vector<std::string>{std::string(cfm::RESUME_MISMATCH)});
    // Empty text for the record and both backups: the failed resume must not write a new record in
    // place of the one that vanished.
    EXPECT_EQ(record_bytes(), (std::vector<std::string>{"", "", ""}));
}

TEST_F(DetailedThreadTest, NewSearchOverItsFinishedRecordStartsAfresh)
{
    const Json cfg = config();
    // The phase "done" decides this case. The settings match and there is progress to take up, but
    // a finished record is not continued by a new search, so its results, counts and history are
    // all left behind.
    write_json(checkpoint(), stored_record(cfg, {"가", "나"},
                                           {{"phase", "done"},
                                            {"completed_names", {"가"}},
                                            {"results", Json::array({match_row("가")})},
                                            {"failure_reasons", {{"스펙 조건 불일치", 4}}},
                                            {"retry_history", Json::array({Json{{"state", "finished"}}})}}));
    rank(kDay, {"가", "나"});

    run(cfg);

    EXPECT_TRUE(events.of("result").empty());
    EXPECT_EQ(evaluated_names(), (std::vector<std::string>{"가", "나"}));
    EXPECT_EQ(events.of("progress").front(), Json::array({0, 2}));
    const Json summary = events.completions().at(0);
    EXPECT_EQ(summary.at("retry_history"), Json::array());
    // 2 is the count of this run alone, one for each candidate. Had the stored 4 been carried
    // over, the sum would be 6.
    EXPECT_EQ(summary.at("failure_reasons"), Json({{"스펙 조건 불일치", 2}}));
    EXPECT_EQ(record().at("retry_history"), Json::array());
}

TEST_F(DetailedThreadTest, NewSearchOverItsStoppedRecordContinuesWithTheCurrentCandidates)
{
    const Json cfg = config();
    // 사라짐 is completed and has a result, but the ranking set up below no longer lists it. A new
    // search keeps progress only for current candidates, so both entries must drop out and the
    // completed count becomes 1 of 2.
    write_json(checkpoint(), stored_record(cfg, {"가", "사라짐"},
                                           {{"completed_names", {"가", "사라짐"}},
                                            {"results", Json::array({match_row("가"), match_row("사라짐")})},
                                            {"counters", {{"후보", 9}, {"기본정보", 3}, {"최종", 2}, {"없는키", 1}}},
                                            {"failure_reasons", {{"스펙 조건 불일치", 4}}}}));
    rank(kDay, {"가", "나"});

    run(cfg);

    EXPECT_EQ(events.of("result"), std::vector<Json>{match_row("가")});
    EXPECT_TRUE(events.logged("이전 중단 기록 이어하기 · 완료 1/2명 · 기존 결과 1명"));
    EXPECT_EQ(evaluated_names(), std::vector<std::string>{"나"});
    EXPECT_EQ(events.of("progress").front(), Json::array({1, 2}));
    // The counters are treated differently. 후보 is set from the current candidates (2, not 9), 최종
    // follows the results that were kept (1, not 2), 기본정보 is taken over as stored (3), and an
    // unknown key is dropped.
    const Json first_counts = events.of("stage_counts").front();
    EXPECT_EQ(first_counts.at("후보"), 2);
    EXPECT_EQ(first_counts.at("기본정보"), 3);
    EXPECT_EQ(first_counts.at("최종"), 1);
    EXPECT_FALSE(first_counts.contains("없는키"));
    const Json stored = record();
    EXPECT_EQ(stored.at("completed_names"), Json::array({"가", "나"}));
    EXPECT_EQ(stored.at("results"), Json::array({match_row("가")}));
    // The stored 4 plus 1 for 나, the only candidate evaluated in this run.
    EXPECT_EQ(stored.at("failure_reasons"), Json({{"스펙 조건 불일치", 5}}));
}

TEST_F(DetailedThreadTest, StoredCandidateCountGivesWayToTheCurrentOne)
{
    const Json cfg = config({{"resume_previous", true}});
    const std::vector<std::string> names = names_of("후보", 7);
    // Every name is already completed, so nothing is evaluated and no later step can correct the
    // counter. The very first stage_counts signal must already say 7 instead of the stored 5.
    write_json(checkpoint(),
               stored_record(cfg, names, {{"completed_names", names}, {"counters", {{"후보", 5}, {"최종", 0}}}}));

    run(cfg);

    EXPECT_EQ(events.of("stage_counts").front().at("후보"), 7);
    EXPECT_EQ(events.completions().at(0).at("candidates"), 7);
    EXPECT_TRUE(evaluated_names().empty());
}

TEST_F(DetailedThreadTest, CompletionLineWritesTheCountWithThousandsSeparators)
{
    const Json cfg = config({{"resume_previous", true}});
    // 1234 is large enough to need a separator. Marking all names completed keeps the run free of
    // lookups and makes both numbers of the resume line show the same grouping.
    const std::vector<std::string> names = names_of("후보", 1234);
    write_json(checkpoint(), stored_record(cfg, names, {{"completed_names", names}}));

    run(cfg);

    EXPECT_TRUE(events.logged("후보 수집 완료 · 1,234명"));
    EXPECT_TRUE(events.logged("이전 중단 기록 이어하기 · 완료 1,234/1,234명 · 기존 결과 0명"));
    EXPECT_EQ(record().at("phase"), "done");
}

TEST_F(DetailedThreadTest, FailureCountThatIsNoWholeNumberIsPassedOverAndTheProgressKept)
{
    const Json cfg = config();
    write_json(checkpoint(),
               stored_record(cfg, {"가", "나"},
                             {{"completed_names", {"가"}},
                              {"results", Json::array({match_row("가")})},
                              {"failure_reasons", {{"스펙 조건 불일치", "x"}, {"HEXA 조건 불일치", 2}}}}));
    rank(kDay, {"가", "나"});

    run(cfg);

    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(events.of("result"), std::vector<Json>{match_row("가")});
    const Json stored = record();
    EXPECT_EQ(stored.at("phase"), "done");
    EXPECT_EQ(stored.at("completed_names"), Json::array({"가", "나"}));
    EXPECT_EQ(stored.at("results"), Json::array({match_row("가")}));
    // The unusable "x" is dropped on its own, so that reason starts from nothing and reaches 1
    // through 나, while the valid count beside it stays at 2.
    EXPECT_EQ(stored.at("failure_reasons"), Json({{"HEXA 조건 불일치", 2}, {"스펙 조건 불일치", 1}}));
}

TEST_F(DetailedThreadTest, StoredCandidateNamedTwiceIsTakenOnceWithItsFirstEntry)
{
    verdicts["가"] = evaluation("match");
    for (const char* flag : {"resume_previous", "retry_failed"}) {
        SCOPED_TRACE(flag);
        events.clear();
        {
            // The lock guards the list of evaluated names, which the search also fills. The inner
            // braces release it before the run begins.
            std::lock_guard lock(mutex);
            evaluated.clear();
        }
        const Json cfg = config({{flag, true}});
        // Indexes 0 and 2 both hold 가, and the world name changed below tells them apart. With 나
        // completed, 가 is left to evaluate, even under retry_failed and although it is not listed
        // as failed.
        Json stored = stored_record(cfg, {"가", "나", "가"}, {{"completed_names", {"나"}}});
        stored["candidates"][2]["world_name"] = "엘리시움"; // a hand-edited repeat
        write_json(checkpoint(), stored);

        run(cfg);

        EXPECT_EQ(evaluated_names(), std::vector<std::string>{"가"});
        EXPECT_EQ(events.of("result"), std::vector<Json>{match_row("가")});
        EXPECT_TRUE(events.logged("후보 수집 완료 · 2명"));
        const Json written = record();
        EXPECT_EQ(written.at("candidates"), Json::array({stored_candidate("가"), stored_candidate("나")}));
        EXPECT_EQ(written.at("results"), Json::array({match_row("가")}));
    }
}

// A hand-edited record: one candidate lost its name key, one completed entry was misspelt and one result
// repeated. Those entries are passed over with one log line; every stored result stays, listed once,
// and no character is looked up again.
TEST_F(DetailedThreadTest, DamagedRecordEntriesNeverLoseOrRepeatAStoredResult)
{
    // If 다 were looked up again it would match and yield a second result, so a repeat would show
    // in the results and not only in the evaluated names.
    verdicts["다"] = evaluation("match");
    for (const char* flag : {"resume_previous", "retry_failed"}) {
        SCOPED_TRACE(flag);
        events.clear();
        {
            std::lock_guard lock(mutex);
            evaluated.clear();
        }
        const Json cfg = config({{flag, true}});
        const Json rows = Json::array({match_row("가"), match_row("나"), match_row("다")});
        // Three entries are damaged: the candidate 나 without its name key, the completed name 다x
        // that matches no candidate, and the second copy of the result for 다. These make up the 3
        // in the log line.
        Json stored = stored_record(cfg, {"가", "나", "다", "라"},
                                    {{"completed_names", {"가", "나", "다x"}},
                                     {"results", {rows[0], rows[1], rows[2], rows[2]}},
                                     {"failed_candidates", {{"라", "조회 오류 · 시간 초과"}}}});
        Json& damaged = stored["candidates"][1];
        damaged["character_nam"] = damaged["character_name"];
        damaged.erase("character_name");
        write_json(checkpoint(), stored);

        run(cfg);

        EXPECT_TRUE(events.failures().empty());
        EXPECT_EQ(evaluated_names(), std::vector<std::string>{"라"});
        EXPECT_EQ(events.of("result"), (std::vector<Json>{rows[0], rows[1], rows[2]}));
        EXPECT_EQ(events.logs_starting("이어하기 기록의 읽을 수 없는 항목"),
                  std::vector<std::string>{"이어하기 기록의 읽을 수 없는 항목 3개를 건너뜁니다 · 저장된 결과는 그대로 둡니다"});
        const Json written = record();
        EXPECT_EQ(written.at("results"), rows);
        // 다 counts as completed because its result is stored, although its completed entry was
        // misspelt. 나 is absent since its candidate entry has no readable name, yet its result
        // stays in the list above.
        EXPECT_EQ(written.at("completed_names"), Json::array({"가", "다", "라"}));
        EXPECT_EQ(written.at("phase"), "done");
    }
}

// A hand-edited failure that is no text but a map holding a list nested as deep as a record may be: the
// retry copies the failed-candidate map into its history entry, and the records it writes must still be
// read back, or the record and both backups end up unreadable and every stored result is gone.
TEST_F(DetailedThreadTest, RetryOverADeeplyNestedStoredFailureKeepsEveryStoredResult)
{
    const Json cfg = config({{"retry_failed", true}});
    const Json rows = Json::array({match_row("가"), match_row("나")});
    std::string text = json::dumps_compact(stored_record(
        cfg, {"가", "나", "다"},
        {{"completed_names", {"가", "나"}}, {"results", rows}, {"failed_candidates", {{"다", "marker"}}}}));
    // The deepest list the reader takes at this place: the record, its map and the entry are three levels.
    const std::string nested = std::string(997, '[') + std::string(997, ']');
    // The nesting is spliced into the written text; 8 is the length of the word marker with its
    // two quotes.
    text.replace(text.find("\"marker\""), 8, "{\"sub_class_name\":" + nested + "}");
    test::write_file(checkpoint(), text);
    // Checks the setup itself: if the reader refused this file, the run below would fail for
    // another reason than the one under test.
    ASSERT_NO_THROW(core::json_records::read_record(checkpoint()));

    run(cfg);

    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(evaluated_names(), std::vector<std::string>{"다"});
    Json written;
    ASSERT_NO_THROW(written = core::json_records::read_record(checkpoint()).first);
    EXPECT_EQ(written.at("results"), rows);
    const Json& entry = written.at("retry_history").back();
    // The history entry holds the failure as one string rather than as nested JSON, so its
    // brackets add no depth to the record.
    EXPECT_EQ(entry.at("previous_failures"), Json({{"다", "{'sub_class_name': " + nested + "}"}}));

    events.clear();
    // A second run proves that the rewritten record can be taken up again, with both stored
    // results reported once more.
    run(config({{"resume_previous", true}}));

    EXPECT_TRUE(events.failures().empty());
    EXPECT_EQ(events.of("result"), (std::vector<Json>{rows[0], rows[1]}));
    EXPECT_EQ(record().at("results"), rows);
}

TEST(DetailedRetryHistory, LastEntriesShareTheEntriesThemselves)
{
    cfm::RetryHistory history;
    for (int i = 0; i < 103; ++i)
        history.push_back(std::make_shared<Json>(Json{{"n", i}}));

    const auto kept = cfm::last_entries(history);

    ASSERT_EQ(kept->size(), 100u);
    // The entries are shared pointers, so these comparisons test identity and not equal content:
    // trimming must not copy the entries. Of 103, the last 100 begin at index 3; a history below
    // the limit, such as the one of two, is kept whole.
    EXPECT_EQ(kept->front(), history[3]);
    EXPECT_EQ(kept->back(), history.back());
    EXPECT_EQ(cfm::last_entries(cfm::RetryHistory(history.begin(), history.begin() + 2))->size(), 2u);
}

} // namespace
} // namespace kelvarn::testing
