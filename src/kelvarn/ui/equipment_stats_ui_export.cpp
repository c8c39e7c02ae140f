// The statistics CSV and the PNG/PDF reports come with the table report writers; until then the
// export buttons do nothing.

#include "kelvarn/ui/equipment_stats_ui.h"

namespace kelvarn::ui::equipment_stats_ui {

void EquipmentStatsWidget::export_csv() {}

void EquipmentStatsWidget::export_document(const QString&) {}

} // namespace kelvarn::ui::equipment_stats_ui
