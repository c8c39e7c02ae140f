/*
 * Turns a search configuration into Korean display text. search_summary walks the title tables in
 * order and fills two lists, short conditions and longer details, so the order of the pushes is
 * the order the user reads. The conditions are then joined into one line, and the details follow
 * one per line in the full text only. Most lookups go through member, is_set and is_absent, which
 * accept missing keys; which of the last two is used decides whether a stored zero is shown.
 */
#include "kelvarn/core/search_summary/search_summary.h"

#include <cstdint>
#include <vector>

#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/core/search_summary/search_summary_tables.h"

namespace kelvarn::core::search_summary {

namespace {

// A conditions line of 155 code points stays whole; one of 156 is cut to 152 plus the ellipsis,
// 153 in all.
constexpr std::size_t kBriefLimit = 155;
constexpr std::int64_t kBriefKept = 152;

// A value that is no map gives nullptr instead of an error. The pointer refers into map, so it
// must not outlive it.
const Json* member(const Json& map, std::string_view name)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &*it;
}

// Present and truthy.
bool is_set(const Json& cfg, std::string_view key)
{
    const Json* value = member(cfg, key);
    return value != nullptr && py::truthy(*value);
}

// Narrower than the opposite of is_set: a stored 0 or false is not absent, so a range limit of 0
// still gets written.
bool is_absent(const Json* value)
{
    return value == nullptr || value->is_null();
}

std::string text_form(const Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    return py::str(value);
}

std::string text_of(const Json& cfg, std::string_view key)
{
    const Json* value = member(cfg, key);
    return value == nullptr ? std::string() : text_form(*value);
}

// f"{n:,}" for integers; other values through exact_number, else as written.
std::string grouped_form(const Json& value)
{
    // Unsigned values take the path below, because one above the int64 range would not survive
    // this conversion.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return py::thousands(value.get<std::int64_t>());
    const std::string exact = profile_display::exact_number(value);
    return exact == profile_display::EMPTY_MARK ? text_form(value) : exact;
}

// A key without a label is shown as it stands, so a new option still appears in the summary.
std::string label_for(const std::string& key)
{
    const auto it = equipment_engine::_OPTION_SUMMARY_LABELS.find(key);
    return it == equipment_engine::_OPTION_SUMMARY_LABELS.end() ? key : it->second;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

// The order of keys is their priority; an entry that is present but not truthy is passed over for
// the next one.
std::string first_set(const Json& condition, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (is_set(condition, key))
            return text_form(condition.at(key));
    }
    return {};
}

std::string condition_part(const Json& condition)
{
    const std::string key = is_set(condition, "line") ? text_form(condition.at("line")) + "번째 줄"
                                                      : first_set(condition, {"key", "field", "type"});
    std::string name = first_set(condition, {"name", "display", "label"});
    if (name.empty())
        name = label_for(key);

    std::string amount;
    const Json* value = member(condition, "value");
    // Tests presence, not truth, so level 0 reads "Lv.0". Once a level is there, value and unit
    // are ignored.
    if (condition.contains("level")) {
        amount = "Lv." + text_form(condition.at("level"));
    } else if (is_absent(value)) {
        amount = "값 없음";
    } else {
        amount = profile_display::exact_number(*value);
        if (amount == profile_display::EMPTY_MARK)
            amount = text_form(*value);
        // The unit follows without a space, so 12 with "%" reads "12%". The unit "수치" only says
        // that the value is a plain amount and is not written.
        const Json* unit = member(condition, "unit");
        if (!is_absent(unit)) {
            const std::string u = text_form(*unit);
            if (!u.empty() && u != "수치")
                amount += u;
        }
    }
    return name + " " + amount;
}

std::string world_text(const Json& cfg)
{
    // A named world takes precedence over world_types.
    if (is_set(cfg, "world_name"))
        return text_of(cfg, "world_name");
    const Json* types = member(cfg, "world_types");
    if (types == nullptr)
        return "전체 월드"; // the default list 0, 1
    // Only a list holding the single number 0 or 1 has its own wording; [0, 1], an empty list or
    // any other shape falls through to "전체 월드".
    if (types->is_array() && types->size() == 1 && types->front().is_number()) {
        if (types->front() == 0)
            return "전체 일반 월드";
        if (types->front() == 1)
            return "에오스·핼리오스";
    }
    return "전체 월드";
}

std::string scope_text(const Json& cfg)
{
    // Either flag selects the current mode, and the date is written only when neither is set.
    // combat_basis makes the same test, so the two must change together or the scope and the basis
    // will disagree.
    const bool current = is_set(cfg, "character_realtime") || is_set(cfg, "live_search");
    const std::string mode = current ? "현재 API" : "과거 " + text_of(cfg, "date");
    std::string job = "전체 직업";
    if (is_set(cfg, "job"))
        job = text_of(cfg, "job");
    else if (is_set(cfg, "job_group"))
        job = text_of(cfg, "job_group");
    return mode + " · Lv." + text_of(cfg, "min_level") + "~" + text_of(cfg, "max_level") + " · " + job + " · " +
           world_text(cfg);
}

// cfg.at throws when max_pages is missing, so the caller has to test is_set first, as
// search_summary does.
std::string collection_text(const Json& cfg)
{
    const Json& max_pages = cfg.at("max_pages");
    std::string text = "후보 수집: 초기 " + grouped_form(max_pages) + "페이지";
    if (!is_set(cfg, "rank_auto_expand"))
        return text + " · 자동 확대 끔";
    // Without an upper limit the initial count is repeated: max_pages 10 gives both "초기 10페이지" and
    // "최대 10페이지".
    const Json* rank_max = member(cfg, "rank_max_pages");
    return text + " · 자동 확대 최대 " + grouped_form(is_absent(rank_max) ? max_pages : *rank_max) + "페이지";
}

std::string single_value_text(std::string_view key, const Json& value)
{
    const std::string text = text_form(value);
    // The bare state words would read poorly after the title, so these two get a full phrase;
    // other texts pass unchanged.
    if (key == "soul_activation") {
        if (text == "활성")
            return "활성 소울만";
        if (text == "비활성")
            return "비활성 소울만";
    }
    return text;
}

void add_combat_notices(const Json& cfg, std::vector<std::string>& details)
{
    details.emplace_back(COMBAT_WARNING);
    if (is_set(cfg, "infer_preset_combat"))
        details.emplace_back(PRESET_COMBAT_WARNING);
    // A missing job is handed over as null. The special-job notice is added only when the job
    // gives no warning of its own and is exactly "전체"; a configuration without a job does not get
    // it.
    const Json* job = member(cfg, "job");
    const std::string warning = combat_power::combat_job_warning(job != nullptr ? *job : Json());
    if (!warning.empty())
        details.push_back(warning);
    else if (job != nullptr && *job == "전체")
        details.emplace_back(combat_power::SPECIAL_JOB_WARNING);
}

} // namespace

std::string combat_basis(const Json& cfg)
{
    const bool current = is_set(cfg, "live_search") || is_set(cfg, "character_realtime");
    if (is_set(cfg, "infer_preset_combat"))
        return current ? "API 전투력 + 프리셋 예상값" : "기준일 API 전투력 + 프리셋 예상값";
    return current ? "현재 API 전투력" : "기준일 API 전투력";
}

std::string _option_text(const Json& value)
{
    // A value that is neither a map nor a list leaves parts empty and gives the empty text; list
    // elements that are no maps are skipped.
    std::vector<std::string> parts;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            parts.push_back(label_for(it.key()) + " " + text_form(*it));
    } else if (value.is_array()) {
        for (const Json& condition : value) {
            if (condition.is_object())
                parts.push_back(condition_part(condition));
        }
    }
    return joined(parts, " / ");
}

SummaryTexts search_summary(const Json& cfg)
{
    const std::string scope = scope_text(cfg);
    std::vector<std::string> conditions;
    std::vector<std::string> details;

    if (is_set(cfg, "max_pages"))
        details.push_back(collection_text(cfg));

    for (const TitledKey& field : SINGLE_VALUE_FIELDS) {
        const Json* value = member(cfg, field.key);
        if (is_absent(value))
            continue;
        // "미적용" means the condition is not applied, so it is dropped like an empty text. A stored
        // 0 is neither and is written.
        const std::string text = text_form(*value);
        if (text.empty() || text == "미적용")
            continue;
        conditions.push_back(std::string(field.title) + " " + single_value_text(field.key, *value));
    }

    // Each key is a prefix: "combat" reads combat_min and combat_max. A lone minimum reads "이상", a
    // lone maximum "이하", and both are joined with "~".
    for (const TitledKey& field : RANGE_FIELDS) {
        const std::string prefix(field.key);
        const Json* low = member(cfg, prefix + "_min");
        const Json* high = member(cfg, prefix + "_max");
        if (is_absent(low) && is_absent(high))
            continue;
        std::string span;
        if (is_absent(low))
            span = profile_display::exact_number(*high) + " 이하";
        else if (is_absent(high))
            span = profile_display::exact_number(*low) + " 이상";
        else
            span = profile_display::exact_number(*low) + "~" + profile_display::exact_number(*high);
        std::string text = std::string(field.title) + " " + span;
        // The notices and the basis text matter only when a combat limit is set, so they hang on
        // this one range.
        if (field.key == "combat") {
            add_combat_notices(cfg, details);
            text += " (" + combat_basis(cfg) + ")";
        }
        conditions.push_back(std::move(text));
    }

    for (const TitledKey& field : CONDITION_LIST_FIELDS) {
        const Json* value = member(cfg, field.key);
        // Scalars and empty lists add nothing. A list of three potential conditions puts "잠재능력 3개"
        // in the conditions and its full text in the details.
        if (value == nullptr || !(value->is_array() || value->is_object()) || value->empty())
            continue;
        conditions.push_back(std::string(field.title) + " " + std::to_string(value->size()) + "개");
        details.push_back(std::string(field.title) + ": " + _option_text(*value));
    }

    if (is_set(cfg, "use_hexa_resource_filter")) {
        details.push_back(std::string("HEXA 강화량: 현재 코어 강화량 기준 · 솔 야누스 포함 · ") +
                          (is_set(cfg, "hexa_include_stat") ? "HEXA 스탯 활성화+조각 추정 범위 포함(경계는 추정 일치)"
                                                            : "HEXA 스탯 제외(HEXA 스킬 누적 소모량만 계산)") +
                          " · 보유량/실제 누적 소비량 아님");
    }

    const Json* equipment_filter = member(cfg, "use_equipment_filter");
    // Only a stored false counts; a missing or null flag goes on to the preset or
    // current-equipment wording.
    const bool no_equipment = equipment_filter != nullptr && *equipment_filter == false;
    if (no_equipment)
        conditions.emplace_back("장비 조건 없음 · 검사 생략");
    else
        conditions.emplace_back(is_set(cfg, "include_presets") ? "프리셋 포함" : "현재 장비만");

    if (is_set(cfg, "need_combat_stat"))
        conditions.emplace_back(is_set(cfg, "infer_preset_combat") ? "프리셋 전투력 유추 체크" : "API 전투력만");

    for (const TitledKey& field : COMPARISON_FIELDS) {
        // Without an equipment check the name and potential comparison modes have no effect to
        // describe, so only the ranking date remains.
        if (!is_set(cfg, field.key) || (no_equipment && field.key != "ranking_date"))
            continue;
        details.push_back(std::string(field.title) + ": " + text_of(cfg, field.key));
    }

    // Never empty, since the equipment branch above adds an entry either way.
    const std::string line = joined(conditions, " · ");
    const std::string head = "적용 조건 · " + scope + "\n";
    SummaryTexts texts;
    texts.full = head + line;
    if (!details.empty())
        texts.full += "\n" + joined(details, "\n");
    // Only the conditions line is measured, not the head. Counting code points keeps the cut from
    // splitting a Korean character, which takes several bytes in UTF-8.
    texts.brief = head + (py::cp_len(line) > kBriefLimit ? py::cp_slice(line, 0, kBriefKept) + "…" : line);
    return texts;
}

} // namespace kelvarn::core::search_summary
