#pragma once
// Dating of the stats that lapse (title and cash options, artifact crystals, Xenon symbols), the cash
// rows that count for combat power, and the union champion eligibility.
//
// All of these are pure and never throw for bad payload data: a value of the wrong JSON type where a
// map or a list is expected reads as empty. What they find comes back as states, blocker texts or
// records for the audit report.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/combat_power.h"

namespace kelvarn::core::combat_power {

enum class ExpiryState
{
    Active,
    Expired,
    Unknown,
};
// "active", "expired", "unknown".
std::string_view expiry_state_text(ExpiryState state);

// An absent or empty value is Active, the text "expired" Expired; otherwise the value's text form
// (every "Z" read as "+00:00") must be an ISO 8601 date-time with an offset, else Unknown. An instant
// at or before observed_at is Expired.
ExpiryState _expiry_state(const Json& expiry, Moment observed_at);
// The row's "date_option_expire" is Active. A row that is not a map has no expiry.
bool _active_option(const Json& row, Moment observed_at);

// The rows point into the cash payload given (no copies): it must outlive them. Every row is a map.
struct CashRows
{
    std::vector<const Json*> rows;
    std::vector<std::string> blockers;
};

// The character's own base rows; the Angelic Buster slot rule from ANGELIC_CASH_PATCH on.
CashRows _local_cash_rows_before_world_share(const Json& cash, std::string_view job, Moment observed_at);
// The local rows with the world-share master label applied over the six shared slots.
CashRows _combat_cash_rows(const Json& cash, std::string_view job, Moment observed_at);

// Whether the union champion badge effects count: no value when the payloads cannot decide.
std::optional<bool> _champion_eligible(const Json& data);

// Records of the report's "source_date_evidence" (plain Json maps, keys in this order):
// SourceDatingResult: "symbol_rows", "expired_options", "invalid_options", "expired_artifacts",
//   "warnings", "blockers" (the Xenon dating: "symbol_rows", "expired_options", "warnings").
// DatedOptionRecord: "kind", "name", "date_option_expire", "excluded_values" ({field: decimal text}).
// ExpiredCrystalRecord: "name", "date_expire", "level", "options" (three entries, null where absent).
// XenonSymbolRow: "name", "level", "actual" ({"STR", "DEX", "LUK": int}), "pre_patch_per_stat",
//   "current_per_stat", "state" ("pre_patch", "current" or "unknown").
using SourceDatingResult = Json;
using DatedOptionRecord = Json;
using ExpiredCrystalRecord = Json;
using XenonSymbolRow = Json;

// The lapsed and undatable title and cash options, the lapsed artifact crystals, and their notes.
SourceDatingResult _option_source_dates(const Json& data, Moment observed_at, bool include_hp = false);
// The Xenon symbols tested against the values before and after XENON_PATCH; empty before it.
SourceDatingResult _xenon_source_dates(const Json& data, Moment observed_at);

} // namespace kelvarn::core::combat_power
