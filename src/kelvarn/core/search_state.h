#pragma once
// Whether a stored detailed-search checkpoint belongs to the current search: the compatible program
// versions, the search fingerprint, the record's shape test, the matching and the rebuilding of a
// stored configuration for a new run. Pure functions over read-only constants; any thread may call them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::search_state {

// The versions whose records a build of `app_version` accepts: the version itself, then the older
// versions of its line ("2." builds: 2.0.10, 2.0.9, 2.0.8; others: 1.0.11, 1.0.10, 1.0.9, 1.0.5).
std::vector<std::string> compatible_versions(std::string_view app_version);
// compatible_versions(APP_VERSION), made once.
const std::vector<std::string>& COMPATIBLE_VERSIONS();

// The speed keys: they follow the user's speed mode, not what is searched for.
inline constexpr std::array<std::string_view, 5> RUNTIME_KEYS = {"base_interval", "service_high_speed", "rank_workers",
                                                                 "scan_workers", "max_inflight"};
// Keys that describe one run rather than the search; no fingerprint holds them.
inline constexpr std::array<std::string_view, 4> PER_RUN_KEYS = {"api_key", "retry_failed", "resume_previous",
                                                                 "_ranking_coverage"};

struct FingerprintOptions
{
    bool legacy = false;                               // keep the speed keys (older checkpoints)
    std::optional<std::string> version = std::nullopt; // APP_VERSION when not given
};

// SHA-256 (64 lowercase hex digits) of the sorted-key JSON text of {"config": effective cfg,
// "version": version}. Throws DataError when cfg is no map; errors of has_equipment_conditions pass.
std::string detailed_fingerprint(const Json& cfg, const FingerprintOptions& options = {});

// The ten shape tests of a checkpoint record, in order; false at the first that fails. Never throws.
bool valid_detailed_record(const Json& value, const std::optional<std::string>& fingerprint = std::nullopt);

// True when the record is well formed, of a compatible version, describes the same search as cfg and
// carries the fingerprint of its own stored configuration under its own version (either form).
bool matches_checkpoint(const Json& record, const Json& cfg);

// A new top-level copy of saved with the current speed entries and the user's own API key.
// Throws DataError when saved is no map.
Json resume_config(const Json& saved);

} // namespace kelvarn::core::search_state
