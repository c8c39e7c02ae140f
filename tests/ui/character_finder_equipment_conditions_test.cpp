/*
 * Exercises equipment matching at three levels: a whole payload through _equipment_matches, a
 * single item through _equipment_row_matches, and the part, scroll and soul conditions through
 * _equipment_extra_matches. Small builders make the JSON items, payloads and search settings, so a
 * test spells out just the fields it depends on. Smaller checks cover base_cfg, which derives the
 * settings for the general item comparison, and _exact_line, which compares two texts. The extra
 * conditions are table driven: each row pairs settings with an item and the expected verdict, and
 * its label becomes the test name.
 */
#include "kelvarn/ui/character_finder_module/evaluation/equipment_conditions.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"

namespace finder = kelvarn::ui::character_finder_module;
using kelvarn::Json;

namespace {

// Starts from the name and copies the given fields over it, so a field called item_name would
// replace the name argument.
Json item(const char* name, Json fields = Json::object())
{
    Json out = {{"item_name", name}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out[it.key()] = *it;
    return out;
}

// An item-equipment payload: the current list and the three presets.
Json payload(Json current, Json p1 = Json::array(), Json p2 = Json::array(), Json p3 = Json::array())
{
    // All four keys are present even when a preset is left at its default empty list. A payload
    // with missing preset keys has to be written out by hand, as NoFitOrMalformedPayloadFails
    // does.
    return {{"item_equipment", std::move(current)},
            {"item_equipment_preset_1", std::move(p1)},
            {"item_equipment_preset_2", std::move(p2)},
            {"item_equipment_preset_3", std::move(p3)}};
}

Json weapon(const char* name)
{
    return item(name, {{"item_equipment_slot", "무기"}});
}

Json hat(const char* name)
{
    return item(name, {{"item_equipment_slot", "모자"}});
}

// Without presets the include_presets key is left out rather than set to false, so these searches
// also rely on absence meaning "current list only".
Json weapon_search(bool presets)
{
    Json cfg = {{"use_equipment_filter", true}, {"equipment_part", "무기"}};
    if (presets)
        cfg["include_presets"] = true;
    return cfg;
}

// Folds the three result fields into one string so a single comparison covers them all. A miss
// reads "false null " with a trailing space, because the source is empty then.
std::string describe(const finder::EquipmentMatchResult& r)
{
    return std::string(r.matched ? "true" : "false") + " " + r.item.dump() + " " + r.source;
}

} // namespace

// ---------------------------------------------------------------- whole payload

TEST(EquipmentConditions, FilterOffMatchesWithoutLookingAtThePayload)
{
    // An absent key, false, 0 and null all count as off. The last entry also names a part, which
    // must have no effect while the filter is off.
    for (const Json& cfg : {Json::object(), Json{{"use_equipment_filter", false}}, Json{{"use_equipment_filter", 0}},
                            Json{{"use_equipment_filter", nullptr}, {"equipment_part", "무기"}}}) {
        for (const Json& equip : {Json(), Json("broken"), payload(Json::array())}) {
            const auto r = finder::_equipment_matches(equip, cfg);
            EXPECT_TRUE(r.matched);
            // A match does not imply an item: with the filter off, matched is true while item is
            // null and source is empty. Code that reads the item has to allow for this.
            EXPECT_TRUE(r.item.is_null());
            EXPECT_EQ(r.source, "");
        }
    }
}

TEST(EquipmentConditions, PresetsAreSearchedOnlyWhenAsked)
{
    // The only weapon sits in the second preset, so the same payload fails without presets and
    // succeeds with them. The source label carries the preset's number, counted from 1 like the
    // payload keys.
    const Json equip = payload(Json::array({hat("a")}), Json::array({hat("b")}), Json::array({weapon("c")}));
    EXPECT_EQ(describe(finder::_equipment_matches(equip, weapon_search(false))), "false null ");
    EXPECT_EQ(describe(finder::_equipment_matches(equip, weapon_search(true))),
              "true " + weapon("c").dump() + " 프리셋 2");
}

TEST(EquipmentConditions, TheFirstFittingListWins)
{
    // Weapons sit in both the current list and preset 2. The current one must win, and the hat in
    // front of it must be passed over rather than end the search of that list.
    const Json both =
        payload(Json::array({hat("a"), weapon("now")}), Json::array({hat("b")}), Json::array({weapon("p2")}));
    EXPECT_EQ(describe(finder::_equipment_matches(both, weapon_search(true))),
              "true " + weapon("now").dump() + " 현재 장비");

    // With nothing fitting in the current list, presets 1 and 3 both hold a weapon, and the lower
    // number is reported.
    const Json presets = payload(Json::array({hat("a")}), Json::array({weapon("p1")}), Json::array({hat("b")}),
                                 Json::array({weapon("p3")}));
    EXPECT_EQ(describe(finder::_equipment_matches(presets, weapon_search(true))),
              "true " + weapon("p1").dump() + " 프리셋 1");
}

TEST(EquipmentConditions, NoFitOrMalformedPayloadFails)
{
    const Json cfg = weapon_search(true);
    // In turn: null, an array instead of an object, a well-formed payload without a weapon, one
    // lacking the preset keys, and one whose current list is a string. Bad shapes must give the
    // ordinary miss, not an exception.
    for (const Json& equip : {Json(), Json::array(), payload(Json::array({hat("a")})),
                              Json{{"item_equipment", Json::array({hat("a")})}}, // preset lists missing
                              payload(Json("not a list"))}) {
        EXPECT_EQ(describe(finder::_equipment_matches(equip, cfg)), "false null ") << equip.dump();
    }
}

// ---------------------------------------------------------------- item_matches side

TEST(EquipmentConditions, BaseCfgHoldsElevenKeysWithDefaults)
{
    const Json defaults = finder::base_cfg(Json::object());
    // Comparing the dumped text pins the key order as well as the names and defaults, so
    // reordering keys in base_cfg fails here too.
    EXPECT_EQ(defaults.dump(),
              R"({"item_name":"","item_name_mode":"이름 포함","starforce":"","potential_grade":"미적용",)"
              R"("potential_conditions":[],"potential_order":"순서까지 일치","additional_grade":"미적용",)"
              R"("additional_conditions":[],"additional_order":"순서까지 일치","flame_presence":"미적용",)"
              R"("flame_conditions":[]})");

    struct Case
    {
        Json cfg;
        Json starforce;
    };
    // The presence of equipment_starforce decides, not its content: an empty string or null still
    // displaces "22". The plain starforce value is used only when the other key is absent.
    const std::vector<Case> cases = {
        {{{"starforce", "22"}}, "22"},
        {{{"equipment_starforce", ""}, {"starforce", "22"}}, ""},
        {{{"equipment_starforce", "17"}, {"starforce", "22"}}, "17"},
        {{{"equipment_starforce", nullptr}, {"starforce", "22"}}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder::base_cfg(c.cfg)["starforce"], c.starforce) << c.cfg.dump();
    // A known key such as potential_order replaces its default, and soul_name is not carried over,
    // so the count stays at 11.
    EXPECT_EQ(finder::base_cfg({{"potential_order", "순서 무관"}, {"soul_name", "x"}}).size(), 11u);
}

TEST(EquipmentConditions, BlankEquipmentStarforceSetsNoStarforceCondition)
{
    // The item has 17 stars. A blank equipment_starforce hides the "22" and lets the item through;
    // "22" alone rejects it; an explicit "17" takes precedence and fits.
    const Json star17 = item("무기", {{"starforce", "17"}});
    EXPECT_TRUE(finder::_equipment_row_matches(star17, {{"equipment_starforce", ""}, {"starforce", "22"}}));
    EXPECT_FALSE(finder::_equipment_row_matches(star17, {{"starforce", "22"}}));
    EXPECT_TRUE(finder::_equipment_row_matches(star17, {{"equipment_starforce", "17"}, {"starforce", "22"}}));
}

TEST(EquipmentConditions, PotentialLinesCompareByPositionWithoutAnOrder)
{
    const Json shoulder = item("숄더", {{"potential_option_grade", "레전드리"},
                                        {"potential_option_1", "STR : +9%"},
                                        {"potential_option_2", "STR : +12%"},
                                        {"potential_option_3", "STR : +9%"}});
    // No potential_order is given, so slot 0 is held against the first line, +9%, and exactly 12
    // fails. Once the order is irrelevant, the second line, +12%, satisfies the same condition.
    Json cfg = {{"potential_grade", "레전드리"},
                {"potential_conditions",
                 Json::array({{{"slot", 0}, {"key", "str_percent"}, {"op", "정확히"}, {"value", 12}}})}};
    EXPECT_FALSE(finder::_equipment_row_matches(shoulder, cfg));
    cfg["potential_order"] = "순서 무관";
    EXPECT_TRUE(finder::_equipment_row_matches(shoulder, cfg));
}

TEST(EquipmentConditions, RowMatcherRunsTheExtraChecksAfterItemMatches)
{
    // Both halves must hold. The hat contains the wanted name but has the wrong slot, and the last
    // weapon has the right slot but another name.
    const Json cfg = {{"item_name", "아케인"}, {"equipment_part", "무기"}};
    EXPECT_TRUE(finder::_equipment_row_matches(weapon("아케인셰이드 투핸드소드"), cfg));
    EXPECT_FALSE(finder::_equipment_row_matches(hat("아케인셰이드 햇"), cfg));
    EXPECT_FALSE(finder::_equipment_row_matches(weapon("앱솔랩스 투핸드소드"), cfg));
}

// ---------------------------------------------------------------- extra checks

struct ExtraCase
{
    // Also supplies the test name, so it must stay unique after every character other than a
    // letter or digit has become an underscore.
    const char* what;
    // Passed on without base_cfg defaults, so a key left out here is a condition that is not set.
    Json cfg;
    Json item;
    bool match;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ExtraCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ExtraCase& c, std::ostream* os)
{
    *os << c.what << ": " << c.cfg.dump() << " on " << c.item.dump();
}

class ExtraChecks : public testing::TestWithParam<ExtraCase>
{
};

TEST_P(ExtraChecks, JudgeTheItem)
{
    const ExtraCase& c = GetParam();
    EXPECT_EQ(finder::_equipment_extra_matches(c.item, c.cfg), c.match) << c.item.dump();
}

// Stands for an item that lacks whatever field a condition looks up.
const Json kNoItem = Json::object();

// Blank wanted values switch a condition off, but zero does not: cuttable "0" needs a stored 0 and
// fails when the field is missing. A filled slot hides the part field, while an empty slot falls
// back to it. Soul attack power is sought in several places, and a differing value does not stop
// the search: soul_pad 2 is passed over for the nested "3". A wanted activation of "on" behaves
// like the inactive state, accepting flag "0" and refusing "1".
INSTANTIATE_TEST_SUITE_P(
    EquipmentConditions, ExtraChecks,
    testing::Values(
        ExtraCase{"nothing set", Json::object(), kNoItem, true},
        ExtraCase{"part from empty slot",
                  {{"equipment_part", "무기"}},
                  {{"item_equipment_slot", ""}, {"item_equipment_part", "무기"}},
                  true},
        ExtraCase{"part absent", {{"equipment_part", "무기"}}, kNoItem, false},
        ExtraCase{"part spacing", {{"equipment_part", "보조 무기"}}, {{"item_equipment_slot", "보조무기 "}}, true},
        ExtraCase{"part case", {{"equipment_part", "Weapon"}}, {{"item_equipment_part", "WEAPON"}}, true},
        ExtraCase{"slot before part",
                  {{"equipment_part", "무기"}},
                  {{"item_equipment_slot", "보조무기"}, {"item_equipment_part", "무기"}},
                  false},
        ExtraCase{"blank part", {{"equipment_part", "  "}}, kNoItem, true},
        ExtraCase{"cuttable 0 of 0", {{"cuttable_count", "0"}}, {{"cuttable_count", 0}}, true},
        ExtraCase{"cuttable 0 of 2", {{"cuttable_count", "0"}}, {{"cuttable_count", 2}}, false},
        ExtraCase{"cuttable number", {{"cuttable_count", 3}}, {{"cuttable_count", "3"}}, true},
        ExtraCase{"cuttable missing", {{"cuttable_count", "0"}}, kNoItem, false},
        ExtraCase{"scroll dex only",
                  {{"scroll_option_conditions", {{"str", ""}, {"dex", "5"}}}},
                  {{"item_etc_option", {{"str", "0"}, {"dex", "5"}}}},
                  true},
        ExtraCase{"scroll dex differs",
                  {{"scroll_option_conditions", {{"str", ""}, {"dex", "5"}}}},
                  {{"item_etc_option", {{"str", "5"}, {"dex", "4"}}}},
                  false},
        ExtraCase{"scroll no options", {{"scroll_option_conditions", {{"str", ""}, {"dex", "5"}}}}, kNoItem, false},
        ExtraCase{"scroll options no map",
                  {{"scroll_option_conditions", {{"dex", "5"}}}},
                  {{"item_etc_option", "dex 5"}},
                  false},
        ExtraCase{"scroll wanted number",
                  {{"scroll_option_conditions", {{"dex", 5}}}},
                  {{"item_etc_option", {{"dex", "5"}}}},
                  true},
        ExtraCase{"scroll wanted zero",
                  {{"scroll_option_conditions", {{"dex", 0}}}},
                  {{"item_etc_option", {{"dex", "3"}}}},
                  false},
        ExtraCase{"scroll all blank", {{"scroll_option_conditions", {{"dex", nullptr}}}}, kNoItem, true},
        ExtraCase{"exceptional",
                  {{"exceptional_upgrade", "1"}},
                  {{"item_exceptional_option", {{"exceptional_upgrade", 1}}}},
                  true},
        ExtraCase{"exceptional absent", {{"exceptional_upgrade", "1"}}, kNoItem, false},
        ExtraCase{"exceptional no map", {{"exceptional_upgrade", "1"}}, {{"item_exceptional_option", 1}}, false},
        ExtraCase{
            "soul name", {{"soul_name", "Great Soul of DEMIAN 적용"}}, {{"soul_name", "great soul  of demian"}}, true},
        ExtraCase{"soul name other",
                  {{"soul_name", "위대한 데미안의 소울 적용"}},
                  {{"soul_name", "위대한 매그너스의 소울"}},
                  false},
        ExtraCase{"soul name none", {{"soul_name", "위대한 데미안의 소울"}}, kNoItem, false},
        ExtraCase{"soul option ignored", {{"soul_option", " "}}, {{"soul_option", "마력 +3%"}}, true},
        ExtraCase{"soul option spacing", {{"soul_option", "공격력 +3%"}}, {{"soul_option", "공격력+3%"}}, true},
        ExtraCase{"soul option other", {{"soul_option", "공격력 +3%"}}, {{"soul_option", "공격력 +6%"}}, false},
        ExtraCase{"soul potential", {{"soul_potential_grade", "잠재없음"}}, {{"soul_potential_grade", "레어"}}, false},
        ExtraCase{"soul attack alias", {{"soul_attack_power", "3"}}, {{"soul_pad", 3}}, true},
        ExtraCase{"soul attack nested", {{"soul_attack_power", "3"}}, {{"soul", {{"attack_power", 3}}}}, true},
        ExtraCase{"soul attack alias differs, path holds it",
                  {{"soul_attack_power", "3"}},
                  {{"soul_pad", 2}, {"soul_info", {{"weapon_attack_power", "3"}}}},
                  true},
        ExtraCase{"soul attack only option text", {{"soul_attack_power", "3"}}, {{"soul_option", "공격력 +3%"}}, false},
        ExtraCase{"soul magic", {{"soul_magic_power", "5"}}, {{"soul_magic_increase", "5"}}, true},
        ExtraCase{"soul magic is no attack", {{"soul_magic_power", "5"}}, {{"soul_pad", "5"}}, false},
        ExtraCase{"soul amplification", {{"soul_amplification", "2"}}, {{"soul_potential_amplified_grade", "2"}}, true},
        ExtraCase{"activation not applied", {{"soul_activation", "미적용"}}, kNoItem, true},
        ExtraCase{"inactive by 0", {{"soul_activation", "비활성"}}, {{"soul_activation_flag", "0"}}, true},
        ExtraCase{"inactive by false", {{"soul_activation", "비활성"}}, {{"soul_activation_flag", "false"}}, true},
        ExtraCase{"inactive but active", {{"soul_activation", "비활성"}}, {{"soul_activation_flag", "1"}}, false},
        ExtraCase{"inactive no field", {{"soul_activation", "비활성"}}, {{"soul_name", "소울"}}, false},
        ExtraCase{"other state wants inactive", {{"soul_activation", "on"}}, {{"soul_activation_flag", "0"}}, true},
        ExtraCase{"other state refuses active", {{"soul_activation", "on"}}, {{"soul_activation_flag", "1"}}, false},
        ExtraCase{"active by path", {{"soul_activation", "활성"}}, {{"soul_state", {{"is_active", "YES"}}}}, true},
        ExtraCase{"active unreadable", {{"soul_activation", "활성"}}, {{"soul_activation_flag", "maybe"}}, false},
        ExtraCase{"active later field",
                  {{"soul_activation", "활성"}},
                  {{"soul_active", "maybe"}, {"extra", {{"soul_activate", "on"}}}},
                  true}),
    [](const testing::TestParamInfo<ExtraCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "cuttable 0 of 2"
        // becomes cuttable_0_of_2. The cast matters because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(EquipmentConditions, ScrollConditionsOfAnotherShapeAreAConfigurationError)
{
    // A list in the settings throws even though the item is empty. Contrast "scroll options no
    // map" above, where the wrong shape is in the item and merely fails to match.
    EXPECT_THROW(finder::_equipment_extra_matches(kNoItem, {{"scroll_option_conditions", Json::array({"dex"})}}),
                 kelvarn::DataError);
}

TEST(EquipmentConditions, ExactLineComparesNormalisedTexts)
{
    struct Case
    {
        Json actual;
        Json expected;
        bool match;
    };
    // Null and whitespace count as the same blank text, case and spaces are ignored, and the
    // number 1 equals "1". The whole text must agree, so "ab" does not match "abc".
    const std::vector<Case> cases = {
        {nullptr, " ", true},  {nullptr, nullptr, true}, {"ab", "A B", true}, {"공격력 +3%", "공격력+3%", true},
        {nullptr, "a", false}, {"", "a", false},         {1, "1", true},      {"ab", "abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder::_exact_line(c.actual, c.expected), c.match) << c.actual.dump() << " " << c.expected.dump();
}
