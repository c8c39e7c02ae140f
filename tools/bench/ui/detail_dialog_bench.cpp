// GUI-thread time of the equipment detail dialog. Targets: building the dialog with its profile
// view and tabs under 50 ms; the shutdown with five running workers under 5 ms (it waits for none).
// No API key is set, so the dialog's own identity worker ends without a request.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>

#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace {

using kelvarn::Json;
namespace ed = kelvarn::ui::equipment_detail;

// CPU time of the calling thread in milliseconds: 2 s and 500,000 ns give 2000.5. Work done by
// other threads does not appear in it.
double thread_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Call it before building a dialog: it fixes the environment first and then creates the one
// QApplication, which stays alive until the process ends.
QApplication& app()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static const std::filesystem::path config = std::filesystem::temp_directory_path() / "kelvarn_detail_bench";
    ::setenv("KELVARN_CONFIG_DIR", config.c_str(), 1);
    ::unsetenv("KELVARN_NEXON_API_KEY");
    static int argc = 1;
    static char name[] = "detail_dialog_bench";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

const Json kRow = {{"닉네임", "단풍"}, {"월드", "스카니아"},  {"레벨", 285},      {"직업", "비숍"},
                   {"길드", "행복"},   {"전투력", 123456789}, {"_ocid", "ocid-1"}};

// Runs pending events and deferred deletes by hand. Outside a running event loop processEvents
// leaves deferred deletes queued, hence the explicit second call; several rounds catch events that
// the earlier ones post.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_BuildDialog(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        const double start = thread_ms();
        auto* dialog = new ed::EquipmentDetailDialog(nullptr, kRow);
        // Taken right after construction, so closing the dialog and clearing up its events are
        // left out.
        state.SetIterationTime((thread_ms() - start) / 1e3);
        state.PauseTiming();
        dialog->reject();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildDialog)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShutdownWithFiveWorkers(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        state.PauseTiming();
        auto* dialog = new ed::EquipmentDetailDialog(nullptr, kRow);
        std::vector<QThread*> workers;
        for (int i = 0; i < 5; ++i) {
            // The dialog is the parent, so deleting the dialog deletes the worker too.
            auto* worker = new QThread(dialog); // runs its event loop until quit
            dialog->_track_worker(worker);
            worker->start();
            workers.push_back(worker);
        }
        state.ResumeTiming();
        const double start = thread_ms();
        // All five workers have been started and none has been asked to quit by the bench at this
        // point.
        dialog->_shutdown();
        state.SetIterationTime((thread_ms() - start) / 1e3);
        state.PauseTiming();
        dialog->reject();
        // Each thread must have finished before settle() can delete the dialog and its children,
        // because Qt aborts the process when a running QThread is destroyed. The bench's own list
        // of pointers is used for this.
        for (QThread* worker : workers) {
            worker->quit();
            worker->wait();
        }
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShutdownWithFiveWorkers)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
