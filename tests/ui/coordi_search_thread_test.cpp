// The outfit search thread end to end: ranking collection, narrowing, the scan and its one ending,
// on the real client against the loopback fake Open API server.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QMetaObject>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "core/coordi_scan_support.h"
#include "kelvarn/base/py.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "support/qt_app.h"

namespace kelvarn::testing {
namespace {

using namespace kelvarn::testing::coordi;
using kelvarn::ui::coordi_module::CoordiSearchThread;
using Texts = std::vector<std::string>;

const std::string kDay = "2025-12-30";
// Follows the candidate count in the log line, as in "후보 3" + kScanLine.
const std::string kScanLine = "명 · 기본/프리셋/추가 외형과 헤어·성형·피부 확인";

// The defaults pass base_config's filters: level 285 lies between 260 and 300, and the world is
// one of type 0 in these tests.
Json ranking_row(const std::string& name, const std::string& world = "스카니아",
                 const std::string& sub_class = "아크메이지(불,독)", int level = 285)
{
    return Json{{"character_name", name}, {"world_name", world},         {"character_level", level},
                {"class_name", "마법사"}, {"sub_class_name", sub_class}, {"ranking", 1}};
}

// A complete, valid search that looks for "메르헨" in both world types. The tiny base_interval keeps
// the requests from being spaced out noticeably. Tests that depend on the order of the scan lower
// scan_workers and max_inflight to 1.
Json base_config(const Json& overrides = Json::object())
{
    Json cfg = {{"api_key", "test-key-thread"},
                {"date", kDay},
                {"ranking_date", kDay},
                {"realtime", false},
                {"min_level", 260},
                {"max_level", 300},
                {"job_group", "전체"},
                {"job", "전체"},
                {"world_types", Json::array({0, 1})},
                {"server_filter", ""},
                {"world_name", ""},
                {"max_pages", 5},
                {"wanted_names", Json::array({"메르헨"})},
                {"match_mode", "contains"},
                {"base_interval", 0.001},
                {"service_high_speed", false},
                {"rank_workers", 1},
                {"scan_workers", 2},
                {"max_inflight", 4}};
    // Overrides replace or add top-level keys but cannot remove one; a test that needs a missing
    // key erases it afterwards.
    for (const auto& [key, value] : overrides.items())
        cfg[key] = value;
    return cfg;
}

// Everything one run emitted, in the order it was recorded. A run is expected to end with a single
// text in either `completed` or `failed`.
struct Outcome
{
    Texts logs;
    Texts phases;
    Json rows = Json::array();
    Texts completed;
    Texts failed;

    bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }
    // For lines whose numbers vary, and for checking that a kind of line was not logged at all.
    bool logged_prefix(const std::string& prefix) const
    {
        return std::any_of(logs.begin(), logs.end(), [&](const std::string& line) { return line.starts_with(prefix); });
    }
};

// Runs the real search thread against a scripted server. A test fills `rankings` with rows per
// world type and `outfits` with what each character wears, then calls run() and checks the
// Outcome. A name that is ranked but not added to `outfits` ends up counted as unreadable.
class CoordiThreadTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        ApiClientTest::SetUp();
        // Has to come before any search starts, so that files go to this test's own folder.
        paths::override_root(root.path());
        outfits.ranking = [this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            // A test's own handler is asked first. When it returns nullopt the request falls
            // through to `rankings`, so a test can script one page or world type and leave the
            // others as they are.
            if (ranking_answer)
                if (auto answer = ranking_answer(request))
                    return answer;
            const int type = std::stoi(request.param("world_type").value_or("0"));
            Json rows = Json::array();
            // All rows are on page 1 and each later page is empty, which is how the ranking shows
            // that it has run out.
            if (request.param("page").value_or("1") == "1")
                for (const Json& row : rankings[type])
                    if (!request.param("world_name") || row["world_name"] == *request.param("world_name"))
                        rows.push_back(row);
            return ScriptedResponse::json(Json{{"ranking", rows}});
        };
    }
    void TearDown() override
    {
        // Cache writes can still be under way after a run has ended; they must finish before the
        // server and the folder they write to are taken down.
        drain_cache_writes();
        ApiClientTest::TearDown();
    }

    // Runs a search on this thread, recording every signal; `before` may act on the thread first.
    Outcome run(const Json& cfg, const std::function<void(CoordiSearchThread&)>& before = {})
    {
        Outcome out;
        std::mutex mutex;
        CoordiSearchThread thread(cfg);
        // Direct connections call the lambdas in whichever thread emits. An emission from another
        // thread would otherwise be queued for an event loop that is not running here, and be
        // missing from the Outcome.
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            &thread, &CoordiSearchThread::log, &thread,
            [&](const QString& text) {
                // Direct calls can come from several threads at once, and a vector cannot take
                // simultaneous push_backs.
                std::lock_guard lock(mutex);
                out.logs.push_back(text.toStdString());
            },
            direct);
        QObject::connect(
            &thread, &CoordiSearchThread::progress, &thread,
            [&](const QString& phase, int, int) { out.phases.push_back(phase.toStdString()); }, direct);
        QObject::connect(
            &thread, &CoordiSearchThread::result_found, &thread,
            [&](const Json& row) {
                // The row is recorded before the hook runs, so it still counts when the hook stops
                // the search or throws.
                out.rows.push_back(row);
                if (on_row)
                    on_row(row);
            },
            direct);
        QObject::connect(
            &thread, &CoordiSearchThread::completed, &thread,
            [&](const QString& text) { out.completed.push_back(text.toStdString()); }, direct);
        QObject::connect(
            &thread, &CoordiSearchThread::failed, &thread,
            [&](const QString& text) { out.failed.push_back(text.toStdString()); }, direct);
        // Runs after all signals are connected and before the search starts, so a stop made here
        // is seen by the search from its first step.
        if (before)
            before(thread);
        thread.run();
        return out;
    }

    // The ranking requests alone, in the server's order, without those for single characters.
    std::vector<RecordedRequest> ranking_requests() const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server.requests())
            if (request.endpoint == "ranking/overall")
                out.push_back(request);
        return out;
    }

    test::TempDir root;
    // Declared before `outfits` and `base`, which are both built from it. Members are destroyed in
    // reverse order, so the server outlasts them.
    FakeOpenApiServer server;
    OutfitServer outfits{server};
    ScopedApiBase base{server.base_url()};
    // Ranking rows by world type: 0 for the normal worlds, 1 for the special ones.
    std::map<int, Json> rankings = {{0, Json::array()}, {1, Json::array()}};
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> ranking_answer;
    // Called for each row found, from inside the emission; lets a test act in the middle of a
    // scan.
    std::function<void(const Json&)> on_row;
};

TEST_F(CoordiThreadTest, FindsMatchingCharactersAndCompletes)
{
    rankings[0] = Json::array({ranking_row("하나"), ranking_row("둘"), ranking_row("셋")});
    outfits.add("하나", wearing_merchen());
    outfits.add("둘", wearing_other());
    // Wears the wanted outfit but has no readable beauty answer, so it must be counted as
    // unreadable rather than as a match. 둘 is readable and does not match, so it appears in
    // neither number of the ending.
    Character unreadable = wearing_merchen();
    unreadable.beauty = nullptr;
    outfits.add("셋", unreadable);

    const Json cfg = base_config();
    const std::string before = json::dumps_compact(cfg);
    const Outcome out = run(cfg);

    EXPECT_TRUE(out.failed.empty());
    EXPECT_EQ(out.completed, (Texts{"검색 완료 · 일치 1명 · 미확인 1명"}));
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0]["character_name"], "하나");
    EXPECT_EQ(out.rows[0]["query_date"], kDay);
    EXPECT_TRUE(out.logged("후보 3" + kScanLine));
    // The thread's own request count must agree with what the server saw. Nothing was cached
    // before, hence the 0.
    EXPECT_TRUE(out.logged("API 요청 " + std::to_string(server.hit_count()) + "회 · 캐시 재사용 0회"));
    // Without a server filter there is no world to begin with, so the narrowing line is left out.
    EXPECT_FALSE(out.logged_prefix("스카니아 랭킹부터"));
    EXPECT_NE(std::find(out.phases.begin(), out.phases.end(), "rank"), out.phases.end());
    EXPECT_EQ(out.phases.back(), "scan");
    // The caller's map is not touched, and neither is the thread's copy.
    EXPECT_EQ(json::dumps_compact(cfg), before);
    for (const RecordedRequest& request : ranking_requests())
        EXPECT_EQ(request.param("date"), kDay);
}

// A search started while the process still waits out a 429 says so at once, and tells the page the
// wait's end and then that it is over.
TEST_F(CoordiThreadTest, SearchStartedInsideACooldownSaysSoAndReportsTheWait)
{
    rankings[0] = Json::array({ranking_row("하나")});
    outfits.add("하나", wearing_merchen());
    // Seconds on the monotonic clock. The signal carries the same moment in milliseconds, hence
    // the factor 1000 in the expected value.
    const double end = clock::monotonic() + 120.0;
    hold_process(ee::WaitKind::rate_limit, end);
    std::vector<std::pair<qint64, ee::WaitKind>> waits;
    // run() does not record api_wait, so it is connected here. Two emissions are expected: the end
    // of the wait, then 0 with the same kind to say that it is over.
    const Outcome out = run(base_config(), [&](CoordiSearchThread& thread) {
        QObject::connect(
            &thread, &CoordiSearchThread::api_wait, &thread,
            [&](qint64 end_ms, ee::WaitKind kind) { waits.emplace_back(end_ms, kind); }, Qt::DirectConnection);
    });
    ASSERT_FALSE(out.logs.empty());
    EXPECT_EQ(out.logs.front(), "진행 중인 API 호출량 제한(429) 대기로 120초 후 요청을 보냅니다.");
    EXPECT_TRUE(out.logged("API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다."));
    EXPECT_EQ(waits,
              (std::vector<std::pair<qint64, ee::WaitKind>>{
                  {qint64(std::llround(end * 1000.0)), ee::WaitKind::rate_limit}, {0, ee::WaitKind::rate_limit}}));
    EXPECT_EQ(out.completed.size(), 1u);
}

TEST_F(CoordiThreadTest, OneWorldNarrowsTheRankingToItsOwnType)
{
    // Both characters wear the wanted outfit, so a second row would show that the other world was
    // looked at too.
    rankings[0] = Json::array({ranking_row("루나사람", "루나"), ranking_row("스카사람")});
    outfits.add("루나사람", wearing_merchen());
    outfits.add("스카사람", wearing_merchen());
    // The blanks around the name are trimmed before it is used. The configuration still allows
    // types 0 and 1, yet only type 0 may be asked, as 루나 belongs to it.
    const Outcome out = run(base_config({{"server_filter", " 루나 "}}));
    ASSERT_FALSE(out.logs.empty());
    EXPECT_EQ(out.logs.front(), "루나 랭킹부터 조회 · 다른 월드 요청 생략");
    const auto requests = ranking_requests();
    ASSERT_FALSE(requests.empty());
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.param("world_name"), "루나");
        EXPECT_EQ(request.param("world_type"), "0");
    }
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0]["character_name"], "루나사람");
}

// 에오스 is a special world, type 1, while only type 0 is chosen. No world is left to ask, and the
// search still completes normally with 0 candidates instead of failing.
TEST_F(CoordiThreadTest, SpecialWorldOutsideTheChosenTypesAsksNoRanking)
{
    rankings[1] = Json::array({ranking_row("에오스사람", "에오스")});
    const Outcome out = run(base_config({{"server_filter", "에오스"}, {"world_types", Json::array({0})}}));
    EXPECT_TRUE(ranking_requests().empty());
    EXPECT_TRUE(out.logged("후보 0" + kScanLine));
    EXPECT_EQ(out.completed, (Texts{"검색 완료 · 일치 0명 · 미확인 0명"}));
}

TEST_F(CoordiThreadTest, WorldTextAndJobGroupFilterTheCandidates)
{
    rankings[0] =
        Json::array({ranking_row("궁수1", "스카니아", "보우마스터"), ranking_row("전사1", "스카니아", "히어로"),
                     ranking_row("궁수2", "TestWorld", "신궁"), ranking_row("궁수3", "베라", "패스파인더")});
    for (const std::string name : {"궁수1", "전사1", "궁수2", "궁수3"})
        outfits.add(name, wearing_merchen());
    struct Case
    {
        std::string filter;
        std::string group;
        Texts names;
    };
    // The filter ignores surrounding blanks and case and accepts part of a name: "testWORLD" finds
    // TestWorld and "스카" finds 스카니아. World and job group must both fit, so "스카" with 궁수 drops 전사1.
    // An unknown group leaves no candidates. The expected names are listed in sorted order.
    const std::vector<Case> cases = {
        {"", "궁수", {"궁수1", "궁수2", "궁수3"}},
        {"", "전체", {"궁수1", "궁수2", "궁수3", "전사1"}},
        {" 스카니아 ", "전체", {"궁수1", "전사1"}},
        {"testWORLD", "전체", {"궁수2"}},
        {"스카", "궁수", {"궁수1"}},
        {"", "없는 직업군", {}},
    };
    for (const Case& c : cases) {
        const Outcome out = run(base_config(
            {{"server_filter", c.filter}, {"job_group", c.group}, {"scan_workers", 1}, {"max_inflight", 1}}));
        Texts found;
        for (const Json& row : out.rows)
            found.push_back(row["character_name"]);
        // The order in which rows arrive is not part of this test, so both sides are compared
        // sorted.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.names) << c.filter << " " << c.group;
        EXPECT_EQ(out.completed.size(), 1u) << c.filter << " " << c.group;
    }
}

TEST_F(CoordiThreadTest, LimitedCoverageIsNamedInTheEnding)
{
    // The normal worlds run out on page 2; the special worlds fill every page up to the limit.
    rankings[0] = Json::array({ranking_row("하나")});
    ranking_answer = [](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        // Normal worlds fall back to `rankings`, where page 2 is empty.
        if (request.param("world_type") != "1")
            return std::nullopt;
        const std::string page = request.param("page").value_or("1");
        // The page number makes each page bring a new character, 에오스1 and 에오스2.
        return ScriptedResponse::json(Json{{"ranking", Json::array({ranking_row("에오스" + page, "에오스")})}});
    };
    // One normal character and two special ones make the 3 unreadable, as none has an outfit on
    // the server. The limit is named because type 1 still had rows on page 2, the last page
    // allowed.
    const Outcome limited = run(base_config({{"max_pages", 2}}));
    EXPECT_EQ(limited.completed, (Texts{"검색 완료 · 일치 0명 · 미확인 3명 · 랭킹 수집 한도 도달"}));

    // With type 0 alone the ranking ends by itself on page 2, so the same page limit adds no
    // remark.
    const Outcome whole = run(base_config({{"max_pages", 2}, {"world_types", Json::array({0})}}));
    EXPECT_EQ(whole.completed, (Texts{"검색 완료 · 일치 0명 · 미확인 1명"}));
}

TEST_F(CoordiThreadTest, CountsAreWrittenWithThousandsSeparators)
{
    Json rows = Json::array();
    // None of these characters has an outfit on the server, so all 1,234 are counted as
    // unreadable.
    for (int i = 0; i < 1234; ++i)
        rows.push_back(ranking_row("후보" + std::to_string(i)));
    rankings[0] = rows;
    const Outcome out = run(base_config({{"scan_workers", 4}, {"max_inflight", 16}}));
    EXPECT_TRUE(out.logged("후보 1,234" + kScanLine));
    EXPECT_TRUE(out.logged("코디 확인 1,234명 · 일치 0명 · 미확인 1,234명"));
    EXPECT_EQ(out.completed, (Texts{"검색 완료 · 일치 0명 · 미확인 1,234명"}));
    // The prefix fits 1,200 to 1,299 requests and so does not fix how many ranking requests come
    // on top of those for the characters.
    EXPECT_TRUE(out.logged_prefix("API 요청 1,2"));
}

// A stop is not a failure: it ends through `completed` with its own text. Calling stop() twice
// must not add a second ending, and neither the candidate line nor the request summary may appear.
TEST_F(CoordiThreadTest, StopBeforeTheFirstPage)
{
    rankings[0] = Json::array({ranking_row("하나")});
    outfits.add("하나", wearing_merchen());
    const Outcome out = run(base_config(), [](CoordiSearchThread& thread) {
        thread.stop();
        thread.stop();
    });
    EXPECT_EQ(out.completed, (Texts{"검색을 중지했습니다. 확인된 결과는 유지됩니다."}));
    EXPECT_TRUE(out.failed.empty());
    EXPECT_FALSE(out.logged_prefix("후보 "));
    EXPECT_FALSE(out.logged_prefix("API 요청 "));
    EXPECT_TRUE(ranking_requests().empty());
}

TEST_F(CoordiThreadTest, StopDuringTheScanKeepsTheRows)
{
    Json rows = Json::array();
    for (const std::string name : {"가", "나", "다", "라"}) {
        rows.push_back(ranking_row(name));
        outfits.add(name, wearing_merchen());
    }
    rankings[0] = rows;
    // Set by the `before` hook and valid only while run() is at work, since the thread is a local
    // variable there.
    CoordiSearchThread* running = nullptr;
    on_row = [&running](const Json&) { running->stop(); };
    // One worker and one request in flight mean that no second character is already being checked
    // when the first row stops the search. With more, further rows could still arrive.
    const Outcome out = run(base_config({{"scan_workers", 1}, {"max_inflight", 1}}),
                            [&running](CoordiSearchThread& thread) { running = &thread; });
    EXPECT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.completed, (Texts{"검색을 중지했습니다. 확인된 결과는 유지됩니다."}));
    EXPECT_FALSE(out.logged_prefix("API 요청 "));
}

// A ranking that cannot be read from the start leaves nothing to scan, so the run ends through
// `failed` alone, with the HTTP status and the error code in the text.
TEST_F(CoordiThreadTest, CollectionErrorFails)
{
    ranking_answer = [](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        return ScriptedResponse::error(403, "OPENAPI00002");
    };
    const Outcome out = run(base_config());
    EXPECT_EQ(out.failed, (Texts{"이 API를 호출할 권한이 없습니다. [HTTP 403 OPENAPI00002]"}));
    EXPECT_TRUE(out.completed.empty());
    EXPECT_TRUE(out.rows.empty());
    EXPECT_FALSE(out.logged_prefix("후보 "));
}

// Page 1 answers, page 2 stays unreadable on every try: page 1's candidates are still looked at, and
// the search ends with the failure so that the list is not taken for the whole ranking.
TEST_F(CoordiThreadTest, WalkBrokenOnALaterPageStillLooksAtWhatItRead)
{
    rankings[0] = Json::array({ranking_row("하나"), ranking_row("둘")});
    outfits.add("하나", wearing_merchen());
    outfits.add("둘", wearing_other());
    ranking_answer = [](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.param("page") != "2")
            return std::nullopt;
        // The status is 200 and the byte \xff is not valid UTF-8, so the request succeeds but its
        // body cannot be parsed.
        return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
    };

    const Outcome out = run(base_config());

    // 하나 is the one match. 둘 was read and does not match, which is why the text below counts 1
    // match and 0 unreadable.
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0]["character_name"], "하나");
    EXPECT_TRUE(out.completed.empty());
    ASSERT_EQ(out.failed.size(), 1u);
    // A failure reads as one, in Korean; the reader's own text is only a log line of detail.
    EXPECT_EQ(out.failed[0],
              "랭킹 수집 중단 · 랭킹 2p(일반 월드)를 읽지 못해 앞서 모은 후보만 확인했습니다 (일치 1명 · "
              "미확인 0명) · 서버의 랭킹 응답을 읽을 수 없습니다.");
    EXPECT_TRUE(out.logged("랭킹 수집 중단 · 랭킹 2p(일반 월드)를 읽지 못해 앞서 모은 후보만 확인합니다"));
    EXPECT_TRUE(out.logged("랭킹 2p(일반 월드) 응답을 읽지 못했습니다: 1.0초 후 재시도"));
}

TEST_F(CoordiThreadTest, RejectedKeyFailsWithTheKeyMessage)
{
    // Candidates of one level and world come in name order: 가, 나, 다.
    rankings[0] = Json::array({ranking_row("다"), ranking_row("나"), ranking_row("가")});
    Character rejected = wearing_merchen();
    rejected.cash_answer = ScriptedResponse::error(401, "OPENAPI00005");
    outfits.add("가", wearing_merchen());
    outfits.add("나", rejected);
    outfits.add("다", wearing_merchen());
    // With one worker the characters are checked strictly in turn: 가 is found, 나 is answered with
    // 401 and ends the search, and 다 adds no row although it would match.
    const Outcome during_scan = run(base_config({{"scan_workers", 1}, {"max_inflight", 1}}));
    EXPECT_EQ(during_scan.failed, (Texts{"API Key가 유효하지 않습니다."}));
    EXPECT_TRUE(during_scan.completed.empty());
    ASSERT_EQ(during_scan.rows.size(), 1u);
    EXPECT_EQ(during_scan.rows[0]["character_name"], "가");

    // The same ending for a rejected key that comes as status 400 with no error code, where only
    // the message tells what is wrong.
    ranking_answer = [](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        return ScriptedResponse::error(400, "", "The apikey is not valid.");
    };
    const Outcome during_ranking = run(base_config());
    EXPECT_EQ(during_ranking.failed, (Texts{"API Key가 유효하지 않습니다."}));
    EXPECT_TRUE(during_ranking.completed.empty());
}

// A bad configuration must be reported by run() through `failed`. The signals are connected only
// after the thread object is built, so a failure raised in the constructor would never reach them.
TEST_F(CoordiThreadTest, BadConfigurationFailsWithItsText)
{
    for (const std::string key :
         {"api_key", "base_interval", "ranking_date", "server_filter", "world_types", "job_group"}) {
        Json cfg = base_config();
        // Removes one key at a time from an otherwise valid map, so the text must name exactly
        // that key.
        cfg.erase(key);
        const Outcome out = run(cfg);
        EXPECT_EQ(out.failed, (Texts{"검색 설정에 " + key + " 값이 없습니다."})) << key;
        EXPECT_TRUE(out.completed.empty()) << key;
    }
    // A key made only of blanks counts as no key.
    const Outcome blank_key = run(base_config({{"api_key", "  "}}));
    EXPECT_EQ(blank_key.failed, (Texts{"NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요."}));
    const Outcome not_a_map = run(Json::array());
    EXPECT_EQ(not_a_map.failed, (Texts{"검색 설정의 형식이 올바르지 않습니다."}));
}

TEST_F(CoordiThreadTest, ErrorsWithoutTextAndForeignExceptionsStillEndTheRun)
{
    rankings[0] = Json::array({ranking_row("하나")});
    outfits.add("하나", wearing_merchen());
    // An exception with an empty what() must not lead to an empty message; the general text takes
    // its place.
    on_row = [](const Json&) { throw std::runtime_error(""); };
    EXPECT_EQ(run(base_config()).failed, (Texts{"알 수 없는 오류가 발생했습니다."}));
    // An int is no std::exception and has no text to read, so it has to be caught separately and
    // gets the same general text.
    on_row = [](const Json&) { throw 42; };
    const Outcome foreign = run(base_config());
    EXPECT_EQ(foreign.failed, (Texts{"알 수 없는 오류가 발생했습니다."}));
    EXPECT_TRUE(foreign.completed.empty());
}

// The meta object finds members by their exact normalised signature and returns -1 for an unknown
// one. Changing a parameter type or its spelling in the declaration therefore breaks this test.
TEST_F(CoordiThreadTest, StopIsASlotAndTheSignalsAreDeclared)
{
    CoordiSearchThread thread(base_config());
    const QMetaObject* meta = thread.metaObject();
    EXPECT_GE(meta->indexOfSlot("stop()"), 0);
    for (const char* signal : {"log(QString)", "progress(QString,int,int)", "result_found(kelvarn::Json)",
                               "completed(QString)", "failed(QString)"})
        EXPECT_GE(meta->indexOfSignal(signal), 0) << signal;
    EXPECT_EQ(thread.cfg(), base_config());
}

// The one test that uses start(). The thread object belongs to the test's thread while run() emits
// from the new one, so the default connections queue each signal.
TEST_F(CoordiThreadTest, RunsOnItsOwnThreadWithQueuedSignals)
{
    rankings[0] = Json::array({ranking_row("하나")});
    outfits.add("하나", wearing_merchen());
    // A queued signal copies its arguments, and Qt can only do that for a type it knows.
    qRegisterMetaType<kelvarn::Json>();
    CoordiSearchThread thread(base_config());
    Json rows = Json::array();
    Texts endings;
    QObject::connect(&thread, &CoordiSearchThread::result_found, &thread,
                     [&](const Json& row) { rows.push_back(row); });
    QObject::connect(&thread, &CoordiSearchThread::completed, &thread,
                     [&](const QString& text) { endings.push_back(text.toStdString()); });
    QObject::connect(&thread, &CoordiSearchThread::failed, &thread,
                     [&](const QString& text) { endings.push_back(text.toStdString()); });
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    // wait() handles no events, so the queued signals are delivered only here, in the test's own
    // thread. That is why `rows` and `endings` need no mutex.
    QCoreApplication::processEvents();
    EXPECT_EQ(endings, (Texts{"검색 완료 · 일치 1명 · 미확인 0명"}));
    EXPECT_EQ(rows.size(), 1u);
}

} // namespace
} // namespace kelvarn::testing
