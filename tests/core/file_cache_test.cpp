/*
 * Exercises a file cache on real temporary folders: writing JSON files, the queue and thread
 * behind the writes, the flush that waits for them, and the purge of expired files and database
 * rows. The queue and its writer belong to the whole process, so a test that holds the writer must
 * let it go again. Time comes from a replaceable clock, which lets tests spend a budget without
 * waiting and date rows in the past. Cases that stop the writer or end the process run in child
 * processes.
 */
#include "kelvarn/core/equipment_engine/file_cache.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/core/api_cache.h"
#include "support/host.h"

namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
namespace api_cache = kelvarn::core::api_cache;
using kelvarn::Json;

namespace {

// The fake clock's start, 2026-01-01T00:00:00Z; local time is UTC in this program (see main below).
constexpr double kNow = 1'767'225'600.0;

// A leaf gives a folder of that name inside the new one. The purge tests need it, as the purge
// goes by the folder's name, and the level above gives them room for sibling folders.
fs::path make_temp_dir(const std::string& leaf = {})
{
    fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-file-cache");
    if (!leaf.empty()) {
        dir /= leaf;
        fs::create_directory(dir);
    }
    return dir;
}

// Reads in binary, so the bytes are compared as stored. A missing file reads as empty text too, so
// tests for absence ask fs::exists or names_in.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The names in a folder, without the database and its WAL companions.
std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // rfind from position 0 tests for a prefix, so "api_cache.sqlite3-wal" and
        // "api_cache.sqlite3-shm" are left out with the database itself.
        if (name.rfind("api_cache.sqlite3", 0) != 0)
            names.insert(name);
    }
    return names;
}

// Creates the file if needed and sets its modification time. With follow false the date goes to a
// link itself and not to its target. A failed ASSERT ends only this helper, and the calling test
// runs on, marked as failed.
void touch(const fs::path& path, double mtime, bool follow = true)
{
    // symlink_status does not follow links, so an existing link counts as present and nothing is
    // written through it.
    if (!fs::exists(fs::symlink_status(path)))
        std::ofstream(path) << "{}";
    ASSERT_TRUE(kelvarn::testing::set_modified_time(path, mtime, follow)) << path;
}

std::shared_ptr<const ee::CacheWriteJob> job(const fs::path& path, Json wrapper)
{
    return std::make_shared<const ee::CacheWriteJob>(ee::CacheWriteJob{path, std::move(wrapper)});
}

// Keeps the file writer from taking jobs while in scope.
struct HeldFileWriter
{
    // The writer is started first, so that the hold applies to a running writer.
    HeldFileWriter()
    {
        ee::_ensure_cache_writer();
        ee::_CACHE_WRITE_QUEUE._hold(true);
    }
    // Runs on an early return from a failed ASSERT as well; otherwise the writer would stay held
    // for the tests that follow.
    ~HeldFileWriter() { ee::_CACHE_WRITE_QUEUE._hold(false); }
};

class FileCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override
    {
        std::error_code ec;
        // When the folder is the "api_cache" leaf, its parent is the one to remove, along with any
        // siblings a test made there. The error code keeps a failed removal from throwing out of
        // TearDown.
        fs::remove_all(dir.filename() == "api_cache" ? dir.parent_path() : dir, ec);
    }
    fs::path dir;
};

TEST_F(FileCacheTest, WritesCompactUtf8JsonInKeyOrderWithoutLeftovers)
{
    // The members are deliberately not in alphabetical order, and the input has spaces the file
    // must not have. The file must also keep 2.0 from becoming 2 and write the Korean text as
    // plain UTF-8, not as escapes.
    Json wrapper = Json::parse(R"({"saved_at": "2026-01-01T09:00:00", "url": "sha256:00", "scope": "ab",
                                   "schema_version": 2, "data": {"이름": "값", "b": [1, 2.0, null]}})");
    fs::path target = dir / "key.json";
    ASSERT_TRUE(ee::_write_cache_file(target, wrapper));
    EXPECT_EQ(read_file(target), R"({"saved_at":"2026-01-01T09:00:00","url":"sha256:00","scope":"ab",)"
                                 R"("schema_version":2,"data":{"이름":"값","b":[1,2.0,null]}})");
    // A second write replaces the file whole.
    ASSERT_TRUE(ee::_write_cache_file(target, Json::object({{"v", 2}})));
    EXPECT_EQ(read_file(target), R"({"v":2})");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"key.json"}));
}

// The per-URL files of a folder stay within the bound: each write deletes the oldest files while the
// sizes add up to more, a file dated ahead of the clock first; other files are never touched.
TEST_F(FileCacheTest, WrittenFilesStayWithinTheBoundOldestFirst)
{
    // The real clock, since files written by the code under test get their dates from the file
    // system.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string kilobyte(1000, 'x');
    // notes.txt has the oldest date of all and must stay, because it is not a .json file.
    const std::pair<const char*, double> planted[] = {
        {"old.json", now - 300}, {"older-but-ahead.json", now + 400 * 86400.0}, {"middle.json", now - 200},
        {"recent.json", now - 100}, {"notes.txt", now - 9000}};
    for (const auto& [name, mtime] : planted) {
        std::ofstream(dir / name, std::ios::binary) << kilobyte;
        ASSERT_TRUE(kelvarn::testing::set_modified_time(dir / name, mtime, true)) << name;
    }
    // 980 letters plus 11 characters of JSON around them make a file of 991 bytes.
    const Json wrapper = Json::object({{"data", std::string(980, 'd')}});
    const auto write = [&](const char* name) {
        ASSERT_TRUE(ee::_write_cache_file(dir / name, wrapper));
        // The path just written tells which folder to bound; 3500 is the most its .json files may
        // add up to.
        ee::_bound_cache_files(dir / name, 3500);
    };

    // Four planted files and the new one make 4991 bytes. The file dated ahead goes first, leaving
    // 3991, then old.json, leaving 2991, which fits.
    write("new.json");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"middle.json", "recent.json", "new.json", "notes.txt"}));
    // 2991 and 991 make 3982, so middle.json goes and 2982 remain.
    write("newer.json");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"recent.json", "new.json", "newer.json", "notes.txt"}));
    // The total stays at 2982. Counting the rewritten file twice would give 3973 and cost
    // recent.json its place.
    write("newer.json"); // written again: counted once
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"recent.json", "new.json", "newer.json", "notes.txt"}));
}

TEST_F(FileCacheTest, FailedWriteLeavesTargetAndNoTemporary)
{
    // A missing folder.
    EXPECT_FALSE(ee::_write_cache_file(dir / "missing" / "key.json", Json::object()));
    // The writer does not create the folder it is pointed at.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // A target that cannot be replaced (a folder holding a file).
    fs::create_directories(dir / "busy.json");
    // The file inside is what keeps the folder from being replaced, and reading it back shows that
    // nothing was lost.
    std::ofstream(dir / "busy.json" / "inside") << "keep";
    EXPECT_FALSE(ee::_write_cache_file(dir / "busy.json", Json::object({{"v", 1}})));
    EXPECT_EQ(read_file(dir / "busy.json" / "inside"), "keep");
    // A value without JSON text leaves the old target as it was.
    ASSERT_TRUE(ee::_write_cache_file(dir / "old.json", Json::object({{"v", 1}})));
    EXPECT_FALSE(ee::_write_cache_file(dir / "old.json", Json::object({{"data", Json::binary({1, 2})}})));
    EXPECT_EQ(read_file(dir / "old.json"), R"({"v":1})");
    // Checked after all three failures, so a temporary file left in the folder by any of them
    // would show here.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"busy.json", "old.json"}));
}

TEST_F(FileCacheTest, WriterWritesJobsInOrderSoTheLaterWins)
{
    ee::_ensure_cache_writer();
    fs::path target = dir / "same.json";
    {
        HeldFileWriter held; // both jobs wait, then go in queue order
        ASSERT_TRUE(ee::_CACHE_WRITE_QUEUE.put_nowait(job(target, Json::object({{"n", 1}}))));
        ASSERT_TRUE(ee::_CACHE_WRITE_QUEUE.put_nowait(job(target, Json::object({{"n", 2}}))));
    }
    // Stands after the block because a held writer takes no jobs and the flush would run out of
    // time. The 10 s are an upper limit; the flush returns as soon as the work is done.
    ASSERT_TRUE(ee::flush_api_cache_writes(10));
    EXPECT_EQ(read_file(target), R"({"n":2})");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"same.json"}));
}

TEST_F(FileCacheTest, QueueRefusesTheJobPast4096Waiting)
{
    {
        // With the writer running, the queue would drain while it is being filled and might not
        // reach its limit.
        HeldFileWriter held;
        // Null jobs are skipped by the writer but still counted until done.
        for (std::size_t i = 0; i < ee::CACHE_WRITE_QUEUE_CAPACITY; ++i)
            ASSERT_TRUE(ee::_CACHE_WRITE_QUEUE.put_nowait(nullptr)) << i;
        EXPECT_FALSE(ee::_CACHE_WRITE_QUEUE.put_nowait(job(dir / "late.json", Json::object())));
        // The refused job is not counted, so a later flush does not wait for it.
        EXPECT_EQ(ee::_CACHE_WRITE_QUEUE.unfinished(), ee::CACHE_WRITE_QUEUE_CAPACITY);
        EXPECT_FALSE(ee::flush_api_cache_writes(0));
    }
    EXPECT_TRUE(ee::flush_api_cache_writes(10));
    // A refused job is dropped, not kept for later: the queue has drained and the file is still
    // absent.
    EXPECT_FALSE(fs::exists(dir / "late.json"));
}

TEST_F(FileCacheTest, FlushAnswersAtOnceForZeroOrNegativeBudgets)
{
    // With nothing waiting, even a budget of nothing is enough for true.
    EXPECT_TRUE(ee::flush_api_cache_writes(0));
    EXPECT_TRUE(ee::flush_api_cache_writes(-2));
    HeldFileWriter held;
    ASSERT_TRUE(ee::_CACHE_WRITE_QUEUE.put_nowait(job(dir / "a.json", Json::object())));
    // Sleeping on the fake clock only moves its time on, so the half second below passes without a
    // real wait and slept_total() tells how long the flush meant to sleep.
    auto fake = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource scoped(fake);
    EXPECT_FALSE(ee::flush_api_cache_writes(0));
    EXPECT_FALSE(ee::flush_api_cache_writes(-2));
    // Zero and negative budgets must give their answer without a single sleep.
    EXPECT_EQ(fake->slept_total(), 0.0);
    EXPECT_FALSE(ee::flush_api_cache_writes(0.5));
    EXPECT_NEAR(fake->slept_total(), 0.5, 0.011);
}

TEST_F(FileCacheTest, FlushGivesTheSqliteResultWhenNoFileJobIsLeft)
{
    auto& cache = api_cache::get_api_cache(dir / "sqlite");
    // Held, so the row queued next stays unfinished while the file queue has nothing to do.
    cache._hold_writer(true);
    ASSERT_TRUE(cache.put_async("k", "u", Json(1)));
    {
        auto fake = std::make_shared<kelvarn::clock::FakeSource>();
        kelvarn::clock::ScopedSource scoped(fake);
        EXPECT_FALSE(ee::flush_api_cache_writes(0.3)); // SQLite ran out of time; no file job
        EXPECT_NEAR(fake->slept_total(), 0.3, 0.011);
    }

    // The SQLite writer finishes just as the whole budget is spent: the deadline is not tested again.
    class DrainAtDeadline : public kelvarn::clock::Source
    {
    public:
        // A clock that moves only when slept on. It starts at 1000.0, so the flush of 1.0 s below
        // has its deadline at 1001.0.
        explicit DrainAtDeadline(api_cache::SQLiteApiCache& c) : cache_(c) {}
        kelvarn::clock::UtcTime now_utc() override { return std::chrono::system_clock::now(); }
        double monotonic() override { return mono_; }
        void sleep(double seconds) override
        {
            mono_ += seconds;
            // The sleep that reaches the deadline lets the SQLite writer go and waits until its
            // jobs are done. The flush thus wakes with no time and no work left, and must answer
            // true.
            if (mono_ >= 1001.0 && !released_) {
                released_ = true;
                cache_._hold_writer(false);
                // Waits in real time because the SQLite writer is a real thread. It gives up after
                // 10000 rounds of at least 1 ms, so a stuck writer fails the test instead of
                // hanging it.
                for (int i = 0; i < 10000 && cache_._unfinished_jobs() > 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }

    private:
        api_cache::SQLiteApiCache& cache_;
        double mono_ = 1000.0;
        bool released_ = false;
    };
    auto draining = std::make_shared<DrainAtDeadline>(cache);
    kelvarn::clock::ScopedSource scoped(draining);
    EXPECT_TRUE(ee::flush_api_cache_writes(1.0));
    // Shows that the whole budget was spent, so the true above did not come from finishing early.
    EXPECT_GE(draining->monotonic(), 1001.0);
}

// Works in a folder named "api_cache", which the purge accepts by name. Tests date their files
// relative to kNow and install the fake clock, so the results do not depend on the day they run.
class PurgeTest : public FileCacheTest
{
protected:
    void SetUp() override { dir = make_temp_dir("api_cache"); }
    std::shared_ptr<kelvarn::clock::FakeSource> fake = std::make_shared<kelvarn::clock::FakeSource>();
};

TEST_F(PurgeTest, MissingFolderGivesZeroAndCreatesNothing)
{
    // The name is right but the folder is absent, so this counts as nothing to do and not as a
    // refusal.
    auto result = ee::purge_expired_api_cache(dir / "api_cache");
    EXPECT_EQ(result.removed, 0);
    EXPECT_FALSE(result.not_api_cache_folder);
    EXPECT_FALSE(fs::exists(dir / "api_cache"));
}

TEST_F(PurgeTest, KeepsEverythingButOldPlainJsonFiles)
{
    constexpr int kDays = 29;
    // The comparison is strict: a file one second before the cutoff goes, one dated exactly at it
    // stays.
    const double cutoff = kNow - kDays * 86400.0;
    touch(dir / "old.json", cutoff - 1);
    touch(dir / "at-cutoff.json", cutoff);
    touch(dir / "fresh.json", kNow - 60);
    // Old enough to go, but the suffix is matched by case, so it is kept.
    touch(dir / "UPPER.JSON", cutoff - 1);
    touch(dir / "leftover.json.1.2.3.tmp", cutoff - 1);
    touch(dir / "notes.txt", cutoff - 1);
    fs::create_directory(dir / "folder.json");
    touch(dir / "folder.json", cutoff - 1);
    std::set<std::string> kept = {"at-cutoff.json",          "fresh.json", "UPPER.JSON",
                                  "leftover.json.1.2.3.tmp", "notes.txt",  "folder.json"};
    if (kelvarn::testing::kSymlinks) {
        // The link's own date is old and its name ends in .json, yet it stays because it is not a
        // plain file. Its target is purged, and the dangling link is still listed by names_in.
        fs::create_symlink(dir / "old.json", dir / "link.json");
        touch(dir / "link.json", cutoff - 1, false);
        kept.insert("link.json");
    }
    kelvarn::clock::ScopedSource scoped(fake);
    auto result = ee::purge_expired_api_cache(dir, kDays);
    EXPECT_EQ(result.removed, 1);
    EXPECT_FALSE(result.not_api_cache_folder);
    EXPECT_EQ(names_in(dir), kept);
}

TEST_F(PurgeTest, CountsExpiredRowsAndFilesTogether)
{
    auto& cache = api_cache::get_api_cache(dir); // 29 days: the rows below survive its preparation
    {
        // A row takes its date from the clock at the time of the put, so this clock makes the
        // three rows five days old.
        kelvarn::clock::ScopedSource five_days_ago(std::make_shared<kelvarn::clock::FakeSource>(
            kelvarn::clock::UtcTime{std::chrono::seconds{std::int64_t(kNow) - 5 * 86400}}));
        for (const char* key : {"r1", "r2", "r3"})
            ASSERT_TRUE(cache.put_sync(key, "u", Json(key)));
    }
    touch(dir / "a.json", kNow - 2 * 86400.0);
    touch(dir / "b.json", kNow - 3 * 86400.0);
    touch(dir / "c.json", kNow - 60);
    kelvarn::clock::ScopedSource scoped(fake);
    ASSERT_TRUE(cache.put_sync("today", "u", Json(1)));
    // With a cutoff one day back, three rows of five days and the files of two and three days go,
    // which makes 5. c.json and the row "today" stay.
    EXPECT_EQ(ee::purge_expired_api_cache(dir, 1).removed, 5);
    EXPECT_EQ(cache.stats()["entries"], 1);
}

TEST_F(PurgeTest, ZeroDaysDeletesEveryJsonFileOlderThanNow)
{
    touch(dir / "a.json", kNow - 0.5);
    touch(dir / "b.json", kNow - 86400.0 * 400);
    touch(dir / "future.json", kNow + 5);
    touch(dir / "far-ahead.json", kNow + 400 * 86400.0); // saved before the clock was put right
    kelvarn::clock::ScopedSource scoped(fake);
    // The cutoff is now itself, so a.json goes though it is half a second old. Of the two files
    // dated ahead, the one by 5 s stays and the one by 400 days goes, which brings the count to 3.
    EXPECT_EQ(ee::purge_expired_api_cache(dir, 0).removed, 3);
    EXPECT_TRUE(fs::exists(dir / "future.json"));
    EXPECT_FALSE(fs::exists(dir / "far-ahead.json"));
}

TEST_F(PurgeTest, RowsDroppedByTheFirstOpeningAreNotCounted)
{
    {
        // Built with plain SQLite, so that the old rows are there before the cache opens this
        // folder for the first time.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(kelvarn::path_text::to_utf8(dir / "api_cache.sqlite3").c_str(), &db), SQLITE_OK);
        std::string old = kelvarn::json::float_repr(kNow - 40 * 86400.0);
        std::string sql = "CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, url TEXT NOT NULL, "
                          "saved_at REAL NOT NULL, payload TEXT NOT NULL);"
                          "INSERT INTO api_cache VALUES('x', 'u', " +
                          old + ", '1'), ('y', 'u', " + old + ", '1');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    touch(dir / "old.json", kNow - 40 * 86400.0);
    kelvarn::clock::ScopedSource scoped(fake);
    // Only old.json is counted. The two rows of 40 days are already dropped when the purge first
    // opens the database, and the next line confirms that they are gone.
    EXPECT_EQ(ee::purge_expired_api_cache(dir, 29).removed, 1);
    EXPECT_EQ(api_cache::get_api_cache(dir).stats()["entries"], 0);
}

TEST_F(PurgeTest, OnlyApiCacheFoldersArePurged)
{
    fs::path other = dir.parent_path() / "documents";
    fs::create_directory(other);
    touch(other / "precious.json", 1000.0);
    // Zero days would delete the file if the folder were accepted, so its survival shows that the
    // refusal comes first.
    auto refused = ee::purge_expired_api_cache(other, 0);
    EXPECT_TRUE(refused.not_api_cache_folder);
    EXPECT_EQ(refused.removed, 0);
    EXPECT_EQ(names_in(other), (std::set<std::string>{"precious.json"})); // no database made either

    // A folder of another name that holds the cache database is one; so is a link to "api_cache".
    fs::path custom = dir.parent_path() / "my-cache";
    // Opening a cache here makes the folder and puts the database into it, which is what qualifies
    // a folder of another name.
    api_cache::get_api_cache(custom);
    touch(custom / "old.json", 1000.0);
    EXPECT_EQ(ee::purge_expired_api_cache(custom, 0).removed, 1);
    if (!kelvarn::testing::kSymlinks)
        return;
    // The link's own name is "alias"; it is accepted for the folder it leads to, and the file
    // there is deleted.
    fs::create_symlink(dir, dir.parent_path() / "alias");
    touch(dir / "old.json", 1000.0);
    auto via_link = ee::purge_expired_api_cache(dir.parent_path() / "alias", 0);
    EXPECT_FALSE(via_link.not_api_cache_folder);
    EXPECT_EQ(via_link.removed, 1);
}

// A folder for a death-test child that the parent can find and remove afterwards.
fs::path child_folder(long parent)
{
    // The child passes its parent's process id and the parent its own, so both arrive at the same
    // path without passing it along.
    return fs::temp_directory_path() / ("kelvarn-file-cache-child-" + std::to_string(parent));
}

// A folder one may enter but not list is a POSIX mode (0300); Windows would need a deny entry in the
// folder's access list, which wine does not enforce.
#ifndef _WIN32
TEST(PurgeUnlistable, FolderThatCannotBeListedGivesZero)
{
    // This style runs the test program afresh for the child instead of going on from a fork. The
    // child exits with 2 if it cannot drop root, 3 if the row cannot be stored and 1 on a wrong
    // result. The expected result has the expired row gone and the file still there, with a count
    // of zero because the folder could not be listed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child that drops root (root lists every folder).
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::exit(2);
            fs::path dir = child_folder(kelvarn::testing::parent_process_id()) / "api_cache";
            fs::create_directories(dir);
            auto& cache = api_cache::get_api_cache(dir);
            {
                kelvarn::clock::ScopedSource long_ago(
                    std::make_shared<kelvarn::clock::FakeSource>(kelvarn::clock::UtcTime{std::chrono::seconds{1000}}));
                if (!cache.put_sync("old", "u", Json(1)))
                    std::exit(3);
            }
            touch(dir / "old.json", 1000.0);
            ::chmod(dir.c_str(), 0300); // enter and write, but not list
            auto result = ee::purge_expired_api_cache(dir, 1);
            ::chmod(dir.c_str(), 0700);
            bool ok = result.removed == 0 && fs::exists(dir / "old.json") && cache.stats()["entries"] == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::error_code ec;
    fs::remove_all(child_folder(kelvarn::testing::process_id()), ec);
}
#endif

TEST(FileCacheWriter, StopEndsTheWriterAndExitWithQueuedJobsIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a child because a stopped writer does not start again, and other tests in this
    // process need it. The first flush succeeds, so the stop job itself counts as done; the null
    // job after it stays unfinished and the second flush fails.
    EXPECT_EXIT(
        {
            ee::_ensure_cache_writer();
            bool ok = ee::_CACHE_WRITE_QUEUE.put_nowait(ee::_CACHE_WRITER_STOP) && ee::flush_api_cache_writes(10);
            // The writer is gone for good: a later job stays unfinished.
            ee::_ensure_cache_writer();
            ok = ok && ee::_CACHE_WRITE_QUEUE.put_nowait(nullptr) && !ee::flush_api_cache_writes(0.05);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // 3000 jobs fit under the queue's limit of 4096 and spread over 50 file names. The child exits
    // without a flush, and code 3 coming back shows that it neither crashed nor lost its exit code
    // with jobs still queued.
    EXPECT_EXIT(
        {
            fs::path folder = child_folder(kelvarn::testing::parent_process_id());
            fs::create_directories(folder);
            ee::_ensure_cache_writer();
            Json wrapper = Json::object({{"data", std::string(4096, 'd')}});
            for (int i = 0; i < 3000; ++i)
                ee::_CACHE_WRITE_QUEUE.put_nowait(job(folder / (std::to_string(i % 50) + ".json"), wrapper));
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    std::error_code ec;
    fs::remove_all(child_folder(kelvarn::testing::process_id()), ec);
}

} // namespace

// The program brings its own main because the time zone has to be set before any test runs.
int main(int argc, char** argv)
{
    // Local time is UTC here, so the purge's local cutoff is exactly now less whole days.
    kelvarn::testing::set_time_zone("UTC0");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
