// The result row of a match: its 43 columns in order, the fallbacks to the candidate, the matched
// item's columns and the number forms.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_evaluation_support.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation_internal.h"

namespace kelvarn::testing::evaluation {
namespace {

// A level range and no filter switch, so a candidate goes straight to the row.
const Json kNoCondition = {{"min_level", 1}, {"max_level", 300}};

class RowTest : public EvaluationTest
{
protected:
    // The row takes its profile columns from this payload, so it is needed even in a search
    // without conditions.
    void SetUp() override
    {
        EvaluationTest::SetUp();
        server.set_default("character/basic", basic_payload());
    }
};

// Compares the complete key list, so a column that is added, dropped, renamed or moved fails the
// test. This relies on Json iterating in insertion order; a sorted map would lose the column
// order.
TEST_F(RowTest, FortyThreeColumnsInOrder)
{
    const Json row = evaluate(kNoCondition)["row"];
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected = {
        "닉네임",       "월드",         "레벨",         "직업",       "길드",           "_ocid",
        "조회기준",     "장비이미지",   "전투력",       "API전투력",  "전투력기준",     "데이터상태",
        "스타포스",     "아케인포스",   "어센틱포스",   "유니온",     "아티팩트",       "생성일",
        "해방",         "HEXA",         "HEXA표준재료", "HEXA기운",   "HEXA조각",       "HEXA조각범위",
        "장비명",       "장비부위",     "장비스타포스", "가위횟수",   "업그레이드횟수", "복구가능횟수",
        "익셉셔널횟수", "주문서증가치", "소울잠재등급", "소울잠재1",  "소울잠재2",      "소울잠재3",
        "소울",         "소울옵션",     "소울증폭",     "소울공격력", "소울마력",       "소울활성",
        "장비출처"};
    EXPECT_EQ(keys, expected);
}

// A column without data holds an empty text, not null. The two exceptions are HEXA표준재료, which is
// null, and 주문서증가치, which is an empty object. The level stays a number.
TEST_F(RowTest, ProfileColumnsAndEmptyValuesWithoutItemOrHexa)
{
    const Json row = evaluate(kNoCondition)["row"];
    EXPECT_EQ(row["닉네임"], "아델");
    EXPECT_EQ(row["레벨"], 285);
    EXPECT_EQ(row["길드"], "길드A");
    EXPECT_EQ(row["_ocid"], "ocid-1");
    EXPECT_EQ(row["조회기준"], "현재");
    EXPECT_EQ(row["생성일"], "2021-06-10T00:00+09:00");
    EXPECT_EQ(row["해방"], "제네시스 해방");
    EXPECT_EQ(row["데이터상태"], "전투력 미조회 · 필수 데이터 정상");
    EXPECT_TRUE(row["HEXA표준재료"].is_null());
    EXPECT_EQ(row["주문서증가치"], Json::object());
    // The key is added to the message because all these checks share one line and would otherwise
    // look alike when they fail.
    for (const char* key :
         {"장비이미지", "전투력", "API전투력", "전투력기준", "HEXA", "HEXA기운", "HEXA조각", "HEXA조각범위", "장비명",
          "장비부위", "익셉셔널횟수", "소울", "소울옵션", "소울증폭", "소울활성", "장비출처"})
        EXPECT_EQ(row[key], "") << key;
}

TEST_F(RowTest, DatedSearchShowsItsDay)
{
    // The third argument replaces the default live setting, under which the same column reads 현재.
    EXPECT_EQ(evaluate(kNoCondition, {}, &dated)["row"]["조회기준"], "2025-12-30");
}

TEST_F(RowTest, MissingBasicFieldsFallBackToTheCandidate)
{
    // Present but empty values count as missing too: level 0 gives way to the candidate's 270, and
    // a name of one blank to 후보.
    server.set_default("character/basic", Json{{"character_level", 0}, {"character_name", " "}});
    // The candidate uses its own key names, level and class_name, where the payload has
    // character_level and character_class.
    const Json cand = {{"character_name", "후보"}, {"world_name", "루나"}, {"level", 270}, {"class_name", "카인"}};
    const Json row = context(kNoCondition)->evaluate(cand, "ocid-9", live)["row"];
    EXPECT_EQ(row["닉네임"], "후보");
    EXPECT_EQ(row["월드"], "루나");
    EXPECT_EQ(row["레벨"], 270);
    EXPECT_EQ(row["직업"], "카인");
    // Guild, creation date and liberation get nothing from this candidate, so they stay empty.
    EXPECT_EQ(row["길드"], "");
    EXPECT_EQ(row["생성일"], "");
    EXPECT_EQ(row["해방"], "");

    // When neither source has a level the column is an empty text, not the 0 from the payload.
    const Json bare = context(kNoCondition)->evaluate(Json{{"character_name", "후보"}}, "ocid-9", live)["row"];
    EXPECT_EQ(bare["월드"], "");
    EXPECT_EQ(bare["레벨"], "");
    EXPECT_EQ(bare["직업"], "");
}

TEST_F(RowTest, MatchedItemColumns)
{
    // Mixes numbers and texts on purpose: the count 5 and the text "22" both end up as text in the
    // row. Values also sit at different depths, some directly on the item and others inside
    // item_exceptional_option, item_etc_option or soul_info. The blanks around the soul name and
    // its option check the trimming.
    const Json sword = item("제네시스 투핸드소드", "",
                            {{"item_equipment_part", "두손검"},
                             {"item_icon", "https://example.invalid/icon.png"},
                             {"starforce", "22"},
                             {"cuttable_count", 5},
                             {"scroll_upgrade", 9},
                             {"scroll_resilience_count", "0"},
                             {"item_exceptional_option", {{"exceptional_upgrade", 1}}},
                             {"item_etc_option", {{"str", "10"}, {"attack_power", "80"}}},
                             {"soul_name", " 위대한 카링의 소울 적용 "},
                             {"soul_info", {{"option", " 보스 몬스터 공격 시 데미지 +7% "}, {"attack_power", "+3"}}},
                             {"soul_amplification", 2},
                             {"soul_activation_flag", "활성"},
                             {"soul_potential_grade", "레어"},
                             {"soul_potential_option_1", "STR +3%"}});
    server.set_default("character/item-equipment", equipment_payload(Json::array({sword})));
    Json cfg = kNoCondition;
    // The switch and the name are set together, and part of the name is enough: 제네시스 finds 제네시스
    // 투핸드소드.
    cfg.update({{"use_equipment_filter", true}, {"item_name", "제네시스"}});
    const Json result = evaluate(cfg);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    const Json& row = result["row"];
    EXPECT_EQ(row["장비이미지"], "https://example.invalid/icon.png");
    EXPECT_EQ(row["장비명"], "제네시스 투핸드소드");
    EXPECT_EQ(row["장비부위"], "두손검");
    EXPECT_EQ(row["장비스타포스"], "22");
    EXPECT_EQ(row["가위횟수"], "5");
    EXPECT_EQ(row["업그레이드횟수"], "9");
    // A count of zero is a real value and is shown as "0", unlike an absent one, which leaves the
    // column blank.
    EXPECT_EQ(row["복구가능횟수"], "0");
    EXPECT_EQ(row["익셉셔널횟수"], "1");
    // The scroll values are passed on as an object with their texts unchanged, not joined into one
    // text.
    EXPECT_EQ(row["주문서증가치"], (Json{{"str", "10"}, {"attack_power", "80"}}));
    EXPECT_EQ(row["소울잠재등급"], "레어");
    EXPECT_EQ(row["소울잠재1"], "STR +3%");
    EXPECT_EQ(row["소울잠재2"], "");
    EXPECT_EQ(row["소울"], "위대한 카링의 소울 적용");
    EXPECT_EQ(row["소울옵션"], "보스 몬스터 공격 시 데미지 +7%"); // found by its key path
    EXPECT_EQ(row["소울증폭"], "2");
    // attack_power occurs twice in the item. This column must take the +3 from soul_info, not the
    // 80 from item_etc_option.
    EXPECT_EQ(row["소울공격력"], "+3");
    EXPECT_EQ(row["소울마력"], "");
    EXPECT_EQ(row["소울활성"], "활성");
    EXPECT_EQ(row["장비출처"], "현재 장비");
}

TEST(GroupedNumber, IntegersWithCommasAndNoDecimals)
{
    namespace detail = finder::evaluation_detail;
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves up would
    // give 3 for the first.
    const std::vector<std::pair<Json, std::string>> cases = {
        {999, "999"}, {1234, "1,234"}, {56789, "56,789"}, {1234567, "1,234,567"}, {0, "0"}, {2.5, "2"}, {3.5, "4"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(detail::grouped_number(value), text) << value.dump();
    EXPECT_EQ(detail::grouped_number(1234) + "~" + detail::grouped_number(56789), "1,234~56,789");
    // Only numbers are accepted. A text is refused even when it consists of digits, so callers
    // must convert it first.
    EXPECT_THROW(detail::grouped_number("1234"), DataError);
}

} // namespace
} // namespace kelvarn::testing::evaluation
