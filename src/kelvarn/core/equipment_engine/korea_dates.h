#pragma once
// Game days in Korea time (UTC+9 whatever the machine's zone): today, the newest complete and the
// newest ranked day, the two-year ranking window, and the reader of a typed search date. Every rule
// reads the clock seam at each call and caches nothing.

#include <chrono>
#include <optional>
#include <string>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// A calendar day without a time of day.
using Day = std::chrono::year_month_day;

// Korea time: UTC plus 9 hours, no daylight saving.
inline constexpr std::chrono::hours KST = clock::KST_OFFSET;
// The first day of Open API history.
inline constexpr Day OPENAPI_HISTORY_START{std::chrono::year{2023}, std::chrono::December, std::chrono::day{21}};
// The outfit history of the detail dialog reaches back no further.
inline constexpr Day DETAIL_HISTORY_START = OPENAPI_HISTORY_START;

Day today_kst();
// Yesterday from 02:00 Korea time on, else the day before yesterday.
Day latest_complete_historical_date_kst();
// Today from 09:30 Korea time on, else yesterday.
Day latest_available_ranking_date_kst();
// Two years before `today` (Korea-time today when none), 28 February for 29 February, and never
// before 2023-12-22.
Day ranking_history_start(std::optional<Day> today = std::nullopt);
// Throws InputError when `day` is before ranking_history_start(); no upper limit.
void validate_ranking_day(const Day& day);
// Year-month-day or month-day (this Korea-time year), the numbers apart by any runs of full stops,
// slashes, hyphens and white space. Throws InputError with one of the two Korean entry messages.
Day parse_flexible_search_date(const Json& value);

// "YYYY-MM-DD", as date.isoformat() writes a day.
std::string iso_date(const Day& day);

} // namespace kelvarn::core::equipment_engine
