/*
 * Feeds result rows, progress reports and search endings straight into an EquipmentModule page,
 * without running a search, and reads back its labels, table, dialogs and CSV files. Rows enter
 * through on_result, which only queues them; a flush of the batcher, or the end of a search,
 * writes them to the table. A table row's position differs from its result's index once the table
 * is sorted, so the tests look rows up by index or expect the page to do so. Tests that raise
 * notices or pick a file put a ScriptedDialogs in place before the call and check what it
 * recorded. The fixture gives each test its own page and redirects the opening of character
 * dialogs into a list.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/town/town.h"
#include "support/file_size_limit.h"
#include "ui/scene_looks_support.h"
#include "ui/status_dot_support.h"

namespace {

namespace fs = std::filesystem;
namespace clock = kelvarn::clock;
namespace dt = kelvarn::ui::dialog_theme;
namespace rv = kelvarn::shared::result_view;
using kelvarn::Json;
using kelvarn::ui::equipment_module::EquipmentModule;

// The `_ocid` is built from the name, so two rows with the same name describe one character and
// merge, while different names stay apart. `star` is Json so that a test can pass a number, which
// the star column sorts by.
Json row_of(const std::string& name, const std::string& source = "현재 장비", const Json& star = 17)
{
    return Json{{"닉네임", name},
                {"월드", "스카니아"},
                {"레벨", 285},
                {"직업", "비숍"},
                {"장비명", "아케인셰이드 스태프"},
                {"스타포스", star},
                {"장비출처", source},
                {"잠재1", "INT +12%"},
                {"_ocid", "ocid-" + name}};
}

// Returns the whole file unchanged, or an empty string if it cannot be opened, so a missing file
// shows up as a failed comparison.
std::string read_bytes(const fs::path& path)
{
    // Binary mode keeps "\r\n" and the leading byte order mark as they are on every platform; text
    // mode may translate line endings.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new page. Tests drive its handlers directly and reach into its public widgets
// to check the outcome.
class EquipmentResults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = std::make_unique<EquipmentModule>();
        // The hook is a static member shared by all pages and the lambda captures this fixture, so
        // it must not outlive the test. It also checks that the page passes itself as the dialog's
        // parent.
        EquipmentModule::open_character_dialog = [this](QWidget* parent, const Json& row) {
            EXPECT_EQ(parent, page.get());
            opened.push_back(row);
        };
    }
    // Runs before the fixture is destroyed; without it the static hook would keep a dangling
    // `this` into the next test.
    void TearDown() override { EquipmentModule::open_character_dialog = nullptr; }

    // Pushes rows the way a search does, then flushes, so the table can be checked at once. A test
    // that needs a row still queued calls on_result itself.
    void feed(const std::vector<Json>& rows)
    {
        for (const Json& row : rows)
            page->on_result(row);
        // Until this call the rows may sit in the batcher and be absent from the table.
        page->result_batcher->flush_all();
    }

    // `count` rows of characters "캐릭터0", "캐릭터1", ...
    void feed_numbered(int count)
    {
        std::vector<Json> rows;
        // The names must differ, because rows of the same character would merge into one.
        for (int i = 0; i < count; ++i)
            rows.push_back(row_of("캐릭터" + std::to_string(i)));
        feed(rows);
    }

    // The table row that shows result `id`, or -1.
    int table_row(int id) const
    {
        // Compares the result index attached to each row instead of its position, so the answer
        // stays right after sorting. Ids follow the order of arrival, starting at 0.
        for (int r = 0; r < page->table->rowCount(); ++r)
            if (rv::result_index(*page->table, r) == id)
                return r;
        return -1;
    }

    // Declared before `page`, so it is built first and destroyed last: the page lives entirely
    // inside this environment.
    kelvarn::testing::home_env::Fixture env;
    std::unique_ptr<EquipmentModule> page;
    // Rows handed to the dialog hook, in call order; a test counts them to prove that exactly one
    // dialog was asked for.
    std::vector<Json> opened;
};

// Checks how one report is turned into several texts and a bar value, including totals that are
// zero or smaller than the current count.
TEST_F(EquipmentResults, ProgressReportsGiveStageTextsPercentAndBar)
{
    const struct
    {
        const char* stage;
        std::int64_t cur, total;
        const char* status;
        const char* progress;
        const char* percent;
        // The bar counts thousandths and is cut, not rounded: 1234/5000 is 0.2468, so the bar
        // holds 246 while the text rounds to 24.7%. For 6/5 the text says 120.0% but the bar stops
        // at 1000, since a QProgressBar ignores values beyond its range. A total of 0 gives 0
        // instead of a division.
        int bar;
    } cases[] = {
        {"scan", 1234, 5000, "장비 검사 · 1,234/5,000", "24.7%", "24.7%", 246},
        {"rank", 6, 5, "랭킹 후보 수집 · 6/5 페이지", "6/5p", "120.0%", 1000},
        {"rank", 3, 0, "랭킹 후보 수집 · 3/0 페이지", "3/0p", "0.0%", 0},
        {"scan", 1, 3, "장비 검사 · 1/3", "33.3%", "33.3%", 333},
    };
    // The cases share one page, so each report must fully replace the one before; the bar even
    // goes back from 1000 to 0.
    for (const auto& c : cases) {
        page->on_progress(c.stage, c.cur, c.total);
        EXPECT_EQ(page->status_label->text(), c.status);
        EXPECT_EQ(page->metric_progress->value->text(), c.progress) << c.status;
        EXPECT_EQ(page->live_percent->text(), c.percent) << c.status;
        EXPECT_EQ(page->live_progress->value(), c.bar) << c.status;
    }
    // One scan report also updates the live panel, the log metrics, the candidate count and the
    // two remembered numbers.
    page->on_progress("scan", 1234, 5678);
    EXPECT_EQ(page->live_state->text(), "장비 정보 조회 중");
    EXPECT_EQ(page->live_sub->text(), "1,234 / 5,678 캐릭터 처리");
    EXPECT_EQ(page->log_metric_scan->value->text(), "1,234 / 5,678");
    EXPECT_EQ(page->metric_candidates->value->text(), "5,678");
    EXPECT_EQ(page->log_metric_stage->value->text(), "장비 조회");
    EXPECT_EQ(page->last_candidate_total, 5678);
    EXPECT_EQ(page->last_scan_current, 1234);
    // A ranking report counts pages, not characters, so it must leave the scan position alone.
    page->on_progress("rank", 12, 40);
    EXPECT_EQ(page->live_state->text(), "랭킹 후보 수집 중");
    EXPECT_EQ(page->live_sub->text(), "12/40 페이지 처리");
    EXPECT_EQ(page->log_metric_stage->value->text(), "후보 수집");
    EXPECT_EQ(page->last_scan_current, 1234); // only scan reports move it
}

// The status line prints the count bare (12345) while the live panel and the badge group it
// (12,345); both forms are intended here.
TEST_F(EquipmentResults, FinishedSearchSummarisesWithoutSeparatorOnTheStatusLineAndShowsTheResults)
{
    // More than a thousand rows are needed for the separator to matter, and each name is distinct
    // so that none merge. Nothing flushes them: on_done has to.
    for (int i = 0; i < 12345; ++i)
        page->on_result(Json{{"닉네임", "c" + std::to_string(i)}, {"월드", "베라"}});
    // The ending carries the final totals; its candidate count reaches the metric although no
    // progress report ever set one.
    page->on_done(Json{{"429", 7}, {"candidates", 20000}});
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 결과 12345건");
    EXPECT_EQ(page->action_state->text(), "검색 완료 · 결과 12345건");
    EXPECT_EQ(page->live_sub->text(), "매칭 결과 12,345건 · 429 7회");
    EXPECT_EQ(page->live_state->text(), "검색 완료");
    EXPECT_EQ(page->metric_429->value->text(), "7");
    EXPECT_EQ(page->metric_candidates->value->text(), "20,000");
    EXPECT_EQ(page->metric_progress->value->text(), "100%");
    EXPECT_EQ(page->live_progress->value(), 1000);
    EXPECT_EQ(page->live_percent->text(), "100.0%");
    EXPECT_EQ(page->log_metric_stage->value->text(), "완료");
    EXPECT_EQ(page->table->rowCount(), 12345); // queued rows written out first
    EXPECT_EQ(page->count_badge->text(), "12,345명");
    // Index 2 is the results page: a finished search brings it to the front.
    EXPECT_EQ(page->page_index(), 2);
    // Only the fixed beginning is compared, because the time of the update follows it.
    EXPECT_TRUE(page->footer_meta->text().startsWith("데이터 출처: NEXON Open API   |   마지막 갱신: "));
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
}

// An incomplete ending reports how many candidates were left unchecked next to the results already
// found, and a limited one adds a suffix to the normal finished text.
TEST_F(EquipmentResults, IncompleteAndScopeLimitedEndingsSayWhatIsMissing)
{
    feed({row_of("하나"), row_of("둘")});
    page->on_done(Json{{"incomplete", true}, {"unresolved", 1234}});
    EXPECT_EQ(page->status_label->text(), "조회 미완료 · 미확인 1,234명 · 확인된 결과 2건 · 실패 대상 재조회 가능");
    EXPECT_EQ(page->live_state->text(), "조회 미완료");
    EXPECT_EQ(page->log_metric_stage->value->text(), "미완료");

    // A second ending on the same page: the two rows are still counted, and nothing of the
    // incomplete text remains.
    page->on_done(Json{{"scope_limited", true}});
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 결과 2건 · 수집 범위 제한 (랭킹 페이지 한도)");
}

// A stop leaves the user where they are: the logs page (index 3) stays open and the bar keeps its
// last value, 10/40 or 250 of 1000, instead of jumping to 100%.
TEST_F(EquipmentResults, StoppedSearchKeepsThePageAndTheBar)
{
    page->show_page("logs");
    page->on_progress("scan", 10, 40);
    // Put there by hand so that the "0" checked below proves on_done rewrites the metric when the
    // ending has no "429" key.
    page->metric_429->value->setText("9");
    // The fake clock has to be installed before the start time is read from it.
    clock::ScopedSource seam(std::make_shared<clock::FakeSource>());
    page->search_started_at = clock::monotonic();
    page->on_done(Json{{"stopped", true}});
    EXPECT_EQ(page->status_label->text(), "검색이 중지되었습니다.");
    EXPECT_EQ(page->metric_429->value->text(), "0");
    EXPECT_EQ(page->live_state->text(), "검색 중지됨");
    EXPECT_EQ(page->log_metric_stage->value->text(), "중지");
    EXPECT_EQ(page->live_progress->value(), 250);
    EXPECT_EQ(page->metric_progress->value->text(), "25.0%");
    EXPECT_EQ(page->page_index(), 3);
    // The cleared start time is what stops the elapsed counter.
    EXPECT_FALSE(page->search_started_at.has_value());
}

TEST_F(EquipmentResults, TheStatusDotShowsAFailureAsTheStatusLineDoes)
{
    using namespace kelvarn::testing;
    // on_failed raises an error notice; with this in place it is recorded instead of shown.
    dt::ScriptedDialogs dialogs;
    page->resize(1060, 670);
    page->show();
    // The helper gets one action that fails and one that sets an ordinary status, so it can
    // compare the dot before and after.
    expect_status_dot_follows_failure(
        page.get(), page->status_label, [&] { page->on_failed("연결이 끊어졌습니다."); },
        [&] { page->status(QStringLiteral("후보 수집 중")); }, page->footer, QStringLiteral("equipment_footer_failed"));
}

// An ending with candidates left unchecked is told apart from a finished one by its dot, in either scene.
TEST_F(EquipmentResults, TheStatusDotShowsAnUnfinishedEnding)
{
    using namespace kelvarn::testing;
    page->resize(1060, 670);
    page->show();
    // The ending and the call are passed separately, which lets the helper run on_done with other
    // endings on the same page and compare the dots.
    expect_status_dot_tells_unfinished_ending(page.get(), page->status_label,
                                              Json{{"incomplete", true}, {"unresolved", 3}},
                                              [&](const Json& ending) { page->on_done(ending); });
}

// A search the player stopped left candidates unchecked: its dot is not the plain one either.
TEST_F(EquipmentResults, TheStatusDotShowsAStoppedEndingUnfinished)
{
    using namespace kelvarn::testing;
    page->resize(1060, 670);
    page->show();
    expect_status_dot_tells_stopped_ending(
        page.get(), page->status_label, QStringLiteral("검색이 중지되었습니다."),
        [&] {
            // `unresolved` is 0 on purpose: the dot must follow from the stop itself, not from a
            // count of unchecked candidates.
            page->on_done(Json{{"stopped", true}, {"resumable", true}, {"unresolved", 0}});
        },
        [&] { page->on_done(Json::object()); });
}

// A failure writes out rows that were still queued before it reports, so nothing found so far is
// lost.
TEST_F(EquipmentResults, FailureShowsAnErrorNoticeAndKeepsTheRows)
{
    feed({row_of("하나")});
    page->on_result(row_of("둘")); // still queued
    dt::ScriptedDialogs dialogs;
    page->on_failed("연결이 끊어졌습니다.");
    // An ASSERT, since the next lines index into the list and would read past its end if no notice
    // came.
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title, "검색 오류");
    EXPECT_EQ(dialogs.records()[0].text, "연결이 끊어졌습니다.");
    EXPECT_EQ(dialogs.records()[0].level, "error");
    EXPECT_EQ(page->results.size(), 2u);
    EXPECT_EQ(page->table->rowCount(), 2);
    EXPECT_EQ(page->status_label->text(), "오류가 발생했습니다.");
    EXPECT_EQ(page->action_state->text(), "오류가 발생했습니다. 진행 로그를 확인하세요.");
    EXPECT_EQ(page->live_state->text(), "오류");
    EXPECT_EQ(page->live_sub->text(), "연결이 끊어졌습니다.");
    EXPECT_TRUE(page->log_box->toPlainText().endsWith("오류 · 연결이 끊어졌습니다."));
}

// Elapsed time is cut to whole seconds, and hours run on past 99 instead of starting over.
TEST_F(EquipmentResults, ElapsedTimeCountsWholeSecondsWithoutWrappingHours)
{
    auto fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource seam(fake);
    // With no start time set, the counter shows zero.
    page->_refresh_elapsed();
    EXPECT_EQ(page->log_metric_elapsed->value->text(), "00:00:00");
    page->search_started_at = clock::monotonic();
    const struct
    {
        // Each value is added to the clock, so the later ones subtract what has already passed:
        // the totals are 59.9 s, 3725 s (1 h 2 min 5 s) and 360000 s (100 h).
        double advance;
        const char* shown;
    } steps[] = {{59.9, "00:00:59"}, {3725 - 59.9, "01:02:05"}, {360000 - 3725, "100:00:00"}};
    for (const auto& step : steps) {
        fake->advance(step.advance);
        page->_refresh_elapsed();
        EXPECT_EQ(page->log_metric_elapsed->value->text(), step.shown);
    }
    page->on_done(Json::object());
    fake->advance(10);
    page->_refresh_elapsed();
    EXPECT_EQ(page->log_metric_elapsed->value->text(), "100:00:00"); // frozen after the end
}

// A character found twice keeps one row. Worn equipment ("현재 장비") outranks a preset: a preset
// arriving later is dropped, while worn equipment replaces an earlier preset.
TEST_F(EquipmentResults, MergingKeepsOneRowPerCharacterAndOnlyABetterSourceReplacesIt)
{
    feed({row_of("하나", "현재 장비")});
    Json worse = row_of("하나", "프리셋 2");
    worse["장비명"] = "다른 장비";
    feed({worse});
    EXPECT_EQ(page->table->rowCount(), 1);
    EXPECT_EQ(page->table->item(0, 3)->text(), "아케인셰이드 스태프");
    EXPECT_EQ(page->count_badge->text(), "1명");

    feed({row_of("둘", "프리셋 1")});
    Json better = row_of("둘", "현재 장비");
    better["장비명"] = "제네시스 스태프";
    feed({better});
    EXPECT_EQ(page->results.size(), 2u);
    EXPECT_EQ(page->table->rowCount(), 2);
    // Looked up by index 1: the better row takes over the place of the one it replaces, so the
    // result keeps its index.
    EXPECT_EQ(page->table->item(table_row(1), 3)->text(), "제네시스 스태프");
    EXPECT_EQ(page->count_badge->text(), "2명");
    EXPECT_EQ(page->metric_results->value->text(), "2");
    EXPECT_EQ(page->log_metric_match->value->text(), "2");
    // The statistics must see merged characters too, not every row that arrived.
    EXPECT_EQ(page->statistics->model.characters.size(), 2u);
}

// Empty parts are left out together with their separators. An upgrade count of 0 is still a value
// and prints "업글 0회", whereas a blank text or a scroll value of 0 prints nothing, and a missing
// key counts as empty.
TEST_F(EquipmentResults, CellsJoinEnhancementAndPotentialTexts)
{
    const struct
    {
        Json row;
        const char* work;
        const char* potential;
    } cases[] = {
        {Json{{"업그레이드횟수", 0}, {"가위횟수", ""}, {"주문서작", ""}}, "업글 0회", ""},
        {Json{{"업그레이드횟수", 7}, {"가위횟수", 255}, {"주문서작", "STR +20"}}, "업글 7회 · 가위 255 · STR +20", ""},
        {Json{{"업그레이드횟수", "  "}, {"주문서작", 0}, {"잠재1", "A"}, {"잠재2", ""}, {"잠재3", "B"}}, "", "A / B"},
    };
    for (const auto& c : cases) {
        const std::vector<Json> cells = EquipmentModule::_result_values(c.row);
        ASSERT_EQ(cells.size(), 8u);
        // None of these rows has a name, and the name cell is then an empty text rather than a
        // placeholder.
        EXPECT_EQ(cells[0], "");
        EXPECT_EQ(cells[5], c.work);
        EXPECT_EQ(cells[6], c.potential);
    }
}

// A row without a source is treated as worn equipment, and the name of the missing key must not
// leak into the tooltip.
TEST_F(EquipmentResults, ItemTooltipTellsWhereTheItemWasMatched)
{
    Json without = row_of("하나");
    without.erase("장비출처");
    feed({without, row_of("둘", "프리셋 3")});
    const QString first = page->table->item(table_row(0), 3)->toolTip();
    EXPECT_EQ(first, "아케인셰이드 스태프\n일치 위치: 현재 장비");
    EXPECT_FALSE(first.contains("장비출처"));
    EXPECT_EQ(page->table->item(table_row(1), 3)->toolTip(), "아케인셰이드 스태프\n일치 위치: 프리셋 3");
    EXPECT_EQ(page->table->item(table_row(1), 0)->toolTip(), "둘");
}

// As text the order would be 10, 22, 9; sorting by number gives 9, 10, 22.
TEST_F(EquipmentResults, StarForceColumnSortsByNumber)
{
    feed({row_of("가", "현재 장비", 10), row_of("나", "현재 장비", 9), row_of("다", "현재 장비", 22)});
    page->table->sortItems(4, Qt::AscendingOrder);
    EXPECT_EQ(page->table->item(0, 4)->text(), "9");
    EXPECT_EQ(page->table->item(1, 4)->text(), "10");
    EXPECT_EQ(page->table->item(2, 4)->text(), "22");
}

// Sections are never dropped for lack of values: each keeps its heading with "-" below, and star
// force falls back to 0. Only a row with no keys at all gives an empty text.
TEST_F(EquipmentResults, DetailTextOfARowWithOnlyEmptyValuesHasEveryLine)
{
    Json row = Json::object();
    for (const char* key : {"닉네임", "월드", "레벨", "직업", "길드", "장비명", "부위", "스타포스", "장비출처",
                            "업그레이드횟수", "주문서작", "추가옵션", "잠재등급", "잠재1", "에디등급", "소울명"})
        row[key] = "";
    const QStringList lines = EquipmentModule::_detail_for_row(row).split('\n');
    const QStringList expected = {"[캐릭터]", "  ·  ",   "Lv.  ",
                                  "길드: -",  "",        "[장비]",
                                  "",         "부위: -", "스타포스: 0",
                                  "출처: -",  "",        "[작 · 강화]",
                                  "-",        "",        "[추가옵션]",
                                  "-",        "",        "[잠재능력 · -]",
                                  "-",        "",        "[에디셔널 잠재능력 · -]",
                                  "-",        "",        "[소울]",
                                  "-"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.size(), 25);
    EXPECT_TRUE(EquipmentModule::_detail_for_row(Json::object()).isEmpty());

    // Blank values are not all treated alike: the blank scissors count and soul option lose their
    // lines, while a blank scroll text keeps its line and is printed as it is. A filled second
    // potential shows even though the first is empty.
    Json filled = row;
    filled["업그레이드횟수"] = "0";
    filled["가위횟수"] = "   ";
    filled["주문서작"] = " ";
    filled["잠재2"] = "DEX +9%";
    filled["소울옵션"] = "  ";
    filled["소울명"] = "위대한 소울";
    const QString text = EquipmentModule::_detail_for_row(filled);
    EXPECT_TRUE(text.contains("[작 · 강화]\n업그레이드 횟수: 0\n주문서 증가치:  \n\n"));
    EXPECT_TRUE(text.contains("[잠재능력 · -]\nDEX +9%\n"));
    EXPECT_TRUE(text.endsWith("[소울]\n소울: 위대한 소울"));
}

// Enter on the selected row opens the row's own result as a double-click does; Tab leaves the table.
TEST_F(EquipmentResults, EnterOnTheSelectedRowOpensThatRowsOwnResult)
{
    // Sorted by descending stars, "나" (20) is on top and "가" (5) in row 1, although "가" is result
    // 0. Using the row number as an index would open "나".
    feed({row_of("가", "현재 장비", 5), row_of("나", "현재 장비", 20)});
    page->table->sortItems(4, Qt::DescendingOrder);
    page->table->setCurrentCell(1, 3);
    // Qt::Key_Enter is the keypad's key, distinct from Key_Return.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(page->table, &enter);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["닉네임"], "가");
    EXPECT_FALSE(page->table->tabKeyNavigation());
}

// The filter hides rows without removing them, so row numbers still count the hidden ones. "다" is
// visible row 1 but result 2, which tells the row, the visible position and the index apart.
TEST_F(EquipmentResults, DoubleClickOnASortedFilteredTableOpensThatRowsOwnResult)
{
    feed({row_of("가", "현재 장비", 5), row_of("나", "현재 장비", 20), row_of("다", "현재 장비", 12)});
    page->table->sortItems(4, Qt::DescendingOrder);
    page->result_view->query->setText("다");
    page->result_view->apply_filter();
    int visible = -1;
    for (int r = 0; r < page->table->rowCount(); ++r)
        if (!page->table->isRowHidden(r))
            visible = r;
    ASSERT_EQ(visible, 1); // "나" (20) first, then "다" (12)
    emit page->table->doubleClicked(page->table->model()->index(visible, 6));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["닉네임"], "다");

    // Row 0 is hidden by the filter but can still be made current, and the detail pane follows it.
    page->table->setCurrentCell(0, 2);
    EXPECT_TRUE(page->detail_text->toPlainText().startsWith("[캐릭터]\n나  ·  스카니아"));
    // A request from the statistics view carries the row itself and goes through the same hook.
    emit page->statistics->characterRequested(page->results[0]);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1]["닉네임"], "가");
}

// Both the selection and the current item are cleared, since a QTableWidget tracks them separately
// and clearing one leaves the other.
TEST_F(EquipmentResults, OpenButtonWithoutASelectionAsksForOne)
{
    feed({row_of("하나")});
    dt::ScriptedDialogs dialogs;
    page->table->clearSelection();
    page->table->setCurrentItem(nullptr);
    QPushButton* open = nullptr;
    // The button is found by its caption, so renaming it there means changing it here too.
    for (auto* button : page->page("results")->findChildren<QPushButton*>())
        if (button->text() == "상세 창 열기")
            open = button;
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title, "상세 정보");
    EXPECT_EQ(dialogs.records()[0].text, "검색 결과를 먼저 선택하세요.");
    EXPECT_EQ(dialogs.records()[0].level, "info");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(page->detail_text->toPlainText().isEmpty());
}

TEST_F(EquipmentResults, RealCharacterDialogOpensForTheSelectedRowAndCloses)
{
    // Without a hook the page opens its real dialog.
    EquipmentModule::open_character_dialog = nullptr;
    feed({row_of("하나")});
    page->table->setCurrentCell(0, 0);
    QString shown;
    // Queued before the dialog opens, because the call below returns only once the dialog is
    // closed. The timer fires inside the dialog's own event loop, notes the row and closes it;
    // otherwise the test would hang.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<kelvarn::ui::equipment_detail::EquipmentDetailDialog*>(
                QApplication::activeModalWidget())) {
            shown = QString::fromStdString(dialog->row_ptr->value("닉네임", ""));
            dialog->reject();
        }
    });
    page->_open_selected_detail();
    EXPECT_EQ(shown, "하나");
}

// Clearing covers rows already in the table as well as one still queued, and also empties the
// filter text and the detail pane.
TEST_F(EquipmentResults, ClearingDropsQueuedRowsAndZeroesTheCounts)
{
    feed({row_of("하나")});
    page->on_result(row_of("둘"));
    page->table->setCurrentCell(0, 0);
    page->result_view->query->setText("하나");
    page->clear_results();
    // Flushing after the clear proves that the queued row was discarded and cannot reappear.
    page->result_batcher->flush_all();
    EXPECT_EQ(page->table->rowCount(), 0);
    EXPECT_TRUE(page->results.empty());
    EXPECT_TRUE(page->result_indexes.empty());
    EXPECT_EQ(page->count_badge->text(), "0명");
    EXPECT_EQ(page->metric_results->value->text(), "0");
    EXPECT_TRUE(page->detail_text->toPlainText().isEmpty());
    EXPECT_TRUE(page->result_view->query->text().isEmpty());
}

// The file lists all results in order of arrival, whatever the table's sorting or filter. Keys
// starting with an underscore, here `_ocid`, are left out.
TEST_F(EquipmentResults, CsvHoldsEveryResultInListOrderWithThePublicKeys)
{
    Json first = row_of("하나");
    first["장비이미지"] = "https://img/1.png";
    // Covers the quoting: a comma, double quotes and a line break inside values, a null, and a key
    // that the first row lacks.
    Json second = Json{{"닉네임", "쉼표, \"둘\""}, {"_ocid", "o2"}, {"메모", "줄\n바꿈"}, {"길드", nullptr}};
    feed({first, second});
    page->table->sortItems(0, Qt::DescendingOrder);
    page->result_view->query->setText("하나");
    page->result_view->apply_filter();

    const fs::path path = env.root / "out.csv";
    dt::ScriptedDialogs dialogs;
    dialogs.answer({true, std::nullopt, QString::fromStdString(path.string()), {}});
    page->export_csv();
    // Only the save dialog is recorded: success is told on the status line, without a notice.
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].kind, dt::DialogKind::SaveFile);
    EXPECT_EQ(dialogs.records()[0].title, "결과 CSV 저장");
    EXPECT_EQ(dialogs.records()[0].text, "equipment_results.csv");
    EXPECT_EQ(dialogs.records()[0].detail, "CSV (*.csv)");
    EXPECT_EQ(page->status_label->text(), "CSV 저장이 완료되었습니다.");
    // Columns are the union of the keys in the order first met, so "메모" and "길드" follow the first
    // row's keys, and gaps and null become empty fields. Inner quotes are doubled, and the line
    // break inside a quoted value stays "\n" while records end in "\r\n".
    EXPECT_EQ(read_bytes(path),
              "\xEF\xBB\xBF"
              "닉네임,월드,레벨,직업,장비명,스타포스,장비출처,잠재1,장비이미지,메모,길드\r\n"
              "하나,스카니아,285,비숍,아케인셰이드 스태프,17,현재 장비,INT +12%,https://img/1.png,,\r\n"
              "\"쉼표, \"\"둘\"\"\",,,,,,,,,\"줄\n바꿈\",\r\n");
}

// With nothing to save, the notice comes instead of the file dialog, not after it.
TEST_F(EquipmentResults, CsvWithoutResultsSaysSoAndAsksForNoFile)
{
    dt::ScriptedDialogs dialogs;
    page->export_csv();
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].kind, dt::DialogKind::Notice);
    EXPECT_EQ(dialogs.records()[0].title, "CSV 저장");
    EXPECT_EQ(dialogs.records()[0].text, "저장할 결과가 없습니다.");
    EXPECT_EQ(dialogs.records()[0].level, "info");
}

TEST_F(EquipmentResults, CsvWriteFailingPartwayKeepsTheOldFileWhole)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    // These rows take roughly 90 bytes each, so 50 of them go far beyond the 512-byte limit.
    feed_numbered(50);
    const fs::path path = env.root / "old.csv";
    // The temporary stream closes at the end of this statement, so the old bytes are on disk
    // before the export starts.
    std::ofstream(path, std::ios::binary) << "old,bytes\r\n";
    page->status("이전 상태");
    dt::ScriptedDialogs dialogs;
    dialogs.answer({true, std::nullopt, QString::fromStdString(path.string()), {}});

    // Files may not grow past 512 bytes: the write stops partway with an error.
    {
        // Scoped to the export alone, so the limit does not affect the checks that follow.
        const kelvarn::testing::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.applied());
        page->export_csv();
    }

    EXPECT_EQ(read_bytes(path), "old,bytes\r\n");
    ASSERT_EQ(dialogs.records().size(), 2u);
    EXPECT_EQ(dialogs.records()[1].title, "CSV 저장");
    EXPECT_EQ(dialogs.records()[1].level, "warning");
    const QString lead = QStringLiteral("저장하지 못했습니다.\n");
    EXPECT_TRUE(dialogs.records()[1].text.startsWith(lead));
    EXPECT_GT(dialogs.records()[1].text.size(), lead.size());
    // A failure leaves an unrelated status as it was; only the message of an earlier successful
    // save gets replaced, as the next test shows.
    EXPECT_EQ(page->status_label->text(), "이전 상태");
    // No partly written file named after the target may be left beside it.
    for (const auto& entry : fs::directory_iterator(env.root))
        EXPECT_EQ(entry.path().filename().string().find("old.csv."), std::string::npos) << entry.path();
}

// After a failed save the status line keeps no earlier save's success, and the notice names the cause.
TEST_F(EquipmentResults, FailedCsvReplacesAnEarlierSuccessAndNamesItsCause)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    feed_numbered(50);
    const fs::path path = env.root / "results.csv";
    dt::ScriptedDialogs dialogs;
    dialogs.answer({true, std::nullopt, QString::fromStdString(path.string()), {}});
    page->export_csv();
    ASSERT_EQ(page->status_label->text(), "CSV 저장이 완료되었습니다.");

    // Each save asks for a file again, so the second one needs its own answer.
    dialogs.answer({true, std::nullopt, QString::fromStdString(path.string()), {}});
    {
        const kelvarn::testing::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.applied());
        page->export_csv();
    }
    // Two save dialogs and then the warning, which is therefore record 2.
    ASSERT_EQ(dialogs.records().size(), 3u);
    EXPECT_EQ(dialogs.records()[2].text, QStringLiteral("저장하지 못했습니다.\n"
                                                        "파일 크기가 허용 한도를 넘었습니다."));
    // Here the line held the first save's success, which would now mislead, so it is replaced by
    // the failure and its cause.
    EXPECT_EQ(page->status_label->text(), "CSV 저장 실패 · 파일 크기가 허용 한도를 넘었습니다.");
}

} // namespace
