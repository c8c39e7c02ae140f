#pragma once
// The program's own month calendar and the two date fields built on it: a plain popup date picker and
// the ranking date picker, whose range follows the Korea-time clock. GUI thread only; the signals are
// delivered within the emitting call.
//
// Two-phase construction of the pickers. A constructor cannot reach an override, yet the first day
// must pass through the most derived `setDate`. So each picker applies its first day in `init_picker()`,
// which its public constructor runs last. A class derived from `PopupDatePicker` or `RankingDatePicker`:
//   - constructs its base with the protected constructor that takes `DEFER_INIT` first,
//   - stores whatever its own `setDate` needs, then calls `init_picker()` as the last statement of its
//     own public constructor,
//   - and, when it may be derived from in turn, offers the same `DEFER_INIT` constructor that skips the
//     call.
// `init_picker()` runs once: later calls do nothing. For example:
//
//   class DatePicker : public RankingDatePicker
//   {
//   public:
//       explicit DatePicker(const QString& value = {}, QWidget* parent = nullptr)
//           : RankingDatePicker(DEFER_INIT, {.value = value, .maximum_qdate = newest_day()}, parent)
//       {
//           init_picker();
//       }
//   };
//
// The first dateChanged is emitted inside init_picker(), before any caller can connect.

#include <optional>
#include <utility>

#include <QDate>
#include <QFrame>
#include <QList>
#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace kelvarn::shared::calendar {

// Today by the local clock, read through the clock seam.
QDate local_today();

// A month page of day buttons with a range and a selection; the calls and signals of QCalendarWidget
// that the pickers use. Every operation that takes effect renders exactly once.
class UnifiedCalendarWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr const char* TEXT = "#EAF3FF";
    static constexpr const char* DIM = "#52677F";
    static constexpr const char* DISABLED = "#3E5065";
    static constexpr const char* SUNDAY = "#FF5C70";
    static constexpr const char* SELECT_BG = "#5262E6";
    static constexpr const char* SELECT_TEXT = "#FFFFFF";

    // Today's month with today (local date) selected; every day from 1900-01-01 to 2999-12-31 enabled.
    // A calendar made deferred (see defer_grid()) builds no grid until it is shown or its grid is read.
    explicit UnifiedCalendarWidget(QWidget* parent = nullptr, bool deferred = false);

    QDate minimumDate() const { return _minimum; }
    QDate maximumDate() const { return _maximum; }
    QDate selectedDate() const { return _selected; }
    int yearShown() const { return _shown_year; }
    int monthShown() const { return _shown_month; }

    // An invalid date is refused. The bounds are never ordered against each other: each setter moves
    // the selection against its own bound only.
    void setMinimumDate(const QDate& qdate);
    void setMaximumDate(const QDate& qdate);
    // Clamped into the range (minimum tested first); shows its month; emits nothing.
    void setSelectedDate(const QDate& qdate);
    // Refused for a month that makes no date or misses the range; the shown page renders and emits again.
    void setCurrentPage(int year, int month);
    void showSelectedDate();
    void updateCells();
    // Only complete the QCalendarWidget interface.
    template <typename... Args> void setGridVisible(Args&&...) {}
    template <typename... Args> void setNavigationBarVisible(Args&&...) {}

    // The Sunday on or before the first of the shown month, and 4 to 6 week rows.
    std::pair<QDate, int> _grid_start_and_weeks() const;
    // Takes the buttons out and leaves their deletion to the event loop: this may run inside a button's
    // own click.
    void _clear_day_buttons();
    // The only drawing step: rebuilds the page from the shown month, the bounds and the selection.
    // While the grid is deferred, the title, arrows and height follow at once and the day buttons wait.
    void _render();
    bool _month_intersects_range(const QDate& qdate_first) const;
    void _update_nav_enabled();
    void _shift_month(int delta);
    void _clamp_page_to_range();
    void _choose(const QDate& qdate);

    // The current grid, week row by week row, Sunday first; a deferred grid is built first.
    const QList<QPushButton*>& day_buttons() const;

    // A calendar out of sight need not build its day buttons: while deferred, renders leave the grid
    // to be built once, when the calendar is next shown or its grid read. Off by default; the pickers
    // defer while their menu is closed. Turning it off builds nothing by itself.
    void defer_grid(bool deferred) { defer_grid_ = deferred; }
    // Builds the grid now when a deferred render left it out of date.
    void flush_grid();

    QToolButton* prev_btn;
    QLabel* month_label;
    QToolButton* next_btn;
    QWidget* days_host;
    QGridLayout* days_grid;

signals:
    void clicked(QDate date);
    void currentPageChanged(int year, int month);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build_grid();

    bool defer_grid_ = false;
    bool grid_pending_ = false;
    QDate _minimum;
    QDate _maximum;
    QDate _selected;
    int _shown_year;
    int _shown_month;
    QList<QPushButton*> _day_buttons;
};

// Construction arguments of the pickers, given by position or by name ({.value = ..., .maximum_qdate = ...}).
struct PickerOptions
{
    QString value{};                      // first text of the field
    std::optional<QDate> minimum_qdate{}; // absent: 1900-01-01
    std::optional<QDate> maximum_qdate{}; // absent: 2999-12-31
    QString icon_path{};                  // empty: the button shows "▣"
};

// A "yyyy-MM-dd" text field with a button that drops down the calendar. The text is the value; the
// calendar's selection stands in for it whenever the text does not read as a day.
class PopupDatePicker : public QFrame
{
    Q_OBJECT

public:
    explicit PopupDatePicker(PickerOptions options = {}, QWidget* parent = nullptr);

    // The field's text without surrounding blanks, a day or not.
    QString text() const;
    // A readable day goes to setDate; any other text is shown untrimmed and nothing else happens.
    void setText(const QString& value);
    // The text's day (no range test), else the calendar's selection.
    QDate date() const;
    // Clamps into the range, writes, selects, sizes the menu and emits, also for the day already shown.
    // An invalid date changes nothing.
    virtual void setDate(const QDate& qdate);
    // New bound for picker and calendar; moves the day to it, and emits, only when the day lies beyond.
    void setMinimumDate(const QDate& qdate);
    void setMaximumDate(const QDate& qdate);

    // Steps the picker wires to its own signals.
    virtual void _normalize_text();   // editing finished
    virtual void _prepare_popup();    // the menu is about to show
    void _picked(const QDate& qdate); // a day clicked in the calendar
    void _sync_popup_size();

    QDate minimum_qdate;
    QDate maximum_qdate;
    QLineEdit* edit;
    QToolButton* button;
    QMenu* menu;
    UnifiedCalendarWidget* calendar;

signals:
    void dateChanged(QDate date);

protected:
    struct DeferInit
    {
    };
    static constexpr DeferInit DEFER_INIT{};

    // Builds everything but applies no first day; the most derived constructor calls init_picker().
    PopupDatePicker(DeferInit, PickerOptions options, QWidget* parent);
    // Applies the first day through the most derived setDate; runs once.
    void init_picker();

private:
    bool initialized_ = false;
};

// The ranking picker's arguments: those of the plain picker (its minimum is always replaced by the
// range's first day) and `allow_today`.
struct RankingOptions
{
    QString value{};
    std::optional<QDate> minimum_qdate{}; // ignored
    std::optional<QDate> maximum_qdate{}; // absent: the range's last day
    QString icon_path{};
    bool allow_today = false; // the range ends today rather than on the newest complete day
};

// The date field of the ranking searches: from the first day of the two-year ranking history to the
// newest complete day (or today with allow_today), in Korea time, recomputed at every opening and
// every setDate. Reads typed text leniently; a day outside the range is only written as text.
class RankingDatePicker : public PopupDatePicker
{
    Q_OBJECT

public:
    explicit RankingDatePicker(RankingOptions options = {}, QWidget* parent = nullptr);

    // Stores a changed bound only, maximum first, and hands it to the calendar.
    void _refresh_range();
    void _prepare_popup() override;
    // A valid day outside the fresh range is only written as text: no selection, no signal.
    void setDate(const QDate& qdate) override;
    // Text that does not read as a day stays as typed.
    void _normalize_text() override;

    const bool allow_today;

protected:
    RankingDatePicker(DeferInit, RankingOptions options, QWidget* parent);
};

} // namespace kelvarn::shared::calendar
