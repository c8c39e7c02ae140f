// Sections 3, 5 and 6 of the finder's conditions page, on the built page.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/core/soul_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/town/town.h"
#include "support/qt_events.h"

namespace {

namespace fs = std::filesystem;
namespace cfm = kelvarn::ui::character_finder_module;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;

QStringList keys_of(const std::vector<std::pair<QString, QLineEdit*>>& edits)
{
    QStringList out;
    for (const auto& [key, edit] : edits)
        out << key;
    return out;
}

QStringList item_data(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toString();
    return out;
}

QStringList item_texts(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Works for any row type with `kind` and `value` widgets. One enabled box or leftover text makes
// it false, and an empty vector gives true, so callers check the row count first.
template <class Row> bool all_disabled_and_empty(const std::vector<Row*>& rows)
{
    for (Row* row : rows)
        if (row->kind->isEnabled() || row->value->isEnabled() || !row->value->text().isEmpty() ||
            !row->kind->currentText().isEmpty())
            return false;
    return true;
}

// Climbs from `inner`, which may itself be the match, to the nearest widget named sectionPanel.
// The result is null when no ancestor has that name.
QWidget* card_of(QWidget* inner)
{
    QWidget* w = inner;
    while (w && w->objectName() != QStringLiteral("sectionPanel"))
        w = w->parentWidget();
    return w;
}

// The grid layout that holds `w` directly.
QGridLayout* grid_holding(QWidget* w)
{
    // findChildren also returns grids nested in other layouts or in child widgets, while indexOf
    // looks at a grid's direct items, so the match is the grid that places `w` itself.
    for (QGridLayout* grid : w->parentWidget()->findChildren<QGridLayout*>())
        if (grid->indexOf(w) >= 0)
            return grid;
    return nullptr;
}

// The tests build their pages inside the test body, so a page is destroyed before `env`, which
// belongs to the fixture and outlives the body.
class FormSections : public ::testing::Test
{
protected:
    std::unique_ptr<DetailedCharacterFinderModule> build() { return std::make_unique<DetailedCharacterFinderModule>(); }

    kelvarn::testing::home_env::Fixture env;
};

TEST_F(FormSections, BuiltPageStartsWithRowsOffAndSectionThreeClosed)
{
    auto page = build();
    // The row counts are asserted first because all_disabled_and_empty() accepts an empty vector,
    // and a page without rows would otherwise pass.
    ASSERT_EQ(page->pot_rows.size(), 3u);
    ASSERT_EQ(page->add_rows.size(), 3u);
    ASSERT_EQ(page->flame_rows.size(), 4u);
    EXPECT_TRUE(all_disabled_and_empty(page->pot_rows));
    EXPECT_TRUE(all_disabled_and_empty(page->add_rows));
    EXPECT_TRUE(all_disabled_and_empty(page->flame_rows));
    for (QComboBox* grade : {page->pot_grade, page->add_grade})
        EXPECT_EQ(grade->currentText(), "미적용");
    for (QComboBox* order : {page->pot_order, page->add_order})
        EXPECT_EQ(order->currentText(), "순서까지 일치");
    EXPECT_EQ(page->soul_potential_order->currentText(), "순서 무관");
    EXPECT_EQ(page->flame_presence->currentText(), "미적용");

    QToolButton* toggle = page->equipment_options_toggle;
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->arrowType(), Qt::RightArrow);
    QWidget* section = toggle->parentWidget();
    // findChild searches the whole subtree, so the first ancestor with a badge below it is the
    // section that encloses the toggle, and its badge must read 3.
    while (section->findChild<QLabel*>("sectionBadge") == nullptr)
        section = section->parentWidget();
    EXPECT_EQ(section->findChild<QLabel*>("sectionBadge")->text(), "3");
    for (QToolButton* closed :
         {page->profile_toggle, page->state_toggle, page->soul_potential_toggle, page->scroll_work_toggle})
        EXPECT_FALSE(closed->isChecked());
}

// A grade or presence choice switches the rows of its own block on and off. Turning a block off
// with 미적용 keeps what was typed, whereas 잠재없음 wipes it.
TEST_F(FormSections, GradesAndPresenceSwitchTheirOwnRows)
{
    auto page = build();
    auto* first = page->pot_rows[0];
    page->pot_grade->setCurrentText("레어");
    ASSERT_TRUE(first->kind->isEnabled());
    ASSERT_GT(first->kind->count(), 1);
    first->kind->setCurrentIndex(1);
    first->value->setText("12");
    const QString kind = first->kind->currentText();
    EXPECT_FALSE(page->add_rows[0]->kind->isEnabled()); // the potential grade never touches add_rows

    struct Step
    {
        const char* grade;
        bool enabled;
        bool kept;
    };
    // The steps run on one page and build on each other. The 12 survives 레전드리, 미적용 and 에픽, is
    // wiped by 잠재없음, and stays gone at 유니크: the rows come back enabled but blank.
    for (const Step& s : {Step{"레전드리", true, true}, Step{"미적용", false, true}, Step{"에픽", true, true},
                          Step{"잠재없음", false, false}, Step{"유니크", true, false}}) {
        SCOPED_TRACE(s.grade);
        page->pot_grade->setCurrentText(s.grade);
        for (auto* row : page->pot_rows)
            EXPECT_EQ(row->kind->isEnabled(), s.enabled);
        EXPECT_EQ(first->value->text(), s.kept ? "12" : "");
        EXPECT_EQ(first->kind->currentText(), s.kept ? kind : "");
        EXPECT_FALSE(page->add_rows[0]->kind->isEnabled());
    }
    page->add_grade->setCurrentText("에픽");
    for (auto* row : page->add_rows)
        EXPECT_TRUE(row->kind->isEnabled());

    auto* flame = page->flame_rows[0];
    page->flame_presence->setCurrentText("적용");
    for (auto* row : page->flame_rows)
        EXPECT_TRUE(row->kind->isEnabled());
    ASSERT_GT(flame->kind->count(), 1);
    flame->kind->setCurrentIndex(1);
    flame->value->setText("30");
    page->flame_presence->setCurrentText("미적용");
    for (auto* row : page->flame_rows)
        EXPECT_FALSE(row->kind->isEnabled());
    EXPECT_EQ(flame->value->text(), "30");
    page->flame_presence->setCurrentText("적용");
    EXPECT_TRUE(flame->value->isEnabled());
    EXPECT_EQ(flame->value->text(), "30");
}

TEST_F(FormSections, EntryMapsHoldExactlyTheirKeysAndTheDetailGridEndsWithJump)
{
    auto page = build();
    EXPECT_EQ(keys_of(page->extra_edits),
              QStringList({"soul_name", "soul_amp", "soul_atk", "soul_matk", "soul_option", "exceptional"}));
    EXPECT_EQ(keys_of(page->scroll_option_edits),
              QStringList({"str", "dex", "int", "luk", "attack_power", "magic_power", "max_hp", "max_mp", "armor",
                           "speed", "jump"}));
    QLineEdit* jump = page->scroll_option_edits.back().second;
    auto* grid = qobject_cast<QGridLayout*>(jump->parentWidget()->layout()->itemAt(0)->layout());
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->indexOf(jump), 0);
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(jump), &row, &column, &rows, &columns);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(2, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "점프력");
    // Label and edit take a column each, so jump's pair fills columns 0 and 1 of row 2. Empty
    // cells at 2 and 3 show that no further pair follows it.
    EXPECT_EQ(grid->itemAtPosition(2, 2), nullptr);
    EXPECT_EQ(grid->itemAtPosition(2, 3), nullptr);
}

TEST_F(FormSections, SoulActivityIgnoresTheWheel)
{
    auto page = build();
    EXPECT_EQ(item_data(page->soul_active), QStringList({"미적용", "활성", "비활성"}));
    // Index 1 is the middle of three entries, so a wheel step up or down would visibly move the
    // selection. At index 0 an upward step would have nowhere to go and prove nothing.
    page->soul_active->setCurrentIndex(1);
    for (int delta : {120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), page->soul_active->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Starts as accepted, so a false afterwards shows that the box ignored the event. Qt hands
        // an ignored wheel event on to the parent, which lets a surrounding scroll area move
        // instead.
        wheel.setAccepted(true);
        QApplication::sendEvent(page->soul_active, &wheel);
        EXPECT_FALSE(wheel.isAccepted());
        EXPECT_EQ(page->soul_active->currentIndex(), 1);
    }
}

TEST_F(FormSections, SoulSuggestionsShareOneModelPerKindAndRefreshOnlyWhatChanged)
{
    fs::create_directories(kelvarn::paths::DATA_DIR());
    std::ofstream(kelvarn::paths::DATA_DIR() / "soul_catalog.json")
        << Json{{"names", {"위대한 매그너스의 소울"}}, {"options", {"공격력 +3%"}}, {"potentials", {"STR +10"}}}.dump();
    auto page = build();
    ASSERT_EQ(page->soul_models.size(), 3);
    QStringListModel* potentials = page->soul_models.value("potentials");
    ASSERT_NE(potentials, nullptr);
    for (QLineEdit* edit : page->soul_potential_edits) {
        ASSERT_NE(edit->completer(), nullptr);
        EXPECT_EQ(edit->completer()->model(), potentials);
        edit->setText(QStringLiteral("STR")); // Qt's clear button comes with the first text
        EXPECT_TRUE(edit->isClearButtonEnabled());
        edit->clear();
    }
    EXPECT_EQ(potentials->stringList(), QStringList({"STR +10"}));
    // A QCompleter keeps its own prefix and target widget, so the edits need separate ones; what
    // they share is the model behind them.
    EXPECT_NE(page->soul_potential_edits[0]->completer(), page->soul_potential_edits[1]->completer());

    // setStringList() on a QStringListModel emits modelReset, so the counter shows which refreshes
    // really replaced a list. A refresh with nothing new must leave it at 0.
    int resets = 0;
    for (QStringListModel* model : page->soul_models)
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    page->_refresh_soul_suggestions();
    EXPECT_EQ(resets, 0);

    // The learned file's folder is a plain file: the save fails, the lists still move on.
    fs::remove_all(kelvarn::paths::USER_DATA_DIR());
    fs::create_directories(kelvarn::paths::USER_DATA_DIR().parent_path());
    std::ofstream(kelvarn::paths::USER_DATA_DIR()) << "not a folder";
    page->soul_catalog->user_path = kelvarn::paths::USER_DATA_DIR() / "soul_catalog_user.json";
    ASSERT_TRUE(page->soul_catalog->observe(Json{{"soul_potential_option_1", "DEX +12"}}));
    EXPECT_NO_THROW(page->_refresh_soul_suggestions());
    // One reset for three models: the potentials got a new entry, and the names and options lists
    // were left alone.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(potentials->stringList(), QStringList({"DEX +12", "STR +10"}));
    for (QLineEdit* edit : page->soul_potential_edits) {
        // The completers must find an entry learned after they were set up, which holds as long as
        // the shared model is updated in place and not swapped for a new one.
        edit->completer()->setCompletionPrefix("DEX");
        EXPECT_EQ(edit->completer()->currentCompletion(), "DEX +12");
    }
    // The save failed, so the catalogue stays marked as unsaved although the lists already show
    // DEX +12.
    EXPECT_TRUE(page->soul_catalog->dirty);
}

TEST_F(FormSections, DetailCardsAndFlameRowsFollowTheViewportWidth)
{
    auto page = build();
    QWidget* viewport = page->_search_viewport;
    QWidget* pot = card_of(page->pot_grade);
    QWidget* add = card_of(page->add_grade);
    QWidget* soul = card_of(page->soul_active);
    QWidget* enh = card_of(page->scroll_option_edits.front().second);
    QWidget* flame = card_of(page->flame_presence);
    QGridLayout* cards = grid_holding(pot);
    QGridLayout* fg = grid_holding(page->flame_rows[0]);
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(fg, nullptr);
    // Packs a grid position into a QRect as column, row, column span, row span. QRect(0, 2, 2, 1)
    // therefore means third row, first column, two columns wide.
    auto cell = [](QGridLayout* grid, QWidget* w) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
        return QRect(column, row, columns, rows);
    };
    page->show();
    auto set_viewport_width = [&](int width) {
        // The window is resized by the gap between wanted and actual viewport width: a 1300 page
        // with a 1280 viewport goes to 1270 for a target of 1250. Layout changes can alter the
        // gap, so it tries up to four times.
        for (int tries = 0; tries < 4 && viewport->width() != width; ++tries) {
            page->resize(page->width() + width - viewport->width(), 1000);
            QApplication::processEvents();
        }
        QApplication::processEvents();
    };
    const std::vector<QWidget*> order = {pot, add, soul, enh, flame};
    auto expect_two_columns = [&] {
        EXPECT_EQ(cell(cards, pot), QRect(0, 0, 1, 1));
        EXPECT_EQ(cell(cards, add), QRect(1, 0, 1, 1));
        EXPECT_EQ(cell(cards, soul), QRect(0, 1, 1, 1));
        EXPECT_EQ(cell(cards, enh), QRect(1, 1, 1, 1));
        EXPECT_EQ(cell(cards, flame), QRect(0, 2, 2, 1));
    };
    auto expect_one_column = [&] {
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(cell(cards, order[i]), QRect(0, int(i), 1, 1)) << i;
    };
    // The second flame row tells the two arrangements apart: beside the first at row 0, column 1
    // means two columns, any other cell counts as one.
    auto flame_columns = [&] { return cell(fg, page->flame_rows[1]) == QRect(1, 0, 1, 1) ? 2 : 1; };

    set_viewport_width(1250);
    // Confirms that the helper can hit an exact width, without which the one-pixel checks below
    // would not test the limits: the cards need 1250 for two columns, the flame rows 950.
    ASSERT_EQ(viewport->width(), 1250);
    expect_two_columns();
    set_viewport_width(1249);
    expect_one_column();
    set_viewport_width(950);
    EXPECT_EQ(flame_columns(), 2);
    set_viewport_width(949);
    EXPECT_EQ(flame_columns(), 1);
    EXPECT_EQ(cell(fg, page->flame_rows[3]), QRect(0, 3, 1, 1));

    set_viewport_width(1400);
    expect_two_columns();
    cards->setColumnStretch(1, 5); // a placement would put it back to 1
    // 1260 is still on the two-column side, so the 5 must survive: a resize that crosses no limit
    // does not place the cards again.
    set_viewport_width(1260);
    EXPECT_EQ(cards->columnStretch(1), 5);
    // 1200 lies between the two limits, so the cards drop to one column while the flame rows keep
    // two.
    set_viewport_width(1200);
    expect_one_column();
    EXPECT_EQ(flame_columns(), 2);

    // Closed while the width changes, opened afterwards: the new arrangement shows.
    ASSERT_FALSE(page->equipment_options_toggle->isChecked());
    set_viewport_width(1300);
    page->equipment_options_toggle->setChecked(true);
    QApplication::processEvents();
    expect_two_columns();
    // isVisible() is true when all ancestors are shown too, so it proves that the section has
    // really opened around the card.
    EXPECT_TRUE(pot->isVisible());
}

TEST_F(FormSections, SpecSectionCarriesTheCombatWarningsAndTheTotalStarAlias)
{
    auto page = build();
    const QString combat = QString::fromUtf8(kelvarn::core::search_summary::COMBAT_WARNING.data(),
                                             qsizetype(kelvarn::core::search_summary::COMBAT_WARNING.size()));
    const QString preset = QString::fromUtf8(kelvarn::core::search_summary::PRESET_COMBAT_WARNING.data(),
                                             qsizetype(kelvarn::core::search_summary::PRESET_COMBAT_WARNING.size()));
    EXPECT_EQ(page->combat_warning->objectName(), "combatBasisWarning");
    EXPECT_EQ(page->combat_warning->text(), "⚠ " + combat + "\n" + preset);
    EXPECT_TRUE(page->combat_warning->wordWrap());
    for (QLineEdit* edit : {page->combat_min, page->combat_max})
        EXPECT_EQ(edit->toolTip(), combat + "\n" + preset);
    EXPECT_EQ(page->infer_preset_combat->toolTip().split('\n'),
              QStringList({"체크 해제: 넥슨 API 전투력만 검색합니다.",
                           "체크: 조건에 맞은 다른 장비 프리셋의 예상 전투력도 검사합니다.", preset}));
    // Two names for one widget, compared by pointer: text typed under either name is the same
    // text.
    EXPECT_EQ(page->total_star, page->total_star_min);
    for (QLineEdit* edit : {page->arcane_min, page->authentic_max, page->guild, page->create_year})
        EXPECT_TRUE(edit->toolTip().isEmpty());
}

TEST_F(FormSections, EachEvidenceClickOpensANewModalDialogForTheChosenJob)
{
    auto page = build();
    struct Case
    {
        const char* group;
        const char* job;
        const char* filter;
    };
    std::vector<QWidget*> seen;
    // The same job is opened twice to show that a second click works after the first dialog was
    // closed. The 전체 choice must open with an empty filter.
    for (const Case& c : {Case{"전체", "전체", ""}, Case{"해적", "제논", "제논"}, Case{"해적", "제논", "제논"}}) {
        SCOPED_TRACE(c.job);
        page->job_group->setCurrentText(c.group);
        page->job_box->setCurrentText(c.job);
        // "unset" matches none of the expected filters, so a callback that finds no dialog makes
        // the comparison fail.
        QString filter = "unset";
        bool modal = false;
        // Queued before the click, because click() does not return until the modal dialog is
        // closed; the callback runs in the dialog's event loop, reads the dialog and ends it with
        // reject().
        kelvarn::testing::later([&] {
            auto* dialog =
                qobject_cast<kelvarn::ui::combat_evidence::CombatEvidenceDialog*>(QApplication::activeModalWidget());
            // activeModalWidget() can be something other than the dialog, so a visible one among
            // the top-level widgets is taken instead.
            if (dialog == nullptr) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<kelvarn::ui::combat_evidence::CombatEvidenceDialog*>(w);
                        d && d->isVisible())
                        dialog = d;
            }
            if (dialog == nullptr)
                return;
            filter = dialog->filter->text();
            modal = dialog->isModal();
            seen.push_back(dialog);
            dialog->reject();
        });
        page->combat_evidence_button->click();
        EXPECT_EQ(filter, c.filter);
        EXPECT_TRUE(modal);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(page->findChildren<kelvarn::ui::combat_evidence::CombatEvidenceDialog*>().isEmpty());
}

TEST_F(FormSections, UnionSectionTextsAndTips)
{
    auto page = build();
    EXPECT_EQ(page->hexa_resource_min->placeholderText(), "최소 · 예: 500");
    EXPECT_EQ(page->hexa_fragment_min->placeholderText(), "최소 · 예: 13,000");
    for (QLineEdit* edit : {page->hexa_resource_max, page->hexa_fragment_max})
        EXPECT_EQ(edit->placeholderText(), "최대 · + 조건은 비움");
    EXPECT_EQ(item_texts(page->liberation), QStringList({"미적용", "미해방", "제네시스 해방", "데스티니 1차 해방"}));
    EXPECT_EQ(page->liberation->currentText(), "미적용");
    EXPECT_FALSE(page->hexa_include_stat->isChecked());
    QWidget* body = page->liberation->parentWidget();
    QStringList tipped;
    // Searches direct children, so labels inside nested widgets of the section do not enter the
    // list; the name check leaves out labels that are not field captions.
    for (QLabel* label : body->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->objectName() == "fieldLabel" && !label->toolTip().isEmpty())
            tipped << label->text();
    EXPECT_EQ(tipped, QStringList({"기운", "조각"}));
}

TEST_F(FormSections, CapturedDefaultFormHoldsEveryControlInBuildOrder)
{
    auto page = build();
    const Json controls = page->capture_form().at("controls");
    std::vector<std::string> keys;
    for (const auto& [key, value] : controls.items())
        keys.push_back(key);
    // Adding or removing a captured control changes this count. The order checks below rely on
    // Json keeping its keys in insertion order.
    EXPECT_EQ(keys.size(), 91u);
    auto position = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_EQ(position("extra_edits/exceptional"), position("extra_edits/soul_option") + 1);
    EXPECT_EQ(position("total_star"), position("total_star_max") + 1);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), "hexa_fragment_max");
    for (const char* key :
         {"pot_rows/0/kind", "pot_rows/2/value", "add_rows/1/unit", "flame_rows/3/value", "soul_potential_edits/2",
          "scroll_option_edits/jump", "soul_active", "liberation", "infer_preset_combat", "hexa_include_stat"})
        EXPECT_TRUE(controls.contains(key)) << key;

    // Both names hold what is typed into the minimum, and a restore takes it back.
    page->total_star_min->setText("300");
    const Json state = page->capture_form();
    EXPECT_EQ(state.at("controls").at("total_star"), "300");
    EXPECT_EQ(state.at("controls").at("total_star_min"), "300");
    auto fresh = build();
    fresh->apply_form(state);
    EXPECT_EQ(fresh->total_star_min->text(), "300");
}

} // namespace
