// The tool table's entry for the union champion finder (union_ui::MainWindow), embedded as a plain
// page: its own title bar hidden, Qt::Widget, no minimum size. The main window follows no page changes
// of this tool.
#include <algorithm>

#include <QStackedWidget>

#include "kelvarn/ui/main/tool_table.h"
#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::main {

namespace {

namespace uu = kelvarn::ui::union_ui;

uu::MainWindow* finder(QWidget* page)
{
    return qobject_cast<uu::MainWindow*>(page);
}

} // namespace

ToolPage union_tool_page()
{
    ToolPage entry;
    entry.create = [](QWidget* stack) -> QWidget* {
        // Built inside the stack: moving a finished finder under the window's sheet re-polishes all of it.
        auto* window = new uu::MainWindow(stack);
        window->titlebar->hide();
        return window;
    };
    entry.page_index = [](QWidget* page) {
        uu::MainWindow* window = finder(page);
        return window != nullptr && window->stack != nullptr ? window->stack->currentIndex() : 0;
    };
    entry.show_page = [](QWidget* page, const QString& key) {
        uu::MainWindow* window = finder(page);
        if (window == nullptr)
            return;
        const auto& keys = uu::MainWindow::PAGE_KEYS();
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            window->show_page(key);
    };
    entry.follow_pages = nullptr;
    return entry;
}

} // namespace kelvarn::main
