// The timeline worker against the fake Open API server with synthetic day histories: level targets
// and their days, the day-scan window, progress texts, payloads, stops and failures; and the event
// store's order, repeats and throttle on the fake clock.

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/ui/equipment_detail/history_runs.h"
#include "ui/equipment_detail_history_support.h"

namespace kelvarn::testing {
namespace {

namespace edd = kelvarn::ui::equipment_detail::detail;

// The fixture clock reads 2026-03-10 09:00 Korea time.
const Day kToday = ymd(2026, 3, 10);
// The newest complete day at the fixture clock. At 09:00 the previous day counts as complete;
// before 02:00 it would be the day before that. Expected dates and window lengths below are
// counted back from here.
const Day kLatest = ymd(2026, 3, 9);

// Drives a whole worker run: the helpers put synthetic day records on the fake server, build a
// worker that already knows its character, and reduce the emitted payloads and status texts to
// strings that tests compare in order.
class TimelineTest : public HistoryWorkerTest
{
protected:
    // Records from `first` to `latest`: level max(1, current - 12 + i / 2) on day i, so level N > 1
    // is first reached on day max(0, 2 * (N - current + 12)).
    void fill_levels(const Day& first, int current, const Day& latest = kLatest)
    {
        // i / 2 is integer division, so each level lasts two days. With current 285, days 0 and 1
        // hold 273, days 2 and 3 hold 274, and day 24 is the first with 285; from there the inner
        // min keeps the level flat up to `latest`.
        int i = 0;
        for (Day d = first; d <= latest; d = plus_days(d, 1), ++i)
            set_day(d, character("이름", std::max(1, std::min(current, current - 12 + i / 2))));
    }
    // Inverse of fill_levels, and it must change together with it. With current 285, level 276
    // gives 2 * (276 - 285 + 12) = 6, the seventh day. The lower bound 0 covers levels already
    // held on the first day, and level 1 needs its own branch because fill_levels clamps to 1
    // there.
    static Day level_day(const Day& first, int current, int level)
    {
        return level <= 1 ? first : plus_days(first, std::max(0, 2 * (level - current + 12)));
    }

    // Tests that pass no `into` read the signals from the fixture's `recorded`; those that run
    // several workers pass a recorder per run, so that payloads of different runs don't mix.
    std::unique_ptr<ed::DetailTimelineThread> worker(Json basic, std::int64_t count = 10,
                                                     HistorySignals* into = nullptr)
    {
        auto w = std::make_unique<ed::DetailTimelineThread>("이름", run_dir(), count);
        identify(*w, std::move(basic), into);
        return w;
    }

    // Current basic data, as opposed to the day records. The creation date matters as much as the
    // level: it bounds how far back days are looked at.
    static Json current(int level, const std::string& created)
    {
        Json basic = character("이름", level);
        basic["character_date_create"] = created;
        return basic;
    }

    // The level events of a payload as "text@date", in payload order.
    static std::vector<std::string> levels_of(const Json& payload)
    {
        // Keeps the payload's own order, so a comparison with the result checks the sorting as
        // well as the dates.
        std::vector<std::string> out;
        for (const Json& event : payload["events"])
            if (event["type"] == "level")
                out.push_back(event["text"].get<std::string>() + "@" + event["date"].get<std::string>());
        return out;
    }

    // The totals of the progress texts "일별 변화 X/Y일 ...".
    std::vector<std::string> progress_texts() const
    {
        // Looks at `recorded` alone, and keeps the texts of all runs recorded there since the
        // start of the test.
        std::vector<std::string> out;
        for (const std::string& text : recorded.texts("status"))
            if (text.starts_with("일별 변화 "))
                out.push_back(text);
        return out;
    }
};

// Compares the worker's search with the closed formula in level_day, so the expected dates don't
// depend on the code under test.
TEST_F(TimelineTest, LevelTargetsAreTheMostRecentLevelsWithTheirFirstDays)
{
    const Day first = ymd(2026, 1, 1);
    struct Case
    {
        int level;
        std::int64_t count;
        bool include_levels;
        std::vector<int> levels; // expected, newest date first
    };
    // The number of targets is count raised to at least 1 and then capped by the level. Count 0
    // and -4 still give level 285, and level 5 with count 10 stops at level 1 after five targets.
    // Switching levels off gives none, whatever the count.
    const Case cases[] = {
        {285, 10, true, {285, 284, 283, 282, 281, 280, 279, 278, 277, 276}},
        {285, 0, true, {285}},
        {285, -4, true, {285}},
        {5, 10, true, {5, 4, 3, 2, 1}},
        {285, 10, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " count " + std::to_string(c.count));
        // The cases put different levels on the same dates, so a record kept from the case before
        // would give wrong first days, and the request count of the last case would come out too
        // low.
        fresh_caches();
        server.clear_requests();
        fill_levels(first, c.level);
        HistorySignals rec;
        auto w = worker(current(c.level, "2026-01-01T00:00+09:00"), c.count, &rec);
        w->include_levels = c.include_levels;
        // With no fields to compare there is no day scan, so the events and requests come from the
        // level part of the run alone.
        w->fields = {};
        run(*w);
        const auto ready = rec.of("ready");
        ASSERT_EQ(ready.size(), 1u);
        std::vector<std::string> expected;
        // For level 285 from 2026-01-01 this runs from Lv.285@2026-01-25 down to
        // Lv.276@2026-01-07, two days per level.
        for (int level : c.levels)
            expected.push_back("Lv." + std::to_string(level) + "@" + iso(level_day(first, c.level, level)));
        EXPECT_EQ(levels_of(ready[0]), expected);
        EXPECT_EQ(ready[0]["level_count"], c.levels.size());
        for (const Json& event : ready[0]["events"])
            EXPECT_EQ(event["detail"], "");
        if (!c.include_levels) {
            EXPECT_EQ(day_requests().size(), 1u); // only the newest complete day, read before the levels
        }
    }
}

// Covers both ways in which the newest complete day can't answer for the current level: its record
// is lower, or it has no basic data.
TEST_F(TimelineTest, LevelsAboveTheNewestRecordAreDatedTodayAndNeedBasicData)
{
    const Day first = ymd(2026, 1, 1);
    fill_levels(first, 285);
    {
        // Level 286 was reached after the newest complete day.
        auto w = worker(current(286, "2026-01-01"), 2);
        // Level 286 appears in no record, so it gets today's date, while 285 is still searched in
        // the records.
        w->fields = {};
        run(*w);
        const auto ready = recorded.of("ready");
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(levels_of(ready[0]),
                  (std::vector<std::string>{"Lv.286@" + iso(kToday), "Lv.285@" + iso(level_day(first, 285, 285))}));
    }
    // Without basic data on the newest complete day no level is dated, while the day scan runs on.
    fresh_caches();
    // An empty object is a successful answer without data: it adds to "missing" below and gives
    // neither a level nor a name to compare.
    set_day(kLatest, Json::object());
    set_day(plus_days(kLatest, -1), character("옛이름", 285));
    HistorySignals other;
    auto w = std::make_unique<ed::DetailTimelineThread>("이름", run_dir(), 3);
    w->known_ocid = kOcid;
    w->known_basic = current(285, "2026-01-01");
    other.attach(*w);
    // Few days are enough here: both name changes lie at the newest end of the window.
    w->field_days = 5;
    run(*w);
    const auto ready = other.of("ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(levels_of(ready[0]).empty());
    EXPECT_EQ(ready[0]["level_count"], 0);
    // One odd name between two normal ones makes two changes, one into it and one out of it,
    // listed newest first.
    ASSERT_EQ(ready[0]["events"].size(), 2u);
    // The newest complete day has no name: its neighbour is compared with the current data, dated today.
    EXPECT_EQ(ready[0]["events"][0]["text"], "옛이름 → 이름");
    EXPECT_EQ(ready[0]["events"][0]["date"], iso(kToday));
    EXPECT_EQ(ready[0]["events"][0]["detail"],
              iso(plus_days(kLatest, -1)) + " 이후 다음 공개 기록에서 관측 · 중간 기록 누락");
    // This change lies between two adjacent records, 2026-03-07 and 2026-03-08, so it is dated on
    // the later of them.
    EXPECT_EQ(ready[0]["events"][1]["text"], "이름 → 옛이름");
    EXPECT_EQ(ready[0]["events"][1]["date"], iso(plus_days(kLatest, -1)));
    EXPECT_EQ(ready[0]["missing"], 1);
}

// The total in the progress text is the number of days in the window, which makes the window's
// start visible without looking at single requests.
TEST_F(TimelineTest, DayScanWindows)
{
    struct Case
    {
        const char* name;
        Json created; // "character_date_create"
        std::optional<std::int64_t> field_days;
        std::optional<std::int64_t> total; // none: no scan at all
    };
    // Both ends of the window count, so 90 days back from 2026-03-09 starts on 2025-12-09 and
    // gives 91 days. A later creation day cuts the window: from 2026-02-01 it is 28 + 9 = 37 days.
    // A character created today has no complete day yet, so nothing is scanned.
    const Case cases[] = {
        {"90 days", "2025-01-01T00:00+09:00", 90, 91},
        {"30 days", "2025-01-01T00:00+09:00", 30, 31},
        {"0 days", "2025-01-01T00:00+09:00", 0, 1},
        {"no value: from the creation day", "2026-01-01T00:00+09:00", std::nullopt, 68},
        {"created later than the window start", "2026-02-01", 90, 37},
        {"created on the newest complete day", "2026-03-09T12:00+09:00", 90, 1},
        {"created today", "2026-03-10T01:00+09:00", 90, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_caches();
        HistorySignals rec;
        auto w = std::make_unique<ed::DetailTimelineThread>("이름", run_dir(), 3);
        w->known_ocid = kOcid;
        w->known_basic = character("이름", 200);
        w->known_basic["character_date_create"] = c.created;
        w->field_days = c.field_days;
        // Without the level search the level count in the progress text stays 0, so the expected
        // tail is fixed.
        w->include_levels = false;
        rec.attach(*w);
        run(*w);
        std::vector<std::string> progress;
        for (const std::string& text : rec.texts("status"))
            if (text.starts_with("일별 변화 "))
                progress.push_back(text);
        const auto ready = rec.of("ready");
        ASSERT_EQ(ready.size(), 1u);
        // Having nothing to scan is no failure: the run still ends with one "ready", just without
        // progress texts and events.
        if (!c.total) {
            EXPECT_TRUE(progress.empty());
            EXPECT_TRUE(ready[0]["events"].empty());
            continue;
        }
        ASSERT_FALSE(progress.empty());
        const std::string tail = "/" + std::to_string(*c.total) + "일 · 레벨 이력 0건 · 확인 즉시 표시";
        EXPECT_EQ(progress.back(), "일별 변화 " + std::to_string(*c.total) + tail);
        // One progress text per batch of eight days, rounded up: 91 days give 11 full batches and
        // one of 3, so 12 texts.
        EXPECT_EQ(progress.size(), std::size_t((*c.total + 7) / 8));
    }
}

// A creation date that can't be read must not fail the run or shorten the scan; the start falls
// back to the first day of the history.
TEST_F(TimelineTest, UnreadableCreationDatesKeepTheFirstHistoryDay)
{
    // 2024-01-10 09:00 Korea time: the history runs from 2023-12-21 to 2024-01-09, 20 days.
    auto early = std::make_shared<clock::FakeSource>(clock::UtcTime{std::chrono::seconds{1'704'844'800}});
    clock::ScopedSource scoped_early{early};
    // Covers empty and non-date text, a date-like value with month 13, a wrong separator and a
    // number instead of a string. For the null entry the test leaves the key as character() made
    // it.
    const Json values[] = {Json(), Json(""), Json("abc"), Json("2024-13-40"), Json("2024/01/01"), Json(7)};
    for (const Json& value : values) {
        SCOPED_TRACE(value.dump());
        fresh_caches();
        HistorySignals rec;
        auto w = std::make_unique<ed::DetailTimelineThread>("이름", run_dir(), 1);
        w->known_ocid = kOcid;
        w->known_basic = character("이름", 200);
        if (!value.is_null())
            w->known_basic["character_date_create"] = value;
        // No limit in days, so the start depends on the creation date and the first history day
        // alone. A limit below 19 would hide the fallback.
        w->field_days = std::nullopt;
        w->include_levels = false;
        rec.attach(*w);
        run(*w);
        const auto status = rec.texts("status");
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back(), "일별 변화 20/20일 · 레벨 이력 0건 · 확인 즉시 표시");
    }
}

// A level already held on the first history day could have been reached long before it. Its event
// carries that day with a suffix, unless the creation date shows that the character can't be
// older.
TEST_F(TimelineTest, LevelsHeldOnTheFirstHistoryDayAreNotDatedThatDay)
{
    // 2024-01-10 09:00 Korea time: the history runs from 2023-12-21 to 2024-01-09.
    auto early = std::make_shared<clock::FakeSource>(clock::UtcTime{std::chrono::seconds{1'704'844'800}});
    clock::ScopedSource scoped_early{early};
    const Day history_start = ymd(2023, 12, 21);
    struct Case
    {
        const char* name;
        Json created;                   // "character_date_create"; null: none
        std::vector<std::string> level; // expected level events, payload order
    };
    const std::string before = "2023-12-21 이전";
    // With the first two creation values the true day is unknown, so the suffix is expected. With
    // the last two, the creation day itself is the earliest possible day, and it is used even
    // when, as for 2024-01-03, the server has records from before it.
    const Case cases[] = {
        // Level 260 on every day: reached on or before the first day, which no day tells.
        {"created long before",
         "2019-05-04T00:00+09:00",
         {"Lv.260@" + before, "Lv.259@" + before, "Lv.258@" + before, "Lv.257@" + before, "Lv.256@" + before}},
        {"creation day unknown",
         Json(),
         {"Lv.260@" + before, "Lv.259@" + before, "Lv.258@" + before, "Lv.257@" + before, "Lv.256@" + before}},
        // Created on the first day: that day is when the levels were reached.
        {"created on the first day",
         "2023-12-21T10:00+09:00",
         {"Lv.260@2023-12-21", "Lv.259@2023-12-21", "Lv.258@2023-12-21", "Lv.257@2023-12-21", "Lv.256@2023-12-21"}},
        {"created later",
         "2024-01-03",
         {"Lv.260@2024-01-03", "Lv.259@2024-01-03", "Lv.258@2024-01-03", "Lv.257@2024-01-03", "Lv.256@2024-01-03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_caches();
        for (Day d = history_start; d <= ymd(2024, 1, 9); d = plus_days(d, 1))
            set_day(d, character("이름", 260));
        HistorySignals rec;
        Json basic = character("이름", 260);
        if (!c.created.is_null())
            basic["character_date_create"] = c.created;
        // Count 5 at level 260 asks for 260 down to 256. No record shows the lower four, yet they
        // get the same date, as a character at 260 has passed them.
        auto w = worker(basic, 5, &rec);
        w->fields = {};
        run(*w);
        const auto ready = rec.of("ready");
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(levels_of(ready[0]), c.level);
        EXPECT_EQ(ready[0]["level_count"], 5);
    }

    // Only the levels held on the first day are marked; the later ones keep their days.
    fresh_caches();
    // Level 258 holds on days 0 to 3, 259 from day 4 (2023-12-25) and 260 from day 9 (2023-12-30).
    // The fourth target, 257, was passed before the first record and is marked like 258.
    int i = 0;
    for (Day d = history_start; d <= ymd(2024, 1, 9); d = plus_days(d, 1), ++i)
        set_day(d, character("이름", i < 4 ? 258 : i < 9 ? 259 : 260));
    HistorySignals rec;
    auto w = worker(current(260, "2021-07-15T00:00+09:00"), 4, &rec);
    w->fields = {};
    run(*w);
    const auto ready = rec.of("ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(levels_of(ready[0]), (std::vector<std::string>{"Lv.260@2023-12-30", "Lv.259@2023-12-25",
                                                             "Lv.258@" + before, "Lv.257@" + before}));
}

// Today and the newest complete day lie two days apart here, so the test tells apart code that
// takes one for the other.
TEST_F(TimelineTest, NewestCompleteDayMovesBackBeforeTwoInTheMorning)
{
    // 01:59 Korea time on 2026-03-10: the newest complete day is 2026-03-08, and a level above that
    // day's record is dated today, 2026-03-10.
    auto night = std::make_shared<clock::FakeSource>(clock::UtcTime{std::chrono::seconds{1'773'075'540}});
    clock::ScopedSource scoped_night{night};
    set_day(ymd(2026, 3, 8), character("이름", 250));
    auto w = worker(current(251, "2026-03-08"), 1);
    // A window of 0 days is the newest complete day alone. The level part needs the same day, and
    // the single request expected below shows that both share it.
    w->field_days = 0;
    run(*w);
    const auto ready = recorded.of("ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(levels_of(ready[0]), (std::vector<std::string>{"Lv.251@2026-03-10"}));
    EXPECT_EQ(day_requests(), (std::map<std::string, int>{{"2026-03-08", 1}}));
}

// Level search and day scan run side by side, so the first half uses a held day to fix the order
// in which their results arrive.
TEST_F(TimelineTest, ProgressCountsLevelsAndEveryDayIsReadOnce)
{
    // Levels 286 and 287 are dated today without reads; the scan's first batch waits for both.
    const Day first = ymd(2025, 1, 1);
    fill_levels(first, 285);
    // This day belongs to the first batch of eight, so the first progress text can't appear until
    // it is released, which happens once a partial shows both levels.
    hold_days({iso(plus_days(kLatest, -1))});
    recorded.on_signal = [this](const HistorySignals::Signal& signal) {
        if (signal.kind != "partial")
            return;
        // Without this step the fake clock stands still, the partial with the second level could
        // be dropped by the throttle, and the handler would not release the held day.
        fake->advance(0.2); // the next partial passes the throttle
        if (signal.value["level_count"] == 2)
            release_days();
    };
    // The records end at 285, so both targets, 287 and 286, are above them and need no search.
    auto w = worker(current(287, "2025-01-01"), 2);
    run(*w);
    const auto progress = progress_texts();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "일별 변화 8/91일 · 레벨 이력 2건 · 확인 즉시 표시");
    EXPECT_EQ(progress.back(), "일별 변화 91/91일 · 레벨 이력 2건 · 확인 즉시 표시");

    // The level search and the scan share days, yet each day goes to the server once.
    fresh_caches();
    // Now all ten targets lie within the records. They were reached in January 2025, far before
    // the 91 scanned days, so the search has to read days outside the window.
    auto w2 = worker(current(285, "2025-01-01"), 10);
    // The second run holds no days, so the handler has nothing left to release.
    recorded.on_signal = nullptr;
    server.clear_requests();
    run(*w2);
    const auto counts = day_requests();
    for (const auto& [date, n] : counts)
        EXPECT_EQ(n, 1) << date;
    const auto ready = recorded.of("ready");
    // Both runs report into `recorded`, so the second payload is at index 1.
    ASSERT_EQ(ready.size(), 2u);
    // "calls" matches the number of distinct days: no day is counted twice, and the identity given
    // to the worker costs no call.
    EXPECT_EQ(ready[1]["calls"], counts.size());
    EXPECT_EQ(ready[1]["level_count"], 10);
    EXPECT_GT(counts.size(), 91u); // the level search reaches before the scan window
}

// One renamed day and one failing day inside the window show that a failed day is counted while
// the rest of the run goes on.
TEST_F(TimelineTest, PayloadKeysFinalPartialAndFailedDays)
{
    const Day first = ymd(2026, 1, 1);
    fill_levels(first, 285);
    set_day(plus_days(kLatest, -2), character("옛이름", 285, "길드", "스카니아", "남"));
    fail_day(plus_days(kLatest, -5));
    auto w = worker(current(285, "2026-01-01"), 2);
    w->field_days = 10;
    run(*w);
    const auto ready = recorded.of("ready");
    const auto partial = recorded.of("partial");
    ASSERT_EQ(ready.size(), 1u);
    ASSERT_FALSE(partial.empty());
    // The comparison includes the key order, so it relies on the JSON type keeping insertion
    // order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : ready[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ocid", "basic", "events", "level_count", "calls", "missing", "errors"}));
    EXPECT_EQ(ready[0]["ocid"], kOcid);
    EXPECT_EQ(ready[0]["errors"], 1);
    // The last partial carries the same data as "ready", so a listener that follows partials alone
    // ends with the complete state.
    EXPECT_EQ(partial.back(), ready[0]);
    EXPECT_TRUE(recorded.of("failed").empty());
    // The rename on 2026-03-08 is seen against the newer day's name ("이름" on 2026-03-08 + 1).
    EXPECT_EQ(ready[0]["events"][0]["type"], "nickname");
    EXPECT_EQ(ready[0]["events"][0]["text"], "옛이름 → 이름");
    EXPECT_EQ(ready[0]["events"][0]["date"], iso(plus_days(kLatest, -1)));
    EXPECT_EQ(ready[0]["events"][0]["detail"], "일별 공개 기록 기준");
    // Order of the end of a run: the final partial first, then "ready" as the last signal.
    const auto signal_list = recorded.all();
    EXPECT_EQ(signal_list.back().kind, "ready");
    EXPECT_EQ(signal_list[signal_list.size() - 2].kind, "partial");
}

// After stop() status texts may still arrive, but no partial, "ready" or "failed".
TEST_F(TimelineTest, StopEndsTheRunQuietly)
{
    fill_levels(ymd(2025, 1, 1), 285);
    // Atomic because the handler may run on another thread than the test body.
    std::atomic<int> stopped_at{-1};
    // The handler is set before the worker exists, so it captures this variable by reference; it
    // is filled in before run().
    ed::DetailTimelineThread* raw = nullptr;
    std::atomic<int> index{0};
    recorded.on_signal = [&](const HistorySignals::Signal& signal) {
        // Numbers the signals from 0 so that the position of the stop can be looked up in
        // recorded.all() afterwards.
        const int i = index++;
        if (signal.kind == "status" && signal.value.get<std::string>().starts_with("일별 변화 ") && stopped_at < 0) {
            stopped_at = i;
            raw->stop();
        }
    };
    auto w = worker(current(285, "2025-01-01"), 10);
    raw = w.get();
    run(*w);
    ASSERT_GE(stopped_at.load(), 0);
    const auto all = recorded.all();
    // Starts behind the status text that triggered the stop; whatever was emitted up to that point
    // is allowed.
    for (std::size_t i = std::size_t(stopped_at.load()) + 1; i < all.size(); ++i)
        EXPECT_EQ(all[i].kind, "status") << i;
    EXPECT_TRUE(recorded.of("ready").empty());
    EXPECT_TRUE(recorded.of("failed").empty());
}

// The hook throws in the middle of a run, and whether the error is reported depends on the stop
// flag at that moment.
TEST_F(TimelineTest, ErrorsFailTheRunUnlessStopped)
{
    fill_levels(ymd(2026, 1, 1), 285);
    {
        auto w = worker(current(285, "2026-01-01"), 2);
        w->set_before_emit([] { throw DataError("기록을 읽을 수 없습니다."); });
        run(*w);
        // The text of a DataError reaches "failed" unchanged, and exactly once.
        EXPECT_EQ(recorded.texts("failed"), (std::vector<std::string>{"기록을 읽을 수 없습니다."}));
        EXPECT_TRUE(recorded.of("ready").empty());
    }
    HistorySignals rec;
    auto w = std::make_unique<ed::DetailTimelineThread>("이름", run_dir(), 2);
    w->known_ocid = kOcid;
    w->known_basic = current(285, "2026-01-01");
    rec.attach(*w);
    ed::DetailTimelineThread* raw = w.get();
    // Stops first and throws afterwards, so the error meets a run that is already stopped and must
    // stay silent.
    w->set_before_emit([raw] {
        raw->stop();
        throw DataError("기록을 읽을 수 없습니다.");
    });
    run(*w);
    EXPECT_TRUE(rec.of("failed").empty());
    EXPECT_TRUE(rec.of("ready").empty());

    // No key: the client's text, and no request.
    remove_key();
    server.clear_requests();
    HistorySignals nokey;
    // This worker gets no known identity, so it would have to ask the server; the missing key ends
    // the run before that.
    auto w3 = std::make_unique<ed::DetailTimelineThread>("이름", run_dir(), 2);
    nokey.attach(*w3);
    run(*w3);
    EXPECT_EQ(nokey.texts("failed"), (std::vector<std::string>{kNoKeyText}));
    EXPECT_EQ(server.hit_count(), 0u);
}

// The thread names tell the two pools apart, and counting them checks the upper limits of 3 and 4
// threads.
TEST_F(TimelineTest, PoolThreadsCarryTheirNames)
{
    fill_levels(ymd(2025, 1, 1), 285);
    std::vector<std::string> levels, days;
    recorded.on_signal = [&](const HistorySignals::Signal& signal) {
        // Samples during the run, at the first batch, since the pools' threads have to be alive to
        // be listed. The prefix with the slash doesn't match later texts such as "88/91", and the
        // empty check keeps a found sample from being replaced.
        if (signal.kind == "status" && signal.value.get<std::string>().starts_with("일별 변화 8/") && levels.empty()) {
            levels = thread_names_starting("timeline-levels");
            days = thread_names_starting("timeline-days");
        }
    };
    auto w = worker(current(285, "2025-01-01"), 10);
    run(*w);
    EXPECT_FALSE(levels.empty());
    EXPECT_FALSE(days.empty());
    EXPECT_LE(levels.size(), 3u);
    EXPECT_LE(days.size(), 4u);
}

// ---------------------------------------------------------------- the event store

class TimelineStoreTest : public DetailWorkerTest
{
protected:
    // Builds an event in the shape the store takes. An empty detail is the form that level events
    // have.
    Json event(const std::string& type, const std::string& date, const std::string& text,
               const std::string& detail = "")
    {
        return Json{{"type", type}, {"date", date}, {"text", text}, {"detail", detail}};
    }
    // Members are built in declaration order, and client, snapshots and store each use the ones
    // above them, so the order must stay. The store's callback also needs `emitted` to exist
    // first.
    EventPtr stop = std::make_shared<Event>();
    core::equipment_engine::AdaptiveApiClient client{kDetailKey, stop, {}};
    core::character_history::HistorySnapshots snapshots{client, "ocid", stop};
    std::vector<Json> emitted;
    // Tested without a worker: partials land in `emitted` during the call that causes them, and
    // the stop check reads the same event the tests set.
    edd::TimelineStore store{"ocid", Json{{"character_name", "이름"}}, snapshots,
                             [this](const Json& p) { emitted.push_back(p); }, [this] { return stop->is_set(); }};
};

// Within a date the kinds rank nickname, guild, world, gender, level, then unknown types; levels
// of one day go from high to low.
TEST_F(TimelineStoreTest, EventsOrderedByDateThenKindThenLevelAndRepeatsKeptOnce)
{
    fake->advance(1.0); // apart from the throttle
    // Twelve events with two repeats, so ten remain. Type, date and text decide what a repeat is,
    // not the detail: the second "나 → 다" is dropped and the first detail stays.
    const Json added[] = {
        event("level", "2024-05-01", "Lv.281"),
        event("other", "2024-05-01", "무언가"),
        event("gender", "2024-05-01", "남 → 여", "일별 공개 기록 기준"),
        event("level", "2024-05-01", "Lv.282"),
        event("nickname", "2024-04-30", "가 → 나", "일별 공개 기록 기준"),
        event("guild", "2024-05-01", "길드 가입"),
        event("world", "2024-05-01", "스카니아 → 베라 월드 이동"),
        event("nickname", "2024-05-01", "나 → 다", "첫 detail"),
        event("nickname", "2024-05-01", "나 → 다", "둘째 detail"),
        event("level", "2024-05-01", "Lv.282"),
        event("level", "2024-06-01", "Lv.283"),
        event("level", "2024-05-01", "Lv.280"),
    };
    for (const Json& e : added)
        store.add_event(e);
    const Json payload = store.payload();
    std::vector<std::string> order;
    for (const Json& e : payload["events"])
        order.push_back(e["date"].get<std::string>() + " " + e["text"].get<std::string>() + " " +
                        e["detail"].get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{
                         "2024-06-01 Lv.283 ",
                         "2024-05-01 나 → 다 첫 detail",
                         "2024-05-01 길드 가입 ",
                         "2024-05-01 스카니아 → 베라 월드 이동 ",
                         "2024-05-01 남 → 여 일별 공개 기록 기준",
                         "2024-05-01 Lv.282 ",
                         "2024-05-01 Lv.281 ",
                         "2024-05-01 Lv.280 ",
                         "2024-05-01 무언가 ",
                         "2024-04-30 가 → 나 일별 공개 기록 기준",
                     }));
    // Levels 280 to 283 count once each; the repeated Lv.282 adds nothing.
    EXPECT_EQ(payload["level_count"], 4);
    // A payload is a copy: later events leave it as it was.
    store.add_event(event("level", "2025-01-01", "Lv.290"));
    EXPECT_EQ(payload["events"].size(), 10u);
    EXPECT_EQ(store.payload()["events"].size(), 11u);
}

// The suffixed date means an earlier time than the bare date, though as plain text the longer
// string would compare greater and come first in a newest-first list. Lv.10 before Lv.9 shows that
// levels compare as numbers, since as text "Lv.9" is greater.
TEST_F(TimelineStoreTest, LevelsHeldBeforeTheHistoryComeAfterItsFirstDay)
{
    fake->advance(1.0);
    for (const Json& e : {event("level", "2023-12-21 이전", "Lv.9"), event("level", "2023-12-21 이전", "Lv.10"),
                          event("guild", "2023-12-21", "길드 가입"), event("level", "2023-12-22", "Lv.11"),
                          event("level", "2023-12-21", "Lv.8")})
        store.add_event(e);
    const Json payload = store.payload();
    std::vector<std::string> order;
    for (const Json& e : payload["events"])
        order.push_back(e["date"].get<std::string>() + " " + e["text"].get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"2023-12-22 Lv.11", "2023-12-21 길드 가입", "2023-12-21 Lv.8",
                                               "2023-12-21 이전 Lv.10", "2023-12-21 이전 Lv.9"}));
}

TEST_F(TimelineStoreTest, PartialsAreThrottledOnTheMonotonicClock)
{
    // The fixture's monotonic clock starts at 1000 s.
    struct Step
    {
        double advance;
        bool force;
        bool emits;
    };
    // The steps close in on the limit from both sides: 0.119 s after an emission is too early and
    // 0.121 s is enough. The forced call restarts the wait, so 0.1 s later is held back and 0.13 s
    // later passes.
    const Step steps[] = {
        {0.0, false, true},    // the first call of a run always passes
        {0.05, false, false},  // 0.05 s later
        {0.069, false, false}, // 0.119 s after the first
        {0.002, false, true},  // 0.121 s
        {0.0, true, true},     // forced: always
        {0.1, false, false},   // the forced call counts as an emission
        {0.03, false, true},
    };
    // A running total, so a wrong emission or a missing one shows at the step where it happens.
    std::size_t expected = 0;
    for (const Step& step : steps) {
        fake->advance(step.advance);
        store.emit_partial(step.force);
        expected += step.emits ? 1 : 0;
        EXPECT_EQ(emitted.size(), expected) << step.advance;
    }
    // A repeat still asks for a partial; after a stop nothing is emitted, forced or not.
    fake->advance(1.0);
    // Both calls happen at the same clock time: the first passes after the 1 s pause, the repeat
    // falls under the throttle, and one partial is added in all.
    store.add_event(event("level", "2024-01-01", "Lv.1"));
    store.add_event(event("level", "2024-01-01", "Lv.1"));
    EXPECT_EQ(emitted.size(), expected + 1);
    stop->set();
    // Moves past the throttle again, so the silence that follows can come from the stop alone.
    fake->advance(1.0);
    store.emit_partial();
    store.emit_partial(true);
    EXPECT_EQ(emitted.size(), expected + 1);
}

TEST_F(TimelineStoreTest, FirstCallPassesWhateverTheClockReads)
{
    // The monotonic clock reads 0.05 s, less than the throttle interval. A "last emission" that
    // started at 0 instead of unset would hold back this first call.
    auto zero = std::make_shared<clock::FakeSource>(clock::UtcTime{}, 0.05);
    clock::ScopedSource scoped_zero{zero};
    store.emit_partial();
    EXPECT_EQ(emitted.size(), 1u);
    // A store without events still gives an empty array, not null, so readers can loop over it
    // without a check.
    EXPECT_EQ(emitted[0]["events"], Json::array());
    EXPECT_EQ(emitted[0]["level_count"], 0);
}

} // namespace
} // namespace kelvarn::testing
