// Shots of the scenes' small controls: the check boxes of the finder and the union tool with their
// surroundings, unchecked and checked.
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QImage>
#include <QToolButton>

#include "kelvarn/base/clock.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "shots.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::tools::screenshots {

void check_boxes(bool day)
{
    namespace cfm = ui::character_finder_module;
    const clock::ScopedSource seam{std::make_shared<clock::FakeSource>(
        clock::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 10}} + std::chrono::hours{1})};
    QWidget host;
    put_scene(&host, day);
    cfm::DetailedCharacterFinderModule finder;
    finder.resize(1400, 1000);
    finder.show();
    for (QToolButton* toggle :
         {finder.soul_potential_toggle, finder.scroll_work_toggle, finder.equipment_options_toggle, finder.hexa_toggle,
          finder.profile_toggle, finder.state_toggle})
        toggle->setChecked(true);
    ui::union_ui::MainWindow union_window;
    union_window.show_page(QStringLiteral("settings"));
    union_window.show();
    settle();
    const std::pair<const char*, QCheckBox*> boxes[] = {{"finder_infer_preset_combat", finder.infer_preset_combat},
                                                        {"finder_hexa_include_stat", finder.hexa_include_stat},
                                                        {"union_perfect_only", union_window.perfect_check}};
    for (const auto& [name, box] : boxes) {
        for (const bool checked : {false, true}) {
            box->setChecked(checked);
            QRect where;
            const QImage image = testing::scene::window_image(box, &where);
            save(
                image.copy(where.adjusted(-24, -14, 24, 14)),
                QStringLiteral("check_%1%2").arg(QLatin1String(name), checked ? QStringLiteral("_checked") : QString()),
                day);
        }
        box->setChecked(false);
    }
}

} // namespace kelvarn::tools::screenshots
