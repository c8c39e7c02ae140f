// Whole finder and union searches against servers of each kind a search may meet (support/server_kinds.h):
// healthy, a 60 s storm of 429 and two storms 20 s or 45 s apart, one 429, stray 429s one in 10,000, a
// limit of 50 a second, a second client of the key at a slow pace whose one request is refused, gone for
// 90 s, gone for good, a proxy's page for every character request, the large answers broken off, every
// answer 500 or 503, every connection reset, the key refused mid-search, answers that trickle. The fast
// profile, the fake server in this process.
//
// Counters of each run: requests the server saw, the share it answered as the Open API would
// (accepted_share; a trickle's answers count once begun), the share of the key's pace the search was
// answered at (pace_share: accepted answers a second against the profile's rate), seconds from the
// kind's last refusal to the first second with 90 % of that rate (back_90_s; -1 when it never came or
// nothing was refused), seconds to the search's ending, and whether it ended within the cap. The
// ending's words go to standard error, one line a run:
//   ending finder/storm: completed {"incomplete":false,...}
//   ending finder/gone: failed 서버에 연결할 수 없습니다. ...
//
// Gone for good and gone for 90 s take real minutes (a proxy's page and a trickle may take hours): one
// kind at a time with --benchmark_filter, e.g. --benchmark_filter='/key_refused/'.
// KELVARN_BENCH_CANDIDATES sets the candidates (by default enough that the search still runs two minutes
// after the kind's last refusal: 40,000 for two storms, 20,000 for the kinds that refuse for a while, 2,000
// for those that end or hold the search), KELVARN_BENCH_CAP_S the seconds after which a search still running
// is stopped and reported as not ended (1,800).
//
// The whole table, every tool and kind at once in processes of their own (about 25 minutes):
//   tools/bench/server_kinds.sh build

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "../bench_gui.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"
#include "kelvarn/ui/union_ui/search_steps.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "support/fake_openapi_server.h"
#include "support/pace_recovery.h"
#include "support/server_kinds.h"
#include "whole_search_world.h"

namespace {

namespace fs = std::filesystem;
namespace sk = kelvarn::testing::server_kinds;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;

const std::string kKey = "bench-server-kinds-key";
const std::string kDay = "2025-12-30";

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double env_number(const char* name, double fallback, double low, double high)
{
    const char* text = std::getenv(name);
    return text ? std::clamp(std::atof(text), low, high) : fallback;
}

// The world every kind plays in front of: `candidates` rankers of level `level`, each answering the
// finder's and the union's requests as a geared character with an empty union.
class World
{
public:
    World() : server_(fs::path(), 0, 1024)
    {
        folder_ = fs::temp_directory_path() / ("kelvarn-server-kinds-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        kelvarn::paths::override_root(folder_);
        ::setenv("KELVARN_CONFIG_DIR", (folder_ / "config").c_str(), 1);
        ::setenv("KELVARN_NEXON_API_KEY", kKey.c_str(), 1);
        kelvarn::dev_config::save_public_settings("", "fast");
        server_.set_api_key(kKey);
        server_.set_request_log(false);
        equipment_ = kelvarn::bench::equipment_payload().dump();
        auto settings = kelvarn::service_settings::current();
        settings.openapi_base_url = server_.base_url();
        kelvarn::service_settings::override_for_tests(settings);
    }
    ~World() { fs::remove_all(folder_); }

    FakeOpenApiServer& server() { return server_; }
    std::atomic<int> candidates{2000};
    std::atomic<int> level{285};

    std::optional<ScriptedResponse> answer(const RecordedRequest& r) const
    {
        if (r.endpoint == "character/item-equipment") {
            ScriptedResponse response;
            response.body = equipment_;
            return response;
        }
        if (auto common = kelvarn::bench::ranked_world_answer(r, candidates.load(), level.load(), kDay))
            return common;
        return ScriptedResponse::json(Json::object());
    }

private:
    fs::path folder_;
    FakeOpenApiServer server_;
    std::string equipment_;
};

World& world()
{
    static World* instance = new World; // the server outlives every run
    kelvarn::bench::app();
    return *instance;
}

// The ending as the worker told it: its summary's flags and counts, or its failure's words.
std::string ending_of(const std::optional<Json>& summary, const std::optional<std::string>& failure)
{
    if (failure)
        return "failed " + *failure;
    if (!summary)
        return "no ending";
    Json said = Json::object();
    for (const char* key : {"stopped", "incomplete", "unresolved", "retryable", "errors", "results", "candidate_total",
                            "perfect", "partial", "unread_page", "429"})
        if (summary->contains(key))
            said[key] = (*summary)[key];
    return "completed " + said.dump();
}

// Stops the search (through `stop`) once the cap has passed without its ending.
class Cap
{
public:
    Cap(double seconds, std::function<void()> stop)
        : thread_([this, seconds, stop = std::move(stop)] {
              std::unique_lock lock(lock_);
              if (!signal_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return over_; })) {
                  hit = true;
                  stop();
              }
          })
    {
    }
    ~Cap()
    {
        {
            std::lock_guard lock(lock_);
            over_ = true;
        }
        signal_.notify_all();
        thread_.join();
    }
    std::atomic<bool> hit{false};

private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool over_ = false;
    std::thread thread_;
};

enum class Tool
{
    Finder,
    Union
};

// A second client of the key, at the slow profile's pace, asking one thing after another (a detail
// window beside the search) until the search is over.
class SlowClient
{
public:
    SlowClient() : stop_(std::make_shared<kelvarn::Event>())
    {
        thread_ = std::thread([this] {
            kelvarn::core::equipment_engine::AdaptiveApiClient client(
                kKey, stop_, {.log_cb = [](const std::string&) {}, .base_interval = 0.75, .minimum_interval = 0.75});
            for (int i = 0; !stop_->is_set(); ++i) {
                try {
                    client.get_json("character/basic",
                                    Json{{"ocid", std::string(sk::SLOW_CLIENT_MARK) + std::to_string(i)}});
                } catch (const std::exception&) {
                }
            }
        });
    }
    ~SlowClient()
    {
        stop_->set();
        thread_.join();
    }

private:
    kelvarn::EventPtr stop_;
    std::thread thread_;
};

// Enough candidates that the search still runs two minutes after the kind's last refusal; the kinds
// that end a search, or hold it, need few.
int candidates_for(sk::Kind kind)
{
    switch (kind) {
    case sk::Kind::storms_20:
    case sk::Kind::storms_45:
        return 40000;
    case sk::Kind::healthy:
    case sk::Kind::storm:
    case sk::Kind::one_429:
    case sk::Kind::stray_429:
    case sk::Kind::two_clients:
    case sk::Kind::gone_a_while:
        return 20000;
    default:
        return 2000;
    }
}

void server_kind(benchmark::State& state, Tool tool, sk::Kind kind)
{
    World& w = world();
    w.candidates = int(env_number("KELVARN_BENCH_CANDIDATES", candidates_for(kind), 10, 100000));
    w.level = tool == Tool::Union ? 260 : 285;
    const double cap = env_number("KELVARN_BENCH_CAP_S", 1800, 10, 86400);
    std::optional<Json> summary;
    std::optional<std::string> failure;
    double ended = 0, start = 0;
    std::size_t arrived = 0, accepted = 0;
    std::vector<double> taken;
    std::optional<double> last_refusal;
    bool capped = false;
    const double rate =
        1.0 / kelvarn::json::member(kelvarn::dev_config::runtime_profile(), "request_interval").get<double>();
    for (auto _ : state) {
        kelvarn::bench::fresh_search_state();
        sk::Player player(w.server(), kind, [&w](const RecordedRequest& r) { return w.answer(r); });
        start = steady_seconds();
        std::optional<SlowClient> beside;
        if (kind == sk::Kind::two_clients)
            beside.emplace();
        if (tool == Tool::Finder) {
            kelvarn::ui::character_finder_module::DetailedSearchThread thread(kelvarn::bench::finder_config(kKey, kDay),
                                                                              kelvarn::paths::RUNTIME_DIR());
            QObject::connect(
                &thread, &kelvarn::ui::character_finder_module::DetailedSearchThread::completed, &thread,
                [&](const Json& s) { summary = s, ended = steady_seconds(); }, Qt::DirectConnection);
            QObject::connect(
                &thread, &kelvarn::ui::character_finder_module::DetailedSearchThread::failed, &thread,
                [&](const QString& text) { failure = text.toStdString(), ended = steady_seconds(); },
                Qt::DirectConnection);
            Cap limit(cap, [&thread] { thread.stop(); });
            thread.run();
            capped = limit.hit;
        } else {
            auto stop = std::make_shared<kelvarn::Event>();
            kelvarn::ui::union_ui::SearchSink sink;
            sink.log = sink.status = [](const std::string&) {};
            sink.failed = [&](const std::string& text) { failure = text, ended = steady_seconds(); };
            sink.candidate_total = [](std::int64_t) {};
            sink.result_found = [](const Json&) {};
            sink.progress = [](std::int64_t, std::int64_t, std::int64_t) {};
            sink.completed = [&](const Json& s) { summary = s, ended = steady_seconds(); };
            Cap limit(cap, [stop] { stop->set(); });
            kelvarn::ui::union_ui::run_union_search(kelvarn::bench::union_config(kKey, kDay),
                                                    kelvarn::bench::union_conditions(), stop, sink);
            capped = limit.hit;
        }
        if (ended == 0)
            ended = steady_seconds();
        beside.reset();
        arrived = player.arrived();
        accepted = player.accepted();
        taken = player.accepted_at();
        last_refusal = player.last_refusal();
    }
    const double length = ended - start;
    state.counters["requests"] = double(arrived);
    state.counters["accepted_share"] = arrived > 0 ? double(accepted) / double(arrived) : 0.0;
    state.counters["pace_share"] = length > 0 ? double(taken.size()) / (length * rate) : 0.0;
    state.counters["back_90_s"] =
        last_refusal ? kelvarn::testing::back_to_pace(taken, *last_refusal, rate).value_or(-1.0) : -1.0;
    state.counters["to_ending_s"] = length;
    state.counters["ended_within_cap"] = capped ? 0.0 : 1.0;
    std::fprintf(stderr, "ending %s/%s: %s%s\n", tool == Tool::Finder ? "finder" : "union",
                 std::string(sk::name_of(kind)).c_str(), capped ? "(stopped at the cap) " : "",
                 ending_of(summary, failure).c_str());
}

// One benchmark per tool and kind, named BM_ServerKind/<tool>/<kind>.
const bool kRegistered = [] {
    for (const Tool tool : {Tool::Finder, Tool::Union})
        for (const sk::Named& named : sk::KINDS) {
            const std::string name =
                std::string("BM_ServerKind/") + (tool == Tool::Finder ? "finder/" : "union/") + std::string(named.name);
            benchmark::RegisterBenchmark(
                name.c_str(), [tool, kind = named.kind](benchmark::State& state) { server_kind(state, tool, kind); })
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
        }
    return true;
}();

} // namespace
