// Stand-ins for the search control's handlers, so the conditions page is wired as it will stay; the
// search control replaces this file.

#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::ui::union_ui {

void MainWindow::start_search() {}

void MainWindow::rebuild_tables() {}

void MainWindow::export_csv() {}

void MainWindow::open_detail(const Json&) {}

} // namespace kelvarn::ui::union_ui
