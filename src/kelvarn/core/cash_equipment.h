#pragma once
// Which cash (outfit) items a character shows, from a "character/cashitem-equipment" payload: the base
// set of either look with the world-share master label applied, and the set worn now.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::cash_equipment {

// The slots the world-share master label can fill.
extern const std::set<std::string, std::less<>> SHARED_SLOTS;

// The items of the base set of the ordinary look, or of the additional look, as the payload's own
// item maps in a new list. `job` empty: the payload's "character_class". A null payload is empty.
// Throws InputError with one of three Korean messages for unusable world-share data.
Json base_cash_items(const Json& cash, bool additional = false, std::string_view job = {});

enum class CashSource
{
    Preset,
    Base,
    WorldShared,
    Unavailable
};
// "preset", "base", "world_shared", "unavailable"
std::string_view source_text(CashSource source);

struct CurrentCashItems
{
    Json items = Json::array();
    CashSource source = CashSource::Unavailable;
    std::optional<int> preset; // the preset the payload names (1 to 3), also when its list was empty
};

// The items of the look worn now: its cash preset, else its base set. Lets the errors of
// base_cash_items through.
CurrentCashItems current_cash_items(const Json& cash, std::string_view job = {});

} // namespace kelvarn::core::cash_equipment
