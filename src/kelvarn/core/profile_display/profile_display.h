#pragma once
// Module kelvarn.core.profile_display: Korean number display and parsing, result rows merged per
// character, and the equipment and stat views of the profile. Pure functions; any thread.

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/json.h"

namespace kelvarn::core::profile_display {

// ---------------------------------------------------------------- numbers

// The text written for every absent or unreadable value (U+2014).
inline constexpr const char* EMPTY_MARK = "—";

// A value read as an exact decimal: null, booleans, unreadable text and non-finite values give no
// value. Every "," is removed and the text trimmed first; a float is read from its repr.
std::optional<Decimal> number(const Json& value);
std::optional<Decimal> number(const Decimal& value);

// In full with "," grouping: "1,234.56", "0.0000001", "-0" as "0", "—" for no number. A plain form
// that would need more than 1000 padding zeros (1E+999999) is written in its decimal text instead.
std::string exact_number(const Json& value);
std::string exact_number(const Decimal& value);

// Short in 조, 억 and 만 with at most one decimal, half to even: "1.4만", "10,000만", "-1.5억";
// below 10000 the exact form.
std::string compact_number(const Json& value);
std::string compact_number(const Decimal& value);

// A typed amount: "1,234", "3.4억", "1억 2000만원", "12억3456만7890". Units must strictly descend
// and a unitless segment can only be last; anything unreadable gives no value, never a part.
std::optional<double> parse_human_number(const Json& value);
std::optional<double> parse_human_number(const Decimal& value);

// ---------------------------------------------------------------- result rows

// A result row is shared, not copied: the page's list, its statistics and its table hold the same
// map, so an in-place replacement by merge_character_result is seen by all of them.
using ResultRow = std::shared_ptr<Json>;
using ResultRows = std::vector<ResultRow>;

// ("ocid", identifier) or ("name", world, nickname); `second` is empty for the "ocid" kind.
struct CharacterKey
{
    std::string kind;
    std::string first;
    std::string second;

    friend auto operator<=>(const CharacterKey&, const CharacterKey&) = default;
};

// Character key -> position of its row in the result list.
using ResultIndexes = std::map<CharacterKey, std::size_t>;

struct MergeOutcome
{
    std::size_t index = 0;
    bool created = false; // a row was appended at index
    bool changed = false; // the list content changed (append or in-place replacement)

    friend bool operator==(const MergeOutcome&, const MergeOutcome&) = default;
};

CharacterKey character_result_key(const Json& row);
// "현재 장비" 0, "프리셋 1" to "프리셋 3" 1 to 3, anything else 4 (lower is better).
int equipment_source_priority(const Json& row);
// One row per character: a row from a better source replaces the listed row's content in place
// (the listed map stays the same object); a row from an equal or worse source is dropped. `row`
// must not be null; it is appended itself, not copied.
MergeOutcome merge_character_result(ResultRows& rows, ResultIndexes& indexes, const ResultRow& row);
// Field names not beginning with "_", in first-seen order over the rows (the CSV columns).
std::vector<std::string> public_fields(const ResultRows& rows);
// The rows as CSV: a UTF-8 BOM, the public fields as the header, one line per row in list order,
// CR LF line ends, a field quoted only when it holds a comma, a quote or a line break. A missing or
// null value is an empty field; others are written by `text`.
std::string results_csv(const ResultRows& rows, const std::function<std::string(const Json&)>& text);
// JSON text of the public fields, keys sorted, non-ASCII raw, ", " and ": " separators.
std::string result_signature(const Json& row);

// ---------------------------------------------------------------- profile views

// One of the four equipment sets. `items` points at the payload's own list (not copied), or at a
// shared empty list when that field is absent, null, empty or not a list.
struct EquipmentGroup
{
    std::string key;   // "current", "1", "2", "3"
    std::string label; // "현재 장비", "프리셋 1", ...
    bool active = false;
    const Json* items = nullptr;
};

// The current equipment (always active), then presets 1 to 3 (active when its number is the
// payload's "preset_no"). Null, empty or a non-map reads as an empty map. The payload must outlive
// the groups.
std::vector<EquipmentGroup> equipment_groups(const Json& payload);
std::vector<EquipmentGroup> equipment_groups(const Json&& payload) = delete;

// "stat_name" -> "stat_value" of "final_stat", both as the response gives them, so a name may be
// null or a number; a repeated name keeps its first position and its last value.
class StatsMap
{
public:
    using Entry = std::pair<Json, Json>;

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The value stored under a name, or null when there is none.
    const Json* find(const Json& name) const;
    void set(const Json& name, const Json& value);

private:
    std::vector<Entry> entries_;
};

// Null, empty or malformed payloads and entries that are not maps contribute nothing.
StatsMap stats_map(const Json& payload);

} // namespace kelvarn::core::profile_display
