#pragma once
// Module kelvarn.core.search_payloads: whether fetched Open API payloads hold the data that a search's
// active conditions read, and the equipment verdict of a search. They judge data, never the
// character; a malformed payload gives false or "unknown", never an error. Stateless; any thread.
// A null payload (the API client's answer for missing data) is never complete.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::search_payloads {

// "character/basic": the fields read by the active "guild", "create_year", "access" and
// "liberation" conditions of cfg and, with verify_identity, name, level, job and world.
bool basic_complete(const Json& payload, const Json& cfg, bool verify_identity = false);

// ---------------------------------------------------------------- equipment

// One search condition's configuration keys, in the order the verdict tests them.
extern const std::vector<std::vector<std::string>> _FILTER_GROUPS;

// A soul condition whose data has no fixed field name: its configuration key, the key names that
// hold it and the token groups a key path must satisfy.
struct SoulField
{
    std::string config_key;
    std::vector<std::string> aliases;
    std::vector<std::vector<std::string>> tokens;
};
extern const std::vector<SoulField> soul_fields;

// "character/item-equipment": every item of the current equipment (and, with include_presets, of the
// presets; a null preset is skipped) carries the fields the active equipment conditions of cfg need.
// A null or non-map cfg states no condition.
bool equipment_complete(const Json& payload, bool include_presets = true, const Json& cfg = Json());

// A key as the soul searches compare it: white space and "_" removed, then case-folded.
std::string soul_key_form(std::string_view text);
void append_soul_key_form(std::string& out, std::string_view text);

// Whether a key of the row, at any depth, names the soul property: its own name (blanks and "_"
// removed, case-folded) is an alias, or its path contains "soul" and a token of every group.
bool _has_soul_field(const Json& row, const std::vector<std::string>& aliases,
                     const std::vector<std::vector<std::string>>& tokens);

enum class Verdict
{
    Match,
    NoMatch,
    Unknown,
};
// "match", "no_match", "unknown"
std::string_view verdict_text(Verdict verdict);

struct EquipmentMatch
{
    std::string source; // "현재 장비", "프리셋 1", ...
    Json item;          // a copy of the accepted item
};

struct EquipmentVerdict
{
    Verdict verdict = Verdict::Unknown;
    std::optional<EquipmentMatch> match; // only for Verdict::Match
};

// Row matcher (item, configuration): judges the conditions the configuration states. It is called
// with cfg itself and with configurations stating one condition group alone.
using RowMatcher = std::function<bool(const Json& item, const Json& cfg)>;

// Scans the current equipment, then presets 1 to 3 when include_presets: the first item that passes
// the name test and the matcher on complete data is the match; an item whose data is incomplete ends
// the scan with "unknown" unless one active condition group, complete on its own, rejects it.
// Errors of the matcher reach the caller.
EquipmentVerdict equipment_verdict(const Json& payload, bool include_presets, const Json& cfg,
                                   const RowMatcher& matches);

// equipment_verdict without the copy of the accepted item: `item` points into the payload, which
// must outlive the answer.
struct EquipmentFind
{
    Verdict verdict = Verdict::Unknown;
    std::string_view source;    // "현재 장비", "프리셋 1", ...; empty without a match
    const Json* item = nullptr; // only for Verdict::Match
};
EquipmentFind find_equipment_match(const Json& payload, bool include_presets, const Json& cfg,
                                   const RowMatcher& matches);

// ---------------------------------------------------------------- HEXA

// "character/hexamatrix": a core list whose rows name type and core and carry a strict level
// 0..30, one level per (type, name).
bool hexa_complete(const Json& payload);
// "character/hexamatrix-stat": the three stat-core lists, each row with strict levels 0..10 and a
// stat_grade equal to their sum, at most 20.
bool hexa_stat_complete(const Json& payload);

} // namespace kelvarn::core::search_payloads
