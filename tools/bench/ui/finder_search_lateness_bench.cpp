// How well the finder page keeps answering during a search of 6,000 results and at its end: a
// scripted worker thread posts what the real one emits for each match (the result, a log line, the
// progress, now and then the stage counts), then the summary; the page switches to its results when
// the summary arrives. Meanwhile a 10 ms timer on the GUI thread records how late it fires (targets:
// p99 at most 16 ms, max at most 50 ms, the switch included).
// First argument 0: the user waits on the conditions page; 1: on the results page, which then fills
// visibly. Second: results per 10 ms (15: 1,500 a second; 60: 6,000 a second, as a search whose
// responses all come from the cache).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "finder_result_rows.h"
#include "lateness_probe.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::character_finder_module::DetailedCharacterFinderModule;
namespace kb = kelvarn::bench;

constexpr int kResults = 6'000;

// Posts to the page as queued signals do: one event per emission, run on the GUI thread in order.
template <class F> void post(DetailedCharacterFinderModule* page, F&& call)
{
    QMetaObject::invokeMethod(page, std::forward<F>(call), Qt::QueuedConnection);
}

void scripted_search(DetailedCharacterFinderModule* page, int per_tick, const std::atomic<bool>& cancel)
{
    const std::int64_t total = kResults;
    for (int i = 0; i < kResults && !cancel.load(); ++i) {
        Json row = kb::finder_result_row(i);
        const QString line = QStringLiteral("[%1/%2] 캐릭터%3  >>> 최종 일치").arg(i + 1).arg(total).arg(i);
        post(page, [page, row = std::move(row)] { page->on_result(row); });
        post(page, [page, line] { page->log(line); });
        post(page, [page, i, total] { page->on_progress(i + 1, total); });
        if (i % 25 == 24) {
            Json counts = {{"후보", total}, {"기본정보", i + 1}, {"스펙", i + 1}, {"유니온", i + 1},
                           {"HEXA", i + 1}, {"장비", i + 1},     {"최종", i + 1}};
            post(page, [page, counts = std::move(counts)] { page->on_stage_counts(counts); });
        }
        if (i % per_tick == per_tick - 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Json summary = {
        {"stopped", false},   {"incomplete", false}, {"candidates", total},   {"results", total}, {"errors", 0},
        {"network_calls", 0}, {"coalesced_hits", 0}, {"fresh_rejected", 0},   {"429", 0},         {"retryable", false},
        {"resumable", false}, {"unresolved", 0},     {"scope_limited", false}};
    post(page, [page, summary = std::move(summary)] { page->on_done(summary); });
}

void BM_SearchOf6000AndItsEnd(benchmark::State& state)
{
    kelvarn::testing::ensure_qt_app();
    const bool watch_results = state.range(0) == 1;
    const int per_tick = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        kelvarn::paths::override_root(root.path().toStdString());
        auto page = std::make_unique<DetailedCharacterFinderModule>();
        page->resize(1280, 860);
        page->show();
        if (watch_results)
            page->show_page(QStringLiteral("results"));
        kb::spin_until([] { return true; }, 0, 300);
        page->search_started_at = kelvarn::clock::monotonic();
        page->elapsed_timer->start();
        QWidget* results_page = page->page_widget(QStringLiteral("results"));
        state.ResumeTiming();

        kb::LatenessProbe probe;
        probe.start();
        std::atomic<bool> cancel{false};
        bool ended = false;
        QObject::connect(page->stack, &QStackedWidget::currentChanged, page.get(), [&] { ended = true; });
        std::thread worker(scripted_search, page.get(), per_tick, std::cref(cancel));
        const bool reached = kb::spin_until(
            [&] {
                return (ended || watch_results) && page->stack->currentWidget() == results_page &&
                       page->results.size() == std::size_t(kResults) &&
                       page->ensure_results().table->rowCount() == kResults &&
                       page->ensure_results().result_batcher->pending_count() == 0 &&
                       page->search_started_at == std::nullopt;
            },
            120'000, 1'000);
        cancel = true;
        worker.join();
        probe.stop();

        state.PauseTiming();
        if (!reached)
            state.SkipWithError("the search did not end on the results page");
        probe.report(state,
                     watch_results ? "6,000 results, results page watched" : "6,000 results, conditions page watched");
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchOf6000AndItsEnd)
    ->Args({0, 15})
    ->Args({1, 15})
    ->Args({0, 60})
    ->Args({1, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
