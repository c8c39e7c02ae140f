/*
 * Holds the JSON reader and writer to CPython's results, down to the exact text, float spelling
 * and error position. The helpers build dump options and encoded bytes, and turn a thrown
 * DataError into its message so that tables can compare it. Many reading tests judge a parsed
 * value by dumping it again, so a fault in the writer shows up in them too. The skipping reader is
 * measured against the whole strict reading of the same text, and the lenient reader against one
 * document in ten encodings.
 */
#include "kelvarn/base/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json_compact_form.h"
#include "kelvarn/base/json_release.h"

// Expected texts below were produced with CPython 3.11's json module and repr().

namespace json = kelvarn::json;
using kelvarn::DataError;
using kelvarn::Json;
using namespace std::literals;

namespace {

// Runs f and returns the DataError message, or "" when nothing was thrown.
template <typename F> std::string data_error_of(F&& f)
{
    // Only DataError is caught; another exception escapes and fails the running test. Callers that
    // need a refusal but not its wording compare the result with the empty text.
    try {
        f();
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}

// The record of the house example, keys in insertion order.
Json sample_record()
{
    // The keys are not in alphabetical order, so insertion order and sorted order give different
    // texts. The floats need Python's spelling: a trailing .0 and a two-digit exponent.
    Json j = Json::object();
    j["b"] = 1;
    j["a"] = "값";
    j["f"] = 30.0;
    j["e"] = 1e-05;
    return j;
}

json::DumpOptions sorted_keys()
{
    json::DumpOptions o;
    o.sort_keys = true;
    return o;
}

json::DumpOptions ascii()
{
    json::DumpOptions o;
    o.ensure_ascii = true;
    return o;
}

json::DumpOptions indented(int indent, bool compact = false)
{
    json::DumpOptions o;
    o.indent = indent;
    o.compact = compact;
    return o;
}

// Splits each unit by value and not by its layout in memory, so the bytes are the same on any
// host. U+AC12 gives 12 AC in little-endian order and AC 12 in big-endian. No byte order mark is
// added; callers put it in front.
std::string utf16_bytes(std::u16string_view text, bool big_endian)
{
    std::string out;
    for (const char16_t unit : text) {
        const char hi = char(unit >> 8);
        const char lo = char(unit & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

std::string utf32_bytes(std::u32string_view text, bool big_endian)
{
    std::string out;
    for (const char32_t cp : text) {
        // Most significant byte first, which the little-endian branch appends in reverse: U+1F600
        // becomes 00 F6 01 00.
        char b[4] = {char(cp >> 24), char((cp >> 16) & 0xFF), char((cp >> 8) & 0xFF), char(cp & 0xFF)};
        if (big_endian)
            out.append(b, 4);
        else
            out += {b[3], b[2], b[1], b[0]};
    }
    return out;
}

} // namespace

TEST(JsonDumps, CompactKeepsInsertionOrderAndPythonFloats)
{
    EXPECT_EQ(json::dumps_compact(sample_record()), R"({"b":1,"a":"값","f":30.0,"e":1e-05})");
}

TEST(JsonDumps, DefaultSeparatorsHaveSpaces)
{
    EXPECT_EQ(json::dumps(sample_record()), R"({"b": 1, "a": "값", "f": 30.0, "e": 1e-05})");
    // Containers without members print without inner spaces, at any depth.
    EXPECT_EQ(json::dumps(Json::parse("[1,[2,{}],[]]")), "[1, [2, {}], []]");
}

TEST(JsonDumps, SortKeysOrdersByCodePoint)
{
    // U+FFFF and the emoji U+1F600 tell code point order from UTF-16 order: the emoji's first
    // surrogate, D83D, is below FFFF and would sort it first. The empty key comes before all
    // others, and a before aa, its longer form.
    Json j = Json::object();
    for (const auto& [key, n] : std::vector<std::pair<std::string, int>>{
             {"b", 1}, {"a", 2}, {"B", 3}, {"값", 4}, {"é", 5}, {"😀", 6}, {"\uffff", 7}, {"", 8}, {"aa", 9}})
        j[key] = n;
    EXPECT_EQ(json::dumps_compact(j, true), R"({"":8,"B":3,"a":2,"aa":9,"b":1,"é":5,"값":4,"￿":7,"😀":6})");
    EXPECT_EQ(json::dumps(sample_record(), sorted_keys()), R"({"a": "값", "b": 1, "e": 1e-05, "f": 30.0})");
    // Sorting applies at every level and leaves the value itself untouched.
    const Json nested = Json::parse(R"({"z":{"y":1,"x":2},"a":[{"d":1,"c":2}]})");
    EXPECT_EQ(json::dumps_compact(nested, true), R"({"a":[{"c":2,"d":1}],"z":{"x":2,"y":1}})");
    EXPECT_EQ(json::dumps_compact(nested), R"({"z":{"y":1,"x":2},"a":[{"d":1,"c":2}]})");
}

TEST(JsonDumps, IndentedFormsMatchPython)
{
    const Json j = Json::parse(
        R"({"name":"값","list":[1,2.5,{"x":null,"y":true}],"empty_l":[],"empty_d":{},"nested":{"k":[[]],"z":false}})");
    // A container without members stays on one line, while the list around the inner [] still
    // opens a line of its own.
    EXPECT_EQ(json::dumps_indent2(j), "{\n"
                                      "  \"name\": \"값\",\n"
                                      "  \"list\": [\n"
                                      "    1,\n"
                                      "    2.5,\n"
                                      "    {\n"
                                      "      \"x\": null,\n"
                                      "      \"y\": true\n"
                                      "    }\n"
                                      "  ],\n"
                                      "  \"empty_l\": [],\n"
                                      "  \"empty_d\": {},\n"
                                      "  \"nested\": {\n"
                                      "    \"k\": [\n"
                                      "      []\n"
                                      "    ],\n"
                                      "    \"z\": false\n"
                                      "  }\n"
                                      "}");
    const Json small = Json::parse(R"({"a":[1,{}],"b":"c"})");
    // Line breaks already separate the items here, so compact changes only the colon, which loses
    // the space after it.
    EXPECT_EQ(json::dumps(small, indented(2, true)), "{\n  \"a\":[\n    1,\n    {}\n  ],\n  \"b\":\"c\"\n}");
    // indent=0 and negative indents only insert newlines.
    EXPECT_EQ(json::dumps(small, indented(0)), "{\n\"a\": [\n1,\n{}\n],\n\"b\": \"c\"\n}");
    EXPECT_EQ(json::dumps(small, indented(-3)), "{\n\"a\": [\n1,\n{}\n],\n\"b\": \"c\"\n}");
    // An empty container or a scalar at the top gets no line break, even with an indent set.
    EXPECT_EQ(json::dumps_indent2(Json::array()), "[]");
    EXPECT_EQ(json::dumps_indent2(Json(5)), "5");
    EXPECT_EQ(json::dumps_indent2(Json::parse(R"({"b":1,"a":2})"), true), "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

TEST(JsonDumps, EscapesStringsLikePython)
{
    // The null is added as a char to a std::string, since a plain literal would end there when
    // converted.
    const Json text = "a\"\\\n\r\t\b\f"s + '\0' + "\x1f\x7f/é😀값";
    EXPECT_EQ(json::dumps(text), R"("a\"\\\n\r\t\b\f\u0000\u001f)"
                                 "\x7f"
                                 R"(/é😀값")");
    // Characters above U+FFFF are written as a surrogate pair: 1F600 less 10000 is F600, whose
    // upper ten bits give d83d and lower ten bits de00.
    EXPECT_EQ(json::dumps(text, ascii()), R"("a\"\\\n\r\t\b\f\u0000\u001f\u007f/\u00e9\ud83d\ude00\uac12")");
    // Keys are escaped the same way.
    EXPECT_EQ(json::dumps_compact(Json{{"\t값", 1}}), R"({"\t값":1})");
}

TEST(JsonDumps, InvalidUtf8BecomesReplacementCharacter)
{
    struct Case
    {
        std::string raw;
        std::string expected;
        std::string expected_ascii;
    };
    // How many replacements appear depends on how far the bytes form a valid start. EA B0 begins a
    // three-byte character and is cut short, so both bytes become one U+FFFD and the ! after them
    // survives. C0 can start no character, so C0 and AF are replaced one by one.
    const std::vector<Case> cases = {
        {"a\xff!", "\"a\xEF\xBF\xBD!\"", R"("a\ufffd!")"},
        // A truncated sequence is one character, as Python's "replace" decoding counts it.
        {"\xE0\xA0", "\"\xEF\xBF\xBD\"", R"("\ufffd")"},
        {"\xEA\xB0!", "\"\xEF\xBF\xBD!\"", R"("\ufffd!")"},
        // An encoded surrogate is not UTF-8: each byte is replaced.
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", R"("\ufffd\ufffd\ufffd")"},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", R"("\ufffd\ufffd")"},
    };
    for (const auto& c : cases) {
        // The ASCII form is printed on failure because it stays readable whatever bytes the case
        // holds.
        EXPECT_EQ(json::dumps(Json(c.raw)), c.expected) << c.expected_ascii;
        EXPECT_EQ(json::dumps(Json(c.raw), ascii()), c.expected_ascii);
    }
}

TEST(JsonDumps, NumbersAndLiterals)
{
    // The first two values are the ends of the integer range that is held exactly. The plain 0 and
    // -0.0 differ in kind, so one prints without a point and the other keeps both its sign and its
    // fraction.
    const Json j = {std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::uint64_t>::max(),
                    0,
                    -0.0,
                    100000.0,
                    nullptr,
                    true,
                    false,
                    std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
    // NaN and the infinities are written as bare words, as Python does by default, although
    // standard JSON has no such values.
    EXPECT_EQ(json::dumps(j),
              "[-9223372036854775808, 18446744073709551615, 0, -0.0, 100000.0, null, true, false, NaN, Infinity, "
              "-Infinity]");
}

TEST(JsonDumps, RefusesBinaryValues)
{
    // The binary value sits inside an array, so the refusal has to come from the walk through the
    // members and not from a check of the top value alone.
    const Json j = {1, Json::binary({1, 2, 3})};
    EXPECT_EQ(data_error_of([&] { json::dumps(j); }), "Object of type bytes is not JSON serializable");
}

TEST(JsonFloatRepr, MatchesPythonRepr)
{
    // The digits are the fewest that read back as the same double, and the layout follows the
    // decimal exponent: fixed from 1e-04 up to below 1e16, exponent form outside. So 1e15 prints
    // in full and 1e16 does not, and 0.0001 stays fixed where 1e-05 does not. Near
    // 1234567890123456.7 doubles lie 0.25 apart; the nearest is .75, which prints as .8.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1, "0.1"},
        {1 / 3.0, "0.3333333333333333"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {30.0, "30.0"},
        {2.5, "2.5"},
        {100.0, "100.0"},
        {-2.5, "-2.5"},
        {1e22, "1e+22"},
        {1.25e-07, "1.25e-07"},
        {1.5e300, "1.5e+300"},
        {9999999999999998.0, "9999999999999998.0"},
        {1234567890123456.7, "1234567890123456.8"},
        {9223372036854775808.0, "9.223372036854776e+18"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    // Comparing texts also covers -0.0 and nan, which a numeric comparison would miss. Non-finite
    // values read nan and inf here, unlike the NaN and Infinity of dumps.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(json::float_repr(value), text);
}

TEST(JsonLoads, KeepsIntegersAndFloatsApart)
{
    // A point or an exponent makes a number a float, even a whole one: 1e5 dumps as 100000.0. The
    // text -0 has neither, so it is the integer 0 and loses its sign, while -0.0 keeps it.
    const Json j = json::loads_strict("[8, 8.0, -3, 1e5, 1E+2, 0.5e-3, -0, -0.0]");
    EXPECT_TRUE(j[0].is_number_integer());
    EXPECT_TRUE(j[1].is_number_float());
    EXPECT_TRUE(j[2].is_number_integer());
    EXPECT_TRUE(j[3].is_number_float());
    EXPECT_EQ(json::dumps(j), "[8, 8.0, -3, 100000.0, 100.0, 0.0005, 0, -0.0]");
    EXPECT_EQ(json::dumps(json::loads_strict("[8, 8.0]")), "[8, 8.0]");
}

TEST(JsonLoads, IntegersAtAndBeyondTheLimits)
{
    // A long fraction of zeros reaches into the subnormal range (1e-316).
    const std::string tiny = "0." + std::string(315, '0') + "1";
    // The third and fourth numbers lie one step outside the integer range: 18446744073709551616 is
    // 2 to the 64th, and the other is one below the smallest int64. Exponents too large for a
    // double give infinity and those too small give zero, each with the sign of the text.
    const Json j = json::loads_strict("[-9223372036854775808, 18446744073709551615, 18446744073709551616, "
                                      "-9223372036854775809, 1e400, -1e400, 1e-400, -1e-400, " +
                                      tiny + "]");
    EXPECT_EQ(j[0].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(j[1].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    // Python keeps these exact; we hold the nearest double instead of failing.
    EXPECT_TRUE(j[2].is_number_float());
    EXPECT_TRUE(j[3].is_number_float());
    EXPECT_EQ(json::dumps(j), "[-9223372036854775808, 18446744073709551615, 1.8446744073709552e+19, "
                              "-9.223372036854776e+18, Infinity, -Infinity, 0.0, -0.0, 1e-316]");
}

// 0.01e311 is 1e309, above the largest double, so it becomes infinity although its digits begin
// with zeros. 1000e-330 is 1e-327, below half the smallest subnormal, so it becomes zero.
// 0.0000001e315 is 1e308 and still fits, despite an exponent that alone would overflow.
TEST(JsonLoads, OutOfRangeFloatsFollowTheirMagnitude)
{
    // The mantissa's own digits shift the magnitude, not only the exponent.
    EXPECT_EQ(json::dumps(json::loads_strict("[0.01e311, -0.01e311, 1000e-330, 0.0000001e315]")),
              "[Infinity, -Infinity, 0.0, 1e+308]");
}

TEST(JsonLoads, AcceptsNanAndInfinityAndRoundTrips)
{
    const Json j = json::loads_strict("[NaN, Infinity, -Infinity]");
    // NaN never equals itself, so isnan has to tell it.
    EXPECT_TRUE(std::isnan(j[0].get<double>()));
    EXPECT_EQ(j[1].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(j[2].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(json::dumps(j), "[NaN, Infinity, -Infinity]");
}

TEST(JsonLoads, DecodesStringEscapes)
{
    const Json j = json::loads_strict(R"({"k":"\u0000\/\ud83d\ude00\uAC12\t\"\\\b\f\n\r"})");
    EXPECT_EQ(j["k"].get<std::string>(), "\0/😀값\t\"\\\b\f\n\r"s);
    // Lone surrogates cannot live in UTF-8 text: they become U+FFFD.
    EXPECT_EQ(json::loads_strict(R"(["\ud800", "\udc00x", "\ud800\u0041"])"), Json({"\uFFFD", "\uFFFDx", "\uFFFDA"}));
    // Raw UTF-8, including U+007F, passes unchanged.
    EXPECT_EQ(json::loads_strict("\"값😀\x7f\"").get<std::string>(), "값😀\x7f");
}

TEST(JsonLoads, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    EXPECT_EQ(json::dumps(json::loads_strict(R"({"a":1,"b":2,"a":3})")), R"({"a": 3, "b": 2})");
    // Large objects take another path to find repeats.
    std::string text = "{";
    // Twenty keys, k100 to k119, before three repeats are added. k103 is then repeated twice, so
    // its last value z has to land in the fourth place, where the key first stood.
    for (int i = 0; i < 20; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(100 + i) + "\":" + std::to_string(i);
    text += R"(,"k103":"x","k119":"y","k103":"z"})";
    EXPECT_EQ(
        json::dumps_compact(json::loads_strict(text)),
        R"({"k100":0,"k101":1,"k102":2,"k103":"z","k104":4,"k105":5,"k106":6,"k107":7,"k108":8,"k109":9,)"
        R"("k110":10,"k111":11,"k112":12,"k113":13,"k114":14,"k115":15,"k116":16,"k117":17,"k118":18,"k119":"y"})");
}

TEST(JsonLoads, RoundTripsPythonCompactText)
{
    // The raw strings use the delimiter j because the class name ends in a parenthesis followed by
    // a quote, which would close a plain raw string. The last number is above the int64 range but
    // within uint64, so it comes back digit for digit.
    const std::string text = R"j({"date":null,"character_class":"아크메이지(불,독)","item_equipment":[{"slot":"모자",)j"
                             R"j("item_total_option":{"str":"40","max_hp_rate":"0"},"starforce":"22","rate":0.15,)j"
                             R"j("tags":[],"extra":{}}],"count":3,"ratio":-1.5e-07,"big":12345678901234567890})j";
    EXPECT_EQ(json::dumps_compact(json::loads_strict(text)), text);
}

// The flag stands in for a dump: true exactly when dumps_compact gives the text back.
TEST(JsonLoads, TellsWhetherTheTextIsItsOwnCompactDump)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"a":1,"b":[true,false,null],"c":{}})", true},
        {R"({"a": 1})", false},
        {" {\"a\":1}", false},
        {"{\"a\":1}\n", false},
        {R"(["아델","\"\\\n\r\t\b\f"])", true},
        {R"(["a\/b"])", false},
        {R"(["\u001f"])", true},
        {R"(["\u001F"])", false},
        {R"(["\u000a"])", false},
        {R"(["\u00e9"])", false},
        {R"(["\ud83d\ude00"])", false},
        {"[\"\x7f\"]", true},
        {"[-0]", false},
        {"[-5,0,18446744073709551615]", true},
        {"[18446744073709551616]", false},
        {"[0.15,-1.5e-07,30.0,1e+16]", true},
        {"[1.50]", false},
        {"[1e5]", false},
        {"[1E+16]", false},
        {"[1e999]", false},
        {"[NaN,Infinity,-Infinity]", true},
        {R"({"a":1,"a":2})", false},
    };
    for (const auto& [text, expected] : cases) {
        // Starts as the wrong answer, so a reader that never sets the flag fails the case.
        bool compact = !expected;
        const Json value = json::loads_strict(text, compact);
        EXPECT_EQ(compact, expected) << text;
        // Ties the flag to what it stands for, a real dump compared with the text, so a mistaken
        // entry in the table shows up as well.
        EXPECT_EQ(compact, json::dumps_compact(value) == text) << text;
        EXPECT_EQ(json::dumps_compact(value), json::dumps_compact(json::loads_strict(text))) << text;
    }
    bool compact = false;
    const std::string answer =
        R"j({"date":null,"character_class":"아크메이지(불,독)","item_equipment":[{"slot":"모자",)j"
        R"j("item_total_option":{"str":"40"},"rate":0.15,"tags":[],"extra":{}}]})j";
    json::loads_strict(answer, compact);
    EXPECT_TRUE(compact);
}

// A member left unread comes back empty, and the reading is as strict and tells compactness as the
// whole reading does, whatever the member holds.
TEST(JsonLoads, SkippingLeavesNamedMembersEmptyAndChecksThemAsStrictly)
{
    // No text below has a top-level member called other, so a name without a match has to be
    // harmless.
    const std::vector<std::string> skipped = {"skip", "other"};
    const std::vector<std::string> members = {
        R"([1,"b",[true,false,null],{}])",
        R"([ 1])",
        R"({"a":1, "b":2})",
        R"(["아델","\"\\\n\r\t\b\f"])",
        R"(["a\/b"])",
        R"(["\u001f","\u001F"])",
        R"(["\ud83d\ude00"])",
        "[\"\xed\xa0\x80\"]",
        "[-0]",
        "[-5,0,18446744073709551615,18446744073709551616]",
        "[0.15,-1.5e-07,30.0,1e+16]",
        "[1.50]",
        "[NaN,Infinity,-Infinity]",
        R"({"a":1,"a":2})",
        R"({"\u0061":1,"a":2})",
        R"([{"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k3":0}])",
        R"([{"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16}])",
        R"([{"a":{"a":1},"b":{"a":1}}])",
        R"("text")",
        "null",
        "7",
        // refused, with the whole reading's message
        "[1,]",
        R"({"a":1,})",
        R"({"a" 1})",
        R"(["a)",
        "[\"\x01\"]",
        "[\"\xff\"]",
        R"(["\x"])",
        R"(["\u12"])",
        "[tru]",
        "[01]",
        std::string(1001, '[') + std::string(1001, ']'),
    };
    for (const std::string& member : members) {
        // The tested member stands between two others, so a skip that ends a byte too early or too
        // late also spoils the reading of what follows.
        const std::string text = R"({"keep":[1,{"x":"y"}],"skip":)" + member + R"(,"after":"z"})";
        bool whole_compact = false;
        // Stays empty when the whole reading refuses the text; the checks below use that to
        // require the same verdict from both readers.
        std::optional<Json> whole;
        std::string whole_error;
        try {
            whole = json::loads_strict(text, whole_compact);
        } catch (const kelvarn::DataError& error) {
            whole_error = error.what();
        }
        // Set opposite to the whole reading's flag, so that leaving it untouched cannot pass.
        bool compact = !whole_compact;
        try {
            const Json value = json::loads_strict_skipping(text, skipped, compact);
            ASSERT_TRUE(whole) << text << " was refused by the whole reading: " << whole_error;
            Json expected = *whole;
            // An array or object is emptied but keeps its kind. A scalar keeps its value, so the
            // members "text", null and 7 come back unchanged.
            if (expected["skip"].is_array())
                expected["skip"] = Json::array();
            else if (expected["skip"].is_object())
                expected["skip"] = Json::object();
            EXPECT_EQ(json::dumps_compact(value), json::dumps_compact(expected)) << text;
            EXPECT_EQ(compact, whole_compact) << text;
        } catch (const kelvarn::DataError& error) {
            EXPECT_FALSE(whole) << text;
            // The message carries the position, so an error inside a skipped member has to be
            // found at the same character as in the whole reading.
            EXPECT_EQ(error.what(), whole_error) << text;
        }
    }
    // Only top-level members are left unread; a text that is no object is read whole.
    bool compact = false;
    EXPECT_EQ(json::dumps_compact(json::loads_strict_skipping(R"({"a":{"skip":[1]},"skip":[2]})", skipped, compact)),
              R"({"a":{"skip":[1]},"skip":[]})");
    // The flag speaks of the text that was read, not of the value returned: it is true here
    // although dumping the emptied value gives a shorter text.
    EXPECT_TRUE(compact);
    EXPECT_EQ(json::dumps_compact(json::loads_strict_skipping(R"([{"skip":[1]}])", skipped, compact)),
              R"([{"skip":[1]}])");
}

// Strings are scanned sixteen bytes at a time: a byte that needs a look is found at every place of a
// word, in the whole reading and in the skipping one.
TEST(JsonLoads, EveryPlaceOfAStringIsLookedAt)
{
    // The lengths cover a string shorter than one sixteen-byte step, one exact step, a step with a
    // remainder of seven, and two steps with a remainder of eight.
    for (std::size_t length : {std::size_t(9), std::size_t(16), std::size_t(23), std::size_t(40)}) {
        for (std::size_t at = 0; at < length; ++at) {
            // Replaces one a at the given place. The special part may be longer than one byte, so
            // the text can grow, but its first byte is still at that place.
            const auto with = [&](std::string_view special) {
                std::string text(length, 'a');
                text.replace(at, 1, special);
                return text;
            };
            const std::string place = " at " + std::to_string(at) + " of " + std::to_string(length);
            for (const std::string_view kept :
                 {std::string_view("\x7f"), std::string_view("\xc3\xa9"), std::string_view("\xed\x9e\xa3")}) {
                const std::string inner = with(kept);
                EXPECT_EQ(json::loads_strict("[\"" + inner + "\"]"), Json::array({inner})) << place;
            }
            EXPECT_EQ(json::loads_strict("[\"" + with("\\n") + "\"]"), Json::array({with("\n")})) << place;
            // The quote is refused for what follows it: it closes the string early, and the next
            // character is then neither a comma nor a bracket.
            const std::vector<std::pair<std::string, std::string>> refused = {
                {with(std::string(1, '\x1f')), "Invalid control character at"},
                {with(std::string(1, '\0')), "Invalid control character at"},
                {with("\\a"), "Invalid \\escape"},
                {with("\x80"), "Invalid UTF-8 data"},
                {with("\""), "Expecting ',' delimiter"},
            };
            for (const auto& [inner, message] : refused) {
                for (const bool skipping : {false, true}) {
                    const std::string opening = skipping ? "{\"s\":[\"" : "[\"";
                    const std::string text = opening + inner + (skipping ? "\"]}" : "\"]");
                    // The opening is 2 characters long, or 7 for the skipping reader, so a fault
                    // at place 3 has to be reported as char 5 or char 10.
                    const std::string where = "(char " + std::to_string(opening.size() + at) + ")";
                    try {
                        bool compact = false;
                        if (skipping)
                            json::loads_strict_skipping(text, {"s"}, compact);
                        else
                            json::loads_strict(text);
                        ADD_FAILURE() << "accepted" << place << (skipping ? " (skipping)" : "");
                    } catch (const kelvarn::DataError& error) {
                        EXPECT_TRUE(std::string_view(error.what()).starts_with(message))
                            << error.what() << place << (skipping ? " (skipping)" : "");
                        // The stray quote is left out of this check, because its error is reported
                        // after the quote and not at it.
                        if (message.starts_with("Invalid"))
                            EXPECT_TRUE(std::string_view(error.what()).ends_with(where)) << error.what() << place;
                    }
                }
            }
        }
    }
}

TEST(JsonLoads, ReportsErrorsLikePython)
{
    // Columns count from 1 and restart after a line break, while char counts from 0 through the
    // whole text. Both count characters, not bytes: in the case with 값, the x is char 4 although
    // it is byte 6. An incomplete number is read as far as it is valid, so 1. is the value 1
    // followed by extra data.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {" ", "Expecting value: line 1 column 2 (char 1)"},
        {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
        {R"({"a":1,})", "Expecting property name enclosed in double quotes: line 1 column 8 (char 7)"},
        {R"({"a" 1})", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {R"({"a":1 "b"})", "Expecting ',' delimiter: line 1 column 8 (char 7)"},
        {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
        {"{1:2}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {R"({"a":1)", "Expecting ',' delimiter: line 1 column 7 (char 6)"},
        {"[", "Expecting value: line 1 column 2 (char 1)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"\"\\", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {R"("a\x")", "Invalid \\escape: line 1 column 3 (char 2)"},
        {R"("a\u12g4")", "Invalid \\uXXXX escape: line 1 column 4 (char 3)"},
        {R"("\u")", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {R"("\uD83D\u")", "Invalid \\uXXXX escape: line 1 column 9 (char 8)"},
        {"\"a\x01\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"\"a\nb\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"01", "Extra data: line 1 column 2 (char 1)"},
        {"1.", "Extra data: line 1 column 2 (char 1)"},
        {"1e", "Extra data: line 1 column 2 (char 1)"},
        {"-", "Expecting value: line 1 column 1 (char 0)"},
        {"-a", "Expecting value: line 1 column 1 (char 0)"},
        {"nul", "Expecting value: line 1 column 1 (char 0)"},
        {"[1] x", "Extra data: line 1 column 5 (char 4)"},
        {"\n\n  [x]", "Expecting value: line 3 column 4 (char 5)"},
        {"\"값\" x", "Extra data: line 1 column 5 (char 4)"},
        {"{\"a\":1}\n x", "Extra data: line 2 column 2 (char 9)"},
        {"[1,\n2,,]", "Expecting value: line 2 column 3 (char 6)"},
        {"\xEF\xBB\xBF[]", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
        {"\"\xff\"", "Invalid UTF-8 data: line 1 column 2 (char 1)"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(data_error_of([&] { json::loads_strict(text); }), message) << text;
}

TEST(JsonLoads, DeepNestingIsAnErrorNotACrash)
{
    // The reader stops at a fixed depth: a thousand open brackets pass, and the next one, at char
    // 1000, is the error. Without such a limit, a reader that recurses would use up the stack on
    // input like this.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(data_error_of([&] { json::loads_strict(deep); }),
              "maximum recursion depth exceeded while decoding a JSON array: line 1 column 1001 (char 1000)");
    EXPECT_NE(data_error_of([&] { json::loads_lenient(std::string(5000, '{')); }), "");
    const std::string fine = std::string(500, '[') + std::string(500, ']');
    EXPECT_EQ(json::dumps_compact(json::loads_strict(fine)), fine);
}

TEST(JsonRelease, SharedAnswerReadsAsDecodedAndEmptiesFromTheInsideOut)
{
    const std::string text = R"({"a":[{"b":{"c":[1,"x",{}]},"d":"아델"},[],[[2]]],"e":{"f":null}})";
    {
        // The inner scope ends the answer's life before the next checks, so its release runs
        // within this test.
        const auto answer = json::shared_answer(json::loads_strict(text));
        EXPECT_EQ(json::dumps_compact(*answer), text);
    } // freed here, through empty_inside_out
    Json value = json::loads_strict(text);
    json::empty_inside_out(value);
    EXPECT_EQ(json::dumps_compact(value), "{}");
    // 999 levels is close to the deepest text the strict reader accepts. The emptied value keeps
    // its outer kind, an array here and an object above.
    Json deep = json::loads_strict(std::string(999, '[') + std::string(999, ']'));
    json::empty_inside_out(deep);
    EXPECT_EQ(json::dumps_compact(deep), "[]");
    // A scalar has nothing inside to release and keeps its value.
    Json number = 5;
    json::empty_inside_out(number);
    EXPECT_EQ(number, 5);
}

TEST(JsonLoads, EveryTruncationIsAValueOrADataError)
{
    // The text mixes numbers, escapes, literals and a three-byte character, so some cuts fall
    // inside each of them.
    const std::string doc = R"({"a":[1,-2.5e-3,"값\ud83d\ude00\n",null,true,NaN,-Infinity],"b":{"c":{}}})";
    const std::string utf16 = "\xFF\xFE" + utf16_bytes(u"{\"a\":[\"값\",1.5]}", false);
    for (std::size_t n = 0; n < doc.size(); ++n) {
        // A proper prefix leaves the outer object open, so none of them may be accepted.
        EXPECT_NE(data_error_of([&] { json::loads_strict(doc.substr(0, n)); }), "") << n;
    }
    // Here the outcome of a cut is left open: a value or a DataError both pass, while another
    // exception fails the test. The range includes the full length, and odd lengths split a
    // two-byte unit.
    for (std::size_t n = 0; n <= utf16.size(); ++n) {
        try {
            json::loads_lenient(utf16.substr(0, n));
        } catch (const DataError&) {
        }
    }
    EXPECT_EQ(json::dumps_compact(json::loads_strict(doc)),
              R"({"a":[1,-0.0025,"값😀\n",null,true,NaN,-Infinity],"b":{"c":{}}})");
}

TEST(JsonLenient, ReadsEveryDetectedEncoding)
{
    const std::string utf8 = R"({"a": "값😀", "n": [1, 2.0]})";
    const std::u16string u16 = u"{\"a\": \"값😀\", \"n\": [1, 2.0]}";
    const std::u32string u32 = U"{\"a\": \"값😀\", \"n\": [1, 2.0]}";
    // Without a mark, the null bytes around the first ASCII characters give the encoding away: the
    // brace is 7B 00 in UTF-16 little-endian and 7B 00 00 00 in UTF-32. The UTF-32 little-endian
    // mark begins with the UTF-16 one, FF FE, so the longer mark has to be tried first.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"utf-8", utf8},
        {"utf-8-sig", "\xEF\xBB\xBF" + utf8},
        {"utf-16 LE BOM", "\xFF\xFE" + utf16_bytes(u16, false)},
        {"utf-16 BE BOM", "\xFE\xFF" + utf16_bytes(u16, true)},
        {"utf-16-le", utf16_bytes(u16, false)},
        {"utf-16-be", utf16_bytes(u16, true)},
        {"utf-32 LE BOM", "\xFF\xFE\0\0"s + utf32_bytes(u32, false)},
        {"utf-32 BE BOM", "\0\0\xFE\xFF"s + utf32_bytes(u32, true)},
        {"utf-32-le", utf32_bytes(u32, false)},
        {"utf-32-be", utf32_bytes(u32, true)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(json::dumps(json::loads_lenient(bytes)), R"({"a": "값😀", "n": [1, 2.0]})") << name;
        // The decoded text is UTF-8 without the mark, whichever encoding it came in.
        EXPECT_EQ(json::decode_text_lenient(bytes), utf8) << name;
    }
    // The exact bytes Python writes for '{"a": "값"}'.encode("utf-16-le").
    EXPECT_EQ(json::loads_lenient("{\0\"\0a\0\"\0:\0 \0\"\0\x12\xAC\"\0}\0"sv), Json({{"a", "값"}}));
    // Two-byte documents are told apart by their null byte.
    EXPECT_EQ(json::loads_lenient("5\0"sv), Json(5));
    // Built from single chars because the text starts with a null, where a C string would already
    // end.
    EXPECT_EQ(json::loads_lenient(std::string{'\0', '5'}), Json(5));
}

TEST(JsonLenient, OnlyOneBomIsSkipped)
{
    // The second mark is left in the text as an ordinary character, which starts no JSON value.
    // Position 0 shows that characters are counted after the first mark is dropped.
    EXPECT_EQ(data_error_of([] { json::loads_lenient("\xEF\xBB\xBF\xEF\xBB\xBF[]"); }),
              "Expecting value: line 1 column 1 (char 0)");
    EXPECT_EQ(json::decode_text_lenient("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
}

TEST(JsonLenient, SurrogatesPassAsReplacementCharacter)
{
    // Three bytes become one U+FFFD here, because the sequence is taken as one surrogate; dumping
    // the same raw bytes gives three.
    EXPECT_EQ(json::loads_lenient("\"\xED\xA0\x80\""), Json("\uFFFD"));
    // Read as little-endian units, the bytes are 005B, D800 and 005D: a lone surrogate between two
    // brackets.
    EXPECT_EQ(json::decode_text_lenient("[\0\0\xD8]\0"sv), "[\uFFFD]");
}

TEST(JsonLenient, UndecodableBytesAreDataErrors)
{
    // Positions count bytes from the start of the input, mark included: in FF FE 5B 00 00 the
    // leftover byte is at 4. A character cut off by the end names its whole range, 2-3, while one
    // broken by a wrong byte names only its first. In the last case 00 00 11 00 is 0x110000, one
    // past the highest code point.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"\xff\"", "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte"},
        {"ab\xEA\xB0", "'utf-8' codec can't decode bytes in position 2-3: unexpected end of data"},
        {"ab\xEAz", "'utf-8' codec can't decode byte 0xea in position 2: invalid continuation byte"},
        {std::string{'[', '\0', '1', '\0', ']'},
         "'utf-16-le' codec can't decode byte 0x5d in position 4: truncated data"},
        {"\xFF\xFE[\0\0"s, "'utf-16-le' codec can't decode byte 0x00 in position 4: truncated data"},
        {"\0\0\0[\0\0\0"s, "'utf-32-be' codec can't decode bytes in position 4-6: truncated data"},
        {"[\0\0\0\0\0\x11\0"s,
         "'utf-32-le' codec can't decode bytes in position 4-7: code point not in range(0x110000)"},
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(data_error_of([&] { json::decode_text_lenient(bytes); }), message);
    // The reader refuses the same bytes.
    EXPECT_NE(data_error_of([] { json::loads_lenient(std::string{'[', '\0', '1', '\0', ']'}); }), "");
    EXPECT_NE(data_error_of([] { json::loads_lenient("\"\xff\""); }), "");
}
