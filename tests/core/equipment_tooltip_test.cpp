/*
 * Checks the path from raw item fields to tooltip text: numeric reads a JSON value into a Decimal,
 * number_text writes a Decimal for display, and stat_rows gives lines of coloured rich text with
 * their parts kept as data. Item titles and the fixed tables of labels, colours and percent keys
 * are tested as well. The expected HTML is compared character by character, so a change in
 * spacing, sign or colour fails a case. The tests share no state.
 */
#include "kelvarn/core/equipment_tooltip/equipment_tooltip.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tt = kelvarn::core::equipment_tooltip;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

// Compares text, not value, so that the written scale counts: "12.0" must remain "12.0" and not
// become "12".
std::optional<std::string> numeric_text(const Json& value)
{
    const std::optional<Decimal> number = tt::numeric(value);
    return number ? std::optional<std::string>(number->str()) : std::nullopt;
}

// Keeps the row order of stat_rows, so a comparison covers both content and order.
std::vector<std::string> htmls(const Json& item)
{
    std::vector<std::string> out;
    for (const tt::StatRow& row : tt::stat_rows(item))
        out.push_back(row.html);
    return out;
}

} // namespace

TEST(EquipmentTooltipNumeric, ReadsExactDecimalsOrNothing)
{
    struct Case
    {
        Json value;
        std::optional<std::string> expected;
    };
    // Spaces around the number, grouping commas and a percent sign are removed before reading, so
    // " 1,234% " gives 1234, while "%" alone leaves nothing to read. Booleans, infinities and NaN
    // are refused and do not turn into numbers.
    const std::vector<Case> cases = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {true, std::nullopt},
        {false, std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"-inf", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"1_000", std::nullopt},
        {"1.5e", std::nullopt},
        {".", std::nullopt},
        {"%", std::nullopt},
        {Json::object({{"a", 1}}), std::nullopt},
        {Json::array({1}), std::nullopt},
        {" 1,234% ", "1234"},
        {"12.0", "12.0"},
        {"+7", "7"},
        {"3.5", "3.5"},
        {"0", "0"},
        {".5", "0.5"},
        {"5.", "5"},
        {"-0.50", "-0.50"},
        {"1e3", "1E+3"},
        {"2E-1", "0.2"},
        {150, "150"},
        {-3, "-3"},
        {2.5, "2.5"},
        {3.0, "3.0"},
        // Adjusted exponents beyond +-30 are refused: number_text would write every digit.
        {"1e30", "1E+30"},
        {"1e-30", "1E-30"},
        {"1e31", std::nullopt},
        {"1e-31", std::nullopt},
        {"1e999999999", std::nullopt},
        {1e300, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numeric_text(c.value), c.expected) << c.value.dump();
}

TEST(EquipmentTooltipNumberText, WritesGroupedPositionalText)
{
    // Only the integer part is grouped, and trailing zeros of the fraction go: "1234.50" becomes
    // "1,234.5", but "1200" keeps its zeros. Exponents are written out in full. Negative zero
    // loses its sign, so "-0.00" gives "0".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1234.50", "1,234.5"},
        {"1E+3", "1,000"},
        {"-0.50", "-0.5"},
        {"0.005", "0.005"},
        {"12.0", "12"},
        {"1200", "1,200"},
        {"-1234567", "-1,234,567"},
        {"123", "123"},
        {"0", "0"},
        {"-0", "0"},
        {"-0.00", "0"},
        {"999.990", "999.99"},
        {"1234567.891", "1,234,567.891"},
        {"1E+30", "1,000,000,000,000,000,000,000,000,000,000"},
        {"-1E-30", "-0.000000000000000000000000000001"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(tt::number_text(Decimal(input)), expected) << input;
}

TEST(EquipmentTooltipSpan, EscapesTextButNotTheColour)
{
    // The ampersand must be escaped before the other characters or in one pass with them;
    // otherwise "&lt;" would become "&amp;lt;".
    EXPECT_EQ(tt::span("<a & \"b\" 'c'>", "#76E4E7"),
              "<span style=\"color:#76E4E7\">&lt;a &amp; &quot;b&quot; &#x27;c&#x27;&gt;</span>");
    EXPECT_EQ(tt::span("보스 몬스터 공격 시 데미지", "#EEF0F4"),
              "<span style=\"color:#EEF0F4\">보스 몬스터 공격 시 데미지</span>");
    // Escaping applies to the text alone; the colour is copied unchanged into the style attribute.
    EXPECT_EQ(tt::span("x", "#<&>"), "<span style=\"color:#<&>\">x</span>");
    // JSON values are turned into text first: 3.0 keeps its fraction and true becomes "True".
    EXPECT_EQ(tt::span(Json(3.0), "#FFFFFF"), "<span style=\"color:#FFFFFF\">3.0</span>");
    EXPECT_EQ(tt::span(Json(true), "#FFFFFF"), "<span style=\"color:#FFFFFF\">True</span>");
}

TEST(EquipmentTooltipStatRows, BuildsTheExactRichTextLines)
{
    struct Case
    {
        const char* name;
        Json item;
        std::vector<std::string> html;
    };
    // Total comes first, then the non-empty parts in brackets. The base part has no plus sign and
    // is shown even at zero, while other parts are skipped at zero: base 0 and starforce 1200 give
    // "(0 +1,200)". A missing total prints a dash if parts exist, and a negative part keeps its
    // own minus. A stat whose values are all zero or absent gives no row. Rows follow the label
    // table, so max_hp precedes max_hp_rate even though the item names them the other way round.
    const std::vector<Case> cases = {
        {"str breakdown",
         {{"item_total_option", {{"str", "150"}}},
          {"item_base_option", {{"str", "100"}}},
          {"item_starforce_option", {{"str", "30"}}},
          {"item_etc_option", {{"str", "0"}}},
          {"item_add_option", {{"str", "20"}}}},
         {"<span style=\"color:#76E4E7\">STR : +150</span> <span style=\"color:#EEF0F4\">(</span>"
          "<span style=\"color:#EEF0F4\">100</span> <span style=\"color:#FFD65C\">+30</span> "
          "<span style=\"color:#A8ED62\">+20</span><span style=\"color:#EEF0F4\">)</span>"}},
        {"percent with a single base piece",
         {{"item_total_option", {{"boss_damage", "30"}}},
          {"item_base_option", {{"boss_damage", "30"}}},
          {"item_add_option", {{"boss_damage", "0"}}}},
         {"<span style=\"color:#76E4E7\">보스 몬스터 공격 시 데미지 : +30%</span> <span "
          "style=\"color:#EEF0F4\">(</span>"
          "<span style=\"color:#EEF0F4\">30%</span><span style=\"color:#EEF0F4\">)</span>"}},
        {"zero base still shown",
         {{"item_total_option", {{"max_hp", "1,200"}}},
          {"item_base_option", {{"max_hp", "0"}}},
          {"item_starforce_option", {{"max_hp", 1200}}}},
         {"<span style=\"color:#76E4E7\">최대 HP : +1,200</span> <span style=\"color:#EEF0F4\">(</span>"
          "<span style=\"color:#EEF0F4\">0</span> <span style=\"color:#FFD65C\">+1,200</span>"
          "<span style=\"color:#EEF0F4\">)</span>"}},
        {"no total, negative additional",
         {{"item_base_option", {{"dex", "5"}}}, {"item_add_option", {{"dex", "-3"}}}},
         {"<span style=\"color:#76E4E7\">DEX : —</span> <span style=\"color:#EEF0F4\">(</span>"
          "<span style=\"color:#EEF0F4\">5</span> <span style=\"color:#A8ED62\">-3</span>"
          "<span style=\"color:#EEF0F4\">)</span>"}},
        {"zero total",
         {{"item_total_option", {{"luk", "0"}}}, {"item_add_option", {{"luk", "4"}}}},
         {"<span style=\"color:#76E4E7\">LUK : +0</span> <span style=\"color:#EEF0F4\">(</span>"
          "<span style=\"color:#A8ED62\">+4</span><span style=\"color:#EEF0F4\">)</span>"}},
        {"scroll and exceptional colours",
         {{"item_total_option", {{"attack_power", 15}}},
          {"item_etc_option", {{"attack_power", "10"}}},
          {"item_exceptional_option", {{"attack_power", "5"}}}},
         {"<span style=\"color:#76E4E7\">공격력 : +15</span> <span style=\"color:#EEF0F4\">(</span>"
          "<span style=\"color:#B7A6FF\">+10</span> <span style=\"color:#FF92B4\">+5</span>"
          "<span style=\"color:#EEF0F4\">)</span>"}},
        {"hp and hp rate in table order, total only",
         {{"item_total_option", {{"max_hp_rate", "10"}, {"max_hp", "100"}, {"speed", "-2"}}}},
         {"<span style=\"color:#76E4E7\">최대 HP : +100</span>", "<span style=\"color:#76E4E7\">이동속도 : -2</span>",
          "<span style=\"color:#76E4E7\">최대 HP : +10%</span>"}},
        {"all zero or absent",
         {{"item_total_option", {{"str", "0"}, {"dex", nullptr}}}, {"item_base_option", {{"str", 0}}}},
         {}},
        {"no option maps", {{"item_name", "X"}}, {}},
        {"maps of another shape", {{"item_total_option", "str 10"}, {"item_base_option", Json::array({1})}}, {}},
        {"not an item", Json("item"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmls(c.item), c.html) << c.name;
}

TEST(EquipmentTooltipStatRows, KeepsAllFiveComponentsAsData)
{
    // The same values as the first case above, but read from the data: the zero scroll part that
    // the HTML leaves out must still be present here.
    const Json item = {{"item_total_option", {{"str", "150"}}},
                       {"item_base_option", {{"str", "100"}}},
                       {"item_starforce_option", {{"str", "30"}}},
                       {"item_etc_option", {{"str", "0"}}},
                       {"item_add_option", {{"str", "20"}}}};
    const std::vector<tt::StatRow> rows = tt::stat_rows(item);
    // Stops the test on a wrong count, since the lines below index the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, "str");
    EXPECT_EQ(rows[0].total, Decimal(150));
    struct Expected
    {
        const char* label;
        std::optional<int> value;
        const char* color;
    };
    // Zero and absent differ: the scroll part holds 0 because the item gives "0", while the
    // exceptional part is nullopt because the item has no such map. Entries match components by
    // index, so their order matters.
    const std::vector<Expected> expected = {{"기본", 100, "#EEF0F4"},
                                            {"스타포스", 30, "#FFD65C"},
                                            {"주문서", 0, "#B7A6FF"},
                                            {"추옵", 20, "#A8ED62"},
                                            {"익셉셔널", std::nullopt, "#FF92B4"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const tt::ComponentValue& part = rows[0].components[i];
        EXPECT_EQ(part.label, expected[i].label);
        EXPECT_EQ(part.color, expected[i].color);
        EXPECT_EQ(part.value.has_value(), expected[i].value.has_value()) << part.label;
        // Presence was compared on the line before with a check that does not stop the test, so
        // both optionals are tested again before being read.
        if (part.value && expected[i].value) {
            EXPECT_EQ(*part.value, Decimal(*expected[i].value));
        }
    }
}

TEST(EquipmentTooltipItemTitle, AddsTheUpgradeCountOnce)
{
    // The suffix needs a readable upgrade count other than zero; "abc" and "1e999999999" add
    // nothing. A name already ending in "(+7)" is not given a second one. An empty or zero name
    // falls back to "이름 없음", which still takes the suffix.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"item_name", "X"}, {"scroll_upgrade", 7}}, "X (+7)"},
        {{{"item_name", "X"}, {"scroll_upgrade", "7"}}, "X (+7)"},
        {{{"scroll_upgrade", 7}}, "이름 없음 (+7)"},
        {{{"item_name", ""}, {"scroll_upgrade", 7}}, "이름 없음 (+7)"},
        {{{"item_name", "X"}, {"scroll_upgrade", 0}}, "X"},
        {{{"item_name", "X"}}, "X"},
        {{{"item_name", "X (+7)"}, {"scroll_upgrade", 7}}, "X (+7)"},
        {{{"item_name", 0}}, "이름 없음"},
        {{{"item_name", "X"}, {"scroll_upgrade", "abc"}}, "X"},
        {{{"item_name", "X"}, {"scroll_upgrade", "1e999999999"}}, "X"},
        {Json::array(), "이름 없음"},
    };
    for (const auto& [item, expected] : cases)
        EXPECT_EQ(tt::item_title(item), expected) << item.dump();
}

TEST(EquipmentTooltipTables, HoldTheVocabulary)
{
    // The first and last entries pin the ends of the label table, whose order decides the order of
    // the tooltip rows.
    EXPECT_EQ(tt::STAT_LABELS.front().key, "str");
    EXPECT_EQ(tt::STAT_LABELS.back().label, "착용 레벨 감소");
    // Both keys carry the label "최대 HP", so the percent sign is what tells the two rows apart.
    EXPECT_TRUE(tt::is_percent_key("max_hp_rate"));
    EXPECT_FALSE(tt::is_percent_key("max_hp"));
    EXPECT_EQ(tt::COMPONENTS[0].label, "기본");
    EXPECT_EQ(tt::grade_color("레전드리"), "#B9F33B");
    EXPECT_EQ(tt::grade_color("레어"), "#77BAFF");
    // A grade without a colour gives nullopt, so callers must handle the empty case.
    EXPECT_EQ(tt::grade_color("미적용"), std::nullopt);
}
