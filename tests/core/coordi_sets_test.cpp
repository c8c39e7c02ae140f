// Outfit sets: reading the set file and finding the sets of an item by either of its names.
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <gtest/gtest.h>

#include "core/coordi_test_support.h"
#include "kelvarn/base/errors.h"

namespace {

using kelvarn::Json;
using kelvarn::test::outfit_item;
using kelvarn::test::set_entry;
namespace coordi = kelvarn::core::coordi_catalog;

// The one text expected for every wrongly shaped set file, whatever part of it is wrong.
constexpr std::string_view SHAPE_ERROR = "코디 데이터 파일 형식이 올바르지 않습니다: coordi_sets.json";

// Starts each test with three catalog items whose ids the set entries refer to. An entry may give
// an item a name that differs from the catalog's.
class CoordiSets : public kelvarn::test::CoordiData
{
protected:
    void SetUp() override
    {
        CoordiData::SetUp();
        write_catalog({outfit_item(100, "메르헨 모자", "모자"), outfit_item(200, "메르헨 드레스", "한벌옷"),
                       outfit_item(300, "별빛 반지", "반지")});
    }

    // Reduces found sets to their names, keeping order and repeats, so a set listed twice would
    // show up.
    static std::vector<std::string> names(const coordi::SetList& sets)
    {
        std::vector<std::string> out;
        for (const Json* set : sets)
            out.push_back((*set)["name"].get<std::string>());
        return out;
    }
};

using Names = std::vector<std::string>;

// A set file that is absent, unparsable or without sets counts as having none and raises no error.
// The BOM case would be valid JSON without its three leading bytes.
TEST_F(CoordiSets, UnusableFilesGiveNoSets)
{
    const std::vector<std::pair<std::string, std::string>> files{
        {"missing", ""},
        {"BOM", "\xEF\xBB\xBF{\"sets\": [{\"name\": \"세트\", \"items\": [{\"name\": \"메르헨 모자\"}]}]}"},
        {"not JSON", "{\"sets\": ["},
        {"no sets", "{\"other\": []}"},
        {"empty sets", "{\"sets\": []}"},
    };
    for (const auto& [label, bytes] : files) {
        // Drops what the previous case loaded and then its file, so the missing case really finds
        // none.
        coordi::_reset();
        std::filesystem::remove(dir_ / "data" / coordi::SETS_FILE);
        if (label != "missing")
            write_data_bytes(coordi::SETS_FILE, bytes);
        EXPECT_TRUE(coordi::set_catalog().empty()) << label;
        EXPECT_TRUE(coordi::set_catalog().is_array()) << label;
        EXPECT_FALSE(coordi::has_file_sets()) << label;
        EXPECT_TRUE(coordi::related_sets("메르헨 모자").empty()) << label;
    }
}

TEST_F(CoordiSets, FoundUnderTheirOwnNameAndTheCatalogName)
{
    write_sets(Json::array({
        {{"name", "메르헨 세트"},
         {"items",
          Json::array({set_entry("메르헨 공주 모자", 100, "모자"), set_entry("메르헨 드레스", 200, "한벌옷")})},
         {"rewards", Json::array({set_entry("보상 반지", 300, "반지")})}},
        {{"name", "모자 세트"}, {"items", Json::array({set_entry("메르헨 모자", 100, "모자")})}},
        {{"name", "id 없는 세트"},
         {"items",
          Json::array({{{"name", "이름만 있는 모자"}, {"part", "모자"}}, set_entry("없는 아이템", 999, "신발")})}},
    }));
    // "메르헨 모자" finds the first set through id 100, although the entry there is called "메르헨 공주 모자",
    // and the second set by the entry's own name. "별빛 반지" is reached the same way through the
    // reward with id 300. Entries with no id or the unknown id 999 are found under their own name
    // alone. The fragment "메르헨" finds nothing, as a full name is needed.
    const std::vector<std::pair<std::string, Names>> cases{
        {"메르헨 모자", {"메르헨 세트", "모자 세트"}},
        {"메르헨모자", {"메르헨 세트", "모자 세트"}},
        {"메르헨 공주 모자", {"메르헨 세트"}},
        {"메르헨 드레스", {"메르헨 세트"}},
        {"보상 반지", {"메르헨 세트"}},
        {"별빛 반지", {"메르헨 세트"}},
        {"이름만 있는 모자", {"id 없는 세트"}},
        {"없는 아이템", {"id 없는 세트"}},
        {"메르헨", {}},
        {"", {}},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(names(coordi::related_sets(name)), expected) << name;
    EXPECT_TRUE(coordi::has_file_sets());
}

// Both entries of the set give the same key, since the doubled space does not count, and must not
// list the set twice. A set with the same items but another name is a different set and stays.
TEST_F(CoordiSets, ASetStandsOncePerKey)
{
    const Json twins = {
        {"name", "쌍둥이"},
        {"items", Json::array({set_entry("메르헨 모자", 100, "모자"), set_entry("메르헨  모자", 100, "모자")})}};
    // The same set again with its keys in another order is an equal set.
    const Json reordered = {{"items", twins["items"]}, {"name", "쌍둥이"}};
    write_sets(Json::array({twins, reordered, {{"name", "다른 세트"}, {"items", twins["items"]}}}));
    EXPECT_EQ(names(coordi::related_sets("메르헨 모자")), (Names{"쌍둥이", "다른 세트"}));
    // Of equal sets the first in the file is kept, and the index points into the catalog instead
    // of holding a copy.
    EXPECT_EQ(coordi::set_index().at(coordi::key("메르헨 모자")).front(), &coordi::set_catalog()[0]);
}

TEST_F(CoordiSets, RelatedSetsIsANewListEachCall)
{
    write_sets(Json::array({{{"name", "세트"}, {"items", Json::array({set_entry("메르헨 모자", 100, "모자")})}}}));
    coordi::SetList first = coordi::related_sets("메르헨 모자");
    // Spoils the returned list on purpose. The next call must be unaffected, so callers may change
    // their list, while its pointers still lead to the catalog's records.
    first.clear();
    first.push_back(nullptr);
    EXPECT_EQ(names(coordi::related_sets("메르헨 모자")), (Names{"세트"}));
    EXPECT_EQ(coordi::related_sets("메르헨 모자").front(), &coordi::set_catalog()[0]);
}

// These files are valid JSON with the wrong structure, which is an error, unlike the files that
// simply give no sets.
TEST_F(CoordiSets, SetFileOfTheWrongShapeFailsAndIsReadAgain)
{
    const std::vector<std::pair<std::string, std::string>> files{
        {"top level a list", "[]"},
        {"sets not a list", "{\"sets\": {}}"},
        {"set not a map", "{\"sets\": [\"세트\"]}"},
        {"set without items", "{\"sets\": [{\"name\": \"세트\"}]}"},
        {"entry without name", "{\"sets\": [{\"name\": \"세트\", \"items\": [{\"id\": 100}]}]}"},
        {"reward without name", "{\"sets\": [{\"name\": \"세트\", \"items\": [], \"rewards\": [{\"id\": 1}]}]}"},
        {"rewards not a list", "{\"sets\": [{\"name\": \"세트\", \"items\": [], \"rewards\": 3}]}"},
    };
    for (const auto& [label, bytes] : files) {
        coordi::_reset();
        write_data_bytes(coordi::SETS_FILE, bytes);
        try {
            coordi::related_sets("메르헨 모자");
            ADD_FAILURE() << label << ": no error";
        } catch (const kelvarn::DataError& error) {
            EXPECT_EQ(error.what(), SHAPE_ERROR) << label;
        }
        // The name index also draws on the sets, so it has to fail on the same file.
        EXPECT_THROW(coordi::exact_index(), kelvarn::DataError) << label;
        // The loop makes no reset of its own after the error. The corrected file must be picked
        // up, which a remembered failure would prevent.
        write_sets(Json::array({{{"name", "세트"}, {"items", Json::array({set_entry("메르헨 모자", 100, "모자")})}}}));
        EXPECT_EQ(coordi::related_sets("메르헨 모자").size(), 1u) << label;
    }
}

} // namespace
