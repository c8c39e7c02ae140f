#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"

namespace kelvarn::testing {
namespace {

using ee::AdaptiveApiClient;

class PacingTest : public ApiClientTest
{
protected:
    std::unique_ptr<AdaptiveApiClient> client(double base = 0.75, double minimum = 0.25,
                                              ee::CooldownCallback cooldown = nullptr)
    {
        return std::make_unique<AdaptiveApiClient>("pacing-key", stop,
                                                   ee::ClientOptions{.log_cb = log.callback(),
                                                                     .base_interval = base,
                                                                     .cooldown_cb = std::move(cooldown),
                                                                     .minimum_interval = minimum});
    }

    // The fake monotonic time at which `_pace` claims its slot.
    double claim(AdaptiveApiClient& c)
    {
        c._pace();
        return clock::monotonic();
    }
};

TEST_F(PacingTest, FirstRequestOfTheProcessClaimsAtOnce)
{
    auto c = client();
    c->_pace();
    EXPECT_EQ(fake->slept_total(), 0.0);
}

struct SpacingCase
{
    const char* name;
    double first_interval;  // the client that claims first
    double second_interval; // the client that claims next
    double floor;
    double expected_gap;
};

class SpacingTest : public PacingTest, public ::testing::WithParamInterface<SpacingCase>
{
};

TEST_P(SpacingTest, NextSlotFollowsTheClaimingClientsGoverningInterval)
{
    const auto& p = GetParam();
    auto first = client(p.first_interval, 0.001);
    auto second = client(p.second_interval, 0.001);
    ee::server_model().set_floor(p.floor, clock::monotonic());
    const double t1 = claim(*first);
    const double t2 = claim(*second);
    EXPECT_NEAR(t2 - t1, p.expected_gap, 1e-6) << p.name;
    EXPECT_GE(t2 - t1, p.expected_gap - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Intervals, SpacingTest,
                         ::testing::Values(SpacingCase{"same interval", 0.75, 0.75, 0.0, 0.75},
                                           SpacingCase{"fast after slow", 1.0, 0.2, 0.0, 0.2},
                                           SpacingCase{"slow after fast", 0.2, 1.0, 0.0, 0.2},
                                           SpacingCase{"floor above the interval", 0.75, 0.75, 1.5, 1.5}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// A client slower than the key's pace (a detail window at another speed beside a search) keeps its own
// interval from its own requests, waiting for it outside the line: the faster client's requests are not
// held behind its slot.
TEST_F(PacingTest, ASlowClientKeepsItsOwnIntervalWithoutHoldingAFastOneBack)
{
    auto fast = client(0.2, 0.001);
    auto slow = client(1.0, 0.001);
    const double f1 = claim(*fast);
    const double s1 = claim(*slow);
    const double f2 = claim(*fast);
    const double s2 = claim(*slow);
    const double f3 = claim(*fast);
    EXPECT_NEAR(s1 - f1, 0.2, 1e-6); // the key's pace, not the slow client's
    EXPECT_NEAR(f2 - s1, 0.2, 1e-6);
    EXPECT_GE(s2 - s1, 1.0 - 1e-9); // its own pace from its own last request
    EXPECT_NEAR(f3 - s2, 0.2, 1e-6);
}

struct LateClaimCase
{
    const char* name;
    double late;         // how far past its slot the second claim comes
    double expected_gap; // from the second claim to the third
};

class LateClaimTest : public PacingTest, public ::testing::WithParamInterface<LateClaimCase>
{
};

// A waiter that wakes a little late keeps its slot, so the rate holds; after a longer pause nothing is
// made up, and no two claims come closer than three quarters of the interval.
TEST_P(LateClaimTest, SmallWakeDelaysAreMadeUpAndPausesAreNot)
{
    const auto& p = GetParam();
    auto c = client(1.0, 0.001);
    const double t1 = claim(*c);
    fake->advance(1.0 + p.late);
    const double t2 = claim(*c);
    EXPECT_NEAR(t2 - t1, 1.0 + p.late, 1e-9) << p.name; // claimed at once
    const double t3 = claim(*c);
    EXPECT_NEAR(t3 - t2, p.expected_gap, 1e-6) << p.name;
    EXPECT_GE(t3 - t2, 0.75 - 1e-9) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Delays, LateClaimTest,
                         ::testing::Values(LateClaimCase{"on_time", 0.0, 1.0}, LateClaimCase{"slightly_late", 0.1, 0.9},
                                           LateClaimCase{"a_quarter_late", 0.25, 0.75},
                                           LateClaimCase{"past_a_quarter", 0.26, 1.0},
                                           LateClaimCase{"after_a_pause", 30.0, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LateWakeCase
{
    const char* name;
    double late;          // how far past its slot the sleep ends
    double expected_last; // the line's last slot after the claim, from the start
};

class LateWakeTest : public PacingTest, public ::testing::WithParamInterface<LateWakeCase>
{
};

// A request woken a little after its slot keeps it; woken later it claims afresh from the time it woke,
// and the next slot still comes at least three quarters of the interval after it.
TEST_P(LateWakeTest, SlotIsKeptOnlyWithinTheCatchUp)
{
    const auto& p = GetParam();
    auto c = client(1.0, 0.001);
    const double start = clock::monotonic();
    {
        std::lock_guard lock(ee::process_pace().pace_lock);
        ee::process_pace().last_request = start;
    }
    bool delayed = false;
    hooked->hook = [&](double) {
        if (!delayed) {
            delayed = true;
            fake->advance(p.late);
        }
    };
    const double claimed = claim(*c);
    EXPECT_NEAR(claimed - start, 1.0 + p.late, 1e-9) << p.name;
    EXPECT_NEAR(ee::process_pace().last_request - start, p.expected_last, 1e-9) << p.name;
    EXPECT_GE(claim(*c) - claimed, 0.75 - 1e-9) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Delays, LateWakeTest,
                         ::testing::Values(LateWakeCase{"within_the_catch_up", 0.2, 1.0},
                                           LateWakeCase{"past_it", 0.3, 1.3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacingTest, TwoThreadsOfOneClientAreSpacedByTheInterval)
{
    auto c = client();
    std::vector<double> claims(2);
    std::thread other([&] { claims[0] = claim(*c); });
    other.join();
    claims[1] = claim(*c);
    EXPECT_GE(claims[1] - claims[0], 0.75 - 1e-9);
}

// Time moves only when every thread taking part sleeps, and then to the earliest end among them: threads
// asleep side by side wait together, as on the real clock. Counts each thread's sleeps.
class SharedTimeClock : public clock::Source
{
public:
    explicit SharedTimeClock(int threads) : awake_(threads) {}
    clock::UtcTime now_utc() override { return clock::UtcTime{std::chrono::seconds{1'767'225'600}}; }
    double monotonic() override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep(double seconds) override
    {
        std::unique_lock lock(mutex_);
        ++sleeps_[std::this_thread::get_id()];
        double end = now_ + std::max(0.0, seconds);
        if (std::abs(end - late_end_) < 1e-9)
            end += late_by_;
        const auto mine = ends_.insert(end);
        --awake_;
        advance();
        moved_.wait(lock, [&] { return now_ >= end; });
        ends_.erase(mine);
        ++awake_;
    }
    // The calling thread takes no further part.
    void leave()
    {
        std::lock_guard lock(mutex_);
        --awake_;
        advance();
    }
    std::map<std::thread::id, int> sleeps() const
    {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    // The sleep meant to end at `end` ends `by` seconds later, as a thread woken late on a busy machine.
    void wake_late(double end, double by)
    {
        std::lock_guard lock(mutex_);
        late_end_ = end;
        late_by_ = by;
    }

private:
    void advance()
    {
        if (awake_ == 0 && !ends_.empty() && *ends_.begin() > now_) {
            now_ = *ends_.begin();
            moved_.notify_all();
        }
    }
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    double now_ = 1000.0;
    int awake_;
    std::multiset<double> ends_;
    std::map<std::thread::id, int> sleeps_;
    double late_end_ = -1.0;
    double late_by_ = 0.0;
};

// One thread per entry of `busy` works that long, then claims a slot through `c` on `shared_time`; the
// claim times, in order.
std::vector<double> claim_together(ee::AdaptiveApiClient& c, SharedTimeClock& shared_time,
                                   const std::vector<double>& busy)
{
    std::mutex mutex;
    std::vector<double> claims;
    std::vector<std::thread> workers;
    for (const double work : busy) {
        workers.emplace_back([&, work] {
            if (work > 0)
                clock::sleep(work);
            c._pace();
            const double at = clock::monotonic();
            shared_time.leave();
            std::lock_guard lock(mutex);
            claims.push_back(at);
        });
    }
    for (auto& w : workers)
        w.join();
    std::sort(claims.begin(), claims.end());
    return claims;
}

// Requests lined up behind each other each sleep once, until their own slot: no waiter wakes to look
// again while the others go out.
TEST_F(PacingTest, EachWaitingRequestSleepsOnceUntilItsSlot)
{
    constexpr int threads = 8;
    auto shared_time = std::make_shared<SharedTimeClock>(threads);
    clock::ScopedSource scoped_time(shared_time);
    auto c = client(0.75, 0.25);
    const double start = clock::monotonic();
    const std::vector<double> claims = claim_together(*c, *shared_time, std::vector<double>(threads, 0.0));
    ASSERT_EQ(claims.size(), std::size_t(threads));
    for (int i = 0; i < threads; ++i)
        EXPECT_NEAR(claims[std::size_t(i)], start + 0.75 * i, 1e-9) << i;
    int total = 0;
    for (const auto& [id, count] : shared_time->sleeps()) {
        EXPECT_EQ(count, 1);
        total += count;
    }
    EXPECT_EQ(total, threads - 1); // the first goes at once
}

struct LateLineCase
{
    const char* name;
    std::vector<double> busy;     // each request's work before it asks for a slot
    std::vector<double> expected; // the claims, from the start
};

class LateLineTest : public PacingTest, public ::testing::WithParamInterface<LateLineCase>
{
};

// The request with the second slot wakes half an interval late. No two requests come closer than three
// quarters of the interval, and a request that is running meanwhile takes the overdue slot rather than
// wait behind it.
TEST_P(LateLineTest, LateWakeLosesNoSlot)
{
    const auto& p = GetParam();
    auto shared_time = std::make_shared<SharedTimeClock>(int(p.busy.size()));
    clock::ScopedSource scoped_time(shared_time);
    auto c = client(1.0, 0.001);
    const double start = clock::monotonic();
    shared_time->wake_late(start + 1.0, 0.5);
    const std::vector<double> claims = claim_together(*c, *shared_time, p.busy);
    ASSERT_EQ(claims.size(), p.expected.size()) << p.name;
    for (std::size_t i = 0; i < claims.size(); ++i)
        EXPECT_NEAR(claims[i] - start, p.expected[i], 1e-9) << p.name << " " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LateLineTest,
    ::testing::Values(LateLineCase{"the_next_keeps_its_distance", {0, 0, 0, 0}, {0, 1.5, 2.25, 3.0}},
                      LateLineCase{"a_running_request_takes_the_overdue_slot", {0, 0, 1.2}, {0, 1.2, 2.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacingTest, ProcessCooldownHoldsEveryClientAlsoOneBuiltDuringIt)
{
    const double end = clock::monotonic() + 20.0;
    hold_process(ee::WaitKind::rate_limit, end);
    auto late = client();
    const double t1 = claim(*late);
    EXPECT_GE(t1, end);
    EXPECT_LT(t1, end + 0.06); // cooldown waits step at most 0.05 s
    const double t2 = claim(*late);
    EXPECT_NEAR(t2 - t1, 0.75, 1e-6);
}

TEST_F(PacingTest, OwnCooldownHoldsOnlyThatClient)
{
    auto limited = client(0.2, 0.001);
    auto free = client(0.2, 0.001);
    ClientState::set_own_cooldown(*limited, clock::monotonic() + 10.0);
    const double start = clock::monotonic();
    EXPECT_LT(claim(*free) - start, 0.01);
    EXPECT_GE(claim(*limited) - start, 10.0);
}

struct CancelCase
{
    const char* name;
    double max_delay; // how late the stop may be noticed, in clock seconds
};

class CancelDuringWaitTest : public PacingTest, public ::testing::WithParamInterface<CancelCase>
{
};

// A stop set midway through each kind of wait ends it with the cancellation error in time.
TEST_P(CancelDuringWaitTest, StopIsNoticedPromptly)
{
    const std::string kind = GetParam().name;
    auto c = client();
    const double start = clock::monotonic();
    const double set_at = start + 3.3;
    std::optional<double> stopped_at;
    hooked->hook = [&](double now) {
        if (!stopped_at && now >= set_at) {
            stopped_at = now;
            stop->set();
        }
    };
    {
        std::lock_guard lock(ee::process_pace().pace_lock);
        ee::process_pace().last_request = start;
    }
    if (kind == "process_cooldown")
        hold_process(ee::WaitKind::rate_limit, start + 30.0);
    else if (kind == "interval")
        ClientState::set_interval(*c, 5.0);
    try {
        if (kind == "sleep_cancelable")
            c->_sleep_cancelable(30.0);
        else
            c->_pace();
        FAIL() << "no cancellation";
    } catch (const CancelledError& error) {
        EXPECT_STREQ(error.what(), "사용자가 검색을 중지했습니다.");
    }
    ASSERT_TRUE(stopped_at);
    EXPECT_LE(clock::monotonic() - *stopped_at, GetParam().max_delay);
}

INSTANTIATE_TEST_SUITE_P(Waits, CancelDuringWaitTest,
                         ::testing::Values(CancelCase{"process_cooldown", 0.05}, CancelCase{"interval", 0.02},
                                           CancelCase{"sleep_cancelable", 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

// On the real clock: a request asleep for a slot an hour away, and what ends that sleep.
class WakeTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { reset_api_process_state(); }
    void TearDown() override { reset_api_process_state(); }

    static double last_request()
    {
        std::lock_guard lock(ee::process_pace().pace_lock);
        return ee::process_pace().last_request;
    }
    // Waits until the line's last slot is `value`. Once it is, under the pace lock, the waiter that
    // took or gave back that slot sleeps or has left: it lets go of the lock only in the sleep.
    static bool line_ends_at(double value)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10); // a fault, not a timing
        while (last_request() != value) {
            if (std::chrono::steady_clock::now() > give_up)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    EventPtr stop = std::make_shared<Event>();
    EventPtr pause = std::make_shared<Event>();
};

// A stop, a pause or a new cooldown wakes the waiter at once; it hands its slot back, so the line
// does not end an interval later for a request that did not go out.
TEST_P(WakeTest, StopPauseAndCooldownEndTheSleepAndHandTheSlotBack)
{
    const std::string kind = GetParam();
    ee::AdaptiveApiClient c("wake-key", stop, {.base_interval = 0.75, .pause_event = pause});
    const double held = clock::monotonic() + 3600.0;
    {
        std::lock_guard lock(ee::process_pace().pace_lock);
        ee::process_pace().last_request = held;
    }
    Event done;
    bool cancelled = false;
    std::thread waiter([&] {
        try {
            c._pace();
        } catch (const CancelledError&) {
            cancelled = true;
        }
        done.set();
    });
    ASSERT_TRUE(line_ends_at(held + 0.75)) << kind; // asleep in its slot

    if (kind == std::string("pause")) {
        pause->set();
        EXPECT_TRUE(line_ends_at(held)) << kind;
        pause->clear();
        EXPECT_TRUE(line_ends_at(held + 0.75)) << kind; // after the pause it lines up again
    } else if (kind == std::string("cooldown")) {
        hold_process(ee::WaitKind::rate_limit, clock::monotonic() + 3600.0);
        ee::_wake_paced_requests();
        EXPECT_TRUE(line_ends_at(held)) << kind; // now waiting for the cooldown's end
    }
    stop->set();
    EXPECT_TRUE(done.wait(60.0)) << kind;
    waiter.join();
    EXPECT_TRUE(cancelled) << kind;
    EXPECT_EQ(last_request(), held) << kind;
}

INSTANTIATE_TEST_SUITE_P(Wakers, WakeTest, ::testing::Values("stop", "pause", "cooldown"),
                         [](const auto& info) { return std::string(info.param); });

class StepDownTest : public WakeTest
{
};

// On the real clock: requests asleep in slots spaced by a slowed pace half an hour apart. The answer
// that steps the pace down spaces them afresh from the last slot that went out, so they go out at the
// new pace at once instead of waiting out the slots of the old one.
TEST_F(StepDownTest, ASteppedDownPaceSpacesTheWaitingLineAfresh)
{
    constexpr int waiting = 8;
    constexpr double slowed = 1800.0;
    ee::AdaptiveApiClient c("step-key", stop, {.base_interval = 0.01, .minimum_interval = 0.01});
    const double start = clock::monotonic();
    {
        std::lock_guard lock(ee::process_pace().pace_lock);
        ee::process_pace().last_request = start; // a request has just gone out
    }
    ee::server_model().set_floor(slowed, start - 3600.0); // the storm is long over
    std::vector<std::unique_ptr<Event>> done;
    std::vector<std::thread> requests;
    // However the test ends, no request is left asleep for half an hour and no thread unjoined.
    struct Leave
    {
        Event& stop;
        std::vector<std::thread>& requests;
        ~Leave()
        {
            stop.set();
            for (auto& request : requests)
                request.join();
        }
    } leave{*stop, requests};
    double slot = start; // summed as the line sums its slots, so compared exactly
    for (int i = 0; i < waiting; ++i) {
        done.push_back(std::make_unique<Event>());
        requests.emplace_back([&c, went = done.back().get()] {
            try {
                c._pace();
                went->set();
            } catch (const CancelledError&) {
            }
        });
        slot += slowed;
        ASSERT_TRUE(line_ends_at(slot)) << i; // asleep in the old pace's slots
    }
    c._on_success(start);
    EXPECT_EQ(ee::server_model().floor(), 0.0);
    for (const auto& event : done)
        ASSERT_TRUE(event->wait(10.0)); // real time: a fault, not a timing
    EXPECT_LT(last_request(), start + 60.0);
    // Still spaced by the client's own pace: eight slots of it, not seven. (Half a slot of room, as
    // the slots' sum rounds at the clock's own magnitude.)
    EXPECT_GE(last_request() - start, 0.01 * (waiting - 0.5));
}

TEST_F(PacingTest, CancelledPaceClaimsNoSlot)
{
    auto c = client();
    stop->set();
    EXPECT_THROW(c->_pace(), CancelledError);
    EXPECT_EQ(ee::process_pace().last_request, 0.0);
}

struct CountdownCase
{
    double seconds;
    std::vector<int> reports;
};

class CountdownTest : public PacingTest, public ::testing::WithParamInterface<CountdownCase>
{
};

TEST_P(CountdownTest, ReportsWholeSecondsEndingWithZero)
{
    std::vector<int> reports;
    auto c = client(0.75, 0.25, [&](int value) { reports.push_back(value); });
    const double start = clock::monotonic();
    c->_sleep_cancelable(GetParam().seconds);
    EXPECT_EQ(reports, GetParam().reports);
    EXPECT_NEAR(clock::monotonic() - start, std::max(0.0, GetParam().seconds), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Durations, CountdownTest,
                         ::testing::Values(CountdownCase{0.0, {0}}, CountdownCase{-3.0, {0}},
                                           CountdownCase{2.5, {3, 2, 1, 0}}, CountdownCase{2.0, {2, 1, 0}}));

TEST_F(PacingTest, CancelledCountdownMakesNoFinalZero)
{
    std::vector<int> reports;
    auto c = client(0.75, 0.25, [&](int value) { reports.push_back(value); });
    hooked->hook = [&](double) {
        if (reports.size() == 2)
            stop->set();
    };
    EXPECT_THROW(c->_sleep_cancelable(5.0), CancelledError);
    EXPECT_EQ(reports, (std::vector<int>{5, 4}));
}

struct CooldownCase
{
    int step;
    std::optional<double> retry_after;
    double low, high;
};

class CooldownTest : public PacingTest, public ::testing::WithParamInterface<CooldownCase>
{
};

TEST_P(CooldownTest, LengthFollowsTheScheduleWithJitter)
{
    const auto& p = GetParam();
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 400; ++i) {
        const double value = ee::cooldown_seconds(p.retry_after, p.step);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_GE(lowest, p.low);
    EXPECT_LE(highest, p.high);
    // The jitter really spreads over its range.
    EXPECT_GT(highest - lowest, (p.high - p.low) * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Schedule, CooldownTest,
                         ::testing::Values(CooldownCase{0, std::nullopt, 10, 12}, CooldownCase{1, std::nullopt, 10, 12},
                                           CooldownCase{2, std::nullopt, 30, 35}, CooldownCase{3, std::nullopt, 60, 65},
                                           CooldownCase{4, std::nullopt, 120, 125},
                                           CooldownCase{5, std::nullopt, 300, 305},
                                           CooldownCase{6, std::nullopt, 600, 605},
                                           CooldownCase{7, std::nullopt, 900, 905},
                                           CooldownCase{12, std::nullopt, 900, 905}, CooldownCase{1, 0.2, 1.0, 2.0},
                                           CooldownCase{4, 30.0, 30.0, 31.0}));

// A slowed interval climbs back with the time since its wait ended, halving every four seconds, in
// steps of at least 15 % that each need an answer: a count of answers would take as long as the pace
// is slow.
TEST_F(PacingTest, IntervalRelaxesWithTheTimeSinceTheWaitNotTheCountOfAnswers)
{
    auto c = client(0.75);
    const double since = clock::monotonic();
    ClientState::set_interval(*c, 5.0, since);
    fake->advance(4.0);
    c->_on_success();
    EXPECT_DOUBLE_EQ(ClientState::interval(*c), 2.5);
    for (int i = 0; i < 200; ++i) // answers at the same moment: nothing more is due
        c->_on_success();
    EXPECT_DOUBLE_EQ(ClientState::interval(*c), 2.5);
    fake->advance(0.5); // a factor of 0.917: less than a step
    c->_on_success();
    EXPECT_DOUBLE_EQ(ClientState::interval(*c), 2.5);
    fake->advance(0.5);
    c->_on_success();
    EXPECT_DOUBLE_EQ(ClientState::interval(*c), 2.5 * std::exp2(-0.25));
    fake->advance(60.0);
    c->_on_success();
    EXPECT_EQ(ClientState::interval(*c), 0.75); // never below the base
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"API 호출 간격 완화: 5.0000초 → 2.5000초",
                                                     "API 호출 간격 완화: 2.5000초 → 2.1022초",
                                                     "API 호출 간격 완화: 2.1022초 → 0.7500초"}));
}

// An answer to a request sent before the latest step, or inside the wait, says nothing of the pace
// since: it relaxes neither the client's interval nor the floor.
TEST_F(PacingTest, AnswerToARequestSentBeforeTheStepRelaxesNothing)
{
    auto c = client(0.75);
    const double wait_end = clock::monotonic() + 10.0;
    ClientState::set_interval(*c, 5.0, wait_end);
    ee::server_model().set_floor(5.0, wait_end);
    fake->advance(14.0); // four seconds past the wait
    c->_on_success(wait_end - 1.0);
    EXPECT_EQ(ClientState::interval(*c), 5.0);
    EXPECT_EQ(ee::server_model().floor(), 5.0);
    c->_on_success(wait_end);
    EXPECT_DOUBLE_EQ(ClientState::interval(*c), 2.5);
    EXPECT_DOUBLE_EQ(ee::server_model().floor(), 2.5);
    fake->advance(4.0);
    c->_on_success(wait_end + 1.0); // sent before that step
    EXPECT_DOUBLE_EQ(ClientState::interval(*c), 2.5);
    EXPECT_DOUBLE_EQ(ee::server_model().floor(), 2.5);
}

// After a storm has raised the interval and the floor to their cap, one search sending a request at a
// time (each answered at once) climbs back to its own pace of 400 a second in under a minute of the
// wait's end, and the owner hears the pace climb and then that it is back.
TEST_F(PacingTest, PaceAfterAStormClimbsBackWithinAMinute)
{
    const double wait_end = clock::monotonic();
    ee::server_model().set_floor(5.0, wait_end);
    std::vector<double> told;
    auto c = std::make_unique<AdaptiveApiClient>(
        "pacing-key", stop,
        ee::ClientOptions{.base_interval = 0.0025,
                          .minimum_interval = 0.0025,
                          .reports = {.pace = [&](double per_second) { told.push_back(per_second); }}});
    ASSERT_EQ(told, std::vector<double>{0.2}); // a new client inherits the slowed pace and says so at once
    ClientState::set_interval(*c, 5.0, wait_end); // and its own, as after its own 429s
    std::vector<std::pair<double, double>> gaps; // (time since the wait, gap to the request before)
    double previous = 0;
    while (clock::monotonic() - wait_end < 120.0) {
        const double sent = claim(*c);
        if (previous > 0)
            gaps.emplace_back(sent - wait_end, sent - previous);
        previous = sent;
        c->_on_success(sent);
        if (ClientState::interval(*c) == 0.0025 && ee::server_model().floor() == 0.0)
            break;
    }
    const double back_at = clock::monotonic() - wait_end;
    claim(*c); // the next request tells the owner
    EXPECT_LT(back_at, 60.0);
    EXPECT_GT(back_at, 30.0); // not at once: each halving takes its four seconds
    ASSERT_GT(gaps.size(), 10u);
    for (std::size_t i = 1; i < gaps.size(); ++i)
        EXPECT_LE(gaps[i].second, gaps[i - 1].second + 1e-9) << gaps[i].first; // the pace only climbs
    for (const auto& [at, gap] : gaps)
        EXPECT_GE(gap, 0.0025 * (1.0 - 0.25) - 1e-9) << at; // never past the client's own pace
    // 90 % of the client's own rate within the first minute: one gap of 1/360 s or less.
    const auto fast = std::find_if(gaps.begin(), gaps.end(), [](const auto& g) { return g.second <= 1.0 / 360.0; });
    ASSERT_NE(fast, gaps.end());
    EXPECT_LT(fast->first, 60.0);
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.back(), 0.0); // back at its own
    for (std::size_t i = 1; i + 1 < told.size(); ++i)
        EXPECT_GT(told[i], told[i - 1]) << i;
}

TEST_F(PacingTest, SmallRelaxationStopsAtTheBaseWithoutALine)
{
    auto c = client(0.75);
    ClientState::set_interval(*c, 0.755);
    for (int i = 0; i < 80; ++i)
        c->_on_success();
    EXPECT_EQ(ClientState::interval(*c), 0.75);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PacingTest, FirstSuccessAfterA429RunLogsTheResumeOnce)
{
    auto c = client();
    ClientState::owe_recovery(*c, ee::WaitKind::rate_limit, clock::monotonic());
    c->_on_success();
    c->_on_success();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"API 제한 해제 확인. 검색을 자동 재개합니다."}));
}

// The floor steps down with the time since the process-wide wait, whichever client answers, and
// drops once it no longer slows the fastest pace a caller allows.
TEST_F(PacingTest, ProcessFloorRelaxesWithTimeAndThenDrops)
{
    auto c = client(0.75, 0.25);
    ee::server_model().set_floor(1.0, clock::monotonic());
    // (seconds until the next answer, the floor after it)
    const std::pair<double, double> answers[] = {
        {0.5, 1.0},              // a factor of 0.917: less than a step
        {0.5, std::exp2(-0.25)}, // one second since the wait
        {4.0, std::exp2(-1.25)}, // five
        {2.0, std::exp2(-1.75)}, // seven: 0.2973
        {1.0, 0.0},              // eight: 0.25 is below 0.25 * 1.05
    };
    for (const auto& [after, expected] : answers) {
        fake->advance(after);
        c->_on_success();
        EXPECT_DOUBLE_EQ(ee::server_model().floor(), expected) << after;
    }
}

} // namespace
} // namespace kelvarn::testing
