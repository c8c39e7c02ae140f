// The one pass that brings the view up to date: the filter lists, the count lines and the tab in front.

#include <algorithm>
#include <set>

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "kelvarn/base/py.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace kelvarn::ui::equipment_stats_ui {
namespace {

using py::qs;

QString grouped(std::int64_t n)
{
    return qs(py::thousands(n));
}

// A known level goes into the cell as a number and an unknown one as its text, so the two cases
// differ in type and not just in wording.
Cell level_cell(const stats::LevelKey& key)
{
    if (key.level)
        return Cell(*key.level);
    return Cell(qs(key.text()));
}

// The entry for all servers is added without data, so its currentData() turns into an empty string
// and reads as no filter. Data that is itself an empty string reads the same way.
std::optional<std::string> text_filter(const QComboBox* combo)
{
    const QString value = combo->currentData().toString();
    if (value.isEmpty())
        return std::nullopt;
    return py::u8(value);
}

// The level filter: nothing, a level, or "미상" (a LevelKey without level).
std::optional<stats::LevelKey> level_filter(const QComboBox* combo)
{
    // The type of the item data carries the choice: no data means all levels, a string means the
    // unknown level whatever its text, and a number is the level itself. Data set by level_data()
    // has to keep to this scheme.
    const QVariant value = combo->currentData();
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString)
        return stats::LevelKey{};
    return stats::LevelKey{value.toLongLong()};
}

// The row's value of `key` as text; empty when absent.
std::string row_text(const Json& row, const char* key)
{
    if (!row.is_object())
        return {};
    const auto it = row.find(key);
    return it == row.end() ? std::string() : py::str(*it);
}

// Marks the row (and cell) the filters pick, or none when they pick all: a row picked earlier must not
// stay lit, nor take the keyboard, once the filters read otherwise. With none picked the keyboard comes
// in on the first row, as in a new table. A table the player is in keeps the row they stand on, and
// lights the filters' row wherever a refill put it.
void mark_filtered(QTableWidget* table, int row, int column = 0)
{
    // Call this after the table has been filled: the row is checked against the current row count,
    // and a refill can move or remove the row that was lit before.
    QItemSelectionModel* selection = table->selectionModel();
    if (selection == nullptr)
        return;
    const bool picked = row >= 0 && row < table->rowCount();
    // With focus in the table, the current index is left where it is. clearSelection() and
    // select() change only what is lit, and a row that is already fully selected is not selected
    // again.
    if (table->hasFocus()) {
        if (!picked)
            selection->clearSelection();
        else if (!selection->isRowSelected(row, {}))
            selection->select(table->model()->index(row, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    if (!picked) {
        // Unlike clearSelection() above, clear() also drops the current index. NoUpdate then makes
        // the first cell current without lighting it, so arrow keys start there while no row looks
        // chosen.
        selection->clear();
        if (table->rowCount() > 0 && table->columnCount() > 0)
            selection->setCurrentIndex(table->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        return;
    }
    // The column is forced into the table's range, so 9 in a table of 5 columns becomes 4. This
    // needs at least one column, because std::clamp requires a lower bound that is not above the
    // upper one.
    const QModelIndex cell = table->model()->index(row, std::clamp(column, 0, table->columnCount() - 1));
    selection->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Gives the index of the filter's key in a list that runs parallel to the table rows. Both an
// unset filter and a key that is not listed give -1, which mark_filtered() takes as no row picked.
template <class Key> int position(const std::vector<Key>& keys, const std::optional<Key>& key)
{
    if (!key)
        return -1;
    const auto it = std::find(keys.begin(), keys.end(), *key);
    return it == keys.end() ? -1 : int(it - keys.begin());
}

} // namespace

// A snapshot of the filters, taken once the combo boxes have been refilled, so that the count line
// and the front tab work from the same values. It lives for one refresh() call, and its record
// pointers are borrowed from the model, so the model must not change during the pass.
struct EquipmentStatsWidget::Pass
{
    std::optional<std::string> world;
    // Optional twice over: no value means no level filter, while a LevelKey that holds no level
    // asks for the records whose level is unknown.
    std::optional<stats::LevelKey> level;
    std::optional<std::string> group;
    std::optional<std::string> job;
    // "group" counts by job group; the level and job tab treats other values as counting by job.
    std::string unit;
    std::vector<std::string> worlds; // the server set, code-point order
    std::vector<stats::LevelKey> levels;
    std::vector<const stats::StatisticsCharacter*> selected;

    // The group and server filters, plus the job filter when asked.
    stats::Filter filter(bool with_job, bool with_world) const
    {
        // The level is left out on purpose: stats::Filter takes a plain optional level, where
        // unset means no restriction, so it cannot ask for unknown levels. Callers that need the
        // level narrow the result afterwards.
        stats::Filter f;
        f.group = group;
        if (with_job)
            f.job = job;
        if (with_world)
            f.world = world;
        return f;
    }
    // Keeps the records whose level (none read as "미상") equals the level filter.
    void narrow_to_level(std::vector<const stats::StatisticsCharacter*>& records) const
    {
        if (!level)
            return;
        // Wrapping the record's level in a LevelKey lets one comparison serve both cases: a filter
        // of 250 keeps the records at 250, and a filter without a level keeps those that have
        // none.
        std::erase_if(records,
                      [this](const stats::StatisticsCharacter* r) { return stats::LevelKey{r->level} != *level; });
    }
};

// The order matters: the lists are refilled first, then the filters are read from them, then the
// records are selected, and last the front tab is drawn. Reading a filter earlier could pick up a
// choice that the refill has since changed.
void EquipmentStatsWidget::refresh()
{
    // A timeout still pending would otherwise fire after this pass has already brought the view up
    // to date.
    timer->stop();
    Pass pass;

    {
        // The set drops duplicate names and sorts them by UTF-8 bytes, which is the same as
        // code-point order.
        std::set<std::string> names;
        for (const auto& entry : model.characters)
            names.insert(entry.record.world);
        // The server in scope is listed even when no matching record belongs to it, so it can
        // still be chosen and gets a row in the server table.
        if (!scope_world.isEmpty())
            names.insert(py::u8(scope_world));
        pass.worlds.assign(names.begin(), names.end());
        // The current choice has to be read before clear() wipes it. Clearing and adding items
        // also moves the current index, so signals stay blocked until choose() has run; otherwise
        // listeners would react to a half-filled list.
        const QVariant previous = world->currentData();
        const QSignalBlocker blocker(world);
        world->clear();
        world->addItem(QStringLiteral("전체 서버"));
        for (const std::string& name : pass.worlds)
            world->addItem(qs(name), qs(name));
        choose(world, previous);
    }
    pass.world = text_filter(world);

    pass.levels = model.levels(bounds);
    {
        // Same steps as for the servers: save the choice, refill under a signal blocker, choose
        // again.
        const QVariant previous = level->currentData();
        const QSignalBlocker blocker(level);
        level->clear();
        level->addItem(QStringLiteral("전체 레벨"));
        for (const stats::LevelKey& key : pass.levels)
            level->addItem(qs(key.text()), level_data(key));
        choose(level, previous);
    }
    // This has to come before the job filter is read below, and refresh_levels_and_jobs() later
    // takes its job rows from the same combo box.
    rebuild_jobs();

    pass.level = level_filter(level);
    pass.group = text_filter(group);
    pass.job = text_filter(job);
    pass.unit = py::u8(mode->currentData().toString());

    // Passing the empty level on to the model would mean no level restriction. So the unknown
    // level is handled by selecting on the other filters and then erasing the records that do have
    // a level.
    if (pass.level && !pass.level->level) {
        pass.selected = model.select(pass.filter(true, true));
        std::erase_if(pass.selected, [](const stats::StatisticsCharacter* r) { return r->level.has_value(); });
    } else {
        stats::Filter f = pass.filter(true, true);
        if (pass.level)
            f.level = pass.level->level;
        pass.selected = model.select(f);
    }

    context->setText(state + QStringLiteral(" | ") + scope);
    const auto selected_count = std::int64_t(pass.selected.size());
    QString line = QStringLiteral("전체 일치 ") + grouped(std::int64_t(model.characters.size())) +
                   QStringLiteral("명 / 장비 ") + grouped(model.row_count) + QStringLiteral("건  ·  선택 조건 ") +
                   grouped(selected_count) + QStringLiteral("명");
    if (model.unidentified != 0)
        line += QStringLiteral(" · 식별정보 누락 ") + grouped(model.unidentified) + QStringLiteral("건 제외");
    summary->setText(line);
    // The member count in the tab title is set on every pass, so it is current even while another
    // tab is in front.
    tabs->setTabText(2, QStringLiteral("선택 인원 (") + grouped(selected_count) + QStringLiteral("명)"));

    // Just the tab in front is filled; the others keep their earlier content until a refresh finds
    // them in front. The member tab, index 2, is reached through the default branch.
    switch (tabs->currentIndex()) {
    case 0:
        refresh_levels_and_jobs(pass);
        break;
    case 1:
        refresh_cross(pass);
        break;
    case 3:
        refresh_worlds(pass);
        break;
    default:
        refresh_members(pass);
        break;
    }
}

void EquipmentStatsWidget::refresh_levels_and_jobs(const Pass& pass)
{
    // The level filter is not applied here, so choosing a level lights its row but leaves the
    // counts of the other levels in place.
    const auto counts = model.distribution("level", pass.filter(true, true));
    // The total covers the whole distribution, whether or not a key has a row in pass.levels, and
    // is the base for the shares.
    std::int64_t total = 0;
    for (const auto& entry : counts)
        total += entry.second;
    level_title->setText((pass.world ? qs(*pass.world) : QStringLiteral("전체 서버")) +
                         QStringLiteral(" 레벨별 · 선택 직업 기준 (클릭하여 레벨 선택)"));
    std::vector<std::vector<Cell>> rows;
    rows.reserve(pass.levels.size());
    for (const stats::LevelKey& key : pass.levels) {
        const std::int64_t n = counts[key.to_json()];
        rows.push_back({level_cell(key), Cell(n), Cell(share(n, total))});
    }
    fill(level_table, rows);
    // Row i of the table stands for level_keys[i], so the two have to be replaced together.
    level_keys = pass.levels;
    mark_filtered(level_table, position(level_keys, pass.level));

    // The job filter is left out and the level is applied, the reverse of the level table. With
    // one job chosen, the other jobs therefore still show their counts at that level.
    std::vector<const stats::StatisticsCharacter*> base = model.select(pass.filter(false, true));
    pass.narrow_to_level(base);
    const bool by_group = pass.unit == "group";
    stats::CountMap<std::string> counter;
    for (const stats::StatisticsCharacter* record : base)
        counter.add(by_group ? record->group : record->job);

    std::vector<std::string> names;
    if (by_group) {
        if (pass.group) {
            names.push_back(*pass.group);
        } else {
            for (const auto& entry : model.job_groups)
                names.push_back(entry.first);
            names.emplace_back(stats::UNGROUPED);
        }
        // Largest count first. The sort is stable, so equal counts keep the order of the model's
        // groups: counts 3, 5, 3 come out as 5, then the first 3, then the second.
        std::stable_sort(names.begin(), names.end(),
                         [&counter](const std::string& a, const std::string& b) { return counter[a] > counter[b]; });
    } else {
        // Jobs follow the order of the combo box, not their counts. Index 0 is skipped because it
        // is the entry for all jobs.
        std::set<std::string> listed;
        for (int i = 1; i < job->count(); ++i) {
            names.push_back(py::u8(job->itemData(i).toString()));
            listed.insert(names.back());
        }
        // Jobs that occur in the records but not in the combo box are added at the end, so their
        // people are not missing from the table. insert().second is true just for names not listed
        // yet.
        for (const auto& entry : counter)
            if (listed.insert(entry.first).second)
                names.push_back(entry.first);
    }
    job_keys = names;
    job_title->setText((pass.level ? qs(pass.level->text()) + QStringLiteral("레벨") : QStringLiteral("전체 레벨")) +
                       QStringLiteral("의 ") + (by_group ? QStringLiteral("직업군") : QStringLiteral("직업")) +
                       QStringLiteral("별 · 세부 직업 선택 전 인원"));
    const auto base_count = std::int64_t(base.size());
    rows.clear();
    for (const std::string& name : names) {
        const std::int64_t n = counter[name];
        rows.push_back({Cell(qs(name)), Cell(n), Cell(share(n, base_count))});
    }
    fill(job_table, rows);
    mark_filtered(job_table, position(job_keys, by_group ? pass.group : pass.job));
}

void EquipmentStatsWidget::refresh_cross(const Pass& pass)
{
    // Job and level are not passed on, so the matrix spans all levels and columns of the chosen
    // server and group; those two filters merely light a cell's row.
    stats::MatrixOptions options;
    options.group = pass.group;
    options.bounds = bounds;
    options.world = pass.world;
    const stats::Matrix matrix = model.matrix(pass.unit, options);

    cross_levels = matrix.rows;
    cross_columns.clear();
    for (const Json& column : matrix.columns)
        cross_columns.push_back(column.is_string() ? column.get<std::string>() : py::str(column));

    QStringList headers{QStringLiteral("레벨"), QStringLiteral("합계")};
    for (const std::string& name : cross_columns)
        headers << qs(name);
    cross->setColumnCount(int(headers.size()));
    cross->setHorizontalHeaderLabels(headers);
    cross->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Level and total get 80 px and the counted columns 125 px. This runs on each refresh of the
    // tab, so widths dragged by hand are reset.
    for (int c = 0; c < int(headers.size()); ++c)
        cross->setColumnWidth(c, c < 2 ? 80 : 125);

    std::vector<std::vector<Cell>> rows;
    rows.reserve(matrix.rows.size());
    for (const stats::LevelKey& key : matrix.rows) {
        // The zero holds the place of the total, which is known once the row's counts have been
        // added up.
        std::vector<Cell> row{level_cell(key), Cell(std::int64_t(0))};
        std::int64_t total = 0;
        for (const Json& column : matrix.columns) {
            const std::int64_t n = matrix.cell(key, column);
            total += n;
            row.emplace_back(n);
        }
        row[1] = Cell(total);
        rows.push_back(std::move(row));
    }
    // Starting at 1 keeps the shading below from dividing by zero when there are no counts.
    std::int64_t peak = 1;
    for (const auto& entry : matrix.counts)
        peak = std::max(peak, entry.second);
    fill(cross, rows);
    // Two columns, level and total, stand before the counted ones, so the second counted column,
    // index 1, is table column 3. With no match the level column becomes current.
    const int named = position(cross_columns, pass.unit == "group" ? pass.group : pass.job);
    mark_filtered(cross, position(cross_levels, pass.level), named < 0 ? 0 : named + 2);

    const QString hint = QStringLiteral("명\n클릭하면 해당 캐릭터 목록으로 이동합니다.");
    for (std::size_t r = 0; r < matrix.rows.size(); ++r) {
        const QString prefix = qs(matrix.rows[r].text()) + QStringLiteral("레벨 · ");
        for (std::size_t c = 0; c < matrix.columns.size(); ++c) {
            // The count is read back from the rows, so it must have been stored as std::int64_t:
            // std::get throws on a cell that holds text. The +2 again skips level and total.
            const std::int64_t n = std::get<std::int64_t>(rows[r][c + 2]);
            QTableWidgetItem* item = cross->item(int(r), int(c) + 2);
            // The opacity grows with the count from 60 to 210: with a peak of 100, a count of 50
            // gives 60 + 75 = 135 and the peak gives 210. Zero cells get no tint.
            if (n != 0)
                item->setBackground(QColor(91, 78, 204, int(60 + 150 * n / peak)));
            item->setToolTip(prefix + qs(cross_columns[c]) + QStringLiteral(" · ") + QString::number(n) + hint);
        }
    }
    cross->setToolTip(
        QStringLiteral("선택 서버·직업군의 전체 레벨 교차표입니다. 레벨/세부 직업 필터는 셀 선택 시 적용됩니다."));
}

void EquipmentStatsWidget::refresh_worlds(const Pass& pass)
{
    // The server filter is left out so that each server keeps its count for comparison; the chosen
    // one is just lit at the end.
    std::vector<const stats::StatisticsCharacter*> base = model.select(pass.filter(true, false));
    pass.narrow_to_level(base);
    stats::CountMap<std::string> counter;
    for (const stats::StatisticsCharacter* record : base)
        counter.add(record->world);
    world_keys = pass.worlds;
    std::stable_sort(world_keys.begin(), world_keys.end(), [&counter](const std::string& a, const std::string& b) {
        return counter[a] > counter[b]; // pass.worlds is already in name order
    });
    const auto base_count = std::int64_t(base.size());
    std::vector<std::vector<Cell>> rows;
    rows.reserve(world_keys.size());
    for (const std::string& name : world_keys) {
        const std::int64_t n = counter[name];
        rows.push_back({Cell(qs(name)), Cell(n), Cell(share(n, base_count))});
    }
    fill(world_table, rows);
    mark_filtered(world_table, position(world_keys, pass.world));
}

void EquipmentStatsWidget::refresh_members(Pass& pass)
{
    // Sort keys of one record. World and name are pulled out of the JSON row once here, so the
    // comparisons do not have to look them up again and again.
    struct Sorted
    {
        std::int64_t level;
        const stats::StatisticsCharacter* record;
        std::string world;
        std::string name;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(pass.selected.size());
    for (const stats::StatisticsCharacter* record : pass.selected)
        sorted.push_back(
            {record->level.value_or(-1), record, row_text(*record->row, "월드"), row_text(*record->row, "닉네임")});
    // Ascending by level, then job, then world, then name. An unknown level counts as -1 and so
    // comes before level 0.
    std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        if (a.level != b.level)
            return a.level < b.level;
        if (const int c = a.record->job.compare(b.record->job); c != 0)
            return c < 0;
        if (const int c = a.world.compare(b.world); c != 0)
            return c < 0;
        return a.name < b.name;
    });

    const auto count = int(sorted.size());
    // Rounds up, and an empty list still has one page. At 200 per page, 401 people give (401 +
    // 199) / 200 = 3 pages.
    const int pages = std::max(1, (count + MEMBERS_PER_PAGE - 1) / MEMBERS_PER_PAGE);
    // A narrower filter can leave fewer pages than before, so the page is pulled back to the last
    // one: index 4 becomes 2 when three pages remain.
    member_page = std::min(member_page, pages - 1);
    visible_members.clear();
    std::vector<std::vector<Cell>> rows;
    const int first = member_page * MEMBERS_PER_PAGE;
    for (int i = first; i < std::min(count, first + MEMBERS_PER_PAGE); ++i) {
        const Sorted& entry = sorted[std::size_t(i)];
        const stats::StatisticsCharacter& record = *entry.record;
        // Pushed in step with the rows, so table row i belongs to visible_members[i].
        visible_members.push_back(record);
        // Level 0 is shown as unknown too, although it sorts after the records that have no level.
        const bool known = record.level && *record.level != 0;
        rows.push_back({Cell(qs(entry.name)), Cell(qs(entry.world)),
                        known ? Cell(*record.level) : Cell(qs(stats::UNKNOWN)), Cell(qs(record.job)),
                        Cell(record.matches)});
    }
    fill(members, rows);
    prev->setEnabled(member_page > 0);
    next->setEnabled(member_page + 1 < pages);
    page_label->setText(QString::number(member_page + 1) + QStringLiteral(" / ") + QString::number(pages) +
                        QStringLiteral(" 페이지 · 200명씩 표시"));
}

} // namespace kelvarn::ui::equipment_stats_ui
