#pragma once
// EquipmentDetailDialog: the character detail dialog of one result row. For now it shows the
// character's nickname and a note that the detail view is being prepared.

#include <memory>

#include "kelvarn/base/json.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"

namespace kelvarn::ui::equipment_detail {

class EquipmentDetailDialog : public dialog_theme::TarnDialog
{
    Q_OBJECT

public:
    // Keeps the row itself, so a row rewritten in place is the one the dialog reads. Modal; deleted
    // when closed.
    EquipmentDetailDialog(QWidget* parent, std::shared_ptr<const Json> row);

    std::shared_ptr<const Json> row;
};

} // namespace kelvarn::ui::equipment_detail
