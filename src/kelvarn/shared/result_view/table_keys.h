#pragma once
// The keyboard in a result table: Tab moves into and out of the table while the arrows move inside it,
// the table takes the focus by Tab and by a click, and Enter or Return on the current row does what a
// double-click on it does. GUI thread only.

class QAbstractItemView;

namespace kelvarn::shared::result_view {

// Makes `table` a result table for the keyboard. Enter emits the view's doubleClicked for the current
// cell (a QTableWidget turns it into itemDoubleClicked and cellDoubleClicked as well), so every page
// keeps one way to open a row; with no selected current row (none yet, or the filter hid it) the key
// goes on to the table's parents as before.
void make_keyboard_table(QAbstractItemView* table);

} // namespace kelvarn::shared::result_view
