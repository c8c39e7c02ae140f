// The preset and ammunition re-runs on the full synthetic payload set with all nine presets present
// and computable (titles and androids for every equipment preset, the API value matching):
// audit_preset_combinations (26 audits) under 40 ms, audit_ammunition_choices of a bow job under
// 120 ms. The copy benchmarks show how much of that is copying: the deep copy of the whole set that
// each overlaid audit still makes, and the swapped payloads a call builds.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "core/combat_audit_fixtures.h"
#include "kelvarn/core/combat_power/audit_internal.h"
#include "kelvarn/core/combat_power/combat_power.h"

namespace cp = kelvarn::core::combat_power;
using kelvarn::Json;

namespace {

const std::string kStamp = "2026-10-01T03:00:00+00:00";

// The full set wearing equipment 1, hyper 1 and ability 1, with a title and an android for each
// equipment preset, and the API combat power its audit computes.
Json nine_preset_set()
{
    Json data = kelvarn::test::audit::full_payload_set();
    Json& equipment = data["character/item-equipment"];
    equipment["title_preset2"] = {{"title_name", ""}, {"disable_flag", "false"}};
    equipment["title_preset3"] = {{"disable_flag", "true"}};
    Json& android = data[std::string(cp::ANDROID_ENDPOINT)];
    for (int p = 1; p <= 3; ++p)
        android["android_preset_" + std::to_string(p)] = {{"android_name", "전체 안드로이드"}};
    const Json report = cp::audit_current(data, kStamp);
    kelvarn::test::audit::set_combat_power(data, std::to_string(report["calculated_combat_power"].get<long long>()));
    return data;
}

const Json& full_set()
{
    static const Json data = nine_preset_set();
    return data;
}

const Json& baseline()
{
    static const Json report = cp::audit_current(full_set(), kStamp);
    return report;
}

// Counts the estimates that ran an audit, so a set that blocks them shows at once.
void count_previews(benchmark::State& state, const Json& reports)
{
    int previews = 0;
    for (const Json& report : reports)
        previews += report["status"] == "preview" ? 1 : 0;
    state.counters["reports"] = static_cast<double>(reports.size());
    state.counters["previews"] = previews;
}

void BM_PresetCombinations(benchmark::State& state)
{
    const Json& data = full_set();
    if (baseline()["status"] != "matched") {
        state.SkipWithError("the benchmark set does not match its API value");
        return;
    }
    Json reports;
    for (auto _ : state) {
        reports = cp::audit_preset_combinations(data, baseline());
        benchmark::DoNotOptimize(reports);
    }
    count_previews(state, reports);
}
BENCHMARK(BM_PresetCombinations)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// As the detail worker calls it: 3 choice audits; the default one matches, so its 26 presets are
// audited, while the presets of the two other choices (which cannot match) are blocked copies.
void BM_AmmunitionChoices(benchmark::State& state)
{
    const Json& data = full_set();
    Json reports;
    for (auto _ : state) {
        reports = cp::audit_ammunition_choices(data, baseline());
        benchmark::DoNotOptimize(reports);
    }
    int previews = 0;
    for (const Json& report : reports)
        for (const Json& preset : report["preset_reports"])
            previews += preset["status"] == "preview" ? 1 : 0;
    state.counters["choices"] = static_cast<double>(reports.size());
    state.counters["previews"] = previews;
}
BENCHMARK(BM_AmmunitionChoices)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The bound of 3 x 27 audits: every choice's report taken as matched, so all 78 presets are audited.
void BM_AmmunitionChoicesAllAudited(benchmark::State& state)
{
    const Json& data = full_set();
    int previews = 0;
    for (auto _ : state) {
        previews = 0;
        for (const int attack : *cp::AMMUNITION_OPTIONS.find("보우마스터")) {
            Json report = cp::audit_current(data, kStamp, attack == 9 ? Json() : Json(attack));
            report["status"] = "matched";
            Json presets = cp::audit_preset_combinations(data, report);
            for (const Json& preset : presets)
                previews += preset["status"] == "preview" ? 1 : 0;
            benchmark::DoNotOptimize(presets);
        }
    }
    state.counters["previews"] = previews;
}
BENCHMARK(BM_AmmunitionChoicesAllAudited)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One audit of the set as fetched, and one with the hyper-stat payload laid over it: the difference
// is what an overlay costs each estimate.
void BM_AuditPlain(benchmark::State& state)
{
    const Json& data = full_set();
    for (auto _ : state) {
        Json report = cp::audit_current(data, kStamp);
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_AuditPlain)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AuditOverlaid(benchmark::State& state)
{
    const Json& data = full_set();
    Json hyper = data["character/hyper-stat"];
    hyper["use_preset_no"] = 2;
    const cp::PayloadView view =
        cp::PayloadView(data).with("character/hyper-stat", std::make_shared<const Json>(std::move(hyper)));
    for (auto _ : state) {
        Json report = cp::audit_current(view, kStamp);
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_AuditOverlaid)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A deep copy of the whole set: what a re-run copying every payload per combination would pay, and
// what each overlaid audit pays now for every combined-set read of its dating stages.
void BM_WholeSetCopy(benchmark::State& state)
{
    const Json& data = full_set();
    for (auto _ : state) {
        Json copy = data;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_WholeSetCopy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The swapped payloads one call builds: two equipment, hyper-stat, ability and android copies each.
void BM_SwappedPayloadCopies(benchmark::State& state)
{
    const Json& data = full_set();
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            for (const char* key : {"character/item-equipment", "character/hyper-stat", "character/ability",
                                    "character/android-equipment"}) {
                Json copy = data[key];
                benchmark::DoNotOptimize(copy);
            }
        }
    }
}
BENCHMARK(BM_SwappedPayloadCopies)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A blocked estimate: the baseline copied without its walk.
void BM_BlockedCombinations(benchmark::State& state)
{
    const Json& data = full_set();
    Json mismatch = baseline();
    mismatch["status"] = "mismatch";
    Json reports;
    for (auto _ : state) {
        reports = cp::audit_preset_combinations(data, mismatch);
        benchmark::DoNotOptimize(reports);
    }
    count_previews(state, reports);
}
BENCHMARK(BM_BlockedCombinations)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
