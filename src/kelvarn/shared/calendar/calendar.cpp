// The month calendar: a grid of day buttons rebuilt for every change of page, range or selection (once
// it is in sight, when the grid is deferred).
#include "kelvarn/shared/calendar/calendar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"

namespace kelvarn::shared::calendar {
namespace {

// The #customCalendar selector matches the object name set in the constructor. The QToolButton
// rules reach the two arrows as its descendants, while the weekday labels and day buttons carry
// sheets of their own.
const char* const FRAME_SHEET = "#customCalendar{background:#08182B;border:1px solid #31577E;border-radius:8px;}"
                                "#customCalendar QToolButton{background:#0E2743;color:#DCEAFF;border:none;"
                                "border-radius:5px;font-size:18px;font-weight:700;}"
                                "#customCalendar QToolButton:hover{background:#173A60;}"
                                "#customCalendar QToolButton:disabled{color:#3E5065;background:#0A1C31;}";

QDate last_of(const QDate& first)
{
    return QDate(first.year(), first.month(), first.daysInMonth());
}

QToolButton* arrow(const QString& glyph, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setFixedSize(32, 30);
    return button;
}

} // namespace

// The instant is the same everywhere but the day is not: fromMSecsSinceEpoch yields local time, so
// 23:30 UTC in a zone nine hours ahead already gives the next date.
QDate local_today()
{
    const auto since_epoch = clock::now_utc().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count())
        .date();
}

// The page starts on the month of _selected, which is read while the members are initialised, so
// the class must declare _selected before _shown_year and _shown_month.
UnifiedCalendarWidget::UnifiedCalendarWidget(QWidget* parent, bool deferred)
    : QFrame(parent), defer_grid_(deferred), _minimum(1900, 1, 1), _maximum(2999, 12, 31), _selected(local_today()),
      _shown_year(_selected.year()), _shown_month(_selected.month())
{
    setObjectName(QStringLiteral("customCalendar"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(7, 6, 7, 7);
    root->setSpacing(4);

    auto* nav = new QHBoxLayout();
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(4);
    prev_btn = arrow(QStringLiteral("‹"), this);
    connect(prev_btn, &QToolButton::clicked, this, [this] { _shift_month(-1); });
    month_label = new QLabel(this);
    month_label->setAlignment(Qt::AlignCenter);
    month_label->setMinimumWidth(122);
    month_label->setFixedHeight(30);
    next_btn = arrow(QStringLiteral("›"), this);
    connect(next_btn, &QToolButton::clicked, this, [this] { _shift_month(1); });
    nav->addWidget(prev_btn);
    nav->addStretch(1);
    nav->addWidget(month_label);
    nav->addStretch(1);
    nav->addWidget(next_btn);
    root->addLayout(nav);

    auto* weekdays = new QGridLayout();
    weekdays->setContentsMargins(0, 0, 0, 0);
    weekdays->setHorizontalSpacing(2);
    const char* const names[] = {"일", "월", "화", "수", "목", "금", "토"};
    for (int column = 0; column < 7; ++column) {
        auto* label = new QLabel(QString::fromUtf8(names[column]), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedSize(36, 24);
        label->setStyleSheet(
            QStringLiteral("color:%1;font-weight:700;").arg(QLatin1String(column == 0 ? SUNDAY : TEXT)));
        weekdays->addWidget(label, 0, column);
    }
    root->addLayout(weekdays);

    // Created without a parent; adding it to root, which is already installed on this widget,
    // makes the calendar its owner.
    days_host = new QWidget();
    days_grid = new QGridLayout(days_host);
    days_grid->setContentsMargins(0, 0, 0, 0);
    days_grid->setHorizontalSpacing(2);
    days_grid->setVerticalSpacing(2);
    root->addWidget(days_host);

    setStyleSheet(QLatin1String(FRAME_SHEET));
    setFixedWidth(282);
    // Has to come last: it writes to month_label, both arrows and days_grid.
    _render();
}

// Finds the Sunday that opens the grid and the number of rows the month needs. May 2024 begins on
// a Wednesday, so offset is 3, the grid starts on 28 April, and (3 + 31) / 7 rounds up to 5 weeks.
std::pair<QDate, int> UnifiedCalendarWidget::_grid_start_and_weeks() const
{
    const QDate first(_shown_year, _shown_month, 1);
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, the first column.
    const int offset = first.dayOfWeek() % 7;
    const QDate start = first.addDays(-offset);
    int weeks = int(std::ceil((offset + first.daysInMonth()) / 7.0));
    weeks = std::max(std::min(weeks, 6), 4);
    return {start, weeks};
}

// Empties the grid even when called from a click on one of its own buttons (_choose leads here
// through _render). That button is still emitting its signal, so it is detached at once but
// destroyed only by deleteLater, back in the event loop.
void UnifiedCalendarWidget::_clear_day_buttons()
{
    while (days_grid->count() > 0) {
        QLayoutItem* item = days_grid->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Without its own sheet the detach does not parse and apply it once more.
            widget->setStyleSheet(QString());
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so the two are
        // released separately.
        delete item;
    }
    _day_buttons.clear();
}

// Every change of state ends here. When the grid is deferred and hidden, heading, height and
// arrows are already those of the new page while the buttons stay as they were until flush_grid.
void UnifiedCalendarWidget::_render()
{
    const int weeks = _grid_start_and_weeks().second;
    month_label->setText(QStringLiteral("%1년 %2월").arg(_shown_year).arg(_shown_month));
    if (defer_grid_ && !isVisible()) // a calendar in sight is always drawn at once
        grid_pending_ = true;
    else
        _build_grid();

    // A row takes 32 pixels, a 30 pixel button and the 2 pixel gap, so 5 weeks give 68 + 160 + 7 =
    // 235. It depends on the week count alone, so the size is right even before a deferred grid is
    // built.
    setFixedHeight(68 + 32 * weeks + 7);
    _update_nav_enabled();
    updateGeometry();

    // Months differ in height by up to two rows, so a menu that directly holds the calendar has to
    // be fitted again.
    if (auto* menu = qobject_cast<QMenu*>(parentWidget())) {
        try {
            menu->adjustSize();
        } catch (const std::exception&) {
            // The page is drawn; a popup that keeps its old size is no reason to fail.
        }
    }
}

void UnifiedCalendarWidget::flush_grid()
{
    if (grid_pending_)
        _build_grid();
}

// The reference is to the live list: the next rebuild clears it and schedules its buttons for
// deletion, so callers must not keep the pointers across a change.
const QList<QPushButton*>& UnifiedCalendarWidget::day_buttons() const
{
    // Reading the grid is seeing it: a deferred one is built before it is handed out.
    const_cast<UnifiedCalendarWidget*>(this)->flush_grid();
    return _day_buttons;
}

void UnifiedCalendarWidget::showEvent(QShowEvent* event)
{
    // The pickers build a deferred grid before their menu opens; this covers any other way of showing.
    flush_grid();
    QFrame::showEvent(event);
}

// Replaces all buttons, with painting of the host switched off meanwhile so that up to 42 removals
// and insertions show as one repaint.
void UnifiedCalendarWidget::_build_grid()
{
    grid_pending_ = false;
    days_host->setUpdatesEnabled(false);
    _clear_day_buttons();
    const auto [start, weeks] = _grid_start_and_weeks();

    const QString hover_and_disabled = QStringLiteral("QPushButton:hover{background:#173A60;border:1px solid #31577E;}"
                                                      "QPushButton:disabled{color:%1;background:transparent;"
                                                      "border:1px solid transparent;}")
                                           .arg(QLatin1String(DISABLED));
    for (int index = 0; index < 7 * weeks; ++index) {
        const QDate date = start.addDays(index);
        const int row = index / 7;
        const int column = index % 7;

        // Made inside days_host: a button that gets its sheet before its parent is styled twice.
        auto* button = new QPushButton(QString::number(date.day()), days_host);
        button->setFixedSize(36, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        // The day number can occur twice in a grid that also shows the neighbouring months; the
        // full date tells the buttons apart.
        button->setProperty("calendarDate", date.toString(QStringLiteral("yyyy-MM-dd")));

        const bool shown_month = date.year() == _shown_year && date.month() == _shown_month;
        const bool in_range = _minimum <= date && date <= _maximum;
        const bool selected = date == _selected;

        const char* text = TEXT;
        const char* background = "transparent";
        const char* border = "transparent";
        // The order sets the priority: being out of range outranks belonging to another month, and
        // a Sunday gets its own colour only within the shown month.
        if (selected && in_range) {
            text = SELECT_TEXT;
            background = SELECT_BG;
            border = "#7886FF";
        } else if (!in_range) {
            text = DISABLED;
        } else if (!shown_month) {
            text = DIM;
        } else if (column == 0) {
            text = SUNDAY;
        }
        button->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;"
                                             "border-radius:5px;padding:0;font-size:12px;}")
                                  .arg(QLatin1String(text), QLatin1String(background), QLatin1String(border)) +
                              hover_and_disabled);
        button->setEnabled(in_range);
        if (in_range)
            connect(button, &QPushButton::clicked, this, [this, date] { _choose(date); });
        days_grid->addWidget(button, row, column);
        _day_buttons.append(button);
    }

    days_host->setUpdatesEnabled(true);
    days_host->update();
}

// One selectable day is enough. With a minimum of 15 March, March passes because its last day is
// not before the minimum, while February fails.
bool UnifiedCalendarWidget::_month_intersects_range(const QDate& qdate_first) const
{
    if (!qdate_first.isValid())
        return false;
    return last_of(qdate_first) >= _minimum && qdate_first <= _maximum;
}

void UnifiedCalendarWidget::_update_nav_enabled()
{
    const QDate first(_shown_year, _shown_month, 1);
    prev_btn->setEnabled(_month_intersects_range(first.addMonths(-1)));
    next_btn->setEnabled(_month_intersects_range(first.addMonths(1)));
}

// Counting from the first of the month avoids any clipping of the day, and addMonths carries the
// year: December 2024 plus one is January 2025. The signal follows the redraw, so a listener finds
// the new page in place.
void UnifiedCalendarWidget::_shift_month(int delta)
{
    const QDate target = QDate(_shown_year, _shown_month, 1).addMonths(delta);
    if (!_month_intersects_range(target))
        return;
    _shown_year = target.year();
    _shown_month = target.month();
    _render();
    emit currentPageChanged(_shown_year, _shown_month);
}

// Moves the page only when the whole month lies outside the range; it neither draws nor signals,
// so callers render afterwards.
void UnifiedCalendarWidget::_clamp_page_to_range()
{
    const QDate current(_shown_year, _shown_month, 1);
    if (current > _maximum) {
        _shown_year = _maximum.year();
        _shown_month = _maximum.month();
    } else if (last_of(current) < _minimum) {
        _shown_year = _minimum.year();
        _shown_month = _minimum.month();
    }
}

// An invalid date leaves everything unchanged. A selection before the new minimum moves up to it
// without a signal.
void UnifiedCalendarWidget::setMinimumDate(const QDate& qdate)
{
    if (!qdate.isValid())
        return;
    _minimum = qdate;
    if (_selected < _minimum)
        _selected = _minimum;
    _clamp_page_to_range();
    _render();
}

// With 20 May selected, a maximum of 10 May moves the selection to the 10th and the page stays on
// May.
void UnifiedCalendarWidget::setMaximumDate(const QDate& qdate)
{
    if (!qdate.isValid())
        return;
    _maximum = qdate;
    if (_selected > _maximum)
        _selected = _maximum;
    _clamp_page_to_range();
    _render();
}

// A date outside the range is pulled to the nearer limit, not refused, and the page follows it. No
// signal is emitted, so setting the date from code does not look like a click.
void UnifiedCalendarWidget::setSelectedDate(const QDate& qdate)
{
    if (!qdate.isValid())
        return;
    QDate day = qdate;
    if (day < _minimum)
        day = _minimum;
    else if (day > _maximum)
        day = _maximum;
    _selected = day;
    _shown_year = day.year();
    _shown_month = day.month();
    _render();
}

// A month such as 13 makes an invalid date, which the range check refuses. An accepted page is
// announced even if it was already shown.
void UnifiedCalendarWidget::setCurrentPage(int year, int month)
{
    const QDate q(year, month, 1);
    if (!_month_intersects_range(q))
        return;
    _shown_year = q.year();
    _shown_month = q.month();
    _render();
    emit currentPageChanged(_shown_year, _shown_month);
}

void UnifiedCalendarWidget::showSelectedDate()
{
    _shown_year = _selected.year();
    _shown_month = _selected.month();
    _render();
}

// Goes through the same deferral, so a hidden deferred calendar is only marked for rebuilding.
void UnifiedCalendarWidget::updateCells()
{
    _render();
}

// Choosing a dimmed day also turns the page to its month. The signal comes last, so handlers see
// the new selection already drawn.
void UnifiedCalendarWidget::_choose(const QDate& qdate)
{
    if (qdate < _minimum || qdate > _maximum)
        return;
    _selected = qdate;
    _shown_year = qdate.year();
    _shown_month = qdate.month();
    _render();
    emit clicked(qdate);
}

} // namespace kelvarn::shared::calendar
