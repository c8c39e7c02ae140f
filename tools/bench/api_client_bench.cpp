// AdaptiveApiClient against the loopback fake Open API server: pacing exactness, the cost of an
// in-process cache hit, the client's own cost of a fresh request, its processor time per request
// beside a plain Python request loop's, and coalescing under a stampede.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "core/api_client_support.h"
#include "support/fake_openapi_server.h"
#include "kelvarn/service_settings.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
using Clock = std::chrono::steady_clock;

const std::string kKey = "bench-key";

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void point_at(const FakeOpenApiServer& server)
{
    auto settings = kelvarn::service_settings::current();
    settings.openapi_base_url = server.base_url();
    kelvarn::service_settings::override_for_tests(settings);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The real clock, recording on each thread the monotonic readings of the current request. On the
// path these requests take, the claim of the request slot is the reading just before the send:
// the last reading of a call is the in-process cache store after the answer, the one before it the
// claim. That gives the moment each request left, free of the server's wake-up jitter.
class RecordingClock : public kelvarn::clock::Source
{
public:
    kelvarn::clock::UtcTime now_utc() override { return std::chrono::system_clock::now(); }
    double monotonic() override
    {
        const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        readings().push_back(now);
        return now;
    }
    void sleep(double seconds) override
    {
        ++sleeps;
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    // The real clock's own wait, counted.
    bool sleep_until(double deadline, std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                     const std::function<bool()>& woken) override
    {
        ++sleeps;
        const Clock::time_point end(std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(deadline)));
        return wake.wait_until(lock, end, woken);
    }
    static std::vector<double>& readings()
    {
        thread_local std::vector<double> values;
        return values;
    }
    std::atomic<long> sleeps{0}; // every sleep through the seam, on any thread
};

// CPU time and context switches of the calling thread so far.
struct ThreadUsage
{
    double cpu_seconds = 0;
    long switches = 0;

    static ThreadUsage now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
    }
};

struct RateStats
{
    double rate = 0;         // per second over the span from the first to the last event
    std::size_t busiest = 0; // most events in any window [t, t + 1 s) that starts at an event
    double min_gap = 0;      // seconds
};

RateStats rate_stats(std::vector<double> times)
{
    RateStats stats;
    std::sort(times.begin(), times.end());
    if (times.size() < 2)
        return stats;
    stats.rate = double(times.size() - 1) / (times.back() - times.front());
    stats.min_gap = 1e9;
    for (std::size_t i = 0, j = 0; i < times.size(); ++i) {
        while (j < times.size() && times[j] < times[i] + 1.0)
            ++j;
        stats.busiest = std::max(stats.busiest, j - i);
        if (i > 0)
            stats.min_gap = std::min(stats.min_gap, times[i] - times[i - 1]);
    }
    return stats;
}

// Pacing: `threads` workers send distinct requests for `duration` seconds through one client; the
// claim times give the achieved rate and the busiest one-second window, and the server's arrival
// times show the same seen from the other end of the loopback.
void BM_PacingRate(benchmark::State& state)
{
    const double interval = double(state.range(0)) / 1e6;
    const int threads = int(state.range(1));
    const double duration = double(state.range(2));
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"character_name", "bench"}});
    std::mutex mutex;
    std::vector<double> arrivals, claims;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        const double at = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        std::lock_guard lock(mutex);
        arrivals.push_back(at);
        return std::nullopt;
    });
    point_at(server);

    for (auto _ : state) {
        kelvarn::testing::reset_api_process_state();
        arrivals.clear();
        claims.clear();
        auto recorder = std::make_shared<RecordingClock>();
        kelvarn::clock::ScopedSource recording(recorder);
        auto stop = std::make_shared<kelvarn::Event>();
        ee::AdaptiveApiClient client(kKey, stop, {.base_interval = interval, .minimum_interval = interval});
        std::atomic<long> counter{0};
        std::atomic<long> failures{0};
        std::atomic<long> answered{0};
        double worker_cpu = 0;
        long worker_switches = 0;
        std::vector<std::thread> workers;
        const auto start = Clock::now();
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                auto& readings = RecordingClock::readings();
                const ThreadUsage before = ThreadUsage::now();
                struct Tally // adds this thread's usage to the run's when the thread ends, however it ends
                {
                    const ThreadUsage& before;
                    std::mutex& mutex;
                    double& cpu;
                    long& switches;
                    ~Tally()
                    {
                        const ThreadUsage after = ThreadUsage::now();
                        std::lock_guard lock(mutex);
                        cpu += after.cpu_seconds - before.cpu_seconds;
                        switches += after.switches - before.switches;
                    }
                } tally{before, mutex, worker_cpu, worker_switches};
                while (!stop->is_set()) {
                    readings.clear();
                    try {
                        client.get_json("character/basic", Json{{"ocid", std::to_string(counter++)}});
                    } catch (const kelvarn::CancelledError&) {
                        return; // the run is over
                    } catch (const std::exception&) {
                        ++failures;
                        continue;
                    }
                    ++answered;
                    if (readings.size() >= 2) {
                        std::lock_guard lock(mutex);
                        claims.push_back(readings[readings.size() - 2]);
                    }
                }
            });
        }
        // At the end the stop releases every thread still waiting for its slot.
        std::this_thread::sleep_for(std::chrono::duration<double>(duration));
        stop->set();
        for (auto& w : workers)
            w.join();
        state.SetIterationTime(seconds_since(start));

        std::lock_guard lock(mutex);
        const RateStats sent = rate_stats(claims), received = rate_stats(arrivals);
        const double target = 1.0 / interval;
        state.counters["target_per_s"] = target;
        state.counters["sent_per_s"] = sent.rate;
        state.counters["sent_dev_pct"] = (sent.rate - target) / target * 100.0;
        state.counters["sent_busiest_1s"] = double(sent.busiest);
        state.counters["sent_min_gap_ms"] = sent.min_gap * 1000.0;
        state.counters["recv_per_s"] = received.rate;
        state.counters["recv_busiest_1s"] = double(received.busiest);
        state.counters["recv_min_gap_ms"] = received.min_gap * 1000.0;
        state.counters["requests"] = double(arrivals.size());
        state.counters["failures"] = double(failures.load());
        // The client's own cost per answered request on its calling threads (the server runs on others).
        const double per = std::max(1.0, double(answered.load()));
        state.counters["sleeps_per_req"] = double(recorder->sleeps.load()) / per;
        state.counters["switches_per_req"] = double(worker_switches) / per;
        state.counters["cpu_us_per_req"] = worker_cpu * 1e6 / per;
    }
}
BENCHMARK(BM_PacingRate)
    ->Args({2500, 40, 10})
    ->Args({200000, 40, 10})
    ->ArgNames({"interval_us", "threads", "seconds"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Today's date in Korea time, "YYYY-MM-DD".
std::string korea_date(int days_from_today)
{
    const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + std::chrono::hours(9)) +
                     std::chrono::days(days_from_today);
    const std::chrono::year_month_day ymd{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return text;
}

// A get_json answered by the in-process cache: address building, the policy and the lookup.
// 0: client without a cache folder; 1: with a folder, dated today (memory only); 2: with a folder,
// dated yesterday (a persistent request, answered by the in-process layer of the cache read).
void BM_InProcessHit(benchmark::State& state)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"character_name", "bench"}, {"level", 285}});
    point_at(server);
    kelvarn::testing::reset_api_process_state();
    const int mode = int(state.range(0));
    char folder[] = "/tmp/kelvarn-bench-XXXXXX";
    if (mode > 0 && !::mkdtemp(folder))
        throw std::runtime_error("mkdtemp failed");
    auto stop = std::make_shared<kelvarn::Event>();
    ee::AdaptiveApiClient client(kKey, stop, {.cache_dir = mode > 0 ? folder : ""});
    const Json params = Json{{"ocid", "0123456789abcdef0123456789abcdef"}, {"date", korea_date(mode == 2 ? -1 : 0)}};
    client.get_json("character/basic", params); // the one network request
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto answer = client.get_json("character/basic", params);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(answer);
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    state.counters["median_us"] = median(samples);
    state.counters["server_hits"] = double(server.hit_count());
    ee::flush_api_cache_writes(2.0);
    if (mode > 0)
        std::filesystem::remove_all(folder);
}
BENCHMARK(BM_InProcessHit)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMicrosecond);

// A minimal keep-alive HTTP/1.1 client on a raw socket: the server's own time plus the loopback.
class RawHttp
{
public:
    RawHttp(int port, std::string request) : request_(std::move(request))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int yes = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~RawHttp() { ::close(fd_); }

    // Sends the request and reads one whole response (headers and Content-Length body).
    bool round_trip()
    {
        if (::send(fd_, request_.data(), request_.size(), 0) != ssize_t(request_.size()))
            return false;
        std::string data;
        char buffer[8192];
        std::size_t header_end = std::string::npos, total = 0;
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            data.append(buffer, std::size_t(n));
            if (header_end == std::string::npos) {
                header_end = data.find("\r\n\r\n");
                if (header_end != std::string::npos) {
                    const auto at = data.find("Content-Length: ");
                    const std::size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
                    total = header_end + 4 + length;
                }
            }
            if (header_end != std::string::npos && data.size() >= total) {
                last_head_ = data.substr(0, header_end);
                return true;
            }
        }
    }

    const std::string& last_head() const { return last_head_; }

private:
    int fd_ = -1;
    std::string request_;
    std::string last_head_;
};

// A fresh request on a kept-alive connection: get_json with force_refresh against the same request
// sent by the raw client; the difference is the client's own time.
void BM_FreshRequestOverhead(benchmark::State& state)
{
    FakeOpenApiServer server;
    server.set_api_key(kKey);
    server.set_default("character/basic", Json{{"character_name", "bench"}, {"level", 285}});
    point_at(server);
    kelvarn::testing::reset_api_process_state();
    auto stop = std::make_shared<kelvarn::Event>();
    ee::AdaptiveApiClient client(kKey, stop, {.base_interval = 0.001, .minimum_interval = 0.001});
    const Json params = Json{{"ocid", "0123456789abcdef0123456789abcdef"}};
    const std::string url = client.build_url("character/basic", params);
    const std::string target = url.substr(url.find("/maplestory"));
    RawHttp raw(server.port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                   "\r\naccept: application/json\r\nx-nxopen-api-key: " + kKey +
                                   "\r\nUser-Agent: Kelvarn/2.x\r\nAccept-Encoding: gzip, deflate\r\n\r\n");
    client.get_json("character/basic", params, 8, false, true); // opens the kept-alive connection
    if (!raw.round_trip() || raw.last_head().find("Content-Length: ") == std::string::npos)
        state.SkipWithError("the raw client needs an answer with Content-Length");

    std::vector<double> client_us, transport_us, raw_us;
    const auto timed = [](auto&& call) {
        // Out of the timing: the last slot is made old, so pacing never waits.
        {
            std::lock_guard lock(ee::process_pace().pace_lock);
            ee::process_pace().last_request = 0.0;
        }
        const auto t0 = Clock::now();
        call();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        const double client_time = timed([&] {
            auto answer = client.get_json("character/basic", params, 8, false, true);
            benchmark::DoNotOptimize(answer);
        });
        transport_us.push_back(timed([&] { benchmark::DoNotOptimize(client._transport_get(url)); }));
        raw_us.push_back(timed([&] { raw.round_trip(); }));
        client_us.push_back(client_time);
        state.SetIterationTime(client_time / 1e6);
    }
    const double client_median = median(client_us), raw_median = median(raw_us);
    state.counters["get_json_median_us"] = client_median;
    state.counters["transport_median_us"] = median(transport_us);
    state.counters["raw_http_median_us"] = raw_median;
    state.counters["client_overhead_us"] = client_median - raw_median;
}
BENCHMARK(BM_FreshRequestOverhead)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A character/stat answer of about 3.5 KB, as the Open API gives a character's final stats.
std::string stat_answer_text()
{
    // The final stats and the summon duration line.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = kelvarn::bench::final_stat_names();
        all.push_back("소환수 지속시간 증가");
        return all;
    }();
    Json answer = {
        {"date", nullptr}, {"character_class", "아크메이지(불,독)"}, {"final_stat", Json::array()}, {"remain_ap", 0}};
    // The stat list with the values of a late-game character, repeated in part until the size is reached.
    for (std::size_t i = 0; answer.dump().size() < 3500; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%zu.%02zu", 1'234'567 + i * 7'919, i % 100);
        answer["final_stat"].push_back({{"stat_name", names[i % names.size()]}, {"stat_value", value}});
    }
    return answer.dump();
}

// The fake Open API server binary, in a process of its own, serving a fixture folder until destroyed.
class ServerProcess
{
public:
    explicit ServerProcess(const std::filesystem::path& fixtures)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = KELVARN_FAKE_OPENAPI, key_flag = "--key", key = kKey, dir = fixtures.string();
        char* argv[] = {program.data(), key_flag.data(), key.data(), dir.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start " + program);
        }
        // Its first line: "listening on http://127.0.0.1:PORT".
        FILE* lines = ::fdopen(out[0], "r");
        char line[256] = {};
        const bool read = lines && std::fgets(line, sizeof line, lines);
        if (lines)
            std::fclose(lines);
        else
            ::close(out[0]);
        const std::string text = read ? line : "";
        const auto at = text.find("http://127.0.0.1:");
        if (at == std::string::npos) {
            stop();
            throw std::runtime_error("the fake server did not start: " + text);
        }
        url_ = text.substr(at, text.find_first_of("\r\n", at) - at);
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::string base_url() const { return url_ + "/maplestory/v1"; }

private:
    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string url_;
};

// CPU time of the whole process (every thread, user and system) so far, in seconds.
double process_cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The Python loop's own report, {"library": ..., "threads": t, "answered": n, "cpu_s_per_request": s}, or
// nothing; `missing` is set when the library is not installed.
std::optional<Json> run_python_loop(const std::string& base, const std::string& library, int count, int threads,
                                    bool& missing)
{
    missing = false;
    const char* python = std::getenv("KELVARN_BENCH_PYTHON");
    const std::string command = std::string(python ? python : "python3") +
                                " '" KELVARN_BENCH_SOURCE_DIR "/python_request_loop.py' --base '" + base + "' --key '" +
                                kKey + "' --path character/stat --library " + library + " --count " +
                                std::to_string(count) + " --threads " + std::to_string(threads);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    if (status != 0) {
        missing = WIFEXITED(status) && WEXITSTATUS(status) == 3;
        return std::nullopt;
    }
    try {
        return Json::parse(output);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Processor time per request of get_json beside a plain Python loop (tools/bench/python_request_loop.py),
// measured alike: the whole process on both sides, `threads` threads each on its own kept-alive connection,
// distinct addresses answered by the same 3.5 KB character/stat answer from the fake server binary in a
// process of its own (left out of both). Every thread warms its connection up first; the measured part runs
// from all of them being ready until the last ends. client_vs_python is against the standard library's
// http.client; client_vs_python_requests against requests, when it is installed.
void BM_CpuPerRequestAgainstPython(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int threads = int(state.range(1));
    const int each = count / threads;
    char folder[] = "/tmp/kelvarn-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::filesystem::path fixtures = folder;
    const std::string answer = stat_answer_text();
    std::filesystem::create_directories(fixtures / "character" / "stat");
    std::ofstream(fixtures / "character" / "stat" / "default.json", std::ios::binary) << answer;
    struct RemoveFolder
    {
        std::filesystem::path path;
        ~RemoveFolder() { std::filesystem::remove_all(path); }
    } remove_folder{fixtures};
    std::optional<ServerProcess> server;
    try {
        server.emplace(fixtures);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto settings = kelvarn::service_settings::current();
    settings.openapi_base_url = server->base_url();
    kelvarn::service_settings::override_for_tests(settings);
    kelvarn::testing::reset_api_process_state();
    auto stop = std::make_shared<kelvarn::Event>();
    ee::AdaptiveApiClient client(kKey, stop, {.base_interval = 0.001, .minimum_interval = 0.001});
    const auto ask = [&](const char* ocid) {
        {
            // The last slot is made old, so pacing hardly ever waits: the loop measures the client's work.
            std::lock_guard lock(ee::process_pace().pace_lock);
            ee::process_pace().last_request = 0.0;
        }
        auto answer = client.get_json("character/stat", Json{{"ocid", ocid}});
        benchmark::DoNotOptimize(answer);
        return answer != nullptr;
    };

    double client_cpu = 0;
    for (auto _ : state) {
        ee::clear_api_runtime_memory_cache();
        std::latch ready(threads), go(1);
        std::atomic<long> answered{0}, failures{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                char ocid[40];
                bool warm = true;
                try {
                    for (int i = 0; i < 20; ++i) { // the connection, first-use tables
                        std::snprintf(ocid, sizeof ocid, "w%02d%029d", t, i);
                        ask(ocid);
                    }
                } catch (const std::exception&) {
                    warm = false;
                }
                ready.count_down();
                go.wait();
                for (int i = 0; warm && i < each; ++i) {
                    std::snprintf(ocid, sizeof ocid, "%02d%030d", t, i);
                    try {
                        if (ask(ocid))
                            ++answered;
                    } catch (const std::exception&) {
                        ++failures;
                    }
                }
            });
        }
        ready.wait();
        const double before = process_cpu_seconds();
        go.count_down();
        for (auto& w : workers)
            w.join();
        client_cpu = (process_cpu_seconds() - before) / std::max(1.0, double(answered.load()));
        if (answered.load() != long(each) * threads) {
            state.SkipWithError(("the client's requests failed: " + std::to_string(failures.load())).c_str());
            return;
        }
    }
    state.counters["answer_bytes"] = double(answer.size());
    state.counters["client_cpu_us_per_req"] = client_cpu * 1e6;

    // The server is the same for both; only the asking process changes.
    bool missing = false;
    const auto plain = run_python_loop(server->base_url(), "http.client", each * threads, threads, missing);
    if (!plain || !plain->contains("cpu_s_per_request")) {
        state.SkipWithError("the Python loop did not run (python3 and tools/bench/python_request_loop.py)");
        return;
    }
    const double python_cpu = (*plain)["cpu_s_per_request"].get<double>();
    state.counters["python_cpu_us_per_req"] = python_cpu * 1e6;
    state.counters["client_vs_python"] = python_cpu > 0 ? client_cpu / python_cpu : 0.0;
    std::string label = "python: http.client";
    const auto heavier = run_python_loop(server->base_url(), "requests", each * threads, threads, missing);
    if (heavier && heavier->contains("cpu_s_per_request")) {
        const double requests_cpu = (*heavier)["cpu_s_per_request"].get<double>();
        state.counters["python_requests_cpu_us_per_req"] = requests_cpu * 1e6;
        state.counters["client_vs_python_requests"] = requests_cpu > 0 ? client_cpu / requests_cpu : 0.0;
        label += ", requests";
    } else {
        label += missing ? "; requests not installed" : "; the requests loop did not run";
    }
    state.SetLabel(label);
}
BENCHMARK(BM_CpuPerRequestAgainstPython)
    ->Args({8000, 8})
    ->ArgNames({"requests", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// 1000 threads released together ask for one address: one server hit, the rest coalesce or hit the
// in-process cache.
void BM_ThousandThreadsOneAddress(benchmark::State& state)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"character_name", "bench"}});
    point_at(server);
    const int threads = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        kelvarn::testing::reset_api_process_state();
        server.clear_requests();
        auto stop = std::make_shared<kelvarn::Event>();
        ee::AdaptiveApiClient client(kKey, stop, {});
        std::latch ready(threads + 1);
        std::atomic<int> answered{0};
        std::vector<std::thread> workers;
        workers.reserve(std::size_t(threads));
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                ready.arrive_and_wait();
                if (client.get_json("character/basic", Json{{"ocid", "same"}}))
                    ++answered;
            });
        }
        state.ResumeTiming();
        ready.arrive_and_wait();
        for (auto& w : workers)
            w.join();
        state.counters["server_hits"] = double(server.hit_count());
        state.counters["answered"] = double(answered.load());
        state.counters["coalesced"] = double(client.coalesced_hits.load());
        state.counters["network_calls"] = double(client.network_calls.load());
    }
}
BENCHMARK(BM_ThousandThreadsOneAddress)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
