// The combat-power formulas. Every product is evaluated left to right in 28-digit decimal
// arithmetic and floored only where the rules say so.

#include "kelvarn/core/combat_power/combat_power.h"

#include <algorithm>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/combat_power/formula_tables.h"

namespace kelvarn::core::combat_power {

namespace {

// Built on the first call and shared afterwards, so the formulas do not construct the same number
// again for every factor.
const Decimal& hundred()
{
    static const Decimal value(100);
    return value;
}

const Decimal& one()
{
    static const Decimal value(1);
    return value;
}

const Decimal& crit_base()
{
    static const Decimal value(std::string_view("1.35"));
    return value;
}

// The decimal texts parsed once. The coefficient of step 0 is multiplied out here and does not
// come from coefficient_at_0, which it falls just short of.
struct XenonConstants
{
    Decimal log_slope{XENON_LOG_SLOPE};
    Decimal log_offset_at_8{XENON_LOG_OFFSET_AT_8};
    Decimal coefficient_at_0{XENON_COEFFICIENT_AT_0};
    Decimal coefficient_step{XENON_COEFFICIENT_STEP};
    Decimal step_zero_coefficient = Decimal(XENON_STEP_ZERO_FACTOR) * Decimal(XENON_STEP_ZERO_SCALE);
};

const XenonConstants& xenon()
{
    static const XenonConstants constants;
    return constants;
}

std::string field(std::string_view stat, std::string_view suffix)
{
    std::string name(stat);
    name += suffix;
    return name;
}

// (1 + values[name + "Per"] / 100)
Decimal percent_factor(const ValueMap& values, std::string_view name)
{
    return one() + values.at(field(name, "Per")) / hundred();
}

// The "Abs" part is added after the percentage, so it is not scaled, and the floor comes last.
// 1000 with 50 percent and 200 absolute gives 1000 * 1.5 + 200 = 1700.
std::int64_t stat_value(const ValueMap& values, std::string_view name)
{
    return floor(values.at(name) * percent_factor(values, name) + values.at(field(name, "Abs")));
}

// Signed overflow is undefined in C++, so the builtin detects it and the sum ends in a DataError,
// not in a wrapped number.
std::int64_t checked_sum(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        throw DataError("전투력 계산의 능력치 합이 정수 범위를 벗어났습니다.");
    return out;
}

std::int64_t checked_product(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        throw DataError("전투력 계산의 능력치 합이 정수 범위를 벗어났습니다.");
    return out;
}

// The damage, boss and critical factors and the final multiplier, applied in order to `product`.
Decimal apply_multipliers(Decimal product, const ValueMap& values, const Decimal& final_multiplier)
{
    // Boss and damage percentages are added before they become one factor: 40 and 60 give 2.0, not
    // 1.4 * 1.6 = 2.24.
    product = product * (one() + (values.at("boss") + values.at("damage")) / hundred());
    // Critical damage adds to the base of 1.35, so 65 percent gives a factor of 2.00.
    product = product * (crit_base() + values.at("crit") / hundred());
    return product * final_multiplier;
}

} // namespace

std::int64_t floor(const Decimal& value)
{
    // Decimal::floor is exact at any exponent; to_int64 refuses what 64 bits cannot hold.
    return value.floor().to_int64();
}

// Weighs the main stat four times against the secondary ones. Each stat and the attack are floored
// on their own, but the product returned is not, so a caller can still work with its fraction.
// Main 1000, sub 500 and attack 200 give 4500 / 100 * 200 = 9000 before the multipliers.
Decimal combat_product(const ValueMap& values, std::string_view main, std::string_view sub,
                       const Decimal& final_multiplier, bool magic, std::string_view extra_sub)
{
    std::int64_t stat_term = checked_sum(checked_product(4, stat_value(values, main)), stat_value(values, sub));
    // An empty name means that the job has no second secondary stat; it is not looked up.
    if (!extra_sub.empty())
        stat_term = checked_sum(stat_term, stat_value(values, extra_sub));
    const std::string_view attack_key = magic ? "magic" : "atk";
    const std::int64_t attack = floor(values.at(attack_key) * percent_factor(values, attack_key));
    return apply_multipliers(Decimal(stat_term) / hundred() * Decimal(attack), values, final_multiplier);
}

std::int64_t combat_formula(const ValueMap& values, std::string_view main, std::string_view sub,
                            const Decimal& final_multiplier, bool magic, std::string_view extra_sub)
{
    return floor(combat_product(values, main, sub, final_multiplier, magic, extra_sub));
}

// Sums the primary stats without weights, derives a step from the logarithm of the base product
// and lets that step lower the final coefficient. The inputs and intermediate values go into the
// rule map, so that a result can be traced.
XenonResult xenon_formula(const ValueMap& values, const Decimal& final_multiplier, const Decimal& conversion)
{
    Json stats = Json::object();
    std::int64_t stat_sum = 0;
    for (std::string_view stat : XENON_STATS) {
        // The conversion joins the raw stat before the percentage and is scaled with it: raw 1000,
        // conversion 100, 50 percent and 30 absolute give 1100 * 1.5 + 30 = 1680.
        const std::int64_t amount =
            floor((values.at(stat) + conversion) * percent_factor(values, stat) + values.at(field(stat, "Abs")));
        stats[std::string(stat)] = amount;
        stat_sum = checked_sum(stat_sum, amount);
    }
    const std::int64_t attack = floor(values.at("atk") * percent_factor(values, "atk"));
    const Decimal base = apply_multipliers(Decimal(stat_sum) / hundred() * Decimal(attack), values, final_multiplier);

    const XenonConstants& k = xenon();
    std::int64_t step = 0;
    // A logarithm needs a positive base, so zero or less stays at step 0. A base of 10^8 gives
    // -3765.75 and is raised to 0; 10^9 gives 28000 - 3765.75, floored to 24234.
    if (base > Decimal(0))
        step = std::max<std::int64_t>(0, floor(k.log_slope * (base.log10() - Decimal(8)) - k.log_offset_at_8));
    // Step 24234 gives 2.275 - 0.084819 = 2.190181.
    const Decimal coefficient =
        step != 0 ? k.coefficient_at_0 - k.coefficient_step * Decimal(step) : k.step_zero_coefficient;

    XenonResult result;
    result.rule = Json::object();
    result.rule["kind"] = "empirical_validation";
    result.rule["conversion_raw_per_primary"] = conversion.str();
    result.rule["primary_stats_after_percent"] = std::move(stats);
    result.rule["base_before_coefficient"] = base.str();
    result.rule["step"] = step;
    result.rule["coefficient"] = coefficient.str();
    result.rule["log_slope"] = XENON_LOG_SLOPE;
    result.rule["log_offset_at_8"] = XENON_LOG_OFFSET_AT_8;
    result.rule["coefficient_step"] = XENON_COEFFICIENT_STEP;
    result.rule["lower_clamp_verified"] = false;
    // The coefficient falls to zero at step 650000. From there on, or with a negative base,
    // combat_power keeps its default while the rule map is still returned.
    if (base >= Decimal(0) && coefficient > Decimal(0))
        result.combat_power = floor(base * coefficient);
    return result;
}

// The rate of the row reached applies to the whole count, not bracket by bracket: 35 stars give 35
// * 60 = 2100, 36 give 36 * 80 = 2880. A fraction is dropped first, and 600 stars count as 550,
// giving 92400.
std::int64_t demon_avenger_conversion(const Decimal& stars)
{
    // Clamp before converting, so that no star count is too large for an integer.
    Decimal whole = stars.to_integral(Rounding::Down);
    whole = std::clamp(whole, Decimal(0), Decimal(CONVERSION_STAR_CAP));
    const std::int64_t count = whole.to_int64();
    for (const ConversionRate& row : CONVERSION_STAR_RATES)
        if (row.minimum <= count)
            return count * row.rate;
    // Reached only with a count of 0, which is also where negative input ends up after the clamp.
    return 0;
}

} // namespace kelvarn::core::combat_power
