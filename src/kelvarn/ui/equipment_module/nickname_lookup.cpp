// The nickname lookup shared by the equipment pages.
#include <exception>

#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_module {

void _lookup_character(QWidget* parent)
{
    try {
        const auto [text, accepted] =
            dialog_theme::themed_text_input(parent, QStringLiteral("캐릭터 장비 조회"),
                                            QStringLiteral("메이플스토리 닉네임"), QString(), QStringLiteral("조회"));
        const std::string name = core::equipment_engine::clean_text(Json(text.toStdString()));
        if (!accepted || name.empty())
            return;
        // The dialog deletes itself when closed; a name nobody bears shows its failure in the header.
        (new equipment_detail::EquipmentDetailDialog(parent, Json{{"닉네임", name}}))->exec();
    } catch (const std::exception& error) {
        qWarning("nickname lookup failed: %s", error.what());
    }
}

} // namespace kelvarn::ui::equipment_module
