// GUI-thread cost of a wrapping label that holds one long run without a blank (a name or event text from
// the API): its layout (the size hints and the height for the width its page gives it) and one paint into
// an image, at 1, 17 and 200 pixels wide. Each iteration takes a new label, so nothing measured before
// is reused. The label is 400 pixels high, as a view or a card shows it. Each figure is the thread's CPU
// time; the target is under 50 ms for each, 100,000 characters at any width included.

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "../bench_gui.h"
#include "kelvarn/shared/bounded_label.h"

namespace bench = kelvarn::bench;
using kelvarn::shared::bounded_label::BoundedLabel;

namespace {

constexpr int HEIGHT = 400;

// Latin letters (one font) or Hangul syllables (a fallback font beside the Latin family).
QString run(int length, bool hangul)
{
    return QString(length, hangul ? QChar(0xAC00) : QLatin1Char('a'));
}

void BM_Layout(benchmark::State& state)
{
    bench::app();
    const QString text = run(int(state.range(0)), state.range(2) != 0);
    const int width = int(state.range(1));
    double worst = 0;
    int height = 0;
    for (auto _ : state) {
        BoundedLabel label(text);
        const double start = bench::thread_ms();
        benchmark::DoNotOptimize(label.sizeHint());
        benchmark::DoNotOptimize(label.minimumSizeHint());
        height = label.heightForWidth(width);
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["height"] = height;
}

void BM_Paint(benchmark::State& state)
{
    bench::app();
    const QString text = run(int(state.range(0)), state.range(2) != 0);
    const int width = int(state.range(1));
    QImage image(width, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (auto _ : state) {
        BoundedLabel label(text);
        label.resize(width, HEIGHT);
        image.fill(Qt::white);
        const double start = bench::thread_ms();
        {
            QPainter painter(&image);
            label.render(&painter);
        }
        const double ms = bench::thread_ms() - start;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
}

void lengths_and_widths(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"chars", "width", "hangul"});
    for (int hangul : {0, 1})
        for (int length : {10'000, 50'000, 100'000})
            for (int width : {1, 17, 200})
                b->Args({length, width, hangul});
}

} // namespace

BENCHMARK(BM_Layout)->Apply(lengths_and_widths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Paint)->Apply(lengths_and_widths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
