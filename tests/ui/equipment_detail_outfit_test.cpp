// The outfit worker against the fake Open API server with synthetic day histories and cash payloads:
// change detection, batches and their status texts, the early end of a batch, cash reads of the
// rows, failures and thread names; and the rows' cash collection driven directly.

#include <atomic>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/ui/equipment_detail/history_runs.h"
#include "ui/equipment_detail_history_support.h"

namespace kelvarn::testing {
namespace {

namespace edd = kelvarn::ui::equipment_detail::detail;

// Runs real outfit workers over day and cash records prepared per test, then compares the signals
// they sent. Day histories count back from kEnd, since the worker scans from the newest day to the
// oldest. Some tests hook `on_signal` to act in the middle of a run: to release held reads, stop
// the worker or list its threads. Tests that run several workers renew the caches and record each
// run in its own HistorySignals, so that no run sees another's data. The last part leaves the
// worker out and drives OutfitRows with cash reads that wait for gates.
const Day kEnd = ymd(2024, 3, 20);

// Records made here differ in the image alone, so each change a test expects comes from
// `character_image`.
Json look(const std::string& image)
{
    Json record = character("이름", 280);
    record["character_image"] = image;
    return record;
}

// A cash payload wearing the given item names, each in a slot of its own.
Json cash_with(const std::vector<std::string>& names)
{
    Json items = Json::array();
    // The counter gives parts 부위0, 부위1 and so on, so two items never share a slot.
    int slot = 0;
    for (const std::string& name : names)
        items.push_back(Json{{"cash_item_equipment_part", "부위" + std::to_string(slot++)},
                             {"cash_item_name", name},
                             {"cash_item_icon", "https://icon/" + name}});
    return Json{{"character_class", "히어로"}, {"preset_no", 1}, {"cash_item_equipment_base", items}};
}

class OutfitTest : public HistoryWorkerTest
{
protected:
    // Signals of this worker go to the fixture's `recorded`. `target` is the number of changes to
    // find, not counting the current look, and the current look is set before the run because the
    // scan compares the newest day with it.
    std::unique_ptr<ed::DetailOutfitThread> worker(const Day& start, const Day& end, std::int64_t target,
                                                   const std::string& current_image = "A")
    {
        auto w = std::make_unique<ed::DetailOutfitThread>("이름", run_dir(), start, end, target);
        identify(*w, look(current_image));
        return w;
    }
    // Keeps only the progress texts, one per batch, in the order sent. Other status texts, such as
    // the one announcing the scan, lack the prefix.
    std::vector<std::string> batch_texts() const
    {
        std::vector<std::string> out;
        for (const std::string& text : recorded.texts("status"))
            if (text.starts_with("코디 기록 "))
                out.push_back(text);
        return out;
    }
    // Gives each row as "date:image"; the current look has "현재" in place of a date, as in "현재:A".
    static std::vector<std::string> row_dates(const Json& payload)
    {
        std::vector<std::string> out;
        for (const Json& row : payload["rows"])
            out.push_back(row["date"].get<std::string>() + ":" + row["image_url"].get<std::string>());
        return out;
    }
};

TEST_F(OutfitTest, RowsMarkEachChangeAgainstTheLastRecordedLook)
{
    // Newest first: A, no record, A, B, B, A.
    const char* looks[] = {"A", "", "A", "B", "B", "A"};
    // An empty entry sets no record, which makes that day a missing one. The images are stored
    // with blanks around them, and the rows below must show them trimmed.
    for (int i = 0; i < 6; ++i)
        if (*looks[i])
            set_day(plus_days(kEnd, -i), look(std::string("  ") + looks[i] + " "));
    auto w = worker(plus_days(kEnd, -5), kEnd, 10);
    run(*w);
    const auto ready = recorded.of("ready");
    ASSERT_EQ(ready.size(), 1u);
    // Going back from kEnd, days 0 and 2 match the current A, and day 1 has no record and is
    // passed over. Day 3 brings B, day 4 repeats it, and day 5 brings A again. That last A gets a
    // row although it equals the current look, because it is compared with B, the look recorded
    // before it.
    EXPECT_EQ(row_dates(ready[0]),
              (std::vector<std::string>{"현재:A", iso(plus_days(kEnd, -3)) + ":B", iso(plus_days(kEnd, -5)) + ":A"}));
    // The day without a record counts as checked as well as missing: six checked, one of them
    // missing.
    EXPECT_EQ(ready[0]["checked"], 6);
    EXPECT_EQ(ready[0]["total"], 6);
    EXPECT_EQ(ready[0]["missing"], 1);
    std::vector<std::string> keys;
    for (const auto& [key, value] : ready[0].items())
        keys.push_back(key);
    // Compared as a list, so the order of the keys is fixed too, not only their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"ocid", "basic", "rows", "checked", "total", "missing", "errors",
                                              "cash_missing", "calls"}));
    const std::vector<std::string> row_keys = {"date", "summary", "items", "image_url", "current", "items_loading"};
    for (const Json& row : ready[0]["rows"]) {
        std::vector<std::string> got;
        for (const auto& [key, value] : row.items())
            got.push_back(key);
        EXPECT_EQ(got, row_keys);
        // The final payload is sent after the cash reads have ended, so no row may still be
        // loading.
        EXPECT_EQ(row["items_loading"], false);
    }
    EXPECT_EQ(ready[0]["rows"][0]["current"], true);
    EXPECT_EQ(ready[0]["rows"][1]["current"], false);
    const auto status = recorded.texts("status");
    EXPECT_NE(std::find(status.begin(), status.end(), "현재 코디를 표시하고 최근 날짜부터 확인합니다..."),
              status.end());
}

TEST_F(OutfitTest, BatchesOfEightDaysWithTheirStatusTexts)
{
    struct Case
    {
        const char* name;
        Day start;
        std::vector<std::string> texts;
        std::int64_t total;
    };
    // Progress is reported after every eighth day and at the end: 20 days give 8, 16 and 20. A
    // start after the end scans nothing and sends no progress text, yet the total reads 1.
    const Case cases[] = {
        {"20 unchanged days",
         plus_days(kEnd, -19),
         {"코디 기록 8/20일 · 외형 변화 0건 · 이미지 별도 로딩", "코디 기록 16/20일 · 외형 변화 0건 · 이미지 별도 로딩",
          "코디 기록 20/20일 · 외형 변화 0건 · 이미지 별도 로딩"},
         20},
        {"one day", kEnd, {"코디 기록 1/1일 · 외형 변화 0건 · 이미지 별도 로딩"}, 1},
        {"start after end", plus_days(kEnd, 1), {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use the same character and days, so results cached by one would otherwise
        // serve the next.
        fresh_caches();
        for (int i = 0; i < 20; ++i)
            set_day(plus_days(kEnd, -i), look("A"));
        HistorySignals rec;
        auto w = std::make_unique<ed::DetailOutfitThread>("이름", run_dir(), c.start, kEnd, 5);
        identify(*w, look("A"), &rec);
        run(*w);
        std::vector<std::string> texts;
        for (const std::string& text : rec.texts("status"))
            if (text.starts_with("코디 기록 "))
                texts.push_back(text);
        EXPECT_EQ(texts, c.texts);
        const auto ready = rec.of("ready");
        ASSERT_EQ(ready.size(), 1u);
        // Only the current look: no day differs from it.
        EXPECT_EQ(ready[0]["rows"].size(), 1u);
        EXPECT_EQ(ready[0]["total"], c.total);
        // Without a batch text no day was checked, so the expected count is 0 even though the
        // total is 1.
        EXPECT_EQ(ready[0]["checked"], c.texts.empty() ? 0 : c.total);
    }
}

TEST_F(OutfitTest, ReachingTheTargetLeavesTheBatchAndDropsItsQueuedReads)
{
    // Look B on the third day; days 4 to 7 keep all four day threads busy until the batch status,
    // so day 8 is still queued when the target is reached.
    set_day(kEnd, look("A"));
    set_day(plus_days(kEnd, -1), look("A"));
    set_day(plus_days(kEnd, -2), look("B"));
    std::set<std::string> held;
    // Offsets 3 to 6 are the days 4 to 7, one for each of the four threads.
    for (int i = 3; i < 7; ++i) {
        set_day(plus_days(kEnd, -i), look("C"));
        held.insert(iso(plus_days(kEnd, -i)));
    }
    hold_days(held);
    std::thread releaser;
    recorded.on_signal = [&](const HistorySignals::Signal& signal) {
        // The worker drops the queued read right after this text; the held reads end a moment later.
        if (signal.kind == "status" && signal.value.get<std::string>().starts_with("코디 기록 "))
            releaser = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                release_days();
            });
    };
    auto w = worker(plus_days(kEnd, -30), kEnd, 1);
    run(*w);
    // A joinable std::thread must be joined before it is destroyed; the check covers a run that
    // sent no batch text.
    if (releaser.joinable())
        releaser.join();
    // The period has 31 days with both ends counted. The count stops at 3, the day the change was
    // found, not at the batch size of 8.
    EXPECT_EQ(batch_texts(), (std::vector<std::string>{"코디 기록 3/31일 · 외형 변화 1건 · 이미지 별도 로딩"}));
    const auto ready = recorded.of("ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0]["checked"], 3);
    EXPECT_EQ(row_dates(ready[0]), (std::vector<std::string>{"현재:A", iso(plus_days(kEnd, -2)) + ":B"}));
    // The eighth day was still queued; the seventh may have been too, when its thread came free late.
    for (const auto& [date, n] : day_requests()) {
        // ISO dates sort as text in calendar order, so a string comparison is enough. No day
        // before offset 6 may have been requested.
        EXPECT_GE(date, iso(plus_days(kEnd, -6)));
        EXPECT_EQ(n, 1) << date;
    }
}

TEST_F(OutfitTest, CashReadsOfTheRows)
{
    const Day changed = ymd(2024, 3, 5);
    set_day(ymd(2024, 3, 6), look("A"));
    set_day(changed, look("B"));
    set_day(ymd(2024, 3, 4), look("C"));
    set_day(ymd(2024, 3, 3), look("D"));
    std::vector<std::string> eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.push_back("아이템" + std::to_string(i));
    // The empty date stands for the current look, whose cash is read without a date.
    set_cash("", cash_with(eleven));
    set_cash("2024-03-05", cash_with({"모자", "옷", "신발"}));
    fail_cash("2024-03-04");
    set_cash("2024-03-03", Json::object());
    // Three changes do not reach the target of 5, so the whole period is scanned.
    auto w = worker(ymd(2024, 3, 3), ymd(2024, 3, 6), 5);
    run(*w);
    const auto ready = recorded.of("ready");
    ASSERT_EQ(ready.size(), 1u);
    const Json& rows = ready[0]["rows"];
    ASSERT_EQ(rows.size(), 4u);
    // The summary names the first eight items and counts the rest: 11 - 8 = 3, hence "외 3개". The
    // item list itself keeps all eleven.
    EXPECT_EQ(rows[0]["summary"],
              "아이템1 · 아이템2 · 아이템3 · 아이템4 · 아이템5 · 아이템6 · 아이템7 · 아이템8 외 3개");
    EXPECT_EQ(rows[0]["items"].size(), 11u);
    EXPECT_EQ(rows[1]["date"], "2024-03-05");
    EXPECT_EQ(rows[1]["summary"], "모자 · 옷 · 신발");
    EXPECT_EQ(rows[1]["items"][0], (Json{{"part", "부위0"}, {"name", "모자"}, {"icon", "https://icon/모자"}}));
    EXPECT_EQ(rows[2]["items"], Json::array());
    EXPECT_EQ(rows[2]["summary"], "코디 아이템 정보 없음");
    EXPECT_EQ(rows[2]["items_loading"], false);
    // An empty answer reads like a failed one.
    EXPECT_EQ(rows[3]["items"], Json::array());
    EXPECT_EQ(rows[3]["summary"], "코디 아이템 정보 없음");
    // One failed read and one empty answer.
    EXPECT_EQ(ready[0]["cash_missing"], 2);
    // One read per row: the current look without a date, every other row for its day; the failing
    // one gives up after its two tries.
    auto dates = cash_dates();
    // The reads run on a pool and can arrive in varying order, so they are sorted first. "(none)"
    // leads because an opening bracket sorts before digits.
    std::sort(dates.begin(), dates.end());
    EXPECT_EQ(dates, (std::vector<std::string>{"(none)", "2024-03-03", "2024-03-04", "2024-03-04", "2024-03-05"}));
    // Every payload begins with the current row; rows first show as loading.
    const auto partials = recorded.of("partial");
    ASSERT_FALSE(partials.empty());
    // The current look is sent on its own, before its items are known and before any change is
    // added.
    EXPECT_EQ(partials[0]["rows"].size(), 1u);
    EXPECT_EQ(partials[0]["rows"][0]["summary"], "코디 아이템 조회 중...");
    EXPECT_EQ(partials[0]["rows"][0]["items_loading"], true);
    for (const Json& p : partials)
        EXPECT_EQ(p["rows"][0]["date"], "현재");
}

TEST_F(OutfitTest, FailuresAndStops)
{
    {
        // The world-share label without its items: the run fails with that text.
        Json cash = cash_with({"모자"});
        cash["world_share_master_label_activate_flag"] = "1";
        set_cash("", cash);
        auto w = worker(kEnd, kEnd, 5);
        run(*w);
        EXPECT_EQ(recorded.texts("failed"), (std::vector<std::string>{"월드 공유 치장 장비 정보가 없습니다."}));
        EXPECT_TRUE(recorded.of("ready").empty());
    }
    {
        // An identity failure: no scan text and no row.
        fresh_caches();
        HistorySignals rec;
        auto w = std::make_unique<ed::DetailOutfitThread>("이름", run_dir(), kEnd, kEnd, 5);
        // The worker gets only its signal recorder here and no identify() call, so the run ends at
        // the missing identifier.
        rec.attach(*w);
        run(*w);
        EXPECT_EQ(rec.texts("failed"), (std::vector<std::string>{"캐릭터 식별자를 찾을 수 없습니다."}));
        const auto status = rec.texts("status");
        EXPECT_EQ(std::find(status.begin(), status.end(), "현재 코디를 표시하고 최근 날짜부터 확인합니다..."),
                  status.end());
        EXPECT_TRUE(rec.of("partial").empty());
    }
    {
        // A failed day read is a day without data, counted in "errors".
        fresh_caches();
        set_cash("", cash_with({"모자"}));
        fail_day(kEnd);
        HistorySignals rec;
        auto w = std::make_unique<ed::DetailOutfitThread>("이름", run_dir(), kEnd, kEnd, 5);
        identify(*w, look("A"), &rec);
        run(*w);
        const auto ready = rec.of("ready");
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0]["errors"], 1);
        // A failed read still moves the scan on: the day counts as checked and as an error.
        EXPECT_EQ(ready[0]["checked"], 1);
    }
    {
        // A stop at the first batch status: nothing but status texts afterwards.
        fresh_caches();
        // Forty unchanged days make five batches, so a stop at the first leaves plenty of work
        // that must not be reported.
        for (int i = 0; i < 40; ++i)
            set_day(plus_days(kEnd, -i), look("A"));
        HistorySignals rec;
        auto w = std::make_unique<ed::DetailOutfitThread>("이름", run_dir(), plus_days(kEnd, -39), kEnd, 5);
        identify(*w, look("A"), &rec);
        // Atomic because the handler can run on another thread than the test.
        std::atomic<int> index{0}, stopped_at{-1};
        ed::DetailOutfitThread* raw = w.get();
        rec.on_signal = [&](const HistorySignals::Signal& signal) {
            // Counts every signal, so `stopped_at` becomes the position of the batch text in
            // rec.all().
            const int i = index++;
            if (signal.kind == "status" && signal.value.get<std::string>().starts_with("코디 기록 ") &&
                stopped_at < 0) {
                stopped_at = i;
                raw->stop();
            }
        };
        run(*w);
        // Must hold before the loop: a value of -1 would wrap to start index 0 and check the
        // signals sent before the stop as well.
        ASSERT_GE(stopped_at.load(), 0);
        const auto all = rec.all();
        for (std::size_t i = std::size_t(stopped_at.load()) + 1; i < all.size(); ++i)
            EXPECT_EQ(all[i].kind, "status");
        EXPECT_TRUE(rec.of("ready").empty());
        EXPECT_TRUE(rec.of("failed").empty());
    }
}

TEST_F(OutfitTest, PoolThreadsCarryTheirNames)
{
    for (int i = 0; i < 8; ++i)
        set_day(plus_days(kEnd, -i), look("A"));
    std::vector<std::string> days, items;
    // The names are taken inside the handler, while the run is still going on and its pools are in
    // use.
    recorded.on_signal = [&](const HistorySignals::Signal& signal) {
        if (signal.kind == "status" && signal.value.get<std::string>().starts_with("코디 기록 ")) {
            days = thread_names_starting("outfit-days");
            items = thread_names_starting("outfit-items");
        }
    };
    // Eight days fill exactly one batch, so the names are sampled once.
    auto w = worker(plus_days(kEnd, -7), kEnd, 3);
    run(*w);
    EXPECT_FALSE(days.empty());
    // At most four threads read days and at most three read items; a smaller number is accepted.
    EXPECT_LE(days.size(), 4u);
    EXPECT_FALSE(items.empty());
    EXPECT_LE(items.size(), 3u);
}

// ---------------------------------------------------------------- rows driven directly

class OutfitRowsTest : public DetailWorkerTest
{
protected:
    // Declared first because members are built in this order: the client takes `stop`, and the
    // snapshots take the client. Setting this one event also stops the rows, whose stop check
    // reads it.
    EventPtr stop = std::make_shared<Event>();
    core::equipment_engine::AdaptiveApiClient client{kDetailKey, stop, {}};
    core::character_history::HistorySnapshots snapshots{client, "ocid", stop};
    pool::ThreadPool cash_pool{3, "outfit-items"};
    std::vector<Json> emitted;
    // Each read waits for its day's gate; the current look's read has the gate "".
    std::map<std::string, std::shared_ptr<Event>> gates;
    // Makes the gate on first use and returns the same one afterwards, so a test can open a gate
    // that a read is already waiting for.
    std::shared_ptr<Event> gate(const std::string& key)
    {
        auto& slot = gates[key];
        if (!slot)
            slot = std::make_shared<Event>();
        return slot;
    }
    std::unique_ptr<edd::OutfitRows> rows_for(std::vector<std::string> keys)
    {
        // The read callback gets its own copy of the needed gates, so pool threads never touch the
        // `gates` map. Each day a test adds must therefore be listed in `keys`, or at() throws.
        std::map<std::string, std::shared_ptr<Event>> by_key;
        for (const std::string& key : keys)
            by_key[key] = gate(key);
        return std::make_unique<edd::OutfitRows>(
            "ocid", Json{{"character_class", "히어로"}}, 10, snapshots, cash_pool,
            [by_key](const std::optional<Day>& day) {
                // The 20 second limit keeps a gate that is never opened from blocking a pool
                // thread for good.
                by_key.at(day ? iso(*day) : "")->wait(20.0);
                // The single item is named after its day, so a row's summary shows whose read it
                // received.
                return cash_with({day ? iso(*day) : "현재"});
            },
            [this](const Json& p) { emitted.push_back(p); }, [this] { return stop->is_set(); });
    }
    void TearDown() override
    {
        // Opens every gate before the base teardown and before the pool is destroyed, so reads
        // still waiting end now instead of after their 20 seconds.
        for (auto& [key, g] : gates)
            g->set();
        DetailWorkerTest::TearDown();
    }
};

TEST_F(OutfitRowsTest, CollectingWithoutWaitingLoadsOnlyFinishedReads)
{
    // 2024-03-03 is listed already because the gates are copied here, though its row is added only
    // at the end.
    auto rows = rows_for({"", "2024-03-05", "2024-03-04", "2024-03-03"});
    // Each add_row sends one payload, three in all. The three reads also occupy all three pool
    // threads, each waiting at its own gate.
    rows->add_row(std::nullopt, "A", true);
    rows->add_row(ymd(2024, 3, 5), "B");
    rows->add_row(ymd(2024, 3, 4), "C");
    ASSERT_EQ(emitted.size(), 3u);
    // A copy taken while all rows are loading, to show later that filling in a row does not reach
    // back into payloads already sent.
    const Json before = emitted.back();

    rows->collect_cash();
    EXPECT_EQ(emitted.size(), 3u); // nothing finished, nothing sent

    gate("2024-03-05")->set();
    const Json middle_done = [&] {
        // Opening the gate does not finish the read at once, and collect_cash() without an
        // argument does not wait for it. So this polls every millisecond, up to 2000 times, until
        // a fourth payload appears.
        for (int i = 0; i < 2000; ++i) {
            rows->collect_cash();
            if (emitted.size() > 3)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return emitted.back();
    }();
    ASSERT_EQ(emitted.size(), 4u);
    EXPECT_EQ(middle_done["rows"][0]["items_loading"], true);
    EXPECT_EQ(middle_done["rows"][1]["items_loading"], false);
    EXPECT_EQ(middle_done["rows"][1]["summary"], "2024-03-05");
    EXPECT_EQ(middle_done["rows"][2]["items_loading"], true);
    // The payload built before still shows the row loading.
    EXPECT_EQ(before["rows"][1]["items_loading"], true);
    EXPECT_EQ(before["rows"][1]["summary"], "코디 아이템 조회 중...");

    // Waiting loads the rest in one pass and sends one payload; with nothing pending, none.
    gate("")->set();
    gate("2024-03-04")->set();
    rows->collect_cash(true);
    ASSERT_EQ(emitted.size(), 5u);
    for (const Json& row : emitted.back()["rows"])
        EXPECT_EQ(row["items_loading"], false);
    rows->collect_cash(true);
    EXPECT_EQ(emitted.size(), 5u);

    // Once stopped nothing is sent.
    stop->set();
    rows->add_row(ymd(2024, 3, 3), "D");
    EXPECT_EQ(emitted.size(), 5u);
    // Lets a read that may be waiting for this day end without its time limit.
    gate("2024-03-03")->set();
}

} // namespace
} // namespace kelvarn::testing
