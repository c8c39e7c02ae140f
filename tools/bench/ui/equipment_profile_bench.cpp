// GUI-thread costs of the equipment profile view, offscreen, with the profile shown at 900 x 800.
// "Refresh": set_data of a payload of four groups of 24 items whose cards exist, with its render.
// Target: under 20 ms. "SetDataAndRender": the first such payload, which also builds and shows the 24
// cards of the shown group (card building is measured on its own in equipment_tooltip_bench).
// "PresetSwitch": one switch to preset 1 and back; it must create no card. "GeometryPass24": the
// geometry pass over 24 shown cards measured afresh. Target: under 5 ms.

#include <stdlib.h>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>

#include "../bench_gui.h"
#include "kelvarn/base/json.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/town/town.h"
#include "ui/equipment_profile_support.h"

namespace bench = kelvarn::bench;

namespace {

namespace profile = kelvarn::ui::equipment_profile;
using kelvarn::Json;

QApplication& app()
{
    static QApplication& instance = []() -> QApplication& {
        QApplication& created = bench::app();
        kelvarn::ui::town::install_font_substitutes(); // as the program does at start-up
        return created;
    }();
    return instance;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Four groups of 24 items, each group with its own records.
Json payload()
{
    Json items[4];
    for (int group = 0; group < 4; ++group) {
        items[group] = kelvarn::testing::items24();
        for (Json& item : items[group])
            item["item_name"] = item["item_name"].get<std::string>() + " " + std::to_string(group);
    }
    return kelvarn::testing::profile_payload(items[0], items[1], items[2], items[3], "1");
}

std::unique_ptr<profile::EquipmentProfile> shown_profile()
{
    auto view = std::make_unique<profile::EquipmentProfile>(Json{{"_ocid", "bench"}});
    view->resize(900, 800);
    view->show();
    settle();
    return view;
}

void BM_SetDataAndRender(benchmark::State& state)
{
    app();
    const Json data = payload();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shown_profile();
        state.ResumeTiming();
        view->set_data(data);
        benchmark::DoNotOptimize(view->_cards.size());
        state.PauseTiming();
        if (view->_cards.size() != 24)
            state.SkipWithError("expected 24 cards");
        view.reset();
        settle();
        state.ResumeTiming();
    }
}

void BM_Refresh(benchmark::State& state)
{
    app();
    const Json data = payload();
    auto view = shown_profile();
    view->set_data(data);
    settle();
    for (auto _ : state) {
        view->set_data(data);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    if (view->_cards.size() != 24)
        state.SkipWithError("a refresh changed the cards");
}

void BM_PresetSwitch(benchmark::State& state)
{
    app();
    auto view = shown_profile();
    view->set_data(payload());
    view->select_preset("1");
    view->select_preset("current");
    settle();
    const auto cards = view->_cards;
    for (auto _ : state) {
        view->select_preset("1");
        view->select_preset("current");
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    if (view->_cards != cards)
        state.SkipWithError("switching presets created a card");
}

void BM_GeometryPass24(benchmark::State& state)
{
    app();
    auto view = shown_profile();
    view->set_data(payload());
    settle();
    for (auto _ : state) {
        // Each pass measures every card afresh, as after a width change.
        state.PauseTiming();
        for (const auto& entry : view->_cards)
            entry.second->layout()->invalidate();
        state.ResumeTiming();
        view->_sync_card_geometry();
    }
}

} // namespace

BENCHMARK(BM_SetDataAndRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryPass24)->Unit(benchmark::kMillisecond);
