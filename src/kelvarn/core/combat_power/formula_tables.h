#pragma once
// The constants of the Xenon formula and the Demon Avenger conversion star force table.

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvarn::core::combat_power {

// Decimal texts, also written as such into the Xenon rule map.
extern const std::string_view XENON_LOG_SLOPE;        // "28000"
extern const std::string_view XENON_LOG_OFFSET_AT_8;  // "3765.75"
extern const std::string_view XENON_COEFFICIENT_AT_0; // "2.275"
extern const std::string_view XENON_COEFFICIENT_STEP; // "0.0000035"
// The coefficient of step 0 is their product (2.274999916553497314453125).
extern const std::string_view XENON_STEP_ZERO_FACTOR; // "1.2999999523162841796875"
extern const std::string_view XENON_STEP_ZERO_SCALE;  // "1.75"

struct ConversionRate
{
    std::int64_t minimum; // fewest total stars of the row
    std::int64_t rate;    // HP per star
};
extern const std::array<ConversionRate, 22> CONVERSION_STAR_RATES; // searched from the top
extern const std::int64_t CONVERSION_STAR_CAP;                     // 550

} // namespace kelvarn::core::combat_power
