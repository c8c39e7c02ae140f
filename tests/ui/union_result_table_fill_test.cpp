// The union result table filled in slices across event-loop turns: it ends exactly as a fill in one
// block did, and a new fill, a clear, a re-sort or the window going away leaves no slice behind.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>

#include "home_module_env.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/qt_app.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
using kelvarn::Json;

Json matched(const std::string& name, int level, int row)
{
    return Json::object({{"name", name}, {"search_level", level}, {"row", row}, {"search_class", "비숍"}});
}

Json result_of(std::vector<Json> chars)
{
    Json r = Json::object();
    r["candidate"] = Json::object({{"name", "본캐"}, {"level", 280}, {"class", "히어로"}, {"world", "스카니아"}});
    r["matched_chars"] = Json::array();
    for (Json& c : chars)
        r["matched_chars"].push_back(std::move(c));
    return r;
}

// Runs the event loop until `done` holds, at most `ms` of real time.
bool wait_until(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Gives any slice still scheduled its turns.
void run_turns()
{
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
}

QString name_of(uu::ResultTable& t, int row)
{
    const auto* label = t.cellWidget(row, 1)->findChild<QLabel*>(QStringLiteral("resultName"));
    return label ? label->text() : QString();
}

// Everything the table shows of its rows: cell texts, the cell widgets' labels, cards and tool tips,
// row heights, the fitted column and the records behind the rows.
QStringList shown_state(uu::ResultTable& t)
{
    QStringList out;
    out << QStringLiteral("rows %1 · min height %2 · union column %3")
               .arg(t.rowCount())
               .arg(t.minimumHeight())
               .arg(t.columnWidth(2));
    for (int row = 0; row < t.rowCount(); ++row) {
        QStringList line;
        for (int column : {0, 3}) {
            const QTableWidgetItem* item = t.item(row, column);
            line << (item ? item->text() + QStringLiteral("@") + QString::number(item->textAlignment())
                          : QStringLiteral("none"));
        }
        line << QString::number(t.rowHeight(row));
        for (int column : {1, 2}) {
            QWidget* cell = t.cellWidget(row, column);
            if (!cell) {
                line << QStringLiteral("no widget");
                continue;
            }
            line << QString::number(cell->findChildren<uu::CharacterImageLabel*>().size());
            for (const QLabel* label : cell->findChildren<QLabel*>())
                line << label->objectName() + "=" + label->text() + "|" + label->toolTip();
            for (const QFrame* card : cell->findChildren<QFrame*>(QStringLiteral("comboMini")))
                line << card->toolTip() + "|" + QString::number(card->minimumHeight());
        }
        out << line.join(QStringLiteral(" ; "));
    }
    for (const Json& r : t.results)
        out << QString::fromStdString(r.dump());
    return out;
}

// Results of one to six matched characters, some ranked, some numbered by their row.
std::vector<uu::ResultTable::RankedResult> ranked_results(int count, const std::string& prefix)
{
    std::vector<uu::ResultTable::RankedResult> rows;
    for (int i = 0; i < count; ++i) {
        std::vector<Json> chars;
        for (int k = 0; k <= i % 6; ++k)
            chars.push_back(
                matched(prefix + std::to_string(i) + "-" + std::to_string(k), 250 + (i * 7 + k) % 30, k + 1));
        Json r = result_of(chars);
        r["_display_time"] = "2025-03-09\n14:" + std::to_string(10 + i % 50);
        std::optional<int> rank;
        if (i % 3 == 1)
            rank = 100 + i;
        else if (i % 3 == 2)
            rank = 0;
        rows.emplace_back(std::move(r), rank);
    }
    return rows;
}

bool fill_done(const uu::ResultTable& t)
{
    return wait_until([&t] { return t.pending_rows() == 0; });
}

class UnionResultTableFill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.resize(900, 500);
        table.show();
    }
    kelvarn::testing::home_env::Fixture env;
    uu::ResultTable table;
};

TEST_F(UnionResultTableFill, ASlicedFillEndsAsTheOneBlockFillDid)
{
    const auto rows = ranked_results(90, "가");
    // The one-block fill of a table that showed rows, then a row that arrives afterwards; the sliced
    // fill writes over 120 earlier rows.
    uu::ResultTable one_block;
    one_block.resize(900, 500);
    one_block.show();
    one_block.add_result(result_of({matched("먼저", 250, 1)}), 1);
    one_block.clear_results();
    for (const auto& [r, rank] : rows)
        one_block.add_result(r, rank);
    one_block.add_result(result_of({matched("늦게", 250, 1)}), std::nullopt);
    QApplication::processEvents();

    for (int i = 0; i < 120; ++i)
        table.add_result(result_of({matched("먼저" + std::to_string(i), 250, 1)}), 1);
    table.fill_results(rows);
    // Part of it is in at once, the rest follows on later turns; a row arriving meanwhile comes last.
    EXPECT_GT(table.rowCount(), 0);
    EXPECT_GT(table.pending_rows(), 0u);
    EXPECT_EQ(table.results.size(), rows.size());
    table.add_result(result_of({matched("늦게", 250, 1)}), std::nullopt);
    ASSERT_TRUE(fill_done(table));
    QApplication::processEvents();

    EXPECT_EQ(shown_state(table), shown_state(one_block));
    EXPECT_EQ(table.item(90, 0)->text(), QStringLiteral("91"));
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column : {1, 2})
            EXPECT_EQ(table.cellWidget(row, column)->geometry(), table.visualRect(table.model()->index(row, column)))
                << row << "," << column;
}

TEST_F(UnionResultTableFill, ANewFillClearOrTheTableGoingAwayDropsPendingSlices)
{
    table.fill_results(ranked_results(90, "가"));
    ASSERT_GT(table.pending_rows(), 0u);
    table.fill_results(ranked_results(40, "나"));
    ASSERT_TRUE(fill_done(table));
    // Let any slice timer that survived the second fill fire.
    run_turns();
    ASSERT_EQ(table.rowCount(), 40);
    EXPECT_EQ(table.results.size(), 40u);
    for (int row = 0; row < 40; ++row)
        EXPECT_EQ(name_of(table, row).left(1), QStringLiteral("나")) << row;

    // A shorter fill over a longer table: its rows are written over and the rest go at its end;
    // meanwhile a row still showing the previous fill is not activated.
    table.fill_results(ranked_results(90, "가"));
    ASSERT_TRUE(fill_done(table));
    std::vector<Json> activated;
    QObject::connect(&table, &uu::ResultTable::rowActivated, [&](const Json& r) { activated.push_back(r); });
    table.fill_results(ranked_results(40, "나"));
    ASSERT_GT(table.pending_rows(), 0u);
    table._dbl(60, 1);
    EXPECT_TRUE(activated.empty());
    table._dbl(0, 1);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0], table.results[0]);
    ASSERT_TRUE(fill_done(table));
    ASSERT_EQ(table.rowCount(), 40);
    for (int row = 0; row < 40; ++row)
        EXPECT_EQ(name_of(table, row).left(1), QStringLiteral("나")) << row;

    table.fill_results(ranked_results(90, "다"));
    ASSERT_GT(table.pending_rows(), 0u);
    table.clear_results();
    EXPECT_EQ(table.pending_rows(), 0u);
    run_turns();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_TRUE(table.results.empty());

    // A table deleted with slices pending leaves nothing behind that would write into it.
    auto* doomed = new uu::ResultTable;
    doomed->show();
    doomed->fill_results(ranked_results(90, "라"));
    ASSERT_GT(doomed->pending_rows(), 0u);
    delete doomed;
    run_turns();
    SUCCEED();
}

// A fill over shown rows, longer or shorter: what it writes over is out of sight at once and deleted
// over later turns, and the table ends as the one-block fill does, scroll range included.
TEST_F(UnionResultTableFill, AFillOverShownRowsRetiresEveryReplacedWidget)
{
    const auto rows = ranked_results(90, "나");
    uu::ResultTable one_block;
    one_block.resize(900, 500);
    one_block.show();
    for (const auto& [r, rank] : rows)
        one_block.add_result(r, rank);

    // Over a longer table, then over a shorter one.
    for (const int shown : {120, 30}) {
        SCOPED_TRACE(shown);
        table.fill_results(ranked_results(shown, "가"));
        ASSERT_TRUE(fill_done(table));
        std::vector<QPointer<QWidget>> replaced;
        for (int row = 0; row < table.rowCount(); ++row)
            for (int column : {1, 2})
                replaced.emplace_back(table.cellWidget(row, column));

        table.fill_results(rows);
        const std::size_t written = table.results.size() - table.pending_rows();
        ASSERT_GT(written, 0u);
        for (std::size_t k = 0; k < std::min(2 * written, replaced.size()); ++k)
            EXPECT_TRUE(replaced[k].isNull() || !replaced[k]->isVisible()) << k;
        ASSERT_TRUE(fill_done(table));
        EXPECT_TRUE(wait_until([&replaced] {
            return std::all_of(replaced.begin(), replaced.end(), [](const QPointer<QWidget>& w) { return w.isNull(); });
        }));
        EXPECT_EQ(table.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2 * 90);
        run_turns();

        EXPECT_EQ(table.verticalScrollBar()->maximum(), one_block.verticalScrollBar()->maximum());
        EXPECT_EQ(shown_state(table), shown_state(one_block));
    }
}

// A sliced fill repaints what it changes in view and leaves nothing stale: the window shows what a
// fresh paint of the table shows, after fills over longer and shorter tables, long and short.
TEST_F(UnionResultTableFill, TheWindowShowsAFreshPaintOfTheFilledTable)
{
    for (const int count : {120, 90, 140, 6, 3, 7}) {
        SCOPED_TRACE(count);
        table.fill_results(ranked_results(count, "가" + std::to_string(count)));
        ASSERT_TRUE(fill_done(table));
        run_turns();
        const QImage shown = table.screen()->grabWindow(table.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = table.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size());
        EXPECT_TRUE(shown == fresh);
    }
}

Json result(const std::string& name, int score, int ranking, int level)
{
    Json candidate = {{"name", name}, {"world", "스카니아"}, {"class", "비숍"}, {"level", level}, {"ranking", ranking}};
    return Json{{"candidate", candidate}, {"score", score}, {"total", 4}, {"detail", Json::array()}};
}

// Hundreds of rows fill in over several turns; re-sorting meanwhile shows only the new order, and a
// window closed meanwhile leaves nothing pending behind.
TEST(UnionWindowRebuild, AReSortWhileTheTableFillsShowsOnlyTheNewOrder)
{
    kelvarn::testing::home_env::Fixture env;
    kelvarn::ui::dialog_theme::ScriptedDialogs dialogs;
    auto window = std::make_unique<uu::MainWindow>();
    uu::MainWindow& w = *window;
    w.results = Json::array();
    for (int i = 0; i < 150; ++i)
        w.results.push_back(result("이름" + std::to_string(i), i % 4, (i * 37) % 101, 200 + (i * 13) % 90));
    w.sort_combo->setCurrentIndex(0);
    w.rebuild_tables();
    ASSERT_GT(w.home_table->pending_rows(), 0u);
    w.sort_combo->setCurrentIndex(1);

    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::string>> expected;
    for (const Json& r : w.results)
        expected.emplace_back(uu::MainWindow::level_order(r), r["candidate"]["name"].get<std::string>());
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_TRUE(fill_done(*w.home_table));
    run_turns();
    ASSERT_EQ(w.home_table->rowCount(), 150);
    ASSERT_EQ(w.home_table->results.size(), 150u);
    for (int row = 0; row < 150; ++row) {
        const std::string& name = expected[std::size_t(row)].second;
        EXPECT_EQ(w.home_table->results[std::size_t(row)]["candidate"]["name"], name) << row;
        EXPECT_EQ(w.home_table->item(row, 0)->text(), QString::number(row + 1)) << row;
        const auto* label = w.home_table->cellWidget(row, 1)->findChild<QLabel*>(QStringLiteral("resultName"));
        ASSERT_NE(label, nullptr) << row;
        EXPECT_EQ(label->text().toStdString(), name) << row;
    }

    w.sort_combo->setCurrentIndex(0);
    ASSERT_GT(w.home_table->pending_rows(), 0u);
    window.reset();
    run_turns();
}

} // namespace
