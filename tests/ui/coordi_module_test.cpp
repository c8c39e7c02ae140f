// The outfit finder page offscreen: shell, form defaults and restore, the form reader, the search
// start and its footer, the results table, the CSV file, the preview panel and the detail dialog.
#include "kelvarn/ui/coordi_module/coordi_module.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/focus_rules.h"
#include "kelvarn/ui/ranking_settings.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "support/csv_golden.h"
#include "support/file_size_limit.h"
#include "support/host.h"
#include "support/qt_events.h"
#include "ui/coordi_picker_support.h"

namespace {

namespace fs = std::filesystem;
namespace dt = kelvarn::ui::dialog_theme;
using kelvarn::Json;
using kelvarn::test::outfit_item;
using kelvarn::ui::coordi_module::CoordiModule;
using kelvarn::ui::coordi_module::CoordiSearchThread;
using kelvarn::ui::coordi_picker::OutfitStage;

// A Korea-time moment as the clock seam's UTC time.
kelvarn::clock::UtcTime kst(int y, unsigned m, unsigned d, int hour, int minute = 0)
{
    using namespace std::chrono;
    // Korea is nine hours ahead of UTC the whole year. An hour below nine goes negative and
    // carries into the day before: kst(2026, 9, 16, 1, 59) is 16:59 UTC on 15 September.
    return sys_days{year{y} / month{m} / day{d}} + hours{hour - 9} + minutes{minute};
}

// Gives a complete search result, so a test names just the members it cares about. An override
// replaces the whole value under its key and is never merged into it; an override of null stores
// null and does not remove the key.
Json result_row(const std::string& name, const Json& overrides = Json::object())
{
    // Lists of objects are spelled with Json::array because a bare brace list of pairs that start
    // with a string would be read as one object.
    Json row = {
        {"character_name", name},
        {"world_name", "스카니아"},
        {"level", 285},
        {"class_name", "아크메이지(불,독)"},
        {"match_sources", Json::array({"기본 · 사용중"})},
        {"match_source", "기본 · 사용중"},
        {"item_count", 3},
        {"look_mode", "0"},
        {"outfit_full", "모자:설아 모자 · 망토:별빛 망토"},
        {"character_image_url", ""},
        {"query_date", "2026-09-15"},
        {"items", Json::array({{{"name", "설아 모자"}, {"part", "모자"}}, {{"name", "별빛 망토"}, {"part", "망토"}}})},
        {"matched_configurations",
         Json::array({{{"label", "기본 · 사용중"}, {"is_current", true}, {"items", Json::array()}}})},
        {"matched_items", Json::array({{{"name", "설아 모자"}, {"part", "모자"}}})}};
    for (const auto& [key, value] : overrides.items())
        row[key] = value;
    return row;
}

// The fixture behind every test here: a small catalog, a fixed clock, a key in the environment and
// the API address of the local server. The form's default date follows from the clock, so the
// dates the tests expect hold only for the moment set here or for one passed to at().
class Page : public kelvarn::test::PickerEnv
{
protected:
    void SetUp() override
    {
        // The base comes first, since the steps below use the folder, the catalog writer and the
        // server it holds.
        PickerEnv::SetUp();
        // The mix of parts matters: two hats, and a dress beside a top, give the slot conflicts of
        // the form test, and the cape's code 1102000 is what the preview test looks for on its
        // second stage.
        write_catalog({outfit_item(1002001, "설아 모자", "모자"), outfit_item(1002002, "메르헨 모자", "모자"),
                       outfit_item(1052001, "설아 드레스", "한벌옷"), outfit_item(1042001, "뽀송 셔츠", "상의"),
                       outfit_item(1102000, "별빛 망토", "망토"), outfit_item(20000, "설아 얼굴", "성형")});
        // The reset follows the write, so that catalog data held from an earlier test cannot stand
        // in for the file just written.
        kelvarn::core::coordi_catalog::_reset();
        page_settings(true);
        // 10:00 in Korea on 16 September makes 15 September the form's default day and is late
        // enough for that day's data to be accepted.
        at(kst(2026, 9, 16, 10));
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "test-key-page");
    }
    void TearDown() override
    {
        // Undone before the base is torn down, so neither the key nor the fixed clock reaches the
        // next test.
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        scoped_clock.reset();
        PickerEnv::TearDown();
    }
    // The picker's settings plus the Open API at the loopback server, so a started search stays local.
    void page_settings(bool look_codes)
    {
        // The picker's settings are put in force first and then read back, so that changing the
        // one address keeps everything else they set.
        settings(look_codes);
        kelvarn::service_settings::ServiceSettings s = kelvarn::service_settings::current();
        s.openapi_base_url = server.base_url();
        kelvarn::service_settings::override_for_tests(s);
    }
    void at(kelvarn::clock::UtcTime now)
    {
        // The old source is gone before the new one is installed, so the two scopes never overlap
        // when a test moves the clock midway.
        scoped_clock.reset();
        scoped_clock.emplace(std::make_shared<kelvarn::clock::FakeSource>(now));
    }
    fs::path conditions_file() const { return dir_ / "user_data" / "coordi_conditions.json"; }
    void write_conditions(const std::string& text) const { kelvarn::test::write_file(conditions_file(), text); }
    static bool wait_idle(CoordiModule& page)
    {
        // The page holds its worker for as long as a search counts as running, so a null pointer
        // is the sign that the page itself has dealt with the end, not just that the thread is
        // done. False means the time ran out.
        return kelvarn::test::wait_for([&] { return page.worker == nullptr; }, 20000);
    }
    static QString combo(QComboBox* box) { return box->currentText(); }

    // Optional so that at() can end one scope and begin another inside a single test.
    std::optional<kelvarn::clock::ScopedSource> scoped_clock;
    dt::ScriptedDialogs page_dialogs; // a search that fails tells it in a notice, never shown modally here
};

// Writes a conditions record with all ten members. Each value differs from the form's default, for
// instance level 280 against 290 and 50 pages against 300, so a check can tell a restored value
// from an untouched one.
std::string saved(const std::map<std::string, Json>& changes)
{
    Json record = {{"date", "2026-09-01"},
                   {"min_level", 280},
                   {"max_level", 299},
                   {"max_pages", 50},
                   {"job_group", "마법사"},
                   {"job", "비숍"},
                   {"world_types", Json::array({0})},
                   {"server_filter", "루나"},
                   {"wanted_names", Json::array({"설아 모자"})},
                   {"match_mode", "exact"}};
    for (const auto& [key, value] : changes) {
        // A discarded value marks a key to take out. Null could not serve as that mark, because a
        // null member is itself one of the cases tested.
        if (value.is_discarded())
            record.erase(key);
        else
            record[key] = value;
    }
    return record.dump();
}

TEST_F(Page, NewPageIsIdleAndSwitchesPagesByKey)
{
    CoordiModule page;
    EXPECT_EQ(page.page_index(), 0);
    EXPECT_EQ(page.status_label->text(), "검색을 시작할 수 있습니다.");
    EXPECT_TRUE(page.progress_bar->isHidden());
    EXPECT_TRUE(page.stop_button->isHidden());
    EXPECT_FALSE(page.stop_button->isEnabled());
    // The page owns the picker from the start: a page dropped before any event leaves no picker behind.
    EXPECT_TRUE(page.isAncestorOf(page.picker));
    // The headers are compared one by one with the same list the CSV and cell tests rely on by
    // column number.
    EXPECT_EQ(CoordiModule::HEADERS.size(), page.table->columnCount());
    for (int column = 0; column < page.table->columnCount(); ++column)
        EXPECT_EQ(page.table->horizontalHeaderItem(column)->text(), CoordiModule::HEADERS[column]);

    std::vector<int> changes;
    QObject::connect(&page, &CoordiModule::pageChanged, [&](int idx) { changes.push_back(idx); });
    // The signal is sent on each call with a known key, even when that page is already in front,
    // which is why two equal calls leave {2, 2}.
    page.show_page("logs");
    page.show_page("logs");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes, (std::vector<int>{2, 2}));
    EXPECT_EQ(page.page_index(), 2);
    // Neither text is a page key. An unknown key is ignored without a signal, and a page's index
    // written as text does not count as its key.
    page.show_page("coordi");
    page.show_page("2");
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(page.page_index(), 2);

    for (int i = 0; i <= 3000; ++i)
        page.log_box->appendPlainText(QString("줄 %1").arg(i));
    EXPECT_EQ(page.log_box->document()->blockCount(), 3000);
    EXPECT_EQ(page.log_box->document()->firstBlock().text(), "줄 1");
}

TEST_F(Page, WithoutSavedConditionsTheFormShowsTheDefaults)
{
    CoordiModule page;
    // The day before the fixture's 16 September.
    EXPECT_EQ(page.date->text(), "2026-09-15");
    EXPECT_EQ(page.lv_min->value(), 290);
    EXPECT_EQ(page.lv_max->value(), 300);
    EXPECT_EQ(page.max_pages->value(), 300);
    EXPECT_FALSE(page.isAncestorOf(page.max_pages)); // it sits in the limit popup
    EXPECT_EQ(combo(page.group), "전체");
    EXPECT_EQ(combo(page.job), "전체");
    EXPECT_EQ(combo(page.world_type), "전체");
    EXPECT_EQ(combo(page.server), "전체 월드");
    EXPECT_EQ(page.server->count(), 1); // 전체 reads every world: nothing to choose
    EXPECT_FALSE(page.server->isEnabled());
    EXPECT_EQ(page.query->toPlainText(), "");
    EXPECT_EQ(page.match_mode->currentData().toString(), "contains");
    // The page's query is the picker's own field, not a copy, so text typed in either place is one
    // text.
    EXPECT_EQ(page.query, page.picker->query);
}

TEST_F(Page, ColumnsStandSideBySideFrom900Pixels)
{
    CoordiModule page;
    auto [left, card] = page.search_columns;
    const auto place = [&](int width) {
        // The page is never shown here, so the viewport gets its width by hand and the reflow is
        // called directly. The pair returned is the card's row and column in the grid.
        page.scroll->viewport()->resize(width, 700);
        page.grid_reflow->reflow();
        int row = 0, column = 0, rs = 0, cs = 0;
        page.column_grid->getItemPosition(page.column_grid->indexOf(card), &row, &column, &rs, &cs);
        return std::pair{row, column};
    };
    // 900 itself belongs to the wide layout: the card is in column 1 of the first row. One pixel
    // less puts it in the row below the left column.
    EXPECT_EQ(place(900), (std::pair{0, 1}));
    EXPECT_EQ(place(899), (std::pair{1, 0}));
    // Starting from -1 keeps a position that was never filled in from passing as row 0, column 0.
    int row = -1, column = -1, rs = 0, cs = 0;
    page.column_grid->getItemPosition(page.column_grid->indexOf(left), &row, &column, &rs, &cs);
    EXPECT_EQ(std::pair(row, column), (std::pair{0, 0}));
}

// A record is taken as a whole or not at all when a member is missing or cannot be read: one bad
// member leaves the entire form at its defaults. Values that can be read but do not fit are
// handled singly, by clamping a number or falling back to the first entry of a list.
TEST_F(Page, SavedConditionsComeBackOrTheDefaultsStand)
{
    struct Case
    {
        const char* what;
        std::string file;
        std::function<void(CoordiModule&)> check;
    };
    // The mark that saved() understands as "leave this key out".
    const Json drop(Json::value_t::discarded);
    const std::vector<Case> cases = {
        {"all ten members", saved({}),
         [](CoordiModule& p) {
             EXPECT_EQ(p.date->text(), "2026-09-01");
             EXPECT_EQ(p.lv_min->value(), 280);
             EXPECT_EQ(p.max_pages->value(), 50);
             EXPECT_EQ(p.group->currentText(), "마법사");
             EXPECT_EQ(p.job->currentText(), "비숍");
             EXPECT_EQ(p.world_type->currentText(), "일반");
             EXPECT_EQ(p.server->currentText(), "루나");
             EXPECT_EQ(p.query->toPlainText(), "설아 모자");
             EXPECT_EQ(p.match_mode->currentData().toString(), "exact");
         }},
        {"a missing key", saved({{"match_mode", drop}}),
         [](CoordiModule& p) {
             // Just the match mode is missing, yet the date, the level, the group and the names
             // are all at their defaults: nothing is restored in part.
             EXPECT_EQ(p.date->text(), "2026-09-15");
             EXPECT_EQ(p.lv_min->value(), 290);
             EXPECT_EQ(p.group->currentText(), "전체");
             EXPECT_EQ(p.query->toPlainText(), "");
         }},
        {"the retired group", saved({{"job_group", "도적/해적"}, {"job", "나이트로드"}}),
         [](CoordiModule& p) {
             // This record is still accepted. The group comes back as 해적 and the job as 제논, so the
             // saved job name is not kept as it stands.
             EXPECT_EQ(p.group->currentText(), "해적");
             EXPECT_EQ(p.job->currentText(), "제논");
         }},
        {"a world outside the kind", saved({{"world_types", Json::array({1})}, {"server_filter", "스카니아"}}),
         [](CoordiModule& p) {
             // The kind is restored while the world is not: 스카니아 is not one of the two worlds of
             // this kind, so the choice drops to 전체 월드. The count of three is that entry plus the
             // two worlds.
             EXPECT_EQ(p.world_type->currentText(), "에오스·핼리오스");
             ASSERT_EQ(p.server->count(), 3);
             EXPECT_EQ(p.server->itemText(1), "에오스");
             EXPECT_EQ(p.server->itemText(2), "핼리오스");
             EXPECT_EQ(p.server->currentText(), "전체 월드");
         }},
        {"a kind list no item holds", saved({{"world_types", Json::array({1, 0})}}),
         [](CoordiModule& p) { EXPECT_EQ(p.world_type->currentText(), "전체"); }},
        {"levels and pages clamped", saved({{"min_level", 0}, {"max_pages", 5000}}),
         [](CoordiModule& p) {
             // Readable numbers outside the range are pulled to its nearest end, 0 to 1 and 5000
             // to 1000, instead of voiding the record.
             EXPECT_EQ(p.lv_min->value(), 1);
             EXPECT_EQ(p.max_pages->value(), 1000);
         }},
        {"a level as digits", saved({{"min_level", "291"}}),
         [](CoordiModule& p) {
             // A level kept as text is accepted when it is all digits. The match mode is checked
             // too, to show that the rest of the record was restored along with it.
             EXPECT_EQ(p.lv_min->value(), 291);
             EXPECT_EQ(p.match_mode->currentData().toString(), "exact");
         }},
        {"a level with a letter", saved({{"min_level", "29a"}}),
         [](CoordiModule& p) {
             // The text is not read up to the letter as 29: it is refused, and the whole form
             // falls back with it.
             EXPECT_EQ(p.lv_min->value(), 290);
             EXPECT_EQ(p.date->text(), "2026-09-15");
             EXPECT_EQ(p.group->currentText(), "전체");
         }},
        {"two names", saved({{"wanted_names", Json::array({"메르헨", "설아"})}}),
         [](CoordiModule& p) { EXPECT_EQ(p.query->toPlainText(), "메르헨, 설아"); }},
        {"no names", saved({{"wanted_names", Json::array()}}),
         [](CoordiModule& p) { EXPECT_EQ(p.query->toPlainText(), ""); }},
        {"a name that is no text", saved({{"wanted_names", Json::array({"설아", 3})}}),
         [](CoordiModule& p) { EXPECT_EQ(p.query->toPlainText(), ""); }},
        {"a null level", saved({{"max_level", nullptr}}), [](CoordiModule& p) { EXPECT_EQ(p.lv_min->value(), 290); }},
        {"not JSON", "{\"date\":", [](CoordiModule& p) { EXPECT_EQ(p.date->text(), "2026-09-15"); }},
        {"not an object", "[1,2]", [](CoordiModule& p) { EXPECT_EQ(p.lv_max->value(), 300); }},
        {"a BOM before the object", "\xEF\xBB\xBF" + saved({}),
         [](CoordiModule& p) { EXPECT_EQ(p.lv_min->value(), 290); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file has to be there before the page is built, as the form is filled during
        // construction. That is also why each case gets a page of its own.
        write_conditions(c.file);
        CoordiModule page;
        c.check(page);
    }
    // A folder where the file should be cannot be read: the defaults, silently.
    fs::remove(conditions_file());
    // The file was removed first because a directory cannot be created under a name a file already
    // has.
    fs::create_directories(conditions_file());
    CoordiModule page;
    EXPECT_EQ(page.date->text(), "2026-09-15");
}

// Changing a group rebuilds the list that depends on it. The earlier choice survives if the new
// list still holds it and otherwise drops to the first entry.
TEST_F(Page, JobAndWorldListsFollowTheirGroups)
{
    CoordiModule page;
    page.group->setCurrentText("전사");
    page.job->setCurrentText("히어로");
    ASSERT_EQ(page.job->currentText(), "히어로");
    // 히어로 is not a job of this group, so the choice falls back to 전체.
    page.group->setCurrentText("마법사");
    EXPECT_EQ(page.job->currentText(), "전체");
    page.job->setCurrentText("비숍");
    // The full list holds the jobs of every group, so widening the group keeps 비숍 chosen.
    page.group->setCurrentText("전체");
    EXPECT_EQ(page.job->currentText(), "비숍");

    // 전체 reads every world, as the equipment and union tools do: the list is closed and says why.
    EXPECT_EQ(page.world_type->currentText(), "전체");
    EXPECT_FALSE(page.server->isEnabled());
    EXPECT_EQ(page.server->count(), 1);
    EXPECT_EQ(page.server->currentText(), "전체 월드");
    EXPECT_EQ(page.server->toolTip(), QString::fromUtf8(kelvarn::ui::ranking_settings::ALL_WORLDS_REASON));
    page.world_type->setCurrentIndex(1); // 일반
    EXPECT_TRUE(page.server->isEnabled());
    EXPECT_EQ(page.server->toolTip(), QString());
    // Twelve worlds and the 전체 월드 entry ahead of them.
    EXPECT_EQ(page.server->count(), 13);
    page.server->setCurrentText("루나");
    // 루나 does not belong to this kind, so the choice is dropped.
    page.world_type->setCurrentIndex(2); // 에오스·핼리오스
    EXPECT_EQ(page.server->currentText(), "전체 월드");
    page.world_type->setCurrentIndex(1);
    page.server->setCurrentText("루나");
    // Closing the list also resets it: 루나 may not stay behind as a hidden filter in a field that
    // can no longer be changed.
    page.world_type->setCurrentIndex(0);
    EXPECT_FALSE(page.server->isEnabled());
    EXPECT_EQ(page.server->currentText(), "전체 월드");
}

// The preview's note opens in view at the page's opening size: below the buttons, where the low page
// would leave it out of sight.
TEST_F(Page, ThePreviewNoteOpensInView)
{
    CoordiModule page;
    // The page needs a real size and a settled layout, hence the show and the drain, before
    // positions inside a scroll area mean anything.
    page.resize(1060, 670);
    page.show();
    kelvarn::test::drain();
    auto* picker = page.picker;
    ASSERT_TRUE(picker->resource_note->isHidden());
    picker->info->click();
    ASSERT_TRUE(kelvarn::test::wait_for([&] { return picker->resource_note->isVisible(); }));
    kelvarn::test::drain();
    // In view of every scroll area around it.
    for (QWidget* up = picker->resource_note->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            // The note's rectangle in the viewport's own coordinates. The whole rectangle has to
            // fit, so a note cut by the lower edge fails as much as one scrolled out of sight.
            // Scroll areas can nest, so each parent up to the window is looked at.
            const QRect note(picker->resource_note->mapTo(area->viewport(), QPoint(0, 0)),
                             picker->resource_note->size());
            EXPECT_TRUE(area->viewport()->rect().contains(note))
                << area->objectName().toStdString() << ": note at " << note.y() << "+" << note.height() << " in "
                << area->viewport()->height();
        }
    picker->info->click();
    EXPECT_TRUE(picker->resource_note->isHidden());
}

// The checks run in a fixed order and only the first failure is told: names, level range, slot
// conflicts, day, then the key. The second case has both a bad range and a future day and must
// speak of the range alone.
TEST_F(Page, FormFaultsShowTheFirstFailingCheckAndChangeNothing)
{
    struct Case
    {
        const char* what;
        QString names;
        int lv_min;
        QString day;
        bool key;
        QString message;
    };
    // The expected message comes from the catalog's own check, so its wording is not repeated
    // here. The four names hold two hats and a dress next to a top, which gives two conflicts, and
    // the page has to show both, one on each line.
    const std::vector<std::string> conflicts =
        kelvarn::core::coordi_catalog::selection_errors({"설아 모자", "메르헨 모자", "설아 드레스", "뽀송 셔츠"});
    ASSERT_EQ(conflicts.size(), 2u);
    const QString both = QString::fromStdString(conflicts[0] + "\n" + conflicts[1]);
    const std::vector<Case> cases = {
        {"no names, inverted levels", " ,;\n", 300, "2026-09-15", true,
         "찾을 아이템·헤어·성형·피부 이름을 입력하세요."},
        {"inverted levels, future day", "설아 모자", 301, "2026-09-20", true, "레벨 범위를 확인하세요."},
        {"two slot conflicts", "설아 모자, 메르헨 모자, 설아 드레스, 뽀송 셔츠", 290, "2026-09-15", true, both},
        {"future day", "설아 모자", 290, "2026-09-17", true, "조회 가능한 날짜를 선택하세요."},
        {"no key, valid form", "설아 모자", 290, "2026-09-15", false, "공통 설정에서 NEXON Open API 키를 등록하세요."},
    };
    CoordiModule page;
    // A result from before, so that a refused start can be seen to leave the rows, the table and
    // the status alone.
    page.add_result(result_row("남은결과"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page.query->setPlainText(c.names);
        // One page serves all cases, so both level fields are set again each time and nothing is
        // left over from the case before.
        page.lv_max->setValue(300);
        page.lv_min->setValue(std::min(c.lv_min, 300));
        // 301 is a mark for an inverted range, not a level to enter: the fields get 300 as the
        // lowest and 299 as the highest.
        if (c.lv_min > 300) {
            page.lv_min->setValue(300);
            page.lv_max->setValue(299);
        }
        page.date->setText(c.day);
        if (!c.key)
            kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        // A new script for each case, so its records hold only the dialogs of this one start.
        dt::ScriptedDialogs script;
        page.start();
        // Put back at once, as the next case and the rest of the loop expect the key to be set.
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "test-key-page");
        ASSERT_EQ(script.records().size(), 1u);
        EXPECT_EQ(script.records()[0].title, "검색 조건 확인");
        EXPECT_EQ(script.records()[0].level, "warning");
        EXPECT_EQ(script.records()[0].text, c.message);
        EXPECT_EQ(page.worker, nullptr);
        EXPECT_EQ(page.rows.size(), 1u);
        EXPECT_EQ(page.table->rowCount(), 1);
        EXPECT_EQ(page.status_label->text(), "검색을 시작할 수 있습니다.");
        // The conditions are written only after every check has passed, so a refused form never
        // replaces a saved one.
        EXPECT_FALSE(fs::exists(conditions_file()));
    }
}

TEST_F(Page, ACatalogDataErrorIsShownLikeAnInputError)
{
    // Valid JSON of the wrong shape: the file parses, and the fault only shows when the catalog
    // expects something other than a list of two numbers.
    write_data_bytes(kelvarn::core::coordi_catalog::CATALOG_FILE, "[1, 2]");
    kelvarn::core::coordi_catalog::_reset();
    CoordiModule page;
    page.query->setPlainText("설아 모자");
    dt::ScriptedDialogs script;
    // The catalog's error must end in the same dialog as a mistake in the form and must not escape
    // from start().
    page.start();
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].title, "검색 조건 확인");
    EXPECT_EQ(script.records()[0].level, "warning");
    EXPECT_EQ(script.records()[0].text, "코디 데이터 파일 형식이 올바르지 않습니다: coordi_catalog.json");
    EXPECT_EQ(page.worker, nullptr);
    EXPECT_FALSE(fs::exists(conditions_file()));
}

TEST_F(Page, EmptyCatalogNamesAreSearchedAsTyped)
{
    write_catalog({});
    kelvarn::core::coordi_catalog::_reset();
    CoordiModule page;
    page.query->setPlainText("아무 모자;\n없는 헤어");
    const Json cfg = page.config();
    // Both the semicolon and the line break separate names, the empty piece between them is
    // dropped, and the space inside a name stays. With no catalog to match against, the names pass
    // through unchanged.
    EXPECT_EQ(cfg["wanted_names"], Json::array({"아무 모자", "없는 헤어"}));
}

// Each case stands on one side of a time limit. Yesterday is refused at 01:59 and accepted from
// 02:00. Today is read in real time, with yesterday's ranking at 09:00 and today's at 09:30.
TEST_F(Page, TheDayDecidesRealtimeAndTheRankingDay)
{
    struct Case
    {
        const char* what;
        kelvarn::clock::UtcTime now;
        QString day;
        std::optional<QString> error;
        bool realtime;
        std::string ranking_date;
    };
    const std::vector<Case> cases = {
        {"yesterday at 01:59", kst(2026, 9, 16, 1, 59), "2026-09-15", "해당 날짜의 데이터가 아직 준비되지 않았습니다.",
         false, ""},
        {"yesterday at 02:00", kst(2026, 9, 16, 2, 0), "2026-09-15", std::nullopt, false, "2026-09-15"},
        {"today at 09:00", kst(2026, 9, 16, 9, 0), "2026-09-16", std::nullopt, true, "2026-09-15"},
        {"today at 09:30", kst(2026, 9, 16, 9, 30), "2026-09-16", std::nullopt, true, "2026-09-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock is moved before the page is built, so the page sees the case's moment from its
        // first step.
        at(c.now);
        CoordiModule page;
        page.query->setPlainText("설아 모자");
        page.date->setText(c.day);
        if (c.error) {
            try {
                page.config();
                // Reached only when config() returned although it should have thrown.
                ADD_FAILURE() << "accepted";
            } catch (const kelvarn::InputError& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), *c.error);
            }
            // A refused day yields no configuration, so there is nothing further to compare.
            continue;
        }
        const Json cfg = page.config();
        EXPECT_EQ(cfg["date"], c.day.toStdString());
        EXPECT_EQ(cfg["realtime"], c.realtime);
        EXPECT_EQ(cfg["ranking_date"], c.ranking_date);
        // 전체 월드 goes into the search as an empty name, not as the text shown in the list.
        EXPECT_EQ(cfg["world_name"], "");
        EXPECT_TRUE(cfg.contains("scan_workers"));
    }
}

TEST_F(Page, StartSavesTheConditionsAndRunsOneWorker)
{
    CoordiModule page;
    page.add_result(result_row("지난결과"));
    // Choosing a row opens the preview, which gives the start below something to close.
    page.table->setCurrentCell(0, 0);
    ASSERT_FALSE(page.preview_scroll->isHidden());
    // The back button shows the form and leaves the results as they are.
    for (QPushButton* button : page.pages.at("results")->findChildren<QPushButton*>())
        if (button->text() == "검색 조건")
            button->click();
    EXPECT_EQ(page.page_index(), 0);
    EXPECT_EQ(page.table->rowCount(), 1);
    EXPECT_FALSE(page.preview_scroll->isHidden());
    page.query->setPlainText("메르헨");
    page.start();
    // The preview belongs to a result that the new search is about to remove, so it has to go with
    // it.
    EXPECT_TRUE(page.preview_scroll->isHidden());
    ASSERT_NE(page.worker, nullptr);
    // Compared as exact text, so the order of the members counts too. 전체 is stored as both world
    // kinds, [0,1], and 전체 월드 as an empty filter.
    EXPECT_EQ(kelvarn::test::read_file(conditions_file()),
              R"({"date":"2026-09-15","min_level":290,"max_level":300,"max_pages":300,"job_group":"전체","job":"전체",)"
              R"("world_types":[0,1],"server_filter":"","wanted_names":["메르헨"],"match_mode":"contains"})");
    EXPECT_EQ(page.page_index(), 1);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(page.table->rowCount(), 0);
    EXPECT_EQ(page.count_label->text(), "코디 검색 결과 · 0명");
    EXPECT_FALSE(page.export_button->isEnabled());
    EXPECT_FALSE(page.search_button->isEnabled());
    EXPECT_FALSE(page.reset_button->isEnabled());
    EXPECT_FALSE(page.stop_button->isHidden());
    EXPECT_TRUE(page.log_box->toPlainText().contains("검색 시작 · 기준일 2026-09-15 · 후보 랭킹 2026-09-15"));

    // A second start while the worker is held changes nothing.
    CoordiSearchThread* first = page.worker;
    // The names are changed first: had the second start gone through, the file would now hold 설아
    // 모자 instead of 메르헨.
    page.query->setPlainText("설아 모자");
    page.start();
    EXPECT_EQ(page.worker, first);
    EXPECT_TRUE(kelvarn::test::read_file(conditions_file()).find("메르헨") != std::string::npos);

    // The buttons are checked after this wait because they change back only when the page handles
    // the worker's end.
    ASSERT_TRUE(wait_idle(page));
    EXPECT_TRUE(page.search_button->isEnabled());
    EXPECT_TRUE(page.progress_bar->isHidden());
    EXPECT_FALSE(page.stop_button->isEnabled());
}

// A ranking page asked again can take minutes: the status names it and counts the tries until it is
// read, then the search's own status comes back.
TEST_F(Page, RankingPageAskedAgainIsNamedOnTheStatusUntilItIsRead)
{
    // Shared with the held answer, so the event lives for as long as either side still needs it.
    const auto gate = std::make_shared<kelvarn::Event>();
    // Atomic because the server's handler counts here while the test runs its own thread.
    std::atomic<int> asked = 0;
    server.set_handler(
        [&](const kelvarn::testing::RecordedRequest& request) -> std::optional<kelvarn::testing::ScriptedResponse> {
            if (request.endpoint != "ranking/overall")
                return std::nullopt;
            auto answer = kelvarn::testing::ScriptedResponse::json(Json{{"ranking", Json::array()}});
            // Only page 1 of world type 0 is made to fail. Every other page gets an empty ranking,
            // so no second page asked again can take over the status.
            if (request.param("page") != "1" || request.param("world_type") != "0")
                return answer; // the pages asked beside it end their rankings
            // The first two tries get status 200 with an HTML body. The request itself succeeds
            // and the content is not JSON, which is what makes the page ask again.
            if (++asked <= 2)
                return kelvarn::testing::ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
            answer.hold = gate; // the third try is answered once the status has been read
            return answer;
        });
    CoordiModule page;
    page.query->setPlainText("설아 모자");
    page.start();
    const QString asking = QStringLiteral("랭킹 1p(일반 월드) 응답을 다시 요청하는 중 · 3/8회");
    // The text is matched in full, counter included: the third of eight tries, which is the one
    // held open by the gate.
    EXPECT_TRUE(kelvarn::testing::process_events_until([&] { return page.status_label->text() == asking; }))
        << page.status_label->text().toStdString();
    // The worker is still waiting on the held answer, so the gate has to open before the wait for
    // the end.
    gate->set();
    ASSERT_TRUE(wait_idle(page));
    // The handler refers to local variables of this test, so it is retired before they go out of
    // scope.
    server.retire_handler();
    EXPECT_EQ(asked, 3);
    EXPECT_NE(page.status_label->text(), asking);
}

// 검색 중지 that holds the focus does not hand it round the window to its first stop: it stays on the page
// in sight, and the start button has it once the search has ended, as in the equipment tool.
TEST_F(Page, StopWithTheFocusKeepsItOnThePageAndTheStartButtonTakesItAfter)
{
    auto hold = std::make_shared<kelvarn::Event>();
    kelvarn::testing::ScriptedResponse held = kelvarn::testing::ScriptedResponse::json(Json::object());
    held.hold = hold;
    server.push_response("*", held);
    // Let go on every way out, or the page's worker waits on the held answer for ever.
    const std::unique_ptr<void, std::function<void(void*)>> release(this, [hold](void*) { hold->set(); });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A focusable widget ahead of the page. It is the window's first stop, the place the focus
    // would end up if it were passed round.
    layout->addWidget(new QPushButton(QStringLiteral("로고")));
    auto* page = new CoordiModule;
    // The layout hands the page to the window, which deletes it; the test must not do so itself.
    layout->addWidget(page);
    window.show();
    // Without an active window Qt reports no focus widget, and every focus check below would see
    // null.
    QApplication::setActiveWindow(&window);
    page->query->setPlainText("메르헨");
    page->start();
    ASSERT_NE(page->worker, nullptr);
    // Starting a search leads to the results page, so the form has to be brought back before its
    // stop button can take the focus.
    page->show_page(QStringLiteral("search"));
    page->stop_button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(page->stop_button->hasFocus());
    page->stop_button->click();
    // Read while the answer is still held, so this is the focus during the stop and not after the
    // end of the search.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(page->pages.at("search")->isAncestorOf(focused)) << focused->metaObject()->className();
    hold->set();
    ASSERT_TRUE(wait_idle(*page));
    EXPECT_EQ(QApplication::focusWidget(), page->search_button);
}

TEST_F(Page, AConditionsFolderThatCannotBeMadeIsLoggedAndTheSearchRuns)
{
    // A plain file takes the folder's name, so the folder cannot be created and the save fails.
    kelvarn::test::write_file(dir_ / "user_data", "a file where the folder should be");
    CoordiModule page;
    page.query->setPlainText("메르헨");
    page.start();
    ASSERT_NE(page.worker, nullptr);
    // The failure is the first thing in the log: the save is tried before the search announces
    // itself, and failing does not hold the search back.
    EXPECT_TRUE(page.log_box->toPlainText().startsWith("조건 저장 실패: "));
    ASSERT_TRUE(wait_idle(page));
}

// A write cut short names the cause in Korean and the conditions file, never its temporary file,
// and leaves neither the temporary file nor a changed record behind.
TEST_F(Page, AConditionsWriteCutShortNamesTheCauseAndLeavesNoTemporaryFile)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    // The earlier record that has to survive. It holds no members, so the form still opens with
    // its defaults.
    write_conditions("{}");
    CoordiModule page;
    page.query->setPlainText("메르헨");
    {
        // The record is far longer than 16 bytes, so its write is sure to be cut short. The block
        // ends the limit right after the start, before the file is read back.
        const kelvarn::testing::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.applied());
        page.start();
    }
    ASSERT_NE(page.worker, nullptr);
    EXPECT_EQ(page.log_box->document()->firstBlock().text(), "조건 저장 실패: 파일 크기가 허용 한도를 넘었습니다. ('" +
                                                                 QString::fromStdString(conditions_file().string()) +
                                                                 "')");
    ASSERT_TRUE(wait_idle(page));
    // The old text is still whole, which shows that the new record was not written over it in
    // place.
    EXPECT_EQ(kelvarn::test::read_file(conditions_file()), "{}");
    for (const auto& entry : fs::directory_iterator(conditions_file().parent_path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

// A late signal from another search must not end the current one. The page has to compare the
// sender with the worker it holds.
TEST_F(Page, AFinishFromAnotherThreadObjectIsIgnored)
{
    CoordiModule page;
    // Neither thread is ever started. The worker only has to be a different object from the one
    // that reports its end.
    page.worker = new CoordiSearchThread(Json::object(), &page);
    page.stop_button->show();
    CoordiSearchThread other(Json::object());
    QObject::connect(&other, &QThread::finished, &page, &CoordiModule::_finished);
    // Sends the signal by hand with the other thread as its sender, directly, so the slot has
    // already run when the next line checks the page.
    QMetaObject::invokeMethod(&other, "finished", Qt::DirectConnection);
    EXPECT_NE(page.worker, nullptr);
    EXPECT_FALSE(page.stop_button->isHidden());
    page.stop(); // not running: nothing
    EXPECT_EQ(page.status_label->text(), "검색을 시작할 수 있습니다.");
}

TEST_F(Page, ProgressAndResultLinesReadAsShown)
{
    CoordiModule page;
    struct Case
    {
        QString phase;
        int done, total, bar;
        QString text;
    };
    for (const Case& c : std::vector<Case>{{"scan", 1234, 5000, 24, "코디 확인 · 1,234 / 5,000"},
                                           {"rank", 0, 0, 0, "후보 수집 · 0 / 0"},
                                           {"scan", 1, 3, 33, "코디 확인 · 1 / 3"}}) {
        // The percentage is cut, not rounded: 1234 of 5000 is 24.68 and shows 24. A total of 0
        // gives 0 instead of a division by zero.
        page._progress(c.phase, c.done, c.total);
        EXPECT_EQ(page.progress_bar->value(), c.bar);
        EXPECT_EQ(page.status_label->text(), c.text);
    }

    // Only the text "1" stands for the extra look. The number 1 and an empty text both read as the
    // basic one.
    const std::vector<std::pair<Json, QString>> modes = {
        {"1", "추가 외형"}, {"0", "기본 외형"}, {"", "기본 외형"}, {1, "기본 외형"}};
    for (const auto& [mode, text] : modes)
        page.add_result(result_row("캐릭" + std::to_string(page.rows.size()), {{"look_mode", mode}}));
    // The names carry their position, so this also proves that table row i shows rows[i], which
    // selecting a row depends on.
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(page.table->item(int(i), 6)->text(), modes[i].second);
        EXPECT_EQ(page.table->item(int(i), 0)->text().toStdString(), page.rows[i]["character_name"]);
    }
    EXPECT_EQ(page.table->item(0, 4)->text(), "기본 · 사용중");
    EXPECT_EQ(page.table->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(page.table->item(0, 7)->toolTip(), "모자:설아 모자 · 망토:별빛 망토");
    EXPECT_TRUE(page.export_button->isEnabled());
    // Filled past a thousand to see the separator in the count.
    while (page.rows.size() < 1234)
        page.add_result(result_row("더"));
    EXPECT_EQ(page.count_label->text(), "코디 검색 결과 · 1,234명");
}

// Covers four ways through the export: no rows, a chosen file, a cancelled dialog, and a write
// that fails while an earlier file exists.
TEST_F(Page, CsvHoldsEveryRowGuardedAndReplacesTheFileWhole)
{
    CoordiModule page;
    {
        dt::ScriptedDialogs script;
        page.export_csv(); // no rows: no dialog
        EXPECT_TRUE(script.records().empty());
    }
    // A name that starts with an equals sign, which a spreadsheet would take for a formula, and
    // two sources that have to share one cell.
    page.add_result(
        result_row("=x", {{"match_sources", Json::array({"기본 · 사용중", "프리셋 1"})}, {"look_mode", "1"}}));
    // Here a space comes before the sign, so the name stays as it is, while the leading @ and - of
    // the other two cells are guarded.
    page.add_result(result_row(" =x", {{"outfit_full", "@합계"}, {"class_name", "-1"}}));
    const QString target = QString::fromStdString((dir_ / "out.csv").string());
    {
        dt::ScriptedDialogs script;
        script.answer({.accepted = true, .text = std::nullopt, .path = target, .filter = {}});
        page.export_csv();
        ASSERT_EQ(script.records().size(), 1u);
        // The dialog's record holds the suggested file name as its text and the file filter as its
        // detail.
        EXPECT_EQ(script.records()[0].text, "Kelvarn_코디검색.csv");
        EXPECT_EQ(script.records()[0].detail, "CSV (*.csv)");
    }
    EXPECT_EQ(page.status_label->text(), "CSV 파일을 저장했습니다.");
    // The file starts with a byte order mark and ends its lines with CRLF. Cells with a comma are
    // quoted, as the class name and the joined sources are, and a cell beginning with =, - or @
    // gets an apostrophe in front.
    const std::string expected = "\xEF\xBB\xBF"
                                 "닉네임,월드,레벨,직업,검출 위치,구성 수,외형 모드,일치 구성\r\n"
                                 "'=x,스카니아,285,\"아크메이지(불,독)\",\"기본 · 사용중, 프리셋 1\",3,추가 외형,"
                                 "모자:설아 모자 · 망토:별빛 망토\r\n"
                                 " =x,스카니아,285,'-1,기본 · 사용중,3,기본 외형,'@합계\r\n";
    EXPECT_EQ(kelvarn::test::read_file(dir_ / "out.csv"), expected);

    // Cancelled: nothing written, nothing said.
    page.status_label->setText("이전");
    {
        // A script without an answer counts as a cancelled dialog, so one record is left and
        // nothing follows it.
        dt::ScriptedDialogs script;
        page.export_csv();
        EXPECT_EQ(script.records().size(), 1u);
    }
    EXPECT_EQ(page.status_label->text(), "이전");

    // A write the file system cuts short: the warning, and the earlier file whole.
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    // Two hundred more rows take the file well past the 4096 bytes allowed below, so the write
    // fails partway.
    for (int i = 0; i < 200; ++i)
        page.add_result(result_row("채움"));
    dt::ScriptedDialogs script;
    script.answer({.accepted = true, .text = std::nullopt, .path = target, .filter = {}});
    {
        const kelvarn::testing::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.applied());
        page.export_csv();
    }
    // The file dialog first, then the warning.
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[1].title, "파일 저장 실패");
    EXPECT_EQ(script.records()[1].level, "warning");
    // Still the bytes of the first export: the failed one did not shorten or mix them.
    EXPECT_EQ(kelvarn::test::read_file(dir_ / "out.csv"), expected);
    EXPECT_EQ(page.status_label->text(), "이전");
}

TEST_F(Page, CsvBytesOfTextsThatNeedQuoting)
{
    using kelvarn::testing::csv_golden::TEXTS;
    CoordiModule page;
    for (std::size_t i = 0; i < TEXTS.size(); ++i) {
        // Shifts the list by one for each row. Text k of row i is entry i + k, wrapped at the end,
        // so over all rows each entry turns up in every text column, where the quoting could
        // differ.
        const auto text = [i](std::size_t k) { return TEXTS[(i + k) % TEXTS.size()]; };
        page.add_result(result_row(text(0), {{"world_name", text(1)},
                                             {"class_name", text(2)},
                                             {"match_sources", Json::array({text(3), text(4)})},
                                             {"outfit_full", text(5)},
                                             {"item_count", i % 2 ? Json(text(6)) : Json(i)},
                                             {"look_mode", i % 2 ? "1" : "0"}}));
    }
    // Called directly, since the bytes are the subject here and not the dialog.
    page.write_csv(QString::fromStdString((dir_ / "golden.csv").string()));
    kelvarn::testing::csv_golden::expect_golden(kelvarn::test::read_file(dir_ / "golden.csv"), "coordi_results.csv");
}

TEST_F(Page, AFullDiskWarningNamesTheChosenFileInKorean)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    CoordiModule page;
    page.add_result(result_row("캐릭"));
    const fs::path target = dir_ / "코디.csv";
    // Written before the limit applies, so there is an earlier file to protect. The Korean file
    // name also has to come through in the warning unharmed.
    kelvarn::test::write_file(target, "old");
    dt::ScriptedDialogs script;
    script.answer(
        {.accepted = true, .text = std::nullopt, .path = QString::fromStdString(target.string()), .filter = {}});
    page.status_label->setText("이전");
    {
        // The header line with its byte order mark is already longer than 64 bytes, so even a
        // single row cannot be saved.
        const kelvarn::testing::FileSizeLimit limit(64);
        page.export_csv();
    }
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[1].title, "파일 저장 실패");
    EXPECT_EQ(script.records()[1].text, "CSV 파일을 저장하지 못했습니다: '" + QString::fromStdString(target.string()) +
                                            "'\n파일 크기가 허용 한도를 넘었습니다.");
    EXPECT_EQ(kelvarn::test::read_file(target), "old");
    EXPECT_EQ(page.status_label->text(), "이전");
}

// Adds readers for the preview panel and a result whose match lies in a stored preset.
class Preview : public Page
{
protected:
    // Collects the stages in layout order, which the tests count on: the look in use comes first
    // and the found configuration second. Items that are no stage, or no widget at all, give null
    // in the cast and are skipped.
    static std::vector<OutfitStage*> stages(CoordiModule& page)
    {
        std::vector<OutfitStage*> out;
        for (int i = 0; i < page.preview_layout->count(); ++i)
            if (auto* stage = qobject_cast<OutfitStage*>(page.preview_layout->itemAt(i)->widget()))
                out.push_back(stage);
        return out;
    }
    // Searches the whole panel at any depth, unlike stages(), which sees only what lies directly
    // in the layout.
    static QStringList texts(CoordiModule& page)
    {
        QStringList out;
        for (QLabel* label : page.preview_host->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out << label->text();
        return out;
    }
    // The match is in a configuration that is not the current one. The three entries differ on
    // purpose: one is marked as not current, one has no mark, and one has no items.
    static Json preset_row(const Json& items)
    {
        return result_row("프리셋캐릭", {{"match_source", "프리셋 1"},
                                         {"items", items},
                                         {"matched_configurations",
                                          Json::array({{{"label", "프리셋 1"}, {"is_current", false}, {"items", items}},
                                                       {{"label", "추가 외형"}, {"items", items}},
                                                       {{"label", "프리셋 3"}, {"items", Json::array()}}})}});
    }
};

TEST_F(Preview, CurrentMatchShowsOneStagePresetMatchTwo)
{
    CoordiModule page;
    EXPECT_TRUE(page.preview_scroll->isHidden());
    page.add_result(result_row("사용중캐릭", {{"query_date", nullptr}}));
    // An override can set a member but not remove it, so the date is taken out here. The caption
    // then says 조회일 in place of a day.
    page.rows[0].erase("query_date");
    const Json items =
        Json::array({{{"name", "설아 모자"}, {"part", "모자"}}, {{"name", "별빛 망토"}, {"part", "망토"}}});
    page.add_result(preset_row(items));
    Json partly = items;
    // An item without a part that the catalog does not know. Its configuration can be drawn only
    // in part, and the caption has to say so.
    partly.push_back({{"name", "없는 아이템"}});
    page.add_result(preset_row(partly));

    page.table->setCurrentCell(0, 3);
    EXPECT_FALSE(page.preview_scroll->isHidden());
    auto one = stages(page);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->caption->text(), "조회일 · 적용 외형");
    EXPECT_TRUE(texts(page).contains("사용중캐릭 · 스카니아"));

    page.table->setCurrentCell(1, 0);
    kelvarn::test::drain();
    auto two = stages(page);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->caption->text(), "2026-09-15 · 적용 외형");
    EXPECT_EQ(two[1]->caption->text(), "검출 구성 미리보기 · 믹스·프리즘 제외");
    // The code belongs to 별빛 망토 in the fixture's catalog, so the item's name was turned into its
    // look code.
    EXPECT_EQ(two[1]->image->cape_code(), 1102000);
    // The image is asked for in the background, so the request is waited for and not expected at
    // once.
    EXPECT_TRUE(kelvarn::test::wait_for([&] { return requests_containing("character/look") > 0; }));

    page.table->setCurrentCell(2, 0);
    auto partial = stages(page);
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial[1]->caption->text(), "검출 구성 미리보기 · 일부 이미지 미지원");

    // No current row: the panel keeps what it shows.
    page.table->setCurrentCell(-1, -1);
    EXPECT_EQ(stages(page).size(), 2u);
    page._clear_preview();
    EXPECT_TRUE(page.preview_scroll->isHidden());
    EXPECT_EQ(page.preview_layout->count(), 0);
}

TEST_F(Preview, ItemLinesAndAStageWithoutLookCodes)
{
    // Set before the page is built, so the stages are made with the look codes already absent.
    page_settings(false);
    CoordiModule page;
    page.add_result(preset_row(
        Json::array({{{"name", "설아 모자"}, {"part", "모자"}}, {{"name", "별빛 망토"}, {"part", "망토"}}})));
    // Changed after the row was added, which works because the preview reads the page's rows at
    // the moment of selection. The item without a part shows an empty place before the dot.
    page.rows[0]["matched_items"] =
        Json::array({{{"name", "알 수 없는 것"}}, {{"name", "설아 모자"}, {"part", "모자"}}});
    page.table->setCurrentCell(0, 0);
    kelvarn::test::drain();
    auto two = stages(page);
    ASSERT_EQ(two.size(), 2u);
    // The second stage is still there, with the reason in the place of an image.
    EXPECT_EQ(two[1]->loading->text(), kelvarn::core::nexon_avatar::NO_LOOK_SETTINGS);
    EXPECT_FALSE(two[1]->loading->isHidden());
    const QStringList shown = texts(page);
    EXPECT_TRUE(shown.contains(" · 알 수 없는 것"));
    EXPECT_TRUE(shown.contains("모자 · 설아 모자"));
    EXPECT_TRUE(shown.contains("검색조건 일치 코디"));
    EXPECT_TRUE(shown.contains("조회 기준일의 적용 외형입니다. 저장 프리셋과 다를 수 있습니다."));
    // Without look codes no image address can be formed, so not even a failing request may go out.
    EXPECT_EQ(requests_containing("character/look"), 0u);
}

// Enter on the selected row opens the detail a double-click opens, with the focus on its 닫기, not on
// the header's ✕.
TEST_F(Preview, EnterOnTheSelectedRowOpensTheDetailFocusedOnItsCloseButton)
{
    kelvarn::ui::focus_rules::install_focus_rules();
    CoordiModule page;
    page.add_result(result_row("엔터캐릭"));
    // Tab leaves the table instead of moving from cell to cell, so the keyboard can get past the
    // results.
    EXPECT_FALSE(page.table->tabKeyNavigation());
    page.table->setCurrentCell(0, 3);
    QString title;
    QString focused;
    // Queued before the key is sent. The dialog is modal and keeps sendEvent from returning, so it
    // can only be looked at and closed from within its own event loop.
    kelvarn::testing::later([&] {
        auto* dialog = qobject_cast<dt::TarnDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        title = dialog->header_label->text();
        if (auto* button = qobject_cast<QPushButton*>(dialog->focusWidget()))
            focused = button->text();
        // Closes the dialog, which lets the blocked sendEvent below return.
        dialog->accept();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(page.table, &enter);
    EXPECT_EQ(title, "엔터캐릭 · 코디 구성");
    EXPECT_EQ(focused, "닫기");
    kelvarn::test::drain();
}

TEST_F(Preview, DetailListsEveryConfigurationFromAnyColumn)
{
    CoordiModule page;
    page.add_result(preset_row(Json::array({{{"name", "설아 모자"}, {"part", "모자"}}})));
    page.add_result(result_row("빈캐릭", {{"matched_configurations", Json::array()}}));
    struct Seen
    {
        QString title;
        QSize size;
        QStringList sections;
    };
    // Opens the detail of one cell and returns what was seen. The look inside is queued first
    // because the signal does not return until the dialog is closed. If no dialog appears, the
    // result stays empty and the checks on it fail.
    const auto open = [&](int row, int column) {
        Seen seen;
        kelvarn::testing::later([&] {
            auto* dialog = qobject_cast<dt::TarnDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            seen.title = dialog->header_label->text();
            seen.size = dialog->size();
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->objectName() == "sectionTitle")
                    seen.sections << label->text();
            dialog->accept();
        });
        page.table->setCurrentCell(row, column);
        // Sent by hand in place of a real double-click, so no mouse position has to be worked out.
        emit page.table->doubleClicked(page.table->model()->index(row, column));
        return seen;
    };
    // The first and the last of the eight columns.
    for (int column : {0, 7}) {
        const Seen seen = open(0, column);
        EXPECT_EQ(seen.title, "프리셋캐릭 · 코디 구성");
        EXPECT_EQ(seen.size, QSize(650, 650));
        EXPECT_EQ(seen.sections, (QStringList{"프리셋 1", "추가 외형", "프리셋 3"}));
    }
    // A result without configurations still opens its detail, with the title and no sections.
    const Seen empty = open(1, 2);
    EXPECT_EQ(empty.title, "빈캐릭 · 코디 구성");
    EXPECT_TRUE(empty.sections.isEmpty());
    // Lets deletions still queued take place, so the count below finds only dialogs that were
    // really left behind.
    kelvarn::test::drain();
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        dialogs += qobject_cast<dt::TarnDialog*>(widget) != nullptr;
    EXPECT_EQ(dialogs, 0);
}

} // namespace
