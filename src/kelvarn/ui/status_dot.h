#pragma once
// The status line of a tool page's footer and the dot beside it ("statusDot"): the dot takes the
// theme's failure colour while the line tells of a failure, the warning colour while it tells of a
// search that ended unfinished, a quiet colour while a wait holds every request back, and its plain
// colour again with the next line. GUI thread only.

#include <QString>

class QLabel;

namespace kelvarn::ui::status_dot {

// The dot's dynamic property the page style sheets colour by.
inline constexpr const char* FAILED_PROPERTY = "failed";
inline constexpr const char* UNFINISHED_PROPERTY = "unfinished";
inline constexpr const char* WAITING_PROPERTY = "waiting";

enum class Shown
{
    Plain,
    Failure,
    Unfinished, // ended, but not everything was looked at
    Waiting,    // running, but nothing can go out until a wait is over
};

// Puts `text` on the status line and shows the dot among its siblings as `shown` says.
void set(QLabel* status_label, const QString& text, Shown shown = Shown::Plain);

// A running search's line: the countdown of a wait that holds every request (`waiting`) or its own.
inline void set_running(QLabel* status_label, const QString& text, bool waiting)
{
    set(status_label, text, waiting ? Shown::Waiting : Shown::Plain);
}

} // namespace kelvarn::ui::status_dot
