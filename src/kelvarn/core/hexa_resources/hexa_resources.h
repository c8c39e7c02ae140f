#pragma once
// Sol Erda and fragments spent on a character's HEXA cores (priced with the shipped cost tables) and,
// estimated, on its HEXA stat cores; the range checks of the finder's resource and star-force conditions.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::hexa_resources {

// --- HEXA core totals ---

// The cost tables of "hexa_costs.json": "families" as read, and the name key of every "name_families"
// entry -> its family id (the later of two equal keys wins).
struct CostData
{
    Json families;
    std::unordered_map<std::string, Json> names;
};

// Loads DATA_DIR/"hexa_costs.json" on the first call that succeeds and returns the same data afterwards.
// Throws FileError (missing, unreadable) or DataError (not JSON, no "families" or "name_families"
// object); nothing of a failed load is kept.
std::shared_ptr<const CostData> _cost_data();
// Forgets the loaded tables so the next call reads the file again (tests).
void _reset_cost_data();

// Appends `reason` to `issues` (when given) and returns null.
Json unavailable(std::string_view reason, std::vector<std::string>* issues);

// HexaResourceTotals {"erda", "energy", "fragments", "basis"[, "fragment_min", "fragment_max", "stat"]}
// of a "character/hexamatrix" payload, or null with exactly one Korean reason appended to `issues`.
// `stat_payload` (a "character/hexamatrix-stat" object, or null) adds the HEXA stat estimate.
// A missing or damaged cost file is no character's fault: its FileError or DataError reaches the caller.
Json hexa_resources(const Json& payload, bool include_janus = true, const Json& stat_payload = nullptr,
                    std::vector<std::string>* issues = nullptr);

// --- range checks ---

// Inclusive; no bounds: true whatever `actual` is; a bound and a null actual: false.
// Throws DataError for values that are not numbers.
bool range_matches(const Json& actual, const Json& low = nullptr, const Json& high = nullptr);
// An exact "total_starforce" and the bounds "total_starforce_min"/"_max" must all hold.
bool total_starforce_matches(const Json& actual, const Json& cfg);
// totals["energy"] when "hexa_resource_unit" is "energy", else totals["erda"].
Json hexa_resource_value(const Json& totals, const Json& cfg);

enum class Verdict
{
    match,
    mismatch,
    possible, // the estimated fragment range overlaps the wanted one without lying inside it
};
// "match", "mismatch", "possible".
std::string_view verdict_text(Verdict verdict);
// `totals` is a HexaResourceTotals map or null.
Verdict hexa_resource_verdict(const Json& totals, const Json& cfg);
// False only for a mismatch.
bool hexa_resource_matches(const Json& totals, const Json& cfg);

// --- HEXA stat estimate ---

// Chance that an attempt raises the main stat, and its fragment cost, by the main level 0..10.
extern const std::array<double, 11> _STAT_PROB;
extern const std::array<int, 11> _STAT_COST;
// Opening cost (Sol Erda, fragments) of stat core slots 0, 1, 2.
extern const std::array<std::pair<int, int>, 3> _STAT_ACTIVATION;

struct PathRecord
{
    double probability;   // chance that the attempts from (0, 0, 0) pass through the state
    double weighted;      // sum of chance x fragment cost over the sequences reaching it
    std::int64_t minimum; // cheapest fragment cost of a possible sequence
    std::int64_t maximum; // dearest
};

// Levels 0..10 each (else std::out_of_range). Memoised for the life of the process, thread-safe.
PathRecord _stat_paths(int main, int sub1, int sub2);
// Chance that one attempt at `state` raises `axis` (0 main, 1 and 2 the additional stats).
double _stat_transition(const std::array<int, 3>& state, int axis);

// HexaStatEstimate {"erda", "fragments", "fragment_min", "fragment_max", "cores", "estimated": true} of a
// "character/hexamatrix-stat" payload, or null when the payload cannot be estimated.
Json hexa_stat_resources(const Json& payload);

} // namespace kelvarn::core::hexa_resources
