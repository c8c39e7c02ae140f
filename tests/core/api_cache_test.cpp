#include "kelvarn/core/api_cache.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
constexpr double kCutoff29 = kNow - 29 * 86400.0;

fs::path make_temp_dir()
{
    return kelvarn::testing::make_temp_dir("kelvarn-api-cache");
}

// Direct access to a cache database, to plant and inspect rows.
class RawDb
{
public:
    explicit RawDb(const fs::path& path)
    {
        if (sqlite3_open(kelvarn::path_text::to_utf8(path).c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("open failed");
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    void exec(const std::string& sql)
    {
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
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.push_back(text ? text : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string scalar(const std::string& sql)
    {
        auto r = rows(sql);
        return r.empty() ? "" : r[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};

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

void plant_row(RawDb& db, const std::string& key, const std::string& url, const std::string& saved_at_sql,
               const std::string& payload_sql)
{
    db.exec("INSERT OR REPLACE INTO api_cache VALUES(" + quote(key) + ", " + quote(url) + ", " + saved_at_sql + ", " +
            payload_sql + ")");
}

// Keeps a cache's writer from taking batches while in scope.
struct HeldWriter
{
    api_cache::SQLiteApiCache& cache;
    explicit HeldWriter(api_cache::SQLiteApiCache& c) : cache(c) { cache._hold_writer(true); }
    ~HeldWriter() { cache._hold_writer(false); }
};

class ApiCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    api_cache::SQLiteApiCache& cache() { return api_cache::get_api_cache(dir); }
    fs::path dir;
};

TEST(ApiCacheMarker, DiffersFromEveryDecodedValue)
{
    ASSERT_NE(CACHE_MISS, nullptr);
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
    EXPECT_EQ(
        db.rows("SELECT type, name, tbl_name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type DESC"),
        (std::vector<Row>{{"table", "api_cache", "api_cache"}, {"index", "idx_api_cache_saved_at", "api_cache"}}));
    EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'idx_api_cache_saved_at'"),
              "CREATE INDEX idx_api_cache_saved_at ON api_cache(saved_at)");
    EXPECT_EQ(db.scalar("PRAGMA journal_mode"), "wal");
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

// Rows planted with a known saved_at and payload, read at the fake clock's now with the 29-day limit.
struct PlantedCase
{
    const char* name;
    std::string saved_at_sql;
    std::string payload_sql;
    std::string asked_url;
    const char* expected; // compact JSON of the answer, or nullptr for CACHE_MISS
};

TEST_F(ApiCacheTest, ReadsPlantedRowsByUrlAgeAndPayload)
{
    auto& c = cache();
    const std::string cutoff = kelvarn::json::float_repr(kCutoff29);
    const std::string older = kelvarn::json::float_repr(kCutoff29 - 0.5);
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
    };
    {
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
            ASSERT_NE(value, nullptr) << tc.name;
            EXPECT_EQ(kelvarn::json::dumps_compact(*value), tc.expected) << tc.name;
        }
    }
    // A missed row stays in the table.
    RawDb db(c.db_path);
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
    EXPECT_EQ(c.get("k", "first-url"), CACHE_MISS);
}

TEST_F(ApiCacheTest, RegistryGivesOneObjectPerFolderWithTheFirstAgeLimit)
{
    auto& first = api_cache::get_api_cache(dir / "cache", 5);
    EXPECT_EQ(first.max_age_days, 5);
    if (kelvarn::testing::kSymlinks)
        fs::create_symlink(dir / "cache", dir / "link");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    auto& relative = api_cache::get_api_cache("sub/../cache", 29);
    fs::current_path(old_cwd);
    EXPECT_EQ(&relative, &first);
    if (kelvarn::testing::kSymlinks) {
        EXPECT_EQ(&api_cache::get_api_cache(dir / "link"), &first);
    }
    EXPECT_EQ(&api_cache::get_api_cache(dir / "cache" / ""), &first);
    EXPECT_EQ(first.max_age_days, 5);
    EXPECT_NE(&api_cache::get_api_cache(dir / "other"), &first);
}

TEST_F(ApiCacheTest, FolderThatCannotBeCreatedRegistersNothing)
{
    std::ofstream(dir / "plain-file") << "x";
    EXPECT_THROW(api_cache::get_api_cache(dir / "plain-file" / "cache"), kelvarn::FileError);
    // The next call tries again, and succeeds once the way is clear.
    fs::remove(dir / "plain-file");
    EXPECT_TRUE(api_cache::get_api_cache(dir / "plain-file" / "cache").healthy());
}

TEST_F(ApiCacheTest, UnusableDatabaseSwitchesTheCacheOffForGood)
{
    struct Damage
    {
        const char* name;
        void (*make)(const fs::path& db_path);
    };
    std::vector<Damage> damages = {
        {"garbage file", [](const fs::path& p) { std::ofstream(p) << std::string(8192, 'x'); }},
        {"folder in its place", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& damage : damages) {
        fs::path folder = dir / damage.name;
        fs::create_directories(folder);
        damage.make(folder / "api_cache.sqlite3");
        auto& c = api_cache::get_api_cache(folder);
        EXPECT_FALSE(c.healthy()) << damage.name;
        EXPECT_EQ(c.get("k", "u"), CACHE_MISS) << damage.name;
        EXPECT_FALSE(c.put_async("k", "u", Json::array({1}))) << damage.name;
        EXPECT_FALSE(c.put_sync("k", "u", Json::array({1}))) << damage.name;
        EXPECT_EQ(c.stats(), Json::parse(R"({"entries":0,"bytes":0})")) << damage.name;
        EXPECT_TRUE(c.flush(0)) << damage.name;
        EXPECT_EQ(c.purge_expired(), 0) << damage.name;
        EXPECT_EQ(&api_cache::get_api_cache(folder), &c) << damage.name;
    }
}

TEST_F(ApiCacheTest, PreparationDropsExpiredAndPlainAddressRows)
{
    {
        RawDb db(dir / "api_cache.sqlite3");
        db.exec("CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, url TEXT NOT NULL, saved_at REAL NOT NULL, "
                "payload TEXT NOT NULL)");
        plant_row(db, "fresh", "sha256:1", "1767225000.0", "'1'");
        plant_row(db, "at-cutoff", "sha256:2", kelvarn::json::float_repr(kCutoff29), "'1'");
        plant_row(db, "old", "sha256:3", kelvarn::json::float_repr(kCutoff29 - 1), "'1'");
        plant_row(db, "plain", "https://open.api.nexon.com/maplestory/v1/id?character_name=x", "1767225000.0", "'1'");
        plant_row(db, "plain-upper", "HTTPS://OPEN.API.NEXON.COM/x", "1767225000.0", "'1'"); // LIKE ignores case
        plant_row(db, "other-host", "https://example.com/maplestory/v1/id", "1767225000.0", "'1'");
    }
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    auto& c = cache();
    ASSERT_TRUE(c.healthy());
    RawDb db(c.db_path);
    EXPECT_EQ(db.rows("SELECT cache_key FROM api_cache ORDER BY cache_key"),
              (std::vector<std::vector<std::string>>{{"at-cutoff"}, {"fresh"}, {"other-host"}}));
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
    for (std::size_t i = 0; i < api_cache::QUEUE_CAPACITY; ++i)
        ASSERT_TRUE(c.put_async("q" + std::to_string(i), "u", Json(i)));
    EXPECT_EQ(c._unfinished_jobs(), api_cache::QUEUE_CAPACITY);
    ASSERT_TRUE(c.put_async("direct", "u", Json("now")));
    // Written at once, while the queued rows still wait.
    ASSERT_NE(c.get("direct", "u"), CACHE_MISS);
    EXPECT_EQ(*c.get("direct", "u"), Json("now"));
    EXPECT_EQ(c.get("q0", "u"), CACHE_MISS);
    EXPECT_EQ(c._unfinished_jobs(), api_cache::QUEUE_CAPACITY);
    c._hold_writer(false);
    ASSERT_TRUE(c.flush(30));
    EXPECT_EQ(c.stats()["entries"], api_cache::QUEUE_CAPACITY + 1);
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
    EXPECT_FALSE(c.flush(0));
    EXPECT_FALSE(c.flush(-1));
    EXPECT_EQ(fake->slept_total(), 0.0);
    // A real budget is used up in 0.01 s steps, then the jobs are still queued.
    EXPECT_FALSE(c.flush(1.5));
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
        kelvarn::clock::ScopedSource scoped(fake);
        EXPECT_FALSE(api_cache::flush_all_api_caches(1.0));
    }
    // The second cache got only what was left of the one deadline, not a second second.
    EXPECT_NEAR(fake->slept_total(), 1.0, 0.011);
    a._hold_writer(false);
    b._hold_writer(false);
    EXPECT_TRUE(api_cache::flush_all_api_caches(30));
}

// A folder for a death-test child that the parent can find and remove afterwards.
fs::path child_folder(long parent)
{
    return fs::temp_directory_path() / ("kelvarn-api-cache-child-" + std::to_string(parent));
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
        for (int days_old : {0, 1, 2, 3, 5})
            plant_row(db, "d" + std::to_string(days_old), "u", kelvarn::json::float_repr(kNow - days_old * 86400.0 - 1),
                      "'1'");
        plant_row(db, "future", "u", kelvarn::json::float_repr(kNow + 60), "'1'");
    }
    kelvarn::clock::ScopedSource fake(std::make_shared<kelvarn::clock::FakeSource>());
    EXPECT_EQ(c.purge_expired(3), 2);  // d3, d5
    EXPECT_EQ(c.purge_expired(), 0);   // the cache's own 29 days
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
    EXPECT_EQ(stats["bytes"], fs::file_size(c.db_path));
    EXPECT_EQ(kelvarn::json::dumps_compact(stats).rfind("{\"entries\":3,\"bytes\":", 0), 0u);
}

TEST_F(ApiCacheTest, ABatchWithOneFailingRowLosesOnlyThatBatch)
{
    auto& c = cache();
    {
        RawDb db(c.db_path);
        db.exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON api_cache WHEN NEW.cache_key = 'bad' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    {
        HeldWriter held(c); // the three rows land in one batch
        for (const char* key : {"before", "bad", "after"})
            ASSERT_TRUE(c.put_async(key, "u", Json(key)));
    }
    ASSERT_TRUE(c.flush(10));
    for (const char* key : {"before", "bad", "after"})
        EXPECT_EQ(c.get(key, "u"), CACHE_MISS) << key;
    ASSERT_TRUE(c.put_async("later", "u", Json("ok")));
    ASSERT_TRUE(c.flush(10));
    ASSERT_NE(c.get("later", "u"), CACHE_MISS);
    EXPECT_EQ(*c.get("later", "u"), Json("ok"));
}

TEST_F(ApiCacheTest, UnencodableValueIsRefused)
{
    auto& c = cache();
    Json bad = Json::object({{"raw", Json::binary({1, 2, 3})}}); // bytes have no JSON text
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
            std::mt19937 rng{unsigned(t)};
            int written = 0;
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
                if (rng() % 500 == 0)
                    c.purge_expired();
            }
        }));
    }
    for (auto& f : done) {
        if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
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
            auto value = c.get(key_of(t, i), "u");
            if (value == CACHE_MISS || *value != payload_of(t, i))
                ++missing;
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(c.stats()["entries"], kThreads * kRowsPerThread);
}

} // namespace
