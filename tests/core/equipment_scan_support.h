/*
 * Runs a whole scan on the test's own thread against scripted answers and collects what comes out.
 * A test scripts answers per character, builds a checkpoint from its candidates and calls run,
 * then reads the recorders, the checkpoint and the server's request list. The handler installed in
 * SetUp looks each request up in the scripted answers and falls back to a character that exists
 * but wears a non-matching item. Scripted answers and the request hook are shared with the
 * server's threads and are guarded by one mutex, while the recorders are meant for the test's
 * thread alone.
 */
#pragma once
// Shared helpers of the standalone scan tests: a clock held still for the scanning thread, the fake
// Open API server answering "id" and "character/item-equipment" per character, a checkpoint in a
// temporary folder and recorders for the scan's callbacks.

#include <atomic>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::testing {

// Each thread sees its own monotonic time: a sleep moves only the sleeping thread's clock (as real
// sleepers in parallel do not add up), so pool threads may pace while the scanning thread's clock
// stays where the test puts it. Records the names of the threads that slept.
class ThreadClock : public clock::Source
{
public:
    // Wall time is constant: neither sleep nor advance moves it.
    clock::UtcTime now_utc() override { return clock::UtcTime{std::chrono::seconds{1'767'225'600}}; }
    // Shared base plus the calling thread's own slept time. After a pool thread sleeps 0.5 it
    // reads 1000.5 while the scanning thread still reads 1000.0; advance(10) then gives 1010.5 and
    // 1010.0.
    double monotonic() override { return base_.load() + offset(); }
    // Returns without really waiting. A zero or negative time leaves the clock alone, but the
    // thread's name is still recorded.
    void sleep(double seconds) override
    {
        if (seconds > 0)
            offset() += seconds;
        const std::string name = kelvarn::testing::current_thread_name();
        {
            std::lock_guard lock(mutex_);
            sleepers_.insert(name);
        }
        // Gives other threads a turn, since a loop that sleeps and checks again would otherwise
        // spin without a pause.
        std::this_thread::yield();
    }
    // Moves every thread's clock.
    void advance(double seconds)
    {
        double now = base_.load();
        // A failed exchange reloads now with the current base, so the sum is redone on the fresh
        // value. Two threads advancing by 5 and 3 therefore move 1000 to 1008, with neither step
        // lost.
        while (!base_.compare_exchange_weak(now, now + seconds)) {
        }
    }
    std::set<std::string> sleepers() const
    {
        // The set is copied under the lock, so the caller can read it while other threads go on
        // sleeping.
        std::lock_guard lock(mutex_);
        return sleepers_;
    }

private:
    static double& offset()
    {
        // Starts at 0 in each new thread and belongs to the thread, not to the clock object, so a
        // later ThreadClock on the same thread carries on from the time already slept.
        thread_local double value = 0.0;
        return value;
    }
    std::atomic<double> base_{1000.0};
    mutable std::mutex mutex_;
    std::set<std::string> sleepers_;
};

// Only the item name narrows the equipment in this setup. Each call builds a new object, so a test
// can change keys without affecting others. The date is repeated as literal text in the tests'
// expected requests and rows.
inline Json scan_cfg()
{
    return {{"date", "2026-03-08"},
            {"min_level", 260},
            {"max_level", 300},
            {"job_group", "전체"},
            {"job", "전체"},
            {"world_types", {0}},
            {"include_presets", false},
            {"item_name", "아케인셰이드"},
            {"item_name_mode", "이름 포함"},
            {"starforce", ""},
            {"potential_grade", "미적용"},
            {"potential_conditions", Json::array()},
            {"potential_order", "순서 무관"},
            {"additional_grade", "미적용"},
            {"additional_conditions", Json::array()},
            {"additional_order", "순서 무관"},
            {"flame_presence", "미적용"},
            {"flame_conditions", Json::array()},
            {"max_pages", 5},
            {"character_realtime", false}};
}

// Level 295 and world type 0 lie within the limits of scan_cfg. The world and level also show up
// in expected log lines and record keys, so changing them here breaks those.
inline Json scan_candidate(const std::string& name, int ranking = 1)
{
    return {{"character_name", name}, {"world_name", "스카니아"}, {"level", 295},   {"class_name", "히어로"},
            {"guild_name", ""},       {"ranking", ranking},       {"world_type", 0}};
}

inline std::vector<Json> scan_candidates_named(const std::string& prefix, int count)
{
    // Numbering starts at 1, so candidate n sits at index n - 1 and has ranking n. A count of 0
    // gives an empty list.
    std::vector<Json> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(scan_candidate(prefix + std::to_string(i), i));
    return out;
}

inline Json scan_item(const std::string& name, const std::string& slot = "무기")
{
    return {{"item_equipment_part", slot},
            {"item_equipment_slot", slot},
            {"item_name", name},
            {"item_icon", "https://open.api.nexon.com/static/maplestory/item/icon.png"},
            {"starforce", "22"}};
}

// An item-equipment answer with every list present; the presets empty unless given.
inline Json scan_equipment(Json current, Json preset_2 = Json::array())
{
    // The lists are present even when empty, which matters to the scan: an empty list is an
    // answer, while a missing item_equipment makes it ask again.
    return {{"item_equipment", std::move(current)},
            {"item_equipment_preset_1", Json::array()},
            {"item_equipment_preset_2", std::move(preset_2)},
            {"item_equipment_preset_3", Json::array()}};
}

// Contains the item_name of scan_cfg and so matches, while OTHER_ITEM does not. Being const at
// namespace scope, each source file that includes the header gets its own copy.
const std::string PASSING_ITEM = "아케인셰이드 투핸드소드";
const std::string OTHER_ITEM = "앱솔랩스 투핸드소드";

// GoogleTest builds a new fixture for each test, so scripted answers and recorders start out
// empty. Members are initialised in the order they are declared.
class ScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before the client is made, so that nothing left by an earlier test in the same
        // process reaches it.
        reset_api_process_state();
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            // A copy: the test may drop its hook while a server thread is still leaving a call to it.
            std::function<void(const RecordedRequest&)> hook;
            {
                std::lock_guard lock(mutex);
                hook = on_request;
            }
            // The hook runs with the mutex released. It may therefore take the lock itself, for
            // instance through script_equipment, and a hook that blocks does not hold up the other
            // requests.
            if (hook)
                hook(request);
            // Held for the rest of the call, because the lookup and the pop below must not mix
            // with another server thread or with a test scripting new answers.
            std::lock_guard lock(mutex);
            if (request.endpoint == "id") {
                const std::string name = request.param("character_name").value_or("");
                if (auto found = id_answers.find(name); found != id_answers.end())
                    return found->second;
                return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
            }
            if (request.endpoint == "character/item-equipment") {
                const std::string ocid = request.param("ocid").value_or("");
                if (auto found = equipment_answers.find(ocid);
                    found != equipment_answers.end() && !found->second.empty()) {
                    // Copied before the pop destroys it. With answers A and B the calls get A, B,
                    // B and so on, as the last one is never removed.
                    ScriptedResponse response = found->second.front();
                    if (found->second.size() > 1)
                        found->second.pop_front();
                    return response;
                }
                return ScriptedResponse::json(scan_equipment(Json::array({scan_item(OTHER_ITEM)})));
            }
            return std::nullopt;
        });
        client = make_client();
    }
    void TearDown() override
    {
        // Pending cache writes end here, while the temporary folder they go to still exists.
        drain_cache_writes();
        reset_api_process_state();
    }

    std::unique_ptr<ee::AdaptiveApiClient> make_client(bool persistent_caches = false)
    {
        // Tiny intervals keep the pacing between requests from mattering in the tests.
        ee::ClientOptions options{.base_interval = 0.001, .minimum_interval = 0.001};
        if (persistent_caches)
            options.cache_dir = dir / "api_cache";
        return std::make_unique<ee::AdaptiveApiClient>("test-key-scan", stop, options);
    }

    // Answers of a character's equipment calls, in order; the last one repeats.
    void script_equipment(const std::string& name, std::vector<ScriptedResponse> answers)
    {
        // Replaces what was scripted before for this name. The key is the default ocid, so these
        // answers are not found if script_id hands the character a different one. An empty list
        // has the same effect as no script.
        std::lock_guard lock(mutex);
        equipment_answers["ocid-" + name] = std::deque<ScriptedResponse>(answers.begin(), answers.end());
    }
    // One answer that serves each id request for this name, unlike the equipment queue.
    void script_id(const std::string& name, ScriptedResponse answer)
    {
        std::lock_guard lock(mutex);
        id_answers[name] = std::move(answer);
    }

    ee::Checkpoint make_checkpoint(const Json& cfg, const std::vector<Json>& candidates)
    {
        ee::Checkpoint checkpoint(dir.path(), cfg);
        // Candidates are put into the record directly, as if the search for them had already been
        // done.
        checkpoint.data["candidates"] = Json(candidates);
        return checkpoint;
    }

    // Returns what the scan returns, which is 1 for a single match. Without with_catalog the scan
    // gets an empty callback.
    std::size_t run(const Json& cfg, ee::Checkpoint& checkpoint, bool with_catalog = true)
    {
        const auto on_caller = [this] {
            if (std::this_thread::get_id() != caller)
                ++foreign_callbacks;
        };
        ee::CatalogCallback catalog;
        if (with_catalog)
            catalog = [this, on_caller](const std::set<std::string>& names) {
                on_caller();
                // Recorded before the throw, so a test can see that the call took place even when
                // it fails.
                catalog_calls.push_back(names);
                if (catalog_throws)
                    throw std::runtime_error("catalog file is read-only");
            };
        return ee::scan_candidates(
            *client, cfg, checkpoint,
            [this, on_caller](const std::string& line) {
                on_caller();
                logs.push_back(line);
            },
            [this, on_caller](const std::string& stage, std::int64_t done, std::int64_t total) {
                on_caller();
                // Recorded first, so a hook that looks at progress already finds the current step
                // in it.
                progress.emplace_back(stage, done, total);
                if (on_progress)
                    on_progress(done);
            },
            [this, on_caller](const Json& row) {
                on_caller();
                results.push_back(row);
            },
            catalog);
    }

    std::vector<RecordedRequest> requests_of(const std::string& endpoint) const
    {
        std::vector<RecordedRequest> out;
        for (auto& request : server.requests())
            if (request.endpoint == endpoint)
                out.push_back(request);
        return out;
    }

    // The record file as written last, or null when none was written, once the saves requested so far
    // are written.
    Json stored_record(ee::Checkpoint& checkpoint) const
    {
        // Saving may lag behind the scan, and without the flush an older file, or none, could be
        // read.
        checkpoint.flush();
        if (!std::filesystem::exists(checkpoint.path))
            return Json();
        std::ifstream in(checkpoint.path, std::ios::binary);
        return json::loads_strict(std::string(std::istreambuf_iterator<char>(in), {}));
    }

    std::shared_ptr<ThreadClock> thread_clock = std::make_shared<ThreadClock>();
    // Installs the clock, so thread_clock has to be declared above it. In the same way server must
    // come before base, which asks for its URL.
    clock::ScopedSource scoped{thread_clock};
    EventPtr stop = std::make_shared<Event>();
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    kelvarn::test::TempDir dir;
    std::unique_ptr<ee::AdaptiveApiClient> client;

    std::mutex mutex;
    std::map<std::string, ScriptedResponse> id_answers;
    std::map<std::string, std::deque<ScriptedResponse>> equipment_answers;
    std::function<void(const RecordedRequest&)> on_request; // on the server's threads; set under `mutex`
    // A hook already copied by the handler can still run after this returns, so what it captures
    // has to live on.
    void drop_hook()
    {
        std::lock_guard lock(mutex);
        on_request = nullptr;
    }

    const std::thread::id caller = std::this_thread::get_id();
    // Stays 0 as long as the callbacks arrive on the thread that built the fixture.
    int foreign_callbacks = 0;
    bool catalog_throws = false;
    std::function<void(std::int64_t done)> on_progress;
    std::vector<std::string> logs;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> progress;
    std::vector<Json> results;
    std::vector<std::set<std::string>> catalog_calls;
};

} // namespace kelvarn::testing
