#include "kelvarn/shared/result_batches.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <QHeaderView>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QtGlobal>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/shared/result_item.h"

namespace kelvarn::shared::result_batches {

namespace rv = kelvarn::shared::result_view;

namespace {

QString text_of(const Json& value)
{
    return py::qs(py::str(value));
}

// Whether two values surely have one text form; floats are left out, as 1 == 1.0 and 0.0 == -0.0 are
// written apart.
bool same_text(const Json& a, const Json& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::string:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::boolean:
    case Json::value_t::null:
        return a == b;
    default:
        return false;
    }
}

std::optional<int> row_id(const QTableWidgetItem* item)
{
    if (!item)
        return std::nullopt;
    if (const rv::ResultItem* cell = rv::ResultItem::from(item))
        return cell->row_id();
    const QVariant id = item->data(rv::ROW_ID);
    if (id.typeId() == QMetaType::Int)
        return id.toInt();
    return std::nullopt;
}

const Json& raw_value(const Json& row, const std::string& key)
{
    static const Json absent;
    if (!row.is_object())
        return absent;
    auto found = row.find(key);
    return found != row.end() ? *found : absent;
}

using Owned = std::unique_ptr<QTableWidgetItem>;

// Row order of the table's sort: ascending by the items' less-than, descending by its reverse.
struct SortOrderLess
{
    Qt::SortOrder order;
    bool operator()(const QTableWidgetItem* a, const QTableWidgetItem* b) const
    {
        return order == Qt::AscendingOrder ? *a < *b : *b < *a;
    }
};

} // namespace

// One result of a batch with its repeats merged: the cells written, by column (empty: not written).
struct TableResultBatcher::Prepared
{
    int index = 0;
    std::optional<int> physical; // its row before the batch
    std::vector<Owned> cells;
};

TableResultBatcher::TableResultBatcher(QTableWidget* table, Formatter formatter, AfterBatch after_batch,
                                       Tooltip tooltip, int row_height, int interval, int chunk_size,
                                       NumericColumns numeric_columns)
    : QObject(table), table(table), formatter(std::move(formatter)), after_batch(std::move(after_batch)),
      tooltip(std::move(tooltip)), row_height(row_height), chunk_size(chunk_size),
      numeric_columns(std::move(numeric_columns)), timer_(new QTimer(this)), interval_(interval)
{
    // Rows of the default height keep no per-row state in the header, which would otherwise make every
    // sort and row update of a large table walk all rows.
    table->verticalHeader()->setDefaultSectionSize(row_height);
    timer_->setSingleShot(true);
    timer_->setInterval(interval);
    connect(timer_, &QTimer::timeout, this, &TableResultBatcher::flush);

    QAbstractItemModel* model = table->model();
    auto changed = [this] { table_changed_ = true; };
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::columnsInserted, this, changed);
    connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
}

void TableResultBatcher::enqueue(int index, Json row)
{
    pending.emplace_back(index, std::move(row));
    if (!timer_->isActive()) {
        timer_->setInterval(finishing() ? 0 : interval_);
        timer_->start();
    }
}

void TableResultBatcher::clear()
{
    timer_->stop();
    pending.clear();
    waiting_.clear();
}

void TableResultBatcher::flush_all()
{
    while (!pending.empty())
        flush();
    timer_->stop();
    run_waiting();
}

void TableResultBatcher::finish(std::function<void()> then)
{
    const bool first = !finishing();
    waiting_.push_back(std::move(then));
    // Steps given while others wait go after them; the batches already follow turn by turn.
    if (first)
        flush();
}

void TableResultBatcher::set_time_budget(double seconds)
{
    budget_ = seconds > 0 ? seconds : 0;
    fixed_cost_ = 0;
    measured_ = false;
    cut_at_ = 0;
}

void TableResultBatcher::run_waiting()
{
    // A step may queue more; the others then wait for those too.
    while (pending.empty() && !waiting_.empty()) {
        std::function<void()> step = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        try {
            if (step)
                step();
        } catch (const std::exception& error) {
            qWarning("after the last result batch: %s", error.what());
        } catch (...) {
            qWarning("after the last result batch: unknown error");
        }
    }
}

std::size_t TableResultBatcher::batch_size() const
{
    const std::size_t most = std::size_t(std::max(chunk_size, 1));
    return cut_at_ > 0 ? std::min(cut_at_, most) : most;
}

void TableResultBatcher::schedule()
{
    // Steps waiting for the end, or a whole batch queued: the next batch follows on the next turn.
    const bool behind = finishing() || pending.size() >= batch_size();
    timer_->setInterval(behind ? 0 : interval_);
    timer_->start();
}

void TableResultBatcher::flush()
{
    timer_->stop();
    if (pending.empty()) {
        run_waiting();
        return;
    }
    const double started = budget_ > 0 ? clock::monotonic() : 0.0;
    const std::size_t take = std::min(pending.size(), std::size_t(std::max(chunk_size, 1)));
    std::vector<std::pair<int, Json>> batch;
    batch.reserve(take);
    for (std::size_t i = 0; i < take; ++i) {
        batch.push_back(std::move(pending.front()));
        pending.pop_front();
    }

    // Placing the prepared cells costs about as much again as preparing them, and a batch costs the table
    // some time of its own whatever its size (the header measuring its columns again). What that leaves
    // of the budget goes to preparing; at least a quarter of it, so that a costly table still takes
    // enough rows a batch to keep up.
    std::optional<double> deadline;
    if (budget_ > 0)
        deadline = started + std::max(budget_ / 4, (budget_ - fixed_cost_) / 2);
    double prepared_at = started;
    try {
        write_batch(batch, deadline, prepared_at);
        // The table now holds what this batch left; later changes by others void it again.
        table_changed_ = false;
        known_rows_ = table->rowCount();
        for (const auto& entry : batch)
            ids_.insert(entry.first);
        if (table->isSortingEnabled()) {
            sorted_section_ = table->horizontalHeader()->sortIndicatorSection();
            sorted_order_ = table->horizontalHeader()->sortIndicatorOrder();
        } else {
            sorted_section_ = -1;
        }
    } catch (const std::exception& error) {
        qWarning("result batch failed: %s", error.what());
    } catch (...) {
        qWarning("result batch failed");
    }

    if (after_batch) {
        try {
            after_batch();
        } catch (const std::exception& error) {
            qWarning("after a result batch: %s", error.what());
        } catch (...) {
            qWarning("after a result batch: unknown error");
        }
    }
    if (budget_ > 0 && !batch.empty()) {
        const double preparing = std::max(0.0, prepared_at - started);
        const double fixed = std::max(0.0, clock::monotonic() - started - 2 * preparing);
        fixed_cost_ = measured_ ? (fixed_cost_ + fixed) / 2 : fixed;
        measured_ = true;
        cut_at_ = batch.size() < take ? batch.size() : 0;
    }
    if (!pending.empty())
        schedule();
    else
        run_waiting();
}

std::vector<Json> TableResultBatcher::cells_of(int index, const Json& row) const
{
    try {
        return formatter(row);
    } catch (const std::exception& error) {
        qWarning("result row %d: formatter failed (%s); showing its raw values", index, error.what());
    } catch (...) {
        qWarning("result row %d: formatter failed; showing its raw values", index);
    }
    return raw_cells(row);
}

// The cells of a row the formatter failed on: the record's value under each column title, or, when no
// title names a key, the record's values in order.
std::vector<Json> TableResultBatcher::raw_cells(const Json& row) const
{
    std::vector<Json> cells;
    if (!row.is_object()) {
        if (row.is_array())
            cells.assign(row.begin(), row.end());
        else
            cells.push_back(row);
        return cells;
    }
    bool matched = false;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* header = table->horizontalHeaderItem(column);
        auto found = header ? row.find(py::u8(header->text())) : row.end();
        if (found != row.end()) {
            cells.push_back(*found);
            matched = true;
        } else {
            cells.push_back("");
        }
    }
    if (!matched) {
        cells.clear();
        for (const auto& [key, value] : row.items())
            cells.push_back(value);
    }
    for (auto& cell : cells) {
        if (cell.is_null())
            cell = "";
    }
    return cells;
}

QTableWidgetItem* TableResultBatcher::make_item(int index, const Json& row, int column, const Json& value) const
{
    auto item = std::make_unique<rv::ResultItem>(text_of(value));
    item->setData(rv::ROW_ID, index);
    if (auto key = numeric_columns.find(column); key != numeric_columns.end())
        item->setData(rv::SORT_VALUE, QVariant::fromValue(rv::numeric_key(raw_value(row, key->second))));
    item->setTextAlignment(Qt::AlignCenter);
    QString tip = item->text();
    if (tooltip) {
        try {
            // Most cells' tooltip is the value itself: its text is known already.
            const Json shown = tooltip(row, column, value);
            if (!same_text(shown, value))
                tip = text_of(shown);
        } catch (...) {
        }
    }
    item->setToolTip(tip);
    return item.release();
}

void TableResultBatcher::put(int physical, Prepared& prepared)
{
    for (int column = 0; column < int(prepared.cells.size()); ++column) {
        if (prepared.cells[std::size_t(column)])
            table->setItem(physical, column, prepared.cells[std::size_t(column)].release());
    }
    table->setRowHeight(physical, row_height);
}

bool TableResultBatcher::sorted_by(int section, Qt::SortOrder order) const
{
    const SortOrderLess less{order};
    const QTableWidgetItem* previous = nullptr;
    bool unsortable_seen = false;
    for (int r = 0, rows = table->rowCount(); r < rows; ++r) {
        const QTableWidgetItem* item = table->item(r, section);
        if (!item) {
            unsortable_seen = true;
            continue;
        }
        if (unsortable_seen || (previous && less(item, previous)))
            return false;
        previous = item;
    }
    return true;
}

void TableResultBatcher::write_batch(std::vector<std::pair<int, Json>>& batch, std::optional<double> deadline,
                                     double& prepared_at)
{
    QHeaderView* header = table->horizontalHeader();
    const bool updates = table->updatesEnabled();
    const bool signals_blocked = table->blockSignals(true);
    table->setUpdatesEnabled(false);
    const bool sorting = table->isSortingEnabled();
    const int section = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    const int rows = table->rowCount();
    const bool trusted = !table_changed_ && known_rows_ == rows;
    // A table that is sorted already gets its rows placed here; re-enabling sorting would make Qt re-sort
    // every row and cell, which costs more than a frame on a large table. The sort indicator is set aside
    // instead, with the header silent, so that cells written meanwhile are not moved by Qt.
    const bool placed =
        sorting && section >= 0 && section < table->columnCount() &&
        ((trusted && sorted_section_ == section && sorted_order_ == order) || sorted_by(section, order));
    bool header_blocked = false;
    if (placed) {
        header_blocked = header->blockSignals(true);
        // Moving the indicator off a column that sizes to its contents makes the header measure every
        // column at once; parking it past the last column skips that, and the restore measures once.
        const bool sized_to_contents = header->sectionResizeMode(section) == QHeaderView::ResizeToContents;
        header->setSortIndicator(sized_to_contents ? header->count() : -1, order);
    } else {
        table->setSortingEnabled(false);
    }
    const auto restore = qScopeGuard([&] {
        if (placed) {
            header->setSortIndicator(section, order);
            header->blockSignals(header_blocked);
        } else {
            table->setSortingEnabled(sorting);
        }
        table->blockSignals(signals_blocked);
        table->setUpdatesEnabled(updates);
    });

    // Row id -> row, from the cells the table holds; the later row wins for a repeated id. Skipped when
    // the table is unchanged since the last batch and none of these ids is in it.
    std::unordered_map<int, int> positions;
    const bool repeats =
        std::any_of(batch.begin(), batch.end(), [this](const auto& entry) { return ids_.count(entry.first) != 0; });
    if (!trusted || repeats) {
        positions.reserve(std::size_t(rows) + batch.size());
        ids_.clear();
        for (int r = 0; r < rows; ++r) {
            if (auto id = row_id(table->item(r, 0))) {
                positions[*id] = r;
                ids_.insert(*id);
            }
        }
    }

    std::vector<Prepared> prepared;
    std::unordered_map<int, std::size_t> seen; // row id -> its entry in prepared
    prepared.reserve(batch.size());
    std::size_t taken = 0;
    for (const auto& [index, row] : batch) {
        // Past the deadline the rest goes back to the front of the queue, in its order.
        if (deadline && taken > 0 && clock::monotonic() >= *deadline)
            break;
        ++taken;
        const std::vector<Json> cells = cells_of(index, row);
        auto [slot, fresh] = seen.emplace(index, prepared.size());
        if (fresh) {
            Prepared entry;
            entry.index = index;
            if (auto known = positions.find(index); known != positions.end())
                entry.physical = known->second;
            prepared.push_back(std::move(entry));
        }
        Prepared& entry = prepared[slot->second];
        if (entry.cells.size() < cells.size())
            entry.cells.resize(cells.size());
        for (std::size_t column = 0; column < cells.size(); ++column)
            entry.cells[column].reset(make_item(index, row, int(column), cells[column]));
    }
    if (deadline)
        prepared_at = clock::monotonic();
    for (std::size_t i = batch.size(); i > taken; --i)
        pending.push_front(std::move(batch[i - 1]));
    batch.resize(taken);

    if (placed) {
        place_sorted(prepared, section, order);
        return;
    }
    // Known rows are rewritten in place, new ones appended in queue order; restoring sorting sorts once.
    int added = 0;
    for (const Prepared& entry : prepared)
        added += entry.physical ? 0 : 1;
    if (added > 0)
        table->setRowCount(rows + added);
    int next = rows;
    for (Prepared& entry : prepared)
        put(entry.physical ? *entry.physical : next++, entry);
}

// The result is the order that appending the new rows, rewriting the known ones and one stable sort
// give: by the sort column, ties in their row order before the batch, new rows after all older ones
// in queue order, rows without a sort cell last.
void TableResultBatcher::place_sorted(std::vector<Prepared>& prepared, int section, Qt::SortOrder order)
{
    const SortOrderLess less{order};
    const int rows = table->rowCount();
    const int columns = table->columnCount();

    struct Moving
    {
        int rank;               // the row's place in the order before the sort
        std::vector<Owned> row; // its final cells, by column
        bool hidden = false;    // a known row keeps its hidden state where it lands
    };
    std::vector<Moving> moving;
    std::vector<int> removed;
    int appended = 0;
    for (Prepared& entry : prepared) {
        const bool key_written = std::size_t(section) < entry.cells.size() && entry.cells[std::size_t(section)];
        if (entry.physical) {
            const int r = *entry.physical;
            const QTableWidgetItem* old_key = table->item(r, section);
            const QTableWidgetItem* new_key = key_written ? entry.cells[std::size_t(section)].get() : nullptr;
            const bool same_key = !key_written || (old_key && !less(old_key, new_key) && !less(new_key, old_key));
            if (same_key) {
                put(r, entry);
                continue;
            }
        }
        Moving move{entry.physical ? *entry.physical : rows + appended++, {}};
        move.row.resize(std::size_t(std::max(columns, int(entry.cells.size()))));
        for (int column = 0; column < int(move.row.size()); ++column) {
            if (std::size_t(column) < entry.cells.size() && entry.cells[std::size_t(column)])
                move.row[std::size_t(column)] = std::move(entry.cells[std::size_t(column)]);
            else if (entry.physical && column < columns)
                move.row[std::size_t(column)].reset(table->takeItem(*entry.physical, column));
        }
        if (entry.physical) {
            removed.push_back(*entry.physical);
            move.hidden = table->isRowHidden(*entry.physical);
        }
        moving.push_back(std::move(move));
    }
    if (moving.empty())
        return;

    std::sort(removed.begin(), removed.end());
    for (auto r = removed.rbegin(); r != removed.rend(); ++r)
        table->removeRow(*r);
    // The place of each remaining row in the order before the batch.
    std::vector<int> rank_of;
    rank_of.reserve(std::size_t(rows) - removed.size());
    for (int r = 0, skip = 0; r < rows; ++r) {
        if (skip < int(removed.size()) && removed[std::size_t(skip)] == r)
            ++skip;
        else
            rank_of.push_back(r);
    }
    const int remaining = int(rank_of.size());
    int sortable = 0;
    while (sortable < remaining && table->item(sortable, section))
        ++sortable;

    auto key_of = [section](const Moving& move) { return move.row[std::size_t(section)].get(); };
    std::stable_sort(moving.begin(), moving.end(), [&](const Moving& a, const Moving& b) {
        const QTableWidgetItem* ka = key_of(a);
        const QTableWidgetItem* kb = key_of(b);
        if (ka && kb) {
            if (less(ka, kb))
                return true;
            if (less(kb, ka))
                return false;
        } else if (ka || kb) {
            return ka != nullptr; // rows with a sort cell come first
        }
        return a.rank < b.rank;
    });

    // Where each moving row goes among the remaining rows, which keep their order.
    std::vector<int> before(moving.size());
    int low = 0;
    for (std::size_t i = 0; i < moving.size(); ++i) {
        const QTableWidgetItem* key = key_of(moving[i]);
        const int rank = moving[i].rank;
        int lo = key ? low : std::max(low, sortable);
        int hi = key ? sortable : remaining;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            bool goes_before;
            if (key) {
                const QTableWidgetItem* other = table->item(mid, section);
                goes_before = less(other, key) || (!less(key, other) && rank_of[std::size_t(mid)] < rank);
            } else {
                goes_before = rank_of[std::size_t(mid)] < rank;
            }
            if (goes_before)
                lo = mid + 1;
            else
                hi = mid;
        }
        before[i] = lo;
        low = lo;
    }

    // Every row insertion makes the header renumber all hidden rows; with a filter hiding many rows,
    // showing them during the insertions and hiding them again afterwards costs far less.
    std::vector<int> hidden_rows;
    const bool several_inserts =
        std::adjacent_find(before.begin(), before.end(), std::not_equal_to<>()) != before.end();
    if (several_inserts && table->verticalHeader()->hiddenSectionCount() > 0) {
        for (int q = 0; q < remaining; ++q) {
            if (table->isRowHidden(q)) {
                hidden_rows.push_back(q);
                table->setRowHidden(q, false);
            }
        }
    }

    auto* model = table->model();
    for (std::size_t i = 0; i < moving.size();) {
        std::size_t end = i + 1;
        while (end < moving.size() && before[end] == before[i])
            ++end;
        const int first = before[i] + int(i);
        model->insertRows(first, int(end - i));
        for (std::size_t k = i; k < end; ++k) {
            const int r = first + int(k - i);
            for (int column = 0; column < columns && column < int(moving[k].row.size()); ++column) {
                if (moving[k].row[std::size_t(column)])
                    table->setItem(r, column, moving[k].row[std::size_t(column)].release());
            }
            table->setRowHeight(r, row_height);
            if (moving[k].hidden)
                table->setRowHidden(r, true);
        }
        i = end;
    }
    for (const int q : hidden_rows) {
        const auto inserted_before = std::upper_bound(before.begin(), before.end(), q) - before.begin();
        table->setRowHidden(q + int(inserted_before), true);
    }
}

} // namespace kelvarn::shared::result_batches
