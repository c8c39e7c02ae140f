/*
 * Checks an index that maps a hash to a position in a list the caller keeps, with keys compared
 * through a callback that looks at the list. Keys pairs such a list with its table and keeps the
 * two in step. The tests cover growth, several keys under one hash, and a list changed without the
 * table knowing.
 */
#include "kelvarn/base/position_table.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kelvarn::PositionTable;

struct Keys
{
    std::vector<std::string> list;
    PositionTable table;

    std::uint32_t find(const std::string& key, bool* mismatched = nullptr) const
    {
        return table.find(
            PositionTable::hash_of(key), [&](std::uint32_t at) { return list[at] == key; }, mismatched);
    }
    bool insert(const std::string& key)
    {
        // The new position is the list's present size, and the key is appended only after the
        // table took it. The callback is therefore not asked about a position past the end, and a
        // refused repeat leaves the list unchanged.
        const bool added = table.insert(PositionTable::hash_of(key), std::uint32_t(list.size()),
                                        [&](std::uint32_t at) { return list[at] == key; });
        if (added)
            list.push_back(key);
        return added;
    }
};

TEST(PositionTable, FindsEveryKeyThroughItsGrowthAndRefusesRepeats)
{
    Keys keys;
    EXPECT_EQ(keys.find("스카니아|없음"), PositionTable::npos); // an empty table
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(keys.insert("스카니아|후보" + std::to_string(i)));
    EXPECT_FALSE(keys.insert("스카니아|후보17"));
    EXPECT_EQ(keys.table.size(), 5000u);
    for (int i = 0; i < 5000; i += 7)
        ASSERT_EQ(keys.find("스카니아|후보" + std::to_string(i)), std::uint32_t(i)) << i;
    EXPECT_EQ(keys.find("스카니아|후보5000"), PositionTable::npos);
}

TEST(PositionTable, KeysOfOneHashAreToldApartByTheirElements)
{
    // Every key under one hash: each probe meets the others first.
    std::vector<std::string> list;
    PositionTable table;
    const auto same_as = [&](const std::string& key) { return [&list, key](std::uint32_t at) { return list[at] == key; }; };
    for (const char* key : {"가", "나", "다", "라"}) {
        ASSERT_TRUE(table.insert(42, std::uint32_t(list.size()), same_as(key)));
        list.push_back(key);
    }
    // Position 9 has no element in the list; the equal key at 2 must be found and the insert
    // refused before 9 is stored.
    EXPECT_FALSE(table.insert(42, 9, same_as("다")));
    bool mismatched = false;
    EXPECT_EQ(table.find(42, same_as("라"), &mismatched), 3u);
    EXPECT_TRUE(mismatched);
    mismatched = false;
    EXPECT_EQ(table.find(42, same_as("마"), &mismatched), PositionTable::npos);
    EXPECT_TRUE(mismatched);
}

TEST(PositionTable, APositionGoneStaleIsReportedNotFound)
{
    Keys keys;
    keys.insert("a");
    keys.insert("b");
    std::swap(keys.list[0], keys.list[1]); // the list changed behind the table's back
    bool mismatched = false;
    // The hash of a leads to position 0, which now holds b. mismatched reports that an entry was
    // met whose element differed.
    EXPECT_EQ(keys.find("a", &mismatched), PositionTable::npos);
    EXPECT_TRUE(mismatched);
    keys.table.clear();
    EXPECT_EQ(keys.table.size(), 0u);
    keys.table.reserve(2);
    // add takes no comparison callback, so keeping repeats out is up to the caller.
    keys.table.add(PositionTable::hash_of("b"), 0);
    keys.table.add(PositionTable::hash_of("a"), 1);
    EXPECT_EQ(keys.find("a"), 1u);
}

} // namespace
