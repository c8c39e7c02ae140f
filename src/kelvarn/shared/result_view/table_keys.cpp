#include "kelvarn/shared/result_view/table_keys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>

namespace kelvarn::shared::result_view {

namespace {

class EnterOpensRow : public QObject
{
public:
    explicit EnterOpensRow(QAbstractItemView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != view_ || event->type() != QEvent::KeyPress)
            return false;
        try {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
                return false;
            if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
                return false;
            const QModelIndex current = view_->currentIndex();
            if (!current.isValid() || !shown(current))
                return false;
            emit view_->doubleClicked(current);
            return true;
        } catch (...) {
            // A page's open path reports its own faults; nothing leaves the event loop.
            return true;
        }
    }

private:
    // The row the user sees picked: a hidden or unselected current cell opens nothing.
    bool shown(const QModelIndex& index) const
    {
        if (auto* table = qobject_cast<QTableView*>(view_); table != nullptr && table->isRowHidden(index.row()))
            return false;
        const QItemSelectionModel* selection = view_->selectionModel();
        return selection != nullptr && selection->isRowSelected(index.row(), index.parent());
    }

    QAbstractItemView* view_;
};

} // namespace

void make_keyboard_table(QAbstractItemView* table, EnterKey enter)
{
    if (table == nullptr)
        return;
    table->setTabKeyNavigation(false);
    table->setFocusPolicy(Qt::StrongFocus);
    if (enter == EnterKey::OpensRow)
        table->installEventFilter(new EnterOpensRow(table));
}

} // namespace kelvarn::shared::result_view
