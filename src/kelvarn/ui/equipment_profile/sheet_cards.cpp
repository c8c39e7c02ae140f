// The cards of the equipment card sheet image, made as the sheet needs them: the record alone,
// re-opened without a signal, details shown, no expand button.

#include <QToolButton>

#include "kelvarn/ui/equipment_profile/equipment_profile.h"

namespace kelvarn::ui::equipment_profile {

export_::equipment_image::SheetCards sheet_card_maker()
{
    export_::equipment_image::SheetCards cards;
    cards.style = QString::fromUtf8(PROFILE_QSS);
    cards.make = [](const Json& item, QWidget* sheet) -> QWidget* {
        auto* card = new EquipmentCard(item);
        card->setParent(sheet);
        card->_restoring = true;
        card->expand->setChecked(true);
        card->expand->hide();
        card->ensurePolished();
        return card;
    };
    cards.required_height = [](QWidget* card, int width) {
        return static_cast<EquipmentCard*>(card)->required_height(width);
    };
    return cards;
}

} // namespace kelvarn::ui::equipment_profile
