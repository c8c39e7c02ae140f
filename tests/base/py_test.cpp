/*
 * Checks C++ counterparts of Python's text, number, rounding and ISO date operations against
 * tables of inputs and expected results. Cases sit where a plain C++ version would go wrong:
 * signed zero, NaN, ties, the ends of the 64-bit range, non-ASCII digits and spaces, and invalid
 * UTF-8. Parsers answer bad input with an empty optional, while the rounding functions throw when
 * the result has no place in the type. Inputs with a NUL inside carry the sv suffix, since a plain
 * literal would be cut at the NUL.
 */
#include "kelvarn/base/py.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

// Expected values below were produced with CPython 3.11.

namespace py = kelvarn::py;
using kelvarn::Json;
using namespace std::literals;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// Same double, telling -0.0 from 0.0 and matching NaN with NaN.
bool same_double(double a, double b)
{
    // NaN goes first because == is false for it, even against itself.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // == takes -0.0 and 0.0 as equal, so the sign bit has to decide.
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace

// Zero in its signed, unsigned and floating forms, null, and empty text or containers are false.
// NaN is true because it does not equal zero, "0" because it is not empty, and an array holding 0
// because its length is 1.
TEST(PyTruthy, FollowsPythonBool)
{
    const std::vector<std::pair<Json, bool>> cases = {
        {Json(nullptr), false},
        {Json(false), false},
        {Json(true), true},
        {Json(0), false},
        {Json(std::uint64_t(0)), false},
        {Json(-1), true},
        {Json(0.0), false},
        {Json(-0.0), false},
        {Json(NAN_), true},
        {Json(0.001), true},
        {Json(""), false},
        {Json(" "), true},
        {Json("0"), true},
        {Json::array(), false},
        {Json::array({0}), true},
        {Json::object(), false},
        {Json::object({{"a", nullptr}}), true},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(py::truthy(value), expected) << value.dump();
}

TEST(PyStr, ScalarsAndContainers)
{
    // str and repr part ways for a string at the top level only: inside an array or object both
    // write the elements with repr, so the text a turns into 'a' and it's into a double-quoted
    // form.
    struct Case
    {
        Json value;
        std::string str, repr;
    };
    const std::vector<Case> cases = {
        {Json(nullptr), "None", "None"},
        {Json(true), "True", "True"},
        {Json(false), "False", "False"},
        {Json(-42), "-42", "-42"},
        {Json(std::uint64_t(18446744073709551615ULL)), "18446744073709551615", "18446744073709551615"},
        {Json(30.0), "30.0", "30.0"},
        {Json(1e-05), "1e-05", "1e-05"},
        {Json(1e16), "1e+16", "1e+16"},
        {Json(-0.0), "-0.0", "-0.0"},
        {Json(INF), "inf", "inf"},
        {Json("it's"), "it's", "\"it's\""},
        {Json(""), "", "''"},
        {Json("메이플"), "메이플", "'메이플'"},
        {Json::array(), "[]", "[]"},
        {Json::object(), "{}", "{}"},
        {Json::array({1, "a", nullptr, true, 2.5, Json::object({{"k", Json::array({"x"})}})}),
         "[1, 'a', None, True, 2.5, {'k': ['x']}]", "[1, 'a', None, True, 2.5, {'k': ['x']}]"},
        // Insertion order is kept, as in a Python dict.
        {Json::object({{"b", 1}, {"a", "it's"}}), "{'b': 1, 'a': \"it's\"}", "{'b': 1, 'a': \"it's\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py::str(c.value), c.str) << c.value.dump();
        EXPECT_EQ(py::repr(c.value), c.repr) << c.value.dump();
    }
}

TEST(PyRepr, QuotesAndEscapesLikePython)
{
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"abc", "'abc'"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "'it\\'s \"x\"'"},
        {"a\\b", "'a\\\\b'"},
        {"a\nb\tc\rd", "'a\\nb\\tc\\rd'"},
        {"\000\037\177"sv, "'\\x00\\x1f\\x7f'"},
        {"\302\205\u00A0", "'\\x85\\xa0'"},
        {"\u00AD", "'\\xad'"},
        {"\u200B\uFEFF", "'\\u200b\\ufeff'"},
        {"\u2028\u2029", "'\\u2028\\u2029'"},
        {"\u3000", "'\\u3000'"},
        {"\uE000", "'\\ue000'"},
        {"\U000E0001", "'\\U000e0001'"},
        {"\u0378", "'\\u0378'"},
        {" ", "' '"},
        {"메이플", "'메이플'"},
        {"😀", "'😀'"},
        {"é", "'é'"},
        // An invalid byte stands for U+FFFD, which is printable.
        {"a\377", "'a\uFFFD'"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(py::repr_text(text), expected) << text;
        EXPECT_EQ(py::repr(Json(std::string(text))), expected) << text;
    }
}

// White space around the number, one sign, leading zeros and decimal digits of other scripts are
// accepted; an underscore must stand between two digits, so 1_000 passes and 1__0, _1 and 1_ do
// not. Python's int has no upper bound but the result here is 64 bits, so 9223372036854775808 is
// refused while the same digits with a minus sign give INT64_MIN. The sign thus has to be known
// when the range is checked.
TEST(PyParseInt, FollowsPythonInt)
{
    const std::vector<std::pair<std::string_view, std::optional<std::int64_t>>> cases = {
        {"0", 0LL},
        {"42", 42LL},
        {"-17", -17LL},
        {"+8", 8LL},
        {" \t12\n", 12LL},
        {"\u3000７\u00A0", 7LL},
        {"١٢", 12LL},
        {"１２", 12LL},
        {"1_000", 1000LL},
        {"-9_223_372_036_854_775_808", INT64_MIN},
        {"9223372036854775807", 9223372036854775807LL},
        {"00", 0LL},
        {"-0", 0LL},
        {"0000000000000000000000001", 1LL},
        {"\302\2051", 1LL},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1__0", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"+_1", std::nullopt},
        {"- 1", std::nullopt},
        {"1 2", std::nullopt},
        // U+001C..U+001F are white space to strip() but not to int().
        {"\0341", std::nullopt},
        {"1\037", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"½", std::nullopt},
        {"²", std::nullopt},
        {"1\000"sv, std::nullopt},
        {"\u200B1", std::nullopt},
        {"1\377", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(py::parse_int(text), expected) << text;
}

// The result is the double nearest to the written value, ties going to the even neighbour:
// 9007199254740993 is 2^53 + 1, halfway between two doubles, and becomes 9007199254740992. Too
// large a value turns into infinity and too small a one into zero, neither being a failure.
// 2.4703282292062328e-324 lies just above half the smallest double and rounds up to it, while
// 2.4703282292062327e-324 goes to zero.
TEST(PyParseFloat, FollowsPythonFloat)
{
    const std::vector<std::pair<std::string_view, std::optional<double>>> cases = {
        {"1.5", 1.5},
        {"-2", -2.0},
        {"  3.25\n", 3.25},
        {"1_000.5", 1000.5},
        {"1e5_0", 1e+50},
        {"١.٥", 1.5},
        {"\u3000２.５\u00A0", 2.5},
        {"+.5e-3", 0.0005},
        {"1.", 1.0},
        {"-0", -0.0},
        {"-0.0", -0.0},
        {"1E5", 100000.0},
        {"0_0.0_0", 0.0},
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},
        {"1.7976931348623157e308", 1.7976931348623157e+308},
        {"1.7976931348623159e308", INF},
        {"1e400", INF},
        {"-1e400", -INF},
        {"1e-400", 0.0},
        {"4.9e-324", 5e-324},
        {"2.4703282292062328e-324", 5e-324},
        {"2.4703282292062327e-324", 0.0},
        {"inf", INF},
        {"-Infinity", -INF},
        {"iNfInItY", INF},
        {"+inf", INF},
        {"nan", NAN_},
        {"-NaN", NAN_},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"0x10", std::nullopt},
        {"1_e5", std::nullopt},
        {"1e_5", std::nullopt},
        {"1._5", std::nullopt},
        {"1_.5", std::nullopt},
        {"1__0", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"in_f", std::nullopt},
        {"infinit", std::nullopt},
        {"nan(1)", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5.2", std::nullopt},
        {"\0341", std::nullopt},
        {"- 1", std::nullopt},
        {"가", std::nullopt},
        {"1\000"sv, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto got = py::parse_float(text);
        ASSERT_EQ(got.has_value(), expected.has_value()) << text;
        if (got) {
            EXPECT_TRUE(same_double(*got, *expected)) << text << " -> " << *got;
        }
    }
}

// Integers come from doubles by cutting toward zero, so -2.9 gives -2, but text must itself be an
// integer: "1_0.5" has no int and is 10.5 as a float. -2^63 fits 64 bits and 2^63 is one too many,
// so only the first converts. Going to double may round, as 18446744073709551615 becomes 2^64.
// Null, arrays and objects have no number.
TEST(PyToNumber, ConvertsJsonValuesLikeIntAndFloat)
{
    struct Case
    {
        Json value;
        std::optional<std::int64_t> as_int;
        std::optional<double> as_float;
    };
    const std::vector<Case> cases = {
        {Json(true), 1, 1.0},
        {Json(false), 0, 0.0},
        {Json(41), 41, 41.0},
        {Json(std::uint64_t(5)), 5, 5.0},
        {Json(std::uint64_t(18446744073709551615ULL)), std::nullopt, 18446744073709551616.0},
        {Json(9007199254740993LL), 9007199254740993LL, 9007199254740992.0},
        {Json(2.9), 2, 2.9},
        {Json(-2.9), -2, -2.9},
        {Json(-0.5), 0, -0.5},
        {Json(-9223372036854775808.0), INT64_MIN, -9223372036854775808.0},
        {Json(9223372036854775808.0), std::nullopt, 9223372036854775808.0},
        {Json(INF), std::nullopt, INF},
        {Json("12"), 12, 12.0},
        {Json(" 7 "), 7, 7.0},
        {Json("1_0.5"), std::nullopt, 10.5},
        {Json("x"), std::nullopt, std::nullopt},
        {Json(nullptr), std::nullopt, std::nullopt},
        {Json::array({1}), std::nullopt, std::nullopt},
        {Json::object(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py::to_int(c.value), c.as_int) << c.value.dump();
        EXPECT_EQ(py::to_float(c.value), c.as_float) << c.value.dump();
    }
    // NaN stands outside the table because EXPECT_EQ would never find it equal to itself.
    EXPECT_EQ(py::to_int(Json(NAN_)), std::nullopt);
    EXPECT_TRUE(std::isnan(*py::to_float(Json(NAN_))));
}

// A mapping can change the number of code points: ß folds to ss, and İ lowers to i with a separate
// dot, so output length cannot be taken from the input. casefold goes further than lower, which
// keeps ß and ﬁ. lower also looks at neighbours: in ΑΣ the Σ ends the word and becomes ς, whereas
// casefold gives σ. An invalid byte comes out of all three as U+FFFD.
TEST(PyCase, FullMappings)
{
    struct Case
    {
        std::string_view text, casefold, lower, upper;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hello world", "hello world", "HELLO WORLD"},
        {"메이플 Maple", "메이플 maple", "메이플 maple", "메이플 MAPLE"},
        {"ß", "ss", "ß", "SS"},
        {"Straße", "strasse", "straße", "STRASSE"},
        {"İstanbul", "i\u0307stanbul", "i\u0307stanbul", "İSTANBUL"},
        {"ﬁle", "file", "ﬁle", "FILE"},
        {"ﬀﬃ", "ffffi", "ﬀﬃ", "FFFFI"},
        // Final sigma belongs to lower() only.
        {"ΑΣ", "ασ", "ας", "ΑΣ"},
        {"ΌΔΟΣ ΟΔΟΣ", "όδοσ οδοσ", "όδος οδος", "ΌΔΟΣ ΟΔΟΣ"},
        {"ǅ", "ǆ", "ǆ", "Ǆ"},
        {"ŉ", "ʼn", "ŉ", "ʼN"},
        {"ΐ", "ι\u0308\u0301", "ΐ", "Ι\u0308\u0301"},
        {"ÀÉÎ", "àéî", "àéî", "ÀÉÎ"},
        {"Ⅻ", "ⅻ", "ⅻ", "Ⅻ"},
        {"Ａｂ", "ａｂ", "ａｂ", "ＡＢ"},
        {"", "", "", ""},
        {"A\377", "a\uFFFD", "a\uFFFD", "A\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py::casefold(c.text), c.casefold) << c.text;
        EXPECT_EQ(py::lower(c.text), c.lower) << c.text;
        EXPECT_EQ(py::upper(c.text), c.upper) << c.text;
    }
}

// Compatibility forms are taken apart first and the pieces then composed, so the result may be
// longer or shorter than the input: ㎏ gives two letters, while the half-width ｶ and its mark join
// into the single ガ.
TEST(PyNfkc, CompatibilityComposition)
{
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"①", "1"},
        {"Ａ", "A"},
        {"㎏", "kg"},
        {"ﬁ", "fi"},
        {"²", "2"},
        {"Ⅻ", "XII"},
        {"…", "..."},
        {"㈜", "(주)"},
        {"ｶﾞ", "ガ"},
        {"e\u0301", "é"},
        {"ℌ", "H"},
        {"한글 Maple", "한글 Maple"},
        // Conjoining jamo compose, also after a precomposed syllable.
        {"\u1100\u1161\u11A8", "각"},
        {"가\u11A8", "각"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(py::nfkc(text), expected) << text;
}

TEST(PyIsSpace, ExactlyPythonsWhiteSpaceSet)
{
    const std::set<char32_t> spaces = {0x9,    0xA,    0xB,    0xC,    0xD,    0x1C,   0x1D,   0x1E,   0x1F,   0x20,
                                       0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                       0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // Walks through every value up to U+10FFFF, surrogates included, so an extra space is caught
    // as surely as a missing one. ASSERT stops at the first difference instead of printing a line
    // for each.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        ASSERT_EQ(py::is_space(cp), spaces.count(cp) == 1) << std::hex << std::uint32_t(cp);
}

TEST(PyStrip, StripAndCollapse)
{
    // One input with the result of each function. collapsed is what is left when the ends are
    // stripped and each inner run of white space, whatever its length or kind, becomes one plain
    // space.
    struct Case
    {
        std::string_view text, strip, lstrip, rstrip, collapsed;
    };
    const std::vector<Case> cases = {
        {"  a b  ", "a b", "a b  ", "  a b", "a b"},
        {"\t\n\013\014\rx\034\035\036\037", "x", "x\034\035\036\037", "\t\n\013\014\rx", "x"},
        {"\302\205\u00A0가\u3000", "가", "가\u3000", "\302\205\u00A0가", "가"},
        {"\u1680\u2000\u200A\u2028\u2029\u202F\u205Fz\u205F", "z", "z\u205F",
         "\u1680\u2000\u200A\u2028\u2029\u202F\u205Fz", "z"},
        {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},
        {"\uFEFFx\uFEFF", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF"},
        {"\u180Ex", "\u180Ex", "\u180Ex", "\u180Ex", "\u180Ex"},
        {"a  \u3000 b\t\tc", "a  \u3000 b\t\tc", "a  \u3000 b\t\tc", "a  \u3000 b\t\tc", "a b c"},
        {"", "", "", "", ""},
        {"   ", "", "", "", ""},
        {"\u00A0\u00A0", "", "", "", ""},
        // Invalid bytes are not white space and are kept as they are.
        {" \377 ", "\377", "\377 ", " \377", "\377"},
        {"a\200 ", "a\200", "a\200 ", "a\200", "a\200"},
        {" \343\200", "\343\200", "\343\200", " \343\200", "\343\200"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py::strip(c.text), c.strip) << c.text;
        EXPECT_EQ(py::lstrip(c.text), c.lstrip) << c.text;
        // For the input ending in \343\200, the first two of U+3000's three bytes, the scan from
        // the right must not take the cut-off space for a real one.
        EXPECT_EQ(py::rstrip(c.text), c.rstrip) << c.text;
        EXPECT_EQ(py::collapse_whitespace(c.text), c.collapsed) << c.text;
    }
}

// Only code points of the Unicode category Nd have a decimal value. ², ½, ① and Ⅻ stand for
// numbers but give -1, and is_decimal must agree with decimal_value on each.
TEST(PyDecimal, CategoryNdOnly)
{
    const std::vector<std::pair<char32_t, int>> cases = {
        {U'0', 0},  {U'9', 9},  {U'٣', 3},  {U'５', 5}, {U'৭', 7},  {U'𝟘', 0},
        {U'a', -1}, {U'²', -1}, {U'½', -1}, {U'①', -1}, {U'Ⅻ', -1}, {U'一', -1},
    };
    for (const auto& [cp, value] : cases) {
        EXPECT_EQ(py::decimal_value(cp), value) << std::uint32_t(cp);
        EXPECT_EQ(py::is_decimal(cp), value >= 0) << std::uint32_t(cp);
    }
    EXPECT_TRUE(py::is_decimal("0123"sv));
    EXPECT_TRUE(py::is_decimal("١٢５"sv));
    // Empty text holds no digit and is not decimal, though a bare loop over its characters would
    // find nothing wrong.
    EXPECT_FALSE(py::is_decimal(""sv));
    EXPECT_FALSE(py::is_decimal("12a"sv));
    EXPECT_FALSE(py::is_decimal("1.5"sv));
    EXPECT_FALSE(py::is_decimal("²"sv));
    EXPECT_FALSE(py::is_decimal(" 1"sv));
}

// A rejected sequence is not replaced as a whole: each of its bytes becomes its own U+FFFD, so the
// three bytes of an encoded surrogate count as three. cp_len has to count the same way as to_u32
// decodes.
TEST(PyUtf8, InvalidBytesAreOneReplacementEach)
{
    const std::vector<std::pair<std::string_view, std::u32string>> cases = {
        {"", U""},
        {"a가😀", U"a가😀"},
        {"a\377b", U"a\uFFFDb"},
        {"\342\202a", U"\uFFFD\uFFFDa"},                   // truncated sequence
        {"\300\257", U"\uFFFD\uFFFD"},                     // overlong '/'
        {"\355\240\200", U"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\364\220\200\200", U"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\200", U"\uFFFD"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(py::to_u32(text), expected) << text;
        EXPECT_EQ(py::cp_len(text), expected.size()) << text;
    }
    EXPECT_EQ(py::from_u32(U"a가😀"), "a가😀");
    EXPECT_EQ(py::from_u32(std::u32string{U'a', char32_t(0xD800), char32_t(0x110000)}), "a\uFFFD\uFFFD");
}

// Positions count code points, not bytes, and the text has six. A negative one counts from the
// end, then both are clamped to 0..6: (1, -1) becomes 1 to 5 and gives 이플스토, and (-100, 2) starts
// at 0. A stop at or before the start gives empty text, and an absent stop means the end.
TEST(PySlice, PythonSliceRules)
{
    struct Case
    {
        std::int64_t start;
        std::optional<std::int64_t> stop;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {0, std::nullopt, "메이플스토리"},
        {2, std::nullopt, "플스토리"},
        {-2, std::nullopt, "토리"},
        {-1, std::nullopt, "리"},
        {100, std::nullopt, ""},
        {0, 3, "메이플"},
        {1, -1, "이플스토"},
        {-3, -1, "스토"},
        {-100, 2, "메이"},
        {4, 100, "토리"},
        {5, 2, ""},
        {3, 3, ""},
        {0, -100, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(py::cp_slice("메이플스토리", c.start, c.stop), c.expected) << c.start;
    // The slice keeps the source bytes, so the invalid byte comes out as it was and not as U+FFFD.
    EXPECT_EQ(py::cp_slice("a\377b", 1, 2), "\377");
    EXPECT_EQ(py::cp_slice("", -1), "");
}

// Rounds the exact binary value once, with ties to the even digit. 0.125 is exact in binary, so at
// two digits it is a real tie and gives 0.12, while 0.375 gives 0.38. Negative ndigits rounds left
// of the point: 1250 at -2 is 12.5 hundreds and gives 1200. 1349.5 at -2 shows why one step
// matters: rounding to 1350 first would end at 1400.
TEST(PyRound, HalfEvenOnTheExactValue)
{
    struct Case
    {
        double value;
        int ndigits;
        double expected;
    };
    const std::vector<Case> cases = {
        {2.5, 0, 2.0},
        {0.5, 0, 0.0},
        {1.5, 0, 2.0},
        {-0.5, 0, -0.0},
        {-0.4, 0, -0.0},
        {2.675, 2, 2.67}, // the double lies below 2.675
        {0.125, 2, 0.12}, // exact tie
        {0.375, 2, 0.38},
        {0.30000000000000004, 1, 0.3},
        {1.0000000000000002, 15, 1.0},
        {1e+300, 2, 1e+300},
        {12345.0, -2, 12300.0},
        {1250.0, -2, 1200.0},
        {1350.0, -2, 1400.0},
        {1349.5, -2, 1300.0},
        {-1250.0, -2, -1200.0},
        {-0.7, -1, -0.0},
        {123.456, -5, 0.0},
        {2.5e+22, -22, 2e+22},
        {5e-324, 323, 0.0},
        {1e-323, 323, 1e-323},
        {5e-324, 400, 5e-324},
        {-3.0, -400, -0.0},
        {0.5, -400, 0.0},
        {INF, 2, INF},
    };
    for (const auto& c : cases) {
        const double got = py::round_half_even(c.value, c.ndigits);
        // Plain == would let 0.0 pass where -0.0 is expected: the sign of the input has to survive
        // rounding to zero.
        EXPECT_TRUE(same_double(got, c.expected)) << c.value << ", " << c.ndigits << " -> " << got;
    }
    EXPECT_TRUE(std::isnan(py::round_half_even(NAN_, 1)));
    // The nearest multiple of 1e308 is 2e308, past the largest double, so the call throws instead
    // of giving infinity.
    EXPECT_THROW(py::round_half_even(1.7976931348623157e308, -308), std::overflow_error);
}

TEST(PyRound, ToInteger)
{
    // Adding 0.5 and cutting would fail here: for 0.49999999999999994 the sum itself rounds to
    // 1.0, and for 4503599627370497, which is 2^52 + 1, it rounds to the next even integer.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-0.5, 0},
        {-3.5, -4},
        {2.675, 3},
        {0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497LL},
        {-9.2e18, -9200000000000000000LL},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(py::round_to_int(value), expected) << value;
    EXPECT_THROW(py::round_to_int(NAN_), std::invalid_argument);
    EXPECT_THROW(py::round_to_int(INF), std::overflow_error);
    EXPECT_THROW(py::round_to_int(1e19), std::overflow_error);
}

// The sign stays out of the grouping, so -999 gets no comma. INT64_MIN has no positive counterpart
// in 64 signed bits, so its digits cannot be had by simply negating the value.
TEST(PyThousands, CommaGroups)
{
    const std::vector<std::pair<std::int64_t, std::string_view>> cases = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(py::thousands(value), expected) << value;
}

namespace {

struct Dt
{
    int year, month, day, hour, minute, second, microsecond;
    // Empty for a time without an offset, which is not the same as the 0 that Z or -00:00 gives.
    std::optional<int> offset_seconds;
    // Not negative even for a negative offset: the seconds are rounded down and this part is added
    // back. -01:30:00.5 is -5400.5 seconds, held as -5401 and 500000.
    int offset_microseconds;
};

} // namespace

// Fractions are padded or cut to six digits and not rounded: .1 is 100000 and .1234567 is 123456.
// The offset's minutes may pass 59, so +05:99 is 5 * 3600 + 99 * 60 = 23940 seconds. Week dates
// can land in another year, as day 7 of 2020-W53 is 3 January 2021; 2024-W53-1 fails because that
// year has 52 weeks, and 9999-W52-6 because it would fall in year 10000.
TEST(PyFromIsoFormat, Python311Rules)
{
    const std::vector<std::pair<std::string_view, std::optional<Dt>>> cases = {
        {"2024-01-01", Dt{2024, 1, 1, 0, 0, 0, 0, std::nullopt, 0}},
        {"2024-02-29", Dt{2024, 2, 29, 0, 0, 0, 0, std::nullopt, 0}},
        {"2024-01-01T12", Dt{2024, 1, 1, 12, 0, 0, 0, std::nullopt, 0}},
        {"2024-01-01 12:30", Dt{2024, 1, 1, 12, 30, 0, 0, std::nullopt, 0}},
        {"2024-01-01T12:30:45.1", Dt{2024, 1, 1, 12, 30, 45, 100000, std::nullopt, 0}},
        {"2024-01-01T12:30:45.1234567", Dt{2024, 1, 1, 12, 30, 45, 123456, std::nullopt, 0}},
        {"2024-01-01T12:30:45.12345", Dt{2024, 1, 1, 12, 30, 45, 123450, std::nullopt, 0}},
        {"2024-01-01T12:30:45.123+01:30", Dt{2024, 1, 1, 12, 30, 45, 123000, 5400, 0}},
        {"2024-01-01T12:30:45,5", Dt{2024, 1, 1, 12, 30, 45, 500000, std::nullopt, 0}},
        {"9999-12-31T23:59:59.999999", Dt{9999, 12, 31, 23, 59, 59, 999999, std::nullopt, 0}},
        {"2024-01-01T12:30:45Z", Dt{2024, 1, 1, 12, 30, 45, 0, 0, 0}},
        {"2024-01-01T12:30:45+09:00", Dt{2024, 1, 1, 12, 30, 45, 0, 32400, 0}},
        {"2024-01-01T12:30:45+0900", Dt{2024, 1, 1, 12, 30, 45, 0, 32400, 0}},
        {"2024-01-01T12:30:45+09", Dt{2024, 1, 1, 12, 30, 45, 0, 32400, 0}},
        {"2024-01-01T12:30:45-05:30", Dt{2024, 1, 1, 12, 30, 45, 0, -19800, 0}},
        {"2024-01-01T12:30:45-00:00", Dt{2024, 1, 1, 12, 30, 45, 0, 0, 0}},
        {"2024-01-01T12:30:45+05:99", Dt{2024, 1, 1, 12, 30, 45, 0, 23940, 0}},
        {"2024-01-01T12:30:45+09:00:30.5", Dt{2024, 1, 1, 12, 30, 45, 0, 32430, 500000}},
        {"2024-01-01T12:30:45-01:30:00.5", Dt{2024, 1, 1, 12, 30, 45, 0, -5401, 500000}},
        {"20240101T120000", Dt{2024, 1, 1, 12, 0, 0, 0, std::nullopt, 0}},
        {"20240101T1200", Dt{2024, 1, 1, 12, 0, 0, 0, std::nullopt, 0}},
        // Any single code point separates date and time.
        {"2024-01-01x12:00", Dt{2024, 1, 1, 12, 0, 0, 0, std::nullopt, 0}},
        {"2024-01-01t12:00", Dt{2024, 1, 1, 12, 0, 0, 0, std::nullopt, 0}},
        {"2024-01-01가12:00", Dt{2024, 1, 1, 12, 0, 0, 0, std::nullopt, 0}},
        {"2024-W01-1", Dt{2024, 1, 1, 0, 0, 0, 0, std::nullopt, 0}},
        {"2024W011T1230", Dt{2024, 1, 1, 12, 30, 0, 0, std::nullopt, 0}},
        {"2020-W53-7", Dt{2021, 1, 3, 0, 0, 0, 0, std::nullopt, 0}},
        // Quirks of the C parser that Python 3.11 accepts.
        {"2024-01-01T12:30:45:67", Dt{2024, 1, 1, 12, 30, 45, 670000, std::nullopt, 0}},
        {"2024-01-01T12:30:45.+01:00", Dt{2024, 1, 1, 12, 30, 45, 0, 3600, 0}},
        {"2024-01-01T12:00\000"sv, Dt{2024, 1, 1, 12, 0, 0, 0, std::nullopt, 0}},
        {"", std::nullopt},
        {"2024", std::nullopt},
        {"2024-01", std::nullopt},
        {"2024-01-01T", std::nullopt},
        {"2024-01-01T24:00", std::nullopt},
        {"2024-01-01T12:60", std::nullopt},
        {"2024-01-01T12:30:60", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-W53-1", std::nullopt},
        {"9999-W52-6", std::nullopt},
        {"2024-01-01T12:30:45+9", std::nullopt},
        {"2024-01-01T12:30:45+24:00", std::nullopt},
        {"2024-01-01T12:30:45Zx", std::nullopt},
        {"2024-01-01T12:00z", std::nullopt},
        {"2024-01-01T12:3", std::nullopt},
        {"2024-01-01T12:30:45.", std::nullopt},
        {"2024-01-01T12:3045", std::nullopt},
        {"2024-01-0112:00", std::nullopt},
        {"2024-0101", std::nullopt},
        {"202401-01", std::nullopt},
        {" 2024-01-01", std::nullopt},
        {"2024-01-01 ", std::nullopt},
        {"１２３４-01-01", std::nullopt},
        {"2024-01-01T12:00:00가-05:00", std::nullopt},
        {"2024-01-01가12:00가", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto got = py::fromisoformat(text);
        ASSERT_EQ(got.has_value(), expected.has_value()) << text;
        if (!got)
            continue;
        const Dt& e = *expected;
        EXPECT_EQ(std::tie(got->year, got->month, got->day, got->hour, got->minute, got->second, got->microsecond),
                  std::tie(e.year, e.month, e.day, e.hour, e.minute, e.second, e.microsecond))
            << text;
        EXPECT_EQ(got->offset_seconds, e.offset_seconds) << text;
        EXPECT_EQ(got->offset_microseconds, e.offset_microseconds) << text;
    }
}

TEST(PyFromIsoFormat, ToUtc)
{
    constexpr int kKorea = 9 * 3600;
    // The offset is subtracted, fraction included: 01:02:03.5 at -01:30:00.5 is 02:32:04 UTC, so
    // the two half seconds add up to a whole one.
    const std::vector<std::pair<std::string_view, std::int64_t>> cases = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-01-01T09:00:00+09:00", 1704067200000000LL},
        {"2024-01-01T00:00:00", 1704034800000000LL}, // naive, read as Korea time
        {"0001-01-01T00:00:00", -62135629200000000LL},
        {"9999-12-31T23:59:59.999999-23:59", 253402387139999999LL},
        {"2024-03-10T01:02:03.5-01:30:00.5", 1710037924000000LL},
    };
    for (const auto& [text, micros] : cases)
        EXPECT_EQ(py::fromisoformat(text)->epoch_microseconds(kKorea), micros) << text;

    using namespace std::chrono;
    const auto t = py::fromisoformat("2024-01-01T09:00:00+09:00")->to_utc();
    EXPECT_EQ(duration_cast<microseconds>(t.time_since_epoch()).count(), 1704067200000000LL);
    // to_utc is called without a default offset and takes a naive time as UTC, so this is nine
    // hours later than the Korea reading of the same text above.
    const auto naive = py::fromisoformat("2024-01-01T00:00:00")->to_utc();
    EXPECT_EQ(duration_cast<seconds>(naive.time_since_epoch()).count(), 1704067200LL);
    // Outside the clock's range the instant saturates instead of wrapping.
    EXPECT_EQ(py::fromisoformat("0001-01-01")->to_utc(), system_clock::time_point::min());
}

// There is no time part, so a trailing T or space is refused. A week without a day means its
// Monday: 2024W01 is 1 January 2024.
TEST(PyDateFromIsoFormat, Python311Rules)
{
    const std::vector<std::pair<std::string_view, std::optional<py::IsoDate>>> cases = {
        {"2024-01-05", py::IsoDate{2024, 1, 5}},
        {"20240105", py::IsoDate{2024, 1, 5}},
        {"2024-W01-1", py::IsoDate{2024, 1, 1}},
        {"2024W011", py::IsoDate{2024, 1, 1}},
        {"2024W01", py::IsoDate{2024, 1, 1}},
        {"2020-W53-7", py::IsoDate{2021, 1, 3}},
        {"20240101xx", py::IsoDate{2024, 1, 1}}, // 3.11 ignores the rest of a 10-character text
        {"2024-01-01T", std::nullopt},
        {"2024-01-0x", std::nullopt},
        {"2024-1-01", std::nullopt},
        {"2024-0101", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-01", std::nullopt},
        {"2024-W53-1", std::nullopt},
        {"", std::nullopt},
        {"2024-01-01 ", std::nullopt},
        {"2024-01-0\377", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto got = py::date_fromisoformat(text);
        ASSERT_EQ(got.has_value(), expected.has_value()) << text;
        if (got) {
            EXPECT_EQ(std::tie(got->year, got->month, got->day),
                      std::tie(expected->year, expected->month, expected->day))
                << text;
        }
    }
}
