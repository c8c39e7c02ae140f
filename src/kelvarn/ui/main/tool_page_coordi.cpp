// The tool table's entry for the outfit finder (CoordiModule); a stand-in page until the tool exists.
#include "kelvarn/ui/main/preparing_page.h"
#include "kelvarn/ui/main/tool_table.h"

namespace kelvarn::main {

ToolPage coordi_tool_page()
{
    return preparing_tool_page(QStringLiteral("coordi"));
}

} // namespace kelvarn::main
