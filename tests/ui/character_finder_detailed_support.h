/*
 * Drives a detailed search from its settings up to single evaluated candidates and records what
 * comes out. A test fills a run context, the run-state and pending set-ups bring it to the point
 * where candidates can be fetched, and the scripted evaluate then answers by name from a table of
 * verdicts. Signals reach one recorder through callbacks and evaluate calls go to a separate list,
 * each behind its own mutex because worker threads may write to them. The context holds callbacks
 * that point back into the fixture, so it must not outlive it.
 */
#pragma once
// Shared helpers of the detailed search tests: a recording sink, a run fixture with the fake Open API
// server answering "id", a scripted evaluate and the fake clock.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/ui/character_finder_module/search/detailed_pool.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_state.h"
#include "kelvarn/ui/character_finder_module/search/detailed_task.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing {

namespace cfm = kelvarn::ui::character_finder_module;

// Every signal in arrival order, from any thread.
class SinkRecorder
{
public:
    // The shape of the value depends on the kind: text for "log" and "status", a [done, all] array
    // for "progress", and the whole row or funnel for the others.
    struct Event
    {
        std::string kind; // "log", "status", "progress", "result", "stage_counts"
        Json value;
    };

    // The callbacks capture this recorder by pointer, so it has to outlive every copy of the sink
    // and must not be moved while one is in use.
    cfm::DetailedSink sink()
    {
        cfm::DetailedSink s;
        s.log = [this](const std::string& text) { add("log", text); };
        s.status = [this](const std::string& text) { add("status", text); };
        s.progress = [this](std::int64_t done, std::int64_t all) { add("progress", Json::array({done, all})); };
        s.result_found = [this](const Json& row) { add("result", row); };
        s.stage_counts = [this](const Json& counters) { add("stage_counts", counters); };
        return s;
    }
    std::vector<Event> events() const
    {
        // Returns a copy made under the lock, so a caller can walk the list while other threads
        // are still emitting.
        std::lock_guard lock(mutex_);
        return events_;
    }
    // A kind that never arrived gives an empty vector, so taking [0] or back() of the result
    // requires that such an event was recorded.
    std::vector<Json> of(const std::string& kind) const
    {
        std::vector<Json> out;
        for (const auto& event : events())
            if (event.kind == kind)
                out.push_back(event.value);
        return out;
    }
    std::vector<std::string> logs() const
    {
        std::vector<std::string> out;
        for (const auto& value : of("log"))
            out.push_back(value.get<std::string>());
        return out;
    }
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const auto& event : events())
            out.push_back(event.kind);
        return out;
    }
    // Drops the events only; an installed on_event stays in place.
    void clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Called on the emitting thread after each event is recorded.
    std::function<void(const Event&)> on_event;

private:
    void add(const std::string& kind, Json value)
    {
        Event event{kind, std::move(value)};
        {
            // The lock ends with this block, before on_event runs. The mutex is not recursive, so
            // a hook that called events() or of() under it would deadlock.
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        // The hook is read without the lock, so install it before any other thread can emit.
        if (on_event)
            on_event(event);
    }
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// One call of the scripted evaluate.
struct EvaluateCall
{
    std::string name;
    std::string ocid;
    Json params;
    cfm::EvaluateOptions options;
};

// World and level are the same for every candidate; the scripts and verdicts tell candidates apart
// by name alone.
inline Json candidate(const std::string& name)
{
    return Json{{"character_name", name}, {"world_name", "스카니아"}, {"character_level", 280}};
}

inline Json evaluation(const std::string& stage, Json extra = Json::object())
{
    Json value = Json::object();
    value["stage"] = stage;
    // Extras are written after the stage, so a "stage" key among them would replace the argument.
    for (auto& [key, item] : extra.items())
        value[key] = item;
    return value;
}

inline Json match_row(const std::string& name, const std::string& status = "정상")
{
    return Json{{"닉네임", name}, {"데이터상태", status}};
}

// A run against the fake server: "id" answers {"ocid": "ocid-<name>"} unless a test scripts it.
class DetailedRunTest : public ::testing::Test
{
protected:
    // The reset runs here and again in TearDown, so API state held by the process does not pass
    // from one test to the next.
    void SetUp() override
    {
        reset_api_process_state();
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.endpoint != "id")
                return std::nullopt;
            const std::string name = request.param("character_name").value_or("");
            // The handler can run on a server thread while the test calls script_id, so both take
            // this lock.
            std::lock_guard lock(id_mutex);
            // A scripted answer is copied and stays in the table, so each further look-up of that
            // name gets it again.
            if (auto scripted = id_answers.find(name); scripted != id_answers.end())
                return scripted->second;
            return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
        });
    }
    void TearDown() override { reset_api_process_state(); }

    // The evaluation of each name (match rows are added when missing); `behaviour` runs first and may
    // throw or wait.
    cfm::EvaluateFn scripted_evaluate()
    {
        return [this](const Json& cand, const std::string& ocid, const Json& params,
                      const cfm::EvaluateOptions& options) -> Json {
            const std::string name = cand.at("character_name").get<std::string>();
            {
                std::lock_guard lock(calls_mutex);
                // Recorded before `behaviour` runs, so a call that goes on to throw still shows up
                // in evaluate_calls().
                calls.push_back({name, ocid, params, options});
            }
            // Runs with calls_mutex released, so it may take that mutex itself to change a
            // verdict, or wait without holding up other workers.
            if (behaviour)
                behaviour(name, options);
            std::lock_guard lock(calls_mutex);
            const auto found = verdicts.find(name);
            // A name without a verdict fails at "stat_fail", so a test has to script its matches.
            Json result = found != verdicts.end() ? found->second : evaluation("stat_fail");
            // The row is added whether or not build_row was set; tests that care about that option
            // must look at the recorded call.
            if (result.value("stage", "") == "match" && !result.contains("row"))
                result["row"] = match_row(name);
            return result;
        };
    }

    // Fills ctx as the stored-record step would leave it for a fresh search of `names`, then runs
    // the run-state set-up and the pending set-up.
    void start(cfm::RunContext& ctx, const std::vector<std::string>& names, Json cfg = Json::object(),
               bool prepare = true)
    {
        fill(ctx, names, std::move(cfg));
        cfm::setup_run_state(ctx);
        // Without this step the pending list stays unbuilt and no first progress is sent.
        if (prepare)
            cfm::prepare_pending(ctx);
    }

    void fill(cfm::RunContext& ctx, const std::vector<std::string>& names, Json cfg)
    {
        // The default is written into cfg itself, so the run sees an explicit false and sends its
        // note about skipped equipment checks.
        if (!cfg.contains("use_equipment_filter"))
            cfg["use_equipment_filter"] = false;
        ctx.cfg = std::move(cfg);
        ctx.client = client;
        ctx.sink = recorder.sink();
        ctx.live_search = py::truthy(json::member(ctx.cfg, "live_search"));
        // Two contexts in one test share this path, so a checkpoint written by one is visible to
        // the other.
        ctx.checkpoint_path = dir / "detailed_search_checkpoint.json";
        Json candidates = Json::array();
        for (const auto& name : names)
            candidates.push_back(candidate(name));
        ctx.candidates = core::equipment_engine::CandidateList::of(candidates);
        ctx.total = static_cast<std::int64_t>(names.size());
        // This makes a new counters object, so the checkpoint's link to it is still missing here;
        // setup_run_state has to set it.
        ctx.counters = std::make_shared<Json>(
            cfm::new_stage_counters(ctx.total, py::truthy(json::member(ctx.cfg, "use_equipment_filter"))));
        ctx.checkpoint_state.candidates = ctx.candidates;
        ctx.checkpoint_state.failed_candidates = ctx.failed_candidates;
        ctx.checkpoint_state.retry_history = ctx.retry_history;
        // With an empty reader, the diagnostics come from the counts the run holds itself.
        ctx.make_evaluate = [this](const cfm::EvaluateBinding&) {
            return cfm::BoundEvaluation{scripted_evaluate(), {}};
        };
    }

    std::vector<EvaluateCall> evaluate_calls()
    {
        std::lock_guard lock(calls_mutex);
        return calls;
    }

    void script_id(const std::string& name, ScriptedResponse response)
    {
        std::lock_guard lock(id_mutex);
        id_answers[name] = std::move(response);
    }

    // Declaration order matters in this group: `scoped` needs `fake`, `base` asks `server` for its
    // URL, and `client` takes `stop`. Destruction runs the other way round.
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource scoped{fake};
    // The client shares this event, so setting it in a test makes the client's check_cancel throw.
    EventPtr stop = std::make_shared<Event>();
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    std::shared_ptr<ee::AdaptiveApiClient> client = std::make_shared<ee::AdaptiveApiClient>(
        "test-key-detailed", stop, ee::ClientOptions{.base_interval = 0.001, .minimum_interval = 0.001});
    kelvarn::test::TempDir dir;
    SinkRecorder recorder;

    std::mutex id_mutex;
    std::map<std::string, ScriptedResponse> id_answers;
    std::mutex calls_mutex;
    std::vector<EvaluateCall> calls;
    std::map<std::string, Json> verdicts; // set before the run, read by the workers
    std::function<void(const std::string& name, const cfm::EvaluateOptions& options)> behaviour;
};

// Waits in real time, at most `seconds`, until `done` holds; for hand-offs between threads.
inline bool wait_until(const std::function<bool()>& done, double seconds = 30.0)
{
    // Measured on the real steady clock, so the wait still times out while the fixture's fake
    // clock stands still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // `seconds` at 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace kelvarn::testing
