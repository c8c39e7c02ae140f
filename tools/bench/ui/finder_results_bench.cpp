// The finder results page with 10,000 results: one batch of the table filler with the counters
// after it (target under 16 ms), the intake of a row whose item name is known (under 50 us) and the
// CSV export of all of them (under 1 s). The rows carry the keys of a search's result row.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "support/qt_app.h"

#include "finder_result_rows.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::character_finder_module::DetailedCharacterFinderModule;
namespace dt = kelvarn::ui::dialog_theme;

struct Page
{
    QTemporaryDir root;
    std::unique_ptr<DetailedCharacterFinderModule> page;

    explicit Page(int rows)
    {
        kelvarn::testing::ensure_qt_app();
        kelvarn::paths::override_root(root.path().toStdString());
        page = std::make_unique<DetailedCharacterFinderModule>();
        for (int i = 0; i < rows; ++i)
            page->on_result(kelvarn::bench::finder_result_row(i));
    }
    ~Page()
    {
        page.reset();
        QCoreApplication::processEvents();
    }
};

// One batch of 160 new rows on a table that already shows 9,840.
void BM_BatchOf160Into10000(benchmark::State& state)
{
    Page fixture(9'840);
    fixture.page->ensure_results().result_batcher->flush_all();
    int next = 9'840;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 160; ++i)
            fixture.page->on_result(kelvarn::bench::finder_result_row(next++));
        state.ResumeTiming();
        fixture.page->ensure_results().result_batcher->flush();
    }
}
BENCHMARK(BM_BatchOf160Into10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The after-batch part alone: filter pass, summary and counters over 10,000 rows.
void BM_ResultCounts10000(benchmark::State& state)
{
    Page fixture(10'000);
    fixture.page->ensure_results().result_batcher->flush_all();
    for (auto _ : state)
        fixture.page->_update_result_counts();
}
BENCHMARK(BM_ResultCounts10000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IntakeOfAKnownItemRow(benchmark::State& state)
{
    Page fixture(10'000);
    int next = 10'000;
    for (auto _ : state) {
        fixture.page->on_result(kelvarn::bench::finder_result_row(next++));
        state.PauseTiming();
        if (fixture.page->ensure_results().result_batcher->pending_count() > 2'000)
            fixture.page->ensure_results().result_batcher->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IntakeOfAKnownItemRow)->Unit(benchmark::kMicrosecond)->Iterations(2'000);

void BM_ExportCsv10000(benchmark::State& state)
{
    Page fixture(10'000);
    fixture.page->ensure_results().result_batcher->flush_all();
    const QString path = fixture.root.filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        dt::ScriptedDialogs dialogs;
        dialogs.answer({true, std::nullopt, path, {}});
        fixture.page->export_csv();
    }
}
BENCHMARK(BM_ExportCsv10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bytes this process has passed to write calls (Linux; 0 elsewhere).
std::int64_t bytes_written_so_far()
{
    std::ifstream in("/proc/self/io");
    std::string field;
    std::int64_t value = 0;
    while (in >> field >> value)
        if (field == "wchar:")
            return value;
    return 0;
}

// A search whose every result brings a new item name, at the finder's pace of 130 results a second
// (2,000 of them): the learned list's saves and the bytes written per result, the page's close
// included (its last save), and the time on_result takes on this thread. Target: saves at most one a
// second of the search, plus the last.
void BM_NewItemNamesAtASearchPace(benchmark::State& state)
{
    constexpr int kRows = 2'000;
    constexpr qint64 kGapNs = 1'000'000'000 / 130;
    double saves = 0, written = 0, intake_us = 0;
    for (auto _ : state) {
        Page fixture(0);
        const std::int64_t before = bytes_written_so_far();
        QElapsedTimer clock;
        clock.start();
        qint64 intake_ns = 0;
        for (int i = 0; i < kRows; ++i) {
            while (clock.nsecsElapsed() < qint64(i) * kGapNs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            Json row = kelvarn::bench::finder_result_row(i);
            row["장비명"] = "배운 장비 " + std::to_string(100'000 + i);
            QElapsedTimer one;
            one.start();
            fixture.page->on_result(row);
            intake_ns += one.nsecsElapsed();
        }
        saves = double(fixture.page->catalog->_saves());
        fixture.page.reset();
        written = double(bytes_written_so_far() - before);
        intake_us = double(intake_ns) / 1000.0 / kRows;
    }
    state.counters["saves_during_search"] = saves;
    state.counters["written_KB_per_result"] = written / 1024.0 / kRows;
    state.counters["on_result_us"] = intake_us;
}
BENCHMARK(BM_NewItemNamesAtASearchPace)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
