// The main window's union entry: the finder embedded as a plain page of the stack.

#include <gtest/gtest.h>

#include <QStackedWidget>

#include "home_module_env.h"
#include "kelvarn/ui/main/tool_table.h"
#include "kelvarn/ui/union_ui/union_ui.h"

namespace {

namespace uu = kelvarn::ui::union_ui;

TEST(UnionToolPage, BuildsTheFinderAsAPageAndFollowsItsStack)
{
    kelvarn::testing::home_env::Fixture env;
    const kelvarn::main::ToolPage* entry = kelvarn::main::tool_page(QStringLiteral("union"));
    ASSERT_NE(entry, nullptr);
    QStackedWidget stack;
    // create() only needs the parent: the page returned is the finder window itself, stripped of
    // what it has when it stands alone. A window type other than Qt::Widget would make it float,
    // and its standalone minimum of 1366x780 would hold the whole stack at that size.
    QWidget* page = entry->create(&stack);
    auto* finder = qobject_cast<uu::MainWindow*>(page);
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->parentWidget(), &stack);
    EXPECT_EQ(finder->windowType(), Qt::Widget);
    EXPECT_EQ(finder->minimumSize(), QSize(0, 0));
    stack.addWidget(page);
    stack.show();
    EXPECT_FALSE(finder->titlebar->isVisible());
    EXPECT_FALSE(bool(entry->follow_pages));

    // The unknown key comes right after logs, so an index still at 2 shows that the entry leaves
    // the page as it was.
    const std::vector<std::pair<QString, int>> cases = {{"settings", 3}, {"logs", 2}, {"nowhere", 2}, {"home", 0}};
    for (const auto& [key, index] : cases) {
        entry->show_page(page, key);
        EXPECT_EQ(entry->page_index(page), index) << key.toStdString();
    }
    EXPECT_EQ(kelvarn::main::meta_of(QStringLiteral("union"))->keys.at(3), QStringLiteral("settings"));
}

} // namespace
