// The tables outside the result lists: each is one Tab stop, entered and left by Tab and Shift+Tab while
// the arrows move inside it, in the union history, the row detail dialogs, the combat evidence and the
// statistics pick tables.
#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTableWidget>

#include "kelvarn/service_settings.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/qt_events.h"
#include "ui/equipment_detail_support.h"

namespace kelvarn::testing {
namespace {

namespace esu = kelvarn::ui::equipment_stats_ui;

// Sends a key press with no release to the focused widget and returns whichever widget holds the
// focus afterwards. Callers compare that result with the table to tell whether the focus moved, so
// some widget must hold the focus before the call.
QWidget* press(int code)
{
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier set, so that code gets the
    // modifier and the other keys go without one.
    QKeyEvent key(QEvent::KeyPress, code, code == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &key);
    return QApplication::focusWidget();
}

// A few cells, so a table that still walks Tab cell by cell has somewhere to go.
void give_cells(QTableWidget* table)
{
    // The counts are only raised, never lowered: a filled table keeps its size, and an empty one
    // becomes 2 x 2, which gives Down a second row to move to.
    table->setColumnCount(std::max(table->columnCount(), 2));
    table->setRowCount(std::max(table->rowCount(), 2));
    // Only cells without an item are filled, so what the page put there stays. The new text is row
    // * 10 + column, for example "11" at row 1, column 1, and the table owns the new items.
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            if (table->item(row, column) == nullptr)
                table->setItem(row, column, new QTableWidgetItem(QString::number(row * 10 + column)));
}

class TableTabStops : public DetailWorkerTest
{
protected:
    void SetUp() override
    {
        // The base runs first because the lines below use what it has set up.
        DetailWorkerTest::SetUp();
        original = service_settings::current(); // carries the fake server's address
        // Default answers keyed by request path. The name and level agree with the row the test
        // hands to the detail dialog, and the equipment and stat lists are empty but present.
        server.set_default("id", Json{{"ocid", "ocid-1"}});
        server.set_default("character/basic", Json{{"character_name", "단풍"}, {"character_level", 285}});
        server.set_default("character/item-equipment", Json{{"item_equipment", Json::array()}});
        server.set_default("character/stat", Json{{"final_stat", Json::array()}});
        server.set_default("user/union", Json{{"union_level", 8000}});
        opener = std::make_unique<QWidget>();
        // The detail dialog is given this widget as its opener, and the application folder travels
        // on it as a dynamic property.
        opener->setProperty(ed::EquipmentDetailDialog::APP_DIR_PROPERTY, QString::fromStdString(app_dir().string()));
    }
    void TearDown() override
    {
        // Waits for the threads parented to the application to go before the settings are put
        // back. In the other order a running worker could see the settings change under it.
        process_events_until([] { return QCoreApplication::instance()->findChildren<QThread*>().isEmpty(); });
        service_settings::override_for_tests(original);
        DetailWorkerTest::TearDown();
    }

    service_settings::ServiceSettings original;
    // A fixture member, so it outlives the windows, which are local to each round of the test.
    std::unique_ptr<QWidget> opener;
};

// Each case builds a window and returns the table to test; the loop then shows the window and
// walks the focus in and out of that table in both directions.
TEST_F(TableTabStops, TabEntersAndLeavesEachTable)
{
    struct Case
    {
        const char* name;
        // Builds the window and names its table; the window is shown by the walk.
        std::function<QTableWidget*(std::unique_ptr<QWidget>&)> open;
    };
    const Json row = {{"닉네임", "단풍"}, {"장비명", "모자"}, {"월드", "스카니아"}, {"레벨", 285}};
    // Takes a pointer to a table member and returns an opener for it, so one lambda serves the
    // four statistics tables. The window owns the view, and the raw pointer stays valid as long as
    // the window does.
    const auto stats = [](QTableWidget* esu::EquipmentStatsWidget::*table) {
        return [table](std::unique_ptr<QWidget>& window) {
            auto* view = new esu::EquipmentStatsWidget(core::job_catalog::JOB_GROUPS());
            window.reset(view);
            QWidget* page = view->*table;
            // Climbs from the table through its parents until it meets a widget that is itself a
            // tab page; indexOf gives -1 for anything deeper. If the table lies outside the tabs
            // the climb ends at null and the current tab is left alone.
            while (page != nullptr && view->tabs->indexOf(page) < 0)
                page = page->parentWidget();
            if (page != nullptr)
                view->tabs->setCurrentWidget(page);
            return view->*table;
        };
    };
    const Case cases[] = {
        {"union 검색 기록",
         [](std::unique_ptr<QWidget>& window) {
             auto* union_window = new ui::union_ui::MainWindow;
             window.reset(union_window);
             union_window->show_page(QStringLiteral("history"));
             return union_window->history_table;
         }},
        {"equipment row detail",
         [&row](std::unique_ptr<QWidget>& window) {
             window = std::make_unique<ui::equipment_module::EquipmentDetailDialog>(nullptr, row);
             return window->findChild<QTableWidget*>();
         }},
        {"detail dialog 검색 정보",
         [&](std::unique_ptr<QWidget>& window) {
             auto* dialog = new ed::EquipmentDetailDialog(opener.get(), std::make_shared<const Json>(row));
             // The walk closes the window while the unique_ptr still owns it. With delete-on-close
             // left on, the dialog would be deleted twice.
             dialog->setAttribute(Qt::WA_DeleteOnClose, false);
             window.reset(dialog);
             // The table sits on the second tab and is not visible until that tab is current,
             // which the walk waits for.
             dialog->tabs->setCurrentIndex(1);
             return dialog->tabs->widget(1)->findChild<QTableWidget*>(QStringLiteral("searchedRowTable"));
         }},
        {"combat evidence",
         [](std::unique_ptr<QWidget>& window) {
             auto* dialog = new ui::combat_evidence::CombatEvidenceDialog(nullptr, QStringLiteral("히어로"));
             window.reset(dialog);
             return dialog->table;
         }},
        {"statistics world pick", stats(&esu::EquipmentStatsWidget::world_table)},
        {"statistics level pick", stats(&esu::EquipmentStatsWidget::level_table)},
        {"statistics job pick", stats(&esu::EquipmentStatsWidget::job_table)},
        {"statistics cross pick", stats(&esu::EquipmentStatsWidget::cross)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window;
        QTableWidget* table = c.open(window);
        ASSERT_NE(table, nullptr);
        window->show();
        // Keyboard focus goes to widgets of the active window, so this must come before setFocus.
        QApplication::setActiveWindow(window.get());
        process_events_until([&] { return table->isVisible(); });
        ASSERT_TRUE(table->isVisible());
        QApplication::processEvents(); // a page's refresh on show has run
        give_cells(table);

        table->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), table);
        // Starts at row 0 so that Down has a visible effect: the row becomes 1 while the focus
        // stays in the table.
        table->setCurrentCell(0, 0);
        EXPECT_EQ(press(Qt::Key_Down), table);
        EXPECT_EQ(table->currentRow(), 1);
        // Four presses follow: Tab leaves forward, Shift+Tab returns, Shift+Tab leaves backward,
        // Tab returns. The returns show that the table is a stop from both sides.
        QWidget* after = press(Qt::Key_Tab);
        EXPECT_NE(after, table) << "Tab stayed in the table";
        EXPECT_EQ(press(Qt::Key_Backtab), table);
        QWidget* before = press(Qt::Key_Backtab);
        EXPECT_NE(before, table) << "Shift+Tab stayed in the table";
        EXPECT_EQ(press(Qt::Key_Tab), table);
        EXPECT_EQ(table->currentRow(), 1); // passing through keeps the row
        window->close();
    }
}

} // namespace
} // namespace kelvarn::testing
