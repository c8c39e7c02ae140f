/*
 * Turns the current instant into Korean calendar days and typed text into a checked day. The date
 * rules start from one clock reading, shifted by nine hours, and step back by whole days or years.
 * Typed text is cleaned, split at separators, read as numbers and range-checked before a day is
 * built, so parsing returns only days that exist. Whether such a day lies inside the ranking
 * window is a separate check that callers make with validate_ranking_day. Bad input is reported as
 * InputError.
 */
#include "kelvarn/core/equipment_engine/korea_dates.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine {

namespace {

using namespace std::chrono;

constexpr Day RANKING_FLOOR{year{2023}, December, day{22}}; // one day after OPENAPI_HISTORY_START
constexpr std::string_view EMPTY_ENTRY = "조회 날짜를 입력하세요.";
constexpr std::string_view BAD_ENTRY = "날짜 형식을 확인하세요.\n예: 2026-09-16 / 2026-9-16 / 9-16";

struct KoreaNow
{
    Day day;
    int hour;
    int minute;
};

// Day and time come from a single clock reading, so they cannot fall on two sides of midnight.
KoreaNow korea_now()
{
    // The shifted instant is then split as if it were UTC: 15:30 UTC on 1 January gives 00:30 on 2
    // January.
    const auto local = clock::now_utc() + KST;
    const auto midnight = floor<days>(local);
    const hh_mm_ss time{floor<seconds>(local - midnight)};
    return {Day{midnight}, int(time.hours().count()), int(time.minutes().count())};
}

// Goes through a day count because year_month_day has no day arithmetic; one day before 1 March
// 2024 is thus 29 February.
Day shift(const Day& day, int delta)
{
    return Day{sys_days{day} + days{delta}};
}

bool is_separator(char32_t cp)
{
    return cp == U'.' || cp == U'/' || cp == U'-' || py::is_space(cp);
}

// The runs between separators; runs of separators and those at the ends leave no empty part.
std::vector<std::string> date_parts(std::string_view text)
{
    std::vector<std::string> parts;
    std::u32string current;
    for (const char32_t cp : py::to_u32(text)) {
        // Letters and other signs stay in the part, so date_number can refuse them.
        if (!is_separator(cp)) {
            current += cp;
        } else if (!current.empty()) {
            parts.push_back(py::from_u32(current));
            current.clear();
        }
    }
    if (!current.empty())
        parts.push_back(py::from_u32(current));
    return parts;
}

std::int64_t date_number(const std::string& part)
{
    const auto number = py::parse_int(part);
    if (!number)
        throw InputError(std::string(BAD_ENTRY));
    return *number;
}

} // namespace

Day today_kst()
{
    return korea_now().day;
}

Day latest_complete_historical_date_kst()
{
    const KoreaNow now = korea_now();
    // On 10 May, 01:59 gives 8 May and 02:00 gives 9 May.
    return shift(now.day, now.hour >= 2 ? -1 : -2);
}

Day latest_available_ranking_date_kst()
{
    const KoreaNow now = korea_now();
    // 09:29 still gives yesterday, 09:30 today.
    const bool published = now.hour > 9 || (now.hour == 9 && now.minute >= 30);
    return published ? now.day : shift(now.day, -1);
}

Day ranking_history_start(std::optional<Day> today)
{
    const Day reference = today ? *today : today_kst();
    // Subtracting years keeps month and day as they are, so the result may not exist: 2028-02-29
    // becomes 2026-02-29.
    Day start{reference.year() - years{2}, reference.month(), reference.day()};
    if (!start.ok()) // 29 February: the year two before is no leap year
        start = Day{start.year(), February, day{28}};
    // For 2025-06-01 the two-year start, 2023-06-01, is raised to the floor; from 2025-12-22 on
    // the floor no longer matters.
    return start < RANKING_FLOOR ? RANKING_FLOOR : start;
}

void validate_ranking_day(const Day& day)
{
    const Day earliest = ranking_history_start();
    if (day < earliest)
        throw InputError("종합 랭킹은 최근 2년만 조회할 수 있어요. " + iso_date(earliest) + " 이후 날짜를 선택하세요.");
}

Day parse_flexible_search_date(const Json& value)
{
    const std::string text = clean_text(value);
    if (text.empty())
        throw InputError(std::string(EMPTY_ENTRY));
    const std::vector<std::string> parts = date_parts(text);
    std::int64_t y, m, d;
    if (parts.size() == 2) {
        // The current year is taken even when that puts the day in the future.
        y = int(today_kst().year());
        m = date_number(parts[0]);
        d = date_number(parts[1]);
    } else if (parts.size() == 3) {
        y = date_number(parts[0]);
        m = date_number(parts[1]);
        d = date_number(parts[2]);
    } else {
        throw InputError(std::string(BAD_ENTRY));
    }
    // Checked while still 64 bits wide: month and day hold small values, and a number such as 257
    // could turn into a valid one when narrowed.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        throw InputError(std::string(BAD_ENTRY));
    const Day result{year{int(y)}, month{unsigned(m)}, day{unsigned(d)}};
    // Catches days that pass the ranges but do not exist, such as 31 April.
    if (!result.ok())
        throw InputError(std::string(BAD_ENTRY));
    return result;
}

std::string iso_date(const Day& day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    return text;
}

} // namespace kelvarn::core::equipment_engine
