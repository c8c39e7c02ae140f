#pragma once
// The search forms of the main window's tools at the size the window opens with: no field sits in a
// strip of the form that scrolls inside the page, and every field the keyboard reaches, from the page
// tab on, is drawn whole where the player looks. Shared by the offscreen test of scaled screens and the
// Windows test at 150 % and 200 % display scaling.

#include <cstdio>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "kelvarn/ui/common_shell/integrated_title_bar.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "support/qt_events.h"
#include "ui/fit_support.h"

namespace kelvarn::testing::form_fit {

using fit::rect_text;
using fit::settle;

inline QRect global_rect(const QWidget* w)
{
    return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

// The areas around `w` that scroll it: each with its vertical bar shown.
inline std::vector<const QAbstractScrollArea*> scrolling_around(const QWidget* w)
{
    std::vector<const QAbstractScrollArea*> out;
    for (const QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up);
            area != nullptr && area->verticalScrollBar()->isVisible())
            out.push_back(area);
    return out;
}

// Where `w` is cut, or empty when it is drawn whole: inside the viewport of every area around it, its
// window and the screen's work area, and not covered by a sibling.
inline std::string cut(const QWidget* w)
{
    if (!w->isVisible())
        return "hidden";
    const QRect box = global_rect(w);
    for (const QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up);
            area != nullptr && !global_rect(area->viewport()).contains(box))
            return "outside the view " + rect_text(global_rect(area->viewport()));
    if (!w->window()->geometry().contains(box))
        return "outside the window " + rect_text(w->window()->geometry());
    if (!w->screen()->availableGeometry().contains(box))
        return "outside the work area " + rect_text(w->screen()->availableGeometry());
    if (!(QRegion(w->rect()) - w->visibleRegion()).isEmpty())
        return "partly covered";
    return {};
}

inline void press_tab()
{
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    send_key(focused, Qt::Key_Tab);
    settle();
}

// The form widget of the tool page shown now: the widget the keyboard rules mark as a search form.
inline QWidget* shown_form(QWidget* tool)
{
    for (QWidget* w : tool->findChildren<QWidget*>())
        if (w->property("searchForm").toBool() && w->isVisible())
            return w;
    return nullptr;
}

// Opens each tool at the window's own size, as the player opens it from the home view, scrolls its page
// down as to the results, and walks its form with Tab from the page tab: each field the focus reaches
// is drawn whole, and none sits in a second scrolling area.
inline void expect_forms_whole(main::IntegratedMainWindow& window)
{
    struct Tool
    {
        const char* action;
        const char* name;
    };
    for (const Tool& tool :
         {Tool{"open_equipment", "equipment"}, Tool{"open_union", "union"}, Tool{"open_coordi", "coordi"}}) {
        SCOPED_TRACE(tool.name);
        window.switch_app(QStringLiteral("home"));
        settle();
        window._home_action(QString::fromLatin1(tool.action));
        QWidget* page = window._module();
        ASSERT_NE(page, nullptr);
        QWidget* form = nullptr;
        ASSERT_TRUE(process_events_until([&] { return (form = shown_form(page)) != nullptr; }, 5000));
        // The page's own fits run from the event loop: once the window stands at its size.
        const QRect placed = window.geometry();
        process_events_until([&] { return window.geometry() == placed && window.isActiveWindow(); }, 3000);
        settle();
        std::printf("%s: window %s\n", tool.name, rect_text(window.geometry()).c_str());
        // Scrolled down as the player does to see the results, then back with the page tab and Tab.
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
            if (area->isVisible())
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle();
        // A loaded desktop may take the focus away again while the window settles: asked until it holds.
        QWidget* tab = window.titlebar->nav[0];
        process_events_until(
            [&] {
                if (QApplication::focusWidget() == tab)
                    return true;
                QApplication::setActiveWindow(&window);
                tab->setFocus(Qt::TabFocusReason);
                return false;
            },
            5000);
        ASSERT_EQ(QApplication::focusWidget(), tab) << "the page tab never took the focus";
        ASSERT_NO_FATAL_FAILURE(press_tab());
        int visited = 0;
        while (QApplication::focusWidget() != nullptr && form->isAncestorOf(QApplication::focusWidget()) &&
               visited < 200) {
            QWidget* field = QApplication::focusWidget();
            // The box the player sees: a spin or combo box for its inner line edit.
            QWidget* box = field;
            if (QWidget* up = field->parentWidget(); up != nullptr && (qobject_cast<QAbstractSpinBox*>(up) != nullptr ||
                                                                       qobject_cast<QComboBox*>(up) != nullptr))
                box = up;
            const std::string name = std::string(box->metaObject()->className()) + " #" + std::to_string(visited) +
                                     " at " + rect_text(global_rect(box));
            process_events_until([&] { return cut(box).empty(); }, 500);
            EXPECT_EQ(cut(box), "") << name;
            EXPECT_LE(scrolling_around(box).size(), 1U) << name << " scrolls inside a scrolling area";
            ++visited;
            ASSERT_NO_FATAL_FAILURE(press_tab());
        }
        EXPECT_GT(visited, 1) << "Tab from the page tab did not run through the form";
        std::printf("%s: %d fields\n", tool.name, visited);
    }
}

// Opens the equipment tool's form and, with its page scrolled to the end, opens each closed section
// shown there by a click on its head: the page brings the opened section into view, whole, or from its
// head down when it is taller than the view.
inline void expect_opened_sections_in_view(main::IntegratedMainWindow& window)
{
    window.switch_app(QStringLiteral("home"));
    settle();
    window._home_action(QStringLiteral("open_equipment"));
    QWidget* page = window._module();
    ASSERT_NE(page, nullptr);
    QWidget* form = nullptr;
    ASSERT_TRUE(process_events_until([&] { return (form = shown_form(page)) != nullptr; }, 5000));
    settle();
    const auto scroll_to_end = [&] {
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
            if (area->isVisible())
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle();
    };
    int opened = 0;
    for (QToolButton* toggle : form->findChildren<QToolButton*>(QStringLiteral("detailCollapseButton"))) {
        if (!toggle->isVisible() || toggle->isChecked())
            continue;
        QWidget* box = toggle->parentWidget()->parentWidget(); // the section: its head holds the toggle
        const std::string name = toggle->text().toStdString();
        scroll_to_end();
        toggle->click();
        const auto shown = [&] {
            const std::vector<const QAbstractScrollArea*> areas = scrolling_around(box);
            if (cut(box).empty())
                return true;
            // Taller than the view: its head at the view's top.
            return !areas.empty() && box->height() > areas.front()->viewport()->height() &&
                   global_rect(box).top() == global_rect(areas.front()->viewport()).top();
        };
        EXPECT_TRUE(process_events_until(shown, 3000))
            << name << " opened at " << rect_text(global_rect(box)) << ": " << cut(box);
        toggle->click();
        settle();
        ++opened;
    }
    EXPECT_GE(opened, 2) << "the form shows too few closed sections";
}

} // namespace kelvarn::testing::form_fit
