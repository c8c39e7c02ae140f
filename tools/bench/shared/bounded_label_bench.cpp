// GUI-thread cost of a wrapping label that holds one long run without a blank (a name or event text from
// the API), in Latin, Hangul, Thai (no blanks between words), emoji sequences, bidirectional overrides,
// one emoji sequence joined all along, overrides never closed and bidirectional controls alone (script
// 0 to 7): its layout (the size hints and the height for the width its page gives it) and one paint into
// an image, at 1, 17 and 200 pixels wide, and 100,000 characters across a 4K screen. The same for an
// eliding label (fit 1), one line cut with "…". Each iteration takes a new label, so nothing measured
// before is reused. The label is 400 pixels high, as a view or a card shows it. Each figure is the
// thread's CPU time; the target is under 50 ms for each, 100,000 characters at any width included.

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
using kelvarn::shared::bounded_label::Fit;

namespace {

constexpr int HEIGHT = 400;
constexpr int WIDE = 3840;

enum Script
{
    Latin,     // one font
    Hangul,    // a fallback font beside the Latin family
    Thai,      // no blanks between words: breaks come from a dictionary
    Emoji,     // joined sequences, flags and skin tones: clusters of up to eleven code units
    Overrides, // bidirectional overrides opened and closed around every few letters
    Joined,    // one emoji sequence joined all along, a single cluster
    Opened,    // right-to-left overrides opened and never closed, Hebrew and Latin letters
    Controls,  // bidirectional controls alone, none of them with a width: all on one line
};

// `length` code units of whole units of the script's text, without a blank.
QString run(int length, int script)
{
    QString unit;
    switch (script) {
    case Latin:
        return QString(length, QLatin1Char('a'));
    case Hangul:
        return QString(length, QChar(0xAC00));
    case Thai:
        unit = QString::fromUtf8("ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ");
        break;
    case Emoji:
        unit = QString::fromUtf8("👨‍👩‍👧‍👦🇰🇷👍🏽🏳️‍🌈");
        break;
    case Overrides:
        unit = QString::fromUtf8("\u202Eabc\u202C\u202Dשלום\u202Cdef");
        break;
    case Joined:
        unit = QString::fromUtf8("👨‍");
        break;
    case Opened:
        unit = QString::fromUtf8("\u202Eabcשלום");
        break;
    default:
        unit = QString::fromUtf8("\u202E\u2067\u202D\u2069\u202C");
        break;
    }
    QString text;
    text.reserve(length + unit.size());
    while (text.size() + unit.size() <= length)
        text += unit;
    return text;
}

void BM_Layout(benchmark::State& state)
{
    bench::app();
    const QString text = run(int(state.range(0)), int(state.range(2)));
    const int width = int(state.range(1));
    const auto fit = Fit(state.range(3));
    double worst = 0;
    int height = 0;
    for (auto _ : state) {
        BoundedLabel label(text, fit);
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
    const QString text = run(int(state.range(0)), int(state.range(2)));
    const int width = int(state.range(1));
    const auto fit = Fit(state.range(3));
    QImage image(width, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (auto _ : state) {
        BoundedLabel label(text, fit);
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
    b->ArgNames({"chars", "width", "script", "fit"});
    for (int fit : {int(Fit::Wrap), int(Fit::Elide)}) {
        for (int script : {Latin, Hangul})
            for (int length : {10'000, 50'000, 100'000})
                for (int width : {1, 17, 200})
                    b->Args({length, width, script, fit});
        for (int script : {Thai, Emoji, Overrides, Joined, Opened, Controls})
            for (int length : {25'000, 50'000, 100'000, 200'000})
                for (int width : {1, 17, 200})
                    b->Args({length, width, script, fit});
        for (int script : {Latin, Hangul, Thai, Emoji, Overrides, Joined, Opened, Controls})
            b->Args({100'000, WIDE, script, fit});
    }
}

} // namespace

BENCHMARK(BM_Layout)->Apply(lengths_and_widths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Paint)->Apply(lengths_and_widths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
