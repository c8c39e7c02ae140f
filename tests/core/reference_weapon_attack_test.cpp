/*
 * Checks how a weapon's reference attack is worked out from an item's attack figures, together
 * with the star-force formula behind it. The tests describe a weapon briefly, turn it into an item
 * shaped like the API's, and compare the outcome as text, where nullopt means that nothing
 * applied. Many cases start from a weapon that qualifies and change one figure, so that a failure
 * points at one condition. Malformed figures are kept apart from unmatched ones: they throw
 * DataError instead of giving nullopt.
 */
#include "kelvarn/core/combat_power/combat_power.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/combat_power/reference_weapon_tables.h"

namespace cp = kelvarn::core::combat_power;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

struct Weapon
{
    std::string name;
    // Base, add, etc (scroll) and star-force option, in the order item() spreads them.
    cp::OptionParts parts{};
    // Json rather than text, so that a case can also pass null or a plain number.
    Json stars = "22";
    int level = 200;
    bool magic = false; // which attack field carries the parts
    std::string part = "두손검";
};

// An item as the Open API returns it: figures as texts.
Json item(const Weapon& w)
{
    // The parts go under one attack field and the other is left out of those option maps. The
    // total is 999 in both fields, unlike the literal results expected below, so a total read by
    // mistake would show.
    const std::string field = w.magic ? "magic_power" : "attack_power";
    const auto option = [&](std::int64_t value) { return Json{{field, std::to_string(value)}}; };
    Json base = option(w.parts[0]);
    base["base_equipment_level"] = w.level;
    return Json{{"item_equipment_part", w.part},
                {"item_name", w.name},
                {"starforce", w.stars},
                {"item_total_option", {{"attack_power", "999"}, {"magic_power", "999"}}},
                {"item_base_option", base},
                {"item_add_option", option(w.parts[1])},
                {"item_etc_option", option(w.parts[2])},
                {"item_starforce_option", option(w.parts[3])}};
}

// The value is compared as printed, so 789 has to come out as exactly "789".
std::optional<std::string> reference(const Json& weapon, bool magic = false)
{
    const std::optional<Decimal> value = cp::reference_weapon_attack(weapon, magic);
    if (!value)
        return std::nullopt;
    return value->str();
}

// Asks for the same attack field that item() filled; a test of the opposite flag on one item needs
// the Json overload.
std::optional<std::string> reference(const Weapon& w)
{
    return reference(item(w), w.magic);
}

} // namespace

TEST(CheckedWeaponStarforce, Rule)
{
    struct Case
    {
        std::int64_t base, scroll, stars, level;
        std::optional<std::int64_t> expected;
    };
    // The row 171 at 15 stars agrees with adding value / 50 + 1 in whole numbers per star: 4 eight
    // times, then 5 seven times, 32 + 35 = 67. Level 150 gives a result at 15 stars but not at 16.
    // In the last row base plus scroll no longer fits in 64 bits although the gain does.
    const std::vector<Case> cases = {
        {340, 72, 22, 200, 253},
        {318, 72, 22, 200, 246},
        {205, 81, 18, 160, 135},
        {205, 81, 0, 160, 0},
        {171, 0, 15, 150, 67},
        {171, 0, 16, 150, std::nullopt},
        {340, 72, 23, 200, std::nullopt},
        {340, 72, 22, 170, std::nullopt},
        {0, 72, 22, 200, std::nullopt},
        {340, -1, 22, 200, std::nullopt},
        {340, 72, -1, 200, std::nullopt},
        // Any 64-bit scroll figure, without overflow.
        {340, INT64_MAX, 22, 200, 3190072360132204100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp::_checked_weapon_starforce(c.base, c.scroll, c.stars, c.level), c.expected)
            << c.base << " " << c.scroll << " " << c.stars << " " << c.level;
}

TEST(ReferenceWeaponAttack, DisplayedTotalForListedTypes)
{
    Json bow = item({"아무 활 이름", {100, 0, 0, 0}});
    bow["item_equipment_part"] = "활";
    bow["item_total_option"] = {{"attack_power", "500"}};
    EXPECT_EQ(reference(bow), "500");
    EXPECT_EQ(reference(bow, true), std::nullopt); // magic: on to the rules, none of which matches

    // The part stays 두손검 here, so the name has to select the displayed total.
    Json named = item({"엘라하 체인", {100, 0, 0, 0}});
    named["item_total_option"] = {{"attack_power", 321}};
    EXPECT_EQ(reference(named), "321"); // name ends with a blank and a listed type

    // Without a displayed total, or with a null one, a listed type gets no reference; the base
    // figure 100 is not used in its place.
    bow.erase("item_total_option");
    EXPECT_EQ(reference(bow), std::nullopt);
    bow["item_total_option"] = {{"attack_power", nullptr}};
    EXPECT_EQ(reference(bow), std::nullopt);
}

TEST(ReferenceWeaponAttack, FamilyRules)
{
    // The parts add up to 828, so the expected 789 is not simply their sum.
    const Weapon genesis{"제네시스 데스페라도", {340, 163, 72, 253}};
    EXPECT_EQ(reference(genesis), "789");
    Weapon changed = genesis;
    // One below the 253 that the star-force rule gives for 340 and 72 at 22 stars.
    changed.parts[3] = 252;
    EXPECT_EQ(reference(changed), std::nullopt);
    changed = genesis;
    changed.stars = "21";
    EXPECT_EQ(reference(changed), std::nullopt);
    changed = genesis;
    changed.level = 160;
    EXPECT_EQ(reference(changed), std::nullopt);
    // Stars that cannot be read as an integer match no rule; they do not throw as a bad attack
    // figure does.
    for (const Json& stars : {Json(""), Json(), Json("22강")}) {
        changed = genesis;
        changed.stars = stars;
        EXPECT_EQ(reference(changed), std::nullopt) << stars.dump();
    }
    changed = genesis;
    changed.stars = "２２"; // read as an integer, like int() of Unicode digits
    EXPECT_EQ(reference(changed), "789");
    // The Energy name has no blank before 체인: not counted at its total.
    EXPECT_EQ(reference(Weapon{"제네시스 에너지체인", {255, 123, 72, 223}, "22", 200, false, "에너지소드"}), "789");
    Weapon energy{"제네시스 에너지체인", {255, 123, 72, 223}};
    energy.stars = Json();
    EXPECT_EQ(reference(energy), std::nullopt);

    const Weapon challenger{"도전자의 데스페라도", {205, 82, 81, 135}, "18", 160};
    EXPECT_EQ(reference(challenger), "481");
    changed = challenger;
    // Base, scroll and star force still agree with each other, so this shows that the add option
    // is checked too.
    changed.parts = {205, 0, 81, 135};
    EXPECT_EQ(reference(changed), std::nullopt);
}

TEST(ReferenceWeaponAttack, SpecialCases)
{
    const Weapon tuner{"데스티니 튜너", {373, 268, 81, 400}, "25", 250};
    EXPECT_EQ(reference(tuner), "1072");
    Weapon magic_tuner = tuner;
    magic_tuner.magic = true;
    EXPECT_EQ(reference(magic_tuner), "1072");

    EXPECT_EQ(reference(Weapon{"봉인된 제네시스 에너지체인", {255, 0, 0, 0}, "0"}), "318");

    Json sword = item({"도전자의 폭검", {205, 82, 81, 135}, "18", 160, false, "장검"});
    // The count is accepted as a number here and as a text below.
    sword["scroll_upgrade"] = 9;
    EXPECT_EQ(reference(sword), "481");
    sword["scroll_upgrade"] = "8";
    EXPECT_EQ(reference(sword), std::nullopt);
    // Back to the accepted count, so that the changed part alone causes the mismatch.
    sword["scroll_upgrade"] = "9";
    sword["item_equipment_part"] = "두손검";
    EXPECT_EQ(reference(sword), std::nullopt);
}

TEST(ReferenceWeaponAttack, VerifiedCombinations)
{
    for (const cp::VerifiedCombination& row : cp::VERIFIED_COMBINATIONS) {
        const int level = row.family == "제네시스" ? 200 : 250;
        // Ties each table row to the formula: its star-force part must follow from its own base
        // and scroll at 22 stars.
        EXPECT_EQ(cp::_checked_weapon_starforce(row.parts[0], row.parts[2], 22, level), row.parts[3])
            << row.family << " " << row.parts[0];
        const Weapon weapon{std::string(row.family) + " 샤이닝로드", row.parts, "22", level, row.magic};
        EXPECT_EQ(reference(weapon), std::to_string(row.reference)) << row.family << " " << row.parts[0];
        Weapon other_magic = weapon;
        // Moves the same figures to the other attack field, where no rule may accept them.
        other_magic.magic = !row.magic;
        EXPECT_EQ(reference(other_magic), std::nullopt) << row.family << " " << row.parts[0];
    }
    EXPECT_EQ(reference(Weapon{"제네시스 샤이닝로드", {340, 163, 72, 253}, "22"}), "789");
    EXPECT_EQ(reference(Weapon{"제네시스 샤이닝로드", {340, 163, 72, 253}, "21"}), std::nullopt);
    // The family name has to be followed by a blank.
    EXPECT_EQ(reference(Weapon{"제네시스샤이닝로드", {340, 163, 72, 253}, "22"}), std::nullopt);
    EXPECT_EQ(reference(Weapon{"제네시스 샤이닝로드", {340, 163, 72, 253}, 22}), "789"); // str(22) is "22"
}

TEST(ReferenceWeaponAttack, FiguresThatAreNotNumbersAreErrors)
{
    Json bow = item({"아무 활 이름", {100, 0, 0, 0}});
    bow["item_equipment_part"] = "활";
    for (const Json& figure : {Json("abc"), Json(""), Json("NaN"), Json::array()}) {
        bow["item_total_option"] = {{"attack_power", figure}};
        EXPECT_THROW(cp::reference_weapon_attack(bow), kelvarn::DataError) << figure.dump();
    }

    Json genesis = item({"제네시스 데스페라도", {340, 163, 72, 253}});
    // A fraction is an error here even though it is a number.
    genesis["item_add_option"]["attack_power"] = "12.5";
    EXPECT_THROW(cp::reference_weapon_attack(genesis), kelvarn::DataError);
    // Rebuilt before each change, so that one bad field at a time can cause the throw.
    genesis = item({"제네시스 데스페라도", {340, 163, 72, 253}});
    genesis["item_base_option"]["base_equipment_level"] = "이백";
    EXPECT_THROW(cp::reference_weapon_attack(genesis), kelvarn::DataError);
    genesis = item({"제네시스 데스페라도", {340, 163, 72, 253}});
    genesis["item_etc_option"] = "72";
    EXPECT_THROW(cp::reference_weapon_attack(genesis), kelvarn::DataError);
    EXPECT_THROW(cp::reference_weapon_attack(Json::array()), kelvarn::DataError);

    // Missing, null or empty figures read as 0 and simply match no rule.
    Json sparse = {{"item_name", "제네시스 데스페라도"}, {"item_base_option", {{"attack_power", ""}}}};
    EXPECT_EQ(reference(sparse), std::nullopt);
}
