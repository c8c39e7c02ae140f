#pragma once
// Baseline reading of the preset and ammunition re-runs (internal to the module): the keys every
// audit report carries are required, and a report without one is a DataError naming the key.

#include <optional>
#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::combat_power::rerun {

// The baseline when it is a map.
const Json& baseline_map(const Json& baseline);
// baseline[key]: an absent key fails.
const Json& required(const Json& baseline, std::string_view key);
// baseline["fetched_at"] as the audit's observation time: a text, or no value for null.
std::optional<std::string> observation_time(const Json& baseline);

// map[key] = value on a finished report. An ordered map that grows copies its entries (their keys
// are const, so the pairs cannot move), ledger and all; here a full map moves its values into a
// larger one instead.
void set_key(Json& map, std::string_view key, Json value);

} // namespace kelvarn::core::combat_power::rerun
