#include "kelvarn/core/equipment_engine/file_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/platform.h"
#include "kelvarn/base/pool.h"

namespace kelvarn::core::equipment_engine {

// Leaked on purpose: the detached writer waits on the queue while statics are destroyed at exit.
const CacheWriteJobPtr& _CACHE_WRITER_STOP = *new CacheWriteJobPtr(std::make_shared<const CacheWriteJob>());
CacheWriteQueue& _CACHE_WRITE_QUEUE = *new CacheWriteQueue(CACHE_WRITE_QUEUE_CAPACITY);

namespace {

std::atomic<bool> g_writer_started{false}; // _CACHE_WRITER_STARTED
std::mutex& writer_lock()                  // _CACHE_WRITER_LOCK
{
    static std::mutex* instance = new std::mutex;
    return *instance;
}

constexpr const char* kDbName = "api_cache.sqlite3";
constexpr const char* kCacheFolderName = "api_cache";

// The program's temporary file tagged "<pid>.<thread id>.<ns since the epoch>" beside the target; the
// start-up sweep takes what killed writes left, as the folder is never listed on a write. The real
// clock, not the seam: the name only has to be unique, and the writer thread must not touch the seam's
// statics at exit.
std::filesystem::path temp_path_for(const std::filesystem::path& target)
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return atomic_file::temp_path_for(target, native_file::writer_tag() + "." + std::to_string(ns));
}

bool ends_with(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Holds "api_cache.sqlite3", or is itself the "api_cache" folder (after resolving links).
bool is_api_cache_folder(const std::filesystem::path& dir)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return false;
    if (std::filesystem::is_regular_file(dir / kDbName, ec))
        return true;
    auto resolved = std::filesystem::canonical(dir, ec);
    return !ec && resolved.filename() == kCacheFolderName;
}

// (datetime.now() - timedelta(days=max_age_days)).timestamp(): the days taken in local time.
double local_cutoff(int max_age_days)
{
    auto now = clock::now_utc().time_since_epoch();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    std::time_t seconds = std::time_t(micros / 1'000'000);
    std::int64_t fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        seconds -= 1;
    }
    double fallback = double(seconds) + double(fraction) / 1e6 - double(max_age_days) * 86400.0;
    std::tm local{};
    if (!platform::local_time(seconds, local))
        return fallback;
    std::int64_t mday = std::int64_t(local.tm_mday) - max_age_days;
    if (mday < INT_MIN / 2 || mday > INT_MAX / 2)
        return fallback;
    local.tm_mday = int(mday);
    local.tm_isdst = -1;
    std::time_t shifted = std::mktime(&local);
    if (shifted == std::time_t(-1))
        return fallback;
    return double(shifted) + double(fraction) / 1e6;
}

// What is known of a folder's per-URL files: each one's time and size, oldest first.
struct FolderFiles
{
    bool listed = false;
    std::int64_t total = 0;
    std::map<std::filesystem::path, std::pair<double, std::int64_t>> by_path;
    std::set<std::pair<double, std::filesystem::path>> by_age;

    void forget(const std::filesystem::path& path)
    {
        const auto found = by_path.find(path);
        if (found == by_path.end())
            return;
        total -= found->second.second;
        by_age.erase({found->second.first, path});
        by_path.erase(found);
    }

    void note(const std::filesystem::path& path, double time, std::int64_t size)
    {
        forget(path);
        by_path.emplace(path, std::make_pair(time, size));
        by_age.emplace(time, path);
        total += size;
    }
};

struct CacheFileIndex
{
    std::mutex lock;
    std::map<std::filesystem::path, FolderFiles> folders;
};

// Leaked on purpose, as the queue: the writer thread uses it while statics are destroyed at exit.
CacheFileIndex& file_index()
{
    static auto* instance = new CacheFileIndex;
    return *instance;
}

// The real clock, not the seam, as for the temporary names: the writer thread runs at exit too.
double real_now_seconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A file's modification time as its age key; one dated ahead of the clock goes first.
std::optional<std::pair<double, std::int64_t>> age_and_size(const std::filesystem::path& path, double now)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    double time =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(modified).time_since_epoch()).count();
    if (time > now)
        time = -std::numeric_limits<double>::infinity();
    return std::make_pair(time, std::int64_t(size));
}

void list_folder(FolderFiles& files, const std::filesystem::path& folder, double now)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!ends_with(it->path().filename().string(), ".json") || !it->is_regular_file(ec))
            continue;
        if (const auto found = age_and_size(it->path(), now))
            files.note(it->path(), found->first, found->second);
    }
    files.listed = true;
}

void forget_folder(const std::filesystem::path& folder)
{
    auto& index = file_index();
    std::lock_guard lock(index.lock);
    index.folders.erase(folder.lexically_normal());
}

} // namespace

void _bound_cache_files(const std::filesystem::path& written, std::int64_t max_bytes)
{
    try {
        const double now = real_now_seconds();
        const auto folder = written.parent_path().lexically_normal();
        auto& index = file_index();
        std::lock_guard lock(index.lock);
        FolderFiles& files = index.folders[folder];
        if (!files.listed)
            list_folder(files, folder, now);
        else if (const auto found = age_and_size(written, now))
            files.note(written, found->first, found->second);
        while (files.total > max_bytes && files.by_age.size() > 1) {
            const std::filesystem::path oldest = files.by_age.begin()->second;
            if (oldest == written)
                break;
            std::error_code ec;
            std::filesystem::remove(oldest, ec); // one that cannot go is not tried again in this run
            files.forget(oldest);
        }
    } catch (...) {
        // Without the bound for this file; the next one is counted again.
    }
}

void _ensure_cache_writer()
{
    if (g_writer_started.load())
        return;
    std::lock_guard lock(writer_lock());
    if (g_writer_started.load())
        return;
    // Detached: it waits on the never-destroyed queue, so it keeps nothing alive at exit.
    std::thread(_cache_writer_loop).detach();
    g_writer_started.store(true);
}

bool _write_cache_file(const std::filesystem::path& path, const Json& wrapper)
{
    std::filesystem::path temp;
    try {
        std::string bytes = json::dumps_compact(wrapper);
        temp = temp_path_for(path);
        // Not flushed: the reader drops a damaged cache file and the answer is fetched again.
        if (native_file::write_file(temp, bytes, native_file::Creation::Always, native_file::Durability::None) != 0)
            return false; // removed by write_file
        if (native_file::move_over(temp, path) == 0)
            return true;
    } catch (...) {
    }
    if (!temp.empty())
        native_file::remove_file(temp);
    return false;
}

void _cache_writer_loop()
{
    try {
        pool::set_current_thread_name("Kelvarn-api-cache-writer");
    } catch (...) {
    }
    for (;;) {
        CacheWriteJobPtr job = _CACHE_WRITE_QUEUE.get();
        if (job == _CACHE_WRITER_STOP) {
            _CACHE_WRITE_QUEUE.task_done();
            return;
        }
        // A failed write is neither retried nor reported.
        if (job && _write_cache_file(job->path, job->wrapper))
            _bound_cache_files(job->path);
        _CACHE_WRITE_QUEUE.task_done();
    }
}

bool flush_api_cache_writes(double timeout)
{
    double deadline = clock::monotonic() + (timeout > 0 ? timeout : 0.0);
    bool sqlite_ok = api_cache::flush_all_api_caches(std::max(0.0, deadline - clock::monotonic()));
    while (_CACHE_WRITE_QUEUE.unfinished() > 0) {
        if (clock::monotonic() >= deadline)
            return false;
        clock::sleep(0.01);
    }
    return sqlite_ok;
}

PurgeResult purge_expired_api_cache(const std::filesystem::path& cache_dir, int max_age_days)
{
    std::error_code ec;
    if (!std::filesystem::exists(cache_dir, ec))
        return {};
    // Only an API cache folder: a mistaken folder must never lose its ".json" files.
    if (!is_api_cache_folder(cache_dir))
        return {0, true};

    std::int64_t removed = 0;
    try {
        removed += api_cache::get_api_cache(cache_dir, max_age_days).purge_expired(max_age_days);
    } catch (...) {
    }
    double cutoff = local_cutoff(max_age_days);
    const double ahead = std::chrono::duration<double>(clock::now_utc().time_since_epoch()).count() +
                         api_cache::AHEAD_DELETE_SECONDS;
    // The files' sizes are counted again at the next write.
    forget_folder(cache_dir);

    std::filesystem::directory_iterator it(cache_dir, ec);
    if (ec)
        return {};
    std::size_t position = 0;
    for (; it != std::filesystem::directory_iterator(); ++position) {
        const auto& entry = *it;
        std::string name = entry.path().filename().string();
        if (ends_with(name, ".json")) {
            std::error_code type_ec;
            auto status = entry.symlink_status(type_ec);
            if (type_ec && type_ec != std::errc::no_such_file_or_directory)
                throw FileError("cannot read the type of " + entry.path().string() + ": " + type_ec.message());
            if (!type_ec && status.type() == std::filesystem::file_type::regular) {
                if (position != 0 && position % 250 == 0)
                    clock::sleep(0.002);
                double mtime = 0;
                if (native_file::modified_seconds(entry.path(), mtime) == 0 && (mtime < cutoff || mtime > ahead)) {
                    const int error = native_file::remove_file(entry.path());
                    if (error == 0 || error == ENOENT)
                        ++removed;
                }
            }
        }
        it.increment(ec);
        if (ec)
            throw FileError("cannot list " + cache_dir.string() + ": " + ec.message());
    }
    return {removed, false};
}

} // namespace kelvarn::core::equipment_engine
