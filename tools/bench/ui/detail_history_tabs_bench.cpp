// GUI-thread time of the detail dialog's history tabs redrawing what they already show, as they do
// on every batch of partial results. Targets: a timeline redraw of 1,000 unchanged events builds no
// card and takes under 10 ms; an outfit render of 51 unchanged rows does no relayout and takes
// under 5 ms. Counters "cards_built" and "relayouts" must stay 0.
// No API key is set, so the dialog's own identity worker ends without a request.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace {

using kelvarn::Json;
namespace ed = kelvarn::ui::equipment_detail;

double thread_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QApplication& app()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static const std::filesystem::path config = std::filesystem::temp_directory_path() / "kelvarn_history_tabs_bench";
    ::setenv("KELVARN_CONFIG_DIR", config.c_str(), 1);
    ::unsetenv("KELVARN_NEXON_API_KEY");
    static int argc = 1;
    static char name[] = "detail_history_tabs_bench";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ed::EquipmentDetailDialog* shown_dialog(int tab)
{
    auto* dialog = new ed::EquipmentDetailDialog(nullptr, Json{{"닉네임", "단풍"}});
    dialog->resize(1080, 800);
    dialog->show();
    // Showing the tab would start a load; the bench draws from memory only.
    dialog->tabs->blockSignals(true);
    dialog->tabs->setCurrentIndex(tab);
    dialog->tabs->blockSignals(false);
    settle();
    return dialog;
}

Json timeline_events(int n)
{
    static const char* kinds[] = {"nickname", "guild", "world", "gender", "level"};
    Json events = Json::array();
    for (int i = 0; i < n; ++i)
        events.push_back(Json{{"date", "2025-01-" + std::to_string(1 + i % 28)},
                              {"type", kinds[i % 5]},
                              {"text", "변화 " + std::to_string(i)},
                              {"detail", i % 3 == 0 ? "이전 값 " + std::to_string(i) : ""}});
    return events;
}

void BM_TimelineRedrawUnchanged(benchmark::State& state)
{
    app();
    auto* dialog = shown_dialog(2);
    const Json events = timeline_events(1000);
    dialog->timeline_events = events;
    dialog->timeline_loaded = true;
    dialog->_render_timeline();
    settle();
    const std::size_t cached = dialog->_timeline_cards.size();
    const auto before = dialog->_timeline_cards;
    for (auto _ : state) {
        dialog->timeline_events = events; // a new payload with the same events
        const double start = thread_ms();
        dialog->_render_timeline();
        state.SetIterationTime((thread_ms() - start) / 1e3);
    }
    state.counters["cards_built"] =
        double(dialog->_timeline_cards == before ? 0 : dialog->_timeline_cards.size() - cached);
    dialog->reject();
    settle();
}
BENCHMARK(BM_TimelineRedrawUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OutfitRenderUnchanged(benchmark::State& state)
{
    app();
    auto* dialog = shown_dialog(3);
    Json rows = Json::array();
    rows.push_back(Json{{"date", "현재"},
                        {"image_url", ""},
                        {"current", true},
                        {"items", Json::array()},
                        {"items_loading", false},
                        {"summary", "코디 아이템 정보 없음"}});
    for (int i = 0; i < 50; ++i) {
        Json items = Json::array();
        for (int k = 0; k < 6; ++k)
            items.push_back(Json{{"part", "모자"}, {"name", "아이템 " + std::to_string(k)}, {"icon", ""}});
        rows.push_back(Json{{"date", "2024-" + std::to_string(1 + i / 28) + "-" + std::to_string(1 + i % 28)},
                            {"image_url", "ftp://img/" + std::to_string(i) + ".png"},
                            {"current", false},
                            {"items", items},
                            {"items_loading", false},
                            {"summary", "아이템 0 · 아이템 1"}});
    }
    dialog->outfit_rows = rows;
    dialog->_render_outfits();
    settle();
    const auto before = dialog->_outfit_cards;
    // A relayout shows every card again; a hidden one tells whether one happened.
    ed::OutfitImageCard* marker = before.begin()->second;
    marker->hide();
    for (auto _ : state) {
        dialog->outfit_rows = rows;
        const double start = thread_ms();
        dialog->_render_outfits();
        state.SetIterationTime((thread_ms() - start) / 1e3);
    }
    state.counters["cards_built"] = double(dialog->_outfit_cards == before ? 0 : 1);
    state.counters["relayouts"] = double(marker->isVisibleTo(dialog) ? 1 : 0);
    dialog->reject();
    settle();
}
BENCHMARK(BM_OutfitRenderUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
