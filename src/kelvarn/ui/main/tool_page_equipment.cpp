// The tool table's entry for the equipment finder (UnifiedEquipmentModule); a stand-in page until the tool exists.
#include "kelvarn/ui/main/preparing_page.h"
#include "kelvarn/ui/main/tool_table.h"

namespace kelvarn::main {

ToolPage equipment_tool_page()
{
    return preparing_tool_page(QStringLiteral("equipment"));
}

} // namespace kelvarn::main
