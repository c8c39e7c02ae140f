// How well the union window keeps answering while its result table is rebuilt: 500 results with
// portraits (served by the loopback fake server and already in the loader's memory cache, as after
// a search) re-sorted through the order box, while a 10 ms timer on the GUI thread records how late
// it fires. Target: max at most 50 ms until the table holds every row and has been painted.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QPainter>

#include "lateness_probe.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/fake_openapi_server.h"
#include "support/qt_app.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
namespace kb = kelvarn::bench;
using kelvarn::Json;

constexpr int kRows = 500;

kelvarn::testing::FakeOpenApiServer& server()
{
    static auto* made = [] {
        auto* s = new kelvarn::testing::FakeOpenApiServer;
        QImage image(96, 96, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(QRect(20, 10, 56, 80), QColor("#6a8cff"));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        for (int i = 0; i < kRows; ++i)
            s->set_static("character/" + std::to_string(i) + ".png", bytes.toStdString());
        return s;
    }();
    return *made;
}

// A result whose representative has a portrait, with five further matched characters.
Json sample(int i)
{
    const std::string image = server().static_base_url() + "character/" + std::to_string(i) + ".png";
    Json r = Json::object();
    r["candidate"] = {
        {"name", "본캐" + std::to_string(i)}, {"level", 200 + i % 100}, {"class", "비숍"}, {"world", "스카니아"},
        {"ranking", (i * 7919) % 5000},       {"image", image}};
    r["matched_chars"] = Json::array();
    for (int k = 0; k < 6; ++k)
        r["matched_chars"].push_back({{"name", "유니온" + std::to_string(i) + "-" + std::to_string(k)},
                                      {"search_level", 280 - k},
                                      {"row", k + 1},
                                      {"search_class", "히어로"},
                                      {"search_world", "스카니아"},
                                      {"image", k == 0 ? image : std::string()}});
    r["score"] = i % 5;
    r["total"] = 6;
    r["_display_time"] = "2025-03-09\n14:05";
    return r;
}

// The refill as one block, as the window did it before the table filled in slices: for comparison.
void one_block_rebuild(uu::MainWindow& window, int mode)
{
    std::vector<const Json*> order;
    for (const Json& r : window.results)
        order.push_back(&r);
    auto key = mode == 0 ? &uu::MainWindow::match_order : &uu::MainWindow::level_order;
    std::stable_sort(order.begin(), order.end(), [key](const Json* a, const Json* b) { return key(*a) < key(*b); });
    uu::ResultTable* table = window.home_table;
    const bool visible = table->isVisible();
    table->setUpdatesEnabled(false);
    if (visible)
        table->hide();
    table->clear_results();
    int rank = 0;
    for (const Json* r : order)
        table->add_result(*r, ++rank);
    if (visible)
        table->show();
    table->setUpdatesEnabled(true);
}

// Arg 0: the window's own rebuild through the order box; 1: the one-block refill.
void BM_RebuildOf500WhileTheTimerRuns(benchmark::State& state)
{
    kelvarn::testing::ensure_qt_app();
    const bool one_block = state.range(0) == 1;
    const auto root = std::filesystem::temp_directory_path() / "kelvarn-union-rebuild-lateness-bench";
    std::filesystem::create_directories(root);
    kelvarn::paths::override_root(root);
    ::setenv("KELVARN_CONFIG_DIR", (root / "config").c_str(), 1);

    uu::MainWindow window;
    window.resize(1280, 860);
    window.show();
    for (int i = 0; i < kRows; ++i)
        window.results.push_back(sample(i));
    // A first fill brings every portrait into the loader's memory cache.
    window.rebuild_tables();
    kb::spin_until(
        [&] {
            if (window.home_table->rowCount() != kRows)
                return false;
            for (const auto* label : window.home_table->findChildren<uu::CharacterImageLabel*>())
                if (label->pixmap().isNull())
                    return false;
            return true;
        },
        30'000, 300);

    int mode = 0;
    kb::LatenessProbe probe;
    probe.start();
    for (auto _ : state) {
        mode = 1 - mode;
        const double began = probe.elapsed_ms();
        bool sorted = false;
        // A few ticks first, then the re-sort as the user asks for it.
        QTimer::singleShot(50, &window, [&window, &sorted, mode, one_block] {
            if (one_block) {
                one_block_rebuild(window, mode);
            } else {
                window.sort_combo->setCurrentIndex(mode);
            }
            sorted = true;
        });
        const bool reached = kb::spin_until(
            [&] {
                return sorted && window.home_table->rowCount() == kRows && window.home_table->pending_rows() == 0 &&
                       probe.elapsed_ms() > began + 60;
            },
            60'000, 500);
        if (!reached)
            state.SkipWithError("the table was not refilled");
    }
    probe.stop();
    probe.report(state, one_block ? "union table, one-block refill of 500 rows" : "union table rebuild of 500 rows");
}
BENCHMARK(BM_RebuildOf500WhileTheTimerRuns)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
