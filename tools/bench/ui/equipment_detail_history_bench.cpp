// The two history workers against the loopback fake Open API server, in the fast speed mode
// (0.0025 s between requests), every request forced past the caches.
// "TimelineWorker": a 91-day scan plus 10 level searches over 700 days of history. Target: the run
// ends within 10 % of (distinct days requested x 0.0025 s) plus the server's own time (counter
// "ratio" <= 1.10), with at most 7 day reads in flight ("days_in_flight_peak" <= 7).
// "OutfitWorker": a run over 185 days whose look changes every 10 days. Target: at most 4 day reads
// and 3 cash reads in flight ("days_in_flight_peak" <= 4, "cash_in_flight_peak" <= 3); argument 1
// answers in 20 ms, slower than the pacing, so that the pools fill up.
// "TimelineWorkerSlowServer": the timeline run with 20 ms answers; target "days_in_flight_peak" <= 7.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/service_settings.h"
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

constexpr double kAnswerSeconds = 0.002;     // the server's own time per answer
constexpr double kSlowAnswerSeconds = 0.020; // a server slower than the pacing, to fill the pools
constexpr double kInterval = 0.0025;         // the fast mode's request interval
constexpr int kHistoryDays = 700;
const std::string kKey = "bench-key";

ee::Day shift(const ee::Day& day, int n)
{
    return ee::Day(std::chrono::sys_days(day) + std::chrono::days(n));
}

struct Peak
{
    std::atomic<int> now{0};
    std::atomic<int> peak{0};
    void enter()
    {
        const int value = ++now;
        int seen = peak.load();
        while (value > seen && !peak.compare_exchange_weak(seen, value)) {
        }
    }
    void leave() { --now; }
};

struct Environment
{
    Environment()
    {
        char pattern[] = "/tmp/kelvarn-history-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("KELVARN_CONFIG_DIR", (root / "config").c_str(), 1);
        ::setenv("KELVARN_NEXON_API_KEY", kKey.c_str(), 1);
        kelvarn::dev_config::save_public_settings("", "fast");
        server.set_api_key(kKey);
        auto settings = kelvarn::service_settings::current();
        settings.openapi_base_url = server.base_url();
        kelvarn::service_settings::override_for_tests(settings);

        latest = ee::latest_complete_historical_date_kst();
        first = shift(latest, -(kHistoryDays - 1));
        for (int i = 0; i < kHistoryDays; ++i) {
            Json record = {{"character_name", "벤치"},
                           {"character_level", 275 + (i + 1) * 10 / kHistoryDays},
                           {"character_guild_name", i % 50 < 25 ? "길드" : "다른길드"},
                           {"world_name", "스카니아"},
                           {"character_gender", "남"},
                           {"character_image", "https://image/look" + std::to_string(i / 10)}};
            days[ee::iso_date(shift(first, i))] = record;
        }
        current = days[ee::iso_date(latest)]; // level 285, reached on the newest complete day
        current["character_date_create"] = ee::iso_date(first) + "T00:00+09:00";

        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            const std::string date = request.param("date").value_or("");
            const bool cash = request.endpoint == "character/cashitem-equipment";
            Peak& counter = cash ? cash_reads : day_reads;
            counter.enter();
            std::this_thread::sleep_for(std::chrono::duration<double>(answer_seconds.load()));
            Json answer = Json::object();
            if (cash) {
                answer = {{"cash_item_equipment_base", Json::array({{{"cash_item_equipment_part", "모자"},
                                                                     {"cash_item_name", "모자 " + date},
                                                                     {"cash_item_icon", "https://icon"}}})}};
            } else if (date.empty()) {
                answer = current;
            } else if (const auto found = days.find(date); found != days.end()) {
                answer = found->second;
            }
            counter.leave();
            return ScriptedResponse::json(answer);
        });
    }
    ~Environment()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    FakeOpenApiServer server;
    ee::Day latest, first;
    std::map<std::string, Json> days;
    Json current;
    Peak day_reads, cash_reads;
    std::atomic<double> answer_seconds{kAnswerSeconds};
};

Environment& environment()
{
    static int argc = 1;
    static char name[] = "equipment-detail-history-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static Environment env; // removes its folder at exit
    return env;
}

template <typename Worker> bool run(Worker& worker, Json& result)
{
    bool delivered = false;
    QObject::connect(
        &worker, &Worker::ready, &worker,
        [&](const Json& payload) {
            result = payload;
            delivered = true;
        },
        Qt::DirectConnection);
    worker.force_refresh = true;
    worker.known_ocid = "ocid-bench";
    worker.start();
    worker.wait(QDeadlineTimer(120000));
    return delivered;
}

void BM_TimelineWorker(benchmark::State& state)
{
    Environment& env = environment();
    env.answer_seconds = kAnswerSeconds;
    env.day_reads.peak = 0;
    double ratio = 0, calls = 0; // ratio: the mean over the runs
    bool delivered = true;
    for (auto _ : state) {
        ed::DetailTimelineThread worker("벤치", env.root / "runtime", 10);
        Json result;
        const auto start = Clock::now();
        delivered = run(worker, result) && delivered;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        // The identity read plus every distinct day, one interval each, and one answer's own time.
        calls = double(kelvarn::json::member(result, "calls").get<std::int64_t>());
        ratio += elapsed / ((calls + 1) * kInterval + kAnswerSeconds) / double(state.max_iterations);
    }
    if (!delivered)
        state.SkipWithError("the timeline run failed");
    state.counters["calls"] = calls;
    state.counters["ratio"] = ratio;
    state.counters["days_in_flight_peak"] = env.day_reads.peak.load();
}
BENCHMARK(BM_TimelineWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OutfitWorker(benchmark::State& state)
{
    Environment& env = environment();
    env.answer_seconds = state.range(0) ? kSlowAnswerSeconds : kAnswerSeconds;
    env.day_reads.peak = 0;
    env.cash_reads.peak = 0;
    bool delivered = true;
    double rows = 0;
    for (auto _ : state) {
        ed::DetailOutfitThread worker("벤치", env.root / "runtime", shift(env.latest, -184), env.latest, 1000);
        Json result;
        delivered = run(worker, result) && delivered;
        rows = double(result["rows"].size());
    }
    if (!delivered)
        state.SkipWithError("the outfit run failed");
    state.counters["rows"] = rows;
    state.counters["days_in_flight_peak"] = env.day_reads.peak.load();
    state.counters["cash_in_flight_peak"] = env.cash_reads.peak.load();
}
BENCHMARK(BM_OutfitWorker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The in-flight bounds with answers slower than the pacing: 3 level and 4 scan threads at most.
void BM_TimelineWorkerSlowServer(benchmark::State& state)
{
    Environment& env = environment();
    env.answer_seconds = kSlowAnswerSeconds;
    env.day_reads.peak = 0;
    bool delivered = true;
    for (auto _ : state) {
        ed::DetailTimelineThread worker("벤치", env.root / "runtime", 10);
        Json result;
        delivered = run(worker, result) && delivered;
    }
    if (!delivered)
        state.SkipWithError("the timeline run failed");
    state.counters["days_in_flight_peak"] = env.day_reads.peak.load();
}
BENCHMARK(BM_TimelineWorkerSlowServer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
