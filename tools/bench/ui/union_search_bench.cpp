// The union search worker against the loopback fake Open API server: one candidate check whose
// answers the wrapper already holds, and the request rate of a whole fast-mode search.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/union_ui/search_steps.h"
#include "support/fake_openapi_server.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
namespace ue = kelvarn::core::union_engine;
namespace uu = kelvarn::ui::union_ui;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;

const std::string kKey = "bench-union-key";
const std::string kDay = "2025-12-30";

// A private install and settings folder in fast mode, the server address at the fake server.
struct Setup
{
    // The order matters: the root and the config folder are redirected before the settings are
    // saved, so the save lands in the private folder, and the server must exist before its address
    // can be put into the settings.
    Setup()
    {
        // The process id keeps two runs at the same time apart; the removal clears what an earlier
        // process with the same id may have left.
        folder = std::filesystem::temp_directory_path() / ("kelvarn-union-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        kelvarn::paths::override_root(folder);
        ::setenv("KELVARN_CONFIG_DIR", (folder / "config").c_str(), 1);
        kelvarn::dev_config::save_public_settings("", "fast");
        server.set_api_key(kKey);
        server.set_handler([](const RecordedRequest& r) {
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            double expected = 0.0;
            // Succeeds only while first_arrival still holds 0.0, so of several requests arriving
            // together one sets it and the rest leave it alone. A failed exchange overwrites
            // `expected`, which is why it is a fresh local for each request.
            first_arrival.compare_exchange_strong(expected, now);
            last_arrival = now;
            return answer(r);
        });
        // Changes the address on a copy of the current settings, so the other values, fast mode
        // included, stay as they were loaded.
        auto settings = kelvarn::service_settings::current();
        settings.openapi_base_url = server.base_url();
        kelvarn::service_settings::override_for_tests(settings);
    }
    ~Setup() { std::filesystem::remove_all(folder); }

    // Candidates "후보N" (260 heroes) whose unions hold eight champions "후보N-k", of whom one fills
    // each of the five other conditions.
    static std::optional<ScriptedResponse> answer(const RecordedRequest& r)
    {
        if (r.endpoint == "ranking/overall") {
            Json rows = Json::array();
            const int page = std::stoi(r.param("page").value_or("1"));
            // Pages 1 and 2 hold 250 rows each: page 2 with i = 249 gives "후보499" at ranking 500.
            // From page 3 on the list is empty, which marks the end of the ranking.
            for (int i = 0; page <= 2 && i < 250; ++i)
                rows.push_back(Json{{"character_name", "후보" + std::to_string((page - 1) * 250 + i)},
                                    {"character_level", 260},
                                    {"class_name", "전사"},
                                    {"sub_class_name", "히어로"},
                                    {"world_name", "스카니아"},
                                    {"ranking", (page - 1) * 250 + i + 1}});
            return ScriptedResponse::json(Json{{"ranking", rows}});
        }
        if (r.endpoint == "id")
            return ScriptedResponse::json(Json{{"ocid", "o:" + r.param("character_name").value_or("")}});
        const std::string ocid = r.param("ocid").value_or("");
        // Undoes the "o:" prefix that the id answer put before the name, so every later answer can
        // be derived from the ocid without a lookup table.
        const std::string name = ocid.substr(2);
        if (r.endpoint == "user/union-champion") {
            Json rows = Json::array();
            if (bench_champions)
                for (int k = 0; k < 8; ++k)
                    rows.push_back(Json{{"champion_name", name + "-" + std::to_string(k)},
                                        {"champion_class", k < 5 ? kJobs[k] : ""},
                                        {"champion_badge_info", Json::array({Json{{"stat", "올스탯 20 증가"}}})}});
            return ScriptedResponse::json(Json{{"union_champion", rows}});
        }
        if (r.endpoint == "character/basic") {
            // Tells a champion from a main character by the dash: "후보1-3" gives k = 3, "후보1" has
            // none and gives -1, which selects the level 260 hero.
            const std::size_t dash = name.rfind('-');
            const int k = dash == std::string::npos ? -1 : std::stoi(name.substr(dash + 1));
            return ScriptedResponse::json(Json{{"character_name", name},
                                               {"character_level", k < 0 ? 260 : 250 + (k % 5)},
                                               {"character_class", k < 0 ? "히어로" : kJobs[k % 5]},
                                               {"world_name", "스카니아"},
                                               {"character_image", "https://img/" + name}});
        }
        return std::nullopt;
    }

    // The index ties three places together: job i goes with level 250 + i both in the
    // character/basic answer and in conditions(). Reordering or resizing the list changes which
    // champion fills which condition.
    static inline const char* const kJobs[] = {"비숍", "아란", "카인", "제로", "렌"};
    // Static because answer() is; atomic because a benchmark sets it while the server's handler
    // reads it.
    static inline std::atomic<bool> bench_champions{true};
    // Arrival times at the server (steady clock seconds) of the first and the latest request.
    static inline std::atomic<double> first_arrival{0.0};
    static inline std::atomic<double> last_arrival{0.0};
    std::filesystem::path folder;
    FakeOpenApiServer server;
};

// Built on the first call and shared by both benchmarks, so whatever one of them changes in it the
// other must set again for itself.
Setup& setup()
{
    static Setup instance;
    return instance;
}

Json conditions()
{
    // The main character's condition comes first, at the index that main_req_idx names. The loop
    // adds one for each champion job, for example i = 3: level 253, "제로", row 5.
    Json reqs = Json::array({Json{{"level", 260}, {"class", "히어로"}, {"row", 1}, {"world", ""}}});
    for (int i = 0; i < 5; ++i)
        reqs.push_back(Json{{"level", 250 + i}, {"class", Setup::kJobs[i]}, {"row", i + 2}, {"world", ""}});
    return reqs;
}

void BM_InspectWarmCandidate_8Champions(benchmark::State& state)
{
    setup();
    Setup::bench_champions = true;
    const Json reqs = conditions();
    ue::NexonAPI api(kKey, {}, 6, std::make_shared<kelvarn::Event>(), setup().folder / "inspect-cache");
    uu::InspectContext ctx;
    ctx.stop_event = std::make_shared<kelvarn::Event>();
    ctx.log = [](const std::string&) {};
    // The context keeps bare pointers to `api` and `reqs`, so both have to outlive each inspect
    // call.
    ctx.api = &api;
    ctx.date = kDay;
    ctx.reqs = &reqs;
    ctx.main_req_idx = 0;
    const Json candidate = {
        {"name", "후보1"}, {"level", 260}, {"class", "히어로"}, {"world", "스카니아"}, {"ranking", 2}};
    std::optional<Json> result = uu::inspect(ctx, candidate); // fills the wrapper's caches
    // Six is the main condition plus the five champion ones. With a lower score the loop would
    // time a shorter check than the one named.
    if (!result || (*result)["score"] != 6) {
        state.SkipWithError("the warm-up check did not fill every condition");
        return;
    }
    // Taken after the warm-up, so that any increase comes from the timed loop.
    const std::int64_t calls = api.calls();
    for (auto _ : state) {
        result = uu::inspect(ctx, candidate);
        benchmark::DoNotOptimize(result);
    }
    if (api.calls() != calls)
        state.SkipWithError("a warm check went to the network");
}
BENCHMARK(BM_InspectWarmCandidate_8Champions)->Unit(benchmark::kMicrosecond);

// 500 candidates with empty unions: three requests each (id, champions, main image) plus three
// ranking pages, at the fast profile's 400 requests per second.
void BM_FastSearchRequestRate_500Candidates(benchmark::State& state)
{
    setup();
    Setup::bench_champions = false;
    double rate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::lock_guard lock(ee::process_pace().pace_lock);
            ee::process_pace().last_request = 0.0;
        }
        // Both the memory and the disk cache have to go: an answer kept from an earlier run would
        // never reach the server, and the request count would fall short.
        ee::clear_api_runtime_memory_cache();
        std::filesystem::remove_all(kelvarn::paths::API_CACHE_DIR());
        setup().server.clear_requests();
        // Zero arms the compare-exchange in the handler again; last_arrival needs no reset, as
        // every request overwrites it.
        Setup::first_arrival = 0.0;
        const Json cfg = {{"api_key", kKey}, {"world_type", "일반"}, {"date", kDay},
                          {"workers", 20},   {"max_pages", 800},     {"perfect_only", false}};
        // With empty unions nobody can fill the second condition, so each candidate ends as a
        // partial match, and perfect_only is false to let those count.
        const Json reqs = Json::array({Json{{"level", 260}, {"class", "히어로"}, {"row", 1}, {"world", ""}},
                                       Json{{"level", 250}, {"class", "비숍"}, {"row", 2}, {"world", ""}}});
        auto stop = std::make_shared<kelvarn::Event>();
        Json summary;
        uu::SearchSink sink;
        sink.log = sink.status = sink.failed = [](const std::string&) {};
        sink.candidate_total = [](std::int64_t) {};
        sink.result_found = [](const Json&) {};
        sink.progress = [](std::int64_t, std::int64_t, std::int64_t) {};
        sink.completed = [&summary](const Json& s) { summary = s; };
        state.ResumeTiming();

        uu::run_union_search(cfg, reqs, stop, sink);

        state.PauseTiming();
        // The rate the server saw: n requests span n - 1 intervals.
        const double sent = double(setup().server.requests().size());
        // With 3 ranking pages and 500 × 3 candidate requests, 1503 arrivals span 1502 intervals;
        // at exactly 400 a second they take 3.755 s.
        rate = (sent - 1) / (Setup::last_arrival - Setup::first_arrival);
        if (summary.value("candidate_total", 0) != 500 || summary.value("partial", 0) != 500)
            state.SkipWithError("the search did not judge all 500 candidates");
        state.ResumeTiming();
    }
    state.counters["requests_per_second"] = rate;
    // Signed: 392 requests a second gives -2, 404 gives +1.
    state.counters["deviation_percent"] = (rate - 400.0) / 400.0 * 100.0;
}
// Real time, because the search spends much of its run waiting for its pace and on other threads,
// which this thread's processor time would not show.
BENCHMARK(BM_FastSearchRequestRate_500Candidates)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
