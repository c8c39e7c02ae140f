/*
 * Drives a filter bar over a results table and checks which rows stay visible, what the count,
 * buttons and notice show, and how keys lead from the filter box to the table. The bar asks a
 * callback for the results, while a table item points to its result by ROW_ID, so filtering,
 * sorting and opening a row meet through that index. The filter tests fill `rows` and the table
 * together, then change the query text or the sort order. The last test stands outside the fixture
 * and uses shared rows that are rewritten in place.
 */
#include "kelvarn/shared/result_view/result_view_bar.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "support/qt_app.h"

namespace rv = kelvarn::shared::result_view;
using kelvarn::Json;

namespace {

// The completion cases join these sentences with line breaks, and the order is part of the check:
// the stop notice comes before the restore, backup and scope-limit ones.
const std::string STOP = "검색이 중지되었습니다. 표시된 결과는 중지 전 확인된 대상만 포함합니다.";
const std::string RESTORED = "직전 검색의 조건과 저장 결과를 복원했습니다. 결과는 당시 조회값이며, 최신 검색 "
                             "이어하기에서는 현재 값으로 다시 확인합니다.";
const std::string BACKUP = "유효한 자동 백업으로 저장 기록을 복원했습니다.";
const std::string LIMITED = "수집 범위 제한 · 랭킹 페이지 한도에 도달했습니다. 요청한 레벨 범위의 전체 후보를 "
                            "확인하지 못했을 수 있습니다.";

class ResultViewBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        table = new rv::KeyboardTable(0, 2);
        // The callback builds the span at the moment the bar asks, since add_result may grow
        // `rows` and move its storage, leaving an earlier span dangling.
        bar = new rv::ResultViewBar(table, [this] { return std::span<const Json>(rows); });
    }
    void TearDown() override
    {
        // The bar was given a pointer to the table, so it is destroyed first.
        delete bar;
        delete table;
    }

    // Appends a table row showing result `id` (which need not exist in `rows`).
    void add_row(int id, const std::string& text)
    {
        // With sorting on, setting the first cell could move the new row at once, and the second
        // cell would then land in another row under the stale index `r`. Turning sorting back on
        // sorts the table, new row included.
        const bool sorting = table->isSortingEnabled();
        table->setSortingEnabled(false);
        const int r = table->rowCount();
        table->insertRow(r);
        for (int c = 0; c < 2; ++c) {
            auto* item = new rv::ResultItem(QString::fromStdString(text));
            item->setData(rv::ROW_ID, id);
            table->setItem(r, c, item);
        }
        table->setSortingEnabled(sorting);
    }
    // The new result's id is its index in `rows`, so the push has to come before the id is
    // computed. A missing name is shown as "?", and one that is not a string by its JSON text, so
    // 0 becomes "0".
    void add_result(const Json& result)
    {
        rows.push_back(result);
        const Json& name = result.contains("닉네임") ? result.at("닉네임") : Json("?");
        add_row(int(rows.size()) - 1, name.is_string() ? name.get<std::string>() : name.dump());
    }
    std::vector<int> shown_ids() const
    {
        std::vector<int> ids;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (!table->isRowHidden(r))
                ids.push_back(rv::result_index(*table, r));
        }
        // Sorting the ids makes the comparison independent of the order in which the table draws
        // its rows.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::string notice() const { return bar->notice->text().toStdString(); }
    // Shows the bar over its table in `window`, the table opening its rows into `opened`.
    void host(QWidget& window, std::vector<int>& opened)
    {
        // The layout makes both widgets children of `window`, which would delete them with itself;
        // unhost must therefore run before the window goes out of scope, or TearDown would delete
        // them a second time.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        layout->addWidget(table);
        rv::make_keyboard_table(table, rv::EnterKey::OpensRow, [this, &opened](const QModelIndex& index) {
            opened.push_back(rv::result_index(*table, index.row()));
        });
        window.show();
        // Qt reports a focus widget only for an active window, and the key tests rely on
        // QApplication::focusWidget().
        QApplication::setActiveWindow(&window);
    }
    // Hands the bar and the table back to the fixture, which deletes them.
    void unhost(QWidget& window)
    {
        window.layout()->removeWidget(bar);
        window.layout()->removeWidget(table);
        bar->setParent(nullptr);
        table->setParent(nullptr);
    }

    std::vector<Json> rows;
    rv::KeyboardTable* table = nullptr;
    rv::ResultViewBar* bar = nullptr;
};

TEST_F(ResultViewBarTest, StartsEmptyWithSortingOn)
{
    EXPECT_TRUE(bar->query->text().isEmpty());
    EXPECT_EQ(bar->query->placeholderText().toStdString(), "결과에서 검색 · 닉네임 / 직업 / 월드 / 장비명");
    EXPECT_EQ(bar->count->text().toStdString(), "표시 0 / 전체 0");
    EXPECT_EQ(bar->retry->text().toStdString(), "실패 대상만 재조회");
    EXPECT_EQ(bar->resume->text().toStdString(), "중단 검색 이어하기");
    for (QPushButton* button : {bar->retry, bar->resume}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->objectName().toStdString(), "ghostButton");
    }
    EXPECT_TRUE(bar->notice->isHidden());
    EXPECT_EQ(bar->notice->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar->notice->styleSheet().toStdString(),
              "color:#F3CB78;background:#242230;border:1px solid #65553B;border-radius:5px;padding:7px;");
    EXPECT_TRUE(table->isSortingEnabled());
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    auto* row = qobject_cast<QHBoxLayout*>(bar->layout()->itemAt(0)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->itemAt(0)->widget(), bar->query);
    EXPECT_EQ(row->itemAt(1)->widget(), bar->count);
    EXPECT_EQ(row->itemAt(2)->widget(), bar->resume);
    EXPECT_EQ(row->itemAt(3)->widget(), bar->retry);
    EXPECT_EQ(bar->layout()->itemAt(1)->widget(), bar->notice);
    // Qt's clear button comes with the first text in the field, and clears it.
    bar->query->setText(QStringLiteral("히어로"));
    EXPECT_TRUE(bar->query->isClearButtonEnabled());
    bar->query->clear();
    EXPECT_EQ(bar->count->text().toStdString(), "표시 0 / 전체 0");
}

TEST_F(ResultViewBarTest, CountsShownRowsAgainstTheWholeResultList)
{
    table->setSortingEnabled(false);
    // 1,500 results but 1,234 rows: the first figure counts visible rows, the second the results,
    // and both get thousands separators.
    for (int i = 0; i < 1500; ++i)
        rows.push_back(Json{{"닉네임", "n" + std::to_string(i)}});
    for (int i = 0; i < 1234; ++i)
        add_row(i, "n");
    bar->apply_filter();
    EXPECT_EQ(bar->count->text().toStdString(), "표시 1,234 / 전체 1,500");
}

TEST_F(ResultViewBarTest, EveryWordMustOccurSomewhereInTheRow)
{
    add_result({{"닉네임", "xAbcx"}, {"직업", "Bishop"}, {"월드", "스카니아"}});     // 0
    add_result({{"닉네임", "abc"}, {"직업", "아크"}, {"월드", "루나"}});             // 1
    add_result({{"닉네임", "zzz"}, {"직업", "bishop"}, {"장비명", "제네시스 ABC"}}); // 2
    add_result({{"닉네임", 0}, {"직업", nullptr}, {"길드", "Straße"}});              // 3

    struct Case
    {
        const char* query;
        std::vector<int> ids;
    };
    // "abc 루나" leaves row 1 because rows 0 and 2 contain the first word but not the second.
    // "bishop스카니아" finds nothing although row 0 holds both parts: a word has to lie within one
    // field. "strasse" finds "Straße" through case folding.
    const std::vector<Case> cases = {
        {"", {0, 1, 2, 3}},
        {"   ", {0, 1, 2, 3}},
        {"  ABC   bishop ", {0, 2}}, // one word in the nickname, the other in the job
        {"abc", {0, 1, 2}},
        {"스카니아", {0}},
        {"abc 루나", {1}},
        {"strasse", {3}},
        {"0", {}},    // a value of 0 never matches
        {"none", {}}, // nor does an absent value
        {"bishop스카니아", {}},
    };
    table->setSortingEnabled(false);
    for (const auto& c : cases) {
        bar->query->setText(QString::fromStdString(c.query)); // textChanged runs the filter
        // Setting the text the box already holds emits no textChanged, as with the first, empty
        // query, so the filter is also run directly.
        bar->apply_filter();
        EXPECT_EQ(shown_ids(), c.ids) << c.query;
    }
}

TEST_F(ResultViewBarTest, RowsWithoutAResultShowOnlyForAnEmptyQuery)
{
    // Index 0 is the one valid id here; -1 and 9 point to no result, so the two extra rows have no
    // fields to match, and the total stays at 1.
    add_result({{"닉네임", "abc"}});
    add_row(-1, "orphan");
    add_row(9, "past the end");
    bar->apply_filter();
    EXPECT_EQ(shown_ids().size(), 3u);
    bar->query->setText("a");
    EXPECT_EQ(shown_ids(), (std::vector<int>{0}));
    EXPECT_EQ(bar->count->text().toStdString(), "표시 1 / 전체 1");
}

TEST_F(ResultViewBarTest, HidingTheCurrentRowClearsTheSelection)
{
    add_result({{"닉네임", "alpha"}});
    add_result({{"닉네임", "beta"}});
    // Sorting is on and ascending, so alpha is in row 0; the query "beta" then hides the current
    // row.
    table->setCurrentCell(0, 0); // alpha
    bar->query->setText("alp");
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_FALSE(table->selectedItems().isEmpty());

    bar->query->setText("beta");
    EXPECT_EQ(table->currentRow(), -1);
    EXPECT_TRUE(table->selectedItems().isEmpty());
}

// Typing a word that leaves one row, then Tab into the table: the row is current but not selected, and
// Down, with no other row to go to, picks it so that Enter opens it.
TEST_F(ResultViewBarTest, DownPicksTheOneRowAFilterLeaves)
{
    QWidget window;
    std::vector<int> opened;
    host(window, opened);
    add_result({{"닉네임", "alpha"}});
    add_result({{"닉네임", "beta"}});
    add_result({{"닉네임", "gamma"}});
    bar->query->setFocus(Qt::TabFocusReason);
    bar->query->setText("gam");
    ASSERT_EQ(shown_ids(), (std::vector<int>{2}));
    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), table);
    // sendEvent delivers the key at once, without the event loop, to whichever widget has the
    // focus at that moment.
    const auto press = [](int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    press(Qt::Key_Down);
    EXPECT_FALSE(table->selectedItems().isEmpty());
    EXPECT_EQ(rv::result_index(*table), 2);
    press(Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<int>{2}));
    unhost(window);
}

// From the filter box: Down goes to the first row the table shows, Enter opens the one row left.
TEST_F(ResultViewBarTest, DownAndEnterInTheBoxReachTheTable)
{
    enum Focus
    {
        in_box,
        in_table
    };
    struct Case
    {
        const char* query;
        int key;
        Focus focus;
        int current; // the result the table stands on, -1 for none
        std::vector<int> opened;
    };
    // Results 0, 1 and 2 are gamma, beta and alpha, and all three contain "a". The ascending sort
    // draws alpha first, so Down must land on id 2 rather than on id 0.
    const Case cases[] = {
        {"a", Qt::Key_Down, in_table, 2, {}},    // alpha, drawn first of the three
        {"gam", Qt::Key_Down, in_table, 0, {}},  // the only row left
        {"zzz", Qt::Key_Down, in_box, -1, {}},   // nothing to go to
        {"gam", Qt::Key_Return, in_box, 0, {0}}, // one row: it opens
        {"gam", Qt::Key_Enter, in_box, 0, {0}},  // the keypad's Enter too
        {"a", Qt::Key_Return, in_box, -1, {}},   // three rows: none is meant
    };
    QWidget window;
    std::vector<int> opened;
    host(window, opened);
    add_result({{"닉네임", "gamma"}});
    add_result({{"닉네임", "beta"}});
    add_result({{"닉네임", "alpha"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " " + std::to_string(c.key));
        opened.clear();
        // One bar and table serve all the cases, so a selection, current row or opened id left by
        // the case before would distort the next.
        table->clearSelection();
        table->setCurrentIndex({});
        bar->query->setFocus(Qt::TabFocusReason);
        bar->query->setText(QString::fromUtf8(c.query));
        QKeyEvent event(QEvent::KeyPress, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(bar->query, &event);
        EXPECT_EQ(QApplication::focusWidget(), c.focus == in_table ? static_cast<QWidget*>(table) : bar->query);
        EXPECT_EQ(table->currentRow() < 0 ? -1 : rv::result_index(*table), c.current);
        if (c.current >= 0)
            EXPECT_TRUE(table->selectionModel()->isRowSelected(table->currentRow(), {}));
        EXPECT_EQ(opened, c.opened);
    }
    unhost(window);
}

TEST_F(ResultViewBarTest, ResortingReappliesTheFilter)
{
    add_result({{"닉네임", "b-match"}});
    add_result({{"닉네임", "a-other"}});
    add_result({{"닉네임", "c-match"}});
    bar->query->setText("match");
    // Before the sort the rows are a-other, b-match, c-match with the first hidden; afterwards
    // they run c-match, b-match, a-other, and the last must be the hidden one. add_row wrote the
    // same text in both columns, so sorting by column 1 gives that order.
    table->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder); // as a title click does
    for (int r = 0; r < table->rowCount(); ++r) {
        const bool matches = table->item(r, 0)->text().contains("match");
        EXPECT_EQ(table->isRowHidden(r), !matches) << r;
    }
    EXPECT_EQ(table->item(0, 0)->text().toStdString(), "c-match");
    EXPECT_EQ(bar->count->text().toStdString(), "표시 2 / 전체 3");
}

TEST_F(ResultViewBarTest, CompletionStatesSetButtonsAndNotice)
{
    struct Case
    {
        const char* name;
        Json state;
        bool retry;
        bool resume;
        std::string notice; // empty: hidden
    };
    // Keys absent from a state count as false, as the empty object shows. Being stopped outranks
    // being incomplete: with both set, the notice is the stop sentence alone, unresolved count or
    // not. A finished retry is announced when retry_history has an entry, and one limited
    // ranking_coverage entry is enough for the scope sentence even without scope_limited.
    const std::vector<Case> cases = {
        {"empty", Json::object(), false, false, ""},
        {"stopped, resumable, retryable",
         {{"stopped", true}, {"resumable", true}, {"retryable", true}},
         true,
         true,
         STOP + " 중단 검색 이어하기로 계속할 수 있습니다."},
        {"stopped and incomplete", {{"stopped", true}, {"incomplete", true}, {"unresolved", 3}}, false, false, STOP},
        {"incomplete, not retryable",
         {{"incomplete", true}, {"unresolved", 2500}, {"retryable", false}},
         false,
         false,
         "조회 미완료 · 2,500명은 조건 충족 여부를 확인하지 못했습니다. 표시된 결과는 확인된 대상만 포함합니다. 기록 "
         "저장에 실패했습니다. 새 검색을 실행하세요."},
        {"incomplete, retryable",
         {{"incomplete", true}, {"unresolved", 7}, {"retryable", true}},
         true,
         false,
         "조회 미완료 · 7명은 조건 충족 여부를 확인하지 못했습니다. 표시된 결과는 확인된 대상만 포함합니다. 실패 "
         "대상만 "
         "재조회할 수 있습니다."},
        {"retry finished",
         {{"retry_history", Json::array({Json::object()})}},
         false,
         false,
         "실패 대상 재조회를 마쳤습니다. 기존 확인 결과는 이전 조회값을 유지하며, 재조회 기록은 검색 기록 파일에 "
         "남습니다."},
        {"empty retry history", {{"retry_history", Json::array()}}, false, false, ""},
        {"coverage limited without scope flag",
         {{"stopped", true}, {"ranking_coverage", Json::array({{{"limited", false}}, {{"limited", true}}})}},
         false,
         false,
         STOP + "\n" + LIMITED},
        {"backup only", {{"backup_restored", true}}, false, false, BACKUP},
        {"stopped, restored, backup",
         {{"stopped", true}, {"restored", true}, {"backup_restored", true}},
         false,
         false,
         STOP + "\n" + RESTORED + "\n" + BACKUP},
        {"export warnings",
         {{"scope_limited", true}, {"export_warnings", Json::array({"x"})}},
         false,
         false,
         LIMITED + "\n검색 결과와 진행 기록은 저장됐습니다. 자동 CSV/TXT 저장 일부가 실패했으므로 결과 화면에서 다시 "
                   "내보내세요."},
    };
    for (const auto& c : cases) {
        // The same bar takes the states in turn, so one state must wipe what the last one set: the
        // empty retry history has to hide the notice of the case before it.
        bar->set_completion(c.state);
        EXPECT_EQ(bar->retry->isEnabled(), c.retry) << c.name;
        EXPECT_EQ(bar->resume->isEnabled(), c.resume) << c.name;
        EXPECT_EQ(notice(), c.notice) << c.name;
        // isHidden() tells the label's own flag; isVisible() would be false throughout, as the bar
        // is not shown in this test.
        EXPECT_EQ(bar->notice->isHidden(), c.notice.empty()) << c.name;
    }
}

} // namespace

// A page holding shared rows: the bar filters what the rows hold at the time of the pass, so a row
// rewritten in place is matched by its new content; a null row matches no word.
TEST(ResultViewBarShared, FiltersSharedRowsByTheirCurrentContent)
{
    kelvarn::testing::ensure_qt_app();
    QTableWidget table(0, 1);
    std::vector<std::shared_ptr<Json>> rows = {std::make_shared<Json>(Json{{"닉네임", "하늘"}}),
                                               std::make_shared<Json>(Json{{"닉네임", "바다"}}), nullptr};
    // Here the callback hands out shared pointers rather than values, and the null third entry
    // still counts in the total of 3.
    rv::ResultViewBar bar(&table, [&rows] { return std::span<const std::shared_ptr<Json>>(rows); });
    // The bar turns sorting on when built, so it is switched off to keep the inserted rows where
    // they are put.
    table.setSortingEnabled(false);
    for (int id = 0; id < 3; ++id) {
        table.insertRow(id);
        auto* item = new rv::ResultItem(QString::number(id));
        item->setData(rv::ROW_ID, id);
        table.setItem(id, 0, item);
    }
    const auto shown = [&table] {
        std::vector<int> ids;
        for (int r = 0; r < table.rowCount(); ++r) {
            if (!table.isRowHidden(r))
                ids.push_back(rv::result_index(table, r));
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };

    bar.query->setText(QStringLiteral("하늘"));
    EXPECT_EQ(shown(), std::vector<int>({0}));
    EXPECT_EQ(bar.count->text().toStdString(), "표시 1 / 전체 3");

    *rows[1] = Json{{"닉네임", "하늘빛"}}; // rewritten in place, same object
    // Changing the pointed-to object emits no signal, so the pass has to be started by hand. "하늘빛"
    // contains "하늘", so row 1 appears too.
    bar.apply_filter();
    EXPECT_EQ(shown(), std::vector<int>({0, 1}));

    bar.query->clear();
    EXPECT_EQ(shown(), std::vector<int>({0, 1, 2}));
}
