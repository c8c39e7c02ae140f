#pragma once
// The main window's tool table: what the title bar shows for each tool (META) and how each tool page is
// built and driven (ToolPage). A tool's own issue replaces its entry in tool_page_<key>.cpp only.

#include <functional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace kelvarn::main {

struct ToolMeta
{
    QString title;
    QString version;
    QString sub;
    QString icon;     // relative to the UI asset folder; icon_path gives the full path
    QStringList nav;  // the five navigation labels
    QStringList keys; // the five page keys, by navigation index
};

// "coordi", "equipment", "union", in this order.
const std::vector<std::pair<QString, ToolMeta>>& META();
// The entry of a tool key, or null.
const ToolMeta* meta_of(const QString& key);
// The UI asset folder joined with the entry's icon, with native separators.
QString icon_path(const ToolMeta& meta);

struct ToolPage
{
    // Builds the tool page as a plain child page of `stack` (the window adds it to the stack).
    std::function<QWidget*(QWidget* stack)> create;
    // The index (0 to 4) of the page the tool shows.
    std::function<int(QWidget* page)> page_index;
    // Shows the page of `key` (one of the tool's META keys).
    std::function<void(QWidget* page, const QString& key)> show_page;
    // Calls `slot` with the new index whenever the tool changes its page; empty when it never tells.
    std::function<void(QWidget* page, QObject* context, std::function<void(int)> slot)> follow_pages;
};

ToolPage equipment_tool_page(); // tool_page_equipment.cpp
ToolPage union_tool_page();     // tool_page_union.cpp
ToolPage coordi_tool_page();    // tool_page_coordi.cpp

// The entry of a tool key, or null.
const ToolPage* tool_page(const QString& key);

} // namespace kelvarn::main
