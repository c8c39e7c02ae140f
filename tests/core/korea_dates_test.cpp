// Korea-time day rules through the clock seam.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "support/host.h"

namespace kelvarn::core::equipment_engine {
namespace {

using namespace std::chrono;

const std::string kFormatMessage = "날짜 형식을 확인하세요.\n예: 2026-09-16 / 2026-9-16 / 9-16";

Day ymd(int y, unsigned m, unsigned d)
{
    return Day{year{y}, month{m}, day{d}};
}

// The UTC instant of a Korea-time wall clock reading.
clock::UtcTime korea_time(Day date, int hour, int minute, int second = 0)
{
    // Korea is nine hours ahead of UTC, so the reading is taken as if it were UTC and then moved
    // back: 2026-01-01 00:00 in Korea becomes 2025-12-31 15:00 UTC.
    return clock::UtcTime{sys_days{date} + hours{hour} + minutes{minute} + seconds{second} - hours{9}};
}

class KoreaDatesTest : public ::testing::Test
{
protected:
    // emplace destroys the earlier source before it builds the new one, so a test may call this
    // repeatedly, as the table loops do, without nesting scopes. The last source lasts until the
    // fixture is destroyed.
    void at(clock::UtcTime instant) { scoped_.emplace(std::make_shared<clock::FakeSource>(instant)); }

private:
    std::optional<clock::ScopedSource> scoped_;
};

// Catches InputError alone, so another kind of exception escapes and fails the test. The fixed
// text for a call that did not throw cannot match an expected message.
template <typename F> std::string input_error(F&& f)
{
    try {
        f();
    } catch (const InputError& error) {
        return error.what();
    }
    return "<no error>";
}

TEST_F(KoreaDatesTest, CompleteHistoryDayTurnsAtTwoInTheMorning)
{
    struct Case
    {
        Day date;
        int hour, minute, second;
        Day expected;
    };
    // Before 02:00 the newest complete day is two days back, from 02:00 on it is yesterday: on 10
    // March 01:59:59 gives the 8th and 02:00:00 the 9th. The 1 March rows cross the month's end in
    // a common and in a leap year.
    const Case cases[] = {
        {ymd(2025, 3, 10), 1, 59, 0, ymd(2025, 3, 8)},   {ymd(2025, 3, 10), 1, 59, 59, ymd(2025, 3, 8)},
        {ymd(2025, 3, 10), 2, 0, 0, ymd(2025, 3, 9)},    {ymd(2025, 3, 10), 0, 0, 0, ymd(2025, 3, 8)},
        {ymd(2025, 3, 10), 23, 59, 59, ymd(2025, 3, 9)}, {ymd(2025, 3, 1), 1, 0, 0, ymd(2025, 2, 27)},
        {ymd(2024, 3, 1), 1, 0, 0, ymd(2024, 2, 28)},    {ymd(2026, 1, 1), 2, 0, 0, ymd(2025, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(iso_date(c.date) + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
        at(korea_time(c.date, c.hour, c.minute, c.second));
        EXPECT_EQ(latest_complete_historical_date_kst(), c.expected);
        EXPECT_EQ(today_kst(), c.date);
    }
}

TEST_F(KoreaDatesTest, RankingDayTurnsAtHalfPastNine)
{
    struct Case
    {
        int hour, minute, second;
        Day expected;
    };
    const Case cases[] = {
        {0, 0, 0, ymd(2026, 9, 15)},  {2, 0, 0, ymd(2026, 9, 15)},    {9, 29, 59, ymd(2026, 9, 15)},
        {9, 30, 0, ymd(2026, 9, 16)}, {23, 59, 59, ymd(2026, 9, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
        at(korea_time(ymd(2026, 9, 16), c.hour, c.minute, c.second));
        EXPECT_EQ(latest_available_ranking_date_kst(), c.expected);
    }
}

TEST_F(KoreaDatesTest, KoreaDayIsNotTheUtcDayNorTheMachineZonesDay)
{
    const std::optional<std::string> saved = kelvarn::testing::get_env("TZ");
    kelvarn::testing::set_time_zone("America/Los_Angeles");
    // Los Angeles reads 07:00 on 31 December at this instant, and UTC 15:00 on the same day, so a
    // result taken from either calendar would be a day, and for the short date a year, behind.
    at(clock::UtcTime{sys_days{ymd(2025, 12, 31)} + hours{15}}); // 2026-01-01 00:00 in Korea
    EXPECT_EQ(today_kst(), ymd(2026, 1, 1));
    EXPECT_EQ(latest_available_ranking_date_kst(), ymd(2025, 12, 31));
    EXPECT_EQ(latest_complete_historical_date_kst(), ymd(2025, 12, 30));
    EXPECT_EQ(parse_flexible_search_date("9-16"), ymd(2026, 9, 16)); // the Korea-time year
    // The zone belongs to the whole process, so it must be put back before other tests run.
    kelvarn::testing::set_time_zone(saved);
}

TEST_F(KoreaDatesTest, RankingHistoryStartIsTwoYearsBackWithAFloor)
{
    struct Case
    {
        Day today, expected;
    };
    // 29 February falls back to the 28th when the year two years earlier has none. The floor is
    // 2023-12-22: 2025-12-21 would lead to 2023-12-21 and is raised by one day, while 2025-12-23
    // leads to 2023-12-23 and stays.
    const Case cases[] = {
        {ymd(2026, 9, 16), ymd(2024, 9, 16)},   {ymd(2028, 2, 29), ymd(2026, 2, 28)},
        {ymd(2025, 6, 1), ymd(2023, 12, 22)},   {ymd(2025, 12, 21), ymd(2023, 12, 22)},
        {ymd(2025, 12, 23), ymd(2023, 12, 23)}, {ymd(2028, 3, 1), ymd(2026, 3, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ranking_history_start(c.today), c.expected) << iso_date(c.today);

    // At 00:30 the newest ranking day is still the 15th, so the result below shows that the window
    // is counted from today's date in Korea.
    at(korea_time(ymd(2026, 9, 16), 0, 30));
    EXPECT_EQ(ranking_history_start(), ymd(2024, 9, 16));
    EXPECT_EQ(DETAIL_HISTORY_START, OPENAPI_HISTORY_START);
    EXPECT_EQ(OPENAPI_HISTORY_START, ymd(2023, 12, 21));
}

TEST_F(KoreaDatesTest, ValidateRankingDayRejectsOnlyDaysBeforeTheWindow)
{
    at(korea_time(ymd(2026, 9, 16), 12, 0));
    EXPECT_NO_THROW(validate_ranking_day(ymd(2024, 9, 16)));
    // There is no upper limit in this check; a day years ahead passes.
    EXPECT_NO_THROW(validate_ranking_day(ymd(2030, 1, 1)));
    EXPECT_EQ(input_error([] { validate_ranking_day(ymd(2024, 9, 15)); }),
              "종합 랭킹은 최근 2년만 조회할 수 있어요. 2024-09-16 이후 날짜를 선택하세요.");
}

TEST_F(KoreaDatesTest, FlexibleDateReadsTheAcceptedForms)
{
    at(korea_time(ymd(2026, 1, 1), 10, 0));
    // Separators may be mixed, repeated, or stand at either end, and the ideographic space and
    // full-width digits count too.
    const char* const full[] = {"2026-09-16",  "2026-9-16",        "2026.9.16",    "2026/09/16",
                                "2026..9//16", "-2026-9-16-",      "2026. 9. 16.", " 2026 - 9 - 16 ",
                                "2026 9 16",   "2026\t09\u300016", "2026/9-16.",   "２０２６-９-１６"};
    for (const char* text : full)
        EXPECT_EQ(parse_flexible_search_date(text), ymd(2026, 9, 16)) << text;
    // Month and day take this year in Korea time, also when the day is still ahead.
    for (const char* text : {"9-16", "9/16", "09.16", "9 16"})
        EXPECT_EQ(parse_flexible_search_date(text), ymd(2026, 9, 16)) << text;
    // The year supplied by the clock decides whether 29 February exists: it is read in 2028, and
    // refused in the next test, where the clock stands in 2026.
    at(korea_time(ymd(2028, 1, 1), 10, 0));
    EXPECT_EQ(parse_flexible_search_date("2-29"), ymd(2028, 2, 29));
}

TEST_F(KoreaDatesTest, FlexibleDateRefusesWithTheTwoMessages)
{
    at(korea_time(ymd(2026, 1, 1), 10, 0));
    for (const Json& value : {Json(""), Json("   "), Json(), Json("\u3000")})
        EXPECT_EQ(input_error([&] { parse_flexible_search_date(value); }), "조회 날짜를 입력하세요.") << value.dump();
    // Text made of separators alone gets the format message, not the one for blank input. A number
    // is refused even when its digits spell a date, and a year too long for an integer must end in
    // the same message.
    const Json bad[] = {
        "20260916",    "2026-9-16-1", "2026-13-01", "2026-02-30", "2026-a-16", "0-0", "2026\\9\\16",
        "2026s9s16",   "2026-9-16일", "10000-1-1",  "0-1-1",      "2-29",      "---", "99999999999999999999-1-1",
        Json(20260916)};
    for (const Json& value : bad)
        EXPECT_EQ(input_error([&] { parse_flexible_search_date(value); }), kFormatMessage) << value.dump();
}

} // namespace
} // namespace kelvarn::core::equipment_engine
