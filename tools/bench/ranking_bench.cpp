// Ranking candidate collection against the loopback fake Open API server. The clock seam is a fake
// clock, so the client's pacing waits cost no real time: what remains is the transport, the
// decoding and the engine itself.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/event.h"
#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/service_settings.h"
#include "core/api_client_support.h"
#include "support/fake_openapi_server.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
using Clock = std::chrono::steady_clock;

constexpr int kRowsPerPage = 200; // as the Open API pages its ranking

// A page of 200 distinct level-290 characters of all jobs, so that every row becomes a candidate.
std::string page_body(int page)
{
    static const char* const jobs[][2] = {
        {"전사", "히어로"}, {"마법사", "비숍"}, {"궁수", "보우마스터"}, {"도적", "나이트로드"}, {"해적", "캡틴"}};
    std::string body = "{\"ranking\":[";
    body.reserve(std::size_t(kRowsPerPage) * 230);
    for (int i = 0; i < kRowsPerPage; ++i) {
        const int rank = (page - 1) * kRowsPerPage + i + 1;
        const auto& job = jobs[i % 5];
        if (i > 0)
            body += ',';
        body += "{\"date\":\"2025-12-30\",\"ranking\":" + std::to_string(rank) + ",\"character_name\":\"캐릭터" +
                std::to_string(rank) + "\",\"world_name\":\"스카니아\",\"class_name\":\"" + job[0] +
                "\",\"sub_class_name\":\"" + job[1] +
                "\",\"character_level\":290,\"character_exp\":123456789012,\"character_popularity\":42,"
                "\"character_guildname\":\"길드\"}";
    }
    body += "]}";
    return body;
}

void BM_CollectRankingPages(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const int workers = int(state.range(1));
    FakeOpenApiServer server;
    server.set_handler([](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        ScriptedResponse response;
        response.body = page_body(std::stoi(request.param("page").value_or("1")));
        // A type the stand-in server does not gzip: compressing 50 kB per answer is its own cost,
        // which a real server pays elsewhere; the client reads the body whatever its type.
        response.content_type = "application/octet-stream";
        return response;
    });
    auto settings = kelvarn::service_settings::current();
    settings.openapi_base_url = server.base_url();
    kelvarn::service_settings::override_for_tests(settings);
    // 2026-01-01 09:00 in Korea; pacing sleeps move only this clock.
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());

    for (auto _ : state) {
        kelvarn::testing::reset_api_process_state();
        server.clear_requests();
        auto stop = std::make_shared<kelvarn::Event>();
        ee::AdaptiveApiClient client("bench-key", stop, {.base_interval = 0.001, .minimum_interval = 0.001});
        Json cfg = {
            {"date", "2025-12-30"},    {"job_group", "전체"}, {"job", "전체"},    {"world_types", Json::array({0})},
            {"rank_workers", workers}, {"max_pages", pages},  {"min_level", 200}, {"max_level", 300}};
        const auto start = Clock::now();
        const Json result = ee::collect_candidates(
            client, cfg, [](const std::string&) {}, [](const std::string&, int, int) {});
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        state.counters["candidates"] = double(result.size());
        state.counters["server_hits"] = double(server.hit_count());
        state.counters["pages_per_s"] = double(pages) / elapsed;
        if (result.size() != std::size_t(pages) * kRowsPerPage)
            state.SkipWithError("not every row became a candidate");
    }
}
BENCHMARK(BM_CollectRankingPages)
    ->Args({3000, 16})
    ->Args({3000, 4})
    ->ArgNames({"pages", "workers"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
