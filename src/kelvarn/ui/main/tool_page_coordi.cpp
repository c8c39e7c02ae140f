// The tool table's entry for the outfit finder (CoordiModule).
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/main/tool_table.h"

namespace kelvarn::main {

using ui::coordi_module::CoordiModule;

ToolPage coordi_tool_page()
{
    ToolPage entry;
    // The stack becomes the page's Qt parent and so owns it.
    entry.create = [](QWidget* stack) -> QWidget* { return new CoordiModule(stack); };
    // A null page or one of another class gives index 0.
    entry.page_index = [](QWidget* page) {
        auto* coordi = qobject_cast<CoordiModule*>(page);
        return coordi != nullptr ? coordi->page_index() : 0;
    };
    entry.show_page = [](QWidget* page, const QString& key) {
        if (auto* coordi = qobject_cast<CoordiModule*>(page))
            coordi->show_page(key);
    };
    // The connection ends when either the page or context is destroyed, so slot is not called
    // after context has gone.
    entry.follow_pages = [](QWidget* page, QObject* context, std::function<void(int)> slot) {
        if (auto* coordi = qobject_cast<CoordiModule*>(page))
            QObject::connect(coordi, &CoordiModule::pageChanged, context, std::move(slot));
    };
    return entry;
}

} // namespace kelvarn::main
