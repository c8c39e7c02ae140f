// The outfit finder's results on the GUI thread: a burst of 1,000 result lines, measured per 50 lines
// (target under 16 ms), and the preview panel of a row with 12 items (target under 30 ms). Image
// downloads are not part of it: nothing answers on the image address.

#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"

namespace {

using kelvarn::Json;

// Milliseconds of CPU time used by the calling thread alone; time it spends blocked or scheduled
// out is not counted. The origin is arbitrary for a caller, so use the difference of two calls
// made on the same thread.
double thread_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Creates the application on the first call and hands out the same one afterwards. It has to run
// before any widget is built, since Qt widgets need a living QApplication.
QApplication& app()
{
    // A platform chosen from outside wins. The default has to be in the environment before the
    // constructor below, because Qt picks its platform plugin there.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to argc and the argv pointer for the application's whole life, so all
    // three are static and the name is a writable array.
    static int argc = 1;
    static char name[] = "coordi_results_bench";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

// Paired with CATEGORIES by index: a change in one array needs the same change in the other, and
// the loops over 12 items rely on both lengths.
const char* const PARTS[] = {"모자", "상의",   "하의", "신발", "장갑",     "망토",
                             "무기", "귀고리", "반지", "반지", "얼굴장식", "눈장식"};
const int CATEGORIES[] = {100, 104, 106, 107, 108, 110, 170, 103, 111, 111, 101, 102};

// Gives the bench its own root folder, catalog and service settings. The root is overridden and
// the catalog file written before the resets, and the catalog is asked for last, so its loading
// falls outside the timed sections.
void install()
{
    // mkdtemp replaces the trailing X characters in place, so the pattern must be a writable
    // string; afterwards it holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvarn-results-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "data");
    kelvarn::paths::override_root(root);
    Json items = Json::array();
    // The added index keeps ids distinct where a category repeats: the two rings become 111 *
    // 10000 + 8 = 1110008 and 1110009.
    for (int i = 0; i < 12; ++i)
        items.push_back(
            Json{{"id", CATEGORIES[i] * 10000 + i}, {"name", "벤치 아이템 " + std::to_string(i)}, {"part", PARTS[i]}});
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the catalog is requested.
    std::ofstream(root / "data" / "coordi_catalog.json") << Json{{"items", items}}.dump();
    kelvarn::service_settings::ServiceSettings s;
    s.image_root_url = "http://127.0.0.1:9/static/maplestory/";
    s.lookcode_aes_key_hex = "009e604a6e419cd6a010ed980eea3d8a";
    s.lookcode_aes_iv_hex = "0f0e0d0c0b0a09080706050403020100";
    kelvarn::service_settings::override_for_tests(s);
    kelvarn::core::nexon_avatar::_reset();
    kelvarn::core::coordi_catalog::_reset();
    kelvarn::core::coordi_catalog::catalog();
}

// One result line; only the character name depends on the index. The item names and parts repeat
// those install() puts in the catalog, and the items carry no id.
Json row(int i)
{
    Json items = Json::array();
    for (int k = 0; k < 12; ++k)
        items.push_back(Json{{"name", "벤치 아이템 " + std::to_string(k)}, {"part", PARTS[k]}});
    return Json{
        {"character_name", "캐릭터" + std::to_string(i)},
        {"world_name", "스카니아"},
        {"level", 285},
        {"class_name", "비숍"},
        {"match_sources", Json::array({"프리셋 1", "추가 외형"})},
        {"match_source", "프리셋 1"},
        {"item_count", 12},
        {"look_mode", "0"},
        {"outfit_full", "모자:벤치 아이템 0 · 상의:벤치 아이템 1 · 하의:벤치 아이템 2"},
        {"character_image_url", ""},
        {"query_date", "2026-09-15"},
        {"items", items},
        {"matched_configurations", Json::array({{{"label", "프리셋 1"}, {"is_current", false}, {"items", items}}})},
        {"matched_items", items}};
}

void BM_AddResultBurst(benchmark::State& state)
{
    app();
    install();
    // The rows are built ahead of the loop so that constructing JSON does not count as time spent
    // adding results.
    std::vector<Json> burst;
    for (int i = 0; i < 1000; ++i)
        burst.push_back(row(i));
    for (auto _ : state) {
        // A fresh page each iteration, so the table starts empty and the row count below can be
        // checked against exactly 1000.
        kelvarn::ui::coordi_module::CoordiModule page;
        double worst = 0.0;
        for (int start = 0; start < 1000; start += 50) {
            const double begin = thread_ms();
            for (int i = start; i < start + 50; ++i)
                page.add_result(burst[std::size_t(i)]);
            worst = std::max(worst, thread_ms() - begin);
        }
        // Manual times are given in seconds: a slowest group of 12 ms is reported as 0.012.
        state.SetIterationTime(worst / 1e3); // the slowest 50 lines of the burst
        if (page.table->rowCount() != 1000)
            state.SkipWithError("expected 1000 lines");
    }
}
BENCHMARK(BM_AddResultBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PreviewTwelveItems(benchmark::State& state)
{
    app();
    install();
    kelvarn::ui::coordi_module::CoordiModule page;
    page.add_result(row(0));
    page.add_result(row(1));
    int k = 0;
    for (auto _ : state) {
        // Alternates between rows 0 and 1, so each preview follows a change of row. The selection
        // happens before the clock is read and stays out of the result.
        page.table->setCurrentCell(k++ % 2, 0);
        const double begin = thread_ms();
        page.preview();
        state.SetIterationTime((thread_ms() - begin) / 1e3);
        // No event loop runs here, so objects released with deleteLater would pile up over the
        // iterations; they are destroyed now, after the time is taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_PreviewTwelveItems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
