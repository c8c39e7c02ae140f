/*
 * Holds one Qt style sheet string that gives table widgets and their headers a dark look, with set
 * colours for grid lines and selected cells.
 */
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace kelvarn::ui::equipment_stats_ui {

const char* const TABLE_QSS =
    "QTableWidget{background:#07182A;alternate-background-color:#0D2239;color:#E6F0FF;gridline-color:#24476B;"
    "selection-background-color:#493AB7;selection-color:white;}QHeaderView{background:#102943;}"
    "QHeaderView::section{background:#102943;color:#D6E6FA;border:1px solid #24476B;padding:7px;}";

} // namespace kelvarn::ui::equipment_stats_ui
