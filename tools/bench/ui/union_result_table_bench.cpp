// The union result table on the GUI thread: one row with a portrait and five union cards, and a
// whole re-sort's worth of rows (clear, then 500 rows).

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/qt_app.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
using kelvarn::Json;

// A result with a representative portrait and five further matched characters. The portrait address
// answers nowhere, so each row asks the loader once and never waits on the network.
Json sample(int i)
{
    Json r = Json::object();
    r["candidate"] =
        Json::object({{"name", "본캐" + std::to_string(i)}, {"level", 285}, {"class", "비숍"}, {"world", "스카니아"}});
    r["matched_chars"] = Json::array();
    for (int k = 0; k < 6; ++k)
        r["matched_chars"].push_back(
            Json::object({{"name", "유니온" + std::to_string(i) + "-" + std::to_string(k)},
                          {"search_level", 280 - k},
                          {"row", k + 1},
                          {"search_class", "히어로"},
                          {"search_world", "스카니아"},
                          {"image", "https://127.0.0.1:9/character/" + std::to_string(i) + ".png"}}));
    r["_display_time"] = "2025-03-09\n14:05";
    return r;
}

uu::ResultTable& table()
{
    static uu::ResultTable* t = [] {
        kelvarn::testing::ensure_qt_app();
        const auto root = std::filesystem::temp_directory_path() / "kelvarn-union-table-bench";
        std::filesystem::create_directories(root);
        kelvarn::paths::override_root(root);
        auto* made = new uu::ResultTable;
        made->resize(1200, 600);
        made->show();
        return made;
    }();
    return *t;
}

void BM_AddResultWithPortraitAndFiveCards(benchmark::State& state)
{
    uu::ResultTable& t = table();
    t.clear_results();
    const Json r = sample(1);
    int rows = 0;
    for (auto _ : state) {
        t.add_result(r, 0);
        if (++rows == 200) {
            state.PauseTiming();
            t.clear_results();
            QCoreApplication::processEvents();
            rows = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AddResultWithPortraitAndFiveCards)->Unit(benchmark::kMillisecond);

void BM_ClearThen500Rows(benchmark::State& state)
{
    uu::ResultTable& t = table();
    std::vector<Json> results;
    for (int i = 0; i < 500; ++i)
        results.push_back(sample(i));
    for (auto _ : state) {
        t.clear_results();
        for (int i = 0; i < 500; ++i)
            t.add_result(results[std::size_t(i)], i + 1);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearThen500Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
