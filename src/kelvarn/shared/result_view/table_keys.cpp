#include "kelvarn/shared/result_view/table_keys.h"

#include <algorithm>
#include <exception>
#include <set>
#include <typeinfo>
#include <vector>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVariant>

#include "kelvarn/shared/scene_palette.h"

namespace kelvarn::shared::result_view {

namespace {

namespace palette = scene_palette;

constexpr const char* PICKED_SHEET = "_picked_row_sheet";

bool day_scene()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->property("village_day").toBool();
}

bool row_hidden(const QAbstractItemView* view, const QModelIndex& index)
{
    const auto* table = qobject_cast<const QTableView*>(view);
    return table != nullptr && table->isRowHidden(index.row());
}

bool plain(const QKeyEvent* key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool moves(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool from_keyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
           reason == Qt::OtherFocusReason;
}

// The value of `bar` that shows the span [low, high] whole where it fits in `size`, else keeps the part
// [focus_low, focus_high] in sight with as much of the span before it as fits.
void bring(QScrollBar* bar, int low, int high, int focus_low, int focus_high, int size)
{
    if (bar == nullptr || bar->maximum() <= bar->minimum() || size <= 0)
        return;
    int value = bar->value();
    const auto shown = [&value, size](int from, int to) { return from >= value && to < value + size; };
    if (high - low + 1 <= size) {
        if (!shown(low, high))
            value = low < value ? low : high - size + 1;
    } else if (!shown(focus_low, focus_high)) {
        value = std::min(low, focus_low);
        if (focus_high >= value + size)
            value = focus_high - size + 1;
    }
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

// The first and the last shown column of `view`, for the current row's frame; -1 when there is none.
std::pair<int, int> shown_column_span(const QAbstractItemView* view)
{
    const auto* table = qobject_cast<const QTableView*>(view);
    const int count = view->model() == nullptr ? 0 : view->model()->columnCount();
    if (table == nullptr)
        return {0, count - 1};
    const QHeaderView* header = table->horizontalHeader();
    int first = -1;
    int last = -1;
    for (int visual = 0; visual < count; ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || table->isColumnHidden(column))
            continue;
        if (first < 0)
            first = column;
        last = column;
    }
    return {first, last};
}

class TableKeys : public QObject
{
public:
    TableKeys(QAbstractItemView* view, EnterKey enter, RowAction action, Report report)
        : QObject(view), view_(view), enter_(enter), action_(std::move(action)), report_(std::move(report))
    {
        if (enter_ == EnterKey::OpensRow)
            connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { run(index); });
        if (enter_ == EnterKey::PicksRow)
            connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { run(index); });
        if (enter_ != EnterKey::PassesOn)
            connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
                // Only Enter: a style that activates on a click or a double-click has its own signal above.
                if (entering_ && is_picked(view_, index))
                    run(index);
            });
        // The current row is painted while the table has the focus: its other cells repaint too.
        if (QItemSelectionModel* selection = view->selectionModel()) {
            connect(selection, &QItemSelectionModel::currentRowChanged, this, [this] {
                view_->viewport()->update();
                mark_widgets();
            });
            connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { mark_widgets(); });
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != view_)
            return false;
        try {
            switch (event->type()) {
            case QEvent::FocusIn:
                // After the scroll areas' own reach for the focus, which aims at the current cell even
                // where the table scrolled it out of sight, and before the next paint.
                if (from_keyboard(static_cast<QFocusEvent*>(event)->reason()))
                    QMetaObject::invokeMethod(
                        this, [this] { keep_in_view(); }, Qt::QueuedConnection);
                [[fallthrough]];
            case QEvent::FocusOut:
                view_->viewport()->update();
                mark_widgets();
                return false;
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
                // A scene switch: the picked row's texts take the new scene's colour.
                marked_.clear();
                mark_widgets();
                return false;
            default:
                return false;
            }
        } catch (...) {
            // An event filter must not throw; the key goes on as if unfiltered.
            entering_ = false;
            return false;
        }
    }

    // A key press that reached the view: `own` is the view's own handling of it.
    void key(QKeyEvent* key, const std::function<void()>& own)
    {
        if (!plain(key)) {
            own();
            return;
        }
        const QModelIndex current = view_->currentIndex();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (enter_ == EnterKey::PassesOn || !is_picked(view_, current)) {
                own(); // the view ignores the key: it goes on to the parents
                return;
            }
            // A pick is the selection: the row Enter picks is selected, as a click selects it.
            if (enter_ == EnterKey::PicksRow && !selected(current) && view_->selectionModel() != nullptr)
                view_->selectionModel()->select(current,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The view turns the key into its activated signal; the key stops at the table.
            entering_ = true;
            const auto done = qScopeGuard([this] { entering_ = false; });
            own();
            key->accept();
            return;
        }
        if (key->key() == Qt::Key_Space && enter_ == EnterKey::PicksRow && current.isValid() &&
            !row_hidden(view_, current)) {
            // The row is selected as the view's Space would; its type-ahead search would move off it.
            if (!selected(current) && view_->selectionModel() != nullptr)
                view_->selectionModel()->select(current,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            run(current);
            key->accept();
            return;
        }
        const bool unpicked = enter_ != EnterKey::PicksRow && moves(key->key()) && current.isValid() &&
                              !row_hidden(view_, current) && !selected(current) &&
                              view_->selectionMode() != QAbstractItemView::NoSelection;
        own();
        // Nowhere to move (the only row a filter left): the key picks the row it stands on.
        if (unpicked && view_->currentIndex() == current && view_->selectionModel() != nullptr) {
            view_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            key->accept();
        }
    }

    // Enter in the filter box with one row left: the row is picked and does what Enter does on it.
    bool enter_from_box(const QModelIndex& index)
    {
        if (enter_ == EnterKey::PassesOn || !action_ || !index.isValid())
            return false;
        pick(index);
        run(index);
        return true;
    }

    void pick(const QModelIndex& index)
    {
        if (QItemSelectionModel* selection = view_->selectionModel())
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    EnterKey enter() const { return enter_; }

private:
    // The focused table in view in every scroll area around it, its current row in view inside it.
    void keep_in_view()
    {
        try {
            if (!view_->hasFocus())
                return;
            const QModelIndex current = view_->currentIndex();
            if (current.isValid())
                view_->scrollTo(current);
            for (QWidget* up = view_->parentWidget(); up != nullptr; up = up->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(up);
                QWidget* content = area != nullptr ? area->widget() : nullptr;
                if (content == nullptr || !content->isAncestorOf(view_))
                    continue;
                const QRect table(view_->mapTo(content, QPoint(0, 0)), view_->size());
                QRect cell = table;
                if (const QRect shown = view_->visualRect(current); current.isValid() && !shown.isEmpty())
                    cell = QRect(view_->viewport()->mapTo(content, shown.topLeft()), shown.size()) & table;
                bring(area->verticalScrollBar(), table.top(), table.bottom(), cell.top(), cell.bottom(),
                      area->viewport()->height());
                bring(area->horizontalScrollBar(), table.left(), table.right(), cell.left(), cell.right(),
                      area->viewport()->width());
            }
        } catch (...) {
            // Run from the event loop: the page stays where it is.
        }
    }

    bool selected(const QModelIndex& index) const
    {
        const QItemSelectionModel* selection = view_->selectionModel();
        return selection != nullptr && selection->isRowSelected(index.row(), index.parent());
    }

    void run(const QModelIndex& index)
    {
        if (!action_ || !index.isValid())
            return;
        try {
            action_(index);
        } catch (const std::exception& error) {
            tell(QString::fromUtf8(error.what()));
        } catch (...) {
            tell(QString());
        }
    }

    void tell(const QString& cause)
    {
        try {
            if (report_) {
                report_(cause);
                return;
            }
        } catch (...) {
        }
        qWarning("a table row's action failed: %s", qUtf8Printable(cause));
    }

    // The labels of the marked cell widgets in the picked rows in picked_text; back to the sheets' colour
    // once their row is no longer picked. Only rows that change are visited.
    void mark_widgets()
    {
        try {
            mark_widgets_unguarded();
        } catch (...) {
            // Called from slots and the filter: the texts keep the colour they have.
        }
    }

    void mark_widgets_unguarded()
    {
        const QAbstractItemModel* model = view_->model();
        const QItemSelectionModel* selection = view_->selectionModel();
        if (model == nullptr || selection == nullptr)
            return;
        std::set<int> picked;
        for (const QModelIndex& index : selection->selectedIndexes())
            if (row_look(view_, index) == RowLook::Picked)
                picked.insert(index.row());
        const QString colour = QStringLiteral("color:%1;").arg(picked_text().name());
        std::set<int> rows = picked;
        rows.insert(marked_.begin(), marked_.end());
        for (const int row : rows) {
            if (row >= model->rowCount())
                continue;
            const bool on = picked.count(row) != 0;
            for (int column = 0; column < model->columnCount(); ++column) {
                QWidget* cell = view_->indexWidget(model->index(row, column));
                if (cell == nullptr || !cell->property(ON_ROW_GROUND).toBool())
                    continue;
                for (QLabel* label : cell->findChildren<QLabel*>()) {
                    // A label with a sheet of its own keeps it; the others take the colour in one here.
                    const bool ours = label->property(PICKED_SHEET).toBool();
                    if (!ours && !label->styleSheet().isEmpty())
                        continue;
                    // The theme leaves the sheet alone: its colour is already the scene's.
                    label->setProperty("villageCustom", true);
                    label->setProperty(PICKED_SHEET, true);
                    const QString sheet = on ? colour : QString();
                    if (label->styleSheet() != sheet)
                        label->setStyleSheet(sheet);
                }
            }
        }
        marked_ = std::move(picked);
    }

    QAbstractItemView* view_;
    std::set<int> marked_;
    EnterKey enter_;
    RowAction action_;
    Report report_;
    bool entering_ = false;
};

constexpr const char* KEYS_NAME = "_tableKeys";

TableKeys* keys_of(const QAbstractItemView* view)
{
    return view == nullptr ? nullptr
                           : dynamic_cast<TableKeys*>(
                                 view->findChild<QObject*>(QLatin1String(KEYS_NAME), Qt::FindDirectChildrenOnly));
}

// The shown rows of `table` in the order they are drawn, at most `wanted` of them.
std::vector<int> shown_rows(const QTableView* table, std::size_t wanted)
{
    std::vector<int> rows;
    const QAbstractItemModel* model = table->model();
    const QHeaderView* header = table->verticalHeader();
    const int count = model == nullptr ? 0 : model->rowCount();
    for (int visual = 0; visual < count && rows.size() < wanted; ++visual) {
        const int row = header != nullptr ? header->logicalIndex(visual) : visual;
        if (row >= 0 && !table->isRowHidden(row))
            rows.push_back(row);
    }
    return rows;
}

// The first shown column of `table`, for the cell a picked row stands on.
int first_column(const QTableView* table)
{
    const QHeaderView* header = table->horizontalHeader();
    const int count = table->model() == nullptr ? 0 : table->model()->columnCount();
    for (int visual = 0; visual < count; ++visual) {
        const int column = header != nullptr ? header->logicalIndex(visual) : visual;
        if (column >= 0 && !table->isColumnHidden(column))
            return column;
    }
    return 0;
}

// The keys of a filter box that lead into its table. Nothing here hands a key on to another object.
class FilterBoxKeys : public QObject
{
public:
    FilterBoxKeys(QLineEdit* box, QTableView* table) : QObject(box), box_(box), table_(table) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != box_ || event->type() != QEvent::KeyPress || table_.isNull())
            return false;
        try {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!plain(key))
                return false;
            if (key->key() == Qt::Key_Down)
                return down();
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                return enter();
        } catch (...) {
            // An event filter must not throw; the box keeps the key.
        }
        return false;
    }

private:
    bool down()
    {
        const std::vector<int> rows = shown_rows(table_, 1);
        if (rows.empty())
            return false;
        const QModelIndex index = table_->model()->index(rows.front(), first_column(table_));
        if (QItemSelectionModel* selection = table_->selectionModel())
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table_->scrollTo(index);
        table_->setFocus(Qt::OtherFocusReason);
        return true;
    }

    bool enter()
    {
        // One row left is the one the player means; with more, Enter stays the box's own.
        const std::vector<int> rows = shown_rows(table_, 2);
        TableKeys* keys = keys_of(table_);
        if (rows.size() != 1 || keys == nullptr)
            return false;
        return keys->enter_from_box(table_->model()->index(rows.front(), first_column(table_)));
    }

    QLineEdit* box_;
    QPointer<QTableView> table_;
};

} // namespace

void table_key(QAbstractItemView* view, QKeyEvent* event, const std::function<void()>& own)
{
    TableKeys* keys = keys_of(view);
    if (keys == nullptr) {
        own();
        return;
    }
    try {
        keys->key(event, own);
    } catch (...) {
        // A key handler must not throw; the key is taken as it is.
    }
}

QItemSelectionModel::SelectionFlags selection_command(const QAbstractItemView* view, const QEvent* event,
                                                      QItemSelectionModel::SelectionFlags own)
{
    const TableKeys* keys = keys_of(view);
    if (keys != nullptr && keys->enter() == EnterKey::PicksRow && event != nullptr && event->type() == QEvent::KeyPress)
        return QItemSelectionModel::NoUpdate;
    return own;
}

void keys_from_filter_box(QLineEdit* box, QTableView* table)
{
    if (box == nullptr || table == nullptr)
        return;
    box->installEventFilter(new FilterBoxKeys(box, table));
}

bool is_picked(const QAbstractItemView* table, const QModelIndex& index)
{
    if (table == nullptr || !index.isValid() || table->selectionMode() == QAbstractItemView::NoSelection ||
        row_hidden(table, index))
        return false;
    const QItemSelectionModel* selection = table->selectionModel();
    if (selection != nullptr && selection->isRowSelected(index.row(), index.parent()))
        return true;
    return table->hasFocus() && table->currentIndex().isValid() && table->currentIndex().row() == index.row() &&
           table->currentIndex().parent() == index.parent();
}

RowLook row_look(const QAbstractItemView* table, const QModelIndex& index)
{
    if (table == nullptr || !index.isValid() || table->selectionMode() == QAbstractItemView::NoSelection ||
        row_hidden(table, index))
        return RowLook::Plain;
    const QItemSelectionModel* selection = table->selectionModel();
    if (selection != nullptr && selection->isRowSelected(index.row(), index.parent()))
        return RowLook::Picked;
    return is_picked(table, index) ? RowLook::Current : RowLook::Plain;
}

// The scene's accent, and the text that reads on it: the panel white by day, the base blue by night.
QColor picked_ground()
{
    return QColor(QLatin1String(day_scene() ? palette::DAY.accent : palette::NIGHT.accent));
}

QColor picked_text()
{
    return QColor(QLatin1String(day_scene() ? palette::DAY.panel : palette::NIGHT.base));
}

QColor current_frame()
{
    return QColor(QLatin1String(day_scene() ? palette::DAY.focus : palette::NIGHT.focus));
}

void PickedRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (row_look(view, index) != RowLook::Current)
        return;
    // One frame around the row: its top and bottom edge in every cell, its sides in the end cells.
    const QRect r = option.rect;
    const int w = std::min(CURRENT_FRAME_WIDTH, r.height() / 2);
    const QColor colour = current_frame();
    const auto [first, last] = shown_column_span(view);
    painter->save();
    painter->fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
    painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
    if (index.column() == first)
        painter->fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    if (index.column() == last)
        painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
    painter->restore();
}

void PickedRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (row_look(qobject_cast<const QAbstractItemView*>(option->widget), index) != RowLook::Picked)
        return;
    // Drawn as a plain cell on the picked ground: no style's selection or hover tint goes over it.
    option->state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    option->backgroundBrush = picked_ground();
    const QColor text = picked_text();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option->palette.setColor(group, QPalette::Text, text);
        option->palette.setColor(group, QPalette::HighlightedText, text);
        option->palette.setColor(group, QPalette::WindowText, text);
    }
}

void make_keyboard_view(QAbstractItemView* table, EnterKey enter, RowAction action, Report report)
{
    if (table == nullptr)
        return;
    table->setTabKeyNavigation(false);
    table->setFocusPolicy(Qt::StrongFocus);
    // Only the view's default delegate is replaced: a table's own derives from PickedRowDelegate.
    if (QAbstractItemDelegate* old = table->itemDelegate();
        old == nullptr || typeid(*old) == typeid(QStyledItemDelegate)) {
        table->setItemDelegate(new PickedRowDelegate(table));
        if (old != nullptr && old->parent() == table)
            old->deleteLater();
    }
    auto* keys = new TableKeys(table, enter, std::move(action), std::move(report));
    keys->setObjectName(QLatin1String(KEYS_NAME));
    table->installEventFilter(keys); // focus and scene changes; the keys come through KeyboardView
}

} // namespace kelvarn::shared::result_view
