// Name suggestions and the exact name index over a small catalog of the test's own.
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <gtest/gtest.h>

#include "core/coordi_test_support.h"
#include "kelvarn/base/errors.h"

namespace {

using kelvarn::Json;
using kelvarn::test::outfit_item;
using kelvarn::test::set_entry;
namespace coordi = kelvarn::core::coordi_catalog;
using Ids = std::vector<std::int64_t>;

using CoordiBuiltInSuggestions = kelvarn::test::CoordiData;

TEST_F(CoordiBuiltInSuggestions, TheShortestAngeloNameComesFirst)
{
    // Only the first place departs from id order; the other seven hairs follow by rising id.
    EXPECT_EQ(ids(coordi::suggestions("안젤로")), (Ids{65387, 65380, 65381, 65382, 65383, 65384, 65385, 65386}));
    EXPECT_EQ(ids(coordi::suggestions("안젤로", "", 2)), (Ids{65387, 65380}));
    // Blanks in the query, in front or missing inside, do not hinder the match.
    EXPECT_EQ(ids(coordi::suggestions(" 빨간색 안젤로헤어", "헤어")), (Ids{65381}));
    EXPECT_EQ(ids(coordi::suggestions("안젤로", "모자")), Ids{});
}

TEST_F(CoordiBuiltInSuggestions, TheBareStyleNameStandsForTheBlackHair)
{
    // The index is keyed by the normalised spelling, so names pass through key() first. at()
    // throws on a missing key, which would fail the test as well.
    const coordi::ExactIndex& exact = coordi::exact_index();
    EXPECT_EQ(ids(exact.at(coordi::key("안젤로 헤어"))), (Ids{65380}));
    EXPECT_EQ(ids(exact.at(coordi::key("검은색 안젤로 헤어"))), (Ids{65380}));
    EXPECT_EQ(ids(exact.at(coordi::key("빨간색 안젤로 헤어"))), (Ids{65381}));
    // The same address twice: the index is built once and kept.
    EXPECT_EQ(&exact, &coordi::exact_index());
    // Only catalog names are offered: the bare name is no record's own.
    EXPECT_EQ(ids(coordi::suggestions("안젤로 헤어")).front(), 65387);
}

class CoordiSuggestions : public kelvarn::test::CoordiData
{
protected:
    void SetUp() override
    {
        // The base SetUp creates data/ and resets the module, so it has to run before the catalog
        // is written.
        CoordiData::SetUp();
        write_catalog({
            outfit_item(13, "큰모자", "모자"),
            outfit_item(12, "모자 장식품", "모자"),
            outfit_item(20, "모자끈", "모자"),
            outfit_item(11, "모자끈", "모자"),
            outfit_item(21, "모자끈", "신발"),
            outfit_item(9, "작은모자", "모자"),
            outfit_item(8, "빨간모자", "모자"),
            outfit_item(10, "[공용] 모자", "모자"),
            outfit_item(30, "모자 머리", "헤어"),
        });
    }
};

TEST_F(CoordiSuggestions, BestMatchesFirstOnePerNameAndSlot)
{
    // For "모자" the record whose name equals the query once its tag is dropped leads (10). Names
    // beginning with it follow, shorter first (11, 21, 30, 12), then names that merely contain it
    // (13, 8, 9). Equal lengths go by id, and 20 is absent because 11 has the same name and slot.
    // A query that is only a tag counts as empty.
    const std::vector<std::tuple<std::string, std::string, std::size_t, Ids>> cases{
        {"모자", "", 10, {10, 11, 21, 30, 12, 13, 8, 9}},
        {"ＭＯ자", "", 10, {}},
        {"모 자", "모자", 10, {10, 11, 12, 13, 8, 9}},
        {"모자", "헤어", 10, {30}},
        {"모자", "신발", 10, {21}},
        {"모자", "망토", 10, {}},
        {"모자", "", 2, {10, 11}},
        {"모자", "", 0, {}},
        {"모자끈", "", 10, {11, 21}},
        {"", "", 10, {}},
        {" [공용] ", "", 10, {}},
        {"없는 이름", "", 10, {}},
    };
    for (const auto& [text, part, limit, expected] : cases)
        EXPECT_EQ(ids(coordi::suggestions(text, part, limit)), expected) << text << " / " << part << " / " << limit;
}

TEST_F(CoordiSuggestions, OneNameInTwoSlotsHasTwoExactRecords)
{
    // Record 20 shares both name and slot with 11, and the lower id stays.
    EXPECT_EQ(ids(coordi::exact_index().at("모자끈")), (Ids{11, 21}));
    EXPECT_EQ(ids(coordi::exact_index().at("모자")), (Ids{10}));
    // The start of a name, here of "모자 장식품", is no key.
    EXPECT_EQ(coordi::exact_index().count("모자장식"), 0u);
}

TEST_F(CoordiSuggestions, SetEntryNamesBecomeExactKeys)
{
    // Entries under "items" and "rewards" both tie a name to a record id. An id outside the
    // catalog, or none at all, adds no key. "큰모자" is tied to 8 although the catalog gives that
    // name to 13.
    write_sets(Json::array({{{"name", "세트"},
                             {"items", Json::array({set_entry("별명 모자", 10, "모자"),
                                                    set_entry("큰모자", 8, "모자"),
                                                    set_entry("작은모자", 30, "헤어"),
                                                    set_entry("없는 번호", 999, "모자"),
                                                    {{"name", "번호 없는 모자"}, {"part", "모자"}}})},
                             {"rewards", Json::array({set_entry("보상 이름", 12, "모자")})}}}));
    const coordi::ExactIndex& exact = coordi::exact_index();
    EXPECT_EQ(ids(exact.at(coordi::key("별명 모자"))), (Ids{10}));
    EXPECT_EQ(ids(exact.at(coordi::key("보상 이름"))), (Ids{12}));
    EXPECT_EQ(ids(exact.at("큰모자")), (Ids{8}));
    EXPECT_EQ(ids(exact.at("작은모자")), (Ids{30}));
    EXPECT_EQ(exact.count(coordi::key("없는 번호")), 0u);
    EXPECT_EQ(exact.count(coordi::key("번호 없는 모자")), 0u);

    EXPECT_EQ(ids(coordi::suggestions("별명 모자")), Ids{});
    // The catalog name "큰모자" now stands for record 8 of the same slot; "작은모자" for a hair, so its
    // own record stays the suggestion for the hat slot.
    EXPECT_EQ(ids(coordi::suggestions("큰모자")), (Ids{8}));
    EXPECT_EQ(ids(coordi::suggestions("작은모자")), (Ids{9}));
}

TEST_F(CoordiSuggestions, RepeatedQueriesAreServedByTheCache)
{
    coordi::ItemList first = coordi::suggestions("모자");
    // Emptying the returned list must not reach the stored result; the same query below still
    // gives all eight.
    first.clear();
    EXPECT_EQ(coordi::_suggestion_cache_size(), 1u);
    // Blanks do not make a new entry: this query shares the one stored for "모자".
    EXPECT_EQ(ids(coordi::suggestions(" 모  자 ")), (Ids{10, 11, 21, 30, 12, 13, 8, 9}));
    EXPECT_EQ(coordi::_suggestion_cache_size(), 1u);
    // Limit and slot belong to the cache key, so these two queries add an entry each.
    coordi::suggestions("모자", "", 3);
    coordi::suggestions("모자", "모자");
    EXPECT_EQ(coordi::_suggestion_cache_size(), 3u);

    // The least recently used result goes first once 512 are held.
    coordi::suggestions("큰");
    // Three entries, one for "큰" and these 508 make exactly 512, so nothing has been dropped yet.
    for (int i = 0; i < 508; ++i)
        coordi::suggestions("q" + std::to_string(i));
    EXPECT_EQ(coordi::_suggestion_cache_size(), 512u);
    // Asking again makes the plain query the newest, which leaves the one with limit 3 as the
    // oldest. The next new query pushes out that one alone.
    coordi::suggestions("모자");
    coordi::suggestions("q-new");
    EXPECT_EQ(coordi::_suggestion_cache_size(), 512u);
    EXPECT_TRUE(coordi::_suggestion_cached("모자"));
    EXPECT_FALSE(coordi::_suggestion_cached("모자", "", 3));
    EXPECT_TRUE(coordi::_suggestion_cached("모자", "모자"));
}

TEST_F(CoordiSuggestions, ADamagedSetFileFailsNewQueries)
{
    // Valid JSON, but the set has a name and nothing else.
    write_data_bytes(coordi::SETS_FILE, "{\"sets\": [{\"name\": \"세트\"}]}");
    EXPECT_THROW(coordi::suggestions("모자"), kelvarn::DataError);
    EXPECT_EQ(coordi::_suggestion_cache_size(), 0u);
    // An empty query is answered even while the set file is damaged.
    EXPECT_TRUE(coordi::suggestions("").empty());
    // No reset in between: the failure is not remembered, and the next query reads the mended
    // file.
    write_sets(Json::array());
    EXPECT_EQ(ids(coordi::suggestions("모자", "", 1)), (Ids{10}));
}

} // namespace
