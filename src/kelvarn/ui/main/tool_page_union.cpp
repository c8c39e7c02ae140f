// The tool table's entry for the union champion finder (union_ui::MainWindow); a stand-in page until
// the tool exists. The real entry hides the finder's own title bar, sets Qt::Widget, a minimum of 0 x 0
// and the parent `stack`; the main window follows no page changes of this tool.
#include "kelvarn/ui/main/preparing_page.h"
#include "kelvarn/ui/main/tool_table.h"

namespace kelvarn::main {

ToolPage union_tool_page()
{
    ToolPage entry = preparing_tool_page(QStringLiteral("union"));
    entry.follow_pages = nullptr;
    return entry;
}

} // namespace kelvarn::main
