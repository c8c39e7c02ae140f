#pragma once
// The outfit matching engine. Its text rules come first: every outfit item name, wanted-names text and
// payload value is read through them. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"

namespace kelvarn::core::coordi_engine {

// Any value as trimmed text: "" for null, false, 0, "", [] and {}; an integer in decimal digits.
std::string clean_text(const Json& v);

// The names of a wanted-names text: split at runs of ",", ";", line feeds and carriage returns, each
// segment trimmed, empty segments dropped. Blanks do not separate, and a repeated name stays repeated.
std::vector<std::string> parse_query_items(const Json& text);

// The comparison form of a name: NFKC, every "[공용]" tag removed (white space allowed inside the
// brackets), white-space runs as one blank, trimmed, full case folding.
std::string normalize_name(const Json& v);
// The same for a value that is already text.
std::string normalize_name_text(std::string_view text);

// --- Item records and configurations ---
//
// An item record is a Json map: "name", "part", "slot", "icon", "kind" ("cash" or "beauty"), for a
// beauty record "beauty_kind", then "source", "look_group", "aliases" and "freestyle". A configuration
// is one look: "label", "base_label", "group", "preset", "items", "is_current". Missing payloads, keys
// and nulls count as empty; nothing here keeps state.

struct ConfigurationRow
{
    std::string_view label;
    std::string_view key;
    std::string_view group; // "primary" or "additional"
    int preset;             // 0 for a base look
};
// The eight looks a character can put on, in the order they are listed.
extern const std::array<ConfigurationRow, 8> CONFIGURATION_TABLE;

// The cash records of payload items; nameless items are dropped. A null raw list is empty.
Json _make_cash_items(const Json& raw, std::string_view source_label, std::string_view look_group);
// One hair ("hair"), face ("face") or skin (any other kind) record from a beauty object or a plain
// name; null when it has no name.
Json _beauty_record(const Json& obj, std::string_view kind, bool additional = false);
// The hair, face and skin records present for the primary or the additional look.
Json choose_beauty_items(const Json& beauty_json, bool additional = false);
// The 0 to 8 configurations of a character. Lets the world-share errors of base_cash_items through,
// and throws DataError for a payload list whose elements are not maps.
Json build_outfit_configurations(const Json& cash_json, const Json& beauty_json, std::string_view job = {});
// The cash records of the look the character wears now, sourced "현재 적용".
Json choose_current_cash_items(const Json& cash_json, std::string_view job = {});

// --- Record matching ---

inline constexpr std::string_view UNSUPPORTED_MATCH_MODE = "지원하지 않는 검색 방식입니다.";

// Whether a wanted name occurs, ignoring case, width, spacing and the "[공용]" tag, in one of the
// record's aliases (its name only when it has none).
bool _record_matches_name(const Json& rec, std::string_view wanted_name);

// One record per wanted name, in the order of the names, pointing into the given list.
struct OutfitMatch
{
    bool matched = false;
    std::vector<const Json*> records;
};
// Every wanted name on a record of its own ("contains"); "exact" also needs every cash record named.
// An empty name list never matches; any other mode throws InputError(UNSUPPORTED_MATCH_MODE).
OutfitMatch match_outfit_records(const Json& items, const Json& wanted_names, std::string_view mode = "contains");
bool outfit_matches(const Json& items, const Json& wanted_names, std::string_view mode);
// The records of a "contains" match, else an empty list.
Json pick_display_items(const Json& items, const Json& wanted_names);
// "part:name" pieces joined with " · ", at most `limit` of them and then " · 외 N개"; "(코디 없음)".
std::string compact_outfit(const Json& items, std::int64_t limit = 8);

// --- Candidate scan ---

using ScanLogCallback = std::function<void(const std::string&)>;
using ScanProgressCallback = std::function<void(const std::string&, int, int)>;
using ScanResultCallback = std::function<void(const Json&)>;

// Reads every candidate's outfit of the configured day over a pool of "scan_workers" threads named
// "coordi_N", reporting each matching character as a result row. Every callback runs on the calling
// thread. Returns {"checked", "matched", "unconfirmed"}. Ends by an error for a stop, a refused or
// rejected key, an unsupported match mode or a failing callback; the pool has finished by then.
Json scan_candidates(equipment_engine::AdaptiveApiClient& client, const Json& candidates, const Json& cfg,
                     const ScanLogCallback& log_cb, const ScanProgressCallback& progress_cb,
                     const ScanResultCallback& result_cb);
// The same over a list held encoded; each candidate becomes its map only while its character is
// looked up.
Json scan_candidates(equipment_engine::AdaptiveApiClient& client, const equipment_engine::CandidateList& candidates,
                     const Json& cfg, const ScanLogCallback& log_cb, const ScanProgressCallback& progress_cb,
                     const ScanResultCallback& result_cb);

} // namespace kelvarn::core::coordi_engine
