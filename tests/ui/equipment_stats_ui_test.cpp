/*
 * Drives the equipment statistics widget through its public members and checks the texts, tables,
 * filters, signals and painted pixels that result. Rows enter through add_result, which also
 * schedules a refresh, or straight through model.add, which leaves the next refresh call, filter
 * choice or tab switch to show them. Most tests therefore load rows, cause one refresh pass, then
 * read the labels, the combo boxes and the key vectors that map table rows back to filter values.
 * The fixture counts passes, so a test sets the counter to zero just before the steps it measures.
 * Tests that depend on keyboard focus must first show and activate a window, while the others send
 * events or call the pick methods directly.
 */
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/shared/scene_palette.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "support/qt_app.h"

namespace esu = kelvarn::ui::equipment_stats_ui;
namespace jc = kelvarn::core::job_catalog;
using kelvarn::Json;

namespace {

// The level is passed as Json, not as a number, so that a test can store 260, "261" or null and
// exercise each form a result may carry.
Json row(const std::string& name, const std::string& world, Json level, const std::string& job)
{
    Json r = Json::object();
    r["닉네임"] = name;
    r["월드"] = world;
    r["레벨"] = std::move(level);
    r["직업"] = job;
    return r;
}

// A cell without an item reads as an empty string, so a wrong row or column shows up as a failed
// comparison and not as a null dereference.
QString cell(const QTableWidget* table, int r, int c)
{
    const QTableWidgetItem* item = table->item(r, c);
    return item ? item->text() : QString();
}

std::vector<QString> column(const QTableWidget* table, int c)
{
    std::vector<QString> out;
    for (int r = 0; r < table->rowCount(); ++r)
        out.push_back(cell(table, r, c));
    return out;
}

std::vector<QString> items(const QComboBox* combo)
{
    std::vector<QString> out;
    for (int i = 0; i < combo->count(); ++i)
        out.push_back(combo->itemText(i));
    return out;
}

// The base search of the scope tests. One level bound is a string and the other a number, and
// set_scope must turn both into integers, here 260 and 300. The empty world_name stands for all
// worlds and reads "전체 월드" in the scope text.
Json scope_cfg()
{
    return Json::parse(R"({"date":"2025-01-31","min_level":"260","max_level":300,"job_group":"전사","job":"히어로",
                           "world_name":""})");
}

// Gives each test a Qt application and a view whose refresh passes can be counted. All views made
// within one test add to the same counter.
class StatsView : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }

    // A view whose passes are counted: every pass refills the level filter.
    std::unique_ptr<esu::EquipmentStatsWidget> make(jc::JobGroups groups = jc::JOB_GROUPS())
    {
        auto view = std::make_unique<esu::EquipmentStatsWidget>(std::move(groups));
        // Connected after the constructor has returned, so whatever the view does while it is
        // built is not counted. The lambda holds the fixture's address, which stays valid because
        // the views live inside the test body and are destroyed before the fixture.
        QObject::connect(view->level->model(), &QAbstractItemModel::rowsRemoved, [this] { ++passes; });
        view->resize(1100, 700);
        return view;
    }
    // Emits the timer's timeout signal by name and runs the connected slots before returning, so
    // no test has to wait out the 400 ms. Emitting the signal this way does not stop a running
    // QTimer; if the timer is idle afterwards, the view's own slot has stopped it.
    static void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

    int passes = 0;
};

// Until set_scope is called there are no level bounds and no searched world, and the scope line
// holds a prompt. The group filter frames the catalog's groups with an entry for all and one for
// other or unknown jobs. Those two belong to the view and not to the catalog, which is why a view
// built with an empty catalog still lists them.
TEST_F(StatsView, NewViewStartsIdleWithTheCatalogGroups)
{
    auto view = make();
    EXPECT_EQ(view->state, "검색 전");
    EXPECT_EQ(view->scope, "검색을 시작하면 검색 범위가 표시됩니다.");
    EXPECT_FALSE(view->bounds.has_value());
    EXPECT_TRUE(view->scope_world.isEmpty());
    EXPECT_EQ(view->member_page, 0);
    EXPECT_TRUE(view->timer->isSingleShot());
    EXPECT_EQ(view->timer->interval(), 400);
    EXPECT_FALSE(view->timer->isActive());
    EXPECT_EQ(items(view->group),
              (std::vector<QString>{"전체 직업군", "전사", "마법사", "궁수", "도적", "해적", "기타/미상"}));
    EXPECT_EQ(view->level_table->styleSheet(), QString::fromUtf8(esu::TABLE_QSS));
    EXPECT_EQ(view->cross->columnCount(), 0);
    EXPECT_TRUE(view->styleSheet().isEmpty());

    auto bare = make({});
    EXPECT_EQ(items(bare->group), (std::vector<QString>{"전체 직업군", "기타/미상"}));
}

// Pins how absent and empty settings differ. A dropped job_group reads "전체", while one that is
// present but empty stays empty and gives "/히어로". For the world an empty value already means all,
// and an absent item_name means no limit on the item name.
TEST_F(StatsView, ScopeTextFollowsTheConfiguration)
{
    struct Case
    {
        const char* edit; // JSON merged over the base configuration; null drops the key
        const char* scope;
    };
    const Case cases[] = {
        {"{}", "조회일 2025-01-31 · Lv.260~300 · 전사/히어로 · 전체 월드 · 장비 이름 제한 없음"},
        {R"({"job_group":null,"job":null})",
         "조회일 2025-01-31 · Lv.260~300 · 전체/전체 · 전체 월드 · 장비 이름 제한 없음"},
        {R"({"job_group":""})", "조회일 2025-01-31 · Lv.260~300 · /히어로 · 전체 월드 · 장비 이름 제한 없음"},
        {R"({"world_name":"스카니아","item_name":"제네시스 브레스"})",
         "조회일 2025-01-31 · Lv.260~300 · 전사/히어로 · 스카니아 · 장비 제네시스 브레스"},
    };
    for (const Case& c : cases) {
        // A new view for each case, so that no scope text or bounds carry over from the case
        // before.
        auto view = make();
        Json cfg = scope_cfg();
        const Json edit = Json::parse(c.edit);
        for (const auto& [key, value] : edit.items()) {
            if (value.is_null())
                cfg.erase(key);
            else
                cfg[key] = value;
        }
        view->set_scope(cfg);
        EXPECT_EQ(view->scope.toStdString(), c.scope) << c.edit;
        // An ASSERT and not an EXPECT, because the next line dereferences the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(view->bounds.has_value());
        EXPECT_EQ(*view->bounds, (std::pair<std::int64_t, std::int64_t>{260, 300}));
        EXPECT_EQ(view->scope_world.toStdString(), cfg.value("world_name", ""));
    }
}

// Fixes how far set_scope gets before it throws. The bounds are read first: a bad bound leaves
// both bounds and world untouched. The date comes later, so without it the new bounds and world
// are already stored, while the scope text keeps its former value and no refresh is scheduled.
TEST_F(StatsView, ScopeErrorsLeaveWhatTheyMust)
{
    auto view = make();
    // Shown on purpose: a hidden view does not start its timer, so the check below that the timer
    // is idle would prove nothing.
    view->show();
    Json no_date = scope_cfg();
    no_date.erase("date");
    no_date["world_name"] = "루나";
    passes = 0;
    EXPECT_THROW(view->set_scope(no_date), kelvarn::DataError);
    EXPECT_EQ(*view->bounds, (std::pair<std::int64_t, std::int64_t>{260, 300}));
    EXPECT_EQ(view->scope_world, "루나");
    EXPECT_EQ(view->scope, "검색을 시작하면 검색 범위가 표시됩니다.");
    EXPECT_FALSE(view->timer->isActive());

    auto other = make();
    Json bad = scope_cfg();
    bad["min_level"] = "abc";
    bad["world_name"] = "루나";
    // A level that is present but not a number raises InputError, while an absent one raises
    // DataError, as the last case here shows.
    EXPECT_THROW(other->set_scope(bad), kelvarn::InputError);
    EXPECT_FALSE(other->bounds.has_value());
    EXPECT_TRUE(other->scope_world.isEmpty());

    Json missing = scope_cfg();
    missing.erase("max_level");
    EXPECT_THROW(other->set_scope(missing), kelvarn::DataError);
}

// The refresh rules in one run. While the view is visible, changes start a single-shot timer and
// share the pass it brings; while it is hidden they start nothing, and the next show runs a pass
// at once. The test never turns the event loop, so the timer cannot expire by itself and each
// counted pass has a known cause.
TEST_F(StatsView, RefreshesAreBatchedWhileVisibleAndCaughtUpOnShow)
{
    auto view = make();
    view->show();
    passes = 0;
    view->add_result(row("a", "스카니아", 260, "히어로"));
    ASSERT_TRUE(view->timer->isActive());
    // The bound of 300 leaves a slow machine up to 100 ms of the 400 ms interval before this check
    // fails.
    EXPECT_GT(view->timer->remainingTime(), 300);
    view->add_result(row("b", "스카니아", 261, "히어로"));
    view->set_state("검색 중 · 수집된 결과 기준");
    EXPECT_TRUE(view->timer->isActive());
    EXPECT_EQ(passes, 0);
    // The new state is stored at once but reaches the context line only with the next pass, so the
    // line still shows the old text here.
    EXPECT_FALSE(view->context->text().startsWith("검색 중"));
    fire(view->timer);
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(view->timer->isActive());
    EXPECT_TRUE(view->context->text().startsWith("검색 중 · 수집된 결과 기준 | "));

    view->hide();
    view->add_result(row("c", "루나", 262, "히어로"));
    EXPECT_FALSE(view->timer->isActive());
    EXPECT_EQ(passes, 1);
    view->show();
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(view->summary->text().startsWith("전체 일치 3명"));
    // Showing the view runs a pass even when nothing was added since the last one.
    view->hide();
    view->show();
    EXPECT_EQ(passes, 3);

    // clear does not wait for the batch: it runs a pass immediately and, while the view is
    // visible, also leaves the timer running, so a second pass follows. When hidden, as at the end
    // of this test, it runs the immediate pass only.
    view->clear();
    EXPECT_EQ(passes, 4);
    EXPECT_TRUE(view->timer->isActive());
    fire(view->timer);
    EXPECT_EQ(passes, 5);

    view->hide();
    view->clear();
    EXPECT_EQ(passes, 6);
    EXPECT_FALSE(view->timer->isActive());
}

TEST_F(StatsView, EmptyAndLargeCountLines)
{
    auto view = make();
    EXPECT_EQ(view->summary->text(), "전체 일치 0명 / 장비 0건  ·  선택 조건 0명");
    EXPECT_EQ(view->tabs->tabText(2), "선택 인원 (0명)");
    EXPECT_EQ(view->level_title->text(), "전체 서버 레벨별 · 선택 직업 기준 (클릭하여 레벨 선택)");
    EXPECT_EQ(view->level_table->rowCount(), 0);
    view->tabs->setCurrentIndex(2);
    // An empty list still counts as one page, so the label reads "1 / 1" and not "1 / 0", and both
    // page buttons are disabled.
    EXPECT_EQ(view->page_label->text(), "1 / 1 페이지 · 200명씩 표시");
    EXPECT_FALSE(view->prev->isEnabled());
    EXPECT_FALSE(view->next->isEnabled());

    // The expected numbers come from the three loops. The first adds 1,234 characters, 56 of them
    // 히어로. The second adds 3,763 more items to c0, which is already counted. The third adds 3 rows
    // without a name. Items are 1,234 + 3,763 + 3 = 5,000, so unidentified rows count as items but
    // not as characters.
    auto big = make();
    for (int i = 0; i < 1234; ++i)
        big->model.add(row("c" + std::to_string(i), "스카니아", 260, i < 56 ? "히어로" : "아크메이지(불,독)"));
    for (int i = 0; i < 3763; ++i)
        big->model.add(row("c0", "스카니아", 260, "히어로"));
    for (int i = 0; i < 3; ++i)
        big->model.add(row("", "스카니아", 260, "히어로"));
    esu::EquipmentStatsWidget::choose(big->group, QStringLiteral("전사"));
    esu::EquipmentStatsWidget::choose(big->job, QStringLiteral("히어로"));
    EXPECT_EQ(big->summary->text(), "전체 일치 1,234명 / 장비 5,000건  ·  선택 조건 56명 · 식별정보 누락 3건 제외");
    EXPECT_EQ(big->tabs->tabText(2), "선택 인원 (56명)");
}

// Sixteenths have exact binary values, so 1/16 = 6.25% and 5/16 = 31.25% are true ties at one
// decimal. They go to the even digit, 6.2 and 31.2, where rounding half up would give 6.3 and
// 31.3. 3/16 = 18.75% goes up to 18.8, as 8 is the even neighbour. A base of zero yields 0.0% and
// no division by zero.
TEST_F(StatsView, SharesRoundExactTiesToEven)
{
    struct Case
    {
        std::int64_t n, base;
        const char* text;
    };
    for (const Case& c : {Case{1, 3, "33.3%"}, Case{2, 3, "66.7%"}, Case{3, 3, "100.0%"}, Case{1, 16, "6.2%"},
                          Case{5, 16, "31.2%"}, Case{3, 16, "18.8%"}, Case{0, 0, "0.0%"}})
        EXPECT_EQ(esu::share(c.n, c.base).toStdString(), c.text) << c.n << "/" << c.base;
}

// Four characters spread over three levels. The string "261" and the number 261 fall into one row,
// so the shares are 1/4, 2/4 and 1/4, and a null level gets the row "미상" after the known levels.
TEST_F(StatsView, LevelAndJobTablesOfTheFrontTab)
{
    auto view = make();
    view->model.add(row("a", "스카니아", 260, "히어로"));
    view->model.add(row("b", "베라", "261", "히어로"));
    view->model.add(row("c", "베라", Json(), "아크메이지(불,독)"));
    view->model.add(row("d", "베라", 261, ""));
    view->refresh();
    EXPECT_EQ(column(view->level_table, 0), (std::vector<QString>{"260", "261", "미상"}));
    EXPECT_EQ(column(view->level_table, 2), (std::vector<QString>{"25.0%", "50.0%", "25.0%"}));
    // The job column lists the filter's jobs, then the unlisted "미상".
    const std::vector<QString> jobs = column(view->job_table, 0);
    // The sizes match because two differences cancel out: the filter has an entry for all jobs
    // that the table lacks, and the table has the row "미상" that the filter lacks.
    ASSERT_EQ(jobs.size(), std::size_t(view->job->count()));
    EXPECT_EQ(jobs.back(), "미상");

    esu::EquipmentStatsWidget::choose(view->mode, QStringLiteral("group"));
    // Groups come in order of falling count, and equal counts keep the order of the group filter:
    // 마법사 before 기타/미상, then the three groups at zero. The row with the empty job is counted under
    // 기타/미상.
    EXPECT_EQ(column(view->job_table, 0),
              (std::vector<QString>{"전사", "마법사", "기타/미상", "궁수", "도적", "해적"}));
    EXPECT_EQ(column(view->job_table, 1), (std::vector<QString>{"2", "1", "1", "0", "0", "0"}));

    esu::EquipmentStatsWidget::choose(view->mode, QStringLiteral("job"));
    // An empty level key selects the characters without a known level, here only c. The overall
    // total stays at 4 and the selected count drops to 1.
    esu::EquipmentStatsWidget::choose(view->level, esu::level_data({}));
    EXPECT_EQ(view->job_title->text(), "미상레벨의 직업별 · 세부 직업 선택 전 인원");
    EXPECT_EQ(view->summary->text(), "전체 일치 4명 / 장비 4건  ·  선택 조건 1명");
}

// Column 0 of the cross table holds the level, column 1 the row's total, and the jobs start at
// column 2. With a scope set, each level of its range gets a row even before any result has
// arrived, so 260 to 262 gives three rows of zeros.
TEST_F(StatsView, CrossTableColoursTipsAndWidths)
{
    auto view = make();
    Json cfg = scope_cfg();
    cfg["min_level"] = 260;
    cfg["max_level"] = 262;
    view->set_scope(cfg);
    view->tabs->setCurrentIndex(1);
    ASSERT_EQ(view->cross->rowCount(), 3);
    EXPECT_EQ(column(view->cross, 1), (std::vector<QString>{"0", "0", "0"}));

    for (int i = 0; i < 3; ++i)
        view->model.add(row("h" + std::to_string(i), "스카니아", 260, "히어로"));
    view->model.add(row("p", "스카니아", 261, "히어로"));
    view->model.add(row("q", "스카니아", 261, "히어로"));
    view->model.add(row("r", "스카니아", 262, "히어로"));
    // Imitates a user dragging the column wide. The pass that follows sets it back to 125, though
    // the section stays resizable by hand.
    view->cross->setColumnWidth(2, 300);
    view->refresh();
    ASSERT_GE(view->cross->columnCount(), 3);
    EXPECT_EQ(view->cross->horizontalHeaderItem(2)->text(), "히어로");
    EXPECT_EQ(view->cross->columnWidth(0), 80);
    EXPECT_EQ(view->cross->columnWidth(1), 80);
    EXPECT_EQ(view->cross->columnWidth(2), 125);
    EXPECT_EQ(view->cross->horizontalHeader()->sectionResizeMode(2), QHeaderView::Interactive);
    // The 히어로 counts of the three rows are 3, 2 and 1, and the colour weakens with the count. The
    // expected values match 60 + 150 × count / 3, which gives 210, 160 and 110.
    const int alphas[] = {210, 160, 110};
    for (int r = 0; r < 3; ++r) {
        const QBrush brush = view->cross->item(r, 2)->background();
        EXPECT_EQ(brush.color(), QColor(91, 78, 204, alphas[r])) << r;
    }
    // A cell with a count of zero gets no background at all, not a faint one, but keeps its
    // tooltip, because it can still be clicked.
    const QTableWidgetItem* zero = view->cross->item(0, 3);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->background().style(), Qt::NoBrush);
    EXPECT_EQ(zero->toolTip(), QString("260레벨 · ") + view->cross->horizontalHeaderItem(3)->text() +
                                   " · 0명\n클릭하면 해당 캐릭터 목록으로 이동합니다.");
    EXPECT_TRUE(view->cross->item(0, 0)->toolTip().isEmpty());
    EXPECT_EQ(cell(view->cross, 0, 1), "3");
}

// 205 characters at 200 a page make two pages, the second with 5 rows. member_page counts from 0
// while the label counts from 1.
TEST_F(StatsView, MemberPagesAndOrder)
{
    auto view = make();
    // Numbering from 1000 gives all the names four digits, so sorting them as text puts them in
    // numeric order and n1000 comes first among them.
    for (int i = 0; i < 201; ++i)
        view->model.add(row("n" + std::to_string(1000 + i), "스카니아", 270, "히어로"));
    view->model.add(row("z", "베라", 0, "히어로"));
    view->model.add(row("y", "베라", Json(), "팔라딘"));
    view->model.add(row("x", "아케인", 260, "히어로"));
    view->model.add(row("w", "베라", 260, "히어로"));
    view->tabs->setCurrentIndex(2);
    EXPECT_EQ(view->page_label->text(), "1 / 2 페이지 · 200명씩 표시");
    // No level first, then level 0, then by level, job, world and name.
    EXPECT_EQ(cell(view->members, 0, 0), "y");
    EXPECT_EQ(cell(view->members, 0, 2), "미상");
    EXPECT_EQ(cell(view->members, 1, 0), "z");
    // Level 0 is displayed like an absent level, yet it is sorted as a value of its own, after the
    // row that has none.
    EXPECT_EQ(cell(view->members, 1, 2), "미상");
    EXPECT_EQ(cell(view->members, 2, 0), "w");
    EXPECT_EQ(cell(view->members, 3, 0), "x");
    EXPECT_EQ(cell(view->members, 4, 0), "n1000");

    // A page past the end is possible when a list shrinks. The pass pulls the index back to the
    // last page, from 5 to 1, and writes it back, so that the previous button then steps from a
    // real page.
    view->member_page = 5;
    view->refresh();
    EXPECT_EQ(view->member_page, 1);
    EXPECT_FALSE(view->next->isEnabled());
    EXPECT_TRUE(view->prev->isEnabled());
    EXPECT_EQ(view->page_label->text(), "2 / 2 페이지 · 200명씩 표시");
    EXPECT_EQ(view->members->rowCount(), 5);
    view->prev->click();
    EXPECT_EQ(view->member_page, 0);
    EXPECT_EQ(view->members->rowCount(), 200);
}

// Calls the pick methods directly with a row found through the key vectors. A job or cross pick
// leads to the member tab and a server pick to the distribution tab.
TEST_F(StatsView, TablePicksSelectFiltersAndTabs)
{
    auto view = make();
    view->model.add(row("a", "스카니아", 260, "히어로"));
    view->model.add(row("b", "베라", 261, "아크메이지(불,독)"));
    view->refresh();

    // Unit "group", job table: the job filter cleared, the group selected, member tab shown.
    esu::EquipmentStatsWidget::choose(view->job, QStringLiteral("히어로"));
    esu::EquipmentStatsWidget::choose(view->mode, QStringLiteral("group"));
    view->tabs->setCurrentIndex(0);
    // Looked up only after the unit was changed, because job_keys follows the rows of the job
    // table, which hold groups now and held jobs before.
    const auto group_row = std::find(view->job_keys.begin(), view->job_keys.end(), "마법사") - view->job_keys.begin();
    view->pick_job(int(group_row), 0);
    EXPECT_EQ(view->group->currentText(), "마법사");
    EXPECT_EQ(view->job->currentText(), "전체 직업");
    EXPECT_EQ(view->tabs->currentIndex(), 2);

    // Cross column 0 in unit "group": every group.
    view->tabs->setCurrentIndex(1);
    view->pick_cross(0, 0);
    EXPECT_EQ(view->group->currentText(), "전체 직업군");
    EXPECT_EQ(view->level->currentText(), "260");
    EXPECT_EQ(view->tabs->currentIndex(), 2);

    // Server table: the server selected, distribution tab shown.
    view->tabs->setCurrentIndex(3);
    const auto world_row =
        std::find(view->world_keys.begin(), view->world_keys.end(), "베라") - view->world_keys.begin();
    view->pick_world(int(world_row), 1);
    EXPECT_EQ(view->world->currentText(), "베라");
    EXPECT_EQ(view->tabs->currentIndex(), 0);

    // A pick of the selected level does nothing; a pick of what is already selected keeps the page.
    passes = 0;
    // The level filter still stands at 260 from the cross pick above, so this pick changes nothing
    // and must not cost a refresh.
    const auto level_row = std::find(view->level_keys.begin(), view->level_keys.end(),
                                     kelvarn::core::equipment_statistics::LevelKey{260}) -
                           view->level_keys.begin();
    view->pick_level(int(level_row), 2);
    EXPECT_EQ(passes, 0);

    // Reset: one pass, unit and tab kept.
    view->tabs->setCurrentIndex(1);
    // Reset moves both the level and the server filter back, yet the view refreshes once for all
    // of it and not once per filter.
    passes = 0;
    view->reset_button->click();
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(items(view->level).front(), view->level->currentText());
    EXPECT_EQ(view->group->currentIndex(), 0);
    EXPECT_EQ(view->world->currentIndex(), 0);
    EXPECT_EQ(view->mode->currentData().toString(), "group");
    EXPECT_EQ(view->tabs->currentIndex(), 1);
}

// The pick tables take the keyboard as they take a click: Enter or Space on the selected row picks it.
TEST_F(StatsView, EnterAndSpacePickTheSelectedRowAsAClickDoes)
{
    // Both keys run through the same steps on a new view each time, so a selection made with Enter
    // cannot make the Space case pass.
    const struct
    {
        const char* what;
        int key;
    } keys[] = {{"Enter", Qt::Key_Return}, {"Space", Qt::Key_Space}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        auto view = make();
        view->model.add(row("a", "스카니아", 260, "히어로"));
        view->model.add(row("b", "베라", 261, "아크메이지(불,독)"));
        view->refresh();
        // sendEvent delivers the key straight to the table and returns when it has been handled,
        // so neither a visible window nor focus is needed here. setCurrentCell comes first because
        // the pick takes the current cell. Space carries its character as text, as a real key
        // press does.
        const auto press = [&k](QTableWidget* table, int r, int c) {
            table->setCurrentCell(r, c);
            QKeyEvent event(QEvent::KeyPress, k.key, Qt::NoModifier,
                            k.key == Qt::Key_Space ? QStringLiteral(" ") : QString());
            QApplication::sendEvent(table, &event);
        };

        const auto level_row = std::find(view->level_keys.begin(), view->level_keys.end(),
                                         kelvarn::core::equipment_statistics::LevelKey{261}) -
                               view->level_keys.begin();
        press(view->level_table, int(level_row), 0);
        EXPECT_EQ(view->level->currentText(), "261");

        view->tabs->setCurrentIndex(0);
        // Each row is looked up after the previous pick and not once at the start, since a pick
        // refills the tables and may move their rows.
        const auto job_row = std::find(view->job_keys.begin(), view->job_keys.end(), "히어로") - view->job_keys.begin();
        press(view->job_table, int(job_row), 1);
        EXPECT_EQ(view->job->currentText(), "히어로");
        EXPECT_EQ(view->tabs->currentIndex(), 2);

        view->tabs->setCurrentIndex(3);
        const auto world_row =
            std::find(view->world_keys.begin(), view->world_keys.end(), "베라") - view->world_keys.begin();
        press(view->world_table, int(world_row), 2);
        EXPECT_EQ(view->world->currentText(), "베라");
        EXPECT_EQ(view->tabs->currentIndex(), 0);

        // The cross table picks the level of the row and the job of the current column.
        view->reset_button->click();
        view->tabs->setCurrentIndex(1);
        // Guards the index 0 used below. Table column 2 corresponds to cross_columns[0], because
        // the level and total columns come before the jobs.
        ASSERT_FALSE(view->cross_columns.empty());
        press(view->cross, 0, 2);
        EXPECT_EQ(view->level->currentText(), QString::fromStdString(view->cross_levels[0].text()));
        EXPECT_EQ(view->job->currentText(), QString::fromStdString(view->cross_columns[0]));
        EXPECT_EQ(view->tabs->currentIndex(), 2);
    }
}

// The rows a table paints as picked, read from its pixels: a row whose band is mostly the picked ground.
std::vector<int> painted_picks(QTableWidget* table)
{
    // Lets pending layout and paint events run before the picture is taken; otherwise it could
    // show the state before the last pick.
    QCoreApplication::processEvents();
    // grab includes the headers and the frame, so row positions are shifted by the viewport's
    // place in the table. Converting to RGB32 makes each pixel opaque and so directly comparable
    // with the rgb() value of the ground colour.
    const QImage image = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb ground = kelvarn::shared::result_view::picked_ground().rgb();
    const QRect viewport = table->viewport()->geometry();
    std::vector<int> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        const int top = viewport.top() + table->rowViewportPosition(r);
        // Hidden rows and rows cut off at the bottom are left out: a row must be in full view to
        // be reported.
        if (table->isRowHidden(r) || top + table->rowHeight(r) > viewport.bottom())
            continue;
        int hits = 0;
        int seen = 0;
        for (int x = viewport.left() + 3; x < viewport.right() - 3; x += 3) {
            ++seen;
            // Samples two heights, one just below the middle and one near the top edge, and
            // accepts either, so that text crossing one of them does not hide the ground. More
            // than half the samples must match: of 100, at least 51.
            hits += image.pixel(x, top + table->rowHeight(r) / 2 + 1) == ground || image.pixel(x, top + 3) == ground;
        }
        if (seen != 0 && hits * 2 > seen)
            rows.push_back(r);
    }
    return rows;
}

// The rows a table frames as the current one, read from its pixels: a row whose top and bottom edges
// are mostly the frame's colour.
std::vector<int> painted_frames(QTableWidget* table)
{
    QCoreApplication::processEvents();
    const QImage image = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The scene's focus colour, as the focus ring around the table (the view here is in the night scene).
    const QRgb frame = QColor(QLatin1String(kelvarn::shared::scene_palette::NIGHT.focus)).rgb();
    const QRect viewport = table->viewport()->geometry();
    std::vector<int> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        const int top = viewport.top() + table->rowViewportPosition(r);
        // A row cut off at the top or bottom has an edge out of sight, and the frame can be
        // recognised only from both edges.
        if (table->isRowHidden(r) || top < viewport.top() || top + table->rowHeight(r) > viewport.bottom())
            continue;
        int hits = 0;
        int seen = 0;
        for (int x = viewport.left() + 3; x < viewport.right() - 3; x += 3) {
            ++seen;
            // Both edges must show the colour at the same x, so a single line between two rows
            // does not pass for a frame. The threshold is stricter than for a fill: of 100
            // samples, at least 81 must match.
            hits += image.pixel(x, top + 1) == frame && image.pixel(x, top + table->rowHeight(r) - 3) == frame;
        }
        if (seen != 0 && hits * 10 > seen * 8)
            rows.push_back(r);
    }
    return rows;
}

// The row the keys stand on is framed, and only a pick is filled: Tab into a pick table with its filter
// at 전체 frames its first row, the arrows move the frame and change no filter, Enter and Space pick the
// framed row (filled, its filter set), and a pick stays filled while the frame moves on. So in each of
// the level, job and server tables.
TEST_F(StatsView, TheRowTheKeysStandOnIsFramedAndOnlyAPickIsFilled)
{
    auto view = make();
    view->model.add(row("a", "스카니아", 260, "히어로"));
    view->model.add(row("b", "베라", 261, "아크메이지(불,독)"));
    view->model.add(row("c", "유니온", 262, "아크메이지(불,독)"));
    // hasFocus is true only in the active window, and the current row is framed only while the
    // table has the keyboard, so the view is shown and activated before any focus is set.
    view->show();
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    view->refresh();
    const auto key = [](QTableWidget* table, int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(table, &event);
    };
    struct Case
    {
        const char* what;
        int tab;
        QTableWidget* table;
        QComboBox* filter;
        int pick_key;
    };
    // The job table is tried with Space and the other two with Enter, so both pick keys are
    // covered at pixel level.
    const Case cases[] = {
        {"레벨", 0, view->level_table, view->level, Qt::Key_Return},
        {"직업", 0, view->job_table, view->job, Qt::Key_Space},
        {"서버별 분포", 3, view->world_table, view->world, Qt::Key_Return},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the focus off the table of the previous case, so that the setFocus below is a real
        // focus change, then clears the filters. Reset keeps the tab, which is why the tab is
        // chosen afterwards.
        view->reset_button->setFocus(Qt::TabFocusReason);
        view->reset_button->click();
        view->tabs->setCurrentIndex(c.tab);
        const QString all = c.filter->itemText(0);
        ASSERT_EQ(c.filter->currentText(), all);
        c.table->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.table->hasFocus());
        EXPECT_EQ(painted_picks(c.table), std::vector<int>{});
        EXPECT_EQ(painted_frames(c.table), std::vector<int>{0});

        key(c.table, Qt::Key_Down);
        EXPECT_EQ(painted_picks(c.table), std::vector<int>{});
        EXPECT_EQ(painted_frames(c.table), std::vector<int>{1});
        EXPECT_EQ(c.filter->currentText(), all);

        // The text is kept, not the row number: the pick refills the tables and the same entry may
        // end up in another row. The current row is read again below for that reason.
        const QString second = c.table->item(1, 0)->text();
        key(c.table, c.pick_key);
        // A pick can switch to another tab, and a table that is not visible can neither take the
        // focus nor show its rows.
        view->tabs->setCurrentIndex(c.tab);
        EXPECT_EQ(c.filter->currentText(), second);
        c.table->setFocus(Qt::TabFocusReason);
        const int picked = c.table->currentRow();
        EXPECT_EQ(c.table->item(picked, 0)->text(), second);
        EXPECT_EQ(painted_picks(c.table), std::vector<int>{picked});
        // While the keys stand on the picked row, the fill alone marks it; the frame returns as
        // soon as the current row is a different one.
        EXPECT_EQ(painted_frames(c.table), std::vector<int>{});

        // Goes down from the first row and up from any other, so the key always has a row to move
        // to. Row 0 leads to 1, and row 2, for example, to 1.
        key(c.table, picked == 0 ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(painted_picks(c.table), std::vector<int>{picked});
        EXPECT_EQ(painted_frames(c.table), std::vector<int>{picked == 0 ? 1 : picked - 1});
        EXPECT_EQ(c.filter->currentText(), second);
    }
}

// Tab into a table of the view, on a page lower than the view, keeps the table in sight: whole where the
// page has the room for it, its current row in sight inside it, wherever the table had scrolled its rows.
TEST_F(StatsView, TabIntoATableKeepsItInSightOnAPageThatScrolls)
{
    QScrollArea page;
    page.setWidgetResizable(true);
    auto owned = make();
    esu::EquipmentStatsWidget* view = owned.get();
    // The scroll area takes ownership of the view here, so the unique_ptr must let go of it or the
    // view would be deleted twice. The raw pointer stays valid as long as the page lives.
    page.setWidget(owned.release());
    view->model.add(row("a", "스카니아", 260, "히어로"));
    view->model.add(row("b", "베라", 261, "아크메이지(불,독)"));
    page.resize(1100, 300);
    page.show();
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    view->refresh();
    QCoreApplication::processEvents();
    // Room for the job table and a little more, not for the view above it too.
    page.resize(1100, view->job_table->height() + 40 + 2 * page.frameWidth());
    QCoreApplication::processEvents();
    ASSERT_GT(view->job_table->mapTo(view, QPoint(0, 0)).y(), 80);
    // Every job of the catalog is listed: the table scrolls, and stands at its end with its current row,
    // the first, out of its sight; the page stands at its end too.
    QScrollBar* rows = view->job_table->verticalScrollBar();
    ASSERT_GT(rows->maximum(), 0);
    rows->setValue(rows->maximum());
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    ASSERT_EQ(view->job_table->currentRow(), 0);

    view->level_table->setFocus(Qt::TabFocusReason);
    // A real Tab key and not setFocus on the job table, so the step from one table to the next is
    // tested as well: Tab has to leave the level table instead of moving between its cells.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(view->level_table, &tab);
    ASSERT_TRUE(view->job_table->hasFocus());
    QCoreApplication::processEvents();

    const QRect shown = page.viewport()->rect();
    const QRect table(view->job_table->mapTo(page.viewport(), QPoint(0, 0)), view->job_table->size());
    EXPECT_TRUE(shown.contains(table)) << "table at " << table.y() << "+" << table.height() << " in a page of "
                                       << shown.height();
    const QRect current = view->job_table->visualRect(view->job_table->currentIndex());
    // visualRect is given in the coordinates of the table's viewport, so it is compared with that
    // viewport and not with the page, which the check before covers.
    EXPECT_TRUE(view->job_table->viewport()->rect().contains(current))
        << "current row at " << current.y() << " in rows of " << view->job_table->viewport()->height();
}

// A pick table lights the row its filter names and nothing once the filter reads all, whatever it lit
// before: after 선택 초기화, and after a server pick that refills the others in another order.
TEST_F(StatsView, PickTablesLightOnlyWhatTheFiltersSay)
{
    auto view = make();
    view->model.add(row("a", "스카니아", 260, "히어로"));
    view->model.add(row("b", "베라", 261, "아크메이지(불,독)"));
    view->model.add(row("c", "베라", 262, "아크메이지(불,독)"));
    view->show();
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    view->refresh();
    // Gives the row of a key at the time of the call. A key that is not found yields the number of
    // keys, one past the last row, so the key must be listed.
    const auto position = [](const auto& keys, const auto& key) {
        return int(std::find(keys.begin(), keys.end(), key) - keys.begin());
    };
    const auto enter = [](QTableWidget* table, int r, int c) {
        table->setCurrentCell(r, c);
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(table, &event);
    };
    using Level = kelvarn::core::equipment_statistics::LevelKey;

    view->tabs->setCurrentIndex(0);
    enter(view->level_table, position(view->level_keys, Level{262}), 0);
    view->tabs->setCurrentIndex(0);
    enter(view->job_table, position(view->job_keys, "아크메이지(불,독)"), 0);
    // The job pick has just switched to the member tab. Both tables have to be on the visible tab
    // before their pixels are read.
    view->tabs->setCurrentIndex(0);
    EXPECT_EQ(painted_picks(view->level_table), std::vector<int>{position(view->level_keys, Level{262})});
    EXPECT_EQ(painted_picks(view->job_table), std::vector<int>{position(view->job_keys, "아크메이지(불,독)")});

    view->reset_button->click();
    ASSERT_EQ(view->level->currentText(), "전체 레벨");
    ASSERT_EQ(view->job->currentText(), "전체 직업");
    EXPECT_EQ(painted_picks(view->level_table), std::vector<int>{});
    EXPECT_EQ(painted_picks(view->job_table), std::vector<int>{});
    view->tabs->setCurrentIndex(1);
    EXPECT_EQ(painted_picks(view->cross), std::vector<int>{});

    // Tab into the table lands on its first row, not on the one picked before.
    view->tabs->setCurrentIndex(0);
    // The current row must go back to the first along with the fill; if it stayed at the row of
    // level 262, the arrows and Enter would start from a pick that no longer exists.
    view->level_table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->level_table->hasFocus());
    EXPECT_EQ(view->level_table->currentRow(), 0);
    EXPECT_EQ(painted_picks(view->level_table), std::vector<int>{});
    EXPECT_EQ(painted_frames(view->level_table), std::vector<int>{0});
    view->reset_button->setFocus(Qt::TabFocusReason);

    // A job picked, then a server: the job table refilled lights the job's row, the level table none.
    enter(view->job_table, position(view->job_keys, "히어로"), 0);
    view->tabs->setCurrentIndex(3);
    enter(view->world_table, position(view->world_keys, "스카니아"), 0);
    ASSERT_EQ(view->tabs->currentIndex(), 0);
    // Neither the job pick nor the server pick touches the level filter, so it still reads all and
    // no level row may be filled, whatever row is current.
    EXPECT_EQ(painted_picks(view->level_table), std::vector<int>{});
    EXPECT_EQ(painted_picks(view->job_table), std::vector<int>{position(view->job_keys, "히어로")});
}

// A row that fails to open tells the player in a themed notice; nothing leaves the event loop.
TEST_F(StatsView, AMemberThatFailsToOpenIsReportedInANotice)
{
    auto view = make();
    view->add_result(std::make_shared<const Json>(row("a", "스카니아", 260, "히어로")));
    view->tabs->setCurrentIndex(2);
    // The slot runs inside the view's emit, so the exception travels back into the view's own
    // code. It has to be caught there, because Qt does not support exceptions that pass through
    // its event handling.
    QObject::connect(view.get(), &esu::EquipmentStatsWidget::characterRequested,
                     [](std::shared_ptr<const Json>) { throw kelvarn::DataError("상세 정보를 읽지 못했습니다."); });
    // Set up before the key is sent, so that the notice lands in its records, where the level and
    // the two-line text can be read.
    kelvarn::ui::dialog_theme::ScriptedDialogs dialogs;
    view->members->setCurrentCell(0, 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->members, &enter);
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].level, QStringLiteral("warning"));
    EXPECT_EQ(dialogs.records()[0].text,
              QStringLiteral("선택한 결과를 열지 못했습니다.\n원인: 상세 정보를 읽지 못했습니다."));
}

// Two items of one character make a single member row with an item count of 2, and opening it
// emits the row stored first. The test compares pointers, so a copy with equal content would not
// pass.
TEST_F(StatsView, DoubleClickEmitsTheFirstStoredRow)
{
    auto view = make();
    auto first = std::make_shared<const Json>(row("a", "스카니아", 260, "히어로"));
    view->add_result(first);
    view->add_result(row("a", "스카니아", 265, "히어로"));
    view->tabs->setCurrentIndex(2);
    std::vector<std::shared_ptr<const Json>> emitted;
    QObject::connect(view.get(), &esu::EquipmentStatsWidget::characterRequested,
                     [&emitted](std::shared_ptr<const Json> r) { emitted.push_back(std::move(r)); });
    view->open_character(0, 3);
    // Only one member is listed, so row 5 does not exist and the call must emit nothing.
    view->open_character(5, 0);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].get(), first.get());
    EXPECT_EQ(cell(view->members, 0, 4), "2");
    // Enter on the selected member opens it as the double-click does.
    view->members->setCurrentCell(0, 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->members, &enter);
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[1].get(), first.get());
    // Brings the list back to one entry, so that the next emission can again be told by a size of
    // 2.
    emitted.pop_back();

    // The owner's rebuild empties the model before the next pass; the shown row stays usable.
    view->model.clear();
    view->open_character(0, 0);
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[1].get(), first.get());
}

// Both selections lose their entries at once: the new scope names another server, and level 250
// lies outside its range of 260 to 300. Each filter falls back to its entry for all, and the whole
// correction happens within one pass.
TEST_F(StatsView, SelectionsThatANewSearchDropsFallBack)
{
    auto view = make();
    view->model.add(row("a", "베라", 250, "히어로"));
    view->refresh();
    esu::EquipmentStatsWidget::choose(view->world, QStringLiteral("베라"));
    esu::EquipmentStatsWidget::choose(view->level, esu::level_data({250}));
    ASSERT_EQ(view->world->currentText(), "베라");

    view->model.clear();
    Json cfg = scope_cfg();
    cfg["world_name"] = "루나";
    view->set_scope(cfg);
    passes = 0;
    view->tabs->setCurrentIndex(3);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(view->world->currentText(), "전체 서버");
    EXPECT_EQ(view->level->currentText(), "전체 레벨");
    // The searched server is listed even with no results, taken from the scope alone. Its share is
    // 0 of 0, which reads 0.0%.
    EXPECT_EQ(column(view->world_table, 0), (std::vector<QString>{"루나"}));
    EXPECT_EQ(column(view->world_table, 2), (std::vector<QString>{"0.0%"}));
}

TEST_F(StatsView, OddRowsNeverBreakTheView)
{
    auto view = make();
    view->show();
    // The first five inputs lack a name, a world or both, or are no objects at all, and are
    // counted as unidentified. The sixth has both, so its fractional level and null job do not
    // keep it from being counted as a character. That gives 6 items, 5 of them excluded, and 1
    // character.
    for (const char* text : {R"({"닉네임":"a"})", R"({"월드":"베라"})", "[]", "null", "12",
                             R"({"닉네임":"b","월드":"베라","레벨":"2.5","직업":null})"})
        view->add_result(Json::parse(text));
    EXPECT_EQ(view->model.unidentified, 5);
    EXPECT_TRUE(view->timer->isActive());
    // Visits each tab in turn, so the odd rows also pass through the code that fills its tables.
    for (int tab = 0; tab < 4; ++tab)
        view->tabs->setCurrentIndex(tab);
    EXPECT_EQ(view->summary->text(), "전체 일치 1명 / 장비 6건  ·  선택 조건 1명 · 식별정보 누락 5건 제외");
}

TEST_F(StatsView, LongUnbrokenItemNamesNeverWidenTheTab)
{
    // The finder accepts any name; one without a single break opportunity once made the scope line as
    // wide as the name and pushed the filter row and the export buttons off the window.
    const struct
    {
        const char* name;
        QString item;
    } cases[] = {{"hangul", QString(10000, QChar(0xAC00))}, {"latin", QString(10000, QLatin1Char('a'))}};
    const QRect window_area(0, 0, 1060, 670);
    // The view in a window of the search page's size, its scope naming `item`.
    const auto shown = [&window_area](QWidget& window, const QString& item) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new esu::EquipmentStatsWidget(jc::JOB_GROUPS());
        layout->addWidget(view);
        Json cfg = scope_cfg();
        cfg["item_name"] = kelvarn::py::u8(item);
        view->set_scope(cfg);
        window.resize(window_area.size());
        window.show();
        QApplication::processEvents();
        return view;
    };
    QWidget reference_window;
    // The height of the level table under an ordinary short item name, used below to measure how
    // much room a long name takes from it.
    const int table_height = shown(reference_window, QStringLiteral("제네시스 브레스"))->level_table->height();
    for (const auto& c : cases) {
        QWidget window;
        esu::EquipmentStatsWidget* view = shown(window, c.item);

        EXPECT_LE(view->sizeHint().width(), window_area.width()) << c.name;
        EXPECT_LE(view->minimumSizeHint().width(), window_area.width()) << c.name;
        // A layout does not let its window be smaller than the content's minimum, so a scope line
        // that demanded more width would show up here as a larger window.
        EXPECT_EQ(window.size(), window_area.size()) << c.name;
        for (const QPushButton* button : {view->csv_button, view->png_button, view->pdf_button}) {
            const QRect placed(button->mapTo(&window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(window_area.contains(placed)) << c.name << " " << button->text().toStdString();
        }

        // The scope line stops after three lines, so the tables keep their room.
        const auto* scope_line = qobject_cast<const kelvarn::shared::bounded_label::BoundedLabel*>(view->context);
        ASSERT_NE(scope_line, nullptr);
        // Growing from one line to the limit of three costs at most two line heights, and the
        // table may lose no more than that.
        EXPECT_GE(view->level_table->height(), table_height - 2 * scope_line->line_height()) << c.name;

        ASSERT_TRUE(view->context->text().contains(c.item)) << c.name;
        // The tooltip text is global to the application, so an older tip is dropped before this
        // one is requested, and this one is hidden again at the end before the next case.
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), view->context->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(view->context, &help);
        QString tip = QToolTip::text();
        // The tip breaks the long text into lines. With the breaks taken out it must equal the
        // full context text, so nothing cut from the scope line is lost to the reader.
        tip.remove(QLatin1Char('\n'));
        EXPECT_EQ(tip, view->context->text()) << c.name;
        QToolTip::hideText();
    }
}

} // namespace
