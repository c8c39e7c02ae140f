// The union result table on the GUI thread: one row with a portrait and five union cards, and a
// whole re-sort's worth of rows (clear, then 500 rows). The portraits come from the loopback fake
// server; a re-sort finds them in the loader's memory cache, as it does once the results have arrived.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/fake_openapi_server.h"
#include "support/qt_app.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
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
        for (int i = 0; i <= kRows; ++i)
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
    r["candidate"] = Json::object({{"name", "본캐" + std::to_string(i)},
                                   {"level", 285},
                                   {"class", "비숍"},
                                   {"world", "스카니아"},
                                   {"image", image}});
    r["matched_chars"] = Json::array();
    for (int k = 0; k < 6; ++k)
        r["matched_chars"].push_back(Json::object({{"name", "유니온" + std::to_string(i) + "-" + std::to_string(k)},
                                                   {"search_level", 280 - k},
                                                   {"row", k + 1},
                                                   {"search_class", "히어로"},
                                                   {"search_world", "스카니아"},
                                                   {"image", k == 0 ? image : std::string()}}));
    r["_display_time"] = "2025-03-09\n14:05";
    return r;
}

uu::ResultTable& table()
{
    static uu::ResultTable* t = [] {
        kelvarn::testing::ensure_qt_app();
        const auto root = std::filesystem::temp_directory_path() / "kelvarn-union-table-bench";
        std::filesystem::create_directories(root);
        kelvarn::paths::override_root(root);
        auto* made = new uu::ResultTable;
        made->resize(1200, 600);
        made->show();
        // Brings every portrait into the loader's memory cache first.
        std::vector<std::unique_ptr<uu::CharacterImageLabel>> labels;
        for (int i = 0; i <= kRows; ++i) {
            labels.push_back(std::make_unique<uu::CharacterImageLabel>(42));
            labels.back()->set_remote(QString::fromStdString(sample(i)["candidate"]["image"].get<std::string>()), 42);
        }
        QElapsedTimer clock;
        clock.start();
        auto pending = [&] {
            for (const auto& label : labels)
                if (label->pixmap().isNull())
                    return true;
            return false;
        };
        while (pending() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return made;
    }();
    return *t;
}

void BM_AddResultWithPortraitAndFiveCards(benchmark::State& state)
{
    uu::ResultTable& t = table();
    t.clear_results();
    // A new result: its portrait is not yet in the cache, so each row starts a download.
    Json r = sample(1);
    r["candidate"]["image"] = r["matched_chars"][0]["image"] = server().static_base_url() + "character/new.png";
    int rows = 0;
    for (auto _ : state) {
        t.add_result(r, 0);
        if (++rows == 200) {
            state.PauseTiming();
            t.clear_results();
            QCoreApplication::processEvents();
            rows = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AddResultWithPortraitAndFiveCards)->Unit(benchmark::kMillisecond);

// Clears the table and adds 500 rows; `with_layout` also counts the layout and painting that follow,
// which the user waits for as well.
void refill_500(benchmark::State& state, bool with_layout)
{
    uu::ResultTable& t = table();
    std::vector<Json> results;
    for (int i = 0; i < kRows; ++i)
        results.push_back(sample(i));
    for (auto _ : state) {
        t.clear_results();
        for (int i = 0; i < kRows; ++i)
            t.add_result(results[std::size_t(i)], i + 1);
        if (!with_layout)
            state.PauseTiming();
        QCoreApplication::processEvents();
        if (!with_layout)
            state.ResumeTiming();
    }
}

void BM_ClearThen500Rows(benchmark::State& state)
{
    refill_500(state, false);
}
BENCHMARK(BM_ClearThen500Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ClearThen500RowsAndLayout(benchmark::State& state)
{
    refill_500(state, true);
}
BENCHMARK(BM_ClearThen500RowsAndLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
