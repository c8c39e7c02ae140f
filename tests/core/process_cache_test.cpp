/*
 * Checks the in-memory cache of API answers: lifetimes, eviction by count and by bytes, separation
 * by scope, use from several threads and release after a search. The cache is process-wide, so the
 * fixture empties it around each test and installs a fake clock that moves only when a test
 * advances it. Lookups change state too: a hit makes its entry the most recently used and an
 * expired entry is removed, so the order of the checks is part of each test.
 */
#include "kelvarn/core/equipment_engine/process_cache.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/core/api_cache.h"

namespace ee = kelvarn::core::equipment_engine;
using ee::JsonPtr;
using ee::PROCESS_CACHE_MISS;
using ee::ProcessCacheKey;
using kelvarn::Json;

namespace {

const std::string kScope(64, 'a');

// Equal numbers and scopes build equal keys, so tests recreate a key instead of keeping it.
ProcessCacheKey key(int i, const std::string& scope = kScope)
{
    return {scope, "https://open.api.nexon.com/maplestory/v1/character/basic?ocid=" + std::to_string(i)};
}

// Carries its number in "n", which lets a hit be matched to the key it was stored under.
JsonPtr value(int i)
{
    return std::make_shared<const Json>(Json::object({{"n", i}}));
}

class ProcessCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { ee::clear_api_runtime_memory_cache(); }
    void TearDown() override { ee::clear_api_runtime_memory_cache(); }
    // Must be declared before `scoped`: members are initialised in declaration order, and `scoped`
    // takes this pointer. Both outlive TearDown, so the final clear still runs under the fake
    // clock.
    std::shared_ptr<kelvarn::clock::FakeSource> fake = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource scoped{fake};
};

// A miss is recognised by pointer identity, so the marker must differ from null and from the
// marker of the other cache.
TEST_F(ProcessCacheTest, MarkerIsUniqueAndNotNull)
{
    ASSERT_NE(PROCESS_CACHE_MISS, nullptr);
    EXPECT_NE(PROCESS_CACHE_MISS, kelvarn::core::api_cache::CACHE_MISS);
    EXPECT_EQ(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS);
}

// Compares addresses: a hit shares the stored object and makes no deep copy.
TEST_F(ProcessCacheTest, HitHandsOutTheStoredValueItself)
{
    auto stored = value(7);
    ee::_process_cache_put(key(7), stored, 15.0);
    auto first = ee::_process_cache_get(key(7));
    auto second = ee::_process_cache_get(key(7));
    EXPECT_EQ(first.get(), stored.get());
    EXPECT_EQ(second.get(), stored.get());
}

// A JSON null and a null pointer both come back as a pointer to a JSON null, so a caller can tell
// them from a miss and dereference the hit.
TEST_F(ProcessCacheTest, StoredNullIsAHit)
{
    ee::_process_cache_put(key(1), std::make_shared<const Json>(nullptr), 15.0);
    ee::_process_cache_put(key(2), nullptr, 15.0);
    for (int i : {1, 2}) {
        auto hit = ee::_process_cache_get(key(i));
        ASSERT_NE(hit, PROCESS_CACHE_MISS);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit->is_null());
    }
}

// The end of the lifetime is exclusive: stored for 15 seconds, the entry is a hit at 14.5 and a
// miss at exactly 15.
TEST_F(ProcessCacheTest, EntryExpiringAtNowIsMissedAndRemoved)
{
    ee::_process_cache_put(key(1), value(1), 15.0);
    fake->advance(14.5);
    EXPECT_NE(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS);
    fake->advance(0.5); // exactly the expiry
    EXPECT_EQ(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS);
    // The first miss removed it: turning the clock back does not revive it.
    kelvarn::clock::ScopedSource earlier(std::make_shared<kelvarn::clock::FakeSource>());
    EXPECT_EQ(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS);
}

TEST_F(ProcessCacheTest, LifetimeBelowATenthBecomesATenth)
{
    struct Case
    {
        std::optional<double> ttl;
        double alive_at; // still a hit this long after the store
        double dead_at;  // a miss this long after the store
    };
    std::vector<Case> cases = {
        {0.0, 0.09, 0.1}, {-30.0, 0.09, 0.1}, {0.05, 0.09, 0.1}, {0.25, 0.24, 0.25}, {300.0, 299.9, 300.0}};
    for (const auto& tc : cases) {
        ee::clear_api_runtime_memory_cache();
        kelvarn::clock::ScopedSource fresh(
            std::make_shared<kelvarn::clock::FakeSource>(kelvarn::clock::UtcTime{}, 1000.0));
        ee::_process_cache_put(key(1), value(1), tc.ttl);
        // A second key with the same lifetime, so the expiry check uses an entry that no lookup
        // has touched.
        ee::_process_cache_put(key(2), value(2), tc.ttl);
        kelvarn::clock::ScopedSource alive(
            std::make_shared<kelvarn::clock::FakeSource>(kelvarn::clock::UtcTime{}, 1000.0 + tc.alive_at));
        EXPECT_NE(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS) << *tc.ttl;
        kelvarn::clock::ScopedSource dead(
            std::make_shared<kelvarn::clock::FakeSource>(kelvarn::clock::UtcTime{}, 1000.0 + tc.dead_at));
        EXPECT_EQ(ee::_process_cache_get(key(2)), PROCESS_CACHE_MISS) << *tc.ttl;
    }
}

// nullopt means no expiry at all, unlike 0.0, which becomes a tenth of a second.
TEST_F(ProcessCacheTest, EntryWithoutLifetimeNeverExpires)
{
    ee::_process_cache_put(key(1), value(1), std::nullopt);
    fake->advance(1e9);
    EXPECT_NE(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS);
}

// Keys 0 to 1023 fill the 1024 places; storing key 1024 pushes out key 0, the least recently used.
TEST_F(ProcessCacheTest, StoreNumber1025EvictsTheFirst)
{
    for (int i = 0; i < 1025; ++i)
        ee::_process_cache_put(key(i), value(i), 300.0);
    EXPECT_EQ(ee::_process_cache_get(key(0)), PROCESS_CACHE_MISS);
    for (int i = 1; i < 1025; ++i) {
        auto hit = ee::_process_cache_get(key(i));
        ASSERT_NE(hit, PROCESS_CACHE_MISS) << i;
        EXPECT_EQ((*hit)["n"], i);
    }
}

// After the fill the order from oldest is 0, 1, 2, 3 and so on. Touching 0, 1 and 2 in turn leaves
// 3 at the front.
TEST_F(ProcessCacheTest, HitAndRestoreMakeAnEntryMostRecentlyUsed)
{
    for (int i = 0; i < 1024; ++i)
        ee::_process_cache_put(key(i), value(i), 300.0);
    ASSERT_NE(ee::_process_cache_get(key(0)), PROCESS_CACHE_MISS);  // key 0 is now the newest
    ee::_process_cache_put(key(1), value(-1), 600.0);               // replaced in place: evicts nothing
    // This lookup is also set-up: without it key 2, not key 3, would be the next to go.
    EXPECT_NE(ee::_process_cache_get(key(2)), PROCESS_CACHE_MISS);
    ee::_process_cache_put(key(5000), value(5000), 300.0); // evicts key 3, the oldest now
    EXPECT_EQ(ee::_process_cache_get(key(3)), PROCESS_CACHE_MISS);
    for (int i : {0, 1, 2, 4, 1023, 5000})
        EXPECT_NE(ee::_process_cache_get(key(i)), PROCESS_CACHE_MISS) << i;
    // The replacement carries the new data and the new lifetime.
    fake->advance(300.0);
    // 300 seconds after the stores, key 0 reaches its end while key 1, replaced with 600, is still
    // alive.
    auto replaced = ee::_process_cache_get(key(1));
    ASSERT_NE(replaced, PROCESS_CACHE_MISS);
    EXPECT_EQ((*replaced)["n"], -1);
    EXPECT_EQ(ee::_process_cache_get(key(0)), PROCESS_CACHE_MISS);
}

// Expired entries still count towards the 1024 places. Key 0 is never looked up here, because that
// would remove it and free its place early.
TEST_F(ProcessCacheTest, ExpiredEntryHoldsItsPlaceUntilEvicted)
{
    ee::_process_cache_put(key(0), value(0), 0.1);
    fake->advance(1.0);
    for (int i = 1; i <= 1024; ++i) // the 1024th store evicts the expired key 0, not a live one
        ee::_process_cache_put(key(i), value(i), 300.0);
    ee::_process_cache_put(key(1025), value(1025), 300.0); // and the next evicts key 1
    EXPECT_EQ(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS);
    EXPECT_NE(ee::_process_cache_get(key(2)), PROCESS_CACHE_MISS);
}

TEST_F(ProcessCacheTest, ClearEmptiesTheCacheAndStoresWorkAfter)
{
    for (int i = 0; i < 10; ++i)
        ee::_process_cache_put(key(i), value(i), 300.0);
    ee::clear_api_runtime_memory_cache();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ee::_process_cache_get(key(i)), PROCESS_CACHE_MISS);
    ee::_process_cache_put(key(3), value(3), 300.0);
    EXPECT_NE(ee::_process_cache_get(key(3)), PROCESS_CACHE_MISS);
}

// Both keys have the same address and differ only in scope, so a cache keyed by address alone
// would fail here.
TEST_F(ProcessCacheTest, DifferentKeyScopesNeverShare)
{
    const std::string other_scope(64, 'b');
    ee::_process_cache_put(key(1, kScope), value(1), 300.0);
    EXPECT_EQ(ee::_process_cache_get(key(1, other_scope)), PROCESS_CACHE_MISS);
    ee::_process_cache_put(key(1, other_scope), value(2), 300.0);
    EXPECT_EQ((*ee::_process_cache_get(key(1, kScope)))["n"], 1);
    EXPECT_EQ((*ee::_process_cache_get(key(1, other_scope)))["n"], 2);
}

// 1500 keys compete for 1024 places, so stores, hits and evictions overlap across the eight
// threads.
TEST_F(ProcessCacheTest, ConcurrentStoresAndLookupsStayConsistent)
{
    // Each key always holds the value of its own number, so any hit must match its key.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 20000; ++round) {
                // Spreads the threads over different keys: thread 1 in round 2 uses 14 + 131 =
                // 145.
                int i = (round * 7 + t * 131) % 1500;
                if (round % 3 == 0)
                    ee::_process_cache_put(key(i), value(i), 300.0);
                // The returned pointer shares ownership, so the value stays readable even if
                // another thread evicts the entry meanwhile.
                auto hit = ee::_process_cache_get(key(i));
                if (hit != PROCESS_CACHE_MISS && (*hit)["n"] != i)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Read only after every thread has been joined, so no increment can still be on its way.
    EXPECT_EQ(wrong.load(), 0);
    int live = 0;
    for (int i = 0; i < 1500; ++i)
        live += ee::_process_cache_get(key(i)) != PROCESS_CACHE_MISS;
    // Exactly full: stores happen every third round, so a thread's stored keys advance by 21 and
    // cover 500 of the 1500. The threads' offsets together reach all of them, and the fake clock
    // never moves, so nothing expires.
    EXPECT_EQ(live, 1024);
}

// An answer whose footprint is about `bytes` (one long text).
JsonPtr large(std::size_t bytes, int tag)
{
    return std::make_shared<const Json>(Json::object({{"n", tag}, {"body", std::string(bytes, 'x')}}));
}

TEST(JsonFootprint, CountsNodesTextsAndContainers)
{
    // A number lives inside its node and adds nothing to the node's size.
    EXPECT_EQ(ee::json_footprint(Json(5)), sizeof(Json));
    // Short text fits in the string object's own buffer, so it costs no more than an empty one.
    EXPECT_EQ(ee::json_footprint(Json("short")), ee::json_footprint(Json("")));
    const std::string text(100'000, 'a');
    EXPECT_GE(ee::json_footprint(Json(text)), text.size());
    Json many = Json::array();
    for (int i = 0; i < 10'000; ++i)
        many.push_back(Json::object({{"key", i}}));
    // Each item is a node and a map of one member.
    EXPECT_GE(ee::json_footprint(many), 10'000 * (sizeof(Json) + sizeof(Json::object_t::value_type)));
    // Deep nesting is walked without recursion.
    Json deep = 1;
    for (int i = 0; i < 100'000; ++i)
        deep = Json::array({std::move(deep)});
    // One node per level is the least that may be counted.
    EXPECT_GE(ee::json_footprint(deep), 100'000 * sizeof(Json));
}

TEST_F(ProcessCacheTest, LargeAnswersAreBoundByTheByteBudget)
{
    // The text alone takes an eighth of the budget and the surrounding object adds more, so fewer
    // than eight such answers fit.
    const std::size_t each = ee::PROCESS_CACHE_BYTE_BUDGET / 8;
    const int fit = 8; // answers of `each` bytes
    for (int i = 0; i < fit + 4; ++i)
        ee::_process_cache_put(key(i), large(each, i), 300.0);
    EXPECT_LE(ee::_process_cache_bytes(), ee::PROCESS_CACHE_BYTE_BUDGET);
    // The oldest went first; the newest are all there.
    EXPECT_EQ(ee::_process_cache_get(key(0)), PROCESS_CACHE_MISS);
    EXPECT_EQ(ee::_process_cache_get(key(4)), PROCESS_CACHE_MISS);
    // Twelve stores leave at most keys 5 to 11, as key 4 is already gone. Starting at 6 leaves
    // room for one answer's worth of overhead.
    for (int i = 6; i < fit + 4; ++i)
        EXPECT_NE(ee::_process_cache_get(key(i)), PROCESS_CACHE_MISS) << i;
    // Small answers still take all 1024 places beside them.
    ee::clear_api_runtime_memory_cache();
    EXPECT_EQ(ee::_process_cache_bytes(), 0u);
    for (int i = 0; i < 1024; ++i)
        ee::_process_cache_put(key(i), value(i), 300.0);
    // Here the count is the limit that is reached, not the bytes.
    EXPECT_EQ(ee::_process_cache_size(), 1024u);
}

// An oversized answer is still accepted: eviction clears the others but spares the newest entry.
// Once key 3 is the newest, key 2 loses that protection.
TEST_F(ProcessCacheTest, AnswerAboveTheBudgetStaysAloneUntilTheNextStore)
{
    ee::_process_cache_put(key(1), value(1), 300.0);
    ee::_process_cache_put(key(2), large(ee::PROCESS_CACHE_BYTE_BUDGET + (std::size_t(1) << 20), 2), 300.0);
    EXPECT_EQ(ee::_process_cache_get(key(1)), PROCESS_CACHE_MISS);
    EXPECT_NE(ee::_process_cache_get(key(2)), PROCESS_CACHE_MISS);
    ee::_process_cache_put(key(3), value(3), 300.0);
    EXPECT_EQ(ee::_process_cache_get(key(2)), PROCESS_CACHE_MISS);
    EXPECT_NE(ee::_process_cache_get(key(3)), PROCESS_CACHE_MISS);
    // Less than the extra mebibyte alone, so the large answer's bytes were given back when it
    // left.
    EXPECT_LT(ee::_process_cache_bytes(), std::size_t(1) << 20);
}

TEST_F(ProcessCacheTest, ReplacingAnEntryKeepsTheByteCountRight)
{
    const std::size_t half = ee::PROCESS_CACHE_BYTE_BUDGET / 2;
    ee::_process_cache_put(key(1), large(half, 1), 300.0);
    const std::size_t held = ee::_process_cache_bytes();
    ee::_process_cache_put(key(1), value(1), 300.0);
    // The old text of `half` bytes must be subtracted on replacement; the 4096 leaves room for the
    // small value that took its place.
    EXPECT_LT(ee::_process_cache_bytes(), held - half + 4096);
    ee::_process_cache_get(key(1));
    fake->advance(300.0);
    ee::_process_cache_get(key(1)); // expired: removed
    // Zero shows that removal subtracts exactly what the store added, with no remainder building
    // up.
    EXPECT_EQ(ee::_process_cache_bytes(), 0u);
}

TEST_F(ProcessCacheTest, SweepRemovesOnlyWhatHasExpired)
{
    ee::_process_cache_put(key(1), value(1), 15.0);
    ee::_process_cache_put(key(2), value(2), 300.0);
    ee::_process_cache_put(key(3), value(3), std::nullopt);
    fake->advance(15.0);
    EXPECT_GT(ee::_process_cache_sweep_expired(), 0u);
    // Counted before any lookup, since a lookup would itself remove an expired entry and hide a
    // sweep that missed it.
    EXPECT_EQ(ee::_process_cache_size(), 2u);
    EXPECT_NE(ee::_process_cache_get(key(2)), PROCESS_CACHE_MISS);
    EXPECT_NE(ee::_process_cache_get(key(3)), PROCESS_CACHE_MISS);
    // With nothing left to expire, a repeated sweep reports zero.
    EXPECT_EQ(ee::_process_cache_sweep_expired(), 0u);
}

// Waits in real time (the releaser's own thread moves on its own) until `done` holds.
template <typename F> bool eventually(F done)
{
    // Uses the real steady clock, because the fake one stands still while polling. The 30 seconds
    // only limit how long a failure takes; success returns at the next poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// At 20 seconds key 1 is past its 15, while key 2 has 280 left and must survive the release.
TEST_F(ProcessCacheTest, ReleaseAfterASearchKeepsLifetimesAndFreesAtTheirEnd)
{
    ee::_process_cache_put(key(1), value(1), 15.0);
    ee::_process_cache_put(key(2), value(2), 300.0);
    fake->advance(20.0);
    ee::release_api_memory_after_search();
    // What had expired goes at once; what still lives stays a hit.
    ASSERT_TRUE(eventually([] { return ee::_process_cache_size() == 1; }));
    EXPECT_NE(ee::_process_cache_get(key(2)), PROCESS_CACHE_MISS);
    // Once its lifetime has passed it goes too, with no lookup of its own.
    fake->advance(300.0);
    // No second release call is made: the earlier one must still take care of key 2, now 320
    // seconds old with a lifetime of 300.
    EXPECT_TRUE(eventually([] { return ee::_process_cache_size() == 0; }));
    EXPECT_EQ(ee::_process_cache_bytes(), 0u);
}

} // namespace
