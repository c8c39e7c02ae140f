/*
 * Drives UnifiedCalendarWidget through its setters and through button clicks, then checks the page
 * shown, the selection, the day grid, the styles and the signals. Signals records what the widget
 * emits, RenderCounter counts grid rebuilds, and cell together with look_of turns a date into the
 * colours its button carries. Both recorders are attached after the starting state is set, so the
 * expected counts cover only the calls that follow. The fixture makes sure a Qt application exists
 * and flushes deferred deletions after each test.
 */
#include "kelvarn/shared/calendar/calendar.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace {

using kelvarn::shared::calendar::UnifiedCalendarWidget;
namespace clock = kelvarn::clock;

// Counts renders: each one starts by adding the first button to an emptied grid.
class RenderCounter : public QObject
{
public:
    explicit RenderCounter(UnifiedCalendarWidget& calendar) : calendar_(calendar)
    {
        // Qt sends ChildAdded to the parent of the new child, so the filter sits on days_host,
        // which holds the buttons, and not on the calendar.
        calendar.days_host->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The event arrives while the button is being parented, before its layout item exists. The
        // first button of a render therefore sees a count of 0 and the later ones see more, so a
        // page of 28 buttons adds 1 to renders, not 28.
        if (event->type() == QEvent::ChildAdded && calendar_.days_grid->count() == 0)
            ++renders;
        // False lets the host go on to handle the event itself; the counter only watches.
        return false;
    }
    int renders = 0;

private:
    UnifiedCalendarWidget& calendar_;
};

// Keeps both signals in order of arrival. The lambdas capture this, and the connections have no
// receiver object that would end them, so an instance must stay where it was built, uncopied, for
// as long as the calendar may still emit.
struct Signals
{
    explicit Signals(UnifiedCalendarWidget& calendar)
    {
        QObject::connect(&calendar, &UnifiedCalendarWidget::clicked, [this](QDate d) { clicked.push_back(d); });
        QObject::connect(&calendar, &UnifiedCalendarWidget::currentPageChanged, [this](int y, int m) {
            pages.push_back({y, m});
        });
    }
    std::vector<QDate> clicked;
    std::vector<std::pair<int, int>> pages;
};

// The text colour, background and border colour of a day button's own rule.
struct Look
{
    QString text, background, border;
    bool operator==(const Look&) const = default;
};

// The pattern is anchored at the start, so it reads the plain QPushButton rule and not the
// :disabled rule of the same sheet. A sheet that starts differently gives an empty Look, which
// equals none of the looks named in the tests.
Look look_of(const QPushButton* button)
{
    static const QRegularExpression rule(QStringLiteral("^QPushButton\\{color:([^;]+);background:([^;]+);"
                                                        "border:1px solid ([^;]+);"));
    const auto m = rule.match(button->styleSheet());
    return m.hasMatch() ? Look{m.captured(1), m.captured(2), m.captured(3)} : Look{};
}

// Matches on the ISO date kept in the calendarDate property, since the button text (the day
// number) can occur twice on a page. Returns null when the date has no cell there. Look the cell
// up again after a render, which replaces the buttons.
QPushButton* cell(const UnifiedCalendarWidget& calendar, const QDate& day)
{
    for (QPushButton* button : calendar.day_buttons())
        if (button->property("calendarDate").toString() == day.toString(QStringLiteral("yyyy-MM-dd")))
            return button;
    return nullptr;
}

class CalendarTest : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
    // Buttons dropped by a render have no parent, so destroying the calendar does not free them,
    // and no event loop runs between tests to do it. Sending the DeferredDelete events here frees
    // them.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Pages hold whole weeks from Sunday. May 2026 starts on a Friday, so 5 days of April lead in and
// 5 + 31 = 36 days need 6 weeks, or 42 buttons. February 2026 starts on a Sunday and fits exactly
// into 4 weeks, or 28.
TEST_F(CalendarTest, MonthGridHasTheWeeksOfItsMonth)
{
    struct Case
    {
        int year, month, buttons, height;
        const char* first;
    };
    // Each further week adds 32 to the height: 203, 235, 267. The 1900 row starts on a day before
    // the default minimum date, which still gets a button.
    const Case cases[] = {
        {2026, 2, 28, 203, "2026-02-01"}, {2026, 1, 35, 235, "2025-12-28"},  {2026, 5, 42, 267, "2026-04-26"},
        {2026, 8, 42, 267, "2026-07-26"}, {2025, 11, 42, 267, "2025-10-26"}, {2026, 4, 35, 235, "2026-03-29"},
        {1900, 1, 35, 235, "1899-12-31"},
    };
    UnifiedCalendarWidget calendar;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
        calendar.setCurrentPage(c.year, c.month);
        const auto& buttons = calendar.day_buttons();
        // Asserted rather than expected, because front() and the loop below rely on the buttons
        // being there.
        ASSERT_EQ(buttons.size(), c.buttons);
        EXPECT_EQ(calendar.days_grid->count(), c.buttons);
        EXPECT_EQ(calendar.height(), c.height);
        EXPECT_EQ(calendar.width(), 282);
        EXPECT_EQ(buttons.front()->property("calendarDate").toString(), QLatin1String(c.first));
        for (int i = 0; i < buttons.size(); ++i) {
            const QDate day = QDate::fromString(buttons[i]->property("calendarDate").toString(), "yyyy-MM-dd");
            // The -1 start values make a button that is not in the grid fail the row check. Both
            // spans go into one variable because neither is checked.
            int row = -1, column = -1, span = 0;
            calendar.days_grid->getItemPosition(calendar.days_grid->indexOf(buttons[i]), &row, &column, &span, &span);
            EXPECT_EQ(row, i / 7);
            EXPECT_EQ(column, i % 7);
            // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 puts Sunday in column 0 and
            // Saturday in column 6.
            EXPECT_EQ(day.dayOfWeek() % 7, column);
            EXPECT_EQ(buttons[i]->text(), QString::number(day.day()));
            EXPECT_EQ(buttons[i]->size(), QSize(36, 30));
        }
    }
    calendar.setCurrentPage(2026, 2);
    EXPECT_EQ(calendar.month_label->text(), QStringLiteral("2026년 2월"));
    calendar.setCurrentPage(2025, 11);
    EXPECT_EQ(calendar.month_label->text(), QStringLiteral("2025년 11월"));
}

TEST_F(CalendarTest, ChromeIsBuiltOfChildWidgets)
{
    UnifiedCalendarWidget calendar;
    EXPECT_EQ(calendar.objectName(), QLatin1String("customCalendar"));
    EXPECT_EQ(calendar.prev_btn->text(), QStringLiteral("‹"));
    EXPECT_EQ(calendar.next_btn->text(), QStringLiteral("›"));
    EXPECT_EQ(calendar.prev_btn->size(), QSize(32, 30));
    EXPECT_EQ(calendar.next_btn->size(), QSize(32, 30));
    EXPECT_EQ(calendar.month_label->minimumWidth(), 122);
    EXPECT_EQ(calendar.month_label->height(), 30);
    EXPECT_EQ(calendar.layout()->contentsMargins(), QMargins(7, 6, 7, 7));
    QStringList weekdays;
    // The search also finds the month label, which has its own size and style, so it is skipped
    // and the weekday headings remain.
    for (QLabel* label : calendar.findChildren<QLabel*>()) {
        if (label == calendar.month_label)
            continue;
        EXPECT_EQ(label->size(), QSize(36, 24));
        EXPECT_EQ(label->styleSheet(), QStringLiteral("color:%1;font-weight:700;")
                                           .arg(label->text() == QStringLiteral("일") ? "#FF5C70" : "#EAF3FF"));
        weekdays << label->text();
    }
    // The labels are joined in the order they are found, so this checks their number, their texts
    // and the Sunday start at once.
    EXPECT_EQ(weekdays.join(""), QStringLiteral("일월화수목금토"));
    EXPECT_TRUE(calendar.styleSheet().contains(QLatin1String("#customCalendar{background:#08182B;")));
}

// Several conditions can hold for one cell, and the dates are picked to show which wins: a
// neighbouring month or a day out of range hides the Sunday red, and selection overrides both
// Sunday and neighbouring month.
TEST_F(CalendarTest, CellsAreColouredByRangeMonthAndSelection)
{
    UnifiedCalendarWidget calendar;
    calendar.setMaximumDate(QDate(2026, 1, 20));
    calendar.setSelectedDate(QDate(2026, 1, 18)); // a Sunday
    const Look plain_dim{"#52677F", "transparent", "transparent"};
    const Look sunday{"#FF5C70", "transparent", "transparent"};
    const Look out{"#3E5065", "transparent", "transparent"};
    const Look text{"#EAF3FF", "transparent", "transparent"};
    const Look selected{"#FFFFFF", "#5262E6", "#7886FF"};
    EXPECT_EQ(look_of(cell(calendar, QDate(2025, 12, 28))), plain_dim); // neighbouring-month Sunday
    EXPECT_EQ(look_of(cell(calendar, QDate(2025, 12, 31))), plain_dim);
    EXPECT_EQ(look_of(cell(calendar, QDate(2026, 1, 4))), sunday);
    EXPECT_EQ(look_of(cell(calendar, QDate(2026, 1, 5))), text);
    EXPECT_EQ(look_of(cell(calendar, QDate(2026, 1, 18))), selected);
    EXPECT_EQ(look_of(cell(calendar, QDate(2026, 1, 20))), text); // the maximum itself
    EXPECT_TRUE(cell(calendar, QDate(2026, 1, 20))->isEnabled());
    EXPECT_EQ(look_of(cell(calendar, QDate(2026, 1, 25))), out); // a Sunday past the maximum
    EXPECT_TRUE(cell(calendar, QDate(2026, 1, 21))
                    ->styleSheet()
                    .contains(QLatin1String(
                        "QPushButton:disabled{color:#3E5065;background:transparent;border:1px solid transparent;}")));

    // A day past the maximum is disabled and has no handler, even when forced on.
    Signals seen(calendar);
    QPushButton* beyond = cell(calendar, QDate(2026, 1, 21));
    EXPECT_FALSE(beyond->isEnabled());
    EXPECT_EQ(look_of(beyond), out);
    // click() does nothing on a disabled button, so without this line the checks below would pass
    // even if a handler were connected.
    beyond->setEnabled(true);
    beyond->click();
    EXPECT_TRUE(seen.clicked.empty());
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 1, 18));

    // Selected among the neighbouring-month cells.
    calendar.setMaximumDate(QDate(2999, 12, 31));
    calendar.setSelectedDate(QDate(2025, 12, 28));
    // Selecting 28 December moved the page to December 2025. January has to be shown again for
    // that date to appear as a leading cell of another month.
    calendar.setCurrentPage(2026, 1);
    EXPECT_EQ(look_of(cell(calendar, QDate(2025, 12, 28))), selected);
    for (QPushButton* button : calendar.day_buttons()) {
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

// An arrow is enabled only while the page it leads to still meets the allowed range; at January
// 1900 and December 2999 one side has nowhere to go.
TEST_F(CalendarTest, DefaultBoundsStopTheArrowsAtBothEnds)
{
    UnifiedCalendarWidget calendar;
    EXPECT_EQ(calendar.minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(calendar.maximumDate(), QDate(2999, 12, 31));
    calendar.setCurrentPage(1900, 1);
    EXPECT_FALSE(calendar.prev_btn->isEnabled());
    EXPECT_TRUE(calendar.next_btn->isEnabled());
    calendar.setCurrentPage(2999, 12);
    EXPECT_TRUE(calendar.prev_btn->isEnabled());
    EXPECT_FALSE(calendar.next_btn->isEnabled());
    calendar.setCurrentPage(2026, 1);
    EXPECT_TRUE(calendar.prev_btn->isEnabled());
    EXPECT_TRUE(calendar.next_btn->isEnabled());
}

TEST_F(CalendarTest, ArrowsTurnThePageAcrossTheYearAndEmit)
{
    UnifiedCalendarWidget calendar;
    calendar.setCurrentPage(2026, 1);
    Signals seen(calendar);
    RenderCounter counter(calendar);
    calendar.prev_btn->click();
    EXPECT_EQ(calendar.yearShown(), 2025);
    EXPECT_EQ(calendar.monthShown(), 12);
    calendar.next_btn->click();
    calendar.next_btn->click();
    // Three clicks from January 2026 go back over the year boundary and forward again, with one
    // signal and one render for each.
    EXPECT_EQ(seen.pages, (std::vector<std::pair<int, int>>{{2025, 12}, {2026, 1}, {2026, 2}}));
    EXPECT_EQ(counter.renders, 3);
    EXPECT_EQ(calendar.height(), 203);
}

// A selection outside the range is moved to the nearer bound, and the page follows it. No signal
// is emitted, as both are kept for user clicks and page turns.
TEST_F(CalendarTest, SelectionBeforeTheMinimumSelectsTheMinimumSilently)
{
    UnifiedCalendarWidget calendar;
    calendar.setMinimumDate(QDate(2024, 3, 10));
    calendar.setSelectedDate(QDate(2026, 5, 1));
    Signals seen(calendar);
    RenderCounter counter(calendar);
    calendar.setSelectedDate(QDate(2023, 1, 1));
    EXPECT_EQ(calendar.selectedDate(), QDate(2024, 3, 10));
    EXPECT_EQ(calendar.yearShown(), 2024);
    EXPECT_EQ(calendar.monthShown(), 3);
    // Clamping the date and turning the page are a single render, not one for each step.
    EXPECT_EQ(counter.renders, 1);
    calendar.setMaximumDate(QDate(2026, 3, 8));
    calendar.setSelectedDate(QDate(2027, 1, 1));
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 3, 8));
    EXPECT_EQ(calendar.monthShown(), 3);
    calendar.setSelectedDate(QDate(2024, 3, 10)); // a bound itself stays
    EXPECT_EQ(calendar.selectedDate(), QDate(2024, 3, 10));
    EXPECT_TRUE(seen.clicked.empty());
    EXPECT_TRUE(seen.pages.empty());
}

// Covers months 13 and 0, year 0, a null date, the impossible 30 February, and a choice one day
// before the minimum. The grid and navigation bar setters are accepted but cause no render.
TEST_F(CalendarTest, RefusedCallsChangeAndRenderNothing)
{
    UnifiedCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 2, 10));
    Signals seen(calendar);
    RenderCounter counter(calendar);
    calendar.setCurrentPage(2026, 13);
    calendar.setCurrentPage(2026, 0);
    calendar.setCurrentPage(0, 5);
    calendar.setSelectedDate(QDate());
    calendar.setMinimumDate(QDate());
    calendar.setMaximumDate(QDate(2026, 2, 30));
    calendar._choose(QDate(1899, 12, 31));
    calendar.setGridVisible(false);
    calendar.setGridVisible();
    calendar.setNavigationBarVisible(true, 3, "x");
    EXPECT_EQ(counter.renders, 0);
    EXPECT_TRUE(seen.pages.empty());
    EXPECT_TRUE(seen.clicked.empty());
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 2, 10));
    EXPECT_EQ(calendar.minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(calendar.maximumDate(), QDate(2999, 12, 31));
    EXPECT_EQ(calendar.monthShown(), 2);
    EXPECT_EQ(calendar.day_buttons().size(), 28);
}

TEST_F(CalendarTest, EachOperationThatTakesEffectRendersOnce)
{
    UnifiedCalendarWidget calendar;
    calendar.setCurrentPage(2026, 2);
    Signals seen(calendar);
    RenderCounter counter(calendar);
    calendar.setCurrentPage(2026, 2); // the shown page again
    EXPECT_EQ(counter.renders, 1);
    // Asking for the page already shown is not skipped: it renders and emits again.
    EXPECT_EQ(seen.pages, (std::vector<std::pair<int, int>>{{2026, 2}}));
    calendar.updateCells();
    calendar.setMinimumDate(QDate(2020, 1, 1));
    calendar.setMaximumDate(QDate(2030, 1, 1));
    EXPECT_EQ(counter.renders, 4);
    calendar.setSelectedDate(QDate(2027, 7, 7));
    calendar.setCurrentPage(2026, 2);
    calendar.showSelectedDate();
    EXPECT_EQ(calendar.monthShown(), 7);
    EXPECT_EQ(calendar.yearShown(), 2027);
    EXPECT_EQ(counter.renders, 7);
    // Only the two setCurrentPage calls emit. showSelectedDate turns the page from February 2026
    // to July 2027 without a signal.
    EXPECT_EQ(seen.pages.size(), 2u);
    EXPECT_TRUE(seen.clicked.empty());
}

TEST_F(CalendarTest, ClickingANeighbouringDayTurnsThePageWithoutAPageSignal)
{
    UnifiedCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 4, 15));
    Signals seen(calendar);
    // April 2026 fills 35 cells from 29 March to 2 May, so 1 May is a trailing cell of the April
    // page.
    QPushButton* next_month = cell(calendar, QDate(2026, 5, 1));
    ASSERT_NE(next_month, nullptr);
    // Counts runs of the slot, since its expectations would go unnoticed if it were not called.
    int slot_reads = 0;
    QObject::connect(&calendar, &UnifiedCalendarWidget::clicked, [&] {
        // The page is redrawn before the signal.
        EXPECT_EQ(calendar.monthShown(), 5);
        // May needs 42 cells where April had 35, so the slot is seeing the new grid.
        EXPECT_EQ(calendar.day_buttons().size(), 42);
        ++slot_reads;
    });
    next_month->click();
    EXPECT_EQ(seen.clicked, std::vector<QDate>{QDate(2026, 5, 1)});
    EXPECT_TRUE(seen.pages.empty());
    EXPECT_EQ(slot_reads, 1);
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 5, 1));
    // The clicked button left the grid at once and waits for the event loop to delete it.
    EXPECT_FALSE(calendar.day_buttons().contains(next_month));
    // The pointer can still be read because deletion is deferred. Deleting the button during the
    // render would destroy it inside its own click.
    EXPECT_EQ(next_month->parent(), nullptr);
    EXPECT_TRUE(next_month->isHidden());

    cell(calendar, QDate(2026, 5, 1))->click(); // the selected day again
    EXPECT_EQ(seen.clicked.size(), 2u);
}

// A page is reachable when at least one of its days lies in the range, so 31 January and 1 April
// each keep a whole month open.
TEST_F(CalendarTest, BoundsOnTheEdgesOfAMonthKeepThatMonthReachable)
{
    UnifiedCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 2, 10));
    calendar.setMinimumDate(QDate(2026, 1, 31));
    calendar.setMaximumDate(QDate(2026, 4, 1));
    Signals seen(calendar);
    calendar.setCurrentPage(2026, 1);
    calendar.setCurrentPage(2025, 12); // refused
    EXPECT_EQ(calendar.monthShown(), 1);
    EXPECT_FALSE(calendar.prev_btn->isEnabled());
    // begin and end come from separate calls, so day_buttons() must refer to the same list both
    // times.
    EXPECT_EQ(std::count_if(calendar.day_buttons().begin(), calendar.day_buttons().end(),
                            [](QPushButton* b) { return b->isEnabled(); }),
              1); // 31 January only
    calendar.setCurrentPage(2026, 4);
    calendar.setCurrentPage(2026, 5); // refused
    EXPECT_EQ(calendar.monthShown(), 4);
    EXPECT_FALSE(calendar.next_btn->isEnabled());
    EXPECT_TRUE(calendar.prev_btn->isEnabled());
    EXPECT_EQ(seen.pages, (std::vector<std::pair<int, int>>{{2026, 1}, {2026, 4}}));
}

// A bound setter moves the selection only if it falls outside the new range, and the page only if
// no day of its month remains inside. The two are judged separately.
TEST_F(CalendarTest, BoundSettersMoveSelectionAndClampThePageSilently)
{
    UnifiedCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 2, 10));
    Signals seen(calendar);
    calendar.setMinimumDate(QDate(2026, 2, 20));
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 2, 20));
    EXPECT_EQ(calendar.monthShown(), 2); // the page still meets the range
    calendar.setMinimumDate(QDate(2026, 5, 3));
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 5, 3));
    EXPECT_EQ(calendar.monthShown(), 5);
    calendar.setCurrentPage(2026, 9);
    calendar.setMaximumDate(QDate(2026, 6, 30));
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 5, 3));
    EXPECT_EQ(calendar.monthShown(), 6); // the page of the maximum, not of the selection
    // The one signal comes from setCurrentPage(2026, 9); the moves made by the bound setters emit
    // nothing.
    EXPECT_EQ(seen.pages.size(), 1u);
}

// With crossed bounds no date satisfies both, so no day or arrow is enabled, but the setters
// neither refuse the value nor swap the two.
TEST_F(CalendarTest, MinimumAfterTheMaximumIsAcceptedAndEnablesNothing)
{
    UnifiedCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 3, 15));
    calendar.setMaximumDate(QDate(2026, 3, 20));
    calendar.setMinimumDate(QDate(2026, 4, 10));
    EXPECT_EQ(calendar.minimumDate(), QDate(2026, 4, 10));
    EXPECT_EQ(calendar.maximumDate(), QDate(2026, 3, 20));
    EXPECT_EQ(calendar.monthShown(), 4);
    for (QPushButton* button : calendar.day_buttons())
        EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(calendar.prev_btn->isEnabled());
    EXPECT_FALSE(calendar.next_btn->isEnabled());
    calendar.setSelectedDate(QDate(2026, 1, 1));
    // The minimum is tested first and ends the clamping: 1 January becomes 10 April although that
    // is past the maximum. 15 April passes the minimum and drops to 20 March, which is not raised
    // again.
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 4, 10));
    calendar.setSelectedDate(QDate(2026, 4, 15));
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 3, 20));
}

TEST_F(CalendarTest, StartsOnTodayOfTheLocalClock)
{
    // 2026-03-09 16:00 UTC is already 10 March at UTC+9.
    const std::optional<std::string> saved = kelvarn::testing::get_env("TZ");
    // POSIX zone strings count westward, so KST-9 is nine hours ahead of UTC and 16:00 becomes
    // 01:00 the next day.
    kelvarn::testing::set_time_zone("KST-9");
    {
        // The fake clock must be in place before the calendar is built, because the constructor
        // picks today. The inner scope ends both before the zone is put back.
        clock::ScopedSource fake(std::make_shared<clock::FakeSource>(
            clock::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 9} + std::chrono::hours{16}}));
        UnifiedCalendarWidget calendar;
        EXPECT_EQ(calendar.selectedDate(), QDate(2026, 3, 10));
        EXPECT_EQ(calendar.yearShown(), 2026);
        EXPECT_EQ(calendar.monthShown(), 3);
        EXPECT_EQ(look_of(cell(calendar, QDate(2026, 3, 10))).background, QLatin1String("#5262E6"));
    }
    // The checks above are expectations, not assertions, so a failed one does not return early and
    // leave the changed zone to later tests.
    kelvarn::testing::set_time_zone(saved);
}

// A deferred calendar keeps everything but its day buttons current while hidden, and builds them as
// soon as it is shown or its grid is read; in sight it draws at once.
TEST_F(CalendarTest, DeferredGridIsBuiltWhenShownOrRead)
{
    UnifiedCalendarWidget calendar(nullptr, true);
    calendar.setSelectedDate(QDate(2026, 2, 10));
    // Counting the layout items directly does not trigger the build, unlike day_buttons(), so the
    // empty grid can be observed.
    EXPECT_EQ(calendar.days_grid->count(), 0);
    EXPECT_EQ(calendar.month_label->text(), QStringLiteral("2026년 2월"));
    EXPECT_EQ(calendar.height(), 203);
    calendar.show();
    EXPECT_EQ(calendar.days_grid->count(), 28);
    EXPECT_EQ(look_of(cell(calendar, QDate(2026, 2, 10))).background, QLatin1String(UnifiedCalendarWidget::SELECT_BG));
    RenderCounter counter(calendar);
    calendar.setSelectedDate(QDate(2026, 5, 14));
    EXPECT_EQ(counter.renders, 1);
    EXPECT_EQ(calendar.days_grid->count(), 42);

    calendar.hide();
    calendar.setSelectedDate(QDate(2026, 1, 5));
    calendar.setMaximumDate(QDate(2026, 1, 20));
    EXPECT_EQ(counter.renders, 1);
    EXPECT_EQ(calendar.height(), 235);
    EXPECT_FALSE(calendar.next_btn->isEnabled());
    // This read builds the grid. The selection and the maximum both changed while hidden, yet they
    // cost one render together, and the result reflects both.
    ASSERT_EQ(calendar.day_buttons().size(), 35);
    EXPECT_EQ(counter.renders, 2);
    EXPECT_FALSE(cell(calendar, QDate(2026, 1, 21))->isEnabled());
    EXPECT_EQ(look_of(cell(calendar, QDate(2026, 1, 5))).background, QLatin1String(UnifiedCalendarWidget::SELECT_BG));
    calendar.show();
    EXPECT_EQ(counter.renders, 2); // already current
}

} // namespace
