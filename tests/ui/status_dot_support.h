#pragma once
// The colour a tool page's footer dot ("statusDot") is drawn in, the scene's colours to compare it
// with, and the check that the dot follows a failure in either scene.

#include <cstdlib>

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/ui/town/town.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::testing {

inline QColor status_dot_colour(QWidget* page)
{
    auto* dot = page->findChild<QLabel*>(QStringLiteral("statusDot"));
    if (dot == nullptr) {
        ADD_FAILURE() << "the page has no status dot";
        return {};
    }
    dot->ensurePolished();
    return dot->palette().color(QPalette::WindowText);
}

inline QColor failure_colour()
{
    return ui::town::colors().color("danger");
}

inline QColor plain_dot_colour()
{
    return ui::town::colors().color("success");
}

// A search that ended with candidates left unchecked.
inline QColor unfinished_dot_colour()
{
    return ui::town::colors().color("accent");
}

// A search that runs while a wait holds every request back.
inline QColor waiting_dot_colour()
{
    return ui::town::colors().color("muted");
}

// In the day and the night scene: the dot of the shown `page` starts plain, `fail()` makes the status
// line read the failure and the dot take the failure colour, and `go_on()` (a later status line) makes
// it plain again. With `shot` named and KELVARN_SCREENSHOT_DIR set, the failed `footer` is saved.
template <class Fail, class GoOn>
void expect_status_dot_follows_failure(QWidget* page, const QLabel* status, Fail fail, GoOn go_on,
                                       QWidget* footer = nullptr, const QString& shot = {})
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        scene::put(page, day);
        scene::settle();
        EXPECT_EQ(status_dot_colour(page), plain_dot_colour());
        fail();
        ASSERT_EQ(status->text(), QStringLiteral("오류가 발생했습니다."));
        EXPECT_EQ(status_dot_colour(page), failure_colour());
        if (footer != nullptr && !shot.isEmpty() && std::getenv("KELVARN_SCREENSHOT_DIR") != nullptr) {
            QRect where;
            const QImage shown = scene::window_image(footer, &where); // on its window's ground
            scene::shoot_image(shown.copy(where), shot, day);
        }
        go_on();
        EXPECT_EQ(status_dot_colour(page), plain_dot_colour());
    }
}

// In the day and the night scene: `finish(ending)` ends the search of the shown `page` with `ending`
// and waits until the page shows it. `unfinished` leaves three candidates unchecked: the status line
// says so and the dot takes the unfinished colour, told apart from the plain one; an ending with
// nothing left makes the dot plain again.
template <class Finish>
void expect_status_dot_tells_unfinished_ending(QWidget* page, const QLabel* status, const Json& unfinished,
                                               Finish finish)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        scene::put(page, day);
        ASSERT_NO_FATAL_FAILURE(finish(unfinished));
        ASSERT_TRUE(status->text().startsWith("조회 미완료 · 미확인 3명"));
        EXPECT_EQ(status_dot_colour(page), unfinished_dot_colour());
        EXPECT_NE(unfinished_dot_colour(), plain_dot_colour());
        ASSERT_NO_FATAL_FAILURE(finish(Json::object()));
        EXPECT_EQ(status_dot_colour(page), plain_dot_colour());
    }
}

// In the day and the night scene: `stop_ending()` ends the search of the shown `page` as stopped by
// the player with candidates left unchecked: the status line starts with `said` and the dot takes the
// unfinished colour; `finished()` ends one with nothing left and the dot is plain again.
template <class Stop, class Finish>
void expect_status_dot_tells_stopped_ending(QWidget* page, const QLabel* status, const QString& said, Stop stop_ending,
                                            Finish finished)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        scene::put(page, day);
        ASSERT_NO_FATAL_FAILURE(stop_ending());
        ASSERT_TRUE(status->text().startsWith(said)) << status->text().toStdString();
        EXPECT_EQ(status_dot_colour(page), unfinished_dot_colour());
        ASSERT_NO_FATAL_FAILURE(finished());
        EXPECT_EQ(status_dot_colour(page), plain_dot_colour());
    }
}

} // namespace kelvarn::testing
