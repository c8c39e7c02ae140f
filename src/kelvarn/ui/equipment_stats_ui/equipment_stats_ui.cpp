/*
 * Counts the characters that matched a search by level, job and world, and shows them as tables
 * with filters, a paged member list and exports. Results enter the model through add_result, and
 * schedule gathers bursts of them into one delayed refresh, while a change of a filter, page or
 * tab refreshes at once. A picked table row is turned back into a filter choice through the key
 * lists (level_keys, job_keys, cross_levels, cross_columns, world_keys), which must stay in the
 * same order as the rows. The choice then runs through the combo boxes' own signals, so clicking a
 * table and using a filter take the same path.
 */
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

#include <algorithm>
#include <cstdio>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/row_failure.h"

namespace kelvarn::ui::equipment_stats_ui {
namespace {

using py::qs;

// Shared by fill, which sets it on each row, and by the minimum height of RowsTable; the five
// visible rows hold only while both use the same value.
constexpr int ROW_HEIGHT = 32;

// A table that never shrinks below its header and five rows: a low page scrolls to it instead of
// squeezing it to a row or two.
class RowsTable : public shared::result_view::KeyboardTable
{
public:
    static constexpr int ROWS_IN_VIEW = 5;

    RowsTable(int columns) : shared::result_view::KeyboardTable(0, columns) {}
    QSize minimumSizeHint() const override
    {
        // Five rows of 32 make 160. With a header of 30, a scroll bar of 12 and a frame of 1 the
        // result is 204. The scroll bar's height is counted even when it is not shown, so its
        // appearance does not cover the last row.
        const int rows = ROWS_IN_VIEW * ROW_HEIGHT + horizontalHeader()->sizeHint().height() +
                         horizontalScrollBar()->sizeHint().height() + 2 * frameWidth();
        return {QTableWidget::minimumSizeHint().width(), rows};
    }
};

QLabel* make_label(const char* text, const char* object_name = nullptr, bool wrap = false)
{
    auto* label = new QLabel(QString::fromUtf8(text));
    if (object_name)
        label->setObjectName(QString::fromLatin1(object_name));
    label->setWordWrap(wrap);
    return label;
}

// A wrapped line of what the search or the API gave, which no long name lets widen the view; at most
// `max_lines` lines (0: any number).
QLabel* bounded(const char* text, const char* object_name = nullptr, int max_lines = 0)
{
    auto* label = new shared::bounded_label::BoundedLabel(QString::fromUtf8(text));
    if (object_name)
        label->setObjectName(QString::fromLatin1(object_name));
    label->set_max_lines(max_lines);
    return label;
}

QPushButton* ghost_button(const char* text)
{
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName(QStringLiteral("ghostButton"));
    return button;
}

// A level for set_scope: what int() would give, or an InputError naming the key.
std::int64_t scope_level(const Json& cfg, const char* key)
{
    // A missing key is a DataError, unlike a value that cannot be read as a number, which is an
    // InputError below. The test must come first, as a lookup in a const object cannot create the
    // key.
    if (!cfg.is_object() || !cfg.contains(key))
        throw DataError(std::string("검색 조건에 ") + key + " 값이 없습니다.");
    const Json& value = cfg[key];
    const std::optional<std::int64_t> level = py::to_int(value);
    if (!level)
        throw InputError("정수로 읽을 수 없는 값입니다 · " + std::string(key) + ": " + py::repr(value));
    return *level;
}

const Json* member(const Json& cfg, const char* key)
{
    // The pointer leads into cfg and is valid no longer than cfg is. Null means that the key is
    // absent or cfg is no object; a key holding a JSON null still gives a pointer, so callers that
    // care test the value too.
    if (!cfg.is_object())
        return nullptr;
    const auto it = cfg.find(key);
    return it == cfg.end() ? nullptr : &*it;
}

} // namespace

// Wraps the slots of the three export buttons. The notice speaks of saving, so other slots should
// not borrow it.
void EquipmentStatsWidget::guarded(const std::function<void()>& action)
{
    // An export error the handlers do not expect must still not leave the slot.
    try {
        action();
    } catch (const std::exception& e) {
        common_shell::show_notice(this, QStringLiteral("표 저장"),
                                  QStringLiteral("저장하지 못했습니다.\n") + QString::fromUtf8(e.what()),
                                  QStringLiteral("warning"));
    }
}

QString share(std::int64_t count, std::int64_t base)
{
    // An empty base gives a plain zero share instead of a division by zero. One of three gives
    // "33.3%", and one of sixteen is exactly 6.25, a tie that ends as "6.2%".
    if (base == 0)
        return QStringLiteral("0.0%");
    // printf rounds the exact double to the nearest tenth, ties to even, as the shares must.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%%", double(count) / double(base) * 100.0);
    return QString::fromLatin1(text);
}

QVariant level_data(const stats::LevelKey& key)
{
    // A known level becomes a number and an unknown one a text. The entries of the level box must
    // carry data of the same form, because choose finds them by comparing values.
    if (key.level)
        return QVariant::fromValue<qlonglong>(*key.level);
    return QString::fromUtf8(stats::UNKNOWN.data(), qsizetype(stats::UNKNOWN.size()));
}

// The order matters: the controls are built before they are connected, so filling the combo boxes
// sets off no handler, and the job list is complete before the first refresh reads it.
EquipmentStatsWidget::EquipmentStatsWidget(core::job_catalog::JobGroups job_groups, QWidget* parent)
    : QWidget(parent), model(std::move(job_groups))
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    // The time over which a stream of results is gathered into one refresh; see schedule.
    timer->setInterval(400);
    connect(timer, &QTimer::timeout, this, [this] { refresh(); });

    build_layout();
    connect_controls();
    rebuild_jobs();
    refresh();
}

void EquipmentStatsWidget::build_layout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    // A name of any length must leave room for the tables: the whole line is in the tool tip.
    context = bounded("", "mutedText", 3);
    column->addWidget(context);

    auto* filters = new QGridLayout;
    level = new QComboBox;
    // The first entry of each filter box carries no data, and index 0 therefore stands for no
    // restriction. choose falls back to it and reset_filters returns to it.
    level->addItem(QStringLiteral("전체 레벨"));
    group = new QComboBox;
    group->addItem(QStringLiteral("전체 직업군"));
    // The name is stored as data besides being the visible text, as choose and rebuild_jobs work
    // with the data.
    for (const auto& entry : model.job_groups)
        group->addItem(qs(entry.first), qs(entry.first));
    const QString ungrouped = qs(stats::UNGROUPED);
    group->addItem(ungrouped, ungrouped);
    job = new QComboBox;
    job->addItem(QStringLiteral("전체 직업"));
    reset_button = ghost_button("선택 초기화");
    csv_button = ghost_button("↓ 통계 CSV");
    filters->addWidget(make_label("레벨"), 0, 0);
    filters->addWidget(level, 0, 1);
    filters->addWidget(make_label("직업군"), 0, 2);
    filters->addWidget(group, 0, 3);
    filters->addWidget(make_label("세부 직업"), 0, 4);
    filters->addWidget(job, 0, 5);
    filters->addWidget(reset_button, 0, 6);
    filters->addWidget(csv_button, 0, 7);
    for (int c : {1, 3, 5})
        filters->setColumnStretch(c, 1);
    column->addLayout(filters);

    summary = bounded("", "subSectionTitle");
    column->addWidget(summary);
    column->addWidget(make_label("일치 캐릭터만 집계 · 같은 월드/닉네임은 1명 · 미검사 캐릭터는 미포함 · 보유율이 "
                                 "아닌 검색 결과 내 분포입니다.",
                                 "microText", true));

    auto* bar = new QHBoxLayout;
    world = new QComboBox;
    world->addItem(QStringLiteral("전체 서버"));
    world->setMinimumWidth(125);
    mode = new QComboBox;
    // The data "job" and "group" are compared as text in pick_job and pick_cross, so they must not
    // be translated or renamed alone.
    mode->addItem(QStringLiteral("세부 직업"), QStringLiteral("job"));
    mode->addItem(QStringLiteral("직업군"), QStringLiteral("group"));
    png_button = ghost_button("이미지 저장");
    pdf_button = ghost_button("PDF 저장");
    bar->addWidget(make_label("서버"));
    bar->addWidget(world);
    bar->addSpacing(12);
    bar->addWidget(make_label("직업 집계 단위"));
    bar->addWidget(mode);
    bar->addStretch();
    bar->addWidget(png_button);
    bar->addWidget(pdf_button);
    column->addLayout(bar);

    // The order of the tabs is part of the logic: pick_job and pick_cross jump to index 2, the
    // members, and pick_world to index 0, the distributions. A tab inserted before these shifts
    // the targets.
    tabs = new QTabWidget;

    auto* distribution = new QWidget;
    auto* distribution_layout = new QHBoxLayout(distribution);
    distribution_layout->setContentsMargins(0, 6, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal);
    // Puts a title above its table and adds the two as one side of the splitter, so the calls
    // below decide which stands left.
    auto pane = [splitter](QLabel* title, QTableWidget* table) {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(title);
        layout->addWidget(table);
        splitter->addWidget(widget);
    };
    level_title = bounded("레벨별 인원");
    level_table = table({QStringLiteral("레벨"), QStringLiteral("인원"), QStringLiteral("비중")});
    pane(level_title, level_table);
    job_title = bounded("직업별 인원");
    job_table = table({QStringLiteral("직업"), QStringLiteral("인원"), QStringLiteral("비중")});
    pane(job_title, job_table);
    splitter->setSizes({400, 600});
    distribution_layout->addWidget(splitter);
    tabs->addTab(distribution, QStringLiteral("레벨·직업 분포"));

    cross = table({});
    tabs->addTab(cross, QStringLiteral("레벨 × 직업 교차표"));

    auto* member_page_widget = new QWidget;
    auto* member_layout = new QVBoxLayout(member_page_widget);
    member_layout->setContentsMargins(4, 6, 4, 0);
    member_layout->addWidget(make_label("선택한 조건의 캐릭터 · 두 번 클릭하면 대표 일치 장비의 상세 창이 열립니다."));
    members = table({QStringLiteral("닉네임"), QStringLiteral("월드"), QStringLiteral("레벨"), QStringLiteral("직업"),
                     QStringLiteral("일치 장비 건수")});
    member_layout->addWidget(members);
    auto* pager = new QHBoxLayout;
    prev = new QPushButton(QStringLiteral("이전"));
    page_label = new QLabel;
    next = new QPushButton(QStringLiteral("다음"));
    pager->addStretch();
    pager->addWidget(prev);
    pager->addWidget(page_label);
    pager->addWidget(next);
    member_layout->addLayout(pager);
    tabs->addTab(member_page_widget, QStringLiteral("선택 인원"));

    auto* worlds = new QWidget;
    auto* world_layout = new QVBoxLayout(worlds);
    world_layout->setContentsMargins(4, 6, 4, 0);
    world_layout->addWidget(make_label("선택한 레벨·직업 기준 서버 비교 · 서버 필터 적용 전 인원 · 클릭하면 해당 "
                                       "서버의 레벨·직업 분포로 이동합니다.",
                                       nullptr, true));
    world_table = table({QStringLiteral("서버"), QStringLiteral("인원"), QStringLiteral("비중")});
    world_layout->addWidget(world_table);
    tabs->addTab(worlds, QStringLiteral("서버별 분포"));

    column->addWidget(tabs, 1);
}

void EquipmentStatsWidget::connect_controls()
{
    // Level, job and world go through filter_changed, which returns to the first member page, and
    // the group also rebuilds the job list. The counting unit and the tabs call refresh directly,
    // so the current page is kept.
    connect(reset_button, &QPushButton::clicked, this, [this] { reset_filters(); });
    connect(csv_button, &QPushButton::clicked, this, [this] { guarded([this] { export_csv(); }); });
    connect(png_button, &QPushButton::clicked, this,
            [this] { guarded([this] { export_document(QStringLiteral("png")); }); });
    connect(pdf_button, &QPushButton::clicked, this,
            [this] { guarded([this] { export_document(QStringLiteral("pdf")); }); });
    connect(prev, &QPushButton::clicked, this, [this] { change_page(-1); });
    connect(next, &QPushButton::clicked, this, [this] { change_page(1); });
    connect(world, &QComboBox::currentIndexChanged, this, [this] { filter_changed(); });
    connect(level, &QComboBox::currentIndexChanged, this, [this] { filter_changed(); });
    connect(group, &QComboBox::currentIndexChanged, this, [this] { group_changed(); });
    connect(job, &QComboBox::currentIndexChanged, this, [this] { filter_changed(); });
    connect(mode, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(tabs, &QTabWidget::currentChanged, this, [this] { refresh(); });
    namespace rv = shared::result_view;
    // Every table of the view comes from table(): a keyboard table.
    const auto keyed = [](QTableWidget* made) { return dynamic_cast<rv::KeyboardTable*>(made); };
    rv::make_keyboard_table(
        keyed(members), rv::EnterKey::OpensRow,
        [this](const QModelIndex& index) { open_character(index.row(), index.column()); }, row_failure::notice(this));
    // A click, Enter or Space picks a row in these, as the page's filters would.
    const std::pair<QTableWidget*, void (EquipmentStatsWidget::*)(int, int)> picks[] = {
        {world_table, &EquipmentStatsWidget::pick_world},
        {level_table, &EquipmentStatsWidget::pick_level},
        {job_table, &EquipmentStatsWidget::pick_job},
        {cross, &EquipmentStatsWidget::pick_cross},
    };
    for (const auto& [pick, slot] : picks)
        rv::make_keyboard_table(
            keyed(pick), rv::EnterKey::PicksRow,
            [this, slot = slot](const QModelIndex& index) { (this->*slot)(index.row(), index.column()); },
            row_failure::notice(this, QStringLiteral("통계"), row_failure::PICK_FAILED));
}

QTableWidget* EquipmentStatsWidget::table(const QStringList& headers)
{
    // The table has no parent yet; the layout or tab widget that takes it in becomes its owner.
    // The headers also set the number of columns, so an empty list makes a table without any.
    auto* widget = new RowsTable(int(headers.size()));
    widget->setHorizontalHeaderLabels(headers);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->verticalHeader()->setVisible(false);
    widget->setAlternatingRowColors(true);
    widget->setStyleSheet(QString::fromUtf8(TABLE_QSS));
    widget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return widget;
}

void EquipmentStatsWidget::fill(QTableWidget* table, const std::vector<std::vector<Cell>>& rows)
{
    // Painting is held back until all cells are in place, so a long table is not redrawn cell by
    // cell.
    table->setUpdatesEnabled(false);
    // Rows are fitted here but columns are not: the caller must have set enough of them. A row
    // with fewer values than columns leaves the remaining cells as they were.
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& values = rows[std::size_t(r)];
        for (int c = 0; c < int(values.size()); ++c) {
            const Cell& value = values[std::size_t(c)];
            auto* item = new QTableWidgetItem(std::holds_alternative<QString>(value)
                                                  ? std::get<QString>(value)
                                                  : QString::number(std::get<std::int64_t>(value)));
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item and deletes the one that stood in the cell
            // before, so refilling needs no clearing.
            table->setItem(r, c, item);
        }
        table->setRowHeight(r, ROW_HEIGHT);
    }
    table->setUpdatesEnabled(true);
}

void EquipmentStatsWidget::choose(QComboBox* combo, const QVariant& value)
{
    // A value that is not in the box gives -1, which becomes 0, the entry without restriction; an
    // empty QVariant ends there too. The box signals only when its index really changes, so
    // choosing the present entry causes no refresh.
    combo->setCurrentIndex(std::max(combo->findData(value), 0));
}

void EquipmentStatsWidget::set_scope(const Json& cfg)
{
    // Both levels are read into locals before the bounds are set, so an error in either leaves the
    // previous bounds in place.
    const std::int64_t low = scope_level(cfg, "min_level");
    const std::int64_t high = scope_level(cfg, "max_level");
    bounds = stats::Bounds{low, high};

    const Json* world_name = member(cfg, "world_name");
    // A missing, null or empty world means no restriction and is kept as an empty string. The same
    // flag picks the wording below, so the line shown and the stored world agree.
    const bool has_world = world_name && py::truthy(*world_name);
    scope_world = has_world ? qs(py::str(*world_name)) : QString();

    // The date is the one text value that must be present; the other keys fall back to a general
    // wording. Levels 200 and 250 appear as "Lv.200~250".
    const Json* date = member(cfg, "date");
    if (!date)
        throw DataError("검색 조건에 date 값이 없습니다.");
    const Json* job_group = member(cfg, "job_group");
    const Json* job_name = member(cfg, "job");
    const Json* item_name = member(cfg, "item_name");
    std::string text = "조회일 " + py::str(*date) + " · Lv." + std::to_string(low) + "~" + std::to_string(high) +
                       " · " + (job_group ? py::str(*job_group) : "전체") + "/" +
                       (job_name ? py::str(*job_name) : "전체") + " · " +
                       (has_world ? py::str(*world_name) : "전체 월드") + " · 장비 " +
                       (item_name && py::truthy(*item_name) ? py::str(*item_name) : "이름 제한 없음");
    scope = qs(text);
    schedule();
}

void EquipmentStatsWidget::clear()
{
    // The model and the texts are emptied before reset_filters, because that call refreshes at
    // once and would otherwise show the old results again.
    model.clear();
    bounds.reset();
    state = QString::fromUtf8(INITIAL_STATE);
    scope_world.clear();
    scope = QString::fromUtf8(INITIAL_SCOPE);
    reset_filters();
    schedule();
}

void EquipmentStatsWidget::add_result(const std::shared_ptr<const Json>& row)
{
    // Refreshing is left to the timer, so a search that delivers many rows does not rebuild the
    // tables for each of them.
    model.add(row);
    schedule();
}

void EquipmentStatsWidget::set_state(const QString& text)
{
    state = text;
    schedule();
}

void EquipmentStatsWidget::schedule()
{
    // A running timer is not restarted, so a steady stream cannot put the refresh off: results at
    // 0, 100 and 350 ms share the one at 400 ms. A hidden view starts no timer, as showEvent
    // brings it up to date.
    if (isVisible() && !timer->isActive())
        timer->start();
}

void EquipmentStatsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refreshes without waiting, since requests made while the view was hidden were dropped by
    // schedule.
    refresh();
}

void EquipmentStatsWidget::rebuild_jobs()
{
    // The chosen job is noted before the box is emptied and chosen again at the end. If the new
    // group does not contain it, choose falls back to all jobs.
    const QVariant previous = job->currentData();
    const QString selected_group = group->currentData().toString();
    // The first group entry has no data and reads as an empty string, which asks the model for the
    // jobs of all groups.
    const std::vector<std::string> jobs =
        model.job_choices(selected_group.isEmpty() ? std::nullopt : std::optional(py::u8(selected_group)));
    // Emptying and refilling moves the index several times; without the blocker each move would
    // run filter_changed on a half-filled list. Callers refresh afterwards themselves.
    const QSignalBlocker blocker(job);
    job->clear();
    job->addItem(QStringLiteral("전체 직업"));
    for (const std::string& name : jobs)
        job->addItem(qs(name), qs(name));
    choose(job, previous);
}

void EquipmentStatsWidget::group_changed()
{
    // The job list comes first, so the refresh does not filter by a job that the new group lacks.
    rebuild_jobs();
    filter_changed();
}

void EquipmentStatsWidget::filter_changed()
{
    // Another selection may have fewer pages, so the page number of the previous one is not
    // carried over.
    member_page = 0;
    refresh();
}

void EquipmentStatsWidget::reset_filters()
{
    for (QComboBox* combo : {level, group, job, world}) {
        // With the signals blocked, four boxes going back to their first entry cost one refresh
        // instead of up to four. The group's handler does not run either, which is why the job
        // list is rebuilt by hand below.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
    rebuild_jobs();
    filter_changed();
}

void EquipmentStatsWidget::pick_level(int row, int)
{
    // The row number is an index into level_keys; a row outside the list is ignored. The tab stays
    // as it is, unlike in the other pick methods, so the effect on the distribution is seen at
    // once.
    if (row < 0 || std::size_t(row) >= level_keys.size())
        return;
    choose(level, level_data(level_keys[std::size_t(row)]));
}

void EquipmentStatsWidget::pick_job(int row, int)
{
    if (row < 0 || std::size_t(row) >= job_keys.size())
        return;
    const QString name = qs(job_keys[std::size_t(row)]);
    if (mode->currentData().toString() == QLatin1String("group")) {
        // The job is cleared before the group is set, because rebuild_jobs keeps a chosen job that
        // also belongs to the new group. With such a job still set, picking the group would show
        // that one job and not the whole group.
        choose(job, QVariant());
        choose(group, name);
    } else {
        choose(job, name);
    }
    tabs->setCurrentIndex(2);
}

void EquipmentStatsWidget::pick_cross(int row, int col)
{
    if (row < 0 || std::size_t(row) >= cross_levels.size())
        return;
    // The first two columns stand for no single job, so the names begin at column 2: column 2 is
    // cross_columns[0] and column 3 is cross_columns[1]. The test for 2 comes first, as a smaller
    // column would turn into a huge index after the cast.
    const bool named = col >= 2 && std::size_t(col - 2) < cross_columns.size();
    const QString name = named ? qs(cross_columns[std::size_t(col - 2)]) : QString();
    choose(job, QVariant());
    // In group mode a click on one of the first two columns also lifts the group filter. In job
    // mode the group stays, and the job has already been cleared above, so the row's level alone
    // is added.
    if (mode->currentData().toString() == QLatin1String("group"))
        choose(group, named ? QVariant(name) : QVariant());
    else if (named)
        choose(job, name);
    choose(level, level_data(cross_levels[std::size_t(row)]));
    tabs->setCurrentIndex(2);
}

void EquipmentStatsWidget::pick_world(int row, int)
{
    if (row < 0 || std::size_t(row) >= world_keys.size())
        return;
    // The world filter is set first and the tab changed after it, so the distributions are already
    // narrowed to that world when they come into view.
    choose(world, qs(world_keys[std::size_t(row)]));
    tabs->setCurrentIndex(0);
}

void EquipmentStatsWidget::change_page(int delta)
{
    // Calls refresh directly, because filter_changed would set the page back to 0. The two pager
    // buttons pass -1 and 1.
    member_page += delta;
    refresh();
}

void EquipmentStatsWidget::open_character(int row, int)
{
    // The row counts within visible_members and not within the whole selection, so on a later page
    // row 0 is the first entry of that list. A row beyond it is ignored, and the signal carries
    // the stored result for the detail window.
    if (row < 0 || std::size_t(row) >= visible_members.size())
        return;
    emit characterRequested(visible_members[std::size_t(row)].row);
}

} // namespace kelvarn::ui::equipment_stats_ui
