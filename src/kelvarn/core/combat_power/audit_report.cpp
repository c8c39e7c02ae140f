// The closing stage of the audit: the verdict against the API combat power, the reconstruction of
// ended event effects, the dating warnings, the preset numbers and the 43-key report.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <algorithm>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

namespace {

// warn_dating() puts the count between head and tail, so the head ends with a space and the tail
// starts with the counter word that follows the number.
constexpr std::string_view kExpiredOptionsHead = "옵션이 만료된 칭호·캐시 ";
constexpr std::string_view kExpiredOptionsTail =
    "개의 능력치를 제외했습니다. API 전투력에는 만료 전 상태가 남아 있을 수 있어 갱신 시점 확인이 필요합니다. 만료 "
    "효과를 현재 효과로 복원하지 않습니다.";
constexpr std::string_view kExpiredArtifactsHead = "유효기간이 지난 아티팩트 크리스탈 ";
constexpr std::string_view kExpiredArtifactsTail =
    "개가 남아 있습니다. API 전투력과 아티팩트의 갱신 시점이 다를 수 있어 이 오차만으로 계산식을 확정할 수 "
    "없습니다. 만료 능력치를 현재 효과로 복원하지 않습니다.";

constexpr std::string_view kDaFormulaText = "HP 출처 분해 · 최종 계산식 검증 중";
constexpr std::string_view kXenonFormulaText = "STR + DEX + LUK · 컨버전·구간 보정 검증식";
constexpr std::string_view kDaScope = "데벤 HP 출처·장비 배율 연구 · 전투력 계산식 미확정";
constexpr std::string_view kXenonScope = "제논 공개 옵션과 측정 기반 구간 보정 검산 · 일치한 현재값 기준 프리셋 예상";
constexpr std::string_view kGeneralScope =
    "일반 직업의 공개 API 옵션 직접 검산. 무기 강화 상태와 실제 조회 결과에 따라 일치·차이·계산 보류를 구분합니다.";
// Only copied into the report to tell the reader what is left out; no calculation here reads it.
constexpr std::string_view kExcluded[] = {
    "방어율 무시", "일반 몬스터 데미지", "직업 스킬·링크 스킬", "임시 전투 버프", "아티팩트 파이널 어택류 스킬 데미지",
};

const Json& map_or_empty(const Json* payload)
{
    // Shared empty map, so that callers can look up fields without testing for a stage that left
    // its pointer null.
    static const Json empty = Json::object();
    return payload == nullptr ? empty : reading::as_map(*payload);
}

// The payload a source stage kept, or the set's own when that stage has not run.
const Json& kept_payload(const AuditState& state, const Json* kept, std::string_view endpoint)
{
    return kept == nullptr ? state.data.payload(endpoint) : reading::as_map(*kept);
}

std::int64_t minus(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    // Signed overflow is undefined in C++, so the builtin detects it and the audit stops with an
    // error instead of reporting a wrapped difference.
    if (__builtin_sub_overflow(a, b, &out))
        throw DataError("전투력 검산의 전투력 차이가 정수 범위를 벗어났습니다.");
    return out;
}

// The text of part x 100 / whole, at 28 digits; no value for a whole of 0.
Json percent(const Decimal& part, std::int64_t whole)
{
    if (whole == 0)
        return Json();
    // The sign of the part is kept: 5 of 200 gives 2.5 and -5 of 200 gives -2.5.
    return (part * Decimal(100) / Decimal(whole)).str();
}

Json text_list(std::vector<std::string>&& texts)
{
    Json list = Json::array();
    // The strings are moved out one by one, so the caller's list is spent after this.
    for (std::string& text : texts)
        list.push_back(std::move(text));
    return list;
}

Json number_list(const std::vector<std::int64_t>& numbers)
{
    Json list = Json::array();
    for (std::int64_t n : numbers)
        list.push_back(n);
    return list;
}

Json optional_number(const std::optional<std::int64_t>& number)
{
    return number ? Json(*number) : Json();
}

bool formula_job(const AuditState& state)
{
    // An empty main stat counts the same as none. Code that dereferences state.main checks this
    // first.
    return state.main && !state.main->empty();
}

// The combat power with the ended event effects still applied, beside the current value.
Json historical_reconstruction(const AuditState& state)
{
    // Gives null when there is no current value to set beside it, for the two special jobs, and
    // when no ended effect was collected.
    if (!state.calculated || !formula_job(state) || state.job == "제논" || state.job == "데몬어벤져" ||
        state.expired_skill_effects.empty())
        return Json();
    // Works on a copy, because state.values must stay free of the ended effects when it goes into
    // the report as the inputs.
    ValueMap historical = state.values;
    Json skills = Json::array();
    for (const auto& [name, effect] : state.expired_skill_effects) {
        skills.push_back(name);
        for (const auto& [key, amount] : effect)
            historical.at(key) += amount;
    }
    // Stats, multiplier and attack type are the current ones; the added effects are the only
    // change from the current inputs.
    const std::int64_t calculated = combat_formula(historical, *state.main, state.sub, state.multiplier, state.magic,
                                                   state.extra_sub.value_or(std::string_view()));
    Json record = Json::object();
    record["skills"] = std::move(skills);
    record["calculated_combat_power"] = calculated;
    // Positive when the reconstruction lies above the API value, and null when the API gave none.
    record["difference"] = state.api_value ? Json(minus(calculated, *state.api_value)) : Json();
    // Tells readers of the record that the ended effects are not part of the current combat power.
    record["current_effect_applied"] = false;
    return record;
}

void add_baseline_percent(AuditState& state)
{
    // Jobs without an estimate record keep it as it is, with no percentage key added.
    if (!state.xenon_legacy_estimate.is_object())
        return;
    Json& estimate = state.xenon_legacy_estimate;
    const Json& baseline = reading::field(estimate, "baseline_calculated_combat_power");
    Json value;
    // Without an API value the baseline is not read at all and the percentage stays null. With
    // one, a baseline that is not a number throws.
    if (state.api_value) {
        const Decimal gap =
            audit_reading::amount(baseline, "baseline_calculated_combat_power") - Decimal(*state.api_value);
        // A baseline of 1020 against an API value of 1000 gives a gap of 20 and the text of 2
        // percent. An API value of 0 gives null.
        value = percent(gap, *state.api_value);
    }
    // Written last: adding a key can move the entries of the record, and `baseline` refers to one
    // of them.
    estimate["baseline_difference_percent"] = std::move(value);
}

std::size_t evidence_count(const AuditState& state, std::string_view list)
{
    return reading::as_list(reading::field(state.source_date_evidence, list)).size();
}

void warn_dating(AuditState& state, std::string_view head, std::size_t count, std::string_view tail)
{
    std::string warning(head);
    warning += std::to_string(count);
    warning += tail;
    // Copied into the first list and moved into the second; swapping the two would leave the first
    // with an emptied text.
    state.source_consistency_warnings.push_back(warning);
    state.assumptions.push_back(std::move(warning));
}

// First occurrences, in order (the list holds a few dozen texts at most).
std::vector<std::string> first_occurrences(std::vector<std::string>&& texts)
{
    std::vector<std::string> kept;
    kept.reserve(texts.size());
    // A text is moved only when it is not kept yet, so a, b, a comes out as a, b.
    for (std::string& text : texts)
        if (std::find(kept.begin(), kept.end(), text) == kept.end())
            kept.push_back(std::move(text));
    return kept;
}

Json active_presets(const AuditState& state)
{
    const Json& union_raider = kept_payload(state, state.union_raider, "user/union-raider");
    // Payloads with the state stat preset key allow union preset numbers up to 10, others up to 5.
    // The same active number can thus be accepted in one payload and refused in the other.
    const std::int64_t union_maximum = union_raider.contains("union_state_stat_preset") ? 10 : 5;
    Json presets = Json::object();
    presets["장비"] = optional_number(preset_number(reading::field(map_or_empty(state.equipment), "preset_no")));
    presets["하이퍼"] = optional_number(
        preset_number(reading::field(kept_payload(state, state.hyper, "character/hyper-stat"), "use_preset_no")));
    presets["어빌리티"] =
        optional_number(preset_number(reading::field(state.data.payload("character/ability"), "preset_no")));
    presets["유니온"] = optional_number(preset_number(reading::field(union_raider, "use_preset_no"), union_maximum));
    return presets;
}

Json combat_fields(const AuditState& state)
{
    Json fields = Json::array();
    // Without a main stat there is no formula, and the list stays empty, without even the attack
    // fields.
    if (!formula_job(state))
        return fields;
    // Main stats come first, then the sub stat, then the extra one if set. Main STR and sub DEX on
    // an attack job give STR, STRPer, STRAbs, DEX, DEXPer, DEXAbs, atk, atkPer, damage, boss and
    // crit.
    std::vector<std::string_view> names(state.main_stats.begin(), state.main_stats.end());
    names.push_back(state.sub);
    if (state.extra_sub)
        names.push_back(*state.extra_sub);
    for (std::string_view name : names) {
        // The sub stat may be empty, and without this test the bare suffixes "Per" and "Abs" would
        // be listed as fields.
        if (name.empty())
            continue;
        for (std::string_view suffix : {"", "Per", "Abs"})
            fields.push_back(std::string(name) + std::string(suffix));
    }
    for (std::string_view field : {state.magic ? "magic" : "atk", state.magic ? "magicPer" : "atkPer"})
        fields.push_back(field);
    for (std::string_view field : {"damage", "boss", "crit"})
        fields.push_back(field);
    return fields;
}

Json stat_rule_sources(const AuditState& state)
{
    Json sources = Json::array();
    if (state.job == "제논") {
        sources.push_back(reference_source(Reference::XenonRule));
        // Reads job_rule, so it has to be called while the state still holds the rule. A da job
        // without a rule record gets an empty list.
        sources.push_back(reference_source(Reference::SpecialJobPatch));
    } else if (state.da && state.job_rule.is_object()) {
        sources.push_back(reading::field(state.job_rule, "reference"));
        sources.push_back(reading::field(state.job_rule, "conversion_table_reference"));
    }
    return sources;
}

Json ammunition_attack(const AuditState& state)
{
    // No weapon means no ammunition attack, even if one was selected. Otherwise the selected
    // amount goes before the job's table value, and a job missing from the table gives null.
    if (state.weapon == nullptr)
        return Json();
    if (state.ammunition_attack)
        return *state.ammunition_attack;
    if (const Ammunition* ammunition = AMMUNITION.find(state.job))
        return ammunition->attack;
    return Json();
}

Json title_info(const AuditState& state)
{
    const Json& title = map_or_empty(state.title);
    Json values = Json::object();
    // Only non-zero amounts are listed, as decimal text, so a title without effects shows an empty
    // map.
    for (const auto& [field, amount] : state.title_values)
        if (!amount.is_zero())
            values[std::string(field)] = amount.str();
    Json info = Json::object();
    info["name"] = reading::field(title, "title_name");
    info["shape_name"] = reading::field(title, "title_shape_name");
    info["values"] = std::move(values);
    info["verification"] = "api_only";
    return info;
}

Json optional_text(const std::optional<std::string_view>& text)
{
    return text ? Json(*text) : Json();
}

} // namespace

// Consumes the state: its lists and records are moved into the result, so this has to be the last
// step and can run only once on a given state.
Json audit_report(AuditState& state)
{
    // Steps 1 to 5: the difference, the reconstruction, the Xenon baseline and the dating warnings.
    std::optional<std::int64_t> difference;
    // Stays empty unless both values exist, so a present difference also proves that
    // state.api_value may be dereferenced further down.
    if (state.calculated && state.api_value)
        difference = minus(*state.calculated, *state.api_value);
    Json reconstruction = historical_reconstruction(state);
    add_baseline_percent(state);
    // A match or an unknown difference adds no dating warning. This must come before the warning
    // lists, the assumptions and the date evidence move into the report.
    if (difference && *difference != 0) {
        if (const std::size_t n = evidence_count(state, "expired_options"); n > 0)
            warn_dating(state, kExpiredOptionsHead, n, kExpiredOptionsTail);
        if (const std::size_t n = evidence_count(state, "expired_artifacts"); n > 0)
            warn_dating(state, kExpiredArtifactsHead, n, kExpiredArtifactsTail);
    }

    // Steps 6 and 7: the missing data and the verdict.
    std::vector<std::string> missing = first_occurrences(std::move(state.missing));
    // A moved-from vector has an unspecified content, and clearing it leaves the state with a
    // definite empty list.
    state.missing.clear();
    // A missing calculation is tested first. An empty optional never equals 0, so "matched" needs
    // a real difference of exactly zero.
    const std::string_view status = !state.calculated ? "unavailable" : difference == 0 ? "matched" : "mismatch";
    Json difference_percent;
    // Measured against the API value: 1050 calculated against 1000 gives 5 percent. An API value
    // of 0 leaves this null.
    if (difference)
        difference_percent = percent(Decimal(*difference), *state.api_value);

    const bool xenon = state.job == "제논";
    // The da flag is tested before the Xenon job, here and for the scope; other jobs get no
    // formula text but do get the general scope.
    Json formula_text = state.da ? Json(kDaFormulaText) : xenon ? Json(kXenonFormulaText) : Json();
    const std::string_view scope = state.da ? kDaScope : xenon ? kXenonScope : kGeneralScope;
    Json excluded = Json::array();
    for (std::string_view text : kExcluded)
        excluded.push_back(text);
    // A null pointer here means the job has no named ammunition, which the report shows as null.
    const std::string_view* ammunition_name = AMMUNITION_NAMES.find(state.job);
    const Json& access_flag = reading::field(state.data.payload("character/basic"), "access_flag");
    const Json& union_raider = kept_payload(state, state.union_raider, "user/union-raider");
    Json rule_sources = stat_rule_sources(state); // before the rule moves into the report

    // Step 15: the report in its key order; the walk's own lists and records move into it.
    Json report = Json::object();
    // Room for every key at once: growing an ordered map copies its entries, ledger included.
    report.get_ref<Json::object_t&>().reserve(43);
    // Keys appear in the order in which they are assigned. An additional key also needs a larger
    // reserve above, or the growth copies everything stored so far.
    report["schema_version"] = 2;
    report["fetched_at"] = state.stamp;
    report["job"] = state.job;
    report["api_combat_power"] = optional_number(state.api_value);
    report["calculated_combat_power"] = optional_number(state.calculated);
    report["difference"] = optional_number(difference);
    report["difference_percent"] = std::move(difference_percent);
    report["status"] = status;
    // Fixed at false whatever the verdict is, a match included.
    report["usable_for_search"] = false;
    report["job_warning"] = combat_job_warning(Json(state.job));
    report["heart_active"] = state.heart_active ? Json(*state.heart_active) : Json();
    // Tells only whether the data set holds the android payload, not what that payload says.
    report["android_checked"] = state.data.contains(ANDROID_ENDPOINT);
    report["source_consistency_warnings"] = text_list(std::move(state.source_consistency_warnings));
    report["source_date_evidence"] = std::move(state.source_date_evidence);
    report["historical_event_reconstruction"] = std::move(reconstruction);
    // Already carries the percentage from add_baseline_percent(), which therefore has to run
    // before this move.
    report["xenon_legacy_estimate"] = std::move(state.xenon_legacy_estimate);
    report["job_rule"] = std::move(state.job_rule);
    // Reads payloads through the pointers kept in the state, which the moves above and below do
    // not touch.
    report["active_presets"] = active_presets(state);
    report["combat_fields"] = combat_fields(state);
    report["main_stat"] = optional_text(state.main);
    report["sub_stat"] = state.sub;
    report["extra_sub_stat"] = optional_text(state.extra_sub);
    Json main_stats = Json::array();
    for (std::string_view stat : state.main_stats)
        main_stats.push_back(stat);
    report["main_stats"] = std::move(main_stats);
    report["stat_formula_text"] = std::move(formula_text);
    report["stat_rule_sources"] = std::move(rule_sources);
    report["ammunition_attack"] = ammunition_attack(state);
    report["ammunition_name"] = ammunition_name ? Json(*ammunition_name) : Json();
    // True means that the state holds a selected amount. It stays true when the attack above is
    // null for lack of a weapon.
    report["ammunition_selected"] = state.ammunition_attack.has_value();
    report["access_flag"] = access_flag;
    report["attack_stat"] = state.magic ? "magic" : "atk";
    report["champion_eligible"] = state.champion_eligible ? Json(*state.champion_eligible) : Json();
    report["final_multiplier"] = state.multiplier.str();
    // The totals as booked; ended event effects show up only in the reconstruction record.
    report["inputs"] = state.values.to_json();
    // Moved rather than copied, since the ledger holds a row for each booked source and can be the
    // largest part of the report.
    report["ledger"] = std::move(state.ledger);
    report["missing"] = text_list(std::move(missing));
    report["assumptions"] = text_list(std::move(state.assumptions));
    report["source_adjustments"] = std::move(state.source_adjustments);
    report["expired_equipment"] = std::move(state.expired_equipment);
    report["title_info"] = title_info(state);
    // Both lists are read from the same union payload that active_presets() uses for its active
    // number.
    report["union_state_presets_available"] = number_list(union_state_presets_available(union_raider));
    report["unavailable_union_presets"] = number_list(unavailable_union_presets(union_raider));
    report["excluded"] = std::move(excluded);
    report["scope"] = scope;
    return report;
}

} // namespace kelvarn::core::combat_power
