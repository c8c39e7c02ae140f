#pragma once
// The keyboard in a result table: Tab moves into and out of the table while the arrows move inside it,
// the table takes the focus by Tab and by a click, and Enter or Return on the current row does what a
// double-click on it does. GUI thread only.

class QAbstractItemView;

namespace kelvarn::shared::result_view {

// What Enter does in the table: open the row as a double-click does, or nothing of its own (a table whose
// rows open nothing leaves the key to its dialog's default button).
enum class EnterKey
{
    OpensRow,
    PassesOn
};

// Makes `table` a result table for the keyboard. With EnterKey::OpensRow, Enter emits the view's
// doubleClicked for the current cell (a QTableWidget turns it into itemDoubleClicked and
// cellDoubleClicked as well), so every page keeps one way to open a row; with no selected current row
// (none yet, or the filter hid it) the key goes on to the table's parents as before.
void make_keyboard_table(QAbstractItemView* table, EnterKey enter = EnterKey::OpensRow);

} // namespace kelvarn::shared::result_view
