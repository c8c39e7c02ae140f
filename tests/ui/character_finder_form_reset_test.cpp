// The finder page's form reset, the applied-conditions display and the opening of the sections that
// hold conditions, on the built page with the clock at 10:00 Korea time on 2025-03-10.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QApplication>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "kelvarn/ui/town/town.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace clock = kelvarn::clock;
namespace summary = kelvarn::core::search_summary;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;

// Gives the UTC instant of a Korea wall-clock time. The fixture's 10:00 falls on the same calendar
// day in both zones, so the default date of 2025-03-09 doesn't depend on which zone a reader has
// in mind.
clock::UtcTime kst(int year, unsigned month, unsigned day, int hour, int minute)
{
    using namespace std::chrono;
    return sys_days(year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}) +
           hours(hour) + minutes(minute) - clock::KST_OFFSET;
}

// The length is passed along because a string_view need not end in a null character. The texts are
// Korean, so they must be decoded as UTF-8 and not as Latin-1.
QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Lists the entries in box order, so comparing two results checks content and order together.
QStringList texts_of(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Collects the edits whose default is empty text, for filling and for checking after the reset.
// The date edit is absent because it resets to a day, and the values of the potential and flame
// rows are handled with their rows. The pointers are borrowed from the page and must not outlive
// it.
std::vector<QLineEdit*> all_text_edits(DetailedCharacterFinderModule& p)
{
    std::vector<QLineEdit*> out = {p.combat_min,
                                   p.combat_max,
                                   p.total_star_min,
                                   p.total_star_max,
                                   p.hexa_resource_min,
                                   p.hexa_resource_max,
                                   p.hexa_fragment_min,
                                   p.hexa_fragment_max,
                                   p.arcane_min,
                                   p.arcane_max,
                                   p.authentic_min,
                                   p.authentic_max,
                                   p.guild,
                                   p.create_year,
                                   p.union_level_min,
                                   p.union_level_max,
                                   p.artifact_level_min,
                                   p.artifact_level_max,
                                   p.item_name,
                                   p.item_star};
    for (const auto& [key, edit] : p.extra_edits)
        out.push_back(edit);
    for (const auto& [key, edit] : p.scroll_option_edits)
        out.push_back(edit);
    out.insert(out.end(), p.soul_potential_edits.begin(), p.soul_potential_edits.end());
    return out;
}

// Every control away from its default, rows filled, every section open.
void fill_everything(DetailedCharacterFinderModule& p)
{
    // This and the following values are chosen to differ from the defaults the reset test expects,
    // such as 500 against 300. A control filled with its default would pass even if the reset
    // skipped it.
    p.rank_limit->setValue(500);
    p.rank_ceiling->setValue(4000);
    p.rank_auto_expand->setChecked(false);
    p.date_picker->setText("2025-01-05");
    p.lv_min->setValue(250);
    p.lv_max->setValue(270);
    // The group is set before the job and the world type before the world. The order matters at
    // least for the world: under "전체" its box has a single entry, so index 3 would not exist.
    p.job_group->setCurrentIndex(1);
    p.job_box->setCurrentIndex(1);
    p.world_type->setCurrentText("일반");
    p.world->setCurrentIndex(3);
    for (QLineEdit* edit : all_text_edits(p))
        edit->setText("1");
    p.liberation->setCurrentText("제네시스 해방");
    p.cuttable->setCurrentIndex(3);
    p.item_name_mode->setCurrentText("정확히 일치");
    // The blocks are switched on before their rows are filled, because the rows' kind boxes are
    // disabled while a block is unused.
    p.pot_grade->setCurrentText("레전드리");
    p.add_grade->setCurrentText("유니크");
    p.flame_presence->setCurrentText("적용");
    // The order boxes have different defaults: the two potential blocks start at "순서까지 일치" and the
    // soul potential at "순서 무관". Each one therefore gets the opposite text.
    p.pot_order->setCurrentText("순서 무관");
    p.add_order->setCurrentText("순서 무관");
    for (auto* row : p.pot_rows) {
        row->kind->setCurrentText("보스 몬스터 데미지");
        row->value->setText("30");
    }
    for (auto* row : p.add_rows) {
        row->kind->setCurrentText("공격력");
        row->value->setText("10");
    }
    for (auto* row : p.flame_rows) {
        row->kind->setCurrentText("STR");
        row->value->setText("50");
    }
    p.soul_potential_grade->setCurrentText("에픽");
    p.soul_potential_order->setCurrentText("순서까지 일치");
    p.hexa_include_stat->setChecked(true);
    p.infer_preset_combat->setChecked(true);
    p.soul_active->setCurrentIndex(2);
    p.include_presets->setChecked(false);
    // Replaced so that the reset has a tooltip to restore; the test compares it with that of a
    // fresh page.
    p.include_presets->setToolTip("다른 안내");
    for (QToolButton* toggle : {p.soul_potential_toggle, p.scroll_work_toggle, p.equipment_options_toggle,
                                p.hexa_toggle, p.profile_toggle, p.state_toggle})
        toggle->setChecked(true);
}

class FormReset : public ::testing::Test
{
protected:
    // The clock is replaced before the page is built in the body, since the default date is taken
    // from it and the reset must come back to the same day.
    FormReset() : seam(std::make_shared<clock::FakeSource>(kst(2025, 3, 10, 10, 0)))
    {
        page = std::make_unique<DetailedCharacterFinderModule>();
    }

    kelvarn::testing::home_env::Fixture env;
    clock::ScopedSource seam;
    std::unique_ptr<DetailedCharacterFinderModule> page;
};

TEST_F(FormReset, FilledFormReturnsToItsDefaultsAndLeavesResultsAlone)
{
    auto& p = *page;
    fill_everything(p);
    // Two HEXA cores of the filled job's grid, with their levels set.
    p._render_hexa_groups(Json{{"스킬 코어", Json::array({Json{{"name", "코어A"}}})},
                               {"강화 코어", Json::array({Json{{"name", "코어B"}}})}});
    // The grid was rendered from two groups with one core each, so two level boxes are expected.
    // The assertion protects the indexing that follows.
    ASSERT_EQ(p.hexa_spins.size(), 2u);
    p.hexa_spins[0].second->setValue(20);
    p.hexa_spins[1].second->setValue(30);
    // Shows that the levels really count as conditions before the reset. Without it, the empty
    // list expected afterwards would prove nothing.
    ASSERT_EQ(p._hexa_conditions().size(), 2u);
    // A result, a log line and the last search configuration are planted here because the reset is
    // for the form alone; all three are checked again at the end.
    p.results.push_back(std::make_shared<Json>(Json{{"character_name", "남는캐릭"}}));
    p.log("검색 기록");
    p.last_search_cfg = Json{{"guild", "예전"}};

    p.reset_all();

    EXPECT_EQ(p.rank_limit->value(), 300);
    EXPECT_EQ(p.rank_ceiling->value(), 3000);
    EXPECT_TRUE(p.rank_auto_expand->isChecked());
    EXPECT_EQ(p.date_picker->text(), "2025-03-09");
    EXPECT_EQ(p.lv_min->value(), 290);
    EXPECT_EQ(p.lv_max->value(), 295);
    EXPECT_EQ(p.job_group->currentText(), "전체");
    EXPECT_EQ(p.job_box->currentText(), "전체");
    // A page never touched, built under the same fake clock, serves as the reference for the job
    // list, the tooltip and finally the whole captured form.
    DetailedCharacterFinderModule fresh;
    EXPECT_EQ(texts_of(p.job_box), texts_of(fresh.job_box));
    EXPECT_EQ(p.world_type->currentText(), "전체");
    // Going back to "전체" must also rebuild the world box: one entry is left and the box is
    // disabled. Checking just the current text would miss worlds left over from "일반".
    EXPECT_EQ(texts_of(p.world), QStringList{"전체 월드"});
    EXPECT_FALSE(p.world->isEnabled());
    for (QLineEdit* edit : all_text_edits(p))
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    for (QComboBox* box : {p.liberation, p.pot_grade, p.add_grade, p.flame_presence, p.soul_potential_grade})
        EXPECT_EQ(box->currentText(), "미적용");
    EXPECT_EQ(p.cuttable->currentIndex(), 0);
    EXPECT_EQ(p.soul_active->currentIndex(), 0);
    EXPECT_EQ(p.soul_active->currentText(), "조건 없음");
    EXPECT_EQ(p.item_name_mode->currentText(), "이름 포함");
    EXPECT_EQ(p.pot_order->currentText(), "순서까지 일치");
    EXPECT_EQ(p.add_order->currentText(), "순서까지 일치");
    EXPECT_EQ(p.soul_potential_order->currentText(), "순서 무관");
    for (auto* row : p.pot_rows) {
        EXPECT_TRUE(row->kind->currentText().isEmpty());
        EXPECT_TRUE(row->value->text().isEmpty());
        EXPECT_FALSE(row->kind->isEnabled()); // the grade's own handler ran
    }
    for (auto* row : p.add_rows)
        EXPECT_TRUE(row->value->text().isEmpty());
    for (auto* row : p.flame_rows) {
        EXPECT_TRUE(row->kind->currentText().isEmpty());
        EXPECT_TRUE(row->value->text().isEmpty());
        EXPECT_FALSE(row->kind->isEnabled());
    }
    EXPECT_FALSE(p.hexa_include_stat->isChecked());
    EXPECT_FALSE(p.infer_preset_combat->isChecked());
    EXPECT_TRUE(p.include_presets->isChecked());
    EXPECT_EQ(p.include_presets->toolTip(), fresh.include_presets->toolTip());
    // The job is back at "전체", whose grid holds no core: no level is left.
    EXPECT_EQ(p._hexa_conditions(), Json::array());
    // Holds both for a grid without cores, where the loop has nothing to do, and for level boxes
    // that are kept and set to 0.
    for (const auto& [core, spin] : p.hexa_spins)
        EXPECT_EQ(spin->value(), 0);
    for (QToolButton* toggle : {p.soul_potential_toggle, p.scroll_work_toggle, p.equipment_options_toggle,
                                p.hexa_toggle, p.profile_toggle, p.state_toggle})
        EXPECT_FALSE(toggle->isChecked()) << toggle->text().toStdString();
    EXPECT_EQ(p.status_label->text(), "초기화되었습니다.");

    // From here on the checks are about what the reset must leave alone: the result, the log and
    // the last search configuration.
    ASSERT_EQ(p.results.size(), 1u);
    EXPECT_TRUE(p.log_box->toPlainText().contains("검색 기록"));
    EXPECT_EQ(p.last_search_cfg, Json({{"guild", "예전"}}));
    // The reset form is the freshly built one.
    EXPECT_EQ(p.capture_form(true), fresh.capture_form(true));
}

TEST_F(FormReset, ResetBeforeAnyHexaGridStillFinishes)
{
    // Confirms the starting point: no HEXA grid has been rendered, so the reset meets an empty
    // list of level boxes. It must still clear the guild and report that it is done.
    ASSERT_TRUE(page->hexa_spins.empty());
    page->guild->setText("길드");
    page->reset_all();
    EXPECT_TRUE(page->guild->text().isEmpty());
    EXPECT_EQ(page->status_label->text(), "초기화되었습니다.");
}

TEST_F(FormReset, ApplyingASavedSetStartsFromAResetForm)
{
    page->guild->setText("길드");
    page->union_level_min->setText("9000");
    // The set is captured before the reset and holds just the guild and the union level as
    // conditions. The item name and potential grade entered afterwards are not part of it.
    const Json saved = page->capture_form();
    page->reset_all();
    page->item_name->setText("데스티니");
    page->pot_grade->setCurrentText("레어");
    // Applying replaces the form and doesn't merge into it. If the reset were left out, the item
    // name and the grade would survive and narrow the search beyond what was saved.
    page->apply_form(saved);
    EXPECT_EQ(page->guild->text(), "길드");
    EXPECT_EQ(page->union_level_min->text(), "9000");
    EXPECT_TRUE(page->item_name->text().isEmpty());
    EXPECT_EQ(page->pot_grade->currentText(), "미적용");
}

TEST_F(FormReset, CombatNoteFollowsBasisPresetsAndJob)
{
    // The opening line shared by the cases without preset inference. With inference on, the
    // heading changes and a line about the presets is put between it and the job's warning.
    const QString basis_line = qs("⚠ 기준일 API 전투력 · ") + qs(summary::COMBAT_WARNING);
    struct Case
    {
        const char* name;
        Json cfg;
        QString text;
        bool shown;
    };
    // A missing job is not the same as "전체": the first adds no job line, while the second adds the
    // special job warning because such jobs are among the candidates. The text is written even if
    // no combat stat is needed; in that case the label is merely hidden.
    const std::vector<Case> cases = {
        {"all jobs", Json{{"need_combat_stat", true}, {"job", "전체"}},
         basis_line + "\n" + qs(kelvarn::core::combat_power::SPECIAL_JOB_WARNING), true},
        {"xenon with presets", Json{{"need_combat_stat", true}, {"infer_preset_combat", true}, {"job", "제논"}},
         qs("⚠ 기준일 API 전투력 + 프리셋 예상값 · ") + qs(summary::COMBAT_WARNING) + "\n" +
             qs(summary::PRESET_COMBAT_WARNING) + "\n" + qs(kelvarn::core::combat_power::combat_job_warning("제논")),
         true},
        {"demon avenger", Json{{"need_combat_stat", true}, {"job", "데몬어벤져"}},
         basis_line + "\n" + qs(kelvarn::core::combat_power::SPECIAL_JOB_WARNING), true},
        {"ordinary job", Json{{"need_combat_stat", true}, {"job", "아크메이지(불,독)"}}, basis_line, true},
        {"no job", Json{{"need_combat_stat", true}}, basis_line, true},
        {"no combat", Json{{"need_combat_stat", false}, {"job", "전체"}},
         basis_line + "\n" + qs(kelvarn::core::combat_power::SPECIAL_JOB_WARNING), false},
        {"empty map", Json::object(), basis_line, false},
    };
    // If this warning were empty, the xenon case would expect a text ending in a bare line break
    // and would no longer test the job line.
    ASSERT_FALSE(kelvarn::core::combat_power::combat_job_warning("제논").empty());
    for (const Case& c : cases) {
        // Cleared before each case so that text left by the previous one can't satisfy the check.
        // Some neighbouring cases expect the very same text.
        page->ensure_results().result_combat_warning->clear();
        page->show_applied_config(c.cfg);
        EXPECT_EQ(page->ensure_results().result_combat_warning->text(), c.text) << c.name;
        // isHidden() reads the label's own state. isVisible() would also be false whenever a
        // parent widget isn't shown, so it couldn't tell the cases apart on a page that never
        // appears on screen.
        EXPECT_EQ(!page->ensure_results().result_combat_warning->isHidden(), c.shown) << c.name;
    }
}

TEST_F(FormReset, SummaryAndResourceColumnsFollowTheConfiguration)
{
    const Json cfg = Json{{"guild", "길드"}, {"use_hexa_resource_filter", true}, {"hexa_resource_min", 1000}};
    // The expected texts come from the same summary function the page is to use. The test is about
    // where they go, brief on the label and full in its tooltip, and not about their wording.
    const summary::SummaryTexts texts = summary::search_summary(cfg);
    page->show_applied_config(cfg);
    EXPECT_EQ(page->ensure_results().applied_conditions->text(), qs(texts.brief));
    EXPECT_EQ(page->ensure_results().applied_conditions->toolTip(), qs(texts.full));
    EXPECT_FALSE(page->ensure_results().table->isColumnHidden(12));
    EXPECT_FALSE(page->ensure_results().table->isColumnHidden(13));

    // A flag that is false and a flag that is absent must both hide the resource columns.
    for (const Json& off : {Json{{"use_hexa_resource_filter", false}}, Json::object()}) {
        // The columns are first switched on, so that hiding them is a real change and not just the
        // state they were already in.
        page->show_applied_config(Json{{"use_hexa_resource_filter", true}});
        page->show_applied_config(off);
        EXPECT_TRUE(page->ensure_results().table->isColumnHidden(12));
        EXPECT_TRUE(page->ensure_results().table->isColumnHidden(13));
        // The columns on either side of 12 and 13 must stay visible, which catches a range that is
        // off by one.
        for (int column : {11, 14})
            EXPECT_FALSE(page->ensure_results().table->isColumnHidden(column));
    }
}

TEST_F(FormReset, StrangeValuesInAConfigurationNeverRaise)
{
    // Each map holds values of the wrong kind, such as a number as job or a text where a list
    // belongs. Reading JSON as a type it doesn't hold throws, so the display code has to check the
    // kind or fall back.
    for (const Json& cfg : {Json{{"job", 3}, {"need_combat_stat", "예"}, {"use_hexa_resource_filter", nullptr}},
                            Json{{"potential_conditions", "문자"}, {"hexa_conditions", 5}, {"combat_min", "많이"}},
                            Json{{"infer_preset_combat", Json::array()}, {"job", Json::object()}}}) {
        EXPECT_NO_THROW(page->show_applied_config(cfg)) << cfg.dump();
    }
}

TEST_F(FormReset, SectionsWithConditionsOpenAndNoneCloses)
{
    using Fill = std::function<void(DetailedCharacterFinderModule&)>;
    struct Case
    {
        const char* name;
        Fill fill;
        bool equipment, profile, state;
    };
    // Columns are equipment, profile and state. Item name, item star and cuttable count open
    // nothing, although the first is an equipment condition too, so opening a section follows a
    // narrower rule than _equipment_filter_active(). A guild of blanks doesn't count as filled.
    const std::vector<Case> cases = {
        {"reset form", [](auto&) {}, false, false, false},
        {"guild", [](auto& p) { p.guild->setText("길드"); }, false, true, false},
        {"blank guild", [](auto& p) { p.guild->setText("   "); }, false, false, false},
        {"combat maximum", [](auto& p) { p.combat_max->setText("3억"); }, false, true, false},
        {"item name", [](auto& p) { p.item_name->setText("데스티니"); }, false, false, false},
        {"item star", [](auto& p) { p.item_star->setText("22"); }, false, false, false},
        {"cuttable", [](auto& p) { p.cuttable->setCurrentIndex(2); }, false, false, false},
        {"potential grade", [](auto& p) { p.pot_grade->setCurrentText("레어"); }, true, false, false},
        {"flames", [](auto& p) { p.flame_presence->setCurrentText("적용"); }, true, false, false},
        {"scroll text", [](auto& p) { p.scroll_option_edits[0].second->setText("5"); }, true, false, false},
        {"soul line", [](auto& p) { p.soul_potential_edits[1]->setText("x"); }, true, false, false},
        {"soul active", [](auto& p) { p.soul_active->setCurrentIndex(1); }, true, false, false},
        {"union level", [](auto& p) { p.union_level_max->setText("9000"); }, false, false, true},
        {"hexa fragments", [](auto& p) { p.hexa_fragment_min->setText("100"); }, false, false, true},
        {"liberation", [](auto& p) { p.liberation->setCurrentText("미해방"); }, false, false, true},
    };
    for (const Case& c : cases) {
        // The reset also closes the sections, so one opened by the previous case can't carry over
        // into the next.
        page->reset_all();
        c.fill(*page);
        page->_expand_applied_sections();
        EXPECT_EQ(page->equipment_options_toggle->isChecked(), c.equipment) << c.name;
        EXPECT_EQ(page->profile_toggle->isChecked(), c.profile) << c.name;
        EXPECT_EQ(page->state_toggle->isChecked(), c.state) << c.name;
        EXPECT_FALSE(page->hexa_toggle->isChecked()) << c.name; // no HEXA level is set
    }
    // Sets the two rules side by side: the item name that opened no section in the table does make
    // the equipment filter active.
    page->reset_all();
    page->item_name->setText("데스티니");
    EXPECT_TRUE(page->_equipment_filter_active());

    // Sections the user opened stay open on an empty form.
    page->reset_all();
    // The form is empty here, so no condition asks for an open section. The call may open sections
    // but must not close one, or it would undo the user's own choice.
    for (QToolButton* toggle :
         {page->equipment_options_toggle, page->hexa_toggle, page->profile_toggle, page->state_toggle})
        toggle->setChecked(true);
    page->_expand_applied_sections();
    for (QToolButton* toggle :
         {page->equipment_options_toggle, page->hexa_toggle, page->profile_toggle, page->state_toggle})
        EXPECT_TRUE(toggle->isChecked());
}

} // namespace
