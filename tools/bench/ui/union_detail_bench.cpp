// GUI-thread costs of the union window's result side and the detail view: re-sorting 500 results into
// the table, composing one card picture, and laying out six detail cards.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_detail.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/qt_app.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
using kelvarn::Json;

// Each benchmark calls this first, and the library may enter a benchmark function several times
// while it settles on an iteration count. The static initialiser makes the setup run once per
// process.
void prepare()
{
    static const bool done = [] {
        kelvarn::testing::ensure_qt_app();
        const auto root = std::filesystem::temp_directory_path() / "kelvarn-union-detail-bench";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(root / "assets");
        // The directory has a fixed name and is not removed here, so the picture may remain from
        // an earlier run; without overwrite_existing the copy would then throw.
        std::filesystem::copy_file(std::filesystem::path(KELVARN_SOURCE_DIR) / "assets" / "detail_stage_bg.png",
                                   root / "assets" / "detail_stage_bg.png",
                                   std::filesystem::copy_options::overwrite_existing);
        kelvarn::paths::override_root(root);
        ::setenv("KELVARN_CONFIG_DIR", (root / "config").c_str(), 1);
        return true;
    }();
    (void)done;
}

// The record depends on i alone, so runs are repeatable. For i = 7 the level is 207, the ranking
// 55433 % 5000 = 433 and the score 2. Over 500 records the levels and scores repeat, giving ties,
// while the rankings are scattered and all distinct.
Json sample(int i)
{
    Json r = Json::object();
    r["candidate"] = {{"name", "본캐" + std::to_string(i)},
                      {"level", 200 + i % 100},
                      {"class", "비숍"},
                      {"world", "스카니아"},
                      {"ranking", (i * 7919) % 5000}};
    r["matched_chars"] = Json::array();
    for (int k = 0; k < 6; ++k)
        r["matched_chars"].push_back({{"name", "유니온" + std::to_string(i) + "-" + std::to_string(k)},
                                      {"search_level", 280 - k},
                                      {"row", k + 1},
                                      {"search_class", "히어로"}});
    r["score"] = i % 5;
    r["total"] = 6;
    r["_display_time"] = "2025-03-09\n14:05";
    return r;
}

// Needs the Qt application to exist, because it returns a QPixmap. At 300 × 300 the filled block
// starts at (100, 50) and measures 100 × 200, with transparent margins around it.
QPixmap figure(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The painter is a temporary, so painting has ended by the time the image is converted on the
    // next line.
    QPainter(&image).fillRect(QRect(w / 3, h / 6, w / 3, h * 2 / 3), QColor("#6a8cff"));
    return QPixmap::fromImage(image);
}

QByteArray png(int w, int h)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    figure(w, h).toImage().save(&buffer, "PNG");
    return bytes;
}

void BM_RebuildTables500(benchmark::State& state)
{
    prepare();
    uu::MainWindow window;
    window.show();
    for (int i = 0; i < 500; ++i)
        window.results.push_back(sample(i));
    int mode = 0;
    for (auto _ : state) {
        // Signals stay blocked while the index changes, so that the order box does not start a
        // rebuild of its own on top of the explicit call below.
        window.sort_combo->blockSignals(true);
        window.sort_combo->setCurrentIndex(mode);
        window.sort_combo->blockSignals(false);
        window.rebuild_tables();
        // The layout and painting the refill causes count as GUI time too.
        QCoreApplication::processEvents();
        // Switches between orders 0 and 1, so that each pass after the first sorts by a different
        // order than the one before.
        mode = 1 - mode;
    }
}
BENCHMARK(BM_RebuildTables500)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ComposeCardPicture(benchmark::State& state)
{
    prepare();
    // Both inputs are made outside the loop, which leaves only the composition in the timing.
    const QPixmap anchor = figure(300, 300);
    const QPixmap display = figure(300, 300);
    for (auto _ : state)
        benchmark::DoNotOptimize(uu::_compose_detail_pixmap(anchor, display, 300, 205));
}
BENCHMARK(BM_ComposeCardPicture)->Unit(benchmark::kMicrosecond);

void BM_RenderSixCards(benchmark::State& state)
{
    prepare();
    // Declared before the dialog and therefore destroyed after it. A Qt parent that went first
    // would delete its children, which must not happen to an object on the stack.
    QWidget host;
    host.resize(1276, 900);
    Json result = {{"candidate", {{"name", "가나다"}, {"world", "스카니아"}}},
                   {"score", 6},
                   {"total", 6},
                   {"matched_chars", Json::array()}};
    uu::DetailDialog dialog(&host, result, [] { return QString(); });
    // The worker has to finish, and the events it queued have to be handled, before the timed
    // loop; otherwise they could land in the middle of a measurement.
    if (dialog.worker)
        dialog.worker->wait();
    QCoreApplication::processEvents();
    Json entries = Json::array();
    QList<QByteArray> images;
    // Each entry is a pair of objects and adds two pictures, so entry i has images 2i and 2i + 1,
    // twelve in total.
    for (int i = 0; i < 6; ++i) {
        entries.push_back(Json::array({Json{{"name", "캐릭" + std::to_string(i)}, {"row", i + 1}},
                                       Json{{"name", "캐릭" + std::to_string(i)}, {"level", 280}, {"class", "비숍"}}}));
        images << png(300, 300) << png(300, 300);
    }
    for (auto _ : state) {
        dialog.render(entries, images, 7);
        state.PauseTiming();
        // Deferred deletions normally wait for a running event loop, and there is none here.
        // Sending them by hand keeps objects released with deleteLater() from piling up across
        // iterations, and the pause leaves that cost out of the result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderSixCards)->Unit(benchmark::kMillisecond);

} // namespace
