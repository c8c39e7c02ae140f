// The row Enter acts on, measured on the painted pixels of every table in the day and the night scene:
// its ground stands 3:1 at least against the rows above and below it, and its text 4.5:1 on that ground,
// for the selected row and for the current row of a focused table.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "main_window_scene.h"
#include "scene_looks_support.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace ct = kelvarn::testing::contrast;
namespace scene = kelvarn::testing::scene;
namespace town = kelvarn::ui::town;
namespace uu = kelvarn::ui::union_ui;
using kelvarn::main::IntegratedMainWindow;

constexpr int PICKED = 2;

// Five rows of text in the table's own columns, nothing sorted, nothing picked.
void fill(QTableWidget* table)
{
    table->setSortingEnabled(false);
    table->setRowCount(0);
    if (table->columnCount() == 0)
        table->setColumnCount(3);
    table->setRowCount(5);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("단풍 %1").arg(row * 10 + column)));
        table->setRowHidden(row, false);
    }
    table->clearSelection();
    table->setCurrentIndex({});
    // Room for the five rows, shown or not.
    int rows = table->horizontalHeader()->isVisible() ? table->horizontalHeader()->sizeHint().height() : 0;
    for (int row = 0; row < 5; ++row)
        rows += table->rowHeight(row);
    table->setMinimumHeight(rows + 2 * table->frameWidth() + 8);
    if (!table->isVisible())
        table->resize(std::max(table->width(), 520), std::max(table->height(), rows + 40));
    town::tone_tree(table);
}

// The row's band in the table's painting, clear of the grid lines.
QRect band(const QTableWidget* table, int row)
{
    const QRect viewport = table->viewport()->geometry();
    return QRect(viewport.left() + 2, viewport.top() + table->rowViewportPosition(row) + 2, viewport.width() - 4,
                 table->rowHeight(row) - 4);
}

void expect_stands_out(QTableWidget* table, const QString& what)
{
    SCOPED_TRACE(what.toStdString());
    scene::settle();
    const QImage image = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect picked_band = band(table, PICKED) & image.rect();
    ASSERT_TRUE(image.rect().contains(band(table, PICKED + 1).bottomLeft())) << "the rows are not in view";
    const QColor picked = ct::ground(image, picked_band);
    for (const int neighbour : {PICKED - 1, PICKED + 1}) {
        const QColor ground = ct::ground(image, band(table, neighbour));
        EXPECT_GE(ct::ratio(picked, ground), 3.0)
            << picked.name().toStdString() << " beside " << ground.name().toStdString() << " (row " << neighbour << ")";
    }
    const QColor ink = ct::ink(image, picked_band, picked);
    EXPECT_GE(ct::ratio(ink, picked), 4.5) << ink.name().toStdString() << " on " << picked.name().toStdString();
}

void expect_selected_row_stands_out(QTableWidget* table, const QString& what)
{
    fill(table);
    table->selectionModel()->select(table->model()->index(PICKED, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    expect_stands_out(table, what + QStringLiteral(", selected"));
}

class PickedRowScene : public scene::MainWindowScene
{
protected:
    // Every table of the three tools and of the dialogs they open, with its name.
    std::vector<std::pair<QTableWidget*, QString>> tables(bool day)
    {
        std::vector<std::pair<QTableWidget*, QString>> found;
        open(day, QStringLiteral("open_equipment"));
        auto* finder = static_cast<cfm::DetailedCharacterFinderModule*>(window->_module());
        cfm::DetailedCharacterFinderModule::ResultsPage& results = finder->ensure_results();
        found.emplace_back(results.table, QStringLiteral("장비 results"));
        const auto* stats = results.statistics;
        found.emplace_back(stats->level_table, QStringLiteral("통계 레벨"));
        found.emplace_back(stats->job_table, QStringLiteral("통계 직업"));
        found.emplace_back(stats->cross, QStringLiteral("통계 교차표"));
        found.emplace_back(stats->members, QStringLiteral("선택 인원"));
        found.emplace_back(stats->world_table, QStringLiteral("통계 서버별"));
        return found;
    }
};

TEST_F(PickedRowScene, TheSelectedRowStandsOutInEveryTable)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        for (const auto& [table, name] : tables(day))
            expect_selected_row_stands_out(table, name);

        open(day, QStringLiteral("open_union"));
        auto* union_page = static_cast<uu::MainWindow*>(window->_module());
        expect_selected_row_stands_out(union_page->home_table, QStringLiteral("유니온 results"));
        expect_selected_row_stands_out(union_page->history_table, QStringLiteral("유니온 history"));

        open(day, QStringLiteral("open_coordi"));
        auto* coordi = static_cast<kelvarn::ui::coordi_module::CoordiModule*>(window->_module());
        expect_selected_row_stands_out(coordi->table, QStringLiteral("코디 results"));

        kelvarn::ui::combat_audit::CombatAuditDialog audit(QStringLiteral("단풍"), window.get());
        audit.show();
        expect_selected_row_stands_out(audit.table, QStringLiteral("audit ledger"));
        audit.close();
        kelvarn::ui::combat_evidence::CombatEvidenceDialog evidence(window.get(), std::nullopt);
        evidence.show();
        expect_selected_row_stands_out(evidence.table, QStringLiteral("combat evidence"));
        evidence.close();

        // The standalone equipment search keeps a sheet of its own for its rows.
        kelvarn::ui::equipment_module::EquipmentModule equipment(window.get());
        equipment.show();
        expect_selected_row_stands_out(equipment.table, QStringLiteral("equipment search"));
    }
}

// The union rows hold widgets: the representative's name and line stand on the row's ground and take the
// picked row's colour, the union cards keep their own ground.
TEST_F(PickedRowScene, TheUnionRowsTextsReadOnThePickedRow)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        open(day, QStringLiteral("open_union"));
        auto* table = static_cast<uu::MainWindow*>(window->_module())->home_table;
        table->clear_results();
        for (int i = 0; i < 5; ++i) {
            kelvarn::Json candidate = {
                {"name", "대표" + std::to_string(i)}, {"level", 280}, {"class", "히어로"}, {"world", "스카니아"}};
            kelvarn::Json result = {{"candidate", candidate}, {"matched_chars", kelvarn::Json::array()}};
            result["matched_chars"].push_back(
                {{"name", "단풍" + std::to_string(i)}, {"search_level", 260}, {"row", 1}, {"search_class", "비숍"}});
            table->add_result(result, i + 1);
        }
        table->setMinimumHeight(420);
        scene::settle();
        table->selectRow(PICKED);
        scene::settle();
        const QImage image = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect row = band(table, PICKED);
        const QRect representative(table->viewport()->x() + table->columnViewportPosition(1) + 2, row.top(),
                                   table->columnWidth(1) - 4, row.height());
        const QColor ground = ct::ground(image, representative);
        EXPECT_GE(ct::ratio(ground, ct::ground(image, band(table, PICKED + 1))), 3.0);
        const QColor ink = ct::ink(image, representative, ground);
        EXPECT_GE(ct::ratio(ink, ground), 4.5) << ink.name().toStdString() << " on " << ground.name().toStdString();

        // Picked elsewhere, the row's texts are the sheet's again.
        table->selectRow(PICKED + 1);
        scene::settle();
        const QImage after = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor plain = ct::ground(after, representative);
        EXPECT_GE(ct::ratio(ct::ink(after, representative, plain), plain), 4.5);
    }
}

// Tab into a table makes a row current without selecting it: while the table has the focus that row is
// the one the keys stand on, and it is framed as such, not filled as a pick. A closed frame 3:1 at least
// against the row's own ground, which stays a plain row's (a pick's ground is another), with its text
// 4.5:1 on it; in a table that opens rows and in one whose rows are picks (the statistics).
TEST_F(PickedRowScene, TheCurrentRowOfAFocusedTableIsFramedNotFilled)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        // Each tool's table, taken once its page is open: opening another tool closes the page.
        const std::pair<QString, std::function<QTableWidget*()>> tables[] = {
            {QStringLiteral("코디 results"),
             [&] {
                 open(day, QStringLiteral("open_coordi"));
                 return static_cast<kelvarn::ui::coordi_module::CoordiModule*>(window->_module())->table;
             }},
            {QStringLiteral("통계 레벨"),
             [&] {
                 open(day, QStringLiteral("open_equipment"));
                 auto* finder = static_cast<cfm::DetailedCharacterFinderModule*>(window->_module());
                 cfm::DetailedCharacterFinderModule::ResultsPage& results = finder->ensure_results();
                 finder->show_page(QStringLiteral("results"));
                 results.result_tabs->setCurrentIndex(1);
                 return results.statistics->level_table;
             }},
        };
        for (const auto& [name, table_of] : tables) {
            SCOPED_TRACE(name.toStdString());
            QTableWidget* table = table_of();
            fill(table);
            table->setFocus(Qt::TabFocusReason);
            table->selectionModel()->setCurrentIndex(table->model()->index(PICKED, 1), QItemSelectionModel::NoUpdate);
            ASSERT_TRUE(table->hasFocus());
            ASSERT_FALSE(table->selectionModel()->isRowSelected(PICKED, {}));
            scene::settle();
            const QImage image = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect row = band(table, PICKED);
            const QRect inside = row.adjusted(4, 3, -4, -3);
            const QColor ground = ct::ground(image, inside);
            const QColor below = ct::ground(image, band(table, PICKED + 1));
            EXPECT_LT(ct::ratio(ground, below), 1.5)
                << ground.name().toStdString() << " beside " << below.name().toStdString();
            EXPECT_GE(ct::ratio(ct::ink(image, inside, ground), ground), 4.5);
            // The frame: the row's top and bottom edge across it, and its two ends.
            const QRect viewport = table->viewport()->geometry();
            int last = 0;
            for (int column = 0; column < table->columnCount(); ++column)
                if (!table->isColumnHidden(column))
                    last = std::max(last, table->columnViewportPosition(column) + table->columnWidth(column));
            const int top = viewport.top() + table->rowViewportPosition(PICKED);
            const int left = viewport.left();
            const int right = viewport.left() + std::min(last, viewport.width()) - 1;
            const int bottom = top + table->rowHeight(PICKED) - 1;
            const struct
            {
                const char* side;
                QRect line;
                QPoint step;
            } sides[] = {
                {"top", {left + 20, top, right - left - 40, 1}, {0, 1}},
                {"bottom", {left + 20, bottom - 3, right - left - 40, 1}, {0, 1}},
                {"left", {left, top + 6, 1, bottom - top - 12}, {1, 0}},
                {"right", {right - 3, top + 6, 1, bottom - top - 12}, {1, 0}},
            };
            for (const auto& [side, line, step] : sides) {
                // A table wider than its view shows its row's right end only when scrolled there.
                if (line.left() == right - 3 && last > viewport.width())
                    continue;
                // The line of the four outermost that stands out most: the frame, wherever the grid is.
                double best = 1.0;
                QColor seen = ground;
                for (int i = 0; i < 4; ++i) {
                    const QColor colour = ct::ground(image, line.translated(step * i));
                    if (ct::ratio(colour, ground) > best) {
                        best = ct::ratio(colour, ground);
                        seen = colour;
                    }
                }
                EXPECT_GE(best, 3.0) << side << ": " << seen.name().toStdString() << " on "
                                     << ground.name().toStdString();
            }

            // Without the focus a current row that is not selected is nothing Enter acts on: a plain row.
            window->setFocus();
            scene::settle();
            const QImage after = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_LT(ct::ratio(ct::ground(after, sides[0].line), ct::ground(after, inside)), 1.5);
        }
    }
}

} // namespace
