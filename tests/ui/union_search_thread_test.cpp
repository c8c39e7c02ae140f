// SearchThread of the union tool: whole runs against the fake Open API server, and the main-request
// choice and the in-flight window on their own.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cmath>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/search_steps.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace kelvarn::testing {
namespace {

namespace uu = ui::union_ui;

// The fake server is set to this key and config() hands it to the search, so a refused or blank
// key can only come from a test's own override.
const std::string kKey = "union-thread-key";
// The fake clock stands at the start of 2026, so this day lies in the past and its data counts as
// published.
const std::string kDay = "2025-12-30";

// The seven signals in arrival order, from any thread.
class Signals
{
public:
    // Each connection is direct, so its lambda runs at once in the thread that emits, pool tasks
    // included. Queued ones would wait for an event loop that run() does not turn while it blocks
    // in wait(). Attach before start(), or the first signals are missed.
    void attach(uu::SearchThread& thread)
    {
        using T = uu::SearchThread;
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            &thread, &T::log, &thread, [this](const QString& t) { add("log", t.toStdString()); }, direct);
        QObject::connect(
            &thread, &T::status, &thread, [this](const QString& t) { add("status", t.toStdString()); }, direct);
        QObject::connect(
            &thread, &T::candidate_total, &thread, [this](int n) { add("candidate_total", n); }, direct);
        QObject::connect(
            &thread, &T::result_found, &thread, [this](const Json& r) { add("result", r); }, direct);
        QObject::connect(
            &thread, &T::progress, &thread,
            [this](int a, int b, int c) {
                // The three numbers stay together as one entry: candidates done, candidates in
                // total, and API calls so far.
                add("progress", Json::array({a, b, c}));
            },
            direct);
        QObject::connect(
            &thread, &T::completed, &thread, [this](const Json& s) { add("completed", s); }, direct);
        QObject::connect(
            &thread, &T::failed, &thread, [this](const QString& t) { add("failed", t.toStdString()); }, direct);
    }

    // Copies the matching payloads under the lock, so a caller can walk through them while other
    // threads still add signals. The list is empty when the kind has not arrived since the last
    // clear().
    std::vector<Json> of(const std::string& kind) const
    {
        std::lock_guard lock(mutex_);
        std::vector<Json> out;
        for (const auto& [k, value] : signals_)
            if (k == kind)
                out.push_back(value);
        return out;
    }
    // Meant for the kinds that carry text, which are log, status and failed. On a number or an
    // object get<std::string>() throws, so candidate_total and result have to be read through
    // of().
    std::vector<std::string> texts(const std::string& kind) const
    {
        std::vector<std::string> out;
        for (const Json& value : of(kind))
            out.push_back(value.get<std::string>());
        return out;
    }
    // Compares whole lines, so an expected text must include its counts and punctuation exactly; a
    // partial match needs a loop over texts("log").
    bool logged(const std::string& line) const
    {
        const auto lines = texts("log");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The kinds in arrival order.
    std::vector<std::string> kinds() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& entry : signals_)
            out.push_back(entry.first);
        return out;
    }
    // Needed between runs that share this record: with two completed signals in it summary() would
    // return null. It leaves on_signal as it was set.
    void clear()
    {
        std::lock_guard lock(mutex_);
        signals_.clear();
    }
    std::function<void(const std::string& kind)> on_signal; // set before the run

private:
    // The entry is stored before on_signal is called, and the inner scope has released the mutex
    // by then. The callback can therefore sleep without holding up other emitting threads, or read
    // the record itself, which would deadlock on this non-recursive mutex if the lock were still
    // held.
    void add(const std::string& kind, Json value)
    {
        {
            std::lock_guard lock(mutex_);
            signals_.emplace_back(kind, std::move(value));
        }
        if (on_signal)
            on_signal(kind);
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Json>> signals_;
};

// Builds a ranking row with the server's field names. The defaults fit the main condition 260 히어로,
// so a test passes another name, level or world only where the difference matters. The ranking
// number is the same in each row, so rows are told apart by their other fields.
Json ranking_row(const std::string& name, int level = 260, const std::string& world = "스카니아")
{
    return Json{{"ranking", 1},         {"character_name", name},     {"world_name", world},
                {"class_name", "전사"}, {"sub_class_name", "히어로"}, {"character_level", level}};
}

// Builds one search condition. An empty world means that the ranking is asked without world_name;
// a named world is passed on as that parameter.
Json request(int level, const std::string& job, int row, const std::string& world = "")
{
    return Json{{"level", level}, {"class", job}, {"row", row}, {"world", world}};
}

// Each test gets its own clock, temporary root, server and signal record. run() ties them
// together: it builds a SearchThread from a config and conditions, attaches the record, starts the
// thread and blocks until it ends. A test then reads events for what the search announced and the
// server's request log for what it asked.
class UnionSearchTest : public ::testing::Test
{
protected:
    // The process state is cleared first because cached answers or a pause left by an earlier test
    // would change the requests counted here. Paths and the config folder then point into the
    // temporary root, so settings saved by a test land there.
    void SetUp() override
    {
        ensure_qt_app();
        reset_api_process_state();
        paths::override_root(root.path());
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", root / "config");
        server.set_api_key(kKey);
    }
    void TearDown() override
    {
        reset_api_process_state();
        kelvarn::testing::unset_env("KELVARN_CONFIG_DIR");
    }

    // Saves the speed mode with an empty key, since a run takes its key from config(). It has to
    // be called before run() to affect that run.
    static void speed(const std::string& mode) { dev_config::save_public_settings("", mode); }

    // Replaces single entries of a complete config. A null override stays in the config as a null
    // value and does not remove the entry. The default world type 일반 leaves out the special
    // worlds, so the fixture gives two candidates here and three with 전체.
    static Json config(const Json& overrides = Json::object())
    {
        Json cfg = {{"api_key", kKey}, {"world_type", "일반"}, {"date", kDay},
                    {"workers", 4},    {"max_pages", 800},     {"perfect_only", false}};
        for (const auto& [key, value] : overrides.items())
            cfg[key] = value;
        return cfg;
    }
    // The 260 히어로 condition has the highest level, which makes it the main one whose ranking is
    // walked. The fixture has no match for 240 팔라딘, so two of three is the best score.
    static Json requests()
    {
        return Json::array({request(260, "히어로", 1), request(250, "비숍", 2), request(240, "팔라딘", 3)});
    }

    // Runs one search to its end.
    void run(const Json& cfg, const Json& reqs = requests(), bool stop_first = false)
    {
        // The assignment destroys the thread of the previous run, which must have ended by then:
        // Qt does not allow a running QThread to be destroyed.
        thread = std::make_unique<uu::SearchThread>(cfg, reqs);
        events.attach(*thread);
        // A stop given before start() must not be forgotten when the thread begins; the run then
        // ends with a summary marked stopped.
        if (stop_first)
            thread->stop();
        thread->start();
        // A timeout returns from run() only, and the calling test goes on to its own checks.
        ASSERT_TRUE(thread->wait(QDeadlineTimer(60000)));
    }

    // Gives null unless exactly one completed signal arrived, so a failed run and a doubly
    // finished one both show. Tests that read many fields first assert that they got an object.
    Json summary() const
    {
        const auto all = events.of("completed");
        return all.size() == 1 ? all.front() : Json();
    }
    // Keeps the order in which the server recorded the requests. Pages fetched side by side can
    // arrive either way round, so tests compare such a pair as a set or accept both orders.
    std::vector<RecordedRequest> requests_to(const std::string& endpoint) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : server.requests())
            if (r.endpoint == endpoint)
                out.push_back(r);
        return out;
    }

    // The order of these members matters. The clock is replaced before the others are built, and
    // base needs the address of a server that already exists. Destruction runs in reverse, so the
    // thread goes first, before the record and the server it works with.
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource scoped{fake};
    test::TempDir root;
    FakeOpenApiServer server{std::filesystem::path(KELVARN_TEST_FIXTURES) / "union"};
    ScopedApiBase base{server.base_url()};
    Signals events;
    std::unique_ptr<uu::SearchThread> thread;
};

// Covers a full run over both world types: 본캐A and 본캐B come from the ordinary worlds and 에오스본캐
// from the special ones. It pins the fields of a result and of the summary, so adding or renaming
// one shows up here.
TEST_F(UnionSearchTest, ARunCollectsBothWorldTypesAndJudgesEachCandidate)
{
    run(config({{"world_type", "전체"}}));

    EXPECT_EQ(events.texts("status").front(), "본캐 후보 수집 · Lv.260 히어로");
    EXPECT_TRUE(events.logged("랭킹 후보 수집 · world_type=0 · 필터=전사-히어로"));
    EXPECT_TRUE(events.logged("랭킹 후보 수집 · world_type=1 · 필터=전사-히어로"));
    EXPECT_EQ(events.of("candidate_total"), std::vector<Json>{3});
    EXPECT_TRUE(events.logged("본캐 후보 수집 완료 · 3명"));
    EXPECT_TRUE(events.logged("후보 동시 검증 4개로 시작합니다."));

    // Checks run in parallel and results come in the order they finish, so they are looked up by
    // name and not by position.
    std::map<std::string, Json> results;
    for (const Json& result : events.of("result"))
        results[result["candidate"]["name"].get<std::string>()] = result;
    ASSERT_EQ(results.size(), 3u);
    const Json& a = results["본캐A"];
    EXPECT_EQ(a["detail"], Json::array({"1:본캐A(히어로 Lv.260)", "2:가나다(비숍 Lv.250)", "3:불일치"}));
    EXPECT_EQ(a["score"], 2);
    EXPECT_EQ(a["total"], 3);
    EXPECT_EQ(json::dumps_compact(a["candidate"]),
              json::dumps_compact(Json{{"name", "본캐A"},
                                       {"level", 260},
                                       {"class", "히어로"},
                                       {"world", "스카니아"},
                                       {"ranking", 1},
                                       {"image", "http://127.0.0.1/static/maplestory/a.png"}}));
    EXPECT_EQ(json::dumps_compact(a["matched_chars"][1]),
              json::dumps_compact(Json{{"row", 2},
                                       {"requested_level", 250},
                                       {"requested_class", "비숍"},
                                       {"name", "가나다"},
                                       {"search_level", 250},
                                       {"search_class", "비숍"},
                                       {"search_world", "스카니아"},
                                       {"image", "http://127.0.0.1/static/maplestory/ganada.png"}}));
    EXPECT_EQ(a["matched_chars"][0]["image"], "http://127.0.0.1/static/maplestory/a.png");
    // A condition without a match still has its entry, with an empty name, so the position in
    // matched_chars corresponds to the position of the condition.
    EXPECT_EQ(a["matched_chars"][2]["name"], "");
    EXPECT_EQ(a["chars"].size(), 3u); // the candidate, 가나다 and 사아자
    EXPECT_EQ(results["에오스본캐"]["detail"],
              Json::array({"1:에오스본캐(히어로 Lv.260)", "2:차카타(비숍 Lv.250)", "3:불일치"}));
    EXPECT_EQ(results["본캐B"]["detail"], Json::array({"1:본캐B(히어로 Lv.260)", "2:불일치", "3:불일치"}));
    // A failed image lookup costs 본캐B only its image: the result is still sent, and the summary
    // below reports no errors.
    EXPECT_TRUE(events.logged(
        "본캐B 본캐 이미지 조회 실패 · HTTP 400 OPENAPI00004: 해당 이름이나 기준일의 데이터를 확인할 수 없습니다."));

    // 라마바 is listed as a job no condition asks for: never looked up.
    for (const RecordedRequest& r : server.requests())
        EXPECT_NE(r.param("character_name"), std::optional<std::string>("라마바"));
    // Each world type: pages 1 and 2 side by side; page 2 ends the walk.
    const auto rankings = requests_to("ranking/overall");
    ASSERT_EQ(rankings.size(), 4u);
    std::set<std::string> special_pages;
    // Requests 0 and 1 belong to world type 0, so the second pair starts at index 2. Which page of
    // the pair comes first is open, hence the set.
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(rankings[i].param("world_type"), "1");
        EXPECT_EQ(rankings[i].param("world_name"), std::nullopt);
        special_pages.insert(rankings[i].param("page").value_or(""));
    }
    EXPECT_EQ(special_pages, (std::set<std::string>{"1", "2"}));

    EXPECT_EQ(events.of("failed").size(), 0u);
    const Json s = summary();
    ASSERT_TRUE(s.is_object());
    // api_calls must equal what the server received, so requests answered with an error count as
    // well. None of the three candidates is perfect, since the third condition stays open for all
    // of them.
    EXPECT_EQ(json::dumps_compact(s), json::dumps_compact(Json{{"candidate_total", 3},
                                                               {"perfect", 0},
                                                               {"partial", 3},
                                                               {"api_calls", std::int64_t(server.requests().size())},
                                                               {"stopped", false},
                                                               {"errors", 0},
                                                               {"unresolved", 0},
                                                               {"incomplete", false},
                                                               {"scope_limited", false}}));
    EXPECT_EQ(events.kinds().back(), "completed");
}

// A union search started while the process still waits out a 429, or the pause another search's
// server errors or unreachable server began, says so at once, and tells the page the wait's end and
// then that it is over.
TEST_F(UnionSearchTest, ASearchStartedInsideACooldownSaysSoAndReportsTheWait)
{
    namespace ee = core::equipment_engine;
    struct Case
    {
        ee::WaitKind kind;
        // The line that must come first in the log, before any about the ranking; the next field
        // is the line logged when the wait has ended.
        std::string met;
        std::string over;
    };
    const std::vector<Case> cases = {
        {ee::WaitKind::rate_limit, "진행 중인 API 호출량 제한(429) 대기로 90초 후 요청을 보냅니다.",
         "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다."},
        {ee::WaitKind::server_errors, "서버 오류로 일시 정지 중이라 90초 후 요청을 보냅니다.",
         "서버 오류 일시 정지가 끝나 요청을 다시 보냅니다."},
        {ee::WaitKind::unreachable, "서버에 연결할 수 없어 일시 정지 중이라 90초 후 요청을 보냅니다.",
         "서버 연결 불가 일시 정지가 끝나 요청을 다시 보냅니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        reset_api_process_state();
        events.clear();
        // The pause ends 90 seconds ahead on the fake clock, while the run may take only 60 real
        // seconds, so the test passes only if the wait follows the replaced clock.
        const double end = clock::monotonic() + 90.0;
        hold_process(c.kind, end);
        std::mutex mutex;
        std::vector<std::pair<qint64, ee::WaitKind>> waits;
        thread = std::make_unique<uu::SearchThread>(config(), requests());
        events.attach(*thread);
        // The shared record does not attach api_wait, so it is collected here. The connection is
        // direct, which runs the lambda outside the test's thread and makes the mutex necessary.
        QObject::connect(
            thread.get(), &uu::SearchThread::api_wait, thread.get(),
            [&](qint64 end_ms, ee::WaitKind kind) {
                std::lock_guard lock(mutex);
                waits.emplace_back(end_ms, kind);
            },
            Qt::DirectConnection);
        thread->start();
        ASSERT_TRUE(thread->wait(QDeadlineTimer(60000)));

        const std::vector<std::string> logs = events.texts("log");
        ASSERT_FALSE(logs.empty());
        EXPECT_EQ(logs.front(), c.met);
        EXPECT_TRUE(events.logged(c.over));
        // Two reports are expected: the end of the wait in milliseconds, then 0 with the same kind
        // to say it is over. An end at 1090.0 seconds would give 1090000 and then 0.
        EXPECT_EQ(waits, (std::vector<std::pair<qint64, ee::WaitKind>>{{qint64(std::llround(end * 1000.0)), c.kind},
                                                                       {0, c.kind}}));
        EXPECT_EQ(events.of("completed").size(), 1u);
        // Destroyed inside the loop because the api_wait lambda refers to the mutex and the vector
        // of this iteration.
        thread.reset();
    }
}

// With perfect_only a candidate that meets just some of the conditions is still counted as
// partial, but no result signal is sent for it. Here that is both fixture candidates.
TEST_F(UnionSearchTest, PerfectOnlyCountsPartialResultsWithoutSendingThem)
{
    run(config({{"perfect_only", true}}));
    EXPECT_TRUE(events.of("result").empty());
    EXPECT_EQ(summary()["partial"], 2);
    EXPECT_EQ(summary()["perfect"], 0);
}

// A ranking that refuses the class parameter makes the walk start again at page 1 without it, and
// the job is then tested on the rows themselves. That happens once: if the unfiltered ranking is
// refused too, the search fails with that answer.
TEST_F(UnionSearchTest, ARejectedClassFilterFallsBackOnceToTheWholeRanking)
{
    struct Case
    {
        bool whole_ranking_refused;
        std::string date; // one day each, so no answer of the other case is in the caches
    };
    for (const Case& c : {Case{false, kDay}, Case{true, "2025-12-28"}}) {
        SCOPED_TRACE(c.whole_ranking_refused);
        server.clear_requests();
        events.clear();
        // The handler takes a copy of the case because it stays installed on the server after this
        // iteration is over.
        server.set_handler([c](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
            if (r.endpoint != "ranking/overall")
                return std::nullopt;
            if (r.param("class") || c.whole_ranking_refused)
                return ScriptedResponse::error(400, "OPENAPI00004");
            Json rows = Json::array();
            // Page 1 has two rows of level 260, but the second is changed to 아란. Without the
            // server's filter only the local job test can drop it, which leaves the one candidate
            // expected below.
            if (r.param("page") == "1") {
                rows = Json::array({ranking_row("본캐B", 260, "베라"), ranking_row("일반검", 260, "베라")});
                rows[1]["sub_class_name"] = "아란";
            }
            return ScriptedResponse::json(Json{{"ranking", rows}});
        });
        run(config({{"date", c.date}}));
        EXPECT_TRUE(events.logged("직업 필터를 전체 랭킹 재필터 방식으로 전환합니다."));
        const auto rankings = requests_to("ranking/overall");
        // The first batch (pages 1 and 2) asks with the class filter, the next from page 1 without it.
        ASSERT_GE(rankings.size(), 4u);
        EXPECT_EQ(rankings[0].param("class"), "전사-히어로");
        EXPECT_EQ(rankings[1].param("class"), "전사-히어로");
        EXPECT_EQ(rankings[2].param("class"), std::nullopt);
        EXPECT_EQ(rankings[3].param("class"), std::nullopt);
        EXPECT_TRUE(rankings[2].param("page") == "1" || rankings[3].param("page") == "1");
        if (c.whole_ranking_refused) {
            // Two filtered and two unfiltered requests are the limit; a fifth would mean another
            // fallback or a retry of the refusal.
            EXPECT_EQ(rankings.size(), 4u);
            EXPECT_EQ(
                events.texts("failed"),
                std::vector<std::string>{"HTTP 400 OPENAPI00004: 해당 이름이나 기준일의 데이터를 확인할 수 없습니다."});
            EXPECT_TRUE(events.of("completed").empty());
        } else {
            EXPECT_EQ(events.of("candidate_total"), std::vector<Json>{1}); // the job is still tested locally
            EXPECT_EQ(summary()["candidate_total"], 1);
            EXPECT_TRUE(events.of("failed").empty());
        }
        thread.reset();
    }
}

// Each page brings one new name, so neither an empty page nor a repeated one ends the walk and
// only the limit of 3 does. The three made-up names are unknown to the fixture, so each check
// fails, giving 3 errors and 3 unresolved candidates.
TEST_F(UnionSearchTest, UsingUpThePageLimitMarksTheSearchIncomplete)
{
    server.set_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.endpoint != "ranking/overall")
            return std::nullopt;
        return ScriptedResponse::json(Json{{"ranking", Json::array({ranking_row("쪽" + *r.param("page"))})}});
    });
    run(config({{"max_pages", 3}}));
    EXPECT_EQ(requests_to("ranking/overall").size(), 3u);
    EXPECT_TRUE(events.logged("수집 범위 제한 · 3페이지 한도에 도달하여 전체 후보 확인을 마치지 못했습니다."));
    EXPECT_TRUE(events.logged(
        "쪽1 챔피언 조회 실패 · HTTP 400 OPENAPI00004: 해당 이름이나 기준일의 데이터를 확인할 수 없습니다."));
    EXPECT_TRUE(events.logged("조회 실패로 확인하지 못한 후보 3명 · 같은 조건으로 다시 검색해 주세요."));
    const Json s = summary();
    EXPECT_EQ(s["scope_limited"], true);
    EXPECT_EQ(s["incomplete"], true);
    EXPECT_EQ(s["errors"], 3);
    EXPECT_EQ(s["unresolved"], 3);
}

// Ranking pages by number: one row of the main condition's level on each of the first `last` pages.
std::optional<ScriptedResponse> numbered_pages(const RecordedRequest& r, int last)
{
    // Other endpoints are left to the fixture's answers. With last = 20, page 20 still has its one
    // row, while page 21 returns an empty list, which marks the end of the ranking.
    if (r.endpoint != "ranking/overall")
        return std::nullopt;
    const int page = std::stoi(r.param("page").value_or("0"));
    Json rows = Json::array();
    if (page <= last)
        rows.push_back(ranking_row("쪽" + std::to_string(page)));
    return ScriptedResponse::json(Json{{"ranking", rows}});
}

// Shows that pages are requested in parallel by making page 1 depend on the others. The total of
// 20 shows that the rows are still taken in page order up to the first empty page.
TEST_F(UnionSearchTest, TheRankingWalkFetchesPagesSideBySideInPageOrder)
{
    speed("fast");
    std::mutex mutex;
    std::condition_variable asked;
    std::set<std::string> asked_pages;
    std::atomic<bool> overlapped = false;
    server.set_handler([&](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        const std::string page = r.param("page").value_or("");
        if (r.endpoint == "ranking/overall") {
            // Page 1 is held until pages 2 and 3 are asked for too (bounded): a walk that fetches page 1
            // alone, or one page at a time, never gets there.
            std::unique_lock lock(mutex);
            asked_pages.insert(page);
            asked.notify_all();
            // wait_for releases the mutex while it waits, so the handlers of pages 2 and 3 can add
            // their numbers and wake this one. On a timeout it returns false, and the expectation
            // after the run fails.
            if (page == "1")
                overlapped = asked.wait_for(lock, std::chrono::seconds(30),
                                            [&] { return asked_pages.contains("2") && asked_pages.contains("3"); });
        }
        return numbered_pages(r, 20);
    });
    run(config({{"max_pages", 40}}));
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(events.of("candidate_total"), std::vector<Json>{20});
    // Page 21 is empty and ends the walk; the batch's later pages are asked but dropped.
    EXPECT_FALSE(summary()["scope_limited"].get<bool>());
    // The bound allows two batches of 16. Page 21 lies in the second, pages 17 to 32, so the walk
    // stops there although the limit of 40 pages would permit more.
    EXPECT_LE(requests_to("ranking/overall").size(), 16u + 16u);
}

// The server returns the same row for every page, so no page is ever empty. Without the comparison
// with earlier pages the walk would go on to the limit of 200.
TEST_F(UnionSearchTest, ARankingThatRepeatsItsRowsEndsAtTheFirstRepeat)
{
    speed("normal"); // two pages side by side
    server.set_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.endpoint != "ranking/overall")
            return std::nullopt;
        return ScriptedResponse::json(Json{{"ranking", Json::array({ranking_row("반복")})}});
    });
    run(config({{"max_pages", 200}}));
    EXPECT_LE(requests_to("ranking/overall").size(), 2u); // the batch of pages 1 and 2
    EXPECT_TRUE(events.logged("랭킹 2p · 앞 페이지와 같은 순위만 있어 이 랭킹의 수집을 마칩니다."));
    EXPECT_EQ(events.of("candidate_total"), std::vector<Json>{1});
    // The repeat counts as the regular end of the ranking, not as a limit that cut the collection
    // short.
    EXPECT_FALSE(summary()["scope_limited"].get<bool>());
}

// The answer has status 200 but a byte that is not valid UTF-8, so it is the parsing that fails
// and not the request. Nothing was collected before page 1, so the search can only fail.
TEST_F(UnionSearchTest, AnUnreadableRankingPageIsAskedAgainThenFailsInKorean)
{
    server.set_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.endpoint != "ranking/overall")
            return std::nullopt;
        if (r.param("page") != "1")
            return ScriptedResponse::json(Json{{"ranking", Json::array()}});
        return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
    });
    run(config());
    const auto failed = events.texts("failed");
    ASSERT_EQ(failed.size(), 1u);
    // Only the start is compared, because the parser's own message continues with details after
    // this text.
    EXPECT_TRUE(failed[0].starts_with("서버의 랭킹 응답을 읽을 수 없습니다.\nInvalid UTF-8 data")) << failed[0];
    // Page 2 is fetched alongside and answers with an empty list, so the tries are counted for
    // page 1 alone. Adding the comparison adds 1 for each match.
    std::size_t first_page = 0;
    for (const RecordedRequest& request : requests_to("ranking/overall"))
        first_page += request.param("page") == "1";
    EXPECT_EQ(first_page, 6u); // the union tool's six tries
    // Each retry names the page and the ranking it asks again.
    EXPECT_TRUE(events.logged("랭킹 1p(일반 월드) 응답을 읽지 못했습니다: 1.0초 후 재시도"));
}

// A proxy's page for every character request is a broken server as a whole: the search pauses instead
// of failing candidate by candidate, and ends with the unreadable server's reason once that has lasted
// past the longest wait.
TEST_F(UnionSearchTest, AProxyPageForEveryCharacterRequestPausesThenEndsWithTheServersReason)
{
    server.set_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.endpoint == "ranking/overall") {
            // The ranking itself stays healthy and gives 40 candidates on page 1, so the trouble
            // begins with the character requests.
            Json rows = Json::array();
            if (r.param("page") == "1")
                for (int i = 0; i < 40; ++i)
                    rows.push_back(ranking_row("후보" + std::to_string(i)));
            return ScriptedResponse::json(Json{{"ranking", rows}});
        }
        // The status is 200 although the body is an error page in HTML, so the client can
        // recognise the trouble only by failing to read the body.
        return ScriptedResponse::raw(200, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
    });
    run(config());
    EXPECT_EQ(events.texts("failed"),
              std::vector<std::string>{
                  std::string(core::equipment_engine::rule_of(core::equipment_engine::WaitKind::unreadable).ending)});
    bool paused = false;
    for (const std::string& line : events.texts("log"))
        paused = paused || line.starts_with("읽을 수 없는 서버 응답이 연속 ");
    EXPECT_TRUE(paused);
    // Far fewer than every candidate's tries: the pauses hold them.
    std::size_t asked = 0;
    for (const RecordedRequest& request : server.requests())
        asked += request.endpoint != "ranking/overall";
    // Six tries for each of 40 candidates would make at least 240 requests; the bound is half of
    // that, 120.
    EXPECT_LT(asked, 40u * 6u / 2u) << asked;
}

// A page that stays unreadable after rows were taken: the candidates so far are still checked, and the
// summary says where the collection stopped, whether the bad page follows a healthy one of the same
// ranking or opens the second world type.
TEST_F(UnionSearchTest, AnUnreadableLaterPageKeepsTheCandidatesCollectedBeforeIt)
{
    struct Case
    {
        std::string title;
        // World type and page of the one answer that cannot be read. They are kept as text to
        // compare with the request parameters and are turned into numbers for the summary check.
        std::string unread_world_type;
        std::string unread_page;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"page 2 after a healthy page 1", "0", "2",
         "랭킹 2p(일반 월드)를 읽지 못해 후보 수집을 멈춥니다 · 앞서 모은 후보 2명은 그대로 확인합니다. (서버의 "
         "랭킹 응답을 읽을 수 없습니다.)"},
        {"page 1 of the second world type", "1", "1",
         "랭킹 1p(에오스·핼리오스)를 읽지 못해 후보 수집을 멈춥니다 · 앞서 모은 후보 2명은 그대로 확인합니다. "
         "(서버의 랭킹 응답을 읽을 수 없습니다.)"},
    };
    // The mode fixes how many pages are asked side by side, which the first case needs: its
    // healthy page 1 and unreadable page 2 are in the same batch.
    speed("normal"); // pages 1 and 2 side by side
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        reset_api_process_state(); // no answer of the case before from memory
        server.clear_requests();
        events.clear();
        server.set_handler([c](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
            if (r.endpoint != "ranking/overall")
                return std::nullopt;
            const std::string world_type = r.param("world_type").value_or("");
            const std::string page = r.param("page").value_or("");
            if (world_type == c.unread_world_type && page == c.unread_page)
                return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
            Json rows = Json::array();
            // Only page 1 of world type 0 has rows. In the second case that ranking ends normally
            // at its empty page 2, and the walk reaches world type 1 with two candidates in hand.
            if (world_type == "0" && page == "1")
                rows = Json::array({ranking_row("본캐A"), ranking_row("본캐B", 260, "베라")});
            return ScriptedResponse::json(Json{{"ranking", rows}});
        });
        run(config({{"world_type", "전체"}}));

        // front() is evaluated only when the expectation fails, and then the list has an entry, so
        // the empty list of a passing run is not touched.
        EXPECT_TRUE(events.of("failed").empty()) << events.texts("failed").front();
        EXPECT_TRUE(events.logged(c.line));
        EXPECT_EQ(events.of("candidate_total"), std::vector<Json>{2});
        std::set<std::string> checked;
        for (const Json& result : events.of("result"))
            checked.insert(result["candidate"]["name"].get<std::string>());
        EXPECT_EQ(checked, (std::set<std::string>{"본캐A", "본캐B"}));
        const Json s = summary();
        ASSERT_TRUE(s.is_object());
        EXPECT_EQ(s["candidate_total"], 2);
        EXPECT_EQ(s["partial"], 2);
        // The search is incomplete because a page is missing, yet it was neither stopped nor cut
        // by the page limit, so the other two flags stay false.
        EXPECT_EQ(s["incomplete"], true);
        EXPECT_EQ(s["scope_limited"], false);
        EXPECT_EQ(s["stopped"], false);
        EXPECT_EQ(s["unread_page"], std::stoi(c.unread_page));
        EXPECT_EQ(s["unread_world_type"], std::stoi(c.unread_world_type));
        // The bad page was asked the client's six times, and no world type after it at all.
        std::size_t bad_page_tries = 0;
        for (const RecordedRequest& r : requests_to("ranking/overall")) {
            bad_page_tries += r.param("world_type") == c.unread_world_type && r.param("page") == c.unread_page;
            // The values are single digits, so comparing them as text gives the numeric order. In
            // the first case this forbids world type 1; in the second it allows both.
            EXPECT_LE(r.param("world_type").value_or(""), c.unread_world_type);
        }
        EXPECT_EQ(bad_page_tries, 6u);
        thread.reset();
    }
}

// The number of workers is the configured one, capped by the speed mode and never below one. The
// cap changes only how many checks run at once, so each case ends with the same two partial
// results.
TEST_F(UnionSearchTest, TheSpeedModeCapsTheConcurrentChecks)
{
    struct Case
    {
        std::string mode;
        int workers;
        std::string line;
    };
    // Normal mode turns 20 into 4 and fast mode 48 into 20, and the log then names both numbers. A
    // setting of 0 is raised to 1, and 4 in normal mode already fits, so these two get the plain
    // line.
    const std::vector<Case> cases = {
        {"normal", 20, "선택한 검색 모드에 따라 후보 동시 검증을 4개로 제한합니다. (설정값 20)"},
        {"fast", 48, "선택한 검색 모드에 따라 후보 동시 검증을 20개로 제한합니다. (설정값 48)"},
        {"fast", 0, "후보 동시 검증 1개로 시작합니다."},
        {"normal", 4, "후보 동시 검증 4개로 시작합니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        events.clear();
        speed(c.mode);
        run(config({{"workers", c.workers}}));
        EXPECT_TRUE(events.logged(c.line));
        EXPECT_EQ(summary()["partial"], 2);
        thread.reset();
    }
}

// 본캐A has no match for its third condition, and the champion that could not be read might have
// been one. A verdict of 2 of 3 would be a guess, so no result is sent and the candidate counts as
// unresolved.
TEST_F(UnionSearchTest, AFailedChampionWithAConditionOpenWithholdsTheVerdict)
{
    server.set_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.endpoint == "character/basic" && r.param("ocid") == "ocid-saaja")
            return ScriptedResponse::error(400, "OPENAPI00004");
        return std::nullopt;
    });
    run(config());
    EXPECT_TRUE(events.logged("본캐A → 사아자 기본정보 조회 실패 · HTTP 400 OPENAPI00004: 해당 이름이나 기준일의 "
                              "데이터를 확인할 수 없습니다."));
    EXPECT_TRUE(events.logged("본캐A 판정 보류 · 기본정보 미확인 1명"));
    EXPECT_EQ(events.of("result").size(), 1u); // 본캐B only
    const Json s = summary();
    EXPECT_EQ(s["errors"], 1);
    EXPECT_EQ(s["unresolved"], 1);
    EXPECT_EQ(s["incomplete"], true);
}

// The server vanishes once it has answered the ranking and stays away past the longest wait: the
// search ends as a failure with the Korean reason, not as a finished search with every check failed.
TEST_F(UnionSearchTest, AServerGoneForGoodEndsTheSearchAsAFailure)
{
    const std::string away = api_base_at(closed_port());
    server.set_handler([away](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        // The switch happens while the ranking request is being answered. Returning nullopt still
        // lets the fixture answer it, so the candidates are collected before the server is gone.
        if (r.endpoint == "ranking/overall")
            point_api_at(away); // every later request finds the port closed
        return std::nullopt;
    });
    run(config());
    EXPECT_EQ(events.texts("failed"),
              std::vector<std::string>{std::string(ee::rule_of(ee::WaitKind::unreachable).ending)});
    EXPECT_TRUE(events.of("completed").empty());
    EXPECT_TRUE(events.logged("본캐 후보 수집 완료 · 2명"));
}

TEST_F(UnionSearchTest, ACheckThatFailsInTheMatchingIsLoggedAndCounted)
{
    // The second condition lacks its class entry. The first has the higher level and is complete,
    // so the ranking walk succeeds and the error appears only when a candidate is matched.
    Json reqs = Json::array({request(260, "히어로", 1), Json{{"level", 230}, {"row", 2}, {"world", ""}}});
    run(config(), reqs);
    EXPECT_TRUE(events.logged("후보 검증 오류 · 유니온 조건에 class 항목이 없습니다."));
    EXPECT_TRUE(events.of("failed").empty());
    const Json s = summary();
    // One candidate runs into the broken condition and is counted as an error; the other still
    // gets its result, so one failing check does not end the search.
    EXPECT_EQ(s["errors"], 1);
    EXPECT_EQ(s["partial"], 1);
}

// Every lookup succeeds for 12 made-up candidates without champions. Each meets only the main
// condition itself, so all 12 are partial and the signals depend on nothing but the count.
TEST_F(UnionSearchTest, ProgressAndStatusAreThrottled)
{
    speed("fast");
    server.set_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        const std::string name = r.param("character_name").value_or("");
        if (r.endpoint == "ranking/overall") {
            Json rows = Json::array();
            // The page test is part of the loop condition, so any page but the first returns no
            // rows and the walk ends there.
            for (int i = 1; r.param("page") == "1" && i <= 12; ++i)
                rows.push_back(ranking_row("후보" + std::to_string(i)));
            return ScriptedResponse::json(Json{{"ranking", rows}});
        }
        if (r.endpoint == "id")
            return ScriptedResponse::json(Json{{"ocid", "o-" + name}});
        if (r.endpoint == "user/union-champion")
            return ScriptedResponse::json(Json{{"union_champion", Json::array()}});
        if (r.endpoint == "character/basic")
            return ScriptedResponse::json(Json{{"character_name", "x"},
                                               {"character_level", 260},
                                               {"character_class", "히어로"},
                                               {"world_name", "스카니아"},
                                               {"character_image", "img"}});
        return std::nullopt;
    });
    run(config({{"workers", 1}}));
    std::vector<int> done;
    for (const Json& p : events.of("progress")) {
        done.push_back(p[0].get<int>());
        EXPECT_EQ(p[1], 12);
    }
    // Progress is sent for the first candidate, for each third one and for the last. The 12 is
    // both a multiple of three and the end, and it must appear only once.
    EXPECT_EQ(done, (std::vector<int>{1, 3, 6, 9, 12}));

    const std::regex verification("후보 검증 (\\d+)/12 · API (\\d+)회");
    std::vector<int> status_done;
    for (const std::string& line : events.texts("status")) {
        std::smatch m;
        if (std::regex_match(line, m, verification))
            status_done.push_back(std::stoi(m[1]));
    }
    // The status line follows a coarser step: each fifth candidate, and the last one although 12
    // is not a multiple of five. The pattern skips status lines from the collection phase.
    EXPECT_EQ(status_done, (std::vector<int>{5, 10, 12}));
    // The last progress signal must already carry the final number of API calls, so the page does
    // not show one that differs from the summary.
    EXPECT_EQ(events.of("progress").back()[2], summary()["api_calls"]);
    EXPECT_EQ(summary()["perfect"], 0);
    EXPECT_EQ(summary()["partial"], 12);
}

TEST_F(UnionSearchTest, AStopWhileVerifyingEndsAfterThePoolIsJoined)
{
    // A stop ends the exchanges in flight at once, so the task kept busy past the stop is one inside
    // its own log line: every champion lookup fails, and the first task to report it stops the run.
    std::atomic<int> active{0};
    std::atomic<bool> stopped{false};
    server.set_handler([&](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.endpoint != "user/union-champion")
            return std::nullopt;
        return ScriptedResponse::error(400, "OPENAPI00004");
    });
    int active_at_end = -1;
    events.on_signal = [&](const std::string& kind) {
        // The run's own thread logs too, and stopping there would not show a busy task, so only
        // lines from other threads count. exchange(true) lets just the first of them through, even
        // when several tasks fail at the same moment.
        if (kind == "log" && QThread::currentThread() != thread.get() && !stopped.exchange(true)) {
            ++active;
            thread->stop();
            // Longer than one poll of the run's wait for its tasks.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            --active;
        }
        // If completed were sent before the pool was joined, the sleeping task would still be
        // counted and active_at_end would be 1. The initial -1 would show that the signal never
        // came.
        if (kind == "completed")
            active_at_end = active.load();
    };
    run(config({{"world_type", "전체"}}));
    EXPECT_TRUE(events.of("result").empty());
    ASSERT_EQ(events.of("completed").size(), 1u);
    EXPECT_EQ(summary()["stopped"], true);
    EXPECT_EQ(summary()["incomplete"], true);
    EXPECT_EQ(active_at_end, 0);
    EXPECT_TRUE(events.of("failed").empty());
}

TEST_F(UnionSearchTest, AStopEndsAnswersStillTrickling)
{
    // Each champion answer would take well over a minute, a byte every 20 ms.
    const auto sending = std::make_shared<Event>();
    // By value: a request the stop broke off can still reach the server after this test has ended.
    server.set_handler([sending](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.endpoint != "user/union-champion")
            return std::nullopt;
        // 4000 bytes at one byte every 0.02 seconds take 80 seconds, longer than the 60 the test
        // waits. The thread can therefore end in time only if the stop breaks off the transfer.
        auto answer = ScriptedResponse::trickle(std::string(4000, ' '), 1, 0.02);
        answer.sending = sending;
        return answer;
    });
    // Waits until an answer is being sent, so the stop meets a transfer in progress. By then the
    // search has been started, so thread has been assigned before this lambda uses it.
    std::thread stopper([&] {
        if (sending->wait(60.0))
            thread->stop();
    });
    thread = std::make_unique<uu::SearchThread>(config(), requests());
    events.attach(*thread);
    thread->start();
    const bool ended = thread->wait(QDeadlineTimer(60000));
    sending->set(); // a stopper still waiting leaves
    // The join comes before the assertion because a failing ASSERT_TRUE returns at once, and
    // destroying a std::thread that is still joinable terminates the program.
    stopper.join();
    ASSERT_TRUE(ended) << "the stop did not reach the transfers in flight";
    EXPECT_EQ(summary()["stopped"], true);
    EXPECT_TRUE(events.of("result").empty());
    EXPECT_TRUE(events.of("failed").empty());
}

// The key turns invalid in the middle of the checks: the search ends within the requests already under
// way (the server's log counts them) and names the key, instead of failing every remaining check with
// it; a search after a key is saved checks every candidate again.
TEST_F(UnionSearchTest, KeyRefusedMidSearchEndsTheSearchAndNamesTheKey)
{
    constexpr int kCandidates = 60;
    constexpr int kWorkers = 4;
    std::mutex count_lock;
    // Ranking requests are answered before this counter is reached, so it covers the character
    // lookups alone. With 60 candidates to look up, 30 accepted requests always run out in the
    // middle of the checks.
    int accept_left = 30; // guarded by count_lock, as the count below
    int refused = 0;
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "ranking/overall") {
            Json rows = Json::array();
            const std::string page = request.param("page").value_or("");
            if (page == "1")
                for (int i = 0; i < kCandidates; ++i)
                    rows.push_back(ranking_row("후보" + std::to_string(i)));
            else if (page == "2")
                rows.push_back(ranking_row("저레벨", 255));
            return ScriptedResponse::json(Json{{"ranking", rows}});
        }
        std::lock_guard lock(count_lock);
        if (accept_left == 0) {
            ++refused;
            return ScriptedResponse::error(400, "OPENAPI00005", "Please input valid api key");
        }
        --accept_left;
        const std::string ocid = request.param("ocid").value_or("");
        if (request.endpoint == "id")
            return ScriptedResponse::json(Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
        if (request.endpoint == "user/union-champion")
            return ScriptedResponse::json(Json{{"date", kDay + "T00:00+09:00"}, {"union_champion", Json::array()}});
        // The id answer builds ocid- plus the name, and substr(5) removes that prefix again:
        // ocid-후보7 gives back 후보7. This is reached only for lookups that carry such an ocid.
        return ScriptedResponse::json(Json{{"character_name", ocid.substr(5)},
                                           {"world_name", "스카니아"},
                                           {"character_class", "히어로"},
                                           {"character_level", 260},
                                           {"character_image", ""}});
    });

    run(config({{"workers", kWorkers}}));

    EXPECT_EQ(events.texts("failed"), std::vector<std::string>{"API Key가 유효하지 않습니다."});
    EXPECT_TRUE(events.of("completed").empty());
    {
        std::lock_guard lock(count_lock);
        EXPECT_GE(refused, 1);
        // Those in flight, and at most one more from each worker sent before the first refusal came
        // back: none after it was known.
        EXPECT_LE(refused, 2 * kWorkers) << "requests sent after the refusal was known";
    }
    // The refusal concerns the key and not a candidate, so no candidate may be reported as a
    // failed lookup.
    for (const std::string& line : events.texts("log"))
        EXPECT_EQ(line.find("조회 실패 · "), std::string::npos) << line;

    // Refused until a key is saved; then every candidate is checked.
    server.clear_requests();
    events.clear();
    run(config({{"workers", kWorkers}}));
    EXPECT_EQ(events.texts("failed"), std::vector<std::string>{"API Key가 유효하지 않습니다."});
    // The refusal is remembered across runs in this process, so the second search fails with the
    // same message before it sends even a ranking request.
    EXPECT_EQ(server.request_count(), 0u);

    {
        std::lock_guard lock(count_lock);
        accept_left = 100000;
    }
    // Saving a key lifts the remembered refusal, even though its text is the same as before. The
    // server must be accepting requests again by then, which is why the counter is raised first.
    dev_config::save_public_settings(kKey, "normal");
    events.clear();
    run(config({{"workers", kWorkers}}));
    ASSERT_EQ(events.of("completed").size(), 1u) << ::testing::PrintToString(events.texts("failed"));
    EXPECT_EQ(summary()["candidate_total"], kCandidates);
    EXPECT_EQ(summary()["errors"], 0);
    EXPECT_EQ(events.of("result").size(), std::size_t(kCandidates));
}

// Runs that end before any candidate is checked take one of two ways: a completed summary with
// zero candidates, or a failure with its reason. The expected way depends on whether failure is
// empty.
TEST_F(UnionSearchTest, EndingsWithoutCandidates)
{
    struct Case
    {
        std::string title;
        Json cfg;
        bool stop_first;
        Json reqs;
        std::string failure; // empty: a completed summary
    };
    const std::vector<Case> cases = {
        {"stopped before the start", config(), true, requests(), ""},
        {"empty ranking", config({{"date", "2025-12-29"}}), false, requests(), ""},
        {"refused key", config({{"api_key", "other-key"}}), false, requests(), "API Key가 유효하지 않습니다."},
        {"blank key", config({{"api_key", nullptr}}), false, requests(),
         "NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요."},
        {"day before the ranking history", config({{"date", "2023-01-01"}}), false, requests(),
         "종합 랭킹은 최근 2년만 조회할 수 있어요. 2024-01-01 이후 날짜를 선택하세요."},
        {"no conditions", config(), false, Json::array(), "검색 조건이 없습니다."},
    };
    server.set_default("ranking/overall", Json{{"ranking", Json::array()}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        events.clear();
        run(c.cfg, c.reqs, c.stop_first);
        const auto kinds = events.kinds();
        // Exactly one ending signal is allowed per run: none would leave the page waiting, and two
        // would report the same search twice.
        EXPECT_EQ(
            std::count(kinds.begin(), kinds.end(), "completed") + std::count(kinds.begin(), kinds.end(), "failed"), 1);
        if (!c.failure.empty()) {
            EXPECT_EQ(events.texts("failed"), std::vector<std::string>{c.failure});
            continue;
        }
        const Json s = summary();
        EXPECT_EQ(s["candidate_total"], 0);
        EXPECT_EQ(s["stopped"], c.stop_first);
        // An empty ranking that was read to its end is a complete answer, so only the stopped run
        // is marked incomplete.
        EXPECT_EQ(s["incomplete"], c.stop_first);
        EXPECT_EQ(events.of("candidate_total"), std::vector<Json>{0});
        EXPECT_TRUE(events.logged("본캐 후보 수집 완료 · 0명"));
        // With nothing to check no workers are started, so the line that announces them must be
        // absent.
        for (const std::string& line : events.texts("log"))
            EXPECT_FALSE(line.starts_with("후보 동시 검증"));
        thread.reset();
    }
}

// The world of the main condition narrows the walk: although 전체 covers both world types, 에오스
// belongs to type 1, so type 0 is not asked and world_name is sent with each page.
TEST_F(UnionSearchTest, AMainRequestInAnEosWorldWalksOnlyTheSpecialWorlds)
{
    server.set_default("ranking/overall", Json{{"ranking", Json::array()}});
    Json reqs = Json::array({request(260, "히어로", 1, "에오스"), request(250, "비숍", 2, "에오스")});
    run(config({{"world_type", "전체"}}), reqs);
    const auto rankings = requests_to("ranking/overall");
    ASSERT_EQ(rankings.size(), 2u); // pages 1 and 2 side by side; the empty page 1 ends the walk
    for (const RecordedRequest& r : rankings) {
        EXPECT_EQ(r.param("world_type"), "1");
        EXPECT_EQ(r.param("world_name"), "에오스");
        EXPECT_EQ(r.param("date"), kDay);
    }
}

TEST(UnionSearchSteps, MainRequestIndex)
{
    struct Case
    {
        Json reqs;
        std::size_t expected;
    };
    // The highest level wins, and among equal levels the lowest row. The answer is the position in
    // the array and not the row: in the last case the 260 condition has row 6 but index 2.
    const std::vector<Case> cases = {
        {Json::array({request(250, "비숍", 3), request(250, "히어로", 1)}), 1},
        {Json::array({request(250, "비숍", 1), request(250, "히어로", 3)}), 0},
        {Json::array({request(200, "비숍", 1), request(210, "히어로", 2), request(260, "아란", 6)}), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uu::main_request_index(c.reqs), c.expected) << c.reqs.dump();
    EXPECT_THROW(uu::main_request_index(Json::array()), InputError);
}

// Checks that the window submits at most max_inflight candidates, continues where it left off once
// room is made, and submits nothing after a stop.
TEST(UnionSearchSteps, FillInflightKeepsTheWindowBounded)
{
    struct Case
    {
        int candidates;
        std::size_t max_inflight;
        bool stopped;
        std::size_t submitted;
    };
    // The second case traces as follows: 4 of 10 are submitted at first, none by the next call,
    // then 4 more after the clear, 8 in total. In the first case 3 candidates do not fill a window
    // of 4.
    const std::vector<Case> cases = {{3, 4, false, 3}, {10, 4, false, 4}, {0, 4, false, 0}, {10, 2, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.candidates) + "/" + std::to_string(c.max_inflight));
        Json candidates = Json::array();
        for (int i = 0; i < c.candidates; ++i)
            candidates.push_back(Json{{"name", "c" + std::to_string(i)}});
        auto stop = std::make_shared<Event>();
        if (c.stopped)
            stop->set();
        Event release;
        std::mutex mutex;
        std::vector<std::string> seen;
        {
            // Two threads serve windows of up to four, so some tasks are still queued while the
            // count is checked; they count as in flight too. The pool is in an inner scope, so it
            // is gone before seen is read without the lock.
            pool::ThreadPool ex(2, "fill_test");
            uu::InflightWindow window(candidates, ex, c.max_inflight, stop, [&](const Json& cand) {
                // Holds the tasks back so that none can finish while the window's size is checked.
                // The wait is bounded, so a failed test does not block the pool for good.
                release.wait(10);
                std::lock_guard lock(mutex);
                seen.push_back(cand["name"].get<std::string>());
                return std::optional<Json>(cand);
            });
            window.fill_inflight();
            EXPECT_EQ(window.inflight.size(), c.submitted);
            window.fill_inflight(); // full or used up: nothing more
            EXPECT_EQ(window.inflight.size(), c.submitted);
            release.set();
            for (auto& task : window.inflight)
                task.wait();
            // The test removes the finished tasks itself, which makes room for the next call to
            // submit more.
            window.inflight.clear();
            window.fill_inflight(); // the rest, in list order, each once
            for (auto& task : window.inflight)
                task.wait();
        }
        std::sort(seen.begin(), seen.end());
        std::set<std::string> unique(seen.begin(), seen.end());
        EXPECT_EQ(unique.size(), seen.size());
        // Two rounds can submit at most twice the window, or fewer if the candidates run out: 3 of
        // 3 for a window of 4, but 8 of 10.
        const std::size_t expected_total =
            c.stopped ? 0 : std::min<std::size_t>(std::size_t(c.candidates), 2 * c.max_inflight);
        EXPECT_EQ(seen.size(), expected_total);
    }
}

// The spaces around the key in the environment must be gone from the value returned, since a
// pasted key often brings them along.
TEST(UnionModule, PersonalApiKeyAndNames)
{
    kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "  env-key  ");
    EXPECT_EQ(uu::_personal_api_key(), "env-key");
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    EXPECT_EQ(uu::BASE_DIR(), paths::ASSET_DIR());
    EXPECT_EQ(uu::engine::WORLDS().size(), 15u);
}

} // namespace
} // namespace kelvarn::testing
