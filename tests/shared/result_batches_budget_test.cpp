// A batcher with a time budget sizes its batches by what results cost to write, measured on the clock
// seam, and an ending waits for the last queued result before it runs.
#include "kelvarn/shared/result_batches.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTimer>

#include "kelvarn/base/clock.h"
#include "support/qt_app.h"

namespace rb = kelvarn::shared::result_batches;
namespace clk = kelvarn::clock;
using kelvarn::Json;

namespace {

bool wait_for(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class BudgetTest : public ::testing::Test
{
protected:
    // Each formatted row costs `row_ms` and each batch's follow-up `batch_ms`, on the fake clock.
    rb::TableResultBatcher* make(double row_ms, double batch_ms = 0)
    {
        auto* batcher = new rb::TableResultBatcher(
            table.get(),
            [this, row_ms](const Json& row) {
                fake->advance(row_ms / 1000);
                return std::vector<Json>{row.at("n")};
            },
            [this, batch_ms] {
                fake->advance(batch_ms / 1000);
                sizes.push_back(table->rowCount() - (sizes.empty() ? 0 : total()));
            });
        return batcher;
    }
    int total() const
    {
        int sum = 0;
        for (int size : sizes)
            sum += size;
        return sum;
    }
    void enqueue(rb::TableResultBatcher* batcher, int from, int to)
    {
        for (int i = from; i < to; ++i)
            batcher->enqueue(i, Json{{"n", i}});
    }
    // The table shows the results in queue order, each once.
    void expect_in_order(int count) const
    {
        ASSERT_EQ(table->rowCount(), count);
        for (int r = 0; r < count; ++r)
            ASSERT_EQ(table->item(r, 0)->text().toStdString(), std::to_string(r));
    }

    bool app = (kelvarn::testing::ensure_qt_app(), true);
    std::shared_ptr<clk::FakeSource> fake = std::make_shared<clk::FakeSource>();
    clk::ScopedSource scoped{fake};
    std::unique_ptr<QTableWidget> table = std::make_unique<QTableWidget>(0, 1);
    std::vector<int> sizes; // rows written by each batch
};

TEST_F(BudgetTest, PreparingStopsAtHalfTheBudgetAndTheRestKeepsItsOrder)
{
    auto* batcher = make(1.0);
    batcher->set_time_budget(0.009);
    enqueue(batcher, 0, 30);
    batcher->flush();
    // Rows cost 1 ms each: past 4.5 ms of preparing, the rest waits for the next batch.
    EXPECT_EQ(sizes, (std::vector<int>{5}));
    EXPECT_EQ(batcher->pending_count(), 25u);
    EXPECT_EQ(batcher->timer()->interval(), 0); // a whole batch is still queued
    batcher->flush_all();
    EXPECT_EQ(sizes, (std::vector<int>{5, 5, 5, 5, 5, 5}));
    expect_in_order(30);
}

TEST_F(BudgetTest, WhatABatchCostsBeyondItsRowsShortensPreparingDownToAQuarterOfTheBudget)
{
    struct Case
    {
        const char* name;
        double row_ms, batch_ms, budget_ms;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        // 5 rows take 12 ms with 7 ms of follow-up: 2 ms beyond preparing and placing them, so 3.5 ms are
        // left to preparing; then 3 ms beyond, 2.5 on average, 3.25 ms left; and so on.
        {"costly follow-up", 1.0, 7.0, 9.0, {5, 4, 4, 4}},
        // 20 ms a batch beyond its rows: a quarter of the budget, 2.25 ms, still goes to preparing.
        {"costly table", 1.0, 20.0, 9.0, {5, 3, 3, 3}},
        // One row costs more than the budget: still one row a batch.
        {"one row over", 50.0, 0.0, 9.0, {1, 1, 1, 1}},
        // Cheap rows: the chunk size bounds the batch.
        {"cheap rows", 0.001, 0.0, 9.0, {160, 160, 160, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table = std::make_unique<QTableWidget>(0, 1);
        sizes.clear();
        auto* batcher = make(c.row_ms, c.batch_ms);
        batcher->set_time_budget(c.budget_ms / 1000);
        enqueue(batcher, 0, 700);
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            batcher->flush();
        EXPECT_EQ(sizes, c.sizes);
        batcher->flush_all();
        expect_in_order(700);
    }
}

TEST_F(BudgetTest, RepeatedIdsLeftForTheNextBatchStillEndAsTheLaterRecord)
{
    auto* batcher = make(1.0);
    batcher->set_time_budget(0.003); // two rows of 1 ms pass half of it
    batcher->enqueue(0, Json{{"n", "first"}});
    batcher->enqueue(1, Json{{"n", "other"}});
    batcher->enqueue(0, Json{{"n", "later"}});
    batcher->flush();
    EXPECT_EQ(batcher->pending_count(), 1u);
    batcher->flush_all();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "later");
    EXPECT_EQ(table->item(1, 0)->text(), "other");
}

TEST_F(BudgetTest, AnEndingRunsAfterTheLastQueuedRowOverEventLoopTurns)
{
    auto* batcher = make(0.0); // no budget: batches of 160
    enqueue(batcher, 0, 400);
    std::vector<std::string> steps;
    batcher->finish([&] { steps.push_back("end at " + std::to_string(table->rowCount())); });
    batcher->finish([&] { steps.push_back("then at " + std::to_string(table->rowCount())); });
    // One batch now, the rest on the next turns.
    EXPECT_EQ(table->rowCount(), 160);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(batcher->finishing());
    EXPECT_EQ(batcher->timer()->interval(), 0);
    enqueue(batcher, 400, 420); // a late row still goes in first
    ASSERT_TRUE(wait_for([&] { return !batcher->finishing(); }));
    EXPECT_EQ(steps, (std::vector<std::string>{"end at 420", "then at 420"}));
    expect_in_order(420);

    // Nothing queued: the ending runs at once.
    batcher->finish([&] { steps.push_back("at once"); });
    EXPECT_EQ(steps.back(), "at once");
    EXPECT_FALSE(batcher->finishing());
}

TEST_F(BudgetTest, WritingEverythingRunsTheEndingAndClearingDropsIt)
{
    auto* batcher = make(0.0);
    enqueue(batcher, 0, 400);
    int ended = 0;
    batcher->finish([&] { ++ended; });
    batcher->flush_all();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(batcher->finishing());
    expect_in_order(400);

    enqueue(batcher, 400, 800);
    batcher->finish([&] { ++ended; });
    ASSERT_TRUE(batcher->finishing());
    batcher->clear();
    EXPECT_FALSE(batcher->finishing());
    EXPECT_FALSE(batcher->timer()->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(table->rowCount(), 560);
}

} // namespace
