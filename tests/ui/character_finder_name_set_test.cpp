// The detailed search's set of names: found across the chunks its saves seal, in code-point order,
// and chunks handed to a save stay as they were.

#include "kelvarn/ui/character_finder_module/search/name_set.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace cfm = kelvarn::ui::character_finder_module;

namespace {

// Flattens sealed chunks in chunk order, then index order, copying each name so the result can be
// compared whatever later happens to the set.
std::vector<std::string> names_of(const cfm::NameSet::Sealed& chunks)
{
    std::vector<std::string> names;
    for (const auto& chunk : chunks) {
        for (std::size_t i = 0; i < chunk->size(); ++i)
            names.emplace_back(chunk->at(i));
    }
    return names;
}

TEST(NameSetTest, FindsEveryNameAcrossSealedChunksAndTheOpenOne)
{
    cfm::NameSet set;
    std::vector<std::string> all;
    for (int i = 0; i < 3000; ++i) {
        all.push_back((i % 3 ? "후보" : "cand") + std::to_string(i));
        ASSERT_TRUE(set.insert(all.back()));
        // The seals fall unevenly: i = 0 seals one name, i = 7 the next seven, i = 14 seven more.
        // The last pass, i = 2999, seals too (2999 % 25 = 24), so the name inserted after the loop
        // is the one looked up in the open chunk.
        if (i % 25 == 24 || i % 97 == 0)
            set.seal();
        if (i % 7 == 0) // seals of nothing new change nothing
            set.seal();
    }
    EXPECT_EQ(set.size(), all.size());
    for (const std::string& name : all) {
        EXPECT_TRUE(set.contains(name)) << name;
        EXPECT_FALSE(set.insert(name)) << name;
    }
    EXPECT_EQ(set.size(), all.size());
    // "cand1" is absent because 1 % 3 is not 0, so that number was stored as "후보1". The others are
    // one past the end, a bare prefix, and a stored name with a trailing blank.
    for (std::string_view absent : {"후보3000", "", "cand1", "후보", "cand0 "})
        EXPECT_FALSE(set.contains(absent)) << absent;
    EXPECT_TRUE(set.insert(""));
    EXPECT_TRUE(set.contains(""));
}

TEST(NameSetTest, SortedIsCodePointOrder)
{
    cfm::NameSet set{"하늘", "Zed", "apple", "가람", "Apple", "가"};
    set.seal();
    // Inserted after the seal, so sorted() has to merge it between the ASCII names and the Hangul
    // ones.
    set.insert("ß");
    const std::vector<std::string_view> want = {"Apple", "Zed", "apple", "ß", "가", "가람", "하늘"};
    EXPECT_EQ(set.sorted(), want);
}

TEST(NameSetTest, ChunksHandedOutKeepTheirNamesWhileTheSetGoesOn)
{
    cfm::NameSet set{"가", "나"};
    const cfm::NameSet::Sealed first = set.seal();
    set.insert("다");
    // A seal returns the earlier chunks as well as the new one, which is why second holds three
    // names.
    const cfm::NameSet::Sealed second = set.seal();
    set.clear();
    set.insert("라");

    EXPECT_EQ(names_of(first), (std::vector<std::string>{"가", "나"}));
    EXPECT_EQ(names_of(second), (std::vector<std::string>{"가", "나", "다"}));
    EXPECT_EQ(names_of(set.seal()), (std::vector<std::string>{"라"}));
    EXPECT_FALSE(set.contains("가"));
    EXPECT_EQ(set.size(), 1u);
}

TEST(NameSetTest, EqualityIgnoresOrderAndChunks)
{
    cfm::NameSet a{"A", "B", "C"};
    cfm::NameSet b{"C"};
    b.seal();
    b.insert({"A", "B"});
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == (cfm::NameSet{"A", "B", "D"}));
    EXPECT_FALSE(a == (cfm::NameSet{"A", "B"}));
}

} // namespace
