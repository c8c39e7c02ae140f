// A batcher whose queue holds a whole batch or more after a batch writes the next one on the next
// event-loop turn instead of after the usual interval, and goes back to the interval once it has
// caught up.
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

#include "support/qt_app.h"

namespace rb = kelvarn::shared::result_batches;
using kelvarn::Json;

namespace {

TEST(BatcherCatchUp, ALongQueueFollowsOnTheNextTurnUntilLessThanABatchIsLeft)
{
    kelvarn::testing::ensure_qt_app();
    auto table = std::make_unique<QTableWidget>(0, 1);
    std::vector<int> batches;
    auto* batcher = new rb::TableResultBatcher(
        table.get(), [](const Json& row) { return std::vector<Json>{row.at("n")}; },
        [&] { batches.push_back(table->rowCount()); });
    for (int i = 0; i < 400; ++i)
        batcher->enqueue(i, Json{{"n", i}});
    EXPECT_EQ(batcher->timer()->interval(), 80);

    struct Step
    {
        std::size_t left;
        int interval;
        bool active;
    };
    // 240 left is behind, 80 left waits the interval, nothing left stops.
    const Step steps[] = {{240, 0, true}, {80, 80, true}, {0, 80, false}};
    for (const Step& step : steps) {
        batcher->flush();
        EXPECT_EQ(batcher->pending_count(), step.left);
        EXPECT_EQ(batcher->timer()->interval(), step.interval) << step.left;
        EXPECT_EQ(batcher->timer()->isActive(), step.active) << step.left;
    }
    EXPECT_EQ(batches, (std::vector<int>{160, 320, 400}));

    // Driven by the timer: after its first wait, a long queue goes in turn after turn.
    for (int i = 400; i < 1000; ++i)
        batcher->enqueue(i, Json{{"n", i}});
    EXPECT_EQ(batcher->timer()->interval(), 80);
    QElapsedTimer clock;
    clock.start();
    while (table->rowCount() < 1000 && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(batches, (std::vector<int>{160, 320, 400, 560, 720, 880, 1000}));
    EXPECT_FALSE(batcher->timer()->isActive());
    batcher->enqueue(1000, Json{{"n", 1000}});
    EXPECT_EQ(batcher->timer()->interval(), 80);
}

} // namespace
