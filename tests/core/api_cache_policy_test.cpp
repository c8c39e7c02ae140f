/*
 * These tests pin down which API answers the client keeps on disk, under what key and for how
 * long. The fixture gives each test its own folder and builds clients on it; a second client on
 * the same folder stands in for a later run. An answer passes a request check and a content check,
 * then goes through a background writer to SQLite or, without SQLite, to one JSON file per URL.
 * Copies in process memory are shared between clients, so tests drain the writer and clear that
 * memory before they check what a disk layer returns. Dates and ages are measured against a fake
 * clock.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "api_client_support.h"
#include "kelvarn/base/path_text.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

namespace fs = std::filesystem;
using ee::AdaptiveApiClient;
using ee::JsonPtr;

// The digests below belong to this exact text and to kUrl. If either changes, compute them again
// outside the client, or the test would only compare the client with itself.
const std::string kKey = "policy-test-key";
// Digests computed independently (Python hashlib) for kKey and kUrl.
const std::string kScope = "7413aa65d204497dbb6ddca18234044af9da5109a449834db0a420abb6ba314d";
const std::string kUrl = "https://open.api.nexon.com/maplestory/v1/id?character_name=%EC%95%84%EB%8D%B8";
const std::string kCacheKey = "14ae02d8e5dfafddf146d219538396c0a3ffb40ca43beafe3bbdd74c21bd09f5";
// The form in which a URL is stored in rows and files: a digest behind a prefix, so the character
// name in the query is not readable there.
const std::string kStoredUrl = "sha256:af25184da9bc9e9ece2612b97d55cbcf7ca67865c6b0f7d34e71b7bda8f78133";

// The fake clock starts at 2026-01-01T00:00Z, 09:00 on 2026-01-01 in Korea.
const std::string kToday = "2026-01-01";
// The nearest date that counts as past under the fake clock. These three dates must move together
// with the clock's start.
const std::string kYesterday = "2025-12-31";
const std::string kTomorrow = "2026-01-02";

// Its query repeats what dated(kYesterday) holds, so address and parameters describe the same
// request.
const std::string kPastUrl = "https://open.api.nexon.com/maplestory/v1/character/basic?ocid=abc&date=2025-12-31";

// The call inside must stay qualified: this overload hides the outer function of the same name,
// and an unqualified call with an argument would not compile.
fs::path make_temp_dir()
{
    return kelvarn::testing::make_temp_dir("kelvarn-policy");
}

JsonPtr shared(Json value)
{
    return std::make_shared<const Json>(std::move(value));
}

Json dated(const std::string& date)
{
    return Json{{"ocid", "abc"}, {"date", date}};
}

// Member order matches the column order of the SELECT in sqlite_rows, which fills the row by
// position.
struct Row
{
    std::string cache_key, url, payload;
};

// Reads the table through a connection of its own, independent of the client's code. A database
// that cannot be opened and a table without rows both give an empty list, so a test that expects
// rows must check the count first. Rows come in no fixed order.
std::vector<Row> sqlite_rows(const fs::path& dir)
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    // Read-only mode also keeps this check from creating the database when no client has made one.
    if (sqlite3_open_v2(kelvarn::path_text::to_utf8(dir / "api_cache.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it still has to be closed;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT cache_key, url, payload FROM api_cache", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite's text pointer is valid only until the next step or finalize, so each column
            // is copied into a string at once.
            auto text = [&](int column) {
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            };
            rows.push_back({text(0), text(1), text(2)});
        }
    }
    // The statement has to go before the connection, because sqlite3_close refuses while one is
    // open. After a failed prepare the statement is null, and finalizing that is harmless.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Looks only at the top level of the folder and throws if the folder does not exist.
std::vector<fs::path> json_files(const fs::path& dir)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    return files;
}

// Binary mode keeps the bytes as they are, so tests can compare exact text. A file that cannot be
// opened reads as empty.
std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the file is complete before
// date_file sets its time. Writing after dating would reset that time.
void write_text(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Dates a cache file `age` seconds before the test clock's now (the writer dates it by the real clock).
void date_file(const fs::path& file, double age)
{
    // A negative age gives a time ahead of the test clock: -60 dates the file one minute into the
    // future.
    const auto when = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(clock::time_seconds() - age)));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(when));
}

class CachePolicyTest : public ApiClientTest
{
protected:
    void TearDown() override
    {
        // Queued writes may still name files in this folder, so they are finished before it is
        // removed. The error code overload keeps a failed removal from throwing out of the
        // teardown.
        drain_cache_writes();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        ApiClientTest::TearDown();
    }

    // An empty path in cache_dir is how a client is told to keep nothing on disk. The key can
    // differ so that two clients can be compared on one folder.
    std::unique_ptr<AdaptiveApiClient> client(const std::string& key = kKey, bool with_dir = true)
    {
        return std::make_unique<AdaptiveApiClient>(key, stop,
                                                   ee::ClientOptions{.cache_dir = with_dir ? dir : fs::path()});
    }

    // A client that has only the per-URL files.
    std::unique_ptr<AdaptiveApiClient> files_only_client(const std::string& key = kKey)
    {
        auto c = client(key);
        // Dropped after construction, so the folder stays set and only the SQLite layer is missing
        // for this one client.
        c->_sqlite_cache = nullptr;
        return c;
    }

    // GoogleTest builds a new fixture object for each test, so each one, including every parameter
    // case, starts with a fresh folder.
    fs::path dir = make_temp_dir();
};

struct CacheableCase
{
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    const char* name;
    bool with_dir;
    std::string path;
    Json params;
    bool expected;
};

class CacheableTest : public CachePolicyTest, public ::testing::WithParamInterface<CacheableCase>
{
};

// With a folder, an id request is persistent whatever its date, even with no parameters. The other
// path needs a valid date strictly before today in Korea.
TEST_P(CacheableTest, OnlyIdAndPastDatesArePersistent)
{
    const auto& p = GetParam();
    auto c = client(kKey, p.with_dir);
    EXPECT_EQ(c->_cacheable(p.path, p.params), p.expected) << p.name;
}

// The date cases also fix the parser: 2025-1-5 passes without leading zeros, while a two-digit
// year, a day that does not exist, or anything after the day makes the request not persistent.
INSTANTIATE_TEST_SUITE_P(
    Requests, CacheableTest,
    ::testing::Values(CacheableCase{"id_without_folder", false, "id", Json{{"character_name", "a"}}, false},
                      CacheableCase{"id", true, "id", Json{{"character_name", "a"}}, true},
                      CacheableCase{"id_dated_today", true, "id", Json{{"date", kToday}}, true},
                      CacheableCase{"id_no_params", true, "id", Json(), true},
                      CacheableCase{"yesterday", true, "character/basic", dated(kYesterday), true},
                      CacheableCase{"yesterday_without_folder", false, "character/basic", dated(kYesterday), false},
                      CacheableCase{"today", true, "character/basic", dated(kToday), false},
                      CacheableCase{"tomorrow", true, "character/basic", dated(kTomorrow), false},
                      CacheableCase{"empty_date", true, "character/basic", dated(""), false},
                      CacheableCase{"undated", true, "character/basic", Json{{"ocid", "abc"}}, false},
                      CacheableCase{"no_params", true, "character/basic", Json(), false},
                      CacheableCase{"no_calendar_date", true, "character/basic", dated("2025-02-30"), false},
                      CacheableCase{"single_digit_fields", true, "character/basic", dated("2025-1-5"), true},
                      CacheableCase{"two_digit_year", true, "character/basic", dated("25-12-31"), false},
                      CacheableCase{"trailing_blank", true, "character/basic", dated("2025-12-31 "), false},
                      CacheableCase{"time_appended", true, "character/basic", dated("2025-12-31T00:00"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CachePolicyTest, DayBecomesPersistentAtMidnightKoreaTime)
{
    // 14:59:59 UTC is 23:59:59 in Korea.
    auto evening = std::make_shared<clock::FakeSource>(clock::UtcTime{std::chrono::seconds{1'767'193'199}});
    // Declared before the client, so the replaced clock is in force when the client is built and
    // until after it is destroyed.
    clock::ScopedSource scope(evening);
    auto c = client();
    EXPECT_FALSE(c->_cacheable("character/basic", dated(kYesterday)));
    // One second later it is 15:00:00 UTC, midnight in Korea, and 2025-12-31 is now yesterday. In
    // UTC it is still that same day, so a rule based on the UTC date would fail here.
    evening->advance(1.0);
    EXPECT_TRUE(c->_cacheable("character/basic", dated(kYesterday)));
}

struct StorableCase
{
    const char* name;
    std::string path;
    Json data;
    bool expected;
};

class StorableTest : public CachePolicyTest, public ::testing::WithParamInterface<StorableCase>
{
};

TEST_P(StorableTest, EmptyAndMarkerAnswersAreNeverStored)
{
    auto c = client();
    EXPECT_EQ(c->_response_can_cache(GetParam().path, GetParam().data), GetParam().expected) << GetParam().name;
}

// A map counts as empty when everything besides its date is null, but 0 and empty text are real
// values. An empty list is storable although an empty map is not. The marker works only as the
// boolean true, not as 1, and an id answer needs a non-empty ocid.
INSTANTIATE_TEST_SUITE_P(
    Answers, StorableTest,
    ::testing::Values(StorableCase{"null", "character/basic", Json(), false},
                      StorableCase{"empty_map", "character/basic", Json::object(), false},
                      StorableCase{"empty_list", "character/basic", Json::array(), true},
                      StorableCase{"only_date", "character/basic", Json{{"date", kYesterday}}, false},
                      StorableCase{"date_and_nulls", "character/basic",
                                   Json{{"date", kYesterday}, {"a", nullptr}, {"b", nullptr}}, false},
                      StorableCase{"date_and_zero", "character/basic", Json{{"date", kYesterday}, {"a", 0}}, true},
                      StorableCase{"date_and_empty_text", "character/basic", Json{{"date", kYesterday}, {"a", ""}},
                                   true},
                      StorableCase{"marker", "character/basic", Json{{"__kelvarn_missing__", true}}, false},
                      StorableCase{"marker_number", "character/basic", Json{{"__kelvarn_missing__", 1}}, true},
                      StorableCase{"id_with_ocid", "id", Json{{"ocid", "abc"}}, true},
                      StorableCase{"id_empty_ocid", "id", Json{{"ocid", ""}}, false},
                      StorableCase{"id_null_ocid", "id", Json{{"ocid", nullptr}, {"x", 1}}, false},
                      StorableCase{"id_without_ocid", "id", Json{{"x", 1}}, false},
                      StorableCase{"other_path_without_ocid", "character/basic", Json{{"x", 1}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CachePolicyTest, AnswerEchoingTheKeyEndIsNeverStored)
{
    const std::string key40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    auto long_key = client(key40);
    // The check looks for the last 32 characters of the key anywhere in the answer. From a
    // 40-character key, substr(8) leaves exactly those 32 and is refused; substr(9) leaves 31 and
    // passes.
    EXPECT_FALSE(long_key->_response_can_cache("character/basic", Json{{"echo", "xx" + key40.substr(8) + "yy"}}));
    EXPECT_TRUE(long_key->_response_can_cache("character/basic", Json{{"echo", key40.substr(9)}}));
    // A key of 31 characters has no 32-character end to look for, so the check does not apply to
    // it.
    const std::string key31 = key40.substr(0, 31);
    auto short_key = client(key31);
    EXPECT_TRUE(short_key->_response_can_cache("character/basic", Json{{"echo", key31}}));
}

struct TtlCase
{
    const char* name;
    std::string path;
    Json params;
    // Lifetime in seconds.
    double expected;
};

class SessionTtlTest : public CachePolicyTest, public ::testing::WithParamInterface<TtlCase>
{
};

TEST_P(SessionTtlTest, TodaysRankingsStayFiveMinutes)
{
    auto c = client();
    EXPECT_EQ(c->_session_cache_ttl(GetParam().path, GetParam().params), GetParam().expected);
}

// Only a ranking dated today gets 300 seconds. A ranking with another date, no date or unreadable
// date text falls back to 15, as does any other path here even when dated today.
INSTANTIATE_TEST_SUITE_P(
    Requests, SessionTtlTest,
    ::testing::Values(TtlCase{"ranking_today", "ranking/overall", Json{{"date", kToday}}, 300.0},
                      TtlCase{"ranking_yesterday", "ranking/overall", Json{{"date", kYesterday}}, 15.0},
                      TtlCase{"ranking_undated", "ranking/overall", Json{{"page", 1}}, 15.0},
                      TtlCase{"ranking_bad_date", "ranking/overall", Json{{"date", "today"}}, 15.0},
                      TtlCase{"other_today", "character/basic", Json{{"date", kToday}}, 15.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CachePolicyTest, KeysMatchIndependentDigests)
{
    auto c = client();
    EXPECT_EQ(c->_api_key_scope, kScope);
    // The first part names the row or file, the second is the text stored in place of the URL.
    const auto [cache_key, stored] = c->_cache_address(kUrl);
    EXPECT_EQ(cache_key, kCacheKey);
    EXPECT_EQ(stored, kStoredUrl);
    EXPECT_EQ(c->_cache_path(kUrl), dir / (kCacheKey + ".json"));
    // 64 hex digits plus the 5 characters of ".json", so the name's length does not depend on the
    // URL.
    EXPECT_EQ(c->_cache_path(kUrl).filename().string().size(), 69u);
}

TEST_F(CachePolicyTest, PastDatedAnswerBecomesOneDigestRow)
{
    auto c = client();
    const Json params = dated(kYesterday);
    c->_write_cache("character/basic", params, kPastUrl, shared(Json{{"date", kYesterday}, {"name", "아델"}}));
    // The write is only queued, so the database may be looked at once the queue has drained.
    ASSERT_TRUE(drain_cache_writes());
    const auto rows = sqlite_rows(dir);
    ASSERT_EQ(rows.size(), 1u);
    const auto [cache_key, stored] = c->_cache_address(kPastUrl);
    EXPECT_EQ(rows[0].cache_key, cache_key);
    EXPECT_EQ(rows[0].url, stored);
    // The payload is compact JSON with Korean text kept as UTF-8, not as escapes.
    EXPECT_EQ(rows[0].payload, R"({"date":"2025-12-31","name":"아델"})");
    EXPECT_TRUE(json_files(dir).empty());

    // Read back by a later client through SQLite, once the in-process copy is gone.
    ee::clear_api_runtime_memory_cache();
    auto later = client();
    const JsonPtr hit = later->_read_cache("character/basic", params, kPastUrl);
    ASSERT_TRUE(hit);
    EXPECT_EQ((*hit)["name"], "아델");
    EXPECT_EQ(later->cache_hits, 1);
}

TEST_F(CachePolicyTest, TodaysAnswerIsStoredNowhereByThePolicy)
{
    auto c = client();
    const std::string url = "https://open.api.nexon.com/maplestory/v1/character/basic?ocid=abc&date=2026-01-01";
    c->_write_cache("character/basic", dated(kToday), url, shared(Json{{"name", "a"}}));
    ASSERT_TRUE(drain_cache_writes());
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_TRUE(sqlite_rows(dir).empty());
    EXPECT_TRUE(json_files(dir).empty());
    // The in-process copy is keyed by key scope and plain URL. A miss here shows that the policy
    // also keeps today's answer out of memory.
    EXPECT_EQ(ee::_process_cache_get({c->_api_key_scope, url}), ee::PROCESS_CACHE_MISS);
}

TEST_F(CachePolicyTest, WithoutFolderNothingIsReadOrWritten)
{
    auto c = client(kKey, false);
    // The same id request would be persistent with a folder, so the missing folder is the only
    // reason nothing is kept.
    c->_write_cache("id", Json{{"character_name", "a"}}, kUrl, shared(Json{{"ocid", "x"}}));
    EXPECT_EQ(c->_read_cache("id", Json{{"character_name", "a"}}, kUrl), nullptr);
    EXPECT_EQ(ee::_process_cache_get({c->_api_key_scope, kUrl}), ee::PROCESS_CACHE_MISS);
}

TEST_F(CachePolicyTest, WithoutSqliteTheAnswerGoesToAnExactFile)
{
    auto c = files_only_client();
    c->_write_cache("id", Json(), kUrl, shared(Json{{"ocid", "아델"}}));
    ASSERT_TRUE(drain_cache_writes());
    const fs::path file = dir / (kCacheKey + ".json");
    ASSERT_TRUE(fs::exists(file));
    const std::string text = read_text(file);
    // {"saved_at":"YYYY-MM-DDTHH:MM:SS","url":...,"scope":...,"schema_version":2,"data":{...}}
    const std::string expected_tail =
        R"(","url":")" + kStoredUrl + R"(","scope":")" + kScope + R"(","schema_version":2,"data":{"ocid":"아델"}})";
    // Guards the substr calls below, which throw when their start lies past the end of the text.
    ASSERT_GT(text.size(), expected_tail.size());
    EXPECT_EQ(text.substr(0, 13), R"({"saved_at":")");
    // The opening is 13 characters and the timestamp 19, so the fixed part starts at 32. Of the
    // timestamp only its length and the T at offset 10 are checked, not its value.
    EXPECT_EQ(text.substr(13 + 19), expected_tail);
    EXPECT_EQ(text[13 + 10], 'T');

    // A later read serves the file and, without SQLite, keeps it.
    date_file(file, 0);
    // Without this the answer could come from memory and the file would not be tested at all.
    ee::clear_api_runtime_memory_cache();
    auto reader = files_only_client();
    const JsonPtr hit = reader->_read_cache("id", Json(), kUrl);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (Json{{"ocid", "아델"}}));
    EXPECT_EQ(reader->cache_hits, 1);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(CachePolicyTest, FileReadWithSqliteMovesIntoSqlite)
{
    // The temporary client is gone after this statement; its queued write is finished by the drain
    // that follows.
    files_only_client()->_write_cache("id", Json(), kUrl, shared(Json{{"ocid", "o1"}}));
    ASSERT_TRUE(drain_cache_writes());
    // The file carries the real time of writing, which the fake clock could see as too old or
    // still to come. Age 0 makes it fresh.
    date_file(dir / (kCacheKey + ".json"), 0);
    ee::clear_api_runtime_memory_cache();
    auto c = client();
    ASSERT_TRUE(c->_read_cache("id", Json(), kUrl));
    // Moving the answer into SQLite and removing the file may still be pending after the read
    // returns, so both are checked only after a drain.
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_TRUE(json_files(dir).empty());
    const auto rows = sqlite_rows(dir);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, kStoredUrl);
    EXPECT_EQ(rows[0].payload, R"({"ocid":"o1"})");
}

struct FileCase
{
    const char* name;
    std::string content;       // empty: a valid file of this request and key
    std::optional<double> age; // seconds before now, for the modification time
    // Separate from file_stays, because a miss can either leave the file alone or delete it.
    bool hit;
    bool file_stays;
};

class FileLayerTest : public CachePolicyTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(FileLayerTest, FilesAreCheckedAgedAndCleanedUp)
{
    const auto& p = GetParam();
    auto c = files_only_client();
    const fs::path file = c->_cache_path(kUrl);
    // This saved_at lies 31 days before the fake now, beyond the 29-day limit, yet the fresh case
    // is a hit: age is taken from the modification time, not from this field.
    const std::string valid = R"({"saved_at":"2025-12-01T00:00:00","url":")" + kStoredUrl + R"(","scope":")" + kScope +
                              R"(","schema_version":2,"data":{"ocid":"o"}})";
    write_text(file, p.content.empty() ? valid : p.content);
    date_file(file, p.age.value_or(0.0));
    const JsonPtr hit = c->_read_cache("id", Json(), kUrl);
    EXPECT_EQ(bool(hit), p.hit) << p.name;
    EXPECT_EQ(fs::exists(file), p.file_stays) << p.name;
    EXPECT_EQ(c->cache_hits, p.hit ? 1 : 0);
}

// 2,505,600 seconds. The limit is inclusive: a file of exactly this age is served, one a second
// older is a miss and is deleted.
const double kLimit = 29 * 86400.0;
constexpr double kDay = 86400.0;

// A file for another address or scope is a miss but stays, while content that is not a JSON object
// is deleted. A file dated ahead of the clock is never served here: at 60 seconds it stays, at 400
// days it goes.
INSTANTIATE_TEST_SUITE_P(
    Files, FileLayerTest,
    ::testing::Values(FileCase{"fresh", "", std::nullopt, true, true},
                      FileCase{"exactly_at_the_limit", "", kLimit, true, true},
                      FileCase{"older_than_the_limit", "", kLimit + 1, false, false},
                      // Saved before the clock was put right: stale, and removed once far ahead.
                      FileCase{"a_minute_ahead_of_the_clock", "", -60.0, false, true},
                      FileCase{"far_ahead_of_the_clock", "", -400 * kDay, false, false},
                      FileCase{"other_address", R"({"url":"sha256:00","scope":")" + kScope + R"(","data":1})",
                               std::nullopt, false, true},
                      FileCase{"other_scope", R"({"url":")" + kStoredUrl + R"(","scope":"ff","data":1})", std::nullopt,
                               false, true},
                      FileCase{"not_json", "{broken", std::nullopt, false, false},
                      FileCase{"a_list", "[1,2]", std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CachePolicyTest, FullFileQueueMakesTheCallerWriteItself)
{
    auto c = files_only_client();
    // The writer is started first and then held, so nothing leaves the queue while the loop fills
    // it to capacity.
    ee::_ensure_cache_writer();
    ee::_CACHE_WRITE_QUEUE._hold(true);
    // The filler jobs point away from the file under test, so none of them can produce it.
    const fs::path nowhere = dir / "missing-folder" / "x.json";
    for (std::size_t i = 0; i < ee::CACHE_WRITE_QUEUE_CAPACITY; ++i)
        ASSERT_TRUE(ee::_CACHE_WRITE_QUEUE.put_nowait(
            std::make_shared<const ee::CacheWriteJob>(ee::CacheWriteJob{nowhere, Json::object()})));
    c->_write_cache("id", Json(), kUrl, shared(Json{{"ocid", "direct"}}));
    // Noted while the writer is still held, so only the calling thread can have made the file.
    // After the release a queued write could have made it too.
    const bool written_at_once = fs::exists(c->_cache_path(kUrl));
    ee::_CACHE_WRITE_QUEUE._hold(false);
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_TRUE(written_at_once);
}

TEST_F(CachePolicyTest, DifferentKeysShareNoLayer)
{
    auto first = client("first-key");
    auto second = client("second-key");
    first->_write_cache("id", Json(), kUrl, shared(Json{{"ocid", "mine"}}));
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_NE(first->_cache_address(kUrl), second->_cache_address(kUrl));
    EXPECT_NE(first->_cache_path(kUrl), second->_cache_path(kUrl));
    // The first client's answer is in the shared layers by now, yet the second key misses. The
    // check is repeated after clearing memory, so the disk layer is tested without the in-process
    // copies.
    EXPECT_EQ(second->_read_cache("id", Json(), kUrl), nullptr);
    ee::clear_api_runtime_memory_cache();
    EXPECT_EQ(second->_read_cache("id", Json(), kUrl), nullptr);
    // Shows that the answer was on disk all along, so the misses above come from the different key
    // and not from a lost write.
    EXPECT_TRUE(first->_read_cache("id", Json(), kUrl));
}

} // namespace
} // namespace kelvarn::testing
