/*
 * Runs a whole detailed search on scripted input and keeps what comes out of it. A test fills the
 * rankings, errors and verdicts, sets any hooks, calls run() and then reads the recorded signals
 * and the record on disk. During the run the server handler answers from the rankings and errors,
 * and the collected candidates reach the stub, which answers from the verdicts. One fixture mutex
 * guards the data that test, server and worker threads share, and the hooks are called without it
 * so that they may stop the thread or throw. Scripts and hooks have to be in place before the
 * thread starts.
 */
#pragma once
// Shared helpers of the detailed search thread tests: an isolated install root and settings folder,
// the fake Open API server answering the ranking by day and "id" by name, a stub evaluate, a recorder
// of the signals and stored checkpoint records written by hand.

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_support.h"
#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"
#include "kelvarn/version.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace kelvarn::testing {

namespace fs = std::filesystem;

// The signals in arrival order, from any thread.
class ThreadSignals
{
public:
    // One emission, reduced to a kind and a Json value so that signals with different arguments
    // fit in one list.
    struct Signal
    {
        // "log", "status", "progress", "result", "completed", "failed", "stage_counts", "save_failure"
        std::string kind;
        // Text for "log", "status", "failed" and "save_failure", a two-number array for
        // "progress", and the emitted value itself for the rest.
        Json value;
    };

    // Call this before start(), or early signals are lost. The slots keep a pointer to this
    // recorder, so it has to outlive the thread's run.
    void attach(cfm::DetailedSearchThread& thread)
    {
        using T = cfm::DetailedSearchThread;
        // A direct slot runs on the emitting thread, so everything is recorded once wait()
        // returns. The thread object belongs to the thread that created it, and an automatic
        // connection would queue the signals there until an event loop ran.
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            &thread, &T::log, &thread, [this](const QString& t) { add("log", t.toStdString()); }, direct);
        QObject::connect(
            &thread, &T::status, &thread, [this](const QString& t) { add("status", t.toStdString()); }, direct);
        QObject::connect(
            &thread, &T::progress, &thread,
            [this](qint64 a, qint64 b) {
                add("progress", Json::array({a, b}));
            },
            direct);
        QObject::connect(
            &thread, &T::result_found, &thread, [this](const Json& row) { add("result", row); }, direct);
        QObject::connect(
            &thread, &T::completed, &thread, [this](const Json& s) { add("completed", s); }, direct);
        QObject::connect(
            &thread, &T::failed, &thread, [this](const QString& t) { add("failed", t.toStdString()); }, direct);
        QObject::connect(
            &thread, &T::stage_counts, &thread, [this](const Json& c) { add("stage_counts", c); }, direct);
        QObject::connect(
            &thread, &T::save_failure, &thread, [this](const QString& t) { add("save_failure", t.toStdString()); },
            direct);
    }

    std::vector<Signal> all() const
    {
        // Returns a copy made under the lock, so callers can go through it while signals still
        // arrive.
        std::lock_guard lock(mutex_);
        return signals_;
    }
    std::vector<Json> of(const std::string& kind) const
    {
        // Filters a snapshot from all(), which keeps the arrival order within one kind; the order
        // between kinds can be read from all() alone.
        std::vector<Json> out;
        for (const Signal& signal : all())
            if (signal.kind == kind)
                out.push_back(signal.value);
        return out;
    }
    std::vector<std::string> logs() const
    {
        std::vector<std::string> out;
        for (const Json& value : of("log"))
            out.push_back(value.get<std::string>());
        return out;
    }
    bool logged(const std::string& line) const
    {
        // Matches the whole line; logs_starting() is the one for a prefix.
        const auto lines = logs();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> logs_starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : logs())
            if (line.starts_with(prefix))
                out.push_back(line);
        return out;
    }
    std::vector<std::string> failures() const
    {
        std::vector<std::string> out;
        for (const Json& value : of("failed"))
            out.push_back(value.get<std::string>());
        return out;
    }
    std::vector<Json> completions() const { return of("completed"); }
    void clear()
    {
        // Forgets the signals but leaves on_signal in place, so a hook set for one run is still
        // active in the next.
        std::lock_guard lock(mutex_);
        signals_.clear();
    }

    // Runs on the emitting thread after each signal is recorded; set before the run starts.
    std::function<void(const Signal&)> on_signal;

private:
    void add(const std::string& kind, Json value)
    {
        Signal signal{kind, std::move(value)};
        {
            // The lock ends with this block, before on_signal is called. A hook that read the
            // recorder while the lock was held would deadlock, as std::mutex cannot be locked
            // twice by one thread.
            std::lock_guard lock(mutex_);
            signals_.push_back(signal);
        }
        if (on_signal)
            on_signal(signal);
    }
    mutable std::mutex mutex_;
    std::vector<Signal> signals_;
};

// The same key goes to the server and into config(), so a run is accepted unless the test scripts
// a refusal.
inline const std::string kThreadKey = "test-key-thread";
inline const std::string kDay = "2025-12-30";

// One ranking row of level 280 in 스카니아, a hero.
inline Json ranking_row(const std::string& name)
{
    // The level lies inside the 200 to 300 range of config(), so the level limits drop no row. The
    // names alone tell rows apart: even "ranking" is 1 for each.
    return Json{{"character_name", name}, {"world_name", "스카니아"},   {"character_level", 280},
                {"class_name", "전사"},   {"sub_class_name", "히어로"}, {"ranking", 1}};
}

// The record a run writes for these names, as the collector would have made them.
inline Json stored_candidate(const std::string& name)
{
    // These are the fields of ranking_row() without "ranking"; a change to one has to be made in
    // the other as well.
    return Json{{"character_name", name},
                {"world_name", "스카니아"},
                {"character_level", 280},
                {"class_name", "전사"},
                {"sub_class_name", "히어로"}};
}

// Owns the environment of one run. Threads made here use its members through captured pointers, so
// they must end before the fixture does.
class DetailedThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        // Done here and again in TearDown, so process-wide API state does not pass from one test
        // to the next in either direction.
        reset_api_process_state();
        paths::override_root(root.path());
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", root / "config");
        server.set_api_key(kThreadKey);
        // Runs while the search is going on, so it takes the mutex before it reads the scripted
        // maps.
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.endpoint == "id") {
                const std::string name = request.param("character_name").value_or("");
                return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
            }
            // Other endpoints are not scripted here; a test that needs one sets its own answer
            // with set_default().
            if (request.endpoint != "ranking/overall")
                return std::nullopt;
            // Called before the lock is taken, so the hook may itself use rank() or
            // fail_ranking(), which lock the same mutex.
            if (on_ranking)
                on_ranking(request);
            const std::string date = request.param("date").value_or("");
            std::lock_guard lock(mutex);
            // A scripted failure wins over names given for the same day, and stays until the test
            // clears ranking_errors.
            if (auto failure = ranking_errors.find(date); failure != ranking_errors.end())
                return failure->second;
            Json rows = Json::array();
            // Only page 1 has rows. Page 2 comes back empty and ends the walk, so a normal
            // collection sends two ranking requests for its day. A day without names is simply an
            // empty page 1.
            if (request.param("page").value_or("1") == "1") {
                for (const std::string& name : rankings[date])
                    rows.push_back(ranking_row(name));
            }
            return ScriptedResponse::json(Json{{"ranking", rows}});
        });
    }
    void TearDown() override
    {
        server.retire_handler(); // the handlers use this fixture's members
        reset_api_process_state();
        kelvarn::testing::unset_env("KELVARN_CONFIG_DIR");
    }

    // A new past-day search of the whole ranking of kDay; overrides are merged in.
    static Json config(const Json& overrides = Json::object())
    {
        // One worker and one request in flight make the candidates run strictly in ranking order,
        // which tests with lines such as "[2/3]" rely on. The tiny interval keeps the pacing
        // between requests short.
        Json cfg = {{"date", kDay},
                    {"ranking_date", kDay},
                    {"live_search", false},
                    {"job_group", "전체"},
                    {"job", "전체"},
                    {"world_name", ""},
                    {"world_types", Json::array({0})},
                    {"min_level", 200},
                    {"max_level", 300},
                    {"max_pages", 5},
                    {"api_key", kThreadKey},
                    {"base_interval", 0.001},
                    {"service_high_speed", false},
                    {"rank_workers", 1},
                    {"scan_workers", 1},
                    {"max_inflight", 1}};
        // Replaces whole top-level values; a nested array or map is not merged.
        for (const auto& [key, value] : overrides.items())
            cfg[key] = value;
        return cfg;
    }

    void rank(const std::string& date, std::vector<std::string> names)
    {
        std::lock_guard lock(mutex);
        rankings[date] = std::move(names);
    }
    void fail_ranking(const std::string& date, const std::string& code)
    {
        std::lock_guard lock(mutex);
        // The HTTP status is 400 for each scripted failure, so the code alone decides which error
        // text the run reports.
        ranking_errors[date] = ScriptedResponse::error(400, code);
    }

    // The stub evaluate: the scripted verdict of each name ("stat_fail" when none), with the match
    // row added; `behaviour` runs first and may throw or stop the thread.
    cfm::EvaluateFactory stub_factory()
    {
        // The returned functions keep a pointer to the fixture and are called on the run's worker
        // threads.
        return [this](const cfm::EvaluateBinding&) {
            cfm::BoundEvaluation bound;
            bound.evaluate = [this](const Json& cand, const std::string&, const Json&,
                                    const cfm::EvaluateOptions&) -> Json {
                const std::string name = cand.at("character_name").get<std::string>();
                {
                    std::lock_guard lock(mutex);
                    // Noted before the hook runs, so a candidate whose evaluation throws or stops
                    // the thread still shows up in evaluated_names().
                    evaluated.push_back(name);
                }
                // Called between the two locks: the hook can take its time, throw or use the
                // locking helpers without blocking other workers.
                if (behaviour)
                    behaviour(name);
                std::lock_guard lock(mutex);
                const auto found = verdicts.find(name);
                Json result = found != verdicts.end() ? found->second : evaluation("stat_fail");
                // A row that is already there stays, which lets a test hand over a malformed one.
                if (result.value("stage", "") == "match" && !result.contains("row"))
                    result["row"] = match_row(name);
                return result;
            };
            return bound;
        };
    }

    // A new thread over cfg with the stub evaluate and the recorder attached.
    std::unique_ptr<cfm::DetailedSearchThread> make_thread(const Json& cfg)
    {
        auto thread = std::make_unique<cfm::DetailedSearchThread>(cfg, app_dir());
        thread->set_evaluate_factory(stub_factory());
        events.attach(*thread);
        // A plain pointer for hooks that stop the run. It is valid only while the returned thread
        // exists.
        current = thread.get();
        return thread;
    }

    // Starts a thread over cfg and waits for its end.
    std::unique_ptr<cfm::DetailedSearchThread> run(const Json& cfg)
    {
        auto thread = make_thread(cfg);
        thread->start();
        // The limit turns a run that hangs into a failed check. The finished thread is returned so
        // that the test can still look at its cfg().
        EXPECT_TRUE(thread->wait(QDeadlineTimer(30000)));
        return thread;
    }

    fs::path app_dir() const { return root / "runtime"; }
    fs::path checkpoint() const { return paths::USER_DATA_DIR() / cfm::DETAILED_CHECKPOINT_FILE; }
    // The suffix goes after the full file name, extension included.
    fs::path backup(const char* suffix) const { return fs::path(checkpoint().string() + suffix); }

    // The record on disk (the file itself).
    Json record() const { return Json::parse(test::read_file(checkpoint())); }

    // A stored record of the search cfg over these candidates; overrides are merged in.
    static Json stored_record(const Json& cfg, const std::vector<std::string>& names,
                              const Json& overrides = Json::object())
    {
        Json run_cfg = cfg;
        // The run adds this flag to its working configuration, so the stored one needs it too.
        // False fits a search without an equipment condition.
        run_cfg["use_equipment_filter"] = false;
        Json candidates = Json::array();
        for (const std::string& name : names)
            candidates.push_back(stored_candidate(name));
        Json record = Json::object();
        record["version"] = std::string(version::APP_VERSION);
        // A run takes up a record only for the same search, so pass the same cfg here and to
        // run(). A record made with another min_level stands for a foreign search.
        record["fingerprint"] = core::search_state::detailed_fingerprint(run_cfg);
        record["completed_names"] = Json::array();
        record["results"] = Json::array();
        record["counters"] = Json::object();
        record["failure_reasons"] = Json::object();
        record["config"] = cfm::checkpoint_config(run_cfg);
        // The neutral starting point is a stopped search with its candidates collected and none
        // judged; overrides replace whole fields of it.
        record["phase"] = "stopped";
        record["ranking_coverage"] = Json::array();
        record["candidates"] = candidates;
        record["failed_candidates"] = Json::object();
        record["retry_history"] = Json::array();
        record["saved_at"] = "2025-12-31T10:00:00";
        for (const auto& [key, value] : overrides.items())
            record[key] = value;
        return record;
    }

    // Writes a record file as is (compact, like the record store).
    static void write_json(const fs::path& path, const Json& value)
    {
        test::write_file(path, json::dumps_compact(value));
    }

    // The bytes of the record and its two backups ("" for a missing file).
    std::vector<std::string> record_bytes() const
    {
        // The three files come in a fixed order and a missing one is an empty string, so comparing
        // two calls also shows a file that appeared or vanished.
        std::vector<std::string> out;
        for (const fs::path& path : {checkpoint(), backup(".bak"), backup(".bak2")})
            out.push_back(fs::exists(path) ? test::read_file(path) : std::string());
        return out;
    }

    std::vector<std::string> evaluated_names()
    {
        // Returns a copy, in the order the evaluations started. The list keeps growing over
        // several runs until a test clears it.
        std::lock_guard lock(mutex);
        return evaluated;
    }

    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource scoped{fake};
    test::TempDir root;
    // Declared before the maps its handler reads, so those are destroyed first; this is why
    // TearDown retires the handler before the members go.
    FakeOpenApiServer server;
    // Needs the server's address, so it has to stay below the server.
    ScopedApiBase base{server.base_url()};
    ThreadSignals events;
    cfm::DetailedSearchThread* current = nullptr;

    // Guards rankings, ranking_errors, verdicts and evaluated. The two hooks are outside it and
    // must not be changed during a run.
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> rankings;
    std::map<std::string, ScriptedResponse> ranking_errors;
    std::map<std::string, Json> verdicts; // set before the run, read by the workers
    std::vector<std::string> evaluated;
    // Runs on a worker thread with the candidate's name, before its verdict is looked up.
    std::function<void(const std::string& name)> behaviour;
    std::function<void(const RecordedRequest&)> on_ranking;
};

} // namespace kelvarn::testing
