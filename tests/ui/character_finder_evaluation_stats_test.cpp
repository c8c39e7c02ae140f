// The stat stage with its stat lookups, and the union stage.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_evaluation_support.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::testing::evaluation {
namespace {

using Rows = std::vector<std::pair<std::string, Json>>;

constexpr const char* MATCH = R"({"stage":"match"})";
constexpr const char* STAT_FAIL = R"({"stage":"stat_fail"})";
// Differs from STAT_FAIL in meaning: there a value was read and lies outside the bounds, here a
// needed value could not be read at all. In the cases below this result comes with two requests
// instead of one.
constexpr const char* STAT_ISSUE = R"({"stage":"stat_fail","data_issue":"종합 능력치 필수 항목 누락·응답 없음"})";

// ---------------------------------------------------------------- lookups

TEST(StatMap, LaterValueInTheFirstPlaceAndCleanedTexts)
{
    // Names and values are trimmed, the entry without a name is dropped and the number 5 becomes
    // text. The second 전투력 overwrites 100 with 200 but keeps the first position, so it still
    // stands before STR.
    const Json stats =
        finder::_stat_map(stat_payload({{" 전투력 ", " 100 "}, {"", "1"}, {"STR", 5}, {"전투력", "200"}}));
    EXPECT_EQ(stats.dump(), R"({"전투력":"200","STR":"5"})");
    // A null payload and a null list both give an empty map, so callers can look up names without
    // checking first.
    EXPECT_EQ(finder::_stat_map(Json()).dump(), "{}");
    EXPECT_EQ(finder::_stat_map(Json{{"final_stat", nullptr}}).dump(), "{}");
}

// The lookup has two passes. The first tries the given names exactly, in the order given, wherever
// they stand in the map. Only if that finds nothing does the second compare with spacing ignored
// and take the first fitting key of the map.
TEST(FindStat, ExactNamesFirstInNameOrderThenNormalisedInMapOrder)
{
    struct Case
    {
        Json stats;
        std::string expected;
    };
    // In the fourth case neither key equals a given name, but both fit once spaces are ignored, so
    // the earlier one wins with "4". A name that fits in neither pass gives an empty text.
    const std::vector<Case> cases = {
        {{{"아케인 포스", "1"}, {"아케인포스", "2"}}, "2"},    // exact wins over position
        {{{"아케인 포스", "1"}}, "1"},                         // the second name
        {{{"아케인  포 스", "3"}}, "3"},                       // other spacing, normalised
        {{{"아케인 포 스", "4"}, {"아케 인포스 ", "5"}}, "4"}, // no exact: the earlier key
        {{{"어센틱포스", "6"}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finder::_find_stat(c.stats, {"아케인포스", "아케인 포스"}), c.expected) << c.stats.dump();
}

// ---------------------------------------------------------------- stat stage

struct StatCase
{
    const char* name;
    Json cfg;
    // A list of pairs rather than a map, so that a case controls the order of the entries, which
    // matters for the name lookup.
    Rows rows;
    std::string result;
    // 1 when the payload could be judged, 2 when something needed was missing and it was fetched
    // again.
    unsigned requests; // of "character/stat"
};

class StatStageTest : public EvaluationTest, public ::testing::WithParamInterface<StatCase>
{
};

TEST_P(StatStageTest, JudgesTheStatPayload)
{
    const StatCase& c = GetParam();
    // use_stat_filter is on for every case, because the need flags have no effect without it.
    Json cfg = {{"min_level", 1}, {"max_level", 300}, {"use_stat_filter", true}};
    for (auto it = c.cfg.begin(); it != c.cfg.end(); ++it)
        cfg[it.key()] = *it;
    server.set_default("character/stat", stat_payload(c.rows));
    // Only the stat answer is registered here. Building a row would also request the basic
    // payload.
    EXPECT_EQ(evaluate(cfg, {.build_row = false}).dump(), c.result);
    EXPECT_EQ(server.hit_count("character/stat"), c.requests);
}

// Both ends belong to the range: 100 and 200 pass, 99 and 201 fail.
const Json kCombat = {{"need_combat_stat", true}, {"combat_min", 100}, {"combat_max", 200}};
// The fraction is deliberate. A force bound is cut to a whole number, so 1320.9 becomes 1320 and a
// value of 1320 passes. A combat bound keeps its fraction, so 100 fails against 100.5.
const Json kArcane = {{"need_arcane_force", true}, {"arcane_force_min", 1320.9}};

// Korean units are read as numbers: 1억 2000만 is 100,000,000 + 2,000 x 10,000 = 120,000,000,
// exactly the minimum. An exact starforce of 300 rejects 301 even though the range 200 to 400
// would accept it. With infer_preset_combat the minimum is left to the later stage, whose failure
// also carries hexa_totals, yet the API value must still be readable here. A need flag without
// bounds likewise demands a readable number, while an empty list passes if no flag is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatStageTest,
    ::testing::Values(
        StatCase{"combat_at_min", kCombat, {{"전투력", "100"}}, MATCH, 1},
        StatCase{"combat_at_max_with_blanks", kCombat, {{"전투력", " 200 "}}, MATCH, 1},
        StatCase{"combat_below", kCombat, {{"전투력", "99"}}, STAT_FAIL, 1},
        StatCase{"combat_above", kCombat, {{"전투력", "201"}}, STAT_FAIL, 1},
        StatCase{"combat_korean_units",
                 {{"need_combat_stat", true}, {"combat_min", 120000000}},
                 {{"전투력", "1억 2000만"}},
                 MATCH,
                 1},
        StatCase{"combat_fraction_kept",
                 {{"need_combat_stat", true}, {"combat_min", 100.5}},
                 {{"전투력", "100"}},
                 STAT_FAIL,
                 1},
        StatCase{"combat_unreadable_is_missing_data", kCombat, {{"전투력", "없음"}}, STAT_ISSUE, 2},
        StatCase{"combat_absent_is_missing_data", kCombat, {{"스타포스", "300"}}, STAT_ISSUE, 2},
        // With inference the combat power stage judges it, with its own result shape.
        StatCase{"inferred_combat_judged_later",
                 {{"need_combat_stat", true}, {"combat_min", 1000}, {"infer_preset_combat", true}},
                 {{"전투력", "100"}},
                 R"({"stage":"stat_fail","hexa_totals":null})",
                 1},
        StatCase{"inferred_combat_still_readable",
                 {{"need_combat_stat", true}, {"infer_preset_combat", true}},
                 {{"전투력", ""}},
                 STAT_ISSUE,
                 2},
        StatCase{"arcane_bound_loses_fraction", kArcane, {{"아케인포스", "1320"}}, MATCH, 1},
        StatCase{"arcane_below", kArcane, {{"아케인포스", "1319"}}, STAT_FAIL, 1},
        StatCase{"arcane_later_exact_name", kArcane, {{"아케인 포스", "1000"}, {"아케인포스", "1320"}}, MATCH, 1},
        StatCase{"authentic_max",
                 {{"need_authentic_force", true}, {"authentic_force_max", 330}},
                 {{"어센틱 포스", "331"}},
                 STAT_FAIL,
                 1},
        StatCase{"flag_without_bounds_needs_a_number",
                 {{"need_authentic_force", true}},
                 {{"어센틱포스", "?"}},
                 STAT_ISSUE,
                 2},
        StatCase{"starforce_exact_differs_inside_range",
                 {{"need_starforce_total", true},
                  {"total_starforce", 300},
                  {"total_starforce_min", 200},
                  {"total_starforce_max", 400}},
                 {{"스타포스", "301"}},
                 STAT_FAIL,
                 1},
        StatCase{"starforce_in_range",
                 {{"need_starforce_total", true}, {"total_starforce_min", 200}},
                 {{"스타포스", "200"}},
                 MATCH,
                 1},
        StatCase{"no_flag_any_list", Json::object(), Rows{}, MATCH, 1},
        StatCase{"flag_and_empty_list", kCombat, Rows{}, STAT_ISSUE, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatStageTest, FinalStatThatIsNoListOfMapsIsMissingData)
{
    // No need flag is set, so the shape of final_stat alone decides. An empty list would pass, as
    // no_flag_any_list shows.
    const Json cfg = {{"min_level", 1}, {"max_level", 300}, {"use_stat_filter", true}};
    // Three wrong shapes: a map in place of the list, a list of texts and a list of numbers.
    for (const Json& final_stat : {Json{{"전투력", "1"}}, Json::array({"전투력"}), Json::array({1})}) {
        server.set_default("character/stat", Json{{"final_stat", final_stat}});
        EXPECT_EQ(evaluate(cfg, {.build_row = false}).dump(), STAT_ISSUE) << final_stat.dump();
    }
}

// need_combat_stat is set but use_stat_filter is not, so the flag is ignored and no combat power
// is demanded.
TEST_F(StatStageTest, WithoutTheSwitchNothingIsAskedAndTheRowShowsEmptyStats)
{
    server.set_default("character/basic", basic_payload());
    const Json result = evaluate(Json{{"min_level", 1}, {"max_level", 300}, {"need_combat_stat", true}});
    // Comparing the complete request list rules out a stat request and any other besides the one
    // for the row.
    EXPECT_EQ(asked(), std::vector<std::string>{"character/basic"});
    for (const char* key : {"API전투력", "스타포스", "아케인포스", "어센틱포스", "전투력기준"})
        EXPECT_EQ(result["row"][key], "") << key;
}

TEST_F(StatStageTest, RowShowsTheRawStatTexts)
{
    server.set_default("character/basic", basic_payload());
    // 아케인 포스 is written with a space here and still has to fill the column 아케인포스, by way of the
    // lookup's second name.
    server.set_default(
        "character/stat",
        stat_payload({{"전투력", "1,234,567"}, {"스타포스", "315"}, {"아케인 포스", "1350"}, {"어센틱포스", "880"}}));
    // No need flag is set, so the stats are fetched without being judged and serve only the row.
    const Json result =
        evaluate(Json{{"min_level", 1}, {"max_level", 300}, {"use_stat_filter", true}, {"live_search", true}});
    const Json& row = result["row"];
    // The commas survive because the row takes the payload's text, not the number parsed for
    // comparison. Without inference 전투력 shows the same text, and 전투력기준 names the API as its
    // source.
    EXPECT_EQ(row["API전투력"], "1,234,567");
    EXPECT_EQ(row["전투력"], "1,234,567");
    EXPECT_EQ(row["스타포스"], "315");
    EXPECT_EQ(row["아케인포스"], "1350");
    EXPECT_EQ(row["어센틱포스"], "880");
    EXPECT_EQ(row["전투력기준"], "현재 API 전투력");
    EXPECT_EQ(row["데이터상태"], "API 실제값 · 필수 데이터 정상");
}

// ---------------------------------------------------------------- union stage

struct UnionCase
{
    const char* name;
    Json cfg;
    // Given as a whole payload, not merged over a standard one, so that a case can leave out a
    // level.
    Json payload;
    std::string result;
    unsigned requests;
};

class UnionStageTest : public EvaluationTest, public ::testing::WithParamInterface<UnionCase>
{
};

TEST_P(UnionStageTest, JudgesUnionAndArtifactLevels)
{
    const UnionCase& c = GetParam();
    // The switch is on for every case; without it the bounds are ignored, as
    // SwitchOffIgnoresTheBounds shows.
    Json cfg = {{"min_level", 1}, {"max_level", 300}, {"use_union_filter", true}};
    for (auto it = c.cfg.begin(); it != c.cfg.end(); ++it)
        cfg[it.key()] = *it;
    server.set_default("user/union", c.payload);
    EXPECT_EQ(evaluate(cfg, {.build_row = false}).dump(), c.result);
    EXPECT_EQ(server.hit_count("user/union"), c.requests);
}

constexpr const char* UNION_FAIL = R"({"stage":"union_fail"})";
constexpr const char* UNION_ISSUE = R"({"stage":"union_fail","data_issue":"유니온·아티팩트 필수 항목 누락·응답 없음"})";
// The bounds in the table are set around these values: 8000 passes as minimum and as maximum,
// while a minimum of 8001 or a maximum of 7999 fails.
const Json kUnion = {{"union_level", 8000}, {"union_artifact_level", 40}};

// Each bound that is set needs its level to be readable, even a minimum of 0, so a null
// union_level is missing data and not a level of zero. A level without a bound may be absent:
// only_artifact_max has no union_level and passes, with its level given as the text "40". All
// bounds that are set must hold, so an artifact level of 40 fails against 41 although the union
// level passed. An empty payload is missing data even when there are no bounds.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnionStageTest,
    ::testing::Values(
        UnionCase{"at_min", {{"union_level_min", 8000}}, kUnion, MATCH, 1},
        UnionCase{"at_max", {{"union_level_max", 8000}}, kUnion, MATCH, 1},
        UnionCase{"below_min", {{"union_level_min", 8001}}, kUnion, UNION_FAIL, 1},
        UnionCase{"above_max", {{"union_level_max", 7999}}, kUnion, UNION_FAIL, 1},
        UnionCase{"artifact_fails_after_union_passes",
                  {{"union_level_min", 1}, {"artifact_level_min", 41}},
                  kUnion,
                  UNION_FAIL,
                  1},
        UnionCase{"zero_bound_needs_a_readable_level",
                  {{"union_level_min", 0}},
                  Json{{"union_level", nullptr}, {"union_artifact_level", 40}},
                  UNION_ISSUE,
                  2},
        UnionCase{"only_artifact_max", {{"artifact_level_max", 40}}, Json{{"union_artifact_level", "40"}}, MATCH, 1},
        UnionCase{"no_bounds_still_needs_a_payload", Json::object(), Json::object(), UNION_ISSUE, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The minimum of 9999 would reject a union level of 8000, but with the switch absent it is not
// looked at. Nothing is requested, so both columns stay empty.
TEST_F(UnionStageTest, SwitchOffIgnoresTheBounds)
{
    server.set_default("character/basic", basic_payload());
    const Json result = evaluate(Json{{"min_level", 1}, {"max_level", 300}, {"union_level_min", 9999}});
    EXPECT_EQ(result["stage"], "match");
    EXPECT_EQ(server.hit_count("user/union"), 0u);
    EXPECT_EQ(result["row"]["유니온"], "");
    EXPECT_EQ(result["row"]["아티팩트"], "");
}

// The level stays a number and the artifact level a text, just as they arrived. The item columns
// differ here, as they turn numbers into text.
TEST_F(UnionStageTest, RowKeepsThePayloadValuesUnconverted)
{
    server.set_default("character/basic", basic_payload());
    server.set_default("user/union", Json{{"union_level", 8000}, {"union_artifact_level", "40"}});
    const Json row = evaluate(Json{{"min_level", 1}, {"max_level", 300}, {"use_union_filter", true}})["row"];
    EXPECT_EQ(row["유니온"], 8000);
    EXPECT_EQ(row["아티팩트"], "40");
}

// The payload is complete, so the error can only come from the bound. A bad setting throws,
// whereas an unreadable level in the payload gives a union_fail result with a data issue.
TEST_F(UnionStageTest, UnreadableBoundIsAnError)
{
    server.set_default("user/union", kUnion);
    EXPECT_THROW(
        evaluate(Json{{"min_level", 1}, {"max_level", 300}, {"use_union_filter", true}, {"union_level_min", "많이"}}),
        DataError);
}

} // namespace
} // namespace kelvarn::testing::evaluation
