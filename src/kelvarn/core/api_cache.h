#pragma once
// The SQLite response cache: one database "api_cache.sqlite3" per cache folder, read over one
// connection per thread, written in batches by one background writer thread per cache.
//
// Nothing here reports a failure to its callers: a read that cannot be answered is a miss, a write
// that cannot be made answers false, and a cache whose database cannot be opened switches itself off
// for the rest of the process. Exceptions leave only construction (FileError for a folder that cannot
// be created) and the writer start (std::system_error when no thread can be created).
//
// A database that is damaged at start (bytes that are no database, a broken or cut-short one, a folder
// in its place, a file that cannot be written) is moved aside with its companion files as
// "api_cache.sqlite3.damaged-<local time>", a new one is made in its place, and one line is logged.
// Only that newest damaged copy is kept: older ones are deleted with the move.
//
// The rows in use stay within MAX_CACHE_BYTES: the writer deletes the oldest rows once a batch leaves
// more, and the start-up preparation does the same (and gives the file's free pages back when a
// larger database was left by an older version). A row whose saved_at lies ahead of the clock (saved
// before the clock was put right) is stale: a miss, deleted at the next start or purge once it lies
// more than AHEAD_DELETE_SECONDS ahead.
// When the move is refused (a read-only folder) or the failure is of another kind (a lock held
// elsewhere), the cache is switched off.
//
// Lifetime: caches are handed out by `get_api_cache`, live for the rest of the process and are never
// destroyed (the registry is deliberately leaked). Their writer threads are detached and touch only
// their own cache object and SQLite, so static destruction at exit can neither hang on them nor
// pull state from under them; jobs still queued at exit are lost (shut down with a flush first, or
// with `close_all_api_caches`, which also removes the "-wal" and "-shm" files).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::api_cache {

namespace detail {
struct ReaderConn;
struct Connection;
} // namespace detail

// Decoded answers are shared, never copied per hit.
using JsonPtr = std::shared_ptr<const Json>;

// The miss marker of `get`: one unique non-null pointer, tested by identity (`v == CACHE_MISS`).
// It differs from every decoded value, JSON null included (a stored null comes back as a pointer to a
// null Json). Its pointee is a discarded Json, which no JSON reading ever produces. `get` never
// answers a null pointer.
extern const JsonPtr& CACHE_MISS;

inline constexpr int DEFAULT_MAX_AGE_DAYS = 29;
inline constexpr std::size_t QUEUE_CAPACITY = 8192;
// The queued rows' text at most, besides the batch the writer holds (MAX_BATCH_BYTES and one row at
// most): an equipment answer is about 200 KB, and a writer that falls behind
// a whole search (a slow or busy disk) would otherwise hold up to QUEUE_CAPACITY of them in memory.
// Rows past it are dropped: written on the search threads instead they cost the search its rate.
// A writer on a loaded machine lags a whole search long, and then a larger budget saves no more rows
// (it writes as many a second either way), it only holds more. 16 MB is about twice what the queue
// holds at its most during a search on an idle machine.
inline constexpr std::size_t QUEUE_BYTE_BUDGET = std::size_t(16) << 20;
// A batch is one transaction: its rows share the writing of the pages every commit touches (the
// table's and the indexes' leaves, the header, the free-page list), which for rows written one or
// two at a time was more than the rows themselves. The writer gathers rows for up to
// BATCH_LINGER_SECONDS after the first, up to MAX_BATCH_ROWS or MAX_BATCH_BYTES; a crash loses at
// most that much of the cache. A flush or a close ends the wait at once.
inline constexpr std::size_t MAX_BATCH_ROWS = 1024;
inline constexpr std::size_t MAX_BATCH_BYTES = std::size_t(6) << 20;
inline constexpr double BATCH_LINGER_SECONDS = 0.25;
// The database's pages in use at most. A 1,200-candidate search of one day writes about 230 MB, so the
// last search of that size is kept whole for a repeat, a resume or a retry; a larger one pushes out its
// own oldest answers first. Eviction goes down to 90 % of it, so it runs once per few hundred rows.
inline constexpr std::int64_t MAX_CACHE_BYTES = std::int64_t(300) << 20;
// A stored time ahead of the clock is stale at once; deletions take it only this far ahead, so that a
// row stamped while a purge runs is not taken for one.
inline constexpr double AHEAD_DELETE_SECONDS = 600.0;
// A FIFO queue with queue.Queue semantics: bounded by the jobs waiting (a job taken no longer counts),
// and counting unfinished jobs (one more per put, one fewer per task_done) for the flushes.
template <typename T> class WorkQueue
{
public:
    explicit WorkQueue(std::size_t maxsize) : maxsize_(maxsize) {}
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // put_nowait: false when maxsize jobs are waiting.
    bool put_nowait(T item) { return try_put(item); }
    // The same, leaving `item` as it was when the queue is full.
    bool try_put(T& item)
    {
        {
            std::lock_guard lock(mutex_);
            if (items_.size() >= maxsize_)
                return false;
            items_.push_back(std::move(item));
            ++unfinished_;
        }
        cv_.notify_one();
        return true;
    }

    // Waits as long as it takes, without polling.
    T get()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !items_.empty() && !held_; });
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    std::optional<T> get_nowait()
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // get() then up to max_items - 1 get_nowait(), in queue order, under one holding of the lock.
    // Once the queue is closed and empty it takes nothing and returns at once.
    void get_batch(std::vector<T>& out, std::size_t max_items)
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return (!items_.empty() && !held_) || (closed_ && items_.empty()); });
        while (!items_.empty() && out.size() < max_items) {
            out.push_back(std::move(items_.front()));
            items_.pop_front();
        }
    }

    // get_batch, then more jobs as they come, until `max_items` are taken or `max_bytes` (by each job's
    // bytes()), the queue is closed, a hurry() is on or `linger` has passed since the first was taken.
    template <typename Rep, typename Period>
    void get_batch(std::vector<T>& out, std::size_t max_items, std::size_t max_bytes,
                   std::chrono::duration<Rep, Period> linger)
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return (!items_.empty() && !held_) || (closed_ && items_.empty()); });
        const auto until = std::chrono::steady_clock::now() + linger;
        std::size_t bytes = 0;
        for (const auto& item : out)
            bytes += item.bytes();
        for (;;) {
            while (!items_.empty() && !held_ && out.size() < max_items && bytes < max_bytes) {
                bytes += items_.front().bytes();
                out.push_back(std::move(items_.front()));
                items_.pop_front();
            }
            if (out.empty() || out.size() >= max_items || bytes >= max_bytes || closed_ || hurry_ > 0)
                return;
            if (!cv_.wait_until(lock, until, [this] { return (!items_.empty() && !held_) || closed_ || hurry_ > 0; }))
                return;
        }
    }

    // While one is on, a lingering get_batch returns what it has at once.
    void hurry(bool on)
    {
        {
            std::lock_guard lock(mutex_);
            hurry_ += on ? 1 : -std::min<std::ptrdiff_t>(1, hurry_);
        }
        cv_.notify_all();
    }

    void task_done(std::size_t count = 1)
    {
        std::lock_guard lock(mutex_);
        unfinished_ -= std::min(count, unfinished_);
    }

    std::size_t unfinished() const
    {
        std::lock_guard lock(mutex_);
        return unfinished_;
    }

    std::size_t qsize() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    // Lets get_batch return empty once the jobs still waiting are taken.
    void close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        cv_.notify_all();
    }

    // Test seam: while held, `get` hands out nothing, so jobs pile up in the queue.
    void _hold(bool held)
    {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        cv_.notify_all();
    }

private:
    const std::size_t maxsize_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<T> items_;
    std::size_t unfinished_ = 0;
    bool held_ = false;
    bool closed_ = false;
    std::ptrdiff_t hurry_ = 0;
};

// One queued row: cache key, url, saved_at (taken when queued), payload (compact JSON text).
struct WriteJob
{
    std::string cache_key;
    std::string url;
    double saved_at = 0;
    std::string payload;

    std::size_t bytes() const { return cache_key.size() + url.size() + payload.size(); }
};

class SQLiteApiCache
{
public:
    SQLiteApiCache(const SQLiteApiCache&) = delete;
    SQLiteApiCache& operator=(const SQLiteApiCache&) = delete;

    const std::filesystem::path cache_dir;
    const std::filesystem::path db_path; // cache_dir / "api_cache.sqlite3"
    const int max_age_days;              // rows older than max_age_days * 86400 s are expired

    // The stored value, or CACHE_MISS (no row, another url, expired, or any failure).
    JsonPtr get(std::string_view cache_key, std::string_view url);
    // Queues the row; with QUEUE_CAPACITY rows queued, writes it directly; with QUEUE_BYTE_BUDGET bytes
    // queued, drops it (true all the same: the answer is only not kept). False when switched off or
    // unencodable.
    // Throws std::system_error only when the writer thread cannot be started. `encoded_size`, when
    // known (the answer's own length), is about the bytes the row's text will take.
    bool put_async(const std::string& cache_key, const std::string& url, const Json& data,
                   std::size_t encoded_size = 0);
    // The same for a value already in its compact text (what dumps_compact gives), stored as it is.
    bool put_text_async(const std::string& cache_key, const std::string& url, std::string compact_text);
    // Writes and commits the row over a private connection.
    bool put_sync(const std::string& cache_key, const std::string& url, const Json& data);
    // True when no queued job is unfinished; false when `timeout` seconds ran out first (polls 0.01 s).
    bool flush(double timeout = 1.5);
    // Deletes rows older than the age limit (the cache's own when absent) and rows saved more than
    // AHEAD_DELETE_SECONDS ahead of the clock; the number deleted, 0 on failure.
    std::int64_t purge_expired(std::optional<std::int64_t> max_age_days = std::nullopt);
    // {"entries": rows, "bytes": size of the database file without its WAL}; zeros when unusable.
    Json stats();

    // Shutdown: the writer writes what is queued and closes its connection (waited for up to `timeout`
    // seconds), this thread's reader connection is closed, and a checkpoint (TRUNCATE) over a private
    // connection empties the write-ahead log, so its "-wal" and "-shm" files go with the last
    // connection of the process. The cache is switched off afterwards. False when the writer did not
    // end in time (its connection then stays open).
    bool close(double timeout = 1.5);

    // False for good once the database could not be opened or prepared, and after `close`.
    bool healthy() const { return healthy_.load(); }
    // Test seam: while held, the writer takes no new batch.
    void _hold_writer(bool held) { queue_._hold(held); }
    std::size_t _unfinished_jobs() const { return queue_.unfinished(); }
    std::size_t _waiting_jobs() const { return queue_.qsize(); } // not yet taken by the writer
    std::size_t _queued_bytes() const { return queued_bytes_.load(); }
    // Test and benchmark seam: the bound of the rows in use (MAX_CACHE_BYTES unless set).
    void _set_max_bytes(std::int64_t bytes) { max_bytes_.store(bytes); }
    std::int64_t max_bytes() const { return max_bytes_.load(); }
    // Test seam: how long the writer gathers rows after the first (BATCH_LINGER_SECONDS unless set).
    void _set_batch_linger(double seconds) { batch_linger_.store(seconds); }

private:
    friend SQLiteApiCache& get_api_cache(const std::filesystem::path& cache_dir, int max_age_days);
    SQLiteApiCache(const std::filesystem::path& cache_dir, int max_age_days);
    ~SQLiteApiCache() = default; // never runs: caches live until the process ends

    void _init_schema();
    detail::ReaderConn* _reader_conn();
    void _ensure_writer();
    bool write_now(WriteJob job); // put_sync of a row already encoded
    void _writer_loop(detail::Connection conn);

    WorkQueue<WriteJob> queue_{QUEUE_CAPACITY};
    std::atomic<std::size_t> queued_bytes_{0}; // of the rows queued and not yet taken or dropped
    std::atomic<bool> started_{false};
    std::mutex start_lock_;
    std::atomic<bool> healthy_{true};
    std::atomic<std::int64_t> max_bytes_{MAX_CACHE_BYTES};
    std::atomic<double> batch_linger_{BATCH_LINGER_SECONDS};
    std::mutex writer_end_lock_;
    std::condition_variable writer_end_;
    bool writer_running_ = false; // under writer_end_lock_
};

// The process's one cache for the folder (keyed by its resolved absolute path), built on the first
// call; later calls ignore max_age_days. Throws FileError when the folder cannot be created or its
// path resolved (nothing is registered then). A database that cannot be opened still gives a cache,
// switched off.
SQLiteApiCache& get_api_cache(const std::filesystem::path& cache_dir, int max_age_days = DEFAULT_MAX_AGE_DAYS);

// Test seam: the bound of the rows in use of caches built from now on; 0 gives MAX_CACHE_BYTES back.
void _set_new_cache_max_bytes(std::int64_t bytes);

// Flushes every registered cache in registration order within one shared deadline.
bool flush_all_api_caches(double timeout = 1.5);

// Closes every registered cache in registration order within one shared deadline (see `close`); for
// the end of the program, once no other thread uses the caches.
bool close_all_api_caches(double timeout = 1.5);

// The Open API server address whose scheme and host mark rows that hold a plain request address
// (deleted when a database is prepared). Defaults to the service settings' Open API address;
// tests may pin another.
void set_open_api_server_address(std::string address);
// "scheme://host[:port]/%" of an address (the LIKE pattern of the start-up deletion).
std::string plain_address_like_pattern(std::string_view server_address);

} // namespace kelvarn::core::api_cache
