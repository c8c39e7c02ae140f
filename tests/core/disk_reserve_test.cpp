// The response cache gives way to the search records: on a nearly full disk it writes nothing, says so
// once in its client's log and writes again once there is room.

#include "kelvarn/core/disk_reserve.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "api_client_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/core/api_cache.h"
#include "support/small_disk.h"

namespace kelvarn::testing {
namespace {

namespace fs = std::filesystem;
namespace reserve = core::disk_reserve;

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
const std::string kKey = "reserve-test-key";
const std::string kHeldBack = "응답 캐시 저장 중지 · ";

std::string id_url(const std::string& name)
{
    return "https://open.api.nexon.com/maplestory/v1/id?character_name=" + name;
}

std::size_t sqlite_rows(const fs::path& dir)
{
    sqlite3* db = nullptr;
    std::size_t rows = 0;
    if (sqlite3_open_v2(path_text::to_utf8(dir / "api_cache.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM api_cache", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            rows = std::size_t(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

std::size_t json_files(const fs::path& dir)
{
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        files += entry.path().extension() == ".json" ? 1 : 0;
    return files;
}

class CacheOnASmallDisk : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        client = std::make_unique<ee::AdaptiveApiClient>(
            kKey, stop, ee::ClientOptions{.log_cb = log.callback(), .cache_dir = dir()});
        ASSERT_NE(client->_sqlite_cache, nullptr);
    }
    void TearDown() override
    {
        drain_cache_writes();
        client.reset();
        ApiClientTest::TearDown();
    }

    fs::path dir() const { return disk.path() / "api_cache"; }
    void answer(const std::string& name)
    {
        client->_write_cache("id", Json{{"character_name", name}}, id_url(name),
                             std::make_shared<const Json>(Json{{"ocid", "ocid-" + name}}));
    }
    // Leaves a little less free than the reserve: far more than a cache row needs.
    void nearly_fill() { disk.fill_to(reserve::reserve() - kMiB); }
    std::vector<std::string> held_back_lines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.starts_with(kHeldBack))
                out.push_back(line);
        return out;
    }

    SmallDisk disk{reserve::MINIMUM_RESERVE * 2};
    std::unique_ptr<ee::AdaptiveApiClient> client;
};

TEST_F(CacheOnASmallDisk, WritesNothingBelowTheReserveSaysSoOnceAndWritesAgainWithRoom)
{
    answer("가");
    ASSERT_TRUE(drain_cache_writes());
    ASSERT_EQ(sqlite_rows(dir()), 1u);

    nearly_fill();
    answer("나");
    answer("다");
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_EQ(sqlite_rows(dir()), 1u);
    EXPECT_EQ(json_files(dir()), 0u); // nor the older per-URL files
    EXPECT_NE(client->_read_cache("id", Json{{"character_name", "나"}}, id_url("나")), nullptr); // kept in memory
    ASSERT_EQ(held_back_lines().size(), 1u);
    EXPECT_EQ(held_back_lines()[0], kHeldBack + "디스크 여유 공간이 " + std::to_string(reserve::reserve_mib()) +
                                        "MB보다 적어 검색 기록을 저장할 공간을 남겨 둡니다.");

    disk.unfill();
    answer("라");
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_EQ(sqlite_rows(dir()), 2u);
    EXPECT_EQ(held_back_lines().size(), 1u);
}

TEST_F(CacheOnASmallDisk, RowsQueuedBeforeTheDiskFilledAreDropped)
{
    client->_sqlite_cache->_hold_writer(true);
    answer("가");
    answer("나");
    nearly_fill();
    client->_sqlite_cache->_hold_writer(false);
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_EQ(sqlite_rows(dir()), 0u);

    disk.unfill();
    answer("다");
    ASSERT_TRUE(drain_cache_writes());
    EXPECT_EQ(sqlite_rows(dir()), 1u);
}

TEST(DiskReserve, AFolderFarAboveTheReserveIsLookedAtAgainOnlyAfterASecond)
{
    const auto clock_source = std::make_shared<clock::FakeSource>();
    const clock::ScopedSource scoped(clock_source);
    struct Case
    {
        std::string what;
        std::uint64_t beyond_reserve; // what the first look finds
        int looks_within_the_second;  // of three questions asked inside one second
    };
    const std::vector<Case> cases = {
        {"far above", reserve::FAR_ABOVE + 5 * kMiB, 1},
        {"near the reserve", reserve::FAR_ABOVE - kMiB, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        std::uint64_t available = reserve::reserve() + c.beyond_reserve;
        reserve::_set_space_reader([&](const fs::path&) -> std::optional<std::uint64_t> {
            ++looks;
            return available;
        });
        EXPECT_TRUE(reserve::has_room("/cache"));
        available = reserve::reserve() / 2; // the disk fills meanwhile
        clock_source->advance(0.4);
        const bool second = reserve::has_room("/cache");
        clock_source->advance(0.5);
        reserve::has_room("/cache");
        EXPECT_EQ(looks, c.looks_within_the_second);
        EXPECT_EQ(second, c.looks_within_the_second == 1); // only a look finds the disk full
        clock_source->advance(0.2); // past the second: looked at again, and full
        EXPECT_FALSE(reserve::has_room("/cache"));
        EXPECT_FALSE(reserve::has_room("/cache")); // and from then on every time
        EXPECT_EQ(looks, c.looks_within_the_second + 2);
    }
    reserve::_set_space_reader(nullptr);
}

// Last in this file: the largest record stays noted for the rest of the process.
TEST(DiskReserve, GrowsWithTheLargestRecordAndNeverShrinks)
{
    EXPECT_GE(reserve::reserve(), reserve::MINIMUM_RESERVE);
    reserve::note_record(kMiB); // three copies fit in the floor
    EXPECT_EQ(reserve::reserve(), std::max(reserve::MINIMUM_RESERVE, 3 * reserve::largest_record()));
    reserve::note_record(20 * kMiB);
    EXPECT_EQ(reserve::reserve(), 60 * kMiB);
    EXPECT_EQ(reserve::reserve_mib(), 60u);
    reserve::note_record(2 * kMiB);
    EXPECT_EQ(reserve::reserve(), 60 * kMiB);
    EXPECT_TRUE(reserve::has_room(fs::path("/no/such/folder/at/all"))); // unknown space: the cache decides
}

} // namespace
} // namespace kelvarn::testing
