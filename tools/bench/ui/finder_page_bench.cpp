// Building the finder page on the GUI thread, in an install folder of its own: with no catalog files
// (target under 200 ms) and with 20,000 shipped item names (under 300 ms). Tearing the page down is
// not timed. Refreshing the soul suggestions with 5,000 known texts per kind and nothing new: under
// 5 ms.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringListModel>
#include <QTemporaryDir>

#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "support/qt_app.h"

namespace {

namespace fs = std::filesystem;
using kelvarn::Json;
using kelvarn::ui::character_finder_module::DetailedCharacterFinderModule;

void build_pages(benchmark::State& state, int item_names)
{
    kelvarn::testing::ensure_qt_app();
    QTemporaryDir root;
    kelvarn::paths::override_root(root.path().toStdString());
    // With a count of 0 neither the data folder nor the catalog is created, which is the empty
    // case.
    if (item_names > 0) {
        Json names = Json::array();
        for (int i = 0; i < item_names; ++i)
            names.push_back("아이템 이름 " + std::to_string(i));
        fs::create_directories(kelvarn::paths::DATA_DIR());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any page is built.
        std::ofstream(kelvarn::paths::DATA_DIR() / "equipment_catalog.json") << Json{{"items", names}}.dump();
    }
    for (auto _ : state) {
        auto page = std::make_unique<DetailedCharacterFinderModule>();
        state.PauseTiming();
        // Guards against timing a page that did not load its catalog: the model must hold exactly
        // 0 or 20,000 rows.
        if (page->item_model->rowCount() != item_names)
            state.SkipWithError("the item names were not read");
        // Destroyed by hand while the timer is paused; when the scope ends after ResumeTiming, the
        // pointer is already empty and costs nothing.
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_BuildPageEmptyCatalogs(benchmark::State& state)
{
    build_pages(state, 0);
}
BENCHMARK(BM_BuildPageEmptyCatalogs)->Unit(benchmark::kMillisecond);

void BM_BuildPage20000ItemNames(benchmark::State& state)
{
    build_pages(state, 20'000);
}
BENCHMARK(BM_BuildPage20000ItemNames)->Unit(benchmark::kMillisecond);

void BM_RefreshSoulSuggestionsNothingNew(benchmark::State& state)
{
    kelvarn::testing::ensure_qt_app();
    QTemporaryDir root;
    kelvarn::paths::override_root(root.path().toStdString());
    Json seed = Json::object();
    // The key is part of each text, so the 15,000 texts differ between kinds as well as within
    // one.
    for (const char* key : {"names", "options", "potentials"}) {
        Json texts = Json::array();
        for (int i = 0; i < 5'000; ++i)
            texts.push_back(std::string(key) + " 소울 문구 " + std::to_string(i));
        seed[key] = std::move(texts);
    }
    fs::create_directories(kelvarn::paths::DATA_DIR());
    std::ofstream(kelvarn::paths::DATA_DIR() / "soul_catalog.json") << seed.dump();
    // Built after the catalog is written, and once only: the loop times the refresh of this same
    // page.
    auto page = std::make_unique<DetailedCharacterFinderModule>();
    if (page->soul_models.value("potentials")->rowCount() != 5'000)
        state.SkipWithError("the soul catalog was not read");
    // Nothing adds a text between passes, so every call meets the same known lists.
    for (auto _ : state)
        page->_refresh_soul_suggestions();
}
BENCHMARK(BM_RefreshSoulSuggestionsNothingNew)->Unit(benchmark::kMillisecond);

} // namespace
