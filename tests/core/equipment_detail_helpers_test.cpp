// The equipment detail rows and the image download (against the fake server's static files).

#include "kelvarn/core/equipment_engine/detail_helpers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "support/fake_openapi_server.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

TEST(EquipmentDetail, PotentialSummary)
{
    struct Case
    {
        Json item;
        bool additional;
        std::string expected;
    };
    // The second line is blank and has to be skipped without leaving an empty " / " part. Both
    // potentials sit in one item, so the flag alone decides which set of keys is read.
    const Json full = {{"potential_option_grade", "레전드리"},
                       {"potential_option_1", "STR +12%"},
                       {"potential_option_2", "   "},
                       {"potential_option_3", "STR +9%"},
                       {"additional_potential_option_grade", "에픽"},
                       {"additional_potential_option_1", "공격력 +10"}};
    Json no_grade = full;
    no_grade.erase("potential_option_grade");
    // The grade and the joined lines are separated by " | " when both exist, and either may stand
    // alone. With neither, the summary is "-": an item that has just a base grade gives "유니크" for
    // the base potential and "-" for the additional one.
    const std::vector<Case> cases = {
        {full, false, "레전드리 | STR +12% / STR +9%"},
        {no_grade, false, "STR +12% / STR +9%"},
        {full, true, "에픽 | 공격력 +10"},
        {Json{{"potential_option_grade", "유니크"}}, false, "유니크"},
        {Json{{"potential_option_grade", "유니크"}}, true, "-"},
        {Json::object(), false, "-"},
        {Json{{"potential_option_grade", nullptr}, {"potential_option_1", " "}}, false, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.dump() + (c.additional ? " additional" : ""));
        EXPECT_EQ(ee::_potential_summary(c.item, c.additional), c.expected);
    }
}

TEST(EquipmentDetail, RowsOfTheCurrentEquipment)
{
    // A null answer, a missing key, a null value, an empty list and a text in place of the list
    // must all end as an empty array, not as null or an exception.
    for (const Json& empty : {Json(), Json::object(), Json{{"item_equipment", nullptr}},
                              Json{{"item_equipment", Json::array()}}, Json{{"item_equipment", "모자"}}}) {
        SCOPED_TRACE(empty.dump());
        EXPECT_EQ(ee::_active_item_equipment(empty), Json::array());
        EXPECT_EQ(ee::_equipment_detail_rows(empty), Json::array());
    }

    // The first item fills every column, with spaces around its part and a numeric starforce; the
    // other three vary starforce as "0", null and blank. The preset list must not add a row, so
    // four rows are expected.
    const Json answer = {{"item_equipment",
                          {{{"item_equipment_part", " 모자 "},
                            {"item_name", "앱솔랩스 나이트헬멧"},
                            {"starforce", 22},
                            {"item_add_option", {{"str", "30"}}},
                            {"potential_option_grade", "레전드리"},
                            {"potential_option_1", "STR +12%"},
                            {"additional_potential_option_1", "공격력 +10"}},
                           {{"item_name", "반지"}, {"starforce", "0"}},
                           {{"item_name", "귀고리"}, {"starforce", nullptr}},
                           {{"item_name", "벨트"}, {"starforce", "  "}}}},
                         {"item_equipment_preset_1", {{{"item_name", "프리셋 모자"}}}}};
    Json listed = ee::_active_item_equipment(answer);
    ASSERT_EQ(listed.size(), 4u);
    listed.clear(); // a new list: the answer keeps its items
    EXPECT_EQ(answer["item_equipment"].size(), 4u);

    const Json rows = ee::_equipment_detail_rows(answer);
    ASSERT_EQ(rows.size(), 4u);
    // The part is trimmed, the number 22 becomes text, and the additional potential has no grade,
    // so its line stands without " | ".
    EXPECT_EQ(rows[0], (Json{{"part", "모자"},
                             {"name", "앱솔랩스 나이트헬멧"},
                             {"starforce", "22"},
                             {"flame", "STR +30"},
                             {"potential", "레전드리 | STR +12%"},
                             {"additional", "공격력 +10"}}));
    std::vector<std::string> stars;
    for (const Json& row : rows)
        stars.push_back(row["starforce"].get<std::string>());
    // Null and blank starforce both come out as "0", the same as an explicit "0".
    EXPECT_EQ(stars, (std::vector<std::string>{"22", "0", "0", "0"}));
    // An item with a name and little else still yields all six columns: an empty part, 없음 for the
    // flame and "-" for both potentials.
    EXPECT_EQ(rows[1], (Json{{"part", ""},
                             {"name", "반지"},
                             {"starforce", "0"},
                             {"flame", "없음"},
                             {"potential", "-"},
                             {"additional", "-"}}));
}

TEST(EquipmentDetail, ImageDownload)
{
    kelvarn::testing::FakeOpenApiServer server;
    std::string big(3'000'000, '\0');
    // The bytes repeat every 251 positions and include zero bytes, so text handling that stops at
    // a NUL, or a block put at the wrong offset, would show up in the comparison below.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);
    server.set_static("item/big.png", big);
    server.set_static("item/icon.png", "PNG bytes");
    server.set_static("item/empty.png", "");
    const std::string root = server.static_base_url();

    const auto got = ee::_download_image_bytes(root + "item/big.png");
    ASSERT_TRUE(got.has_value());
    // The body is 3,000,000 bytes and the result stops at 2,000,000: a long image is cut to its
    // beginning, not rejected.
    EXPECT_EQ(got->size(), 2'000'000);
    EXPECT_EQ(got->toStdString(), big.substr(0, 2'000'000));
    EXPECT_EQ(ee::_download_image_bytes(root + "item/icon.png"), QByteArray("PNG bytes"));
    // An empty body is a successful download with no bytes, which callers can tell apart from the
    // nullopt of a failed one.
    const auto empty = ee::_download_image_bytes(root + "item/empty.png");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(ee::_download_image_bytes(root + "item/missing.png").has_value()); // 404
    const auto requests = server.requests();
    // Four downloads, the 404 among them, give exactly four requests, so a failed one is not
    // repeated.
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests)
        EXPECT_EQ(request.header("User-Agent"), "TarnEquipmentFinderGUI/5.0");

    // Drops the four requests above, so that the emptiness check after the loop covers the refused
    // addresses alone.
    server.clear_requests();
    // An empty text, two other schemes, a host under the reserved .invalid domain and a text that
    // is no URL. The ftp address carries the fake server's own port, so a request sent there over
    // HTTP would be recorded.
    for (const std::string& refused :
         {std::string(), std::string("file:///etc/hostname"),
          "ftp://127.0.0.1:" + std::to_string(server.port()) + "/static/maplestory/item/icon.png",
          std::string("http://open.api.nexon.invalid/static/icon.png"), std::string("아이콘")}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(ee::_download_image_bytes(refused).has_value());
    }
    EXPECT_TRUE(server.requests().empty());
    // A refused connection (nothing listens on port 1).
    EXPECT_FALSE(ee::_download_image_bytes("http://127.0.0.1:1/static/icon.png").has_value());
}

} // namespace
