// GUI-thread time of the finder page's search control. Targets: one progress report and its stage
// report together under 0.2 ms; starting a new search, the last-search write included, under 100 ms.
// The Open API address points at a closed loopback port, so the started worker ends without traffic.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>

#include "../bench_gui.h"
#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace fs = std::filesystem;
using kelvarn::Json;

// Both benchmarks share this one page, built on the first call and reused, so a benchmark has to
// reset or wind down whatever state it leaves behind.
cfm::DetailedCharacterFinderModule& page()
{
    static cfm::DetailedCharacterFinderModule* instance = [] {
        kelvarn::bench::app();
        const fs::path root = fs::temp_directory_path() / "kelvarn_finder_control_bench";
        // Clears files left by an earlier run, so the page starts from an empty root.
        fs::remove_all(root);
        fs::create_directories(root);
        // The root, the environment and the settings override are put in place before the page is
        // constructed, so nothing it reads or starts can come from the user's own setup.
        kelvarn::paths::override_root(root);
        ::setenv("KELVARN_CONFIG_DIR", (root / "config").c_str(), 1);
        ::setenv("KELVARN_NEXON_API_KEY", "bench-key", 1);
        auto settings = kelvarn::service_settings::current();
        settings.openapi_base_url = "http://127.0.0.1:9/maplestory/v1";
        kelvarn::service_settings::override_for_tests(settings);
        auto* p = new cfm::DetailedCharacterFinderModule; // never destroyed, like the window's page
        p->guild->setText("길드");
        p->lv_min->setValue(280);
        p->lv_max->setValue(290);
        p->resize(1280, 800);
        p->show(); // shown labels cost what they cost the user
        p->show_page("logs");
        // Handles the pending show and layout events here, so the first timed iteration does not
        // pay for them.
        QCoreApplication::processEvents();
        return p;
    }();
    return *instance;
}

// Ends a running search and returns once the page has dropped its worker; returns almost at once
// if there is none.
void settle(cfm::DetailedCharacterFinderModule& p)
{
    // The pointer is read afresh on each pass because it can become null while events are
    // processed. The wait is kept to 10 ms since this thread must also deliver the worker's last
    // signals.
    while (p.search_thread != nullptr) {
        p.search_thread->stop();
        p.search_thread->wait(QDeadlineTimer(10));
        QCoreApplication::processEvents();
    }
    // processEvents leaves deferred deletions pending when called outside an event loop, so they
    // are sent explicitly; otherwise finished objects would pile up over the iterations.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ProgressAndStageReport(benchmark::State& state)
{
    auto& p = page();
    // Gives the handlers a search start time without launching a worker, and drops any starting
    // count from earlier reports.
    p.search_started_at = 0.0;
    p._progress_start_count.reset();
    Json counters = {
        {"후보", 123456},        {"기본정보", 120000},    {"스펙", 90000},         {"유니온", 80000},
        {"HEXA", 70000},         {"장비", 60000},         {"최종", 1234},          {"_equipment_filter_active", true},
        {"_data_refetches", 12}, {"_data_recovered", 10}, {"_data_unavailable", 2}};
    std::int64_t cur = 0;
    for (auto _ : state) {
        // Keeps the count below the total: after 123455 comes 123460 % 123456 = 4. Each report
        // thus differs from the previous one.
        cur = (cur + 5) % 123456;
        // Changed before the clock is read, so the JSON edit is not timed.
        counters["기본정보"] = cur;
        const double start = kelvarn::bench::thread_ms();
        p.on_progress(cur, 123456);
        p.on_stage_counts(counters);
        state.SetIterationTime((kelvarn::bench::thread_ms() - start) / 1e3);
    }
}
BENCHMARK(BM_ProgressAndStageReport)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StartNewSearch(benchmark::State& state)
{
    auto& p = page();
    for (auto _ : state) {
        const double start = kelvarn::bench::thread_ms();
        p.start_search();
        state.SetIterationTime((kelvarn::bench::thread_ms() - start) / 1e3);
        // The reported time is the manual one; pausing also keeps the wind-down out of the
        // library's own clocks.
        state.PauseTiming();
        // Has to come before settle, which always leaves the pointer null.
        if (p.search_thread == nullptr)
            state.SkipWithError("no worker was started");
        settle(p);
        state.ResumeTiming();
    }
}
// The count is fixed because each iteration also starts and stops a real worker, which the manual
// time does not show.
BENCHMARK(BM_StartNewSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
