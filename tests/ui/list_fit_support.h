#pragma once
// The result lists of the main window's tools on a low or scaled screen: each keeps at least five whole
// rows in view at every size the window can take, the blocks around it giving way. Shared by the
// offscreen test of scaled screens and the Windows test at 150 % and 200 % display scaling.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_view/result_view.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/painted_lines.h"
#include "support/qt_events.h"
#include "ui/fit_support.h"

namespace kelvarn::testing::list_fit {

inline constexpr int ROWS_IN_VIEW = 5;

using fit::rect_text;
using fit::settle;

// The rows of `view` drawn whole: inside its viewport, and the viewport itself not clipped by the
// widgets around the view, its window or the screen's work area.
inline int whole_rows_in_view(const QTableView* view)
{
    if (!view->isVisible())
        return 0;
    const QWidget* port = view->viewport();
    const auto local = [port](const QRect& global) {
        return QRect(port->mapFromGlobal(global.topLeft()), global.size());
    };
    const QRect shown = drawn_region(port).boundingRect() & local(view->window()->geometry()) &
                        local(view->screen()->availableGeometry());
    int rows = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        if (cell.isValid() && cell.top() >= shown.top() && cell.bottom() <= shown.bottom())
            ++rows;
    }
    return rows;
}

// Lays `window` out at each size it can take, the smallest and the whole work area, and checks that
// `table`, scrolled to, shows ROWS_IN_VIEW whole rows at each; `what` names the list in the messages.
inline void expect_rows_at_every_size(QWidget* window, QTableView* table, const std::string& what,
                                      const std::function<void()>& also = {})
{
    const QRect area = window->screen()->availableGeometry();
    const QSize smallest = window->minimumSize().boundedTo(area.size());
    for (const QRect& placed : {QRect(area.topLeft(), smallest), area}) {
        window->setGeometry(placed);
        process_events_until([&] { return window->geometry() == placed; }, 3000);
        settle();
        // A page lower than its least height scrolls: to the list, as the wheel or Tab would. A page
        // still laying out what came in moves the list: it is scrolled to again until it holds.
        process_events_until(
            [&] {
                for (QWidget* up = table->parentWidget(); up != nullptr; up = up->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && area->widget() != nullptr) {
                        // The whole list: ensureWidgetVisible would look only at its current cell.
                        const QPoint at = table->mapTo(area->widget(), QPoint(0, 0));
                        area->ensureVisible(at.x(), at.y() + table->height() / 2, 0, table->height() / 2);
                    }
                settle();
                return whole_rows_in_view(table) >= ROWS_IN_VIEW;
            },
            3000);
        std::printf("%s: window %s, list %dx%d, %d rows in view\n", what.c_str(), rect_text(window->geometry()).c_str(),
                    table->width(), table->height(), whole_rows_in_view(table));
        EXPECT_GE(whole_rows_in_view(table), ROWS_IN_VIEW)
            << what << " in a window of " << rect_text(window->geometry()) << " on " << rect_text(area) << ": list "
            << table->width() << "x" << table->height() << fit::list_measures(table);
        if (also)
            also();
    }
}

// The vertical scroll bars shown under `root` outside the lists: the page's own and any that stands
// beside it. Their object names, for the messages.
inline std::vector<std::string> shown_bars_outside_lists(const QWidget* root)
{
    std::vector<std::string> bars;
    for (const QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>())
        if (qobject_cast<const QAbstractItemView*>(area) == nullptr && area->isVisible() &&
            area->verticalScrollBar()->isVisible())
            bars.push_back(area->objectName().toStdString());
    return bars;
}

inline Json finder_row(int i)
{
    return Json{{"닉네임", "캐릭터" + std::to_string(i)},
                {"월드", "스카니아"},
                {"레벨", 280 + i % 5},
                {"직업", "비숍"},
                {"전투력", 123456789 + i},
                {"장비출처", "현재 장비"},
                {"장비명", "아케인셰이드 스태프"}};
}

inline Json union_result(int i)
{
    Json r = Json::object();
    r["candidate"] = Json::object(
        {{"name", "본캐" + std::to_string(i)}, {"level", 280}, {"class", "히어로"}, {"world", "스카니아"}});
    r["matched_chars"] = Json::array({Json::object(
        {{"name", "부캐" + std::to_string(i)}, {"search_level", 260}, {"row", 1}, {"search_class", "비숍"}})});
    return r;
}

// The equipment finder's results page after a search that found a dozen rows; null when the window's
// equipment tool is not the finder.
inline ui::character_finder_module::DetailedCharacterFinderModule::ResultsPage*
finder_results(main::IntegratedMainWindow& window)
{
    namespace cfm = ui::character_finder_module;
    window.switch_app(QStringLiteral("equipment"));
    auto* finder = dynamic_cast<cfm::DetailedCharacterFinderModule*>(window.equipment);
    if (finder == nullptr)
        return nullptr;
    finder->show_page(QStringLiteral("results"));
    for (int i = 0; i < 12; ++i)
        finder->on_result(finder_row(i));
    cfm::DetailedCharacterFinderModule::ResultsPage& r = finder->ensure_results();
    r.result_batcher->flush_all();
    return &r;
}

// The head of "선택 캐릭터 요약" drawn whole in view where the page stands, under five whole rows of
// the list; `what` names the results in the messages. With `scrolled`, where the page is lower than
// its blocks (a notice above the list takes the height its lines need), the page is first scrolled to
// the head as the wheel would.
inline void expect_summary_head_in_view(main::IntegratedMainWindow& window,
                                        ui::character_finder_module::DetailedCharacterFinderModule::ResultsPage& r,
                                        const std::string& what, bool scrolled = false)
{
    QWidget* toggle = r.result_summary_toggle;
    const auto scroll_to_head = [&] {
        for (QWidget* up = toggle->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* page = qobject_cast<QScrollArea*>(up);
                page != nullptr && page->objectName() == QLatin1String("pageScroll") && page->widget() != nullptr &&
                page->verticalScrollBar()->maximum() > 0) {
                const QPoint at = toggle->mapTo(page->widget(), QPoint(0, 0));
                page->ensureVisible(at.x(), at.y() + toggle->height() / 2, 0, toggle->height() / 2 + 1);
            }
    };
    const auto shown_whole = [&] {
        const QRect box(toggle->mapToGlobal(QPoint(0, 0)), toggle->size());
        for (const QWidget* up = toggle->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<const QAbstractScrollArea*>(up); area != nullptr) {
                const QWidget* port = area->viewport();
                if (!QRect(port->mapToGlobal(QPoint(0, 0)), port->size()).contains(box))
                    return false;
            }
        return toggle->isVisible() && (QRegion(toggle->rect()) - toggle->visibleRegion()).isEmpty() &&
               window.geometry().contains(box) && window.screen()->availableGeometry().contains(box);
    };
    // A notice that came with the end lays the page out again over a few passes of the event loop.
    process_events_until(
        [&] {
            if (scrolled)
                scroll_to_head();
            return shown_whole() && whole_rows_in_view(r.table) >= ROWS_IN_VIEW;
        },
        3000);
    const QRect box(toggle->mapToGlobal(QPoint(0, 0)), toggle->size());
    std::printf("selected summary of %s: window %s, head %s, %d rows in view\n", what.c_str(),
                rect_text(window.geometry()).c_str(), rect_text(box).c_str(), whole_rows_in_view(r.table));
    EXPECT_TRUE(shown_whole()) << what << ": the head of the selected summary at " << rect_text(box)
                               << " in a window of " << rect_text(window.geometry());
    EXPECT_GE(whole_rows_in_view(r.table), ROWS_IN_VIEW) << what << fit::list_measures(r.table);
}

// The end of a search restored after a restart from the automatic backup: its notice says both, in two
// lines.
inline Json restored_from_backup(int rows)
{
    return Json{{"restored", true},    {"backup_restored", true}, {"stopped", false},   {"resumable", false},
                {"incomplete", false}, {"unresolved", 0},         {"retryable", false}, {"candidates", rows},
                {"processed", rows},   {"results", rows}};
}

// The equipment finder's results as a search leaves them, at the size the window opens with and not
// scrolled: the head of "선택 캐릭터 요약" under the list is drawn whole in view, not under the status
// line, with five rows of the list above it; also when they were restored and carry their notice, which
// is read whole first: where the window is too low for it too, the page scrolls to the head.
inline void expect_selected_summary_in_view(main::IntegratedMainWindow& window)
{
    auto* results = finder_results(window);
    ASSERT_NE(results, nullptr);
    auto& r = *results;
    settle();
    for (const bool restored : {false, true}) {
        if (restored) {
            auto* finder = dynamic_cast<ui::character_finder_module::DetailedCharacterFinderModule*>(window.equipment);
            finder->on_done(restored_from_backup(r.table->rowCount()));
            ASSERT_TRUE(process_events_until([&] { return r.result_view->notice->isVisible(); }));
        }
        expect_summary_head_in_view(window, r, restored ? "restored results" : "a new search", restored);
    }
}

// The equipment finder's result list with a dozen rows, its tally block open and the combat warning
// shown (the most the page shows above the list), then the union finder's list after a search.
inline void expect_result_lists_keep_their_rows(main::IntegratedMainWindow& window)
{
    auto* results = finder_results(window);
    ASSERT_NE(results, nullptr);
    auto& r = *results;
    r.result_combat_warning->show();
    r.result_info_button->setChecked(true);
    settle();
    expect_rows_at_every_size(&window, r.table, "equipment results");

    window.switch_app(QStringLiteral("union"));
    auto* finder_of_unions = dynamic_cast<ui::union_ui::MainWindow*>(window.union_);
    ASSERT_NE(finder_of_unions, nullptr);
    for (int i = 0; i < 12; ++i)
        finder_of_unions->home_table->add_result(union_result(i), i + 1);
    settle();
    expect_rows_at_every_size(&window, finder_of_unions->home_table, "union results");
}

// The finder's result statistics with a dozen rows per table: each table keeps five rows at every size,
// and down, the page scrolls them with the rest: no bar of the view's own stands beside the page's.
inline void expect_statistics_keep_their_rows(main::IntegratedMainWindow& window)
{
    namespace cfm = ui::character_finder_module;
    window.switch_app(QStringLiteral("equipment"));
    auto* finder = dynamic_cast<cfm::DetailedCharacterFinderModule*>(window.equipment);
    ASSERT_NE(finder, nullptr);
    finder->show_page(QStringLiteral("results"));
    cfm::DetailedCharacterFinderModule::ResultsPage& r = finder->ensure_results();
    r.result_tabs->setCurrentIndex(1);
    std::vector<std::vector<ui::equipment_stats_ui::Cell>> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({QStringLiteral("%1").arg(200 + i), std::int64_t(1), QStringLiteral("8.3%")});
    for (QTableWidget* table : {r.statistics->level_table, r.statistics->job_table}) {
        ui::equipment_stats_ui::EquipmentStatsWidget::fill(table, rows);
        // A window that scrolls the page scrolls nothing else: no handle at the end of the folded
        // tally bar above the tabs, none of the view's own.
        const QWidget* page = finder->page_widget(QStringLiteral("results"));
        expect_rows_at_every_size(&window, table, "statistics", [&] {
            const std::vector<std::string> bars = shown_bars_outside_lists(page);
            EXPECT_LE(bars.size(), 1u) << "scroll bars beside the page's own: " << ::testing::PrintToString(bars);
        });
        int bars = 0;
        for (QWidget* up = table->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up); area != nullptr)
                bars += area->verticalScrollBar()->isVisible();
        EXPECT_LE(bars, 1) << "scroll bars stacked beside the statistics";
    }
}

} // namespace kelvarn::testing::list_fit
