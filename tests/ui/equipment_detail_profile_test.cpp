// The profile worker: three current payloads fetched together, failures recorded as missing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "equipment_detail_support.h"

namespace kelvarn::testing {
namespace {

// Runs the profile worker against the fake Open API server and checks its signals, its requests
// and how it ends on failure or stop. The fixture scripts a default answer for the three
// endpoints, and worker() builds a thread whose signals land in the recorder `events`. A test
// changes the server's answers first, then calls run(), which starts the thread and waits for its
// end, and reads the recorder and the hit count last. Tests that judge a worker apart from the
// others attach a local recorder instead.
const Json kEquipment = {{"item_equipment", Json::array({{{"item_name", "검"}}})}};
const Json kStat = {{"final_stat", Json::array({{{"stat_name", "전투력"}, {"stat_value", "100"}}})}};
const Json kUnion = {{"union_level", 8000}};

class DetailProfileWorker : public DetailWorkerTest
{
protected:
    void SetUp() override
    {
        // The base resets the process state and sets the key before the defaults are scripted. A
        // handler that returns nullopt falls back to these defaults.
        DetailWorkerTest::SetUp();
        server.set_default("character/item-equipment", kEquipment);
        server.set_default("character/stat", kStat);
        server.set_default("user/union", kUnion);
    }

    std::unique_ptr<ed::DetailProfileThread> worker(bool force_refresh = false)
    {
        // The recorder is attached before the thread starts, so no signal is missed. Workers made
        // here share `events`, so its counts add up over a test that makes several.
        auto thread = std::make_unique<ed::DetailProfileThread>("단풍", app_dir(), "ocid-1", nullptr, force_refresh);
        events.attach(*thread);
        return thread;
    }

    Json ready_payload() const
    {
        const auto payloads = events.of("ready");
        EXPECT_EQ(payloads.size(), 1u);
        // A wrong count is reported above without ending the test, so the empty case must not
        // index the vector; it gives a null Json.
        return payloads.empty() ? Json() : payloads[0];
    }

    // The attached lambdas point at this recorder; as a fixture member it outlives the workers,
    // which are locals of the test bodies.
    WorkerSignals events;
};

TEST_F(DetailProfileWorker, DeliversTheThreePayloadsWithOnlyTheIdAsParameter)
{
    auto thread = worker();
    run(*thread);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"ready"});
    const Json payload = ready_payload();
    // The key order is part of the result: sorted keys would begin with "equipment", so "missing"
    // in front means insertion order is kept.
    EXPECT_EQ(payload.begin().key(), "missing");
    EXPECT_EQ(payload["missing"], Json::array());
    EXPECT_EQ(payload["equipment"], kEquipment);
    EXPECT_EQ(payload["stat"], kStat);
    EXPECT_EQ(payload["union"], kUnion);
    EXPECT_EQ(payload.size(), 4u);
    ASSERT_EQ(server.hit_count(), 3u);
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.params, (Pairs{{"ocid", "ocid-1"}})) << request.endpoint;
}

TEST_F(DetailProfileWorker, AnswersWithoutValueOrFailingAreMissingAndEmptyOnesAreNot)
{
    struct Case
    {
        const char* name;
        std::map<std::string, ScriptedResponse> answers; // endpoint -> every answer
        Json expected;                                   // payload key -> value
        // Payload keys expected under "missing"; empty when each fetch brought a value.
        std::vector<std::string> missing;
    };
    // A fetch is missing when it failed or answered null. Other empty values count as answers but
    // are delivered as {}: a stat of [] gives {} with nothing missing, while null gives {} with
    // "stat" missing.
    const Case cases[] = {
        {"union fails after the retries",
         {{"user/union", ScriptedResponse::error(500, "OPENAPI00001")}},
         {{"equipment", kEquipment}, {"stat", kStat}, {"union", Json::object()}},
         {"union"}},
        {"an empty object is a payload",
         {{"user/union", ScriptedResponse::json(Json::object())}},
         {{"equipment", kEquipment}, {"stat", kStat}, {"union", Json::object()}},
         {}},
        {"no value",
         {{"character/stat", ScriptedResponse::json(Json(nullptr))}},
         {{"equipment", kEquipment}, {"stat", Json::object()}, {"union", kUnion}},
         {"stat"}},
        {"empty list and zero stand as empty maps",
         {{"character/stat", ScriptedResponse::json(Json::array())}, {"user/union", ScriptedResponse::json(Json(0))}},
         {{"equipment", kEquipment}, {"stat", Json::object()}, {"union", Json::object()}},
         {}},
        {"no data for the character",
         {{"character/item-equipment", ScriptedResponse::error(400, "OPENAPI00003")}},
         {{"equipment", Json::object()}, {"stat", kStat}, {"union", kUnion}},
         {"equipment"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the forced refresh below, this keeps one case's answers out of the next, since they
        // all ask for the same id.
        reset_api_process_state();
        server.set_handler([&c](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (auto found = c.answers.find(request.endpoint); found != c.answers.end())
                return found->second;
            return std::nullopt;
        });
        // Declared before the thread so that it is destroyed after it, and new per case so that
        // the counts start at zero.
        WorkerSignals seen;
        ed::DetailProfileThread thread("단풍", app_dir(), "ocid-1", nullptr, true);
        seen.attach(thread);
        run(thread);
        // Retry waits may show on status; nothing else but the one result.
        EXPECT_TRUE(seen.of("failed").empty());
        ASSERT_EQ(seen.of("ready").size(), 1u);
        const Json payload = seen.of("ready")[0];
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(payload[key], value) << key;
        // Starts as an array so that a case with nothing missing compares with [] and not with
        // null.
        Json missing = Json::array();
        for (const std::string& key : c.missing)
            missing.push_back(key);
        EXPECT_EQ(payload["missing"], missing);
    }
}

TEST_F(DetailProfileWorker, AllThreeFailingAreListedInTheOrderTheyFinished)
{
    // A barrier holds the three requests until all have arrived, then lets them fail one after the
    // other: union, equipment, stat.
    std::mutex mutex;
    std::condition_variable changed;
    // Both counters are guarded by `mutex`, as the three requests are handled at the same time.
    int arrived = 0;
    int answered = 0;
    const std::map<std::string, int> turn = {{"user/union", 0}, {"character/item-equipment", 1}, {"character/stat", 2}};
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        const int mine = turn.at(request.endpoint);
        // With three arrived and answered at 0, union alone passes; its answer makes it 1, which
        // frees equipment, then 2 for stat. A worker that fetched one after the other would stay
        // stuck here, since arrived would not reach 3.
        changed.wait(lock, [&] { return arrived >= 3 && answered == mine; });
        if (mine > 0) {
            // Gives the previous answer time to reach the worker first.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            lock.lock();
        }
        // The count only rises, so a second request to the same endpoint would find its turn gone;
        // the test relies on this error not being retried.
        ++answered;
        changed.notify_all();
        return ScriptedResponse::error(400, "OPENAPI00004");
    });
    auto thread = worker();
    run(*thread);
    const Json payload = ready_payload();
    EXPECT_EQ(payload["missing"], Json::array({"union", "equipment", "stat"}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) {
        keys.push_back(key);
        if (key != "missing") {
            EXPECT_EQ(value, Json::object()) << key;
        }
    }
    // The payload keys follow the finishing order as well, behind "missing".
    EXPECT_EQ(keys, (std::vector<std::string>{"missing", "union", "equipment", "stat"}));
    EXPECT_TRUE(events.of("failed").empty());
}

TEST_F(DetailProfileWorker, ForcedRefreshReachesTheServerAgain)
{
    auto first = worker();
    run(*first);
    ASSERT_EQ(server.hit_count(), 3u);
    auto cached = worker();
    run(*cached);
    EXPECT_EQ(server.hit_count(), 3u) << "an unforced run is answered from the caches";
    auto forced = worker(true);
    run(*forced);
    EXPECT_EQ(server.hit_count(), 6u);
    // The cached run delivers a result too: three runs, three results, six requests.
    EXPECT_EQ(events.of("ready").size(), 3u);
}

TEST_F(DetailProfileWorker, AStopAfterTheLastFetchSuppressesTheResult)
{
    auto thread = worker();
    // The hook stops the worker between its last fetch and its result; the three hits below show
    // that the fetches did take place.
    thread->set_before_emit([raw = thread.get()] { raw->stop(); });
    run(*thread);
    EXPECT_EQ(server.hit_count(), 3u);
    EXPECT_TRUE(events.all().empty());
}

TEST_F(DetailProfileWorker, AStopDuringTheFetchesEndsSilentlyOnceAllHaveEnded)
{
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    const auto released = std::make_shared<Event>();
    ed::DetailProfileThread* current = nullptr;
    // Every answer is held until the run has ended, the ones asked before the stop included: the stop
    // breaks off the fetches in flight, so the pool drains without them.
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        ++entered;
        if (request.endpoint == "character/stat")
            current->stop();
        // The cap is shorter than the 60 seconds run() allows. A worker that waited for its
        // answers would therefore still end, but with none held, and fail the held_at_end check.
        released->wait(30.0);
        ++left;
        return std::nullopt;
    });
    auto thread = worker();
    // Set before run(), because the handler calls stop() through this pointer.
    current = thread.get();
    run(*thread);
    // Taken before the release; afterwards the handlers leave and the difference falls to 0.
    const int held_at_end = entered - left;
    released->set();
    server.retire_handler(); // the handlers use this test's locals
    EXPECT_GE(held_at_end, 1) << "the run waited for answers the stop should have broken off";
    // Equal counts show that no handler is still inside when the locals it captured go away.
    EXPECT_EQ(left.load(), entered.load());
    EXPECT_TRUE(events.all().empty());
}

TEST_F(DetailProfileWorker, NoKeyFailsWithTheKeyTextUnlessStopped)
{
    remove_key();
    auto thread = worker();
    run(*thread);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"failed"});
    EXPECT_EQ(events.texts("failed"), std::vector<std::string>{kNoKeyText});
    EXPECT_EQ(server.hit_count(), 0u);

    WorkerSignals seen;
    ed::DetailProfileThread stopped("단풍", app_dir(), "ocid-1");
    seen.attach(stopped);
    // Stopped before it starts, so even the missing key must not surface as a failure.
    stopped.stop();
    run(stopped);
    EXPECT_TRUE(seen.all().empty());
}

} // namespace
} // namespace kelvarn::testing
