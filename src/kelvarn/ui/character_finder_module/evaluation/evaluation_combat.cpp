// The equipment stage, the combat power values and the combat power stage with its choice among
// the equipment presets.

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/hexa_resources/hexa_resources.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/core/search_payloads/search_payloads.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/ui/character_finder_module/evaluation/equipment_conditions.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation_internal.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module {

namespace sp = core::search_payloads;

// Views into the core list's texts, in its order. combat_payload_set walks this list and splits
// each key at its first colon, so the part before it is the endpoint and any rest qualifies the
// request.
const std::vector<std::string_view> COMBAT_ENDPOINTS(core::combat_power::LIVE_ENDPOINTS.begin(),
                                                     core::combat_power::LIVE_ENDPOINTS.end());

bool _combat_in_range(const Json& value, const Json& cfg)
{
    // A preset without a calculated power arrives here as null and is refused whatever the bounds
    // are, before range_matches sees it.
    if (value.is_null())
        return false;
    return core::hexa_resources::range_matches(value, json::member(cfg, "combat_min"), json::member(cfg, "combat_max"));
}

std::optional<int> _preset_number(const Json& source)
{
    static constexpr std::string_view prefix = "프리셋";
    const std::string text = _clean(source);
    if (!std::string_view(text).starts_with(prefix))
        return std::nullopt;
    // Code points, not bytes, so that the length test below counts characters. The prefix is cut
    // off by its byte length, which ends on a character boundary.
    std::u32string rest = py::to_u32(std::string_view(text).substr(prefix.size()));
    std::size_t pos = 0;
    while (pos < rest.size() && py::is_space(rest[pos]))
        ++pos;
    // Exactly one character may remain: "프리셋 2" gives 2, while "프리셋 4", "프리셋 12" and a bare "프리셋"
    // give none. The length test comes first and keeps rest[pos] inside the text.
    if (rest.size() != pos + 1 || rest[pos] < U'1' || rest[pos] > U'3')
        return std::nullopt;
    return int(rest[pos] - U'0');
}

namespace {

// " · a / b / c": the first three non-blank entries of the audit's "missing" list, unchanged.
std::string missing_suffix(const Json& missing)
{
    std::string joined;
    int taken = 0;
    if (missing.is_array()) {
        for (const Json& entry : missing) {
            const std::string text = entry.is_string() ? entry.get<std::string>() : py::str(entry);
            // Blank entries don't use up one of the three places: "a", " ", "b" gives " · a / b".
            // Stripping serves the test alone; the entry is joined as it came.
            if (py::strip(text).empty())
                continue;
            joined += (taken == 0 ? "" : " / ") + text;
            if (++taken == 3)
                break;
        }
    }
    return taken == 0 ? std::string() : " · " + joined;
}

// The first report whose equipment preset is `number` with the hyper-stat and ability presets
// applied now; null when none.
const Json* report_for(const Json& reports, int number, const Json& active)
{
    if (!reports.is_array())
        return nullptr;
    // An absent preset number reads as null and so differs from this number, which skips the
    // report.
    const Json wanted(number);
    for (const Json& report : reports) {
        const Json& presets = json::member(report, "active_presets");
        if (json::member(presets, "장비") == wanted &&
            json::member(presets, "하이퍼") == json::member(active, "하이퍼") &&
            json::member(presets, "어빌리티") == json::member(active, "어빌리티"))
            return &report;
    }
    return nullptr;
}

} // namespace

// Tries the presets that matched_source allows and returns the first whose power lies in the
// range, with its basis and source. Otherwise the first member is null and the second says why, so
// a caller tests the choice for null before reading it.
std::pair<Json, std::optional<std::string>>
_preset_combat_choice(const Json& data, const Json& cfg, const std::string& matched_source, const CombatAudits& audits)
{
    // Both functions are needed before any work starts. Throwing keeps an unconnected calculation
    // apart from a candidate that merely fails the range.
    if (!audits.audit_current || !audits.audit_preset_combinations)
        throw RuntimeError("전투력 계산 기능이 연결되지 않아 프리셋 전투력을 유추할 수 없습니다.");
    const Json baseline = audits.audit_current(data, std::nullopt, Json());
    const Json& api_value = json::member(baseline, "api_combat_power");
    // None unless the source names a preset. An empty source, as left by a search without the
    // equipment filter, opens all three presets below.
    const std::optional<int> target = _preset_number(Json(matched_source));

    const Json& job = json::member(baseline, "job");
    // Tested before the status, so these two jobs get their own reason even when the baseline
    // doesn't match. The particle after the name follows its final sound: "제논은" but "데몬어벤져는".
    if (job == "제논" || job == "데몬어벤져") {
        const std::string name = job.get<std::string>();
        return {Json(), name + (name == "제논" ? "은" : "는") + " 오차가 커서 프리셋 전투력 유추에서 제외"};
    }
    // The calculation must first reproduce the API's power for the equipment worn now; without
    // that agreement its figures for the other presets aren't used. An absent status counts as no
    // match.
    if (json::member(baseline, "status") != "matched")
        return {Json(), "현재 공개 옵션 계산이 API 전투력과 일치하지 않아 프리셋 유추 불가" +
                            missing_suffix(json::member(baseline, "missing"))};

    const Json& active = json::member(baseline, "active_presets");
    const Json reports = audits.audit_preset_combinations(data, baseline);
    const std::vector<int> wanted = target ? std::vector<int>{*target} : std::vector<int>{1, 2, 3};
    // The first fit wins, not the highest power. With a minimum of 100, no maximum and powers of
    // 90, 120 and 130, preset 2 is returned and preset 3 isn't looked at.
    for (const int number : wanted) {
        // Stays null when the preset is neither worn now nor covered by a report; the range test
        // then passes over it.
        Json predicted;
        if (json::member(active, "장비") == Json(number)) {
            predicted = api_value; // the preset worn now
        } else if (const Json* report = report_for(reports, number, active)) {
            predicted = json::member(*report, "calculated_combat_power");
        }
        if (_combat_in_range(predicted, cfg)) {
            // The basis text is read again later: combat_validation finds "예상 전투력" in it and marks
            // the row as an estimate.
            const std::string digit = std::to_string(number);
            return {Json{{"value", predicted},
                         {"basis", "프리셋 " + digit + " 예상 전투력 · 현재 하이퍼/어빌리티/유니온 유지"},
                         {"source", "프리셋 " + digit}},
                    std::nullopt};
        }
    }
    return {Json(), target ? "선택한 프리셋 계산 불가 또는 전투력 범위 불일치"
                           : "현재 및 계산 가능한 프리셋 전투력 범위 불일치"};
}

std::map<std::string, std::vector<std::string>, std::less<>> unread_answer_members(const Json& cfg)
{
    // As equipment_stage and combat_stage read the flag: absent means presets are looked at.
    const Json* include = json::find_member(cfg, "include_presets");
    if (!include || py::truthy(*include))
        return {};
    // With the flag present and false, equipment_stage looks at no preset list, and combat_stage
    // ends before it would collect payloads for a preset calculation. A change to either reading
    // of the flag must be followed here.
    return {{"character/item-equipment",
             {"item_equipment_preset_1", "item_equipment_preset_2", "item_equipment_preset_3"}}};
}

namespace evaluation_detail {

std::shared_ptr<const Prepared> prepare(const Json& cfg)
{
    auto prepared = std::make_shared<Prepared>();
    prepared->equipment_cfg = Json::object();
    // Copies a key once, though several groups may list it, and leaves an absent key absent, so
    // that base_cfg can tell it from one that was set.
    const auto keep = [&](const std::string& key) {
        if (const Json* value = json::find_member(cfg, key); value && !prepared->equipment_cfg.contains(key))
            prepared->equipment_cfg[key] = *value;
    };
    for (const auto& group : sp::_FILTER_GROUPS) {
        for (const std::string& key : group)
            keep(key);
    }
    for (const ExactField& field : exact_fields)
        keep(field.config_key);
    // The three parts build on each other: the defaults need the finished key selection, and the
    // matcher needs the defaults.
    prepared->equipment_base = base_cfg(prepared->equipment_cfg);
    prepared->equipment_items.emplace(prepared->equipment_base);
    return prepared;
}

Outcome Evaluation::equipment_stage()
{
    // Cleared first, so that a search without the filter goes on with no item and an empty source,
    // which combat_stage and the row both read.
    matched_item = nullptr;
    matched_row = nullptr;
    matched_source.clear();
    if (!py::truthy(json::member(cfg, "use_equipment_filter")))
        return std::nullopt;
    // The completeness test looks at the presets unless the search says otherwise; the matching
    // below only when it asks for them.
    const Json* include = json::find_member(cfg, "include_presets");
    // An absent flag gives true here and false in the next line, so the two walks differ and the
    // matching has to run by itself. A flag that is present gives equal values, and one walk
    // answers both.
    const bool include_presets = include ? py::truthy(*include) : true;
    const bool matching_presets = include && py::truthy(*include);

    // The test's matcher is _equipment_row_matches, with the item-check keys read once per run.
    const Prepared& prepared = *ctx.prepared_;
    const Json& checks = prepared.equipment_cfg;
    const sp::RowMatcher matcher = [&](const Json& item, const Json& config) {
        // Compared by address: the prepared matcher holds the values of this one configuration
        // object, so any other object takes the full check.
        if (&config != &checks)
            return _equipment_row_matches(item, config);
        return prepared.equipment_items->matches(item) && _equipment_extra_matches(item, checks);
    };
    sp::EquipmentFind found;
    // An Unknown verdict counts as an incomplete payload and causes the refetch; a plain mismatch
    // is a complete answer. Each call overwrites found, which therefore describes the payload
    // tested last.
    equip = required_json("character/item-equipment", params, "장비", false, [&](const Json& payload) {
        found = sp::find_equipment_match(payload, include_presets, checks, matcher);
        return found.verdict != sp::Verdict::Unknown;
    });
    if (!equip)
        return Json{
            {"stage", "equipment_fail"}, {"data_issue", "장비 필수 항목 누락·응답 없음"}, {"hexa_totals", hexa_totals}};

    // When both walks look at the same lists, the test's verdict on the returned payload (its last
    // call) is already the matching's answer, and its item lies in the payload this evaluation holds.
    if (include_presets == matching_presets) {
        if (found.verdict != sp::Verdict::Match || !found.item)
            return Json{{"stage", "equipment_fail"}, {"hexa_totals", hexa_totals}};
        // Points into the payload that equip keeps alive, so equip must not be replaced while the
        // row still needs the item.
        matched_row = found.item;
        matched_source = std::string(found.source);
        return std::nullopt;
    }
    EquipmentMatchResult match = _equipment_matches(*equip, cfg);
    if (!match.matched)
        return Json{{"stage", "equipment_fail"}, {"hexa_totals", hexa_totals}};
    // The item moves into the evaluation because match ends with this function. matched_row then
    // points at a member of this same object, so a copied Evaluation would still point into the
    // one it was copied from.
    matched_item = std::move(match.item);
    matched_row = &matched_item;
    matched_source = std::move(match.source);
    return std::nullopt;
}

// Must run before combat_stage, which starts from combat_value. A text that can't be parsed gives
// null, which no range accepts; an empty text leaves the basis empty, shown in the row as not
// looked up.
void Evaluation::combat_values()
{
    const std::optional<double> value = core::profile_display::parse_human_number(Json(combat));
    combat_value = value ? Json(*value) : Json();
    combat_output = combat;
    combat_value_basis = combat.empty() ? std::string() : core::search_summary::combat_basis(cfg);
}

Json Evaluation::combat_payload_set()
{
    // Reserved: an object that grows copies the payloads it already holds.
    Json data = Json::object();
    data.get_ref<Json::object_t&>().reserve(COMBAT_ENDPOINTS.size());
    // Payloads fetched by earlier stages are entered first, and the loop below skips their keys
    // instead of requesting them again.
    const auto held = [&data](std::string_view key, const Payload& payload) {
        if (payload && payload->is_object())
            data[std::string(key)] = *payload;
    };
    held("character/basic", basic);
    held("character/stat", stat);
    held("character/item-equipment", equip);
    static constexpr std::string_view skill_prefix = "character/skill:";
    for (const std::string_view key : COMBAT_ENDPOINTS) {
        if (data.contains(key))
            continue;
        const std::size_t colon = key.find(':');
        const std::string endpoint(key.substr(0, colon));
        // A fresh copy for each key, so a skill grade set for one request doesn't leak into the
        // next.
        Json query = params;
        if (key.starts_with(skill_prefix)) {
            // The grade is the text between the first and second colon: "character/skill:5:x" asks
            // the endpoint "character/skill" with grade "5".
            const std::string_view grade = key.substr(colon + 1);
            query["character_skill_grade"] = std::string(grade.substr(0, grade.find(':')));
        }
        // An empty object is accepted here. A payload that can't be had is stored as null instead
        // of ending the evaluation, which leaves the verdict to the audit.
        const Payload payload = required_json(endpoint, query, "전투력 재료 · " + std::string(key), true);
        data[std::string(key)] = payload ? *payload : Json();
    }
    // Kept for result_row, which requests the basic payload itself when none is held.
    if (const Json& fetched = data["character/basic"]; py::truthy(fetched))
        basic = std::make_shared<const Json>(fetched);
    return data;
}

Outcome Evaluation::combat_stage()
{
    // Both settings must be on; otherwise the values from combat_values stand as they are.
    if (!py::truthy(json::member(cfg, "need_combat_stat")) || !py::truthy(json::member(cfg, "infer_preset_combat")))
        return std::nullopt;
    const bool current_source = matched_source == "현재 장비";
    const bool unspecified_source = !py::truthy(json::member(cfg, "use_equipment_filter"));
    Json choice;
    std::optional<std::string> issue;
    // The API's power belongs to the equipment worn now. An item found in a preset therefore goes
    // on to the estimate, even when the current power would fit the range.
    if ((current_source || unspecified_source) && _combat_in_range(combat_value, cfg)) {
        choice = Json{{"value", combat_value},
                      {"basis", "현재 API 전투력"},
                      {"source", matched_source.empty() ? std::string("현재 장비") : matched_source}};
    } else if (current_source || !py::truthy(json::member(cfg, "include_presets"))) {
        return Json{{"stage", "stat_fail"}, {"hexa_totals", hexa_totals}};
    } else {
        // Reached with presets allowed and the current power not usable, since collecting the set
        // can take many requests.
        const Json data = combat_payload_set();
        std::tie(choice, issue) = _preset_combat_choice(data, cfg, matched_source, ctx.audits);
    }
    if (choice.is_null())
        return Json{{"stage", "stat_fail"}, {"hexa_totals", hexa_totals}, {"combat_issue", issue.value_or("")}};
    // Replaces the shown power with the chosen one, while combat keeps the API's own text for its
    // separate column.
    combat_output = choice["value"];
    combat_value_basis = choice["basis"].get<std::string>();
    const std::string& source = choice["source"].get_ref<const std::string&>();
    // A source set by the equipment match stays; with the filter off, the row names the preset
    // whose power fitted.
    if (matched_source.empty() && !source.empty())
        matched_source = source;
    return std::nullopt;
}

} // namespace evaluation_detail

} // namespace kelvarn::ui::character_finder_module
