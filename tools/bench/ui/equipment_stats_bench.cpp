// GUI-thread cost of the statistics view: one refresh of each tab over 20,000 counted characters
// (target under 50 ms), and add_result, which only counts and asks for a pass.

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include "../bench_gui.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace esu = kelvarn::ui::equipment_stats_ui;
namespace jc = kelvarn::core::job_catalog;
using kelvarn::Json;

namespace bench = kelvarn::bench;

namespace {

// The generator has a fixed seed and its raw output is reduced with a modulus, so repeated calls
// give the same rows and runs stay comparable.
std::vector<std::shared_ptr<const Json>> make_rows(int count)
{
    static const char* worlds[] = {"스카니아", "베라",      "루나",      "엘리시움",  "크로아", "오로라",   "레드",
                                   "이노시스", "유니온",    "제니스",    "아케인",    "노바",   "챌린저스", "에오스",
                                   "핼리오스", "챌린저스2", "챌린저스3", "챌린저스4", "리부트", "버닝"};
    const auto& jobs = jc::JOB_ORDER();
    std::mt19937 random(11);
    std::vector<std::shared_ptr<const Json>> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        Json row = Json::object();
        row["닉네임"] = "캐릭터" + std::to_string(i);
        // The modulus must equal the length of the world list, which is 20.
        row["월드"] = worlds[random() % 20];
        // About one row in 50, some 400 of 20,000, gets a null level. Otherwise a second draw
        // gives 200 to 300: a draw of 250 leaves 48, hence level 248.
        row["레벨"] = random() % 50 ? Json(200 + int(random() % 101)) : Json();
        row["직업"] = jobs[random() % jobs.size()];
        rows.push_back(std::make_shared<const Json>(std::move(row)));
    }
    return rows;
}

void refresh_tab(benchmark::State& state)
{
    bench::app();
    esu::EquipmentStatsWidget view(jc::JOB_GROUPS());
    // Rows go straight into the model, so the widget's add_result is not run 20,000 times during
    // the setup.
    for (const auto& row : make_rows(20000))
        view.model.add(row);
    view.set_scope(Json{{"date", "2025-01-31"}, {"min_level", 200}, {"max_level", 300}});
    // The tab is chosen ahead of the loop, which keeps the switch out of the timing.
    view.tabs->setCurrentIndex(int(state.range(0)));
    for (auto _ : state)
        view.refresh();
}
BENCHMARK(refresh_tab)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void add_result(benchmark::State& state)
{
    bench::app();
    esu::EquipmentStatsWidget view(jc::JOB_GROUPS());
    const auto rows = make_rows(20000);
    std::size_t i = 0;
    for (auto _ : state) {
        view.add_result(rows[i++ % rows.size()]);
        // After index 19,999 i is 20,000 and the model is emptied, so the next round counts the
        // same characters as new ones.
        if (i % rows.size() == 0) {
            state.PauseTiming();
            view.model.clear();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(add_result)->Unit(benchmark::kMicrosecond);

} // namespace
