// The tool table's entry for the equipment finder (UnifiedEquipmentModule), which tells the window
// about every page switch.
#include "kelvarn/ui/main/tool_table.h"
#include "kelvarn/ui/unified_equipment_module.h"

namespace kelvarn::main {

using ui::unified_equipment_module::UnifiedEquipmentModule;

ToolPage equipment_tool_page()
{
    ToolPage entry;
    // Built inside the stack: moving a finished page under the window's sheet re-polishes all of it.
    entry.create = [](QWidget* stack) -> QWidget* { return new UnifiedEquipmentModule(stack); };
    entry.page_index = [](QWidget* page) {
        auto* finder = qobject_cast<UnifiedEquipmentModule*>(page);
        return finder != nullptr ? finder->page_index() : 0;
    };
    entry.show_page = [](QWidget* page, const QString& key) {
        if (auto* finder = qobject_cast<UnifiedEquipmentModule*>(page))
            finder->show_page(key);
    };
    entry.follow_pages = [](QWidget* page, QObject* context, std::function<void(int)> slot) {
        if (auto* finder = qobject_cast<UnifiedEquipmentModule*>(page))
            QObject::connect(finder, &UnifiedEquipmentModule::pageChanged, context, std::move(slot));
    };
    return entry;
}

} // namespace kelvarn::main
