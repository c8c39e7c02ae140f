#pragma once
// The equipment option vocabularies (potential, additional potential, flames, summary labels, grades,
// equipment lists, worlds) and the readers of option text built on them: normalisation, numbers,
// candidate ranking, families and units, and the semantic line comparison.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// Hashes texts and text views alike, so a lookup by view builds no string.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// ---------------------------------------------------------------- vocabulary tables

// One potential or additional-potential option. kind: "percent", "flat", "seconds", "skill" or "text".
struct OptionTypeDef
{
    std::string key;
    std::string label;
    std::string display; // the option family
    std::string kind;
    std::vector<std::string> aliases;

    bool operator==(const OptionTypeDef&) const = default;
};

// One additional option (flame). key: the field of the item's item_add_option map; kind: "flat",
// "percent" or "level".
struct FlameOptionDef
{
    std::string key;
    std::string label;
    std::string kind;
    std::vector<std::string> aliases;
};

using OptionDefList = std::vector<OptionTypeDef>;

// "potential" (47 definitions) and "additional" (37), each in table order.
extern const std::map<std::string, OptionDefList, std::less<>> OPTION_TYPE_DEFS;
// The 15 flame definitions, in table order.
extern const std::vector<FlameOptionDef> FLAME_OPTION_DEFS;
// Option field -> short label of the one-line summaries (20 entries).
extern const std::map<std::string, std::string, std::less<>> _OPTION_SUMMARY_LABELS;
// The option fields whose values are percentages.
extern const std::set<std::string, std::less<>> _PERCENT_OPTION_KEYS;
// Potential grade choices: "미적용", "잠재없음", "레어", "에픽", "유니크", "레전드리".
extern const std::vector<std::string> GRADES;
// (source label, payload field) of the current equipment and the three presets.
extern const std::vector<std::pair<std::string, std::string>> EQUIP_LIST_KEYS;
extern const std::vector<std::string> NORMAL_WORLDS;
extern const std::vector<std::string> SPECIAL_WORLDS;
extern const std::vector<std::string> WORLDS; // NORMAL_WORLDS then SPECIAL_WORLDS

// ---------------------------------------------------------------- text and numbers

// The engine's cleaner: null gives "", any other value its text form (0 gives "0"), trimmed.
std::string clean_text(const Json& s);
// Trimmed, case-folded, "％" as "%", without white space, "_", ":", "<" and ">".
std::string _opt_norm(const Json& value);
// Magnitude of the first number ("[-+]?\d+(?:\.\d+)?", Unicode digits) of the text; falsy values
// read as "".
std::optional<double> _first_number(const Json& value);
// The number of an item's option line for a condition's definition: the last number for the
// "per9_" keys, else the first. `target` may be null.
std::optional<double> _condition_number(const Json& actual, const OptionTypeDef* target);
// Case-folded text without numbers, "%", "초", white space, "_", ":", "<", ">", "+" and "-".
std::string _query_without_number(const Json& value);
// The comparison phrase of an option line or a definition term (NFKC, number-free, fixed endings
// dropped).
std::string _option_phrase(const Json& value);
// The definitions of a mode ("potential" or "additional"); an empty list for any other mode.
const OptionDefList& _defs_for_mode(std::string_view mode);
// A text usable as a Windows file name, at most 100 code points, "result" when empty.
std::string safe_filename(std::string_view s);

// ---------------------------------------------------------------- candidates, families, units

// The definitions of the mode that a free text can mean, best first (the table's own entries).
std::vector<const OptionTypeDef*> _option_candidates(const Json& value, std::string_view mode);

// The first definition of the mode with this key, or null.
const OptionTypeDef* _def_by_key(std::string_view mode, std::string_view key);
// The family names to offer for a typed text, in the order of their best candidate.
std::vector<std::string> _family_suggestions(const Json& query, std::string_view mode, int limit = 30);
// The one family a free text stands for, spelled as in the vocabulary; none when unclear.
std::optional<std::string> _resolve_family(std::string_view mode, const Json& value);
// The definitions whose display equals the family exactly, in table order.
std::vector<const OptionTypeDef*> _family_defs(std::string_view mode, std::string_view family);
// "%", "수치", "초", or "값 없음" for "skill", "text" and any other kind.
std::string _unit_for_kind(std::string_view kind);
// "percent", "flat" or "seconds"; none for "값 없음" and any other text.
std::optional<std::string> _kind_for_unit(std::string_view unit);
// The distinct units of a family, in the order "%", "수치", "초", "값 없음".
std::vector<std::string> _family_units(std::string_view mode, std::string_view family);
// The one definition of the family that the unit selects, or null.
const OptionTypeDef* _resolve_condition_def(std::string_view mode, std::string_view family, std::string_view unit);

// Whether an item's option line says the same as a wanted option text, by definition and number.
bool _semantic_line_match(const Json& actual, const Json& wanted, std::string_view mode);

} // namespace kelvarn::core::equipment_engine
