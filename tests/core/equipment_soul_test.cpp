/*
 * Turns items with soul fields into text in two ways and compares the results with fixed tables:
 * soul_display gives one SoulSummary and soul_lines gives a flat list of lines. Each test loops
 * over its own table and reports the case name on a mismatch. The PrintTo overload stands in the
 * namespace of SoulSummary because GoogleTest finds it by argument-dependent lookup, so a failed
 * comparison shows the fields in readable form. The cases share no state, so their order does not
 * matter.
 */
#include "kelvarn/core/equipment_tooltip/equipment_tooltip.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tt = kelvarn::core::equipment_tooltip;
using kelvarn::Json;

namespace kelvarn::core::equipment_tooltip {

// Readable failure output.
void PrintTo(const SoulSummary& s, std::ostream* os)
{
    *os << "{name=" << s.name << ", effects=" << s.effects << ", amplification=" << s.amplification
        << ", potentials=" << ::testing::PrintToString(s.potentials) << ", has_potentials=" << s.has_potentials
        << ", metadata=" << s.metadata << "}";
}

} // namespace kelvarn::core::equipment_tooltip

TEST(EquipmentSoulDisplay, SummarisesTheSoulFields)
{
    struct Case
    {
        const char* name;
        Json item;
        tt::SoulSummary expected;
    };
    // An empty string makes the summary move on to the next key: an empty soul_active gives way to
    // soul_activation_flag 0, which reads as 비활성. A numeric stage is written as "증폭 3단계", other
    // text as "증폭 단계: MAX". Stage "0" still sets has_potentials although the potentials list stays
    // empty. A positive stat gains a plus sign, zero disappears, and "abc" is copied without a
    // sign.
    const std::vector<Case> cases = {
        {"effects trimmed and joined",
         {{"soul_name", "위대한 루시드의 소울"},
          {"soul_option", "  보스 몬스터 공격 시 데미지 +7%  "},
          {"soul_pad", 12},
          {"soul_mad", 0}},
         {"위대한 루시드의 소울", "보스 몬스터 공격 시 데미지 +7%, 공격력 +12", "", {}, false, ""}},
        {"non-numeric and negative stats",
         {{"soul_pad", "abc"}, {"soul_mad", -5}},
         {"", "공격력 abc, 마력 -5", "", {}, false, ""}},
        {"potential block",
         {{"soul_amplification", 3},
          {"soul_potential_option_1", "STR +3%"},
          {"soul_potential_option_3", "DEX +3%"},
          {"soul_potential_grade", "레어"},
          {"soul_active", "Y"}},
         {"", "", "증폭 3단계", {"STR +3%", "DEX +3%"}, true, "소울 잠재능력 등급: 레어\n활성 상태: 활성"}},
        {"empty stage passed over",
         {{"soul_potential_amplified_grade", ""}, {"soul_amplify_level", "MAX"}},
         {"", "", "증폭 단계: MAX", {}, true, ""}},
        {"stage zero still counts", {{"soul_amplification_stage", "0"}}, {"", "", "증폭 0단계", {}, true, ""}},
        {"boolean activation flag", {{"soul_activation_flag", true}}, {"", "", "", {}, false, "활성 상태: 활성"}},
        {"unlisted activation word", {{"soul_active", "maybe"}}, {"", "", "", {}, false, "활성 상태: maybe"}},
        {"empty activation passed over",
         {{"soul_active", ""}, {"soul_activation_flag", 0}},
         {"", "", "", {}, false, "활성 상태: 비활성"}},
        {"effect given twice counts once",
         {{"soul_option", "공격력 +10"}, {"soul_pad", "10"}},
         {"", "공격력 +10", "", {}, false, ""}},
        {"grouped number", {{"soul_mad", "1,200"}}, {"", "마력 +1,200", "", {}, false, ""}},
        {"falsy name, option and potentials",
         {{"soul_name", 0}, {"soul_option", false}, {"soul_potential_option_2", 0}, {"soul_potential_grade", false}},
         {"", "", "", {}, false, ""}},
        {"no soul fields", {{"item_name", "X"}}, {}},
        {"not an item", Json::array({1, 2}), {}},
    };
    // The array case expects a default SoulSummary, so input that is not an object must give an
    // empty result and not throw.
    for (const Case& c : cases)
        EXPECT_EQ(tt::soul_display(c.item), c.expected) << c.name;
}

TEST(EquipmentSoulLines, ListsTitledLinesThenPotentials)
{
    struct Case
    {
        const char* name;
        Json item;
        std::vector<std::string> expected;
    };
    // Unlike the summary, soul_lines keeps the spaces around soul_option and gives each activation
    // field its own line. Equal stages collapse: 3 and "3" give one "증폭 단계 : 3", while 4 and 3
    // give two lines. Repeated potentials are kept, so "STR +3%" from two slots appears twice.
    const std::vector<Case> cases = {
        {"the full item",
         {{"soul_option", " 보스 +7% "},
          {"soul_pad", 12},
          {"soul_mad", 0},
          {"soul_potential_grade", "레어"},
          {"soul_potential_amplified_grade", 3},
          {"soul_amplification", "3"},
          {"soul_active", 1},
          {"soul_activation_flag", "Y"},
          {"soul_potential_option_2", "STR +3%"}},
         {" 보스 +7% ", "소울 공격력 : 12", "잠재 등급 : 레어", "증폭 단계 : 3", "활성 상태 : 활성", "활성 상태 : Y",
          "STR +3%"}},
        {"boolean activation kept, zero text dropped",
         {{"soul_active", true}, {"soul_pad", "0.0"}},
         {"활성 상태 : True"}},
        {"different stages, repeated potentials",
         {{"soul_potential_amplified_grade", 4},
          {"soul_amplification", 3},
          {"soul_mad", "abc"},
          {"soul_active", "0"},
          {"soul_potential_option_1", "STR +3%"},
          {"soul_potential_option_2", "STR +3%"}},
         {"소울 마력 : abc", "증폭 단계 : 4", "증폭 단계 : 3", "활성 상태 : 비활성", "STR +3%", "STR +3%"}},
        {"no soul fields", {{"item_name", "X"}}, {}},
        {"not an item", Json("soul"), {}},
    };
    // Vector equality also checks order: titled lines come first, potentials last.
    for (const Case& c : cases)
        EXPECT_EQ(tt::soul_lines(c.item), c.expected) << c.name;
}
