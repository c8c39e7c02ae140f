/*
 * Checks how queued results reach a table widget: ids map to rows, a flush writes up to 160 of
 * them, and sorting, signals and tooltips end up as expected. Most tests queue records and call
 * flush directly, so they need no waiting; one lets the timer drive the writing through the event
 * loop. The sorted cases run the batcher beside a plain rewrite, append and sort on a second
 * table, and compare text snapshots after each round. Rows are looked up by the id stored in their
 * items, because sorting moves them.
 */
#include "kelvarn/shared/result_batches.h"

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include "kelvarn/base/py.h"
#include "kelvarn/shared/result_item.h"
#include "support/qt_app.h"

namespace rb = kelvarn::shared::result_batches;
namespace rv = kelvarn::shared::result_view;
using kelvarn::Json;

namespace {

// The level is passed as Json rather than a number, so that tests can also give text such as
// "1,000" or null.
Json record(const std::string& name, const Json& level)
{
    return Json{{"닉네임", name}, {"레벨", level}};
}

// The order here fixes the columns: name in 0, level in 1, which is the column make() declares
// numeric. A record without either key makes at() throw.
std::vector<Json> two_columns(const Json& row)
{
    return {row.at("닉네임"), row.at("레벨")};
}

// The table and the batch log are shared between the fixture's helpers and the callback that
// make() installs, so a test that makes two batchers gets both logged in one list.
class BatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before a widget is constructed, so this comes before the
        // table.
        kelvarn::testing::ensure_qt_app();
        table = new QTableWidget();
        table->setColumnCount(2);
        table->setHorizontalHeaderLabels({"닉네임", "레벨"});
    }
    void TearDown() override { delete table; }

    // The numbers are the row height, the timer interval in milliseconds and the largest batch.
    // The callback logs the table's total row count, not the batch's own size: batches of 160, 160
    // and 80 read as 160, 320, 400. A batch that only rewrites known rows repeats the previous
    // total.
    rb::TableResultBatcher* make(rb::TableResultBatcher::Formatter formatter = two_columns,
                                 rb::TableResultBatcher::Tooltip tooltip = {})
    {
        return new rb::TableResultBatcher(table, std::move(formatter), [this] { batches.push_back(table->rowCount()); },
                                          std::move(tooltip), 40, 80, 160, {{1, "레벨"}});
    }

    std::string cell(int row, int column) const
    {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text().toStdString() : "<none>";
    }
    // Searches from the top by stored id, since a row number is stale once the table has been
    // sorted. Returns -1 if no row carries the id.
    int row_of(int id) const
    {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (rv::result_index(*table, r) == id)
                return r;
        }
        return -1;
    }

    QTableWidget* table = nullptr;
    std::vector<int> batches; // row count after each batch
};

// Calling flush by hand replaces the timer's timeouts. After the first call 240 results are left
// and the timer must stay active; after the third nothing is left and it must stop.
TEST_F(BatcherTest, FourHundredResultsGoInBatchesOf160_160_80)
{
    auto* batcher = make();
    for (int i = 0; i < 400; ++i)
        batcher->enqueue(i, record("n" + std::to_string(i), i));
    EXPECT_TRUE(batcher->timer()->isActive());
    EXPECT_TRUE(batcher->timer()->isSingleShot());
    EXPECT_EQ(batcher->timer()->interval(), 80);
    // Queueing alone writes no rows; they appear with the first flush.
    EXPECT_EQ(table->rowCount(), 0);

    batcher->flush();
    EXPECT_TRUE(batcher->timer()->isActive());
    batcher->flush();
    batcher->flush();
    EXPECT_EQ(batches, (std::vector<int>{160, 320, 400}));
    EXPECT_FALSE(batcher->timer()->isActive());
    EXPECT_EQ(batcher->pending_count(), 0u);
    // These rows are the two ends of the first batch, the start of the second and the very last
    // row.
    for (int r : {0, 159, 160, 399}) {
        EXPECT_EQ(rv::result_index(*table, r), r);
        EXPECT_EQ(table->rowHeight(r), 40);
        EXPECT_EQ(table->item(r, 0)->textAlignment(), int(Qt::AlignCenter));
    }
}

TEST_F(BatcherTest, TheTimerWritesTheBatches)
{
    auto* batcher = make();
    for (int i = 0; i < 400; ++i)
        batcher->enqueue(i, record("n", i));
    QElapsedTimer clock;
    clock.start();
    // The 30 second limit turns a timer that doesn't fire into a failed expectation instead of an
    // endless loop.
    while (table->rowCount() < 400 && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(batches, (std::vector<int>{160, 320, 400}));
}

// The timer is started by hand because an empty queue wouldn't have started it. The empty log
// shows that the batch callback is skipped when there was nothing to write.
TEST_F(BatcherTest, FlushWithNothingQueuedOnlyStopsTheTimer)
{
    auto* batcher = make();
    batcher->timer()->start();
    batcher->flush();
    EXPECT_FALSE(batcher->timer()->isActive());
    EXPECT_TRUE(batches.empty());
}

// Covers both ways an id can repeat: twice within one queue, where the later record wins and takes
// a single row, and again after sorting has moved its row from 0 to 1.
TEST_F(BatcherTest, KnownIdsAreRewrittenInTheirRows)
{
    auto* batcher = make();
    batcher->enqueue(5, record("first", 1));
    batcher->enqueue(5, record("second", 2));
    batcher->enqueue(6, record("other", 3));
    batcher->flush();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cell(row_of(5), 0), "second");

    table->setSortingEnabled(true);
    table->sortItems(0, Qt::AscendingOrder); // "other" before "second"
    ASSERT_EQ(row_of(5), 1);
    batcher->enqueue(5, record("third", 9));
    batcher->flush();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cell(row_of(5), 0), "third");
    EXPECT_EQ(cell(row_of(5), 1), "9");
    EXPECT_EQ(cell(row_of(6), 0), "other");
}

TEST_F(BatcherTest, SortedTableSortsOnceAfterTheBatchAndKeepsIds)
{
    table->setSortingEnabled(true);
    table->sortItems(1, Qt::AscendingOrder);
    auto* batcher = make();
    // As text, "1,000" would sort ahead of "12.5" and 30 ahead of 4. By number the order is 4,
    // 12.5, 30, 1000, which are ids 3, 5, 1, 0.
    const std::vector<Json> levels = {"1,000", 30, "abc", 4, Json(), "12.5"};
    for (int i = 0; i < int(levels.size()); ++i)
        batcher->enqueue(i, record("n" + std::to_string(i), levels[std::size_t(i)]));
    batcher->flush();
    EXPECT_TRUE(table->isSortingEnabled());
    // Non-numbers first (in either order), then 4, 12.5, 30, 1,000; every row keeps its id.
    std::vector<int> ids;
    for (int r = 0; r < table->rowCount(); ++r)
        ids.push_back(rv::result_index(*table, r));
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_TRUE((ids[0] == 2 && ids[1] == 4) || (ids[0] == 4 && ids[1] == 2));
    EXPECT_EQ((std::vector<int>(ids.begin() + 2, ids.end())), (std::vector<int>{3, 5, 1, 0}));
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(cell(r, 0), "n" + std::to_string(ids[std::size_t(r)]));
    // Only the declared numeric column carries a sort key.
    EXPECT_FALSE(table->item(0, 0)->data(rv::SORT_VALUE).isValid());
    // Row 0 holds "abc" or null here, so a value that isn't a number still gets a sort key in the
    // numeric column.
    EXPECT_TRUE(table->item(0, 1)->data(rv::SORT_VALUE).isValid());
}

TEST_F(BatcherTest, UnsortedTableKeepsQueueOrderAndTheTableStateIsRestored)
{
    // Signals are blocked beforehand so that the test can tell restoring the earlier state from
    // simply unblocking them after the batch.
    table->blockSignals(true);
    auto* batcher = make();
    for (int i : {3, 1, 2})
        batcher->enqueue(i, record("n" + std::to_string(i), i));
    batcher->flush();
    EXPECT_FALSE(table->isSortingEnabled());
    EXPECT_TRUE(table->signalsBlocked());
    EXPECT_TRUE(table->updatesEnabled());
    EXPECT_EQ(rv::result_index(*table, 0), 3);
    EXPECT_EQ(rv::result_index(*table, 2), 2);
}

TEST_F(BatcherTest, ShorterFormatterOutputKeepsTheCellsBeyond)
{
    // Captured by reference, so the same batcher gives two cells for the first record and one for
    // the second. The level cell then keeps "1" from the first write, although the second record
    // says 2.
    bool short_rows = false;
    auto* batcher = make([&short_rows](const Json& row) {
        if (short_rows)
            return std::vector<Json>{row.at("닉네임")};
        return two_columns(row);
    });
    batcher->enqueue(0, record("a", 1));
    batcher->flush();
    short_rows = true;
    batcher->enqueue(0, record("b", 2));
    batcher->flush();
    EXPECT_EQ(cell(0, 0), "b");
    EXPECT_EQ(cell(0, 1), "1");
}

TEST_F(BatcherTest, TooltipsComeFromTheCallbackOrTheValue)
{
    auto* plain = make();
    plain->enqueue(0, record("a", 7));
    plain->flush();
    EXPECT_EQ(table->item(0, 1)->toolTip().toStdString(), "7");

    // dump() writes Json text, so a string value keeps its quotes ("b:0:\"b\"") while the number 8
    // appears bare.
    auto* tipped = make(two_columns, [](const Json& row, int column, const Json& value) -> Json {
        return row.at("닉네임").get<std::string>() + ":" + std::to_string(column) + ":" + value.dump();
    });
    tipped->enqueue(1, record("b", 8));
    tipped->flush();
    EXPECT_EQ(table->item(1, 0)->toolTip().toStdString(), "b:0:\"b\"");
    EXPECT_EQ(table->item(1, 1)->toolTip().toStdString(), "b:1:8");
}

TEST_F(BatcherTest, AnIntegerValueWithAFloatTooltipShowsTheFloatsText)
{
    // Json compares the integer 8 and the double 8.0 as equal, so reusing the cell's text whenever
    // the tooltip value equals the cell value would wrongly show "8".
    auto* batcher = make(two_columns, [](const Json& row, int column, const Json& value) -> Json {
        if (column == 1)
            return value.get<double>();
        return row.at("닉네임");
    });
    batcher->enqueue(0, record("a", 8));
    batcher->flush();
    EXPECT_EQ(table->item(0, 0)->toolTip().toStdString(), "a");
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), "8");
    EXPECT_EQ(table->item(0, 1)->toolTip().toStdString(), "8.0");
}

TEST_F(BatcherTest, SortedTableSizedToContentsPlacesRowsAndWidensWithThem)
{
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setSortingEnabled(true);
    table->sortItems(0, Qt::DescendingOrder);
    auto* batcher = make();
    // The names are "b", "c" and "d" for ids 0, 1 and 2, so descending order starts as 2, 1, 0.
    // Later "c2" goes between "d" and "c", and the long name starting with "a" goes last, giving
    // 2, 4, 1, 0, 3.
    for (int i = 0; i < 3; ++i)
        batcher->enqueue(i, record(std::string(1, char('b' + i)), i));
    batcher->flush();
    // Taken while the names are single letters, as the baseline for the width check after the
    // 80-letter name goes in.
    const int narrow = header->sectionSize(0);

    batcher->enqueue(3, record("a" + std::string(80, 'w'), 3));
    batcher->enqueue(4, record("c2", 4));
    batcher->flush();
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    std::vector<int> ids;
    for (int r = 0; r < table->rowCount(); ++r)
        ids.push_back(rv::result_index(*table, r));
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 1, 0, 3}));
    // The column follows the long name written by the batch.
    EXPECT_GT(header->sectionSize(0), narrow + 200);
}

// flush_all after clear would write anything still queued, so an empty table and an empty log show
// that the record is gone, not merely delayed.
TEST_F(BatcherTest, ClearDropsWhatIsQueued)
{
    auto* batcher = make();
    batcher->enqueue(0, record("a", 1));
    batcher->clear();
    EXPECT_FALSE(batcher->timer()->isActive());
    batcher->flush_all();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(batches.empty());
}

// No event loop runs here: flush_all works through the queue itself, still in batches of at most
// 160, and the callback runs after each one.
TEST_F(BatcherTest, FlushAllWritesEverythingBatchByBatch)
{
    auto* batcher = make();
    for (int i = 0; i < 330; ++i)
        batcher->enqueue(i, record("n", i));
    batcher->flush_all();
    EXPECT_EQ(batches, (std::vector<int>{160, 320, 330}));
    EXPECT_FALSE(batcher->timer()->isActive());
}

TEST_F(BatcherTest, AFailingRowShowsItsRawValuesAndTheRestOfTheBatchGoesIn)
{
    // Only id 3 throws. The exception must not leave flush, and the 40 results beyond the first
    // batch must still be scheduled.
    auto* batcher = make([](const Json& row) {
        if (row.at("닉네임") == "bad")
            throw std::runtime_error("formatter broke");
        return two_columns(row);
    });
    for (int i = 0; i < 200; ++i)
        batcher->enqueue(i, record(i == 3 ? "bad" : "n" + std::to_string(i), i));
    batcher->flush();
    EXPECT_EQ(batches, (std::vector<int>{160}));
    EXPECT_TRUE(batcher->timer()->isActive()); // the rest still follows
    const int bad = row_of(3);
    ASSERT_GE(bad, 0);
    EXPECT_EQ(cell(bad, 0), "bad");
    EXPECT_EQ(cell(bad, 1), "3");
    EXPECT_EQ(cell(row_of(4), 0), "n4");
    batcher->flush();
    EXPECT_EQ(table->rowCount(), 200);
}

TEST_F(BatcherTest, BatchEmitsNoTableSignals)
{
    auto* batcher = make();
    int changed = 0;
    // The test leaves the table's signals on, so a count of zero comes from the batcher's own
    // quiet writing.
    QObject::connect(table, &QTableWidget::itemChanged, [&changed] { ++changed; });
    batcher->enqueue(0, record("a", 1));
    batcher->flush();
    EXPECT_EQ(changed, 0);
}

} // namespace

// --- sorted tables: the batcher must leave exactly what appending, rewriting and one stable sort give ---

namespace {

using Batch = std::vector<std::pair<int, Json>>;

// The plain way: rewrite known rows, append new ones, let the table sort itself once.
void reference_flush(QTableWidget& table, const Batch& batch, const rb::TableResultBatcher::Formatter& formatter,
                     const rb::TableResultBatcher::NumericColumns& numeric)
{
    // With sorting on, setting an item in the sort column can move its row at once, and the row's
    // remaining cells would land in another row. Sorting therefore stays off until the whole batch
    // is in.
    const bool sorting = table.isSortingEnabled();
    table.setSortingEnabled(false);
    std::map<int, int> positions;
    for (int r = 0; r < table.rowCount(); ++r) {
        if (const QTableWidgetItem* item = table.item(r, 0))
            positions[item->data(rv::ROW_ID).toInt()] = r;
    }
    for (const auto& [index, row] : batch) {
        int physical;
        if (auto found = positions.find(index); found != positions.end()) {
            physical = found->second;
        } else {
            physical = table.rowCount();
            table.insertRow(physical);
            // Recording the new row at once lets a second record with the same id in this batch
            // rewrite it instead of adding another.
            positions[index] = physical;
        }
        const std::vector<Json> cells = formatter(row);
        // Runs over the formatter's cells, not the table's columns, so a shorter result leaves
        // older items beyond it in place.
        for (int c = 0; c < int(cells.size()); ++c) {
            const Json& value = cells[std::size_t(c)];
            auto* item = new rv::ResultItem(QString::fromStdString(kelvarn::py::str(value)));
            item->setData(rv::ROW_ID, index);
            // The key is read from the record's named field, not from the formatted cell; a record
            // without that field is keyed as null.
            if (auto key = numeric.find(c); key != numeric.end())
                item->setData(rv::SORT_VALUE, QVariant::fromValue(rv::numeric_key(row.value(key->second, Json()))));
            // The table takes ownership of the item and deletes the one it replaces.
            table.setItem(physical, c, item);
        }
    }
    // Turning sorting back on makes Qt sort immediately by the header's current column and order.
    // This is the single stable sort that the batcher's result is measured against.
    table.setSortingEnabled(sorting);
}

// Each row as "id|cell|cell|...", with "*" for a hidden row.
std::vector<std::string> snapshot(const QTableWidget& table)
{
    // A missing cell is written as "-", so a hidden row with id 7 and no level reads
    // "7|7|beta|-*".
    std::vector<std::string> rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        std::string line = std::to_string(rv::result_index(table, r));
        for (int c = 0; c < table.columnCount(); ++c)
            line += "|" + (table.item(r, c) ? table.item(r, c)->text().toStdString() : std::string("-"));
        if (table.isRowHidden(r))
            line += "*";
        rows.push_back(line);
    }
    return rows;
}

// The column and order both tables are sorted by at the start of a run.
struct Scenario
{
    int sort_column;
    Qt::SortOrder order;
};

class SortedPlacementTest : public ::testing::TestWithParam<Scenario>
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
};

// Feeds identical random batches to two tables, one through the batcher and one through
// reference_flush, and requires equal rows, order and hidden marks after each of 40 rounds.
TEST_P(SortedPlacementTest, MatchesOneStableSortAfterEveryBatch)
{
    const Scenario scenario = GetParam();
    // Few distinct values, so that ties are common; some rows give no cell in the last column.
    const rb::TableResultBatcher::Formatter formatter = [](const Json& row) {
        std::vector<Json> cells = {row.at("id"), row.at("name"), row.at("level")};
        // Drops the level cell: a new row then has none in column 2, while a rewritten row keeps
        // its old one.
        if (row.at("short").get<bool>())
            cells.pop_back();
        return cells;
    };
    const rb::TableResultBatcher::NumericColumns numeric = {{2, "level"}};
    // A fixed seed per scenario makes a failing round repeatable. For example, column 2 descending
    // gives 11 + 6 + 1 = 18.
    std::mt19937 random(11 + scenario.sort_column * 3 + int(scenario.order));
    const char* names[] = {"alpha", "Beta", "beta", "gamma", "ß", "SS"};
    // "9" and "9.0" are the same number in different text, so a wrong order among ties shows up in
    // the snapshot.
    const Json levels[] = {"10", "9", "1,000", "x", Json(), "9.0"};

    QTableWidget ours(0, 3), expected(0, 3);
    for (QTableWidget* t : {&ours, &expected}) {
        t->setSortingEnabled(true);
        t->sortItems(scenario.sort_column, scenario.order);
    }
    auto* batcher = new rb::TableResultBatcher(&ours, formatter, {}, {}, 40, 80, 160, numeric);
    int next_id = 0;
    for (int round = 0; round < 40; ++round) {
        Batch batch;
        // Between 1 and 30 records, well under the batch limit of 160, so one flush empties the
        // queue and matches one reference sort.
        const int size = 1 + int(random() % 30);
        for (int i = 0; i < size; ++i) {
            // About one record in three reuses an id, possibly one from this same batch. The check
            // on next_id comes first because the very first record has no earlier id to pick, and
            // the modulo below would divide by zero.
            const bool repeat = next_id > 0 && random() % 3 == 0;
            const int id = repeat ? int(random() % unsigned(next_id)) : next_id++;
            batch.push_back({id, Json{{"id", id},
                                      {"name", names[random() % 6]},
                                      {"level", levels[random() % 6]},
                                      {"short", random() % 7 == 0}}});
        }
        for (const auto& [index, row] : batch)
            batcher->enqueue(index, row);
        batcher->flush();
        reference_flush(expected, batch, formatter, numeric);
        // Stops at the first difference, since later rounds build on these tables and would only
        // repeat it.
        ASSERT_EQ(snapshot(ours), snapshot(expected)) << "round " << round;

        // Between batches: a filter hides rows, sometimes the user re-sorts.
        for (int r = 0; r < ours.rowCount(); ++r) {
            // One draw serves both tables; drawing separately would hide different rows and make
            // the next snapshots differ.
            const bool hide = random() % 4 == 0;
            ours.setRowHidden(r, hide);
            expected.setRowHidden(r, hide);
        }
        // True in rounds 12, 25 and 38, so at least one batch follows each re-sort. The batcher
        // must then follow the new sort column, for example 0 when the scenario began with 2.
        if (round % 13 == 12) {
            for (QTableWidget* t : {&ours, &expected})
                t->sortItems((scenario.sort_column + 1) % 3, scenario.order);
        }
    }
    EXPECT_TRUE(ours.isSortingEnabled());
    // Only the order is compared with the scenario, because the re-sorts change the column but
    // keep the order.
    EXPECT_EQ(ours.horizontalHeader()->sortIndicatorOrder(), scenario.order);
}

INSTANTIATE_TEST_SUITE_P(Orders, SortedPlacementTest,
                         ::testing::Values(Scenario{0, Qt::AscendingOrder}, Scenario{1, Qt::AscendingOrder},
                                           Scenario{1, Qt::DescendingOrder}, Scenario{2, Qt::AscendingOrder},
                                           Scenario{2, Qt::DescendingOrder}));

} // namespace

namespace {

// Id 1 was in row 1 before the table was emptied. A remembered position would point past the end,
// so the id has to be treated as new and land in row 0.
TEST_F(BatcherTest, ATableEmptiedByThePageGetsTheSameIdsAsNewRows)
{
    auto* batcher = make();
    for (int i = 0; i < 3; ++i)
        batcher->enqueue(i, record("old" + std::to_string(i), i));
    batcher->flush();
    table->setRowCount(0); // a new search
    batcher->clear();
    batcher->enqueue(1, record("new", 5));
    batcher->flush();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "new");
    EXPECT_EQ(rv::result_index(*table, 0), 1);
}

TEST_F(BatcherTest, RowsWrittenByOthersAreFoundAgain)
{
    auto* batcher = make();
    batcher->enqueue(0, record("a", 1));
    batcher->flush();
    // Another writer adds a row carrying id 7; the batcher rewrites it rather than adding a second one.
    table->insertRow(1);
    // The id on the item in column 0 is what ties this row to 7; its text plays no part in the
    // match.
    auto* item = new rv::ResultItem("foreign");
    item->setData(rv::ROW_ID, 7);
    table->setItem(1, 0, item);
    batcher->enqueue(7, record("seven", 7));
    batcher->flush();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cell(row_of(7), 0), "seven");
}

} // namespace
