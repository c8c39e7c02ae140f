#pragma once
// The keyboard in a result table: Tab moves into and out of the table while the arrows move inside it,
// the table takes the focus by Tab and by a click and is then kept in view, the row that Enter acts on
// stands out, and Enter or Return on it does what the mouse does on it. GUI thread only.

#include <functional>

#include <QColor>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableWidget>

class QAbstractItemView;
class QEvent;
class QKeyEvent;
class QLineEdit;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QTableView;

namespace kelvarn::shared::result_view {

// What Enter does in the table: open the row as a double-click does, pick it as a click does (Space
// too), or nothing of its own (a table whose rows open nothing leaves the key to its dialog's default
// button).
enum class EnterKey
{
    OpensRow,
    PicksRow,
    PassesOn
};

// What a row does when opened or picked. It may throw: the table tells the player through `Report`.
using RowAction = std::function<void(const QModelIndex& index)>;
// Tells the player that a row's action failed; `cause` is the fault's own text (empty when unknown).
using Report = std::function<void(const QString& cause)>;

// A key press in a keyboard view: the table's own rules first, `own` (the view's keyPressEvent) where
// they leave the key to the view. What KeyboardView calls.
void table_key(QAbstractItemView* view, QKeyEvent* event, const std::function<void()>& own);

// What a key or click selects in a keyboard view, `own` being the view's own answer: in a table whose
// rows are picked (EnterKey::PicksRow) the selection is the pick, so a key moves the current row alone.
QItemSelectionModel::SelectionFlags selection_command(const QAbstractItemView* view, const QEvent* event,
                                                      QItemSelectionModel::SelectionFlags own);

// A view that takes its keys as a result table does, in its own keyPressEvent (so every event filter
// still sees them first). A table's own class derives from one.
template <class View> class KeyboardView : public View
{
public:
    using View::View;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        table_key(this, event, [this, event] { View::keyPressEvent(event); });
    }
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override
    {
        return selection_command(this, event, View::selectionCommand(index, event));
    }
};

using KeyboardTable = KeyboardView<QTableWidget>;
using KeyboardList = KeyboardView<QListWidget>;

void make_keyboard_view(QAbstractItemView* table, EnterKey enter, RowAction action, Report report);

// Makes `table` a result table for the keyboard and paints its picked row (see PickedRowDelegate).
// OpensRow: a double-click on a row and Enter on the picked row (the view's own `activated`) run
// `action`; PicksRow: a click, Enter and Space on the picked row select it and run it. With no picked row
// (none yet, or the filter hid it) Enter goes on to the table's parents. In a table that opens rows an
// arrow key that finds no other row to move to selects the current one, so a filter that leaves one row
// still lets the arrows pick it. Taking the focus from the keyboard (Tab, a shortcut, a filter box's
// Down) scrolls the table into view in every scroll area around it: whole where it fits, else its top
// with the current row.
template <class View>
void make_keyboard_table(KeyboardView<View>* table, EnterKey enter = EnterKey::OpensRow, RowAction action = {},
                         Report report = {})
{
    make_keyboard_view(table, enter, std::move(action), std::move(report));
}

// The filter box above a keyboard table: Down goes to the table's first shown row, and Enter with one
// row left does what Enter does on that row.
void keys_from_filter_box(QLineEdit* box, QTableView* table);

// The row Enter acts on: a shown row that is selected, or the current one while the table has the
// focus. Nothing in a table that selects nothing.
bool is_picked(const QAbstractItemView* table, const QModelIndex& index);

// How a row is drawn. Picked: a shown row that is selected, in picked_ground with picked_text. Current:
// the current row of a focused table when it is not selected, on its own ground inside a frame of
// current_frame: the keys stand there, nothing is chosen.
enum class RowLook
{
    Plain,
    Picked,
    Current
};
RowLook row_look(const QAbstractItemView* table, const QModelIndex& index);

// The ground and the text of a picked row in the scene: the palette's accent, 3:1 at least against every
// ground a table row has (field, panel, soft) and 4.5:1 to its text, by day and by night.
QColor picked_ground();
QColor picked_text();
// The frame of the current row: the scene's focus colour, as the focus ring around the table, 3:1 at
// least against every ground a table row has. CURRENT_FRAME_WIDTH pixels inside the row's edges.
QColor current_frame();
inline constexpr int CURRENT_FRAME_WIDTH = 2;

// The property that marks a cell widget (QAbstractItemView::setIndexWidget) whose texts stand on the
// row's own ground: in the picked row its labels take picked_text. A widget that gives its texts a ground
// of their own (a card) is left unmarked.
inline constexpr const char* ON_ROW_GROUND = "onRowGround";

// Paints the picked row in picked_ground with picked_text, whatever the style or a sheet would make of
// the selection (the Windows styles and the sheets' item rules tint it only faintly), and the current row
// in its frame (row_look). make_keyboard_table gives a table one unless its delegate is one already; a
// table's own delegate derives from it.
class PickedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace kelvarn::shared::result_view
