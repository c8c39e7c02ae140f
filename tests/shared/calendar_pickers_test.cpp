/*
 * Drives the popup date picker and the ranking picker derived from it through real widgets: text
 * is typed with a Return key, menus are opened and closed, day buttons are clicked. The outcome is
 * read from the field, the calendar and the days collected from dateChanged. Several tests also
 * count how often the calendar's grid is rebuilt, since a closed popup puts that work off until it
 * opens or its buttons are read. Tests that depend on the current day install a fake clock before
 * they create a picker, because a picker works out its first day and range on construction.
 */
#include "kelvarn/shared/calendar/calendar.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace {

namespace cal = kelvarn::shared::calendar;
namespace clock = kelvarn::clock;
using cal::PopupDatePicker;
using cal::RankingDatePicker;

// Takes Korean wall time and returns the UTC instant the clock works in. With Korea nine hours
// ahead, kst(2026, 3, 10, 1, 59) is 16:59 UTC on 9 March, so the UTC day can differ from the day
// the pickers are expected to see.
clock::UtcTime kst(int year, unsigned month, unsigned day, int hour, int minute)
{
    using namespace std::chrono;
    return clock::UtcTime{sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} -
                          clock::KST_OFFSET};
}

// Every day the picker announces.
struct Emitted
{
    // Connects after the picker is built, so days set during construction are not recorded. The
    // lambda keeps a pointer to this object, which must therefore stay in place as long as the
    // picker can still emit; the tests declare it after the picker.
    explicit Emitted(PopupDatePicker& picker)
    {
        QObject::connect(&picker, &PopupDatePicker::dateChanged, [this](QDate d) { days.push_back(d); });
    }
    std::vector<QDate> days;
};

// Counts calendar renders: each one starts by adding the first button to an emptied grid.
class RenderCounter : public QObject
{
public:
    explicit RenderCounter(cal::UnifiedCalendarWidget* calendar) : calendar_(calendar)
    {
        // The day buttons become children of days_host, so that is the widget whose child events
        // tell of a render.
        calendar->days_host->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // ChildAdded arrives when a button gets its parent, before the layout has taken it in. The
        // first button of a render thus finds the grid at 0 and is counted; the following ones
        // find it filled. A page of 35 buttons adds one to renders, not 35.
        if (event->type() == QEvent::ChildAdded && calendar_->days_grid->count() == 0)
            ++renders;
        // The event is only observed; returning true would keep it from days_host.
        return false;
    }
    int renders = 0;

private:
    cal::UnifiedCalendarWidget* calendar_;
};

// Finds a button by the ISO day stored in its property, not by its caption, as a page can show the
// same day number for two months. Returns null when the day is not on the page shown, so a test
// that clicks the result must first bring up the right month.
QPushButton* cell(const cal::UnifiedCalendarWidget* calendar, const QDate& day)
{
    // day_buttons() brings a waiting grid up to date before returning it, even with the popup
    // closed. Tests that want to see the grid still waiting read days_grid->count() instead.
    for (QPushButton* button : calendar->day_buttons())
        if (button->property("calendarDate").toString() == day.toString(QStringLiteral("yyyy-MM-dd")))
            return button;
    return nullptr;
}

// Setting the field's text alone makes the picker neither check nor announce anything; the Return
// key does that. Callers can therefore set picker.edit directly to stand for typing that is not
// finished.
void type(PopupDatePicker& picker, const QString& text)
{
    picker.edit->setText(text);
    kelvarn::testing::send_key(picker.edit, Qt::Key_Return);
}

// Opens the menu as the button does and lets the zero-delay size sync run.
void open(PopupDatePicker& picker)
{
    // popup() returns at once, whereas exec() would block the test until the menu closed.
    picker.menu->popup(QPoint(100, 100));
    QCoreApplication::processEvents();
}

void close(PopupDatePicker& picker)
{
    picker.menu->hide();
    QCoreApplication::processEvents();
}

class PickerTest : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
    // deleteLater() only posts an event, and processEvents() called outside a running event loop
    // does not deliver it. Sending these events here destroys such objects before the next test
    // starts.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// ---- Popup date picker ----

TEST_F(PickerTest, PopupIsAFieldAButtonAndACalendarMenu)
{
    PopupDatePicker picker;
    EXPECT_EQ(picker.objectName(), QLatin1String("datePicker"));
    EXPECT_TRUE(picker.styleSheet().isEmpty());
    EXPECT_EQ(picker.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(picker.layout()->spacing(), 0);
    EXPECT_EQ(picker.edit->objectName(), QLatin1String("dateText"));
    EXPECT_EQ(picker.edit->placeholderText(), QLatin1String("YYYY-MM-DD"));
    EXPECT_EQ(picker.button->objectName(), QLatin1String("dateButton"));
    EXPECT_EQ(picker.button->width(), 38);
    EXPECT_EQ(picker.button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(picker.button->text(), QStringLiteral("▣"));
    EXPECT_TRUE(picker.button->icon().isNull());
    EXPECT_EQ(picker.button->menu(), picker.menu);
    EXPECT_EQ(picker.button->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(picker.menu->objectName(), QLatin1String("calendarMenu"));
    // Parents decide lifetime here: the picker deletes its menu, and the menu deletes the calendar
    // that the widget action placed in it.
    EXPECT_EQ(picker.menu->parent(), &picker);
    ASSERT_EQ(picker.menu->actions().size(), 1);
    auto* action = qobject_cast<QWidgetAction*>(picker.menu->actions().front());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->defaultWidget(), picker.calendar);
    EXPECT_EQ(picker.calendar->parentWidget(), picker.menu);

    // An icon takes the place of the "▣" glyph; the button never shows both.
    PopupDatePicker with_icon({.icon_path = KELVARN_SOURCE_DIR "/assets/village/leaf.png"});
    EXPECT_FALSE(with_icon.button->icon().isNull());
    EXPECT_EQ(with_icon.button->iconSize(), QSize(20, 20));
    EXPECT_TRUE(with_icon.button->text().isEmpty());
}

TEST_F(PickerTest, PopupStartsOnItsValueInsideTheRange)
{
    struct Case
    {
        cal::PickerOptions options;
        const char* shown;
    };
    // The value is trimmed before it is read. A missing or unreadable one gives way to the
    // maximum, which is 2999-12-31 when none is set, and a readable one outside the range moves to
    // the nearer bound: 2020-01-01 with a minimum of 2024-01-01 starts on 2024-01-01.
    const Case cases[] = {
        {{}, "2999-12-31"},
        {{.value = " 2026-02-03 "}, "2026-02-03"},
        {{.value = "abc", .maximum_qdate = QDate(2026, 5, 5)}, "2026-05-05"},
        {{.value = "2020-01-01", .minimum_qdate = QDate(2024, 1, 1)}, "2024-01-01"},
        {{.value = "2030-01-01", .maximum_qdate = QDate(2026, 5, 5)}, "2026-05-05"},
        {{"2026-04-01", QDate(2026, 5, 1), std::nullopt, {}}, "2026-05-01"}, // by position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        PopupDatePicker picker(c.options);
        EXPECT_EQ(picker.edit->text(), QLatin1String(c.shown));
        EXPECT_EQ(picker.calendar->selectedDate().toString("yyyy-MM-dd"), QLatin1String(c.shown));
        EXPECT_EQ(picker.date().toString("yyyy-MM-dd"), QLatin1String(c.shown));
    }
}

TEST_F(PickerTest, PopupReturnRepairsTypedText)
{
    PopupDatePicker picker({.value = "2026-01-15", .maximum_qdate = QDate(2026, 6, 30)});
    Emitted emitted(picker);
    // Slashes are not read by this picker, though the ranking picker takes them. The field goes
    // back to the last good day, and that day is emitted although it did not change.
    type(picker, "2026/02/03");
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-01-15"));
    type(picker, "2026-01-15"); // unchanged: emitted again
    type(picker, "2026-08-01");
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-06-30"));
    // One day for each Return: the restored day, the same day typed again, and 1 August clamped to
    // the end of June.
    EXPECT_EQ(emitted.days, (std::vector<QDate>{QDate(2026, 1, 15), QDate(2026, 1, 15), QDate(2026, 6, 30)}));

    picker.edit->setText("2026-09-09"); // still typing: read as typed, no range test yet
    EXPECT_EQ(picker.date(), QDate(2026, 9, 9));
}

TEST_F(PickerTest, PopupSetTextKeepsUnreadableText)
{
    PopupDatePicker picker({.value = "2026-01-15"});
    Emitted emitted(picker);
    // Unlike text confirmed with Return, text set from code is not repaired: the field keeps it
    // with its trailing blank, text() returns it trimmed, and date() falls back to the last day
    // that could be read.
    picker.setText("abc ");
    EXPECT_EQ(picker.edit->text(), QLatin1String("abc "));
    EXPECT_EQ(picker.text(), QLatin1String("abc"));
    EXPECT_EQ(picker.date(), QDate(2026, 1, 15));
    EXPECT_TRUE(emitted.days.empty());
    // Opening on such text shows the last good day and leaves the field alone.
    open(picker);
    EXPECT_EQ(picker.calendar->selectedDate(), QDate(2026, 1, 15));
    EXPECT_EQ(picker.calendar->monthShown(), 1);
    close(picker);
    EXPECT_EQ(picker.edit->text(), QLatin1String("abc "));

    picker.setText(" 2026-03-04");
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-03-04"));
    EXPECT_EQ(emitted.days, std::vector<QDate>{QDate(2026, 3, 4)});
}

TEST_F(PickerTest, PopupSetDateEmitsEveryDayItSets)
{
    PopupDatePicker picker({.value = "2026-01-15", .minimum_qdate = QDate(2026, 1, 1)});
    Emitted emitted(picker);
    // Three calls, two announcements: the day already set is emitted again, the invalid date is
    // ignored, and 1 December is raised to the minimum before it is emitted.
    picker.setDate(QDate(2026, 1, 15));
    picker.setDate(QDate());
    picker.setDate(QDate(2025, 12, 1));
    EXPECT_EQ(emitted.days, (std::vector<QDate>{QDate(2026, 1, 15), QDate(2026, 1, 1)}));
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-01-01"));
    EXPECT_EQ(picker.calendar->selectedDate(), QDate(2026, 1, 1));
}

TEST_F(PickerTest, PopupBoundsMoveTheDayOnlyWhenItLiesBeyond)
{
    PopupDatePicker picker({.value = "2026-02-10"});
    Emitted emitted(picker);
    picker.setMinimumDate(QDate(2026, 1, 1));
    EXPECT_TRUE(emitted.days.empty());
    picker.setMinimumDate(QDate(2026, 2, 20));
    EXPECT_EQ(emitted.days, std::vector<QDate>{QDate(2026, 2, 20)});
    picker.setMaximumDate(QDate(2026, 12, 31));
    // 20 February still lies inside the new maximum, so nothing is emitted; the invalid maximum
    // after it leaves 25 February in force.
    picker.setMaximumDate(QDate(2026, 2, 25));
    picker.setMaximumDate(QDate()); // refused
    EXPECT_EQ(emitted.days, std::vector<QDate>{QDate(2026, 2, 20)});
    EXPECT_EQ(picker.minimum_qdate, QDate(2026, 2, 20));
    EXPECT_EQ(picker.maximum_qdate, QDate(2026, 2, 25));
    EXPECT_EQ(picker.calendar->minimumDate(), QDate(2026, 2, 20));
    EXPECT_EQ(picker.calendar->maximumDate(), QDate(2026, 2, 25));
    picker.setMaximumDate(QDate(2026, 2, 15)); // below the minimum: accepted, the day follows it down
    EXPECT_EQ(emitted.days.back(), QDate(2026, 2, 20));
    // The bounds now cross, with the minimum on the 20th and the maximum on the 15th, and the
    // minimum is tested first. The 18th lies below the 20th and becomes the 20th, without a second
    // test against the maximum. 1 March passes the minimum, exceeds the maximum and becomes the
    // 15th.
    picker.setDate(QDate(2026, 2, 18));
    EXPECT_EQ(emitted.days.back(), QDate(2026, 2, 20));
    picker.setDate(QDate(2026, 3, 1));
    EXPECT_EQ(emitted.days.back(), QDate(2026, 2, 15));
}

TEST_F(PickerTest, PopupInvalidBoundLimitsNothing)
{
    // Declared before the picker so that the fake time is in force while the picker is built and
    // until it is destroyed.
    clock::ScopedSource fake(std::make_shared<clock::FakeSource>(kst(2026, 6, 15, 21, 0)));
    // An invalid maximum differs from an omitted one: with no last day to start on, the picker
    // takes today from the clock, 15 June, instead of 2999-12-31, and later days are not clamped.
    PopupDatePicker picker({.maximum_qdate = QDate()});
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-06-15"));
    picker.setDate(QDate(2027, 1, 1));
    EXPECT_EQ(picker.edit->text(), QLatin1String("2027-01-01"));
    EXPECT_EQ(picker.calendar->selectedDate(), QDate(2027, 1, 1));
}

TEST_F(PickerTest, PopupMenuFollowsTheCalendarHeight)
{
    PopupDatePicker picker({.value = "2026-01-15"});
    open(picker);
    // Weeks start on Sunday and each week row adds 32 pixels. January 2026 begins on a Thursday,
    // so 4 leading cells and 31 days fill five rows, for a height of 245. May begins on a Friday
    // and needs 36 cells, hence six rows and 277.
    EXPECT_EQ(picker.menu->size(), QSize(292, 245));
    // Equal minimum and maximum sizes pin the menu to the calendar's size.
    EXPECT_EQ(picker.menu->minimumSize(), picker.menu->maximumSize());
    for (int i = 0; i < 4; ++i)
        picker.calendar->next_btn->click();
    EXPECT_EQ(picker.calendar->monthShown(), 5);
    EXPECT_EQ(picker.menu->size(), QSize(292, 277));
    close(picker);
}

TEST_F(PickerTest, PopupSizeIsSyncedAgainOnceTheEventLoopRuns)
{
    PopupDatePicker picker({.value = "2026-01-15"});
    // Called directly, without showing the menu, to separate its two steps: a size set at once and
    // a second one queued for the event loop.
    picker._prepare_popup();
    EXPECT_EQ(picker.menu->size(), QSize(292, 245));
    picker.calendar->setSelectedDate(QDate(2026, 5, 1)); // taller page, no page signal
    // Still the January height: selecting a day from code does not announce a page change, so only
    // the queued sync can pick up the sixth row.
    EXPECT_EQ(picker.menu->size(), QSize(292, 245));
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.menu->size(), QSize(292, 277));
}

TEST_F(PickerTest, PopupPickSetsTheDayAndClosesTheMenu)
{
    PopupDatePicker picker({.value = "2026-01-15", .maximum_qdate = QDate(2026, 1, 20)});
    Emitted emitted(picker);
    open(picker);
    ASSERT_TRUE(picker.menu->isVisible());
    // A day beyond the range is dropped whole: nothing is emitted and the menu stays open for
    // another choice.
    picker._picked(QDate(2026, 1, 21)); // beyond the maximum
    EXPECT_TRUE(picker.menu->isVisible());
    EXPECT_TRUE(emitted.days.empty());
    cell(picker.calendar, QDate(2026, 1, 8))->click();
    EXPECT_EQ(emitted.days, std::vector<QDate>{QDate(2026, 1, 8)});
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-01-08"));
    EXPECT_FALSE(picker.menu->isVisible());
}

// The selected cell is the one drawn on the selection background.
bool drawn_selected(const QPushButton* button)
{
    // Compares only the start of the style sheet, so the rules after the background may vary. A
    // null button counts as not selected, which lets the result of cell() be passed straight in.
    return button && button->styleSheet().startsWith(QStringLiteral("QPushButton{color:#FFFFFF;background:#5262E6;"));
}

TEST_F(PickerTest, ClosedPopupBuildsItsGridOnceWhenItOpens)
{
    PopupDatePicker picker(
        {.value = "2026-02-10", .minimum_qdate = QDate(2026, 2, 5), .maximum_qdate = QDate(2026, 3, 20)});
    EXPECT_EQ(picker.calendar->days_grid->count(), 0); // nothing to see yet
    // 14 May becomes 20 March, the maximum. With the minimum then moved to 3 March, the whole
    // range lies within one month, which is why both arrows end up disabled.
    picker.setDate(QDate(2026, 5, 14));                // clamped to the maximum
    picker.setMinimumDate(QDate(2026, 3, 3));
    EXPECT_EQ(picker.calendar->days_grid->count(), 0);
    // Title, arrows and sizes follow every change while the grid waits.
    EXPECT_EQ(picker.calendar->month_label->text(), QStringLiteral("2026년 3월"));
    EXPECT_FALSE(picker.calendar->prev_btn->isEnabled());
    EXPECT_FALSE(picker.calendar->next_btn->isEnabled());
    EXPECT_EQ(picker.calendar->height(), 235);
    EXPECT_EQ(picker.menu->size(), QSize(292, 245));

    // Installed only now, so the count covers the opening alone.
    RenderCounter counter(picker.calendar);
    open(picker);
    EXPECT_EQ(counter.renders, 1);
    const auto& buttons = picker.calendar->day_buttons();
    // Stops the test on a wrong size, as front() below needs a button. March 2026 begins on a
    // Sunday, so its 31 days take five full rows starting with the 1st itself.
    ASSERT_EQ(buttons.size(), 35);
    EXPECT_EQ(buttons.front()->property("calendarDate").toString(), QLatin1String("2026-03-01"));
    EXPECT_TRUE(std::all_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isVisible(); }));
    EXPECT_TRUE(drawn_selected(cell(picker.calendar, QDate(2026, 3, 20))));
    EXPECT_FALSE(cell(picker.calendar, QDate(2026, 3, 2))->isEnabled());
    EXPECT_TRUE(cell(picker.calendar, QDate(2026, 3, 3))->isEnabled());
    EXPECT_FALSE(cell(picker.calendar, QDate(2026, 3, 21))->isEnabled());
    EXPECT_EQ(picker.menu->size(), QSize(292, 245));
    close(picker);

    // Closed again: days set meanwhile reach the grid at the next opening, drawn once.
    picker.setMaximumDate(QDate(2026, 4, 30));
    picker.setDate(QDate(2026, 4, 9));
    picker.setDate(QDate(2026, 4, 10));
    // The first opening left this at 1; without the reset the next check would see both openings.
    counter.renders = 0;
    open(picker);
    EXPECT_EQ(counter.renders, 1);
    EXPECT_EQ(picker.calendar->day_buttons().size(), 35);
    EXPECT_TRUE(drawn_selected(cell(picker.calendar, QDate(2026, 4, 10))));
    EXPECT_FALSE(drawn_selected(cell(picker.calendar, QDate(2026, 4, 9))));
    // The minimum of 3 March now lies on an earlier page than April, so there is a month to go
    // back to.
    EXPECT_TRUE(picker.calendar->prev_btn->isEnabled());
    close(picker);
}

TEST_F(PickerTest, ClosedPopupGridIsCurrentWhenReadOrOpenedOnUnreadableText)
{
    PopupDatePicker picker({.value = "2026-01-15"});
    picker.setDate(QDate(2026, 5, 14));
    // cell() goes through day_buttons(), so the grid is built for this read with the menu still
    // closed.
    EXPECT_TRUE(drawn_selected(cell(picker.calendar, QDate(2026, 5, 14)))); // read while closed
    EXPECT_EQ(picker.calendar->day_buttons().size(), 42);

    picker.setDate(QDate(2026, 2, 3));
    picker.setText("abc"); // the calendar keeps its day; the opening builds the grid anyway
    RenderCounter counter(picker.calendar);
    open(picker);
    EXPECT_EQ(counter.renders, 1);
    // February 2026 begins on a Sunday and has 28 days: exactly four rows, one less than January,
    // so the menu is 245 - 32 = 213 high.
    EXPECT_EQ(picker.calendar->day_buttons().size(), 28);
    EXPECT_TRUE(drawn_selected(cell(picker.calendar, QDate(2026, 2, 3))));
    EXPECT_EQ(picker.menu->size(), QSize(292, 213));
    close(picker);
}

TEST_F(PickerTest, PickInTheOpenPopupRedrawsAtOnce)
{
    PopupDatePicker picker({.value = "2026-01-15"});
    open(picker);
    RenderCounter counter(picker.calendar);
    picker.calendar->next_btn->click();
    EXPECT_EQ(counter.renders, 1);
    EXPECT_EQ(picker.calendar->month_label->text(), QStringLiteral("2026년 2월"));
    EXPECT_EQ(picker.calendar->days_grid->count(), 28);
    cell(picker.calendar, QDate(2026, 2, 7))->click(); // the calendar's choice, then the picker's selection
    // The count runs on from the page turn: 1 for the arrow and 2 for the click.
    EXPECT_EQ(counter.renders, 3);
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-02-07"));
    EXPECT_FALSE(picker.menu->isVisible());
}

// ---- Ranking date picker ----

class RankingTest : public PickerTest
{
protected:
    // May be called again within a test. Resetting first matters because a plain assignment would
    // build the new scope before destroying the old one, and the old one would then put the real
    // clock back over the new fake.
    void at(clock::UtcTime when)
    {
        scope_.reset(); // the real clock comes back before the next fake goes in
        fake_ = std::make_shared<clock::FakeSource>(when);
        scope_ = std::make_unique<clock::ScopedSource>(fake_);
    }
    void TearDown() override
    {
        // The fake clock goes before the base class delivers pending deletions, and is gone before
        // the next test.
        scope_.reset();
        PickerTest::TearDown();
    }
    // Shared with the scope, so a test can advance the time while the fake is installed.
    std::shared_ptr<clock::FakeSource> fake_;
    std::unique_ptr<clock::ScopedSource> scope_;
};

// A page's own picker, as the search forms derive theirs.
class FormPicker : public RankingDatePicker
{
public:
    // A virtual call made while the base class is being constructed would not reach the setDate()
    // below, and seen would not exist yet. DEFER_INIT leaves the first date to init_picker(),
    // called here once both are ready.
    explicit FormPicker(cal::RankingOptions options) : RankingDatePicker(DEFER_INIT, std::move(options), nullptr)
    {
        init_picker();
    }
    void setDate(const QDate& qdate) override
    {
        // Recorded before the base class checks the day, so days it refuses appear here too.
        seen.push_back(qdate);
        RankingDatePicker::setDate(qdate);
    }
    void init_again() { init_picker(); }
    std::vector<QDate> seen;
};

TEST_F(RankingTest, RangeEndsOnTheNewestCompleteDay)
{
    at(kst(2026, 3, 10, 1, 59));
    // A day counts as complete only from 02:00 on the day after the next midnight has passed: at
    // 01:59 on 10 March the 9th is not yet offered and the range ends on the 8th. It begins two
    // years before today, on 10 March 2024.
    RankingDatePicker picker({.maximum_qdate = QDate(2026, 3, 8)});
    EXPECT_FALSE(picker.allow_today);
    EXPECT_EQ(picker.minimum_qdate, QDate(2024, 3, 10));
    EXPECT_EQ(picker.maximum_qdate, QDate(2026, 3, 8));
    EXPECT_EQ(picker.calendar->minimumDate(), QDate(2024, 3, 10));
    EXPECT_EQ(picker.calendar->maximumDate(), QDate(2026, 3, 8));
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-03-08"));
    EXPECT_EQ(picker.calendar->selectedDate(), QDate(2026, 3, 8));

    Emitted emitted(picker);
    // Where the plain popup picker clamps, this one writes the day into the field but neither
    // emits it nor moves the calendar. date() reads the field, so it returns the 9th while the
    // calendar stays on the 8th.
    picker.setDate(QDate(2026, 3, 9));
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-03-09"));
    EXPECT_TRUE(emitted.days.empty());
    EXPECT_EQ(picker.calendar->selectedDate(), QDate(2026, 3, 8));
    EXPECT_EQ(picker.date(), QDate(2026, 3, 9));
    picker.setDate(QDate(2024, 3, 9)); // the day before the first day
    EXPECT_EQ(picker.edit->text(), QLatin1String("2024-03-09"));
    picker.setDate(QDate(2024, 3, 10));
    picker.setDate(QDate());
    EXPECT_EQ(emitted.days, std::vector<QDate>{QDate(2024, 3, 10)});

    fake_->advance(60); // 02:00
    // The range is worked out again when a day is set, so the 9th, refused a minute earlier, is
    // now accepted without reopening the popup.
    picker.setDate(QDate(2026, 3, 9));
    EXPECT_EQ(emitted.days.back(), QDate(2026, 3, 9));
    EXPECT_EQ(picker.maximum_qdate, QDate(2026, 3, 9));
    EXPECT_EQ(picker.calendar->selectedDate(), QDate(2026, 3, 9));
}

TEST_F(RankingTest, TypedDaysAreReadLeniently)
{
    at(kst(2026, 3, 10, 1, 59));
    struct Case
    {
        const char* typed;
        const char* shown;
        bool emits;
    };
    // A month and day without a year take the current year, even when that gives a future day:
    // "9-16" becomes 2026-09-16, which is written out but not emitted because it is out of range.
    // Text that forms no date, such as month 13 or four parts, stays as typed.
    const Case cases[] = {
        {"3-5", "2026-03-05", true},
        {"9-16", "2026-09-16", false},
        {"2026.3.5", "2026-03-05", true},
        {"2026/3/5", "2026-03-05", true},
        {" 2026-03-05 ", "2026-03-05", true},
        {"2026-13-01", "2026-13-01", false},
        {"", "", false},
        {"3-5-7-9", "3-5-7-9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new picker for each case, so that the calendar's day cannot carry over from the one
        // before.
        RankingDatePicker picker({.maximum_qdate = QDate(2026, 3, 8)});
        Emitted emitted(picker);
        type(picker, c.typed);
        EXPECT_EQ(picker.edit->text(), QLatin1String(c.shown));
        EXPECT_EQ(emitted.days.size(), c.emits ? 1u : 0u);
        EXPECT_EQ(picker.calendar->selectedDate(), c.emits ? QDate(2026, 3, 5) : QDate(2026, 3, 8));
    }
}

TEST_F(RankingTest, AllowTodayOffersTodayAtAnyHour)
{
    at(kst(2026, 3, 10, 1, 0));
    // At 01:00 the usual range would end on 8 March; allow_today moves its end to the 10th itself.
    RankingDatePicker picker({.maximum_qdate = QDate(2026, 3, 10), .allow_today = true});
    EXPECT_TRUE(picker.allow_today);
    EXPECT_EQ(picker.maximum_qdate, QDate(2026, 3, 10));
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-03-10"));
    Emitted emitted(picker);
    picker.setDate(QDate(2026, 3, 10));
    EXPECT_EQ(emitted.days, std::vector<QDate>{QDate(2026, 3, 10)});
}

TEST_F(RankingTest, WithoutValueOrMaximumStartsOnTheRangesLastDay)
{
    at(kst(2026, 3, 10, 1, 0));
    RankingDatePicker plain;
    EXPECT_EQ(plain.edit->text(), QLatin1String("2026-03-08"));
    RankingDatePicker today({.allow_today = true});
    EXPECT_EQ(today.edit->text(), QLatin1String("2026-03-10"));
}

TEST_F(RankingTest, AGivenMinimumHasNoEffect)
{
    at(kst(2026, 3, 10, 1, 59));
    RankingDatePicker picker(
        {.value = "2020-05-05", .minimum_qdate = QDate(2020, 1, 1), .maximum_qdate = QDate(2026, 3, 8)});
    // The first day comes from the clock and replaces the one passed in, both in the picker and in
    // its calendar.
    EXPECT_EQ(picker.minimum_qdate, QDate(2024, 3, 10));
    EXPECT_EQ(picker.calendar->minimumDate(), QDate(2024, 3, 10));
    EXPECT_EQ(picker.edit->text(), QLatin1String("2020-05-05")); // outside: only written
}

TEST_F(RankingTest, DerivedPickersGetTheToolTipAndTheirOwnFirstSetDate)
{
    at(kst(2026, 3, 10, 1, 59));
    const QString tip = QStringLiteral("종합 랭킹은 최근 2년까지 조회할 수 있어요.");
    RankingDatePicker picker;
    EXPECT_EQ(picker.edit->toolTip(), tip);

    FormPicker form({.value = "2026-03-01", .maximum_qdate = QDate(2026, 3, 8)});
    EXPECT_EQ(form.edit->toolTip(), tip);
    // Exactly one entry shows that the first day went through the override, and only once.
    EXPECT_EQ(form.seen, std::vector<QDate>{QDate(2026, 3, 1)});
    EXPECT_EQ(form.edit->text(), QLatin1String("2026-03-01"));
    // A second call does nothing: seen keeps its single entry.
    form.init_again();
    EXPECT_EQ(form.seen.size(), 1u);
    form.setText("2026-03-02"); // the inherited setText reaches the override
    EXPECT_EQ(form.seen.back(), QDate(2026, 3, 2));
}

TEST_F(RankingTest, ReopeningOnTheSameDayRendersOnce)
{
    at(kst(2026, 3, 10, 1, 59));
    RankingDatePicker picker({.maximum_qdate = QDate(2026, 3, 8)});
    RenderCounter counter(picker.calendar);
    open(picker);
    close(picker);
    // Drops the renders of the first opening, so the check measures a reopening with nothing
    // changed.
    counter.renders = 0;
    open(picker);
    EXPECT_EQ(counter.renders, 1);
    close(picker);

    // Past 02:00 the new maximum reaches the calendar at the next opening; the text stays.
    fake_->advance(60);
    Emitted emitted(picker);
    counter.renders = 0;
    open(picker);
    // One more than the reopening on the same day, because the calendar's maximum moves from the
    // 8th to the 9th during this opening.
    EXPECT_EQ(counter.renders, 2);
    EXPECT_EQ(picker.calendar->maximumDate(), QDate(2026, 3, 9));
    EXPECT_EQ(picker.edit->text(), QLatin1String("2026-03-08"));
    EXPECT_TRUE(emitted.days.empty());
    close(picker);
}

TEST_F(RankingTest, FirstDayOfLeapDayAndOfTheHistoryStart)
{
    at(kst(2028, 2, 29, 12, 0));
    // Two years before 29 February 2028 there is no such day, so the range begins on 28 February
    // 2026.
    RankingDatePicker leap;
    EXPECT_EQ(leap.minimum_qdate, QDate(2026, 2, 28));
    // Two years back would be 5 January 2023, but the range never begins before 22 December 2023,
    // so the later of the two days is the minimum.
    at(kst(2025, 1, 5, 12, 0));
    RankingDatePicker early;
    EXPECT_EQ(early.minimum_qdate, QDate(2023, 12, 22));
}

} // namespace
