// The finder's results page: its table, the intake of result rows and the counters.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/core/equipment_statistics.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "ui/scene_looks_support.h"
#include "ui/status_dot_support.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "support/file_size_limit.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace rv = kelvarn::shared::result_view;
namespace dt = kelvarn::ui::dialog_theme;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;

// Runs the event loop until `done` holds, for at most 30 seconds.
bool wait_for(const std::function<bool()>& done)
{
    // The condition is tested before the clock on each pass, so one that already holds returns
    // true without running an event. Otherwise the loop polls until it turns true or 30,000 ms
    // have passed, and the caller has to assert on the result to notice the timeout.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30'000)
            return false;
        // The 5 ms cap hands control back between slices, so a steady stream of events can't keep
        // the condition and the clock from being read again. One long handler still runs to its
        // end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::string py_text(const Json& value)
{
    // _result_values hands back Json values of mixed kinds, and the tests compare them as the text
    // py::str makes of them.
    return kelvarn::py::str(value);
}

// A full row whose fields are fixed apart from name and equipment source. Tests that want separate
// results must pass separate names: a second row with the same name and world meets the stored one
// and competes with it by source, as the BetterSource test shows.
Json character(const std::string& name, const std::string& source = "현재 장비")
{
    return Json{{"닉네임", name},
                {"월드", "스카니아"},
                {"레벨", 285},
                {"직업", "비숍"},
                {"전투력", 123456789},
                {"장비출처", source},
                {"장비명", "아케인셰이드 스태프"}};
}

// Gives each test a new page. The tests feed rows straight into on_result and end the search
// themselves through on_done or on_failed, so no search has to run. Rows reach the table through
// the batcher, which is why most tests call flush_all before they read a cell.
class FinderResults : public ::testing::Test
{
protected:
    void SetUp() override { page = std::make_unique<DetailedCharacterFinderModule>(); }

    // The table cell of result `id` in logical column `column`, or "" when no row shows it.
    QString cell(int id, int column) const
    {
        // `id` is the result's position in page->results, not a table row. Sorting moves rows
        // about, so the row is found by asking result_index for each one.
        const QTableWidget* table = page->ensure_results().table;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (rv::result_index(*table, r) == id)
                return table->item(r, column)->text();
        }
        // The marker can't be mistaken for an empty cell, so a lookup that finds no row fails with
        // a telling text.
        return QStringLiteral("<none>");
    }
    QString tooltip(int id, int column) const
    {
        // The same search by result id as in cell(), reading the tool tip in place of the text.
        const QTableWidget* table = page->ensure_results().table;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (rv::result_index(*table, r) == id)
                return table->item(r, column)->toolTip();
        }
        return QStringLiteral("<none>");
    }

    // Declared before the page on purpose: members are destroyed in reverse order, so the page
    // closes while the environment it was built in still stands. A page that closes still writes
    // learned item names, so swapping the two would let that write run without the environment.
    kelvarn::testing::home_env::Fixture env;
    std::unique_ptr<DetailedCharacterFinderModule> page;
};

TEST_F(FinderResults, TableShowsItsColumnsInOrderWithTheHexaColumnsHidden)
{
    // The walk below goes by visual position and turns each one into a logical column, because
    // isColumnHidden and horizontalHeaderItem take logical numbers. A column that was moved is
    // therefore listed where the user sees it.
    QHeaderView* header = page->ensure_results().table->horizontalHeader();
    QStringList visible;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!page->ensure_results().table->isColumnHidden(logical))
            visible << page->ensure_results().table->horizontalHeaderItem(logical)->text();
    }
    // Fourteen visible names and the two hidden columns 12 and 13 make up the sixteen values that
    // _result_values returns for a row.
    EXPECT_EQ(visible, QStringList({"닉네임", "월드", "Lv", "직업", "장비", "검증 상태", "전투력", "스타포스", "아케인",
                                    "어센틱", "유니온", "아티팩트", "길드", "전투력 기준"}));
    EXPECT_TRUE(page->ensure_results().table->isColumnHidden(12));
    EXPECT_TRUE(page->ensure_results().table->isColumnHidden(13));
    EXPECT_EQ(page->ensure_results().result_count_badge->text(), "0명");
    EXPECT_EQ(page->ensure_results().metric_result->value->text(), "0");
    EXPECT_TRUE(page->ensure_results().result_combat_warning->isHidden());

    page->on_result(character("하나"));
    // on_result only queues the row for the table; flush_all puts the queue in at once, with no
    // event-loop turn. The height can be read only after that, since row 0 doesn't exist before.
    page->ensure_results().result_batcher->flush_all();
    ASSERT_EQ(page->ensure_results().table->rowCount(), 1);
    EXPECT_EQ(page->ensure_results().table->rowHeight(0), 40);
}

// The table's own delegate must give the same widths as a freshly made QStyledItemDelegate in four
// states: thirty short names, one much longer name, a doubled font and wider cell padding. A width
// kept from an earlier state shows up as a difference.
TEST_F(FinderResults, CellSizesStayThoseOfAPlainDelegateAcrossRowsFontAndStyle)
{
    QTableWidget* table = page->ensure_results().table;
    QHeaderView* header = table->horizontalHeader();
    // The widest size hint of the first hundred rows of each column, from a plain delegate and from the
    // table's own.
    const auto plain_widths = [&] {
        // The plain delegate is made anew for each column, so it can't carry anything over from an
        // earlier measurement.
        std::vector<int> widths;
        for (int column = 0; column < table->columnCount(); ++column) {
            QStyledItemDelegate plain;
            QStyleOptionViewItem option;
            option.initFrom(table);
            // The style is taken from option.widget, so the table's style sheet, with the cell
            // padding set further down, counts in the measurement. Both lambdas fill their option
            // in the same way, which leaves the delegate as the only source of a difference.
            option.widget = table;
            int width = 0;
            for (int r = 0; r < std::min(table->rowCount(), 100); ++r)
                width = std::max(width, plain.sizeHint(option, table->model()->index(r, column)).width());
            widths.push_back(width);
        }
        return widths;
    };
    const auto delegate_widths = [&] {
        std::vector<int> widths;
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.widget = table;
        for (int column = 0; column < table->columnCount(); ++column) {
            int width = 0;
            // Goes through the table's installed delegate, the one under test, with the same rows
            // and option as the plain measurement.
            for (int r = 0; r < std::min(table->rowCount(), 100); ++r)
                width =
                    std::max(width, table->itemDelegate()->sizeHint(option, table->model()->index(r, column)).width());
            widths.push_back(width);
        }
        return widths;
    };
    for (int i = 0; i < 30; ++i)
        page->on_result(character("캐릭터" + std::to_string(i)));
    page->ensure_results().result_batcher->flush_all();
    EXPECT_EQ(delegate_widths(), plain_widths());
    // The width of the first column with short names only; the long name added next has to push
    // the column beyond it.
    const int nickname = header->sectionSize(0);

    page->on_result(character("아주아주긴닉네임을가진캐릭터입니다아주아주긴닉네임"));
    page->ensure_results().result_batcher->flush_all();
    EXPECT_EQ(delegate_widths(), plain_widths());
    EXPECT_GT(header->sectionSize(0), nickname);

    QFont larger = table->font();
    // Doubling the size changes the font without touching a row, so sizes remembered by row
    // content alone would now be out of date.
    larger.setPointSize(larger.pointSize() * 2);
    table->setFont(larger);
    EXPECT_EQ(delegate_widths(), plain_widths());

    // Measured once more, then the cells get wider padding: the sizes measured before are not reused.
    const std::vector<int> before = delegate_widths();
    table->setStyleSheet(QStringLiteral("QTableView::item { padding: 0px 40px; }"));
    EXPECT_EQ(delegate_widths(), plain_widths());
    // Shows that the padding really changed the widths. Without this check the comparison above
    // would also pass if the style sheet had no effect.
    EXPECT_NE(delegate_widths(), before);
}

// Combat power is shortened for reading while the HEXA figure is written out in full, and the two
// treat a missing value differently: a dash for combat power, an empty text for HEXA.
TEST_F(FinderResults, CellsShowCompactCombatPowerAndExactHexaFigures)
{
    struct Case
    {
        Json combat;
        const char* shown;
    };
    // 123456789 is 1.23 times 억 (100,000,000) and reads "1.2억"; exactly one 억 drops the ".0";
    // 15000 is 1.5 times 만 (10,000); 9999 stays below 만 and gets only its separator. A missing
    // value and a text that isn't a number both give the dash, and 150.0 loses its fraction.
    const Case combats[] = {{123456789, "1.2억"}, {100000000, "1억"}, {15000, "1.5만"}, {9999, "9,999"},
                            {Json(), "—"},        {"많음", "—"},      {150.0, "150"}};
    for (const Case& c : combats) {
        Json row = {{"닉네임", "n"}};
        // A null case stands for a row without the key, so the key is left out and not stored as
        // null. The HEXA loop below does the same.
        if (!c.combat.is_null())
            row["전투력"] = c.combat;
        // Index 4 is the combat power column, the same number the tool tip and sorting tests use.
        EXPECT_EQ(py_text(DetailedCharacterFinderModule::_result_values(row)[4]), c.shown) << c.combat.dump();
    }
    struct HexaCase
    {
        Json value;
        const char* shown;
    };
    // 1234567 keeps all its digits here, where combat power of that size would be cut to a 만
    // figure. Zero is a real value and must not turn into the empty text of a missing one.
    const HexaCase hexas[] = {{0, "0"}, {1234567, "1,234,567"}, {Json(), ""}, {"", ""}};
    for (const HexaCase& c : hexas) {
        Json row = Json::object();
        if (!c.value.is_null())
            row["HEXA기운"] = c.value;
        const std::vector<Json> values = DetailedCharacterFinderModule::_result_values(row);
        // A fatal check, because values[12] is read right after it.
        ASSERT_EQ(values.size(), 16u);
        EXPECT_EQ(py_text(values[12]), c.shown) << c.value.dump();
    }
}

// The tool tip holds one item a line: the exact number, the equipment basis and the warning, then
// a fourth line for the job 제논 alone.
TEST_F(FinderResults, CombatCellTooltipCarriesNumberBasisWarningAndXenonNote)
{
    Json row = character("제논맨");
    row["직업"] = "제논";
    page->on_result(row);
    page->ensure_results().result_batcher->flush_all();
    const QStringList lines = tooltip(0, 4).split('\n');
    // Fatal, since four lines are indexed below; the message prints the whole tool tip when the
    // count is off.
    ASSERT_EQ(lines.size(), 4) << tooltip(0, 4).toStdString();
    EXPECT_EQ(lines[0], "123,456,789");
    EXPECT_EQ(lines[1], "조회 시점의 착용 장비 기준");
    EXPECT_EQ(lines[2].toStdString(), kelvarn::core::search_summary::COMBAT_WARNING);
    // Only the presence of the note is checked, so its wording may change without touching this
    // test.
    EXPECT_FALSE(lines[3].isEmpty());

    page->on_result(character("비숍맨"));
    page->ensure_results().result_batcher->flush_all();
    // The second row has id 1 and another job, so the same tool tip ends after three lines.
    EXPECT_EQ(tooltip(1, 4).split('\n').size(), 3);
}

// Two rows for one character are settled by equipment source: "현재 장비" beats the stored "프리셋 2",
// while "프리셋 3" and an empty source lose to it. The winner's values are copied into the stored
// object; the list never gets a second entry.
TEST_F(FinderResults, BetterSourceRewritesTheStoredRowInPlaceAndWorseChangesNothing)
{
    page->on_result(character("하나", "프리셋 2"));
    page->on_result(character("둘", "프리셋 1"));
    page->ensure_results().result_batcher->flush_all();
    // Holding the pointer lets the test prove that the same object is rewritten. Views that keep
    // the shared row would go on showing old values if the list entry were replaced by a new
    // object.
    const std::shared_ptr<Json> stored = page->results[0];
    ASSERT_EQ(page->ensure_results().statistics->model.row_count, 2);

    Json better = character("하나", "현재 장비");
    better["길드"] = "새길드";
    page->on_result(better);
    // The stored row changes inside on_result; the table cell follows only with the flush below.
    EXPECT_EQ(page->results[0].get(), stored.get());
    EXPECT_EQ((*stored)["길드"], "새길드");
    page->ensure_results().result_batcher->flush_all();
    EXPECT_EQ(page->ensure_results().table->rowCount(), 2);
    EXPECT_EQ(cell(0, 10), "새길드");
    // The improved row must be counted once. Adding it to the statistics as a new row would give
    // three.
    EXPECT_EQ(page->ensure_results().statistics->model.row_count, 2);
    EXPECT_EQ(page->ensure_results().result_count_badge->text(), "2명");

    for (const char* source : {"프리셋 3", ""}) {
        Json worse = character("하나", source);
        worse["길드"] = "옛길드";
        page->on_result(worse);
        // Nothing may be queued for a losing row, so the check is made without a flush, which
        // would empty the queue and hide the mistake.
        EXPECT_EQ(page->ensure_results().result_batcher->pending_count(), 0u) << source;
        EXPECT_EQ((*stored)["길드"], "새길드") << source;
    }
    EXPECT_EQ(page->results.size(), 2u);
}

TEST_F(FinderResults, CountersReadTheWholeListWithThousandsSeparators)
{
    // 1,234 distinct names pass the thousand, so the separator must appear. The rows carry only
    // name and world, which is enough to be counted.
    for (int i = 0; i < 1234; ++i)
        page->on_result(Json{{"닉네임", "n" + std::to_string(i)}, {"월드", "루나"}});
    page->ensure_results().result_batcher->flush_all();
    // The same count is written in three forms: bare on the metric, with 명 on the badge, and as
    // shown and total above the table, which agree while no filter is set.
    EXPECT_EQ(page->ensure_results().metric_result->value->text(), "1,234");
    EXPECT_EQ(page->ensure_results().result_count_badge->text(), "1,234명");
    EXPECT_EQ(page->ensure_results().result_view->count->text(), "표시 1,234 / 전체 1,234");
}

// The suggestions are rebuilt inside on_result, without waiting for the table flush, and only when
// the row brings an item name the list doesn't hold yet.
TEST_F(FinderResults, NewItemNameRefreshesTheSortedSuggestionsAndKnownNamesDoNot)
{
    const int before = page->item_model->rowCount();
    Json row = character("하나");
    row["장비명"] = "가나다 검";
    page->on_result(row);
    EXPECT_EQ(page->item_model->rowCount(), before + 1);
    QStringList list = page->item_model->stringList();
    QStringList sorted = list;
    // Names are compared as UTF-8 bytes, not with QString's own order, which compares UTF-16
    // units. The two can part for characters outside the basic plane, so the expected order is
    // built with std::string.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
    EXPECT_EQ(list, sorted);
    EXPECT_EQ(page->item_name->accessibleDescription().toStdString(),
              "장비 자동완성 데이터 " + std::to_string(before + 1) + "개");

    // A marker list replaces the real one. Any rebuild would overwrite it, so finding it unchanged
    // proves that neither the known item name nor a row without an item name caused one.
    page->item_model->setStringList({"표시"});
    Json again = character("둘");
    again["장비명"] = "가나다 검";
    page->on_result(again);
    page->on_result(Json{{"닉네임", "셋"}});
    EXPECT_EQ(page->item_model->stringList(), QStringList({"표시"}));
}

// The names in the learned item-name file, in its order.
std::vector<std::string> learned_item_names(const std::filesystem::path& path)
{
    // Read in binary and parsed strictly, so the file has to be complete, well-formed JSON with
    // its names in an "items" array.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    const Json record = kelvarn::json::loads_strict(bytes);
    for (const Json& name : record["items"])
        names.push_back(name.get<std::string>());
    return names;
}

// Learned names live in memory first and reach the disk in batches. The test follows one batch
// through the timer and a second one through the closing of the page.
TEST_F(FinderResults, ItemNamesLearnedFromResultsAreSavedInBatchesAndAllOnDiskOnceThePageCloses)
{
    const std::filesystem::path learned = kelvarn::paths::USER_DATA_DIR() / "equipment_catalog_user.json";
    std::vector<std::string> expected;
    // Each step makes a new character with a new item name and notes that name in `expected`,
    // which grows over both batches, so the later check also covers the first batch again.
    const auto learn = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            Json row = character("n" + std::to_string(i));
            row["장비명"] = "배운 검 " + std::to_string(1000 + i);
            expected.push_back(row["장비명"].get<std::string>());
            page->on_result(row);
        }
    };
    // Taken before anything is learned, because the saved file holds the shipped names together
    // with the learned ones.
    const std::size_t shipped = page->catalog->size();
    learn(0, 300);
    // Every result brought a new name, and none was written yet.
    EXPECT_FALSE(std::filesystem::exists(learned));
    // No event loop has run since the first result, so a save timer had no chance to fire. The
    // suggestion list below already holds all 300 names, ahead of the disk.
    EXPECT_EQ(page->catalog->_saves(), 0u);
    EXPECT_EQ(std::size_t(page->item_model->rowCount()), shipped + 300);
    // Three hundred names lead to a single save. Waiting for exactly 1 would time out if the names
    // had been saved one at a time and the count had run past it.
    ASSERT_TRUE(wait_for([&] { return page->catalog->_saves() == 1; }));
    std::vector<std::string> on_disk = learned_item_names(learned);
    // binary_search needs the file sorted in std::string order, so this checks the order as well
    // as the presence of the names. In an unsorted file it could miss a name that is there.
    for (const std::string& name : expected)
        EXPECT_TRUE(std::binary_search(on_disk.begin(), on_disk.end(), name)) << name;
    learn(300, 600);
    // Destroys the page while the second batch is still waiting. No event loop runs between here
    // and the read, so the names can only be on disk if closing the page wrote them before it
    // returned.
    page.reset();
    on_disk = learned_item_names(learned);
    // The exact size rules out duplicates: the 300 names saved earlier and the 300 new ones each
    // appear once beside the shipped names.
    EXPECT_EQ(on_disk.size(), shipped + 600);
    for (const std::string& name : expected)
        EXPECT_TRUE(std::binary_search(on_disk.begin(), on_disk.end(), name)) << name;
}

// Names that come a few event-loop turns apart wait for one another: a search that brings a new name
// in every batch of results writes the list once a second at most, not once a batch.
TEST_F(FinderResults, NamesLearnedInSeveralTurnsAreOneSave)
{
    for (int turn = 0; turn < 3; ++turn) {
        Json row = character("n" + std::to_string(turn));
        row["장비명"] = "배운 검 " + std::to_string(2000 + turn);
        page->on_result(row);
        // One pass over the pending events ends the turn. A save bound to the end of a turn, and
        // not to the timer, would already show in the count below.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The turn is over and the list still waits for more.
        EXPECT_TRUE(page->catalog_save_timer->isActive()) << turn;
        EXPECT_EQ(page->catalog->_saves(), 0u) << turn;
    }
    // Waits for at least one save, not exactly one, so a second save coming close behind doesn't
    // run this into its timeout; the exact count is checked after one more pass over the events.
    ASSERT_TRUE(wait_for([&] { return page->catalog->_saves() >= 1; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(page->catalog->_saves(), 1u);
}

// The search's end writes what it learned at once, without waiting for the batch.
TEST_F(FinderResults, TheSearchsEndSavesTheLearnedNames)
{
    const std::filesystem::path learned = kelvarn::paths::USER_DATA_DIR() / "equipment_catalog_user.json";
    Json row = character("끝");
    row["장비명"] = "배운 검 3000";
    page->on_result(row);
    // on_done stops the batch timer and starts the save itself. The timer is checked at once,
    // while the save is waited for, since it may finish after on_done has returned. A timer left
    // running could write the same list a second time.
    page->on_done(Json{{"results", 1}, {"candidates", 1}});
    EXPECT_FALSE(page->catalog_save_timer->isActive());
    ASSERT_TRUE(wait_for([&] { return page->catalog->_saves() == 1; }));
    const std::vector<std::string> on_disk = learned_item_names(learned);
    EXPECT_TRUE(std::binary_search(on_disk.begin(), on_disk.end(), std::string("배운 검 3000")));
}

// New soul values are gathered by a timer that the first one starts. Later values must leave it
// running: restarting it with each result would put the refresh off for as long as results keep
// coming.
TEST_F(FinderResults, NewSoulValuesStartTheRefreshTimerOnceWithoutRestartingIt)
{
    // This row has neither soul field, so it gives the refresh nothing to do.
    page->on_result(character("없음"));
    EXPECT_FALSE(page->soul_catalog_timer->isActive());

    Json row = character("하나");
    row["소울"] = "위대한 테스트의 소울";
    page->on_result(row);
    ASSERT_TRUE(page->soul_catalog_timer->isActive());
    const int timer_id = page->soul_catalog_timer->timerId();
    Json other = character("둘");
    // The soul option is a different field from the soul itself, and it too counts as a new value.
    other["소울옵션"] = "공격력 +18";
    page->on_result(other);
    EXPECT_EQ(page->soul_catalog_timer->timerId(), timer_id); // a restart would give a new id
}

TEST_F(FinderResults, DamagedRowShapesAreShownWithoutACrash)
{
    // An empty object, a null name with a text level and an object for combat power, HEXA fields
    // holding an array and a fraction, and a row that isn't an object at all.
    const Json rows[] = {Json::object(), Json{{"닉네임", nullptr}, {"레벨", "2백"}, {"전투력", Json::object()}},
                         Json{{"닉네임", "맵"}, {"HEXA기운", Json::array({1})}, {"HEXA조각", 1.5}},
                         Json::array({1, 2})};
    for (const Json& row : rows)
        page->on_result(row);
    page->ensure_results().result_batcher->flush_all();
    // The test doesn't fix how many of the four rows are kept; it asks only that the list and the
    // table agree.
    EXPECT_EQ(page->ensure_results().table->rowCount(), int(page->results.size()));
}

// Runs each kind of ending on its own page and checks what it leaves on the status line, the live
// tile, the statistics, the log and the open page. Finished, limited and incomplete endings move
// to the results; a stopped one leaves the user where he was.
TEST_F(FinderResults, EndingsWriteStatusLiveStateAndPage)
{
    struct Case
    {
        const char* name;
        int rows;
        Json summary;
        const char* status;
        const char* live;
        const char* state;
        bool logged;
    };
    // The status row count comes from the collected rows, the rest from the summary. In the third
    // case "unresolved" is missing and reads as 0, "retryable" picks the wording about another
    // try, and the limit note is added last. A limited search still reads "완료" on the live tile,
    // and only the statistics state and the status line tell of the limit. For a stopped search,
    // "resumable" adds the hint on how to go on.
    const Case cases[] = {
        {"complete", 1234, Json::object(), "검색 완료 · 최종 1,234명", "완료", "완료 · 수집된 결과 기준", true},
        {"incomplete", 3, Json{{"incomplete", true}, {"unresolved", 12}, {"retryable", false}},
         "조회 미완료 · 미확인 12명 · 확인된 결과 3명 · 기록 저장 실패, 새 검색 필요", "조회 미완료",
         "조회 미완료 · 수집된 결과 기준", true},
        {"incomplete and limited", 1, Json{{"incomplete", true}, {"retryable", true}, {"scope_limited", true}},
         "조회 미완료 · 미확인 0명 · 확인된 결과 1명 · 실패 대상 재조회 가능 · 수집 범위 제한 (랭킹 페이지 한도)",
         "조회 미완료", "조회 미완료 · 수집된 결과 기준", true},
        {"limited", 2, Json{{"scope_limited", true}}, "검색 완료 · 최종 2명 · 수집 범위 제한 (랭킹 페이지 한도)",
         "완료", "수집 범위 제한 · 수집된 결과 기준", true},
        {"stopped resumable", 2, Json{{"stopped", true}, {"resumable", true}},
         "검색이 중지되었습니다. 결과 화면의 중단 검색 이어하기로 계속할 수 있습니다.", "중지",
         "중지됨 · 수집된 결과 기준", false},
        {"stopped", 2, Json{{"stopped", true}}, "검색이 중지되었습니다.", "중지", "중지됨 · 수집된 결과 기준", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so counters, progress and log don't carry over. It is built
        // before the assignment destroys the old one, so both exist for a moment.
        page = std::make_unique<DetailedCharacterFinderModule>();
        for (int i = 0; i < c.rows; ++i)
            page->on_result(Json{{"닉네임", "n" + std::to_string(i)}, {"월드", "루나"}});
        // Starts on the log page, index 2. The ending then either moves to the results, index 1,
        // or visibly stays.
        page->show_page(QStringLiteral("logs"));
        // Line count and text are taken before the ending, so the stopped cases can show that
        // nothing at all was added to the log.
        const int lines_before = page->log_box->blockCount();
        const QString log_before = page->log_box->toPlainText();
        page->on_done(c.summary);
        // The queued rows go in over event-loop turns; the end shows after the last of them.
        ASSERT_TRUE(wait_for([&] { return !page->ensure_results().result_batcher->finishing(); }));
        EXPECT_EQ(page->ensure_results().table->rowCount(), c.rows); // flushed
        EXPECT_EQ(page->status_label->text().toStdString(), c.status);
        EXPECT_EQ(page->live->value->text().toStdString(), c.live);
        EXPECT_EQ(page->ensure_results().statistics->state.toStdString(), c.state);
        if (c.logged) {
            EXPECT_EQ(page->page_index(), 1);
            EXPECT_EQ(page->progress->value(), 1000);
            EXPECT_EQ(page->ensure_results().metric_progress->value->text(), "100%");
            // The log line reads the summary's counts, not the rows. These summaries don't carry
            // them, so even the case with 1,234 rows logs "최종 0명" while its status line says
            // 1,234.
            EXPECT_TRUE(page->log_box->toPlainText().endsWith(
                "완료 · 후보 0명 / 최종 0명 / 오류 0건 / 네트워크 0회 / 중복합침 0회 / 최신재검증 제외 0명"));
        } else {
            // A stopped search keeps the open page, adds no completion line and doesn't claim
            // 100%.
            EXPECT_EQ(page->page_index(), 2);
            EXPECT_EQ(page->log_box->toPlainText(), log_before);
            EXPECT_EQ(page->log_box->blockCount(), lines_before);
            EXPECT_EQ(page->ensure_results().metric_progress->value->text(), "0%");
        }
    }
}

// While a search runs, log lines wait and go in over the event loop; the ending puts in whatever
// still waits before its own line. The box keeps the last 3,000 lines.
TEST_F(FinderResults, LinesLoggedDuringASearchKeepTheirOrderAndTheLastThreeThousand)
{
    // A set start time is what marks a search as running here, and with it the log holds its lines
    // back.
    page->search_started_at = 1.0;
    page->log(QStringLiteral("첫 줄"));
    ASSERT_TRUE(wait_for([&] { return page->log_box->toPlainText() == "첫 줄"; }));
    for (int i = 1; i <= 3100; ++i)
        page->log(QStringLiteral("줄 %1").arg(i));
    // No event loop has run since the 3,100 lines were logged, so on_done itself has to bring them
    // in, ahead of the completion line.
    page->on_done(Json::object());
    const QString done =
        "완료 · 후보 0명 / 최종 0명 / 오류 0건 / 네트워크 0회 / 중복합침 0회 / 최신재검증 제외 0명";
    // In all 3,102 lines were logged: "첫 줄", 3,100 numbered ones and the completion line. Keeping
    // 3,000 drops the oldest 102, which are "첫 줄" and 줄 1 to 줄 101, so the box now begins with 줄
    // 102.
    EXPECT_EQ(page->log_box->blockCount(), 3000);
    EXPECT_EQ(page->log_box->document()->firstBlock().text(), "줄 102");
    EXPECT_EQ(page->log_box->document()->lastBlock().previous().text(), "줄 3100");
    EXPECT_EQ(page->log_box->document()->lastBlock().text(), done);

    // Clearing the log drops what waits for it too.
    page->search_started_at = 2.0;
    page->log(QStringLiteral("지울 줄"));
    // The button is found by its label. Should the label change, nothing is cleared and the last
    // check fails.
    for (auto* button : page->page_widget("logs")->findChildren<QPushButton*>()) {
        if (button->text() == "로그 비우기")
            button->click();
    }
    // Gives a line still waiting the chance to appear, so one that outlived the clearing would
    // show up beside the next line.
    QCoreApplication::processEvents();
    // With no search running a line goes in at once, so the text can be read below without
    // waiting.
    page->search_started_at.reset();
    page->log(QStringLiteral("다음 줄"));
    EXPECT_EQ(page->log_box->toPlainText(), "다음 줄");
}

TEST_F(FinderResults, ResultTabsStillLayOutWhenTheirTabBarGrows)
{
    // The window is given a size and shown, because the tab bar gets its real width only from a
    // layout, which the wait below makes sure of.
    page->resize(1280, 860);
    page->show();
    page->show_page(QStringLiteral("results"));
    QTabBar* bar = page->ensure_results().result_tabs->tabBar();
    ASSERT_TRUE(wait_for([&] { return bar->isVisible() && bar->width() > 0; }));
    // A count above the table changes without changing any size the tabs lay out by.
    page->ensure_results().result_view->count->setText(QStringLiteral("표시 1,234 / 전체 1,234"));
    // Lets the layout work of the changed count finish, so the width taken next is a settled one.
    QCoreApplication::processEvents();
    const int before = bar->width();
    // A longer title needs a wider bar. If the tabs took the earlier change as a sign that nothing
    // has to be laid out, the bar would keep its width and the wait would time out.
    bar->setTabText(0, QStringLiteral("검색 목록 · 아주 긴 이름의 탭"));
    ASSERT_TRUE(wait_for([&] { return bar->width() > before; }));
    EXPECT_GE(bar->width(), bar->sizeHint().width());
}

TEST_F(FinderResults, CompletionMetricsAndLogLineReadTheSummaryCounts)
{
    // Mixed kinds of values go in: "7" as a text counts as 7, "많음" isn't a number and counts as 0,
    // and 1.0 is written as 1.
    page->on_done(Json{{"429", 1500},
                       {"data_diagnostics", {{"refetches", 1500}, {"recovered", "7"}, {"unavailable", "많음"}}},
                       {"candidates", 12345},
                       {"results", 3},
                       {"errors", 2},
                       {"network_calls", 4000},
                       {"coalesced_hits", 1},
                       {"fresh_rejected", 1.0}});
    // Both tiles hold 1500 here, but this one shows it plain while the other one uses a separator.
    EXPECT_EQ(page->ensure_results().metric_429->value->text(), "1500");
    EXPECT_EQ(page->ensure_results().metric_issue->value->text(), "1,500");
    EXPECT_EQ(page->ensure_results().metric_issue->sub->text(), "복구 7 · 미복구 0");
    EXPECT_TRUE(page->log_box->toPlainText().endsWith(
        "완료 · 후보 12,345명 / 최종 3명 / 오류 2건 / 네트워크 4,000회 / 중복합침 1회 / 최신재검증 제외 1명"));

    // A second ending on the same page, with an empty summary, must set the tiles back to zero and
    // not leave the earlier figures standing.
    page->on_done(Json::object());
    EXPECT_EQ(page->ensure_results().metric_429->value->text(), "0");
    EXPECT_EQ(page->ensure_results().metric_issue->sub->text(), "복구 0 · 미복구 0");
}

TEST_F(FinderResults, TheStatusDotShowsAFailureAsTheStatusLineDoes)
{
    using namespace kelvarn::testing;
    // Takes the error notice that on_failed opens, which would otherwise wait for someone to close
    // it.
    dt::ScriptedDialogs dialogs;
    page->resize(1060, 670);
    page->show();
    // The helper gets one action that fails the search and one that puts an ordinary status back,
    // so it can look at the dot in both states.
    expect_status_dot_follows_failure(
        page.get(), page->status_label, [&] { page->on_failed(QStringLiteral("API 오류")); },
        [&] { page->_thread_status(QStringLiteral("후보 수집 중")); });
}

// An ending with candidates left unchecked is told apart from a finished one by its dot, in either scene.
TEST_F(FinderResults, TheStatusDotShowsAnUnfinishedEnding)
{
    using namespace kelvarn::testing;
    page->resize(1060, 670);
    page->show();
    expect_status_dot_tells_unfinished_ending(
        page.get(), page->status_label, Json{{"incomplete", true}, {"unresolved", 3}, {"retryable", true}},
        [&](const Json& ending) {
            page->on_done(ending);
            // The ending shows only after the batcher has finished, so the wait belongs to the
            // action. A fatal check inside a lambda leaves just the lambda; the test itself goes
            // on.
            ASSERT_TRUE(wait_for([&] { return !page->ensure_results().result_batcher->finishing(); }));
        });
}

// A search the player stopped left candidates unchecked: its dot is not the plain one either.
TEST_F(FinderResults, TheStatusDotShowsAStoppedEndingUnfinished)
{
    using namespace kelvarn::testing;
    page->resize(1060, 670);
    page->show();
    const auto end = [&](const Json& ending) {
        page->on_done(ending);
        ASSERT_TRUE(wait_for([&] { return !page->ensure_results().result_batcher->finishing(); }));
    };
    expect_status_dot_tells_stopped_ending(
        page.get(), page->status_label, QStringLiteral("검색이 중지되었습니다."),
        [&] {
            // A stop that can be resumed is set against an empty summary, which counts as a
            // finished search.
            end(Json{{"stopped", true}, {"resumable", true}});
        },
        [&] { end(Json::object()); });
}

// A failure ends the search without throwing away what was found. The status line has only a
// general sentence, while the log and the notice carry the whole message with both its lines.
TEST_F(FinderResults, FailureShowsTheErrorNoticeStatusAndLogLineAndKeepsTheRows)
{
    dt::ScriptedDialogs dialogs;
    page->on_result(character("하나"));
    page->on_failed(QStringLiteral("API 오류\n두 번째 줄"));
    // No flush was called: on_failed itself brings the queued row into the table.
    EXPECT_EQ(page->ensure_results().table->rowCount(), 1);
    EXPECT_EQ(page->status_label->text(), "오류가 발생했습니다.");
    EXPECT_EQ(page->live->value->text(), "오류");
    EXPECT_EQ(page->ensure_results().statistics->state, "오류로 종료 · 수집된 결과 기준");
    EXPECT_TRUE(page->log_box->toPlainText().endsWith("오류 · API 오류\n두 번째 줄"));
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title, "검색 오류");
    EXPECT_EQ(dialogs.records()[0].level, "error");
    EXPECT_EQ(dialogs.records()[0].text, "API 오류\n두 번째 줄");
    // Unlike a finished search, a failed one doesn't move to the results page.
    EXPECT_EQ(page->page_index(), 0);

    // The next status from the search replaces the error on the status line and on the live tile
    // alike.
    page->_thread_status(QStringLiteral("후보 수집 중"));
    EXPECT_EQ(page->status_label->text(), "후보 수집 중");
    EXPECT_EQ(page->live->value->text(), "후보 수집 중");
}

// The summary of result `id` after selecting the table row that shows it.
QString select_and_read(DetailedCharacterFinderModule& page, int id)
{
    // Works from the result id, so it holds under any sort order. Making the row current refreshes
    // the detail text directly, so it can be read without running the event loop.
    for (int r = 0; r < page.ensure_results().table->rowCount(); ++r) {
        if (rv::result_index(*page.ensure_results().table, r) == id) {
            page.ensure_results().table->setCurrentCell(r, 0);
            return page.ensure_results().detail->toPlainText();
        }
    }
    return QStringLiteral("<none>");
}

TEST_F(FinderResults, DetailTextHasItsFixedLinesWithPlaceholders)
{
    page->on_result(Json{{"월드", "루나"}, {"_ocid", "x1"}});
    page->ensure_results().result_batcher->flush_all();
    // Filling the table selects no row, so the detail box stays empty until one is made current.
    EXPECT_TRUE(page->ensure_results().detail->toPlainText().isEmpty()); // nothing selected
    const QString text = select_and_read(*page, 0);
    // A line break at the end would add an empty last entry to the split and turn the 22 lines
    // into 23.
    EXPECT_FALSE(text.endsWith('\n'));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 22);
    // The numbers count lines from one and the list from zero, hence the subtraction.
    for (int empty : {5, 10, 13, 16})
        EXPECT_TRUE(lines[empty - 1].isEmpty()) << empty;
    // A missing name, level or job leaves its place empty but keeps the separators, while a
    // missing guild reads "-" and a missing star count 0성.
    EXPECT_EQ(lines[1], " · 루나 · Lv. ");
    EXPECT_EQ(lines[2], "길드: -");
    EXPECT_EQ(lines[17], "- · - · 0성");
    EXPECT_EQ(lines[19], "주문서 증가치: -");

    // A null row, not even an empty object, still becomes a result of its own with id 1 and shows
    // the same frame.
    page->on_result(Json{});
    page->ensure_results().result_batcher->flush_all();
    EXPECT_EQ(select_and_read(*page, 1).split('\n')[1], " ·  · Lv. ");
}

TEST_F(FinderResults, DetailValuesReadAsTheRowHoldsThem)
{
    // Increases that amount to zero are left out: "0", the empty text and " 0 " with its blanks.
    // What remains is "str:10 / attack_power:3", in the order of insertion.
    Json increases = Json::object();
    increases["str"] = "10";
    increases["dex"] = "0";
    increases["luk"] = "";
    increases["attack_power"] = "3";
    increases["int"] = " 0 ";
    // A guild named "0" is a text and is shown as it stands, while a star force of 0 gives "-".
    // The combat powers 150.0 and "150" count as equal, so no separate API figure appears.
    Json row = {
        {"닉네임", "하나"}, {"월드", "스카니아"},        {"레벨", 285},        {"직업", "비숍"},  {"길드", "0"},
        {"스타포스", 0},    {"주문서증가치", increases}, {"장비스타포스", 22}, {"전투력", 150.0}, {"API전투력", "150"}};
    page->on_result(row);
    // Here the API figure "0" differs from 5000, so it is shown, although it is zero. The detail
    // text writes 5000 without the separator or shortening used in the table.
    Json other = {{"닉네임", "둘"}, {"전투력", 5000}, {"API전투력", "0"}};
    page->on_result(other);
    page->ensure_results().result_batcher->flush_all();

    const QStringList lines = select_and_read(*page, 0).split('\n');
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[1], "하나 · 스카니아 · Lv.285 비숍");
    EXPECT_EQ(lines[2], "길드: 0");
    EXPECT_EQ(lines[8], "전투력: 150 · 스타포스: - · 아케인포스: - · 어센틱포스: -");
    EXPECT_EQ(lines[17], "- · - · 22성");
    EXPECT_EQ(lines[19], "주문서 증가치: str:10 / attack_power:3");
    EXPECT_EQ(cell(0, 4), "150");

    EXPECT_EQ(select_and_read(*page, 1).split('\n')[8],
              "전투력: 5000 · API 전투력: 0 · 스타포스: - · 아케인포스: - · 어센틱포스: -");
}

TEST_F(FinderResults, AfterSortingTheSelectedRowShowsTheResultOfItsRowId)
{
    // (i * 7) % 5 gives 0, 2, 4, 1, 3, five different values with no ties. Sorted downwards, the
    // rows hold n2, n4, n1, n3, n0, so a detail text looked up by row number would show n0 on the
    // top row, where n2 stands.
    for (int i = 0; i < 5; ++i)
        page->on_result(Json{{"닉네임", "n" + std::to_string(i)}, {"전투력", (i * 7) % 5}});
    page->ensure_results().result_batcher->flush_all();
    page->ensure_results().table->sortItems(4, Qt::DescendingOrder);
    QTableWidget* table = page->ensure_results().table;
    for (int r = 0; r < table->rowCount(); ++r) {
        table->setCurrentCell(r, 0);
        const int id = rv::result_index(*table, r);
        const QString summary = page->ensure_results().detail->toPlainText();
        EXPECT_TRUE(summary.split('\n')[1].startsWith("n" + QString::number(id) + " · "));
    }
}

std::string read_bytes(const std::filesystem::path& path)
{
    // Binary mode keeps the byte order mark and the CRLF line ends as written. A file that can't
    // be opened comes back as an empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// on_done only begins the ending; the queued rows go in over later event-loop turns and the page
// changes after the last one. An export in between has to complete all of that first, so the file
// and the table hold the full list.
TEST_F(FinderResults, TheEndShowsOnceEveryRowIsInAndAnExportMeanwhileCompletesIt)
{
    constexpr int rows = 1500;
    for (int i = 0; i < rows; ++i)
        page->on_result(character("n" + std::to_string(i)));
    // Stays -1 if the page never changes, which tells that case apart from a change made while the
    // table was still empty.
    int rows_when_shown = -1;
    // Takes the row count at the moment the page changes. Reading it afterwards couldn't show
    // whether the results appeared before their last row was in.
    QObject::connect(page->stack, &QStackedWidget::currentChanged, page.get(),
                     [&] { rows_when_shown = page->ensure_results().table->rowCount(); });
    page->on_done(Json::object());

    const auto path = std::filesystem::path(kelvarn::paths::DATA_DIR()).parent_path() / "end.csv";
    dt::ScriptedDialogs dialogs;
    // The answer is queued before the export, whose file picker takes it and goes on with this
    // path.
    dialogs.answer({true, std::nullopt, QString::fromStdString(path.string()), {}});
    page->export_csv();
    // Checked straight after the export, with no wait: export_csv itself has finished the ending.
    EXPECT_FALSE(page->ensure_results().result_batcher->finishing());
    EXPECT_EQ(page->ensure_results().table->rowCount(), rows);
    EXPECT_EQ(rows_when_shown, rows);
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
    EXPECT_TRUE(page->log_box->toPlainText().endsWith(
        "완료 · 후보 0명 / 최종 0명 / 오류 0건 / 네트워크 0회 / 중복합침 0회 / 최신재검증 제외 0명"));
    // The export comes after the end: its line replaces the end's status.
    EXPECT_EQ(page->status_label->text(), "CSV 저장이 완료되었습니다.");
    const std::string csv = read_bytes(path);
    // One line end for the header and one for each row; these rows hold no line breaks of their
    // own to upset the count.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows + 1);
}

TEST_F(FinderResults, CsvWithoutRowsShowsANoticeAndNoPicker)
{
    dt::ScriptedDialogs dialogs;
    page->export_csv();
    // A single record of the kind Notice also shows that no file picker was opened, since that
    // would have left a record too.
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].kind, dt::DialogKind::Notice);
    EXPECT_EQ(dialogs.records()[0].title, "CSV 저장");
    EXPECT_EQ(dialogs.records()[0].text, "저장할 결과가 없습니다.");
    EXPECT_EQ(dialogs.records()[0].level, "info");
}

TEST_F(FinderResults, CsvWritesPublicKeysInListOrderWithBomCrlfAndPythonMaps)
{
    Json increases = Json::object();
    increases["str"] = "10";
    increases["attack_power"] = 3;
    // Keys with a leading underscore stay out of the file. The columns follow the order in which
    // keys first turn up: the first row gives 닉네임, 전투력 and 주문서증가치, the second adds 길드 and 메모.
    Json first = {{"닉네임", "하나"}, {"_ocid", "o1"}, {"전투력", 150.0}, {"주문서증가치", increases}};
    Json second = {{"닉네임", "쉼표, \"따옴표\""},
                   {"_ocid", "o2"},
                   {"주문서증가치", Json::object()},
                   {"길드", nullptr},
                   {"메모", "줄\n바꿈"}};
    page->on_result(first);
    page->on_result(second);
    // Sorts the view so that it may differ from the list; the file must not follow it.
    page->ensure_results().table->sortItems(0, Qt::DescendingOrder); // the file keeps the list order

    const auto path = std::filesystem::path(kelvarn::paths::DATA_DIR()).parent_path() / "out.csv";
    dt::ScriptedDialogs dialogs;
    dialogs.answer({true, std::nullopt, QString::fromStdString(path.string()), {}});
    page->export_csv();
    // The picker is the only dialog: success is told on the status line and not in a notice.
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].kind, dt::DialogKind::SaveFile);
    EXPECT_EQ(dialogs.records()[0].title, "통합 검색 결과 CSV 저장");
    EXPECT_EQ(dialogs.records()[0].text, "kelvarn_unified_results.csv");
    EXPECT_EQ(page->status_label->text(), "CSV 저장이 완료되었습니다.");
    // A missing key and a null both give an empty field, while an empty map is written as {}.
    // Fields with a comma, quote or line break are quoted and inner quotes doubled. Rows end in
    // CRLF, but the break inside 메모 stays the single \n it was.
    EXPECT_EQ(read_bytes(path), "\xEF\xBB\xBF"
                                "닉네임,전투력,주문서증가치,길드,메모\r\n"
                                "하나,150,\"{'str': '10', 'attack_power': 3}\",,\r\n"
                                "\"쉼표, \"\"따옴표\"\"\",,{},,\"줄\n바꿈\"\r\n");
}

TEST_F(FinderResults, CsvWriteFailingPartwayWarnsAndLeavesTheChosenFileAsItWas)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    // Fifty rows with these long texts come to far more than the 512 bytes allowed below, so the
    // write is sure to hit the limit.
    for (int i = 0; i < 50; ++i)
        page->on_result(character("캐릭터" + std::to_string(i)));
    const auto path = std::filesystem::path(kelvarn::paths::DATA_DIR()).parent_path() / "old.csv";
    // The stream is a temporary, closed at the end of this statement, so the old bytes are on disk
    // before the export begins.
    std::ofstream(path, std::ios::binary) << "old,bytes\r\n";
    page->status(QStringLiteral("이전 상태"));
    dt::ScriptedDialogs dialogs;
    dialogs.answer({true, std::nullopt, QString::fromStdString(path.string()), {}});

    // Files may not grow past 512 bytes: the export's write stops partway with an error.
    {
        // The limit holds for this block only, so it no longer applies to what is written after
        // it.
        const kelvarn::testing::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.applied());
        page->export_csv();
    }

    EXPECT_EQ(read_bytes(path), "old,bytes\r\n");
    // First the picker, then the warning; the fatal check guards the reads of the second record.
    ASSERT_EQ(dialogs.records().size(), 2u);
    EXPECT_EQ(dialogs.records()[1].title, "CSV 저장");
    EXPECT_EQ(dialogs.records()[1].level, "warning");
    const QString lead = QStringLiteral("저장하지 못했습니다.\n");
    EXPECT_TRUE(dialogs.records()[1].text.startsWith(lead));
    EXPECT_GT(dialogs.records()[1].text.size(), lead.size()); // the system's reason follows
    EXPECT_EQ(page->status_label->text(), "이전 상태");
}

// Runs `action`, closing the first detail dialog it opens and returning that dialog's row (null when
// none opened).
std::shared_ptr<const Json> opened_row(const std::function<void()>& action)
{
    std::shared_ptr<const Json> row;
    bool seen = false;
    // Queued before `action` runs, because a modal dialog blocks inside it: the timer fires in the
    // dialog's own event loop, takes the row and closes the dialog, and only then does `action`
    // return. The row is copied before reject, as the dialog may not outlive its closing.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<kelvarn::ui::equipment_detail::EquipmentDetailDialog*>(
                QApplication::activeModalWidget())) {
            seen = true;
            row = dialog->row_ptr;
            dialog->reject();
        }
    });
    action();
    // The timer's lambda refers to the local variables here, so it must have run before this
    // function returns.
    QApplication::processEvents(); // the timer runs now when nothing opened
    return seen ? row : nullptr;
}

TEST_F(FinderResults, DoubleClickOpensTheSortedTopRowsOwnResult)
{
    // The list order is 300, 900, 100, so the sort downwards brings results[1] to the top. Opening
    // by row number would give results[0].
    for (int combat : {300, 900, 100})
        page->on_result(Json{{"닉네임", "n" + std::to_string(combat)}, {"전투력", combat}});
    page->ensure_results().result_batcher->flush_all();
    {
        // 장비 · 스펙 보기 with no current row opens nothing and says why.
        dt::ScriptedDialogs dialogs;
        EXPECT_EQ(opened_row([&] { page->_open_profile(); }), nullptr);
        ASSERT_EQ(dialogs.records().size(), 1u);
        EXPECT_EQ(dialogs.records()[0].title, QStringLiteral("상세 정보"));
        EXPECT_EQ(dialogs.records()[0].text, QStringLiteral("검색 결과를 먼저 선택하세요."));
        EXPECT_EQ(dialogs.records()[0].level, QStringLiteral("info"));
    }

    page->ensure_results().table->sortItems(4, Qt::DescendingOrder);
    page->ensure_results().table->setCurrentCell(0, 5);
    QTableWidget* table = page->ensure_results().table;
    // Sends the signal a double-click would send, with no mouse events or visible window needed.
    const auto row = opened_row([&] { emit table->doubleClicked(table->model()->index(0, 5)); });
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row.get(), page->results[1].get()); // the stored row itself

    bool destroyed = false;
    // Opens the dialog once more, this time to follow its lifetime: it is closed from the timer,
    // and the destroyed signal tells whether it was freed or merely hidden.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QObject::connect(dialog, &QObject::destroyed, [&] { destroyed = true; });
        static_cast<QDialog*>(dialog)->reject();
    });
    page->_open_profile();
    // Deferred deletions are normally carried out when control returns to an event loop, which
    // doesn't happen inside a test body, so they are sent here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyed);
}

// The keyboard opens a result as a double-click does: Tab leaves the table in one step, and Enter on
// the selected row opens that row's own result, whatever the sort.
TEST_F(FinderResults, EnterOnTheSelectedRowOpensItsResult)
{
    for (int combat : {300, 900, 100})
        page->on_result(Json{{"닉네임", "n" + std::to_string(combat)}, {"전투력", combat}});
    QTableWidget* table = page->ensure_results().table;
    page->ensure_results().result_batcher->flush_all();
    // With this off, Tab goes to the next widget and doesn't walk through the cells.
    EXPECT_FALSE(table->tabKeyNavigation());
    table->sortItems(4, Qt::DescendingOrder);
    table->setCurrentCell(0, 2);
    const auto press = [table](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers the key straight to the table and returns once it is handled, so
        // neither keyboard focus nor a shown window is needed.
        QApplication::sendEvent(table, &event);
    };
    // Qt has separate codes for the main Return key and the Enter key of the number pad, and both
    // must open the row.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        const auto row = opened_row([&] { press(key); });
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row.get(), page->results[1].get());
    }
}

// The statistics pass on the stored row itself, so opening it must not depend on finding a visible
// table row for it.
TEST_F(FinderResults, StatisticsCharacterOpensEvenWhileTheFilterHidesItsRow)
{
    page->on_result(character("숨김"));
    page->on_result(character("보임"));
    page->ensure_results().result_batcher->flush_all();
    // The filter text fits only the second character, which hides the row of results[0], the one
    // asked for next.
    page->ensure_results().result_view->query->setText(QStringLiteral("보임"));
    const auto row = opened_row([&] { emit page->ensure_results().statistics->characterRequested(page->results[0]); });
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row.get(), page->results[0].get());
}

} // namespace
