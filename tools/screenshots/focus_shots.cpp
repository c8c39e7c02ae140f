// The focus ring in both scenes: each named control of the finder focused, with the room around it,
// the finder and union windows, a union slot's ×, and the settings dialog as it opens.
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "shots.h"
#include "ui/main_window_scene.h"

namespace kelvarn::tools::screenshots {
namespace {

// The window around `control` with room for its ring, twice the size, once the control is scrolled into
// view and the ring has followed it.
QImage around(QWidget* control)
{
    // The walk goes on to the top rather than stopping at the first scroll area, so nested areas
    // are each scrolled, the innermost first.
    for (QWidget* up = control->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && area->widget() != nullptr) {
            const QRect box(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
            // The margins count from the control's centre, so half its size is added to 12 spare
            // pixels: a 100 x 30 control asks for 62 across and 27 down.
            area->ensureVisible(box.center().x(), box.center().y(), box.width() / 2 + 12, box.height() / 2 + 12);
        }
    settle();
    // Measured only after settling, as the scrolling above may have moved the control. The ring's
    // target is asked for because it need not be the control itself.
    QWidget* target = ui::town::focus_ring_target(control);
    QWidget* window = target->window();
    const int reach = ui::town::FOCUS_RING_OUTSET + 8;
    // Clipped to the window: a target at x 0 would otherwise start the grab at -reach.
    const QRect where =
        QRect(target->mapTo(window, QPoint(0, 0)), target->size()).adjusted(-reach, -reach, reach, reach) &
        window->rect();
    const QImage image = window->grab(where).toImage();
    // Scaled without smoothing, Qt's default, so pixels keep hard edges.
    return image.scaled(image.size() * 2);
}

} // namespace

// One window serves the finder, the union page and the settings dialog in turn, so the order of
// the shots matters.
void focus_rings(bool day)
{
    namespace cfm = ui::character_finder_module;
    auto open = [day](const QString& action) {
        std::unique_ptr<main::IntegratedMainWindow> window;
        testing::scene::open_main(window, day, action);
        return window;
    };
    auto window = open(QStringLiteral("open_equipment"));
    auto* f = static_cast<cfm::DetailedCharacterFinderModule*>(window->_module());
    // The sections are opened first, since a hidden widget can't show focus.
    for (QToolButton* toggle : {f->equipment_options_toggle, f->soul_potential_toggle, f->scroll_work_toggle,
                                f->hexa_toggle, f->profile_toggle, f->state_toggle})
        toggle->setChecked(true);
    settle();
    const std::vector<std::pair<const char*, QWidget*>> shots = {
        {"date_text", f->date_picker->edit},
        {"calendar_button", f->date_picker->button},
        {"level_spin", f->lv_min},
        {"job_combo", f->job_group},
        {"section_3", f->equipment_options_toggle},
        {"section_4", f->hexa_toggle},
        {"section_5", f->profile_toggle},
        {"check_box", f->include_presets},
        {"check_box_checked", f->infer_preset_combat},
        {"delete_button", f->saved_search_bar->delete_button},
        {"search_button", f->search_btn},
    };
    // The list holds pointers, so ticking the box after it is built still shows in the
    // check_box_checked shot.
    f->infer_preset_combat->setChecked(true);
    for (const auto& [stem, control] : shots) {
        control->setFocus(Qt::TabFocusReason);
        save(around(control), QStringLiteral("focus_%1").arg(QLatin1String(stem)), day);
    }
    // The loop leaves the focus on its last entry, the search button, so it is moved back to a
    // section header for the whole window.
    f->hexa_toggle->setFocus(Qt::TabFocusReason);
    save(window.get(), QStringLiteral("focus_finder_window"), day);

    window->_home_action(QStringLiteral("open_union"));
    settle();
    // The module is fetched again once the switch has settled. The cast is unchecked, so the
    // action must have opened the union page.
    auto* union_page = static_cast<ui::union_ui::MainWindow*>(window->_module());
    QWidget* slot_clear = union_page->condition_cards[0]->clear_btn;
    slot_clear->setFocus(Qt::TabFocusReason);
    save(around(slot_clear), QStringLiteral("focus_union_slot_clear"), day);
    save(window.get(), QStringLiteral("focus_union_window"), day);

    // Declared after the window, the dialog is destroyed before it, so the parent never deletes an
    // object on the stack.
    ui::home_module::CommonSettingsDialog dialog(window.get());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    save(&dialog, QStringLiteral("focus_settings_dialog"), day);
}

} // namespace kelvarn::tools::screenshots
