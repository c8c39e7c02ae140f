#pragma once
// The services around the disk caches: the per-URL cache file writer thread
// "Kelvarn-api-cache-writer" with its queue, the shutdown flush of every pending cache write, and the
// purge of expired entries of a cache folder.
//
// The writer thread is detached and waits on a queue that is never destroyed; it touches no other
// static state, so it cannot hang or crash the process at exit. Jobs still queued then are lost.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "kelvarn/base/json.h"
#include "kelvarn/core/api_cache.h"

namespace kelvarn::core::equipment_engine {

// Age limit in days of the persistent cache layers and the default of the purge.
inline constexpr int CACHE_MAX_AGE_DAYS = 29;
inline constexpr std::size_t CACHE_WRITE_QUEUE_CAPACITY = 4096;

// One per-URL file write: the target path and the map to write.
struct CacheWriteJob
{
    std::filesystem::path path;
    Json wrapper;
};
using CacheWriteJobPtr = std::shared_ptr<const CacheWriteJob>;
using CacheWriteQueue = api_cache::WorkQueue<CacheWriteJobPtr>;

// The job that ends the writer (compared by identity); nothing in the program queues it. The writer
// marks a null job done and skips it.
extern const CacheWriteJobPtr& _CACHE_WRITER_STOP;

// The writer's queue, bounded at 4096 waiting jobs. The cache policy calls `_ensure_cache_writer`,
// then `_CACHE_WRITE_QUEUE.put_nowait(job)`; when that answers false (full) it calls
// `_write_cache_file` itself with the same path and wrapper.
extern CacheWriteQueue& _CACHE_WRITE_QUEUE;

// Starts the writer thread once per process. Throws std::system_error when it cannot be started
// (the next call tries again).
void _ensure_cache_writer();

// Writes `wrapper` as compact UTF-8 JSON through a temporary file beside the target, then renames it
// over the target. False on any failure, with the temporary file removed and the target untouched.
bool _write_cache_file(const std::filesystem::path& path, const Json& wrapper);

// Counts a per-URL file just written against the folder's bound (api_cache::MAX_CACHE_BYTES, or
// `max_bytes`) and deletes the folder's oldest ".json" files while their sizes add up to more; a file
// dated ahead of the clock counts as the oldest. The folder is listed once per process, at its first
// file; later writes cost one look at the file written. Never throws.
void _bound_cache_files(const std::filesystem::path& written, std::int64_t max_bytes = api_cache::MAX_CACHE_BYTES);

// The body of the writer thread; returns only after taking _CACHE_WRITER_STOP.
void _cache_writer_loop();

// Gives the SQLite caches the budget first, then waits for the file queue within what is left of the
// one deadline. True when every pending write finished in time.
bool flush_api_cache_writes(double timeout = 1.5);

struct PurgeResult
{
    std::int64_t removed = 0;          // SQLite rows and ".json" files deleted
    bool not_api_cache_folder = false; // the folder was refused and nothing was touched
};

// Deletes the expired rows of the folder's SQLite cache and its ".json" files older than
// max_age_days or dated more than api_cache::AHEAD_DELETE_SECONDS ahead of the clock. Only an API
// cache folder is purged: one that holds "api_cache.sqlite3" or is itself named "api_cache" (after
// resolving links); any other existing folder is refused untouched, with `not_api_cache_folder` set.
// A folder that does not exist gives 0. Throws FileError when the listing fails part-way (files
// deleted before stay deleted).
PurgeResult purge_expired_api_cache(const std::filesystem::path& cache_dir, int max_age_days = CACHE_MAX_AGE_DAYS);

} // namespace kelvarn::core::equipment_engine
