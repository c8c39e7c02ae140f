// The tool table's texts.
#include "kelvarn/ui/main/tool_table.h"

#include <QDir>

#include "kelvarn/base/path_text.h"
#include "kelvarn/paths.h"
#include "kelvarn/version.h"

namespace kelvarn::main {
namespace {

// Fills ToolMeta by position, so the order of the braces must match its fields: title, version,
// subtitle, icon, nav, keys. nav and keys run in parallel: the text at index 2 names the page
// whose key is at index 2.
ToolMeta entry(const char* title, const char* sub, const char* icon, const QStringList& nav, const QStringList& keys)
{
    // The length is passed explicitly, so the conversion doesn't look for a terminating zero.
    const auto version = QString::fromUtf8(version::DISPLAY_VERSION.data(), qsizetype(version::DISPLAY_VERSION.size()));
    return {QString::fromUtf8(title), version, QString::fromUtf8(sub), QString::fromUtf8(icon), nav, keys};
}

} // namespace

const std::vector<std::pair<QString, ToolMeta>>& META()
{
    // Built once, on the first call, and not changed afterwards, which keeps the pointers given
    // out by meta_of valid.
    static const std::vector<std::pair<QString, ToolMeta>> table = [] {
        const QStringList finder_nav = {QStringLiteral("검색 조건"), QStringLiteral("검색 결과"),
                                        QStringLiteral("진행 로그"), QStringLiteral("설정"),
                                        QStringLiteral("?  도움말")};
        const QStringList finder_keys = {QStringLiteral("search"), QStringLiteral("results"), QStringLiteral("logs"),
                                         QStringLiteral("settings"), QStringLiteral("help")};
        const QStringList union_nav = {QStringLiteral("검색 조건"), QStringLiteral("검색 기록"),
                                       QStringLiteral("진행 로그"), QStringLiteral("설정"),
                                       QStringLiteral("?  도움말")};
        // The first two page keys differ from the finder tools: index 0 is "home" where they have
        // "search", and index 1 is "history" where they have "results". This "home" is a page of
        // the union tool, not the window's home view.
        const QStringList union_keys = {QStringLiteral("home"), QStringLiteral("history"), QStringLiteral("logs"),
                                        QStringLiteral("settings"), QStringLiteral("help")};
        return std::vector<std::pair<QString, ToolMeta>>{
            {QStringLiteral("coordi"), entry("타른 코디 검색기", "T A R N   C O O R D I   F I N D E R",
                                             "village/coordi.webp", finder_nav, finder_keys)},
            {QStringLiteral("equipment"), entry("타른 장비 검색기", "T A R N   E Q U I P M E N T   F I N D E R",
                                                "village/equipment.webp", finder_nav, finder_keys)},
            {QStringLiteral("union"),
             entry("타른 유니온챔피언 검색기", "T A R N   U N I O N   C H A M P I O N   F I N D E R",
                   "village/union.webp", union_nav, union_keys)},
        };
    }();
    return table;
}

// Compares exactly, case included, and gives null for a key without an entry, such as "home".
const ToolMeta* meta_of(const QString& key)
{
    for (const auto& [k, meta] : META())
        if (k == key)
            return &meta;
    return nullptr;
}

QString icon_path(const ToolMeta& meta)
{
    // The table stores icons with forward slashes relative to the UI asset folder; on Windows the
    // joined path comes out with backslashes.
    return QDir::toNativeSeparators(
        QString::fromStdString((paths::UI_ASSET_DIR() / path_text::from_qstring(meta.icon)).string()));
}

// The first call builds all three entries, whichever key it asks for, even an unknown one. Later
// calls return the same addresses.
const ToolPage* tool_page(const QString& key)
{
    static const ToolPage equipment = equipment_tool_page();
    static const ToolPage union_page = union_tool_page();
    static const ToolPage coordi = coordi_tool_page();
    if (key == QLatin1String("equipment"))
        return &equipment;
    if (key == QLatin1String("union"))
        return &union_page;
    if (key == QLatin1String("coordi"))
        return &coordi;
    return nullptr;
}

} // namespace kelvarn::main
