// The selection expressions of the audit walk: row filters, name lists, presence tests and totals.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <algorithm>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using audit_reading::field;
using reading::is_text;

namespace {

// Hands the same row back so a call can sit inside field(); the list name serves only to say in
// the error which list held the bad row.
const Json& as_row(const Json& row, std::string_view list)
{
    if (!row.is_object())
        throw DataError("전투력 검산의 '" + std::string(list) + "' 항목이 맵이 아닙니다: " + py::repr(row));
    return row;
}

// The flag decides how a name that is not text is written: through the "" fallback of text_or, or
// in its str() form. Two rows named A and B give "A, B"; no rows give an empty text.
std::string joined(std::span<const Json* const> rows, bool empty_names)
{
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += ", ";
        const Json& name = field(*rows[i], "item_name");
        out += empty_names ? audit_reading::text_or(name, "") : py::str(name);
    }
    return out;
}

} // namespace

std::string heart_item_names(std::span<const Json* const> heart_items)
{
    return joined(heart_items, false); // str(): an absent name reads "None"
}

// Matches by slot value alone, so an entry whose slot is already worn is left out even if its
// other fields differ. The returned pointers refer into job_equipment, which has to outlive them.
std::vector<const Json*> unworn_job_equipment(const Json& job_equipment, std::span<const Json* const> worn)
{
    std::vector<Json> worn_slots; // `slots` is a Qt keyword
    for (const Json* item : worn)
        worn_slots.push_back(field(*item, "item_equipment_slot"));
    std::vector<const Json*> unworn;
    for (const Json& entry : job_equipment) {
        const Json& slot = field(as_row(entry, "직업 전용 장비"), "item_equipment_slot");
        // Entries are compared with the worn items but not with each other, so two entries sharing
        // a free slot are both returned.
        if (std::find(worn_slots.begin(), worn_slots.end(), slot) == worn_slots.end())
            unworn.push_back(&entry);
    }
    return unworn;
}

bool wears_astra_hourglass(std::span<const Json* const> items)
{
    for (const Json* item : items)
        if (is_text(field(*item, "item_name"), "아스트라 아워글라스"))
            return true;
    return false;
}

std::string replaced_item_names(std::span<const Json* const> replaced)
{
    return joined(replaced, true);
}

// Returns the first row in the weapon slot as a pointer into the payload, or null when no row
// matches. Rows after the match are not checked for being maps.
const Json* equipped_weapon(const Json& equipment)
{
    for (const Json& row : audit_reading::list_of(field(equipment, "item_equipment"), "item_equipment"))
        if (is_text(field(as_row(row, "item_equipment"), "item_equipment_slot"), "무기"))
            return &row;
    return nullptr;
}

// Attack and magic attack may hold anything here. An empty map passes, since nothing in it
// contradicts the test.
bool other_amounts_zero(const ValueMap& changes)
{
    for (const auto& [key, amount] : changes)
        if (key != "atk" && key != "magic" && !amount.is_zero())
            return false;
    return true;
}

bool challenger_item_expired(const Json& expired_equipment)
{
    // The prefix ends with a space, so only names with a further word after it match. The walk
    // stops at the first hit.
    for (const Json& row : expired_equipment)
        if (audit_reading::text_or(field(as_row(row, "expired_equipment"), "name"), "").starts_with("도전자의 "))
            return true;
    return false;
}

// The row key is built from the lowered stat name, so "STR" reads "symbol_str". Rows of 500 and
// 300, in the same list or in two lists, give 800.
Decimal symbol_stat_amounts(const Json& symbols, std::string_view symbol_stat)
{
    const std::string key = "symbol_" + py::lower(symbol_stat);
    Decimal total(0);
    for (const auto& [name, rows] : reading::as_map(symbols).items()) {
        // The payload map may hold other entries beside its symbol lists; those are passed over
        // rather than treated as errors.
        if (!name.starts_with("symbol") || !rows.is_array())
            continue;
        for (const Json& row : rows) {
            const Json& value = field(as_row(row, name), key);
            if (py::truthy(value))
                total += Decimal(audit_reading::whole_number(value, key));
        }
    }
    return total;
}

// Takes the largest value, not the sum: 10, 30 and 20 give 30. A map without the field makes at()
// throw a DataError.
Decimal blessing_field_values(std::span<const ValueMap> blessings, std::string_view field_name)
{
    // Starting from no value instead of 0 keeps negative input right: -5 and -2 give -2. Only an
    // empty span gives 0.
    std::optional<Decimal> largest;
    for (const ValueMap& blessing : blessings) {
        const Decimal& value = blessing.at(field_name);
        if (!largest || value > *largest)
            largest = value;
    }
    return largest.value_or(Decimal(0));
}

bool conversion_skill_matches(std::span<const Json* const> skills)
{
    for (const Json* skill : skills)
        if (is_text(field(*skill, "skill_name"), "컨버전 스타포스"))
            return true;
    return false;
}

Decimal counted_starforce(std::span<const Json* const> items)
{
    Decimal total(0);
    for (const Json* item : items) {
        const Json& flag = field(*item, "starforce_scroll_flag");
        // An item with a null flag skips the text test and its stars count.
        if (!flag.is_null()) {
            // Comparing the text form lets the number 1 and the text "1" both exclude the item.
            // With 22, 17 and 10 stars and the flag set on the second, the total is 32.
            const std::string text = py::str(flag);
            if (text == "1" || text == "사용")
                continue;
        }
        const Json& stars = field(*item, "starforce");
        if (py::truthy(stars))
            total += Decimal(audit_reading::whole_number(stars, "starforce"));
    }
    return total;
}

// True when every row says pre_patch, and so also for an empty list. The first other state ends
// the walk, so a later row without a state is then not reported.
bool pre_patch_states(const Json& symbol_rows)
{
    for (const Json& row : symbol_rows) {
        const Json& checked = as_row(row, "symbol_rows");
        const auto state = checked.find("state");
        if (state == checked.end())
            throw DataError("제논 심볼 확인 행에 'state' 항목이 없습니다.");
        if (!is_text(*state, "pre_patch"))
            return false;
    }
    return true;
}

} // namespace kelvarn::core::combat_power
