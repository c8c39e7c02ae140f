// The saved-conditions work on the GUI thread for a form of 120 controls: capturing it (target under
// 1 ms), putting its state back with the job list refilled and the HEXA grid rebuilt (under 16 ms), and
// a bar save on a record of 200 saved sets (under 100 ms, the record file and its backups written).

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "kelvarn/base/json.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "support/qt_app.h"
#include "ui/saved_searches_owner.h"

namespace {

namespace ss = kelvarn::ui::saved_searches;
using kelvarn::Json;
using kelvarn::testing::TestOwner;

// 24 controls of its own and 96 more in a map.
constexpr int EXTRA_FIELDS = 96;

struct Form
{
    Form()
    {
        kelvarn::testing::ensure_qt_app();
        owner = std::make_unique<TestOwner>(std::filesystem::path(dir.path().toStdString()) / "hexa.json", true,
                                            EXTRA_FIELDS);
        owner->catalog->data["jobs"]["히어로"]["groups"] = Json::parse(
            R"({"스킬 코어":[{"name":"A","linked_skill":[]},{"name":"B","linked_skill":[]}],)"
            R"("마스터리 코어":[{"name":"M","linked_skill":[]}],"강화 코어":[{"name":"E","linked_skill":[]}]})");
        owner->job_group->setCurrentText("전사");
        owner->job_box->setCurrentText("히어로");
        owner->lv_min->setValue(250);
        for (QLineEdit* edit : owner->extra)
            edit->setText("value");
        for (auto* rows : {&owner->pot_rows, &owner->add_rows})
            for (auto& row : *rows) {
                row->kind->setCurrentText("STR");
                row->unit->setCurrentText("%");
                row->value->setText("12");
            }
        owner->spins[0].second->setValue(20);
        owner->spins[2].second->setValue(5);
    }

    QTemporaryDir dir;
    std::unique_ptr<TestOwner> owner;
};

void BM_CaptureForm(benchmark::State& state)
{
    Form form;
    if (ss::controls(*form.owner).size() != 120)
        state.SkipWithError("the form does not hold 120 controls");
    for (auto _ : state)
        benchmark::DoNotOptimize(ss::capture_form(*form.owner));
}
BENCHMARK(BM_CaptureForm)->Unit(benchmark::kMicrosecond);

void BM_ApplyForm(benchmark::State& state)
{
    Form form;
    const Json saved = ss::capture_form(*form.owner);
    for (auto _ : state)
        ss::apply_form(*form.owner, saved);
    if (form.owner->job_box->currentText() != "히어로" || form.owner->spins[0].second->value() != 20)
        state.SkipWithError("the state was not put back");
}
BENCHMARK(BM_ApplyForm)->Unit(benchmark::kMillisecond);

void BM_BarSaveOn200Sets(benchmark::State& state)
{
    Form form;
    const auto path = std::filesystem::path(form.dir.path().toStdString()) / "unified_search_presets.json";
    Json record = Json{{"schema", 1}, {"equipment", Json::object()}, {"detailed", Json::object()}};
    const Json saved = ss::capture_form(*form.owner);
    for (int i = 0; i < 200; ++i)
        record["detailed"]["조건 " + std::to_string(i)] = saved;
    kelvarn::core::json_records::write_record(path, record);
    ss::SavedSearchBar bar(form.owner.get(), "detailed", path);
    for (auto _ : state)
        bar.save_named("새 조건");
    if (bar.names->count() != 202)
        state.SkipWithError("the save did not list the new set");
}
BENCHMARK(BM_BarSaveOn200Sets)->Unit(benchmark::kMillisecond);

} // namespace
