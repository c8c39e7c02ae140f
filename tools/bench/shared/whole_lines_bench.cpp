// GUI-thread cost of a whole-line scroll area beside a plain scroll area showing the same page (the
// yardstick: what Qt's own scrolling and layout cost). The page is `labels` wrapped Korean paragraphs
// above a table of 500 rows, in a view 900 x 500. Measured: one wheel step (the event, the stop
// between lines, the paint), and one resize that lays the texts out anew.
// Each figure is the thread's CPU time. The target: a wheel step at most twice the plain area's, the
// same with 20 paragraphs as with 200 (the lines are read again after a change, not on each step).

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "../bench_gui.h"
#include "kelvarn/shared/whole_lines.h"

namespace bench = kelvarn::bench;
using kelvarn::shared::whole_lines::WholeLinesScroll;

namespace {

template <typename Area = WholeLinesScroll> Area* page(int labels)
{
    auto* area = new Area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    const QString paragraph =
        QStringLiteral("이 캐릭터의 장비와 스펙은 검색한 날의 공개 정보로 계산했습니다. 잠재능력과 추가옵션, "
                       "소울과 주문서 강화까지 모두 더한 값이며 프리셋마다 따로 확인합니다. ");
    for (int i = 0; i < labels; ++i) {
        auto* label = new QLabel(paragraph.repeated(1 + i % 4));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* table = new QTableWidget(500, 4);
    for (int row = 0; row < 500; ++row)
        for (int column = 0; column < 4; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("행 %1").arg(row)));
    table->setMinimumHeight(600);
    layout->addWidget(table);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->resize(900, 500);
    area->show();
    QApplication::processEvents();
    return area;
}

template <typename Area> void BM_WheelStep(benchmark::State& state)
{
    bench::app();
    Area* area = page<Area>(int(state.range(0)));
    QScrollBar* bar = area->verticalScrollBar();
    QWidget* port = area->viewport();
    const QPoint at = port->rect().center();
    double worst = 0;
    bool down = true;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum())
            down = false;
        else if (bar->value() <= bar->minimum())
            down = true;
        QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        const double start = bench::thread_ms();
        QApplication::sendEvent(port, &wheel);
        QApplication::processEvents();
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    delete area;
}

// The yardstick is the same page in a plain scroll area: what Qt's own layout costs.
template <typename Area> void BM_Resize(benchmark::State& state)
{
    bench::app();
    Area* area = page<Area>(int(state.range(0)));
    double worst = 0;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        const double start = bench::thread_ms();
        area->resize(wide ? 1200 : 900, 500);
        QApplication::processEvents();
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    delete area;
}

} // namespace

BENCHMARK(BM_WheelStep<WholeLinesScroll>)
    ->Arg(20)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(200);
BENCHMARK(BM_WheelStep<QScrollArea>)
    ->Arg(20)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(200);
BENCHMARK(BM_Resize<WholeLinesScroll>)
    ->Arg(20)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_Resize<QScrollArea>)
    ->Arg(20)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
