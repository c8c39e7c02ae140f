/*
 * Checks a thread pool's waiting, cancelling, error, growth and shutdown rules with tasks whose
 * length the test decides. A task made by gated signals started and then blocks on release, so a
 * test can wait for started to know a worker is occupied, then submit, cancel or shut down, and at
 * last set release to let the task end. Results, errors and cancellation come back through the
 * future, while wait_first_completed works on the shared task states and answers with positions in
 * the list it was given. Gates are referenced, not copied, so they are declared ahead of the pool
 * and outlive its threads.
 */
#include "kelvarn/base/pool.h"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/event.h"
#include "support/host.h"

namespace kelvarn::pool {
namespace {

using namespace std::chrono_literals;
using Indices = std::vector<std::size_t>;

// Bounds waits that only run out when the pool is broken, so a fault fails instead of hanging.
constexpr double GUARD_SECONDS = 10.0;

// A task body that says it started and then runs until released: a task of any chosen duration.
struct Gate
{
    Event started;
    Event release;
};

// Holds the gate by reference. The outcome of the wait is ignored, so after GUARD_SECONDS without
// a release the task still returns value instead of blocking its worker for good.
auto gated(Gate& gate, int value)
{
    return [&gate, value] {
        gate.started.set();
        gate.release.wait(GUARD_SECONDS);
        return value;
    };
}

// Runs fn on another thread after a few milliseconds, so the caller is already waiting.
std::thread soon(std::function<void()> fn)
{
    return std::thread([fn = std::move(fn)] {
        std::this_thread::sleep_for(5ms);
        fn();
    });
}

TEST(ThreadPool, WaitFirstCompletedReturnsTheFastestTask)
{
    Gate slow, fast, medium; // before the pool: its tasks use them until joined
    ThreadPool pool(3, "detail-finder");
    auto a = pool.submit(gated(slow, 1));
    auto b = pool.submit(gated(fast, 2));
    auto c = pool.submit(gated(medium, 3));
    // With all three running, the order of finishing depends on the gates alone and not on which
    // task got a worker first.
    for (Gate* gate : {&slow, &fast, &medium})
        ASSERT_TRUE(gate->started.wait(GUARD_SECONDS));
    const std::vector<std::shared_ptr<TaskState>> tasks{a.state(), b.state(), c.state()};

    std::thread releaser = soon([&] { fast.release.set(); });
    EXPECT_EQ(wait_first_completed(tasks), Indices{1});
    releaser.join();
    EXPECT_EQ(b.get(), 2);
    EXPECT_FALSE(a.done());
    EXPECT_FALSE(c.done());

    medium.release.set();
    // Waiting for c itself makes the next answer certain: b and c are both done by then, while a
    // is still held.
    ASSERT_TRUE(c.wait(GUARD_SECONDS));
    EXPECT_EQ(wait_first_completed(tasks), (Indices{1, 2})); // every task done at return is listed
    slow.release.set();
    EXPECT_EQ(a.get(), 1);
}

TEST(ThreadPool, WaitFirstCompletedTimesOutWhenNothingFinishes)
{
    Gate gate;
    ThreadPool pool(1, "p");
    auto running = pool.submit(gated(gate, 1));
    EXPECT_EQ(wait_first_completed({running.state()}, 0.01), Indices{});
    EXPECT_EQ(wait_first_completed({running.state()}, 0.0), Indices{});
    EXPECT_FALSE(running.wait(0.01));
    EXPECT_EQ(wait_first_completed({}), Indices{}); // nothing to wait for never blocks
    gate.release.set();
    EXPECT_EQ(running.get(), 1);
}

TEST(ThreadPool, WaitFirstCompletedWakesWhenAQueuedTaskIsCancelled)
{
    Gate gate;
    ThreadPool pool(1, "p");
    auto running = pool.submit(gated(gate, 1));
    // The only worker is now busy, so the next task stays queued and can still be cancelled.
    ASSERT_TRUE(gate.started.wait(GUARD_SECONDS));
    auto queued = pool.submit([] { return 2; });

    std::thread canceller = soon([&] { queued.cancel(); });
    EXPECT_EQ(wait_first_completed({running.state(), queued.state()}), Indices{1});
    canceller.join();
    gate.release.set();
}

TEST(ThreadPool, CancelStopsQueuedTasksAndLeavesTheRunningOneAlone)
{
    Gate gate;
    std::atomic<int> ran{0};
    ThreadPool pool(1, "p");
    auto running = pool.submit(gated(gate, 7));
    ASSERT_TRUE(gate.started.wait(GUARD_SECONDS));
    // Counts owners of the capture: the test holds one and the task the others, so a count of 1
    // means the task's copy is gone.
    auto token = std::make_shared<int>(0);
    auto dropped = pool.submit([&ran, token] { return ++ran; });
    auto kept = pool.submit([&ran] { return ++ran; });

    EXPECT_TRUE(dropped.cancel());
    EXPECT_TRUE(dropped.cancel()); // already cancelled
    EXPECT_TRUE(dropped.cancelled());
    EXPECT_TRUE(dropped.done());
    EXPECT_EQ(token.use_count(), 1); // a cancelled task lets go of what it captured
    EXPECT_FALSE(running.cancel());
    EXPECT_EQ(running.state()->status(), TaskState::Status::Running);

    gate.release.set();
    EXPECT_EQ(running.get(), 7);
    EXPECT_FALSE(running.cancelled());
    EXPECT_FALSE(running.cancel()); // finished
    // kept sees 1 only if dropped never ran, as both add to the same counter.
    EXPECT_EQ(kept.get(), 1);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_THROW(dropped.get(), CancelledError);
    EXPECT_THROW(std::rethrow_exception(dropped.exception()), CancelledError);
}

TEST(ThreadPool, FinishedTaskReleasesItsCapturesBeforeItCountsAsDone)
{
    ThreadPool pool(1, "p");
    auto token = std::make_shared<int>(5);
    auto future = pool.submit([token] { return *token; });
    EXPECT_EQ(future.get(), 5);
    // Read right after get() with no further wait, so the worker must destroy the task's captures
    // before it publishes the result; the other order would sometimes show 2 here.
    EXPECT_EQ(token.use_count(), 1);
}

TEST(ThreadPool, ThrowingTaskReportsThroughItsFutureAndThePoolGoesOn)
{
    ThreadPool pool(1, "p");
    auto bad = pool.submit([]() -> int { throw DataError("bad row"); });
    auto odd = pool.submit([] { throw 7; });
    auto good = pool.submit([] { return std::string("ok"); });

    EXPECT_EQ(good.get(), "ok");
    EXPECT_FALSE(good.exception());
    ASSERT_TRUE(bad.exception());
    EXPECT_EQ(bad.state()->status(), TaskState::Status::Finished);
    EXPECT_FALSE(bad.cancelled());
    try {
        bad.get();
        FAIL() << "get() must rethrow";
    } catch (const DataError& error) {
        EXPECT_STREQ(error.what(), "bad row");
    }
    // A thrown value need not derive from std::exception; it comes out with its own type.
    EXPECT_THROW(odd.get(), int);
    EXPECT_EQ(pool.submit([] { return 3; }).get(), 3);
}

TEST(ThreadPool, ThreadNamesCarryThePrefixUpToMaxWorkers)
{
    Gate first, second;
    ThreadPool pool(2, "detail-finder");
    // Both tasks block until released, so one thread cannot serve the two and each name comes from
    // a different worker.
    auto name_after = [](Gate& gate) {
        return [&gate] {
            gate.started.set();
            gate.release.wait(GUARD_SECONDS);
            return kelvarn::testing::current_thread_name();
        };
    };
    auto a = pool.submit(name_after(first));
    auto b = pool.submit(name_after(second));
    auto c = pool.submit([] { return kelvarn::testing::current_thread_name(); });
    ASSERT_TRUE(first.started.wait(GUARD_SECONDS));
    ASSERT_TRUE(second.started.wait(GUARD_SECONDS));
    EXPECT_EQ(c.state()->status(), TaskState::Status::Pending); // no third thread

    first.release.set();
    second.release.set();
    const std::set<std::string> names{a.get(), b.get()};
    EXPECT_EQ(names, (std::set<std::string>{"detail-finder_0", "detail-finder_1"}));
    EXPECT_TRUE(names.count(c.get()));
}

TEST(ThreadPool, StartsANewThreadOnlyWhenNoneIsFree)
{
    ThreadPool pool(4, "lazy");
    // get() returns before the next submit, so the worker has to count as free by the time its
    // result can be read; otherwise a second thread, allowed by the limit of 4, would start.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pool.submit([] { return kelvarn::testing::current_thread_name(); }).get(), "lazy_0");
}

TEST(ThreadPool, RaisedLimitStartsMoreThreadsForLaterTasksAndNeverLowers)
{
    Gate a, b, c;
    ThreadPool pool(1, "grow");
    auto first = pool.submit(gated(a, 1));
    ASSERT_TRUE(a.started.wait(GUARD_SECONDS));
    pool.raise_max_workers(3);
    pool.raise_max_workers(2); // a smaller count changes nothing
    EXPECT_EQ(pool.max_workers(), 3);
    // With one thread the second task would wait for the first; it runs beside it now.
    auto second = pool.submit(gated(b, 2));
    auto third = pool.submit(gated(c, 3));
    // The first task still holds its thread, so the other two can only start together on two new
    // ones.
    EXPECT_TRUE(b.started.wait(GUARD_SECONDS));
    EXPECT_TRUE(c.started.wait(GUARD_SECONDS));
    for (Gate* gate : {&a, &b, &c})
        gate->release.set();
    EXPECT_EQ(first.get() + second.get() + third.get(), 6);
}

TEST(ThreadPool, RunsEveryTaskOfABurst)
{
    std::atomic<int> count{0};
    ThreadPool pool(4, "burst");
    std::vector<Future<void>> futures;
    for (int i = 0; i < 500; ++i)
        futures.push_back(pool.submit([&count] { ++count; }));
    for (const auto& future : futures)
        future.get();
    EXPECT_EQ(count.load(), 500);
}

TEST(ThreadPool, ShutdownWithCancelFuturesCancelsQueuedTasks)
{
    Gate gate;
    ThreadPool pool(1, "p");
    auto running = pool.submit(gated(gate, 7));
    ASSERT_TRUE(gate.started.wait(GUARD_SECONDS));
    std::vector<Future<int>> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(pool.submit([i] { return i; }));

    // Waiting here would stall, as the running task is not released until further down.
    pool.shutdown(/*wait=*/false, /*cancel_futures=*/true);
    for (const auto& future : queued)
        EXPECT_TRUE(future.cancelled());
    gate.release.set();
    EXPECT_EQ(running.get(), 7);
    // A second shutdown is allowed and can add the wait the first one skipped.
    pool.shutdown(true);
}

TEST(ThreadPool, ShutdownWithoutCancelRunsQueuedTasksAndDestructorWaits)
{
    std::vector<Future<int>> futures;
    Gate gate;
    {
        ThreadPool pool(1, "p");
        futures.push_back(pool.submit(gated(gate, 0)));
        for (int i = 1; i < 4; ++i)
            futures.push_back(pool.submit([i] { return i; }));
        // Release comes after shutdown, so the queued tasks are still waiting when it is called
        // and have to survive it.
        pool.shutdown(/*wait=*/false);
        gate.release.set();
    }
    for (int i = 0; i < 4; ++i) {
        // done() is asked before get(), which would wait and so hide a destructor that returned
        // too early.
        ASSERT_TRUE(futures[i].done());
        EXPECT_EQ(futures[i].get(), i);
    }
}

TEST(ThreadPool, SubmitAfterShutdownThrows)
{
    ThreadPool pool(2, "p");
    pool.shutdown();
    try {
        pool.submit([] { return 1; });
        FAIL() << "submit after shutdown must throw";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), "cannot schedule new futures after shutdown");
    }
}

TEST(ThreadPool, RefusesZeroWorkers)
{
    EXPECT_THROW(ThreadPool(0, "p"), InputError);
}

} // namespace
} // namespace kelvarn::pool
