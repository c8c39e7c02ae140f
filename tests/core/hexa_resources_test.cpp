/*
 * Prices hand-made core payloads against a small cost file in a temporary folder and checks the
 * totals, or the reason given in their place, often down to the exact text. The fixture writes
 * that file, moves the path root to it and clears the cached tables, so the next pricing call
 * loads the fixture's numbers. Once tables are loaded, a test that rewrites the file must clear
 * the cache before the change shows. Small builders make cores and payloads, run() prices them,
 * and totals() and reason() unwrap its result. The range tests at the end need no file: they
 * compare ready-made totals with filter limits.
 */
#include "kelvarn/core/hexa_resources/hexa_resources.h"

#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/paths.h"

namespace {

using kelvarn::Json;
namespace hr = kelvarn::core::hexa_resources;
using Issues = std::vector<std::string>;

constexpr const char* NO_TABLE = "의 검증된 강화 비용표가 없습니다. 누락 코어를 0으로 처리하지 않습니다.";

// A cumulative table whose level L costs L x step Sol Erda and L x step x 10 fragments.
Json table(int step, std::optional<int> free_base = std::nullopt)
{
    // Level 0 is stored too, so the index equals the level: with step 4, entry 3 holds 12 Sol Erda
    // and 120 fragments.
    Json erda = Json::array(), fragment = Json::array();
    for (int level = 0; level <= 30; ++level) {
        erda.push_back(level * step);
        fragment.push_back(level * step * 10);
    }
    Json t{{"erda", erda}, {"fragment", fragment}};
    // Without a base the key is left out altogether, which exercises the default and not an
    // explicit 0.
    if (free_base)
        t["free_base_level"] = *free_base;
    return t;
}

// Each family has its own step, so a wrong total shows which table was used. "Sol Hecate" points
// at a family that is absent on purpose, while its Korean name points at a real one. Only the
// origin table has a free base level.
Json fixture_costs()
{
    return Json{{"families",
                 {{"origin", table(1, 1)},
                  {"ascent", table(2)},
                  {"overdrive_2026", table(3)},
                  {"mastery", table(4)},
                  {"enhancement", table(5)},
                  {"common", table(7)}}},
                {"name_families", {{"솔 야누스", "common"}, {"Sol Hecate", "nowhere"}, {"솔 헤카테", "common"}}}};
}

// A null name leaves the key out, as for a nameless core, but a null level is stored as null. A
// core with no level key at all comes from core_without_level().
Json core(Json name, Json type, Json level)
{
    Json c = Json::object();
    if (!name.is_null())
        c["hexa_core_name"] = name;
    c["hexa_core_type"] = type;
    c["hexa_core_level"] = level;
    return c;
}
Json core_without_level(Json name, Json type)
{
    return Json{{"hexa_core_name", name}, {"hexa_core_type", type}};
}
Json matrix(Json cores)
{
    return Json{{"character_hexa_core_equipment", std::move(cores)}};
}

// The slot is an array holding a single record, the form the stat estimate expects under each of
// its keys.
Json stat_slot(int main, int sub1, int sub2, int grade)
{
    return Json::array({Json{
        {"main_stat_level", main}, {"sub_stat_level_1", sub1}, {"sub_stat_level_2", sub2}, {"stat_grade", grade}}});
}

// Gives each test its own folder with a fresh cost file. The helpers also check the contract of
// the pricing call: either totals and no issue, or null and exactly one issue.
class HexaResourcesTest : public ::testing::Test
{
protected:
    kelvarn::test::TempDir root;

    void SetUp() override
    {
        write_costs(fixture_costs().dump());
        kelvarn::paths::override_root(root.path());
        // The cache must be cleared here, or tables loaded from an earlier root would still
        // answer. Loading is lazy, so a test can still damage or replace the file before its first
        // pricing call.
        hr::_reset_cost_data();
    }
    void TearDown() override { hr::_reset_cost_data(); }
    // Writes raw bytes, so tests can store text that is not valid JSON. It does not clear the
    // cache.
    void write_costs(std::string_view bytes) { kelvarn::test::write_file(root / "data" / "hexa_costs.json", bytes); }

    // The totals, or the single reason when they are unavailable.
    std::variant<Json, std::string> run(const Json& payload, bool include_janus = true, const Json& stat = nullptr)
    {
        Issues issues;
        Json totals = hr::hexa_resources(payload, include_janus, stat, &issues);
        if (totals.is_null()) {
            // Not an ASSERT, as this function returns a value. The empty() test below keeps
            // front() from being called on an empty list when this expectation fails.
            EXPECT_EQ(issues.size(), 1u);
            return issues.empty() ? std::string() : issues.front();
        }
        EXPECT_TRUE(issues.empty());
        return totals;
    }
    // Unexpected totals come back as text with "totals " in front, so the comparison fails and
    // prints what was priced.
    std::string reason(const Json& payload, bool include_janus = true, const Json& stat = nullptr)
    {
        auto result = run(payload, include_janus, stat);
        return std::holds_alternative<std::string>(result) ? std::get<std::string>(result)
                                                           : "totals " + std::get<Json>(result).dump();
    }
    // The reverse of reason(): a failure comes back as a JSON string with the reason, which cannot
    // equal the expected numbers.
    Json totals(const Json& payload, bool include_janus = true, const Json& stat = nullptr)
    {
        auto result = run(payload, include_janus, stat);
        return std::holds_alternative<Json>(result) ? std::get<Json>(result) : Json(std::get<std::string>(result));
    }
};

// An empty list is a valid answer and costs 0; only a missing list is an error. Comparing the
// dumped text also fixes the order of the keys.
TEST_F(HexaResourcesTest, EmptyCoreListCostsNothing)
{
    EXPECT_EQ(totals(matrix(Json::array())).dump(),
              R"j({"erda":0,"energy":0,"fragments":0,"basis":"HEXA 스킬 누적 소모량 (공용 코어 포함)"})j");
}

TEST_F(HexaResourcesTest, PayloadWithoutCoresIsUnavailable)
{
    // None of these holds an array under the core key: some are not maps, some lack the key, and
    // two hold a map or null there. All of them give the same reason.
    for (const Json& payload : {Json(nullptr), Json("text"), Json::object(), Json{{"__kelvarn_missing__", true}},
                                matrix(Json::object()), matrix(nullptr)})
        EXPECT_EQ(reason(payload), "조회 기준의 HEXA 코어 정보가 없습니다.") << payload.dump();
    EXPECT_TRUE(hr::hexa_resources(nullptr).is_null()); // no issues list: nothing to append to
}

// The bad element is tried after and before a good core, so its place must not matter and the good
// core's cost must not be returned alone.
TEST_F(HexaResourcesTest, NonMapElementAnywhereIsUnavailable)
{
    EXPECT_EQ(reason(matrix(Json::array({core("A", "마스터리", 1), 5}))), "HEXA 코어 응답 형식을 확인할 수 없습니다.");
    EXPECT_EQ(reason(matrix(Json::array({5, core("A", "마스터리", 1)}))), "HEXA 코어 응답 형식을 확인할 수 없습니다.");
}

TEST_F(HexaResourcesTest, LevelMustBeAPlainIntegerFrom0To30)
{
    // The integer and its plain decimal text price alike: 10 levels at step 4 give 40.
    for (const Json& level : {Json(10), Json("10")})
        EXPECT_EQ(totals(matrix(Json::array({core("M", "마스터리 코어", level)})))["erda"], 40) << level.dump();
    // Each of these looks like a level but is refused: leading zeros, a space, a sign, a fraction,
    // a float even when whole, a boolean, null, values outside 0 to 30, and full-width digits. A
    // lenient number parser would let several of them through.
    for (const Json& level : {Json("010"), Json("030"), Json(" 10"), Json("+10"), Json("10.5"), Json(10.0), Json(true),
                              Json(nullptr), Json(31), Json(-1), Json("１０")})
        EXPECT_EQ(reason(matrix(Json::array({core("M", "마스터리 코어", level)}))),
                  "M의 강화 레벨을 확인할 수 없습니다.")
            << level.dump();
    EXPECT_EQ(reason(matrix(Json::array({core_without_level("M", "마스터리 코어")}))),
              "M의 강화 레벨을 확인할 수 없습니다.");
    // Without a name the message falls back to the general word for a core.
    EXPECT_EQ(reason(matrix(Json::array({core(nullptr, "마스터리 코어", "x")}))),
              "코어의 강화 레벨을 확인할 수 없습니다.");
}

// Two of these cores have no cost table and would fail at level 1. At level 0 they are passed over
// before a table is looked up, so the total stays available.
TEST_F(HexaResourcesTest, LevelZeroIsNeverPriced)
{
    const Json cores =
        Json::array({core("?", "기타 코어", 0), core("미등록", "공용 코어", 0), core("M", "마스터리", 0)});
    EXPECT_EQ(totals(matrix(cores))["fragments"], 0);
}

// The cost is the entry at the level minus the entry at the free base. The origin core at 1 with
// base 1 gives 1 - 1 = 0; the others have base 0 and give 4 x 3 = 12 and 5 x 2 = 10. That makes 22
// Sol Erda, 22000 energy and 220 fragments.
TEST_F(HexaResourcesTest, CostIsAboveTheFreeBaseLevel)
{
    const Json cores =
        Json::array({core("오리진", "스킬 코어", 1), core("M", "마스터리 코어", 3), core("E", "강화", 2)});
    const Json t = totals(matrix(cores));
    EXPECT_EQ(t["erda"], 0 + 12 + 10);
    EXPECT_EQ(t["energy"], 22000);
    EXPECT_EQ(t["fragments"], 220);
}

// Skill cores carry no family of their own: the first is priced as origin, the second as ascent
// and the third as overdrive_2026. At level 10 that is 10 - 1 = 9 because of the free base, then
// 20 and 30. The three spellings of the type count as one.
TEST_F(HexaResourcesTest, SkillCoresArePricedByTheirPosition)
{
    const Json abc = Json::array({core("A", "스킬 코어", 10), core("B", "스킬", 10), core("C", "스킬코어", 10)});
    EXPECT_EQ(totals(matrix(abc))["erda"], 9 + 20 + 30);

    Json abcd = abc;
    // There is no family for a fourth position, so even level 1 makes the total unavailable.
    abcd.push_back(core("D", "스킬 코어", 1));
    EXPECT_EQ(reason(matrix(abcd)), std::string("D") + NO_TABLE);

    // A listed again takes the later position: priced once as the third core, nothing as the first.
    const Json aba = Json::array({core("A", "스킬 코어", 10), core("B", "스킬 코어", 10), core("a ", "스킬 코어", 10)});
    // "a " and "A" are the same core once case and spaces are ignored. B keeps the second position
    // and its 20; it does not move up into the place A left.
    EXPECT_EQ(totals(matrix(aba))["erda"], 20 + 30);
}

// Names are compared without case and spaces, and both spellings of the type are the same type.
// Equal levels count once, 4 x 5 = 20, not 40. With different levels neither is preferred: the
// total is refused, and the reason shows the name as the later entry spells it.
TEST_F(HexaResourcesTest, DuplicatesCountOnceOrConflict)
{
    const Json same = Json::array({core("Mastery One", "마스터리 코어", 5), core("masteryone", "마스터리", 5)});
    EXPECT_EQ(totals(matrix(same))["erda"], 20);
    const Json differ = Json::array({core("Mastery One", "마스터리 코어", 5), core("MASTERY ONE", "마스터리", 6)});
    EXPECT_EQ(reason(matrix(differ)), "MASTERY ONE의 중복 레벨 정보가 서로 다릅니다.");
}

// Four ways to have no table: an unlisted common core, an unknown type, the same without a name,
// and a listed name whose family does not exist.
TEST_F(HexaResourcesTest, CoresWithoutCostTableMakeTheTotalUnavailable)
{
    const std::vector<std::pair<Json, std::string>> cases{
        {core("미등록 공용", "공용 코어", 1), std::string("미등록 공용") + NO_TABLE},
        {core("이상한", "기타 코어", 1), std::string("이상한") + NO_TABLE},
        {core(nullptr, "기타 코어", 1), std::string("이름 없는 코어") + NO_TABLE},
        {core("Sol Hecate", "공용", 1), std::string("Sol Hecate") + NO_TABLE}, // its family is not in the file
    };
    // The mastery core alone would cost 4. It stands first to show that a sum already begun is
    // dropped, not returned as a partial total.
    for (const auto& [c, expected] : cases)
        EXPECT_EQ(reason(matrix(Json::array({core("M", "마스터리", 1), c}))), expected);
}

// The name is looked up without its spaces, so both spellings reach the common table at step 7: 7
// x 2 = 14 and 7 x 1 = 7.
TEST_F(HexaResourcesTest, CommonCoresAreFoundByNameKeyAndJanusCanBeLeftOut)
{
    const Json cores = Json::array({core("솔야누스", "공용", 2), core("솔 헤카테", "공용 코어", 1)});
    EXPECT_EQ(totals(matrix(cores))["erda"], 14 + 7);

    // When Sol Janus is left out it is skipped before its level is read, so the unusable "bad"
    // does no harm. The basis text changes to tell the user what was left out.
    const Json without =
        totals(matrix(Json::array({core("솔 야누스", "공용", "bad"), core("솔 헤카테", "공용", 1)})), false);
    EXPECT_EQ(without["erda"], 7);
    EXPECT_EQ(without["basis"], "HEXA 스킬 누적 소모량 (솔 야누스 제외)");
}

// The mastery core at 25 costs 100 Sol Erda and 1000 fragments. The stat core adds 5 and an
// expected 508, with 330 to 730 possible, so the range becomes 1330 to 1730. The limits appear
// next to the expected figure, and the stat part is also kept by itself under "stat".
TEST_F(HexaResourcesTest, StatEstimateIsAddedWithItsRange)
{
    const Json stat{{"character_hexa_stat_core", stat_slot(10, 5, 5, 20)},
                    {"character_hexa_stat_core_2", Json::array()},
                    {"character_hexa_stat_core_3", Json::array()}};
    const Json t = totals(matrix(Json::array({core("M", "마스터리", 25)})), true, stat);
    EXPECT_EQ(t.dump(), Json::parse(R"j({"erda": 105, "energy": 105000, "fragments": 1508,
        "basis": "HEXA 스킬 누적 소모량 (공용 코어 포함) · HEXA 스탯 포함(조각 예상/가능 범위; 초기화·이벤트 제외)",
        "fragment_min": 1330, "fragment_max": 1730,
        "stat": {"erda": 5, "fragments": 508, "fragment_min": 330, "fragment_max": 730, "cores": 1, "estimated": true}})j")
                            .dump());
}

// A null stat argument means that no stats are wanted. An empty map means that they are wanted but
// unusable, and then the core costs are withheld too.
TEST_F(HexaResourcesTest, UnusableStatPayloadDropsTheWholeTotal)
{
    EXPECT_EQ(reason(matrix(Json::array({core("M", "마스터리", 1)})), true, Json::object()),
              "조회 기준의 HEXA 스탯 강화 정보를 계산할 수 없습니다.");
}

TEST_F(HexaResourcesTest, TablesAreLoadedOncePerProcess)
{
    const Json one = matrix(Json::array({core("M", "마스터리", 1)}));
    EXPECT_EQ(totals(one)["erda"], 4);
    // This file has no families, so pricing from it would fail. The unchanged 4 shows that the
    // cached tables answered.
    write_costs(R"({"families": {}, "name_families": {}})");
    EXPECT_EQ(totals(one)["erda"], 4);
    // Callers share one object; they do not each get a copy of it.
    EXPECT_EQ(hr::_cost_data().get(), hr::_cost_data().get());
}

// A file that cannot be read and a file with bad content raise different errors, and neither is
// turned into an issue text. A failed load must leave the cache empty, so that the next call tries
// again.
TEST_F(HexaResourcesTest, DamagedCostFileReachesTheCallerAndIsRetried)
{
    const Json one = matrix(Json::array({core("M", "마스터리", 1)}));
    std::filesystem::remove(root / "data" / "hexa_costs.json");
    EXPECT_THROW(hr::hexa_resources(one), kelvarn::FileError);
    // Broken JSON, a leading byte order mark, a top level that is not a map, a missing "families"
    // and a "name_families" of the wrong type. No reset is needed between them, as no load
    // succeeds.
    for (std::string_view bytes : {"not json", "\xEF\xBB\xBF{\"families\": {}, \"name_families\": {}}", "[]",
                                   R"({"name_families": {}})", R"({"families": {}, "name_families": []})"}) {
        write_costs(bytes);
        EXPECT_THROW(hr::hexa_resources(one), kelvarn::DataError) << bytes;
    }
    write_costs(fixture_costs().dump());
    EXPECT_EQ(hr::hexa_resources(one)["erda"], 4); // nothing of the failed loads was kept
    // The payload is checked before the tables are needed.
    hr::_reset_cost_data();
    std::filesystem::remove(root / "data" / "hexa_costs.json");
    EXPECT_TRUE(hr::hexa_resources(nullptr).is_null());
}

// Loading checks only the outer shape of the file. A single table is checked when a core is priced
// with it, so one bad family does not disable the others.
TEST_F(HexaResourcesTest, MalformedCostTableIsAnErrorWhenPriced)
{
    // The last three keep tables of full length and spoil one value each: a base of 40, which is
    // beyond level 30, a base given as text, and text at the very level that is priced.
    const std::vector<Json> families{
        Json{{"fragment", Json::array({0, 1})}},                                // no "erda"
        Json{{"erda", Json::array({0, 1})}, {"fragment", Json::array({0, 1})}}, // too short for level 5
        [] {
            Json t = table(4);
            t["free_base_level"] = 40;
            return t;
        }(),
        [] {
            Json t = table(4);
            t["free_base_level"] = "1";
            return t;
        }(),
        [] {
            Json t = table(4);
            t["erda"][5] = "5";
            return t;
        }(),
    };
    for (const Json& family : families) {
        Json costs = fixture_costs();
        costs["families"]["mastery"] = family;
        write_costs(costs.dump());
        // Without this reset the second round would still price with the first round's tables,
        // because the enhancement core below loads them successfully.
        hr::_reset_cost_data();
        EXPECT_THROW(hr::hexa_resources(matrix(Json::array({core("M", "마스터리", 5)}))), kelvarn::DataError)
            << family.dump();
        // Cores of sound families are still priced.
        EXPECT_EQ(totals(matrix(Json::array({core("E", "강화", 1)})))["erda"], 5);
    }
}

TEST_F(HexaResourcesTest, FloatTablesGiveFloatTotals)
{
    Json costs = fixture_costs();
    // One fraction in the Sol Erda list turns the Sol Erda and energy totals into floats, while
    // the fragments stay integers. The text comparison tells 8500.0 from 8500, which comparing
    // numbers would not.
    costs["families"]["mastery"]["erda"][2] = 8.5;
    write_costs(costs.dump());
    hr::_reset_cost_data();
    const Json t = totals(matrix(Json::array({core("M", "마스터리", 2)})));
    EXPECT_EQ(kelvarn::json::dumps_compact(t),
              R"j({"erda":8.5,"energy":8500.0,"fragments":80,"basis":"HEXA 스킬 누적 소모량 (공용 코어 포함)"})j");
}

// ---- range checks ----

TEST(HexaRanges, RangeMatches)
{
    // Limits are inclusive and a null limit is no limit. An unknown value passes only when there
    // is no limit at all, since it cannot be shown to satisfy one.
    const std::vector<std::tuple<Json, Json, Json, bool>> cases{
        {5, nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, true},
        {nullptr, 1, nullptr, false},
        {nullptr, nullptr, 1, false},
        {5, 5, 5, true},
        {4, 5, nullptr, false},
        {6, nullptr, 5, false},
        {5.5, 5, 6, true},
        {7, 1, 6, false},
    };
    for (const auto& [actual, low, high, expected] : cases)
        EXPECT_EQ(hr::range_matches(actual, low, high), expected) << actual << " " << low << " " << high;
    // A limit given as text is an error, although 5 would be above 1 if it were converted.
    EXPECT_THROW(hr::range_matches(5, "1"), kelvarn::DataError);
}

// The exact figure and the limits apply together: 300 equals the wanted 300 but still fails the
// minimum of 350.
TEST(HexaRanges, TotalStarforce)
{
    EXPECT_FALSE(hr::total_starforce_matches(300, Json{{"total_starforce", 300}, {"total_starforce_min", 350}}));
    EXPECT_TRUE(hr::total_starforce_matches(300, Json{{"total_starforce", 300}}));
    EXPECT_FALSE(hr::total_starforce_matches(301, Json{{"total_starforce", 300}}));
    EXPECT_TRUE(hr::total_starforce_matches(nullptr, Json::object()));
    // A minimum of 0 is still a limit, so it must not be taken for an unset field.
    EXPECT_FALSE(hr::total_starforce_matches(nullptr, Json{{"total_starforce_min", 0}}));
    // A null exact figure counts as unset, and 350 passes because the maximum is inclusive.
    EXPECT_TRUE(hr::total_starforce_matches(
        350, Json{{"total_starforce_min", 300}, {"total_starforce_max", 350}, {"total_starforce", nullptr}}));
}

TEST(HexaRanges, ResourceValueUnit)
{
    const Json totals{{"erda", 20}, {"energy", 20000}, {"fragments", 500}};
    EXPECT_EQ(hr::hexa_resource_value(totals, Json{{"hexa_resource_unit", "energy"}}), 20000);
    // Only the exact lower-case "energy" selects the energy figure. Other text, an empty value and
    // a missing key fall back to Sol Erda.
    for (const Json& cfg : {Json{{"hexa_resource_unit", "erda"}}, Json{{"hexa_resource_unit", "ENERGY"}},
                            Json{{"hexa_resource_unit", ""}}, Json::object()})
        EXPECT_EQ(hr::hexa_resource_value(totals, cfg), 20) << cfg.dump();
}

// Without "fragment_min" and "fragment_max" the fragment figure is exact, so the verdict here is
// match or mismatch, never possible. The resource limits are read in the chosen unit: 19999 is
// below 20000 energy.
TEST(HexaRanges, VerdictWithExactFragments)
{
    const Json totals{{"erda", 20}, {"energy", 20000}, {"fragments", 500}};
    using V = hr::Verdict;
    const std::vector<std::pair<Json, V>> cases{
        {Json::object(), V::match},
        {Json{{"hexa_resource_min", 20}}, V::match},
        {Json{{"hexa_resource_min", 21}}, V::mismatch},
        {Json{{"hexa_resource_unit", "energy"}, {"hexa_resource_max", 19999}}, V::mismatch},
        {Json{{"hexa_fragment_max", 500}}, V::match},
        {Json{{"hexa_fragment_max", 499}}, V::mismatch},
        {Json{{"hexa_fragment_min", 501}}, V::mismatch},
    };
    for (const auto& [cfg, verdict] : cases)
        EXPECT_EQ(hr::verdict_text(hr::hexa_resource_verdict(totals, cfg)), hr::verdict_text(verdict)) << cfg.dump();
    // Unavailable totals still match a filter without limits, but fail once any limit is set, even
    // one of 0.
    EXPECT_EQ(hr::hexa_resource_verdict(nullptr, Json::object()), V::match);
    EXPECT_EQ(hr::hexa_resource_verdict(nullptr, Json{{"hexa_fragment_min", 0}}), V::mismatch);
}

// The possible spend runs from 80 to 150. It is a match when the whole range lies within the
// limits, a mismatch when none of it does, and possible when they overlap in part. A minimum of 50
// is met by 80, a minimum of 100 only by some spends, and 151 by none. The expected 100 does not
// decide: a minimum of exactly 100 is still only possible.
TEST(HexaRanges, VerdictWithAnEstimatedFragmentRange)
{
    const Json totals{{"erda", 20}, {"energy", 20000}, {"fragments", 100}, {"fragment_min", 80}, {"fragment_max", 150}};
    using V = hr::Verdict;
    const std::vector<std::tuple<Json, Json, V>> cases{
        {50, nullptr, V::match},  {100, nullptr, V::possible}, {151, nullptr, V::mismatch},
        {nullptr, 150, V::match}, {nullptr, 100, V::possible}, {nullptr, 79, V::mismatch},
        {80, 150, V::match},      {90, 140, V::possible},      {150, 150, V::possible},
    };
    for (const auto& [low, high, verdict] : cases) {
        const Json cfg{{"hexa_fragment_min", low}, {"hexa_fragment_max", high}};
        EXPECT_EQ(hr::verdict_text(hr::hexa_resource_verdict(totals, cfg)), hr::verdict_text(verdict)) << cfg.dump();
        // The yes-or-no form lets "possible" through, so a character that might fit is not
        // filtered out.
        EXPECT_EQ(hr::hexa_resource_matches(totals, cfg), verdict != V::mismatch);
    }
    // The resource figure is checked first and is exact.
    EXPECT_EQ(hr::hexa_resource_verdict(totals, Json{{"hexa_resource_max", 19}, {"hexa_fragment_min", 80}}),
              V::mismatch);
}

} // namespace
