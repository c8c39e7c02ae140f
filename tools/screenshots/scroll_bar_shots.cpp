// The scroll bars that scroll in the audit ledger, the settings and usage guide dialogs, the themed dialog
// frame, the item popup and the finder page: each window small enough that its bodies scroll, and each
// bar with the room around it.
// The fixtures first: they name a variable `slots`, which Qt's headers make a keyword.
#include "core/combat_audit_fixtures.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/home_module/usage_guide.h"
#include "shots.h"
#include "ui/equipment_items_support.h"
#include "ui/scene_looks_support.h"
#include "ui/shared_scenes.h"

namespace kelvarn::tools::screenshots {

void scroll_bars(bool day)
{
    QWidget opener;
    opener.resize(1000, 700);
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"audit_ledger",
         [&opener] {
             auto* dialog = new ui::combat_audit::CombatAuditDialog(QStringLiteral("단풍"), &opener);
             dialog->set_report(core::combat_power::audit_current(test::audit::fixture_h()));
             return dialog;
         }},
        {"settings", [&opener] { return new ui::home_module::CommonSettingsDialog(&opener); }},
        {"usage_guide", [&opener] { return new ui::home_module::CommonGuideDialog(&opener); }},
        {"dialog_frame", [&opener] { return testing::sixty_line_dialog(&opener); }},
        {"item_popup", [] { return new ui::equipment_tooltip::EquipmentItemPopup(testing::full_item()); }},
        {"finder_page", [] { return new ui::character_finder_module::DetailedCharacterFinderModule(); }},
    };
    QWidget host;
    put_scene(&host, day);
    for (const auto& [name, open] : windows) {
        std::unique_ptr<QWidget> window(open());
        window->resize(window->sizeHint().width(), 420);
        window->show();
        settle();
        window->resize(std::max(window->width(), 520), 420);
        settle();
        int n = 0;
        for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
            if (!bar->isVisible() || bar->maximum() <= bar->minimum() || bar->width() <= 4 || bar->height() <= 4)
                continue;
            bar->setValue(bar->minimum());
            QRect where;
            const QImage image = testing::scene::window_image(bar, &where);
            save(image.copy(where.adjusted(-12, -12, 12, 12)),
                 QStringLiteral("scroll_%1_%2").arg(QLatin1String(name)).arg(++n), day);
        }
        save(window.get(), QStringLiteral("scroll_%1").arg(QLatin1String(name)), day);
    }
}

} // namespace kelvarn::tools::screenshots
