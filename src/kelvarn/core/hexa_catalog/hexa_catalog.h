#pragma once
// The vocabulary of HEXA cores, the per-type core lists (HexaGroups) read from payloads and merged from
// several places, the exact-level check of a search, the skill icons of cores and the learned per-job
// core catalog file.

#include <array>
#include <concepts>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"

namespace kelvarn::core::hexa_catalog {

extern const std::array<std::string_view, 4> HEXA_TYPE_ORDER; // canonical types in display order
inline constexpr int HEXA_MAX_LEVEL = 30;
inline constexpr int HEXA_GROUP_SLOTS = 4; // least slots the picker shows per type
inline constexpr std::string_view OTHER_CORE_TYPE = "기타 코어";

// Written type -> canonical type, 12 rows.
extern const std::array<std::pair<std::string_view, std::string_view>, 12> _TYPE_ALIASES;

// A JSON object: core type -> array of entries {"name", "linked_skill"[, "icon", "icon_skill_name"]}.
// Keys keep the order in which the types first appeared; names are unique per type under case folding.
using HexaGroups = Json;

// The canonical core type of any value; a missing or blank type is "기타 코어". Never fails.
std::string normalize_hexa_type(const Json& value);

// The trimmed address when it is an https URL with a host, else "". Never fails.
std::string _icon_url(const Json& value);

// The cores of a "character/hexamatrix" payload (null or without cores: empty). Throws DataError when
// the payload is not a map or an element of its core list is not a map.
HexaGroups parse_hexa_groups(const Json& payload);

namespace detail {
HexaGroups merge(std::span<const Json* const> sources);
HexaGroups attach(const HexaGroups& groups, std::span<const Json* const> payloads);
} // namespace detail

// Merges sources earliest first: a source is a map of written type -> list of core names or entry maps
// (null, non-maps and unnamed items contribute nothing). The result shares nothing with the sources.
template <class... Sources>
requires(std::same_as<Sources, Json>&&...) HexaGroups merge_hexa_groups(const Sources&... sources)
{
    const std::array<const Json*, sizeof...(Sources)> list{&sources...};
    return detail::merge(list);
}

// One display group: the type and the list `groups` holds for it (not a copy).
struct GroupItem
{
    std::string type;
    const Json* entries;
};
// Non-empty groups: the canonical types in HEXA_TYPE_ORDER, then the other types by code point.
std::vector<GroupItem> ordered_group_items(const HexaGroups& groups);

// Whether the payload holds every wanted core at exactly its level, and the summary
// "name Lv.N / name Lv.N" (names as the conditions write them). No conditions: (true, "").
std::pair<bool, std::string> hexa_levels_match(const Json& payload, const Json& conditions);

// Comparison key of a skill or core name: NFKC, full case folding, white space removed.
std::string _skill_key(const Json& value);

// A new, normalised copy of `groups` whose cores carry the icon of their skill in the "character/skill"
// payloads (by name, else by linked skill id); within one call the earlier payload wins.
template <class... Payloads>
requires(std::same_as<Payloads, Json>&&...) HexaGroups
    attach_hexa_skill_icons(const HexaGroups& groups, const Payloads&... payloads)
{
    const std::array<const Json*, sizeof...(Payloads)> list{&payloads...};
    return detail::attach(groups, list);
}

// The learned HEXA cores of each job, on one JSON file. GUI thread only; no lock.
class HexaCoreCatalog
{
public:
    static constexpr int VERSION = 2;

    // Reads the file now; never fails because of it.
    explicit HexaCoreCatalog(std::filesystem::path path);

    // Re-reads the file: a missing file keeps `data`, an unreadable or non-JSON one (a BOM included)
    // empties it, JSON that is no object is ignored.
    Json& load();

    // The job's stored groups as a fresh HexaGroups; empty when the job has no entry. No trimming.
    HexaGroups get(std::string_view job) const;
    // When the job's entry was written; no value for a missing or unreadable stamp.
    std::optional<clock::UtcTime> updated_at(std::string_view job) const;
    // Current version and at most max_age_hours old (a future stamp is fresh).
    bool is_fresh(std::string_view job, double max_age_hours = 24.0) const;
    // Merges `groups` after the stored ones, stamps the entry and writes the file; a blank job is
    // ignored. Throws FileError after `data` has already changed.
    void update(std::string_view job, const Json& groups, std::string_view source = "api");
    // Writes `data` atomically (indent 2, fsync, rename). Throws FileError.
    void _save();

    std::filesystem::path path;
    // The whole file in memory, authoritative; saved searches add cores to it in place.
    Json data;
};

} // namespace kelvarn::core::hexa_catalog
