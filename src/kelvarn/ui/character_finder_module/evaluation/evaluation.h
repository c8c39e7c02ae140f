#pragma once
// The judging of one ranked candidate of a detailed character search: the payloads its active
// conditions need, fetched stage by stage (profile, stats, union, HEXA, equipment, combat power),
// each refetched once with every cache bypassed when it comes back incomplete, and for a match the
// result row. One EvaluationContext serves every worker thread of a search run.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {
class AdaptiveApiClient;
}

namespace kelvarn::ui::character_finder_module {

namespace evaluation_detail {
struct Evaluation;
struct Prepared;
} // namespace evaluation_detail

// The run's counts of payloads that needed the forced refetch, and of how those ended. They only grow.
struct DataDiagnostics
{
    std::int64_t refetches = 0;
    std::int64_t recovered = 0;
    std::int64_t unavailable = 0;
};

// The combat power audits of a payload set. The program binds the engine's; tests bind their own.
struct CombatAudits
{
    // (payload set, observation time, ammunition) -> CombatAuditReport; called with no time and a
    // null ammunition, which stand for the audit's defaults.
    std::function<Json(const Json& data, std::optional<std::string> fetched_at, const Json& ammunition)> audit_current;
    // (payload set, baseline report) -> list of PresetReport maps.
    std::function<Json(const Json& data, const Json& baseline)> audit_preset_combinations;
};

struct EvaluateOptions
{
    bool force_refresh = false;   // the first request of every fetch bypasses the response caches
    bool verify_identity = false; // the verification pass: the identity must still fit the search
    bool build_row = true;        // a match carries its result row
};

// Whether the configuration holds a condition only the basic payload answers: guild, creation
// year, recent access or liberation.
bool profile_conditions_active(const Json& cfg);

// The top-level members of Open API answers, by path, that no evaluation under `cfg` reads, for the
// search's client to leave undecoded: with presets switched off, the preset lists of the equipment
// answer (neither the equipment test nor the combat power stage looks at them then).
std::map<std::string, std::vector<std::string>, std::less<>> unread_answer_members(const Json& cfg);

// One search run's shared state. `evaluate` may run on many threads at once; nothing in it is
// caught, so Open API errors, the cancellation error and errors of malformed configuration values
// reach the caller.
class EvaluationContext
{
public:
    // `client` must outlive the context. `seed` carries the counters of a resumed search.
    EvaluationContext(Json cfg, core::equipment_engine::AdaptiveApiClient& client, CombatAudits audits = {},
                      DataDiagnostics seed = {});

    // A CandidateEvaluation: {"stage": ...} and the keys of its outcome; a new map each time.
    Json evaluate(const Json& cand, const std::string& ocid, const Json& params,
                  const EvaluateOptions& options = {}) const;

    // The counters as they stand, read under the lock.
    DataDiagnostics diagnostics() const;

    const Json cfg; // SearchConfig, read only during the run
    core::equipment_engine::AdaptiveApiClient& client;
    const CombatAudits audits;
    const bool needs_basic_filter;

    // Guards data_diagnostics; held only for one update or read, never across a request.
    mutable std::mutex data_diagnostic_lock;
    mutable DataDiagnostics data_diagnostics;

private:
    friend struct evaluation_detail::Evaluation;
    // What every evaluation of the run would otherwise derive from cfg again.
    std::shared_ptr<const evaluation_detail::Prepared> prepared_;
};

// ---------------------------------------------------------------- stats

// stat_name -> stat_value of "final_stat", both cleaned; a repeated name keeps its first place and
// its last value. Rows must be maps.
Json _stat_map(const Json& data);
// The value of the first name that is exactly a key; else of the first key, in map order, equal to
// one of the names by _norm; else "".
std::string _find_stat(const Json& stats, std::span<const std::string_view> names);
inline std::string _find_stat(const Json& stats, std::initializer_list<std::string_view> names)
{
    return _find_stat(stats, std::span<const std::string_view>(names.begin(), names.size()));
}

// ---------------------------------------------------------------- combat power

// The payload-set keys that a combat audit reads, in fetch order; "character/skill:0" is the skill
// endpoint asked with that grade.
extern const std::vector<std::string_view> COMBAT_ENDPOINTS;

// False for a null value whatever the bounds; otherwise inside the inclusive "combat_min"/"combat_max".
bool _combat_in_range(const Json& value, const Json& cfg);
// "프리셋 1" to "프리셋 3" (blanks between allowed) -> 1 to 3.
std::optional<int> _preset_number(const Json& source);
// A CombatChoice {"value", "basis", "source"} with no issue, or null with the Korean issue text.
// Audits once, and lists the preset combinations at most once; fetches nothing.
std::pair<Json, std::optional<std::string>>
_preset_combat_choice(const Json& data, const Json& cfg, const std::string& matched_source, const CombatAudits& audits);

} // namespace kelvarn::ui::character_finder_module
