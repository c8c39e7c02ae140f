/*
 * Checks the last step of the combat power audit: each report test stages a payload set, may
 * overwrite fields of the audit state, builds the report and compares single JSON entries with
 * hand-worked values. Because the overwrite comes after staging and right before the report, a
 * test can force a verdict or an expiry situation that the payloads alone would not give. Most
 * tests walk a table of named cases under a scoped trace, so a failure names its row. The preset
 * number and union preset tests call their functions directly, without a state.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_fixtures.h"
#include "combat_audit_stages.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

// The number 2 is part of the text, so a case that expects this warning has to put exactly two
// expired options into the evidence.
constexpr std::string_view kOptionWarning =
    "옵션이 만료된 칭호·캐시 2개의 능력치를 제외했습니다. API 전투력에는 만료 전 상태가 남아 있을 수 있어 갱신 시점 "
    "확인이 필요합니다. 만료 효과를 현재 효과로 복원하지 않습니다.";
// The count here is 1, matching the single expired artifact that the cases push.
constexpr std::string_view kArtifactWarning =
    "유효기간이 지난 아티팩트 크리스탈 1개가 남아 있습니다. API 전투력과 아티팩트의 갱신 시점이 다를 수 있어 이 "
    "오차만으로 계산식을 확정할 수 없습니다. 만료 능력치를 현재 효과로 복원하지 않습니다.";

// Order matters as much as content: the list is compared element by element with the keys as the
// report holds them. A new report key has to be added here at its place, and the count in the test
// below has to follow.
const std::vector<std::string> kReportKeys = {
    "schema_version",
    "fetched_at",
    "job",
    "api_combat_power",
    "calculated_combat_power",
    "difference",
    "difference_percent",
    "status",
    "usable_for_search",
    "job_warning",
    "heart_active",
    "android_checked",
    "source_consistency_warnings",
    "source_date_evidence",
    "historical_event_reconstruction",
    "xenon_legacy_estimate",
    "job_rule",
    "active_presets",
    "combat_fields",
    "main_stat",
    "sub_stat",
    "extra_sub_stat",
    "main_stats",
    "stat_formula_text",
    "stat_rule_sources",
    "ammunition_attack",
    "ammunition_name",
    "ammunition_selected",
    "access_flag",
    "attack_stat",
    "champion_eligible",
    "final_multiplier",
    "inputs",
    "ledger",
    "missing",
    "assumptions",
    "source_adjustments",
    "expired_equipment",
    "title_info",
    "union_state_presets_available",
    "unavailable_union_presets",
    "excluded",
    "scope",
};

using Tweak = std::function<void(cp::AuditState&)>;

// The staged payload set, changed by `tweak`, then the report stage alone.
Json report_of(Json data, const Tweak& tweak = {}, const Json& ammunition = Json())
{
    // The staged set stays in a named local because the tweak changes its state in place and the
    // report has to read that same object.
    audit::Staged s = audit::staged(std::move(data), ammunition);
    // The default tweak is an empty std::function, and calling one throws std::bad_function_call,
    // so it is tested first.
    if (tweak)
        tweak(s.state);
    // Staging has finished before the tweak runs, so no earlier stage can overwrite what the tweak
    // has set.
    return cp::audit_report(s.state);
}

// Builds a report in which only the two compared numbers are forced. An absent argument is
// assigned too, so nullopt clears whatever the staging left in the state. Capturing by reference
// holds because the tweak runs before report_of returns.
Json verdict(std::optional<std::int64_t> calculated, std::optional<std::int64_t> api)
{
    return report_of(audit::fixture_h(), [&](cp::AuditState& state) {
        state.calculated = calculated;
        state.api_value = api;
    });
}

// Works on its own copy of the payloads and changes the class name alone; equipment and stats stay
// those of the fixture, whatever the job.
Json with_job(Json data, std::string_view job)
{
    data["character/basic"]["character_class"] = job;
    return data;
}

// Collects the keys in the map's own iteration order, so comparing the result checks order as well
// as presence. The expected lists are not alphabetical, which means the comparison can hold only
// with a Json type that keeps insertion order.
std::vector<std::string> keys(const Json& map)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : map.items())
        out.push_back(key);
    return out;
}

} // namespace

TEST(AuditReport, HoldsTheFortyThreeKeysInOrder)
{
    const Json report = report_of(audit::fixture_h());
    // Checks the expected table itself and stops the test if its size is off, before a long list
    // comparison blames the report.
    ASSERT_EQ(kReportKeys.size(), 43u);
    EXPECT_EQ(keys(report), kReportKeys);
    EXPECT_EQ(report["schema_version"], 2);
    EXPECT_EQ(report["fetched_at"], audit::kStamp);
    EXPECT_EQ(report["usable_for_search"], false);
    EXPECT_EQ(report["excluded"], (Json{"방어율 무시", "일반 몬스터 데미지", "직업 스킬·링크 스킬", "임시 전투 버프",
                                        "아티팩트 파이널 어택류 스킬 데미지"}));
}

// A null difference or percent means that the report holds the key with a null value. A percent
// that exists is decimal text, not a number, so no digits are lost to floating point.
struct VerdictCase
{
    const char* name;
    std::optional<std::int64_t> calculated;
    std::optional<std::int64_t> api;
    std::string_view status;
    Json difference;
    Json percent;
};

// The difference is calculated minus API value, and the percentage is that difference over the API
// value. For 950 against 1000 this gives -50 and -5; for 4 against 3 it gives 1 and a third of
// 100, cut at 28 significant digits. Small results switch to exponent form, as -1 over 300000000
// shows. Without a calculated value the status is "unavailable", but without an API value it is
// "mismatch". An API value of 0 still has a difference, yet no percentage, as there is nothing to
// divide by.
TEST(AuditReport, VerdictComparesWithTheApiValueAtTwentyEightDigits)
{
    const std::vector<VerdictCase> cases = {
        {"equal", 1000, 1000, "matched", 0, "0"},
        {"fifty short", 950, 1000, "mismatch", -50, "-5"},
        {"one on three", 4, 3, "mismatch", 1, "33.33333333333333333333333333"},
        {"one short of three hundred million", 299999999, 300000000, "mismatch", -1,
         "-3.333333333333333333333333333E-7"},
        {"no calculated value", std::nullopt, 1000, "unavailable", Json(), Json()},
        {"no API value", 1000, std::nullopt, "mismatch", Json(), Json()},
        {"API value 0", 12, 0, "mismatch", 12, Json()},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json report = verdict(c.calculated, c.api);
        EXPECT_EQ(report["status"], c.status);
        EXPECT_EQ(report["difference"], c.difference);
        EXPECT_EQ(report["difference_percent"], c.percent);
        EXPECT_EQ(report["calculated_combat_power"], c.calculated ? Json(*c.calculated) : Json());
        EXPECT_EQ(report["api_combat_power"], c.api ? Json(*c.api) : Json());
        // Holds in each row, the "matched" one included: agreement with the API value does not
        // make the result usable for search.
        EXPECT_EQ(report["usable_for_search"], false);
    }
}

// The two counts say how many evidence entries the test pushes; the warnings are the texts
// expected after the ones already present, in that order.
struct DatingCase
{
    const char* name;
    std::optional<std::int64_t> calculated;
    int expired_options;
    int expired_artifacts;
    std::vector<std::string_view> warnings;
};

// Expired evidence alone raises no warning. At 1000 against 1000 the difference is 0, and without
// a calculated value it is null; both stay silent although two options and one artifact have
// expired. A shortfall counts like an excess, so 988 (-12) warns just as 1012 (+12) does.
TEST(AuditReport, ExpiryWarningsOnlyAtANonZeroDifferenceOptionWarningFirst)
{
    const std::vector<DatingCase> cases = {
        {"difference 0", 1000, 2, 1, {}},
        {"no difference", std::nullopt, 2, 1, {}},
        {"difference 12", 1012, 2, 1, {kOptionWarning, kArtifactWarning}},
        {"artifacts only", 988, 0, 1, {kArtifactWarning}},
        {"nothing expired", 988, 0, 0, {}},
    };
    for (const DatingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> assumptions_before;
        const Json report = report_of(audit::fixture_h(), [&](cp::AuditState& state) {
            state.calculated = c.calculated;
            state.api_value = 1000;
            // An earlier warning and an earlier assumption are planted so that the test can tell
            // appending from replacing.
            state.source_consistency_warnings = {"이전 경고"};
            state.assumptions.push_back("이전 가정");
            // The snapshot is taken after the planted entry and before the report is built, so it
            // holds the staged assumptions plus that one, and none of the expiry texts.
            assumptions_before = state.assumptions;
            for (int i = 0; i < c.expired_options; ++i)
                state.source_date_evidence["expired_options"].push_back({{"kind", "칭호"}});
            for (int i = 0; i < c.expired_artifacts; ++i)
                state.source_date_evidence["expired_artifacts"].push_back({{"name", "크리스탈"}});
        });
        Json warnings = {"이전 경고"};
        Json assumptions = assumptions_before;
        // Each expiry text is expected in both lists, after whatever was there before and in the
        // same order.
        for (std::string_view w : c.warnings) {
            warnings.push_back(w);
            assumptions.push_back(w);
        }
        EXPECT_EQ(report["source_consistency_warnings"], warnings);
        EXPECT_EQ(report["assumptions"], assumptions);
    }
}

// Five entries go in and three come out. The repeats are not next to each other, so removing only
// adjacent duplicates would not be enough, and sorting first would lose the order in which the
// problems were found.
TEST(AuditReport, MissingKeepsFirstOccurrencesInOrder)
{
    const Json report = report_of(audit::fixture_h(), [](cp::AuditState& state) {
        state.missing = {"HEXA 스탯 레벨 범위 오류", "무기 정보 없음", "HEXA 스탯 레벨 범위 오류", "무기 정보 없음",
                         "AP 배분 STR 정보 없음"};
    });
    EXPECT_EQ(report["missing"], (Json{"HEXA 스탯 레벨 범위 오류", "무기 정보 없음", "AP 배분 STR 정보 없음"}));
}

// A null expected value means that no reconstruction is offered at all; an object with a null
// difference means that one exists but has nothing to be compared with.
struct ReconstructionCase
{
    const char* name;
    std::string job;
    std::optional<std::int64_t> calculated;
    std::optional<std::int64_t> api;
    Json expected;
};

// Values STR 100, DEX 100, atk 100 (675); the ended effects give atk 20 and 10 more (877.5 -> 877).
TEST(AuditReport, HistoricalReconstructionAddsBackEndedEffects)
{
    // Attack rises from 100 to 130, so 675 becomes 675 * 1.3 = 877.5, cut to 877. The difference
    // is 877 - 675 = 202.
    const Json full = {{"skills", {"훈련 일지", "윈터 파워업"}},
                       {"calculated_combat_power", 877},
                       {"difference", 202},
                       {"current_effect_applied", false}};
    // Only the difference turns null when the API value is absent although the calculated 675 is
    // still there, which shows that it is measured against the API value and not against the
    // current result.
    Json without_api = full;
    without_api["difference"] = Json();
    const std::vector<ReconstructionCase> cases = {
        {"general job", "히어로", 675, 675, full},
        {"no API value", "히어로", 675, std::nullopt, without_api},
        {"no calculated value", "히어로", std::nullopt, 675, Json()},
        {"Xenon", "제논", 675, 675, Json()},
        {"Demon Avenger", "데몬어벤져", 675, 675, Json()},
        {"no main stat", "초보자", 675, 675, Json()},
    };
    for (const ReconstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json report = report_of(with_job(audit::fixture_h(), c.job), [&](cp::AuditState& state) {
            // Fixed inputs replace the fixture's values so that the result can be worked out by
            // hand.
            audit::set_values(state, {{"STR", "100"}, {"DEX", "100"}, {"atk", "100"}});
            state.calculated = c.calculated;
            state.api_value = c.api;
            // The order of these two effects is the order expected in the "skills" list.
            state.expired_skill_effects = {{"훈련 일지", cp::ValueMap{{"atk", Decimal(20)}}},
                                           {"윈터 파워업", cp::ValueMap{{"atk", Decimal(10)}}}};
        });
        EXPECT_EQ(report["historical_event_reconstruction"], c.expected);
        // The row without a calculated value has nothing to dereference, so the check is skipped
        // there.
        if (c.calculated) {
            EXPECT_EQ(report["calculated_combat_power"], *c.calculated) << "the current value is unchanged";
        }
        // The ended effects add 30 attack for the reconstruction only. If they were added to the
        // state's own values, the inputs would show 130 as if the effects were still running.
        EXPECT_EQ(report["inputs"]["atk"], "100") << "values are not changed";
    }
}

// The percent is null where the baseline cannot be divided by the API value.
struct BaselineCase
{
    const char* name;
    std::optional<std::int64_t> api;
    Json percent;
};

// The estimate's own baseline, not the current result, is compared with the API value: (31953 -
// 41785) / 41785 * 100 gives about -23.53. The current result equals the API value in the first
// row, so using it by mistake would give 0. An absent API value and one of 0 both give null, but
// the key is still added.
TEST(AuditReport, XenonLegacyEstimateGainsTheBaselinePercentage)
{
    const std::vector<BaselineCase> cases = {
        {"API value", 41785, "-23.52997487136532248414502812"},
        {"no API value", std::nullopt, Json()},
        {"API value 0", 0, Json()},
    };
    for (const BaselineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json report = report_of(audit::fixture_x(), [&](cp::AuditState& state) {
            state.api_value = c.api;
            state.calculated = 41785;
            state.xenon_legacy_estimate = {{"kind", "unvalidated_legacy_estimate"},
                                           {"baseline_calculated_combat_power", 31953}};
        });
        const Json& estimate = report["xenon_legacy_estimate"];
        // The new key has to come after the two that the state already held, and it has to exist
        // even when its value is null.
        EXPECT_EQ(keys(estimate), (std::vector<std::string>{"kind", "baseline_calculated_combat_power",
                                                            "baseline_difference_percent"}));
        EXPECT_EQ(estimate["baseline_difference_percent"], c.percent);
    }
    // Without an estimate in the state the entry stays null; no object is created just to hold a
    // percentage.
    EXPECT_TRUE(report_of(audit::fixture_h())["xenon_legacy_estimate"].is_null());
}

// ---------------------------------------------------------------------------------------------
// Preset numbers

struct PresetCase
{
    Json value;
    std::int64_t maximum;
    std::optional<std::int64_t> expected;
};

// Numbers and texts follow different rules: the number 2.9 is cut to 2, while the text "2.0" is
// refused. Texts may carry spaces or a plus sign. The lower limit is 1, so 0 and -1 give nothing,
// and the same 7 passes with maximum 10 but not with 5. A text too large for 64 bits gives nothing
// instead of wrapping round or throwing.
TEST(PresetNumber, ReadsWholeNumbersWithinTheMaximum)
{
    const std::vector<PresetCase> cases = {
        {2, 3, 2},
        {"2", 3, 2},
        {" 2 ", 3, 2},
        {"+3", 3, 3},
        {2.9, 3, 2},
        {"2.0", 3, {}},
        {"abc", 3, {}},
        {"", 3, {}},
        {Json(), 3, {}},
        {0, 3, {}},
        {4, 3, {}},
        {-1, 3, {}},
        {"4", 3, {}},
        {7, 10, 7},
        {7, 5, {}},
        {Json::object(), 3, {}},
        {Json::array(), 3, {}},
        {"99999999999999999999", 3, {}},
    };
    for (const PresetCase& c : cases) {
        // The dump keeps the quotes, so the rows for 2 and "2" have different trace texts.
        SCOPED_TRACE(c.value.dump() + " max " + std::to_string(c.maximum));
        EXPECT_EQ(cp::preset_number(c.value, c.maximum), c.expected);
    }
    EXPECT_EQ(cp::preset_number(Json(3)), std::optional<std::int64_t>(3)) << "maximum 3 by default";
    EXPECT_EQ(cp::preset_number(Json(4)), std::nullopt);
}

// The two lists are not simple complements: the first keeps duplicates and row order, while the
// second also depends on the raider presets and on how many preset numbers are in play.
struct UnionCase
{
    const char* name;
    Json union_raider;
    std::vector<std::int64_t> available;
    std::vector<std::int64_t> unavailable;
};

// The mere presence of the state preset key, even with a null value, widens the range from 1-5 to
// 1-10. Raider presets count only when they are maps, so the array under 3 leaves 3 unavailable. A
// state row needs a valid number and a list that is not null, which rules out 11, "2.0" and the
// row for 5. The text "01" reads as 1 for the first list but does not take 1 out of the second.
TEST(UnionPresets, AvailabilityFromRaiderPresetsAndStateRows)
{
    // An empty list still makes a state row available; the rows meant to fail on this point use
    // null instead.
    const Json state_list = Json::array();
    const std::vector<UnionCase> cases = {
        {"empty payload", Json::object(), {}, {1, 2, 3, 4, 5}},
        {"raider maps 1, 2, 4",
         {{"union_raider_preset_1", Json::object()},
          {"union_raider_preset_2", {{"union_raider_stat", Json::array()}}},
          {"union_raider_preset_3", Json::array()},
          {"union_raider_preset_4", Json::object()}},
         {},
         {3, 5}},
        {"state row 01 counts as 1 but does not match 1",
         {{"union_state_stat_preset", {{{"preset_no", "01"}, {"union_state_stat", state_list}}}}},
         {1},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"state rows 3 and 7, 3 twice, 11 and a null list",
         {{"union_state_stat_preset",
           {{{"preset_no", "3"}, {"union_state_stat", state_list}},
            {{"preset_no", 7}, {"union_state_stat", state_list}},
            {{"preset_no", 3}, {"union_state_stat", state_list}},
            {{"preset_no", "11"}, {"union_state_stat", state_list}},
            {{"preset_no", "5"}, {"union_state_stat", Json()}},
            {{"preset_no", "2.0"}, {"union_state_stat", state_list}}}}},
         {3, 7, 3},
         {1, 2, 4, 5, 6, 8, 9, 10}},
        {"elements that are no maps count in neither list",
         {{"union_state_stat_preset", {"1", 2, Json::array({1})}}},
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a null state list still opens 1 to 10",
         {{"union_state_stat_preset", Json()}},
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const UnionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp::union_state_presets_available(c.union_raider), c.available);
        EXPECT_EQ(cp::unavailable_union_presets(c.union_raider), c.unavailable);
    }
}

struct ActivePresetCase
{
    const char* name;
    Json equipment_preset;
    Json hyper_preset;
    Json ability_preset;
    Json union_raider;
    Json expected;
};

// Equipment, hyper stat and ability presets go up to 3, so a hyper preset of 4 becomes null. The
// union limit depends on its payload: 7 is refused without a state preset key and accepted once
// that key exists, even with an empty list.
TEST(AuditReport, ActivePresetsFromEachPayload)
{
    const std::vector<ActivePresetCase> cases = {
        {"all given",
         "2",
         3,
         " 1 ",
         {{"use_preset_no", 5}},
         {{"장비", 2}, {"하이퍼", 3}, {"어빌리티", 1}, {"유니온", 5}}},
        {"out of range",
         "2.0",
         4,
         0,
         {{"use_preset_no", 7}},
         {{"장비", Json()}, {"하이퍼", Json()}, {"어빌리티", Json()}, {"유니온", Json()}}},
        {"union up to 10 with a state list",
         Json(),
         Json(),
         Json(),
         {{"use_preset_no", 7}, {"union_state_stat_preset", Json::array()}},
         {{"장비", Json()}, {"하이퍼", Json()}, {"어빌리티", Json()}, {"유니온", 7}}},
    };
    for (const ActivePresetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = audit::fixture_h();
        data["character/item-equipment"]["preset_no"] = c.equipment_preset;
        data["character/hyper-stat"]["use_preset_no"] = c.hyper_preset;
        data["character/ability"]["preset_no"] = c.ability_preset;
        data["user/union-raider"] = c.union_raider;
        const Json report = report_of(std::move(data));
        // Comparing the printed form also checks key order and number form; 2 and 2.0 are equal as
        // JSON numbers but print differently.
        EXPECT_EQ(report["active_presets"].dump(), c.expected.dump());
    }
    Json data = audit::fixture_h();
    // Mixes both sources of availability: raider preset 2 and state row 4. Only the state row
    // enters the available list, yet both numbers drop out of the unavailable one, leaving eight
    // of the ten.
    data["user/union-raider"] = {
        {"union_raider_preset_2", Json::object()},
        {"union_state_stat_preset", {{{"preset_no", "4"}, {"union_state_stat", Json::array()}}}}};
    const Json report = report_of(std::move(data));
    EXPECT_EQ(report["union_state_presets_available"], (Json{4}));
    EXPECT_EQ(report["unavailable_union_presets"], (Json{1, 3, 5, 6, 7, 8, 9, 10}));
}

// ---------------------------------------------------------------------------------------------
// Descriptive fields

struct FieldsCase
{
    std::string job;
    Json combat_fields;
    Json main_stat;
    Json extra_sub;
    std::string_view attack_stat;
};

// Each stat adds three names, plain, percent and absolute, in the order main, sub and extra sub,
// followed by the attack pair and the shared damage fields. The 제논 row has the DEX group twice, so
// the list must not be freed of duplicates. A job without a stat rule gives an empty array, not
// null, and still names "atk" as its attack stat.
TEST(AuditReport, CombatFieldsFollowTheStatRule)
{
    const std::vector<FieldsCase> cases = {
        {"히어로",
         {"STR", "STRPer", "STRAbs", "DEX", "DEXPer", "DEXAbs", "atk", "atkPer", "damage", "boss", "crit"},
         "STR",
         Json(),
         "atk"},
        {"섀도어",
         {"LUK", "LUKPer", "LUKAbs", "DEX", "DEXPer", "DEXAbs", "STR", "STRPer", "STRAbs", "atk", "atkPer", "damage",
          "boss", "crit"},
         "LUK",
         "STR",
         "atk"},
        {"비숍",
         {"INT", "INTPer", "INTAbs", "LUK", "LUKPer", "LUKAbs", "magic", "magicPer", "damage", "boss", "crit"},
         "INT",
         Json(),
         "magic"},
        {"제논",
         {"STR", "STRPer", "STRAbs", "DEX", "DEXPer", "DEXAbs", "LUK", "LUKPer", "LUKAbs", "DEX", "DEXPer", "DEXAbs",
          "atk", "atkPer", "damage", "boss", "crit"},
         "LUK",
         Json(),
         "atk"},
        {"초보자", Json::array(), Json(), Json(), "atk"},
    };
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(c.job);
        const Json report = report_of(with_job(audit::fixture_h(), c.job));
        EXPECT_EQ(report["combat_fields"], c.combat_fields);
        EXPECT_EQ(report["main_stat"], c.main_stat);
        EXPECT_EQ(report["extra_sub_stat"], c.extra_sub);
        EXPECT_EQ(report["attack_stat"], c.attack_stat);
    }
}

// A job without a special text has a null formula but an empty array of sources, so readers can
// loop over the sources without a null check.
struct JobTextCase
{
    std::string job;
    Json formula_text;
    Json sources;
    std::string_view scope;
};

TEST(AuditReport, PerJobTextsAndSources)
{
    const std::vector<JobTextCase> cases = {
        {"데몬어벤져",
         "HP 출처 분해 · 최종 계산식 검증 중",
         {cp::reference_source(cp::Reference::SpecialJobPatch), cp::reference_source(cp::Reference::ConversionTable)},
         "데벤 HP 출처·장비 배율 연구 · 전투력 계산식 미확정"},
        {"제논",
         "STR + DEX + LUK · 컨버전·구간 보정 검증식",
         {cp::reference_source(cp::Reference::XenonRule), cp::reference_source(cp::Reference::SpecialJobPatch)},
         "제논 공개 옵션과 측정 기반 구간 보정 검산 · 일치한 현재값 기준 프리셋 예상"},
        {"히어로", Json(), Json::array(),
         "일반 직업의 공개 API 옵션 직접 검산. 무기 강화 상태와 실제 조회 결과에 따라 일치·차이·계산 보류를 "
         "구분합니다."},
    };
    for (const JobTextCase& c : cases) {
        SCOPED_TRACE(c.job);
        audit::Staged s = audit::staged(with_job(audit::fixture_h(), c.job));
        // Unlike report_of, this test runs the job formula stage between staging and report, so it
        // needs the staged state in its own hands.
        cp::audit_job_formula(s.state);
        const Json report = cp::audit_report(s.state);
        EXPECT_EQ(report["stat_formula_text"], c.formula_text);
        EXPECT_EQ(report["stat_rule_sources"], c.sources);
        EXPECT_EQ(report["scope"], c.scope);
        // The expected text comes from the same function, so this checks that the warning reaches
        // the report, not how it is worded.
        EXPECT_EQ(report["job_warning"], cp::combat_job_warning(Json(c.job)));
    }
}

// A null choice means that none was made; with weapon set to false the item list is emptied before
// staging.
struct AmmunitionCase
{
    const char* name;
    std::string job;
    bool weapon;
    Json chosen;
    Json attack;
    Json ammunition_name;
    bool selected;
};

// Selected means that a choice was given, not that it is positive: a chosen 0 replaces the default
// 9 and counts as selected. The name depends on the job alone and is there even when the attack is
// null, as for the bow job without a weapon. 와일드헌터 has no default attack, so without a choice it
// stays null.
TEST(AuditReport, AmmunitionFields)
{
    const std::vector<AmmunitionCase> cases = {
        {"bow job without a weapon", "보우마스터", false, Json(), Json(), "티타늄 화살", false},
        {"bow job, default arrows", "보우마스터", true, Json(), 9, "티타늄 화살", false},
        {"bow job, chosen 0", "보우마스터", true, 0, 0, "티타늄 화살", true},
        {"wild hunter without a choice", "와일드헌터", true, Json(), Json(), "석궁 화살", false},
        {"wild hunter, chosen 7", "와일드헌터", true, 7.0, 7, "석궁 화살", true},
        {"no projectile job", "히어로", true, Json(), Json(), Json(), false},
    };
    for (const AmmunitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = with_job(audit::fixture_h(), c.job);
        if (!c.weapon)
            data["character/item-equipment"]["item_equipment"] = Json::array();
        // The empty tweak is passed only to reach the ammunition argument.
        const Json report = report_of(std::move(data), {}, c.chosen);
        EXPECT_EQ(report["ammunition_attack"], c.attack);
        EXPECT_EQ(report["ammunition_name"], c.ammunition_name);
        EXPECT_EQ(report["ammunition_selected"], c.selected);
    }
}

TEST(AuditReport, SimpleFieldsAndTitleInformation)
{
    Json data = audit::fixture_h();
    data["character/basic"]["access_flag"] = "true";
    // A payload whose name is null counts as checked with no active heart, which differs from
    // having no such information at all; the bare report below shows that second situation.
    data["character/android-equipment"] = {{"android_name", Json()}};
    data["character/item-equipment"]["title"] = {{"title_name", "검증 칭호"}, {"title_description", "올스탯 : +10"}};
    const Json report = report_of(std::move(data), [](cp::AuditState& state) {
        // The trailing zero is deliberate input: the report has to print "1.10", so the decimal
        // must be carried as it is and not go through a floating-point number.
        state.multiplier = Decimal("1.10");
        state.champion_eligible = true;
        // The zero DEX entry has to disappear from the title values, while "2.50" keeps its last
        // digit.
        state.title_values = cp::ValueMap{{"STR", Decimal(10)}, {"DEX", Decimal(0)}, {"atk", Decimal("2.50")}};
    });
    EXPECT_EQ(report["android_checked"], true);
    EXPECT_EQ(report["heart_active"], false);
    EXPECT_EQ(report["access_flag"], "true");
    EXPECT_EQ(report["final_multiplier"], "1.10");
    EXPECT_EQ(report["champion_eligible"], true);
    EXPECT_EQ(report["main_stats"], (Json{"STR"}));
    EXPECT_EQ(report["sub_stat"], "DEX");
    EXPECT_EQ(report["title_info"].dump(), (Json{{"name", "검증 칭호"},
                                                 {"shape_name", Json()},
                                                 {"values", {{"STR", "10"}, {"atk", "2.50"}}},
                                                 {"verification", "api_only"}})
                                               .dump());

    // The untouched fixture shows the defaults. Heart, access flag and champion eligibility are
    // null, meaning unknown, and must not turn into false; the multiplier falls back to "1", and
    // the title entry keeps its four keys with an empty value map.
    const Json bare = report_of(audit::fixture_h());
    EXPECT_EQ(bare["android_checked"], false);
    EXPECT_TRUE(bare["heart_active"].is_null());
    EXPECT_TRUE(bare["access_flag"].is_null());
    EXPECT_TRUE(bare["champion_eligible"].is_null());
    EXPECT_EQ(bare["final_multiplier"], "1");
    EXPECT_EQ(bare["title_info"].dump(),
              (Json{{"name", Json()}, {"shape_name", Json()}, {"values", Json::object()}, {"verification", "api_only"}})
                  .dump());
}
