#pragma once
// Writes queued results into a result table in timed batches, with repaints, signals and sorting
// suspended during each batch; a result the table already shows is rewritten in its row.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QObject>

#include "kelvarn/base/json.h"

class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace kelvarn::shared::result_batches {

class TableResultBatcher : public QObject
{
    Q_OBJECT

public:
    // The cell values of one result row, in column order; shown as their text forms.
    using Formatter = std::function<std::vector<Json>(const Json& row)>;
    using AfterBatch = std::function<void()>;
    // The tooltip of one cell from the record, the column and the value the formatter gave.
    using Tooltip = std::function<Json(const Json& row, int column, const Json& value)>;
    // Column number -> key of the record whose raw value gives the cell's numeric sort key.
    using NumericColumns = std::map<int, std::string>;

    // The batcher becomes a child of `table` and goes with it.
    TableResultBatcher(QTableWidget* table, Formatter formatter, AfterBatch after_batch = {}, Tooltip tooltip = {},
                       int row_height = 40, int interval = 80, int chunk_size = 160,
                       NumericColumns numeric_columns = {});

    // Queues one result under its row id; starts the timer unless it runs. A batch that leaves a whole
    // batch or more queued has the next one follow on the next event-loop turn, so that the queue
    // keeps up with a fast search and little is left for flush_all when it ends.
    void enqueue(int index, Json row);
    // Stops the timer and drops what is queued and the steps waiting for the end; the table is not touched.
    void clear();
    // Writes one batch of at most chunk_size results, and with a time budget no more than fit in it.
    // Never throws.
    void flush();
    // Writes everything queued, batch after batch, then runs the steps waiting for the end.
    void flush_all();
    // Writes one batch now and the rest one batch per event-loop turn, then runs `then`; with nothing left
    // after the first batch, `then` runs before this returns. Steps given while others wait run after them.
    void finish(std::function<void()> then);
    // Steps are waiting for the queue to run empty.
    bool finishing() const { return !waiting_.empty(); }

    // A batch stops taking results once writing them would cost more than about this many seconds, as
    // measured on the clock seam; at least one result goes in each batch. 0: batches are sized by
    // chunk_size alone.
    void set_time_budget(double seconds);

    QTimer* timer() const { return timer_; }
    std::size_t pending_count() const { return pending.size(); }

private:
    struct Prepared;

    // Stops preparing results once `deadline` (clock seam seconds) has passed and queues the rest again;
    // with a deadline, `prepared_at` is when preparing ended.
    void write_batch(std::vector<std::pair<int, Json>>& batch, std::optional<double> deadline, double& prepared_at);
    // Starts the timer for the next batch.
    void schedule();
    // How many results make a whole batch: as many as the last one took when the budget cut it.
    std::size_t batch_size() const;
    void run_waiting();
    // The formatter's cells, or the record's raw values when the formatter fails.
    std::vector<Json> cells_of(int index, const Json& row) const;
    std::vector<Json> raw_cells(const Json& row) const;
    QTableWidgetItem* make_item(int index, const Json& row, int column, const Json& value) const;
    void put(int physical, Prepared& prepared);
    // Rewrites known rows and places the others where one stable sort of the table would put them,
    // without asking Qt to sort the whole table.
    void place_sorted(std::vector<Prepared>& prepared, int section, Qt::SortOrder order);
    bool sorted_by(int section, Qt::SortOrder order) const;

    QTableWidget* table;
    Formatter formatter;
    AfterBatch after_batch;
    Tooltip tooltip;
    int row_height;
    int chunk_size;
    NumericColumns numeric_columns;
    std::deque<std::pair<int, Json>> pending;
    QTimer* timer_;
    int interval_;
    double budget_ = 0;        // seconds; 0: none
    double fixed_cost_ = 0;    // seconds a batch costs beyond its rows, as the last batches measured it
    bool measured_ = false;
    std::size_t cut_at_ = 0;   // rows the last batch took when the budget cut it; 0: not cut
    std::vector<std::function<void()>> waiting_;

    // What the batcher knows of the table since its last batch, so that a batch of new results on an
    // unchanged table needs no pass over all rows. Any change of the table's model voids it.
    bool table_changed_ = true;
    int known_rows_ = -1;
    std::unordered_set<int> ids_; // the row ids the table holds
    int sorted_section_ = -1;     // the table is sorted by this column (-1: not known)
    Qt::SortOrder sorted_order_ = Qt::AscendingOrder;
};

} // namespace kelvarn::shared::result_batches
