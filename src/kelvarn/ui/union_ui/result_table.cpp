// The union result table: sequence number, representative, union characters and arrival time.

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/row_failure.h"
#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::ui::union_ui {

namespace {

const Json& field(const Json& record, const char* key)
{
    static const Json none;
    if (!record.is_object())
        return none;
    auto it = record.find(key);
    return it == record.end() ? none : *it;
}

// Missing, null or empty reads as `fallback`, as does anything that is not a number.
std::int64_t int_or(const Json& value, std::int64_t fallback)
{
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
        return fallback;
    return py::to_int(value).value_or(fallback);
}

std::string text_of(const Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    return py::str(value);
}

QString qtext(const Json& value)
{
    return QString::fromStdString(text_of(value));
}

// The named entries of matched_chars, in list order.
std::vector<const Json*> named_matches(const Json& r)
{
    std::vector<const Json*> out;
    const Json& matched = field(r, "matched_chars");
    if (!matched.is_array())
        return out;
    for (const Json& entry : matched)
        if (!text_of(field(entry, "name")).empty())
            out.push_back(&entry);
    return out;
}

std::int64_t level_of(const Json& entry)
{
    return int_or(field(entry, "search_level"), 0);
}

std::int64_t row_of(const Json& entry)
{
    return int_or(field(entry, "row"), 999);
}

// search_class, else requested_class, else empty.
std::string class_of(const Json& entry)
{
    std::string value = text_of(field(entry, "search_class"));
    if (value.empty())
        value = text_of(field(entry, "requested_class"));
    return value;
}

QString local_display_time()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock::now_utc().time_since_epoch());
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds.count()).toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd\nHH:mm"));
}

QLabel* named_label(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Where the cell widgets go, and how removed ones end. At every layout of the view Qt asks the style
// where each cell widget goes, which with style sheets costs tens of microseconds a widget and makes
// every row added to a shown table of hundreds of widgets cost milliseconds. The cells under the
// widgets hold no text, so the answer depends only on the column, the cell's size and its state: it
// is asked once and kept. Removed widgets are deleted a few at a time on later event-loop turns
// instead of all at once in one deferred delete.
class CellWidgetDelegate : public shared::result_view::PickedRowDelegate
{
public:
    explicit CellWidgetDelegate(QAbstractItemView* view) : PickedRowDelegate(view), view(view), sweep(new QTimer(this))
    {
        sweep->setSingleShot(true);
        sweep->setInterval(0);
        connect(sweep, &QTimer::timeout, this, &CellWidgetDelegate::delete_some);
        view->installEventFilter(this);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        if (!editor || index.data(Qt::DisplayRole).isValid()) {
            QStyledItemDelegate::updateEditorGeometry(editor, option, index);
            return;
        }
        const Key key{index.column(), option.rect.width(), option.rect.height(), int(option.state),
                      int(option.direction)};
        auto found =
            std::find_if(margins.begin(), margins.end(), [&key](const auto& entry) { return entry.first == key; });
        if (found == margins.end()) {
            QStyledItemDelegate::updateEditorGeometry(editor, option, index);
            const QRect placed = editor->geometry();
            const QRect& cell = option.rect;
            if (margins.size() >= 64)
                margins.clear();
            margins.emplace_back(key, QMargins(placed.left() - cell.left(), placed.top() - cell.top(),
                                               cell.right() - placed.right(), cell.bottom() - placed.bottom()));
            return;
        }
        const QRect placed = option.rect.marginsRemoved(found->second);
        if (editor->geometry() != placed)
            editor->setGeometry(placed);
    }

    void destroyEditor(QWidget* editor, const QModelIndex&) const override
    {
        // The view has hidden it already.
        retired.emplace_back(editor);
        if (!sweep->isActive())
            sweep->start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != view)
            return QStyledItemDelegate::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::Polish:
            margins.clear();
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Key
    {
        int column, width, height, state, direction;
        friend bool operator==(const Key&, const Key&) = default;
    };

    void delete_some()
    {
        QElapsedTimer spent;
        spent.start();
        while (!retired.empty() && spent.nsecsElapsed() < 6'000'000) {
            QPointer<QWidget> widget = retired.back();
            retired.pop_back();
            delete widget.data();
        }
        if (!retired.empty())
            sweep->start();
    }

    QAbstractItemView* view;
    QTimer* sweep;
    mutable std::vector<std::pair<Key, QMargins>> margins;
    mutable std::vector<QPointer<QWidget>> retired;
};

} // namespace

ResultTable::ResultTable(QWidget* parent) : shared::result_view::KeyboardTable(parent)
{
    setColumnCount(4);
    setHorizontalHeaderLabels({QStringLiteral("순번"), QStringLiteral("대표 캐릭터"), QStringLiteral("유니온 캐릭터"),
                               QStringLiteral("마지막 갱신")});
    setRowCount(0);
    verticalHeader()->setVisible(false);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::Fixed);
    setColumnWidth(0, 52);
    setColumnWidth(1, 196);
    setColumnWidth(3, 112);
    _union_content_width = 0;
    setItemDelegate(new CellWidgetDelegate(this));
    // A result is opened by keyboard too: the table is a Tab stop and Enter opens the selected row.
    shared::result_view::make_keyboard_table(
        this, shared::result_view::EnterKey::OpensRow,
        [this](const QModelIndex& index) { _dbl(index.row(), index.column()); }, row_failure::notice(this));
}

void ResultTable::add_result(const Json& r, std::optional<int> rank)
{
    results.push_back(r);
    if (!_pending_ranks.empty()) {
        _pending_ranks.push_back(rank);
        return;
    }
    QElapsedTimer spent;
    spent.start();
    const int row = rowCount();
    insertRow(row);
    _write_row(row, results.size() - 1, rank);
    const double ms = double(spent.nsecsElapsed()) / 1e6;
    _row_ms = _row_ms > 0.0 ? (3.0 * _row_ms + ms) / 4.0 : ms;
}

void ResultTable::_write_row(int row, std::size_t index, std::optional<int> rank)
{
    const Json& r = results[index];
    setRowHeight(row, 54);

    auto* number = new QTableWidgetItem(QString::number(rank && *rank != 0 ? *rank : row + 1));
    number->setTextAlignment(Qt::AlignCenter);
    setItem(row, 0, number);

    const Json rep = _representative(r);
    _place_cell_widget(row, 1, _representative_widget(rep));
    QWidget* union_cell = _union_widget(r, rep);
    _place_cell_widget(row, 2, union_cell);

    QString when = qtext(field(r, "_display_time"));
    if (when.isEmpty())
        when = local_display_time();
    auto* time_item = new QTableWidgetItem(when);
    time_item->setTextAlignment(Qt::AlignCenter);
    setItem(row, 3, time_item);

    _union_content_width = std::max(_union_content_width, union_cell->minimumSizeHint().width());
    setMinimumHeight(190);
    _fit_union_column();
}

void ResultTable::_place_cell_widget(int row, int column, QWidget* widget)
{
    // A new widget starts at the viewport's corner and the view shows it before moving it to its
    // cell, which would repaint the rows in view for a row written far below them. The cell's place
    // comes from the headers: visualRect would run the view's pending layout of every cell widget.
    widget->setGeometry(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column), rowHeight(row));
    const QModelIndex index = model()->index(row, column);
    QWidget* replaced = cellWidget(row, column);
    setCellWidget(row, column, widget);
    if (replaced != nullptr) {
        // The view would delete it in one deferred delete with all the others the slice replaces;
        // it goes with the removed widgets instead, a few per turn.
        QCoreApplication::removePostedEvents(replaced, QEvent::DeferredDelete);
        replaced->hide();
        itemDelegate()->destroyEditor(replaced, index);
    }
}

void ResultTable::clear_results()
{
    _pending_ranks.clear();
    _slice_rows.reset();
    if (_slice_timer != nullptr)
        _slice_timer->stop();
    setRowCount(0);
    results.clear();
    _stale_results.clear();
    _union_content_width = 0;
    setMinimumHeight(80);
    _fit_union_column();
}

void ResultTable::fill_results(std::vector<RankedResult> rows)
{
    if (rows.empty() || rowCount() == 0) {
        clear_results();
    } else {
        // The rows shown stay until a slice writes over them: removing them at once would hide and
        // delete every cell widget in one go. Otherwise the table starts as a cleared one does.
        _pending_ranks.clear();
        _slice_rows.reset();
        if (_slice_timer != nullptr)
            _slice_timer->stop();
        // Hundreds of records cost milliseconds to destroy: they go a few per slice.
        _stale_results.swap(results);
        results.clear();
        clearSelection();
        setCurrentIndex(QModelIndex());
        scrollToTop();
        _union_content_width = 0;
        setMinimumHeight(80);
        _fit_union_column();
    }
    results.reserve(rows.size());
    for (auto& [r, rank] : rows) {
        results.push_back(std::move(r));
        _pending_ranks.push_back(rank);
    }
    _fill_rows_done = 0;
    _fill_ms = 0.0;
    if (_slice_timer == nullptr) {
        // A child of the table: it goes with the table, and a slice never outlives the rows it writes.
        _slice_timer = new QTimer(this);
        _slice_timer->setSingleShot(true);
        _slice_timer->setInterval(0);
        connect(_slice_timer, &QTimer::timeout, this, &ResultTable::_fill_slice);
    }
    _fill_slice();
}

void ResultTable::_fill_slice()
{
    // A row with its portrait and five cards costs a millisecond or more (widgets, style sheet
    // polish, layout). A slice writes about a frame's worth, judged by the rows before it, and all of
    // its rows are inserted at once: every insertion makes the view place all its cell widgets again.
    // The first slice, written at once, holds a small result list whole when the table was empty;
    // over rows still shown it keeps to a few milliseconds, as the rows written lately say, for it
    // shares its turn with the re-sort that asked for it.
    constexpr int FIRST_ROWS = 8;
    constexpr int MIN_ROWS = 2;
    constexpr int MAX_ROWS = 64;
    constexpr double BUDGET_MS = 8.0;
    constexpr double FIRST_BUDGET_MS = 4.0;
    constexpr std::size_t STALE_PER_SLICE = 64;
    for (std::size_t k = 0; k < STALE_PER_SLICE && !_stale_results.empty(); ++k)
        _stale_results.pop_back();
    try {
        // Rows of the previous fill are written over; the ones it had beyond this one go at its end.
        const int first = int(results.size() - _pending_ranks.size());
        int count = FIRST_ROWS;
        if (_fill_rows_done > 0 && _fill_ms > 0.0)
            count = std::clamp(int(BUDGET_MS * double(_fill_rows_done) / _fill_ms), MIN_ROWS, MAX_ROWS);
        else if (_row_ms > 0.0 && rowCount() > first)
            count = std::clamp(int(FIRST_BUDGET_MS / _row_ms), 1, FIRST_ROWS);
        count = std::min<std::size_t>(std::size_t(count), _pending_ranks.size());
        // A slow turn (a busy machine, costly rows) ends the slice early rather than late, except
        // the first rows of an empty table, which stay whole.
        const bool whole = _fill_rows_done == 0 && rowCount() <= first;
        const double budget_ms = _fill_rows_done > 0 ? BUDGET_MS : FIRST_BUDGET_MS;
        QElapsedTimer spent;
        spent.start();
        const int rows_before = rowCount();
        if (rows_before < first + count)
            setRowCount(first + count);
        int written = 0;
        while (written < count) {
            const std::optional<int> rank = _pending_ranks.front();
            _pending_ranks.pop_front();
            _write_row(first + written, std::size_t(first + written), rank);
            ++written;
            if (!whole && double(spent.nsecsElapsed()) / 1e6 >= budget_ms)
                break;
        }
        count = written;
        const bool shorter = _pending_ranks.empty() && rowCount() > int(results.size());
        // Rows inserted for the rows the slice left to the next one, or left over from a longer fill.
        const int keep = shorter ? int(results.size()) : std::max(rows_before, first + count);
        // What the slice changed in the view: the rows it wrote, and all below when rows came or went.
        const bool rows_changed = rowCount() != rows_before || rowCount() > keep;
        if (rowCount() > keep)
            setRowCount(keep);
        _fill_rows_done += count;
        _fill_ms += double(spent.nsecsElapsed()) / 1e6;
        if (_fill_rows_done > 0)
            _row_ms = _fill_ms / double(_fill_rows_done);
        // Merged with a slice whose layout has not come yet.
        int top_row = first;
        int bottom_row = rows_changed ? -1 : first + count - 1;
        if (_slice_rows) {
            top_row = std::min(top_row, _slice_rows->first);
            bottom_row = bottom_row < 0 || _slice_rows->second < 0 ? -1 : std::max(bottom_row, _slice_rows->second);
        }
        _slice_rows.reset();
        if (count > 0 && isVisible())
            _slice_rows = std::pair(top_row, bottom_row);
    } catch (const std::exception& e) {
        _abandon_fill(e.what());
    } catch (...) {
        _abandon_fill("unknown error");
    }
    if (!_pending_ranks.empty())
        _slice_timer->start();
    else
        emit filled();
}

void ResultTable::doItemsLayout()
{
    if (!_slice_rows) {
        QTableWidget::doItemsLayout();
        return;
    }
    // After a slice the rows above the ones it wrote are as they were, and so are those below unless
    // rows came or went: the view repaints only what changed, not every cell widget in view.
    const auto [top_row, bottom_row] = *_slice_rows;
    _slice_rows.reset();
    updateGeometries();
    const QRect view = viewport()->rect();
    const int top = top_row < rowCount() ? rowViewportPosition(top_row) : view.bottom() + 1;
    const int bottom = bottom_row < 0 || bottom_row >= rowCount()
                           ? view.bottom() + 1
                           : rowViewportPosition(bottom_row) + rowHeight(bottom_row);
    const QRect changed = QRect(0, top, view.width(), bottom - top).intersected(view);
    if (!changed.isEmpty())
        viewport()->update(changed);
}

void ResultTable::_abandon_fill(const char* why)
{
    // The rows written stay; the rows the fill had still to write go, with their records.
    qWarning("result table fill failed: %s", why);
    _slice_rows.reset();
    const std::size_t written = results.size() - _pending_ranks.size();
    _pending_ranks.clear();
    results.resize(written);
    if (rowCount() > int(written))
        setRowCount(int(written));
}

void ResultTable::_fit_union_column()
{
    const int other = columnWidth(0) + columnWidth(1) + columnWidth(3);
    const int width = std::max({_union_content_width, viewport()->width() - other, 150});
    // An unchanged width would still lay out every cell widget again.
    if (columnWidth(2) != width)
        setColumnWidth(2, width);
}

void ResultTable::_dbl(int row, int)
{
    // During a fill the rows not yet written still show the previous fill.
    if (row >= 0 && std::size_t(row) < results.size() - _pending_ranks.size())
        emit rowActivated(results[std::size_t(row)]);
}

Json ResultTable::_representative(const Json& r)
{
    const Json& candidate = field(r, "candidate");
    const std::vector<const Json*> named = named_matches(r);
    if (named.empty())
        return candidate.is_object() ? candidate : Json::object();

    const Json* best = named.front();
    for (const Json* entry : named) {
        const auto key = std::pair(level_of(*entry), -row_of(*entry));
        if (key > std::pair(level_of(*best), -row_of(*best)))
            best = entry;
    }
    Json rep = Json::object();
    std::string name = text_of(field(*best, "name"));
    rep["name"] = name.empty() ? std::string("-") : name;
    rep["level"] = level_of(*best);
    rep["class"] = class_of(*best);
    rep["world"] = text_of(field(*best, "search_world"));
    rep["image"] = text_of(field(*best, "image"));

    if (name == text_of(field(candidate, "name"))) {
        for (const char* key : {"image", "world", "class"})
            if (rep[key].get_ref<const std::string&>().empty())
                rep[key] = text_of(field(candidate, key));
        if (rep["level"].get<std::int64_t>() == 0)
            rep["level"] = int_or(field(candidate, "level"), 0);
    }
    return rep;
}

QWidget* ResultTable::_representative_widget(const Json& rep)
{
    auto* cell = new QWidget;
    // Its texts stand on the row's ground: in the picked row they take the picked row's colour.
    cell->setProperty(shared::result_view::ON_ROW_GROUND, true);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(7, 5, 4, 5);
    layout->setSpacing(12);
    const QString image = qtext(field(rep, "image"));
    if (!image.isEmpty()) {
        auto* portrait = new CharacterImageLabel(42);
        portrait->set_remote(image, 42);
        layout->addWidget(portrait);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    QString name = qtext(field(rep, "name"));
    if (name.isEmpty())
        name = QStringLiteral("-");
    const Json& level = field(rep, "level");
    const QString meta = QStringLiteral("Lv.") + (level.is_null() ? QStringLiteral("0") : qtext(level)) +
                         QStringLiteral("  ") + qtext(field(rep, "class")) + QStringLiteral(" · ") +
                         qtext(field(rep, "world"));
    QLabel* name_label = named_label(name, "resultName");
    name_label->setToolTip(name);
    QLabel* meta_label = named_label(meta, "resultMeta");
    meta_label->setToolTip(meta);
    texts->addWidget(name_label);
    texts->addWidget(meta_label);
    layout->addLayout(texts, 1);
    return cell;
}

QWidget* ResultTable::_union_widget(const Json& r, const Json& rep)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 4, 5, 4);
    layout->setSpacing(7);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    const std::string rep_name = text_of(field(rep, "name"));
    std::vector<const Json*> others;
    for (const Json* entry : named_matches(r))
        if (text_of(field(*entry, "name")) != rep_name)
            others.push_back(entry);
    std::stable_sort(others.begin(), others.end(), [](const Json* a, const Json* b) {
        return std::pair(-level_of(*a), row_of(*a)) < std::pair(-level_of(*b), row_of(*b));
    });
    if (others.size() > 5)
        others.resize(5);

    for (const Json* entry : others) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("comboMini"));
        card->setFixedHeight(46);
        card->setMinimumWidth(98);
        auto* card_layout = new QVBoxLayout(card);
        card_layout->setContentsMargins(8, 4, 8, 4);
        card_layout->setSpacing(1);
        const Json& level = field(*entry, "search_level");
        const QString name = qtext(field(*entry, "name"));
        const QString line = QStringLiteral("Lv.") + (level.is_null() ? QStringLiteral("0") : qtext(level)) +
                             QStringLiteral("  ") + QString::fromStdString(class_of(*entry));
        card_layout->addWidget(named_label(name, "comboName"));
        card_layout->addWidget(named_label(line, "comboClass"));
        card->setToolTip(name + QStringLiteral(" · ") + line);
        layout->addWidget(card, 0);
    }
    layout->addStretch(1);
    return cell;
}

void ResultTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    _fit_union_column();
}

void ResultTable::changeEvent(QEvent* event)
{
    // A new style or font lays out and repaints every cell.
    _slice_rows.reset();
    QTableWidget::changeEvent(event);
}

} // namespace kelvarn::ui::union_ui
