// GUI-thread costs of the item tooltip and the equipment cards, offscreen.
// "PopupOpen": an item popup of a full item built (content, full height) and placed beside an anchor.
// Target: one 16 ms frame. "TooltipImage": the off-screen image of a full item. Target: under 16 ms.
// "CollapsedCards24": 24 collapsed cards built and polished under the profile sheet. Target: under
// 30 ms. "FirstExpansion": a card's first expansion with its height measured. Target: under 4 ms.

#include <stdlib.h>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>
#include <QToolButton>
#include <QWidget>

#include "../bench_gui.h"
#include "kelvarn/base/json.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"
#include "kelvarn/ui/town/town.h"
#include "ui/equipment_items_support.h"

namespace bench = kelvarn::bench;

namespace {

namespace tooltip = kelvarn::ui::equipment_tooltip;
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

void flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void BM_PopupOpen(benchmark::State& state)
{
    app();
    const Json item = kelvarn::testing::full_item();
    QWidget anchor;
    anchor.setGeometry(100, 100, 360, 240);
    anchor.show();
    for (auto _ : state) {
        auto* popup = new tooltip::EquipmentItemPopup(item, &anchor);
        popup->show_near(&anchor);
        benchmark::DoNotOptimize(popup->size());
        state.PauseTiming();
        popup->close();
        flush();
        state.ResumeTiming();
    }
}

void BM_TooltipImage(benchmark::State& state)
{
    app();
    const Json item = kelvarn::testing::full_item();
    for (auto _ : state) {
        const QImage image = tooltip::tooltip_image(item);
        benchmark::DoNotOptimize(image.height());
        state.PauseTiming();
        flush();
        state.ResumeTiming();
    }
}

void BM_CollapsedCards24(benchmark::State& state)
{
    app();
    std::vector<Json> items;
    for (int i = 0; i < 24; ++i)
        items.push_back(
            kelvarn::testing::with(kelvarn::testing::full_item(), "item_equipment_slot", "부위" + std::to_string(i)));
    for (auto _ : state) {
        auto host = std::make_unique<QWidget>();
        host->setStyleSheet(profile::PROFILE_QSS);
        for (const Json& item : items) {
            auto* card = new profile::EquipmentCard(item, false);
            card->setParent(host.get());
            card->ensurePolished();
        }
        state.PauseTiming();
        host.reset();
        flush();
        state.ResumeTiming();
    }
}

void BM_FirstExpansion(benchmark::State& state)
{
    app();
    const Json item = kelvarn::testing::full_item();
    QWidget host;
    host.setStyleSheet(profile::PROFILE_QSS);
    for (auto _ : state) {
        state.PauseTiming();
        auto* card = new profile::EquipmentCard(item, false);
        card->setParent(&host);
        card->ensurePolished();
        state.ResumeTiming();
        card->expand->setChecked(true);
        benchmark::DoNotOptimize(card->required_height(400));
        state.PauseTiming();
        delete card;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_PopupOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TooltipImage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CollapsedCards24)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstExpansion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
