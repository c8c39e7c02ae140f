/*
 * Pins the arithmetic that turns a map of stat amounts into a combat power figure, against numbers
 * that can be worked out by hand. The inputs start from the library's zero map, pass through small
 * builders and go into the general formula or the Xenon formula; the floor and the star conversion
 * are tested on bare decimals. Results are compared as texts where the number of decimal places
 * matters and as floored 64-bit integers elsewhere. The tests share no state, so their order does
 * not matter.
 */
#include "kelvarn/core/combat_power/combat_power.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"

namespace cp = kelvarn::core::combat_power;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

// The audit's value map: zero() with the four Abs fields, then the given amounts.
cp::ValueMap audit_values(std::initializer_list<std::pair<std::string_view, Decimal>> amounts)
{
    // The Abs fields must be set before any formula sees the map, because zero() does not hold
    // them and the formulas throw DataError when one is missing.
    cp::ValueMap values = cp::zero();
    for (std::string_view stat : cp::STATS)
        values.set(std::string(stat) + "Abs", Decimal(0));
    // Amounts are added, so a field listed twice sums. The lookup by at() keeps callers to fields
    // the map already has.
    for (const auto& [field, amount] : amounts)
        values.at(field) += amount;
    return values;
}

// STR 100, atk 1, crit -35: the factors multiply to 1.00, so the base is 1.00 x the multiplier.
cp::XenonResult xenon_with_base(const Decimal& multiplier, int atk = 1)
{
    return cp::xenon_formula(audit_values({{"STR", 100}, {"atk", atk}, {"crit", -35}}), multiplier, Decimal(0));
}

} // namespace

TEST(CombatFloor, TowardNegativeInfinityWithin64Bits)
{
    // The range counts after flooring: 9223372036854775807.9 still fits because its floor is the
    // largest 64-bit value, while -9223372036854775808.5 floors to one below the smallest and must
    // throw. -0.5 gives -1, where plain truncation would give 0.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"-0.5", -1},
        {"2.9999", 2},
        {"7", 7},
        {"-7", -7},
        {"1E+3", 1000},
        {"-0", 0},
        {"9223372036854775807.9", 9223372036854775807},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(cp::floor(Decimal(text)), expected) << text;
    for (std::string_view text : {"9223372036854775808", "-9223372036854775808.5", "1E+999999", "NaN", "-Infinity"})
        EXPECT_THROW(cp::floor(Decimal(text)), kelvarn::DataError) << text;
}

TEST(CombatFormula, WorkedExample)
{
    // By hand: STR is 1000 x 1.10 + 500 = 1600, as the Abs amount joins after the percentage. (4 x
    // 1600 + 200) / 100 = 66, attack is 100 x 1.10 = 110, boss and damage add up to 1.50, and crit
    // gives 1.35 + 0.50 = 1.85. 66 x 110 x 1.50 x 1.85 = 20146.5.
    const cp::ValueMap values = audit_values({{"STR", 1000},
                                              {"STRPer", 10},
                                              {"STRAbs", 500},
                                              {"DEX", 200},
                                              {"atk", 100},
                                              {"atkPer", 10},
                                              {"boss", 30},
                                              {"damage", 20},
                                              {"crit", 50}});
    EXPECT_EQ(cp::combat_product(values, "STR", "DEX", Decimal(1)).str(), "20146.500");
    EXPECT_EQ(cp::combat_formula(values, "STR", "DEX", Decimal(1)), 20146);
    EXPECT_EQ(cp::combat_formula(values, "STR", "DEX", Decimal("1.1")), 22161); // 22161.1500

    // An Abs amount on attack is not read.
    cp::ValueMap with_attack_abs = values;
    with_attack_abs.set("atkAbs", Decimal(1000));
    EXPECT_EQ(cp::combat_formula(with_attack_abs, "STR", "DEX", Decimal(1)), 20146);
}

TEST(CombatFormula, ExtraSubCountsOnceAndMagicReadsMagic)
{
    const cp::ValueMap values = audit_values({{"LUK", 1000}, {"DEX", 100}, {"STR", 50}, {"atk", 100}, {"magic", 7}});
    // (4 x 1000 + 100) / 100 x 100 x 1 x 1.35 = 5535; with STR once more: 4150 -> 5602.5
    EXPECT_EQ(cp::combat_formula(values, "LUK", "DEX", Decimal(1)), 5535);
    // An empty extra stat name means no extra stat, the same as leaving the argument out.
    EXPECT_EQ(cp::combat_formula(values, "LUK", "DEX", Decimal(1), false, ""), 5535);
    // The extra stat joins at weight 1, like the sub stat, and 5602.5 is floored, not rounded.
    EXPECT_EQ(cp::combat_formula(values, "LUK", "DEX", Decimal(1), false, "STR"), 5602);
    // magic 7: 41 x 7 x 1.35 = 387.45
    EXPECT_EQ(cp::combat_formula(values, "LUK", "DEX", Decimal(1), true), 387);
}

TEST(CombatFormula, MissingFieldIsAnError)
{
    // zero() alone lacks the Abs fields the formulas read.
    EXPECT_THROW(cp::combat_formula(cp::zero(), "STR", "DEX", Decimal(1)), kelvarn::DataError);
    EXPECT_THROW(cp::xenon_formula(cp::zero(), Decimal(1), Decimal(0)), kelvarn::DataError);
    // The builder adds Abs fields for the names in STATS alone, so HP as the main stat fails even
    // on a map that is complete for the other formulas.
    EXPECT_THROW(cp::combat_formula(audit_values({}), "HP", "STR", Decimal(1)), kelvarn::DataError);
}

TEST(XenonFormula, StepCoefficientAndCombatPower)
{
    struct Case
    {
        std::string multiplier;
        std::string base;
        std::int64_t step;
        std::string coefficient;
        std::optional<std::int64_t> combat_power;
    };
    // The steps fit 28000 x (log10(base) - 8) - 3765.75, floored and held at 0 or above. For
    // 1000000000 that is 28000 - 3765.75 = 24234.25, so step 24234, and the coefficient is 2.275 -
    // 24234 x 0.0000035 = 2.190181. At step 0 the coefficient is the long decimal just under
    // 2.275, which makes 136000000 give 309399988 and not 309400000. 149990068 lands barely above
    // step 1164, so a slightly imprecise logarithm shows up here.
    const std::vector<Case> cases = {
        {"1000000000", "1000000000.00", 24234, "2.1901810", 2190181000},
        {"136400000", "136400000.00", 9, "2.2749685", 310305703},
        {"136000000", "136000000.00", 0, "2.274999916553497314453125", 309399988},
        {"100000000", "100000000.00", 0, "2.274999916553497314453125", 227499991},
        {"149990068", "149990068.00", 1164, "2.2709260", 340616345},
        {"-5", "-5.00", 0, "2.274999916553497314453125", std::nullopt},
    };
    for (const Case& c : cases) {
        const cp::XenonResult result = xenon_with_base(Decimal(c.multiplier));
        EXPECT_EQ(result.rule["base_before_coefficient"], c.base) << c.multiplier;
        EXPECT_EQ(result.rule["step"], c.step) << c.multiplier;
        EXPECT_EQ(result.rule["coefficient"], c.coefficient) << c.multiplier;
        EXPECT_EQ(result.combat_power, c.combat_power) << c.multiplier;
        // The rule map is complete even for the negative base, where no combat power is given.
        EXPECT_EQ(result.rule.size(), 10u);
    }
    // A base of exactly 0 has no logarithm, yet it must give step 0 and a combat power of 0,
    // unlike a negative base, which gives none.
    const cp::XenonResult no_attack = xenon_with_base(Decimal(1000000000), 0);
    EXPECT_EQ(no_attack.rule["base_before_coefficient"], "0.00");
    EXPECT_EQ(no_attack.rule["step"], 0);
    EXPECT_EQ(no_attack.combat_power, 0);
}

TEST(XenonFormula, RuleMapIsExact)
{
    const cp::XenonResult result = xenon_with_base(Decimal(1000000000));
    // Comparing the dumped text also pins the key order and which figures are texts and which are
    // numbers.
    EXPECT_EQ(result.rule.dump(),
              R"({"kind":"empirical_validation","conversion_raw_per_primary":"0","primary_stats_after_percent":)"
              R"({"STR":100,"DEX":0,"LUK":0},"base_before_coefficient":"1000000000.00","step":24234,)"
              R"("coefficient":"2.1901810","log_slope":"28000","log_offset_at_8":"3765.75",)"
              R"("coefficient_step":"0.0000035","lower_clamp_verified":false})");
}

TEST(XenonFormula, ConversionIsAddedBeforeThePercentage)
{
    // STR is (20 + 7) x 2 = 54, DEX is 7 and LUK is 7 + 3 = 10, since the conversion is raised by
    // the percentage and the Abs amount is not. The three sum to 71 at equal weight; INT 999 takes
    // no part.
    const cp::ValueMap values = audit_values({{"STR", 20}, {"STRPer", 100}, {"LUKAbs", 3}, {"INT", 999}, {"atk", 1}});
    const cp::XenonResult result = cp::xenon_formula(values, Decimal(1), Decimal(7));
    EXPECT_EQ(result.rule["conversion_raw_per_primary"], "7");
    EXPECT_EQ(result.rule["primary_stats_after_percent"].dump(), R"({"STR":54,"DEX":7,"LUK":10})");
    EXPECT_EQ(result.rule["base_before_coefficient"], "0.9585"); // 0.71 x 1 x 1 x 1.35
}

TEST(DemonAvengerConversion, RateTable)
{
    // One rate applies to all the stars, not just to those above a threshold: 10 stars give 10 x
    // 35 = 350 and 11 give 11 x 60 = 660. Fractions are cut first, so 3.7 counts as 3 and gives
    // 105. Below zero the result is 0, and from 550 stars on it stays at 550 x 168 = 92400.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"0", 0},       {"1", 35},      {"10", 350},      {"11", 660},    {"100", 12000},
        {"390", 64740}, {"391", 65688}, {"550", 92400},   {"600", 92400}, {"-5", 0},
        {"3.7", 105},   {"-0.5", 0},    {"1E+30", 92400}, {"125", 15000}, {"126", 17010},
    };
    for (const auto& [stars, hp] : cases)
        EXPECT_EQ(cp::demon_avenger_conversion(Decimal(stars)), hp) << stars;
    EXPECT_EQ(cp::demon_avenger_conversion(200), 200 * 140);
}
