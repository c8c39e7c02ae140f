// The batching of a history tab's partial results on its own: newest kept, shown once, dropped.
#include "kelvarn/ui/equipment_detail/partial_batch.h"

#include <stdexcept>
#include <vector>

#include <QLabel>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::equipment_detail::PartialBatch;

// Parks small payloads in a PartialBatch and flushes them by hand, collecting in `shown` what
// would reach the tab. The batch's own callback is empty, so a timer that fires changes nothing.
class PartialBatchTest : public ::testing::Test
{
protected:
    const bool app = (kelvarn::testing::ensure_qt_app(), true); // before the label
    QObject owner;
    QLabel status;
    // Declared after `owner`, which becomes the timer's parent and so must exist first.
    PartialBatch batch{&owner, [] {}};
    std::vector<Json> shown;
    void flush(bool closing = false)
    {
        batch.flush(closing, &status, [this](Json& partial) { shown.push_back(partial); });
    }
};

TEST_F(PartialBatchTest, KeepsTheNewestAndShowsItOnce)
{
    EXPECT_FALSE(batch.timer()->isActive());
    EXPECT_TRUE(batch.timer()->isSingleShot());
    EXPECT_EQ(batch.timer()->interval(), 80);
    EXPECT_EQ(batch.timer()->parent(), &owner);
    batch.park(Json{{"n", 1}});
    // Replaces the first payload instead of queueing behind it.
    batch.park(Json{{"n", 2}});
    EXPECT_TRUE(batch.timer()->isActive());
    EXPECT_EQ(batch.pending(), Json({{"n", 2}}));
    flush();
    EXPECT_EQ(shown, std::vector<Json>{Json({{"n", 2}})});
    EXPECT_FALSE(batch.timer()->isActive());
    EXPECT_FALSE(batch.pending().has_value());
    flush(); // nothing kept: nothing shown
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(PartialBatchTest, ClosingAndDropShowNothing)
{
    batch.park(Json{{"n", 1}});
    // A closing flush discards what is parked instead of showing it.
    flush(true);
    EXPECT_FALSE(batch.pending().has_value());
    batch.park(Json{{"n", 2}});
    batch.drop();
    EXPECT_FALSE(batch.timer()->isActive());
    flush();
    EXPECT_TRUE(shown.empty());
}

TEST_F(PartialBatchTest, AFailureWhileShowingGoesToTheStatus)
{
    batch.park(Json{{"n", 1}});
    // The exception must not leave flush(): its text goes to the label behind "조회 실패: ", and the
    // payload is gone, so it is not tried again.
    batch.flush(false, &status, [](Json&) { throw std::runtime_error("깨진 응답"); });
    EXPECT_EQ(status.text(), QStringLiteral("조회 실패: 깨진 응답"));
    EXPECT_FALSE(batch.pending().has_value());
}

} // namespace
