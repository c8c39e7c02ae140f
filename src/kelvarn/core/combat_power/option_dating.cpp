// Expiry states, the cash rows that count for combat power, and the union champion eligibility.

#include "kelvarn/core/combat_power/option_dating.h"

#include <chrono>
#include <cstdint>

#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/audit_internal.h"
#include "kelvarn/core/combat_power/dating_tables.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using reading::as_list;
using reading::as_map;
using reading::field;
using reading::is_text;

namespace {

// Writes the UTC mark as a numeric offset for the ISO parser: "12:00:00Z" becomes
// "12:00:00+00:00". A lower-case z is left alone.
std::string replace_z(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == 'Z')
            out += "+00:00";
        else
            out += c;
    }
    return out;
}

// The angelic rule's shared slot: the weapon and the rings keep the ordinary look's rows.
bool angelic_shared_slot(const Json& row)
{
    // The prefix test also takes in numbered ring slots such as "반지1".
    const std::string slot = py::str(field(row, "cash_item_equipment_slot"));
    return slot == "무기" || slot.starts_with("반지");
}

bool world_share_slot(const Json& row)
{
    const Json& slot = field(row, "cash_item_equipment_slot");
    return slot.is_string() && WORLD_SHARE_SLOTS.contains(slot.get_ref<const std::string&>());
}

// Null, other types and other texts all give false, which the caller takes as a row not tied to a
// gender.
bool gender_text(const Json& value)
{
    return value.is_string() && GENDERS.contains(value.get_ref<const std::string&>());
}

// A blocked result carries no rows at all; blockers found earlier stay in front of the new one.
CashRows blocked(std::vector<std::string> blockers, std::string_view blocker)
{
    blockers.emplace_back(blocker);
    return CashRows{{}, std::move(blockers)};
}

} // namespace

std::string_view expiry_state_text(ExpiryState state)
{
    switch (state) {
    case ExpiryState::Active:
        return "active";
    case ExpiryState::Expired:
        return "expired";
    case ExpiryState::Unknown:
        break;
    }
    return "unknown";
}

// The tests run from the plainest form to the parsed one: an empty or missing expiry means no
// limit, the word "expired" needs no date, and the rest must parse. A time without an offset
// cannot be placed against the observation and is Unknown. An expiry equal to the observed
// microsecond counts as Expired.
ExpiryState _expiry_state(const Json& expiry, Moment observed_at)
{
    if (!py::truthy(expiry))
        return ExpiryState::Active;
    if (is_text(expiry, "expired"))
        return ExpiryState::Expired;
    const std::optional<py::IsoDateTime> instant = py::fromisoformat(replace_z(py::str(expiry)));
    if (!instant || !instant->offset_seconds)
        return ExpiryState::Unknown;
    // Exact in microseconds: the expiry is later exactly when it is later than the observation's
    // whole microseconds.
    const std::int64_t observed = std::chrono::floor<std::chrono::microseconds>(observed_at.time_since_epoch()).count();
    return instant->epoch_microseconds() > observed ? ExpiryState::Active : ExpiryState::Expired;
}

// Unknown gives false just like Expired; a caller that must tell them apart needs _expiry_state.
bool _active_option(const Json& row, Moment observed_at)
{
    return _expiry_state(field(row, "date_option_expire"), observed_at) == ExpiryState::Active;
}

// Picks the character's own cash rows. The result points into `cash`, which must stay alive and
// unchanged while the rows are in use.
CashRows _local_cash_rows_before_world_share(const Json& cash, std::string_view job, Moment observed_at)
{
    const Json& ordinary = field(cash, "cash_item_equipment_base");
    CashRows result;
    // The split between two looks applies from the patch instant itself onwards; earlier
    // observations use the ordinary list alone.
    if (job != ANGELIC_BUSTER || observed_at < ANGELIC_CASH_PATCH) {
        // Rows that are no map carry nothing; leaving them out keeps every returned row a map.
        for (const Json& row : as_list(ordinary))
            if (row.is_object())
                result.rows.push_back(&row);
        return result;
    }
    const Json& dress_up = field(cash, "additional_cash_item_equipment_base");
    if (!ordinary.is_array() || !dress_up.is_array())
        return blocked({}, ANGELIC_LISTS_BLOCKER);
    // Both lists are checked in full before a row is taken, so one row without a slot blocks the
    // whole result and no partial selection gets out.
    for (const Json* list : {&ordinary, &dress_up})
        for (const Json& row : *list)
            if (!row.is_object() || !py::truthy(field(row, "cash_item_equipment_slot")))
                return blocked({}, ANGELIC_SLOT_BLOCKER);
    // With a weapon and a hat in both lists, the weapon comes from the ordinary look and the hat
    // from the dress-up look.
    for (const Json& row : ordinary)
        if (angelic_shared_slot(row))
            result.rows.push_back(&row);
    for (const Json& row : dress_up)
        if (!angelic_shared_slot(row))
            result.rows.push_back(&row);
    return result;
}

// Lays the world-shared master label over the local rows. Blockers from the local step do not stop
// it but are passed on in each outcome, so callers must look at them even when rows are present.
// Expiry is not tested here.
CashRows _combat_cash_rows(const Json& cash, std::string_view job, Moment observed_at)
{
    CashRows local = _local_cash_rows_before_world_share(cash, job, observed_at);
    // Going through text lets the number 1 and the string "1" both switch the label on.
    if (py::str(field(cash, "world_share_master_label_activate_flag")) != "1")
        return local;

    const Json& shared = field(cash, "world_share_master_label_base");
    if (!shared.is_array())
        return blocked(std::move(local.blockers), WORLD_SHARE_INCOMPLETE_BLOCKER);
    // One foreign slot or malformed row rejects the whole label, before anything is selected.
    for (const Json& row : shared)
        if (!row.is_object() || !world_share_slot(row))
            return blocked(std::move(local.blockers), WORLD_SHARE_INCOMPLETE_BLOCKER);

    const Json& gender = field(cash, "character_gender");
    std::vector<const Json*> selected;
    for (const Json& row : shared) {
        const Json& item_gender = field(row, "item_gender");
        // The character's gender is needed only once a row names one. For a "여" character a "남"
        // row is skipped, while "여" rows and rows without a recognised gender stay.
        if (gender_text(item_gender)) {
            if (!gender_text(gender))
                return blocked(std::move(local.blockers), WORLD_SHARE_GENDER_BLOCKER);
            if (item_gender != gender)
                continue;
        }
        selected.push_back(&row);
    }

    CashRows result{{}, std::move(local.blockers)};
    // Local rows in the six slots go even where the label offers nothing: a local hat is dropped
    // although no shared hat was selected.
    for (const Json* row : local.rows)
        if (!world_share_slot(*row))
            result.rows.push_back(row);
    result.rows.insert(result.rows.end(), selected.begin(), selected.end());
    return result;
}

namespace {

// `payload(key)` is the set's raw entry under the key, null when absent.
template <typename Payload> std::optional<bool> champion_eligible(const Payload& payload)
{
    // The answer has three values: true or false when the data decide it, nullopt when they
    // contradict each other or lack what a comparison needs.
    const Json& champion = as_map(payload("user/union-champion"));
    const Json& rows = field(champion, "union_champion");
    const bool badges = py::truthy(field(champion, "champion_badge_total_info"));
    // Badges without champion rows do not fit together, so the answer stays open; with neither,
    // there is no champion and it is false.
    if (!rows.is_array() || (rows.empty() && badges)) {
        if (badges)
            return std::nullopt;
        return false;
    }

    const Json& basic = as_map(payload("character/basic"));
    const Json& ocid = field(basic, "ocid");
    const Json& name = field(basic, "character_name");
    const bool has_ocid = py::truthy(ocid);
    const bool has_name = py::truthy(name);
    // Without an id or a name no row can be compared, so only an empty list still allows a firm
    // false.
    if (!has_ocid && !has_name) {
        if (!rows.empty())
            return std::nullopt;
        return false;
    }

    for (const Json& row : rows) {
        const Json& row_ocid = field(row, "champion_ocid");
        // When both sides have an id, it alone decides: a row with another id is passed over even
        // if the name agrees. The name serves only where one side lacks the id.
        if (has_ocid && py::truthy(row_ocid)) {
            if (row_ocid == ocid)
                return true;
            continue;
        }
        // Without has_name, a missing name could equal a row's missing champion_name and report a
        // match.
        if (has_name && field(row, "champion_name") == name)
            return true;
    }
    return false;
}

} // namespace

std::optional<bool> _champion_eligible(const Json& data)
{
    // The spelled-out reference return type keeps the lambda from copying the entry, so the
    // references taken from it refer to `data` itself.
    return champion_eligible([&data](std::string_view key) -> const Json& { return field(data, key); });
}

std::optional<bool> _champion_eligible(const PayloadView& data)
{
    return champion_eligible([&data](std::string_view key) -> const Json& {
        const Json* entry = data.entry(key);
        // A null pointer becomes the shared absent value, so both overloads run through the same
        // logic.
        return entry == nullptr ? reading::absent() : *entry;
    });
}

} // namespace kelvarn::core::combat_power
