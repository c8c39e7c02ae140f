// audit_current on a full synthetic payload set (24 items, sets, title, union placement, raiders,
// artifact and champions, hyper stats, abilities, symbols, HEXA stat cores, cash items, other stats,
// pets and 150 skills): one audit under 1 ms median, and 8 threads at least 6x one thread's rate,
// since concurrent audits share only constant tables.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "core/combat_audit_fixtures.h"
#include "kelvarn/core/combat_power/audit_internal.h"
#include "kelvarn/core/combat_power/combat_power.h"

namespace cp = kelvarn::core::combat_power;
using kelvarn::Json;

namespace {

const Json& full_set()
{
    static const Json data = kelvarn::test::audit::full_payload_set();
    return data;
}

const std::string kStamp = "2026-10-01T03:00:00+00:00";

void BM_AuditCurrent(benchmark::State& state)
{
    const Json& data = full_set();
    for (auto _ : state) {
        Json report = cp::audit_current(data, kStamp);
        benchmark::DoNotOptimize(report);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuditCurrent)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The same audit with one payload laid over the set, as the preset re-runs call it.
void BM_AuditCurrentOverlay(benchmark::State& state)
{
    const Json& data = full_set();
    Json hyper = data["character/hyper-stat"];
    hyper["use_preset_no"] = "2";
    const cp::PayloadView view =
        cp::PayloadView(data).with("character/hyper-stat", std::make_shared<const Json>(std::move(hyper)));
    for (auto _ : state) {
        Json report = cp::audit_current(view, kStamp);
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_AuditCurrentOverlay)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// items_per_second is the rate of all threads together: compare the 8-thread rate with the 1-thread one.
void BM_AuditCurrentThreads(benchmark::State& state)
{
    const Json& data = full_set();
    for (auto _ : state) {
        Json report = cp::audit_current(data, kStamp);
        benchmark::DoNotOptimize(report);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuditCurrentThreads)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(8)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 50 option lines through the shared parser, on 1 and 8 threads: the audit parses a few hundred
// lines, so a lock in the parser caps the audit's scaling.
void BM_AuditOptionLinesThreads(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            cp::ValueMap values = cp::parse_options(std::string_view("STR : +12%"));
            benchmark::DoNotOptimize(values);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuditOptionLinesThreads)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(8)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first N stages of one audit (1 inputs, 2 equipment, 3 character-wide sources, 4 other
// sources, 5 job formula, 6 report): the differences between N and N - 1 show each stage's cost.
void BM_AuditStages(benchmark::State& state)
{
    const cp::PayloadView data(full_set());
    const auto stages = state.range(0);
    for (auto _ : state) {
        cp::AuditState audit = cp::audit_inputs(data, kStamp);
        if (stages >= 2)
            cp::audit_equipment(audit);
        if (stages >= 3)
            cp::audit_character_sources(audit);
        if (stages >= 4)
            cp::audit_other_sources(audit);
        if (stages >= 5)
            cp::audit_job_formula(audit);
        if (stages >= 6) {
            Json report = cp::audit_report(audit);
            benchmark::DoNotOptimize(report);
        }
        benchmark::DoNotOptimize(audit);
    }
}
BENCHMARK(BM_AuditStages)->Unit(benchmark::kMicrosecond)->DenseRange(1, 6)->Repetitions(5)->ReportAggregatesOnly(true);

// The Xenon fixture with a pre-patch symbol: the dating and legacy route on a small set.
void BM_AuditCurrentXenonSmall(benchmark::State& state)
{
    Json data = kelvarn::test::audit::fixture_x();
    data["character/symbol-equipment"] = {{"symbol", Json::array({kelvarn::test::audit::pre_patch_arcane_symbol()})}};
    for (auto _ : state) {
        Json report = cp::audit_current(data, kStamp);
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_AuditCurrentXenonSmall)->Unit(benchmark::kMicrosecond);

} // namespace
