// The ranking-day field of the equipment forms and the greying of unavailable calendar days.
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <QBrush>
#include <QCalendarWidget>
#include <QColor>
#include <QTextCharFormat>

#include "kelvarn/core/equipment_engine/korea_dates.h"

namespace kelvarn::ui::equipment_module {
namespace {

namespace engine = core::equipment_engine;

QDate newest_complete_day()
{
    // The chrono month and day convert to a number only through an explicit unsigned, hence the
    // double casts.
    const engine::Day day = engine::latest_complete_historical_date_kst();
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

QString picture_path()
{
    return QString::fromStdString((BASE_DIR() / "calendar_picker.png").string());
}

} // namespace

DatePicker::DatePicker(const QString& value, QWidget* parent)
    : RankingDatePicker(DEFER_INIT,
                        {.value = value, .maximum_qdate = newest_complete_day(), .icon_path = picture_path()}, parent)
{
    // Run from this body and not by the base constructor: virtual calls made there would not reach
    // this class yet.
    init_picker();
}

// Only colours the days; it does not limit what can be picked. The colours are set again for each
// page the calendar turns to.
void _dim_unavailable_calendar_dates(QCalendarWidget* calendar, const QDate& minimum_qdate, const QDate& maximum_qdate)
{
    const QColor disabled(QStringLiteral("#46566B"));
    auto refresh = [calendar, minimum_qdate, maximum_qdate, disabled](int year = 0, int month = 0) {
        // Zero stands for the page now shown, which the first call at the end relies on.
        const int y = year != 0 ? year : calendar->yearShown();
        const int m = month != 0 ? month : calendar->monthShown();
        const QDate first(y, m, 1);
        if (!first.isValid())
            return;
        // The calendar's grid also shows days of the months next to this one. Fourteen days on
        // each side cover them: for March 2024 the loop runs from 16 February to 15 April.
        const QDate start = first.addDays(-14);
        const QDate end = first.addMonths(1).addDays(14);
        for (QDate day = start; day <= end; day = day.addDays(1)) {
            QTextCharFormat format;
            if (day < minimum_qdate || day > maximum_qdate || day.year() != y || day.month() != m)
                format.setForeground(QBrush(disabled));
            // Set for undimmed days too: a day greyed as a neighbour on one page must get its
            // normal colour back on its own page.
            calendar->setDateTextFormat(day, format);
        }
    };
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar,
                     [refresh](int year, int month) { refresh(year, month); });
    refresh();
}

} // namespace kelvarn::ui::equipment_module
