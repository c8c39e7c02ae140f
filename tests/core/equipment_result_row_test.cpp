// make_result_row: the 52 entries in their order, copied values, summaries, flame columns and souls.

#include "kelvarn/core/equipment_engine/result_row.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

// These 14 titles stand in row order. They serve both as a slice of the expected key list and as
// the columns the flame test walks, so a change in their order breaks the key comparison.
const std::vector<std::string> FLAME_TITLES = {
    "추옵_STR",  "추옵_DEX",    "추옵_INT",      "추옵_LUK",    "추옵_MaxHP",      "추옵_MaxMP",  "추옵_공격력",
    "추옵_마력", "추옵_방어력", "추옵_이동속도", "추옵_점프력", "추옵_보스데미지", "추옵_데미지", "추옵_올스탯"};

// The row has no column for world_type, so that entry shows that fields without a column are left
// out. Level and ranking are numbers here so the copy can be checked for type.
Json candidate()
{
    return {{"character_name", "이름"}, {"world_name", "스카니아"}, {"level", 295},
            {"class_name", "히어로"},   {"guild_name", "길드"},     {"ranking", 12},
            {"world_type", 0},          {"_ocid", "ocid-1"}};
}

// No item_add_option is set, so a test that wants flame values must add them. The starforce value
// is text, as the copy keeps whatever type it finds.
Json item()
{
    return {{"item_equipment_part", "무기"},
            {"item_equipment_slot", "무기"},
            {"item_name", "아케인셰이드 투핸드소드"},
            {"item_icon", "https://example.invalid/icon.png"},
            {"starforce", "22"}};
}

TEST(ResultRow, KeysInOrderWithValuesCopiedUnchanged)
{
    Json source = item();
    // An explicit null must come through as null, while a key that is missing altogether gives an
    // empty string, as 복구가능횟수 shows below.
    source["starforce"] = nullptr;
    source["scroll_upgrade"] = 0;
    // The dex entry of "0" is dropped from the joined text, so the three options give only "STR +8
    // / 공격력 +3".
    source["item_etc_option"] = {{"str", "8"}, {"dex", "0"}, {"attack_power", "3"}};
    // A list where a map is expected must leave both 익셉셔널 columns empty instead of failing.
    source["item_exceptional_option"] = Json::array({1});
    const Json row = ee::make_result_row(candidate(), "프리셋 2", source);

    std::vector<std::string> keys;
    for (const auto& entry : row.items())
        keys.push_back(entry.key());
    std::vector<std::string> expected = {
        "닉네임",     "월드",     "레벨",         "직업",         "길드",         "랭킹",           "_ocid",
        "장비이미지", "장비출처", "장비명",       "부위",         "스타포스",     "업그레이드횟수", "복구가능횟수",
        "가위횟수",   "주문서작", "익셉셔널횟수", "익셉셔널옵션", "소울잠재등급", "소울잠재1",      "소울잠재2",
        "소울잠재3",  "소울명",   "소울옵션",     "소울증폭",     "소울공격력",   "소울마력",       "소울활성",
        "잠재등급",   "잠재1",    "잠재2",        "잠재3",        "에디등급",     "에디1",          "에디2",
        "에디3",      "추가옵션"};
    // The 37 names above, the 14 flame titles and the closing level column make the 52 entries.
    expected.insert(expected.end(), FLAME_TITLES.begin(), FLAME_TITLES.end());
    expected.push_back("추옵_착용레벨감소");
    // Comparing lists checks the order too, so a column that merely moved fails here.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(row.size(), 52u);

    EXPECT_EQ(row["레벨"], 295);
    EXPECT_EQ(row["랭킹"], 12); // a number stays a number
    EXPECT_TRUE(row["스타포스"].is_null());
    EXPECT_EQ(row["업그레이드횟수"], 0);
    EXPECT_EQ(row["복구가능횟수"], "");
    EXPECT_EQ(row["_ocid"], "ocid-1");
    EXPECT_EQ(row["장비출처"], "프리셋 2");
    EXPECT_EQ(row["주문서작"], "STR +8 / 공격력 +3");
    EXPECT_EQ(row["익셉셔널횟수"], "");
    EXPECT_EQ(row["익셉셔널옵션"], "");
    EXPECT_EQ(row["잠재등급"], "");

    // With neither candidate nor item data the columns still exist and hold empty strings, not
    // null.
    const Json bare = ee::make_result_row(Json::object(), "현재 장비", Json::object());
    for (const char* key : {"닉네임", "레벨", "랭킹", "_ocid", "장비이미지", "부위", "소울옵션"})
        EXPECT_EQ(bare[key], "") << key;
}

TEST(ResultRow, FlameColumnsAndSummary)
{
    struct Case
    {
        const char* name;
        Json flame; // discarded (absent) when null
        std::string summary;
        std::map<std::string, Json> columns; // the flame columns that are not "0"
        Json level_decrease;
    };
    // A flame value that is missing, empty, text or a list gives the summary "없음". A numeric dex
    // of 0 also stays out of the summary, yet its column keeps the number.
    const std::vector<Case> cases = {
        {"values",
         {{"str", "12"}, {"boss_damage", "2"}, {"equipment_level_decrease", 5}},
         "STR +12 | 보스 몬스터 데미지 +2% | 착용 제한 레벨 감소 -5",
         {{"추옵_STR", "12"}, {"추옵_보스데미지", "2"}},
         5},
        {"absent", nullptr, "없음", {}, 0},
        {"empty map", Json::object(), "없음", {}, 0},
        {"text", "STR +12", "없음", {}, 0},
        {"list", Json::array({1, 2}), "없음", {}, 0},
        {"raw values kept", {{"dex", 0}, {"max_hp", "300"}}, "MaxHP +300", {{"추옵_DEX", 0}, {"추옵_MaxHP", "300"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json source = item();
        if (!c.flame.is_null())
            source["item_add_option"] = c.flame;
        const Json row = ee::make_result_row(candidate(), "현재 장비", source);
        EXPECT_EQ(row["추가옵션"], c.summary);
        for (const auto& title : FLAME_TITLES) {
            const auto found = c.columns.find(title);
            // A column the case does not list must hold the text "0". The number 0 is a different
            // value, which is why the raw dex case lists it.
            EXPECT_EQ(row[title], found != c.columns.end() ? found->second : Json("0")) << title;
        }
        EXPECT_EQ(row["추옵_착용레벨감소"], c.level_decrease);
        EXPECT_EQ(row["추옵_착용레벨감소"].is_number(), c.level_decrease.is_number());
    }
}

TEST(ResultRow, SlotFallsBackToPart)
{
    struct Case
    {
        Json slot;
        Json part;
        Json expected;
    };
    // Null cannot mark a missing key in this test, because a null slot is itself one of the cases.
    const Json absent = Json::object(); // marks a key left out
    // An empty, null or missing slot gives way to the part, which is copied as it is. A null part
    // therefore yields null, while two missing keys yield an empty string.
    const std::vector<Case> cases = {
        {"반지1", "반지", "반지1"}, {"", "반지", "반지"}, {nullptr, "반지", "반지"},
        {absent, "반지", "반지"},   {absent, absent, ""}, {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot.dump() + " " + c.part.dump());
        Json source = Json{{"item_name", "반지"}};
        if (c.slot != absent)
            source["item_equipment_slot"] = c.slot;
        if (c.part != absent)
            source["item_equipment_part"] = c.part;
        EXPECT_EQ(ee::make_result_row(candidate(), "현재 장비", source)["부위"], c.expected);
    }
}

TEST(ResultRow, SoulValuesAreFoundAnywhereInTheItem)
{
    Json source = item();
    // A blank value does not end the search. It goes on past the map under the same key and finds
    // the text inside the list, which is then trimmed.
    source["soul_option"] = "   ";
    source["detail"] = {{"soul_potential_option", {{"text", "x"}}}, // a map is passed over
                        {"soul", Json::array({Json{{"soul_potential_option", "  보스 몬스터 공격 시 데미지 +7%  "}},
                                              Json{{"SoulAmplificationStage", 3}}})}};
    // The empty soul_pad is passed over for SOUL_PAD in the nested map, so letter case does not
    // matter, and the number 10 comes out as the text "10".
    source["soul_pad"] = "";
    source["extra"] = {{"SOUL_PAD", 10}, {"soul_mad", nullptr}, {"soulActivationFlag", "  "}};
    const Json row = ee::make_result_row(candidate(), "현재 장비", source);
    EXPECT_EQ(row["소울옵션"], "보스 몬스터 공격 시 데미지 +7%");
    EXPECT_EQ(row["소울증폭"], "3");
    EXPECT_EQ(row["소울공격력"], "10");
    EXPECT_EQ(row["소울마력"], "");
    EXPECT_EQ(row["소울활성"], "");

    // A filled value at the top level wins over the nested one that was found before.
    source["soul_option"] = " 올스탯 +5 ";
    EXPECT_EQ(ee::make_result_row(candidate(), "현재 장비", source)["소울옵션"], "올스탯 +5");
}

} // namespace
