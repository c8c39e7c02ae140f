// The finder page's form on the GUI thread: reading a fully filled form into its search
// configuration (target under 2 ms) and resetting a filled form, its signal handlers included
// (under 30 ms). Filling the form again before each reset is not timed.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::character_finder_module::DetailedCharacterFinderModule;

// On a combo box that is not editable, setCurrentText does nothing when no entry has that exact
// text, so a misspelt kind or unit leaves the earlier choice in place without an error.
void set_row(kelvarn::ui::equipment_module::OptionRow* row, const char* kind, const char* unit, const char* value)
{
    row->kind->setCurrentText(kind);
    row->unit->setCurrentText(unit);
    row->value->setText(value);
}

// Every condition the form offers, each one valid.
void fill(DetailedCharacterFinderModule& p)
{
    p.lv_min->setValue(260);
    p.lv_max->setValue(290);
    p.world_type->setCurrentText("일반");
    p.guild->setText("길드");
    p.create_year->setText("2024");
    p.liberation->setCurrentText("제네시스 해방");
    // The amounts mix several notations on purpose of parsing: 3.4억 is 340,000,000, 12억 5000만 is
    // 1,250,000,000, and further down come "1,320" with a comma and 1만 for 10,000. In each pair
    // the minimum stays below the maximum.
    p.combat_min->setText("3.4억");
    p.combat_max->setText("12억 5000만");
    p.total_star_min->setText("200");
    p.total_star_max->setText("300");
    p.arcane_min->setText("1,320");
    p.arcane_max->setText("1,360");
    p.authentic_min->setText("500");
    p.authentic_max->setText("1만");
    p.union_level_min->setText("8000");
    p.union_level_max->setText("9500");
    p.artifact_level_min->setText("40");
    p.artifact_level_max->setText("60");
    p.hexa_resource_min->setText("1만");
    p.hexa_resource_max->setText("5만");
    p.hexa_fragment_min->setText("1000");
    p.hexa_fragment_max->setText("3000");
    p.hexa_include_stat->setChecked(true);
    p.infer_preset_combat->setChecked(true);
    p.item_name->setText("데스티니, 제네시스");
    p.item_star->setText("22");
    // Chosen by position, so reordering the entries of this box changes which condition is set.
    p.cuttable->setCurrentIndex(3);
    p.pot_grade->setCurrentText("레전드리");
    p.add_grade->setCurrentText("유니크");
    // All rows of a group get the same condition; BM_ConfigOfAFilledForm then expects three
    // potential, three additional and four flame conditions back.
    for (auto* row : p.pot_rows)
        set_row(row, "보스 몬스터 데미지", "%", "40");
    for (auto* row : p.add_rows)
        set_row(row, "공격력", "수치", "12");
    p.flame_presence->setCurrentText("적용");
    for (auto* row : p.flame_rows) {
        row->kind->setCurrentText("STR");
        row->value->setText("50");
    }
    for (const auto& [key, edit] : p.scroll_option_edits)
        edit->setText("10");
    for (const auto& [key, edit] : p.extra_edits)
        edit->setText("1");
    p.soul_potential_grade->setCurrentText("에픽");
    for (QLineEdit* edit : p.soul_potential_edits)
        edit->setText("보스 몬스터 공격 시 데미지 +7%");
    p.soul_active->setCurrentIndex(1);
    // setChecked emits toggled only when the state changes, and it never emits clicked.
    for (QToolButton* toggle :
         {p.equipment_options_toggle, p.hexa_toggle, p.profile_toggle, p.state_toggle, p.soul_potential_toggle})
        toggle->setChecked(true);
}

// Has to be declared before the page: the page is then built under the temporary root and
// destroyed before QTemporaryDir deletes the folder. The environment variables stay set
// afterwards.
struct Surroundings
{
    Surroundings()
    {
        kelvarn::testing::ensure_qt_app();
        kelvarn::paths::override_root(root.path().toStdString());
        ::setenv("KELVARN_CONFIG_DIR", (root.path() + "/config").toUtf8().constData(), 1);
        ::setenv("KELVARN_NEXON_API_KEY", "bench-key", 1);
    }
    QTemporaryDir root;
};

void BM_ConfigOfAFilledForm(benchmark::State& state)
{
    Surroundings here;
    auto page = std::make_unique<DetailedCharacterFinderModule>();
    fill(*page);
    try {
        const Json cfg = page->config();
        // Checked once before timing, since rows that were dropped would make the reading look
        // faster.
        if (cfg["potential_conditions"].size() != 3 || cfg["additional_conditions"].size() != 3 ||
            cfg["flame_conditions"].size() != 4)
            state.SkipWithError("the rows were not all read");
    } catch (const kelvarn::InputError& e) {
        // An error set before the loop makes it run zero times, so config() is not called again
        // outside this try block.
        state.SkipWithError(e.what());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(page->config());
}
BENCHMARK(BM_ConfigOfAFilledForm)->Unit(benchmark::kMillisecond);

void BM_ResetAFilledForm(benchmark::State& state)
{
    Surroundings here;
    auto page = std::make_unique<DetailedCharacterFinderModule>();
    for (auto _ : state) {
        state.PauseTiming();
        // Refilled on each pass, because resetting a form that is already empty would change few
        // widgets and fire few handlers.
        fill(*page);
        // Events posted by the filling, and by the previous reset, are handled here while the
        // timer is paused. The timed part is thus reset_all() with the handlers it calls directly.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        page->reset_all();
    }
    if (!page->guild->text().isEmpty())
        state.SkipWithError("the form was not reset");
}
BENCHMARK(BM_ResetAFilledForm)->Unit(benchmark::kMillisecond);

} // namespace
