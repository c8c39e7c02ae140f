// The per-day record store of one character and the level and daily-change scans over it, against the
// loopback fake Open API server with synthetic day histories.

#include "kelvarn/core/character_history.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

namespace ch = kelvarn::core::character_history;
using std::chrono::days;
using std::chrono::sys_days;

const std::string kKey = "test-key-history";

ch::Day day(int y, unsigned m, unsigned d)
{
    return ch::Day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// Goes through sys_days, so months and years roll over: 2024-03-01 plus 59 is 2024-04-29. A
// negative n steps back.
ch::Day plus(const ch::Day& base, int n)
{
    return ch::Day(sys_days(base) + days(n));
}

// The text has the form of the request's "date" parameter, such as 2024-05-01, so it serves as key
// of the answers map and can be compared with recorded requests.
std::string iso(const ch::Day& d)
{
    return core::equipment_engine::iso_date(d);
}

// An empty guild becomes JSON null, while an empty name, world or gender stays an empty string.
// The scans thus meet both forms of a missing value.
Json basic(const std::string& name, const std::string& guild, const std::string& world, const std::string& gender,
           int level = 260)
{
    Json record{
        {"character_name", name}, {"world_name", world}, {"character_gender", gender}, {"character_level", level}};
    record["character_guild_name"] = guild.empty() ? Json(nullptr) : Json(guild);
    return record;
}

// One answer of the fake server for a day: a record, OPENAPI00003 (no data), or a server error.
struct DayAnswer
{
    enum class Kind
    {
        Record,
        NoData,
        ServerError
    } kind = Kind::NoData;
    Json record;
};

DayAnswer record_answer(Json record)
{
    return {DayAnswer::Kind::Record, std::move(record)};
}

// Connects a real client to the fake server, which answers from the answers map by date. A test
// fills the map with answer(), may set the two hooks to hold or count requests, and then reads
// through a store of its own.
class HistoryTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.endpoint != "character/basic")
                return ScriptedResponse::error(400, "OPENAPI00004");
            // Both hooks run before the mutex is taken. A hook may therefore block on a Gate
            // without holding up answer(), or lock the mutex itself; calling it under the lock
            // would deadlock the hook of DailyChangesTest.
            if (on_request)
                on_request(request);
            if (on_answer)
                on_answer();
            const std::string date = request.param("date").value_or("");
            std::lock_guard lock(mutex);
            // A day that was never given an answer is treated like one marked NoData, so tests can
            // leave a hole simply by skipping the day.
            const auto found = answers.find(date);
            if (found == answers.end() || found->second.kind == DayAnswer::Kind::NoData)
                return ScriptedResponse::error(400, "OPENAPI00003", "no data");
            if (found->second.kind == DayAnswer::Kind::ServerError)
                return ScriptedResponse::error(500, "OPENAPI00001", "server");
            return ScriptedResponse::json(found->second.record);
        });
    }

    void answer(const ch::Day& d, DayAnswer value)
    {
        // Server threads look answers up while a test thread may be adding them, hence the lock.
        std::lock_guard lock(mutex);
        answers[iso(d)] = std::move(value);
    }

    // Requests per "date" parameter.
    std::map<std::string, int> requests_by_day() const
    {
        // Retries count too, since the log holds requests and not reads. A request without a date
        // would be counted under the empty string.
        std::map<std::string, int> counts;
        for (const auto& request : server.requests())
            ++counts[request.param("date").value_or("")];
        return counts;
    }

    void TearDown() override
    {
        server.retire_handler(); // the handlers use this fixture's members
        ApiClientTest::TearDown();
    }

    // Declaration order matters: base needs the server's address, and client is destroyed before
    // both. The mutex, the map and the hooks come after the server and so are destroyed before it,
    // which is why TearDown has to retire the handler first.
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    ee::AdaptiveApiClient client{kKey, stop, {.base_interval = 0.001, .minimum_interval = 0.001}};
    std::mutex mutex;
    std::map<std::string, DayAnswer> answers;
    // Run on a server thread for every request, before its answer; changed only while no read runs.
    std::function<void(const RecordedRequest&)> on_request;
    // Runs on the same server thread after on_request has returned, so a request held there is not
    // counted here until it is let go.
    std::function<void()> on_answer;
};

// Holds every request of the server until opened.
class Gate
{
public:
    // Records the arrival before blocking, so a test can first wait until a request is really in
    // flight and then act on it. One condition variable serves both kinds of waiter, so notify_all
    // is needed: notify_one could wake another held request instead of the test.
    void wait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
    }
    // The count never goes down, so n means arrivals since the Gate was made, not threads blocked
    // at this moment.
    void wait_for_arrivals(int n)
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return waiting_ >= n; });
    }
    // Opening is final: held threads go on, and later calls of wait return at once, so a retry
    // after this point is not held.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int waiting_ = 0;
    bool open_ = false;
};

// ---------------------------------------------------------------------------------------------
// HistorySnapshots.get

TEST_F(HistoryTest, EightThreadsAskingOneDayCauseOneReadAndShareItsAnswer)
{
    const ch::Day d = day(2024, 5, 1);
    answer(d, record_answer(basic("하늘", "별빛", "스카니아", "남")));
    Gate gate;
    std::latch started(8);
    // The handler waits for the latch, which the callers count down themselves before get. Waiting
    // for eight requests instead would hang, because the store lets a single one through.
    on_request = [&](const RecordedRequest&) {
        started.wait(); // every caller is inside get before the answer comes
        gate.wait();
    };
    ch::HistorySnapshots store(client, "ocid-one-day", stop);

    std::vector<ch::JsonPtr> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            started.count_down();
            results[i] = store.get(d);
        });
    // One arrival is all that can be awaited here; the other seven callers send no request of
    // their own.
    gate.wait_for_arrivals(1);
    std::this_thread::yield();
    gate.open();
    for (auto& thread : threads)
        thread.join();

    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ((*results[0])["character_name"], "하늘");
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]); // the very same map
    EXPECT_EQ(server.hit_count("character/basic"), 1u);
    EXPECT_EQ(store.calls.load(), 1);
    EXPECT_EQ(store.missing.load(), 0);
    EXPECT_EQ(store.errors.load(), 0);
    // The store, not the client, held the other callers back.
    EXPECT_EQ(client.coalesced_hits.load(), 0);
    EXPECT_EQ(client.cache_hits.load(), 0);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.raw_query, "ocid=ocid-one-day&date=2024-05-01");

    EXPECT_EQ(store.get(d), results[0]); // a later caller is answered from the store
    EXPECT_EQ(server.hit_count(), 1u);
    EXPECT_EQ(store.calls.load(), 1);
}

TEST_F(HistoryTest, NoDataAndFailedReadsGiveNoValueAndCountApart)
{
    const ch::Day none = day(2024, 5, 2);
    const ch::Day broken = day(2024, 5, 3);
    const ch::Day blank = day(2024, 5, 4);
    answer(none, {DayAnswer::Kind::NoData, {}});
    answer(broken, {DayAnswer::Kind::ServerError, {}});
    // Two spaces make a name that counts as blank, so this day is a valid answer of the server but
    // holds no usable character.
    answer(blank, record_answer(basic("  ", "", "스카니아", "")));
    ch::HistorySnapshots store(client, "ocid-counters", stop);

    EXPECT_EQ(store.get(none), nullptr);
    EXPECT_EQ(store.calls.load(), 1);
    EXPECT_EQ(store.missing.load(), 1);
    EXPECT_EQ(store.errors.load(), 0);

    EXPECT_EQ(store.get(broken), nullptr);
    EXPECT_EQ(store.calls.load(), 2);
    EXPECT_EQ(store.missing.load(), 1);
    EXPECT_EQ(store.errors.load(), 1);
    EXPECT_EQ(requests_by_day()["2024-05-03"], 2); // two attempts: the store's retry budget

    // An answer without a name is kept but counted as missing.
    const ch::JsonPtr kept = store.get(blank);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(store.missing.load(), 2);

    // Neither outcome is read again.
    EXPECT_EQ(store.get(none), nullptr);
    EXPECT_EQ(store.get(broken), nullptr);
    EXPECT_EQ(store.calls.load(), 3);
    // Four requests stand against three reads: one for the day without data, two for the failing
    // day and one for the blank name. The repeated calls of get add nothing.
    EXPECT_EQ(server.hit_count(), 4u);
}

TEST_F(HistoryTest, StopWhileReadsWaitReachesEveryWaiter)
{
    const ch::Day d = day(2024, 5, 1);
    answer(d, record_answer(basic("하늘", "", "스카니아", "남")));
    Gate gate;
    on_request = [&](const RecordedRequest&) { gate.wait(); };
    ch::HistorySnapshots store(client, "ocid-stop", stop);

    std::atomic<int> cancelled{0};
    std::atomic<int> other{0};
    std::latch started(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            started.count_down();
            try {
                store.get(d);
            } catch (const CancelledError&) {
                ++cancelled;
            } catch (...) {
                ++other;
            }
        });
    // All threads have to be running and one read in flight before the stop is set. With an
    // earlier stop, get would throw without starting a read and calls would stay 0 instead of 1.
    started.wait();
    gate.wait_for_arrivals(1);
    // Set before the gate opens; the other way round the held read could finish with its record,
    // and callers would return instead of throwing.
    stop->set();
    gate.open();
    for (auto& thread : threads)
        thread.join();
    server.wait_for_handlers(); // the stop broke off the exchange; its handler still holds the gate

    EXPECT_EQ(cancelled, 8);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(store.calls.load(), 1);
    EXPECT_EQ(store.errors.load(), 0); // a stop is no failed read
    EXPECT_THROW(store.check_cancel(), CancelledError);
    // Asks for another day, so the exception cannot come from the outcome kept for the first one.
    EXPECT_THROW(store.get(day(2024, 5, 2)), CancelledError);
    EXPECT_EQ(store.calls.load(), 1); // a stopped store starts no read
}

TEST_F(HistoryTest, ForceRefreshReachesTheServerAgain)
{
    const ch::Day d = day(2024, 5, 1);
    answer(d, record_answer(basic("하늘", "", "스카니아", "남")));
    // Three stores share one client and one ocid. A store does not see what another has kept, so
    // the second goes to the client, whose cache answers it; the last argument of the third makes
    // its read pass that cache by.
    ch::HistorySnapshots first(client, "ocid-refresh", stop);
    ch::HistorySnapshots cached(client, "ocid-refresh", stop);
    ch::HistorySnapshots fresh(client, "ocid-refresh", stop, true);

    ASSERT_NE(first.get(d), nullptr);
    ASSERT_NE(cached.get(d), nullptr);
    EXPECT_EQ(server.hit_count(), 1u); // the second store is answered by the client's cache
    const ch::JsonPtr refreshed = fresh.get(d);
    ASSERT_NE(refreshed, nullptr);
    EXPECT_EQ((*refreshed)["character_name"], "하늘");
    EXPECT_EQ(server.hit_count(), 2u);
}

// ---------------------------------------------------------------------------------------------
// level_of and has_basic

TEST(HistoryRecords, LevelOfReadsTheIntegerLevelOrZero)
{
    // Text and numbers are treated differently: the number 285.7 is cut to 285, but the text
    // "285.0" is no integer and gives 0. Blanks around the digits are accepted, and a value that
    // is no object gives 0 instead of an exception.
    const std::vector<std::pair<Json, std::int64_t>> cases = {
        {nullptr, 0},
        {Json::object(), 0},
        {Json{{"character_level", nullptr}}, 0},
        {Json{{"character_level", ""}}, 0},
        {Json{{"character_level", "0"}}, 0},
        {Json{{"character_level", "abc"}}, 0},
        {Json{{"character_level", "285.0"}}, 0},
        {Json{{"character_level", "285"}}, 285},
        {Json{{"character_level", " 285 "}}, 285},
        {Json{{"character_level", 285.7}}, 285},
        {Json{{"character_level", 285}}, 285},
        {Json::array({1, 2}), 0},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(ch::level_of(data), expected) << data.dump();
}

TEST(HistoryRecords, HasBasicNeedsANonBlankName)
{
    // Whitespace alone is no name, yet blanks around a real one do no harm. An array is refused
    // even if its element would pass, since the name has to be in the top-level object.
    const std::vector<std::pair<Json, bool>> cases = {
        {nullptr, false},
        {Json::object(), false},
        {Json{{"character_name", ""}}, false},
        {Json{{"character_name", " \t "}}, false},
        {Json{{"character_name", nullptr}}, false},
        {Json{{"character_level", 280}}, false},
        {Json::array({Json{{"character_name", "하늘"}}}), false},
        {Json{{"character_name", "하늘"}}, true},
        {Json{{"character_name", " 하늘 "}}, true},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(ch::has_basic(data), expected) << data.dump();
}

// ---------------------------------------------------------------------------------------------
// first_level_date

class FirstLevelDateTest : public HistoryTest
{
protected:
    // 60 days from 2024-03-01, level 250 + i / 3 on day i; day 30 (level 260) has no data and day 12
    // has a blank name.
    void SetUp() override
    {
        HistoryTest::SetUp();
        for (int i = 0; i < 60; ++i) {
            // Without an entry in the map the server answers this day with OPENAPI00003.
            if (i == 30)
                continue;
            // Integer division raises the level every third day: day 13 gives 250 + 4 = 254 and
            // day 59 gives 250 + 19 = 269, the highest level there is. Day 12 still carries level
            // 254 in its record, so only its blank name can rule it out.
            answer(plus(start, i), record_answer(basic(i == 12 ? "" : "하늘", "", "스카니아", "남", 250 + i / 3)));
        }
    }
    const ch::Day start = day(2024, 3, 1);
    const ch::Day end = plus(start, 59);
};

TEST_F(FirstLevelDateTest, ReturnsTheExactFirstDayAtTheLevel)
{
    // Pairs of target level and expected day offset. Level 261 starts on day 33, as 33 / 3 = 11,
    // and 269 on day 57. Level 260 would start on day 30, which has no record, so day 31 is the
    // answer. Level 270 lies beyond the last day and gives no date.
    const std::vector<std::pair<int, std::optional<int>>> cases = {
        {250, 0},             // already there on the first day
        {254, 13},            // day 12 reaches it but holds no character
        {255, 15}, {260, 31}, // day 30 has no data: it counts as below
        {261, 33}, {269, 57}, {270, std::nullopt},
    };
    for (const auto& [target, expected] : cases) {
        reset_api_process_state();
        server.clear_requests();
        // A store and an ocid per target, with the request log cleared above, make the counts
        // below belong to one search.
        ch::HistorySnapshots store(client, "ocid-level-" + std::to_string(target), stop);
        const auto found = ch::first_level_date(store, start, end, target);
        if (expected)
            EXPECT_EQ(found, plus(start, *expected)) << target;
        else
            EXPECT_EQ(found, std::nullopt) << target;
        // The search may come back to a day while narrowing its range, but the store has to answer
        // that without a second request.
        for (const auto& [date, count] : requests_by_day())
            EXPECT_EQ(count, 1) << target << " " << date;
        // Halving 60 days takes about six steps, and the last day is read as well, so eight leaves
        // little room. A walk from the start would need 58 reads to reach level 269.
        EXPECT_LE(server.hit_count(), 8u) << target; // a bisection, not a walk
    }
}

TEST_F(FirstLevelDateTest, EndWithoutBasicDataGivesNoneAfterOneRead)
{
    // Both ranges contain earlier days at level 250, so the missing result comes from the last day
    // alone: it is read first and, without a usable character, ends the search.
    for (const ch::Day& last : {plus(start, 30), plus(start, 12)}) {
        reset_api_process_state();
        server.clear_requests();
        ch::HistorySnapshots store(client, "ocid-end-" + iso(last), stop);
        EXPECT_EQ(ch::first_level_date(store, start, last, 250), std::nullopt);
        EXPECT_EQ(server.hit_count(), 1u);
        EXPECT_EQ(server.requests().at(0).param("date"), iso(last));
    }
}

TEST_F(FirstLevelDateTest, OneDayRangeAndReversedRange)
{
    ch::HistorySnapshots store(client, "ocid-short", stop);
    // Day 40 has level 250 + 13 = 263. Day 39 has it too but lies outside the range, so the single
    // day given is the answer.
    EXPECT_EQ(ch::first_level_date(store, plus(start, 40), plus(start, 40), 263), plus(start, 40));
    server.clear_requests();
    // A start after the end is an empty range: no date, and no request to find that out.
    EXPECT_EQ(ch::first_level_date(store, end, start, 250), std::nullopt);
    EXPECT_EQ(server.hit_count(), 0u);
}

// ---------------------------------------------------------------------------------------------
// scan_daily_changes

class DailyChangesTest : public HistoryTest
{
protected:
    // 20 days, 2024-04-20 to 2024-05-09, the newer record on 2024-05-10. The guild is left on 04-23;
    // after 05-01 three days hold nothing usable, and 05-05 shows a new name, guild, world and gender.
    void SetUp() override
    {
        HistoryTest::SetUp();
        for (ch::Day d = start; sys_days(d) <= sys_days(day(2024, 4, 22)); d = plus(d, 1))
            answer(d, record_answer(basic("A", "A", "A", "")));
        for (ch::Day d = day(2024, 4, 23); sys_days(d) <= sys_days(day(2024, 5, 1)); d = plus(d, 1))
            answer(d, record_answer(basic("A", "", "A", "")));
        // No answer is set for 05-02, so three kinds of unusable day follow one another: no data,
        // a blank name and a server error. The blank-name record already carries the new guild,
        // world and gender; events dated 05-03 would show that it was wrongly compared.
        answer(day(2024, 5, 3), record_answer(basic(" ", "B", "B", "X")));
        answer(day(2024, 5, 4), {DayAnswer::Kind::ServerError, {}});
        for (ch::Day d = day(2024, 5, 5); sys_days(d) <= sys_days(end); d = plus(d, 1))
            answer(d, record_answer(basic("B", "B", "B", "X")));
        // Takes the thread names while a request is being served, when the pool must still exist;
        // after the scan they would be gone. Several server threads can do this at once, hence the
        // lock.
        on_request = [this](const RecordedRequest&) {
            const auto names = thread_names_starting("timeline-days");
            std::lock_guard lock(mutex);
            pool_threads.insert(names.begin(), names.end());
        };
    }

    // Runs the scan over the whole range and records its events. An event is stored before extra
    // is called, so it stays recorded even if extra throws. A progress callback given here
    // replaces the one that fills progress_seen.
    std::int64_t scan(ch::HistorySnapshots& store, const std::set<std::string>& fields,
                      const ch::ProgressCallback& progress = {}, const ch::EventCallback& extra = {})
    {
        return ch::scan_daily_changes(
            store, start, end, newer, newer_day, fields,
            [&](const Json& event) {
                events.push_back(event);
                if (extra)
                    extra(event);
            },
            progress ? progress : ch::ProgressCallback([this](std::int64_t checked, std::int64_t total) {
                progress_seen.emplace_back(checked, total);
            }));
    }

    static Json event(const std::string& type, const std::string& date, const std::string& text,
                      const std::string& detail)
    {
        return Json{{"type", type}, {"date", date}, {"text", text}, {"detail", detail}};
    }

    const ch::Day start = day(2024, 4, 20);
    const ch::Day end = day(2024, 5, 9);
    const ch::Day newer_day = day(2024, 5, 10);
    // Equal to the record of the last day and dated one day after it, so the step from newer into
    // the range gives no event by itself.
    const Json newer = basic("B", "B", "B", "X");
    const std::set<std::string> all = {"nickname", "guild", "world", "gender"};
    std::vector<Json> events;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress_seen;
    std::set<std::string> pool_threads; // guarded by mutex
};

TEST_F(DailyChangesTest, ReportsEachChangeWithItsDayAndGap)
{
    ch::HistorySnapshots store(client, "ocid-daily", stop);

    EXPECT_EQ(scan(store, all), 20);

    const std::string gap = "2024-05-01 이후 다음 공개 기록에서 관측 · 중간 기록 누락";
    // Events run from the newest day back, and within a day in the order nickname, guild, world,
    // gender, not in the sorted order of the set. The last usable record before 05-05 is 05-01, so
    // those four carry the gap text. The guild leave lies between the neighbours 04-22 and 04-23
    // and has the plain text.
    const std::vector<Json> expected = {
        event("nickname", "2024-05-05", "A → B", gap),
        event("guild", "2024-05-05", "B 길드 가입", gap),
        event("world", "2024-05-05", "A → B 월드 이동", gap),
        event("gender", "2024-05-05", "없음 → X", gap),
        event("guild", "2024-04-23", "A 길드 탈퇴", "일별 공개 기록 기준"),
    };
    EXPECT_EQ(events, expected);
    // Progress comes after each batch of eight days: 20 days make 8 + 8 + 4, reported as running
    // sums.
    EXPECT_EQ(progress_seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{8, 20}, {16, 20}, {20, 20}}));
    const auto counts = requests_by_day();
    EXPECT_EQ(counts.size(), 20u);
    EXPECT_FALSE(counts.contains("2024-05-10")); // the newer record is given, not read
    for (const auto& [date, count] : counts)
        EXPECT_EQ(count, date == "2024-05-04" ? 2 : 1) << date; // the failing day uses its two attempts
    // Counts days and not requests: the server saw 21, because the failing day was tried twice.
    EXPECT_EQ(store.calls.load(), 20);
    EXPECT_EQ(store.missing.load(), 2); // 05-02 (no data) and 05-03 (blank name)
    EXPECT_EQ(store.errors.load(), 1);

    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(pool_threads.empty());
        EXPECT_LE(pool_threads.size(), 4u);
        for (const auto& name : pool_threads)
            EXPECT_TRUE(name.starts_with("timeline-days")) << name;
    }
}

TEST_F(DailyChangesTest, WatchesOnlyTheGivenKinds)
{
    // An empty set of fields still has all 20 days checked and merely yields no events. The set
    // sizes 1, 2 and 0 differ, so the ocid built from them is different in each case.
    const std::vector<std::tuple<std::set<std::string>, std::vector<std::string>>> cases = {
        {{"guild"}, {"B 길드 가입", "A 길드 탈퇴"}},
        {{"world", "nickname"}, {"A → B", "A → B 월드 이동"}},
        {{}, {}},
    };
    for (const auto& [fields, texts] : cases) {
        reset_api_process_state();
        events.clear();
        ch::HistorySnapshots store(client, "ocid-kinds-" + std::to_string(fields.size()), stop);
        EXPECT_EQ(scan(store, fields), 20);
        std::vector<std::string> seen;
        for (const auto& e : events)
            seen.push_back(e["text"].get<std::string>());
        EXPECT_EQ(seen, texts);
    }
}

TEST_F(DailyChangesTest, ANewerRecordAfterAGapAndOneWithoutACharacter)
{
    // A newer record two days later shows a gap; one without a character starts no comparison.
    const std::vector<std::tuple<Json, std::vector<Json>>> cases = {
        {basic("C", "B", "B", "X"),
         {event("nickname", "2024-05-11", "B → C",
                "2024-05-09 이후 다음 공개 기록에서 "
                "관측 · 중간 기록 누락")}},
        {Json(nullptr), {}},
        {Json{{"character_name", ""}}, {}},
    };
    for (const auto& [record, expected] : cases) {
        reset_api_process_state();
        events.clear();
        ch::HistorySnapshots store(client, "ocid-newer-" + record.dump(), stop);
        // From 05-05 on the records are all alike, so an event can come only from comparing the
        // newer record with 05-09. Its date, 05-11, leaves 05-10 unseen and brings the gap text.
        // No progress callback is given, which the scan accepts.
        ch::scan_daily_changes(store, day(2024, 5, 5), end, record, day(2024, 5, 11), all,
                               [&](const Json& e) { events.push_back(e); }, {});
        EXPECT_EQ(events, expected) << record.dump();
    }
}

TEST_F(DailyChangesTest, StartAfterEndChecksNothing)
{
    ch::HistorySnapshots store(client, "ocid-empty", stop);
    // Start and end are swapped, so the range is empty: the result is 0 and neither callback is
    // called.
    EXPECT_EQ(ch::scan_daily_changes(
                  store, end, start, newer, newer_day, all, [&](const Json& e) { events.push_back(e); },
                  [&](std::int64_t checked, std::int64_t total) { progress_seen.emplace_back(checked, total); }),
              0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(progress_seen.empty());
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(DailyChangesTest, CallbackErrorsAndStopsPassOutWithThePoolClosed)
{
    {
        // The first event comes from 2024-05-01, the newest day of the second batch; the batch's other
        // reads are held until the callback raises, so only a scan that waits for its pool sees them end.
        Gate held;
        std::atomic<int> answered{0};
        // ISO dates sort as text in date order, so the comparison holds 04-24 to 04-30, the rest
        // of the second batch. The event from 05-01 must be delivered while these are pending; a
        // scan that first waited for the whole batch would never reach the callback that opens the
        // gate.
        on_request = [&](const RecordedRequest& request) {
            const std::string date = request.param("date").value_or("");
            if (date >= "2024-04-24" && date < "2024-05-01")
                held.wait();
        };
        // Counts a request after its hold has ended. Reading the full count straight after the
        // exception shows that the scan waited for its running reads before passing the error on.
        on_answer = [&] { ++answered; };
        ch::HistorySnapshots store(client, "ocid-raising", stop);
        EXPECT_THROW(scan(store, all, {},
                          [&](const Json&) {
                              held.open();
                              throw std::runtime_error("화면 갱신 실패");
                          }),
                     std::runtime_error);
        EXPECT_EQ(events.size(), 1u); // the first event, then the error
        EXPECT_EQ(store.calls.load(), 16);
        EXPECT_EQ(answered.load(), 17); // 16 days, the failing one twice
        // The hook refers to a counter local to this block, so it has to be cleared before the
        // next scan sends requests. The same goes for on_request, which refers to the gate and is
        // cleared below.
        on_answer = {};
    }
    {
        reset_api_process_state();
        server.clear_requests();
        on_request = {};
        ch::HistorySnapshots store(client, "ocid-stopping", stop);
        // The stop is set from the first progress report, after days 05-09 to 05-02. The scan must
        // notice it before starting the second batch.
        EXPECT_THROW(scan(store, all, [this](std::int64_t, std::int64_t) { stop->set(); }), CancelledError);
        // Counts distinct days, so the second attempt for 05-04 does not change the 8.
        EXPECT_EQ(requests_by_day().size(), 8u); // one batch, then the stop
        EXPECT_EQ(store.calls.load(), 8);
    }
}

TEST_F(DailyChangesTest, RefusesAPoolWithoutThreads)
{
    ch::HistorySnapshots store(client, "ocid-workers", stop);
    // The last argument is the number of threads. Zero is refused before any day is read, as the
    // hit count shows.
    EXPECT_THROW(ch::scan_daily_changes(
                     store, start, end, newer, newer_day, all, [](const Json&) {}, {}, 0),
                 InputError);
    EXPECT_EQ(server.hit_count(), 0u);
}

} // namespace
} // namespace kelvarn::testing
