// The outfit item catalog: the name key, loading and completing the shipped files, and the slots.
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <gtest/gtest.h>

#include "core/coordi_test_support.h"
#include "kelvarn/base/errors.h"

namespace {

using kelvarn::Json;
using kelvarn::test::outfit_file;
using kelvarn::test::outfit_item;
namespace coordi = kelvarn::core::coordi_catalog;
using Ids = std::vector<std::int64_t>;

constexpr std::string_view SHAPE_ERROR = "코디 데이터 파일 형식이 올바르지 않습니다: coordi_catalog.json";

// Kept in the order in which the catalog appends them, because the tests compare whole id lists.
const Ids BUILT_IN = {65380, 65381, 65382, 65383, 65384, 65385, 65386, 65387};

TEST(CoordiKey, NamesThatDifferOnlyInFormShareAKey)
{
    // The first name shows the steps together: the tag goes even with blanks inside it, full-width
    // letters become plain lower case, ß folds to ss and white space drops out, giving "abcss".
    // Round brackets are no tag and stay. A name made only of tags gives an empty key.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[ 공용 ] ＡＢＣ  ß", "abcss"},
        {"안젤로 헤어", "안젤로헤어"},
        {"  안젤로헤어 ", "안젤로헤어"},
        {"[공용] 메르헨\u3000 모자", "메르헨모자"},
        {"(공용) 모자", "(공용)모자"},
        {"MERCHEN Hat", "merchenhat"},
        {"", ""},
        {" [공용]\t[ 공용 ] ", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(coordi::key(name), expected) << name;
}

TEST(CoordiSlots, OrderAndCapacity)
{
    EXPECT_EQ(coordi::SLOT_ORDER.front(), "헤어");
    EXPECT_EQ(coordi::SLOT_ORDER.back(), "반지");
    // The two tables run in parallel, entry i of one naming the same slot as entry i of the other.
    // Only the ring slot takes more than one item.
    for (std::size_t i = 0; i < coordi::SLOT_ORDER.size(); ++i) {
        EXPECT_EQ(coordi::SLOT_CAPACITY[i].first, coordi::SLOT_ORDER[i]);
        EXPECT_EQ(coordi::SLOT_CAPACITY[i].second, coordi::SLOT_ORDER[i] == "반지" ? 4 : 1) << coordi::SLOT_ORDER[i];
    }
}

using CoordiCatalog = kelvarn::test::CoordiData;

TEST_F(CoordiCatalog, WithoutFilesHoldsTheEightBuiltInHairs)
{
    const Json& record = coordi::catalog();
    EXPECT_EQ(record["region"], "KMS");
    EXPECT_EQ(record["version"], "389");
    const Json& items = record["items"];
    EXPECT_EQ(ids(items), BUILT_IN);
    // Listed in id order, so colour i belongs to id 65380 + i; the yellow hair is 65383.
    const std::vector<std::string> colours{"검은색", "빨간색", "주황색", "노란색",
                                           "초록색", "파란색", "보라색", "갈색"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]["name"], colours[i] + " 안젤로 헤어");
        EXPECT_EQ(items[i]["part"], "헤어");
        EXPECT_EQ(items[i]["region"], "GMS");
        EXPECT_EQ(items[i]["version"], "270");
        EXPECT_EQ(items[i]["_key"], coordi::key(colours[i] + " 안젤로 헤어"));
    }
    // Built-in hairs do not count as file items, although the item list is not empty.
    EXPECT_FALSE(coordi::has_file_items());
}

TEST_F(CoordiCatalog, UnusableMainFilesCountAsEmpty)
{
    // Bytes that cannot be decoded or parsed are treated like an absent file: the additions and
    // built-in hairs still load and the version is the default 389. Valid JSON of the wrong shape
    // throws instead, as MainFileOfTheWrongShapeFailsAndIsReadAgain shows.
    const std::vector<std::pair<std::string, std::string>> files{
        {"empty", ""},
        {"not JSON", "{\"items\": ["},
        {"BOM", "\xEF\xBB\xBF{\"items\": []}"},
        {"not UTF-8", "{\"items\": [{\"id\": 1, \"name\": \"\xFF\", \"part\": \"모자\"}]}"},
    };
    for (const auto& [label, bytes] : files) {
        coordi::_reset();
        write_data_bytes(coordi::CATALOG_FILE, bytes);
        write_data(coordi::ADDITIONS_FILE, outfit_file({outfit_item(7, "모자", "모자")}));
        Ids expected{7};
        expected.insert(expected.end(), BUILT_IN.begin(), BUILT_IN.end());
        EXPECT_EQ(ids(coordi::catalog()["items"]), expected) << label;
        EXPECT_EQ(coordi::catalog()["version"], "389") << label;
    }
    // A folder where the file should be cannot be read.
    coordi::_reset();
    // The loop left a regular file under this name, which has to go before a folder can take it.
    // The additions file is still there, so one item plus eight hairs make 9.
    std::filesystem::remove(dir_ / "data" / coordi::CATALOG_FILE);
    std::filesystem::create_directory(dir_ / "data" / coordi::CATALOG_FILE);
    EXPECT_EQ(coordi::catalog()["items"].size(), 9u);
}

TEST_F(CoordiCatalog, FileRecordsComeFirstAndKeepTheirOwnHair)
{
    // Item 65383 has the id of a built-in hair, so the file's record wins and only the other seven
    // are appended: 3 + 7 = 10 items.
    write_data(coordi::CATALOG_FILE, Json{{"region", "KMS"},
                                          {"version", "362"},
                                          {"items", Json::array({outfit_item(1002000, "빨간 모자", "모자"),
                                                                 outfit_item(65383, "나만의 노란 머리", "헤어"),
                                                                 outfit_item(1050000, "한벌옷", "한벌옷")})},
                                          {"note", "kept"}});
    const Json& record = coordi::catalog();
    EXPECT_EQ(ids(record["items"]), (Ids{1002000, 65383, 1050000, 65380, 65381, 65382, 65384, 65385, 65386, 65387}));
    EXPECT_EQ(record["items"][1]["name"], "나만의 노란 머리");
    EXPECT_EQ(record["version"], "362");
    EXPECT_EQ(record["note"], "kept");
    EXPECT_TRUE(coordi::has_file_items());
}

TEST_F(CoordiCatalog, AdditionsMergeNewIdsUntilOneLacksAnId)
{
    write_catalog({outfit_item(10, "모자", "모자"), outfit_item(11, "신발", "신발")});
    Json without_id = outfit_item(0, "아이디 없음", "모자");
    without_id.erase("id");
    // Id 11 is already in the main file and is skipped. Added ids are not compared with one
    // another, so both records with id 20 are taken. The entry without an id ends the merge: what
    // came before it stays, and id 30 after it is left out.
    write_data(coordi::ADDITIONS_FILE,
               outfit_file({outfit_item(11, "다른 신발", "신발"), outfit_item(20, "새 장갑", "장갑"),
                            outfit_item(20, "새 장갑 둘", "장갑"), without_id, outfit_item(30, "늦은 망토", "망토")}));
    const Json& items = coordi::catalog()["items"];
    Ids expected{10, 11, 20, 20};
    expected.insert(expected.end(), BUILT_IN.begin(), BUILT_IN.end());
    EXPECT_EQ(ids(items), expected);
    EXPECT_EQ(items[1]["name"], "신발");
    EXPECT_EQ(items[3]["name"], "새 장갑 둘");
}

TEST_F(CoordiCatalog, UnusableAdditionsAddNothing)
{
    // Shapes that make the main file fail are only ignored here. In the last case the bad first
    // entry stops the merge, so the valid entry after it is not added either.
    const std::vector<std::pair<std::string, std::string>> files{
        {"not JSON", "{"},
        {"no items", "{\"extra\": []}"},
        {"items not a list", "{\"items\": {\"id\": 5}}"},
        {"a list", "[{\"id\": 5, \"name\": \"x\", \"part\": \"모자\"}]"},
        {"first entry no map", "{\"items\": [5, {\"id\": 5, \"name\": \"x\", \"part\": \"모자\"}]}"},
    };
    for (const auto& [label, bytes] : files) {
        coordi::_reset();
        write_catalog({outfit_item(10, "모자", "모자")});
        write_data_bytes(coordi::ADDITIONS_FILE, bytes);
        EXPECT_EQ(coordi::catalog()["items"].size(), 9u) << label;
    }
}

TEST_F(CoordiCatalog, EveryRecordGetsItsComputedKey)
{
    // A stored _key is overwritten in main and added records alike, while an unknown field such as
    // extra passes through.
    Json stale = outfit_item(10, "[공용] 메르헨 모자", "모자");
    stale["_key"] = "stale";
    stale["extra"] = 3;
    write_catalog({stale});
    Json addition = outfit_item(20, "Ｂｉｇ Ｈａｔ", "모자");
    addition["_key"] = "stale";
    write_data(coordi::ADDITIONS_FILE, outfit_file({addition}));
    const Json& items = coordi::catalog()["items"];
    EXPECT_EQ(items[0]["_key"], "메르헨모자");
    EXPECT_EQ(items[0]["extra"], 3);
    EXPECT_EQ(items[1]["_key"], "bighat");
}

TEST_F(CoordiCatalog, FilesAreReadOnceForTheRun)
{
    write_catalog({outfit_item(10, "모자", "모자")});
    write_data(coordi::ADDITIONS_FILE, outfit_file({outfit_item(20, "신발", "신발")}));
    const Json& first = coordi::catalog();
    // Both files change after the first load, the additions into broken JSON, so a second read
    // would show in the ids. Equal addresses show that the same object is handed out.
    write_catalog({outfit_item(99, "바뀐 모자", "모자")});
    kelvarn::test::write_file(dir_ / "data" / coordi::ADDITIONS_FILE, "{");
    const Json& second = coordi::catalog();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(ids(second["items"]).front(), 10);
    EXPECT_EQ(second["items"][1]["id"], 20);
}

TEST_F(CoordiCatalog, MainFileOfTheWrongShapeFailsAndIsReadAgain)
{
    Json no_id = outfit_item(1, "모자", "모자");
    no_id.erase("id");
    Json no_name = outfit_item(1, "모자", "모자");
    no_name.erase("name");
    // Each document is valid JSON. The item without an id stands second in its list, so checking
    // the first entry alone would miss it.
    const std::vector<std::pair<std::string, Json>> documents{
        {"items not a list", Json{{"items", Json::object()}}},
        {"no items", Json{{"region", "KMS"}}},
        {"top level a list", Json::array({outfit_item(1, "모자", "모자")})},
        {"item not a map", outfit_file({Json("모자")})},
        {"item without id", outfit_file({outfit_item(2, "장갑", "장갑"), no_id})},
        {"item without name", outfit_file({no_name})},
        {"id not an integer", Json{{"items", Json::array({{{"id", "1"}, {"name", "모자"}, {"part", "모자"}}})}}},
    };
    for (const auto& [label, document] : documents) {
        // The previous pass ended with a good catalog loaded, which would hide this document.
        coordi::_reset();
        write_data(coordi::CATALOG_FILE, document);
        try {
            coordi::catalog();
            ADD_FAILURE() << label << ": no error";
        } catch (const kelvarn::DataError& error) {
            EXPECT_EQ(error.what(), SHAPE_ERROR) << label;
        }
        // A failed load is not kept, so this call throws as well, and the good file written next
        // is picked up without a reset.
        EXPECT_THROW(coordi::has_file_items(), kelvarn::DataError) << label;
        write_catalog({outfit_item(1, "모자", "모자")});
        EXPECT_EQ(coordi::catalog()["items"][0]["id"], 1) << label;
    }
}

} // namespace
