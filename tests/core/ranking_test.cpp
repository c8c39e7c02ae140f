// Ranking candidate collection against the loopback fake Open API server.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing {
namespace {

using ee::collect_candidates;

const std::string kKey = "test-key-ranking";
// The fake clock stands at 2026-01-01 09:00 Korea time.
const std::string kDay = "2025-12-30";

// The defaults pass the filters of config(). The ranking is 1 in each row, so tests that need to
// recognise one sighting of a row set another value through with().
Json row(const std::string& name, int level, const std::string& world = "스카니아",
         const std::string& class_name = "전사", const std::string& sub_class = "히어로")
{
    return Json{{"character_name", name},
                {"world_name", world},
                {"character_level", level},
                {"class_name", class_name},
                {"sub_class_name", sub_class},
                {"character_guildname", "길드"},
                {"ranking", 1}};
}

// A copy of `base` with one field set.
Json with(Json base, const std::string& key, Json value)
{
    base[key] = std::move(value);
    return base;
}

// The collector requires the rows as a list under "ranking"; other shapes fail the call.
ScriptedResponse page_of(Json rows)
{
    return ScriptedResponse::json(Json{{"ranking", std::move(rows)}});
}

// One row per page, level 290, named by its page: a ranking that never drops below the minimum.
ScriptedResponse endless(int page)
{
    // The name must differ from page to page, because a page that holds nothing but rows already
    // seen ends the walk.
    return page_of(Json::array({row("p" + std::to_string(page), 290)}));
}

// Defaults that let nearly every row through, with one worker so that pages are requested in
// order. The minimum of 200 lies below the usual test level of 290, so a walk ends at an empty
// page or at the limit unless a test arranges something else.
Json config(const Json& overrides = Json::object())
{
    Json cfg = {{"date", kDay},
                {"job_group", "전체"},
                {"job", "전체"},
                {"world_name", ""},
                {"world_types", Json::array({0})},
                {"rank_workers", 1},
                {"max_pages", 10},
                {"min_level", 200},
                {"max_level", 300}};
    for (const auto& [key, value] : overrides.items())
        cfg[key] = value;
    return cfg;
}

// Builds the record expected for one finished world type. The expansion flag follows from the two
// limits: 300 against an initial 100 gives true, 3 against 3 gives false. The level is a Json
// because it is null when no level could be read.
Json coverage(int world_type, int last_page, Json last_level, int max_pages, int initial, bool limited,
              const std::string& world = "")
{
    return Json{{"world_type", world_type},
                {"world_name", world},
                {"last_page", last_page},
                {"last_level", last_level},
                {"max_pages", max_pages},
                {"initial_limit", initial},
                {"auto_expanded", max_pages > initial},
                {"limited", limited}};
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs the collector against a local server and records what it reports. Tests set the answers
// with serve(), start a run with collect(), and then compare the lines, the progress, the requests
// and the coverage record left in the settings.
class RankingTest : public ApiClientTest
{
protected:
    using Answer = std::function<std::optional<ScriptedResponse>(int page, const RecordedRequest&)>;

    // The handler can run for several requests at once when there is more than one worker, so
    // answers that change shared state need a lock or an atomic. A request without a page reads as
    // page 0.
    void serve(Answer answer)
    {
        server.set_handler([answer = std::move(answer)](const RecordedRequest& request) {
            return answer(std::stoi(request.param("page").value_or("0")), request);
        });
    }

    // Takes the settings by reference because the collector writes "_ranking_coverage" into them,
    // also when it throws. The callbacks append without a lock, which is sound because they run on
    // the calling thread; callback_threads lets tests check that.
    Json collect(Json& cfg)
    {
        return collect_candidates(
            client, cfg,
            [this](const std::string& line) {
                lines.push_back(line);
                callback_threads.insert(std::this_thread::get_id());
            },
            [this](const std::string& stage, int page, int limit) {
                progress.emplace_back(stage, page, limit);
                callback_threads.insert(std::this_thread::get_id());
            });
    }

    // Pages come in the order in which the server recorded the requests. With several workers that
    // order can vary within a batch, so such tests sort it or compare sets.
    std::vector<int> requested_pages() const
    {
        std::vector<int> pages;
        for (const auto& request : server.requests())
            pages.push_back(std::stoi(request.param("page").value_or("0")));
        return pages;
    }

    std::vector<std::string> page_lines() const
    {
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (line.starts_with("  page "))
                out.push_back(line);
        return out;
    }

    // Members are built in this order: the server has to exist before its address can be set as
    // the API base, and the base is in place before the client is built.
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    // Short intervals keep walks of hundreds of pages quick.
    ee::AdaptiveApiClient client{kKey, stop, {.base_interval = 0.001, .minimum_interval = 0.001}};
    std::vector<std::string> lines;
    std::vector<std::tuple<std::string, int, int>> progress;
    std::set<std::thread::id> callback_threads;
};

// The limit goes from 100 to 200, and doubling again would give 400, which the hard limit cuts to
// 300.
TEST_F(RankingTest, PageLimitDoublesUpToTheHardLimitWithoutRefetching)
{
    serve([](int page, const RecordedRequest&) { return endless(page); });
    Json cfg = config({{"max_pages", 100}, {"rank_auto_expand", true}, {"rank_max_pages", 300}, {"rank_workers", 16}});

    const Json result = collect(cfg);

    EXPECT_EQ(result.size(), 300u);
    // Sixteen workers may deliver pages in any order, so the pages are sorted before the
    // comparison.
    std::vector<int> pages = requested_pages();
    std::sort(pages.begin(), pages.end());
    std::vector<int> expected(300);
    for (int i = 0; i < 300; ++i)
        expected[std::size_t(i)] = i + 1;
    EXPECT_EQ(pages, expected); // each page once
    std::vector<std::string> expansions;
    for (const auto& line : lines)
        if (line.starts_with("[후보 수집 자동 확대]"))
            expansions.push_back(line);
    EXPECT_EQ(expansions, (std::vector<std::string>{
                              "[후보 수집 자동 확대] 100 → 200페이지 · 이전 페이지를 다시 수집하지 않고 계속합니다.",
                              "[후보 수집 자동 확대] 200 → 300페이지 · 이전 페이지를 다시 수집하지 않고 계속합니다."}));
    EXPECT_EQ(lines.back(), "[수집 범위 제한] 일반 월드 · 300페이지 한도에 도달했습니다. 최저 Lv.200까지 전체 "
                            "후보 확인을 보장할 수 없습니다.");
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 300, 290, 300, 100, true)}));
    EXPECT_EQ(progress.back(), std::make_tuple(std::string("rank"), 300, 300));
    // Progress carries the limit in force at that moment: page 100 still reports 100, and page 101
    // already reports 200.
    EXPECT_EQ(progress[99], std::make_tuple(std::string("rank"), 100, 100));
    EXPECT_EQ(progress[100], std::make_tuple(std::string("rank"), 101, 200));
    // Pages are fetched by workers, yet the lines and the progress are reported on the caller's
    // thread.
    EXPECT_EQ(callback_threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(RankingTest, ExpansionLineWritesLimitsWithThousandsSeparators)
{
    serve([](int page, const RecordedRequest&) { return endless(page); });
    Json cfg =
        config({{"max_pages", 1000}, {"rank_auto_expand", true}, {"rank_max_pages", 1500}, {"rank_workers", 48}});

    collect(cfg);

    // Doubling 1000 would give 2000, so the step stops at the hard limit of 1500.
    EXPECT_TRUE(
        contains(lines, "[후보 수집 자동 확대] 1,000 → 1,500페이지 · 이전 페이지를 다시 수집하지 않고 계속합니다."));
    // Unlike the expansion line, this one writes the limit without a separator.
    EXPECT_TRUE(contains(lines, "[수집 범위 제한] 일반 월드 · 1500페이지 한도에 도달했습니다. 최저 Lv.200까지 전체 "
                                "후보 확인을 보장할 수 없습니다."));
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 1500, 290, 1500, 1000, true)}));
}

TEST_F(RankingTest, WithoutExpansionTheInitialLimitHoldsWhateverTheMaximumSays)
{
    serve([](int page, const RecordedRequest&) { return endless(page); });
    // The maximum is not even checked while expansion is off: 9999 lies above the 5000 pages
    // allowed and would be refused with expansion on.
    Json cfg = config({{"max_pages", 3}, {"rank_max_pages", 9999}});

    collect(cfg);

    EXPECT_EQ(server.hit_count(), 3u);
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 3, 290, 3, 3, true)}));
}

TEST_F(RankingTest, ThreeWorkersFetchPagesInBatchesOfThree)
{
    // Each page waits until its whole batch has arrived, which proves the batch is in flight at once;
    // a page of the next batch arrives only after every answer of the batch before was sent.
    std::mutex mutex;
    // Guarded by the mutex together with the counters; a waiting handler releases the lock so that
    // the other pages of its batch can enter.
    std::condition_variable cv;
    std::vector<std::set<int>> batches{{1, 2, 3}, {4, 5}};
    std::vector<int> arrivals;
    int answered = 0;
    std::vector<int> answered_at_arrival;
    serve([&](int page, const RecordedRequest&) {
        std::unique_lock lock(mutex);
        arrivals.push_back(page);
        // Records how many answers were already finished when this page arrived, which is the
        // evidence checked below.
        answered_at_arrival.push_back(answered);
        const auto& batch = page <= 3 ? batches[0] : batches[1];
        // The page that completes the batch must wake the others, and it passes its own wait at
        // once.
        cv.notify_all();
        // The timeout lets a collector that sends smaller batches fail the checks below instead of
        // hanging the test.
        cv.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count_if(arrivals.begin(), arrivals.end(), [&](int p) { return batch.contains(p); }) ==
                   std::ptrdiff_t(batch.size());
        });
        ++answered;
        return std::optional<ScriptedResponse>(endless(page));
    });
    // Five pages for three workers also cover a last batch that is not full.
    Json cfg = config({{"max_pages", 5}, {"rank_workers", 3}});

    const Json result = collect(cfg);

    ASSERT_EQ(arrivals.size(), 5u);
    EXPECT_EQ(std::set<int>(arrivals.begin(), arrivals.begin() + 3), batches[0]);
    EXPECT_EQ(std::set<int>(arrivals.begin() + 3, arrivals.end()), batches[1]);
    // The fourth and fifth arrivals both see exactly 3: the first batch is done, and neither page
    // of the second can be answered before both have arrived.
    EXPECT_EQ(answered_at_arrival[3], 3);
    EXPECT_EQ(answered_at_arrival[4], 3);
    EXPECT_TRUE(contains(lines, "서비스 고속 모드: 랭킹 3페이지 병렬 조회"));
    // Lines follow the page numbers, not the order in which the answers came in.
    EXPECT_EQ(page_lines(),
              (std::vector<std::string>{"  page 1: Lv.290~290 / 후보 +1", "  page 2: Lv.290~290 / 후보 +1",
                                        "  page 3: Lv.290~290 / 후보 +1", "  page 4: Lv.290~290 / 후보 +1",
                                        "  page 5: Lv.290~290 / 후보 +1"}));
    EXPECT_EQ(callback_threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(RankingTest, OneWorkerFetchesOnePageAtATimeWithoutTheSpeedLine)
{
    serve([](int page, const RecordedRequest&) { return endless(page); });
    // Zero workers is treated as one.
    Json cfg = config({{"max_pages", 3}, {"rank_workers", 0}});

    collect(cfg);

    EXPECT_EQ(requested_pages(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(lines[0], "\n[랭킹 수집] 일반 월드");
    EXPECT_EQ(lines[1], "직업 API 필터: 없음");
    // The first page line comes straight after the filter line, so no line about parallel requests
    // was written.
    EXPECT_EQ(lines[2], "  page 1: Lv.290~290 / 후보 +1");
}

TEST_F(RankingTest, PageBelowTheMinimumLevelStopsTheRunAndDropsTheRestOfItsBatch)
{
    // With a minimum of 260, page 2 yields "c", loses "d" and ends the run. Page 3 was requested
    // in the same batch when the limit is 3, and its row at 280 would pass the filter, so its
    // absence shows that the page was discarded.
    serve([](int page, const RecordedRequest&) {
        if (page == 1)
            return page_of(Json::array({row("a", 290), row("b", 289)}));
        if (page == 2)
            return page_of(Json::array({row("c", 285), row("d", 250)}));
        return page_of(Json::array({row("late", 280)}));
    });
    // The stopping page is also the last allowed one: still not "limited".
    for (int limit : {3, 2}) {
        SCOPED_TRACE(limit);
        // Both rounds ask for the same pages of the same date, so nothing kept from the first may
        // answer the second.
        reset_api_process_state();
        lines.clear();
        Json cfg = config({{"max_pages", limit}, {"rank_workers", 3}, {"min_level", 260}});

        const Json result = collect(cfg);

        std::vector<std::string> names;
        for (const auto& candidate : result)
            names.push_back(candidate["character_name"]);
        EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(page_lines(),
                  (std::vector<std::string>{"  page 1: Lv.290~289 / 후보 +2", "  page 2: Lv.285~250 / 후보 +1"}));
        // The last level is 250 although that row was filtered out: coverage describes what was
        // read, not what was kept.
        EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 2, 250, limit, limit, false)}));
        EXPECT_FALSE(lines.back().starts_with("[수집 범위 제한]"));
    }
}

TEST_F(RankingTest, RowWithoutLevelNeitherCountsNorStopsTheCollection)
{
    // Erasing the key gives a row with no level at all, which is a different case from a level of
    // 0.
    Json levelless = row("nolevel", 0);
    levelless.erase("character_level");
    serve([&](int page, const RecordedRequest&) {
        if (page == 1)
            return page_of(Json::array({row("a", 290), levelless, row("b", 280)}));
        if (page == 2) // nothing readable: no level, null, empty and non-numeric levels
            return page_of(
                Json::array({levelless, with(row("x", 0), "character_level", nullptr),
                             with(row("y", 0), "character_level", ""), with(row("z", 0), "character_level", "2a")}));
        return page_of(Json::array({with(row("c", 270), "character_level", "270")}));
    });
    // With a minimum of 0, a missing level read as 0 would pass the filter and be counted; the
    // expected +2 and +0 rule that out.
    Json cfg = config({{"max_pages", 3}, {"min_level", 0}});

    const Json result = collect(cfg);

    EXPECT_EQ(result.size(), 3u);
    EXPECT_EQ(page_lines(), (std::vector<std::string>{"  page 1: Lv.290~280 / 후보 +2", "  page 2: Lv.?~? / 후보 +0",
                                                      "  page 3: Lv.270~270 / 후보 +1"}));
    EXPECT_EQ(result[2]["level"], 270); // a level given as text is read as a number
    // The page without readable levels did not end the walk, so the limit of three pages was
    // reached.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 3, 270, 3, 3, true)}));
}

TEST_F(RankingTest, PageOfUnreadableLevelsLeavesNoLastLevel)
{
    Json levelless = row("nolevel", 0);
    levelless.erase("character_level");
    serve([&](int, const RecordedRequest&) { return page_of(Json::array({levelless})); });
    Json cfg = config({{"max_pages", 1}});

    collect(cfg);

    // The page was read and counts as the last one, but it has no level to report. The run ends at
    // its limit of 1, hence limited.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 1, nullptr, 1, 1, true)}));
}

TEST_F(RankingTest, EmptyFirstPageEndsQuietly)
{
    serve([](int, const RecordedRequest&) { return page_of(Json::array()); });
    Json cfg = config();

    EXPECT_EQ(collect(cfg), Json::array());
    EXPECT_TRUE(page_lines().empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(server.hit_count(), 1u);
    // The empty page counts as read, so the last page is 1 even though nothing was logged for it.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 1, nullptr, 10, 10, false)}));
}

TEST_F(RankingTest, EndOfRankingErrorOnALaterPageEndsTheRun)
{
    struct Case
    {
        std::string code;
        int status;
    };
    // The empty code stands for a 400 answer whose body names no error, which also has to end the
    // run quietly.
    for (const Case& c : {Case{"OPENAPI00003", 400}, Case{"OPENAPI00004", 400}, Case{"", 400}}) {
        SCOPED_TRACE(c.code);
        reset_api_process_state();
        lines.clear();
        serve([&](int page, const RecordedRequest&) {
            if (page == 1)
                return page_of(Json::array({row("a", 290)}));
            if (c.code.empty()) {
                ScriptedResponse bare;
                bare.status = c.status;
                bare.body = "{}";
                return bare;
            }
            return ScriptedResponse::error(c.status, c.code);
        });
        Json cfg = config({{"max_pages", 5}, {"rank_workers", 2}});

        const Json result = collect(cfg);

        EXPECT_EQ(result.size(), 1u);
        EXPECT_EQ(lines.back(), "  page 2: 더 이상 조회할 페이지가 없어 종료");
        // A page that answers with the end error does not count as read: the last page stays 1,
        // whereas an empty page 2 would make it 2.
        EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 1, 290, 5, 5, false)}));
    }
}

// The code that ends a walk on a later page is a real failure on page 1, because nothing has been
// read that it could be the end of.
TEST_F(RankingTest, EndOfRankingErrorOnPageOneFailsTheCall)
{
    serve([](int, const RecordedRequest&) { return ScriptedResponse::error(400, "OPENAPI00003"); });
    Json cfg = config();

    try {
        collect(cfg);
        FAIL() << "no error";
    } catch (const ee::NexonApiError& error) {
        EXPECT_EQ(error.code, "OPENAPI00003");
    }
    // The list is reset before the first request and gets no entry here.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array());
}

TEST_F(RankingTest, OtherErrorOnALaterPageFailsTheCallKeepingEarlierWorldTypes)
{
    // World type 0 ends at its empty page 2; world type 1 reads page 1 and then meets an error
    // that does not mean the end of the ranking.
    serve([](int page, const RecordedRequest& request) {
        if (request.param("world_type") == "1" && page == 2)
            return ScriptedResponse::error(403, "OPENAPI00002");
        return page == 1 ? page_of(Json::array({row("a" + *request.param("world_type"), 290)}))
                         : page_of(Json::array());
    });
    Json cfg = config({{"world_types", Json::array({0, 1})}, {"rank_workers", 2}});

    EXPECT_THROW(collect(cfg), ee::NexonApiError);
    // The finished world type keeps its record and the failed one has none, although its first
    // page was read.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 2, 290, 10, 10, false)}));
}

TEST_F(RankingTest, MalformedPageFailsWithTheRequiredFieldsError)
{
    // Three ways to miss the list: another field name, a text in its place, and an answer that is
    // not an object.
    for (const Json& body : {Json{{"rankings", Json::array()}}, Json{{"ranking", "none"}}, Json::array()}) {
        reset_api_process_state();
        serve([&](int, const RecordedRequest&) { return ScriptedResponse::json(body); });
        Json cfg = config();
        try {
            collect(cfg);
            FAIL() << "no error";
        } catch (const RuntimeError& error) {
            EXPECT_STREQ(error.what(), "랭킹 필수 항목 누락 · 후보 수집을 완료하지 못했습니다.");
        }
    }
}

TEST_F(RankingTest, PageThatRepeatsSeenRowsEndsThatRankingWithOneLine)
{
    // A server that ignores the page: every page is page 1 again.
    serve([](int, const RecordedRequest& request) {
        // The first name changes with the world type while "b" stays the same, so page 1 of the
        // second ranking adds one candidate instead of two.
        return page_of(Json::array({row("a" + *request.param("world_type"), 290), row("b", 285, "루나")}));
    });
    Json cfg = config({{"world_types", Json::array({0, 1})}, {"rank_workers", 3}, {"max_pages", 60}});

    const Json result = collect(cfg);

    std::vector<int> pages = requested_pages();
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<int>{1, 1, 2, 2, 3, 3})); // one batch of three a world type
    EXPECT_EQ(page_lines(),
              (std::vector<std::string>{"  page 1: Lv.290~285 / 후보 +2",
                                        "  page 2: 앞 페이지와 같은 순위만 있어 이 랭킹의 수집을 마칩니다.",
                                        "  page 1: Lv.290~285 / 후보 +1",
                                        "  page 2: 앞 페이지와 같은 순위만 있어 이 랭킹의 수집을 마칩니다."}));
    EXPECT_EQ(result.size(), 3u);
    // The repeated page is not counted as read, and the run does not count as limited since it
    // stopped far below 60 pages.
    EXPECT_EQ(cfg["_ranking_coverage"],
              Json::array({coverage(0, 1, 285, 60, 60, false), coverage(1, 1, 285, 60, 60, false)}));
}

TEST_F(RankingTest, PageWithOneNewRowAmongSeenOnesGoesOn)
{
    serve([](int page, const RecordedRequest&) {
        if (page > 3)
            return page_of(Json::array());
        // Each of the first three pages repeats "same" and adds one new name, giving 1 + 3 = 4
        // candidates. A single new row is enough to go on, so the empty page 4 ends the walk.
        return page_of(Json::array({row("same", 290), row("p" + std::to_string(page), 290)}));
    });
    Json cfg = config();

    EXPECT_EQ(collect(cfg).size(), 4u);
    EXPECT_EQ(requested_pages(), (std::vector<int>{1, 2, 3, 4}));
}

// A row of invalid UTF-8 and an answer nested 100,000 deep: the page is asked again, and a page that
// stays unreadable fails the collection with a Korean first line and the reader's text after it.
class UnreadablePageTest : public RankingTest, public ::testing::WithParamInterface<std::pair<std::string, std::string>>
{
};

TEST_P(UnreadablePageTest, IsAskedAgainThenFailsInKorean)
{
    const std::string bad = GetParam().first;
    // Atomic because the handler counts while the test thread reads and resets it.
    std::atomic<int> bad_answers = 0;
    const int bad_limit = 3;
    // Page 2 answers badly until the counter reaches the limit; page 3 and later are empty and end
    // the walk.
    serve([&](int page, const RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (page == 2 && bad_answers < bad_limit) {
            ++bad_answers;
            return ScriptedResponse::raw(200, bad, "application/json");
        }
        return page < 3 ? page_of(Json::array({row("p" + std::to_string(page), 290)})) : page_of(Json::array());
    });
    Json cfg = config();
    EXPECT_EQ(collect(cfg).size(), 2u); // three bad answers, then the good one
    EXPECT_EQ(bad_answers, bad_limit);
    EXPECT_EQ(server.request_count(), 6u); // page 1, page 2 four times, page 3

    server.clear_requests();
    ee::clear_api_runtime_memory_cache();
    // Starting far below the limit leaves room for over a hundred bad answers, many more than the
    // eight tries made.
    bad_answers = -100; // from now on every page 2 answer is bad
    // Another date, with the memory cache cleared above, keeps answers of the first run from being
    // reused, so page 1 is requested and counted again.
    Json again = config({{"date", "2025-12-29"}});
    try {
        collect(again);
        FAIL() << "no error";
    } catch (const DataError& error) {
        const std::string text = error.what();
        // The first line is what the user reads, so it must match exactly; the reader's text only
        // has to follow on a later line.
        EXPECT_EQ(text.substr(0, text.find('\n')), "서버의 랭킹 응답을 읽을 수 없습니다.");
        EXPECT_NE(text.find("\n" + GetParam().second), std::string::npos) << text;
    }
    EXPECT_EQ(server.request_count(), 1u + 8u); // page 1, then eight tries of page 2
}

// The brackets balance, so the text is valid JSON and can be refused for its depth alone.
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// The bytes 0xff and 0xfe never occur in UTF-8, so the first answer fails at decoding, whereas the
// second is plain ASCII and fails while being parsed.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnreadablePageTest,
    ::testing::Values(std::pair<std::string, std::string>{"{\"ranking\":[{\"character_name\":\"\xff\xfe\"}]}",
                                                          "Invalid UTF-8 data"},
                      std::pair<std::string, std::string>{nested(100000), "maximum recursion depth exceeded"}),
    [](const auto& info) { return info.index == 0 ? std::string("InvalidUtf8") : std::string("DeepNesting"); });

// World type 0 reads to its end; world type 1 answers page 1 and then page 2 stays unreadable on every
// try. The walk keeps what it read and where it stood; taken up once the server heals, it goes on from
// that page without reading anything again, on one thread or on a pool.
class BrokenWalkTest : public RankingTest, public ::testing::WithParamInterface<int>
{
protected:
    // The base set-up runs first, then the handler is installed. It captures this and reads healed
    // on each request, so a test can repair the server without setting a new handler.
    void SetUp() override
    {
        RankingTest::SetUp();
        serve([this](int page, const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.param("world_type") == "0")
                return page == 1 ? page_of(Json::array({row("n0", 290)})) : page_of(Json::array());
            if (page == 1)
                return page_of(Json::array({row("a", 290), row("b", 289)}));
            if (page == 2 && !healed)
                return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
            // The healed page brings one new row and one already kept, which lets the resumed walk
            // show that it still knows the earlier rows.
            if (page == 2)
                return page_of(Json::array({row("c", 288), row("a", 290)}));
            return page_of(Json::array());
        });
    }

    static std::vector<std::string> names(const std::vector<ee::RankingCandidate>& rows)
    {
        std::vector<std::string> out;
        for (const auto& candidate : rows)
            out.push_back(candidate.character_name);
        return out;
    }

    // Written by the test thread and read by the handler, hence atomic.
    std::atomic<bool> healed = false;
};

TEST_P(BrokenWalkTest, KeepsWhatItReadAndGoesOnFromTheUnreadPage)
{
    Json cfg = config({{"rank_workers", GetParam()}, {"world_types", Json::array({0, 1})}});
    ee::RankingWalk walk;
    EXPECT_THROW(ee::collect_candidate_rows(client, cfg, {}, {}, &walk), DataError);

    ASSERT_TRUE(walk.kept);
    // The kept rows are already in final order: both rows at 290 by name, then the one at 289.
    EXPECT_EQ(names(walk.candidates), (std::vector<std::string>{"a", "n0", "b"}));
    // An interrupted walk leaves the usual record plus what is needed to go on: the next page, the
    // date and the class filter, which is null because no filter was sent.
    Json stood = coverage(1, 1, 289, 10, 10, false);
    stood["next_page"] = 2;
    stood["date"] = kDay;
    stood["class_filter"] = nullptr;
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 2, 290, 10, 10, false), stood}));
    EXPECT_TRUE(ee::walk_unfinished(cfg["_ranking_coverage"]));

    healed = true;
    server.clear_requests();
    // Cleared so that pages read before would show up as requests if the resumed walk asked for
    // them.
    ee::clear_api_runtime_memory_cache();
    Json again = config({{"rank_workers", GetParam()}, {"world_types", Json::array({0, 1})}});
    // The place to go on from is in the coverage record and the rows are in the walk, so a caller
    // has to hand back both.
    again["_ranking_coverage"] = cfg["_ranking_coverage"];
    ee::RankingWalk resume;
    resume.resume = true;
    resume.candidates = std::move(walk.candidates);
    const auto rows = ee::collect_candidate_rows(client, again, {}, {}, &resume);

    EXPECT_EQ(names(rows), (std::vector<std::string>{"a", "n0", "b", "c"})); // "a" again on page 2: kept once
    EXPECT_FALSE(resume.kept);
    // No request may touch world type 0 or page 1. Three workers can ask for pages past 2 in the
    // same batch, so this sets a lower bound instead of an exact list.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.param("world_type"), "1");
        EXPECT_GE(std::stoi(request.param("page").value_or("0")), 2);
    }
    const std::vector<int> pages = requested_pages();
    EXPECT_NE(std::find(pages.begin(), pages.end(), 2), pages.end()); // the page that failed, read again
    // The extra fields are gone once the walk is finished. Page 2 lists 288 before 290 and the
    // record says 288, so the last level is the lowest of the page and not that of its last row.
    EXPECT_EQ(again["_ranking_coverage"],
              Json::array({coverage(0, 2, 290, 10, 10, false), coverage(1, 3, 288, 10, 10, false)}));
    EXPECT_FALSE(ee::walk_unfinished(again["_ranking_coverage"]));
}

// One worker and three workers must leave the same rows and records.
INSTANTIATE_TEST_SUITE_P(Workers, BrokenWalkTest, ::testing::Values(1, 3),
                         [](const auto& info) { return "Workers" + std::to_string(info.param); });

// Nothing read, nothing kept: the caller stores no walk.
TEST_F(RankingTest, WalkThatFailsOnItsFirstPageKeepsNothing)
{
    serve([](int, const RecordedRequest&) -> std::optional<ScriptedResponse> {
        return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
    });
    Json cfg = config();
    ee::RankingWalk walk;
    EXPECT_THROW(ee::collect_candidate_rows(client, cfg, {}, {}, &walk), DataError);
    EXPECT_FALSE(walk.kept);
    // No record with a next page is left either, unlike a walk that breaks after it has read
    // something.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array());
}

// On page 1 this error normally fails the call, but when a class filter was sent the world type is
// started again without it.
TEST_F(RankingTest, RejectedClassFilterRetriesTheWorldTypeWithoutIt)
{
    serve([](int page, const RecordedRequest& request) {
        if (request.param("class"))
            return ScriptedResponse::error(400, "OPENAPI00004");
        if (page > 1)
            return page_of(Json::array());
        // The unfiltered answer contains another job, which the collector has to remove itself.
        return page_of(Json::array({row("hero", 290), row("bishop", 289, "스카니아", "마법사", "비숍")}));
    });
    Json cfg = config({{"job_group", "전사"}, {"job", "히어로"}});

    const Json result = collect(cfg);

    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["character_name"], "hero");
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].param("class"), "전사-히어로");
    EXPECT_FALSE(requests[1].param("class"));
    // Exactly once: the warning belongs to the retry and not to the pages that follow it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[주의] 직업 API 필터가 거부되어 직업 필터 없이 조회 후 재필터링합니다."),
              1);
    EXPECT_EQ(lines[1], "직업 API 필터: 전사-히어로");
    // The last level 289 comes from the bishop row, so rows removed by the job filter still count
    // for coverage.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 2, 289, 10, 10, false)}));
}

TEST_F(RankingTest, RequestsCarryTheParametersInOrder)
{
    serve([](int, const RecordedRequest&) { return page_of(Json::array()); });
    Json cfg = config(
        {{"job_group", "전사"}, {"job", "히어로"}, {"world_name", "  스카니아 "}, {"world_types", Json::array({1})}});

    collect(cfg);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Comparing the whole list fixes the order as well as the values. The world name is sent
    // without its surrounding blanks.
    EXPECT_EQ(
        requests[0].params,
        (Pairs{
            {"date", kDay}, {"world_type", "1"}, {"page", "1"}, {"world_name", "스카니아"}, {"class", "전사-히어로"}}));
    EXPECT_EQ(lines[0], "\n[랭킹 수집] 에오스/핼리오스 · 스카니아");
    EXPECT_EQ(cfg["_ranking_coverage"][0]["world_name"], "스카니아");
}

TEST_F(RankingTest, JobWorldAndLevelFiltersPickTheRows)
{
    // The rows cover a job given as the class with an empty sub-class, texts padded with a tab and
    // an ideographic space, and levels just outside 200 to 300. The row at 199 also ends the walk,
    // so it comes last.
    const Json rows = Json::array({
        row("hero", 290),
        row("sub-empty-hero", 289, "스카니아", "히어로", ""),
        row("bishop", 288, "스카니아", "마법사", "비숍"),
        row("evan", 287, "스카니아", "에반", ""),
        row("elsewhere", 286, "베라", "전사", "히어로"),
        row("spaced-world", 285, " 스카니아\u3000", " 전사 ", "\t히어로"),
        row("too-high", 301),
        row("too-low", 199),
    });
    struct Case
    {
        Json overrides;
        std::optional<std::string> class_param;
        std::vector<std::string> names;
    };
    // A group without a job sends no class parameter, so the selection rests on the collector's
    // own filter. There "evan" counts as a mage although its class field names the job and not the
    // group.
    const std::vector<Case> cases = {
        {Json{{"job_group", "전체"}, {"job", "전체"}},
         std::nullopt,
         {"hero", "sub-empty-hero", "bishop", "evan", "elsewhere", "spaced-world"}},
        {Json{{"job_group", "마법사"}, {"job", "전체"}}, std::nullopt, {"bishop", "evan"}},
        {Json{{"job_group", "전사"}, {"job", "히어로"}},
         "전사-히어로",
         {"hero", "sub-empty-hero", "elsewhere", "spaced-world"}},
        {Json{{"job", "히어로"}, {"world_name", " 스카니아"}},
         "전사-히어로",
         {"hero", "sub-empty-hero", "spaced-world"}},
        {Json{{"job_group", "도적/해적"}, {"job", "섀도어"}}, "레지스탕스-제논", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overrides.dump());
        reset_api_process_state();
        server.clear_requests();
        serve([&](int page, const RecordedRequest&) { return page_of(page == 1 ? rows : Json::array()); });
        Json cfg = config(c.overrides);
        // The defaults would put 전체 in as the group; removing it tests a job given alone.
        if (!c.overrides.contains("job_group"))
            cfg.erase("job_group");

        const Json result = collect(cfg);

        std::vector<std::string> names;
        for (const auto& candidate : result)
            names.push_back(candidate["character_name"]);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(server.requests()[0].param("class"), c.class_param);
    }
}

TEST_F(RankingTest, CandidateRecordTakesTheRowsFields)
{
    // No sub-class and no ranking, and a guild that is null: the class then supplies the job, and
    // both other fields become empty texts.
    Json bare = {{"character_name", "bare"},
                 {"world_name", "루나"},
                 {"character_level", 290},
                 {"class_name", " 비숍 "},
                 {"character_guildname", nullptr}};
    Json full = row("full", 291, "루나", "마법사", " 비숍 ");
    full["ranking"] = 7;
    serve([&](int page, const RecordedRequest&) {
        return page_of(page == 1 ? Json::array({bare, full}) : Json::array());
    });
    Json cfg = config({{"world_types", Json::array({2})}});

    const Json result = collect(cfg);

    // Comparing the written text also fixes the order of the fields. In "full" the sub-class 비숍
    // wins over the class 마법사.
    EXPECT_EQ(json::dumps_compact(result),
              R"([{"character_name":"full","world_name":"루나","level":291,"class_name":"비숍","guild_name":"길드",)"
              R"("ranking":7,"world_type":2},{"character_name":"bare","world_name":"루나","level":290,)"
              R"("class_name":"비숍","guild_name":"","ranking":"","world_type":2}])");
}

// The Open API sends texts, but a value of another kind keeps its kind, its equality (7 and 7.0 are
// one name, 7 and "7" two) and its place in the order by its text form.
TEST_F(RankingTest, NamesWorldsAndGuildsThatAreNotTextsKeepTheirKind)
{
    const Json rows = Json::array({with(with(row("", 290, "루나"), "character_name", 7), "character_guildname", 12),
                                   row("7", 290, "루나"), with(row("", 290, "루나"), "character_name", 7.0),
                                   with(row("x", 291), "world_name", 5)});
    serve([&](int page, const RecordedRequest&) { return page_of(page == 1 ? rows : Json::array()); });
    Json cfg = config();

    const Json result = collect(cfg);

    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]["world_name"], Json(5));
    // The kind is checked separately because 7 and 7.0 compare equal; the first sighting, an
    // integer, is the one kept.
    EXPECT_TRUE(result[1]["character_name"].is_number_integer());
    EXPECT_EQ(result[1]["character_name"], Json(7));
    EXPECT_EQ(result[1]["guild_name"], Json(12));
    // The text "7" stays a candidate of its own beside the number, with the same level, world and
    // text form.
    EXPECT_EQ(result[2]["character_name"], Json("7"));
    EXPECT_EQ(result[2]["guild_name"], Json("길드"));
}

TEST_F(RankingTest, DuplicatesKeepTheFirstSightingAcrossPagesAndWorldTypes)
{
    // The same character appears with rankings 3 and 4 on two pages of one batch and with 99 in
    // the other world type, so the ranking in the result tells which sighting was kept.
    serve([](int page, const RecordedRequest& request) {
        if (request.param("world_type") == "1")
            return page_of(page == 1 ? Json::array({with(row("moved", 290), "ranking", 99)}) : Json::array());
        if (page == 3)
            return page_of(Json::array({with(row("moved", 290), "ranking", 3), row("twin", 290, "루나")}));
        if (page == 4)
            return page_of(Json::array({with(row("moved", 290), "ranking", 4), row("twin", 290, "베라")}));
        return page_of(page < 3 ? Json::array({row("p" + std::to_string(page), 290)}) : Json::array());
    });
    Json cfg = config({{"world_types", Json::array({0, 1})}, {"rank_workers", 2}});

    const Json result = collect(cfg);

    std::vector<std::tuple<std::string, std::string, Json>> seen;
    for (const auto& candidate : result)
        seen.emplace_back(candidate["character_name"], candidate["world_name"], candidate["ranking"]);
    // "twin" stays twice because its worlds differ. "moved" keeps ranking 3, from the lower page,
    // in whichever order the two answers arrive.
    EXPECT_EQ(seen, (std::vector<std::tuple<std::string, std::string, Json>>{{"twin", "루나", 1},
                                                                             {"twin", "베라", 1},
                                                                             {"moved", "스카니아", 3},
                                                                             {"p1", "스카니아", 1},
                                                                             {"p2", "스카니아", 1}}));
    EXPECT_EQ(cfg["_ranking_coverage"].size(), 2u);
}

TEST_F(RankingTest, FinalOrderIsLevelThenWorldThenName)
{
    // Long names that share their first 16 bytes, and a name that begins another.
    const Json rows = Json::array({row("b", 289, "가"), row("a", 289, "나"), row("a", 289, "가"), row("z", 290, "하"),
                                   row("가나다라마바사자", 288, "가"), row("가나다라마바사아", 288, "가"),
                                   row("가나", 288, "가"), row("가나다", 288, "가")});
    serve([&](int page, const RecordedRequest&) { return page_of(page == 1 ? rows : Json::array()); });
    Json cfg = config();

    const Json result = collect(cfg);

    std::vector<std::string> order;
    for (const auto& candidate : result)
        order.push_back(candidate["world_name"].get<std::string>() + "/" +
                        candidate["character_name"].get<std::string>());
    // Levels fall while worlds and names rise. A name that begins another comes first, and the two
    // long names differ at their eighth character, after 21 equal UTF-8 bytes.
    EXPECT_EQ(order, (std::vector<std::string>{"하/z", "가/a", "가/b", "나/a", "가/가나", "가/가나다",
                                               "가/가나다라마바사아", "가/가나다라마바사자"}));
}

TEST_F(RankingTest, RowsOverPagesAreReorderedWhateverTheirShuffle)
{
    // 300 rows in their final order, sent shuffled: rows already in place, swapped pairs, cycles of
    // three and one cycle through the last 149.
    const std::vector<std::string> worlds = {"루나", "스카니아", "엘리시움"};
    // Built in final order: levels falling, worlds in text order, and three-digit numbers in the
    // names so that their text order matches their number order. 34 names for each of 3 levels and
    // 3 worlds would make 306, so the loop stops at 300.
    std::vector<Json> sorted;
    for (int level = 290; level >= 288; --level)
        for (const std::string& world : worlds)
            for (int i = 0; i < 100 / int(worlds.size()) + 1 && sorted.size() < 300; ++i)
                sorted.push_back(row("n" + std::to_string(level) + "-" + std::to_string(100 + i), level, world));
    ASSERT_EQ(sorted.size(), 300u);
    // The ranking stores the final position, which is what the result is checked against.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i]["ranking"] = i;
    std::vector<std::size_t> sent(300);
    // sent[i] is the final position of the row sent at place i. For example 50 and 51 swap, 100,
    // 101 and 102 send 101, 102 and 100, and 299 sends 151, which closes the long cycle that
    // starts at 151.
    for (std::size_t i = 0; i < 300; ++i)
        sent[i] = i < 50    ? i
                  : i < 100 ? (i % 2 ? i - 1 : i + 1)
                  : i < 151 ? 100 + (i - 100) / 3 * 3 + (i - 99) % 3
                            : 151 + (i - 150) % 149;
    std::vector<Json> pages(3, Json::array());
    for (std::size_t i = 0; i < 300; ++i)
        pages[i / 100].push_back(sorted[sent[i]]);
    serve([&](int page, const RecordedRequest&) {
        return page_of(page <= 3 ? pages[std::size_t(page - 1)] : Json::array());
    });
    Json cfg = config();

    const Json result = collect(cfg);

    ASSERT_EQ(result.size(), 300u);
    for (std::size_t i = 0; i < 300; ++i)
        EXPECT_EQ(result[i]["ranking"], Json(i)) << "position " << i;
}

TEST_F(RankingTest, BadSettingsFailBeforeAnyRequest)
{
    struct Case
    {
        Json overrides;
        std::string message;
        // Tells how far the call came: a bad date fails before the coverage list is reset, a bad
        // page limit after it.
        bool coverage_set;
    };
    const std::string limits = "랭킹 수집 한도는 1~5000페이지이며 최대 한도는 초기 한도 이상이어야 합니다.";
    // The fake clock stands at 2026-01-01, so two years back is 2024-01-01 and 2023-12-31 is one
    // day too early. The limits are tried just outside both ends, and with a maximum one below the
    // initial limit.
    const std::vector<Case> cases = {
        {Json{{"max_pages", 0}}, limits, true},
        {Json{{"max_pages", 5001}}, limits, true},
        {Json{{"max_pages", 10}, {"rank_auto_expand", true}, {"rank_max_pages", 9}}, limits, true},
        {Json{{"max_pages", 10}, {"rank_auto_expand", true}, {"rank_max_pages", 5001}}, limits, true},
        {Json{{"date", "2026-13-01"}}, "날짜 형식을 확인하세요.\n예: 2026-09-16 / 2026-9-16 / 9-16", false},
        {Json{{"date", ""}}, "조회 날짜를 입력하세요.", false},
        {Json{{"date", "2023-12-31"}}, "종합 랭킹은 최근 2년만 조회할 수 있어요. 2024-01-01 이후 날짜를 선택하세요.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overrides.dump());
        Json cfg = config(c.overrides);
        try {
            collect(cfg);
            ADD_FAILURE() << "no error";
        } catch (const InputError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(cfg.contains("_ranking_coverage"), c.coverage_set);
    }
    EXPECT_THROW(
        {
            Json cfg = config({{"max_pages", "many"}});
            collect(cfg);
        },
        InputError);
    // A text is not cut to a whole number: "2.5" workers is refused, not read as 2.
    EXPECT_THROW(
        {
            Json cfg = config({{"rank_workers", "2.5"}});
            collect(cfg);
        },
        InputError);
    // A missing setting is an error of another kind than a bad value, so callers can tell broken
    // settings from wrong input.
    EXPECT_THROW(
        {
            Json cfg = config();
            cfg.erase("max_pages");
            collect(cfg);
        },
        DataError);
    // The server lives through the whole test, so this covers every case above.
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(RankingTest, NoWorldTypesMeansNoRequest)
{
    // The old value must be replaced even when there is nothing to collect, or it would pass for
    // the record of this run.
    Json cfg = config({{"world_types", Json::array()}, {"_ranking_coverage", "old"}});

    EXPECT_EQ(collect(cfg), Json::array());
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array());
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(RankingTest, CancellationKeepsTheRecordsOfFinishedWorldTypes)
{
    serve([](int page, const RecordedRequest&) { return page == 1 ? endless(page) : page_of(Json::array()); });
    Json cfg = config({{"world_types", Json::array({0, 1})}, {"rank_workers", 4}});
    Json result;

    EXPECT_THROW(collect_candidates(
                     client, cfg,
                     [&](const std::string& line) {
                         // The heading of the second world type is logged before its first
                         // request, so stopping here cancels between two rankings.
                         if (line.starts_with("\n[랭킹 수집] 에오스/핼리오스"))
                             stop->set();
                     },
                     [](const std::string&, int, int) {}),
                 CancelledError);
    // The finished world type keeps its record, and the cancelled one adds none.
    EXPECT_EQ(cfg["_ranking_coverage"], Json::array({coverage(0, 2, 290, 10, 10, false)}));
    for (const auto& request : server.requests())
        EXPECT_EQ(request.param("world_type"), "0");
}

TEST(JobApiFilter, CoversEveryJobOfTheCatalog)
{
    std::set<std::string> jobs(core::job_catalog::JOB_ORDER().begin(), core::job_catalog::JOB_ORDER().end());
    std::set<std::string> filtered;
    for (const auto& [job, value] : ee::JOB_API_FILTER)
        filtered.insert(job);
    // Equality of the sets catches a catalog job without a filter as well as a filter for a job
    // that the catalog does not have.
    EXPECT_EQ(filtered, jobs);
    EXPECT_EQ(ee::JOB_API_FILTER.at("아란"), "아란-전체 전직");
    EXPECT_EQ(ee::JOB_API_FILTER.at("키네시스"), "프렌즈 월드-키네시스");
    // 전체 means no job filter and must not be looked up as a job.
    EXPECT_FALSE(ee::JOB_API_FILTER.contains("전체"));
}

} // namespace
} // namespace kelvarn::testing
