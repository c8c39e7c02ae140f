// The job formula stage of the audit: Xenon's measured rule (or its legacy estimate), the Demon
// Avenger's components, or the general formula.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <algorithm>
#include <string>

#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using audit_reading::field;

namespace {

// Texts pushed to missing can block a result, while the assumption texts only accompany one: no
// route in this stage tests state.assumptions.
constexpr std::string_view kXenonBeforePatch = "2026-09-17 이전 제논 직업 보정식은 이 검산 모델에서 지원하지 않습니다.";
constexpr std::string_view kXenonBeforeFourth =
    "4차 전직 이전 제논의 직업 보정·AP 적용 규칙은 아직 검증되지 않았습니다.";
constexpr std::string_view kXenonNoConversion = "제논 컨버전 스타포스 스킬 정보 없음";
constexpr std::string_view kXenonLegacyAssumption =
    "구형 심볼 자료에 임시 계수 2.975를 적용한 미검증 추정치입니다. 동일 7개 표본에서 오차가 줄어 채택했으며 독립 "
    "표본 검증은 하지 않았습니다. 최신 빈 유니온은 0으로 유지하고 만료 효과는 복원하지 않습니다.";
constexpr std::string_view kXenonMeasuredAssumption =
    "제논 구간 보정은 독립 표본에서 검증한 측정 기반 식입니다. 공식 산식이나 모든 스펙·프리셋에서의 정확성을 확정한 "
    "것은 아닙니다.";
constexpr std::string_view kXenonOutOfRange = "제논 구간 계수가 계산 가능한 범위를 벗어났습니다.";
// Kept as text so that the calculation and the report use the same exact digits.
constexpr std::string_view kLegacyCoefficient = "2.975";

constexpr std::string_view kDaBeforePatch = "2026-09-17 이전 데벤 HP 적용 규칙은 이 연구 모델에서 지원하지 않습니다.";
constexpr std::string_view kDaNoConversion = "데벤 컨버전 스타포스 스킬 정보 없음";
constexpr std::string_view kDaConversionSource = "데벤 · 컨버전 스타포스 (공개 표)";
constexpr std::string_view kDaHexaAssumption =
    "데벤 HEXA HP는 공개 계산기에서 사용하는 1포인트당 2100 가설이며, 공식 수치 및 최종 산식과의 일치를 검증 "
    "중입니다.";
constexpr std::string_view kDaResearchAssumption =
    "데벤은 HP 출처와 컨버전·장비 배율을 분해한 연구 단계입니다. 기본 HP 및 직업 보정식이 미확정이므로 별도 참고 "
    "추정치와 실제 관측 오차로 확인합니다.";

// The job advancement: a value that is absent, empty or no whole number reads as 0.
std::int64_t advancement(const AuditState& state)
{
    // An absent or failed basic payload reads as an empty map, so the advancement becomes 0 and
    // xenon_route treats it as below the fourth.
    const Json& level = field(state.data.payload("character/basic"), "character_class_level");
    if (!py::truthy(level))
        return 0;
    return py::to_int(level).value_or(0);
}

// (min(stars, 100) // 10) x 7: seven per full ten stars, 70 at most.
Decimal xenon_conversion(const Decimal& stars)
{
    // The cap comes before the division: 87 stars give 8 x 7 = 56, while 137 stars count as 100
    // and give 70.
    const Decimal capped = std::min(stars, Decimal(100));
    return (capped / Decimal(10)).floor() * Decimal(7);
}

// The legacy estimate applies: a step-0 value on symbols that all still carry the values before the patch.
bool legacy_symbols(const AuditState& state, const std::optional<std::int64_t>& baseline)
{
    // Without a baseline result there is nothing to replace, and the caller reports the formula as
    // out of range.
    if (!baseline || reading::field(state.job_rule, "step") != 0)
        return false;
    const Json& rows = reading::as_list(reading::field(state.source_date_evidence, "symbol_rows"));
    // pre_patch_states is true for an empty list, so the explicit check keeps a character without
    // symbol rows out of the estimate.
    return !rows.empty() && pre_patch_states(rows);
}

void apply_legacy_estimate(AuditState& state, std::int64_t baseline)
{
    // Copied by value, because the rule's own coefficient is overwritten below and the old one is
    // still needed for both records.
    const Json baseline_coefficient = reading::field(state.job_rule, "coefficient");
    const Decimal coefficient(kLegacyCoefficient);
    const Decimal base =
        audit_reading::amount(reading::field(state.job_rule, "base_before_coefficient"), "base_before_coefficient");
    // The product is cut down to a whole number: a base of 1001 gives 2977.975 and so 2977.
    state.calculated = floor(base * coefficient);
    state.xenon_legacy_estimate = Json::object();
    Json& estimate = state.xenon_legacy_estimate;
    estimate["kind"] = "unvalidated_legacy_estimate";
    // The result being replaced is kept in the record, so the report can show both figures.
    estimate["baseline_calculated_combat_power"] = baseline;
    estimate["baseline_coefficient"] = baseline_coefficient;
    estimate["coefficient"] = kLegacyCoefficient;
    estimate["selection_uses_api_combat_power"] = false;
    estimate["validation"] = "exploratory_same_sample_only";
    estimate["evaluation_sample_count"] = 7;
    estimate["reference"] = reference_source(Reference::XenonLegacyTrial);

    state.job_rule["kind"] = "unvalidated_legacy_estimate";
    state.job_rule["coefficient"] = kLegacyCoefficient;
    state.job_rule["coefficient_verified"] = false;
    state.job_rule["baseline_coefficient"] = baseline_coefficient;
    state.assumptions.emplace_back(kXenonLegacyAssumption);
}

void xenon_route(AuditState& state)
{
    // The three checks run without an early return, so all reasons that apply are reported
    // together.
    if (state.observed_at < XENON_PATCH)
        state.missing.emplace_back(kXenonBeforePatch);
    if (advancement(state) < 4)
        state.missing.emplace_back(kXenonBeforeFourth);
    if (!conversion_skill_matches(state.skills))
        state.missing.emplace_back(kXenonNoConversion);
    // The general warning for this job may already be in the list and must not block the formula.
    // Any other entry, including one left by an earlier stage, does.
    const std::string warning = combat_job_warning(Json("제논"));
    if (std::any_of(state.missing.begin(), state.missing.end(), [&](const std::string& m) { return m != warning; }))
        return; // blocked: no formula, no rule

    const Decimal conversion = xenon_conversion(counted_starforce(state.items));
    XenonResult result = xenon_formula(state.values, state.multiplier, conversion);
    // Only the rule is moved out, so result.combat_power stays usable. The move must come before
    // legacy_symbols, which reads the step from state.job_rule.
    state.job_rule = std::move(result.rule);
    if (legacy_symbols(state, result.combat_power)) {
        apply_legacy_estimate(state, *result.combat_power);
    } else {
        state.calculated = result.combat_power;
        state.assumptions.emplace_back(kXenonMeasuredAssumption);
    }
    // Reached only when the formula itself gave no value, since the legacy estimate always sets
    // one.
    if (!state.calculated)
        state.missing.emplace_back(kXenonOutOfRange);
}

// Books the conversion HP and describes the components but leaves state.calculated empty, so this
// job gets no calculated power here. Missing entries do not stop the booking.
void demon_avenger_route(AuditState& state)
{
    if (state.observed_at < XENON_PATCH)
        state.missing.emplace_back(kDaBeforePatch);
    if (!conversion_skill_matches(state.skills))
        state.missing.emplace_back(kDaNoConversion);
    const Decimal stars = counted_starforce(state.items);
    const std::int64_t conversion = demon_avenger_conversion(stars);
    // Goes through state.add, so the amount enters both the value map and the ledger before the
    // report is built.
    state.add(kDaConversionSource, ValueMap{{"HP", Decimal(conversion)}});

    state.job_rule = Json::object();
    Json& rule = state.job_rule;
    rule["kind"] = "components_only";
    rule["equipment_hp_ratio"] = "0.8";
    rule["equipped_stars"] = stars.to_int64();
    rule["conversion_hp"] = conversion;
    rule["conversion_cap"] = 550;
    rule["hexa_hp_per_point"] = 2100;
    rule["coefficient_verified"] = false;
    rule["base_hp_verified"] = false;
    rule["hexa_hp_verified"] = false;
    rule["reference"] = reference_source(Reference::SpecialJobPatch);
    rule["conversion_table_reference"] = reference_source(Reference::ConversionTable);

    state.assumptions.emplace_back(kDaHexaAssumption);
    state.assumptions.emplace_back(kDaResearchAssumption);
}

} // namespace

void audit_job_formula(AuditState& state)
{
    // Cleared first, so a route that stops early leaves no result or rule behind.
    state.calculated.reset();
    state.job_rule = Json();
    state.xenon_legacy_estimate = Json();
    if (state.job == "제논") {
        xenon_route(state);
    } else if (state.da) {
        demon_avenger_route(state);
    } else if (state.missing.empty() && state.main) {
        // The general formula is stricter than the Xenon route: any missing entry blocks it, and
        // so does an unknown main stat.
        state.calculated = combat_formula(state.values, *state.main, state.sub, state.multiplier, state.magic,
                                          state.extra_sub.value_or(std::string_view()));
    }

    // The warning is taken out only after a result exists; a blocked Xenon audit keeps it beside
    // the other reasons. std::erase removes every equal entry, so a duplicate cannot remain.
    if (state.job == "제논" && state.calculated) {
        const std::string warning = combat_job_warning(Json("제논"));
        std::erase(state.missing, warning);
    }
}

} // namespace kelvarn::core::combat_power
