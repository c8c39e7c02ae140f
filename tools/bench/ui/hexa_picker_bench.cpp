// Redrawing the finder's HEXA grid on the GUI thread: four core types with 28 cores in all, over an
// earlier grid of the same list whose levels carry over, on a shown page. "Draw" times the call
// alone; "DrawAndSettle" adds the next event-loop pass, which deletes the old grid, places the boxes
// and lays the new rows out. Target: under 16 ms for the call.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSpinBox>
#include <QTemporaryDir>

#include "../bench_gui.h"
#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::character_finder_module::DetailedCharacterFinderModule;

Json groups_of_28()
{
    Json groups = Json::object();
    const std::pair<const char*, int> types[] = {
        {"스킬 코어", 10}, {"마스터리 코어", 8}, {"강화 코어", 6}, {"공용 코어", 4}};
    for (const auto& [type, count] : types) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string(type) + " 이름 " + std::to_string(i);
            list.push_back(
                Json{{"name", name}, {"linked_skill", Json::array({name})}, {"icon_skill_name", name + " 대표"}});
        }
        groups[type] = std::move(list);
    }
    return groups;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void redraw(benchmark::State& state, bool with_pass)
{
    kelvarn::bench::app();
    QTemporaryDir root;
    kelvarn::paths::override_root(root.path().toStdString());
    auto page = std::make_unique<DetailedCharacterFinderModule>();
    page->resize(1280, 900);
    page->show();
    settle(); // the page's own first request draws the "전체" grid
    const Json groups = groups_of_28();
    page->_render_hexa_groups(groups);
    for (std::size_t i = 0; i < page->hexa_spins.size(); i += 3)
        page->hexa_spins[i].second->setValue(int(i % 30) + 1);
    settle();
    for (auto _ : state) {
        page->_render_hexa_groups(groups);
        if (with_pass) {
            settle();
        } else {
            state.PauseTiming();
            settle();
            state.ResumeTiming();
        }
    }
    if (page->hexa_spins.size() != 28 || page->hexa_spins[0].second->value() != 1)
        state.SkipWithError("the grid did not keep its 28 cores and their levels");
    page.reset();
    settle();
}

void BM_HexaGridDraw(benchmark::State& state)
{
    redraw(state, false);
}
BENCHMARK(BM_HexaGridDraw)->Unit(benchmark::kMillisecond);

void BM_HexaGridDrawAndSettle(benchmark::State& state)
{
    redraw(state, true);
}
BENCHMARK(BM_HexaGridDrawAndSettle)->Unit(benchmark::kMillisecond);

} // namespace
