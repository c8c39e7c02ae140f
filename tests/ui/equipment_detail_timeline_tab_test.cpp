// The detail dialog's timeline tab: load parameters and worker settings, status texts, batching of
// partial results, failure, and the card list with its filters, limit, empty states and card reuse.
#include <functional>
#include <set>

#include "kelvarn/base/clock.h"
#include "kelvarn/shared/api_wait.h"
#include "ui/equipment_detail_tabs_support.h"
#include "ui/long_text_support.h"

namespace kelvarn::testing {
namespace {

// Drives the timeline tab with scripted workers and checks what the dialog draws, stores and says.
// Showing the tab or pressing the query button starts a load and appends a worker to `timelines`;
// the test then emits that worker's signals itself and ends its thread with finish(). Partial
// payloads pass through a batch timer that tests must wait for, while a ready payload is applied
// during the emit. Filters work on the cards of the current load, and a new load drops those cards
// and resets the visible limit.
class TimelineTabTest : public DetailTabsTest
{
protected:
    // The cards in the list, top to bottom.
    static std::vector<QWidget*> shown_cards(EquipmentDetailDialog* d)
    {
        std::vector<QWidget*> cards;
        // Stops one short of the count to leave out the closing stretch. The empty-state label
        // shares the layout and is no card, so it is skipped too.
        for (int i = 0; i + 1 < d->timeline_layout->count(); ++i)
            if (QWidget* w = d->timeline_layout->itemAt(i)->widget(); w != nullptr && w != d->_timeline_empty)
                cards.push_back(w);
        return cards;
    }
    static QCheckBox* box(EquipmentDetailDialog* d, const std::string& kind)
    {
        for (const auto& [key, check] : d->t_filters)
            if (key == kind)
                return check;
        // Kinds without a box, such as "rename", end here, so callers must pass a kind that has
        // one.
        return nullptr;
    }
    // A timeline load started by showing the tab, with `events` applied as the final payload.
    ScriptedTimeline* loaded(EquipmentDetailDialog* d, const Json& events)
    {
        // Works on a dialog whose timeline is not loaded yet, as a loaded tab starts no worker and
        // back() would then be an older one. The thread keeps running after the payload, so
        // finish() must come before another query.
        d->tabs->setCurrentIndex(2);
        ScriptedTimeline* worker = timelines.back();
        emit worker->ready(timeline_payload(events));
        return worker;
    }
};

TEST_F(TimelineTabTest, ControlsBecomeTheLoadParametersAndTheWorkerSettings)
{
    struct Case
    {
        const char* name;
        std::function<void(EquipmentDetailDialog*)> setup;
        // True presses the query button, which also forces a refresh; false shows the tab, which
        // does not.
        bool by_button;
        ed::TimelineParameters parameters;
        // Days the worker looks back for the field changes; nullopt stands for the whole history.
        std::optional<std::int64_t> field_days;
        // The ticked kinds without "level", which reaches the worker as include_levels instead.
        std::set<std::string> fields;
        bool include_levels;
    };
    const std::vector<std::string> all = {"nickname", "guild", "world", "gender", "level"};
    const std::set<std::string> four = {"nickname", "guild", "world", "gender"};
    // In the last case guild and level are ticked with the first range: the parameters are {10,
    // 30, {guild, level}}, and the worker gets 30 days, fields {guild} and include_levels true.
    // With only levels ticked the days stay 90 although fields is empty.
    const std::vector<Case> cases = {
        {"untouched", [](EquipmentDetailDialog*) {}, false, {10, 90, all}, 90, four, true},
        {"query button", [](EquipmentDetailDialog*) {}, true, {10, 90, all}, 90, four, true},
        {"whole history, 25 levels",
         [](EquipmentDetailDialog* d) {
             // The fifth range entry has no day limit, so the parameters hold nullopt for the
             // days.
             d->timeline_range->setCurrentIndex(4);
             d->timeline_limit->setValue(25);
         },
         false,
         {25, std::nullopt, all},
         std::nullopt,
         four,
         true},
        {"only levels",
         [](EquipmentDetailDialog* d) {
             for (auto& [key, check] : d->t_filters)
                 check->setChecked(key == "level");
         },
         false,
         {10, 90, {"level"}},
         90,
         {},
         true},
        {"nothing ticked",
         [](EquipmentDetailDialog* d) {
             for (auto& [key, check] : d->t_filters)
                 check->setChecked(false);
         },
         false,
         {10, 90, {}},
         90,
         {},
         false},
        {"guild and levels, 30 days",
         [](EquipmentDetailDialog* d) {
             d->timeline_range->setCurrentIndex(0);
             for (auto& [key, check] : d->t_filters)
                 check->setChecked(key == "guild" || key == "level");
         },
         false,
         {10, 30, {"guild", "level"}},
         30,
         {"guild"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = open();
        c.setup(d);
        EXPECT_EQ(d->_timeline_parameters(), c.parameters);
        // The fixture keeps the workers of earlier cases in the list, so the check is for one more
        // and not for a fixed size.
        const std::size_t before = timelines.size();
        if (c.by_button)
            d->timeline_query->click();
        else
            d->tabs->setCurrentIndex(2);
        ASSERT_EQ(timelines.size(), before + 1);
        ScriptedTimeline* worker = timelines.back();
        EXPECT_EQ(d->history_thread.data(), worker);
        EXPECT_TRUE(worker->isRunning());
        EXPECT_EQ(worker->target_count, c.parameters.limit);
        EXPECT_EQ(worker->field_days, c.field_days);
        EXPECT_EQ(worker->fields, c.fields);
        EXPECT_EQ(worker->include_levels, c.include_levels);
        EXPECT_EQ(worker->force_refresh, c.by_button);
        EXPECT_EQ(worker->kind, QStringLiteral("timeline"));
        // The dialog keeps the parameters the load was started with, apart from the controls,
        // which may change while it runs.
        EXPECT_EQ(d->_timeline_active_parameters, c.parameters);
        EXPECT_EQ(d->timeline_query->text(), QStringLiteral("중지"));
        d->reject();
    }
}

TEST_F(TimelineTabTest, StatusTextsFromStartToCompletion)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* worker = timelines.back();
    EXPECT_EQ(d->timeline_status->text(),
              QStringLiteral("고속 타임라인 조회 중 · 레벨/닉네임/길드/월드/성별 변화를 확인합니다..."));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("타임라인 조회 시작..."));
    EXPECT_EQ(d->_timeline_empty->text(), QStringLiteral("타임라인을 조회하면 변화 이력이 여기에 표시됩니다."));

    emit worker->status(QStringLiteral("캐릭터 식별자 확인 중..."));
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("캐릭터 식별자 확인 중..."));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("캐릭터 식별자 확인 중..."));

    // Three level events and nine guild events on distinct days give the 12 and the 3 in the texts
    // below.
    Json events = level_events(3);
    for (int i = 0; i < 9; ++i)
        events.push_back(event("guild", "2024-12-0" + std::to_string(i + 1), "길드" + std::to_string(i)));
    Json partial = timeline_payload(events, 3);
    partial["basic"] = Json{{"character_name", "단풍"}, {"character_level", 290}};
    emit worker->partial(partial);
    // A partial is not drawn at the emit; its text and its basic data are checked once the batch
    // timer has fired.
    wait_timer(d->_timeline_batch.timer());
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("타임라인 조회 중 · 발견 12건 · 레벨 3건"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("캐릭터 식별자 확인 중...")); // untouched by partials
    EXPECT_EQ(d->current_basic["character_level"], 290);

    Json final_payload = timeline_payload(events, 3);
    // These counts add the two closing parts of the completion text, 1 and 2 days; a payload
    // without them ends after the level count.
    final_payload["missing"] = 1;
    final_payload["errors"] = 2;
    emit worker->ready(final_payload);
    EXPECT_EQ(
        d->timeline_status->text(),
        QStringLiteral("Open API 타임라인 조회 완료 · 이벤트 12건 · 레벨 이력 3건 · 공개 날짜 기록 없음 1일 · 조회 "
                       "실패 2일"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("타임라인 조회 완료"));
    EXPECT_TRUE(d->timeline_loaded);
    EXPECT_EQ(d->current_basic["character_level"], 290); // the ready basic was empty
    ASSERT_TRUE(d->_timeline_cache.has_value());
    // The cache holds the payload as it came, with its empty basic, although the dialog keeps
    // showing the earlier one.
    EXPECT_EQ(*d->_timeline_cache->payload, final_payload);

    // The worker's end after its result changes nothing but the button.
    finish(worker);
    EXPECT_EQ(d->timeline_query->text(), QStringLiteral("조회"));
    EXPECT_TRUE(d->timeline_status->text().startsWith(QStringLiteral("Open API 타임라인 조회 완료")));

    // A loaded tab starts nothing when shown again.
    d->tabs->setCurrentIndex(1);
    d->tabs->setCurrentIndex(2);
    EXPECT_EQ(timelines.size(), 1u);
}

// A wait that holds the worker's requests reads as the pages give it: what it waits for (the server
// pause is no request limit), counted down on the clock; the worker's latest text comes back after it.
TEST_F(TimelineTabTest, AWaitNamesWhatItWaitsForAndCountsDown)
{
    // Hides the fixture's clock of the same name; the end times and the countdown read this one,
    // so the test can move them with advance().
    const auto fake = std::make_shared<clock::FakeSource>();
    const clock::ScopedSource seam{fake};
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* worker = timelines.back();
    emit worker->status(QStringLiteral("캐릭터 식별자 확인 중..."));

    // The signal carries the moment the wait ends, not its length: 30 seconds from now on the
    // monotonic clock reads as 00:00:30.
    emit worker->api_wait(shared::api_wait::end_ms(clock::monotonic() + 30.0),
                          shared::api_wait::WaitKind::server_errors);
    const QString paused = QStringLiteral("서버 오류 일시 정지 중 · 남은 00:00:30");
    EXPECT_EQ(d->timeline_status->text(), paused);
    EXPECT_EQ(d->top->status->text(), paused);

    // The client's own cooldown text says less; the worker's next step waits for the end of the pause.
    emit worker->status(ed::DetailApiThread::cooldown_text(30));
    // Held back while the pause lasts and shown when it ends, further down.
    emit worker->status(QStringLiteral("일별 변화 3/10"));
    EXPECT_EQ(d->timeline_status->text(), paused);
    // The countdown is a child object of the worker, which is how the test gets hold of it to tick
    // it by hand.
    auto* countdown = worker->findChild<shared::api_wait::Countdown*>();
    ASSERT_NE(countdown, nullptr);
    fake->advance(1.0);
    countdown->tick();
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("서버 오류 일시 정지 중 · 남은 00:00:29"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("서버 오류 일시 정지 중 · 남은 00:00:29"));

    // 1 + 29 seconds reach the end of the 30. The text that returns is the last step, not the
    // cooldown text emitted before it.
    fake->advance(29.0);
    countdown->tick();
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("일별 변화 3/10"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("일별 변화 3/10"));

    // The request limit names itself, and the worker's word that a wait is over ends it at once.
    emit worker->api_wait(shared::api_wait::end_ms(clock::monotonic() + 75.0), shared::api_wait::WaitKind::rate_limit);
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("API 제한 대기 중 · 남은 00:01:15"));
    // An end of 0 means the wait is over, so the text returns without a tick although 75 seconds
    // were announced.
    emit worker->api_wait(0, shared::api_wait::WaitKind::rate_limit);
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("일별 변화 3/10"));
}

// A request asked again after a failed answer reads as the pages give it: what is asked again and how
// often, in front of the bare countdown of the wait before the next try, until it has its answer.
TEST_F(TimelineTabTest, ARequestAskedAgainSaysSoInFrontOfItsRetryCountdown)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* worker = timelines.back();
    emit worker->status(QStringLiteral("캐릭터 식별자 확인 중..."));
    const QString again = QStringLiteral("서버 응답을 다시 요청하는 중 · 2/8회");
    emit worker->api_retry(again);
    // The client's own retry text must not replace the fuller line set by api_retry.
    emit worker->status(ed::DetailApiThread::retry_text(2));
    EXPECT_EQ(d->timeline_status->text(), again);
    EXPECT_EQ(d->top->status->text(), again);
    // An empty text ends the retry. The status from before it returns, not the retry text emitted
    // in between.
    emit worker->api_retry(QString());
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("캐릭터 식별자 확인 중..."));
}

TEST_F(TimelineTabTest, PartialsAreBatchedAndTheNewestWins)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* worker = timelines.back();
    // The three partials hold 1, 2 and 3 events; one draw of the newest gives 3 cards, where
    // adding them up would give 6.
    for (int n = 1; n <= 3; ++n)
        emit worker->partial(timeline_payload(level_events(n), n));
    // Nothing is drawn before the timer fires, which the later partials did not restart.
    EXPECT_TRUE(d->_timeline_batch.timer()->isActive());
    EXPECT_TRUE(shown_cards(d).empty());
    EXPECT_EQ(d->timeline_status->text(),
              QStringLiteral("고속 타임라인 조회 중 · 레벨/닉네임/길드/월드/성별 변화를 확인합니다..."));
    wait_timer(d->_timeline_batch.timer());
    EXPECT_EQ(shown_cards(d).size(), 3u);
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("타임라인 조회 중 · 발견 3건 · 레벨 3건"));
    EXPECT_FALSE(d->_timeline_batch.pending().has_value());

    // A flush with nothing pending changes nothing.
    d->timeline_status->setText(QStringLiteral("marker"));
    // A flush that redrew the list would also rewrite the status, so the marker would be gone.
    d->_flush_timeline();
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("marker"));

    // The final payload drops a partial that is still pending.
    emit worker->partial(timeline_payload(level_events(5), 5));
    // The result arrives while the five-event partial is still waiting, so the list must end with
    // 4 cards and the completion text.
    emit worker->ready(timeline_payload(level_events(4), 4));
    EXPECT_FALSE(d->_timeline_batch.timer()->isActive());
    // Also runs the event loop, which would give a timer left active the chance to draw the older
    // partial.
    finish(worker);
    EXPECT_EQ(shown_cards(d).size(), 4u);
    EXPECT_TRUE(d->timeline_status->text().startsWith(QStringLiteral("Open API 타임라인 조회 완료 · 이벤트 4건")));
}

TEST_F(TimelineTabTest, AFailureStaysOnTheTabOverAPendingPartial)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* worker = timelines.back();
    emit worker->partial(timeline_payload(level_events(2), 2));
    wait_timer(d->_timeline_batch.timer());
    // Left waiting when the failure comes: if it were still drawn, the list would grow to 6 cards
    // and the progress text would cover the failure.
    emit worker->partial(timeline_payload(level_events(6), 6));
    emit worker->failed(QStringLiteral("네트워크 오류"));
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("조회 실패: 네트워크 오류"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("조회 실패: 네트워크 오류"));
    finish(worker);
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("조회 실패: 네트워크 오류"));
    EXPECT_EQ(shown_cards(d).size(), 2u); // what was shown stays
    // A failed load leaves neither the loaded mark nor a cache entry, although a partial was
    // drawn.
    EXPECT_FALSE(d->timeline_loaded);
    EXPECT_FALSE(d->_timeline_cache.has_value());
    EXPECT_EQ(d->timeline_query->text(), QStringLiteral("조회"));
}

TEST_F(TimelineTabTest, BadPayloadsReadAsEmpty)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* worker = timelines.back();
    // The shapes run from no events at all over a bare string and fields of the wrong type to a
    // list whose elements are not proper events. Each is waited for, so that none is replaced in
    // the batch before it is read.
    for (const Json& bad : {Json::object(), Json("text"), Json{{"events", "none"}, {"level_count", "x"}},
                            Json{{"events", Json::array({1, Json::array(), Json{{"type", 5}}})}}}) {
        emit worker->partial(bad);
        wait_timer(d->_timeline_batch.timer());
    }
    // The found count is the length of the last list, unreadable elements included. 1 and [] both
    // read as events without fields and share a card, while {"type": 5} has its own: 3 found, 2
    // cards.
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("타임라인 조회 중 · 발견 3건 · 레벨 0건"));
    // Kinds without a box always show; two events equal in every field share a card.
    EXPECT_EQ(shown_cards(d).size(), 2u);
    // Text that is not UTF-8 is shown replaced, never thrown.
    emit worker->partial(timeline_payload(Json::array({event("guild", "2025-01-01", "\xff\xfe길드")})));
    wait_timer(d->_timeline_batch.timer());
    ASSERT_EQ(shown_cards(d).size(), 1u);
    // Compares the end of the title alone, which leaves open how many replacement characters stand
    // for the two bad bytes.
    EXPECT_TRUE(
        shown_cards(d)[0]->findChild<QLabel*>(QStringLiteral("historyTitle"))->text().endsWith(QStringLiteral("길드")));
    // A result that is not even an object still completes the load, with zero events, and switches
    // the empty label from its prompt to the no-result text.
    emit worker->ready(Json::array());
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("Open API 타임라인 조회 완료 · 이벤트 0건 · 레벨 이력 0건"));
    EXPECT_EQ(d->_timeline_empty->text(), QStringLiteral("선택한 범위에서 표시할 변화 이력이 없습니다."));
}

TEST_F(TimelineTabTest, TheListShows150AtATime)
{
    struct Case
    {
        int events;
        // Cards shown right after the load, and after the button was pressed; the second is
        // checked only where there is a button.
        std::size_t first, after_press;
        bool button;
        QString text;
    };
    // 151 is the first count past one page: 150 cards, then the rest on a press. 150 fits exactly,
    // so the button stays hidden, though its text is still kept up to date.
    for (const Case& c : {Case{151, 150, 151, true, QStringLiteral("더 보기 · 150/151건 표시")},
                          Case{150, 150, 150, false, QStringLiteral("더 보기 · 150/150건 표시")},
                          Case{3, 3, 3, false, QStringLiteral("더 보기 · 3/3건 표시")}}) {
        SCOPED_TRACE(c.events);
        auto* d = open();
        // The events share one date but count down from Lv.300, so no two are equal and none share
        // a card.
        loaded(d, level_events(c.events));
        EXPECT_EQ(shown_cards(d).size(), c.first);
        // The dialog is not shown here, so isVisible() would be false in any case; isVisibleTo()
        // tells whether the button itself is hidden.
        EXPECT_EQ(d->timeline_more->isVisibleTo(d), c.button);
        EXPECT_EQ(d->timeline_more->text(), c.text);
        if (c.button) {
            d->timeline_more->click();
            // A press adds a whole page, 150 + 150, and does not stop at the 151 events there are.
            EXPECT_EQ(d->_timeline_visible_limit, 300);
            EXPECT_EQ(shown_cards(d).size(), c.after_press);
            EXPECT_FALSE(d->timeline_more->isVisibleTo(d));
            EXPECT_EQ(d->timeline_more->text(), QStringLiteral("더 보기 · 151/151건 표시"));
            // The next load starts at 150 again.
            finish(timelines.back());
            // The worker has to be ended first, because during a load this same button reads 중지
            // and does not stand for a query.
            d->timeline_query->click();
            EXPECT_EQ(d->_timeline_visible_limit, 150);
        }
        // The stretch stays the last item.
        const int last = d->timeline_layout->count() - 1;
        EXPECT_NE(d->timeline_layout->itemAt(last)->spacerItem(), nullptr);
        d->reject();
    }
}

TEST_F(TimelineTabTest, FiltersReuseTheCardsOfOneLoad)
{
    auto* d = open();
    const Json events =
        Json::array({event("nickname", "2025-02-01", "새이름", "이전: 옛이름"), event("level", "2025-01-31", "Lv.290"),
                     event("guild", "2025-01-30", "길드A"), event("level", "2025-01-20", "Lv.289")});
    loaded(d, events);
    // Kept to compare addresses later: equal pointers prove that the cards were reused and not
    // built again.
    const std::vector<QWidget*> first = shown_cards(d);
    ASSERT_EQ(first.size(), 4u);

    box(d, "level")->setChecked(false);
    // Entries 1 and 3 are the level events, so 0 and 2 remain, in their old order.
    EXPECT_EQ(shown_cards(d), (std::vector<QWidget*>{first[0], first[2]}));
    EXPECT_EQ(d->_timeline_cards.size(), 4u); // hidden ones stay cached
    box(d, "level")->setChecked(true);
    EXPECT_EQ(shown_cards(d), first); // the very same objects
    // Filters neither fetch nor touch what the load was started with.
    EXPECT_EQ(timelines.size(), 1u);
    EXPECT_EQ(d->_timeline_cache->parameters.kinds.size(), 5u);

    for (auto& [key, check] : d->t_filters)
        check->setChecked(false);
    // Nothing is left to show although the load brought four events, so the empty label appears
    // with the no-result text and not with the prompt to query.
    EXPECT_TRUE(shown_cards(d).empty());
    QLabel* empty = d->_timeline_empty;
    EXPECT_TRUE(empty->isVisibleTo(d));
    EXPECT_EQ(empty->text(), QStringLiteral("선택한 범위에서 표시할 변화 이력이 없습니다."));
    box(d, "guild")->setChecked(true);
    EXPECT_FALSE(empty->isVisibleTo(d));
    box(d, "guild")->setChecked(false);
    EXPECT_EQ(d->_timeline_empty, empty); // made once per dialog

    // A new load drops every card; the same events get new cards.
    for (auto& [key, check] : d->t_filters)
        check->setChecked(true);
    // Turns null when the card is deleted, which a plain pointer could not show.
    QPointer<QWidget> old_card = first[0];
    finish(timelines.back());
    d->timeline_query->click();
    EXPECT_TRUE(shown_cards(d).empty());
    EXPECT_FALSE(d->timeline_more->isVisibleTo(d));
    EXPECT_EQ(empty->text(), QStringLiteral("타임라인을 조회하면 변화 이력이 여기에 표시됩니다."));
    // The dropped cards have left the layout but may still await their deferred deletion, which
    // settle() carries out.
    settle();
    EXPECT_TRUE(old_card.isNull());
    emit timelines.back()->ready(timeline_payload(events));
    // The events equal those of the first load, yet their cards were deleted with it, so these
    // four are newly built.
    EXPECT_EQ(shown_cards(d).size(), 4u);
}

TEST_F(TimelineTabTest, CardsOfEveryKindAndOfSparseEvents)
{
    auto* d = open();
    // Besides the five kinds with a box, the list has a detail of blanks, a kind without a box, an
    // event with nothing but a text, and two events that differ in their detail alone and so get
    // separate cards.
    const Json events = Json::array({
        event("nickname", "2025-02-01", "새이름", "이전: 옛이름"),
        event("guild", "2025-02-01", "길드A"),
        event("world", "2025-02-01", "루나"),
        event("gender", "2025-02-01", "여"),
        event("level", "2025-02-01", "Lv.290", "   "),
        event("rename", "2025-01-31", "기타 변화"),
        Json{{"text", "종류 없음"}},
        event("guild", "2025-01-30", "길드B", "a"),
        event("guild", "2025-01-30", "길드B", "b"),
    });
    loaded(d, events);
    for (auto& [key, check] : d->t_filters)
        check->setChecked(false);
    const std::vector<QWidget*> cards = shown_cards(d);
    // The two are the "rename" event and the one without a type.
    ASSERT_EQ(cards.size(), 2u); // kinds without a box ignore the filters
    for (auto& [key, check] : d->t_filters)
        check->setChecked(true);

    struct Expect
    {
        QString date, badge, kind, title;
        // nullopt means that the card has no detail label at all, not that the label is empty; a
        // detail of three blanks counts as none.
        std::optional<QString> detail;
    };
    // An unknown kind keeps its name as the property but gets the general badge, an absent type
    // becomes "other" and an absent date "-".
    const std::vector<Expect> expected = {
        {"2025-02-01", "닉네임", "nickname", "새이름", QStringLiteral("이전: 옛이름")},
        {"2025-02-01", "길드", "guild", "길드A", std::nullopt},
        {"2025-02-01", "월드", "world", "루나", std::nullopt},
        {"2025-02-01", "성별", "gender", "여", std::nullopt},
        {"2025-02-01", "레벨", "level", "Lv.290", std::nullopt},
        {"2025-01-31", "변경", "rename", "기타 변화", std::nullopt},
        {"-", "변경", "other", "종류 없음", std::nullopt},
        {"2025-01-30", "길드", "guild", "길드B", QStringLiteral("a")},
        {"2025-01-30", "길드", "guild", "길드B", QStringLiteral("b")},
    };
    const std::vector<QWidget*> all = shown_cards(d);
    // Ends the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i]->objectName(), QStringLiteral("historyCard"));
        auto* date = all[i]->findChild<QLabel*>(QStringLiteral("historyDate"));
        auto* badge = all[i]->findChild<QLabel*>(QStringLiteral("timelineBadge"));
        auto* title = all[i]->findChild<QLabel*>(QStringLiteral("historyTitle"));
        auto* detail = all[i]->findChild<QLabel*>(QStringLiteral("historyDetail"));
        EXPECT_EQ(date->text(), expected[i].date);
        EXPECT_EQ(badge->text(), expected[i].badge);
        EXPECT_EQ(badge->property("kind").toString(), expected[i].kind);
        EXPECT_EQ(title->text(), expected[i].title);
        EXPECT_EQ(detail != nullptr, expected[i].detail.has_value());
        // The check above does not end the test, so both sides are tested again before they are
        // dereferenced.
        if (detail != nullptr && expected[i].detail) {
            EXPECT_EQ(detail->text(), *expected[i].detail);
        }
    }

    // An event that leaves the list loses its card; coming back, it gets a new one.
    QPointer<QWidget> gone = all[0];
    Json fewer = events;
    // Removes the nickname event, whose card `gone` watches; the other 8 of the 9 stay.
    fewer.erase(fewer.begin());
    // The worker is still running after its result, so a further partial is accepted and drawn
    // through the timer.
    emit timelines.back()->partial(timeline_payload(fewer));
    wait_timer(d->_timeline_batch.timer());
    settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(shown_cards(d).size(), 8u);
}

TEST_F(TimelineTabTest, ALevelHeldBeforeTheHistoryShowsItsWholeDate)
{
    auto* d = open();
    d->resize(1080, 800);
    loaded(d, Json::array({event("level", "2024-01-03", "Lv.261"), event("level", "2023-12-21 이전", "Lv.260")}));
    // Shown and settled so that the labels have their final width, on which cutting and tips
    // depend.
    d->show();
    settle();
    const std::vector<QWidget*> cards = shown_cards(d);
    ASSERT_EQ(cards.size(), 2u);
    auto* plain = cards[0]->findChild<QLabel*>(QStringLiteral("historyDate"));
    auto* before = cards[1]->findChild<QLabel*>(QStringLiteral("historyDate"));
    EXPECT_EQ(before->text(), QStringLiteral("2023-12-21 이전"));
    // Nothing cut (a cut label tips its whole text), in the chip's usual width.
    EXPECT_EQ(long_text::tip_of(plain), QString());
    EXPECT_EQ(long_text::tip_of(before), QString());
    // The same width that the long text tests expect, so the longer date fits without widening the
    // column.
    EXPECT_EQ(before->width(), 105);
}

} // namespace
} // namespace kelvarn::testing
