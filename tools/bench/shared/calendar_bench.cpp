// GUI-thread cost of the month calendar: one rebuild of a six-week page, one opening of a date picker's
// popup (its preparation with both size syncs, and the event-loop pass that lays out and paints it), and
// the building of a date field as the pages build theirs, with its first opening. Each figure is the
// thread's CPU time, with the event-loop pass that follows counted in.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include "../bench_gui.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/shared/calendar/calendar.h"

namespace cal = kelvarn::shared::calendar;

namespace bench = kelvarn::bench;

namespace {

void drop_deleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// May 2026 starts on a Friday: six week rows, 42 buttons.
void BM_RenderSixWeekMonth(benchmark::State& state)
{
    bench::app();
    cal::UnifiedCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 5, 14));
    calendar.show();
    QApplication::processEvents();
    double worst = 0, calls = 0;
    for (auto _ : state) {
        const double start = bench::thread_ms();
        calendar._render();
        calls += bench::thread_ms() - start;
        QApplication::processEvents();
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        drop_deleted();
    }
    state.counters["worst_ms"] = worst;
    state.counters["render_call_ms"] = calls / double(state.iterations());
    state.counters["buttons"] = double(calendar.day_buttons().size());
}

// The ranking picker, as the forms use it: the range refresh, the calendar turned to the day, both
// size syncs and the first layout and paint of the open menu.
void BM_OpenRankingPopup(benchmark::State& state)
{
    bench::app();
    // 31 May 2026 noon in Korea: the newest complete day is 30 May, on a six-week page.
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>(
        kelvarn::clock::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 5 / 31} + std::chrono::hours{3}}));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* picker = new cal::RankingDatePicker({}, &window);
    layout->addWidget(picker);
    window.show();
    QApplication::processEvents();
    double worst = 0;
    for (auto _ : state) {
        const double start = bench::thread_ms();
        picker->menu->popup(picker->mapToGlobal(QPoint(0, picker->height())));
        QApplication::processEvents();
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        picker->menu->hide();
        QApplication::processEvents();
        drop_deleted();
    }
    state.counters["worst_ms"] = worst;
    state.counters["buttons"] = double(picker->calendar->day_buttons().size());
}

// A plain picker with a day and both bounds, as the outfit period fields are made; the field is built
// with its menu closed, so this is what every form with a date field pays while it is built.
void BM_BuildPopupPicker(benchmark::State& state)
{
    bench::app();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    window.show();
    QApplication::processEvents();
    double worst = 0;
    for (auto _ : state) {
        const double start = bench::thread_ms();
        auto* picker = new cal::PopupDatePicker({.value = QStringLiteral("2026-05-14"),
                                                 .minimum_qdate = QDate(2023, 12, 22),
                                                 .maximum_qdate = QDate(2026, 5, 30)});
        layout->addWidget(picker);
        QApplication::processEvents();
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        delete picker;
        drop_deleted();
    }
    state.counters["worst_ms"] = worst;
}

// The first opening of a freshly built ranking picker: the range refresh, the month drawn for the
// first time and the first layout and paint of the menu.
void BM_FirstOpenRankingPopup(benchmark::State& state)
{
    bench::app();
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>(
        kelvarn::clock::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 5 / 31} + std::chrono::hours{3}}));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    window.show();
    QApplication::processEvents();
    double worst = 0, buttons = 0;
    for (auto _ : state) {
        auto* picker = new cal::RankingDatePicker({}, &window);
        layout->addWidget(picker);
        QApplication::processEvents();
        const double start = bench::thread_ms();
        picker->menu->popup(picker->mapToGlobal(QPoint(0, picker->height())));
        QApplication::processEvents();
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        buttons = double(picker->calendar->day_buttons().size());
        picker->menu->hide();
        QApplication::processEvents();
        delete picker;
        drop_deleted();
    }
    state.counters["worst_ms"] = worst;
    state.counters["buttons"] = buttons;
}

} // namespace

BENCHMARK(BM_RenderSixWeekMonth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_OpenRankingPopup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(BM_BuildPopupPicker)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(BM_FirstOpenRankingPopup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
