/*
 * Checks the process clock through its free functions, which read whatever source is installed at
 * the moment. Most tests install a fake source whose time moves only by sleeping or advancing, so
 * exact values can be compared without waiting. The installed source is shared by all threads and
 * outlives a test unless it is put back, which a scope object or a null source does. The real
 * clock is compared only within a minute's tolerance.
 */
#include "kelvarn/base/clock.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kelvarn::clock {
namespace {

using namespace std::chrono_literals;

// 2026-01-01T00:00:00Z, the fake source's default start.
const UtcTime START{std::chrono::seconds{1'767'225'600}};

bool near_real_now(UtcTime t)
{
    const auto gap = t - std::chrono::system_clock::now();
    return gap < 60s && gap > -60s;
}

TEST(FakeSource, SleepAndAdvanceMoveBothClocksTogether)
{
    auto fake = std::make_shared<FakeSource>();
    ScopedSource scope(fake);
    EXPECT_EQ(now_utc(), START);
    EXPECT_DOUBLE_EQ(monotonic(), 1000.0);
    EXPECT_DOUBLE_EQ(time_seconds(), 1'767'225'600.0);

    sleep(2.5);
    EXPECT_EQ(now_utc(), START + 2500ms);
    EXPECT_DOUBLE_EQ(monotonic(), 1002.5);
    EXPECT_DOUBLE_EQ(time_seconds(), 1'767'225'602.5);
    EXPECT_DOUBLE_EQ(fake->slept_total(), 2.5);

    fake->advance(60);
    EXPECT_EQ(now_utc(), START + 62500ms);
    EXPECT_DOUBLE_EQ(monotonic(), 1062.5);
    EXPECT_DOUBLE_EQ(fake->slept_total(), 2.5); // advancing is not sleeping

    // Zero and negative sleeps must change nothing: both readings stay at 1062.5 and 2.5.
    sleep(0);
    sleep(-3);
    EXPECT_DOUBLE_EQ(monotonic(), 1062.5);
    EXPECT_DOUBLE_EQ(fake->slept_total(), 2.5);
}

TEST(FakeSource, SmallStepsAddUpWithoutDrift)
{
    // 0.1 has no exact binary form, yet ten steps must move the wall clock by exactly one second;
    // only the floating-point monotonic reading gets a tolerance.
    FakeSource fake(START, 0.0);
    for (int i = 0; i < 10; ++i)
        fake.sleep(0.1);
    EXPECT_EQ(fake.now_utc(), START + 1s);
    EXPECT_NEAR(fake.monotonic(), 1.0, 1e-12);
}

TEST(FakeSource, SleepersOnManyThreadsAllCount)
{
    auto fake = std::make_shared<FakeSource>(START, 0.0);
    ScopedSource scope(fake);
    std::vector<std::thread> threads;
    // 4 threads x 1000 sleeps x 0.25 s is 1000 s. Quarters add exactly in binary, so a single lost
    // update would show.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                sleep(0.25);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_DOUBLE_EQ(fake->slept_total(), 1000.0);
    EXPECT_DOUBLE_EQ(monotonic(), 1000.0);
    EXPECT_EQ(now_utc(), START + 1000s);
}

TEST(ScopedSource, RestoresTheSourceBeforeIt)
{
    {
        ScopedSource outer(std::make_shared<FakeSource>(START));
        {
            ScopedSource inner(std::make_shared<FakeSource>(START + 24h));
            EXPECT_EQ(now_utc(), START + 24h);
        }
        EXPECT_EQ(now_utc(), START);
    }
    EXPECT_TRUE(near_real_now(now_utc()));
    EXPECT_TRUE(near_real_now(
        UtcTime{std::chrono::duration_cast<UtcTime::duration>(std::chrono::duration<double>(time_seconds()))}));
}

TEST(ClockSource, SetSourceNullRestoresTheRealClock)
{
    // No scope object guards this call, so the null below also keeps the fake from leaking into
    // later tests.
    set_source(std::make_shared<FakeSource>(START));
    EXPECT_EQ(now_utc(), START);
    set_source(nullptr);
    EXPECT_TRUE(near_real_now(now_utc()));
    const double before = monotonic();
    sleep(0.001);
    EXPECT_GT(monotonic(), before);
}

} // namespace
} // namespace kelvarn::clock
