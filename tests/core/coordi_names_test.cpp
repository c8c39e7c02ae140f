// The outfit text rules: cleaned values, wanted-name lists and the comparison form of names.
#include "kelvarn/core/coordi_engine/coordi_engine.h"

#include <gtest/gtest.h>

namespace {

using kelvarn::Json;
namespace ce = kelvarn::core::coordi_engine;
using Strings = std::vector<std::string>;

TEST(CoordiCleanText, ValuesTable)
{
    // Values that count as empty, including 0 and false, become empty text, so a zero can't be
    // told from a missing value afterwards. Trimming also removes wide blanks and control
    // separators at the ends, but blanks inside the text stay as they are.
    const std::vector<std::pair<Json, std::string>> cases{
        {Json(), ""},
        {Json(nullptr), ""},
        {false, ""},
        {0, ""},
        {0.0, ""},
        {"", ""},
        {Json::array(), ""},
        {Json::object(), ""},
        {7, "7"},
        {true, "True"},
        {" \t 모자\t  ", "모자"},
        {"\u3000\u001c가 나\u001f\u00a0", "가 나"},
        {"a\tb", "a\tb"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ce::clean_text(value), expected) << value.dump();
}

TEST(CoordiQueryItems, SplitsAtSeparatorRunsOnly)
{
    // Commas, semicolons and line breaks separate, and blanks do not, so names of several words
    // stay whole. Repeated names are kept, because each mention asks for its own record when
    // matching.
    const std::vector<std::pair<Json, Strings>> cases{
        {"a,b;c\nd,\r\n;e", {"a", "b", "c", "d", "e"}},
        {",,a,,", {"a"}},
        {"메르헨, 메르헨", {"메르헨", "메르헨"}},
        {" , ;\r\n \t ; ", {}},
        {"", {}},
        {Json(), {}},
        {"  검은색 안젤로 헤어 ;빨간 모자 ", {"검은색 안젤로 헤어", "빨간 모자"}},
        {"a\tb c", {"a\tb c"}},
        {"\u3000가\u3000,나", {"가", "나"}},
        {12, {"12"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ce::parse_query_items(text), expected) << text.dump();
}

TEST(CoordiNormalizeName, ComparisonFormTable)
{
    // Full-width brackets are recognised as the tag, round ones are not. An unclosed tag stays,
    // and "[[공용]]" loses only its inner tag, leaving "[]". Case folding turns "ß" into "ss".
    const std::vector<std::pair<Json, std::string>> cases{
        {"[ 공용 ] ＡＢＣ  ß", "abc ss"},
        {"[공용]메르헨 모자", "메르헨 모자"},
        {"[\t공용\u3000]메르헨 모자", "메르헨 모자"},
        {"［공용］메르헨 모자", "메르헨 모자"},
        {"(공용) 메르헨 모자", "(공용) 메르헨 모자"},
        {"가 [공용] 나", "가 나"},
        {"가[공용]나", "가나"},
        {"[공용] [ 공용 ]  ", ""},
        {"[공용", "[공용"},
        {"[[공용]]", "[]"},
        {"ＭＥＲＣＨＥＮ　Ｈａｔ", "merchen hat"},
        {"a\u2028\u0085\u001d b", "a b"},
        {Json(), ""},
        {0, ""},
        {65380, "65380"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ce::normalize_name(value), expected) << value.dump();
    EXPECT_EQ(ce::normalize_name("ＭＥＲＣＨＥＮ"), ce::normalize_name("merchen"));
}

} // namespace
