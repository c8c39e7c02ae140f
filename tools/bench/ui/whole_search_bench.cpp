// Whole searches against the loopback fake Open API server, one per search kind, each worker run to
// its end on this thread with the configuration its page gives it at the fast profile (400 requests a
// second) and a server that answers far faster than that, with the Open API's limit of 500 accepted
// requests a second (a request past it is answered 429).
//
// Counters of each run: requests, the 429 answers the limit gave (target 0), wall seconds, the ideal (requests / 400),
// their ratio (target at most 1.03), the peak resident memory and the peak heap in use of the run (both sampled every
// 50 ms, and the kernel's own resident high-water mark beside them; the server runs in a process of its own, so
// these are the search's alone), the heap in use at its start, at its end and after
// the in-process cache's lifetime has passed (target: back within 50 MB of the start), checkpoint
// bytes written (finder and standalone equipment search), and for the finder the request rate of the
// second half of the run against the first (target within 3 %), and the bytes the search's process
// wrote (/proc/self/io: write_bytes, which needs TMPDIR on a real disk, and wchar, every write call)
// per candidate and against what the run leaves on disk, cache rows and records (target at most 2 for
// BM_Finder/800/100, whose answers the cache keeps whole; a larger search writes every answer all the
// same and the cache keeps only its bound of them).
//
// "Slow" runs add 100 ms to every answer, as for a user far from the API's servers (target at least
// 360 requests a second), "Normal" runs the normal profile (target 5.00 a second). The 20,000
// candidate runs take minutes: select them with --benchmark_filter=/20000.
//
// KELVARN_BENCH_ANSWER_MS=n makes the server answer every request of the other runs n ms late. Each
// run reports, beside the rate (requests_per_s) and peak_rss_MB, answer_ms and the processor time the
// search's process spent per request (cpu_ms_per_request: every thread of it; the server is another
// process), so that one command gives the three figures at one answer time:
//   KELVARN_BENCH_ANSWER_MS=250 build/bench/whole_search_bench --benchmark_filter='BM_Finder/6000/100'
// (target of cpu_ms_per_request for the finder at 0 ms: at most 1.3).
//
// The second argument is the share of candidates, in percent, whose answers meet the search's
// conditions: 100, or 2 for a search that decodes and drops almost every answer it gets (the outfit
// search's wanted item is worn by one in ten at 100).
//
// Memory targets: peak resident memory of every search at most 600 MB at 6,000 and 20,000 candidates,
// at 100 % and at 2 % matching, and within 10 % between 6,000 and 20,000 candidates at 2 %.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "../bench_gui.h"
#include "../bench_items.h"
#include "whole_search_world.h"
#include "core/coordi_payload_fixtures.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/heap.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/api_cache.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/core/equipment_engine/process_cache.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/equipment_module/equipment_search_thread.h"
#include "kelvarn/ui/union_ui/search_steps.h"
#include "support/fake_openapi_server.h"
#include "support/pace_recovery.h"

namespace {

namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
namespace cfm = kelvarn::ui::character_finder_module;
namespace uu = kelvarn::ui::union_ui;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
using kelvarn::bench::with_speed;

const std::string kKey = "bench-whole-search-key";
const std::string kDay = "2025-12-30";
constexpr double kFastRate = 400.0;
constexpr std::size_t kServerLimitPerSecond = 500;

// The program's own start-up set-up of the heap, before any thread. KELVARN_BENCH_DEFAULT_MALLOC=1
// measures glibc's defaults instead, KELVARN_BENCH_ARENA_MAX=n another arena cap.
const bool kHeapTuned = [] {
    if (const char* off = std::getenv("KELVARN_BENCH_DEFAULT_MALLOC"); !off || std::string(off) != "1")
        kelvarn::heap::tune_for_search_threads();
    if (const char* arenas = std::getenv("KELVARN_BENCH_ARENA_MAX"))
        mallopt(M_ARENA_MAX, std::atoi(arenas));
    return true;
}();

// The answer delay of the runs that do not choose their own, from KELVARN_BENCH_ANSWER_MS.
int chosen_answer_ms()
{
    const char* text = std::getenv("KELVARN_BENCH_ANSWER_MS");
    return text ? std::clamp(std::atoi(text), 0, 10'000) : 0;
}

// Processor time of every thread of this process so far, user and system.
double process_cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t status_kb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    return 0;
}

// Resets the peak resident size the kernel keeps (VmHWM) to the present size.
void reset_peak_rss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double mb(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

// What the searches and the server process share, in memory mapped into both: the world the
// server plays and what it saw.
struct Shared
{
    static constexpr std::size_t kArrivals = 600'000;
    std::atomic<int> port{0};
    std::atomic<int> candidates{0};
    std::atomic<int> matching_percent{100};
    std::atomic<int> level{285};
    std::atomic<int> answer_delay_ms{0};
    std::atomic<int> run_number{0}; // a new run forgets the limit's window
    std::atomic<int> limit_per_second{0}; // 0: the Open API's own limit
    std::atomic<std::size_t> arrived{0};
    std::atomic<std::int64_t> answered_429{0};
    std::atomic<std::int64_t> body_bytes{0}; // of the answers' bodies sent
    // A storm: every request in [storm_from, storm_until) (steady seconds) is answered 429 with
    // Retry-After 1, on top of the limit; the latest 429 of either kind is kept.
    std::atomic<double> storm_from{0}, storm_until{0};
    std::atomic<std::int64_t> storm_429{0};
    std::atomic<double> last_429{0};
    double arrivals[kArrivals];
    // When the limit refused a request (not the storm), in order.
    static constexpr std::size_t kRefusals = 100'000;
    std::atomic<std::size_t> refused{0};
    double refusals[kRefusals];
};
static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free &&
              std::atomic<double>::is_always_lock_free);

// The fake Open API, in a process of its own as the real one is: what it holds and the threads it
// answers on would otherwise count in the search's memory.
class ServerProcess
{
public:
    explicit ServerProcess(Shared& shared) : shared_(shared)
    {
        server_ = std::make_unique<FakeOpenApiServer>(fs::path(), 0, 512);
        server_->set_api_key(kKey);
        server_->set_request_log(false);
        equipment_body_ = kelvarn::bench::equipment_payload().dump();
        equipment_other_ = kelvarn::bench::equipment_payload("루타비스 숄더").dump();
        namespace co = kelvarn::testing::coordi;
        cash_other_ = co::cash_payload(0, "0", Json::array({co::cash_item("뽀송 신발", "신발")})).dump();
        cash_wanted_ = co::cash_payload(1, "0", Json::array({co::cash_item("메르헨 모자", "모자")})).dump();
        beauty_body_ = co::beauty_payload(co::beauty_object("hair", "안젤로 헤어", "검은색"),
                                          co::beauty_object("face", "차분한 눈"))
                           .dump();
        server_->set_handler([this](const RecordedRequest& r) { return answer(r); });
        shared_.port = server_->port();
    }

    // The child's whole life: serves until the benchmark program's end closes `parent`.
    [[noreturn]] static void serve(Shared& shared, int parent)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        try {
            ServerProcess process(shared);
            char byte;
            while (::read(parent, &byte, 1) < 0 && errno == EINTR) {
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "fake server: %s\n", e.what());
        }
        ::_exit(0);
    }

private:
    static ScriptedResponse body(const std::string& text)
    {
        ScriptedResponse response;
        response.body = text;
        return response;
    }

    // The Open API's own limit for a service key, above the fast profile's 400 a second: more than
    // this many accepted requests within one second are answered 429, as the real one does.
    bool over_limit(double now)
    {
        std::lock_guard lock(window_lock_);
        if (const int run = shared_.run_number.load(); run != window_run_) {
            window_.clear();
            window_run_ = run;
        }
        while (!window_.empty() && window_.front() <= now - 1.0)
            window_.pop_front();
        const int limit = shared_.limit_per_second.load();
        if (window_.size() >= (limit > 0 ? std::size_t(limit) : kServerLimitPerSecond))
            return true;
        window_.push_back(now);
        return false;
    }

    // Whether the character's answers meet the searches' conditions, for `percent` in a hundred of them.
    static bool matches(const std::string& name, int percent)
    {
        return percent >= 100 || int(std::hash<std::string>{}(name) % 100) < percent;
    }

    std::optional<ScriptedResponse> answer(const RecordedRequest& r)
    {
        std::optional<ScriptedResponse> response = choose(r);
        if (response)
            shared_.body_bytes += std::int64_t(response->body.size());
        // Like a server far away: the answer leaves this much later.
        if (const int delay = shared_.answer_delay_ms.load(); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return response;
    }

    std::optional<ScriptedResponse> choose(const RecordedRequest& r)
    {
        const double now = steady_seconds();
        const std::size_t slot = shared_.arrived.fetch_add(1);
        if (slot < Shared::kArrivals)
            shared_.arrivals[slot] = now;
        if (now >= shared_.storm_from.load() && now < shared_.storm_until.load()) {
            ++shared_.storm_429;
            shared_.last_429 = now;
            return ScriptedResponse::too_many("1");
        }
        if (over_limit(now)) {
            ++shared_.answered_429;
            if (const std::size_t at = shared_.refused.fetch_add(1); at < Shared::kRefusals)
                shared_.refusals[at] = now;
            shared_.last_429 = now;
            // A lower limit's 429 says nothing of when to come back: the client's own schedule waits.
            if (shared_.limit_per_second.load() > 0)
                return ScriptedResponse::too_many();
            return ScriptedResponse::too_many("1");
        }
        if (auto common = kelvarn::bench::ranked_world_answer(r, shared_.candidates.load(), shared_.level.load(), kDay))
            return common;
        const std::string name = r.param("ocid").value_or("o:").substr(2);
        const int percent = shared_.matching_percent.load();
        if (r.endpoint == "character/item-equipment")
            return body(matches(name, percent) ? equipment_body_ : equipment_other_);
        if (r.endpoint == "character/cashitem-equipment")
            return body(matches(name, std::min(percent, 10)) ? cash_wanted_ : cash_other_);
        if (r.endpoint == "character/beauty-equipment")
            return body(beauty_body_);
        return ScriptedResponse::json(Json::object());
    }

    Shared& shared_;
    std::unique_ptr<FakeOpenApiServer> server_;
    std::string equipment_body_, equipment_other_, cash_other_, cash_wanted_, beauty_body_;
    std::mutex window_lock_;
    std::deque<double> window_; // accepted requests of the last second
    int window_run_ = 0;
};

// The searches' side: their folders and settings, and the server process; one for the whole program.
struct World
{
    // Called before this program starts a thread: the server process is forked from this one.
    World()
    {
        void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        int ends[2];
        if (memory == MAP_FAILED || ::pipe2(ends, O_CLOEXEC) != 0) {
            std::perror("fake server");
            std::abort();
        }
        shared = new (memory) Shared;
        std::fflush(nullptr); // or the child would print what is buffered again
        if (::fork() == 0) {
            ::close(ends[1]);
            ServerProcess::serve(*shared, ends[0]);
        }
        ::close(ends[0]); // ends[1] stays open until this program ends, which ends the server
        for (int i = 0; i < 1000 && shared->port == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (shared->port == 0) {
            std::fprintf(stderr, "the fake server did not start\n");
            std::abort();
        }
        folder = fs::temp_directory_path() / ("kelvarn-whole-search-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        kelvarn::paths::override_root(folder);
        ::setenv("KELVARN_CONFIG_DIR", (folder / "config").c_str(), 1);
        ::setenv("KELVARN_NEXON_API_KEY", kKey.c_str(), 1);
        kelvarn::dev_config::save_public_settings("", "fast");
        auto settings = kelvarn::service_settings::current();
        settings.openapi_base_url = "http://127.0.0.1:" + std::to_string(shared->port.load()) + "/maplestory/v1";
        kelvarn::service_settings::override_for_tests(settings);
    }

    // What the server saw since the run began, in order of arrival.
    std::vector<double> arrivals() const
    {
        const std::size_t n = std::min(shared->arrived.load(), Shared::kArrivals);
        return {shared->arrivals, shared->arrivals + n};
    }

    fs::path folder;
    Shared* shared = nullptr;
};

World& world()
{
    static World* instance = [] {
        auto* made = new World; // the server outlives every run
        // Its caches grow to gigabytes over a few runs: they go when the program ends.
        static const fs::path folder = made->folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        return made;
    }();
    kelvarn::bench::app();
    return *instance;
}

// Samples the heap in use and the resident size (VmRSS) every 50 ms and keeps the most of each, so
// that a peak of resident memory can be told apart as memory held or memory the allocator keeps free.
// KELVARN_BENCH_HEAP_TRACE=1 prints both once a second, with the rows waiting for the disk cache.
class MemoryPeak
{
public:
    struct Peaks
    {
        std::size_t heap_bytes = 0;
        std::int64_t resident_kb = 0;
    };

    MemoryPeak()
        : thread_([this] {
              const bool trace = std::getenv("KELVARN_BENCH_HEAP_TRACE") != nullptr;
              for (int tick = 0; !stop_.load(); ++tick) {
                  const std::size_t heap = kelvarn::heap::bytes_in_use();
                  const std::int64_t resident = status_kb("VmRSS");
                  heap_peak_ = std::max(heap_peak_.load(), heap);
                  resident_peak_ = std::max(resident_peak_.load(), resident);
                  if (trace && tick % 20 == 0)
                      std::fprintf(
                          stderr, "heap %4d s: %7.1f MB in use, %7.1f MB resident, %zu cache rows queued, %.1f MB in SQLite\n",
                          tick / 20, mb(double(heap)), double(resident) / 1024.0,
                          kelvarn::core::api_cache::get_api_cache(kelvarn::paths::API_CACHE_DIR())._unfinished_jobs(),
                          mb(double(sqlite3_memory_used())));
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~MemoryPeak() { finish(); }
    Peaks finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return {heap_peak_.load(), resident_peak_.load()};
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> heap_peak_{0};
    std::atomic<std::int64_t> resident_peak_{0};
    std::thread thread_;
};

// This process's counters of /proc/self/io: write_bytes (what reaches the disk, counted as pages are
// dirtied; zero on a file system in memory, so point TMPDIR at a real disk) and wchar (bytes passed to
// write calls, wherever they go).
struct WriteCounters
{
    std::int64_t write_bytes = 0;
    std::int64_t cancelled = 0; // of files deleted or cut short before their pages reached the disk
    std::int64_t wchar = 0;
    std::int64_t write_calls = 0;

    static WriteCounters now()
    {
        WriteCounters counters;
        std::ifstream in("/proc/self/io");
        std::string field;
        std::int64_t value = 0;
        while (in >> field >> value) {
            if (field == "write_bytes:")
                counters.write_bytes = value;
            else if (field == "cancelled_write_bytes:")
                counters.cancelled = value;
            else if (field == "wchar:")
                counters.wchar = value;
            else if (field == "syscw:")
                counters.write_calls = value;
        }
        return counters;
    }
    WriteCounters operator-(const WriteCounters& o) const
    {
        return {write_bytes - o.write_bytes, cancelled - o.cancelled, wchar - o.wchar, write_calls - o.write_calls};
    }
};

// What the runs leave on disk below `folder`: the cache database's pages in use (not its file: the
// emptied rows of earlier runs leave free pages the next run fills) and rows, and every other file.
struct LeftOnDisk
{
    std::int64_t cache_bytes = 0;
    std::int64_t cache_rows = 0;
    std::int64_t other_bytes = 0; // the cache's log, the records, the rest
    std::int64_t bytes() const { return cache_bytes + other_bytes; }
};

LeftOnDisk bytes_left(const fs::path& folder, const fs::path& cache_db)
{
    LeftOnDisk left;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code size_error;
        if (it->is_regular_file(size_error) && it->path() != cache_db) {
            const auto size = it->file_size(size_error);
            if (!size_error)
                left.other_bytes += std::int64_t(size);
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(cache_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const auto integer = [db](const char* sql) {
            sqlite3_stmt* stmt = nullptr;
            std::int64_t value = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
                value = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            return value;
        };
        left.cache_bytes =
            (integer("PRAGMA page_count") - integer("PRAGMA freelist_count")) * integer("PRAGMA page_size");
        left.cache_rows = integer("SELECT COUNT(*) FROM api_cache");
    }
    sqlite3_close(db);
    return left;
}

// Counts the atomic replacements of record files below the run's folder and the bytes they hold.
class RecordWatch
{
public:
    explicit RecordWatch(const std::vector<fs::path>& folders)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const fs::path& folder : folders) {
            fs::create_directories(folder);
            const int wd = inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
            if (wd >= 0)
                folders_.emplace_back(wd, folder);
        }
        thread_ = std::thread([this] { loop(); });
    }
    ~RecordWatch()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::int64_t writes() const { return writes_.load(); }
    std::int64_t bytes() const { return bytes_.load(); }

private:
    void loop()
    {
        alignas(inotify_event) char buffer[16384];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0)
                    continue;
                for (const auto& [wd, folder] : folders_)
                    if (wd == event->wd) {
                        std::error_code ec;
                        const auto size = fs::file_size(folder / event->name, ec);
                        ++writes_;
                        if (!ec)
                            bytes_ += std::int64_t(size);
                    }
            }
        }
    }
    int fd_ = -1;
    std::vector<std::pair<int, fs::path>> folders_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> writes_{0};
    std::atomic<std::int64_t> bytes_{0};
};

enum class Kind
{
    Finder,
    Union,
    Outfit,
    Equipment
};

Json equipment_config()
{
    return with_speed({{"date", kDay},
                       {"ranking_date", kDay},
                       {"min_level", 260},
                       {"max_level", 300},
                       {"job_group", "전체"},
                       {"job", "전체"},
                       {"world_types", {0}},
                       {"world_name", ""},
                       {"include_presets", false},
                       {"item_name", "앱솔랩스 숄더"},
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
                       {"rank_auto_expand", false},
                       {"rank_max_pages", 200},
                       {"character_realtime", false},
                       {"api_key", kKey},
                       {"retry_failed", false}});
}

Json outfit_config()
{
    return with_speed({{"api_key", kKey},
                       {"date", kDay},
                       {"ranking_date", kDay},
                       {"realtime", false},
                       {"min_level", 260},
                       {"max_level", 300},
                       {"job_group", "전체"},
                       {"job", "전체"},
                       {"world_types", Json::array({0})},
                       {"server_filter", ""},
                       {"world_name", ""},
                       {"max_pages", 200},
                       {"wanted_names", Json::array({"메르헨"})},
                       {"match_mode", "contains"}});
}

struct Run
{
    double wall = 0;
    double requests = 0;
    double first_rate = 0, second_rate = 0;
    double lead = 0, tail = 0; // start to the first request, the last request to the end
    double reported = 0;       // the moment the search reported its end (steady seconds)
    double teardown = 0;       // from that report until its worker was gone
    double results = 0;
    double peak_rss_mb = 0;  // the most resident memory seen, sampled every 50 ms
    double peak_hwm_mb = 0;  // the kernel's high-water mark of resident memory over the run
    double peak_heap_mb = 0; // the most the heap held in use, sampled every 50 ms
    double answers_429 = 0;  // requests the server's limit refused
    double cpu_seconds = 0;  // processor time of the whole process over the run
    double checkpoint_mb = 0, checkpoint_writes = 0;
    double final_record_mb = 0; // the finder's record as the search left it
    WriteCounters written;      // over the whole run
    LeftOnDisk left_at_start, left_at_end;
    bool ok = true;
    std::string failure;
};

// Runs a page's worker to its end on this thread, counting its results and noting its end report.
template <class Worker> void run_worker(Worker& thread, std::atomic<std::int64_t>& results, Run& run)
{
    QObject::connect(&thread, &Worker::result_found, &thread, [&] { ++results; }, Qt::DirectConnection);
    QObject::connect(&thread, &Worker::failed, &thread,
                     [&](const QString& text) { run.ok = false, run.failure = text.toStdString(); },
                     Qt::DirectConnection);
    QObject::connect(&thread, &Worker::completed, &thread, [&] { run.reported = steady_seconds(); },
                     Qt::DirectConnection);
    // KELVARN_BENCH_LOG=1: the search's log lines, with the seconds since the program's start.
    if (std::getenv("KELVARN_BENCH_LOG"))
        QObject::connect(
            &thread, &Worker::log, &thread,
            [](const QString& line) {
                static const double began = steady_seconds();
                std::fprintf(stderr, "log %8.3f %s\n", steady_seconds() - began, qPrintable(line));
            },
            Qt::DirectConnection);
    thread.run();
}

// KELVARN_BENCH_RATE_TRACE=s: the request rate of each s seconds from the start, and what the run lost
// against 400 a second before its first request, in its first and last five seconds and after its last.
void trace_rate(const std::vector<double>& at, double start, double end)
{
    const double width = std::clamp(std::atof(std::getenv("KELVARN_BENCH_RATE_TRACE")), 0.01, 10.0);
    std::vector<int> bins(std::size_t((end - start) / width) + 1);
    for (const double t : at)
        ++bins[std::min(bins.size() - 1, std::size_t(std::max(0.0, t - start) / width))];
    for (std::size_t i = 0; i < bins.size(); ++i)
        std::fprintf(stderr, "rate %6.2f s: %5.0f/s\n", double(i) * width, bins[i] / width);
    const auto lost = [&](double from, double to) {
        const auto count = std::count_if(at.begin(), at.end(), [&](double t) { return t >= from && t < to; });
        return (to - from) - double(count) / kFastRate;
    };
    const double first = at.front(), last = at.back();
    std::fprintf(stderr, "lost s: lead %.3f, first 5 s %.3f, middle %.3f, last 5 s %.3f, tail %.3f\n", first - start,
                 lost(first, first + 5), lost(first + 5, last - 5), lost(last - 5, last), end - last);
}

// `storm`: (seconds from the start, length) of a 429 storm.
Run run_search(Kind kind, int candidates, int matching_percent = 100,
               std::optional<std::pair<double, double>> storm = std::nullopt)
{
    World& w = world();
    kelvarn::bench::fresh_search_state();
    w.shared->candidates = candidates;
    w.shared->matching_percent = matching_percent;
    w.shared->level = kind == Kind::Union ? 260 : 285;
    w.shared->arrived = 0;
    w.shared->answered_429 = 0;
    w.shared->refused = 0;
    w.shared->body_bytes = 0;
    w.shared->storm_429 = 0;
    w.shared->last_429 = 0;
    ++w.shared->run_number;
    const fs::path app_dir = kelvarn::paths::RUNTIME_DIR();
    std::atomic<std::int64_t> results{0};
    Run run;
    RecordWatch watch({app_dir, app_dir / "checkpoints", kelvarn::paths::USER_DATA_DIR()});
    const fs::path cache_db = kelvarn::paths::API_CACHE_DIR() / "api_cache.sqlite3";
    run.left_at_start = bytes_left(w.folder, cache_db);
    reset_peak_rss();
    MemoryPeak memory_peak;
    const WriteCounters written_at_start = WriteCounters::now();
    const double cpu_start = process_cpu_seconds();
    const double start = steady_seconds();
    if (storm) {
        w.shared->storm_from = start + storm->first;
        w.shared->storm_until = start + storm->first + storm->second;
    }
    switch (kind) {
    case Kind::Finder: {
        cfm::DetailedSearchThread thread(kelvarn::bench::finder_config(kKey, kDay), app_dir);
        run_worker(thread, results, run);
        break;
    }
    case Kind::Equipment: {
        kelvarn::ui::equipment_module::EquipmentSearchThread thread(equipment_config(), app_dir);
        run_worker(thread, results, run);
        break;
    }
    case Kind::Outfit: {
        kelvarn::ui::coordi_module::CoordiSearchThread thread(outfit_config());
        run_worker(thread, results, run);
        break;
    }
    case Kind::Union: {
        const Json cfg = kelvarn::bench::union_config(kKey, kDay);
        const Json reqs = kelvarn::bench::union_conditions();
        auto stop = std::make_shared<kelvarn::Event>();
        uu::SearchSink sink;
        sink.log = sink.status = [](const std::string&) {};
        sink.failed = [&](const std::string& text) { run.ok = false, run.failure = text; };
        sink.candidate_total = [](std::int64_t) {};
        sink.result_found = [&](const Json&) { ++results; };
        sink.progress = [](std::int64_t, std::int64_t, std::int64_t) {};
        sink.completed = [](const Json&) {};
        uu::run_union_search(cfg, reqs, stop, sink);
        break;
    }
    }
    const double end = steady_seconds();
    // The cache's rows still queued belong to this search's writing.
    kelvarn::core::api_cache::flush_all_api_caches(30.0);
    run.written = WriteCounters::now() - written_at_start;
    run.left_at_end = bytes_left(w.folder, cache_db);
    w.shared->storm_from = 0;
    w.shared->storm_until = 0;
    run.cpu_seconds = process_cpu_seconds() - cpu_start;
    run.wall = end - start;
    const MemoryPeak::Peaks peaks = memory_peak.finish();
    run.peak_rss_mb = double(peaks.resident_kb) / 1024.0;
    run.peak_hwm_mb = double(status_kb("VmHWM")) / 1024.0;
    run.peak_heap_mb = mb(double(peaks.heap_bytes));
    const std::vector<double> arrivals = w.arrivals();
    run.requests = double(arrivals.size());
    run.answers_429 = double(w.shared->answered_429.load());
    run.results = double(results.load());
    run.checkpoint_mb = mb(double(watch.bytes()));
    run.checkpoint_writes = double(watch.writes());
    if (kind == Kind::Finder) {
        std::error_code ec;
        const auto size = fs::file_size(kelvarn::paths::USER_DATA_DIR() / "detailed_search_checkpoint.json", ec);
        run.final_record_mb = ec ? 0.0 : mb(double(size));
    }
    const std::size_t n = arrivals.size();
    if (n >= 4) {
        std::vector<double> at = arrivals;
        std::sort(at.begin(), at.end());
        if (std::getenv("KELVARN_BENCH_RATE_TRACE"))
            trace_rate(at, start, run.reported > 0 ? run.reported : end);
        const std::size_t mid = n / 2;
        run.first_rate = double(mid) / (at[mid] - at[0]);
        run.second_rate = double(n - 1 - mid) / (at[n - 1] - at[mid]);
        run.lead = at[0] - start;
        run.tail = (run.reported > 0 ? run.reported : end) - at[n - 1];
        if (run.reported > 0)
            run.teardown = end - run.reported;
    }
    return run;
}

// Waits (real time, at most `seconds`) until `done` holds.
template <typename F> bool wait_for(F done, double seconds)
{
    const double end = steady_seconds() + seconds;
    while (!done()) {
        if (steady_seconds() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void report(benchmark::State& state, const Run& run, double rate)
{
    state.counters["requests"] = run.requests;
    state.counters["answers_429"] = run.answers_429;
    state.counters["wall_s"] = run.wall;
    state.counters["ideal_s"] = run.requests / rate;
    state.counters["ratio"] = run.wall / (run.requests / rate);
    state.counters["requests_per_s"] = run.requests / run.wall;
    state.counters["answer_ms"] = world().shared->answer_delay_ms.load();
    state.counters["cpu_ms_per_request"] = run.requests > 0 ? run.cpu_seconds * 1000.0 / run.requests : 0.0;
    state.counters["results"] = run.results;
    // Per candidate, and against what the run leaves on disk (see the head of this file).
    const double candidates = std::max(1.0, double(world().shared->candidates.load()));
    state.counters["write_bytes_KB_per_candidate"] = double(run.written.write_bytes) / 1024.0 / candidates;
    state.counters["cancelled_write_KB_per_candidate"] = double(run.written.cancelled) / 1024.0 / candidates;
    state.counters["wchar_KB_per_candidate"] = double(run.written.wchar) / 1024.0 / candidates;
    state.counters["write_calls_per_candidate"] = double(run.written.write_calls) / candidates;
    state.counters["answers_KB_per_candidate"] = double(world().shared->body_bytes.load()) / 1024.0 / candidates;
    state.counters["written_MB"] = mb(double(run.written.wchar));
    const double left = mb(double(run.left_at_end.bytes() - run.left_at_start.bytes()));
    state.counters["left_on_disk_MB"] = left;
    state.counters["cache_kept_MB"] = mb(double(run.left_at_end.cache_bytes - run.left_at_start.cache_bytes));
    state.counters["cache_rows"] = double(run.left_at_end.cache_rows - run.left_at_start.cache_rows);
    state.counters["written_vs_left"] = left > 0 ? mb(double(run.written.wchar)) / left : 0.0;
    state.counters["peak_rss_MB"] = run.peak_rss_mb;
    state.counters["peak_hwm_MB"] = run.peak_hwm_mb;
    state.counters["peak_heap_MB"] = run.peak_heap_mb;
    if (run.first_rate > 0) {
        state.counters["second_half_vs_first"] = run.second_rate / run.first_rate;
        state.counters["lead_s"] = run.lead;
        state.counters["tail_s"] = run.tail;
        state.counters["teardown_s"] = run.teardown;
    }
    if (!run.ok)
        state.SkipWithError(("the search failed: " + run.failure).c_str());
}

void whole_search(benchmark::State& state, Kind kind)
{
    const int candidates = int(state.range(0));
    const int matching_percent = int(state.range(1));
    world().shared->answer_delay_ms = chosen_answer_ms();
    // Warm-up: catalogs and other first-use data are loaded once per program, not per search.
    run_search(kind, 50);
    ee::clear_api_runtime_memory_cache();
    kelvarn::heap::return_free_memory();
    const double heap_start = double(kelvarn::heap::bytes_in_use());
    Run run;
    for (auto _ : state)
        run = run_search(kind, candidates, matching_percent);
    const double heap_end = double(kelvarn::heap::bytes_in_use());
    report(state, run, kFastRate);
    if (kind == Kind::Finder || kind == Kind::Equipment) {
        state.counters["checkpoint_MB"] = run.checkpoint_mb;
        state.counters["checkpoint_writes"] = run.checkpoint_writes;
    }
    if (kind == Kind::Finder && run.final_record_mb > 0) {
        // Target: at most 20 times the final record over a whole search.
        state.counters["final_record_MB"] = run.final_record_mb;
        state.counters["checkpoint_vs_final"] = run.checkpoint_mb / run.final_record_mb;
    }
    state.counters["heap_start_MB"] = mb(heap_start);
    state.counters["heap_end_MB"] = mb(heap_end);
    state.counters["cache_MB"] = mb(double(ee::_process_cache_bytes()));
    // The cache's lifetimes pass on the clock seam; the release after the search lets them go.
    {
        kelvarn::clock::ScopedSource later(std::make_shared<kelvarn::clock::FakeSource>(
            kelvarn::clock::now_utc(), kelvarn::clock::monotonic() + 301.0));
        wait_for([] { return ee::_process_cache_size() == 0; }, 15.0);
        wait_for([&] { return double(kelvarn::heap::bytes_in_use()) < heap_start + 50.0 * 1024 * 1024; }, 5.0);
    }
    state.counters["heap_released_MB"] = mb(double(kelvarn::heap::bytes_in_use()));
    state.counters["heap_released_minus_start_MB"] = mb(double(kelvarn::heap::bytes_in_use()) - heap_start);
    state.counters["rss_released_MB"] = double(status_kb("VmRSS")) / 1024.0;
}

void slow_search(benchmark::State& state, Kind kind)
{
    world().shared->answer_delay_ms = 100;
    Run run;
    for (auto _ : state)
        run = run_search(kind, int(state.range(0)));
    report(state, run, kFastRate);
    world().shared->answer_delay_ms = chosen_answer_ms();
}

void BM_Finder(benchmark::State& state)
{
    whole_search(state, Kind::Finder);
}
void BM_Union(benchmark::State& state)
{
    whole_search(state, Kind::Union);
}
void BM_Outfit(benchmark::State& state)
{
    whole_search(state, Kind::Outfit);
}
void BM_Equipment(benchmark::State& state)
{
    whole_search(state, Kind::Equipment);
}
void BM_SlowFinder(benchmark::State& state)
{
    slow_search(state, Kind::Finder);
}
void BM_SlowUnion(benchmark::State& state)
{
    slow_search(state, Kind::Union);
}
void BM_SlowOutfit(benchmark::State& state)
{
    slow_search(state, Kind::Outfit);
}
void BM_SlowEquipment(benchmark::State& state)
{
    slow_search(state, Kind::Equipment);
}

// A finder search of 6,000 candidates meets a storm: 60 s (KELVARN_BENCH_STORM_S) of 429 answers (Retry-After 1) on its
// parallel requests from 5 s after its start, then the limit of 500 a second again. Counters: the
// storm's 429s, the limit's 429s after it (target 0: the climb back never overshoots), and
// recovered_s, from the last 429 to the end of the first second with at least 90 % of the fast
// profile's rate (target at most 120). KELVARN_BENCH_PACE_CURVE=1 prints the rate of each 5 s
// after the storm.
void BM_FinderAfterStorm(benchmark::State& state)
{
    world().shared->answer_delay_ms = chosen_answer_ms();
    run_search(Kind::Finder, 50); // warm-up, as the others
    constexpr double storm_at = 5.0;
    const char* length = std::getenv("KELVARN_BENCH_STORM_S"); // another storm's length
    const double storm_length = length ? std::clamp(std::atof(length), 1.0, 600.0) : 60.0;
    Run run;
    double started = 0;
    for (auto _ : state) {
        started = steady_seconds();
        run = run_search(Kind::Finder, int(state.range(0)), 100, std::make_pair(storm_at, storm_length));
    }
    report(state, run, kFastRate);
    const double storm_end = started + storm_at + storm_length;
    const double last_429 = world().shared->last_429.load();
    std::vector<double> at = world().arrivals();
    std::sort(at.begin(), at.end());
    // The first one-second window from the last 429 on with 90 % of the rate.
    const double recovered = kelvarn::testing::back_to_pace(at, last_429, kFastRate).value_or(-1.0);
    state.counters["storm_429"] = double(world().shared->storm_429.load());
    state.counters["limit_429"] = run.answers_429;
    state.counters["last_429_after_storm_s"] = last_429 - storm_end;
    state.counters["recovered_s"] = recovered;
    if (std::getenv("KELVARN_BENCH_PACE_CURVE")) {
        for (double from = last_429; from < at.back(); from += 5.0) {
            const auto n = std::count_if(at.begin(), at.end(), [&](double t) { return t >= from && t < from + 5.0; });
            std::fprintf(stderr, "pace %6.1f s after the last 429: %6.1f/s\n", from - last_429, double(n) / 5.0);
        }
    }
    if (recovered < 0)
        state.SkipWithError("the pace never came back to 90 % of the fast profile's rate");
}
BENCHMARK(BM_FinderAfterStorm)->Arg(6000)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A key whose limit is 50 accepted requests a second, far below the fast profile's 400 (a lower
// limit, or another program using the same key): the finder (1,500 candidates) and the union search
// (1,000) run to their end against it, its 429s without a Retry-After. Counters: accepted_share, the accepted answers
// against the 50 a second the server allows from the first request to the last; settled_share the same from one minute
// after the first request (target at least 0.75); limit_429, and settled_429_per_10_min the 429s after that first
// minute (target a handful).
void lower_limit_search(benchmark::State& state, Kind kind)
{
    constexpr int limit = 50;
    world().shared->answer_delay_ms = chosen_answer_ms();
    run_search(kind, 50); // warm-up, as the others
    world().shared->limit_per_second = limit;
    Run run;
    for (auto _ : state)
        run = run_search(kind, int(state.range(0)));
    world().shared->limit_per_second = 0;
    report(state, run, limit);
    std::vector<double> at = world().arrivals();
    std::sort(at.begin(), at.end());
    if (at.size() < 2)
        return;
    const double span = at.back() - at.front();
    state.counters["accepted_share"] = (run.requests - run.answers_429) / (limit * span);
    state.counters["limit_429"] = run.answers_429;
    state.counters["limit_429_per_10_min"] = run.answers_429 * 600.0 / span;
    const double settled_from = at.front() + 60.0;
    if (at.back() > settled_from + 10.0) {
        const std::size_t n = std::min(world().shared->refused.load(), Shared::kRefusals);
        const double* refusals = world().shared->refusals;
        const auto later = [&](const double* from, const double* to) {
            return double(std::count_if(from, to, [&](double t) { return t >= settled_from; }));
        };
        const double refused = later(refusals, refusals + n);
        const double accepted = later(at.data(), at.data() + at.size()) - refused;
        state.counters["settled_share"] = accepted / (limit * (at.back() - settled_from));
        state.counters["settled_429_per_10_min"] = refused * 600.0 / (at.back() - settled_from);
    }
}
void BM_FinderAtLowerLimit(benchmark::State& state)
{
    lower_limit_search(state, Kind::Finder);
}
void BM_UnionAtLowerLimit(benchmark::State& state)
{
    lower_limit_search(state, Kind::Union);
}
BENCHMARK(BM_FinderAtLowerLimit)->Arg(1500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_UnionAtLowerLimit)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The normal profile's 5 requests a second, through the union search (a few ranking pages, then
// three requests per candidate).
void BM_NormalUnion(benchmark::State& state)
{
    world();
    kelvarn::dev_config::save_public_settings("", "normal");
    Run run;
    for (auto _ : state)
        run = run_search(Kind::Union, int(state.range(0)));
    kelvarn::dev_config::save_public_settings("", "fast");
    std::vector<double> at = world().arrivals();
    const std::size_t n = at.size();
    std::sort(at.begin(), at.end());
    state.counters["requests"] = run.requests;
    state.counters["requests_per_s"] = n > 1 ? double(n - 1) / (at[n - 1] - at[0]) : 0.0;
    if (!run.ok)
        state.SkipWithError(("the search failed: " + run.failure).c_str());
}

// Arguments: candidates, matching percent.
#define WHOLE(fn)                                                                                                      \
    BENCHMARK(fn)                                                                                                      \
        ->Args({6000, 100})                                                                                            \
        ->Args({6000, 2})                                                                                              \
        ->Args({20000, 100})                                                                                           \
        ->Args({20000, 2})                                                                                             \
        ->Iterations(1)                                                                                                \
        ->Unit(benchmark::kSecond)                                                                                     \
        ->UseRealTime()
WHOLE(BM_Finder);
// A search whose answers the cache keeps whole (MAX_CACHE_BYTES): what it writes against what it keeps.
BENCHMARK(BM_Finder)->Args({800, 100})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// The union search picks its candidates by their ranking rows before it asks for more: no 2 % world.
BENCHMARK(BM_Union)->Args({6000, 100})->Args({20000, 100})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
WHOLE(BM_Outfit);
WHOLE(BM_Equipment);
#define SLOW(fn) BENCHMARK(fn)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
SLOW(BM_SlowFinder);
SLOW(BM_SlowUnion);
SLOW(BM_SlowOutfit);
SLOW(BM_SlowEquipment);
BENCHMARK(BM_NormalUnion)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
