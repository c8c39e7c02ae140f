#include <memory>
#include <optional>
#include <string>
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
    {
        std::lock_guard lock(ee::_GLOBAL_API_STATE_LOCK);
        ee::_GLOBAL_API_INTERVAL_FLOOR = p.floor;
    }
    const double t1 = claim(*first);
    const double t2 = claim(*second);
    EXPECT_NEAR(t2 - t1, p.expected_gap, 1e-6) << p.name;
    EXPECT_GE(t2 - t1, p.expected_gap - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Intervals, SpacingTest,
                         ::testing::Values(SpacingCase{"same interval", 0.75, 0.75, 0.0, 0.75},
                                           SpacingCase{"fast after slow", 1.0, 0.2, 0.0, 0.2},
                                           SpacingCase{"slow after fast", 0.2, 1.0, 0.0, 1.0},
                                           SpacingCase{"floor above the interval", 0.75, 0.75, 1.5, 1.5}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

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

TEST_F(PacingTest, TwoThreadsOfOneClientAreSpacedByTheInterval)
{
    auto c = client();
    std::vector<double> claims(2);
    std::thread other([&] { claims[0] = claim(*c); });
    other.join();
    claims[1] = claim(*c);
    EXPECT_GE(claims[1] - claims[0], 0.75 - 1e-9);
}

TEST_F(PacingTest, ProcessCooldownHoldsEveryClientAlsoOneBuiltDuringIt)
{
    const double end = clock::monotonic() + 20.0;
    {
        std::lock_guard lock(ee::_GLOBAL_API_STATE_LOCK);
        ee::_GLOBAL_API_RATE_LIMIT_UNTIL = end;
    }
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
    {
        std::lock_guard lock(limited->_state_lock);
        limited->_rate_limit_until = clock::monotonic() + 10.0;
    }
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
        std::lock_guard lock(ee::_GLOBAL_API_PACE_LOCK);
        ee::_GLOBAL_API_LAST_REQUEST = start;
    }
    if (kind == "process_cooldown") {
        std::lock_guard lock(ee::_GLOBAL_API_STATE_LOCK);
        ee::_GLOBAL_API_RATE_LIMIT_UNTIL = start + 30.0;
    } else if (kind == "interval") {
        std::lock_guard lock(c->_state_lock);
        c->current_interval = 5.0;
    }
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

TEST_F(PacingTest, CancelledPaceClaimsNoSlot)
{
    auto c = client();
    stop->set();
    EXPECT_THROW(c->_pace(), CancelledError);
    EXPECT_EQ(ee::_GLOBAL_API_LAST_REQUEST, 0.0);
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
    int consecutive;
    std::optional<double> retry_after;
    double low, high;
};

class CooldownTest : public PacingTest, public ::testing::WithParamInterface<CooldownCase>
{
};

TEST_P(CooldownTest, LengthFollowsTheScheduleWithJitter)
{
    const auto& p = GetParam();
    auto c = client();
    c->consecutive_429 = p.consecutive;
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 400; ++i) {
        const double value = c->_cooldown_seconds(p.retry_after);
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

TEST_F(PacingTest, EightiethSuccessRelaxesTheInterval)
{
    auto c = client(0.75);
    c->current_interval = 1.0;
    for (int i = 0; i < 79; ++i)
        c->_on_success();
    EXPECT_EQ(c->current_interval, 1.0);
    EXPECT_EQ(c->success_streak, 79);
    c->_on_success();
    EXPECT_DOUBLE_EQ(c->current_interval, 0.85);
    EXPECT_EQ(c->success_streak, 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"API 호출 간격 완화: 1.0000초 → 0.8500초"}));
}

TEST_F(PacingTest, SmallRelaxationStopsAtTheBaseWithoutALine)
{
    auto c = client(0.75);
    c->current_interval = 0.755;
    for (int i = 0; i < 80; ++i)
        c->_on_success();
    EXPECT_EQ(c->current_interval, 0.75);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PacingTest, FirstSuccessAfterA429RunLogsTheResumeOnce)
{
    auto c = client();
    c->consecutive_429 = 3;
    c->_on_success();
    c->_on_success();
    EXPECT_EQ(c->consecutive_429, 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"API 제한 해제 확인. 검색을 자동 재개합니다."}));
}

TEST_F(PacingTest, ProcessFloorRelaxesInStepsOf120AndThenDrops)
{
    auto c = client(0.75, 0.25);
    {
        std::lock_guard lock(ee::_GLOBAL_API_STATE_LOCK);
        ee::_GLOBAL_API_INTERVAL_FLOOR = 0.5;
    }
    std::vector<double> floors;
    for (int step = 0; step < 4; ++step) {
        for (int i = 0; i < 119; ++i)
            c->_on_success();
        if (step == 0) {
            EXPECT_EQ(ee::_GLOBAL_API_INTERVAL_FLOOR, 0.5); // the 119th changes nothing
        }
        c->_on_success();
        floors.push_back(ee::_GLOBAL_API_INTERVAL_FLOOR);
    }
    ASSERT_EQ(floors.size(), 4u);
    EXPECT_DOUBLE_EQ(floors[0], 0.425);
    EXPECT_DOUBLE_EQ(floors[1], 0.36125);
    EXPECT_DOUBLE_EQ(floors[2], 0.3070625);
    EXPECT_EQ(floors[3], 0.0); // 0.261003125 is below 0.25 * 1.05
    for (int i = 0; i < 130; ++i)
        c->_on_success();
    EXPECT_EQ(ee::_GLOBAL_API_INTERVAL_FLOOR, 0.0);
    EXPECT_EQ(ee::_GLOBAL_API_SUCCESS_STREAK, 130);
}

} // namespace
} // namespace kelvarn::testing
