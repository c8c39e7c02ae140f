// The standalone scan driver: resume, the sequential and pool paths, log and progress thinning,
// the save cadence, the closing steps and the error exits.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/equipment_scan_support.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/json_records.h"
#include "support/file_size_limit.h"

namespace kelvarn::testing {
namespace {

using ScanDriver = ScanTest;
using Progress = std::tuple<std::string, std::int64_t, std::int64_t>;

// Starts from the normal settings and changes only what selects the fast pool path, so the
// remaining values stay the same in both kinds of test.
Json fast_cfg()
{
    Json cfg = scan_cfg();
    cfg["scan_workers"] = 40;
    cfg["max_inflight"] = 80;
    cfg["service_high_speed"] = true;
    // One start every 0.0025 seconds is 1 / 0.0025 = 400 per second, the rate the scan's header
    // line reports.
    cfg["base_interval"] = 0.0025;
    return cfg;
}

// Waits in real time, at most `seconds`, until `done` holds; for hand-offs with the server threads.
bool wait_real(const std::function<bool()>& done, double seconds = 5.0)
{
    // The deadline uses the steady clock and not thread_clock, which the tests hold still or
    // advance by hand; a wait on that one might not end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(ScanDriver, NormalSpeedWritesOneLinePerCandidate)
{
    const Json cfg = scan_cfg();
    // The first character gets a passing item, the third gets an answer without an identifier, and
    // the rest keep the default answer. This covers the three line endings checked below.
    script_equipment("이름1", {ScriptedResponse::json(scan_equipment(Json::array({scan_item(PASSING_ITEM)})))});
    script_id("이름3", ScriptedResponse::json(Json::object()));
    std::vector<Json> candidates = scan_candidates_named("이름", 10);
    ee::Checkpoint checkpoint = make_checkpoint(cfg, candidates);
    run(cfg, checkpoint);

    ASSERT_EQ(logs.size(), 10u);
    EXPECT_EQ(logs[0], "[1/10] 이름1 / 스카니아 / Lv.295  >>> 일치 1건");
    EXPECT_EQ(logs[2], "[3/10] 이름3 / 스카니아 / Lv.295  OCID 없음");
    EXPECT_EQ(logs[9], "[10/10] 이름10 / 스카니아 / Lv.295  -");
    // Ten calls come from the candidates and the eleventh from the closing steps, which repeat the
    // final count.
    ASSERT_EQ(progress.size(), 11u);
    for (std::int64_t i = 0; i < 10; ++i)
        EXPECT_EQ(progress[i], Progress("scan", i + 1, 10));
    EXPECT_EQ(progress.back(), Progress("scan", 10, 10));
    EXPECT_EQ(checkpoint.data["phase"], "partial"); // the character without an identifier is retryable
    EXPECT_EQ(stored_record(checkpoint)["phase"], "partial");
}

TEST_F(ScanDriver, HighSpeedThinsProgressAndLogWithTheClockHeld)
{
    const Json cfg = fast_cfg();
    ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("고속", 120));
    run(cfg, checkpoint);

    std::vector<Progress> expected;
    // Progress is reported at every fifth candidate, which gives 120 / 5 = 24 calls; the closing
    // call then repeats 120.
    for (std::int64_t done = 5; done <= 120; done += 5)
        expected.emplace_back("scan", done, 120);
    expected.emplace_back("scan", 120, 120);
    EXPECT_EQ(progress, expected);
    // With the clock held only the count can trigger a summary, at every 25th candidate. The next
    // one after 100 would be 125, so the end at 120 writes none.
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "\n[서비스 고속 스캔] 캐릭터 병렬 40개 / 요청 시작률 설정 약 400 req/s",
                        "[고속 조회] 25/120명 완료 / 결과 0건", "[고속 조회] 50/120명 완료 / 결과 0건",
                        "[고속 조회] 75/120명 완료 / 결과 0건", "[고속 조회] 100/120명 완료 / 결과 0건"}));
    EXPECT_EQ(foreign_callbacks, 0);
    // The fetches ran on the pool.
    for (const auto& name : thread_clock->sleepers())
        EXPECT_TRUE(name.starts_with("equip")) << name;
    EXPECT_EQ(checkpoint.completed_count(), 120u);
    EXPECT_EQ(stored_record(checkpoint)["phase"], "done");
}

TEST_F(ScanDriver, HighSpeedSummaryAlsoFollowsASecondOfQuiet)
{
    const Json cfg = fast_cfg();
    script_equipment("조용60", {ScriptedResponse::json(scan_equipment(Json::array({scan_item(PASSING_ITEM)})))});
    ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("조용", 60));
    // The tenth candidate is a progress step but not a multiple of 25, so a summary at 10 can come
    // only from the second that passes here.
    on_progress = [this](std::int64_t done) {
        if (done == 10)
            thread_clock->advance(1.0);
    };
    run(cfg, checkpoint);

    // A match writes its own line and has its own progress call.
    std::vector<std::string> match_lines;
    for (const auto& line : logs)
        if (line.ends_with("  >>> 일치 1건"))
            match_lines.push_back(line);
    ASSERT_EQ(match_lines.size(), 1u);
    // The pool does not fix the order in which candidates end, so the position is read from the
    // line itself. For "[57/60] ..." the bracket is skipped and the parse stops at the slash,
    // giving 57.
    const std::int64_t at = std::stoll(match_lines[0].substr(1));
    EXPECT_EQ(match_lines[0], "[" + std::to_string(at) + "/60] 조용60 / 스카니아 / Lv.295  >>> 일치 1건");
    // The match must be reported at its own position even when that is not a multiple of five.
    EXPECT_NE(std::find(progress.begin(), progress.end(), Progress("scan", at, 60)), progress.end());
    // The last candidate is taken by a worker only after 40 others ended, so it is never the 10th;
    // a candidate that matched writes its own line instead of the summary.
    std::vector<std::string> summaries;
    for (const auto& line : logs)
        if (line.starts_with("[고속 조회]"))
            summaries.push_back(line.substr(0, line.find("명")));
    std::vector<std::string> expected;
    // If the match lands on 25 or 50, its own line takes the place of that summary, so the number
    // is dropped from the expected list.
    for (const std::int64_t done : {10, 25, 50})
        if (done != at)
            expected.push_back("[고속 조회] " + std::to_string(done) + "/60");
    EXPECT_EQ(summaries, expected);
}

TEST_F(ScanDriver, ResumeSkipsCompletedCandidatesAndRetryFetchesRetryableOnes)
{
    struct Case
    {
        bool retry;
        const char* note;
        std::size_t fetched;
    };
    // Of the 20 candidates marked beforehand, 5 are errors. Without retry 120 - 20 = 100 are
    // fetched; with retry only 15 stay done, so 105 are.
    for (const Case c : {Case{false, "이어하기: 이미 완료된 20명은 건너뜁니다.", 100},
                         Case{true, "이어하기: 이미 완료된 15명은 건너뜁니다.", 105}}) {
        SCOPED_TRACE(c.retry);
        logs.clear();
        server.clear_requests();
        // Both cases use the same names, so requests and cached answers of the first would
        // otherwise distort the count of the second.
        reset_api_process_state();
        Json cfg = fast_cfg();
        cfg["retry_failed"] = c.retry;
        const std::vector<Json> candidates = scan_candidates_named("이어", 120);
        ee::Checkpoint checkpoint = make_checkpoint(cfg, candidates);
        for (int i = 0; i < 20; ++i)
            checkpoint.mark_completed(candidates[i], i < 5 ? "error" : "no_match", "예전 오류");
        run(cfg, checkpoint);

        ASSERT_GE(logs.size(), 2u);
        EXPECT_EQ(logs[0], c.note);
        EXPECT_TRUE(logs[1].starts_with("\n[서비스 고속 스캔]"));
        EXPECT_EQ(requests_of("id").size(), c.fetched);
        // Skipped candidates count towards the progress, so both cases end at 120 of 120 although
        // fewer were fetched.
        EXPECT_EQ(progress.back(), Progress("scan", 120, 120));
    }
}

TEST_F(ScanDriver, EveryCandidateDoneGoesStraightToTheClosingSteps)
{
    // Only the last stored status differs between the cases. A candidate without historical data
    // leaves the scan partial even though nothing is left to fetch.
    for (const char* last_status : {"no_match", "no_historical_data"}) {
        SCOPED_TRACE(last_status);
        logs.clear();
        progress.clear();
        const Json cfg = scan_cfg();
        const std::vector<Json> candidates = scan_candidates_named(last_status, 3);
        ee::Checkpoint checkpoint = make_checkpoint(cfg, candidates);
        checkpoint.mark_completed(candidates[0], "matched");
        checkpoint.mark_completed(candidates[1], "no_match");
        checkpoint.mark_completed(candidates[2], last_status);
        run(cfg, checkpoint);

        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(logs, (std::vector<std::string>{"이어하기: 이미 완료된 3명은 건너뜁니다."}));
        // The one progress call is that of the closing steps; skipped candidates get none of their
        // own.
        EXPECT_EQ(progress, (std::vector<Progress>{{"scan", 3, 3}}));
        EXPECT_EQ(stored_record(checkpoint)["phase"], std::string(last_status) == "no_match" ? "done" : "partial");
    }
}

TEST_F(ScanDriver, NormalModeSavesAfterEveryThirdOutcomeOrFiveSeconds)
{
    struct Case
    {
        const char* name;
        std::int64_t advance_at; // 0: the clock stays
        std::vector<std::size_t> stored;
    };
    // What the record file holds as each candidate's progress is reported (before its own save).
    for (const Case& c : {Case{"count", 0, {0, 0, 0, 3, 3, 3, 6}}, Case{"time", 4, {0, 0, 0, 3, 4, 4, 4}}}) {
        // In the count case the save after the third outcome is first seen at the fourth report,
        // and the save after the sixth at the seventh. In the time case the clock jump at 4 causes
        // a save that also restarts the count, so the next one is due only after 7.
        SCOPED_TRACE(c.name);
        const Json cfg = scan_cfg();
        ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named(c.name, 7));
        // Starting without a file makes the first entries 0 until the scan itself saves.
        std::filesystem::remove(checkpoint.path);
        std::vector<std::size_t> stored;
        on_progress = [&](std::int64_t done) {
            const Json record = stored_record(checkpoint);
            // The closing steps report 7 once more, so the size check keeps that extra call out of
            // the list.
            if (done <= 7 && stored.size() < 7)
                stored.push_back(record.is_null() ? 0 : record["completed"].size());
            if (done == c.advance_at)
                thread_clock->advance(5.0);
        };
        run(cfg, checkpoint);
        EXPECT_EQ(stored, c.stored);
        const Json record = stored_record(checkpoint);
        EXPECT_EQ(record["completed"].size(), 7u);
        EXPECT_EQ(record["phase"], "done");
        progress.clear();
        logs.clear();
    }
}

// A total of zero must still reach the end: no request is sent, one report of 0 of 0 is made and
// the stored phase becomes done.
TEST_F(ScanDriver, EmptyListRunsOnlyTheClosingSteps)
{
    const Json cfg = fast_cfg();
    ee::Checkpoint checkpoint = make_checkpoint(cfg, {});
    EXPECT_EQ(run(cfg, checkpoint), 0u);
    EXPECT_TRUE(checkpoint.results().empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(catalog_calls.empty());
    EXPECT_EQ(progress, (std::vector<Progress>{{"scan", 0, 0}}));
    // Two saves: the earlier copy goes to ".bak2" when the record changes.
    EXPECT_EQ(stored_record(checkpoint)["phase"], "done");
    std::ifstream older(checkpoint.path.string() + ".bak2", std::ios::binary);
    EXPECT_EQ(json::loads_strict(std::string(std::istreambuf_iterator<char>(older), {}))["phase"], "scanning");
}

TEST_F(ScanDriver, WorkersChooseThePathAndTasksInFlight)
{
    struct Case
    {
        Json workers;
        Json inflight;
        int concurrent; // the most "id" requests the server holds at once
        bool pool;
    };
    // A missing worker count, 0 and 1 all fetch one at a time outside the pool. With 4 workers an
    // in-flight limit of 2 still allows 4 requests, and with 2 workers a limit of 8 does not allow
    // more than 2.
    const std::vector<Case> cases = {
        {nullptr, nullptr, 1, false}, {0, 8, 1, false}, {1, 8, 1, false},
        {4, nullptr, 4, true},        {4, 2, 4, true},  {2, 8, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workers.dump() + " " + c.inflight.dump());
        reset_api_process_state(); // no answer of an earlier case comes from the cache
        // A new clock for each case keeps the sleeping threads recorded in an earlier case out of
        // the name check below.
        thread_clock = std::make_shared<ThreadClock>();
        clock::ScopedSource clock_for_case(thread_clock);
        std::atomic<int> now{0};
        std::atomic<int> most{0};
        std::atomic<bool> reached{false};
        on_request = [&](const RecordedRequest& request) {
            if (request.endpoint != "id")
                return;
            const int current = ++now;
            int seen = most.load();
            // Raises the recorded maximum without a lock. A failed exchange reloads the value into
            // seen, and the loop ends once another thread has stored an equal or higher one.
            while (current > seen && !most.compare_exchange_weak(seen, current)) {
            }
            // Hold the first requests until as many as the case expects are in, so a bound that is
            // too low shows as a lower count.
            if (!reached)
                reached = wait_real([&] { return most.load() >= c.concurrent; }, 2.0);
            --now;
        };
        Json cfg = scan_cfg();
        if (!c.workers.is_null())
            cfg["scan_workers"] = c.workers;
        if (!c.inflight.is_null())
            cfg["max_inflight"] = c.inflight;
        ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("경로", 8));
        run(cfg, checkpoint);
        // The hook holds references to the counters of this pass, so it has to go before they
        // leave scope.
        drop_hook();

        EXPECT_EQ(most.load(), c.concurrent);
        const auto sleepers = thread_clock->sleepers();
        // Without this check an empty list would let the loop over the thread names pass without
        // testing anything.
        ASSERT_FALSE(sleepers.empty());
        for (const auto& name : sleepers)
            EXPECT_EQ(name.starts_with("equip"), c.pool) << name;
        EXPECT_EQ(checkpoint.completed_count(), 8u);
        EXPECT_EQ(foreign_callbacks, 0);
    }
}

TEST_F(ScanDriver, ThrowingCatalogCallbackIsIgnoredAndTheSaveGoesOn)
{
    const Json cfg = scan_cfg();
    catalog_throws = true;
    ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("목록", 4));
    std::vector<std::size_t> stored;
    on_progress = [&](std::int64_t done) {
        // The count 4 is reported twice: by the fourth candidate, when the file still holds the
        // save made after the third, and by the closing steps, after the closing save.
        if (done == 4) {
            const Json record = stored_record(checkpoint);
            stored.push_back(record.is_null() ? 0 : record["completed"].size());
        }
    };
    run(cfg, checkpoint);

    EXPECT_EQ(stored, (std::vector<std::size_t>{3, 4})); // the save after the third candidate happened
    // Two calls show that the first throw did not stop the catalog from being called again.
    ASSERT_EQ(catalog_calls.size(), 2u);
    EXPECT_EQ(catalog_calls[0], (std::set<std::string>{OTHER_ITEM}));
    EXPECT_EQ(stored_record(checkpoint)["phase"], "done");
}

// The server vanishes after two candidates and stays away past the longest wait: the scan pauses,
// then ends as a whole with the Korean reason, the candidates done before it kept for a resume.
TEST_F(ScanDriver, ServerGoneForGoodEndsTheScanAsAFailure)
{
    Json cfg = scan_cfg();
    // With a single worker no other fetch is under way when the address changes, so exactly the
    // first two candidates are sure to be done.
    cfg["scan_workers"] = 1;
    ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("서버", 8));
    const std::string away = api_base_at(closed_port());
    on_progress = [&](std::int64_t done) {
        if (done == 2)
            point_api_at(away);
    };
    try {
        run(cfg, checkpoint);
        ADD_FAILURE() << "no error";
    } catch (const ee::ServerFaultError& error) {
        // The reason must be the ending text of the rule for an unreachable server, not the
        // message of a single failed request.
        EXPECT_EQ(error.what(), std::string(ee::rule_of(ee::WaitKind::unreachable).ending));
    }
    EXPECT_TRUE(checkpoint.is_completed(scan_candidate("서버1")));
    EXPECT_TRUE(checkpoint.is_completed(scan_candidate("서버2")));
    EXPECT_LT(checkpoint.completed_count(), 8u);
    // Neither closing phase may be set, as the closing steps must not run for a scan that broke
    // off.
    EXPECT_NE(checkpoint.data["phase"], "done");
    EXPECT_NE(checkpoint.data["phase"], "partial");
}

TEST_F(ScanDriver, RejectedKeyEndsTheScanAsAFailure)
{
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        reset_api_process_state();
        server.set_api_key("");
        progress.clear();
        Json cfg = scan_cfg();
        cfg["scan_workers"] = workers;
        ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("키" + std::to_string(workers), 6));
        // The key changes while the second candidate is being reported, so the scan has working
        // answers first and is refused halfway.
        on_progress = [this](std::int64_t done) {
            if (done == 2)
                server.set_api_key("another-key");
        };
        try {
            run(cfg, checkpoint);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& error) {
            EXPECT_STREQ(error.what(), "API_KEY_INVALID");
        }
        // Only the sequential path gives an exact count. In the pool other fetches are already
        // under way when the key changes, and how many of them finish is open.
        if (workers == 1) {
            EXPECT_EQ(checkpoint.completed_count(), 2u);
            // The prefix already ends in the worker count, so the first two names for one worker
            // are "키1" followed by 1 and 2.
            EXPECT_TRUE(checkpoint.is_completed(scan_candidate("키11")));
            EXPECT_TRUE(checkpoint.is_completed(scan_candidate("키12")));
        }
        EXPECT_LT(checkpoint.completed_count(), 6u);
        // A rejected key is not the fault of a candidate. None may be recorded as an error, or a
        // later resume without retry would skip it.
        EXPECT_TRUE(checkpoint.data["errors"].empty());
        const Json completed = checkpoint.completed();
        for (const auto& [key, entry] : completed.items())
            EXPECT_NE(entry["status"], "error") << key;
        // No closing save: at most the cadence's save after the third candidate of the pool path.
        const Json stored = stored_record(checkpoint);
        EXPECT_TRUE(workers == 1 ? stored.is_null() : stored.is_null() || stored["phase"] == "scanning");
        EXPECT_NE(checkpoint.data["phase"], "done");
        EXPECT_NE(checkpoint.data["phase"], "partial");
        // The closing steps would report 6 of 6, so a last count below 6 shows that they did not
        // run.
        EXPECT_TRUE(progress.empty() || std::get<1>(progress.back()) < 6);
    }
}

TEST_F(ScanDriver, StopWithTasksInFlightRaisesAfterTheyEnded)
{
    Json cfg = scan_cfg();
    cfg["scan_workers"] = 8;
    std::atomic<int> held{0};
    std::atomic<int> ended{0};
    std::atomic<bool> released{false};
    // Eight answers are held until the scan has raised: the stop breaks off the fetches in flight,
    // so the pool drains without them.
    on_request = [&](const RecordedRequest& request) {
        if (request.endpoint != "id")
            return;
        // The increment is atomic, so exactly one request sees 8 and sets the stop, at a moment
        // when all eight workers are waiting for an answer.
        if (++held == 8)
            stop->set();
        // The wait has its default limit of five seconds, so a scan that does not raise cannot
        // block the server threads for good.
        wait_real([&] { return released.load(); });
        ++ended;
    };
    ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("중지", 20));
    // The start value of -1 makes the later check fail if nothing was raised, where 0 would look
    // like a pass.
    int ended_at_raise = -1;
    try {
        run(cfg, checkpoint);
        ADD_FAILURE() << "no error";
    } catch (const CancelledError& error) {
        // This is read before the answers are released. Zero proves that the scan raised without
        // waiting for any of the held requests.
        ended_at_raise = ended.load();
        EXPECT_STREQ(error.what(), "사용자가 검색을 중지했습니다.");
    }
    released = true;
    // The server threads still use the local counters, so they must have left the hook before it
    // is dropped and the test returns.
    EXPECT_TRUE(wait_real([&] { return ended == held; })); // the server's threads leave the hook
    drop_hook();
    EXPECT_EQ(ended_at_raise, 0);
    // Twelve of the 20 candidates were still waiting; none of them may start a request after the
    // stop.
    EXPECT_EQ(held.load(), 8);
    EXPECT_EQ(requests_of("id").size(), 8u);
    EXPECT_TRUE(requests_of("character/item-equipment").empty());
    EXPECT_TRUE(checkpoint.completed_count() == 0);
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(std::filesystem::exists(checkpoint.path));
}

// A full disk cannot be made here; a file-size limit fails the same road (the temporary file).
TEST_F(ScanDriver, FailedSavesAreLoggedOncePerKindAndTheScanGoesOn)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    const Json cfg = scan_cfg();
    ee::Checkpoint checkpoint = make_checkpoint(cfg, scan_candidates_named("디스크", 12));
    checkpoint.save();
    // The bytes of this first save are the reference: a failed save must leave them untouched.
    const std::string good = kelvarn::test::read_file(checkpoint.path);
    std::vector<std::string> later;
    {
        FileSizeLimit limit(good.size() + 100); // two completion entries more do not fit
        run(cfg, checkpoint);
        // The flush and the collection happen while the limit still holds, so failures that the
        // scan itself did not log are counted as well.
        checkpoint.flush();
        later = checkpoint.take_save_failures();
    }
    EXPECT_EQ(checkpoint.completed_count(), 12u);
    EXPECT_EQ(std::get<1>(progress.back()), 12);
    // Both sources are joined before counting, so a message that was logged and then handed out
    // again would show as two.
    later.insert(later.begin(), logs.begin(), logs.end());
    std::vector<std::string> failures;
    for (const std::string& line : later)
        if (line.starts_with("이어하기 기록 저장 실패 · "))
            failures.push_back(line);
    // Twelve candidates make several saves due, and each fails for the same reason, yet only one
    // line may appear.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0],
              "이어하기 기록 저장 실패 · 파일 크기가 허용 한도를 넘었습니다. ('" + checkpoint.path.string() + "')");
    EXPECT_EQ(kelvarn::test::read_file(checkpoint.path), good);
    EXPECT_NO_THROW(kelvarn::core::json_records::read_record(checkpoint.path));

    // Once the cause is gone the record is stored again.
    checkpoint.save();
    EXPECT_EQ(stored_record(checkpoint), checkpoint.record());
}

// What a kill leaves is what the files hold at that moment: a reader beside the scan sees every
// version, and each is a whole record that resumes to exactly the matching characters, none twice.
TEST_F(ScanDriver, RecordOnDiskAtAnyMomentResumesWithNoCandidateLost)
{
    Json cfg = scan_cfg();
    cfg["scan_workers"] = 4;
    const std::vector<Json> candidates = scan_candidates_named("순간", 60);
    std::set<std::string> matching;
    // Every third candidate matches, starting with the first, which makes 20 of the 60.
    for (std::size_t i = 0; i < candidates.size(); i += 3) {
        const std::string name = candidates[i]["character_name"];
        matching.insert(name);
        script_equipment(name, {ScriptedResponse::json(scan_equipment(Json::array({scan_item(PASSING_ITEM)})))});
    }
    ee::Checkpoint checkpoint = make_checkpoint(cfg, candidates);
    checkpoint.save();
    on_progress = [this](std::int64_t) { thread_clock->advance(5.0); }; // every request is due

    std::set<std::string> seen;
    // Joined on every way out, also when the scan throws.
    std::jthread reader([&](std::stop_token finished) {
        while (!finished.stop_requested()) {
            for (const char* suffix : {"", ".bak", ".bak2"}) {
                // An empty read, as from a file that is not there yet, is no version. Equal
                // contents collapse in the set, so it holds each distinct state once.
                std::string bytes = kelvarn::test::read_file(checkpoint.path.string() + suffix);
                if (!bytes.empty())
                    seen.insert(std::move(bytes));
            }
        }
    });
    run(cfg, checkpoint);
    checkpoint.flush();
    reader.request_stop();
    // The set is filled without a lock, so the thread must have ended before the test reads it.
    reader.join();
    // The resumed scans below run with the clock left alone and without this callback.
    on_progress = nullptr;
    // Fewer than three versions would mean that the reader saw hardly any change and the checks
    // below prove little.
    ASSERT_GE(seen.size(), 3u);

    std::vector<Json> records;
    for (const std::string& bytes : seen) {
        Json record;
        ASSERT_NO_THROW(record = json::loads_strict(bytes));
        ASSERT_TRUE(checkpoint._valid_record(record));
        ASSERT_EQ(record["candidates"].size(), candidates.size());
        std::set<std::string> rows;
        for (const Json& row : record["results"]) {
            const std::string name = row["닉네임"];
            EXPECT_TRUE(rows.insert(name).second) << name;
            EXPECT_TRUE(matching.contains(name)) << name;
            // A row and its completion entry must be in the same record. A row stored without the
            // entry would be fetched again on resume and appear twice.
            EXPECT_EQ(record["completed"]["스카니아|" + name]["status"], "matched") << name;
        }
        records.push_back(std::move(record));
    }
    // The set is ordered by bytes, not by time. Sorting by the number of completed candidates puts
    // the least advanced record first and a half-finished one near the middle.
    std::sort(records.begin(), records.end(),
              [](const Json& a, const Json& b) { return a["completed"].size() < b["completed"].size(); });
    for (const Json* record : {&records.front(), &records[records.size() / 2]}) {
        SCOPED_TRACE((*record)["completed"].size());
        // The backups are removed too, so the load can only use the record written here and not a
        // newer copy.
        checkpoint.discard_files();
        std::filesystem::create_directories(checkpoint.dir);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is loaded.
        std::ofstream(checkpoint.path, std::ios::binary) << json::dumps_compact(*record);
        ee::Checkpoint again(dir.path(), cfg);
        again.load();
        run(cfg, again);
        // A multiset keeps repeated names, so a character that was added twice fails the
        // comparison; a plain set would hide it.
        std::multiset<std::string> names;
        for (const Json& row : again.results())
            names.insert(row["닉네임"].get<std::string>());
        EXPECT_EQ(names, std::multiset<std::string>(matching.begin(), matching.end()));
        EXPECT_EQ(again.completed_count(), candidates.size());
    }
}

} // namespace
} // namespace kelvarn::testing
