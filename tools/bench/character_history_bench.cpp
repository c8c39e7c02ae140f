// Targets: HistorySnapshots::get of a day already read under 2 µs, also with 8 threads asking at once;
// job_evidence_text after the first read under 50 µs.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "kelvarn/base/event.h"
#include "kelvarn/core/character_history.h"
#include "kelvarn/core/combat_validation.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "support/fake_openapi_server.h"

namespace {

namespace ch = kelvarn::core::character_history;
namespace cv = kelvarn::core::combat_validation;
using kelvarn::Json;

// The days are distinct, so reading each once makes eight reads. The index i % 8 and the check for
// 8 calls below both rely on this length.
const ch::Day kDays[8] = {
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{1}},
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{2}},
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{3}},
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{4}},
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{5}},
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{6}},
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{7}},
    ch::Day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{8}},
};

// One store whose eight days are read once through the fake server, shared by every benchmark thread.
struct ReadStore
{
    // The members are already constructed when this body runs, so the server can give its address.
    // The answer and the address have to be set before the loop, whose get calls do the only reads
    // the benchmark expects.
    ReadStore()
    {
        server.set_default("character/basic", Json{{"character_name", "bench"}, {"character_level", 280}});
        auto settings = kelvarn::service_settings::current();
        settings.openapi_base_url = server.base_url();
        kelvarn::service_settings::override_for_tests(settings);
        for (const auto& day : kDays)
            store.get(day);
    }
    // The order of these members matters: client is initialized from stop, and store from client
    // and stop. Destruction runs the other way, so the store and client go before the server.
    kelvarn::testing::FakeOpenApiServer server;
    kelvarn::EventPtr stop = std::make_shared<kelvarn::Event>();
    kelvarn::core::equipment_engine::AdaptiveApiClient client{
        "bench-key", stop, {.base_interval = 0.001, .minimum_interval = 0.001}};
    ch::HistorySnapshots store{client, "bench-ocid", stop};
};

// The first caller constructs the store while other threads wait in the static's initialization,
// so eight threads starting together still cause one setup. The store and the settings override
// then last for later runs in the same process.
ReadStore& read_store()
{
    static ReadStore shared;
    return shared;
}

// Measures only repeated gets. Every thread uses the same store, so contention inside get shows up
// in the 8-thread run.
void BM_GetReadDay(benchmark::State& state)
{
    ReadStore& shared = read_store();
    // Each thread starts on another day and then walks through all of them: thread 3 asks for
    // indexes 3, 4, 5, 6, 7, 0 and so on.
    std::size_t i = std::size_t(state.thread_index());
    // Taken after read_store returns, so the eight first reads stay out of the latency.
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(shared.store.get(kDays[i % 8]));
        ++i;
    }
    // Each caller's own wall time per call, averaged over the threads: the latency a worker sees.
    const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
    // kAvgThreads divides the sum of the threads' values by their number: two threads at 1000 ns
    // and 3000 ns per call report 2000.
    state.counters["call_ns"] =
        benchmark::Counter(elapsed / double(state.iterations()), benchmark::Counter::kAvgThreads);
    // The setup accounts for exactly 8 calls, and the store is shared between runs, so the total
    // must still be 8 after each one. One thread reports for all.
    if (state.thread_index() == 0 && shared.store.calls != 8)
        state.SkipWithError("a read day was read again");
}
BENCHMARK(BM_GetReadDay)->Threads(1)->Threads(8)->UseRealTime();

// A row with every line, read from an install folder of its own.
void BM_JobEvidenceText(benchmark::State& state)
{
    // The process id keeps two benchmark programs running at once out of each other's folder.
    const auto root = std::filesystem::temp_directory_path() / ("kelvarn-evidence-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "data");
    const Json record{{"schema", cv::EVIDENCE_SCHEMA},
                      {"jobs",
                       {{"데몬어벤져",
                         {{"count", 120},
                          {"matched", 118},
                          {"mismatch", 1},
                          {"unavailable", 1},
                          {"min_error_percent", -0.0125},
                          {"max_error_percent", 0.003},
                          {"observed_from", "2024-05-01T15:30:00Z"},
                          {"observed_to", "2024-05-03T00:00:00"},
                          {"source_warning_count", 2},
                          {"reference_estimates",
                           {{"count", 12},
                            {"date", "2024-05-04"},
                            {"variants",
                             {{"label_only", {{"min_percent", -0.5}, {"max_percent", 0.25}}},
                              {"source_fixes", {{"min_percent", -0.1}, {"max_percent", 0.1}}}}}}},
                          {"preset_search", "excluded"}}}}}};
    // The stream is a temporary that closes at the end of this statement, so the whole record is
    // written before the first read.
    std::ofstream(root / "data" / std::string(cv::EVIDENCE_FILE)) << kelvarn::json::dumps(record);
    kelvarn::paths::override_root(root);
    // Comes after the root override and before the first read, so that evidence loaded earlier in
    // the process does not stand in for this fixture.
    cv::_reset_evidence();
    // Also serves as the untimed first read, leaving the loop to measure later calls. If the text
    // has another start, the error makes the loop run no iterations.
    if (!cv::job_evidence_text("데몬어벤져").starts_with("데몬어벤져 저장 검증"))
        state.SkipWithError("the fixture was not read");
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::job_evidence_text("데몬어벤져"));
    // Reached after a skip too. The library may call this function several times while it settles
    // the iteration count, and each call creates the folder again.
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_JobEvidenceText);

} // namespace
