/*
 * Checks how wanted conditions are judged against equipment items, from one option line up to a
 * whole item. The helpers build the JSON the matcher reads: condition() makes one wanted option,
 * item_with() an item with a grade and numbered lines, and base_cfg() a configuration that lets
 * items pass until a test switches a filter on. The tests climb the layers in turn: a line against
 * a condition, a list of lines against a list of conditions, the grade group, the name, then
 * item_matches() over everything, followed by the item walk, flames and summaries. Where a test is
 * a table, its loop prints the failing row. PhraseIndexIsKeptPerMode depends on state that
 * outlives a call, so the order of its calls matters.
 */
#include "kelvarn/core/equipment_engine/matching.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

using Strings = std::vector<std::string>;

// Doubles as the "leave this out" mark: condition() and the item and cfg lambdas of the flame test
// omit the key when they get it.
const Json kNull;

// A null value leaves the "value" key out instead of storing null, so condition("skill_haste",
// kNull) holds just slot, key and op: a wish for the option with whatever number. Conditions built
// with the default slot all point at slot 0, which matters as soon as the order is positional.
Json condition(const char* key, Json value, const char* op = "정확히", int slot = 0)
{
    Json c = {{"slot", slot}, {"key", key}, {"op", op}};
    if (!value.is_null())
        c["value"] = std::move(value);
    return c;
}

// Line fields are numbered from 1 while a condition's slot counts from 0, so slot 1 is judged
// against potential_option_2. A prefix other than "potential" selects the additional field names;
// no item made here has both groups.
Json item_with(const char* grade, Strings lines, const char* prefix = "potential")
{
    // Wrapping the prefix in std::string compares characters; comparing two const char* would
    // compare addresses.
    const std::string p = std::string(prefix) == "potential" ? "potential_option" : "additional_potential_option";
    Json item = {{"item_name", "앱솔랩스 숄더"}, {p + "_grade", grade}};
    for (std::size_t i = 0; i < lines.size(); ++i)
        item[p + "_" + std::to_string(i + 1)] = lines[i];
    return item;
}

// The eleven keys the finder hands to item_matches, with its defaults.
Json base_cfg()
{
    // Each filter starts at its neutral choice, so a test can turn on the one it studies and blame
    // the result on it. Both order keys start out positional: a test with several conditions must
    // give them slots or set 순서 무관.
    return {{"item_name", ""},
            {"item_name_mode", "이름 포함"},
            {"starforce", ""},
            {"potential_grade", "미적용"},
            {"potential_conditions", Json::array()},
            {"potential_order", "순서까지 일치"},
            {"additional_grade", "미적용"},
            {"additional_conditions", Json::array()},
            {"additional_order", "순서까지 일치"},
            {"flame_presence", "미적용"},
            {"flame_conditions", Json::array()}};
}

} // namespace

// ---------------------------------------------------------------- option lines

TEST(OptionLineMatch, OneLineAgainstOneCondition)
{
    // A key that the mode does not define makes the line fail instead of raising, as the
    // no_such_key and flame rows show. A null or blank line fails even a condition that names no
    // value.
    struct Case
    {
        const char* mode;
        Json line;
        Json condition;
        bool match;
    };
    // Neighbouring rows differ in one point. The percent sign parts str_percent from str_flat, so
    // "+12" fails the first and fits the second. For per9_str the value is the last number, 2, not
    // the 9 of the level text. Exact comparison has a small tolerance: 30 + 5e-10 is accepted, 30
    // + 1e-8 is not. Four hundred nines exceed the range of a double and fail, and a wanted "inf"
    // fails even with 이하, where 30 <= inf would hold.
    const std::vector<Case> cases = {
        {"potential", "STR : +12%", condition("str_percent", 12), true},
        {"potential", "STR : +12", condition("str_percent", 12), false},
        {"potential", "STR : +12", condition("str_flat", 12), true},
        {"potential", "STR : +12%", condition("str_flat", 12), false},
        {"potential", "ＳＴＲ ： ＋１２％", condition("str_percent", 12), true},
        {"potential", "모든 스킬의 재사용 대기시간 : -2초", condition("cooldown", 2), true},
        {"potential", "모든 스킬의 재사용 대기시간 : -2", condition("cooldown", 2), false},
        {"additional", "캐릭터 기준 9레벨 당 STR : +2", condition("per9_str", 2), true},
        {"additional", "캐릭터 기준 9레벨 당 STR : +2", condition("per9_str", 9), false},
        {"potential", "보스 몬스터 공격 시 데미지 : +30%", condition("boss_damage", 30, "이상"), true},
        {"potential", "보스 몬스터 공격 시 데미지 : +29%", condition("boss_damage", 30, "이상"), false},
        {"potential", "보스 몬스터 공격 시 데미지 : +30%", condition("boss_damage", 30, "이하"), true},
        {"potential", "보스 몬스터 공격 시 데미지 : +29%", condition("boss_damage", 30, "이하"), true},
        {"potential", "보스 몬스터 공격 시 데미지 : +30%", condition("boss_damage", 30.0 + 5e-10), true},
        {"potential", "보스 몬스터 공격 시 데미지 : +30%", condition("boss_damage", 30.0 + 1e-8), false},
        {"potential", "보스 몬스터 공격 시 데미지 : +40%", condition("boss_damage", kNull), true},
        {"potential", "보스 몬스터 공격 시 데미지 : +40%", condition("boss_damage", "40"), true},
        {"potential", "<쓸만한 헤이스트> 스킬 사용 가능", condition("skill_haste", kNull), true},
        {"potential", "공격 시 3% 확률로 138의 HP 회복", condition("attack_hp_recovery", kNull), true},
        {"potential", "MP 소모 : -15%", condition("mp_cost_reduction", 15), true}, // the alias "mp 소모 감소"
        {"potential", "MP 소모 : -15%", condition("max_mp_flat", 15), false},
        {"potential", "모든 스킬의 MP 소모 : -15%", condition("mp_cost_reduction", 15), true},
        {"potential", "보스 몬스터 공격 시 데미지 : +" + std::string(400, '9') + "%", condition("boss_damage", 1),
         false},
        {"potential", "보스 몬스터 공격 시 데미지 : +30%", condition("boss_damage", "inf", "이하"), false},
        {"potential", kNull, condition("str_percent", kNull), false},
        {"potential", "   ", condition("str_percent", kNull), false},
        {"potential", "STR : +12%", condition("no_such_key", 12), false},
        {"flame", "STR : +12%", condition("str_percent", 12), false},
    };
    // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(ee::_actual_matches_condition(c.line, c.condition, c.mode), c.match)
            << c.mode << " " << c.line.dump() << " " << c.condition.dump();
}

// The wanted text 많이 is converted late: the line must first be of the wanted option and carry a
// number of its own. The DEX line stops at the first test and "STR %" at the second, so both give
// false without an error.
TEST(OptionLineMatch, AValueThatIsNoNumberFailsOnlyWhenReached)
{
    const Json bad = condition("str_percent", "많이");
    EXPECT_THROW(ee::_actual_matches_condition("STR : +12%", bad, "potential"), kelvarn::InputError);
    EXPECT_FALSE(ee::_actual_matches_condition("DEX : +12%", bad, "potential"));
    EXPECT_FALSE(ee::_actual_matches_condition("STR %", bad, "potential"));
}

TEST(OptionLineMatch, FreeAssignmentPlacesEachConditionOnItsOwnLine)
{
    // Two equal conditions still need two different lines; one line may not serve both.
    const Json two_str = Json::array({condition("str_percent", 12), condition("str_percent", 12)});
    EXPECT_TRUE(
        ee::structured_options_match({"STR : +12%", "DEX : +12%", "STR : +12%"}, two_str, "순서 무관", "potential"));
    // One STR line is left here. It satisfies the first condition, and the second finds no other.
    EXPECT_FALSE(
        ee::structured_options_match({"STR : +12%", "DEX : +12%", "LUK : +12%"}, two_str, "순서 무관", "potential"));
    // The first line fits both conditions; the search must move the wider one elsewhere.
    const Json mixed = Json::array({condition("str_percent", kNull), condition("str_percent", 12)});
    // If condition 0, which takes any STR value, kept the +12% line, condition 1 would face +9%
    // and fail. Giving condition 0 the +9% line leaves +12% for condition 1, so the result must
    // not depend on the first choice tried.
    EXPECT_TRUE(ee::structured_options_match({"STR : +12%", "STR : +9%"}, mixed, "순서 무관", "potential"));
    // A group has three line places, slots 0 to 2, so four conditions cannot each get their own,
    // even though four fitting lines are passed.
    Json four = Json::array();
    for (int i = 0; i < 4; ++i)
        four.push_back(condition("str_percent", kNull));
    EXPECT_FALSE(ee::structured_options_match({"STR : +1%", "STR : +2%", "STR : +3%", "STR : +4%"}, four, "순서 무관",
                                              "potential"));
    // With no conditions there is nothing to satisfy, so even a missing list of lines matches.
    // Null entries and empty maps in the list count as no condition too.
    EXPECT_TRUE(ee::structured_options_match(kNull, kNull, "순서 무관", "potential"));
    EXPECT_TRUE(ee::structured_options_match(kNull, Json::array({kNull, Json::object()}), "순서 무관", "potential"));
}

// In positional order a condition looks at the line of its own slot and nowhere else: STR 12%
// holds on slot 0, while slot 1 finds the DEX line.
TEST(OptionLineMatch, PositionalMatchingUsesSlots)
{
    // Two plain strings in braces make a JSON array; an object would need key and value pairs.
    const Json lines = {"STR : +12%", "DEX : +12%"};
    auto at = [&](int slot) {
        return ee::structured_options_match(lines, Json::array({condition("str_percent", 12, "정확히", slot)}),
                                            "순서까지 일치", "potential");
    };
    EXPECT_TRUE(at(0));
    EXPECT_FALSE(at(1));
    EXPECT_FALSE(at(2)); // the padded empty line
    EXPECT_FALSE(at(3));
    // Slots outside the three places, such as 3 and -1, give false and raise nothing.
    EXPECT_FALSE(at(-1));
    // A condition without a slot is read as slot 0, where the STR line stands.
    Json no_slot = condition("str_percent", 12);
    no_slot.erase("slot");
    EXPECT_TRUE(ee::structured_options_match(lines, Json::array({no_slot}), "순서까지 일치", "potential"));
    Json bad_slot = condition("str_percent", 12);
    // Text that is no number cannot be placed at all, so unlike an out-of-range slot it raises.
    bad_slot["slot"] = "첫째";
    EXPECT_THROW(ee::structured_options_match(lines, Json::array({bad_slot}), "순서까지 일치", "potential"),
                 kelvarn::InputError);
}

// The grade choice decides how much of the group is examined. 미적용 skips the group, 잠재없음 wants an
// item with neither grade nor lines, and a named grade must agree before the conditions are looked
// at.
TEST(OptionLineMatch, GradeChoices)
{
    const Json str12 = Json::array({condition("str_percent", 12)});
    const Json legendary = item_with("레전드리", {"STR : +12%", "DEX : +9%", "LUK : +9%"});
    // Uses 순서 무관, so the default slot 0 of the conditions plays no part in these results.
    auto group = [](const Json& item, const char* grade, const Json& conditions) {
        return ee::potential_group_match(item, "potential", grade, conditions, "순서 무관", "potential");
    };
    EXPECT_TRUE(group(legendary, "레전드리", str12));
    // The item has no STR line, yet it passes: under 미적용 the conditions are not applied. The next
    // expectation repeats the item with the grade switched on and fails.
    EXPECT_TRUE(group(item_with("레전드리", {"DEX : +9%"}), "미적용", str12));
    EXPECT_FALSE(group(item_with("레전드리", {"DEX : +9%"}), "레전드리", str12));
    // The condition list is empty, so the false result comes from the grade alone.
    EXPECT_FALSE(group(item_with("유니크", {"STR : +12%"}), "레전드리", Json::array()));
    EXPECT_TRUE(group(item_with("유니크", {}), "유니크", kNull));
    EXPECT_TRUE(group(item_with("유니크", {}), "유니크", Json::array({Json::object()})));
    EXPECT_FALSE(group(item_with("레어", {}), "잠재없음", kNull));
    // A remaining option line is enough to rule out 잠재없음.
    EXPECT_FALSE(group(item_with("", {"STR : +3%"}), "잠재없음", kNull));
    // Grade and lines made of spaces count as absent. The STR condition is passed on purpose: 잠재없음
    // accepts the item without consulting it.
    EXPECT_TRUE(group(item_with(" ", {" ", ""}), "잠재없음", str12));
    EXPECT_TRUE(group(Json::object(), "잠재없음", kNull));
    // The additional prefix reads the additional fields only.
    const Json additional = item_with("에픽", {"STR : +6%"}, "additional");
    EXPECT_TRUE(ee::potential_group_match(additional, "additional", "에픽", Json::array({condition("str_percent", 6)}),
                                          "순서 무관", "additional"));
    // The same item has no potential_option fields, so seen through the potential prefix it has no
    // potential at all.
    EXPECT_TRUE(group(additional, "잠재없음", kNull));
}

TEST(OptionLineMatch, PhraseIndexIsKeptPerMode)
{
    // The index comes back as a pointer-like handle, so comparing two handles compares identity.
    // Equality below proves that the kept index was handed out again and not an equal copy.
    const auto potential = ee::_actual_option_index("potential");
    const auto additional = ee::_actual_option_index("additional");
    EXPECT_EQ(ee::_actual_option_index("potential"), potential);
    EXPECT_EQ(ee::_actual_option_index("additional"), additional);
    // The phrase alone does not settle the unit: "STR : +12%" yields both the flat and the percent
    // key, and the later comparison has to choose. These two calls also make potential the mode
    // used last, which decides what the third mode pushes out.
    EXPECT_EQ(ee::_actual_option_keys("STR : +12%", "potential"), (std::set<std::string>{"str_flat", "str_percent"}));
    EXPECT_TRUE(ee::_actual_option_keys("무엇", "potential").empty());
    // A third mode drops the least recently used index (additional, as potential was just used);
    // it is rebuilt equal when asked for again.
    EXPECT_TRUE(ee::_actual_option_index("flame")->empty());
    EXPECT_EQ(ee::_actual_option_index("potential"), potential);
    // The old handle is still held while the new index is built. That keeps its address occupied,
    // so the two handles differ for certain, and it lets the last line compare the contents.
    const auto rebuilt = ee::_actual_option_index("additional");
    EXPECT_NE(rebuilt, additional);
    EXPECT_EQ(*rebuilt, *additional);
}

TEST(OptionLineMatch, OptionValueNonzero)
{
    // Zero stays zero when written as "0%", "+0" or "0,0", and 1e-13 is close enough to count as
    // zero. Text without a number, such as 강화, counts as a value.
    const std::vector<std::pair<Json, bool>> cases = {
        {kNull, false}, {"", false},     {"0", false},   {"0.0", false}, {"0%", false}, {"+0", false},
        {"0,0", false}, {"1,200", true}, {1e-13, false}, {"강화", true}, {12, true},    {" 3% ", true},
    };
    for (const auto& [value, nonzero] : cases)
        EXPECT_EQ(ee::_option_value_nonzero(value), nonzero) << value.dump();
}

// ---------------------------------------------------------------- item names

TEST(ItemNameMatch, TermsAndModes)
{
    struct Case
    {
        Json actual;
        Json wanted;
        const char* mode;
        bool match;
    };
    // The wanted text may hold several terms, split at half-width or full-width commas, and one
    // hit is enough: "아케인, 앱솔" accepts 앱솔랩스 숄더 through its second term. Blank text is no
    // condition, but commas alone leave no term and match nothing. Both sides are normalised, so
    // case, full-width letters, zero-width characters and repeated spaces make no difference. A
    // space found on one side only does.
    const std::vector<Case> cases = {
        {kNull, kNull, "이름 포함", true},
        {kNull, "  ", "정확히 일치", true},
        {"데스티니 보우", ", ，  ,", "이름 포함", false},
        {kNull, "데스티니", "이름 포함", false},
        {"  ", "데스티니", "이름 포함", false},
        {"제네시스 보우", "데스티니", "이름 포함", false},
        {"데스티니 보우", "데스티니", "이름 포함", true},
        {"데스티니 보우", "데스티니", "정확히 일치", false},
        {" 데스티니 ", "데스티니 ", "정확히 일치", true},
        {"앱솔랩스 숄더", "아케인, 앱솔", "이름 포함", true},
        {"Arcane Cap", "ARCANE", "이름 포함", true},
        {"Ａｒｃａｎｅ １", "arcane 1", "정확히 일치", true},
        {"데스\u200B티니", "데스티\u200D니", "정확히 일치", true},
        {"데스티니 보우", "데스티니  보우", "정확히 일치", true},
        {"데스티니보우", "데스티니 보우", "이름 포함", false},
        {"데스티니 보우", "데스티니보우", "정확히 일치", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ee::item_name_match(c.actual, c.wanted, c.mode), c.match)
            << c.actual.dump() << " / " << c.wanted.dump() << " / " << c.mode;
    // Terms come out normalised and without duplicates: 아케인 appears twice and is kept once, "Ａｂ
    // c" becomes "ab c", and the empty pieces between commas vanish.
    EXPECT_EQ(ee::item_name_terms(" 아케인, ，아케인 , Ａｂ  c ,"), (Strings{"아케인", "ab c"}));
    EXPECT_EQ(ee::_normalize_item_name(kNull), "");
}

// ---------------------------------------------------------------- whole items

TEST(ItemMatches, StarForceIsExact)
{
    struct Case
    {
        Json item_star; // null: the item has no starforce field
        Json wanted;
        bool match;
    };
    // A wanted 0 depends on its type. The number 0 means no condition, so an item with 22 stars
    // passes; the text "0" asks for zero stars, which an item without the field meets and one with
    // 5 does not. The item's "22.0" is not taken for 22, and the wanted texts "22.5" and 별 give
    // false rather than an error.
    const std::vector<Case> cases = {
        {22, "22", true},   {"22", "22", true}, {22, 22, true},     {22, "21", false},     {23, "22", false},
        {kNull, "0", true}, {"", "0", true},    {5, "0", false},    {22, "22.5", false},   {22, "별", false},
        {22, "", true},     {22, 0, true},      {22, " 22 ", true}, {"22.0", "22", false},
    };
    for (const auto& c : cases) {
        Json item = item_with("", {});
        if (!c.item_star.is_null())
            item["starforce"] = c.item_star;
        // A fresh configuration per row keeps the other filters neutral, so star force alone
        // decides.
        Json cfg = base_cfg();
        cfg["starforce"] = c.wanted;
        EXPECT_EQ(ee::item_matches(item, cfg), c.match) << c.item_star.dump() << " vs " << c.wanted.dump();
    }
}

// One configuration passes with several filters on at once. Each failing variant below starts from
// it and changes a single filter, so the false result belongs to that filter.
TEST(ItemMatches, RunsEveryConditionInOrder)
{
    Json item = item_with("레전드리", {"STR : +12%", "STR : +9%", "DEX : +9%"});
    item["starforce"] = "22";
    item["item_add_option"] = {{"str", "40"}};
    Json cfg = base_cfg();
    cfg["item_name"] = "숄더";
    cfg["starforce"] = "22";
    cfg["potential_grade"] = "레전드리";
    // base_cfg() asks for positional order, so the +9% condition needs slot 1. Left on slot 0 it
    // would be compared with the +12% line and fail.
    cfg["potential_conditions"] = Json::array({condition("str_percent", 12), condition("str_percent", 9, "정확히", 1)});
    cfg["flame_presence"] = "적용";
    // The item stores "40" as text and the condition wants the number 40; they are compared by
    // value. Without flame_presence set to 적용 this list would be ignored.
    cfg["flame_conditions"] = Json::array({{{"field", "str"}, {"value", 40}}});
    EXPECT_TRUE(ee::item_matches(item, cfg));

    Json other = cfg;
    other["item_name"] = "보우";
    EXPECT_FALSE(ee::item_matches(item, other));
    // Copying cfg again drops the previous change, so the variants do not add up.
    other = cfg;
    other["flame_conditions"][0]["value"] = 41;
    EXPECT_FALSE(ee::item_matches(item, other));
    other = cfg;
    // The item has no additional fields, so a named additional grade cannot agree.
    other["additional_grade"] = "레어";
    EXPECT_FALSE(ee::item_matches(item, other));
    // Missing optional keys take their defaults: no conditions, any order.
    other = cfg;
    other.erase("potential_conditions");
    other.erase("additional_order");
    EXPECT_TRUE(ee::item_matches(item, other));
}

TEST(ItemMatches, NeedsTheFiveKeysItReaches)
{
    const Json item = item_with("레전드리", {});
    // The other filters are neutral, so the evaluation runs far enough to reach each erased key.
    // The order, condition and flame keys are not in this list because they may be missing.
    for (const char* key : {"item_name", "item_name_mode", "starforce", "potential_grade", "additional_grade"}) {
        Json cfg = base_cfg();
        cfg.erase(key);
        EXPECT_THROW(ee::item_matches(item, cfg), kelvarn::DataError) << key;
    }
    // A failed name ends the test before the later keys are read.
    Json cfg = base_cfg();
    cfg["item_name"] = "보우";
    cfg.erase("potential_grade");
    EXPECT_FALSE(ee::item_matches(item, cfg));
}

TEST(HasEquipmentConditions, CountsOnlyRealConditions)
{
    struct Case
    {
        Json cfg;
        bool has;
    };
    // A condition counts when its filter is switched on: the STR 12% entry under 미적용 does not. As
    // in the star force test, the number 0 is unset and the text "0" is a real wish. Flame
    // presence has to read exactly 적용, so the row with a leading space is not counted. A scroll
    // option counts once its value is more than spaces.
    const std::vector<Case> cases = {
        {Json::object(), false},
        {kNull, false},
        {{{"potential_grade", "미적용"}, {"potential_conditions", Json::array({condition("str_percent", 12)})}}, false},
        {{{"item_name", "  "}, {"equipment_starforce", ""}, {"flame_presence", "미적용"}}, false},
        {{{"starforce", 0}}, false}, // the standalone form's "no condition"
        {{{"equipment_starforce", 0}}, false},
        {{{"starforce", "0"}}, true},
        {{{"starforce", 22}}, true},
        {{{"soul_activation", "활성"}}, true},
        {{{"cuttable_count", "0"}}, true},
        {{{"flame_presence", " 적용"}}, false},
        {{{"flame_presence", "적용"}}, true},
        {{{"soul_potential_conditions", Json::array({{{"line", 1}, {"value", "x"}}})}}, true},
        {{{"soul_potential_conditions", Json::array()}}, false},
        {{{"scroll_option_conditions", {{"str", "3"}}}}, true},
        {{{"scroll_option_conditions", {{"str", " "}}}}, false},
        {{{"scroll_option_conditions", kNull}}, false},
        {{{"additional_grade", "에픽"}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ee::has_equipment_conditions(c.cfg), c.has) << c.cfg.dump();
    // Null is accepted as "no scroll conditions", but an array in place of the map raises.
    EXPECT_THROW(ee::has_equipment_conditions({{"scroll_option_conditions", Json::array({"3"})}}), kelvarn::DataError);
}

TEST(IterItems, WalksTheCurrentListThenThePresets)
{
    const Json payload = {{"item_equipment", Json::array({{{"item_name", "a"}}, {{"item_name", "b"}}})},
                          {"item_equipment_preset_1", Json::array({{{"item_name", "c"}}})},
                          {"item_equipment_preset_2", kNull},
                          {"item_equipment_preset_3", Json::array({{{"item_name", "d"}}})}};
    // Flattens the walk into "source:name" strings, so one comparison covers the order, the labels
    // and the lists visited.
    auto walk = [&](bool presets) {
        Strings seen;
        for (const ee::EquipmentEntry e : ee::iter_items(payload, presets))
            seen.push_back(std::string(e.source) + ":" + (*e.item)["item_name"].get<std::string>());
        return seen;
    };
    EXPECT_EQ(walk(false), (Strings{"현재 장비:a", "현재 장비:b"}));
    // Preset 2 is null and adds nothing, while preset 3 keeps its own label instead of moving up.
    EXPECT_EQ(walk(true), (Strings{"현재 장비:a", "현재 장비:b", "프리셋 1:c", "프리셋 3:d"}));

    EXPECT_THROW(ee::iter_items(Json::array(), false).begin(), kelvarn::DataError);
    const Json bad = {{"item_equipment", Json::array({{{"item_name", "a"}}})}, {"item_equipment_preset_1", "x"}};
    // The range object is a temporary that is gone after this statement, so the iterator has to
    // work without it. The payload is a named variable because the walk still reads it at the
    // increment.
    auto it = ee::iter_items(bad, true).begin();
    EXPECT_EQ((*(*it).item)["item_name"], "a"); // the bad list is reached only when asked for
    // The first list holds one item, so this step moves on to preset 1, whose "x" is no list.
    EXPECT_THROW(++it, kelvarn::DataError);
}

TEST(IterItems, FirstMatchingItemStopsAtTheFirstHit)
{
    // The bare 1 after b is a tripwire: the search has to stop at b, after two calls, without
    // handing it on.
    const Json payload = {{"item_equipment", Json::array({{{"item_name", "a"}}, {{"item_name", "b"}}, 1})}};
    int calls = 0;
    const auto hit = ee::first_matching_item(payload, false, [&](const Json& item) {
        ++calls;
        return item["item_name"] == "b";
    });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->source, "현재 장비");
    EXPECT_EQ((*hit->item)["item_name"], "b");
    EXPECT_EQ(calls, 2);
    calls = 0;
    // The predicate would accept anything and counts its calls, so a count of 0 proves that a null
    // payload offers no item.
    EXPECT_FALSE(ee::first_matching_item(kNull, true, [&](const Json&) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);
}

TEST(NestedValues, FindAliasesAnywhereInDocumentOrder)
{
    // Keys are compared without case and underscores, so Soul_AttackPower, SOULATTACKPOWER and
    // soul_attack__power are all the one alias. A map under a matching key is no value itself but
    // is searched further.
    const Json item = {{"soul", {{"Soul_AttackPower", 3}, {"soul_attack_power", ""}}},
                       {"SOULATTACKPOWER", "5"},
                       {"list", Json::array({{{"soul_attack__power", 0}}, {{"soul_attack_power", false}}})},
                       {"soul_attack_power", {{"soul_attack_power", "  "}}},
                       {"other", 9}};
    const auto values = ee::_nested_scalar_values(item, {"soul_attack_power"});
    // Blank text is dropped while 0 and false are kept. The order relies on Json keeping keys as
    // inserted; sorted keys would put the upper-case one first.
    EXPECT_EQ(Json(values), Json::array({3, "5", 0, false}));
    // The aliases are tried in turn, so "nothing" falls through to the next. The number 3 is
    // returned as text.
    EXPECT_EQ(ee::_first_equipment_value(item, {"nothing", "soul_attack_power"}), "3");
    EXPECT_EQ(ee::_first_equipment_value(item, {"nothing"}), "");
}

// ---------------------------------------------------------------- flames and summaries

TEST(FlameMatch, PresenceAndExactValues)
{
    // A null argument leaves the key out, so a missing option map can be tested apart from one
    // that is present and holds zeros.
    auto item = [](Json add) {
        Json i = {{"item_name", "x"}};
        if (!add.is_null())
            i["item_add_option"] = std::move(add);
        return i;
    };
    auto cfg = [](Json presence, Json conditions) {
        Json c = Json::object();
        if (!presence.is_null())
            c["flame_presence"] = std::move(presence);
        if (!conditions.is_null())
            c["flame_conditions"] = std::move(conditions);
        return c;
    };
    const Json str12 = Json::array({{{"field", "str"}, {"value", 12}}});
    // Both options exist but hold zero, one as text and one as a number. For the presence test
    // that is an item without a flame.
    const Json zero = {{"str", "0"}, {"dex", 0}};
    struct Case
    {
        Json item;
        Json cfg;
        bool match;
    };
    // With 적용 and no usable condition the filter wants an item without a flame: zeros pass and str
    // 1 fails. With conditions it wants a flame of equal values, so a wanted 0 fails on an item of
    // zeros. "1,200" reads as 0 and misses 1200; dex 3 is there so that the item has a flame at
    // all. Presence is not trimmed, so "미적용 " does not switch the filter off.
    const std::vector<Case> cases = {
        {item({{"str", 5}}), cfg(kNull, str12), true},
        {item({{"str", 5}}), cfg("미적용", str12), true},
        {item(zero), cfg("적용", Json::array()), true},
        {item(kNull), cfg("적용", Json::array({kNull, Json::object()})), true},
        {item({{"str", 1}}), cfg("적용", Json::array()), false},
        {item({{"str", 1}}), cfg("미적용 ", Json::array()), false},
        {item({{"str", 1}}), cfg("", Json::array()), false},
        {item({{"str", 12}}), cfg("적용", str12), true},
        {item({{"str", "12"}}), cfg("적용", str12), true},
        {item({{"str", 12.0 + 5e-10}}), cfg("적용", str12), true},
        {item({{"str", 13}}), cfg("적용", str12), false},
        {item(zero), cfg("적용", Json::array({{{"field", "str"}, {"value", 0}}})), false},
        {item({{"str", "1,200"}, {"dex", 3}}), cfg("적용", Json::array({{{"field", "str"}, {"value", 1200}}})), false},
        {item({{"str", "inf"}}), cfg("적용", Json::array({{{"field", "str"}, {"value", "inf"}}})), false},
        {item({{"boss_damage", 30}}), cfg("적용", Json::array({{{"field", "boss_damage"}, {"value", "30"}}})), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ee::flame_match(c.item, c.cfg), c.match) << c.item.dump() << " / " << c.cfg.dump();
    // The two bad conditions differ in error type: a value that is no number raises InputError, a
    // missing value key raises DataError.
    EXPECT_THROW(ee::flame_match(item({{"str", 1}}), cfg("적용", Json::array({{{"field", "str"}, {"value", "열"}}}))),
                 kelvarn::InputError);
    EXPECT_THROW(ee::flame_match(item({{"str", 1}}), cfg("적용", Json::array({{{"field", "str"}}}))),
                 kelvarn::DataError);
}

TEST(FlameMatch, NumbersAndPresence)
{
    // _num() turns what it cannot read into 0.0 instead of raising, as with "1,000", "5%" and an
    // array. Padding, exponents and true are read.
    EXPECT_EQ(ee::_num(kNull), 0.0);
    EXPECT_EQ(ee::_num(" 2.5 "), 2.5);
    EXPECT_EQ(ee::_num("1e3"), 1000.0);
    EXPECT_EQ(ee::_num(true), 1.0);
    EXPECT_EQ(ee::_num("1,000"), 0.0);
    EXPECT_EQ(ee::_num("5%"), 0.0);
    EXPECT_EQ(ee::_num(Json::array({1})), 0.0);
    // base_equipment_level alone is not a flame, whereas equipment_level_decrease is one. A "nan"
    // does not count either.
    EXPECT_FALSE(ee::flame_has_any({{"base_equipment_level", 160}}));
    EXPECT_FALSE(ee::flame_has_any({{"str", "nan"}}));
    EXPECT_FALSE(ee::flame_has_any(kNull));
    EXPECT_TRUE(ee::flame_has_any({{"equipment_level_decrease", 5}}));
}

TEST(OptionSummaries, FlameSummary)
{
    const Json item = {
        {"item_add_option", {{"str", 12}, {"dex", 0}, {"boss_damage", 30}, {"equipment_level_decrease", 5}}}};
    // dex is 0 and left out. The level decrease is stored as a positive 5 and shown with a minus.
    EXPECT_EQ(ee::flame_summary(item), "STR +12 | 보스 몬스터 데미지 +30% | 착용 제한 레벨 감소 -5");
    EXPECT_EQ(ee::flame_summary({{"item_name", "x"}}), "없음");
    // Whole numbers lose their decimals, so 3.0 is shown as 3 while 2.5 stays.
    EXPECT_EQ(ee::flame_summary({{"item_add_option", {{"str", "2.5"}, {"dex", 3.0}}}}), "STR +2.5 | DEX +3");
    EXPECT_EQ(ee::flame_summary({{"item_add_option", {{"jump", "nan"}}}}), "점프력 +nan");
}

TEST(OptionSummaries, OptionDictSummary)
{
    const Json values = {{"str", 12},
                         {"boss_damage", 30},
                         {"ignore_monster_armor", 0},
                         {"equipment_level_decrease", 5},
                         {"base_equipment_level", 160}};
    // Unlike flame_summary(), this one uses short labels, shows the level decrease with a plus and
    // prints the base level without a sign.
    EXPECT_EQ(ee::option_dict_summary(values), "STR +12 / 보공 +30% / 착감 +5 / 기본 착용 레벨 160");
    EXPECT_EQ(ee::option_dict_summary(kNull), "");
    EXPECT_EQ(ee::option_dict_summary(Json::array({1})), "");
    EXPECT_EQ(ee::option_dict_summary({{"str", "0"}, {"dex", ""}, {"max_hp_rate", "0%"}}), "");
    // A percent sign already in the text is not doubled and a minus is kept. An unknown key serves
    // as its own label, and max_hp_rate shares the label HP but gains a percent sign.
    EXPECT_EQ(ee::option_dict_summary({{"damage", "5%"}, {"dex", "-3"}, {"mystery", "1,200"}, {"max_hp_rate", 10}}),
              "데미지 +5% / DEX -3 / mystery +1,200 / HP +10%");
}

TEST(ItemMatches, ManyThreadsJudgeAtOnce)
{
    Json cfg = base_cfg();
    cfg["potential_grade"] = "레전드리";
    cfg["potential_order"] = "순서 무관";
    // Both conditions sit on slot 0 and the lines of hit stand in the opposite order, so 순서 무관 is
    // needed for a match.
    cfg["potential_conditions"] = Json::array({condition("str_percent", 12), condition("boss_damage", 30, "이상")});
    cfg["additional_grade"] = "에픽";
    cfg["additional_conditions"] = Json::array({condition("per9_str", 2)});
    Json hit = item_with("레전드리", {"보스 몬스터 공격 시 데미지 : +40%", "STR : +12%"});
    hit["additional_potential_option_grade"] = "에픽";
    hit["additional_potential_option_1"] = "캐릭터 기준 9레벨 당 STR : +2";
    const Json miss = item_with("레전드리", {"STR : +12%", "STR : +9%"});
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes its own element, so no lock is needed. The vector
    // has its full size before the first thread starts and does not move.
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        // t is captured by value because the loop changes it while the threads run. The captured
        // references stay valid because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                wrong[t] += ee::item_matches(hit, cfg) ? 0 : 1;
                wrong[t] += ee::item_matches(miss, cfg) ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Read after the joins. Each thread makes 400 judgements, and its counter tells how many went
    // wrong.
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
