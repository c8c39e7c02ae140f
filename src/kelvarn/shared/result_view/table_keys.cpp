#include "kelvarn/shared/result_view/table_keys.h"

#include <exception>
#include <set>
#include <typeinfo>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVariant>

namespace kelvarn::shared::result_view {

namespace {

// The accent of the day and the night palette, and the text that reads on it.
constexpr const char* DAY_GROUND = "#a8440b";
constexpr const char* DAY_TEXT = "#ffffff";
constexpr const char* NIGHT_GROUND = "#ffbd61";
constexpr const char* NIGHT_TEXT = "#0d1528";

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
            case QEvent::KeyPress:
                return key(static_cast<QKeyEvent*>(event));
            default:
                return false;
            }
        } catch (...) {
            // An event filter must not throw; the key goes on as if unfiltered.
            entering_ = false;
            return false;
        }
    }

private:
    bool key(QKeyEvent* key)
    {
        if (!plain(key))
            return false;
        const QModelIndex current = view_->currentIndex();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (enter_ == EnterKey::PassesOn || !is_picked(view_, current))
                return false;
            // The view turns the key into its activated signal; the key stops at the table.
            entering_ = true;
            deliver(key);
            entering_ = false;
            key->accept();
            return true;
        }
        if (key->key() == Qt::Key_Space && enter_ == EnterKey::PicksRow && current.isValid() &&
            !row_hidden(view_, current)) {
            // The row is selected as the view's Space would; its type-ahead search would move off it.
            if (!selected(current) && view_->selectionModel() != nullptr)
                view_->selectionModel()->select(current,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            run(current);
            key->accept();
            return true;
        }
        if (moves(key->key()) && current.isValid() && !row_hidden(view_, current) && !selected(current) &&
            view_->selectionMode() != QAbstractItemView::NoSelection) {
            deliver(key);
            // Nowhere to move (the only row a filter left): the key picks the row it stands on.
            if (view_->currentIndex() == current && view_->selectionModel() != nullptr)
                view_->selectionModel()->select(current,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return key->isAccepted() || selected(current);
        }
        return false;
    }

    bool selected(const QModelIndex& index) const
    {
        const QItemSelectionModel* selection = view_->selectionModel();
        return selection != nullptr && selection->isRowSelected(index.row(), index.parent());
    }

    // The view's own handling of the key, without the filters and the parents it would go on to.
    void deliver(QKeyEvent* key) { static_cast<QObject*>(view_)->event(key); }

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
            if (is_picked(view_, index))
                picked.insert(index.row());
        if (is_picked(view_, view_->currentIndex()))
            picked.insert(view_->currentIndex().row());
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

} // namespace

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

QColor picked_ground()
{
    return QColor(QLatin1String(day_scene() ? DAY_GROUND : NIGHT_GROUND));
}

QColor picked_text()
{
    return QColor(QLatin1String(day_scene() ? DAY_TEXT : NIGHT_TEXT));
}

void PickedRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!is_picked(qobject_cast<const QAbstractItemView*>(option->widget), index))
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

void make_keyboard_table(QAbstractItemView* table, EnterKey enter, RowAction action, Report report)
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
    table->installEventFilter(new TableKeys(table, enter, std::move(action), std::move(report)));
}

} // namespace kelvarn::shared::result_view
