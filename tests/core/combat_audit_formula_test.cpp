/*
 * Exercises the job formula step, cp::audit_job_formula, which turns a prepared AuditState into a
 * combat power figure or into reasons why there is none. Each test builds payloads from a fixture,
 * runs the earlier stages through audit::staged and then calls the step, which writes its outcome
 * back into the same state. Three paths are covered: Xenon with a measured or legacy coefficient,
 * Demon Avenger with booked components but no figure, and other jobs with the stat formula. Edits
 * to values, missing entries or date evidence come between staging and the call, because staging
 * fills those fields.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_fixtures.h"
#include "combat_audit_stages.h"
#include "kelvarn/base/errors.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;

namespace {

// These texts are matched whole against state.missing and state.assumptions, so a change of
// wording in the formula step has to be repeated here.
constexpr std::string_view kXenonBeforePatch = "2026-09-17 이전 제논 직업 보정식은 이 검산 모델에서 지원하지 않습니다.";
constexpr std::string_view kXenonBeforeFourth =
    "4차 전직 이전 제논의 직업 보정·AP 적용 규칙은 아직 검증되지 않았습니다.";
constexpr std::string_view kXenonNoConversion = "제논 컨버전 스타포스 스킬 정보 없음";
constexpr std::string_view kXenonMeasured =
    "제논 구간 보정은 독립 표본에서 검증한 측정 기반 식입니다. 공식 산식이나 모든 스펙·프리셋에서의 정확성을 확정한 "
    "것은 아닙니다.";
// Takes the place of kXenonMeasured as the last assumption when the 2.975 coefficient is used; the
// two are not expected together.
constexpr std::string_view kXenonLegacy =
    "구형 심볼 자료에 임시 계수 2.975를 적용한 미검증 추정치입니다. 동일 7개 표본에서 오차가 줄어 채택했으며 독립 "
    "표본 검증은 하지 않았습니다. 최신 빈 유니온은 0으로 유지하고 만료 효과는 복원하지 않습니다.";
constexpr std::string_view kXenonOutOfRange = "제논 구간 계수가 계산 가능한 범위를 벗어났습니다.";
constexpr std::string_view kDaBeforePatch = "2026-09-17 이전 데벤 HP 적용 규칙은 이 연구 모델에서 지원하지 않습니다.";
constexpr std::string_view kDaNoConversion = "데벤 컨버전 스타포스 스킬 정보 없음";
constexpr std::string_view kDaHexa =
    "데벤 HEXA HP는 공개 계산기에서 사용하는 1포인트당 2100 가설이며, 공식 수치 및 최종 산식과의 일치를 검증 "
    "중입니다.";
constexpr std::string_view kDaResearch =
    "데벤은 HP 출처와 컨버전·장비 배율을 분해한 연구 단계입니다. 기본 HP 및 직업 보정식이 미확정이므로 별도 참고 "
    "추정치와 실제 관측 오차로 확인합니다.";

// The inputs stage puts this notice into missing for a Xenon character, so it is there before the
// formula step runs. The step takes it out when it produces a figure and leaves it in when
// blocked.
std::string xenon_warning()
{
    return cp::combat_job_warning(Json("제논"));
}

// Null stars or a null flag leave the key out of the item, which is a different input from an
// empty string or 0. Values keep the type they are given, so "22" and 77 exercise text and number
// alike.
Json star_item(std::string_view slot, std::string_view part, const Json& stars, const Json& flag = Json())
{
    Json item = {{"item_equipment_slot", slot},
                 {"item_equipment_part", part},
                 {"item_name", std::string("검증용 ") + std::string(slot)},
                 {"item_total_option", {{"str", "1"}}}};
    if (!stars.is_null())
        item["starforce"] = stars;
    if (!flag.is_null())
        item["starforce_scroll_flag"] = flag;
    // Attack multiplies the whole base, so the weapon supplies some; the other slots bring only
    // STR 1.
    if (slot == "무기")
        item["item_total_option"]["attack_power"] = "10";
    return item;
}

// Replaces the fixture's whole equipment list, so the star total comes from the given items alone.
Json xenon_with_items(Json items)
{
    Json data = audit::fixture_x();
    data["character/item-equipment"]["item_equipment"] = std::move(items);
    return data;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Xenon

struct XenonBlockCase
{
    const char* name;
    std::string date;
    // Null means the key is erased from the payload, not stored as null.
    Json class_level;
    bool conversion_skill;
    // Reasons expected behind the notice, in the order the step reports them.
    std::vector<std::string_view> added;
};

TEST(AuditJobFormula, XenonBlockedByDateAdvancementOrSkill)
{
    // The checks do not stop at the first failure: the last case fails all of them and gets all
    // the reasons, in the order date, advancement, skill. The first date is one second before 17
    // September at +09:00. Level 4 as a number passes in the skill case, so the fourth advancement
    // is enough, and "6" shows that text is read too. "abc" and an absent level count as not
    // advanced and do not throw.
    const std::vector<XenonBlockCase> cases = {
        {"before patch", "2026-09-16T23:59:59+09:00", "6", true, {kXenonBeforePatch}},
        {"third advancement", "2026-10-01T00:00+09:00", "3", true, {kXenonBeforeFourth}},
        {"unreadable advancement", "2026-10-01T00:00+09:00", "abc", true, {kXenonBeforeFourth}},
        {"no advancement", "2026-10-01T00:00+09:00", Json(), true, {kXenonBeforeFourth}},
        {"no conversion skill", "2026-10-01T00:00+09:00", 4, false, {kXenonNoConversion}},
        {"all three",
         "2026-09-01T00:00+09:00",
         "1",
         false,
         {kXenonBeforePatch, kXenonBeforeFourth, kXenonNoConversion}},
    };
    for (const XenonBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = audit::fixture_x(c.date);
        if (c.class_level.is_null())
            data["character/basic"].erase("character_class_level");
        else
            data["character/basic"]["character_class_level"] = c.class_level;
        // An empty object is not a failed fetch, so the earlier stages add no missing entry of
        // their own and the expected list below holds.
        if (!c.conversion_skill)
            data["character/skill:0"] = Json::object();
        audit::Staged s = audit::staged(std::move(data));
        // Taken after staging, as the earlier stages may add assumptions; a blocked step must add
        // none.
        const std::vector<std::string> assumptions_before = s.state.assumptions;
        cp::audit_job_formula(s.state);

        std::vector<std::string> expected = {xenon_warning()};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(s.state.missing, expected);
        EXPECT_FALSE(s.state.calculated);
        // A blocked character gets no rule at all, unlike one whose coefficient is out of range,
        // where the rule is kept.
        EXPECT_TRUE(s.state.job_rule.is_null());
        EXPECT_TRUE(s.state.xenon_legacy_estimate.is_null());
        EXPECT_EQ(s.state.assumptions, assumptions_before);
    }
}

struct StarCase
{
    const char* name;
    Json items;
    // Expected amount as text, the form in which job_rule holds it.
    std::string_view conversion;
};

TEST(AuditJobFormula, XenonConversionCountsFullTensOfUnscrolledStars)
{
    // Seven per full ten stars, with the remainder dropped: 22 + 77 = 99 gives 9 x 7 = 63, and 25
    // + 75 = 100 gives 70. At 150 it is still 70, so stars past 100 add nothing. In the last case
    // only the weapon's 22 count, giving 2 x 7 = 14; with the two flagged items it would be 66
    // stars and 42. An empty or absent starforce reads as 0 and does not throw.
    const std::vector<StarCase> cases = {
        {"9 stars", Json::array({star_item("무기", "단검", "9")}), "0"},
        {"99 stars", Json::array({star_item("무기", "단검", "22"), star_item("모자", "모자", 77)}), "63"},
        {"100 stars", Json::array({star_item("무기", "단검", "25"), star_item("모자", "모자", "75")}), "70"},
        {"150 stars", Json::array({star_item("무기", "단검", "75"), star_item("모자", "모자", "75")}), "70"},
        {"flags 1 and 사용 not counted",
         Json::array({star_item("무기", "단검", "22"), star_item("모자", "모자", "22", "1"),
                      star_item("장갑", "장갑", "22", "사용"), star_item("신발", "신발", "", "0"),
                      star_item("망토", "망토", Json(), 0)}),
         "14"},
    };
    for (const StarCase& c : cases) {
        SCOPED_TRACE(c.name);
        audit::Staged s = audit::staged(xenon_with_items(c.items));
        cp::audit_job_formula(s.state);
        // Stops the test if no rule was written, since the lookup by key below needs an object.
        ASSERT_TRUE(s.state.job_rule.is_object());
        EXPECT_EQ(s.state.job_rule["conversion_raw_per_primary"], c.conversion);
        EXPECT_TRUE(s.state.calculated);
        EXPECT_TRUE(s.state.missing.empty()) << "the Xenon notice leaves once a value exists";
        EXPECT_EQ(s.state.assumptions.back(), kXenonMeasured);
    }
}

TEST(AuditJobFormula, XenonBlockingLeavesOtherMissingEntriesAndKeepsTheNotice)
{
    audit::Staged s = audit::staged(audit::fixture_x());
    // A gap found by any earlier stage is enough to stop the figure, even when the Xenon checks
    // pass. The step then adds no reason of its own, and the notice keeps its place in front.
    s.state.missing.push_back("무기 정보 없음");
    cp::audit_job_formula(s.state);
    EXPECT_FALSE(s.state.calculated);
    EXPECT_TRUE(s.state.job_rule.is_null());
    EXPECT_EQ(s.state.missing, (std::vector<std::string>{xenon_warning(), "무기 정보 없음"}));
}

struct LegacyCase
{
    const char* name;
    Json symbol_rows;
    std::string_view atk;
    // Whether the 2.975 estimate is expected in place of the measured coefficient.
    bool legacy;
    std::int64_t calculated;
};

// STRAbs 10000 and attack 10000 with the critical factor cut to 1: a base of exactly one million
// (step 0, coefficient 2.274999916553497314453125); attack 10000000 gives a base of 1e9 (step 24234).
TEST(AuditJobFormula, XenonLegacyEstimateOnlyOnStepZeroWithEveryRowBeforeThePatch)
{
    const Json pre = {{"state", "pre_patch"}};
    const Json current = {{"state", "current"}};
    // The legacy estimate needs at least one symbol row, all rows pre_patch, and step 0. A base of
    // 1000000 then gives 1000000 x 2.975 = 2975000, while the measured coefficient gives
    // 2274999.9, cut down to 2274999. The empty list has its own case because a plain test that
    // all rows are old would hold for it. In the last case the row is old, but the larger base
    // leaves step 0, so the measured coefficient stays.
    const std::vector<LegacyCase> cases = {
        {"two pre-patch rows", Json::array({pre, pre}), "10000", true, 2975000},
        {"one current row", Json::array({pre, current}), "10000", false, 2274999},
        {"no rows", Json::array(), "10000", false, 2274999},
        {"non-zero step", Json::array({pre}), "10000000", false, 2190181000},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A single weapon with 0 stars keeps the conversion at 0, so it adds nothing to the base
        // set on the next line.
        audit::Staged s = audit::staged(xenon_with_items(Json::array({star_item("무기", "단검", "0")})));
        // Overwritten after staging so that the equipment cannot shift the numbers. A crit of -35
        // takes the factor from 1.35 to 1, and 10000 / 100 x 10000 gives the round base.
        audit::set_values(s.state, {{"STRAbs", "10000"}, {"atk", c.atk}, {"crit", "-35"}});
        // Setting the evidence directly gives the row states without having to build dated
        // symbols.
        s.state.source_date_evidence["symbol_rows"] = c.symbol_rows;
        cp::audit_job_formula(s.state);

        ASSERT_EQ(s.state.calculated, std::optional<std::int64_t>(c.calculated));
        EXPECT_TRUE(s.state.missing.empty());
        const Json& rule = s.state.job_rule;
        if (!c.legacy) {
            // The kind and the absence of the baseline key are what tell a measured rule from a
            // legacy one.
            EXPECT_EQ(rule["kind"], "empirical_validation");
            EXPECT_FALSE(rule.contains("baseline_coefficient"));
            EXPECT_TRUE(s.state.xenon_legacy_estimate.is_null());
            EXPECT_EQ(s.state.assumptions.back(), kXenonMeasured);
            continue;
        }
        EXPECT_EQ(rule["kind"], "unvalidated_legacy_estimate");
        EXPECT_EQ(rule["coefficient"], "2.975");
        EXPECT_EQ(rule["coefficient_verified"], false);
        EXPECT_EQ(rule["baseline_coefficient"], "2.274999916553497314453125");
        EXPECT_EQ(rule["step"], 0);
        EXPECT_EQ(rule["conversion_raw_per_primary"], "0") << "the rule's other keys stay";
        // The estimate records the measured figure and coefficient beside its own, so the result
        // it replaced, 2274999, can still be read next to 2975000.
        const Json expected = {
            {"kind", "unvalidated_legacy_estimate"},
            {"baseline_calculated_combat_power", 2274999},
            {"baseline_coefficient", "2.274999916553497314453125"},
            {"coefficient", "2.975"},
            {"selection_uses_api_combat_power", false},
            {"validation", "exploratory_same_sample_only"},
            {"evaluation_sample_count", 7},
            {"reference", cp::reference_source(cp::Reference::XenonLegacyTrial)},
        };
        // Comparing the dumped text also tells 7 from 7.0, which comparing the values would treat
        // as equal.
        EXPECT_EQ(s.state.xenon_legacy_estimate.dump(), expected.dump());
        EXPECT_EQ(s.state.assumptions.back(), kXenonLegacy);
        EXPECT_FALSE(audit::has(s.state.assumptions, kXenonMeasured));
    }
}

TEST(AuditJobFormula, XenonSymbolRowWithoutStateIsADataError)
{
    audit::Staged s = audit::staged(audit::fixture_x());
    // A row without a state cannot be classed as old or current, so it raises an error and is not
    // quietly taken for either.
    s.state.source_date_evidence["symbol_rows"] = Json::array({{{"name", "아케인심볼 : 소멸의 여로"}}});
    EXPECT_THROW(cp::audit_job_formula(s.state), kelvarn::DataError);
}

TEST(AuditJobFormula, XenonWithoutComputableCoefficientReportsTheRange)
{
    audit::Staged s = audit::staged(xenon_with_items(Json::array({star_item("무기", "단검", "0")})));
    // A negative attack makes the base negative, 100 / 100 x -10 x 1.35 = -13.5, for which no
    // coefficient can be computed.
    audit::set_values(s.state, {{"STRAbs", "100"}, {"atk", "-10"}});
    cp::audit_job_formula(s.state);
    EXPECT_FALSE(s.state.calculated);
    EXPECT_TRUE(s.state.job_rule.is_object()) << "the rule map is kept";
    // The notice stays because no figure was produced, and the range reason goes behind it.
    EXPECT_EQ(s.state.missing, (std::vector<std::string>{xenon_warning(), std::string(kXenonOutOfRange)}));
    EXPECT_EQ(s.state.assumptions.back(), kXenonMeasured);
}

// ---------------------------------------------------------------------------------------------
// Demon Avenger

struct DemonAvengerCase
{
    const char* name;
    std::string date;
    bool conversion_skill;
    std::vector<std::string_view> added;
};

TEST(AuditJobFormula, DemonAvengerBooksConversionHpAndNeverAValue)
{
    const std::vector<DemonAvengerCase> cases = {
        {"after the patch", "2026-10-01T00:00+09:00", true, {}},
        {"before the patch", "2026-09-16T00:00+09:00", true, {kDaBeforePatch}},
        {"no conversion skill", "2026-10-01T00:00+09:00", false, {kDaNoConversion}},
    };
    for (const DemonAvengerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts 4 x 22 + 12 = 100 stars. The cape's 22 are left out because its scroll flag is 1;
        // with them the total would be 122.
        Json items = Json::array({star_item("모자", "모자", "22"), star_item("상의", "상의", "22"),
                                  star_item("하의", "하의", "22"), star_item("신발", "신발", "22"),
                                  star_item("장갑", "장갑", "12"), star_item("망토", "망토", "22", "1")});
        Json data = audit::fixture_x(c.date);
        data["character/basic"]["character_class"] = "데몬어벤져";
        data["character/item-equipment"]["item_equipment"] = std::move(items);
        // Keeps the skill list non-empty after the erase below, so that case tests a list without
        // the conversion skill and not an empty list.
        audit::add_skill(data, "다른 스킬", "");
        // Relies on the fixture placing the conversion skill at index 0.
        if (!c.conversion_skill)
            data["character/skill:0"]["character_skill"].erase(0);
        audit::Staged s = audit::staged(std::move(data));
        const std::vector<std::string> missing_before = s.state.missing;
        const std::vector<std::string> assumptions_before = s.state.assumptions;
        cp::audit_job_formula(s.state);

        EXPECT_FALSE(s.state.calculated);
        // The row is booked in all three cases, so neither an early date nor a missing skill holds
        // back the 12000 HP; those only add a reason to missing.
        EXPECT_EQ(audit::row(s.state, "데벤 · 컨버전 스타포스 (공개 표)"), (Json{{"HP", "12000"}}));
        EXPECT_EQ(s.state.values.at("HP"), kelvarn::Decimal(12000)) << "booked as plain HP";
        // The verified flags stay false and no figure follows: the rule lists the parts that went
        // in, not a result.
        const Json expected = {
            {"kind", "components_only"},
            {"equipment_hp_ratio", "0.8"},
            {"equipped_stars", 100},
            {"conversion_hp", 12000},
            {"conversion_cap", 550},
            {"hexa_hp_per_point", 2100},
            {"coefficient_verified", false},
            {"base_hp_verified", false},
            {"hexa_hp_verified", false},
            {"reference", cp::reference_source(cp::Reference::SpecialJobPatch)},
            {"conversion_table_reference", cp::reference_source(cp::Reference::ConversionTable)},
        };
        EXPECT_EQ(s.state.job_rule.dump(), expected.dump());
        // Entries from the earlier stages keep their place, and a new reason goes behind them.
        std::vector<std::string> missing = missing_before;
        missing.insert(missing.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(s.state.missing, missing);
        std::vector<std::string> assumptions = assumptions_before;
        assumptions.emplace_back(kDaHexa);
        assumptions.emplace_back(kDaResearch);
        EXPECT_EQ(s.state.assumptions, assumptions);
    }
}

// ---------------------------------------------------------------------------------------------
// Every other job

struct GeneralCase
{
    const char* name;
    std::string job;
    std::vector<std::pair<std::string_view, std::string_view>> values;
    std::optional<std::int64_t> calculated;
};

TEST(AuditJobFormula, GeneralFormulaUsesTheJobsStatRule)
{
    // The main stat counts four times and each sub stat once, so a second sub stat gives (400 +
    // 100 + 100) / 100 x 100 x 1.35 = 810. The INT job reaches the same 675 through magic, which
    // takes the place of atk.
    const std::vector<GeneralCase> cases = {
        // (4 x 100 + 100) / 100 x 100 x 1.35
        {"main and sub", "히어로", {{"STR", "100"}, {"DEX", "100"}, {"atk", "100"}}, 675},
        // the second sub stat STR counts too
        {"extra sub stat", "섀도어", {{"LUK", "100"}, {"DEX", "100"}, {"STR", "100"}, {"atk", "100"}}, 810},
        // magic attack for an INT job
        {"magic", "비숍", {{"INT", "100"}, {"LUK", "100"}, {"magic", "100"}}, 675},
    };
    for (const GeneralCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = audit::fixture_h();
        data["character/basic"]["character_class"] = c.job;
        audit::Staged s = audit::staged(std::move(data));
        s.state.missing.clear(); // the bow has no verified reference for a magic job
        audit::set_values(s.state, c.values);
        cp::audit_job_formula(s.state);
        EXPECT_EQ(s.state.calculated, c.calculated);
        EXPECT_TRUE(s.state.job_rule.is_null());
        EXPECT_TRUE(s.state.xenon_legacy_estimate.is_null());
    }
}

TEST(AuditJobFormula, GeneralFormulaUsesTheFinalMultiplier)
{
    audit::Staged s = audit::staged(audit::fixture_h());
    audit::set_values(s.state, {{"STR", "100"}, {"DEX", "100"}, {"atk", "100"}});
    // Applied before the result is cut to a whole number; cutting happens once, at the end.
    s.state.multiplier = kelvarn::Decimal("1.1");
    cp::audit_job_formula(s.state);
    EXPECT_EQ(s.state.calculated, std::optional<std::int64_t>(742)); // floor(675 x 1.1)
}

TEST(AuditJobFormula, GeneralFormulaNeedsNoMissingDataAndAMainStat)
{
    {
        audit::Staged s = audit::staged(audit::fixture_h());
        // The text of the entry does not matter to the formula; a non-empty list is enough to hold
        // the figure back.
        s.state.missing.push_back("무기 정보 없음");
        cp::audit_job_formula(s.state);
        EXPECT_FALSE(s.state.calculated);
        EXPECT_EQ(s.state.missing, std::vector<std::string>{"무기 정보 없음"});
    }
    {
        Json data = audit::fixture_h();
        // This job has no main stat, so once missing is emptied the stat rule is the only thing
        // left to prevent a figure.
        data["character/basic"]["character_class"] = "초보자";
        audit::Staged s = audit::staged(std::move(data));
        s.state.missing.clear(); // even without its notice, no main stat gives no value
        cp::audit_job_formula(s.state);
        EXPECT_FALSE(s.state.calculated);
        EXPECT_TRUE(s.state.job_rule.is_null());
    }
}
