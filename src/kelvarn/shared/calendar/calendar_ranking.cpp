// The ranking date picker: the popup picker bounded to the days the overall ranking can be asked for.
#include "kelvarn/shared/calendar/calendar.h"

#include <QLineEdit>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"

namespace kelvarn::shared::calendar {
namespace {

namespace dates = core::equipment_engine;

QDate to_qdate(const dates::Day& day)
{
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

QDate last_day(bool allow_today)
{
    return to_qdate(allow_today ? dates::today_kst() : dates::latest_complete_historical_date_kst());
}

QDate first_day()
{
    return to_qdate(dates::ranking_history_start());
}

// The base picker's arguments: the range's first day as minimum, and without a maximum the range's
// last day, so a picker without a readable value starts on the newest day it offers.
PickerOptions base_options(RankingOptions options)
{
    return PickerOptions{std::move(options.value), first_day(),
                         options.maximum_qdate ? options.maximum_qdate : last_day(options.allow_today),
                         std::move(options.icon_path)};
}

} // namespace

RankingDatePicker::RankingDatePicker(RankingOptions options, QWidget* parent)
    : RankingDatePicker(DEFER_INIT, std::move(options), parent)
{
    init_picker();
}

RankingDatePicker::RankingDatePicker(DeferInit, RankingOptions options, QWidget* parent)
    : PopupDatePicker(DEFER_INIT, base_options(options), parent), allow_today(options.allow_today)
{
    edit->setToolTip(QStringLiteral("종합 랭킹은 최근 2년까지 조회할 수 있어요."));
}

void RankingDatePicker::_refresh_range()
{
    const QDate last = last_day(allow_today);
    const QDate first = first_day();
    // An unchanged bound is not passed on, so reopening on the same day does not redraw the month.
    if (maximum_qdate != last) {
        maximum_qdate = last;
        calendar->setMaximumDate(last);
    }
    if (minimum_qdate != first) {
        minimum_qdate = first;
        calendar->setMinimumDate(first);
    }
}

void RankingDatePicker::_prepare_popup()
{
    _refresh_range();
    PopupDatePicker::_prepare_popup();
}

void RankingDatePicker::setDate(const QDate& qdate)
{
    _refresh_range();
    if (qdate.isValid() && !(minimum_qdate <= qdate && qdate <= maximum_qdate)) {
        edit->setText(qdate.toString(QStringLiteral("yyyy-MM-dd")));
        return;
    }
    PopupDatePicker::setDate(qdate);
}

void RankingDatePicker::_normalize_text()
{
    dates::Day day;
    try {
        day = dates::parse_flexible_search_date(Json(text().toStdString()));
    } catch (const InputError&) {
        return; // the typed text stays for the user to correct
    }
    setDate(to_qdate(day));
}

} // namespace kelvarn::shared::calendar
