// Preset numbers as the payloads report them, and which union presets the union payload describes.

#include "kelvarn/core/combat_power/combat_power.h"

#include <string>

#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

namespace {

constexpr std::string_view kStatePresets = "union_state_stat_preset";
constexpr std::string_view kRaiderPresetPrefix = "union_raider_preset_";

// The payload's union-state preset list; absent, empty or no list reads as no rows.
const Json& state_presets(const Json& union_raider)
{
    return reading::as_list(reading::field(union_raider, kStatePresets));
}

// An empty list still counts as describing the state; a missing, null or differently typed value
// does not.
bool describes_state(const Json& row)
{
    return reading::field(row, "union_state_stat").is_array();
}

} // namespace

// The range is 1 to maximum inclusive: with a maximum of 3, a 3 is kept, while 0 and 4 give no
// value, as does anything to_int cannot read.
std::optional<std::int64_t> preset_number(const Json& value, std::int64_t maximum)
{
    const std::optional<std::int64_t> number = py::to_int(value);
    if (!number || *number < 1 || *number > maximum)
        return std::nullopt;
    return number;
}

// Numbers are compared as text, so a preset_no of 3 or "3" matches i = 3. A matching row without a
// state list does not end the search, since a later row may qualify.
bool union_preset_matches(const Json& union_state_presets, std::int64_t i)
{
    const std::string wanted = std::to_string(i);
    for (const Json& row : reading::as_list(union_state_presets))
        if (row.is_object() && py::str(reading::field(row, "preset_no")) == wanted && describes_state(row))
            return true;
    return false;
}

// Results keep payload order and repeats: describing rows numbered 3, 1, 3 give 3, 1, 3.
std::vector<std::int64_t> union_state_presets_available(const Json& union_raider)
{
    std::vector<std::int64_t> available;
    for (const Json& row : state_presets(union_raider)) {
        if (!row.is_object())
            continue;
        const std::string text = py::str(reading::field(row, "preset_no"));
        if (!py::is_decimal(text))
            continue;
        // Too many digits for 64 bits is beyond 10 as well.
        const std::optional<std::int64_t> number = py::parse_int(text);
        if (number && *number >= 1 && *number <= 10 && describes_state(row))
            available.push_back(*number);
    }
    return available;
}

std::vector<std::int64_t> unavailable_union_presets(const Json& union_raider)
{
    const Json& payload = reading::as_map(union_raider);
    // The key's presence alone widens the range to 10, even when its value is null or no list.
    const std::int64_t last = payload.contains(kStatePresets) ? 10 : 5;
    const Json& rows = state_presets(payload);
    std::vector<std::int64_t> unavailable;
    for (std::int64_t i = 1; i <= last; ++i) {
        // Either source is enough: with the state key present, raider maps for 1 to 5 and
        // describing rows for 6 and 7, the result is 8, 9, 10.
        const bool raider = reading::field(payload, std::string(kRaiderPresetPrefix) + std::to_string(i)).is_object();
        if (!raider && !union_preset_matches(rows, i))
            unavailable.push_back(i);
    }
    return unavailable;
}

} // namespace kelvarn::core::combat_power
