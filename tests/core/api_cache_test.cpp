/*
 * Exercises the SQLite-backed API cache against real databases in temporary folders, planting and
 * inspecting rows over a second connection so that what is stored is checked apart from what the
 * cache answers. A row goes from put_async through a queue to a writer thread that commits in
 * batches; flush waits for that queue, and HeldWriter stops the writer where rows must stay
 * queued. An existing database is cleaned or mended when get_api_cache first makes the object for
 * its folder, so planted files and a fake clock meant for that step must be in place before the
 * call. The registry keeps its objects for the life of the process, which is why the fixture gives
 * its tests a new folder each.
 */
#include "kelvarn/core/api_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/path_text.h"
#include "support/host.h"

namespace fs = std::filesystem;
using kelvarn::Json;
namespace api_cache = kelvarn::core::api_cache;
using api_cache::CACHE_MISS;

namespace {

// 2026-01-01T00:00:00Z, the fake clock's start; the 29-day cutoff then lies at kNow - 29 days.
constexpr double kNow = 1'767'225'600.0;
// 29 * 86400 is 2,505,600 s, so the cutoff is 1,764,720,000. Both values are whole numbers that a
// double holds exactly, so a row planted at the cutoff tests equality and not rounding.
constexpr double kCutoff29 = kNow - 29 * 86400.0;

fs::path make_temp_dir()
{
    return kelvarn::testing::make_temp_dir("kelvarn-api-cache");
}

// Direct access to a cache database, to plant and inspect rows.
class RawDb
{
public:
    // Makes the file if there is none, which lets a test build a database before the cache first
    // sees the folder.
    explicit RawDb(const fs::path& path)
    {
        if (sqlite3_open(kelvarn::path_text::to_utf8(path).c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("open failed");
        // The cache's writer may hold the write lock when a test plants a row. SQLite then retries
        // for up to 5 s instead of answering SQLITE_BUSY at once.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    void exec(const std::string& sql)
    {
        // SQLite allocates the error text and the caller must release it with sqlite3_free, so it
        // is copied into a string before the throw.
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql);
        }
    }
    // Every row as text cells, "NULL" for null.
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::vector<std::vector<std::string>> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // sqlite3_column_text turns numbers into text and gives a null pointer for NULL.
                // The pointer holds only until the next step, hence the copy into the row.
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.push_back(text ? text : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return out;
    }
    // Gives the first cell of the first row. No row at all gives "", the same answer as an empty
    // text cell.
    std::string scalar(const std::string& sql)
    {
        auto r = rows(sql);
        return r.empty() ? "" : r[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};

// Makes an SQL string literal by doubling the single quotes inside it: it's becomes 'it''s'.
std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Key and url are quoted here, but saved_at_sql and payload_sql go in as raw SQL, so a case can
// plant a number, a text or broken JSON; the caller quotes them where needed. VALUES names no
// columns and so relies on the order cache_key, url, saved_at, payload. A key planted twice keeps
// the later row.
void plant_row(RawDb& db, const std::string& key, const std::string& url, const std::string& saved_at_sql,
               const std::string& payload_sql)
{
    db.exec("INSERT OR REPLACE INTO api_cache VALUES(" + quote(key) + ", " + quote(url) + ", " + saved_at_sql + ", " +
            payload_sql + ")");
}

// A folder for a death-test child that the parent can find and remove afterwards.
fs::path child_folder(long parent)
{
    // The name is built from the parent's process id, which both sides know: the child asks for
    // its parent's id, the parent passes its own.
    return fs::temp_directory_path() / ("kelvarn-api-cache-child-" + std::to_string(parent));
}

// Runs `check` over a new folder `name` as a user whom file modes bind: here, or, when the tests run as
// root (whom no mode stops), in a child that takes another user's rights while it checks. `check`
// answers its first fault, or "".
void check_bound_by_modes(const fs::path& dir, const std::string& name,
                          const std::function<std::string(const fs::path& folder)>& check)
{
#ifndef _WIN32
    if (::geteuid() == 0) {
        // In this style the child starts the test program afresh and runs the test up to the death
        // statement, instead of going on from a fork of a process that already has writer threads.
        // It therefore has its own fixture folder, which it must remove itself.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The group is given up before the user, since without root's user id the group could no
        // longer be changed; on the way back the user comes first for the same reason. The folder
        // is made after the switch so that it belongs to the user under test. Exit code 0 means no
        // fault, 1 a fault (printed to stderr) and 2 that the rights could not be switched. _Exit
        // ends the child without running static destructors or the fixture's TearDown.
        EXPECT_EXIT(
            {
                if (::setegid(65534) != 0 || ::seteuid(65534) != 0)
                    std::_Exit(2);
                const fs::path folder = child_folder(kelvarn::testing::parent_process_id()) / name;
                std::error_code ec;
                fs::create_directories(folder, ec);
                const std::string fault = ec ? "cannot make " + folder.string() : check(folder);
                std::fputs(fault.c_str(), stderr);
                // Root again, to take away the child's own fixture folder.
                if (::seteuid(0) == 0 && ::setegid(0) == 0)
                    fs::remove_all(dir, ec);
                std::_Exit(fault.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << name;
        // The child named its folder after this process, so the id of this process finds it again.
        // Errors are ignored, as a leftover folder is no fault of the cache.
        std::error_code ec;
        fs::remove_all(child_folder(kelvarn::testing::process_id()), ec);
        return;
    }
#else
    // Wine run by root maps the read-only attribute to file modes that bind nobody: such a case
    // cannot be made there.
    const fs::path probe = dir / "read-only probe";
    // The stream is a temporary that closes at the end of the statement, so the mode change below
    // meets a closed file.
    std::ofstream(probe) << "x";
    fs::permissions(probe, fs::perms::owner_read);
    // Opening for append asks for write access without cutting the file. If that succeeds on a
    // read-only file, the mode binds nobody here and the case would prove nothing.
    const bool binding = !std::ofstream(probe, std::ios::app).is_open();
    // Write access comes back first, since Windows can refuse to delete a read-only file.
    fs::permissions(probe, fs::perms::owner_all);
    fs::remove(probe);
    if (!binding) {
        std::printf("%s: not checked, a read-only file can be written here\n", name.c_str());
        return;
    }
#endif
    // Reached when the modes bind this very user, so the check runs in this process and its fault
    // text shows up as the difference from "".
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    EXPECT_EQ(check(folder), "") << name;
}

// The lines Qt logs on this thread while in scope.
class LoggedLines
{
public:
    // qInstallMessageHandler answers the handler it replaces, which the destructor puts back. The
    // list is one static shared by all instances, so it is emptied here lest lines of an earlier
    // scope be counted.
    LoggedLines() : previous_(qInstallMessageHandler(&record)) { lines().clear(); }
    ~LoggedLines() { qInstallMessageHandler(previous_); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;
    // Static because the Qt handler is a plain function pointer without an object to write to.
    // Callers may read the list through an instance or the class; it is the same one.
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> kept;
        return kept;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        lines().push_back(text.toStdString());
    }
    QtMessageHandler previous_;
};

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    // directory_iterator gives entries in no set order and does not descend into subfolders. The
    // sort below makes two listings comparable with ==.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(kelvarn::path_text::to_utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps line ends as they are on Windows. A file that cannot be opened gives "", which
// still differs from the non-empty contents the tests compare it with.
std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps a cache's writer from taking batches while in scope.
struct HeldWriter
{
    api_cache::SQLiteApiCache& cache;
    explicit HeldWriter(api_cache::SQLiteApiCache& c) : cache(c) { cache._hold_writer(true); }
    // Releasing in the destructor matters when an ASSERT leaves the test early: the writer would
    // otherwise stay held with rows in its queue. Some tests release it by hand before this, and
    // the second release then changes nothing.
    ~HeldWriter() { cache._hold_writer(false); }
};

// Gives a test its own folder, and with it a cache no other test has used. TearDown does not close
// that cache, so the removal takes an error_code: a file still open can refuse to go on Windows,
// and that must not fail the test.
class ApiCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The first call in a test makes and prepares the cache; later calls give the same object
    // back. Calling it too early would prepare an empty database before the test has planted its
    // own.
    api_cache::SQLiteApiCache& cache() { return api_cache::get_api_cache(dir); }
    fs::path dir;
};

TEST(ApiCacheMarker, DiffersFromEveryDecodedValue)
{
    ASSERT_NE(CACHE_MISS, nullptr);
    // The marker is a discarded JSON value, which no valid text parses to. A stored null thus
    // stays distinct from a miss, which a null pointer or a JSON null as marker could not ensure.
    EXPECT_TRUE(CACHE_MISS->is_discarded());
    for (const char* text : {"null", "false", "0", "\"\"", "[]", "{}"})
        EXPECT_FALSE(kelvarn::json::loads_strict(text).is_discarded()) << text;
}

TEST_F(ApiCacheTest, CreatesTheExactSchemaInWalMode)
{
    auto& c = cache();
    EXPECT_EQ(c.db_path, dir / "api_cache.sqlite3");
    ASSERT_TRUE(c.healthy());
    RawDb db(c.db_path);
    using Row = std::vector<std::string>;
    // cid, name, type, notnull, default, pk
    std::vector<Row> expected = {{"0", "cache_key", "TEXT", "0", "NULL", "1"},
                                 {"1", "url", "TEXT", "1", "NULL", "0"},
                                 {"2", "saved_at", "REAL", "1", "NULL", "0"},
                                 {"3", "payload", "TEXT", "1", "NULL", "0"}};
    EXPECT_EQ(db.rows("PRAGMA table_info(api_cache)"), expected);
    // SQLite makes an index of its own for the text primary key, whose sql column is NULL; the
    // WHERE clause leaves it out. Descending type puts "table" before "index".
    EXPECT_EQ(
        db.rows("SELECT type, name, tbl_name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type DESC"),
        (std::vector<Row>{{"table", "api_cache", "api_cache"}, {"index", "idx_api_cache_saved_at", "api_cache"}}));
    EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'idx_api_cache_saved_at'"),
              "CREATE INDEX idx_api_cache_saved_at ON api_cache(saved_at)");
    // WAL mode is recorded in the database file, so this separate connection sees what the cache
    // chose.
    EXPECT_EQ(db.scalar("PRAGMA journal_mode"), "wal");
}

// A new database takes large pages; one made with SQLite's default pages keeps them and its rows.
TEST_F(ApiCacheTest, NewDatabaseHasLargePagesAndAnOlderOneKeepsItsOwn)
{
    ASSERT_TRUE(cache().healthy());
    EXPECT_EQ(RawDb(cache().db_path).scalar("PRAGMA page_size"), "16384");

    // The fixture's folder already has a registered cache, so the older database needs a folder of
    // its own, closed and removed by hand at the end.
    const fs::path older = make_temp_dir();
    {
        RawDb db(older / "api_cache.sqlite3");
        // The page size takes effect only while the database has no content, so it is set before
        // the table is made.
        db.exec("PRAGMA page_size=4096");
        db.exec("CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, url TEXT NOT NULL, saved_at REAL NOT NULL, "
                "payload TEXT NOT NULL)");
        // No fake clock is installed here. The row is dated 60 s before the real time, so neither
        // preparation nor the read finds it expired.
        plant_row(db, "kept", "u", kelvarn::json::float_repr(kelvarn::clock::time_seconds() - 60),
                  quote(R"({"a":[1,"둘"]})"));
    }
    auto& c = api_cache::get_api_cache(older);
    ASSERT_TRUE(c.healthy());
    const auto value = c.get("kept", "u");
    ASSERT_NE(value, CACHE_MISS);
    EXPECT_EQ(kelvarn::json::dumps_compact(*value), R"({"a":[1,"둘"]})");
    // 50,000 characters fill more than twelve pages of 4096 bytes, so the write has to add pages
    // to the older file, and these must keep its page size.
    ASSERT_TRUE(c.put_async("new", "u", Json{{"b", std::string(50'000, 'x')}}));
    ASSERT_TRUE(c.flush(10));
    EXPECT_NE(c.get("new", "u"), CACHE_MISS);
    EXPECT_EQ(RawDb(c.db_path).scalar("PRAGMA page_size"), "4096");
    // Closing ends the cache's hold on the files, so the folder can be removed on Windows too.
    ASSERT_TRUE(c.close(10));
    std::error_code ec;
    fs::remove_all(older, ec);
}

TEST_F(ApiCacheTest, StoresCompactOrderedPayloadAndReadsItBack)
{
    auto& c = cache();
    Json data = Json::parse(R"({"zeta": 1, "알파": [true, null, 2.5], "a": {"y": "", "x": 30.0}})");
    ASSERT_TRUE(c.put_async("k1", "sha256:abc", data));
    ASSERT_TRUE(c.flush(10));

    RawDb db(c.db_path);
    auto rows = db.rows("SELECT cache_key, url, payload FROM api_cache");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"k1", "sha256:abc",
                                                 R"({"zeta":1,"알파":[true,null,2.5],"a":{"y":"","x":30.0}})"}));
    auto value = c.get("k1", "sha256:abc");
    ASSERT_NE(value, CACHE_MISS);
    EXPECT_EQ(kelvarn::json::dumps_compact(*value), rows[0][2]);
    EXPECT_EQ(c.get("k2", "sha256:abc"), CACHE_MISS);
}

// The last argument of put_async is a size hint for the encoded text. It may be absent, exact or
// wrong in either direction, and the stored bytes must not depend on it.
TEST_F(ApiCacheTest, PayloadIsTheSameWhateverSizeTheAnswerWasSaidToHave)
{
    auto& c = cache();
    Json data = Json::object();
    for (int i = 0; i < 300; ++i)
        data["항목" + std::to_string(i)] = Json{{"이름", std::string(std::size_t(i % 40), 'x')}, {"값", i * 1.5}};
    const std::string want = kelvarn::json::dumps_compact(data);
    const std::vector<std::pair<const char*, std::size_t>> hints = {
        {"none", 0}, {"exact", want.size()}, {"far too small", 10}, {"somewhat large", want.size() * 5 / 4},
        {"far too large", want.size() * 40}};
    for (const auto& [what, hint] : hints) {
        SCOPED_TRACE(what);
        // A key per hint keeps the row of an earlier pass from answering for a later one.
        const std::string key = std::string("k-") + what;
        ASSERT_TRUE(c.put_async(key, "u", data, hint));
        ASSERT_TRUE(c.flush(10));
        RawDb db(c.db_path);
        EXPECT_EQ(db.scalar("SELECT payload FROM api_cache WHERE cache_key = '" + key + "'"), want);
    }
}

// Rows planted with a known saved_at and payload, read at the fake clock's now with the 29-day limit.
struct PlantedCase
{
    const char* name;
    // This and payload_sql are SQL expressions put into the INSERT as they stand, so texts carry
    // their own quotes.
    std::string saved_at_sql;
    std::string payload_sql;
    // The row itself is planted under "u"; only the url asked for varies.
    std::string asked_url;
    const char* expected; // compact JSON of the answer, or nullptr for CACHE_MISS
};

TEST_F(ApiCacheTest, ReadsPlantedRowsByUrlAgeAndPayload)
{
    auto& c = cache();
    const std::string cutoff = kelvarn::json::float_repr(kCutoff29);
    const std::string older = kelvarn::json::float_repr(kCutoff29 - 0.5);
    // Both ends of the age window are inclusive: a row at the cutoff 1,764,720,000 or at kNow
    // itself answers, while one half a second older or one second ahead of the clock misses. The
    // REAL column turns the numeric text '1767225000.5' into a number as it is stored, but keeps
    // 'yesterday' as text, so the first reads back and the second does not.
    std::vector<PlantedCase> cases = {
        {"fresh", "1767225000.25", "'{\"b\":1,\"a\":2}'", "u", R"({"b":1,"a":2})"},
        {"at the cutoff", cutoff, "'[1]'", "u", "[1]"},
        {"older than the cutoff", older, "'[1]'", "u", nullptr},
        {"another url", "1767225000.0", "'[1]'", "other", nullptr},
        {"url differs in case", "1767225000.0", "'[1]'", "U", nullptr},
        {"JSON null", "1767225000.0", "'null'", "u", "null"},
        {"payload not JSON", "1767225000.0", "'{oops'", "u", nullptr},
        {"saved_at not a number", "'yesterday'", "'[1]'", "u", nullptr},
        {"saved_at a numeric text", "'1767225000.5'", "'[2]'", "u", "[2]"},
        {"saved_at an integer", "1767225000", "'3'", "u", "3"},
        {"saved now", kelvarn::json::float_repr(kNow), "'4'", "u", "4"},
        {"saved a second ahead of the clock", kelvarn::json::float_repr(kNow + 1), "'[1]'", "u", nullptr},
        {"saved 400 days ahead of the clock", kelvarn::json::float_repr(kNow + 400 * 86400.0), "'[1]'", "u", nullptr},
    };
    {
        // Planted after the cache was made, so preparation cannot delete the expired and future
        // rows before get sees them. The block closes this connection before the reads.
        RawDb db(c.db_path);
        for (const auto& tc : cases)
            plant_row(db, tc.name, "u", tc.saved_at_sql, tc.payload_sql);
    }
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    for (const auto& tc : cases) {
        auto value = c.get(tc.name, tc.asked_url);
        if (!tc.expected) {
            EXPECT_EQ(value, CACHE_MISS) << tc.name;
        } else {
            ASSERT_NE(value, CACHE_MISS) << tc.name;
            // A stored null must come as a pointer to a JSON null, not as a null pointer. The
            // ASSERTs also guard the dereference below.
            ASSERT_NE(value, nullptr) << tc.name;
            EXPECT_EQ(kelvarn::json::dumps_compact(*value), tc.expected) << tc.name;
        }
    }
    // A missed row stays in the table.
    RawDb db(c.db_path);
    // Preparation and purge delete; get does not, even for rows that are too old or unreadable.
    // The equal count also shows that the case names, used as keys, are distinct.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM api_cache"), std::to_string(cases.size()));
}

TEST_F(ApiCacheTest, SecondWriteOfAKeyReplacesTheRow)
{
    auto& c = cache();
    ASSERT_TRUE(c.put_sync("k", "first-url", Json::array({1})));
    ASSERT_TRUE(c.put_async("k", "second-url", Json::array({2})));
    ASSERT_TRUE(c.flush(10));
    RawDb db(c.db_path);
    EXPECT_EQ(db.rows("SELECT cache_key, url, payload FROM api_cache"),
              (std::vector<std::vector<std::string>>{{"k", "second-url", "[2]"}}));
    // A key has one row whatever the url, so the second write takes the first url's answer away.
    EXPECT_EQ(c.get("k", "first-url"), CACHE_MISS);
}

TEST_F(ApiCacheTest, RegistryGivesOneObjectPerFolderWithTheFirstAgeLimit)
{
    // The limit of 5 differs from the 29 passed later, so a second call that overwrote it would
    // show in the checks below.
    auto& first = api_cache::get_api_cache(dir / "cache", 5);
    EXPECT_EQ(first.max_age_days, 5);
    if (kelvarn::testing::kSymlinks)
        fs::create_symlink(dir / "cache", dir / "link");
    const fs::path old_cwd = fs::current_path();
    // The working directory belongs to the whole process. It is changed just for the relative path
    // and put back at once, so that the test's folder is not in use when it is removed.
    fs::current_path(dir);
    auto& relative = api_cache::get_api_cache("sub/../cache", 29);
    fs::current_path(old_cwd);
    EXPECT_EQ(&relative, &first);
    if (kelvarn::testing::kSymlinks) {
        EXPECT_EQ(&api_cache::get_api_cache(dir / "link"), &first);
    }
    // Joining with "" adds a trailing separator, another spelling of the same folder.
    EXPECT_EQ(&api_cache::get_api_cache(dir / "cache" / ""), &first);
    EXPECT_EQ(first.max_age_days, 5);
    EXPECT_NE(&api_cache::get_api_cache(dir / "other"), &first);
}

TEST_F(ApiCacheTest, FolderThatCannotBeCreatedRegistersNothing)
{
    // A plain file stands where the parent folder should be, so the cache's folder cannot be made
    // below it.
    std::ofstream(dir / "plain-file") << "x";
    EXPECT_THROW(api_cache::get_api_cache(dir / "plain-file" / "cache"), kelvarn::FileError);
    // The next call tries again, and succeeds once the way is clear.
    fs::remove(dir / "plain-file");
    EXPECT_TRUE(api_cache::get_api_cache(dir / "plain-file" / "cache").healthy());
}

// The first fault of a cache over a database that could not be opened or mended: it must be switched
// off for good, log nothing and leave the folder as it was.
std::string switched_off_fault(const fs::path& folder)
{
    // The listing is taken before get_api_cache, which might move the database or add files beside
    // it. The logger must also be in place by then, since mending logs when the cache is made.
    const auto before = names_in(folder);
    LoggedLines logged;
    auto& c = api_cache::get_api_cache(folder);
    if (c.healthy())
        return "healthy";
    if (c.get("k", "u") != CACHE_MISS)
        return "get answered";
    if (c.put_async("k", "u", Json::array({1})) || c.put_sync("k", "u", Json::array({1})))
        return "a put was taken";
    if (c.stats() != Json::parse(R"({"entries":0,"bytes":0})"))
        return "stats " + c.stats().dump();
    // A switched-off cache has nothing queued, so even a flush with no time to wait succeeds, and
    // a purge reports no row deleted.
    if (!c.flush(0) || c.purge_expired() != 0)
        return "flush or purge";
    // The registry keeps the switched-off object, so a second request does not try the database
    // again.
    if (&api_cache::get_api_cache(folder) != &c)
        return "another cache object";
    if (!logged.lines().empty())
        return "logged " + logged.lines()[0];
    if (names_in(folder) != before)
        return "the folder changed";
    return "";
}

// What stays switched off: a database whose folder refuses the move (or a new file), or that another
// program holds open.
TEST_F(ApiCacheTest, UnusableDatabaseSwitchesTheCacheOffForGood)
{
#ifdef _WIN32
    // A read-only folder still takes new files on Windows; a file held without sharing refuses both.
    const fs::path folder = dir / "held";
    fs::create_directories(folder);
    // The stream closes at the end of this statement, before ExclusiveOpen asks for the file
    // without sharing.
    std::ofstream(folder / "api_cache.sqlite3") << std::string(8192, 'x');
    const kelvarn::testing::ExclusiveOpen held(folder / "api_cache.sqlite3");
    ASSERT_TRUE(held.held());
    EXPECT_EQ(switched_off_fault(folder), "");
#else
    struct Damage
    {
        const char* name;
        void (*make)(const fs::path& db_path);
    };
    const std::vector<Damage> damages = {
        {"garbage in a read-only folder", [](const fs::path& p) { std::ofstream(p) << std::string(8192, 'x'); }},
        {"read-only folder without a database", [](const fs::path&) {}},
    };
    for (const auto& damage : damages) {
        // The check runs before this call returns, so holding the loop's damage by reference is
        // enough.
        check_bound_by_modes(dir, damage.name, [&damage](const fs::path& folder) {
            damage.make(folder / "api_cache.sqlite3");
            // Without the write bit the folder can still be listed and its files opened, but
            // nothing can be made or renamed in it, which is what moving the database aside needs.
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            const std::string fault = switched_off_fault(folder);
            // The rights come back before the answer, so that the folder's contents can be deleted
            // afterwards.
            fs::permissions(folder, fs::perms::owner_all);
            return fault;
        });
    }
#endif
}

TEST_F(ApiCacheTest, DamagedDatabaseIsMovedAsideAndANewOneMade)
{
    // A real database of some pages, for the truncated copy.
    const fs::path real = dir / "real.sqlite3";
    {
        RawDb db(real);
        db.exec("CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, url TEXT NOT NULL, saved_at REAL NOT NULL, "
                "payload TEXT NOT NULL)");
        // One transaction for the 200 rows instead of a commit per row. Their payloads come to
        // 200,000 bytes, enough for the file to span many pages.
        db.exec("BEGIN");
        for (int i = 0; i < 200; ++i)
            plant_row(db, "k" + std::to_string(i), "u", "1767225000.0", quote(std::string(1000, 'p')));
        db.exec("COMMIT");
    }
    struct Damage
    {
        std::string name;
        std::function<void(const fs::path& db_path)> make;
    };
    const std::vector<Damage> damages = {
        {"garbage bytes", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(8192, 'x'); }},
        {"truncated database",
         [real](const fs::path& p) {
             // The first half keeps the SQLite header, so the file still looks like a database,
             // and the damage lies in the pages that are gone.
             std::ofstream(p, std::ios::binary) << bytes_of(real).substr(0, fs::file_size(real) / 2);
         }},
        {"folder in its place", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        {"read-only file",
         [real](const fs::path& p) {
             // The contents are sound here and just cannot be written. The cache has to treat that
             // as damage too, and move the file aside unchanged.
             fs::copy_file(real, p);
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
    };
    // The child of check_bound_by_modes reads the real database as another user.
    fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // With the clock standing still, the time in the copy's name can be computed below and
    // compared exactly.
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    // Builds the expected name from the local time: 2026-01-01T00:00:00 loses its dashes and
    // colons and has T replaced, giving 20260101-000000. Colons would not be allowed in a Windows
    // file name.
    const std::string aside_name = "api_cache.sqlite3.damaged-" + [] {
        std::string stamp = kelvarn::clock::local_iso_seconds();
        std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
        std::replace(stamp.begin(), stamp.end(), 'T', '-');
        return stamp;
    }();
    for (const auto& damage : damages) {
        const auto check = [&](const fs::path& folder) -> std::string {
            const fs::path db_path = folder / "api_cache.sqlite3";
            damage.make(db_path);
            // Kind and contents are recorded before get_api_cache, which moves the original away
            // and puts a new file under the same name.
            const bool was_folder = fs::is_directory(db_path);
            const std::string damaged_bytes = was_folder ? "" : bytes_of(db_path);
            LoggedLines logged;
            auto& c = api_cache::get_api_cache(folder);
            if (!c.healthy())
                return "switched off";
            // put_sync writes without the queue, so no flush is needed before the row is read
            // back.
            if (!c.put_sync("k", "u", Json::array({1})) || c.get("k", "u") == CACHE_MISS ||
                *c.get("k", "u") != Json::array({1}))
                return "the new database does not keep a row";
            const fs::path aside = folder / aside_name;
            // A folder has no bytes to compare, so its inner folder "inside" stands for its
            // contents.
            if (was_folder ? !fs::is_directory(aside / "inside") : bytes_of(aside) != damaged_bytes)
                return "the damaged copy is not kept as it was";
            if (!fs::is_regular_file(db_path))
                return "no new database file";
            // Anything with the damaged prefix beyond the expected name, companion files included,
            // counts as a second copy.
            for (const std::string& name : names_in(folder))
                if (name.starts_with("api_cache.sqlite3.damaged") && name != aside_name)
                    return "a second copy " + name;
            if (logged.lines().size() != 1 ||
                logged.lines()[0].find(kelvarn::path_text::to_utf8(aside)) == std::string::npos)
                return "logged " + std::to_string(logged.lines().size()) + " lines, not one naming the copy";
            // The registry keeps the mended cache: no second move in this run.
            if (&api_cache::get_api_cache(folder) != &c || logged.lines().size() != 1)
                return "mended twice";
            return "";
        };
        if (damage.name == "read-only file") {
            check_bound_by_modes(dir, damage.name, check); // root writes any file
        } else {
            // check_bound_by_modes makes the folder itself, as the right user; for the other cases
            // it is made here.
            fs::create_directories(dir / damage.name);
            EXPECT_EQ(check(dir / damage.name), "") << damage.name;
        }
    }
}

TEST_F(ApiCacheTest, PreparationDropsExpiredAndPlainAddressRows)
{
    {
        // The table is built by hand and filled before the first cache() call, because the
        // deletions under test happen when the cache is made.
        RawDb db(dir / "api_cache.sqlite3");
        db.exec("CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, url TEXT NOT NULL, saved_at REAL NOT NULL, "
                "payload TEXT NOT NULL)");
        plant_row(db, "fresh", "sha256:1", "1767225000.0", "'1'");
        plant_row(db, "at-cutoff", "sha256:2", kelvarn::json::float_repr(kCutoff29), "'1'");
        plant_row(db, "old", "sha256:3", kelvarn::json::float_repr(kCutoff29 - 1), "'1'");
        plant_row(db, "plain", "https://open.api.nexon.com/maplestory/v1/id?character_name=x", "1767225000.0", "'1'");
        plant_row(db, "plain-upper", "HTTPS://OPEN.API.NEXON.COM/x", "1767225000.0", "'1'"); // LIKE ignores case
        plant_row(db, "other-host", "https://example.com/maplestory/v1/id", "1767225000.0", "'1'");
        // 400 days ahead is dropped while the row a minute ahead survives: preparation tolerates a
        // small lead of the saved time over the clock, though get would still miss that row until
        // the clock reaches it.
        plant_row(db, "ahead", "sha256:4", kelvarn::json::float_repr(kNow + 400 * 86400.0), "'1'");
        plant_row(db, "a-minute-ahead", "sha256:5", kelvarn::json::float_repr(kNow + 60), "'1'");
    }
    // Must come before cache(), since preparation measures the rows' age by this clock; with the
    // real one the cutoff would move from day to day.
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    auto& c = cache();
    ASSERT_TRUE(c.healthy());
    RawDb db(c.db_path);
    EXPECT_EQ(db.rows("SELECT cache_key FROM api_cache ORDER BY cache_key"),
              (std::vector<std::vector<std::string>>{{"a-minute-ahead"}, {"at-cutoff"}, {"fresh"}, {"other-host"}}));
}

// The pages that hold rows, as the database header counts them.
std::int64_t used_bytes(RawDb& db)
{
    // Deleting rows leaves their pages in the file on the free list, so the file size would
    // overstate what is held. With 70 pages of 16384 bytes, 10 of them free, this gives 60 * 16384
    // = 983,040.
    return (std::stoll(db.scalar("PRAGMA page_count")) - std::stoll(db.scalar("PRAGMA freelist_count"))) *
           std::stoll(db.scalar("PRAGMA page_size"));
}

// Oldest first. The order is definite only where the saved times differ, so tests that compare it
// advance the clock or plant distinct times.
std::vector<std::string> keys_by_age(RawDb& db)
{
    std::vector<std::string> keys;
    for (const auto& row : db.rows("SELECT cache_key FROM api_cache ORDER BY saved_at"))
        keys.push_back(row[0]);
    return keys;
}

// The writer is waited for by its own count: flush() sleeps on the clock seam, which the fake clock
// makes return at once.
void wait_for_writer(api_cache::SQLiteApiCache& c)
{
    // There is no deadline here, so it must not be called while the writer is held with rows
    // queued: the count would not fall and the loop would not end.
    while (c._unfinished_jobs() > 0)
        std::this_thread::yield();
}

// The writer gathers rows for a moment to write them in one transaction, and no longer: a row put
// without a flush is in the database well within a few seconds (real time: the writer's own wait).
TEST_F(ApiCacheTest, RowIsWrittenSoonWithoutAFlush)
{
    auto& c = cache();
    ASSERT_TRUE(c.put_async("soon", "u", Json::object({{"a", 1}})));
    // Counted on the steady clock, which changes to the system time do not move. The deadline
    // turns a writer that waits too long into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c._unfinished_jobs() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(c._unfinished_jobs(), 0u) << "the row was still gathered after 5 s";
    RawDb db(c.db_path);
    EXPECT_EQ(keys_by_age(db), std::vector<std::string>{"soon"});
}

// A flush cuts the gathering short: it does not wait for more rows that may come.
TEST_F(ApiCacheTest, FlushWritesWhatIsGatheredAtOnce)
{
    auto& c = cache();
    // With an hour of gathering, the writer's own wait cannot end within the test, so rows found
    // in the database must be due to the flush.
    c._set_batch_linger(3600.0);
    // A local object with a destructor, so that the usual wait returns even when an ASSERT leaves
    // the test early.
    struct Restore
    {
        api_cache::SQLiteApiCache& cache;
        ~Restore() { cache._set_batch_linger(api_cache::BATCH_LINGER_SECONDS); }
    } restore{c};
    ASSERT_TRUE(c.put_async("first", "u", Json::object({{"a", 1}})));
    ASSERT_TRUE(c.put_async("second", "u", Json::object({{"a", 2}})));
    // Real time, unlike the fake clock the other tests use: the flush itself gives up after 10 s.
    EXPECT_TRUE(c.flush(10.0));
    RawDb db(c.db_path);
    EXPECT_EQ(keys_by_age(db).size(), 2u);
}

TEST_F(ApiCacheTest, WriterKeepsTheRowsWithinTheBoundDeletingTheOldestFirst)
{
    auto& c = cache();
    // 2 << 20 is 2,097,152 bytes. The 60 rows of over 100,000 bytes each come to about three times
    // that, so the writer has to delete several times over.
    constexpr std::int64_t kBound = 2 << 20;
    c._set_max_bytes(kBound);
    auto fake = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource scoped(fake);
    const Json answer = Json::object({{"text", std::string(100'000, 'p')}});
    std::vector<std::string> written;
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 5; ++i) {
            written.push_back("k" + std::to_string(round * 5 + i));
            // One second per row gives the rows distinct saved times in the order written, which
            // is what makes "oldest" definite.
            fake->advance(1);
            ASSERT_TRUE(c.put_async(written.back(), "u", answer));
        }
        wait_for_writer(c);
        // Checked after each round, not just at the end, so that a passing excess between batches
        // is seen too.
        RawDb db(c.db_path);
        ASSERT_LE(used_bytes(db), kBound) << "round " << round;
    }
    RawDb db(c.db_path);
    const std::vector<std::string> kept = keys_by_age(db);
    // The newest rows, down to 90 % of the bound, and none of the older ones.
    ASSERT_GE(kept.size(), 15u);
    // The rows kept must be an unbroken tail of those written: if 17 remain, they are k43 to k59
    // in that order.
    EXPECT_EQ(kept, std::vector<std::string>(written.end() - std::ptrdiff_t(kept.size()), written.end()));
    EXPECT_NE(c.get(written.back(), "u"), CACHE_MISS);
    EXPECT_EQ(c.get(written.front(), "u"), CACHE_MISS);
    // The pages the deletions freed are written again: the file stays near the bound.
    EXPECT_LE(std::int64_t(fs::file_size(c.db_path)), kBound + 6 * 110'000);
}

TEST_F(ApiCacheTest, PreparationBringsALargerDatabaseWithinTheBoundAndShrinksItsFile)
{
    {
        RawDb db(dir / "api_cache.sqlite3");
        db.exec("CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, url TEXT NOT NULL, saved_at REAL NOT NULL, "
                "payload TEXT NOT NULL)");
        db.exec("BEGIN");
        // Saved times rise with i, so k0 is the oldest and k39 the newest.
        for (int i = 0; i < 40; ++i)
            plant_row(db, "k" + std::to_string(i), "u", kelvarn::json::float_repr(kNow - 1000 + i),
                      quote(std::string(100'000, 'p')));
        db.exec("COMMIT");
    }
    ASSERT_GT(fs::file_size(dir / "api_cache.sqlite3"), 4'000'000u);
    constexpr std::int64_t kBound = 1 << 20;
    // Sets the bound for caches made from now on, since this one must apply while cache() prepares
    // the planted database. It is shared by the whole process, so it goes back to 0 right after;
    // the cache keeps the bound it was made with.
    api_cache::_set_new_cache_max_bytes(kBound);
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    auto& c = cache();
    api_cache::_set_new_cache_max_bytes(0);
    ASSERT_TRUE(c.healthy());
    EXPECT_EQ(c.max_bytes(), kBound);
    RawDb db(c.db_path);
    EXPECT_LE(used_bytes(db), kBound);
    const std::vector<std::string> kept = keys_by_age(db);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "k39");
    // If n rows remain, they must be the last n of 40: with 9 kept, the oldest is k31.
    EXPECT_EQ(kept.front(), "k" + std::to_string(40 - kept.size()));
    // Deleting rows alone would leave the file at over 4,000,000 bytes with free pages inside, so
    // this passes only if the file itself was shrunk.
    EXPECT_LE(fs::file_size(c.db_path), std::uintmax_t(kBound + 200'000));
}

TEST_F(ApiCacheTest, OnlyTheNewestDamagedCopyIsKept)
{
    // Three shapes a copy's name can take: plain, the -wal companion of a copy, and one with a
    // number after the time. The folder made below is a fourth, as a damaged "database" may have
    // been a folder.
    const std::vector<std::string> older = {"api_cache.sqlite3.damaged-20250101-000000",
                                            "api_cache.sqlite3.damaged-20250101-000000-wal",
                                            "api_cache.sqlite3.damaged-20251231-235959-2"};
    for (const std::string& name : older)
        std::ofstream(dir / name, std::ios::binary) << std::string(4096, 'x');
    fs::create_directories(dir / "api_cache.sqlite3.damaged-20250601-120000" / "inside");
    std::ofstream(dir / "api_cache.sqlite3", std::ios::binary) << std::string(8192, 'x');
    // The log file left beside a damaged database has to leave its place as well, or it would lie
    // next to the new database under the same name.
    std::ofstream(dir / "api_cache.sqlite3-wal", std::ios::binary) << std::string(100, 'w');
    std::ofstream(dir / "other.json") << "{}";
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    const LoggedLines logged;
    auto& c = cache();
    ASSERT_TRUE(c.healthy());
    std::vector<std::string> copies;
    for (const std::string& name : names_in(dir))
        if (name.starts_with("api_cache.sqlite3.damaged"))
            copies.push_back(name);
    // Sorted, the copy comes before its companion files.
    ASSERT_FALSE(copies.empty());
    // A name sorts before longer names that begin with it, so the first entry is the copy and the
    // rest may be its -wal and -shm files.
    const std::string newest = copies[0];
    EXPECT_EQ(bytes_of(dir / newest), std::string(8192, 'x'));
    for (const std::string& name : copies)
        EXPECT_TRUE(name == newest || name == newest + "-wal" || name == newest + "-shm") << name;
    for (const std::string& name : older)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "api_cache.sqlite3.damaged-20250601-120000"));
    // The clean-up goes by the name's prefix and must leave other files in the folder alone.
    EXPECT_TRUE(fs::exists(dir / "other.json"));
    // The move is logged once; deleting the older copies adds no line.
    EXPECT_EQ(logged.lines().size(), 1u);
}

TEST(ApiCachePattern, KeepsSchemeAndHostOfTheServerAddress)
{
    EXPECT_EQ(api_cache::plain_address_like_pattern("https://open.api.nexon.com/maplestory/v1"),
              "https://open.api.nexon.com/%");
    EXPECT_EQ(api_cache::plain_address_like_pattern("http://127.0.0.1:8910/maplestory/v1"), "http://127.0.0.1:8910/%");
    EXPECT_EQ(api_cache::plain_address_like_pattern("https://host.example"), "https://host.example/%");
}

TEST_F(ApiCacheTest, FullQueueTurnsIntoADirectWrite)
{
    auto& c = cache();
    HeldWriter held(c);
    // With the writer held nothing leaves the queue, so exactly QUEUE_CAPACITY rows fill it and
    // the next put has no place.
    for (std::size_t i = 0; i < api_cache::QUEUE_CAPACITY; ++i)
        ASSERT_TRUE(c.put_async("q" + std::to_string(i), "u", Json(i)));
    EXPECT_EQ(c._unfinished_jobs(), api_cache::QUEUE_CAPACITY);
    ASSERT_TRUE(c.put_async("direct", "u", Json("now")));
    // Written at once, while the queued rows still wait.
    ASSERT_NE(c.get("direct", "u"), CACHE_MISS);
    EXPECT_EQ(*c.get("direct", "u"), Json("now"));
    EXPECT_EQ(c.get("q0", "u"), CACHE_MISS);
    // The direct write went past the queue, so it neither took a place there nor counts as a job.
    EXPECT_EQ(c._unfinished_jobs(), api_cache::QUEUE_CAPACITY);
    // Released by hand, since the flush below would otherwise wait out its 30 s.
    c._hold_writer(false);
    ASSERT_TRUE(c.flush(30));
    EXPECT_EQ(c.stats()["entries"], api_cache::QUEUE_CAPACITY + 1);
}

TEST_F(ApiCacheTest, QueueOverItsByteBudgetDropsTheRow)
{
    auto& c = cache();
    HeldWriter held(c);
    const std::size_t row_bytes = std::size_t(1) << 20;
    const Json large(std::string(row_bytes, 'x'));
    // Rows of a little over 1 MB each (quotes, key and address): one more would pass the budget.
    const std::size_t fit = api_cache::QUEUE_BYTE_BUDGET / (row_bytes + 64);
    for (std::size_t i = 0; i < fit; ++i)
        ASSERT_TRUE(c.put_async("q" + std::to_string(i), "u", large));
    EXPECT_EQ(c._unfinished_jobs(), fit);
    // The put answers true although the row is dropped, so true does not promise that a row will
    // be stored. This differs from a queue full by count, which leads to a direct write.
    EXPECT_TRUE(c.put_async("dropped", "u", large));
    EXPECT_EQ(c._unfinished_jobs(), fit);
    EXPECT_LE(c._queued_bytes(), api_cache::QUEUE_BYTE_BUDGET);
    c._hold_writer(false);
    ASSERT_TRUE(c.flush(30));
    // The byte count must return to exactly 0 once the rows are written; a remainder would slowly
    // eat up the budget.
    EXPECT_EQ(c._queued_bytes(), 0u);
    EXPECT_EQ(c.stats()["entries"], fit);
    EXPECT_EQ(c.get("dropped", "u"), CACHE_MISS);
    EXPECT_NE(c.get("q0", "u"), CACHE_MISS);
    // Written rows leave the budget: a row is queued again.
    ASSERT_TRUE(c.put_async("later", "u", large));
    ASSERT_TRUE(c.flush(30));
    EXPECT_NE(c.get("later", "u"), CACHE_MISS);
}

TEST_F(ApiCacheTest, FlushTimeoutZeroOrNegativeAnswersAtOnce)
{
    auto& c = cache();
    EXPECT_TRUE(c.flush(0));
    EXPECT_TRUE(c.flush(-5));
    HeldWriter held(c);
    ASSERT_TRUE(c.put_async("k", "u", Json(1)));
    auto fake = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource scoped(fake);
    // With a row queued and no time to wait, the answer is false, and no sleep on the clock shows
    // that it came at once.
    EXPECT_FALSE(c.flush(0));
    EXPECT_FALSE(c.flush(-1));
    EXPECT_EQ(fake->slept_total(), 0.0);
    // A real budget is used up in 0.01 s steps, then the jobs are still queued.
    EXPECT_FALSE(c.flush(1.5));
    // The fake clock adds up the sleeps without real waiting: 1.5 s in steps of 0.01 s is 150
    // sleeps. The tolerance of 0.011 allows for one step more, from rounding.
    EXPECT_NEAR(fake->slept_total(), 1.5, 0.011);
    EXPECT_EQ(c._unfinished_jobs(), 1u);
}

TEST_F(ApiCacheTest, FlushAllSharesOneDeadlineAcrossCaches)
{
    auto& a = api_cache::get_api_cache(dir / "a");
    auto& b = api_cache::get_api_cache(dir / "b");
    HeldWriter hold_a(a), hold_b(b);
    ASSERT_TRUE(a.put_async("k", "u", Json(1)));
    ASSERT_TRUE(b.put_async("k", "u", Json(1)));
    auto fake = std::make_shared<kelvarn::clock::FakeSource>();
    {
        // The block ends the fake clock before the last flush, which needs real time for the
        // writers to do their work.
        kelvarn::clock::ScopedSource scoped(fake);
        EXPECT_FALSE(api_cache::flush_all_api_caches(1.0));
    }
    // The second cache got only what was left of the one deadline, not a second second.
    EXPECT_NEAR(fake->slept_total(), 1.0, 0.011);
    a._hold_writer(false);
    b._hold_writer(false);
    EXPECT_TRUE(api_cache::flush_all_api_caches(30));
}

TEST(ApiCacheRegistry, FlushAllWithNoCacheIsTrueAndExitWithQueuedRowsIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process: nothing registered yet.
    EXPECT_EXIT(std::exit(api_cache::flush_all_api_caches(0) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    // Rows still queued, the writer busy: leaving the process neither hangs nor crashes.
    EXPECT_EXIT(
        {
            auto& c = api_cache::get_api_cache(child_folder(kelvarn::testing::parent_process_id()));
            Json payload = Json::object({{"text", std::string(2048, 'p')}});
            for (int i = 0; i < 5000; ++i)
                c.put_async("k" + std::to_string(i), "u", payload);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    std::error_code ec;
    fs::remove_all(child_folder(kelvarn::testing::process_id()), ec);
}

TEST_F(ApiCacheTest, PurgeDeletesRowsOlderThanTheGivenDays)
{
    auto& c = cache();
    {
        RawDb db(c.db_path);
        // Rows are dated whole days and one second back, so d3 lies one second beyond a limit of 3
        // days and goes, while d2 stays.
        for (int days_old : {0, 1, 2, 3, 5})
            plant_row(db, "d" + std::to_string(days_old), "u", kelvarn::json::float_repr(kNow - days_old * 86400.0 - 1),
                      "'1'");
        plant_row(db, "future", "u", kelvarn::json::float_repr(kNow + 60), "'1'");
        plant_row(db, "far-ahead", "u", kelvarn::json::float_repr(kNow + 400 * 86400.0), "'1'");
    }
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    EXPECT_EQ(c.purge_expired(3), 3);  // d3, d5, and the row saved before the clock was put right
    EXPECT_EQ(c.purge_expired(), 0);   // the cache's own 29 days
    // With a limit of 0 the cutoff is now itself: d0, d1 and d2 go, d0 because it was saved one
    // second ago. The row 60 s ahead survives, as it did in the purges before.
    EXPECT_EQ(c.purge_expired(-4), 3); // negative acts as 0: every row saved before now
    RawDb db(c.db_path);
    EXPECT_EQ(db.rows("SELECT cache_key FROM api_cache"), (std::vector<std::vector<std::string>>{{"future"}}));
}

TEST_F(ApiCacheTest, StatsCountRowsAndTheDatabaseFileSize)
{
    auto& c = cache();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(c.put_async("k" + std::to_string(i), "u", Json(i)));
    ASSERT_TRUE(c.flush(10));
    auto stats = c.stats();
    EXPECT_EQ(stats["entries"], 3);
    // The size is that of the main database file alone; the log file beside it is not added.
    EXPECT_EQ(stats["bytes"], fs::file_size(c.db_path));
    // rfind with position 0 tests for a prefix, which fixes the order of the two fields as well.
    EXPECT_EQ(kelvarn::json::dumps_compact(stats).rfind("{\"entries\":3,\"bytes\":", 0), 0u);
}

TEST_F(ApiCacheTest, ABatchWithOneFailingRowLosesOnlyThatBatch)
{
    auto& c = cache();
    {
        RawDb db(c.db_path);
        // The trigger makes SQLite itself refuse the key, so the failure comes in the middle of
        // the writer's transaction and not in put_async, which has taken the row by then.
        db.exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON api_cache WHEN NEW.cache_key = 'bad' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    {
        HeldWriter held(c); // the three rows land in one batch
        for (const char* key : {"before", "bad", "after"})
            ASSERT_TRUE(c.put_async(key, "u", Json(key)));
    }
    // The flush succeeds although the batch was lost: it tells that no job is unfinished, not that
    // the rows were stored.
    ASSERT_TRUE(c.flush(10));
    for (const char* key : {"before", "bad", "after"})
        EXPECT_EQ(c.get(key, "u"), CACHE_MISS) << key;
    // Shows that the writer thread outlived the failure and began a new transaction.
    ASSERT_TRUE(c.put_async("later", "u", Json("ok")));
    ASSERT_TRUE(c.flush(10));
    ASSERT_NE(c.get("later", "u"), CACHE_MISS);
    EXPECT_EQ(*c.get("later", "u"), Json("ok"));
}

TEST_F(ApiCacheTest, AnswersArrivingOneByOneShareTransactionsAndAllReadBackOnEveryThread)
{
    auto& c = cache();
    ASSERT_TRUE(c.flush(10));
    // += joins the suffix without a separator, on a copy, so db_path itself stays as it is.
    const fs::path wal = fs::path(c.db_path) += "-wal";
    const auto wal_bytes = [&] {
        // A log file that does not exist counts as 0 bytes.
        std::error_code ec;
        const auto size = fs::file_size(wal, ec);
        return ec ? std::uintmax_t(0) : size;
    };
    const std::uintmax_t before = wal_bytes();
    constexpr int kRows = 200;
    const auto payload_of = [](int i) { return Json::object({{"i", i}, {"pad", std::string(300, 'a' + i % 26)}}); };
    // As a search hands them over: one at a time, each taken by the writer before the next comes.
    for (int i = 0; i < kRows; ++i) {
        ASSERT_TRUE(c.put_async("one-" + std::to_string(i), "u", payload_of(i)));
        // Waits until the writer has taken the row, not until it is written. A writer that
        // committed whatever it had at that moment would thus make some 200 transactions.
        while (c._waiting_jobs() > 0)
            std::this_thread::yield();
    }
    ASSERT_TRUE(c.flush(30));
    // A commit writes at least one page to the log; one per row was more than the rows held.
    EXPECT_LT(wal_bytes() - before, std::uintmax_t(kRows / 4) * 16384);
    const auto read_all = [&] {
        int wrong = 0;
        for (int i = 0; i < kRows; ++i) {
            const auto value = c.get("one-" + std::to_string(i), "u");
            // Adds 1 for a missing or different row; the miss is tested first, so the marker is
            // not compared as a value.
            wrong += value == CACHE_MISS || *value != payload_of(i);
        }
        return wrong;
    };
    EXPECT_EQ(read_all(), 0);
    // Starts at -1, so the check below cannot pass unless the other thread has really set it.
    int wrong_elsewhere = -1;
    std::thread([&] { wrong_elsewhere = read_all(); }).join();
    EXPECT_EQ(wrong_elsewhere, 0);
    EXPECT_EQ(RawDb(c.db_path).scalar("SELECT COUNT(*) FROM api_cache WHERE cache_key LIKE 'one-%'"),
              std::to_string(kRows));
}

TEST_F(ApiCacheTest, UnencodableValueIsRefused)
{
    auto& c = cache();
    Json bad = Json::object({{"raw", Json::binary({1, 2, 3})}}); // bytes have no JSON text
    // Both puts encode the value before they take it, so the refusal is known at once and nothing
    // reaches the queue.
    EXPECT_FALSE(c.put_async("k", "u", bad));
    EXPECT_FALSE(c.put_sync("k", "u", bad));
    EXPECT_TRUE(c.flush(10));
    EXPECT_EQ(c.get("k", "u"), CACHE_MISS);
}

TEST_F(ApiCacheTest, SixteenThreadsReadAndWriteWithoutLosingRows)
{
    auto& c = cache();
    constexpr int kThreads = 16;
    constexpr int kRowsPerThread = 1500;
    auto payload_of = [](int t, int i) { return Json::object({{"t", t}, {"i", i}, {"pad", std::string(200, 'x')}}); };
    auto key_of = [](int t, int i) { return "t" + std::to_string(t) + "-" + std::to_string(i); };
    std::atomic<int> refused{0}, wrong{0};
    auto stop_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::vector<std::future<void>> done;
    for (int t = 0; t < kThreads; ++t) {
        done.push_back(std::async(std::launch::async, [&, t] {
            // Seeding with the thread's number repeats the same choices from run to run; only the
            // interleaving of the threads differs.
            std::mt19937 rng{unsigned(t)};
            int written = 0;
            // Runs until both conditions are met: at least 1.5 s have passed and the thread's 1500
            // rows are put. A fast thread goes on reading while others still write.
            while (std::chrono::steady_clock::now() < stop_at || written < kRowsPerThread) {
                if (written < kRowsPerThread) {
                    if (!c.put_async(key_of(t, written), "u", payload_of(t, written)))
                        ++refused;
                    ++written;
                }
                // A row read back is either not there yet or exactly what was written.
                int other = int(rng() % kThreads), i = int(rng() % std::max(1, written));
                auto value = c.get(key_of(other, i), "u");
                if (value != CACHE_MISS && *value != payload_of(other, i))
                    ++wrong;
                // About one pass in 500 purges. The rows are far too new to expire, so nothing may
                // go missing, but the deletes compete with the writer for the database.
                if (rng() % 500 == 0)
                    c.purge_expired();
            }
        }));
    }
    for (auto& f : done) {
        if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // A future from std::async waits for its thread when destroyed, so returning from the
            // test would hang on the same deadlock. _Exit ends the process without destroying it.
            std::cerr << "deadlock: a reader or writer thread did not finish\n";
            std::_Exit(1);
        }
    }
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_TRUE(c.flush(60));
    int missing = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kRowsPerThread; ++i) {
            // After the flush a miss is no longer excused: 16 * 1500 = 24,000 rows must read back
            // as put.
            auto value = c.get(key_of(t, i), "u");
            if (value == CACHE_MISS || *value != payload_of(t, i))
                ++missing;
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(c.stats()["entries"], kThreads * kRowsPerThread);
}

TEST_F(ApiCacheTest, CloseWritesWhatIsQueuedAndLeavesNoLogFiles)
{
    auto& a = api_cache::get_api_cache(dir / "a");
    auto& b = api_cache::get_api_cache(dir / "b");
    ASSERT_TRUE(a.healthy() && b.healthy());
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(a.put_async("k" + std::to_string(i), "u", Json::array({i})));
    ASSERT_TRUE(b.put_sync("k", "u", Json::array({0})));
    ASSERT_TRUE(a.flush(30));
    // Readers on this thread and on one that has ended; queued rows the writer has not taken yet.
    EXPECT_NE(a.get("k1", "u"), CACHE_MISS);
    EXPECT_NE(b.get("k", "u"), CACHE_MISS);
    // A reader thread that has already ended must not leave behind a connection that keeps the log
    // files in place after the close.
    std::thread([&a] { EXPECT_NE(a.get("k2", "u"), CACHE_MISS); }).join();
    {
        // Rows 300 to 399 are put while the writer is held, and no flush follows the release at
        // the end of the block, so the close has to see to whatever is still queued.
        HeldWriter held(a);
        for (int i = 300; i < 400; ++i)
            ASSERT_TRUE(a.put_async("k" + std::to_string(i), "u", Json::array({i})));
    }
    // Confirms that there is a log file to remove; without it the check after the close would
    // prove nothing.
    ASSERT_TRUE(fs::exists(dir / "a" / "api_cache.sqlite3-wal"));

    ASSERT_TRUE(api_cache::close_all_api_caches(30));

    // SQLite removes the -wal and -shm files when the last connection closes cleanly, so a single
    // leftover connection would show here. For the same reason no RawDb is open on these databases
    // at this point.
    for (const char* folder : {"a", "b"})
        EXPECT_EQ(names_in(dir / folder), std::vector<std::string>{"api_cache.sqlite3"}) << folder;
    // A closed cache stays usable as an object but acts as if switched off: reads miss and puts
    // are refused.
    EXPECT_FALSE(a.healthy());
    EXPECT_EQ(a.get("k1", "u"), CACHE_MISS);
    EXPECT_FALSE(a.put_async("k", "u", Json(1)));
    // 300 flushed rows and the 100 that were queued make 400; the put refused after the close
    // added none.
    EXPECT_EQ(RawDb(a.db_path).scalar("SELECT COUNT(*) FROM api_cache"), "400");
}

} // namespace
