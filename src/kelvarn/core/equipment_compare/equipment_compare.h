#pragma once
// Module kelvarn.core.equipment_compare: two sets of worn equipment compared slot by slot, for the
// preset comparison dialog. Pure functions; nothing is kept.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_compare {

struct FieldLabel
{
    std::string_view key;
    std::string_view label;
};
// The 24 item fields compared as texts, in difference order.
extern const std::array<FieldLabel, 24> FIELDS;
// The 6 option maps compared through their one-line summaries.
extern const std::array<FieldLabel, 6> OPTION_FIELDS;

// (label, left text, right text); an empty side reads "없음".
struct Difference
{
    std::string label;
    std::string left;
    std::string right;

    bool operator==(const Difference&) const = default;
};

struct SlotComparison
{
    std::string slot;
    Json left;  // the left item under this slot, null when the left set has none
    Json right; // likewise for the right set
    std::vector<Difference> differences;
};

// Slot key -> item, in list order: the slot, else the part, else "기타"; a repeated key gets " (2)",
// " (3)", ... Never drops an item. A value that is not a list holds no items.
Json slot_items(const Json& items);

// One entry per slot key of either side: the left's keys first, then the right's new ones. A record
// that is not a map reads as an item without fields, an option value that is not a map as no map.
std::vector<SlotComparison> compare_equipment(const Json& left, const Json& right);

} // namespace kelvarn::core::equipment_compare
