// The detail dialog's outfit tab: the period fields and their corrections, loads with batched partial
// results and their texts, and the card grid with its columns, reuse and empty state.
#include <chrono>

#include <QLineEdit>

#include "kelvarn/base/errors.h"
#include "ui/equipment_detail_tabs_support.h"

namespace kelvarn::testing {
namespace {

using core::equipment_engine::Day;

// Drives the dialog's outfit tab by hand: a test opens a dialog, sets the period fields, and
// selects tab 3, which starts a load whose scripted worker lands in `outfits`. The test then emits
// that worker's status, partial, ready or failed signals itself. A partial is only parked until
// the batch timer fires, so a test waits for that timer before it checks cards or texts, while a
// ready or failed signal takes effect at once. Expected days are written as QDate and turned into
// the engine's Day where they are compared with what the worker received.
QDate qd(int y, int m, int d)
{
    return QDate(y, m, d);
}

// The fixture's clock starts at 2026-03-10 09:00 Korea time: the newest complete day is 2026-03-09.
const QDate kNewest = qd(2026, 3, 9);

// The casts are needed because std::chrono::month and day are built from unsigned values, while
// QDate returns int.
Day day(const QDate& date)
{
    return Day{std::chrono::year{date.year()}, std::chrono::month{unsigned(date.month())},
               std::chrono::day{unsigned(date.day())}};
}

class OutfitTabTest : public DetailTabsTest
{
protected:
    // The cards in grid order with their cells.
    struct Cell
    {
        QWidget* widget;
        int row, column;
    };
    // Walks the layout by item index, so entry i is the i-th widget added. The spans are read only
    // because getItemPosition fills four values; they are not kept.
    static std::vector<Cell> cells(EquipmentDetailDialog* d)
    {
        std::vector<Cell> out;
        for (int i = 0; i < d->outfit_layout->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            d->outfit_layout->getItemPosition(i, &row, &column, &rows, &columns);
            out.push_back({d->outfit_layout->itemAt(i)->widget(), row, column});
        }
        return out;
    }
    // Resizes the shown dialog until the grid's viewport is `width` wide.
    static void viewport_width(EquipmentDetailDialog* d, int width)
    {
        // Each round resizes by the remaining difference, and settle() lets the layout react
        // before the viewport is measured again. One round can miss when the layout does not pass
        // the change on one to one, and the bound of four keeps an unreachable width from looping
        // forever.
        for (int i = 0; i < 4 && d->outfit_scroll->viewport()->width() != width; ++i) {
            d->resize(d->width() + width - d->outfit_scroll->viewport()->width(), d->height());
            settle();
        }
        // ASSERT_EQ returns from this helper only; the calling test records the failure and goes
        // on.
        ASSERT_EQ(d->outfit_scroll->viewport()->width(), width);
    }
};

// The dialog that cannot read its period.
class UnreadablePeriodDialog : public EquipmentDetailDialog
{
public:
    using EquipmentDetailDialog::EquipmentDetailDialog;
    // Replaces the step in which the dialog reads its period, so the load fails before a worker
    // exists. The message reappears behind "조회 준비 실패: " in both status lines.
    std::pair<Day, Day> _outfit_dates() override { throw InputError("기간을 읽을 수 없습니다."); }
};

TEST_F(OutfitTabTest, TheFieldsOpenOnTheNewestThirtyDays)
{
    struct Case
    {
        double advance; // from 2026-03-10 09:00 KST
        QDate end;
    };
    // 01:59 and 02:00 of 2026-03-11 in Korea time.
    for (const Case& c : {Case{16 * 3600 + 59 * 60, qd(2026, 3, 9)}, Case{60, qd(2026, 3, 10)}}) {
        // The advances add up, so the cases depend on their order: 16 h 59 min take the clock from
        // 09:00 to 01:59 of the next day, and 60 seconds more reach 02:00. Only then does
        // 2026-03-10 count as complete.
        fake->advance(c.advance);
        auto* d = open();
        EXPECT_EQ(d->outfit_end->date(), c.end);
        // Both ends count, so 30 days reach back 29: from 2026-03-09 to 2026-02-08.
        EXPECT_EQ(d->outfit_start->date(), c.end.addDays(-29));
        EXPECT_EQ(d->outfit_start->minimum_qdate, qd(2023, 12, 21));
        EXPECT_EQ(d->outfit_end->maximum_qdate, c.end);
        EXPECT_EQ(d->outfit_start->maximum_qdate, c.end);
        auto* periods = d->tabs->widget(3)->findChild<QComboBox*>();
        ASSERT_NE(periods, nullptr);
        EXPECT_EQ(periods->currentText(), QStringLiteral("최근 30일"));
        EXPECT_EQ(d->outfit_limit->value(), 10);
        EXPECT_EQ(d->outfit_status->text(), QStringLiteral("코디 기록 탭을 선택하면 지정 기간을 조회합니다."));
        d->reject();
    }
}

TEST_F(OutfitTabTest, QuickPeriodsEndOnTheNewestDay)
{
    auto* d = open();
    auto* periods = d->tabs->widget(3)->findChild<QComboBox*>();
    struct Case
    {
        int index;
        QDate start;
    };
    // Both ends count here too: offsets of 6, 89, 184 and 29 days give periods of 7, 90, 185 and
    // 30 days.
    for (const Case& c : {Case{0, kNewest.addDays(-6)}, Case{2, kNewest.addDays(-89)}, Case{3, kNewest.addDays(-184)},
                          Case{1, kNewest.addDays(-29)}}) {
        d->outfit_start->setDate(qd(2025, 1, 1)); // a manual change the choice undoes
        periods->setCurrentIndex(c.index);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the test sends it itself.
        emit periods->activated(c.index);
        EXPECT_EQ(d->outfit_start->date(), c.start) << c.index;
        EXPECT_EQ(d->outfit_end->date(), kNewest);
    }
    EXPECT_TRUE(outfits.empty()); // choosing a period loads nothing
}

TEST_F(OutfitTabTest, ThePeriodIsCorrectedForTheLoad)
{
    // The fields hold what the user set; `start` and `end` are what the worker must get. The two
    // can differ, because not each correction is written back to the fields.
    struct Case
    {
        const char* name;
        QDate start_field, end_field;
        QDate start, end;
        QDate start_shown; // the start field afterwards
    };
    // 185 days is the longest period. With 186 the start moves forward by one day, in the worker
    // and in the field. A reversed pair is swapped for the worker only: the fields keep 2026-03-01
    // and 2026-02-20 as entered.
    const std::vector<Case> cases = {
        {"30 days", qd(2026, 2, 8), kNewest, qd(2026, 2, 8), kNewest, qd(2026, 2, 8)},
        {"185 days", kNewest.addDays(-184), kNewest, kNewest.addDays(-184), kNewest, kNewest.addDays(-184)},
        {"186 days", kNewest.addDays(-185), kNewest, kNewest.addDays(-184), kNewest, kNewest.addDays(-184)},
        {"reversed", qd(2026, 3, 1), qd(2026, 2, 20), qd(2026, 2, 20), qd(2026, 3, 1), qd(2026, 3, 1)},
        {"one day", qd(2025, 5, 5), qd(2025, 5, 5), qd(2025, 5, 5), qd(2025, 5, 5), qd(2025, 5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = open();
        d->outfit_start->setDate(c.start_field);
        d->outfit_end->setDate(c.end_field);
        // Selecting the tab starts the load, so the fields must be set before this line.
        d->tabs->setCurrentIndex(3);
        ASSERT_FALSE(outfits.empty());
        // `outfits` keeps growing over the cases, so the last entry belongs to the dialog just
        // opened.
        ScriptedOutfit* worker = outfits.back();
        EXPECT_EQ(worker->start_date, day(c.start));
        EXPECT_EQ(worker->end_date, day(c.end));
        EXPECT_EQ(d->outfit_start->date(), c.start_shown);
        EXPECT_EQ(d->outfit_end->date(), c.end_field);
        d->reject();
    }

    // Typed days outside the bounds (the fields clamp them only when editing ends) read as the bounds.
    struct Typed
    {
        const char *start_text, *end_text;
        QDate start, end;
    };
    auto* d = open();
    for (const Typed& t : {Typed{"2023-01-05", "2024-01-10", qd(2023, 12, 21), qd(2024, 1, 10)},
                           Typed{"2026-03-01", "2030-01-01", qd(2026, 3, 1), kNewest}}) {
        // Writing into the inner line edit goes round setDate, which leaves an out-of-range text
        // in place until the period is read.
        d->outfit_start->edit->setText(QString::fromLatin1(t.start_text));
        d->outfit_end->edit->setText(QString::fromLatin1(t.end_text));
        // Calls the reading step without starting a load. 2023-01-05 becomes the minimum
        // 2023-12-21, and 2030-01-01 becomes the newest day. Both corrected periods are shorter
        // than 185 days, so only the bounds act here.
        const auto [start, end] = d->_outfit_dates();
        EXPECT_EQ(start, day(t.start)) << t.start_text;
        EXPECT_EQ(end, day(t.end)) << t.end_text;
    }
}

TEST_F(OutfitTabTest, StatusTextsFromStartToCompletion)
{
    auto* d = open();
    d->outfit_start->setDate(qd(2024, 3, 1));
    d->outfit_end->setDate(qd(2024, 3, 30));
    d->tabs->setCurrentIndex(3);
    ScriptedOutfit* worker = outfits.back();
    EXPECT_EQ(worker->target_count, 10);
    EXPECT_FALSE(worker->force_refresh);
    EXPECT_EQ(d->outfit_status->text(),
              QStringLiteral("2024-03-01 ~ 2024-03-30 · 코디 변화 최대 10건 조회를 시작합니다..."));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("코디 기록 조회 시작..."));
    EXPECT_EQ(d->outfit_query->text(), QStringLiteral("중지"));

    emit worker->status(QStringLiteral("코디 기록 8/30일 · 외형 변화 1건 · 이미지 별도 로딩"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("코디 기록 8/30일 · 외형 변화 1건 · 이미지 별도 로딩"));
    // The current look is not a found change: this payload has one row and the text still says 0건.
    emit worker->partial(outfit_payload(outfit_rows(0), 0, 30)); // the current look alone
    wait_timer(d->_outfit_batch.timer());
    EXPECT_EQ(d->outfit_status->text(), QStringLiteral("코디 기록 조회 중 · 0/30일 · 발견 0건 · 화면 즉시 갱신"));
    // All three arrive before the timer fires, so only the last one, with 8 days checked, is
    // displayed.
    for (int checked : {4, 6, 8})
        emit worker->partial(outfit_payload(outfit_rows(1), checked, 30));
    EXPECT_TRUE(d->_outfit_batch.timer()->isActive());
    wait_timer(d->_outfit_batch.timer());
    EXPECT_EQ(d->outfit_status->text(), QStringLiteral("코디 기록 조회 중 · 8/30일 · 발견 1건 · 화면 즉시 갱신"));
    EXPECT_EQ(d->_outfit_cards.size(), 2u);

    // The completion text counts the current look as well: the same rows that read "발견 1건" while
    // loading read "2건 표시" here.
    Json done = outfit_payload(outfit_rows(1), 30, 30);
    done["cash_missing"] = 2;
    // Still parked when the final payload arrives. If it were shown later, the grid would hold
    // four cards instead of the two expected below.
    emit worker->partial(outfit_payload(outfit_rows(3), 20, 30)); // dropped by the final payload
    emit worker->ready(done);
    finish(worker);
    EXPECT_EQ(d->outfit_status->text(),
              QStringLiteral("Open API 코디 기록 조회 완료 · 30/30일 확인 · 2건 표시 · 캐시 장비 기록 없음 2건"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("코디 기록 조회 완료"));
    EXPECT_EQ(d->outfit_query->text(), QStringLiteral("조회"));
    EXPECT_TRUE(d->outfit_loaded);
    EXPECT_EQ(d->_outfit_cards.size(), 2u);
    ASSERT_TRUE(d->_outfit_cache.has_value());
    // The cached result is keyed by start, end and limit, so a change in one of them makes
    // different parameters.
    EXPECT_EQ(d->_outfit_cache->parameters, (ed::OutfitParameters{day(qd(2024, 3, 1)), day(qd(2024, 3, 30)), 10}));
}

TEST_F(OutfitTabTest, FailuresKeepWhatIsShown)
{
    auto* d = open();
    d->tabs->setCurrentIndex(3);
    ScriptedOutfit* worker = outfits.back();
    emit worker->partial(outfit_payload(outfit_rows(2), 10, 30));
    wait_timer(d->_outfit_batch.timer());
    // Parked but not yet shown when the failure arrives. The grid must stay at the three cards of
    // the earlier partial, the current look and two changes, rather than grow to five.
    emit worker->partial(outfit_payload(outfit_rows(4), 12, 30));
    emit worker->failed(QStringLiteral("서버 오류"));
    finish(worker);
    EXPECT_EQ(d->outfit_status->text(), QStringLiteral("조회 실패: 서버 오류"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("조회 실패: 서버 오류"));
    EXPECT_EQ(d->_outfit_cards.size(), 3u);
    EXPECT_FALSE(d->outfit_loaded);

    // A period that cannot be read: no worker, the cards and the cached result stay.
    auto* broken = open<UnreadablePeriodDialog>();
    broken->tabs->setCurrentIndex(3);
    // The one entry is the worker of the first dialog; the broken one added none.
    EXPECT_EQ(outfits.size(), 1u);
    EXPECT_EQ(broken->outfit_status->text(), QStringLiteral("조회 준비 실패: 기간을 읽을 수 없습니다."));
    EXPECT_EQ(broken->top->status->text(), QStringLiteral("조회 준비 실패: 기간을 읽을 수 없습니다."));
    EXPECT_EQ(broken->history_thread, nullptr);
    EXPECT_EQ(broken->outfit_query->text(), QStringLiteral("조회"));
}

TEST_F(OutfitTabTest, BadPayloadsReadAsEmpty)
{
    auto* d = open();
    d->tabs->setCurrentIndex(3);
    ScriptedOutfit* worker = outfits.back();
    // The payloads are an empty object, a bare number, fields of the wrong type, and a row list
    // mixing a number, an empty object and a numeric date. None may throw out of the slot.
    // Counters that are absent read as 0, hence "0/0일".
    for (const Json& bad : {Json::object(), Json(7), Json{{"rows", "x"}, {"checked", "3"}},
                            Json{{"rows", Json::array({1, Json::object(), Json{{"date", 5}}})}}}) {
        emit worker->partial(bad);
        wait_timer(d->_outfit_batch.timer());
    }
    EXPECT_EQ(d->outfit_status->text(), QStringLiteral("코디 기록 조회 중 · 0/0일 · 발견 2건 · 화면 즉시 갱신"));
    // The bytes \xff and \xfe are not valid UTF-8, yet the row must still get its card. The
    // literal is split after \xff because a hex escape would otherwise take in the digits of 2024.
    emit worker->partial(outfit_payload(Json::array({outfit_row("\xff" "2024", "ftp://img/\xfe.png")})));
    wait_timer(d->_outfit_batch.timer());
    EXPECT_EQ(d->_outfit_cards.size(), 1u);
    // A final payload of the wrong type still ends the load as a completed one with no rows, which
    // brings back the empty line.
    emit worker->ready(Json("nothing"));
    EXPECT_EQ(d->outfit_status->text(), QStringLiteral("Open API 코디 기록 조회 완료 · 0/0일 확인 · 0건 표시"));
    EXPECT_TRUE(d->_outfit_empty->isVisibleTo(d));
}

TEST_F(OutfitTabTest, TheGridFollowsTheViewportWidth)
{
    auto* d = open();
    d->outfit_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // a width that does not jump
    d->resize(1000, 800);
    d->show();
    settle();
    // Before any load: the empty line across the columns, the stretch on row 1.
    ASSERT_EQ(cells(d).size(), 1u);
    EXPECT_EQ(cells(d)[0].widget, d->_outfit_empty);
    EXPECT_EQ(d->_outfit_empty->text(), QStringLiteral("조회하면 현재 코디와 과거 외형 변화가 표시됩니다."));
    EXPECT_EQ(d->outfit_layout->rowStretch(1), 1);

    d->tabs->setCurrentIndex(3);
    emit outfits.back()->partial(outfit_payload(outfit_rows(4)));
    wait_timer(d->_outfit_batch.timer());
    // 750 is the smallest viewport width that gives three columns; 749 below gives two.
    viewport_width(d, 750);
    EXPECT_EQ(d->_outfit_columns, 3);
    // Keeps the card pointers in grid order, so the relayout below can be shown to move the same
    // widgets.
    std::vector<QWidget*> cards;
    for (const Cell& cell : cells(d))
        cards.push_back(cell.widget);
    struct Expect
    {
        int row, column;
    };
    // Cards fill row by row, card i at row i / columns and column i % columns. Card 3 is at (1, 0)
    // with three columns and at (1, 1) with two.
    const std::vector<Expect> three = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    const std::vector<Expect> two = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
    for (std::size_t i = 0; i < three.size(); ++i) {
        EXPECT_EQ(cells(d)[i].row, three[i].row);
        EXPECT_EQ(cells(d)[i].column, three[i].column);
    }
    // The stretch row takes the spare height below the cards. Two card rows put it on row 3, three
    // card rows on row 4.
    EXPECT_EQ(d->outfit_layout->rowStretch(3), 1);
    // QGridLayout keeps a row's stretch when its items go, so the 1 set for the empty state must
    // be taken back, or card row 1 would grow.
    EXPECT_EQ(d->outfit_layout->rowStretch(1), 0);
    EXPECT_EQ(d->outfit_layout->columnStretch(2), 1);

    viewport_width(d, 749);
    EXPECT_EQ(d->_outfit_columns, 2);
    ASSERT_EQ(cells(d).size(), 5u);
    for (std::size_t i = 0; i < two.size(); ++i) {
        EXPECT_EQ(cells(d)[i].widget, cards[i]); // the same cards, relaid
        EXPECT_EQ(cells(d)[i].row, two[i].row);
        EXPECT_EQ(cells(d)[i].column, two[i].column);
    }
    EXPECT_EQ(d->outfit_layout->rowStretch(4), 1);
    // The third column must lose its stretch too, or it would keep taking width while empty.
    EXPECT_EQ(d->outfit_layout->columnStretch(2), 0);
    EXPECT_FALSE(d->_outfit_empty->isVisibleTo(d));

    // The inline hint shows from a dialog width of 1000.
    d->resize(999, 800);
    settle();
    EXPECT_FALSE(d->outfit_inline_hint->isVisibleTo(d));
    d->resize(1000, 800);
    settle();
    EXPECT_TRUE(d->outfit_inline_hint->isVisibleTo(d));
}

TEST_F(OutfitTabTest, SameSnapshotsUpdateInPlace)
{
    auto* d = open();
    d->tabs->setCurrentIndex(3);
    ScriptedOutfit* worker = outfits.back();
    QLabel* empty = d->_outfit_empty; // shown by the start, made once per dialog
    ASSERT_NE(empty, nullptr);
    emit worker->partial(outfit_payload(outfit_rows(2, true)));
    wait_timer(d->_outfit_batch.timer());
    // A copy of the map, card pointers included: comparing it later shows that neither the keys
    // nor the widgets changed.
    const auto before = d->_outfit_cards;
    auto* first = before.begin()->second;
    EXPECT_EQ(first->hint->text(), QStringLiteral("착용 아이템 조회 중..."));
    // A relayout would show the card again; a hidden card tells that none happened.
    first->hide();
    Json loaded_rows = outfit_rows(2, false);
    // One item per row, which the hint then counts as "착용 1개".
    for (Json& row : loaded_rows)
        row["items"] = Json::array({Json{{"part", "모자"}, {"name", "리본"}, {"icon", ""}}});
    emit worker->partial(outfit_payload(loaded_rows));
    wait_timer(d->_outfit_batch.timer());
    EXPECT_EQ(d->_outfit_cards, before);
    EXPECT_FALSE(first->isVisibleTo(d));
    EXPECT_EQ(first->hint->text(), QStringLiteral("착용 1개 · 더블클릭"));

    // A new load clears the grid at once; the same snapshots then get new cards.
    std::vector<QPointer<QWidget>> old;
    for (const auto& [key, card] : before)
        old.emplace_back(card);
    // The first load must end before the click: while it runs, the same button reads "중지".
    finish(worker);
    d->outfit_query->click();
    EXPECT_TRUE(d->_outfit_cards.empty());
    EXPECT_EQ(d->_outfit_empty, empty);
    // isVisibleTo asks whether the label would show if its host did, so it works although this
    // dialog is never shown.
    EXPECT_TRUE(empty->isVisibleTo(d->outfit_host));
    settle();
    for (const auto& card : old)
        EXPECT_TRUE(card.isNull());
    // A final payload is shown without waiting for the batch timer.
    emit outfits.back()->ready(outfit_payload(loaded_rows));
    EXPECT_EQ(d->_outfit_cards.size(), 3u);
}

} // namespace
} // namespace kelvarn::testing
