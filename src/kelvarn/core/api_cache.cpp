#include "kelvarn/core/api_cache.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QtGlobal>

#include <sqlite3.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/disk_reserve.h"
#include "kelvarn/service_settings.h"

namespace kelvarn::core::api_cache {

// Leaked on purpose: compared against by any thread, also while statics are destroyed at exit.
const JsonPtr& CACHE_MISS = *new JsonPtr(std::make_shared<const Json>(Json::value_t::discarded));

namespace {

constexpr const char* kDbName = "api_cache.sqlite3";
constexpr double kDaySeconds = 86400.0;

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS api_cache (cache_key TEXT PRIMARY KEY, "
                                     "url TEXT NOT NULL, saved_at REAL NOT NULL, payload TEXT NOT NULL)";
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS idx_api_cache_saved_at ON api_cache(saved_at)";
constexpr const char* kSelectRow = "SELECT url, saved_at, payload FROM api_cache WHERE cache_key = ?";
constexpr const char* kUpsertRow = "INSERT INTO api_cache(cache_key, url, saved_at, payload) VALUES(?, ?, ?, ?) "
                                   "ON CONFLICT(cache_key) DO UPDATE SET url=excluded.url, "
                                   "saved_at=excluded.saved_at, payload=excluded.payload";
// Older than the age limit, or saved ahead of the clock (a clock put right after a jump forward would
// keep those fresh for as long as it had jumped); the second bound is a little ahead of now.
constexpr const char* kDeleteOld = "DELETE FROM api_cache WHERE saved_at < ? OR saved_at > ?";
// The oldest rows: each step walks the saved_at index only as far as it deletes.
constexpr const char* kEvictOldest =
    "DELETE FROM api_cache WHERE rowid IN (SELECT rowid FROM api_cache ORDER BY saved_at LIMIT ?)";
constexpr const char* kPageCount = "PRAGMA page_count";
constexpr const char* kFreePages = "PRAGMA freelist_count";
constexpr const char* kPageSize = "PRAGMA page_size";
constexpr const char* kDeletePlain = "DELETE FROM api_cache WHERE url LIKE ?";
constexpr const char* kCountRows = "SELECT COUNT(*) FROM api_cache";
constexpr const char* kCheckpoint = "PRAGMA wal_checkpoint(PASSIVE)";
constexpr const char* kQuickCheck = "PRAGMA quick_check";
constexpr const char* kCheckpointTruncate = "PRAGMA wal_checkpoint(TRUNCATE)";

// The files SQLite keeps beside a database; a new database must not meet an old one's.
constexpr std::array<const char*, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

// A failure reported by SQLite (Python's sqlite3.Error); anything else is a different kind of error.
class DbError : public std::runtime_error
{
public:
    DbError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw DbError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

// A failure that a new database mends: the file is no database or a damaged one, cannot be opened
// (a folder in its place) or cannot be written. A lock held elsewhere, a full disk or an I/O error
// is no fault of the file and mends nothing.
bool is_damage(int code)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql, unsigned flags = 0) : db_(db)
    {
        check(db, sqlite3_prepare_v3(db, sql, -1, flags, &stmt_, nullptr));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    void bind_text(int i, std::string_view text)
    {
        check(db_, sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
    }
    void bind_double(int i, double value) { check(db_, sqlite3_bind_double(stmt_, i, value)); }
    // True for a row, false when done.
    bool step()
    {
        int rc = sqlite3_step(stmt_);
        check(db_, rc);
        return rc == SQLITE_ROW;
    }
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

std::int64_t single_integer(Statement& statement)
{
    const std::int64_t value = statement.step() ? sqlite3_column_int64(statement.get(), 0) : 0;
    sqlite3_reset(statement.get());
    return value;
}

// The bound of the rows in use over one connection. The pages in use come from the database header
// (its page count less its free pages), so the test after every batch costs two reads of a page held
// in memory, whatever the number of rows.
class RowBudget
{
public:
    explicit RowBudget(sqlite3* db)
        : db_(db), pages_(db, kPageCount, SQLITE_PREPARE_PERSISTENT), free_(db, kFreePages, SQLITE_PREPARE_PERSISTENT)
    {
        Statement size(db, kPageSize);
        page_size_ = single_integer(size);
        // Debian's SQLite overwrites every freed page with zeros: for answers anyone may fetch that
        // doubles the writing of each row deleted, and the next rows reuse the pages anyway.
        exec(db, "PRAGMA secure_delete=OFF");
    }

    std::int64_t used_bytes() { return (single_integer(pages_) - single_integer(free_)) * page_size_; }
    std::int64_t free_bytes() { return single_integer(free_) * page_size_; }

    // Deletes the oldest rows while more than `max_bytes` are in use, down to 90 % of it, in one
    // transaction of its own; the number of rows deleted. Each step deletes as many of the oldest rows
    // as the one before shows are needed. Throws DbError (the deletion is undone).
    std::int64_t evict(std::int64_t max_bytes)
    {
        std::int64_t used = used_bytes();
        if (used <= max_bytes)
            return 0;
        const std::int64_t target = max_bytes - max_bytes / 10;
        std::int64_t removed = 0;
        try {
            exec(db_, "BEGIN");
            if (!evict_oldest_)
                evict_oldest_ = std::make_unique<Statement>(db_, kEvictOldest, SQLITE_PREPARE_PERSISTENT);
            for (std::int64_t rows = 1;;) {
                check(db_, sqlite3_bind_int64(evict_oldest_->get(), 1, rows));
                evict_oldest_->step();
                sqlite3_reset(evict_oldest_->get());
                const std::int64_t changed = sqlite3_changes64(db_);
                const std::int64_t before = used;
                used = used_bytes();
                removed += changed;
                if (changed <= 0 || used <= target)
                    break;
                const std::int64_t per_row = std::max<std::int64_t>(1, (before - used) / changed);
                rows = std::clamp<std::int64_t>((used - target + per_row - 1) / per_row, 1, 256);
            }
            exec(db_, "COMMIT");
        } catch (...) {
            if (evict_oldest_)
                sqlite3_reset(evict_oldest_->get());
            if (db_ && !sqlite3_get_autocommit(db_))
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return removed;
    }

private:
    sqlite3* db_;
    Statement pages_;
    Statement free_;
    std::unique_ptr<Statement> evict_oldest_;
    std::int64_t page_size_ = 4096;
};

} // namespace

namespace detail {

// An owned connection; closing also finalizes what is left.
struct Connection
{
    sqlite3* db = nullptr;
    Connection() = default;
    explicit Connection(sqlite3* handle) : db(handle) {}
    Connection(Connection&& other) noexcept : db(std::exchange(other.db, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept
    {
        std::swap(db, other.db);
        return *this;
    }
    ~Connection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

} // namespace detail

namespace {

using detail::Connection;

// _connect: busy time-out 3 s, usable from any thread (each connection is used by one at a time).
Connection connect(const std::filesystem::path& db_path, bool set_wal)
{
    sqlite3* handle = nullptr;
    // SQLite takes the name in UTF-8 on every system.
    int rc = sqlite3_open_v2(path_text::to_utf8(db_path).c_str(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection conn(handle);
    if (rc != SQLITE_OK)
        throw DbError(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc), rc);
    check(conn.db, sqlite3_busy_timeout(conn.db, 3000));
    if (set_wal) {
        // A new database only (a database's page size is fixed once it holds a table, and older files
        // keep theirs): an equipment answer of 200 KB spans 13 pages instead of 50, and the writer's
        // reads and writes of the log and the file are a quarter as many calls.
        exec(conn.db, "PRAGMA page_size=16384");
        exec(conn.db, "PRAGMA journal_mode=WAL");
    }
    exec(conn.db, "PRAGMA synchronous=NORMAL");
    exec(conn.db, "PRAGMA temp_store=MEMORY");
    exec(conn.db, "PRAGMA busy_timeout=3000");
    return conn;
}

// Ends an open transaction, ignoring errors (an uncommitted change is undone).
void rollback_quietly(sqlite3* db)
{
    if (db && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Every parameter is bound anew, so a reset without clearing the bindings suffices.
void write_row(Statement& upsert, const WriteJob& job)
{
    upsert.bind_text(1, job.cache_key);
    upsert.bind_text(2, job.url);
    upsert.bind_double(3, job.saved_at);
    upsert.bind_text(4, job.payload);
    upsert.step();
    sqlite3_reset(upsert.get());
}

// float(value) of a stored saved_at, as Python reads an int, a float, a text or bytes.
std::optional<double> saved_at_of(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return py::parse_float(std::string_view(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(stmt, column))));
    }
    default:
        return std::nullopt;
    }
}

std::string_view column_text(sqlite3_stmt* stmt, int column)
{
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return std::string_view(text ? text : "", std::size_t(sqlite3_column_bytes(stmt, column)));
}

// Process-wide state; leaked so that no static destructor can pull it from under a thread at exit.
struct Registry
{
    std::recursive_mutex lock;                                   // _REGISTRY_LOCK
    std::vector<std::pair<std::string, SQLiteApiCache*>> caches; // _REGISTRY, in registration order
    std::mutex server_lock;
    std::optional<std::string> server_address; // set by tests; else the service settings
};

Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

std::atomic<std::int64_t>& new_cache_max_bytes()
{
    static auto* bytes = new std::atomic<std::int64_t>(MAX_CACHE_BYTES);
    return *bytes;
}

std::string server_address()
{
    auto& reg = registry();
    {
        std::lock_guard lock(reg.server_lock);
        if (reg.server_address)
            return *reg.server_address;
    }
    return kelvarn::service_settings::current().openapi_base_url;
}

} // namespace

namespace detail {

// A thread's reader connection to one cache, with its read statement kept prepared (and finalized
// first: members go in reverse order).
struct ReaderConn
{
    Connection conn;
    std::unique_ptr<Statement> select;
};

} // namespace detail

namespace {

// The calling thread's reader connections (`_local`), closed when the thread ends. Caches are never
// destroyed, so their addresses are stable keys.
struct ThreadReaders
{
    std::vector<std::pair<const SQLiteApiCache*, std::unique_ptr<detail::ReaderConn>>> conns;
    detail::ReaderConn* find(const SQLiteApiCache* cache)
    {
        for (auto& entry : conns)
            if (entry.first == cache)
                return entry.second.get();
        return nullptr;
    }
};

ThreadReaders& thread_readers()
{
    return per_thread::get([] { return ThreadReaders(); });
}

// Whether anything (a file, a folder, a link) stands at the path; a failed look counts as something.
bool occupied(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    return status.type() != std::filesystem::file_type::not_found;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix)
{
    std::filesystem::path out = path;
    out += std::string(suffix);
    return out;
}

// Deletes every damaged copy beside the database but `kept` and its companion files: each one holds a
// whole cache, and only the newest can still tell what went wrong.
void remove_older_copies(const std::filesystem::path& db_path, const std::filesystem::path& kept)
{
    const std::string prefix = path_text::to_utf8(db_path.filename()) + ".damaged-";
    const std::string kept_name = path_text::to_utf8(kept.filename());
    std::error_code ec;
    std::vector<std::filesystem::path> older;
    for (std::filesystem::directory_iterator it(db_path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_text::to_utf8(it->path().filename());
        if (!name.starts_with(prefix) || name == kept_name)
            continue;
        bool companion = false;
        for (const char* suffix : kCompanionSuffixes)
            companion = companion || name == kept_name + suffix;
        if (!companion)
            older.push_back(it->path());
    }
    for (const auto& path : older)
        std::filesystem::remove_all(path, ec); // one left behind goes with the next move
}

// Moves the database and its companion files to "<name>.damaged-<YYYYMMDD-HHMMSS>[-n]" beside it.
// The new name of the database, or none when nothing stood there or anything stays in the way (a
// read-only folder, a file held open elsewhere): a new database is then not started.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& db_path)
{
    if (!occupied(db_path))
        return std::nullopt;
    std::string stamp = clock::local_iso_seconds(); // "YYYY-MM-DDTHH:MM:SS"
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
    std::replace(stamp.begin(), stamp.end(), 'T', '-');
    std::filesystem::path aside;
    for (int n = 1; n <= 9 && aside.empty(); ++n) {
        auto candidate = with_suffix(db_path, ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : ""));
        bool free = !occupied(candidate);
        for (const char* suffix : kCompanionSuffixes)
            free = free && !occupied(with_suffix(candidate, suffix));
        if (free)
            aside = std::move(candidate);
    }
    if (aside.empty())
        return std::nullopt;
    std::error_code ec;
    std::filesystem::rename(db_path, aside, ec);
    if (ec)
        return std::nullopt;
    bool clear = true;
    for (const char* suffix : kCompanionSuffixes) {
        const auto companion = with_suffix(db_path, suffix);
        if (!occupied(companion))
            continue;
        std::filesystem::rename(companion, with_suffix(aside, suffix), ec);
        if (ec)
            std::filesystem::remove(companion, ec);
        clear = clear && !occupied(companion);
    }
    if (!clear)
        return std::nullopt;
    remove_older_copies(db_path, aside);
    return aside;
}

} // namespace

std::string plain_address_like_pattern(std::string_view server_address)
{
    auto scheme_end = server_address.find("://");
    std::size_t host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    auto host_end = server_address.find_first_of("/?#", host_start);
    return std::string(server_address.substr(0, host_end)) + "/%";
}

void _set_new_cache_max_bytes(std::int64_t bytes)
{
    new_cache_max_bytes().store(bytes > 0 ? bytes : MAX_CACHE_BYTES);
}

void set_open_api_server_address(std::string address)
{
    auto& reg = registry();
    std::lock_guard lock(reg.server_lock);
    reg.server_address = std::move(address);
}

SQLiteApiCache::SQLiteApiCache(const std::filesystem::path& dir, int days)
    : cache_dir(dir), db_path(dir / kDbName), max_age_days(days)
{
    max_bytes_.store(new_cache_max_bytes().load());
    std::error_code ec;
    std::filesystem::create_directories(cache_dir, ec);
    if (ec || !std::filesystem::is_directory(cache_dir))
        throw FileError("cannot create the cache folder " + cache_dir.string() + ": " + ec.message());
    _init_schema();
    _ensure_writer();
}

namespace {

// The start-up preparation over a connection of its own, closed before this returns or throws.
void prepare_database(const std::filesystem::path& db_path, int max_age_days, std::int64_t max_bytes)
{
    Connection conn = connect(db_path, true);
    {
        // Damage deeper than the header shows only here; its first finding names it.
        Statement check_stmt(conn.db, kQuickCheck);
        const std::string finding = check_stmt.step() ? std::string(column_text(check_stmt.get(), 0)) : "";
        if (finding != "ok")
            throw DbError("quick_check: " + finding, SQLITE_CORRUPT);
    }
    try {
        exec(conn.db, kCreateTable);
        exec(conn.db, kCreateIndex);
        exec(conn.db, "BEGIN");
        {
            Statement plain(conn.db, kDeletePlain);
            std::string pattern = plain_address_like_pattern(server_address());
            plain.bind_text(1, pattern);
            plain.step();
        }
        {
            const double now = clock::time_seconds();
            Statement old(conn.db, kDeleteOld);
            old.bind_double(1, now - double(max_age_days) * kDaySeconds);
            old.bind_double(2, now + AHEAD_DELETE_SECONDS);
            old.step();
        }
        exec(conn.db, "COMMIT");
    } catch (...) {
        rollback_quietly(conn.db);
        throw;
    }
    try {
        RowBudget budget(conn.db);
        budget.evict(max_bytes);
        // A database grown past the bound (by an older version) keeps its file size after the
        // deletion; once, its free pages go back to the system.
        if (budget.free_bytes() > max_bytes / 4) {
            exec(conn.db, "VACUUM");
            exec(conn.db, kCheckpointTruncate); // the file shrinks once the log is copied back
        }
    } catch (const DbError&) {
        // A full disk (VACUUM copies the rows) costs only the space: the writer deletes again.
        rollback_quietly(conn.db);
    }
}

} // namespace

void SQLiteApiCache::_init_schema()
{
    std::string damage;
    try {
        prepare_database(db_path, max_age_days, max_bytes_.load());
        return;
    } catch (const DbError& error) {
        if (is_damage(error.code()))
            damage = error.what();
    } catch (...) {
    }
    healthy_.store(false);
    if (damage.empty())
        return;
    // Once per cache object, so once per start: a new database that fails too stays switched off.
    const auto aside = move_aside(db_path);
    if (!aside)
        return;
    std::string again;
    try {
        prepare_database(db_path, max_age_days, max_bytes_.load());
        healthy_.store(true);
    } catch (const std::exception& error) {
        again = error.what();
    } catch (...) {
        again = "?";
    }
    const std::string moved = path_text::to_utf8(*aside);
    const std::string line =
        again.empty() ? "응답 캐시 데이터베이스가 손상되어 새로 만들었습니다 (" + damage + "). 손상된 파일은 '" +
                            moved + "'(으)로 옮겼습니다."
                      : "응답 캐시 데이터베이스가 손상되어 '" + moved +
                            "'(으)로 옮겼지만 새 데이터베이스도 열 수 없어 응답 캐시를 쓰지 않습니다 (" + again + ").";
    qWarning("%s", line.c_str());
}

detail::ReaderConn* SQLiteApiCache::_reader_conn()
{
    if (!healthy_.load())
        return nullptr;
    if (auto* found = thread_readers().find(this))
        return found;
    try {
        auto reader = std::make_unique<detail::ReaderConn>();
        reader->conn = connect(db_path, false);
        auto* raw = reader.get();
        thread_readers().conns.emplace_back(this, std::move(reader));
        return raw;
    } catch (...) {
        healthy_.store(false);
        return nullptr;
    }
}

JsonPtr SQLiteApiCache::get(std::string_view cache_key, std::string_view url)
{
    try {
        auto* reader = _reader_conn();
        if (!reader)
            return CACHE_MISS;
        const double now = clock::time_seconds();
        const double cutoff = now - double(max_age_days) * kDaySeconds;
        if (!reader->select)
            reader->select = std::make_unique<Statement>(reader->conn.db, kSelectRow, SQLITE_PREPARE_PERSISTENT);
        Statement& select = *reader->select;
        // Ends the read transaction on every path.
        struct ResetGuard
        {
            Statement& s;
            ~ResetGuard() { s.reset(); }
        } guard{select};
        select.bind_text(1, cache_key);
        if (!select.step())
            return CACHE_MISS;
        sqlite3_stmt* row = select.get();
        // Only a text url can equal the caller's text.
        if (sqlite3_column_type(row, 0) != SQLITE_TEXT || column_text(row, 0) != url)
            return CACHE_MISS;
        auto saved_at = saved_at_of(row, 1);
        if (!saved_at || *saved_at < cutoff || *saved_at > now)
            return CACHE_MISS;
        Json value;
        if (sqlite3_column_type(row, 2) == SQLITE_BLOB) {
            auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, 2));
            value =
                json::loads_lenient(std::string_view(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(row, 2))));
        } else if (sqlite3_column_type(row, 2) == SQLITE_TEXT) {
            value = json::loads_strict(column_text(row, 2));
        } else {
            return CACHE_MISS;
        }
        return std::make_shared<const Json>(std::move(value));
    } catch (...) {
        return CACHE_MISS;
    }
}

bool SQLiteApiCache::put_async(const std::string& cache_key, const std::string& url, const Json& data,
                               std::size_t encoded_size)
{
    if (!healthy_.load())
        return false;
    std::string payload;
    try {
        // Room for the whole text at once: an answer of 200 KB grown by doubling left blocks of 15 to
        // 120 KB behind in the worker's arena at every answer, and the arenas' free space grew with
        // the length of a search.
        json::DumpOptions options;
        options.compact = true;
        options.expected_size = encoded_size + encoded_size / 16;
        payload = json::dumps(data, options);
    } catch (...) {
        return false;
    }
    return put_text_async(cache_key, url, std::move(payload));
}

bool SQLiteApiCache::put_text_async(const std::string& cache_key, const std::string& url, std::string compact_text)
{
    if (!healthy_.load())
        return false;
    _ensure_writer();
    try {
        WriteJob job{cache_key, url, clock::time_seconds(), std::move(compact_text)};
        // Without a size known, or with one far off, a queued row would hold up to twice the bytes
        // the budget counts.
        if (job.payload.capacity() - job.payload.size() > job.payload.size() / 8)
            job.payload.shrink_to_fit();
        const std::size_t bytes = job.bytes();
        if (queued_bytes_.fetch_add(bytes) + bytes > QUEUE_BYTE_BUDGET) {
            queued_bytes_.fetch_sub(bytes);
            return true; // the writer is that far behind: the row is dropped
        }
        bool queued = false;
        try {
            queued = queue_.try_put(job);
        } catch (...) {
            queued_bytes_.fetch_sub(bytes);
            throw;
        }
        if (queued)
            return true;
        queued_bytes_.fetch_sub(bytes);
        return write_now(std::move(job));
    } catch (...) {
        return false;
    }
}

bool SQLiteApiCache::put_sync(const std::string& cache_key, const std::string& url, const Json& data)
{
    if (!healthy_.load())
        return false;
    try {
        return write_now(WriteJob{cache_key, url, 0.0, json::dumps_compact(data)});
    } catch (...) {
        return false;
    }
}

bool SQLiteApiCache::write_now(WriteJob job)
{
    try {
        Connection conn = connect(db_path, false);
        try {
            job.saved_at = clock::time_seconds();
            exec(conn.db, "BEGIN");
            Statement upsert(conn.db, kUpsertRow);
            write_row(upsert, job);
            exec(conn.db, "COMMIT");
        } catch (...) {
            rollback_quietly(conn.db);
            throw;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void SQLiteApiCache::_ensure_writer()
{
    if (!healthy_.load() || started_.load())
        return;
    std::lock_guard lock(start_lock_);
    if (started_.load())
        return;
    // The writer's connection is opened before its thread starts, so that a cache handed out as
    // healthy has a working writer and no file is created behind a caller's back later.
    auto conn = std::make_shared<Connection>();
    try {
        *conn = connect(db_path, false);
    } catch (...) {
        healthy_.store(false);
        return;
    }
    {
        std::lock_guard running(writer_end_lock_);
        writer_running_ = true;
    }
    // Detached: it waits on this never-destroyed object only, so it cannot keep the process alive.
    try {
        std::thread([this, conn]() mutable {
            _writer_loop(std::move(*conn)); // the connection is closed when this returns
            {
                std::lock_guard running(writer_end_lock_);
                writer_running_ = false;
            }
            writer_end_.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard running(writer_end_lock_);
        writer_running_ = false;
        throw;
    }
    started_.store(true);
}

void SQLiteApiCache::_writer_loop(Connection conn)
{
    try {
        pool::set_current_thread_name("Kelvarn-sqlite-cache-writer");
    } catch (...) {
    }
    std::unique_ptr<Statement> upsert;
    std::unique_ptr<RowBudget> budget;
    std::vector<WriteJob> batch;
    batch.reserve(MAX_BATCH_ROWS);
    // Once the writer holds them, the batch's rows leave the queue's budget: answers go on being
    // queued while it commits, which on a busy disk (a checkpoint's sync) takes a while.
    const auto leave_budget = [this, &batch] {
        std::size_t bytes = 0;
        for (const auto& job : batch)
            bytes += job.bytes();
        queued_bytes_.fetch_sub(bytes);
    };
    const auto batch_done = [this, &batch] { queue_.task_done(batch.size()); };
    for (;;) {
        batch.clear();
        try {
            queue_.get_batch(batch, MAX_BATCH_ROWS, MAX_BATCH_BYTES,
                             std::chrono::duration<double>(batch_linger_.load()));
        } catch (...) {
            leave_budget();
            batch_done(); // a failed wait ends the writer; jobs taken count as done
            return;
        }
        if (batch.empty())
            return; // closed, and nothing is left to write
        leave_budget();
        // Rows queued before the disk filled give way to the search records too (disk_reserve.h).
        if (!disk_reserve::has_room(cache_dir)) {
            batch_done();
            continue;
        }
        bool other_error = false;
        try {
            if (!upsert)
                upsert = std::make_unique<Statement>(conn.db, kUpsertRow, SQLITE_PREPARE_PERSISTENT);
            exec(conn.db, "BEGIN");
            for (const auto& job : batch)
                write_row(*upsert, job);
            exec(conn.db, "COMMIT");
            if (!budget)
                budget = std::make_unique<RowBudget>(conn.db);
            try {
                budget->evict(max_bytes_.load());
            } catch (const DbError&) {
                // The batch is in; the next batch tries the deletion again.
            }
        } catch (const DbError&) {
            if (upsert)
                upsert->reset();
            rollback_quietly(conn.db); // the batch is dropped, not retried
        } catch (...) {
            other_error = true;
        }
        batch_done();
        if (other_error) {
            rollback_quietly(conn.db);
            return; // the connection closes on the way out
        }
    }
}

bool SQLiteApiCache::close(double timeout)
{
    healthy_.store(false); // no new reader, write or writer from here on
    queue_.close();
    {
        std::unique_lock running(writer_end_lock_);
        const auto limit = std::chrono::duration<double>(timeout > 0 ? timeout : 0.0);
        if (!writer_end_.wait_for(running, limit, [this] { return !writer_running_; }))
            return false;
    }
    if (!started_.load())
        return true; // never prepared: no log of ours to empty
    try {
        auto& conns = thread_readers().conns;
        std::erase_if(conns, [this](const auto& entry) { return entry.first == this; });
        // Without the WAL pragma: a database that is gone is not made again.
        sqlite3* handle = nullptr;
        const int rc = sqlite3_open_v2(path_text::to_utf8(db_path).c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        Connection conn(handle);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(conn.db, 3000);
            sqlite3_exec(conn.db, kCheckpointTruncate, nullptr, nullptr, nullptr);
        }
    } catch (...) {
        // A checkpoint that fails leaves the log for the next start, which reads it back.
    }
    return true;
}

bool SQLiteApiCache::flush(double timeout)
{
    double deadline = clock::monotonic() + (timeout > 0 ? timeout : 0.0);
    if (queue_.unfinished() == 0)
        return true;
    // The writer writes what it gathers now instead of waiting for more.
    queue_.hurry(true);
    struct Calm
    {
        WorkQueue<WriteJob>& queue;
        ~Calm() { queue.hurry(false); }
    } calm{queue_};
    while (queue_.unfinished() > 0) {
        if (clock::monotonic() >= deadline)
            return false;
        clock::sleep(0.01);
    }
    return true;
}

std::int64_t SQLiteApiCache::purge_expired(std::optional<std::int64_t> days_arg)
{
    std::int64_t days = days_arg.value_or(max_age_days);
    const double now = clock::time_seconds();
    double cutoff = now - double(std::max<std::int64_t>(0, days)) * kDaySeconds;
    try {
        Connection conn = connect(db_path, false);
        std::int64_t removed = 0;
        try {
            exec(conn.db, "BEGIN");
            {
                Statement old(conn.db, kDeleteOld);
                old.bind_double(1, cutoff);
                old.bind_double(2, now + AHEAD_DELETE_SECONDS);
                old.step();
            }
            removed = std::max<std::int64_t>(0, sqlite3_changes64(conn.db));
            exec(conn.db, "COMMIT");
        } catch (...) {
            rollback_quietly(conn.db);
            throw;
        }
        sqlite3_exec(conn.db, kCheckpoint, nullptr, nullptr, nullptr); // a failed checkpoint is no failure
        return removed;
    } catch (...) {
        return 0;
    }
}

Json SQLiteApiCache::stats()
{
    Json zeros = Json::object({{"entries", 0}, {"bytes", 0}});
    try {
        auto* reader = _reader_conn();
        if (!reader)
            return zeros;
        std::int64_t entries = 0;
        {
            Statement count(reader->conn.db, kCountRows);
            if (count.step())
                entries = sqlite3_column_int64(count.get(), 0);
        }
        std::error_code ec;
        auto size = std::filesystem::file_size(db_path, ec);
        std::int64_t bytes = ec ? 0 : std::int64_t(size);
        return Json::object({{"entries", entries}, {"bytes", bytes}});
    } catch (...) {
        return zeros;
    }
}

SQLiteApiCache& get_api_cache(const std::filesystem::path& cache_dir, int max_age_days)
{
    std::string key;
    {
        std::error_code ec;
        auto absolute = std::filesystem::absolute(cache_dir, ec);
        if (!ec)
            absolute = std::filesystem::weakly_canonical(absolute, ec);
        if (ec)
            throw FileError("cannot resolve the cache folder " + cache_dir.string() + ": " + ec.message());
        key = absolute.string();
    }
    auto& reg = registry();
    std::lock_guard lock(reg.lock);
    for (auto& [registered, cache] : reg.caches)
        if (registered == key)
            return *cache;
    reg.caches.reserve(reg.caches.size() + 1);                 // the registration below cannot fail then
    auto* cache = new SQLiteApiCache(cache_dir, max_age_days); // a construction error registers nothing
    reg.caches.emplace_back(std::move(key), cache);
    return *cache;
}

namespace {

// The caches made so far; none is ever removed, so the pointers stay valid.
std::vector<SQLiteApiCache*> registered_caches()
{
    std::vector<SQLiteApiCache*> caches;
    auto& reg = registry();
    std::lock_guard lock(reg.lock);
    for (auto& entry : reg.caches)
        caches.push_back(entry.second);
    return caches;
}

} // namespace

bool flush_all_api_caches(double timeout)
{
    const std::vector<SQLiteApiCache*> caches = registered_caches();
    if (caches.empty())
        return true;
    double deadline = clock::monotonic() + (timeout > 0 ? timeout : 0.0);
    bool ok = true;
    for (auto* cache : caches) {
        double remaining = std::max(0.0, deadline - clock::monotonic());
        ok = cache->flush(remaining) && ok;
    }
    return ok;
}

bool close_all_api_caches(double timeout)
{
    const std::vector<SQLiteApiCache*> caches = registered_caches();
    double deadline = clock::monotonic() + (timeout > 0 ? timeout : 0.0);
    bool ok = true;
    for (auto* cache : caches)
        ok = cache->close(std::max(0.0, deadline - clock::monotonic())) && ok;
    return ok;
}

} // namespace kelvarn::core::api_cache
