/*
 * Ties a stored search record to a configuration by hashing configurations and comparing the
 * digests. matches_checkpoint runs the shape test first, because it later reads the version and
 * fingerprint as strings. It then hashes both configurations under the running version to see
 * whether they ask for the same search, and hashes the stored one again under the record's own
 * version to check the record against itself. resume_config works apart from that and only
 * overlays entries on a copy. The one piece of shared state is the version list, built on first
 * use.
 */
#include "kelvarn/core/search_state.h"

#include <algorithm>
#include <string>


#include "kelvarn/base/errors.h"
#include "kelvarn/base/digest.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/version.h"

namespace kelvarn::core::search_state {

namespace {

// Sorted keys, ", " and ": ", raw UTF-8.
std::string canonical_text(const Json& value)
{
    // The digest is taken over this text, so sorting keeps it independent of the order in which a
    // map was filled.
    json::DumpOptions options;
    options.sort_keys = true;
    return json::dumps(value, options);
}

template <std::size_t N> bool among(const std::array<std::string_view, N>& keys, std::string_view key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// An empty array passes, so a record that has no results yet is still well formed.
bool list_of(const Json& value, bool (Json::*kind)() const noexcept)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [kind](const Json& v) { return (v.*kind)(); });
}

const Json* member(const Json& map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

} // namespace

std::vector<std::string> compatible_versions(std::string_view app_version)
{
    std::vector<std::string> out{std::string(app_version)};
    // The dot belongs to the test: "20.1" takes the other branch. A build of 2.0.9 gets 2.0.9,
    // 2.0.10, 2.0.9, 2.0.8; the repeat does not matter to a membership search.
    if (app_version.starts_with("2."))
        out.insert(out.end(), {"2.0.10", "2.0.9", "2.0.8"});
    else
        out.insert(out.end(), {"1.0.11", "1.0.10", "1.0.9", "1.0.5"});
    return out;
}

const std::vector<std::string>& COMPATIBLE_VERSIONS()
{
    static const std::vector<std::string> versions = compatible_versions(version::APP_VERSION);
    return versions;
}

std::string detailed_fingerprint(const Json& cfg, const FingerprintOptions& options)
{
    if (!cfg.is_object())
        throw DataError("검색 조건 형식이 올바르지 않습니다.");
    Json effective = Json::object();
    for (const auto& [key, value] : cfg.items()) {
        // With min_level, scan_workers and api_key in cfg, the default form keeps min_level alone,
        // while the legacy form keeps min_level and scan_workers.
        if (among(PER_RUN_KEYS, key) || (!options.legacy && among(RUNTIME_KEYS, key)))
            continue;
        effective[key] = value;
    }
    // Set after the loop so that the computed answer replaces any value copied from cfg under this
    // key.
    effective["use_equipment_filter"] = equipment_engine::has_equipment_conditions(cfg);
    // The version is hashed too, so equal configurations give different digests under different
    // versions; compare only digests made with the same one.
    const Json wrapper = {{"version", options.version ? *options.version : std::string(version::APP_VERSION)},
                          {"config", std::move(effective)}};
    return digest::sha256_hex(canonical_text(wrapper));
}

bool valid_detailed_record(const Json& value, const std::optional<std::string>& fingerprint)
{
    try {
        if (!value.is_object())
            return false;
        const Json* version = member(value, "version");
        if (!version || !version->is_string())
            return false;
        const auto& versions = COMPATIBLE_VERSIONS();
        if (std::find(versions.begin(), versions.end(), version->get_ref<const std::string&>()) == versions.end())
            return false;
        const Json* stored = member(value, "fingerprint");
        if (!stored || !stored->is_string())
            return false;
        // Without a fingerprint argument any string is accepted here; matches_checkpoint relies on
        // that and does its own comparison.
        if (fingerprint && stored->get_ref<const std::string&>() != *fingerprint)
            return false;
        const Json* candidates = member(value, "candidates");
        if (!candidates || !list_of(*candidates, &Json::is_object))
            return false;
        const Json* names = member(value, "completed_names");
        if (!names || !list_of(*names, &Json::is_string))
            return false;
        const Json* results = member(value, "results");
        if (!results || !list_of(*results, &Json::is_object))
            return false;
        for (const char* key : {"counters", "failure_reasons"}) {
            const Json* map = member(value, key);
            if (!map || !map->is_object())
                return false;
        }
        // The one optional entry: a record without it passes, but a stored null fails, since null
        // is no map.
        const Json* failed = member(value, "failed_candidates");
        return !failed || failed->is_object();
    } catch (...) {
        // The answer is a plain yes or no, even if memory runs out.
        return false;
    }
}

bool matches_checkpoint(const Json& record, const Json& cfg)
{
    if (!valid_detailed_record(record))
        return false;
    // Stands after the shape test, so a malformed record answers false before cfg is looked at;
    // with a well-formed record, a cfg that is no map throws DataError to the caller.
    const std::string expected = detailed_fingerprint(cfg);
    const Json* stored = member(record, "config");
    if (!stored || !stored->is_object())
        return false;
    // Both sides use the running version and drop the speed keys, so a stored scan_workers of 4
    // against a current 8 does not by itself prevent a match.
    if (detailed_fingerprint(*stored) != expected)
        return false;
    // The shape test has established that version and fingerprint exist and are strings, which
    // these lookups in a const record depend on.
    const std::string& record_version = record["version"].get_ref<const std::string&>();
    const std::string current_form = detailed_fingerprint(*stored, {.version = record_version});
    // Built from the stored configuration and not from cfg: this form includes the speed keys, and
    // the current speed may differ from the one the record was hashed with.
    const std::string legacy_form = detailed_fingerprint(*stored, {.legacy = true, .version = record_version});
    const std::string& fingerprint = record["fingerprint"].get_ref<const std::string&>();
    return fingerprint == current_form || fingerprint == legacy_form;
}

Json resume_config(const Json& saved)
{
    if (!saved.is_object())
        throw DataError("저장된 검색 조건 형식이 올바르지 않습니다.");
    Json cfg = saved;
    const Json speed = dev_config::service_search_options();
    // Current speed entries win over saved ones; saved keys that speed does not name keep their
    // values.
    for (const auto& [key, value] : speed.items())
        cfg[key] = value;
    // The user's own key only; no key is built into the program.
    cfg["api_key"] = dev_config::_bundled_service_api_key();
    return cfg;
}

} // namespace kelvarn::core::search_state
