#pragma once
// The finder's results as a search ends with candidates left unconfirmed, and as a restored search shows
// them: the notice that says so and the tally above the list read whole where the page shows them. The
// page as a whole may scroll to them; no strip of their own does, and the folded tally's bar shows no
// handle. Shared by the offscreen test of scaled screens and the Windows test at 150 % and 200 %
// display scaling.

#include <cstdio>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "support/qt_events.h"
#include "ui/list_fit_support.h"
#include "ui/whole_text_support.h"

namespace kelvarn::testing::notice_fit {

namespace cfm = ui::character_finder_module;
using whole_text::rect_text;

// The ends of a search the notice tells of, each with the most lines it can hold at once: unconfirmed
// candidates that a retry may reach, a scope cut short, a restore from the automatic backup and an
// export that failed in part; then the end of a retry that left some unconfirmed again.
inline Json unconfirmed_end(int rows)
{
    return Json{{"restored", false}, {"stopped", false},  {"resumable", false},    {"incomplete", true},
                {"unresolved", 21},  {"retryable", true}, {"scope_limited", true}, {"candidates", rows + 21},
                {"processed", rows}, {"results", rows}};
}

inline Json restored_end(int rows)
{
    Json end = unconfirmed_end(rows);
    end["restored"] = true;
    end["backup_restored"] = true;
    end["export_warnings"] = true;
    return end;
}

inline Json retried_end(int rows)
{
    Json end = unconfirmed_end(rows);
    end["unresolved"] = 9;
    end["retryable"] = false;
    end["retry_history"] = true;
    return end;
}

// The texts the notice and the tally show: the notice, the warning and every label of the tally.
inline std::vector<QLabel*> head_texts(cfm::DetailedCharacterFinderModule::ResultsPage& r)
{
    std::vector<QLabel*> texts = {r.result_view->notice, r.result_combat_warning};
    for (QLabel* label : r.result_info->findChildren<QLabel*>())
        texts.push_back(label);
    return texts;
}

inline QAbstractScrollArea* page_scroll_of(QWidget* w)
{
    for (QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up);
            area != nullptr && area->objectName() == QLatin1String("pageScroll"))
            return area;
    return nullptr;
}

// How `text` stands, for the messages: its size, the height its text needs at its width and the view
// of each box around it.
inline std::string measured(QLabel* text)
{
    std::string out =
        whole_text::head_of(text->text()) + " " + std::to_string(text->width()) + "x" + std::to_string(text->height()) +
        " (needs " +
        std::to_string(text->hasHeightForWidth() ? text->heightForWidth(text->width()) : text->sizeHint().height()) +
        ") at " + rect_text(whole_text::global_rect(text));
    for (QWidget* up = text->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
            out += " in " + whole_text::area_text(area) + " at " + rect_text(whole_text::global_rect(area->viewport()));
    return out + " in a window of " + rect_text(text->window()->geometry());
}

// Scrolls the page, and nothing else, to `text` as the wheel would, and tells what keeps it from being
// read whole there: a box of its own that would have to scroll, or a line cut at an edge.
inline std::vector<std::string> unread_by_the_page(QLabel* text)
{
    std::vector<std::string> faults;
    QAbstractScrollArea* page = page_scroll_of(text);
    for (const std::string& strip : whole_text::strips_around(text, page))
        faults.push_back("stands in a strip " + strip);
    if (auto* scroll = qobject_cast<QScrollArea*>(page); scroll != nullptr && scroll->widget() != nullptr) {
        const QPoint at = text->mapTo(scroll->widget(), QPoint(0, 0));
        scroll->ensureVisible(at.x(), at.y() + text->height() / 2, 0, text->height() / 2 + 1);
        fit::settle();
    }
    if (!(QRegion(text->rect()) - drawn_region(text)).isEmpty() ||
        !text->window()->geometry().contains(whole_text::global_rect(text)) ||
        !text->screen()->availableGeometry().contains(whole_text::global_rect(text)))
        faults.push_back("is not drawn whole, shown " + rect_text(whole_text::shown_part(text)));
    for (std::string& cut : whole_text::cut_lines(text))
        faults.push_back(std::move(cut));
    if (text->hasHeightForWidth() && text->height() < text->heightForWidth(text->width()))
        faults.push_back("is squeezed below the height its text needs");
    return faults;
}

inline void scroll_page_to_top(cfm::DetailedCharacterFinderModule::ResultsPage& r)
{
    if (QAbstractScrollArea* page = page_scroll_of(r.result_view->notice))
        page->verticalScrollBar()->setValue(0);
    fit::settle();
}

// The finder's results after a search of a dozen rows, the tally with its longest texts: every count in
// the hundred thousands, conditions of three lines and the combat warning.
inline cfm::DetailedCharacterFinderModule::ResultsPage* show_longest_tally(main::IntegratedMainWindow& window)
{
    auto* results = list_fit::finder_results(window);
    auto* finder = dynamic_cast<cfm::DetailedCharacterFinderModule*>(window.equipment);
    if (results == nullptr || finder == nullptr)
        return nullptr;
    finder->on_progress(123456, 123456);
    finder->on_stage_counts(Json{{"후보", 123456},
                                 {"기본정보", 120000},
                                 {"스펙", 98765},
                                 {"유니온", 87654},
                                 {"HEXA", 76543},
                                 {"장비", 54321},
                                 {"최종", 12345},
                                 {"_data_refetches", 4321},
                                 {"_data_recovered", 4000},
                                 {"_data_unavailable", 321}});
    QString conditions = QStringLiteral("적용 조건 · ");
    for (int i = 0; i < 12; ++i)
        conditions += QStringLiteral("레벨 260~300 · 직업 히어로, 팔라딘, 다크나이트 · 월드 스카니아, 베라 · ");
    finder->set_applied_conditions(conditions, conditions);
    results->result_combat_warning->show();
    return results;
}

// The results at each size the window takes (as it opens, and its smallest), on the list and on the
// statistics, with the tally folded and open, after each end: every text of the notice and the tally
// is read whole by scrolling the page alone, and the page shows no scroll bar but its own and its
// lists'. Folded, the notice is in sight with the page at its top, as the search ends.
inline void expect_notice_and_tally_whole(main::IntegratedMainWindow& window)
{
    auto* results = show_longest_tally(window);
    ASSERT_NE(results, nullptr);
    auto& r = *results;
    auto* finder = dynamic_cast<cfm::DetailedCharacterFinderModule*>(window.equipment);
    const QWidget* page = finder->page_widget(QStringLiteral("results"));
    const QRect area = window.screen()->availableGeometry();
    const QRect opening = window.geometry();
    const QRect smallest(area.topLeft(), window.minimumSize().boundedTo(area.size()));

    struct End
    {
        const char* name;
        Json state;
    };
    const int rows = r.table->rowCount();
    for (const End& end : {End{"unconfirmed", unconfirmed_end(rows)}, End{"restored", restored_end(rows)},
                           End{"retried", retried_end(rows)}}) {
        // As a search starts the notice goes, and comes back with the end.
        r.result_view->notice->hide();
        r.result_info_button->setChecked(false);
        r.result_tabs->setCurrentIndex(0);
        fit::settle();
        finder->on_done(end.state);
        ASSERT_TRUE(process_events_until([&] { return r.result_view->notice->isVisible(); })) << end.name;
        for (const QRect& placed : {opening, smallest}) {
            window.setGeometry(placed);
            process_events_until([&] { return window.geometry() == placed; }, 3000);
            for (const int tab : {0, 1}) {
                for (const bool opened : {false, true}) {
                    r.result_tabs->setCurrentIndex(tab);
                    r.result_info_button->setChecked(opened);
                    fit::settle();
                    scroll_page_to_top(r);
                    const std::string where = std::string(end.name) + (tab == 0 ? ", list" : ", statistics") +
                                              (opened ? ", tally open" : ", tally folded") + ", window " +
                                              rect_text(window.geometry());
                    SCOPED_TRACE(where);
                    if (!opened) {
                        QLabel* notice = r.result_view->notice;
                        const bool in_sight = whole_text::strips_around(notice, nullptr).empty() &&
                                              (QRegion(notice->rect()) - drawn_region(notice)).isEmpty();
                        EXPECT_TRUE(in_sight) << "the notice is out of sight as the page opens: " << measured(notice);
                    }
                    const std::vector<std::string> bars = list_fit::shown_bars_outside_lists(page);
                    EXPECT_LE(bars.size(), 1u) << "scroll bars beside the page's own: " << whole_text::joined(bars);
                    const std::vector<std::string> nested = whole_text::nested_strips(page, whole_text::Lists::Skip);
                    EXPECT_TRUE(nested.empty()) << whole_text::joined(nested);
                    for (QLabel* text : head_texts(r)) {
                        if (!text->isVisible() || text->text().isEmpty())
                            continue;
                        const std::vector<std::string> faults = unread_by_the_page(text);
                        if (!faults.empty())
                            std::printf("%s: %s\n", where.c_str(), measured(text).c_str());
                        EXPECT_TRUE(faults.empty()) << measured(text) << ": " << whole_text::joined(faults);
                    }
                }
            }
        }
        window.setGeometry(opening);
        process_events_until([&] { return window.geometry() == opening; }, 3000);
    }
}

} // namespace kelvarn::testing::notice_fit
