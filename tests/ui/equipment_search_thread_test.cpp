// The standalone equipment search worker end to end on the real client, checkpoint files in a
// temporary runtime folder and the loopback fake Open API server.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "core/equipment_scan_support.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/equipment_module/equipment_search_thread.h"
#include "support/file_size_limit.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace kelvarn::testing {
namespace {

using kelvarn::ui::equipment_module::EquipmentSearchThread;
namespace fs = std::filesystem;

// Expected for an empty, blank or null key alike. A configuration without the "api_key" field ends
// with a different message, see IncompleteConfigurationFails.
const std::string NO_KEY = "NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.";

// One signal as the test saw it: kind and text (stage for progress).
struct Emitted
{
    std::string kind;
    std::string text;
    // What it holds depends on the kind: [done, total] for progress, the row for a result, the
    // final state for completed, the end of the wait in milliseconds for api_wait. It stays null
    // for the text signals.
    Json payload;
};

Json ranking_row(const std::string& name, int level = 295)
{
    return Json{{"character_name", name}, {"world_name", "스카니아"},   {"character_level", level},
                {"class_name", "전사"},   {"sub_class_name", "히어로"}, {"ranking", 1}};
}

Json thread_cfg(const Json& overrides = Json::object())
{
    // Starts from the shared scan configuration and replaces what would make a run slow or its
    // order unpredictable. One rank worker and one scan worker keep the lookups in candidate
    // order, which the tests comparing lists of ocids depend on.
    Json cfg = scan_cfg();
    cfg["world_name"] = "";
    cfg["rank_auto_expand"] = false;
    cfg["rank_max_pages"] = 5;
    cfg["api_key"] = "test-key-equipment";
    cfg["base_interval"] = 0.001;
    cfg["service_high_speed"] = false;
    cfg["rank_workers"] = 1;
    cfg["scan_workers"] = 1;
    cfg["max_inflight"] = 2;
    // Copied before the overrides are applied: a test that overrides "date" alone keeps the old
    // ranking day. Tests that care about the day therefore set both.
    cfg["ranking_date"] = cfg["date"];
    cfg["retry_failed"] = false;
    // Applied last, so an override wins over the values above. It can replace or add a field but
    // not remove one; the test of absent fields erases them afterwards.
    for (const auto& [key, value] : overrides.items())
        cfg[key] = value;
    return cfg;
}

class EquipmentThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        // Process state such as cached answers or a refused key outlives a worker, so a test would
        // otherwise begin with what the one before left behind.
        reset_api_process_state();
        // Home, settings and runtime folder all lead into the temporary root, and the key variable
        // is removed, so that neither the machine's own settings nor its key can decide how a test
        // ends.
        kelvarn::testing::set_env("HOME", root / "home");
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", root / "settings");
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        paths::override_root(root.path());
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            // Held for the whole answer, including the call of `on_request`. A test's handler may
            // therefore touch shared test state freely, but must not lock `mutex` itself, as
            // std::mutex cannot be locked twice by one thread.
            std::lock_guard lock(mutex);
            // The test's own handler goes first. Returning nullopt from it does not refuse the
            // request but passes it on to the standard answers below, so a handler can also just
            // observe or call stop().
            if (on_request)
                if (auto answer = on_request(request))
                    return answer;
            if (request.endpoint == "ranking/overall") {
                const std::string date = request.param("date").value_or("");
                if (auto failing = ranking_failures.find(date); failing != ranking_failures.end())
                    return failing->second;
                // Page 1 lists the `ranked` names and later pages are empty. An empty page is how
                // a walk learns that the ranking is over.
                Json rows = Json::array();
                if (request.param("page").value_or("1") == "1")
                    for (const std::string& name : ranked)
                        rows.push_back(ranking_row(name));
                return ScriptedResponse::json(Json{{"ranking", rows}});
            }
            if (request.endpoint == "id")
                return ScriptedResponse::json(Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
            if (request.endpoint == "character/item-equipment") {
                // The ids given out above are "ocid-" plus the name. Dropping those five
                // characters yields the name again, so "ocid-나" is looked up as "나" in `matching`
                // and gets the item that passes the search.
                const std::string ocid = request.param("ocid").value_or("");
                const bool passes = matching.contains(ocid.substr(5));
                return ScriptedResponse::json(
                    scan_equipment(Json::array({scan_item(passes ? PASSING_ITEM : OTHER_ITEM)})));
            }
            return std::nullopt;
        });
    }
    void TearDown() override
    {
        server.retire_handler(); // the handlers use this fixture's members
        // Pending cache writes have to finish while the temporary folder still exists and before
        // the process state is reset.
        drain_cache_writes();
        reset_api_process_state();
    }

    // Runs the worker on this thread, recording every signal in order.
    std::vector<Emitted> run(EquipmentSearchThread& thread)
    {
        // Signals may be emitted by more than one thread, hence the mutex around the list. The
        // list keeps the order in which the slots ran, and the order checks in the tests build on
        // that.
        std::vector<Emitted> events;
        std::mutex events_mutex;
        const auto add = [&](std::string kind, std::string text, Json payload = Json()) {
            std::lock_guard lock(events_mutex);
            events.push_back({std::move(kind), std::move(text), std::move(payload)});
        };
        // Direct connections run the slot at once on the emitting thread. A queued one would wait
        // for an event loop that this test does not run, and the list would stay empty.
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            &thread, &EquipmentSearchThread::log, &thread, [&](const QString& text) { add("log", text.toStdString()); },
            direct);
        QObject::connect(
            &thread, &EquipmentSearchThread::status, &thread,
            [&](const QString& text) { add("status", text.toStdString()); }, direct);
        QObject::connect(
            &thread, &EquipmentSearchThread::progress, &thread,
            [&](const QString& stage, int done, int total) {
                add("progress", stage.toStdString(), Json{done, total});
            },
            direct);
        QObject::connect(
            &thread, &EquipmentSearchThread::result_found, &thread, [&](const Json& row) { add("result", "", row); },
            direct);
        QObject::connect(
            &thread, &EquipmentSearchThread::completed, &thread,
            [&](const Json& state) { add("completed", "", state); }, direct);
        QObject::connect(
            &thread, &EquipmentSearchThread::failed, &thread,
            [&](const QString& text) { add("failed", text.toStdString()); }, direct);
        QObject::connect(
            &thread, &EquipmentSearchThread::save_failure, &thread,
            [&](const QString& text) { add("save_failure", text.toStdString()); }, direct);
        QObject::connect(
            &thread, &EquipmentSearchThread::api_wait, &thread,
            [&](qint64 end_ms, ee::WaitKind kind) { add("api_wait", std::to_string(int(kind)), Json(end_ms)); },
            direct);
        // Calls run() as a plain function instead of start(), so the search is over when this line
        // returns and its result can be read without waiting.
        thread.run();
        return events;
    }
    std::vector<Emitted> run(const Json& cfg, bool resume = false)
    {
        // A fresh worker for the run: what a resumed search knows from an earlier one comes from
        // the record in `app_dir` and the process state, not from a kept object.
        EquipmentSearchThread thread(cfg, app_dir, resume);
        return run(thread);
    }
    // Sets `healed` (read by the request handler under `mutex`), forgets the earlier run's requests and
    // answers, and resumes the search.
    std::vector<Emitted> heal_and_resume(bool& healed, const Json& cfg)
    {
        {
            // The request handler reads the flag while holding the same mutex, so setting it here
            // cannot race with an answer being made.
            std::lock_guard lock(mutex);
            healed = true;
        }
        server.clear_requests();
        ee::clear_api_runtime_memory_cache();
        return run(cfg, true);
    }

    // Copies the matching events in their original order, so the first and last of a kind can be
    // compared with front() and back().
    static std::vector<Emitted> of_kind(const std::vector<Emitted>& events, const std::string& kind)
    {
        std::vector<Emitted> out;
        for (const Emitted& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    static bool logged(const std::vector<Emitted>& events, const std::string& line)
    {
        // Compares the complete line, so the wording of a log message is part of what the tests
        // pin. Lines with a variable end are searched with starts_with() instead.
        return std::any_of(events.begin(), events.end(),
                           [&](const Emitted& e) { return e.kind == "log" && e.text == line; });
    }
    // The one ending of a run, and that it is the last signal.
    static const Emitted& ending(const std::vector<Emitted>& events)
    {
        const auto endings = std::count_if(
            events.begin(), events.end(), [](const Emitted& e) { return e.kind == "completed" || e.kind == "failed"; });
        EXPECT_EQ(endings, 1);
        EXPECT_FALSE(events.empty());
        // A reference into `events`, valid as long as the caller keeps that vector. If something
        // was emitted after the ending, this is that later signal and the caller's check of the
        // kind fails.
        return events.back();
    }

    // The same folder and configuration lead to the same files as the worker's. Tests use this
    // both to plant a record before a run and to find its exports afterwards.
    ee::Checkpoint checkpoint(const Json& cfg) const { return ee::Checkpoint(app_dir, cfg); }
    Json stored(const Json& cfg) const
    {
        // Reads the file itself instead of a checkpoint's data in memory, so the expectations
        // cover what a later resume would find on disk.
        ee::Checkpoint cp = checkpoint(cfg);
        std::ifstream in(cp.path, std::ios::binary);
        return json::loads_strict(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::vector<std::string> requested(const std::string& endpoint, const std::string& param) const
    {
        // In the order the server recorded them, repeats included. A request without the parameter
        // appears as an empty text instead of being left out, so the length is the number of
        // requests.
        std::vector<std::string> out;
        for (const RecordedRequest& request : server.requests())
            if (request.endpoint == endpoint)
                out.push_back(request.param(param).value_or(""));
        return out;
    }

    // The order of these members matters: they are built from top to bottom, and `app_dir`,
    // `scoped` and `base` each need the one before them. Destruction runs the other way, so the
    // API base is given back before the server goes.
    kelvarn::test::TempDir root;
    fs::path app_dir = root.path(); // the runtime folder the worker is given
    std::shared_ptr<ThreadClock> thread_clock = std::make_shared<ThreadClock>();
    clock::ScopedSource scoped{thread_clock};
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};

    // Guards the script below once requests can arrive. Before a run nothing is being answered, so
    // tests fill in the names and handlers without it.
    std::mutex mutex;
    std::vector<std::string> ranked = {"가", "나", "다"};
    // Names whose equipment passes the search. The rest get the other item, so by default a run
    // over the three ranked names finds one result, "나".
    std::set<std::string> matching = {"나"};
    std::map<std::string, ScriptedResponse> ranking_failures; // by ranking day
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> on_request;
};

// Returns the keys in the map's own order. Json keeps the order of insertion, so this also pins
// the order in which the worker wrote the fields.
std::vector<std::string> keys_of(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    return keys;
}

TEST_F(EquipmentThreadTest, NewSearchEmitsInOrderAndEndsDone)
{
    const Json cfg = thread_cfg();
    const std::vector<Emitted> events = run(cfg);

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, "status");
    EXPECT_EQ(events.front().text, "랭킹 후보 수집 중...");
    // Gives the position of the first such event, or the number of events if there is none. That
    // is why the position is checked against the size before it is compared with others.
    const auto at = [&](const std::string& kind, const std::string& text) {
        return std::find_if(events.begin(), events.end(),
                            [&](const Emitted& e) { return e.kind == kind && e.text == text; }) -
               events.begin();
    };
    const auto collected = at("log", "후보 수집 완료 · 3명");
    const auto scanning = at("status", "장비 조건 검사 중...");
    ASSERT_LT(collected, static_cast<long>(events.size()));
    // Nothing may come between the two: the line with the number of candidates closes the
    // collection and the status directly after it opens the scan.
    EXPECT_EQ(scanning, collected + 1);
    // Walks over the whole list because ranking progress has to lie before the collected line, and
    // scan progress and results after the scanning status, wherever they occur.
    for (long i = 0; i < static_cast<long>(events.size()); ++i) {
        const Emitted& e = events[i];
        if (e.kind == "progress" && e.text == "rank") {
            EXPECT_LT(i, collected);
        }
        if ((e.kind == "progress" && e.text == "scan") || e.kind == "result") {
            EXPECT_GT(i, scanning);
        }
    }
    EXPECT_FALSE(of_kind(events, "progress").empty());

    const std::vector<Emitted> rows = of_kind(events, "result");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].payload["닉네임"], "나");

    const Emitted& end = ending(events);
    ASSERT_EQ(end.kind, "completed");
    // A full list, so a field added to or dropped from the final state shows up here, as does a
    // change of their order.
    EXPECT_EQ(keys_of(end.payload), (std::vector<std::string>{"unresolved", "incomplete", "retryable", "retry_history",
                                                              "export_warnings", "ranking_coverage", "scope_limited",
                                                              "results", "candidates", "429", "cache_hits"}));
    EXPECT_EQ(end.payload["candidates"], 3);
    EXPECT_EQ(end.payload["results"], 1);
    EXPECT_EQ(end.payload["unresolved"], 0);
    EXPECT_EQ(end.payload["incomplete"], false);
    EXPECT_EQ(end.payload["export_warnings"], Json::array());
    EXPECT_EQ(end.payload["ranking_coverage"].size(), 1u);

    const Json record = stored(cfg);
    EXPECT_EQ(record["phase"], "done");
    EXPECT_TRUE(fs::exists(checkpoint(cfg).results_csv));
    // The configuration is stored to recognise and resume a search, but the key must not be
    // written to disk with it.
    EXPECT_FALSE(record["config"].contains("api_key"));
}

// The saves of the scan go to a writer thread; the ending still comes only after the final record,
// with its export warnings, and both exports are on disk.
// A search started while the process still waits out a 429 says so before anything else it logs,
// and tells the page the wait's end and at last that it is over.
TEST_F(EquipmentThreadTest, SearchStartedInsideACooldownSaysSoAndReportsTheWait)
{
    // The end is a reading of the monotonic clock in seconds, while the signal carries
    // milliseconds: a clock at 100.0 gives an end of 160.0 and a payload of 160000. A payload of 0
    // says that the wait is over.
    const double end = clock::monotonic() + 60.0;
    hold_process(ee::WaitKind::rate_limit, end);
    const std::vector<Emitted> events = run(thread_cfg());
    const std::vector<Emitted> logs = of_kind(events, "log");
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front().text, "진행 중인 API 호출량 제한(429) 대기로 60초 후 요청을 보냅니다.");
    EXPECT_TRUE(logged(events, "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다."));
    const std::vector<Emitted> waits = of_kind(events, "api_wait");
    // At least one signal for the start and one for the end; a wait may be reported more often, so
    // just the first and the last are compared.
    ASSERT_GE(waits.size(), 2u);
    EXPECT_EQ(waits.front().payload, Json(std::llround(end * 1000.0)));
    EXPECT_EQ(waits.back().payload, Json(0));
    EXPECT_EQ(ending(events).kind, "completed");
}

TEST_F(EquipmentThreadTest, EndingComesAfterTheFinalRecordAndItsExportsAreStored)
{
    ranked = {"가", "나", "다", "라", "마", "바", "사"};
    const Json cfg = thread_cfg();
    EquipmentSearchThread thread(cfg, app_dir);
    Json at_end;
    bool exports = false;
    // Reads the files inside the slot, at the very moment of the ending. Looking after run() had
    // returned would also accept a record that was written too late.
    QObject::connect(
        &thread, &EquipmentSearchThread::completed, &thread,
        [&](const Json&) {
            at_end = stored(cfg);
            const ee::Checkpoint cp = checkpoint(cfg);
            exports = fs::exists(cp.results_csv) && fs::exists(cp.errors_txt);
        },
        Qt::DirectConnection);
    run(thread);
    EXPECT_EQ(at_end["phase"], "done");
    EXPECT_EQ(at_end["completed"].size(), 7u);
    EXPECT_EQ(at_end["export_warnings"], Json::array());
    EXPECT_TRUE(exports);
}

TEST_F(EquipmentThreadTest, CatalogCallbackRunsOnTheWorkerThread)
{
    std::mutex seen_mutex;
    std::set<std::thread::id> threads;
    std::set<std::string> names;
    // The callback stores the ids of the threads it ran on. A set with one id equal to the
    // worker's proves that no batch was delivered from elsewhere.
    EquipmentSearchThread thread(thread_cfg(), app_dir, false, [&](const std::set<std::string>& batch) {
        std::lock_guard lock(seen_mutex);
        threads.insert(std::this_thread::get_id());
        names.insert(batch.begin(), batch.end());
    });
    // Taken from a direct slot of the status signal, which runs on the worker. It is read after
    // wait(), when the thread has ended, and so needs no lock.
    std::thread::id worker_id;
    QObject::connect(
        &thread, &EquipmentSearchThread::status, &thread,
        [&](const QString&) { worker_id = std::this_thread::get_id(); }, Qt::DirectConnection);
    // This test needs a real second thread, so it uses start() and not the helper, which would run
    // the worker on the test's thread and make both ids equal.
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_EQ(threads, (std::set<std::thread::id>{worker_id}));
    EXPECT_NE(worker_id, std::this_thread::get_id());
    EXPECT_TRUE(names.contains(PASSING_ITEM));
}

TEST_F(EquipmentThreadTest, LatestEquipmentResumeLooksUpUncheckedCandidatesFirst)
{
    const Json cfg = thread_cfg({{"character_realtime", true}, {"ranking_date", "2025-12-31"}, {"date", "2025-12-31"}});
    ee::Checkpoint cp = checkpoint(cfg);
    for (const char* name : {"A", "B", "C", "D"})
        cp.data["candidates"].push_back(scan_candidate(name));
    // B and D count as checked, A and C do not. The resume must therefore ask for A and C first
    // and then check B and D again: A, C, B, D.
    cp.mark_completed(scan_candidate("B"), "no_match");
    cp.mark_completed(scan_candidate("D"), "matched");
    // D has a stored result, but the server now gives it an item that does not pass. The old row
    // must neither be emitted nor remain in the record, since the latest mode goes by the present
    // equipment.
    cp.data["results"].push_back(Json{{"닉네임", "D"}, {"월드", "스카니아"}});
    cp.data["phase"] = "stopped";
    // The worker reads the record from the folder, so the planted state has to be on disk before
    // the run starts.
    cp.save();

    const std::vector<Emitted> events = run(cfg, true);

    EXPECT_TRUE(
        logged(events, "최신 장비 이어하기 · 미검사 대상 먼저 확인 후 이전 검사 대상의 현재 장비를 재검증합니다."));
    EXPECT_EQ(requested("character/item-equipment", "ocid"),
              (std::vector<std::string>{"ocid-A", "ocid-C", "ocid-B", "ocid-D"}));
    EXPECT_TRUE(requested("ranking/overall", "date").empty());
    EXPECT_TRUE(of_kind(events, "result").empty());
    EXPECT_EQ(ending(events).kind, "completed");
    const Json record = stored(cfg);
    EXPECT_EQ(record["completed"].size(), 4u);
    EXPECT_EQ(record["results"], Json::array());
}

// Page 1 answers, page 2 stays unreadable on every try: the failed ending stores page 1's candidates
// and where the walk stood, and the resume goes on from page 2 once the server answers.
TEST_F(EquipmentThreadTest, WalkBrokenOnALaterPageIsStoredAndResumedFromThatPage)
{
    bool healed = false; // read and set under the fixture's mutex
    on_request = [&healed](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint != "ranking/overall")
            return std::nullopt;
        const std::string page = request.param("page").value_or("");
        if (page == "1")
            return ScriptedResponse::json(Json{{"ranking", Json::array({ranking_row("가"), ranking_row("나")})}});
        // The answer has status 200, but the byte 0xff cannot occur in UTF-8, so the body is
        // unreadable although the request itself succeeded. This takes the path of a broken
        // answer, not of an API error.
        if (page == "2" && !healed)
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        if (page == "2")
            return ScriptedResponse::json(Json{{"ranking", Json::array({ranking_row("다")})}});
        return ScriptedResponse::json(Json{{"ranking", Json::array()}});
    };
    const Json cfg = thread_cfg();

    const std::vector<Emitted> failed = run(cfg);

    ASSERT_EQ(ending(failed).kind, "failed");
    EXPECT_TRUE(ending(failed).text.starts_with("서버의 랭킹 응답을 읽을 수 없습니다.")) << ending(failed).text;
    const Json record = stored(cfg);
    EXPECT_EQ(record["phase"], "stopped");
    ASSERT_EQ(record["candidates"].size(), 2u);
    EXPECT_EQ(record["candidates"][0]["character_name"], "가");
    // The place to go on from is part of the stored coverage. Without it the resume would have to
    // ask for page 1 again.
    EXPECT_EQ(record["ranking_coverage"].back()["next_page"], 2);
    // A walk that broke off must not lead to a scan of its partial candidates in the same run; the
    // two names wait in the record.
    EXPECT_TRUE(requested("character/item-equipment", "ocid").empty());

    const std::vector<Emitted> resumed = heal_and_resume(healed, cfg);

    EXPECT_EQ(ending(resumed).kind, "completed");
    // Page 3 is asked for because page 2 still had a row; being empty, it ends the walk. Page 1 is
    // absent since its candidates came from the record.
    EXPECT_EQ(requested("ranking/overall", "page"), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(requested("character/item-equipment", "ocid"),
              (std::vector<std::string>{"ocid-가", "ocid-나", "ocid-다"}));
    const Json done = stored(cfg);
    EXPECT_EQ(done["candidates"].size(), 3u);
    EXPECT_FALSE(ee::walk_unfinished(done["ranking_coverage"]));
}

TEST_F(EquipmentThreadTest, ResumeWithFailedCandidatesRetriesThemAndNotesWhatRemains)
{
    const Json cfg = thread_cfg();
    ee::Checkpoint cp = checkpoint(cfg);
    for (const char* name : {"가", "나"})
        cp.data["candidates"].push_back(scan_candidate(name));
    cp.mark_completed(scan_candidate("가"), "no_match");
    // Marked as completed with an error, which makes "나" the one candidate to retry. "가" is
    // settled as no match and must not cost another lookup.
    cp.mark_completed(scan_candidate("나"), "error", "boom");
    const Json kept_row = {{"닉네임", "예전"}, {"월드", "스카니아"}};
    cp.data["results"].push_back(kept_row);
    cp.save();

    EquipmentSearchThread thread(cfg, app_dir, true);
    const std::vector<Emitted> events = run(thread);

    // The caller's configuration keeps its value; only the run's copy is marked.
    EXPECT_EQ(thread.cfg["retry_failed"], false);
    const std::vector<Emitted> rows = of_kind(events, "result");
    ASSERT_FALSE(rows.empty());
    // The stored row is emitted again first, so a page that starts out empty shows the earlier
    // results before new ones arrive.
    EXPECT_TRUE(json::python_equal(rows.front().payload, kept_row));
    EXPECT_EQ(requested("character/item-equipment", "ocid"), (std::vector<std::string>{"ocid-나"}));
    const Json record = stored(cfg);
    ASSERT_EQ(record["retry_history"].size(), 1u);
    // The retried lookup succeeded, so nothing is left over: one retry in the history with 0
    // remaining. The final state has to carry the same history as the record.
    EXPECT_EQ(record["retry_history"][0]["remaining"], 0);
    EXPECT_EQ(ending(events).payload["retry_history"], record["retry_history"]);
}

TEST_F(EquipmentThreadTest, RetryWithoutStoredRecordSetsNoRemaining)
{
    const Json cfg = thread_cfg({{"retry_failed", true}});
    const std::vector<Emitted> events = run(cfg, true);
    EXPECT_EQ(ending(events).kind, "completed");
    // Nothing stored to take up: the run collects its candidates like a new search.
    EXPECT_FALSE(requested("ranking/overall", "date").empty());
    EXPECT_EQ(ending(events).payload["candidates"], 3);
    // Without an earlier record there was no retry to note, so the field is absent from the
    // record, while the final state still carries it as an empty list.
    EXPECT_FALSE(stored(cfg).contains("retry_history"));
    EXPECT_EQ(ending(events).payload["retry_history"], Json::array());
}

// The newest day fails, and the search day's walk breaks off on page 2: the stored walk is the search
// day's, and the resume goes on in that day's ranking from page 2.
TEST_F(EquipmentThreadTest, FallbackWalkBrokenOnALaterPageResumesOnItsOwnDay)
{
    bool healed = false; // read and set under the fixture's mutex
    // The newest day fails through this table, because the handler below passes on requests for
    // other days. The search day is answered page by page by the handler.
    ranking_failures = {{"2024-05-02", ScriptedResponse::error(400, "OPENAPI00004")}};
    on_request = [&healed](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint != "ranking/overall" || request.param("date") != "2024-05-01")
            return std::nullopt;
        const std::string page = request.param("page").value_or("");
        if (page == "1")
            return ScriptedResponse::json(Json{{"ranking", Json::array({ranking_row("가")})}});
        if (page == "2" && !healed)
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        if (page == "2")
            return ScriptedResponse::json(Json{{"ranking", Json::array({ranking_row("나")})}});
        return ScriptedResponse::json(Json{{"ranking", Json::array()}});
    };
    const Json cfg = thread_cfg({{"character_realtime", true}, {"date", "2024-05-01"}, {"ranking_date", "2024-05-02"}});

    ASSERT_EQ(ending(run(cfg)).kind, "failed");
    // The last coverage entry has to name the day the walk was really on. With the configured
    // ranking day the resume would continue at page 2 of a different ranking.
    EXPECT_EQ(stored(cfg)["ranking_coverage"].back()["date"], "2024-05-01");

    const std::vector<Emitted> resumed = heal_and_resume(healed, cfg);

    EXPECT_EQ(ending(resumed).kind, "completed");
    // Two requests, both for the search day: the resume does not try the newest day once more
    // before it goes on.
    EXPECT_EQ(requested("ranking/overall", "date"), (std::vector<std::string>{"2024-05-01", "2024-05-01"}));
    EXPECT_EQ(requested("ranking/overall", "page"), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(requested("character/item-equipment", "ocid"), (std::vector<std::string>{"ocid-가", "ocid-나"}));
}

TEST_F(EquipmentThreadTest, FailedRankingFallsBackToTheSearchDayOnlyInLatestMode)
{
    const ScriptedResponse first = ScriptedResponse::error(400, "OPENAPI00004");
    const ScriptedResponse second = ScriptedResponse::error(403, "OPENAPI00002");
    const std::string fallback_line = "오늘 랭킹 조회 실패 · 2024-05-01 후보로 자동 재시도";
    struct Case
    {
        // The fallback needs the latest mode and a ranking day other than the search day. The four
        // cases are a working fallback, one that fails too, one with no other day to turn to, and
        // the past mode.
        bool realtime;
        std::string ranking_date;
        bool second_fails;
        // The days asked for, in order, with repeats in a row joined. Two entries also mean that
        // the fallback line must be logged, one entry that it must not.
        std::vector<std::string> days;
        std::string ending; // "completed", or the start of the failure text
    };
    const std::vector<Case> cases = {
        {true, "2024-05-02", false, {"2024-05-02", "2024-05-01"}, "completed"},
        {true, "2024-05-02", true, {"2024-05-02", "2024-05-01"}, "이 API를 호출할 권한이 없습니다."},
        {true, "2024-05-01", false, {"2024-05-01"}, "해당 이름이나 기준일의 데이터를 확인할 수 없습니다."},
        {false, "2024-05-02", false, {"2024-05-02"}, "해당 이름이나 기준일의 데이터를 확인할 수 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranking_date + (c.realtime ? " latest" : " past") + (c.second_fails ? " twice" : ""));
        server.clear_requests();
        // The folder alone does not separate the cases; answers kept in memory by the process have
        // to go too.
        reset_api_process_state();
        {
            std::lock_guard lock(mutex);
            // The chosen ranking day fails in all four cases. The second error has a different
            // text, so the failure message shows which of the two requests ended the run.
            ranking_failures = {{c.ranking_date, first}};
            if (c.second_fails)
                ranking_failures.emplace("2024-05-01", second);
        }
        // A folder per case: the response cache must not answer what an earlier case fetched.
        app_dir = root / ("case-" + std::to_string(&c - cases.data()));
        const Json cfg =
            thread_cfg({{"character_realtime", c.realtime}, {"date", "2024-05-01"}, {"ranking_date", c.ranking_date}});
        const std::vector<Emitted> events = run(cfg);

        std::vector<std::string> days = requested("ranking/overall", "date");
        // Walking a day takes several requests, one per page, so 05-02, 05-01, 05-01 becomes
        // 05-02, 05-01. unique() joins neighbours only, so a return to an earlier day would still
        // be seen.
        days.erase(std::unique(days.begin(), days.end()), days.end());
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(logged(events, fallback_line), c.days.size() == 2);
        const Emitted& end = ending(events);
        if (c.ending == "completed") {
            EXPECT_EQ(end.kind, "completed");
            EXPECT_EQ(end.payload["candidates"], 3);
        } else {
            EXPECT_EQ(end.kind, "failed");
            EXPECT_TRUE(end.text.starts_with(c.ending)) << end.text;
            EXPECT_EQ(stored(cfg)["phase"], "stopped");
        }
    }
}

TEST_F(EquipmentThreadTest, StopDuringCollectionEndsCompletedAndResumable)
{
    const Json cfg = thread_cfg({{"character_realtime", true}, {"ranking_date", "2025-12-31"}, {"date", "2025-12-30"}});
    EquipmentSearchThread thread(cfg, app_dir);
    on_request = [&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        // Stops the search while its ranking request is being answered, so the worker learns of it
        // in the middle of the collection and not between two steps.
        if (request.endpoint == "ranking/overall")
            thread.stop();
        return std::nullopt;
    };
    const std::vector<Emitted> events = run(thread);

    const Emitted& end = ending(events);
    ASSERT_EQ(end.kind, "completed");
    // Compared as text, which fixes the order and the set of fields. A stopped run sends this
    // shorter state, without the counts of a finished one.
    EXPECT_EQ(json::dumps(end.payload),
              R"({"stopped": true, "resumable": true, "unresolved": 0, "retryable": false, "ranking_coverage": []})");
    // The configuration would allow a fallback, since the mode is the latest and the days differ.
    // A stop must not be taken for a failed ranking and start a second walk.
    EXPECT_FALSE(logged(events, "오늘 랭킹 조회 실패 · 2025-12-30 후보로 자동 재시도"));
    const Json record = stored(cfg);
    EXPECT_EQ(record["phase"], "stopped");
    EXPECT_EQ(record["candidates"], Json::array());
    thread.stop(); // again, after the end: nothing changes
    EXPECT_EQ(stored(cfg), record);
}

TEST_F(EquipmentThreadTest, StopWhoseSaveFailsIsLoggedAndNotResumable)
{
    const Json cfg = thread_cfg();
    // A file cannot be written over a folder, so the save of the stopped record fails. The search
    // still has to end as stopped, but it may not offer a resume that has no record to read.
    fs::create_directories(checkpoint(cfg).path); // a folder where the record file should go
    EquipmentSearchThread thread(cfg, app_dir);
    on_request = [&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        thread.stop();
        return std::nullopt;
    };
    const std::vector<Emitted> events = run(thread);

    const Emitted& end = ending(events);
    ASSERT_EQ(end.kind, "completed");
    EXPECT_EQ(end.payload["stopped"], true);
    EXPECT_EQ(end.payload["resumable"], false);
    EXPECT_EQ(end.payload["retryable"], false);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Emitted& e) {
        // Just the start is compared, because the rest of the line is the cause of the failure.
        return e.kind == "log" && e.text.starts_with("중단 기록 저장 실패 · ");
    }));
}

TEST_F(EquipmentThreadTest, EmptyKeyFailsAndStoresStoppedRecord)
{
    // Empty, blanks and null are all treated as no key. The record is stored nonetheless, so the
    // search can be resumed after a key has been entered.
    for (const Json& key : {Json(""), Json("   "), Json()}) {
        SCOPED_TRACE(json::dumps(key));
        const Json cfg = thread_cfg({{"api_key", key}});
        const std::vector<Emitted> events = run(cfg);
        const Emitted& end = ending(events);
        EXPECT_EQ(end.kind, "failed");
        EXPECT_EQ(end.text, NO_KEY);
        EXPECT_EQ(stored(cfg)["phase"], "stopped");
    }
    // Checked once after the loop for the three runs together: the missing key is noticed before a
    // request is sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EquipmentThreadTest, IncompleteConfigurationFails)
{
    struct Case
    {
        const char* missing;
        std::string text;
        bool record; // whether the checkpoint could be named and saved
    };
    const std::vector<Case> cases = {
        {"date", "검색 조건에 필요한 항목이 없습니다: date", false},
        {"base_interval", "검색 설정에 base_interval 값이 없습니다.", true},
        {"api_key", "검색 설정에 api_key 값이 없습니다.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // A folder per case, because the existence of "checkpoints" is itself checked: one left by
        // an earlier case would hide that this one saved nothing.
        app_dir = root / c.missing;
        Json cfg = thread_cfg();
        // The field is removed altogether, not set to null, since an absent "api_key" and a null
        // one end with different messages.
        cfg.erase(c.missing);
        const std::vector<Emitted> events = run(cfg);
        const Emitted& end = ending(events);
        EXPECT_EQ(end.kind, "failed");
        EXPECT_EQ(end.text, c.text);
        EXPECT_EQ(fs::exists(app_dir / "checkpoints"), c.record);
        if (c.record) {
            EXPECT_EQ(stored(cfg)["phase"], "stopped");
        }
    }
}

TEST_F(EquipmentThreadTest, KeyRejectedMidScanFailsWithTheKeyMessage)
{
    ranked = {"가", "나", "다", "라"};
    int lookups = 0;
    on_request = [&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        // The third id lookup is refused. With one scan worker this means "가" and "나" are
        // finished, "다" meets the refusal and "라" is not asked for, which is what the stored
        // record must show.
        if (request.endpoint == "id" && ++lookups == 3)
            return ScriptedResponse::error(400, "OPENAPI00005", "Please input valid parameter");
        return std::nullopt;
    };
    const Json cfg = thread_cfg();
    const std::vector<Emitted> events = run(cfg);

    const Emitted& end = ending(events);
    EXPECT_EQ(end.kind, "failed");
    EXPECT_EQ(end.text, "API Key가 유효하지 않습니다.");
    const Json record = stored(cfg);
    EXPECT_EQ(record["phase"], "stopped");
    EXPECT_EQ(record["candidates"].size(), 4u);
    // The candidate that met the refusal is not marked as completed. If it were, the resume would
    // skip it, although its equipment was not looked at.
    EXPECT_EQ(keys_of(record["completed"]), (std::vector<std::string>{"스카니아|가", "스카니아|나"}));

    // Refused until a key is saved: the resumed search sends nothing and ends as before.
    server.clear_requests();
    // The refusal is remembered for the process, not for the worker, so a new worker with the same
    // key must stop before its first request.
    const std::vector<Emitted> refused = run(cfg, true);
    EXPECT_EQ(ending(refused).text, "API Key가 유효하지 않습니다.");
    EXPECT_EQ(server.request_count(), 0u);

    // The player saves the key again: the resume looks up the two candidates left.
    dev_config::save_public_settings(cfg["api_key"].get<std::string>(), "normal");
    const std::vector<Emitted> resumed = run(cfg, true);
    ASSERT_EQ(ending(resumed).kind, "completed") << ending(resumed).text;
    EXPECT_EQ(keys_of(stored(cfg)["completed"]),
              (std::vector<std::string>{"스카니아|가", "스카니아|나", "스카니아|다", "스카니아|라"}));
    std::set<std::string> asked;
    for (const RecordedRequest& request : server.requests())
        if (request.endpoint == "id")
            asked.insert(request.param("character_name").value_or(""));
    // A set, since the point is who was asked and not how often: the two finished candidates must
    // not be looked up again.
    EXPECT_EQ(asked, (std::set<std::string>{"다", "라"}));
}

TEST_F(EquipmentThreadTest, UnwritableResultsCsvIsLoggedAndStillCompletes)
{
    const Json cfg = thread_cfg();
    // Puts a folder with something in it where the CSV should go, so the file can neither be
    // written nor replace an empty folder.
    fs::create_directories(checkpoint(cfg).results_csv / "blocked");
    const std::vector<Emitted> events = run(cfg);

    const Emitted& end = ending(events);
    ASSERT_EQ(end.kind, "completed");
    // One warning: the other export is not affected, and the run still ends as completed with its
    // record at "done". A failed export is reported but does not fail the search.
    ASSERT_EQ(end.payload["export_warnings"].size(), 1u);
    const Json& warning = end.payload["export_warnings"][0];
    EXPECT_EQ(warning["file"], "결과 CSV");
    EXPECT_TRUE(logged(events, "자동 파일 저장 실패 · 결과 CSV: " + warning["message"].get<std::string>()));
    EXPECT_EQ(stored(cfg)["phase"], "done");
}

TEST_F(EquipmentThreadTest, EmptyRankingScansNothingAndEndsDone)
{
    ranked.clear();
    const Json cfg = thread_cfg();
    const std::vector<Emitted> events = run(cfg);
    EXPECT_TRUE(logged(events, "후보 수집 완료 · 0명"));
    const Emitted& end = ending(events);
    // A ranking without rows is a result, not an error: the run ends as completed, with zero
    // counts and nothing incomplete.
    ASSERT_EQ(end.kind, "completed");
    EXPECT_EQ(end.payload["candidates"], 0);
    EXPECT_EQ(end.payload["results"], 0);
    EXPECT_EQ(end.payload["incomplete"], false);
    EXPECT_EQ(stored(cfg)["phase"], "done");
}

// A record that cannot be stored: the page hears the cause (the last report before the ending is the
// state the run ends in), the run still completes with its rows, and a later save that stores the
// record is reported too.
TEST_F(EquipmentThreadTest, RecordThatCannotBeStoredIsReportedAndTheRunStillCompletes)
{
    if (!FileSizeLimit::supported)
        GTEST_SKIP() << kNoFileSizeLimit;
    struct Case
    {
        const char* what;
        const char* from;  // the request that brings the limit
        const char* until; // the request that lifts it; none: the end of the run
        // The texts of the save_failure signals in order. A cause means that saving has begun to
        // fail, an empty text that it works again.
        std::vector<std::string> reports;
        Json phase; // of the stored record
    };
    const std::string too_large = "파일 크기가 허용 한도를 넘었습니다.";
    // In the first case the limit is lifted at the first id lookup, so a later save succeeds,
    // reports "" and reaches "done". In the second it holds to the end, so the file keeps the
    // "scanning" state from before the limit.
    const Case cases[] = {
        {"while collecting", "ranking/overall", "id", {too_large, ""}, "done"},
        {"while scanning and at the end", "character/item-equipment", nullptr, {too_large}, "scanning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_api_process_state(); // no answer of the case before from memory
        app_dir = root / c.from;
        std::optional<FileSizeLimit> limit;
        bool lifted = false;
        on_request = [&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            // Set once per case, at the first matching request. `lifted` keeps a later request of
            // the same kind from bringing the limit back after it was removed.
            if (!limit && !lifted && request.endpoint == c.from)
                limit.emplace(256); // far less than any record of the run
            if (limit && c.until && request.endpoint == c.until) {
                limit.reset();
                lifted = true;
            }
            return std::nullopt;
        };
        ranked = {"가", "나", "다", "라"};
        const Json cfg = thread_cfg();
        const std::vector<Emitted> events = run(cfg);
        {
            // The handler refers to variables of this loop round, so it is removed under its mutex
            // before they go out of scope, and the limit is lifted even where no request did so.
            std::lock_guard lock(mutex);
            limit.reset();
            on_request = nullptr;
        }

        const Emitted& end = ending(events);
        ASSERT_EQ(end.kind, "completed");
        // A record that cannot be stored takes nothing from the search itself: the counts are
        // those of a normal run, with one match among the four names.
        EXPECT_EQ(end.payload["incomplete"], false);
        EXPECT_EQ(end.payload["unresolved"], 0);
        EXPECT_EQ(end.payload["results"], 1);
        std::vector<std::string> reports;
        for (const Emitted& e : of_kind(events, "save_failure"))
            reports.push_back(e.text);
        EXPECT_EQ(reports, c.reports);
        // The cause in Korean and the record the user finds, not the system's text about a temporary file.
        const std::string failure_line =
            "이어하기 기록 저장 실패 · " + too_large + " ('" + checkpoint(cfg).path.string() + "')";
        std::size_t failures = 0;
        for (const Emitted& e : of_kind(events, "log"))
            failures += e.text == failure_line ? 1 : 0;
        // Several saves may fail in a row for the same cause, but the log names the failure once,
        // so it is not flooded by a repeated line.
        EXPECT_EQ(failures, 1u);
        EXPECT_EQ(stored(cfg)["phase"], c.phase);
    }
}

} // namespace
} // namespace kelvarn::testing
