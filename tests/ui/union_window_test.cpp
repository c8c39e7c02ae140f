// The union finder window: shell, title bar, condition cards, date and world inputs and the pages.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/responsive/search_form_scroll.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/qt_events.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
namespace fs = std::filesystem;
using kelvarn::Json;
using namespace std::chrono;

// A worker that only ends once asked to stop.
class WaitingWorker : public uu::SearchThread
{
public:
    // The empty object and array are placeholders: the run() below never reads them, so a test
    // needs no search input to get a live thread.
    explicit WaitingWorker(QObject* parent) : SearchThread(Json::object(), Json::array(), parent) {}
    // Blocks on the stop event, so the thread stays alive for as long as a test needs it.
    // Something has to call stop() before the parent window goes, because destroying a QThread
    // that still runs is fatal.
    void run() override { stop_event()->wait(); }
};

// Korea wall time as the UTC instant of the clock seam.
kelvarn::clock::UtcTime kst(int y, int mo, int d, int h, int mi)
{
    // Korea is nine hours ahead of UTC, so an early hour lands on the previous UTC day: kst(2025,
    // 3, 10, 1, 59) is 16:59 UTC on 9 March.
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} - kelvarn::clock::KST_OFFSET;
}

// Gives each test a prepared environment and a clock that stands still until the test advances it.
// Both are members, so they are in place before a test body builds its first window and are still
// there when that window is destroyed.
class UnionWindow : public ::testing::Test
{
protected:
    // Noon on 10 March 2025 in Korea is well past the two o'clock limit, so a new window's date
    // starts at 2025-03-09, the value the tests below count on.
    UnionWindow() : clock_source(std::make_shared<kelvarn::clock::FakeSource>(kst(2025, 3, 10, 12, 0))) {}

    // Fills a card through its own widgets, so the card's signals run as they do for typed input.
    // With no job given the combo keeps its selection, which on a new card leaves the card
    // incomplete.
    static void fill(uu::ConditionCard* card, const QString& level, const QString& job = QStringLiteral("비숍"))
    {
        card->level->setText(level);
        if (!job.isEmpty())
            card->job->setCurrentText(job);
    }
    // Reads the dynamic property that the style sheet selects on, one entry per slot. A property
    // that was never set converts to false, so untouched cards read as not marked.
    static std::vector<bool> marks(const uu::MainWindow& w)
    {
        std::vector<bool> out;
        for (const uu::ConditionCard* card : w.condition_cards)
            out.push_back(card->property("main").toBool());
        return out;
    }
    static QStringList world_items(const uu::MainWindow& w)
    {
        QStringList out;
        for (int i = 0; i < w.world_combo->count(); ++i)
            out << w.world_combo->itemText(i);
        return out;
    }

    kelvarn::testing::home_env::Fixture env;
    std::shared_ptr<kelvarn::clock::FakeSource> clock_source;
    // Must stay below clock_source: members are initialised in the order of declaration, and this
    // one takes the pointer at its own construction.
    kelvarn::clock::ScopedSource scoped{clock_source};
};

TEST_F(UnionWindow, NewWindowShowsHomeWithOnlyItsButtonCheckedAndTheStartTexts)
{
    uu::MainWindow w;
    EXPECT_EQ(w.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    EXPECT_EQ(w.size(), QSize(1536, 930));
    EXPECT_EQ(w.minimumSize(), QSize(1366, 780));
    EXPECT_EQ(w.stack->currentIndex(), 0);
    // Collecting the captions of all checked buttons lets one comparison prove both that a single
    // button is checked and that it is the right one.
    QStringList checked;
    for (const auto& [key, button] : w.titlebar->nav)
        if (button->isChecked())
            checked << button->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("검색 조건")});
    EXPECT_EQ(w.status_dot->text(), QStringLiteral("●"));
    EXPECT_EQ(w.status_label->text(), QStringLiteral("검색을 시작할 수 있습니다."));
    EXPECT_EQ(w.footer_meta->text(), QStringLiteral("데이터 출처: NEXON Open API"));
    EXPECT_EQ(w.condition_count->text(), QStringLiteral("입력한 캐릭터  0 / 6"));
    EXPECT_EQ(w.count_badge->text(), QStringLiteral("0명"));
    EXPECT_EQ(w.search_btn->text(), QStringLiteral("검색 시작"));
    EXPECT_TRUE(w.results.empty());
    EXPECT_TRUE(w.history.empty());
    EXPECT_TRUE(w.search_thread.isNull());
    EXPECT_EQ(w.date_edit->text(), QStringLiteral("2025-03-09"));
    EXPECT_EQ(w.world_type_combo->currentText(), QStringLiteral("전체"));
    EXPECT_EQ(marks(w), std::vector<bool>(6, false));

    QStringList keys;
    // The position in pages is also the index in the stack. Code that reaches a page as pages[2]
    // or by stack index depends on the two staying in step, so a new page has to go into both at
    // the same place.
    for (int i = 0; i < int(w.pages.size()); ++i) {
        keys << w.pages[std::size_t(i)].first;
        EXPECT_EQ(w.stack->widget(i), w.pages[std::size_t(i)].second);
    }
    EXPECT_EQ(keys, (QStringList{"home", "history", "logs", "settings", "help"}));
    EXPECT_EQ(w.stack->count(), 5);
    EXPECT_NE(w.shared_settings, nullptr);
    EXPECT_NE(w.guide, nullptr);
}

TEST_F(UnionWindow, ShowPageSwitchesTheStackAndLeavesExactlyThatButtonChecked)
{
    uu::MainWindow w;
    // The keys jump around instead of following the stack's order, and logs comes twice in a row,
    // so showing the page that is already open must leave its button checked.
    const std::vector<std::pair<QString, int>> cases = {
        {"settings", 3}, {"logs", 2}, {"logs", 2}, {"help", 4}, {"home", 0}};
    for (const auto& [key, index] : cases) {
        w.show_page(key);
        EXPECT_EQ(w.stack->currentIndex(), index) << key.toStdString();
        for (const auto& [k, button] : w.titlebar->nav)
            EXPECT_EQ(button->isChecked(), k == key) << key.toStdString();
    }
    // A click on the button already checked unchecks it first; the page switch checks it again.
    w.titlebar->nav[1].second->click();
    w.titlebar->nav[1].second->click();
    EXPECT_EQ(w.stack->currentIndex(), 1);
    EXPECT_TRUE(w.titlebar->nav[1].second->isChecked());
    // An unknown key is reported by an exception and not ignored, so callers that pass keys from
    // elsewhere have to deal with it themselves.
    EXPECT_THROW(w.show_page("search"), std::out_of_range);
}

TEST_F(UnionWindow, TitleBarShowsTheBrandAndFallsBackToAStarWithoutTheIcon)
{
    {
        // The inner block destroys this window before the root folder is changed below, so the two
        // windows never share a root.
        uu::MainWindow w;
        EXPECT_EQ(w.titlebar->objectName(), QStringLiteral("titlebar"));
        EXPECT_EQ(w.titlebar->height(), 60);
        EXPECT_FALSE(w.titlebar->icon->pixmap().isNull());
        // These are upper bounds, so an image that is not square passes with its shorter side
        // below 34. The label around it has a fixed 38 by 38.
        EXPECT_LE(w.titlebar->icon->pixmap().width(), 34);
        EXPECT_LE(w.titlebar->icon->pixmap().height(), 34);
        EXPECT_EQ(w.titlebar->icon->size(), QSize(38, 38));
        QStringList texts;
        for (QLabel* label : w.titlebar->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("타른 유니온챔피언 검색기")));
        EXPECT_TRUE(texts.contains(QStringLiteral("v2.1.19")));
        EXPECT_TRUE(texts.contains(QStringLiteral("T A R N   U N I O N   C H A M P I O N   F I N D E R")));
        QStringList window_buttons;
        // The page buttons share one object name and are skipped by it. What is left must be the
        // three window buttons, listed in the order findChildren gives them.
        for (QPushButton* button : w.titlebar->findChildren<QPushButton*>())
            if (button->objectName() != QStringLiteral("navButton")) {
                window_buttons << button->text();
                EXPECT_EQ(button->size(), QSize(42, 38));
            }
        EXPECT_EQ(window_buttons, (QStringList{"-", "□", "×"}));
    }
    const fs::path bare = env.root / "bare";
    fs::create_directories(bare);
    // Comes before the window is built, because the constructor has already chosen between picture
    // and star by the time the checks run. The new folder is empty, so no icon can be found.
    kelvarn::paths::override_root(bare);
    uu::MainWindow w;
    EXPECT_TRUE(w.titlebar->icon->pixmap().isNull());
    EXPECT_EQ(w.titlebar->icon->text(), QStringLiteral("✦"));
    EXPECT_EQ(w.titlebar->icon->size(), QSize(38, 38));
    EXPECT_EQ(w.titlebar->icon->alignment(), Qt::AlignCenter);
}

TEST_F(UnionWindow, TitleBarDragsOnlyWithTheLeftButtonAndDoubleClickToggles)
{
    using kelvarn::testing::send_mouse;
    uu::MainWindow w;
    w.show();
    w.move(100, 100);
    QCoreApplication::processEvents();
    uu::TitleBar* bar = w.titlebar;
    // The mouse events carry screen coordinates, so the grip point is mapped once and reused. The
    // window's frame corner is taken in the same coordinates, which makes the two comparable.
    const QPoint grip = bar->mapToGlobal(QPoint(200, 30));
    const QPoint start = w.frameGeometry().topLeft();

    // A press with the right button must leave drag_pos empty, since that is the state a later
    // move looks at before it touches the window.
    send_mouse(bar, QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(40, 10), Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(bar->drag_pos);
    EXPECT_EQ(w.frameGeometry().topLeft(), start);
    send_mouse(bar, QEvent::MouseButtonRelease, grip, Qt::RightButton, Qt::NoButton);

    send_mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(bar->drag_pos);
    // The press stores the distance from the window's corner to the pointer. A move then places
    // the corner at pointer minus distance: (grip + (40, 10)) - (grip - start) = start + (40, 10),
    // so the window keeps its hold on the pointer and does not jump.
    EXPECT_EQ(*bar->drag_pos, grip - start);
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(40, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.frameGeometry().topLeft(), start + QPoint(40, 10));
    send_mouse(bar, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(bar->drag_pos);
    // Puts the window back where it began, so that the stray move below, if it were obeyed, would
    // show up as a difference from start.
    w.move(start);
    QCoreApplication::processEvents();
    // After any release a move with the left button held does nothing until the next press.
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(40, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.frameGeometry().topLeft(), start);

    send_mouse(bar, QEvent::MouseButtonDblClick, grip, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(w.isMaximized());
    send_mouse(bar, QEvent::MouseButtonDblClick, grip, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(w.isMaximized());
    send_mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // Taken after the press, so the comparison covers the move alone: a maximized window must not
    // be dragged off its place.
    const QPoint maximized_at = w.frameGeometry().topLeft();
    send_mouse(bar, QEvent::MouseMove, grip + QPoint(40, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.frameGeometry().topLeft(), maximized_at);
    send_mouse(bar, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    // The double click maximized the window and this call restores it, so both work on the same
    // window state.
    w.toggle_maximize();
    EXPECT_FALSE(w.isMaximized());
}

TEST_F(UnionWindow, SheetIsTheWindowsOwnFollowedByTheResultPanelSheet)
{
    uu::MainWindow w;
    // The order of the two parts matters: in a Qt style sheet the later of two equally specific
    // rules wins, so the result panel's rules prevail where both parts style the same thing.
    EXPECT_EQ(w.styleSheet(),
              QString::fromUtf8(uu::UNION_QSS) + QString::fromUtf8(kelvarn::ui::layout_theme::RESULT_PANEL_QSS));
    // This selector ties the sheet to the property set on the marked card. Renaming the property
    // or the object name on one side alone would drop the look without an error.
    EXPECT_TRUE(w.styleSheet().contains(QStringLiteral("#conditionCard[main=\"true\"]")));
}

TEST_F(UnionWindow, MainMarkerFollowsTheHighestCompleteCardEarliestSlotOnATie)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, std::pair<QString, QString>>> cards; // slot -> (level, job)
        int main_slot;                                                  // 0: none
        int count;
    };
    // Cards are filled in the order listed, not in slot order. In the tie, slot 3 and slot 4 both
    // hold 270 and slot 1 holds 200, so slot 3 wins by position and the count is 3. In the next
    // case 290 is the highest level but has no job, so slot 2 with 220 is marked and the count is
    // 1.
    const std::vector<Case> cases = {
        {"higher later slot", {{2, {"250", "비숍"}}, {5, {"260", "히어로"}}}, 5, 2},
        {"tie goes to the earlier slot", {{3, {"270", "비숍"}}, {4, {"270", "팔라딘"}}, {1, {"200", "비숍"}}}, 3, 3},
        {"card without a job takes no part", {{1, {"290", ""}}, {2, {"220", "비숍"}}}, 2, 1},
        {"non-numeric text reads as level 0", {{1, {"2a", "비숍"}}, {2, {" ", "비숍"}}}, 0, 0},
        {"zero is incomplete", {{4, {"000", "비숍"}}}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new window for each case, so no level or job is left over from the one before.
        uu::MainWindow w;
        for (const auto& [slot, entry] : c.cards)
            fill(w.condition_cards[slot - 1], entry.first, entry.second);
        std::vector<bool> expected(6, false);
        if (c.main_slot > 0)
            expected[std::size_t(c.main_slot - 1)] = true;
        EXPECT_EQ(marks(w), expected) << c.name;
        EXPECT_EQ(w.condition_count->text(), QStringLiteral("입력한 캐릭터  %1 / 6").arg(c.count)) << c.name;
    }

    // Clearing the marked card moves the mark; clearing the last complete card removes it.
    uu::MainWindow w;
    // Slot 5 holds 260 against 250 in slot 2 and has the mark. Clearing it must hand the mark back
    // to slot 2, which works only if the clearing makes the window compare all cards again.
    fill(w.condition_cards[1], "250");
    fill(w.condition_cards[4], "260");
    w.condition_cards[4]->clear_btn->click();
    EXPECT_EQ(marks(w), (std::vector<bool>{false, true, false, false, false, false}));
    w.condition_cards[1]->clear_btn->click();
    EXPECT_EQ(marks(w), std::vector<bool>(6, false));
    EXPECT_EQ(w.condition_count->text(), QStringLiteral("입력한 캐릭터  0 / 6"));
}

TEST_F(UnionWindow, CardValueSignalsAndMainLook)
{
    uu::MainWindow w;
    w.show();
    uu::ConditionCard* card = w.condition_cards[2];
    EXPECT_EQ(card->objectName(), QStringLiteral("conditionCard"));
    // The first entry is the prompt and not a job, so 49 entries mean 48 jobs. An index of 0
    // therefore stands for "nothing chosen".
    EXPECT_EQ(card->job->count(), 49);
    EXPECT_EQ(card->job->itemText(0), QStringLiteral("직업 선택"));
    EXPECT_EQ(card->level->accessibleName(), QStringLiteral("3번 레벨"));
    EXPECT_EQ(card->clear_btn->toolTip(), QStringLiteral("3번 조건 지우기"));
    EXPECT_EQ(card->level_value(), 0);
    EXPECT_FALSE(card->value());

    int changes = 0;
    QObject::connect(card, &uu::ConditionCard::changed, [&] { ++changes; });
    // setText goes past the line edit's validator, so 350 gets in although the field calls it
    // unacceptable. level_value() and value() report the number as it stands and do not consult
    // the validator.
    fill(card, "350");
    EXPECT_EQ(card->level_value(), 350);
    EXPECT_FALSE(card->level->hasAcceptableInput());
    ASSERT_TRUE(card->value());
    // The row counts from 1, so the card at index 2 gives row 3. The comparison is on the dumped
    // text, so the order of the keys counts as well.
    EXPECT_EQ(card->value()->dump(), R"({"level":350,"class":"비숍","row":3})");
    // One signal for the level and one for the job: a listener that reacts to `changed` sees the
    // half-filled card in between.
    EXPECT_EQ(changes, 2);

    // clear: both inputs reset before one `changed`, also on an empty card.
    changes = 0;
    QString seen_text = "unset";
    int seen_index = -1;
    // Reads both inputs at the moment of the signal. If clear() reset the level, signalled, and
    // then reset the job, seen_index would still hold the old job; checking the card afterwards
    // could not tell the difference.
    auto probe = QObject::connect(card, &uu::ConditionCard::changed, [&] {
        seen_text = card->level->text();
        seen_index = card->job->currentIndex();
    });
    card->clear();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seen_text, QString());
    EXPECT_EQ(seen_index, 0);
    card->clear();
    EXPECT_EQ(changes, 2);
    QObject::disconnect(probe);

    // Compares rendered pixels, because the property alone proves nothing: Qt does not evaluate
    // property selectors again when a dynamic property changes, so set_main() has to make the
    // style apply anew, in both directions.
    const QImage normal = card->grab().toImage();
    card->set_main(true);
    const QImage marked = card->grab().toImage();
    card->set_main(false);
    EXPECT_NE(marked, normal);
    EXPECT_EQ(card->grab().toImage(), normal);
}

TEST_F(UnionWindow, CollectRequestsGivesFilledCardsInOrderWithTheChosenWorld)
{
    uu::MainWindow w;
    // Filled in the order 5, 2, 1, while the result must come in slot order 2, 5. The spaces
    // around 260 show that the level is trimmed before it is read as a number.
    fill(w.condition_cards[4], " 260 ", "듀얼블레이더");
    fill(w.condition_cards[1], "250");
    fill(w.condition_cards[0], "270", ""); // no job: not filled
    EXPECT_EQ(w.collect_requests().dump(), R"([{"level":250,"class":"비숍","row":2,"world":""},)"
                                           R"({"level":260,"class":"듀얼블레이더","row":5,"world":""}])");
    // The type has to be chosen first: it rebuilds the world list, and setCurrentText on a combo
    // box that is not editable does nothing for a text the list lacks.
    w.world_type_combo->setCurrentText(QStringLiteral("일반"));
    w.world_combo->setCurrentText(QStringLiteral("베라"));
    const Json requests = w.collect_requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const Json& r : requests)
        EXPECT_EQ(r["world"], "베라");

    // With no card filled the result is an empty array and not null, so callers can loop over it
    // or ask its size without a special case.
    uu::MainWindow empty;
    EXPECT_EQ(empty.collect_requests(), Json::array());
}

TEST_F(UnionWindow, WorldListFollowsTheWorldTypeSilently)
{
    uu::MainWindow w;
    EXPECT_EQ(world_items(w), QStringList{QStringLiteral("전체 월드")});
    EXPECT_FALSE(w.world_combo->isEnabled());

    // One switch of the type and what the world list must look like right after it. The steps run
    // on the same window, so each starts from the selection the previous one left.
    struct Step
    {
        QString type;
        QString shown; // the selection right after the switch
        int items;
        bool enabled;
        QString select; // then chosen by the user; empty: nothing
    };
    // Two rules show in the sequence. A selection survives when the new list still has it, as with
    // 핼리오스 in the third step; otherwise the first entry is taken, as in the fourth, where the
    // normal list lacks 핼리오스. An unknown type gets the same 13 entries as the normal one.
    const std::vector<Step> steps = {
        {"일반", "전체 일반 월드", 13, true, "베라"},
        {"에오스·핼리오스", "에오스", 2, true, "핼리오스"},
        {"에오스·핼리오스", "핼리오스", 2, true, ""},
        {"일반", "전체 일반 월드", 13, true, "베라"},
        {"일반", "베라", 13, true, ""},
        {"전체", "전체 월드", 1, false, ""},
        {"에오스·핼리오스", "에오스", 2, true, ""},
        {"아무 유형", "전체 일반 월드", 13, true, ""},
    };
    // Never set back to zero, so the count must hold at 0 through all the steps. Rebuilding the
    // list would normally emit both signals as the current entry changes, hence the two
    // connections.
    int heard = 0;
    QObject::connect(w.world_combo, &QComboBox::currentIndexChanged, [&] { ++heard; });
    QObject::connect(w.world_combo, &QComboBox::currentTextChanged, [&] { ++heard; });
    for (const Step& s : steps) {
        const QString before = w.world_combo->currentText();
        // Two kinds of step cannot go through the combo box: choosing the text already shown emits
        // nothing, and the unknown type is not among its entries. Those call the sync directly.
        if (s.type == QStringLiteral("아무 유형") || s.type == w.world_type_combo->currentText())
            w._sync_world_options(s.type);
        else
            w.world_type_combo->setCurrentText(s.type);
        const std::string label = s.type.toStdString() + " after " + before.toStdString();
        EXPECT_EQ(w.world_combo->currentText(), s.shown) << label;
        EXPECT_EQ(w.world_combo->count(), s.items) << label;
        EXPECT_EQ(w.world_combo->isEnabled(), s.enabled) << label;
        EXPECT_EQ(heard, 0) << label;
        if (!s.select.isEmpty()) {
            // Keeps the test's own selection out of the count, which is meant for signals caused
            // by the sync.
            w.world_combo->blockSignals(true);
            w.world_combo->setCurrentText(s.select);
            w.world_combo->blockSignals(false);
        }
    }
    w._sync_world_options(QStringLiteral("일반"));
    const QStringList normal = world_items(w);
    EXPECT_EQ(normal.front(), QStringLiteral("전체 일반 월드"));
    EXPECT_EQ(normal[1], QStringLiteral("스카니아"));
    EXPECT_EQ(normal.back(), QStringLiteral("노바"));
    EXPECT_FALSE(normal.contains(QStringLiteral("에오스")));
    EXPECT_EQ(w.world_combo->itemData(0).toString(), QString());
    EXPECT_EQ(w.world_combo->itemData(2).toString(), QStringLiteral("베라"));
}

TEST_F(UnionWindow, DefaultDayFollowsKoreaTimeAndTheTwoOClockRule)
{
    struct Case
    {
        kelvarn::clock::UtcTime at;
        QDate day;
    };
    // Before two o'clock the day before yesterday counts: 01:59 on 10 March gives 8 March, one
    // minute later gives 9 March. The third entry is written in UTC: 18:30 on 9 March is 03:30 on
    // 10 March in Korea, so the answer is 9 March, where a UTC reading would give 8 March. The
    // rest cross the end of February, with and without a leap day, and the end of a year.
    const std::vector<Case> cases = {
        {kst(2025, 3, 10, 1, 59), QDate(2025, 3, 8)},
        {kst(2025, 3, 10, 2, 0), QDate(2025, 3, 9)},
        {sys_days{year{2025} / 3 / 9} + hours{18} + minutes{30}, QDate(2025, 3, 9)},
        {kst(2025, 3, 1, 0, 30), QDate(2025, 2, 27)},
        {kst(2024, 3, 1, 0, 30), QDate(2024, 2, 28)},
        {kst(2026, 1, 1, 1, 0), QDate(2025, 12, 30)},
    };
    for (const Case& c : cases) {
        // Overrides the fixture's clock for one round. The picker is built inside this scope
        // because it reads the clock in its constructor, both for its text and for the latest day
        // it knows.
        kelvarn::clock::ScopedSource at(std::make_shared<kelvarn::clock::FakeSource>(c.at));
        EXPECT_EQ(uu::_yesterday_kst_qdate(), c.day) << c.day.toString(Qt::ISODate).toStdString();
        uu::DatePicker picker;
        EXPECT_EQ(picker.text(), c.day.toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_EQ(picker.maximum_qdate, c.day);
    }
}

TEST_F(UnionWindow, ResetRefusedWhileSearchingElseClearsAllButTheSortChoice)
{
    uu::MainWindow w;
    fill(w.condition_cards[0], "250");
    w.world_type_combo->setCurrentText(QStringLiteral("일반"));
    w.world_combo->setCurrentText(QStringLiteral("베라"));
    w.date_edit->setText(QStringLiteral("2025-01-05"));
    w.sort_combo->setCurrentIndex(1);
    // Results, table row and badge are filled by hand, without a search, so that the reset has
    // something to keep in the first half and something to clear in the second.
    w.results.push_back(Json::object({{"score", 1}}));
    w.home_table->add_result(Json::object(), 1);
    w.count_badge->setText(QStringLiteral("1명"));

    auto* worker = new WaitingWorker(&w);
    // Starting the worker and storing it here is what makes the window count as searching. The
    // pointer is not cleared below, yet the second reset goes through, so the refusal depends on
    // the thread still running and not on the pointer being set.
    w.search_thread = worker;
    worker->start();
    w.reset_all();
    EXPECT_EQ(w.status_label->text(), QStringLiteral("검색을 중지한 뒤 초기화하세요. 진행 중인 결과는 유지됩니다."));
    EXPECT_EQ(w.condition_cards[0]->level->text(), QStringLiteral("250"));
    EXPECT_EQ(w.world_combo->currentText(), QStringLiteral("베라"));
    EXPECT_EQ(w.date_edit->text(), QStringLiteral("2025-01-05"));
    EXPECT_EQ(w.results.size(), 1u);
    EXPECT_EQ(w.home_table->rowCount(), 1);
    EXPECT_EQ(w.count_badge->text(), QStringLiteral("1명"));
    worker->stop();
    // stop() merely asks; without waiting for the thread to end, the next reset could still find
    // it running and be refused.
    worker->wait();

    clock_source->advance(24 * 3600); // the default day is computed anew at the reset
    w.reset_all();
    EXPECT_EQ(w.status_label->text(), QStringLiteral("초기화되었습니다."));
    EXPECT_EQ(w.condition_cards[0]->level->text(), QString());
    EXPECT_EQ(w.condition_cards[0]->job->currentIndex(), 0);
    EXPECT_EQ(w.condition_count->text(), QStringLiteral("입력한 캐릭터  0 / 6"));
    EXPECT_EQ(w.world_type_combo->currentText(), QStringLiteral("전체"));
    EXPECT_EQ(world_items(w), QStringList{QStringLiteral("전체 월드")});
    // The picker held 2025-01-05 and the window started with 2025-03-09. Only a day computed from
    // the advanced clock gives 2025-03-10.
    EXPECT_EQ(w.date_edit->text(), QStringLiteral("2025-03-10"));
    EXPECT_TRUE(w.results.empty());
    EXPECT_EQ(w.home_table->rowCount(), 0);
    EXPECT_EQ(w.home_table->minimumHeight(), 80);
    EXPECT_EQ(w.count_badge->text(), QStringLiteral("0명"));
    EXPECT_EQ(w.sort_combo->currentIndex(), 1);
}

TEST_F(UnionWindow, CardsStandThreePerRowFrom896PixelsAndTwoBelow)
{
    // Embedded as the main window does it, in a host that no screen limits.
    QWidget host;
    auto* host_layout = new QVBoxLayout(&host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    // Declared after the host and so destroyed before it. The window lives on the stack but
    // becomes the host's child, and a host destroyed first would try to delete it.
    uu::MainWindow w;
    w.titlebar->hide();
    w.setWindowFlags(Qt::Widget);
    // Lifts the standalone minimum of 1366x780, which would otherwise keep the form from getting
    // as narrow as the widths tested here.
    w.setMinimumSize(0, 0);
    w.setParent(&host);
    host_layout->addWidget(&w);
    host.resize(1060, 1400);
    host.show();
    QWidget* viewport = w.search_form_scroll->viewport();
    QCoreApplication::processEvents();
    // Tall enough that the form never needs a scroll bar, which would change the viewport's width.
    auto settle = [&](int target) {
        // Corrects the host by the amount the viewport is off: with a viewport of 1000 and a
        // target of 896, the host shrinks by 104. A resize takes effect through events and may
        // shift other parts, hence several rounds; callers assert the width returned, since the
        // loop may end without reaching the target.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            if (viewport->width() != target)
                host.resize(host.width() + target - viewport->width(), 1400);
        }
        return viewport->width();
    };
    QGridLayout* grid = nullptr;
    // The grid is found by its content: indexOf returns -1 for a layout that does not hold the
    // first card.
    for (QGridLayout* g : w.findChildren<QGridLayout*>())
        if (g->indexOf(w.condition_cards[0]) >= 0)
            grid = g;
    ASSERT_NE(grid, nullptr);
    // Takes a slot counted from 1 and gives its row and column counted from 0. With three columns
    // slot 6 is index 5, so row 5 / 3 = 1 and column 5 % 3 = 2; with two columns it is row 2,
    // column 1.
    auto place = [&](int slot) {
        int row = 0, column = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(w.condition_cards[slot - 1]), &row, &column, &rs, &cs);
        return std::pair(row, column);
    };
    ASSERT_EQ(settle(896), 896);
    EXPECT_EQ(w._condition_grid->columns(), 3);
    EXPECT_EQ(place(4), std::pair(1, 0));
    EXPECT_EQ(place(6), std::pair(1, 2));
    // One pixel below the limit. The cards already placed have to move to new cells, so this also
    // covers a change of columns on a live window.
    ASSERT_EQ(settle(895), 895);
    EXPECT_EQ(w._condition_grid->columns(), 2);
    EXPECT_EQ(place(3), std::pair(1, 0));
    EXPECT_EQ(place(6), std::pair(2, 1));
}

TEST_F(UnionWindow, SettingsHistoryAndLogPages)
{
    uu::MainWindow w;
    EXPECT_EQ(w.worker_spin->minimum(), 1);
    EXPECT_EQ(w.worker_spin->maximum(), 48);
    EXPECT_EQ(w.worker_spin->value(), 20);
    EXPECT_EQ(w.page_spin->minimum(), 1);
    EXPECT_EQ(w.page_spin->maximum(), 5000);
    EXPECT_EQ(w.page_spin->value(), 800);
    EXPECT_FALSE(w.perfect_check->isChecked());
    // A step adds 50 to the value as it stands and does not round to a multiple, so 1 becomes 51.
    // Near the top it is cut off at the maximum: 4990 + 50 would be 5040 and gives 5000.
    const std::vector<std::pair<int, int>> steps = {{800, 850}, {4990, 5000}, {1, 51}, {5000, 5000}};
    for (const auto& [from, to] : steps) {
        w.page_spin->setValue(from);
        w.page_spin->stepUp();
        EXPECT_EQ(w.page_spin->value(), to) << from;
    }
    // A value outside the range is not refused but moved to the nearest limit, 99 to 48 and 0 to
    // 1.
    w.worker_spin->setValue(99);
    EXPECT_EQ(w.worker_spin->value(), 48);
    w.worker_spin->setValue(0);
    EXPECT_EQ(w.worker_spin->value(), 1);

    EXPECT_EQ(w.history_table->columnCount(), 9);
    EXPECT_EQ(w.history_table->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < 9; ++c) {
        headers << w.history_table->horizontalHeaderItem(c)->text();
        EXPECT_EQ(w.history_table->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
    }
    EXPECT_EQ(headers, (QStringList{"시간", "본캐 조건", "조건 수", "후보", "완전 일치", "일부 불일치", "미확인",
                                    "상태", "API 호출"}));
    EXPECT_EQ(w.history_table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(w.history_table->verticalHeader()->isVisible() && w.history_table->isVisible());
    // The window is never shown in this test, so isVisible() would be false for any widget.
    // isHidden() reports whether the header itself was hidden and works without showing it.
    EXPECT_TRUE(w.history_table->verticalHeader()->isHidden());

    EXPECT_TRUE(w.log_box->isReadOnly());
    // One line more than the box keeps: the oldest drops out, so the first line left is number 2
    // and the log cannot grow without end.
    for (int i = 1; i <= 3001; ++i)
        w.log(QStringLiteral("줄 %1").arg(i));
    EXPECT_EQ(w.log_box->document()->blockCount(), 3000);
    EXPECT_EQ(w.log_box->document()->firstBlock().text(), QStringLiteral("줄 2"));
    EXPECT_EQ(w.log_box->document()->lastBlock().text(), QStringLiteral("줄 3001"));
    QPushButton* clear = nullptr;
    for (QPushButton* b : w.pages[2].second->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("로그 비우기"))
            clear = b;
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(w.log_box->toPlainText().isEmpty());
    // After clearing, the next line must come first, with no blank line left ahead of it.
    w.log(QStringLiteral("다음 줄"));
    EXPECT_EQ(w.log_box->toPlainText(), QStringLiteral("다음 줄"));

    // The settings page shows no key field of its own.
    for (QLineEdit* edit : w.pages[3].second->findChildren<QLineEdit*>())
        EXPECT_NE(qobject_cast<QSpinBox*>(edit->parentWidget()), nullptr) << edit->objectName().toStdString();
}

TEST_F(UnionWindow, PageHeaderPutsTheRightWidgetLast)
{
    uu::MainWindow w;
    auto* extra = new QPushButton(QStringLiteral("x"));
    // The optional widget goes behind the spacer, which pushes it to the right edge. Without it
    // the same layout has three items, so positions 0 to 2 hold in both forms.
    QWidget* header = w._page_header(QStringLiteral("제목"), QStringLiteral("설명"), extra);
    auto* row = qobject_cast<QHBoxLayout*>(header->layout());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->count(), 4);
    EXPECT_EQ(row->itemAt(3)->widget(), extra);
    EXPECT_NE(row->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(row->stretch(1), 1);
    QWidget* plain = w._page_header(QStringLiteral("제목"), QStringLiteral("설명"));
    EXPECT_EQ(plain->layout()->count(), 3);
    // The layout made the header the parent of the extra button, so deleting the header frees the
    // button as well.
    delete header;
    delete plain;
}

TEST_F(UnionWindow, CloseStopsARunningSearchAndClosesAtOnceWhenIdle)
{
    {
        uu::MainWindow w;
        w.show();
        EXPECT_TRUE(w.close());
    }
    uu::MainWindow w;
    w.show();
    // The window is the worker's parent, so the thread object dies with the window and must have
    // ended by then.
    auto* worker = new WaitingWorker(&w);
    w.search_thread = worker;
    worker->start();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(worker->stop_event()->is_set());
    // Checked straight after close() and without a wait here, so close() itself must wait for the
    // thread after setting its stop event.
    EXPECT_TRUE(worker->isFinished());
    // The worker stays a child of the window: closing ends the thread but neither deletes it nor
    // hands it to another owner.
    EXPECT_EQ(worker->parent(), &w);
}

} // namespace
