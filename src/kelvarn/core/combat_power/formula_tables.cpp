/*
 * Supplies the numbers that formulas.cpp computes with. The Xenon constants stay decimal text, so
 * that Decimal reads exactly the written digits with no binary rounding, and the audit rule can
 * repeat them unchanged.
 */
#include "kelvarn/core/combat_power/formula_tables.h"

namespace kelvarn::core::combat_power {

constinit const std::string_view XENON_LOG_SLOPE = "28000";
constinit const std::string_view XENON_LOG_OFFSET_AT_8 = "3765.75";
constinit const std::string_view XENON_COEFFICIENT_AT_0 = "2.275";
constinit const std::string_view XENON_COEFFICIENT_STEP = "0.0000035";
constinit const std::string_view XENON_STEP_ZERO_FACTOR = "1.2999999523162841796875";
constinit const std::string_view XENON_STEP_ZERO_SCALE = "1.75";

// Minimums must descend, because the first row not above the count wins: 100 stars pass over 126
// and take 91, giving 100 * 120 = 12000.
constinit const std::array<ConversionRate, 22> CONVERSION_STAR_RATES = {{
    {391, 168}, {381, 166}, {371, 164}, {361, 162}, {351, 160}, {341, 158}, {331, 156}, {321, 154},
    {311, 152}, {291, 150}, {271, 148}, {251, 146}, {226, 144}, {201, 142}, {176, 140}, {151, 138},
    {126, 135}, {91, 120},  {61, 100},  {36, 80},   {11, 60},   {1, 35},
}};

constinit const std::int64_t CONVERSION_STAR_CAP = 550;

} // namespace kelvarn::core::combat_power
