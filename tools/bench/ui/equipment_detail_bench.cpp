// The detail workers against the loopback fake Open API server answering every request in 20 ms,
// in the fast speed mode.
// "ProfileWorker": one forced profile run; target: it ends about one answer's time after its client
// is built (counter "answers", the run's time without the client's construction in answer times:
// about 1, the three requests in flight together).
// "CombatAuditWorker": one audit run of a full payload set; target: each fan-out keeps 3 requests
// in flight (counter "in_flight_peak" = 3).
// "CombatAuditOwnWork": what the audit worker does beyond its requests and the audits: the payload
// set and recheck copies, the stat, android, Xenon and Demon Avenger comparisons, the markers, the
// time stamp and the sorted lists, over a full payload set. Target: under 5 ms.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// Before Qt, whose "slots" macro the fixtures would meet.
#include "core/combat_audit_fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/da_estimate.h"
#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "support/fake_openapi_server.h"

namespace {

namespace ed = kelvarn::ui::equipment_detail;
namespace ee = kelvarn::core::equipment_engine;
namespace fs = std::filesystem;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
using Clock = std::chrono::steady_clock;

constexpr double kAnswerSeconds = 0.020;
const std::string kKey = "bench-key";

// A settings folder in the fast mode, the key in the environment and the server address set.
struct Environment
{
    Environment()
    {
        char pattern[] = "/tmp/kelvarn-detail-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("KELVARN_CONFIG_DIR", (root / "config").c_str(), 1);
        ::setenv("KELVARN_NEXON_API_KEY", kKey.c_str(), 1);
        kelvarn::dev_config::save_public_settings("", "fast");
        server.set_api_key(kKey);
        auto settings = kelvarn::service_settings::current();
        settings.openapi_base_url = server.base_url();
        kelvarn::service_settings::override_for_tests(settings);
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            const int now = ++in_flight;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(kAnswerSeconds));
            std::string key = request.endpoint;
            if (key == "character/skill")
                key += ":" + request.param("character_skill_grade").value_or("");
            const Json* payload = kelvarn::json::find_member(data, key);
            --in_flight;
            return ScriptedResponse::json(payload ? *payload : Json::object());
        });
    }
    ~Environment()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    FakeOpenApiServer server;
    Json data = kelvarn::test::audit::full_payload_set();
    std::atomic<int> in_flight{0};
    std::atomic<int> peak{0};
};

Environment& environment()
{
    static int argc = 1;
    static char name[] = "equipment-detail-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static Environment env; // removes its folder at exit
    return env;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ProfileWorker(benchmark::State& state)
{
    Environment& env = environment();
    double total = 0;
    bool delivered = true;
    for (auto _ : state) {
        ed::DetailProfileThread worker("벤치", env.root / "runtime", "ocid-bench", nullptr, true);
        QObject::connect(
            &worker, &ed::DetailProfileThread::failed, &worker, [&](const QString&) { delivered = false; },
            Qt::DirectConnection);
        // The run builds its client first; what that costs is timed apart and left out.
        const auto build = Clock::now();
        benchmark::DoNotOptimize(worker._client());
        const double client_seconds = seconds_since(build);
        const auto start = Clock::now();
        worker.start();
        worker.wait(QDeadlineTimer(30000));
        const double elapsed = std::max(0.0, seconds_since(start) - client_seconds);
        state.SetIterationTime(elapsed);
        total += elapsed;
    }
    if (!delivered)
        state.SkipWithError("the profile run failed");
    state.counters["answers"] = total / double(state.iterations()) / kAnswerSeconds;
}
BENCHMARK(BM_ProfileWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CombatAuditWorker(benchmark::State& state)
{
    Environment& env = environment();
    env.peak = 0;
    bool delivered = true;
    for (auto _ : state) {
        ed::DetailCombatAuditThread worker("벤치", env.root / "runtime", "ocid-bench");
        QObject::connect(
            &worker, &ed::DetailCombatAuditThread::failed, &worker, [&](const QString&) { delivered = false; },
            Qt::DirectConnection);
        worker.start();
        worker.wait(QDeadlineTimer(60000));
    }
    if (!delivered)
        state.SkipWithError("the audit run failed");
    state.counters["in_flight_peak"] = env.peak.load();
}
BENCHMARK(BM_CombatAuditWorker)->Unit(benchmark::kMillisecond)->Iterations(5);

// The worker's own steps over a full payload set read twice alike (every comparison runs to its
// end), with both the Xenon and the Demon Avenger rechecks taken: more than any one character needs.
void BM_CombatAuditOwnWork(benchmark::State& state)
{
    namespace detail = ed::detail;
    const Json source = kelvarn::test::audit::full_payload_set();
    // The answers as the client hands them out: shared and read-only.
    std::vector<std::pair<std::string, ee::JsonPtr>> answers;
    for (std::string_view key : ed::COMBAT_ENDPOINTS) {
        const Json* payload = kelvarn::json::find_member(source, key);
        answers.emplace_back(std::string(key), std::make_shared<const Json>(payload ? *payload : Json::object()));
    }
    // A second read answers what the first did (the propensity as an empty map).
    const auto answer_of = [&](std::string_view key) -> const Json& {
        static const Json empty = Json::object();
        for (const auto& [held, answer] : answers)
            if (held == key)
                return *answer;
        return empty;
    };
    Json report = kelvarn::core::combat_power::audit_current(source, "2026-10-01T00:00:00+00:00");
    const Json check = report;
    const Json params = {{"ocid", "ocid-bench"}};
    const std::string android(kelvarn::core::combat_power::ANDROID_ENDPOINT);
    for (auto _ : state) {
        Json data = Json::object();
        for (const auto& [key, answer] : answers) {
            auto query = detail::endpoint_query(key, params);
            benchmark::DoNotOptimize(query);
            data[key] = answer->is_object() ? *answer : Json();
        }
        report["fetched_at"] = detail::utc_isoformat(kelvarn::clock::now_utc());
        const Json after = answer_of("character/stat");
        report["snapshot_changed"] = detail::stat_snapshot_changed(after, data["character/stat"]);
        const Json android_after = answer_of(android);
        report["android_recheck_stable"] = detail::android_recheck_stable(android_after, data[android]);

        Json recheck = detail::xenon_recheck_base(data, after);
        std::vector<std::string> changed;
        for (std::string_view key : detail::XENON_RECHECK) {
            const Json& value = answer_of(key);
            if (!kelvarn::json::python_equal(value, kelvarn::json::member(data, key)))
                changed.emplace_back(key);
            recheck[std::string(key)] = value;
        }
        report["snapshot_changed"] =
            report["snapshot_changed"].get<bool>() || detail::audit_inputs_changed(report, check);
        for (std::string_view key : kelvarn::core::da_estimate::DA_RECHECK)
            if (detail::da_source_changed(answer_of(key), kelvarn::json::member(data, key)))
                changed.emplace_back(key);
        std::sort(changed.begin(), changed.end());
        report["snapshot_changed_sources"] = changed;
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(recheck);
    }
}
BENCHMARK(BM_CombatAuditOwnWork)->Unit(benchmark::kMillisecond);

} // namespace
