// The detailed search's pool grows past its configured threads when the client's answers are slow
// for its pace, so that enough candidates stay under way; with fast answers it keeps its count.

#include "kelvarn/ui/character_finder_module/search/detailed_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_support.h"

namespace kelvarn::testing {
namespace {

std::vector<std::string> names(int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("후보" + std::to_string(i));
    return out;
}

// Counts the evaluations under way; each waits (real time, bounded) until `wanted` are under way
// together, so a pool that cannot run that many fails slowly instead of hanging.
class Overlap
{
public:
    explicit Overlap(int wanted) : wanted_(wanted) {}
    void enter()
    {
        std::unique_lock lock(mutex_);
        most_ = std::max(most_, ++inside_);
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::seconds(5), [this] { return reached_ || inside_ >= wanted_; });
        reached_ = reached_ || inside_ >= wanted_;
        --inside_;
    }
    int most() const
    {
        std::lock_guard lock(mutex_);
        return most_;
    }

private:
    const int wanted_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int inside_ = 0;
    int most_ = 0;
    bool reached_ = false;
};

class PoolGrowthTest : public DetailedRunTest
{
};

TEST_F(PoolGrowthTest, SlowAnswersForThePaceRunMoreCandidatesAtOnce)
{
    // A millisecond pace with 10 ms answers wants 15 requests under way; the search asked for two
    // and gets all of them: the pace, not the search's own count, bounds the growth.
    client->_record_answer_time(0.01);
    Overlap overlap(15);
    behaviour = [&overlap](const std::string&, const cfm::EvaluateOptions&) { overlap.enter(); };
    cfm::RunContext ctx;
    start(ctx, names(20), {{"scan_workers", 2}, {"max_inflight", 2}});

    cfm::run_pool_loop(ctx);

    EXPECT_EQ(overlap.most(), 15);
    EXPECT_EQ(ctx.processed, 20);
}

TEST_F(PoolGrowthTest, FastAnswersKeepTheConfiguredCount)
{
    client->_record_answer_time(0.0001);
    Overlap overlap(1);
    behaviour = [&overlap](const std::string&, const cfm::EvaluateOptions&) { overlap.enter(); };
    cfm::RunContext ctx;
    start(ctx, names(6), {{"scan_workers", 1}, {"max_inflight", 1}});

    cfm::run_pool_loop(ctx);

    EXPECT_EQ(overlap.most(), 1);
    EXPECT_EQ(ctx.processed, 6);
}

TEST(DetailedPoolLimit, RaisedLimitNeverLowers)
{
    cfm::DetailedPool pool(1);
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0;
    bool release = false;
    const auto task = [&] {
        std::unique_lock lock(mutex);
        ++started;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        return cfm::CandidateOutcome{};
    };
    pool.raise_max_threads(3);
    pool.raise_max_threads(2);
    for (int i = 0; i < 3; ++i)
        pool.submit(task);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == 3; }));
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(pool.thread_count(), 3u);
    std::size_t finished = 0;
    while (finished < 3)
        finished += pool.wait_first(10.0).size();
    pool.close();
}

} // namespace
} // namespace kelvarn::testing
