// The HEXA stage: core levels, the Sol Erda and fragment estimate priced with the shipped tables,
// its text, and what the row shows of it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_evaluation_support.h"
#include "kelvarn/base/py.h"

namespace kelvarn::testing::evaluation {
namespace {

namespace hr = core::hexa_resources;

// The tail of the expected HEXA texts when no HEXA stat cores are counted. The stat core test
// takes this part from totals["basis"] instead.
const std::string kCoresText = "HEXA 스킬 누적 소모량 (공용 코어 포함)";

// All three slots are present, but only the first holds a core. Its stat_grade is the sum of the
// three levels, 6 + 2 + 1 = 9, so a change to one level should change the grade as well.
Json stat_cores()
{
    const Json core = {{"main_stat_level", 6}, {"sub_stat_level_1", 2}, {"sub_stat_level_2", 1}, {"stat_grade", 9}};
    return {{"character_hexa_stat_core", Json::array({core})},
            {"character_hexa_stat_core_2", Json::array()},
            {"character_hexa_stat_core_3", Json::array()}};
}

// Turns on the level filter and the resource filter, with a lower bound of 0 that the standard
// total of 353 passes. Keys in extra replace the defaults whole: {"hexa_resource_min", 354}
// overwrites the 0, and nested values are not merged.
Json hexa_search(Json extra = Json::object())
{
    Json cfg = {{"min_level", 1},          {"max_level", 300},
                {"use_hexa_filter", true}, {"use_hexa_resource_filter", true},
                {"hexa_resource_min", 0},  {"live_search", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        cfg[it.key()] = *it;
    return cfg;
}

class HexaStageTest : public EvaluationTest
{
protected:
    // The base fixture goes first because the answers below are registered on its server. They are
    // only defaults, so a test can replace one with a later set_default.
    void SetUp() override
    {
        EvaluationTest::SetUp();
        server.set_default("character/basic", basic_payload());
        server.set_default("character/hexamatrix", hexa_payload());
        // Registered for every test, so a hit count of 0 shows that the stage did not ask, not
        // that there was nothing to fetch.
        server.set_default("character/hexamatrix-stat", stat_cores());
    }
};

// The unit changes only the Sol Erda figure: 353 in erda becomes 353 x 1,000 = 353,000 in energy.
// The fragments stay at 10,668, and hexa_totals keeps its erda value of 353 in both rounds.
TEST_F(HexaStageTest, ResourceTextInTheSearchedUnit)
{
    struct Case
    {
        const char* unit;
        std::string text;
        Json shown;
    };
    const std::vector<Case> cases = {
        {"erda", "강화량 · 솔 에르다 353 / 조각 10,668개 (가능 범위 10,668) · " + kCoresText, 353},
        {"energy", "강화량 · 솔 에르다 353,000 / 조각 10,668개 (가능 범위 10,668) · " + kCoresText, 353000},
    };
    for (const Case& c : cases) {
        // Both units share one server, so the log is emptied for the hit count to speak of the
        // current unit alone.
        server.clear_requests();
        const Json result = evaluate(hexa_search({{"hexa_resource_unit", c.unit}}));
        // Stops here on a failure, because a failed stage returns an object without the row read
        // below.
        ASSERT_EQ(result["stage"], "match") << result.dump();
        const Json& row = result["row"];
        EXPECT_EQ(row["HEXA"], c.text);
        EXPECT_EQ(row["HEXA기운"], c.shown);
        EXPECT_EQ(row["HEXA조각"], 10668);
        // The column is filled only when the estimate has a spread. Here both ends are 10,668, so
        // the text names the single number and the column stays blank.
        EXPECT_EQ(row["HEXA조각범위"], "");
        EXPECT_EQ(row["HEXA표준재료"], result["hexa_totals"]);
        EXPECT_EQ(result["hexa_totals"]["erda"], 353);
        // Without the HEXA stat cores the status carries no HEXA suffix.
        EXPECT_EQ(row["데이터상태"], "전투력 미조회 · 필수 데이터 정상");
        EXPECT_EQ(server.hit_count("character/hexamatrix-stat"), 0u);
    }
}

// A satisfied level condition puts its own text before the estimate, joined by " / ".
TEST_F(HexaStageTest, LevelSummaryComesFirst)
{
    const Json cfg = hexa_search(
        {{"hexa_conditions", Json::array({{{"type", "스킬 코어"}, {"name", "오리진 코어"}, {"level", 30}}})}});
    const Json result = evaluate(cfg);
    EXPECT_EQ(result["row"]["HEXA"],
              "오리진 코어 Lv.30 / 강화량 · 솔 에르다 353 / 조각 10,668개 (가능 범위 10,668) · " + kCoresText);
}

TEST_F(HexaStageTest, LevelsWithoutResourceCheck)
{
    // Written out instead of using hexa_search, which would switch the resource filter on. Without
    // that filter hexa_include_stat has no effect: no totals are made and the stat cores are not
    // requested.
    const Json cfg = {{"min_level", 1},
                      {"max_level", 300},
                      {"use_hexa_filter", true},
                      {"hexa_include_stat", true},
                      {"hexa_conditions", Json::array({{{"type", "공용 코어"}, {"name", "솔야누스"}, {"level", 30}}})}};
    const Json result = evaluate(cfg);
    EXPECT_EQ(result["row"]["HEXA"], "솔야누스 Lv.30");
    EXPECT_TRUE(result["hexa_totals"].is_null());
    EXPECT_TRUE(result["row"]["HEXA표준재료"].is_null());
    EXPECT_EQ(server.hit_count("character/hexamatrix-stat"), 0u);
}

// No core has the requested name, so the result holds the stage alone, without totals.
// hexa_include_stat is on, so an estimate would have requested the stat cores; the count of 0
// shows that none was begun.
TEST_F(HexaStageTest, FailedLevelConditionEndsAloneBeforeTheEstimate)
{
    const Json cfg =
        hexa_search({{"hexa_include_stat", true},
                     {"hexa_conditions", Json::array({{{"type", "스킬 코어"}, {"name", "없는 코어"}, {"level", 1}}})}});
    EXPECT_EQ(evaluate(cfg).dump(), R"({"stage":"hexa_fail"})");
    EXPECT_EQ(server.hit_count("character/hexamatrix-stat"), 0u);
}

// The estimate of 353 misses the minimum of 354 by one. The dumps are compared, so the order of
// the keys counts as well as their values.
TEST_F(HexaStageTest, OutOfRangeCarriesOnlyTheTotals)
{
    const Json result = evaluate(hexa_search({{"hexa_resource_min", 354}}));
    const Json expected = {
        {"stage", "hexa_fail"}, {"hexa_totals", hr::hexa_resources(hexa_payload())}, {"hexa_out_of_range", true}};
    EXPECT_EQ(result.dump(), expected.dump());
}

// A core without a cost table ends the stage with a reason under hexa_issue, and neither totals
// nor hexa_out_of_range is added. Counting it as zero would make the estimate too low.
TEST_F(HexaStageTest, EstimateThatCannotBeMadeGivesItsReason)
{
    server.set_default("character/hexamatrix", Json{{"character_hexa_core_equipment",
                                                     Json::array({hexa_core("직업 전용 공용", "공용 코어", 1)})}});
    EXPECT_EQ(
        evaluate(hexa_search()).dump(),
        R"({"stage":"hexa_fail","hexa_issue":"직업 전용 공용의 검증된 강화 비용표가 없습니다. 누락 코어를 0으로 처리하지 않습니다."})");
}

TEST_F(HexaStageTest, StatCoresGiveAFragmentRange)
{
    // The expected numbers come from the same calculation as the evaluation, so this test follows
    // the shipped tables and checks how the range is shown and judged.
    const Json totals = hr::hexa_resources(hexa_payload(), true, stat_cores());
    const std::int64_t low = totals["fragment_min"], high = totals["fragment_max"];
    // Both cases below need a real spread. With equal ends, a minimum of low + 1 would lie above
    // the whole range.
    ASSERT_LT(low, high);
    const std::string span = py::thousands(low) + "~" + py::thousands(high);
    const std::string text = "강화량 · 솔 에르다 " + py::thousands(totals["erda"]) + " / 조각 " +
                             py::thousands(totals["fragments"]) + "개 (가능 범위 " + span + ") · " +
                             totals["basis"].get<std::string>();
    struct Case
    {
        Json bounds;
        std::string hexa;
        std::string status_suffix;
    };
    // For a range of 10 to 20, a minimum of 10 is met by every value, while 11 is met by only part
    // of the range. The second case is therefore still a match, but text and status mark it as one
    // to confirm.
    const std::vector<Case> cases = {
        {{{"hexa_fragment_min", low}}, text, " · HEXA 스탯 조각 추정 포함"},
        {{{"hexa_fragment_min", low + 1}}, text + " · 추정 일치(확인 필요)", " · HEXA 조각 추정 일치(확인 필요)"},
    };
    for (const Case& c : cases) {
        Json cfg = hexa_search({{"hexa_include_stat", true}});
        cfg.update(c.bounds);
        const Json result = evaluate(cfg);
        ASSERT_EQ(result["stage"], "match") << result.dump();
        EXPECT_EQ(result["row"]["HEXA"], c.hexa);
        EXPECT_EQ(result["row"]["HEXA조각범위"], span);
        EXPECT_EQ(result["row"]["데이터상태"], "전투력 미조회 · 필수 데이터 정상" + c.status_suffix);
        // The bound decides the match but does not narrow the totals, which keep the full range.
        EXPECT_EQ(result["hexa_totals"], totals);
    }
}

} // namespace
} // namespace kelvarn::testing::evaluation
