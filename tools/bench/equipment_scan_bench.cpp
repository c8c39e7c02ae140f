// The standalone equipment scan against the loopback fake Open API server.
// "Scan": 10,000 candidates on 40 workers with 80 tasks in flight in the high-speed mode, each
// candidate asking "id" and "character/item-equipment" over the network (no answer repeats, so no
// cache answers), one match in 50, and the checkpoint record (10,000 candidates) saved on its
// cadence. Pacing is off: the clock's sleeps move only the sleeping thread's clock, so no request
// waits for its slot while the save cadence runs on real time. Target: at least 1,000 candidates
// per second (the fast profile itself asks for 200).

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "kelvarn/service_settings.h"
#include "support/fake_openapi_server.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

// Sets the size of the candidate list, the completion check and the throughput figures together.
constexpr int kCandidates = 10'000;

// Real monotonic time plus what the calling thread has slept.
class UnpacedClock : public kelvarn::clock::Source
{
public:
    // Wall time stays real; slept time is added to the monotonic clock only.
    kelvarn::clock::UtcTime now_utc() override { return std::chrono::system_clock::now(); }
    double monotonic() override
    {
        // A thread that has slept 0.5 seconds in total reads real time plus 0.5, so its wait looks
        // finished, while a thread that never slept reads real time.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + offset();
    }
    // Returns at once and only records the time. Zero and negative values are ignored, so the
    // monotonic clock cannot run backwards.
    void sleep(double seconds) override
    {
        if (seconds > 0)
            offset() += seconds;
    }

private:
    static double& offset()
    {
        // Each thread has its own value, starting at 0, so no lock is needed. A shared one would
        // push every thread's clock forward by the sleeps of all 40 workers.
        thread_local double value = 0.0;
        return value;
    }
};

std::filesystem::path temp_folder()
{
    // mkdtemp replaces the trailing X characters in place, so it needs a writable string, which
    // afterwards holds the path of the new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvarn-scan-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The item name is what selects here: the potential, additional and flame filters are "미적용" with
// empty condition lists.
Json cfg()
{
    return {{"date", "2026-03-08"},
            {"min_level", 260},
            {"max_level", 300},
            {"job_group", "전체"},
            {"job", "전체"},
            {"world_types", {0}},
            {"include_presets", true},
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
            {"max_pages", 200},
            {"character_realtime", false},
            {"scan_workers", 40},
            {"max_inflight", 80},
            {"service_high_speed", true},
            {"base_interval", 0.0025}};
}

// All items share the same star force, potentials and added options, so only the name can decide a
// match.
Json item(const std::string& name, const std::string& slot)
{
    return {{"item_equipment_part", slot},
            {"item_equipment_slot", slot},
            {"item_name", name},
            {"item_icon", "https://open.api.nexon.com/static/maplestory/item/icon.png"},
            {"starforce", "22"},
            {"potential_option_grade", "레전드리"},
            {"potential_option_1", "STR +12%"},
            {"potential_option_2", "STR +9%"},
            {"potential_option_3", "올스탯 +6%"},
            {"item_add_option", {{"str", "60"}, {"boss_damage", "2"}}}};
}

// Builds fifteen worn items, fourteen fixed ones and a weapon, with empty presets. The two
// variants differ only in the weapon's name, so a matching character has exactly one item with the
// wanted name.
Json equipment(bool matching)
{
    Json current = Json::array();
    for (const char* slot : {"모자", "상의", "하의", "신발", "장갑", "망토", "벨트", "어깨장식", "반지1", "반지2",
                             "펜던트", "귀고리", "눈장식", "얼굴장식"})
        current.push_back(item(std::string("앱솔랩스 ") + slot, slot));
    current.push_back(item(matching ? "아케인셰이드 투핸드소드" : "앱솔랩스 투핸드소드", "무기"));
    return {{"item_equipment", current},
            {"item_equipment_preset_1", Json::array()},
            {"item_equipment_preset_2", Json::array()},
            {"item_equipment_preset_3", Json::array()}};
}

void BM_Scan(benchmark::State& state)
{
    // Declared before the server and the client, so the clock is in place when they are created
    // and is removed only after they are gone.
    kelvarn::clock::ScopedSource clock(std::make_shared<UnpacedClock>());
    kelvarn::testing::FakeOpenApiServer server;
    // Both possible answers are encoded once, so the handler only picks and copies text.
    const std::string matching_body = equipment(true).dump();
    const std::string other_body = equipment(false).dump();
    server.set_handler(
        [&](const kelvarn::testing::RecordedRequest& request) -> std::optional<kelvarn::testing::ScriptedResponse> {
            kelvarn::testing::ScriptedResponse response;
            if (request.endpoint == "id") {
                // The candidate's name travels inside the ocid, which lets the equipment request
                // be answered without any state shared between requests.
                response.body = Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}}.dump();
            } else {
                // For "ocid-벤치1_150" the text after the last "_" is 150, which divides by 50 and
                // matches; 151 does not. std::stoll throws without a number, so every endpoint
                // other than "id" has to be asked with an ocid issued above.
                const std::string ocid = request.param("ocid").value_or("");
                // Names end in "_" and the candidate's index.
                const bool match = std::stoll(ocid.substr(ocid.rfind('_') + 1)) % 50 == 0;
                response.body = match ? matching_body : other_body;
            }
            return response;
        });
    auto settings = kelvarn::service_settings::current();
    settings.openapi_base_url = server.base_url();
    kelvarn::service_settings::override_for_tests(settings);

    const std::filesystem::path folder = temp_folder();
    auto stop = std::make_shared<kelvarn::Event>();
    std::int64_t rows = 0;
    int run = 0;
    for (auto _ : state) {
        // The cache reset, the client, the checkpoint and the 10,000 candidates are prepared with
        // the timer stopped.
        state.PauseTiming();
        ee::clear_api_runtime_memory_cache();
        ee::AdaptiveApiClient client("bench-key-scan", stop, {.base_interval = 0.001, .minimum_interval = 0.001});
        // Each iteration gets its own subfolder, so it cannot find a record saved by the one
        // before. The increment happens here, so folder "0" goes with names that start with
        // "벤치1_".
        ee::Checkpoint checkpoint(folder / std::to_string(run++), cfg());
        Json candidates = Json::array();
        for (int i = 0; i < kCandidates; ++i)
            candidates.push_back({{"character_name", "벤치" + std::to_string(run) + "_" + std::to_string(i)},
                                  {"world_name", "스카니아"},
                                  {"level", 285},
                                  {"class_name", "히어로"},
                                  {"guild_name", ""},
                                  {"ranking", i + 1},
                                  {"world_type", 0}});
        // The scan is given no separate list; the candidates reach it through the checkpoint.
        checkpoint.data["candidates"] = std::move(candidates);
        std::int64_t lines = 0;
        state.ResumeTiming();

        const std::size_t results = ee::scan_candidates(
            client, checkpoint.cfg, checkpoint, [&lines](const std::string&) { ++lines; },
            [](const std::string&, std::int64_t, std::int64_t) {}, [](const Json&) {},
            [](const std::set<std::string>&) {});

        // The checks below are not part of the scan, so the timer stops again.
        state.PauseTiming();
        rows = static_cast<std::int64_t>(results);
        // Both conditions are needed: each candidate has a completion entry, and the scan itself
        // reached its final phase.
        if (checkpoint.completed_count() != kCandidates || checkpoint.data["phase"] != "done")
            state.SkipWithError("not every candidate was completed");
        // The checkpoint and the client are destroyed at the end of the loop body, after this
        // call, so their destruction is timed.
        state.ResumeTiming();
    }
    std::error_code ignored;
    // With the error code overload, a failed clean-up does not throw and the measured result is
    // kept.
    std::filesystem::remove_all(folder, ignored);
    state.SetItemsProcessed(state.iterations() * kCandidates);
    // kIsRate divides the total by the elapsed time: three runs of 10,000 candidates in 20 seconds
    // would show 1,500.
    state.counters["candidates_per_second"] =
        benchmark::Counter(double(state.iterations() * kCandidates), benchmark::Counter::kIsRate);
    // Taken from the last run. The indexes 0, 50, up to 9950 make 200 matching candidates.
    state.counters["rows_per_run"] = benchmark::Counter(double(rows));
}
// UseRealTime is needed because the scan works on other threads, whose effort the calling thread's
// CPU time would not show.
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
