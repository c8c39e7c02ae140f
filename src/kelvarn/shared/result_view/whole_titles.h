#pragma once
// Column titles that are painted whole: a header section sized by its contents is as wide as its title
// needs as the style paints it, whatever the table's cells hold (an empty table too).

class QTableView;

namespace kelvarn::shared::result_view {

// Gives `table` a horizontal header whose sections sized by their contents fit their titles in full.
// Call it before the header's section modes are set: they belong to the header it replaces.
// `filling`, when given, is the column that takes the width the others leave, as a stretched one
// would, but never less than its title needs: a narrow window scrolls the table instead of cutting it.
void whole_titles(QTableView* table, int filling = -1);

} // namespace kelvarn::shared::result_view
