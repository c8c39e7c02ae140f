// The machinery both history tabs share: what a new worker is handed, the current-worker filter,
// the query button's stop and start, the missing-records suffix and the per-character session.
#include <functional>

#include "ui/equipment_detail_tabs_support.h"

namespace kelvarn::testing {
namespace {

// Level 285 matters: a later test has a worker return level 286, so the two records can be told
// apart.
const Json kBasic = {{"character_name", "단풍"}, {"world_name", "스카니아"}, {"character_level", 285}};

// Adds nothing to its base and only gives these tests a suite name of their own. In the lists
// `timelines` and `outfits` the newest worker is last, and `fake->advance` moves the clock that
// `_basic_fetched_at` is read from.
class HistoryMachineryTest : public DetailTabsTest
{
};

// A plain TEST is enough, because the suffix is built from the payload alone through a static
// call, without a dialog.
TEST(MissingStatus, NamesEachNonZeroCountInOrder)
{
    struct Case
    {
        Json data;
        QString text;
    };
    // Every part brings its own leading separator, so the suffix can be appended to a status as it
    // is and is empty when there is nothing to say. Cash records are counted in 건, the other two
    // in 일. A count that is the string "3" or null is left out like a zero, and a payload that is
    // not an object gives no text.
    for (const Case& c : {
             Case{Json{{"missing", 1}, {"errors", 2}, {"cash_missing", 4}},
                  QStringLiteral(" · 공개 날짜 기록 없음 1일 · 조회 실패 2일 · 캐시 장비 기록 없음 4건")},
             Case{Json{{"missing", 3}, {"errors", 0}, {"cash_missing", 0}},
                  QStringLiteral(" · 공개 날짜 기록 없음 3일")},
             Case{Json{{"errors", 12}}, QStringLiteral(" · 조회 실패 12일")},
             Case{Json{{"cash_missing", 1000}}, QStringLiteral(" · 캐시 장비 기록 없음 1000건")},
             Case{Json::object(), QString()},
             Case{Json{{"missing", "3"}, {"errors", nullptr}}, QString()},
             Case{Json::array(), QString()},
         }) {
        EXPECT_EQ(EquipmentDetailDialog::_missing_status(c.data), c.text) << c.data.dump();
    }
}

TEST_F(HistoryMachineryTest, ANewWorkerGetsTheIdAndOnlyFreshBasicData)
{
    struct Case
    {
        const char* name;
        bool identified;
        // Seconds the clock moves between the identity's arrival and the start of the worker.
        double age;
        bool forced;
        // What the worker must be handed; an empty object as the basic record means that it has to
        // fetch its own.
        std::string known_ocid;
        Json known_basic;
    };
    // The limit is exclusive: at 59 s the record is still handed over, at exactly 60 s it is not.
    // A forced load gets no record even at 1 s, but keeps the id, which does not age.
    for (const Case& c : {Case{"59 s old", true, 59.0, false, "ocid-1", kBasic},
                          Case{"60 s old", true, 60.0, false, "ocid-1", Json::object()},
                          Case{"forced", true, 1.0, true, "ocid-1", Json::object()},
                          Case{"before identity", false, 0.0, false, "", Json::object()}}) {
        SCOPED_TRACE(c.name);
        // Both tabs must follow the same rule. Each pass opens its own dialog, so no earlier load
        // or fetch time carries over.
        for (const int tab : {2, 3}) {
            auto* d = open();
            if (c.identified) {
                d->_identity_ready(Json{{"ocid", "ocid-1"}, {"basic", kBasic}});
                ASSERT_TRUE(wait_for([d] { return d->_workers.isEmpty(); })); // the profile worker ends at once
                settle();
            }
            fake->advance(c.age);
            // The forced case clicks without showing the tab first. Showing it would start an
            // unforced load, and the click would then stop that load instead of starting a forced
            // one.
            if (c.forced)
                (tab == 2 ? d->timeline_query : d->outfit_query)->click();
            else
                d->tabs->setCurrentIndex(tab);
            ed::DetailApiThread* worker = d->history_thread.data();
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(worker->known_ocid, c.known_ocid);
            EXPECT_EQ(worker->known_basic, c.known_basic);
            EXPECT_EQ(worker->force_refresh, c.forced);
            // The dialog keeps the worker in `_workers` as well as in `history_thread`, so it
            // still holds the worker after a cancel clears the latter.
            EXPECT_TRUE(d->_workers.contains(worker));
            d->reject();
        }
    }
}

// Follows one record through two loads: at 10 s it is reused and its time stays, at 110 s it is
// replaced and stamped anew.
TEST_F(HistoryMachineryTest, ReadyRecordsTheFetchTimeOnlyWhenTheWorkerFetched)
{
    auto* d = open();
    d->_identity_ready(Json{{"ocid", "ocid-1"}, {"basic", kBasic}});
    const double identified = d->_basic_fetched_at;
    fake->advance(10);
    d->tabs->setCurrentIndex(2); // handed the fresh record
    emit timelines.back()->ready(timeline_payload(Json::array()));
    // The worker only returned what it was given. A new stamp here would let a record that is
    // already 10 s old pass as fresh for another full 60 s.
    EXPECT_EQ(d->_basic_fetched_at, identified);
    fake->advance(100);
    finish(timelines.back());
    // 10 + 100 = 110 s have passed since the identity, beyond the 60 s limit, so this worker
    // starts without a record.
    d->tabs->setCurrentIndex(3); // too old: the worker fetches it
    Json payload = outfit_payload(outfit_rows(0));
    payload["basic"] = Json{{"character_name", "단풍"}, {"character_level", 286}};
    emit outfits.back()->ready(payload);
    // The time is that of the arrival, 110 s after the identity, and the record itself is replaced
    // too: level 286 instead of 285.
    EXPECT_EQ(d->_basic_fetched_at, identified + 110);
    EXPECT_EQ(d->current_basic["character_level"], 286);
}

TEST_F(HistoryMachineryTest, ACancelledWorkerIsNeverHeardAgain)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* old = timelines.back();
    // A partial is not drawn at once. It waits in `_timeline_batch` until the timer fires, which
    // gives the cancel below something to drop.
    emit old->partial(timeline_payload(level_events(2), 2));
    d->tabs->setCurrentIndex(1); // cancels: the pending partial goes too
    EXPECT_EQ(d->history_thread, nullptr);
    EXPECT_TRUE(old->stop_event->is_set());
    EXPECT_FALSE(d->_timeline_batch.timer()->isActive());
    EXPECT_FALSE(d->_timeline_batch.pending().has_value());
    EXPECT_EQ(d->timeline_query->text(), QStringLiteral("조회"));
    // Both texts are taken after the cancel, so any later difference can only come from the old
    // worker's signals.
    const QString status = d->timeline_status->text();
    const QString header = d->top->status->text();

    // Sends every kind of signal from a worker that is no longer `history_thread`. Each carries a
    // different text or event count, so one that slips through shows in the checks below.
    emit old->status(QStringLiteral("늦은 상태"));
    emit old->partial(timeline_payload(level_events(3), 3));
    emit old->ready(timeline_payload(level_events(4), 4));
    emit old->failed(QStringLiteral("늦은 실패"));
    finish(old); // its thread end too
    ASSERT_TRUE(old->isFinished());
    EXPECT_EQ(d->timeline_status->text(), status);
    EXPECT_EQ(d->top->status->text(), header);
    // Zero means that neither the dropped partial with 2 events nor the late ones with 3 and 4
    // reached the list.
    EXPECT_EQ(d->timeline_events.size(), 0u);
    EXPECT_FALSE(d->timeline_loaded);
    EXPECT_FALSE(d->_timeline_cache.has_value());
    EXPECT_FALSE(d->_timeline_batch.timer()->isActive());
    EXPECT_EQ(d->timeline_query->text(), QStringLiteral("조회"));
    // Letting go of an ended worker must not depend on its being current, or cancelled workers
    // would pile up in the dialog.
    EXPECT_FALSE(d->_workers.contains(old)); // the dialog let go of it when it ended
}

// The same button has two meanings: during its own tab's load it asks for a stop, otherwise it
// starts a forced load and cancels whatever the other tab is running.
TEST_F(HistoryMachineryTest, TheQueryButtonStopsItsOwnLoadAndStartsOverAnother)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    ScriptedTimeline* timeline = timelines.back();
    emit timeline->partial(timeline_payload(level_events(2), 2));

    d->timeline_query->click();
    EXPECT_TRUE(timeline->stop_event->is_set());
    // Unlike a tab change, a stop leaves the worker current, so its last signals are still heard
    // and the records found so far can be shown.
    EXPECT_EQ(d->history_thread.data(), timeline); // still current
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("중지 요청 · 확인한 기록은 남겨 둡니다."));
    // The label changes back only when the worker has really ended, not when the stop is
    // requested.
    EXPECT_EQ(d->timeline_query->text(), QStringLiteral("중지"));
    ASSERT_TRUE(wait_for([timeline] { return timeline->isFinished(); }));
    // The dialog takes the worker's end from its queued signals: wait for the end to be shown.
    EXPECT_TRUE(wait_for([d] { return d->timeline_query->text() == QStringLiteral("조회"); }));
    settle();
    EXPECT_EQ(d->timeline_status->text(), QStringLiteral("조회 중지됨 · 확인한 기록만 표시합니다."));
    EXPECT_EQ(d->timeline_query->text(), QStringLiteral("조회"));
    EXPECT_EQ(d->timeline_events.size(), 2u); // the pending partial was flushed at the end
    EXPECT_FALSE(d->timeline_loaded);
    // The click that stopped the load did not also start a new one.
    EXPECT_EQ(timelines.size(), 1u);

    // Showing the tab again starts a new, unforced load, as the stopped one never completed.
    d->tabs->setCurrentIndex(1);
    d->tabs->setCurrentIndex(2);
    ASSERT_EQ(timelines.size(), 2u);
    ScriptedTimeline* second = timelines.back();
    EXPECT_FALSE(second->force_refresh);

    // The other tab's button cancels this load and starts its own, forced.
    d->outfit_query->click();
    EXPECT_TRUE(second->stop_event->is_set());
    ASSERT_EQ(outfits.size(), 1u);
    EXPECT_EQ(d->history_thread.data(), outfits.back().data());
    EXPECT_TRUE(outfits.back()->force_refresh);
    EXPECT_EQ(outfits.back()->kind, QStringLiteral("outfit"));
    // A cancel resets the label at once, since the end of the cancelled worker will not be heard.
    EXPECT_EQ(d->timeline_query->text(), QStringLiteral("조회"));
    EXPECT_EQ(d->outfit_query->text(), QStringLiteral("중지"));
    // The cancelled worker ends while the outfit load runs. That end must neither turn the outfit
    // button back to 조회 nor write the stopped text into the timeline's status.
    finish(second);
    EXPECT_EQ(d->outfit_query->text(), QStringLiteral("중지"));
    EXPECT_NE(d->timeline_status->text(), QStringLiteral("조회 중지됨 · 확인한 기록만 표시합니다."));
}

TEST_F(HistoryMachineryTest, TheTitleLineSaysTheStopAsTheTabDoes)
{
    struct Case
    {
        int tab;
        // Text the worker reports while running; it must not remain in the title line once the
        // load is stopped.
        const char* running;
    };
    for (const Case& c : {Case{2, "최근 레벨과 일별 변화 조회 중 · 확인한 기록부터 표시합니다..."},
                          Case{3, "코디 기록 8/30일 · 외형 변화 1건 · 이미지 별도 로딩"}}) {
        SCOPED_TRACE(c.tab);
        auto* d = open();
        d->tabs->setCurrentIndex(c.tab);
        // A QPointer, because the worker may be deleted once it has ended; the wait below accepts
        // a null pointer as an end for that reason.
        const QPointer<ed::DetailApiThread> worker = d->history_thread.data();
        ASSERT_NE(worker, nullptr);
        emit worker->status(QString::fromUtf8(c.running));
        settle();
        QLabel* tab_status = c.tab == 2 ? d->timeline_status : d->outfit_status;
        EXPECT_EQ(d->top->status->text(), QString::fromUtf8(c.running));

        (c.tab == 2 ? d->timeline_query : d->outfit_query)->click();
        EXPECT_EQ(tab_status->text(), QStringLiteral("중지 요청 · 확인한 기록은 남겨 둡니다."));
        // The title line is compared with the tab's label after the request and again after the
        // end, so the two cannot drift apart at either step.
        EXPECT_EQ(d->top->status->text(), tab_status->text());
        ASSERT_TRUE(wait_for([worker] { return worker.isNull() || worker->isFinished(); }));
        QPushButton* query = c.tab == 2 ? d->timeline_query : d->outfit_query;
        EXPECT_TRUE(wait_for([query] { return query->text() == QStringLiteral("조회"); }));
        settle();
        EXPECT_EQ(tab_status->text(), QStringLiteral("조회 중지됨 · 확인한 기록만 표시합니다."));
        EXPECT_EQ(d->top->status->text(), tab_status->text());
        d->reject();
    }
}

TEST_F(HistoryMachineryTest, SessionKeys)
{
    struct Case
    {
        Json row;
        std::string key;
    };
    // A non-empty `_ocid` is the whole key. Otherwise the key is world, colon and trimmed name, so
    // " Foo " and "Foo" share an entry, and a missing part is simply left empty.
    for (const Case& c : {Case{Json{{"_ocid", "abc"}, {"월드", "스카니아"}, {"닉네임", "Foo"}}, "abc"},
                          Case{Json{{"_ocid", ""}, {"월드", "스카니아"}, {"닉네임", "Foo"}}, "스카니아:Foo"},
                          Case{Json{{"월드", "스카니아"}, {"닉네임", " Foo "}}, "스카니아:Foo"},
                          Case{Json{{"닉네임", "Foo"}}, ":Foo"}, Case{Json::object(), ":"}}) {
        auto* d = open(c.row);
        EXPECT_EQ(d->_history_session_key(), c.key) << c.row.dump();
        d->reject();
    }
    // ":" is never stored.
    std::vector<std::string> keys;
    for (const auto& [key, entry] : EquipmentDetailDialog::_history_sessions.entries())
        keys.push_back(key);
    // Five closes leave three entries: the second and third rows have the same key, and the bare
    // ":" identifies nobody.
    EXPECT_EQ(keys, (std::vector<std::string>{"abc", "스카니아:Foo", ":Foo"}));
}

// The limit is on saves, not on openings: an entry's place is decided by when its dialog was last
// closed.
TEST_F(HistoryMachineryTest, TheSessionKeepsTheTwentyLatestSaves)
{
    const auto row = [](int i) { return Json{{"_ocid", "id-" + std::to_string(i)}}; };
    const auto keys = [] {
        std::vector<std::string> out;
        // Entries are walked from the oldest save to the newest, so the front is the next one to
        // be evicted.
        for (const auto& [key, entry] : EquipmentDetailDialog::_history_sessions.entries())
            out.push_back(key);
        return out;
    };
    // Closing saves an entry even if no tab was ever loaded, which makes open and reject enough to
    // fill the store.
    for (int i = 1; i <= 20; ++i)
        open(row(i))->reject();
    ASSERT_EQ(EquipmentDetailDialog::_history_sessions.size(), 20u);
    // Nothing was loaded: each entry holds two nones.
    const ed::HistorySessionEntry* first = EquipmentDetailDialog::_history_sessions.find("id-1");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->timeline.has_value());
    EXPECT_FALSE(first->outfit.has_value());

    // Opening alone does not move an entry; closing saves it as the newest.
    auto* again = open(row(1));
    // Neither the lookup above nor the restore on opening counts as use; id-1 is still the oldest.
    EXPECT_EQ(keys().front(), "id-1");
    again->reject();
    EXPECT_EQ(keys().back(), "id-1");
    // The order is now 2 to 20, then 1. This save would make 21 entries, so id-2 goes and id-1
    // survives, leaving 18 + 2 = 20.
    open(row(21))->reject();
    std::vector<std::string> expected;
    for (int i = 3; i <= 20; ++i)
        expected.push_back("id-" + std::to_string(i));
    expected.push_back("id-1");
    expected.push_back("id-21");
    EXPECT_EQ(keys(), expected);

    // Without the reopening, the 21st save evicts the first.
    EquipmentDetailDialog::_history_sessions.clear();
    for (int i = 1; i <= 21; ++i)
        open(row(i))->reject();
    EXPECT_EQ(keys().size(), 20u);
    EXPECT_EQ(keys().front(), "id-2");
    EXPECT_EQ(keys().back(), "id-21");
}

TEST_F(HistoryMachineryTest, AClosedDialogSavesOnlyCompleteResults)
{
    const Json row = {{"_ocid", "ocid-7"}, {"닉네임", "단풍"}};
    auto* d = open(row);
    d->tabs->setCurrentIndex(2);
    const Json done = timeline_payload(level_events(3), 3);
    // Only `ready` marks a result as complete and makes it worth saving.
    emit timelines.back()->ready(done);
    finish(timelines.back());
    // An outfit load still running when the dialog closes contributes nothing.
    d->tabs->setCurrentIndex(3);
    // A partial alone fills no outfit cache, so the entry's outfit half stays empty while its
    // timeline half is kept.
    emit outfits.back()->partial(outfit_payload(outfit_rows(2)));
    d->reject();
    const ed::HistorySessionEntry* entry = EquipmentDetailDialog::_history_sessions.find("ocid-7");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->timeline.has_value());
    EXPECT_EQ(*entry->timeline->payload, done);
    // The inputs were never touched, so these are the tab's defaults: limit 10, range 90 and five
    // ticked filters.
    EXPECT_EQ(entry->timeline->parameters,
              (ed::TimelineParameters{10, 90, {"nickname", "guild", "world", "gender", "level"}}));
    EXPECT_FALSE(entry->outfit.has_value());
}

TEST_F(HistoryMachineryTest, ARestoredSessionShowsAtOnceAndLoadsNothing)
{
    const Json row = {{"_ocid", "ocid-9"}, {"닉네임", "단풍"}};
    Json events = Json::array({event("guild", "2025-02-01", "길드A"), event("level", "2025-01-31", "Lv.290")});
    Json timeline = timeline_payload(events, 1);
    timeline["missing"] = 2;
    Json outfit = outfit_payload(outfit_rows(2), 12, 12);
    ed::HistorySessionEntry entry;
    // Both ends count: 5 to 16 January is 12 days, matching the 12/12 in the payload and the
    // status text.
    const core::equipment_engine::Day start{std::chrono::year{2026}, std::chrono::month{1}, std::chrono::day{5}};
    const core::equipment_engine::Day end{std::chrono::year{2026}, std::chrono::month{1}, std::chrono::day{16}};
    entry.timeline = ed::TimelineCache{{7, 180, {"guild", "level"}}, std::make_shared<const Json>(timeline)};
    entry.outfit = ed::OutfitCache{{start, end, 4}, std::make_shared<const Json>(outfit)};
    // Stored before the dialog opens and under the row's `_ocid`, since that is the key the dialog
    // looks up.
    EquipmentDetailDialog::_history_sessions.set("ocid-9", entry);

    auto* d = open(row);
    EXPECT_TRUE(timelines.empty());
    EXPECT_TRUE(outfits.empty());
    EXPECT_EQ(d->timeline_limit->value(), 7);
    // The range is found by its saved value: 180 is the item at index 2.
    EXPECT_EQ(d->timeline_range->currentIndex(), 2);
    std::vector<std::string> ticked;
    for (const auto& [key, box] : d->t_filters)
        if (box->isChecked())
            ticked.push_back(key);
    EXPECT_EQ(ticked, (std::vector<std::string>{"guild", "level"}));
    // The usual completion text is rebuilt from the payload behind a prefix that marks it as
    // saved, and the missing-records suffix is included: `missing` is 2, hence 2일.
    EXPECT_EQ(
        d->timeline_status->text(),
        QStringLiteral("저장된 Open API 조회 결과 · Open API 타임라인 조회 완료 · 이벤트 2건 · 레벨 이력 1건 · 공개 "
                       "날짜 기록 없음 2일"));
    EXPECT_TRUE(d->timeline_loaded);
    EXPECT_EQ(d->timeline_events, events);
    EXPECT_EQ(d->outfit_start->date(), QDate(2026, 1, 5));
    EXPECT_EQ(d->outfit_end->date(), QDate(2026, 1, 16));
    EXPECT_EQ(d->outfit_limit->value(), 4);
    EXPECT_EQ(d->outfit_status->text(),
              QStringLiteral("저장된 Open API 조회 결과 · Open API 코디 기록 조회 완료 · 12/12일 확인 · 3건 표시"));
    EXPECT_TRUE(d->outfit_loaded);
    EXPECT_EQ(d->_outfit_cards.size(), 3u);
    // The restored pair is the saved one: the same payloads, the same parameters.
    EXPECT_EQ(d->_timeline_cache->payload.get(), entry.timeline->payload.get());
    EXPECT_EQ(d->_timeline_cache->parameters, entry.timeline->parameters);
    EXPECT_EQ(d->_outfit_cache->parameters, entry.outfit->parameters);

    // Showing either tab starts nothing; the query button reloads, forced.
    d->tabs->setCurrentIndex(2);
    d->tabs->setCurrentIndex(3);
    // The restored results count as loaded, so the tab change has no reason to start a worker.
    EXPECT_TRUE(timelines.empty());
    EXPECT_TRUE(outfits.empty());
    d->outfit_query->click();
    ASSERT_EQ(outfits.size(), 1u);
    EXPECT_TRUE(outfits.back()->force_refresh);
    // The forced load reads its range and count from the input fields, which proves that the
    // restore filled them and did not just draw the cards.
    EXPECT_EQ(outfits.back()->start_date, start);
    EXPECT_EQ(outfits.back()->end_date, end);
    EXPECT_EQ(outfits.back()->target_count, 4);
}

TEST_F(HistoryMachineryTest, RestoringTicksTheBoxesWithoutSignals)
{
    ed::HistorySessionEntry entry;
    // No range value stands for the whole history, which differs from a number the box does not
    // know.
    entry.timeline =
        ed::TimelineCache{{10, std::nullopt, {"world"}}, std::make_shared<const Json>(timeline_payload(Json::array()))};
    EquipmentDetailDialog::_history_sessions.set("ocid-5", entry);
    auto* d = open(Json{{"_ocid", "ocid-5"}});
    for (const auto& [key, box] : d->t_filters) {
        // The restore also clears the boxes that are ticked by default; it does not merely add the
        // saved ones.
        EXPECT_EQ(box->isChecked(), key == "world") << key;
        EXPECT_FALSE(box->signalsBlocked()); // unblocked again afterwards
    }
    EXPECT_EQ(d->timeline_range->currentIndex(), 4); // the whole history
    EXPECT_EQ(d->_timeline_empty->text(), QStringLiteral("선택한 범위에서 표시할 변화 이력이 없습니다."));
    // A saved range that the box does not offer selects its first item.
    EquipmentDetailDialog::_history_sessions.set(
        "ocid-6", ed::HistorySessionEntry{ed::TimelineCache{{10, 45, {}}, std::make_shared<const Json>(Json::object())},
                                          std::nullopt});
    // 45 is not among the offered ranges, so the box falls back to index 0. The saved payload is
    // an empty object, so the restore must also cope with absent fields.
    auto* other = open(Json{{"_ocid", "ocid-6"}});
    EXPECT_EQ(other->timeline_range->currentIndex(), 0);
}

} // namespace
} // namespace kelvarn::testing
