// Response cache timings: an in-process hit (target under 1 us), a SQLite hit (under 50 us), the
// SQLite writer's throughput on 2 KB payloads (at least 20,000 rows per second), and the cost of the
// size bound: the writer on equipment-sized answers (190 KB) with the database at its bound, each row
// pushing out the oldest, against the same rows into a database far below it.
// Two references put them in proportion: decoding the same payload alone, and the same rows written
// straight through SQLite with the same statements, batches and PRAGMAs (the floor of the writer).
// Run with --benchmark_repetitions=N to read the median across repetitions.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/api_cache.h"
#include "kelvarn/core/equipment_engine/process_cache.h"

namespace fs = std::filesystem;
namespace api_cache = kelvarn::core::api_cache;
namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

fs::path g_dir;

void remove_bench_dir()
{
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

fs::path bench_dir()
{
    if (g_dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "kelvarn-cache-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        g_dir = pattern;
        std::atexit(remove_bench_dir); // every write has been waited for by then
    }
    return g_dir;
}

// An answer shaped like an item record, about `bytes` long as compact JSON.
Json payload_of_size(int seed, std::size_t bytes = 2000)
{
    Json item = Json::object({{"date", "2026-01-01T00:00+09:00"},
                              {"character_class", "아크메이지(불,독)"},
                              {"seed", seed},
                              {"item_equipment", Json::array()}});
    for (int i = 0; kelvarn::json::dumps_compact(item).size() < bytes; ++i)
        item["item_equipment"].push_back(Json::object({{"item_name", "앱솔랩스 아처후드"},
                                                       {"slot", "모자"},
                                                       {"str", std::to_string(i * 7)},
                                                       {"dex", 150.5},
                                                       {"starforce", "22"}}));
    return item;
}

const std::string kScope(64, 'f');

std::string address(int i)
{
    return "https://open.api.nexon.com/maplestory/v1/character/item-equipment?ocid=" + std::to_string(i) +
           "&date=2025-12-31";
}

void BM_ProcessCacheHit(benchmark::State& state)
{
    ee::clear_api_runtime_memory_cache();
    for (int i = 0; i < int(ee::PROCESS_CACHE_LIMIT); ++i)
        ee::_process_cache_put({kScope, address(i)}, std::make_shared<const Json>(payload_of_size(i)), 300.0);
    ee::ProcessCacheKey key{kScope, address(512)};
    for (auto _ : state) {
        auto hit = ee::_process_cache_get(key);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_ProcessCacheHit);

void BM_SqliteHit(benchmark::State& state)
{
    auto& cache = api_cache::get_api_cache(bench_dir() / "hit");
    Json data = payload_of_size(1, std::size_t(state.range(0)));
    std::string key = "hit-" + std::to_string(state.range(0));
    if (!cache.put_sync(key, "sha256:hit", data))
        state.SkipWithError("put_sync failed");
    for (auto _ : state) {
        auto hit = cache.get(key, "sha256:hit");
        if (hit == api_cache::CACHE_MISS) {
            state.SkipWithError("miss");
            break;
        }
        benchmark::DoNotOptimize(hit);
    }
    state.counters["payload_bytes"] = double(kelvarn::json::dumps_compact(data).size());
}
BENCHMARK(BM_SqliteHit)->Arg(0)->Arg(400)->Arg(2000);

// Reference: the JSON decoding alone that every SQLite hit includes.
void BM_DecodePayload(benchmark::State& state)
{
    std::string text = kelvarn::json::dumps_compact(payload_of_size(1, std::size_t(state.range(0))));
    for (auto _ : state) {
        auto value = std::make_shared<const Json>(kelvarn::json::loads_strict(text));
        benchmark::DoNotOptimize(value);
    }
    state.counters["payload_bytes"] = double(text.size());
}
BENCHMARK(BM_DecodePayload)->Arg(400)->Arg(2000);

// Cache keys are SHA-256 digests in use: new rows under random 64-digit keys.
std::string random_key(std::mt19937_64& rng)
{
    static const char* digits = "0123456789abcdef";
    std::string key(64, '0');
    for (auto& c : key)
        c = digits[rng() & 15];
    return key;
}

// Rows per second the writer commits: jobs queued while it is held, then timed until all are done.
void BM_WriterThroughput(benchmark::State& state)
{
    auto& cache = api_cache::get_api_cache(bench_dir() / "writer");
    const int rows = int(state.range(0));
    Json data = payload_of_size(2);
    std::mt19937_64 rng(42);
    for (auto _ : state) {
        cache._hold_writer(true);
        for (int i = 0; i < rows; ++i)
            cache.put_async(random_key(rng), "sha256:w", data);
        auto start = std::chrono::steady_clock::now();
        cache._hold_writer(false);
        while (cache._unfinished_jobs() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["payload_bytes"] = double(kelvarn::json::dumps_compact(data).size());
}
BENCHMARK(BM_WriterThroughput)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// Equipment-sized answers through the writer: range(0) 1 with the database held at a 24 MB bound (filled
// to it first, so every batch deletes the oldest rows), 0 with no bound reached. The difference per row
// is the eviction's cost; both figures are per row written.
void BM_WriterAtTheBound(benchmark::State& state)
{
    const bool bounded = state.range(0) != 0;
    auto& cache = api_cache::get_api_cache(bench_dir() / (bounded ? "bounded" : "unbounded"));
    constexpr std::int64_t kBound = std::int64_t(24) << 20;
    cache._set_max_bytes(bounded ? kBound : api_cache::MAX_CACHE_BYTES);
    constexpr int kRows = 64;
    const Json data = payload_of_size(3, 190'000);
    std::mt19937_64 rng(44);
    const auto write_rows = [&](int rows) {
        cache._hold_writer(true);
        for (int i = 0; i < rows; ++i)
            cache.put_async(random_key(rng), "sha256:b", data);
        const auto start = std::chrono::steady_clock::now();
        cache._hold_writer(false);
        while (cache._unfinished_jobs() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (bounded)
        for (int filled = 0; filled < 2; ++filled)
            write_rows(kRows); // 24 MB of rows: past the bound from here on
    double total = 0;
    for (auto _ : state) {
        const double seconds = write_rows(kRows);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["ms_per_row"] = total * 1000.0 / double(state.iterations() * kRows);
    state.counters["file_mb"] = double(fs::file_size(cache.db_path)) / double(1 << 20);
    state.counters["payload_bytes"] = double(kelvarn::json::dumps_compact(data).size());
}
BENCHMARK(BM_WriterAtTheBound)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// Reference: the same rows straight through SQLite on one connection, with the cache's PRAGMAs,
// statement and 128-row transactions, and nothing of the cache around them.
void BM_SqliteFloor(benchmark::State& state)
{
    fs::path folder = bench_dir() / "floor";
    api_cache::get_api_cache(folder); // the same schema, in WAL mode
    sqlite3* db = nullptr;
    sqlite3_open((folder / "api_cache.sqlite3").c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA busy_timeout=3000", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO api_cache(cache_key, url, saved_at, payload) VALUES(?, ?, ?, ?) "
                       "ON CONFLICT(cache_key) DO UPDATE SET url=excluded.url, saved_at=excluded.saved_at, "
                       "payload=excluded.payload",
                       -1, &upsert, nullptr);
    const int rows = int(state.range(0));
    std::string payload = kelvarn::json::dumps_compact(payload_of_size(2));
    std::mt19937_64 rng(43);
    for (auto _ : state) {
        // Each row its own key and payload text, as the writer's jobs carry them.
        std::vector<std::string> keys, payloads;
        for (int i = 0; i < rows; ++i) {
            keys.push_back(random_key(rng));
            payloads.push_back(payload);
        }
        auto start = std::chrono::steady_clock::now();
        for (int first = 0; first < rows; first += int(api_cache::MAX_BATCH_ROWS)) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = first; i < std::min(rows, first + int(api_cache::MAX_BATCH_ROWS)); ++i) {
                sqlite3_bind_text(upsert, 1, keys[std::size_t(i)].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(upsert, 2, "sha256:w", -1, SQLITE_STATIC);
                sqlite3_bind_double(upsert, 3, 1.7e9);
                const std::string& text = payloads[std::size_t(i)];
                sqlite3_bind_text(upsert, 4, text.c_str(), int(text.size()), SQLITE_STATIC);
                sqlite3_step(upsert);
                sqlite3_reset(upsert);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SqliteFloor)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
