// GUI-thread time of the combat audit and evidence dialogs. Targets: set_report of a report with 26
// preset re-runs, 3 ammunition re-runs and a 200-row ledger under 16 ms; a preset choice under
// 10 ms; a filter keystroke over 200 rows under 5 ms; the evidence dialog with 48 job rows built
// under 30 ms. The dialogs are shown offscreen so that row heights are really measured; widths that
// change afterwards are measured again by the row-height timer, outside these calls.

// The fixtures first: they name a variable `slots`, which Qt's headers make a keyword.
#include "core/combat_rerun_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "core/catalog_test_support.h"
#include "../bench_gui.h"
#include "kelvarn/core/combat_validation.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/combat_evidence.h"

namespace bench = kelvarn::bench;

namespace {

using kelvarn::Json;
namespace audit = kelvarn::test::audit;
namespace ca = kelvarn::ui::combat_audit;

// The hero's audit with its ledger grown to 200 rows of two values each.
Json big_report(int ammunition_attack)
{
    Json report = audit::audited(audit::fixture_h());
    Json& ledger = report["ledger"];
    for (int i = int(ledger.size()); i < 200; ++i)
        ledger.push_back({{"source", "장비 · 검증용 장비 " + std::to_string(i)},
                          {"values", {{"STR", std::to_string(i % 17)}, {i % 3 ? "atk" : "HP", "12"}}}});
    report["ammunition_attack"] = ammunition_attack;
    report["ammunition_name"] = "티타늄 화살";
    return report;
}

// 26 preset re-runs: every combination of three presets of three kinds but the base's own.
Json preset_reports(const Json& base)
{
    Json list = Json::array();
    for (int gear = 1; gear <= 3; ++gear)
        for (int hyper = 1; hyper <= 3; ++hyper)
            for (int ability = 1; ability <= 3; ++ability) {
                Json entry = base;
                entry["active_presets"] = {{"장비", gear}, {"하이퍼", hyper}, {"어빌리티", ability}, {"유니온", 1}};
                if (entry["active_presets"] == base["active_presets"])
                    continue;
                // Another combination changes the totals and the rows of its presets' sources.
                const int shift = gear * 100 + hyper * 10 + ability;
                entry["inputs"]["STR"] = std::to_string(1000 + shift);
                for (int row = 20; row < 30; ++row)
                    entry["ledger"][row]["values"] = {{"STR", std::to_string(shift + row)}};
                entry["current_api_combat_power"] = base["api_combat_power"];
                entry["status"] = "preview";
                list.push_back(std::move(entry));
            }
    return list;
}

std::shared_ptr<const Json> delivered()
{
    Json base = big_report(9);
    base["active_presets"] = {{"장비", 1}, {"하이퍼", 1}, {"어빌리티", 1}, {"유니온", 1}};
    Json reruns = Json::array();
    for (int attack : {9, 5, 0}) {
        Json run = big_report(attack);
        run["active_presets"] = base["active_presets"];
        run["preset_reports"] = preset_reports(run);
        reruns.push_back(std::move(run));
    }
    base["preset_reports"] = preset_reports(base);
    base["ammunition_reports"] = std::move(reruns);
    return std::make_shared<const Json>(std::move(base));
}

struct Shown
{
    Shown()
    {
        bench::app();
        dialog = std::make_unique<ca::CombatAuditDialog>(QStringLiteral("벤치"));
        dialog->show();
        QApplication::processEvents();
    }
    std::unique_ptr<ca::CombatAuditDialog> dialog;
};

template <typename Step> void measure(benchmark::State& state, Step&& step)
{
    double worst = 0;
    for (auto _ : state) {
        const double start = bench::thread_ms();
        step();
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        QApplication::processEvents();
    }
    state.counters["worst_ms"] = worst;
}

// Each time into a new dialog, so every row is built and measured.
void BM_SetReport(benchmark::State& state)
{
    const auto report = delivered();
    double worst = 0;
    int rows = 0;
    for (auto _ : state) {
        Shown shown;
        const double start = bench::thread_ms();
        shown.dialog->set_report(report);
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        rows = shown.dialog->table->rowCount();
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["rows"] = rows;
}

void BM_PresetChoice(benchmark::State& state)
{
    Shown shown;
    shown.dialog->set_report(delivered());
    QComboBox* gear = shown.dialog->preset_selectors.at(QStringLiteral("장비"));
    int next = 0;
    measure(state, [&] { gear->setCurrentIndex(++next % gear->count()); });
}

void BM_FilterKeystroke(benchmark::State& state)
{
    Shown shown;
    shown.dialog->show_other->setChecked(true);
    shown.dialog->set_report(delivered());
    const QString texts[] = {QStringLiteral("장"), QStringLiteral("장비 · 검"), QStringLiteral("str 1"), QString()};
    int next = 0;
    measure(state, [&] { shown.dialog->filter->setText(texts[next++ % 4]); });
    state.counters["rows"] = shown.dialog->table->rowCount();
}

void BM_EvidenceDialog48Jobs(benchmark::State& state)
{
    bench::app();
    kelvarn::test::TempDir root;
    Json jobs = Json::object();
    for (int i = 0; i < 48; ++i)
        jobs["직업 " + std::to_string(i)] = {{"count", 20 + i},
                                             {"matched", 18},
                                             {"mismatch", 1},
                                             {"unavailable", 1},
                                             {"min_error_percent", "-0.0125"},
                                             {"max_error_percent", "0.003"},
                                             {"observed_from", "2026-09-01T15:30:00Z"},
                                             {"observed_to", "2026-09-20T00:00:00Z"},
                                             {"source_warning_count", 2},
                                             {"preset_search", i % 5 ? "included" : "excluded"},
                                             {"unavailable_reasons", {{"장비 정보 없음", 1}}}};
    kelvarn::test::write_file(root.path() / "data" / "combat_validation_evidence.json",
                              Json{{"schema", "kelvarn-combat-evidence-v1"}, {"jobs", jobs}}.dump());
    const auto previous = kelvarn::paths::ROOT_DIR();
    kelvarn::paths::override_root(root.path());
    kelvarn::core::combat_validation::_reset_evidence();
    kelvarn::core::combat_validation::evidence(); // read once per process, as in the program
    measure(state, [&] {
        kelvarn::ui::combat_evidence::CombatEvidenceDialog dialog(nullptr, QStringLiteral("직업 7"));
        dialog.show();
        benchmark::DoNotOptimize(dialog.table->rowCount());
    });
    kelvarn::core::combat_validation::_reset_evidence();
    kelvarn::paths::override_root(previous);
}

} // namespace

BENCHMARK(BM_SetReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PresetChoice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_FilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_EvidenceDialog48Jobs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
