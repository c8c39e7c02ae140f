/*
 * Pins down how the finder turns loosely typed JSON values into text, numbers, yes/no answers,
 * liberation codes and request parameters. Most tests walk a table of input and wanted result and
 * print the input's JSON when a row fails. The readers that return an optional must give nullopt
 * for input they cannot read, which keeps "unknown" apart from 0 and false. The tests share no
 * state and can run in any order.
 */
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"

namespace finder = kelvarn::ui::character_finder_module;
using kelvarn::Json;

namespace {

// T is the return type of the function under test. The value stays a Json so that 1, 1.0, true and
// "1" remain different inputs.
template <class T> struct Case
{
    Json value;
    T want;
};

} // namespace

TEST(FinderValues, CleanGivesTrimmedTextForms)
{
    // A double keeps its fraction, so 1.0 does not collapse to "1", and null becomes empty text.
    // Trimming covers the ideographic and no-break spaces as well as ASCII ones.
    const std::vector<Case<std::string>> cases = {
        {Json(), ""},     {" a ", "a"},   {0, "0"},
        {false, "False"}, {true, "True"}, {1.0, "1.0"},
        {1e-05, "1e-05"}, {-3, "-3"},     {"\u3000단풍\u00a0\n", "단풍"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder::_clean(c.value), c.want) << c.value.dump();
}

TEST(FinderValues, NormRemovesAllWhiteSpaceAndFoldsCase)
{
    EXPECT_EQ(finder::_norm("Hero\u3000Knight"), "heroknight");
    EXPECT_EQ(finder::_norm(" HERO  knight\t"), finder::_norm("heroknight"));
    EXPECT_EQ(finder::_norm("Straße"), "strasse"); // full folding, not lower()
    EXPECT_EQ(finder::_norm("아크 메이지(불,독)"), "아크메이지(불,독)");
    EXPECT_EQ(finder::_norm(Json()), "");
    EXPECT_EQ(finder::_norm(true), "true");
}

TEST(FinderValues, AsIntRoundsHalfToEven)
{
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. Korean units add up, so 1억
    // 2000만원 is 100,000,000 + 2,000 × 10,000 = 120,000,000. Too large a number is refused, not
    // clamped.
    const std::vector<Case<std::optional<std::int64_t>>> cases = {
        {"1,234", 1234},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"1억", 100000000},
        {"1억 2000만원", 120000000},
        {7, 7},
        {2.5, 2},
        {"", std::nullopt},
        {Json(), std::nullopt},
        {"abc", std::nullopt},
        {"3%", std::nullopt},
        {"1000000000000000000000000000000", std::nullopt}, // beyond 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder::_as_int(c.value), c.want) << c.value.dump();
}

TEST(FinderValues, BoolishReadsBothWordListsAndNothingElse)
{
    // Words match whole, not as substrings: 비활성 contains 활성 and 미완료 contains 완료, yet both are
    // false. Of the numbers only the integers 1 and 0 count here; 1.0 and 2 stay unknown.
    const std::vector<Case<std::optional<bool>>> cases = {
        {"YES", true},
        {" on ", true},
        {true, true},
        {1, true},
        {"활성", true},
        {"적용", true},
        {"완료", true},
        {"Y", true},
        {"미 적용", false},
        {"비활성", false},
        {"미완료", false},
        {false, false},
        {0, false},
        {"OFF", false},
        {"n", false},
        {1.0, std::nullopt},
        {"maybe", std::nullopt},
        {Json(), std::nullopt},
        {"", std::nullopt},
        {2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder::_boolish(c.value), c.want) << c.value.dump();
}

TEST(FinderValues, LiberationCodeReadsDigitsOfAnyScriptThenYesNo)
{
    // Digits are not limited to known codes, so 7 passes through. A sign or a decimal point makes
    // the text more than digits, hence nullopt for "-1" and 2.0.
    const std::vector<Case<std::optional<std::int64_t>>> cases = {
        {2, 2},
        {" 02 ", 2},
        {"\u0662", 2}, // ARABIC-INDIC DIGIT TWO
        {"\uff11", 1}, // FULLWIDTH DIGIT ONE
        {7, 7},
        {"완료", 1},
        {true, 1},
        {"미완료", 0},
        {false, 0},
        {2.0, std::nullopt},
        {"-1", std::nullopt},
        {"해방", std::nullopt},
        {Json(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder::_liberation_code(c.value), c.want) << c.value.dump();
}

TEST(FinderValues, LiberationLabelNamesCodesOrKeepsTheText)
{
    // The 30-digit row does not fit in 64 bits but must keep its digits in the label, while "007"
    // loses its leading zeros.
    const std::vector<Case<std::string>> cases = {
        {0, "미해방"},
        {"1", "제네시스 해방"},
        {2, "데스티니 1차 해방"},
        {3, "해방 코드 3"},
        {"007", "해방 코드 7"},
        {" 무엇 ", "무엇"},
        {Json(), ""},
        {2.0, "2.0"},
        {"123456789012345678901234567890", "해방 코드 123456789012345678901234567890"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder::_liberation_label(c.value), c.want) << c.value.dump();
}

TEST(FinderValues, DateParamsAddsOnlyASetDate)
{
    EXPECT_EQ(finder::_date_params("o", "").dump(), R"({"ocid":"o"})");
    EXPECT_EQ(finder::_date_params("o").dump(), R"({"ocid":"o"})");
    EXPECT_EQ(finder::_date_params("o", "2026-03-08").dump(), R"({"ocid":"o","date":"2026-03-08"})");
    // A set date is passed on untrimmed.
    EXPECT_EQ(finder::_date_params("o", " 2026-03-08 ").dump(), R"({"ocid":"o","date":" 2026-03-08 "})");
}
