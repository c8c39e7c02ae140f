/*
 * Adds a record to a Demon Avenger's report that says why no reference estimate is given.
 * attach_reference_estimate picks out the job, and reference_record gathers the reasons from the
 * report and from the evidence file, which is read once and shared under a mutex. Each path leaves
 * at least one blocker and an empty "variants".
 */
#include "kelvarn/core/da_estimate.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/py.h"
#include "kelvarn/paths.h"

namespace kelvarn::core::da_estimate {

namespace {

std::mutex evidence_mutex;
// Kept apart from the pointer so that a failed read, stored as null, is remembered too.
bool evidence_read = false;                  // guarded by evidence_mutex
std::shared_ptr<const Json> evidence_record; // likewise; null = unreadable

// -1, 0 or 1 as Python orders two numbers; no value when either is no number.
std::optional<int> compare(const Json& a, const Json& b)
{
    if (!a.is_number() || !b.is_number())
        return std::nullopt;
    // Signed integers are compared exactly; other pairs go through double, which is exact for
    // whole numbers up to 2^53.
    if (a.is_number_integer() && b.is_number_integer() && !a.is_number_unsigned() && !b.is_number_unsigned()) {
        const auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.get<double>(), y = b.get<double>();
    // Only NaN differs from itself, and it has no order.
    if (x != x || y != y)
        return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The first group with low <= combat power < high, or null.
Json cohort_of(const Json& groups, const Json& combat_power)
{
    for (const Json& group : groups) {
        const auto low = compare(json::member(group, "low"), combat_power);
        const auto high = compare(json::member(group, "high"), combat_power);
        // With groups 100 to 200 and 200 to 300, a power of 200 falls in the second: the upper end
        // is excluded. A bound that is not a number rules its group out.
        if (low && high && *low <= 0 && *high > 0)
            return group;
    }
    return nullptr;
}

bool has_samples(const Json& cohort)
{
    return cohort.is_object() && py::to_int(json::member(cohort, "count")).value_or(0) > 0;
}

Json reference_record(const Json& report)
{
    Json blockers = Json::array();
    if (py::truthy(json::member(report, "snapshot_changed")))
        blockers.push_back(SNAPSHOT_CHANGED_TEXT);
    const std::shared_ptr<const Json> file = evidence();
    if (!file)
        blockers.push_back(EVIDENCE_UNREADABLE_TEXT);
    // Returns before the file is used, since it may be null here.
    if (!blockers.empty())
        return Json{{"kind", KIND}, {"blockers", std::move(blockers)}, {"note", NOTE}, {"variants", Json::object()}};

    Json cohort = cohort_of(json::member(*file, "groups"), json::member(report, "api_combat_power"));
    // Without a formula no figure is computed, even for a sampled cohort.
    blockers.push_back(has_samples(cohort) ? NO_FORMULA_TEXT : NO_SAMPLES_TEXT);
    return Json{{"kind", KIND},
                {"blockers", std::move(blockers)},
                {"note", NOTE},
                {"evidence_date", json::member(*file, "date")},
                {"cohort", std::move(cohort)},
                {"overall", json::member(*file, "overall")},
                {"variants", Json::object()}};
}

} // namespace

std::shared_ptr<const Json> load_evidence(const std::filesystem::path& path)
{
    try {
        Json record = json::loads_strict(atomic_file::read_bytes(path));
        // This check lets cohort_of walk "groups" as a list.
        if (record.is_object() && json::member(record, "groups").is_array() &&
            json::member(record, "overall").is_object())
            return std::make_shared<const Json>(std::move(record));
    } catch (const std::exception&) {
    }
    return nullptr;
}

std::shared_ptr<const Json> evidence()
{
    std::lock_guard guard(evidence_mutex);
    if (!evidence_read) {
        // Read under the lock, so a second thread waits for the result instead of reading the file
        // again.
        evidence_record = load_evidence(paths::PACKAGE_DIR() / "core" / EVIDENCE_FILE);
        evidence_read = true;
    }
    return evidence_record;
}

void _reset_evidence()
{
    std::lock_guard guard(evidence_mutex);
    evidence_record.reset();
    evidence_read = false;
}

// `report` is taken by value, so the members added below go into the copy only.
Json attach_reference_estimate(const Json& /*data*/, Json report)
{
    const Json& job = json::member(report, "job");
    if (!job.is_string() || job.get_ref<const std::string&>() != DA_JOB)
        return report;
    report["da_reference"] = reference_record(report);
    report["status"] = "estimate_unavailable";
    return report;
}

} // namespace kelvarn::core::da_estimate
