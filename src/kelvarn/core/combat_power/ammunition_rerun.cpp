// The ammunition re-runs: the audit once per ammunition choice of the job, each with the preset
// combinations under that choice.

#include "kelvarn/core/combat_power/combat_power.h"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "kelvarn/core/combat_power/audit_internal.h"
#include "kelvarn/core/combat_power/payload_reading.h"
#include "kelvarn/core/combat_power/preset_rerun_internal.h"

namespace kelvarn::core::combat_power {

Json audit_ammunition_choices(const Json& data, const Json& baseline)
{
    rerun::baseline_map(baseline);
    const Json& job = reading::field(baseline, "job");
    const std::span<const int>* choices =
        job.is_string() ? AMMUNITION_OPTIONS.find(job.get_ref<const std::string&>()) : nullptr;
    if (choices == nullptr)
        return Json::array();
    const Ammunition* fallback = AMMUNITION.find(job.get_ref<const std::string&>());
    const std::optional<std::string> stamp = rerun::observation_time(baseline);
    const auto changed = baseline.find("snapshot_changed");
    const Json snapshot_changed = changed == baseline.end() ? Json(false) : *changed;

    const PayloadView view(data);
    Json reports = Json::array();
    for (const int attack : *choices) {
        // The default choice is audited exactly as the plain audit does it: no attack selected.
        const bool default_choice = fallback != nullptr && fallback->attack == attack;
        Json report = audit_current(view, stamp, default_choice ? Json() : Json(attack));
        rerun::set_key(report, "snapshot_changed", snapshot_changed);
        Json presets = audit_preset_combinations(data, report);
        rerun::set_key(report, "preset_reports", std::move(presets));
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace kelvarn::core::combat_power
