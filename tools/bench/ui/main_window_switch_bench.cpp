// Opening a tool for the first time in the shown main window: `switch_app` builds the tool page into
// the stack, and the pending events (layout, polish, show, first paint) are processed once. GUI-thread
// CPU time; building and closing the window are not timed. Target: each tool under 400 ms, what the
// self-test's 0.8 s per view leaves beside its 0.4 s of pauses.
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include "../bench_gui.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/main/main.h"
#include "support/qt_app.h"

namespace {

namespace km = kelvarn::main;

void open_tool(benchmark::State& state, const QString& key)
{
    kelvarn::testing::ensure_qt_app();
    QTemporaryDir root;
    kelvarn::paths::override_root(root.path().toStdString());
    for (auto _ : state) {
        auto window = std::make_unique<km::IntegratedMainWindow>();
        window->flush_api_cache = [](double) { return true; };
        window->show();
        QCoreApplication::processEvents();

        const double started = kelvarn::bench::thread_ms();
        window->switch_app(key);
        QCoreApplication::processEvents();
        const double ended = kelvarn::bench::thread_ms();
        state.SetIterationTime((ended - started) / 1e3);

        if (window->_module() == nullptr || !window->_module()->isVisible())
            state.SkipWithError("the tool page is not shown");
        window.reset();
        QCoreApplication::processEvents();
    }
}

void BM_OpenEquipmentTool(benchmark::State& state)
{
    open_tool(state, QStringLiteral("equipment"));
}
BENCHMARK(BM_OpenEquipmentTool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_OpenUnionTool(benchmark::State& state)
{
    open_tool(state, QStringLiteral("union"));
}
BENCHMARK(BM_OpenUnionTool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_OpenCoordiTool(benchmark::State& state)
{
    open_tool(state, QStringLiteral("coordi"));
}
BENCHMARK(BM_OpenCoordiTool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
