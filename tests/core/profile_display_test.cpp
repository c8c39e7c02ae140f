/*
 * Checks how profile values become display text and how result rows are merged, calling the
 * functions directly with values built in the tests. The number tests go from loose input to an
 * exact decimal, on to its full and shortened texts, and separately from typed amounts with Korean
 * units to a double. The row tests pass one list and one index through successive merges, so the
 * outcome of a merge depends on the calls before it. The view tests read equipment and stat
 * payloads; equipment groups point into their payload, which therefore has to outlive them.
 */
#include "kelvarn/core/profile_display/profile_display.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/json.h"

namespace pd = kelvarn::core::profile_display;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

// Holds the input as Json so that texts, numbers, booleans and null can share one table.
struct TextCase
{
    Json value;
    std::string expected;
};

// ---------------------------------------------------------------- number

TEST(ProfileNumber, ReadsTextsNumbersAndRefusesTheRest)
{
    EXPECT_EQ(pd::number(Json("１２"))->str(), "12");     // full-width digits
    EXPECT_EQ(pd::number(Json("1,2,3"))->str(), "123");   // every comma goes
    EXPECT_EQ(pd::number(Json(" 2.50 "))->str(), "2.50"); // keeps its exponent
    EXPECT_EQ(pd::number(Json(1.5))->str(), "1.5");       // float through its repr
    // The short text of this double already has an exponent, so the decimal prints as 1E+16 and
    // not as 17 digits.
    EXPECT_EQ(pd::number(Json(1e16))->str(), "1E+16");
    EXPECT_EQ(pd::number(Json(-7))->str(), "-7");
    EXPECT_EQ(pd::number(Decimal("1E+3"))->str(), "1E+3");
    EXPECT_EQ(pd::number(Json("1_000"))->str(), "1000"); // "_" is ignored here, unlike in typed amounts
    EXPECT_EQ(pd::number(Json("+5"))->str(), "5");
    EXPECT_EQ(pd::number(Json(".5"))->str(), "0.5");
    EXPECT_EQ(pd::number(Json("5."))->str(), "5");
    // Booleans are refused rather than read as 1 and 0, and a blank inside a number refuses it
    // although blanks around it are trimmed.
    for (const Json& bad : {Json(), Json(true), Json(false), Json("NaN"), Json("Infinity"), Json("-inf"), Json("1 000"),
                            Json(""), Json("abc"), Json::array({1}), Json(std::numeric_limits<double>::infinity())})
        EXPECT_FALSE(pd::number(bad).has_value()) << bad.dump();
    // A decimal can itself be NaN, so the overload that takes one has to refuse it too.
    EXPECT_FALSE(pd::number(Decimal("NaN")).has_value());
}

// ---------------------------------------------------------------- exact_number

TEST(ProfileNumber, ExactNumberWritesEveryDigitGrouped)
{
    // Trailing zeros go, a negative zero loses its sign, and the 35-digit text comes back
    // unrounded, which a 28-digit decimal context would not allow. Whatever number() refuses shows
    // as the dash, and so does the dash itself, so text that was already formatted stays stable.
    const std::vector<TextCase> cases = {
        {"1234.5600", "1,234.56"},
        {1234567, "1,234,567"},
        {"1,234,567", "1,234,567"},
        {12.0, "12"},
        {"1e3", "1,000"},
        {"1E-7", "0.0000001"},
        {-1234.5, "-1,234.5"},
        {"-0", "0"},
        {"-0.000", "0"},
        {"1234.50", "1,234.5"},
        {"0.10", "0.1"},
        {-5, "-5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {"12345678901234567890123456789012345", "12,345,678,901,234,567,890,123,456,789,012,345"},
        {Json(), "—"},
        {"", "—"},
        {"—", "—"},
        {"word", "—"},
        {true, "—"},
        {false, "—"},
        {"NaN", "—"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(pd::exact_number(c.value), c.expected) << c.value.dump();
    EXPECT_EQ(pd::exact_number(Decimal("-1.50")), "-1.5");
}

TEST(ProfileNumber, ExactNumberBoundsHugeExponents)
{
    // Writing these out in full would take a megabyte; the decimal text stands in.
    EXPECT_EQ(pd::exact_number(Json("1e999999")), "1E+999999");
    // The bound holds for tiny values as well as huge ones.
    EXPECT_EQ(pd::exact_number(Json("1.5e-999990")), "1.5E-999990");
    // Zero is shown as "0" whatever its exponent, so this value does not fall back to the decimal
    // text.
    EXPECT_EQ(pd::exact_number(Json("0E-999999")), "0");
    // 10^1000 is still written out: 1001 digits with a comma before each group of three after the
    // first digit, (1001 - 1) / 3 = 333 commas.
    EXPECT_EQ(pd::exact_number(Json("1e1000")).size(), 1000 + 1 + 333);
}

// ---------------------------------------------------------------- compact_number

TEST(ProfileNumber, CompactNumberUsesTheLargestUnitAndOneDecimal)
{
    // The unit is chosen from the value before rounding: 99999999 is below 10^8, so it is divided
    // by 10^4 to 9999.9999 and rounds to 10,000만 instead of moving up to 1억. A tie goes to the
    // even digit, 1.45 to 1.4 and 1.55 to 1.6. Below 10^4 no unit applies and the digits stay
    // exact, as 9999.5 shows.
    const std::vector<TextCase> cases = {
        {100000000, "1억"},
        {150000000, "1.5억"},
        {123456789, "1.2억"},
        {14500, "1.4만"}, // half to even
        {15500, "1.6만"},
        {99999999, "10,000만"}, // stays in 만 after rounding up
        {15000000000000000, "15,000조"},
        {15e15, "15,000조"},
        {-150000000, "-1.5억"},
        {9999, "9,999"},
        {9999.5, "9,999.5"},
        {12.5, "12.5"},
        {"1조", "—"},
        {Json(), "—"},
        {"", "—"},
        {"—", "—"},
        {true, "—"},
        {false, "—"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(pd::compact_number(c.value), c.expected) << c.value.dump();
    // 3.45E+8 / 10^8 is exactly 3.45 in decimal, a true tie, and so becomes 3.4.
    EXPECT_EQ(pd::compact_number(Decimal("3.45E+8")), "3.4억");
}

TEST(ProfileNumber, CompactNumberNeverFailsOnHugeValues)
{
    // 10^40 / 10^12 has more whole digits than one decimal leaves room for in 28 digits.
    EXPECT_EQ(pd::compact_number(Json("1e40")), "10,000,000,000,000,000,000,000,000,000조");
    // Dividing by 10^12 lowers the exponent from 999999 to 999987; the quotient is too long to
    // write out, so its decimal text takes the unit.
    EXPECT_EQ(pd::compact_number(Json("1e999999")), "1E+999987조");
}

// ---------------------------------------------------------------- parse_human_number

struct ParseCase
{
    // An empty expected value means the input must be refused, which differs from reading it as 0.
    Json typed;
    std::optional<double> expected;
};

TEST(ProfileNumber, ParseHumanNumberReadsUnitsInDescendingOrder)
{
    // Each unit multiplies the digits before it and the parts are added: "1조 2억 3만 4" is 10^12 + 2
    // * 10^8 + 3 * 10^4 + 4. A unit may not repeat or follow a smaller one. Blanks are dropped but
    // a tab is not, and the syntax is stricter than in number(): no exponent, no underscore, and
    // digits on both sides of a decimal point.
    const std::vector<ParseCase> cases = {
        {"1,234", 1234},
        {"-12.5", -12.5},
        {"3.4억", 340000000},
        {"1억 2000만", 120000000},
        {"1억 2000만원", 120000000},
        {"1억 원", 100000000},
        {"12억3456만7890", 1234567890},
        {"1조 2억 3만 4", 1000200030004},
        {"0.5만", 5000},
        {"-1.5만", -15000},
        {"1억5", 100000005},
        {"2000 1억", 2000100000000}, // blanks go first: 20001억
        {"１억", 100000000},
        {"0", 0},
        {0, 0},
        {1500, 1500},
        {"2000만1억", std::nullopt}, // units ascend
        {"1만1만", std::nullopt},
        {"1천만", std::nullopt},
        {"억", std::nullopt},
        {"1.5.5", std::nullopt},
        {"1e5", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"+-1억", std::nullopt},
        {"--1", std::nullopt},
        {"1_000", std::nullopt},
        {"1억\t2000만", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"원", std::nullopt},
        {"-", std::nullopt},
        {Json(), std::nullopt},
        {true, std::nullopt},
    };
    // Doubles are compared without a tolerance, so "3.4억" must give exactly 340000000.
    for (const ParseCase& c : cases)
        EXPECT_EQ(pd::parse_human_number(c.typed), c.expected) << c.typed.dump();
}

TEST(ProfileNumber, ParseHumanNumberOverflowsToSignedInfinity)
{
    // 401 digits exceed the largest double, about 1.8e308. The text is still well formed, so it
    // yields an infinity with its sign and not an empty result.
    const std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(pd::parse_human_number(Json(huge)), std::numeric_limits<double>::infinity());
    EXPECT_EQ(pd::parse_human_number(Json("-" + huge + "조")), -std::numeric_limits<double>::infinity());
}

// ---------------------------------------------------------------- result rows

pd::ResultRow row(Json fields)
{
    // Every call allocates a new object, and comparing two ResultRow values compares pointers; the
    // merge tests rely on this to tell the same row from an equal one.
    return std::make_shared<Json>(std::move(fields));
}

Json character(const char* ocid, const char* source, Json extra = Json::object())
{
    Json r = {{"_ocid", ocid}, {"월드", "스카니아"}, {"닉네임", "하늘"}, {"장비출처", source}};
    r.update(extra);
    return r;
}

// A blank or false identifier counts as absent. The number 7 becomes the text "7", and missing
// parts become empty texts.
TEST(ResultRows, KeyPrefersTheIdentifierThenWorldAndNickname)
{
    EXPECT_EQ(pd::character_result_key({{"_ocid", " abc "}, {"월드", "스카니아"}}),
              (pd::CharacterKey{"ocid", "abc", ""}));
    EXPECT_EQ(pd::character_result_key({{"_ocid", "   "}, {"월드", " 루나"}, {"닉네임", "별 "}}),
              (pd::CharacterKey{"name", "루나", "별"}));
    EXPECT_EQ(pd::character_result_key({{"_ocid", false}, {"닉네임", 7}}), (pd::CharacterKey{"name", "", "7"}));
    EXPECT_EQ(pd::character_result_key(Json::object()), (pd::CharacterKey{"name", "", ""}));
    // The first part of the key names its kind, which keeps an identifier "x" from matching a
    // world "x".
    EXPECT_NE(pd::character_result_key({{"_ocid", "x"}}), pd::character_result_key({{"월드", "x"}}));
}

// Lower is better. The label is not trimmed, so a trailing blank already puts it in the last
// class, 4.
TEST(ResultRows, SourcePriorityReadsTheExactLabel)
{
    const std::vector<std::pair<Json, int>> cases = {
        {"현재 장비", 0}, {"프리셋 1", 1},   {"프리셋 2", 2}, {"프리셋 3", 3},
        {"프리셋 4", 4},  {"현재 장비 ", 4}, {"", 4},         {Json(), 4},
    };
    for (const auto& [source, priority] : cases)
        EXPECT_EQ(pd::equipment_source_priority({{"장비출처", source}}), priority) << source.dump();
    EXPECT_EQ(pd::equipment_source_priority(Json::object()), 4);
}

TEST(ResultRows, BetterSourceReplacesTheRowInPlaceWorseIsDropped)
{
    // The list keeps the order and the index finds a key's position in it, so both must go through
    // every merge together.
    pd::ResultRows rows;
    pd::ResultIndexes indexes;
    EXPECT_EQ(pd::merge_character_result(rows, indexes, row(character("a", "프리셋 1"))),
              (pd::MergeOutcome{0, true, true}));
    // The private field is there to show below that a replacement drops old fields instead of
    // merging them.
    const pd::ResultRow first = row(character("b", "프리셋 2", {{"_stale", 1}, {"전투력", 100}}));
    EXPECT_EQ(pd::merge_character_result(rows, indexes, first), (pd::MergeOutcome{1, true, true}));
    EXPECT_EQ(rows[1], first); // appended itself, not a copy

    // Copies the pointer, so it sees whatever a later merge writes into the row.
    const pd::ResultRow view = rows[1]; // a table or statistics holding the row
    const pd::ResultRow better = row(character("b", "현재 장비", {{"전투력", 200}}));
    EXPECT_EQ(pd::merge_character_result(rows, indexes, better), (pd::MergeOutcome{1, false, true}));
    // Here the pointers are compared; the next check compares the contents.
    EXPECT_EQ(rows[1], view);  // same object at the same position
    EXPECT_EQ(*view, *better); // with the new content in the new row's order
    EXPECT_FALSE(view->contains("_stale"));

    EXPECT_EQ(pd::merge_character_result(rows, indexes, row(character("b", "프리셋 1"))),
              (pd::MergeOutcome{1, false, false}));
    EXPECT_EQ((*rows[1])["장비출처"], "현재 장비");
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(indexes.size(), 2u);
}

TEST(ResultRows, EqualSourceKeepsTheFirstAndUnlistedSourcesLoseToAny)
{
    pd::ResultRows rows;
    pd::ResultIndexes indexes;
    // The extra field n tells the two otherwise equal rows apart.
    pd::merge_character_result(rows, indexes, row(character("a", "프리셋 2", {{"n", 1}})));
    EXPECT_EQ(pd::merge_character_result(rows, indexes, row(character("a", "프리셋 2", {{"n", 2}}))),
              (pd::MergeOutcome{0, false, false}));
    EXPECT_EQ((*rows[0])["n"], 1);

    pd::merge_character_result(rows, indexes, row({{"월드", "루나"}, {"닉네임", "별"}, {"장비출처", "프리셋 4"}}));
    // Priority 3 beats 4, so the named row is replaced at its position even though its old label
    // is not a listed one.
    EXPECT_EQ(
        pd::merge_character_result(rows, indexes, row({{"월드", "루나"}, {"닉네임", "별"}, {"장비출처", "프리셋 3"}})),
        (pd::MergeOutcome{1, false, true}));

    // Rows without identifier, world and nickname all merge into one.
    EXPECT_TRUE(pd::merge_character_result(rows, indexes, row({{"x", 1}})).created);
    // Both rows have priority 4 and the same empty key, so the first stays.
    EXPECT_EQ(pd::merge_character_result(rows, indexes, row({{"x", 2}})), (pd::MergeOutcome{2, false, false}));
}

TEST(ResultRows, PublicFieldsInFirstSeenOrder)
{
    // A leading underscore makes a field private. The field c occurs in both rows and keeps the
    // place of its first sighting.
    const pd::ResultRows rows = {row({{"a", 1}, {"_b", 2}, {"c", 3}}), row({{"c", 4}, {"d", 5}, {"_e", 6}})};
    EXPECT_EQ(pd::public_fields(rows), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_TRUE(pd::public_fields({}).empty());
    EXPECT_TRUE(pd::public_fields({row({{"_ocid", "x"}})}).empty());
}

TEST(ResultRows, SignatureIgnoresOrderAndPrivateFields)
{
    const Json a = {{"닉네임", "하늘"}, {"b", 1}, {"_ocid", "x"}};
    const Json b = {{"b", 1}, {"_ocid", "y"}, {"닉네임", "하늘"}};
    EXPECT_EQ(pd::result_signature(a), pd::result_signature(b));
    // Keys are sorted by their text, so the Latin "b" precedes the Hangul key, which is written
    // unescaped.
    EXPECT_EQ(pd::result_signature(a), R"({"b": 1, "닉네임": "하늘"})");
    EXPECT_NE(pd::result_signature(a), pd::result_signature({{"b", 2}, {"닉네임", "하늘"}}));
}

// ---------------------------------------------------------------- profile views

TEST(ProfileViews, EquipmentGroupsOfNothingAreFourEmptySets)
{
    for (const Json& payload : {Json(), Json::object(), Json::array()}) {
        const auto groups = pd::equipment_groups(payload);
        ASSERT_EQ(groups.size(), 4u);
        const std::vector<std::pair<std::string, std::string>> names = {
            {"current", "현재 장비"}, {"1", "프리셋 1"}, {"2", "프리셋 2"}, {"3", "프리셋 3"}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(groups[i].key, names[i].first);
            EXPECT_EQ(groups[i].label, names[i].second);
            EXPECT_EQ(groups[i].active, i == 0);
            // The pointer is set even when there is no list, so callers can iterate without a null
            // check.
            ASSERT_NE(groups[i].items, nullptr);
            EXPECT_EQ(*groups[i].items, Json::array());
        }
    }
}

TEST(ProfileViews, EquipmentGroupsMarkThePresetInUseAndShareTheLists)
{
    // Preset 1 is absent and preset 3 is not a list; the broken one must yield an empty list
    // rather than an error.
    const Json payload = {{"item_equipment", {{{"item_name", "A"}}}},
                          {"item_equipment_preset_2", {{{"item_name", "B"}}}},
                          {"item_equipment_preset_3", "broken"},
                          {"preset_no", 2}};
    const auto groups = pd::equipment_groups(payload);
    // The current set stays active beside the preset in use.
    EXPECT_TRUE(groups[0].active);
    EXPECT_FALSE(groups[1].active);
    EXPECT_TRUE(groups[2].active);
    EXPECT_FALSE(groups[3].active);
    // Comparing addresses proves that the list is shared and not copied.
    EXPECT_EQ(groups[0].items, &payload["item_equipment"]);
    EXPECT_EQ(groups[2].items, &payload["item_equipment_preset_2"]);
    EXPECT_EQ(*groups[3].items, Json::array());

    // Zero, null, an empty text and false all mean that no preset is in use.
    for (const Json& no : {Json(0), Json(), Json(""), Json(false)}) {
        const Json unset = {{"preset_no", no}};
        const auto none = pd::equipment_groups(unset);
        EXPECT_FALSE(none[1].active || none[2].active || none[3].active) << no.dump();
    }
    const Json third = {{"preset_no", "3"}};
    EXPECT_TRUE(pd::equipment_groups(third)[3].active);
}

TEST(ProfileViews, StatsMapKeepsFirstPositionAndLastValue)
{
    // The repeated name updates its entry in place, the entry without a name goes under null, the
    // one without a value stores null, and the text entry is skipped. That leaves four entries.
    const Json payload = {{"final_stat",
                           {{{"stat_name", "전투력"}, {"stat_value", "100"}},
                            {{"stat_name", "STR"}, {"stat_value", "5"}},
                            {{"stat_name", "전투력"}, {"stat_value", "200"}},
                            {{"stat_value", "x"}},
                            {{"stat_name", "DEX"}},
                            "not an entry"}}};
    const pd::StatsMap stats = pd::stats_map(payload);
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_EQ(stats.entries()[0], (pd::StatsMap::Entry{"전투력", "200"}));
    EXPECT_EQ(stats.entries()[1].first, "STR");
    EXPECT_EQ(*stats.find(Json()), "x");
    // A stat without a value is found and holds null, while an unknown name gives a null pointer.
    EXPECT_TRUE(stats.find("DEX")->is_null());
    EXPECT_EQ(stats.find("LUK"), nullptr);
    for (const Json& empty : {Json(), Json::object(), Json{{"final_stat", nullptr}}, Json{{"final_stat", "x"}}})
        EXPECT_TRUE(pd::stats_map(empty).empty()) << empty.dump();
}

} // namespace
