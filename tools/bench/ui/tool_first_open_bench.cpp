// Opening a tool for the first time as the player does it: a click on its card on the painted home
// screen, until the first frame of the tool page has been painted. Wall time, the wait for the frame
// timer included: the reported time is the mean, "median_ms" the median, "cpu_ms" the GUI thread's mean
// share, "process_first_ms" the first opening in the process (nothing of Qt's warmed up by an earlier
// one). The install root holds the shipped assets and data. Building the window and painting the home
// screen are not timed. Target: each tool under 120 ms on a quiet machine. "EquipmentRestored" opens 장비 with the
// conditions of a last search stored (no rows), as a player who searched before meets it.
//
// Offscreen by default; QT_QPA_PLATFORM=xcb under xvfb-run measures against a real X server.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "../bench_gui.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/home_module/home_widget.h"
#include "kelvarn/ui/home_module/tool_cards.h"
#include "kelvarn/ui/main/main.h"
#include "support/qt_app.h"

namespace {

namespace km = kelvarn::main;

// Notes the first paint of `root` or of anything inside it (root may be set after installation).
class PaintWatch : public QObject
{
public:
    QWidget* root = nullptr;
    bool painted = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && root != nullptr && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            painted = painted || w == root || root->isAncestorOf(w);
        }
        return false;
    }
};

// Runs the event loop until `done` or the deadline; false on the deadline.
template <typename Done> bool pump_until(Done done, int timeout_ms = 10000)
{
    const QDeadlineTimer deadline(timeout_ms);
    QTimer wake; // the loop never sleeps past the deadline
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void first_open(benchmark::State& state, const char* key, bool stored_search = false)
{
    kelvarn::testing::ensure_qt_app();
    QTemporaryDir root;
    const std::filesystem::path install = root.path().toStdString();
    for (const char* shipped : {"assets", "data"})
        std::filesystem::create_directory_symlink(std::filesystem::path(KELVARN_SOURCE_DIR) / shipped,
                                                  install / shipped);
    kelvarn::paths::override_root(install);
    if (stored_search) {
        kelvarn::ui::character_finder_module::DetailedCharacterFinderModule page;
        page.guild->setText(QStringLiteral("길드"));
        kelvarn::shared::search_session::save_last_search(page, kelvarn::shared::search_session::DETAILED_MODE,
                                                          page.config());
    }
    std::vector<double> walls;
    double cpu_total = 0;
    for (auto _ : state) {
        auto window = std::make_unique<km::IntegratedMainWindow>();
        window->flush_api_cache = [](double) { return true; };
        auto* home = window->findChild<kelvarn::ui::home_module::HomeWidget*>();
        QPushButton* card = nullptr;
        for (const auto& [card_key, shortcut] : home ? home->shortcuts : decltype(home->shortcuts){})
            if (card_key == QLatin1String(key))
                card = shortcut;
        if (card == nullptr) {
            state.SkipWithError("no card for the tool on the home screen");
            return;
        }
        PaintWatch home_paint;
        home_paint.root = home;
        QCoreApplication::instance()->installEventFilter(&home_paint);
        window->show();
        if (!pump_until([&] { return home_paint.painted; })) {
            state.SkipWithError("the home screen was never painted");
            return;
        }
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(&home_paint);

        PaintWatch tool_paint;
        QCoreApplication::instance()->installEventFilter(&tool_paint);
        QElapsedTimer clock;
        clock.start();
        const double cpu_started = kelvarn::bench::thread_ms();
        card->click();
        tool_paint.root = window->_module();
        const bool painted = pump_until([&] { return tool_paint.painted; });
        const double wall_ms = double(clock.nsecsElapsed()) / 1e6;
        const double cpu_ms = kelvarn::bench::thread_ms() - cpu_started;
        QCoreApplication::instance()->removeEventFilter(&tool_paint);
        if (!painted) {
            state.SkipWithError("the tool page was never painted");
            return;
        }
        state.SetIterationTime(wall_ms / 1e3);
        walls.push_back(wall_ms);
        cpu_total += cpu_ms;

        window.reset();
        QCoreApplication::processEvents();
    }
    if (walls.empty())
        return;
    state.counters["process_first_ms"] = walls.front();
    std::sort(walls.begin(), walls.end());
    const std::size_t n = walls.size();
    state.counters["median_ms"] = n % 2 ? walls[n / 2] : (walls[n / 2 - 1] + walls[n / 2]) / 2;
    state.counters["cpu_ms"] = cpu_total / double(walls.size());
}

void BM_FirstOpenEquipment(benchmark::State& state)
{
    first_open(state, "equipment");
}
BENCHMARK(BM_FirstOpenEquipment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstOpenEquipmentRestored(benchmark::State& state)
{
    first_open(state, "equipment", true);
}
BENCHMARK(BM_FirstOpenEquipmentRestored)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstOpenUnion(benchmark::State& state)
{
    first_open(state, "union");
}
BENCHMARK(BM_FirstOpenUnion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstOpenCoordi(benchmark::State& state)
{
    first_open(state, "coordi");
}
BENCHMARK(BM_FirstOpenCoordi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
