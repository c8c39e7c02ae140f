// The texts that a combat audit report puts on the dialog's labels, its ledger rows and its copy.
// Every field is read defensively: a missing, null or mistyped field counts as absent.

#include "kelvarn/ui/combat_audit/combat_audit.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/combat_validation.h"

namespace kelvarn::ui::combat_audit {

namespace {

namespace cv = core::combat_validation;

// Static storage, so that value_or_null can hand out a reference to it without tying the result to
// a local.
const Json NULL_JSON;

// The value under `key`, or nullptr when the key is missing, holds null, or `map` is no map.
const Json* field(const Json& map, const char* key)
{
    // Returning early here lets callers chain lookups into values of unknown shape: a text where a
    // map was expected just makes the nested fields read as absent. The pointer returned points
    // into `map`, so it must not outlive the report.
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

// For comparisons and nested lookups that need no separate null test: a null compares unequal to
// any text or bool, and field() finds nothing in it. The reference points into `map` or to
// NULL_JSON, so never pass a temporary map.
const Json& value_or_null(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    return value ? *value : NULL_JSON;
}

// Present, with a value, and not empty, zero or false.
bool is_set(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    // A true result implies that field() is non-null for the same key, which is why callers
    // dereference field() right after this test without checking again.
    return value && py::truthy(*value);
}

// The list only when it has at least one item, so that a caller can write a heading first and be
// sure that something follows it.
const Json* set_list(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    return value && value->is_array() && !value->empty() ? value : nullptr;
}

// The same rule for maps: an empty map counts as absent, and so does a list or a text under that
// key.
const Json* set_map(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    return value && value->is_object() && !value->empty() ? value : nullptr;
}

// A stored value as text: a text unchanged, no value empty, anything else in Python's str form.
std::string text_of(const Json& value)
{
    if (value.is_null())
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// The glue goes between parts only. An empty part still gets its glue, and an empty list gives an
// empty text.
std::string joined(const std::vector<std::string>& parts, std::string_view glue)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += glue;
        out += parts[i];
    }
    return out;
}

// Accepts nullptr and non-lists, both giving no texts, so field() results can be passed in
// unchecked. A null item stays in as an empty text.
std::vector<std::string> texts_of(const Json* list)
{
    std::vector<std::string> out;
    if (list && list->is_array())
        for (const Json& item : *list)
            out.push_back(text_of(item));
    return out;
}

// A linear search instead of a set, so that the texts keep the order in which they were first
// seen.
void add_distinct(std::vector<std::string>& list, std::string text)
{
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(std::move(text));
}

// The placeholder stands for an absent value only. A value of an unexpected type goes through
// grouped(), which shows it as stored.
std::string grouped_or(const Json* value, const char* placeholder)
{
    return value ? grouped(*value) : std::string(placeholder);
}

std::string percent_or(const Json* value, const char* placeholder)
{
    return value ? signed_percent(*value) : std::string(placeholder);
}

// The decimal a stored value reads as, if any.
std::optional<Decimal> decimal_of(const Json& value)
{
    // Bools, maps and lists read as no number. A float goes through its text form, so the decimal
    // holds the digits one would see rather than the binary expansion. The result may be
    // non-finite, so callers check is_finite before they compare it.
    if (value.is_number_integer() || value.is_number_float() || value.is_string())
        return Decimal::parse(value.is_string() ? value.get<std::string>() : py::str(value));
    return std::nullopt;
}

// Starts of ledger source labels that status_text repeats in its line on special effects. The
// match includes the space and the dot, so a source that merely begins with the same word is not
// picked up.
constexpr std::array<std::string_view, 5> SPECIAL_PREFIXES = {"이벤트 ·", "세트 ·", "장비 고유 옵션 ·", "소모품 ·",
                                                              "스킬 예외 ·"};

struct DateCategory
{
    const char* key;
    const char* label;
};
// The array order is the order of these lines in both status_text and copy_text. `key` names a
// list inside source_date_evidence.
constexpr std::array<DateCategory, 3> DATE_CATEGORIES = {{{"expired_options", "만료 옵션 제외"},
                                                          {"invalid_options", "유효기간 확인 필요"},
                                                          {"expired_artifacts", "만료 아티팩트"}}};

bool has_reference(const Json& report)
{
    // Any non-empty value counts, even one that is no map. The reference branches then still run,
    // and their nested lookups read as absent.
    return is_set(report, "da_reference");
}

bool preview_mode(const Json& report)
{
    // Tests for the key itself, not its value: a preview whose current API value is null is still
    // a preview, and summary_text shows the placeholder for it. Using field() here would turn such
    // a report into an ordinary one.
    return report.is_object() && report.contains("current_api_combat_power");
}

std::string difference_text(const Json& report)
{
    const Json* difference = field(report, "difference");
    const Json* percent = field(report, "difference_percent");
    // Both halves are needed. With only one of them the whole text is a dash rather than a
    // half-filled pair of brackets.
    if (!difference || !percent)
        return "—";
    return signed_grouped(*difference) + " (" + signed_percent(*percent) + "%)";
}

std::string range_text(const Json& range)
{
    // Each end falls back on its own, so a range with no maximum still shows its minimum, with a
    // dash in the other place.
    return percent_or(field(range, "min_percent"), "—") + "% ~ " + percent_or(field(range, "max_percent"), "—") + "%";
}

std::string count_text(const Json* value)
{
    return value ? text_of(*value) : std::string("0");
}

std::string base_status(const Json& report)
{
    // The reference estimate is looked at before `status`, so a report with both never shows the
    // ordinary status sentences. Within it, blockers win over the estimate's own text.
    if (has_reference(report)) {
        const Json& reference = *field(report, "da_reference");
        if (const Json* blockers = set_list(reference, "blockers"))
            return "참고 추정 보류\n" + joined(texts_of(blockers), "\n");
        return reference_error_text(reference);
    }
    const Json& status = value_or_null(report, "status");
    if (status == "preview")
        return "선택한 공개 옵션으로 직접 계산한 예상값입니다. 현재 장비 검산은 API와 일치했지만, 이 조합의 실제 "
               "전투력은 착용 후 확인이 필요합니다.";
    if (status == "matched")
        return "이번 조회의 API 전투력과 일치합니다. 게임 내 실제 착용 상태까지 검증한 결과는 아닙니다.";
    if (status == "mismatch")
        return "API 전투력과 차이가 있습니다. 계산 규칙을 확인 중이며, 이 계산값으로 검색 결과를 제외하지 않습니다.";
    // Reached for any status not named above, including a missing one, so a new status value shows
    // up here as lacking information until it gets its own branch.
    return "계산에 필요한 정보 또는 검증된 적용 규칙이 부족합니다.\n" +
           joined(texts_of(field(report, "missing")), "\n");
}

// Returns either an empty text or one that brings its own leading line break, so status_text can
// append it without a test.
std::string job_rule_note(const Json& report)
{
    const Json* rule = set_map(report, "job_rule");
    if (!rule)
        return {};
    const Json& job = value_or_null(report, "job");
    if (job == "제논")
        return std::string("\n") + (is_set(report, "xenon_legacy_estimate") ? "제논 임시 추정식" : "제논 검증식") +
               " · 컨버전 각 " + text_of(value_or_null(*rule, "conversion_raw_per_primary")) +
               " (퍼센트 적용 전) · 계수 " + text_of(value_or_null(*rule, "coefficient"));
    if (job == "데몬어벤져") {
        const Json* stars = field(*rule, "equipped_stars");
        const std::optional<Decimal> count = stars ? decimal_of(*stars) : std::nullopt;
        // A star count that is missing or unreadable drops the note altogether, since neither of
        // the two texts below could be chosen.
        if (!count || !count->is_finite())
            return {};
        // The bound is inclusive: 435 stars still shows the conversion HP candidate, 436 gets the
        // text saying that the value lies beyond the confirmed table.
        if (*count <= Decimal(435))
            return "\n데벤 HP 가정 · 장비 추가 HP 80% · 컨버전 HP 후보 " +
                   grouped_or(field(*rule, "conversion_hp"), "정보 없음") + " · 의지·HEXA·직업 보정 검증 중";
        return "\n컨버전 증가 HP 미확정 · 확인된 표 범위 435성 초과";
    }
    return {};
}

std::string name_or(const Json& row, const char* key, const char* placeholder)
{
    // Goes by is_set, so an empty name gets the placeholder too, not just a missing one.
    return is_set(row, key) ? text_of(*field(row, key)) : std::string(placeholder);
}

} // namespace

std::string effect_text(const Json& values)
{
    if (!values.is_object())
        return {};
    std::vector<std::string> parts;
    for (const auto& [name, value] : values.items()) {
        // A field without a label keeps its stored name, so nothing is dropped from the line
        // because the label table does not know it.
        const std::string_view* label = core::combat_power::STAT_LABELS.find(name);
        parts.push_back((label ? std::string(*label) : name) + " " + text_of(value));
    }
    return joined(parts, " · ");
}

std::string grouped(const Json& value)
{
    if (!value.is_number_integer())
        return text_of(value);
    // Works on the printed digits, not on the number, so no sign has to be flipped arithmetically
    // and the smallest 64-bit integer cannot overflow. The minus sign is set aside, or it would be
    // counted as a digit.
    std::string digits = value.dump();
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative)
        digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567 that holds at i = 1 (six left) and i = 4 (three left), giving
        // 1,234,567. The test on `i` prevents a leading comma in 123456.
        if (i && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string signed_grouped(const Json& value)
{
    const std::string text = grouped(value);
    // A non-integer gets no plus sign, because grouped() has returned it as stored and it may not
    // be a number at all. Zero does get one.
    if (!value.is_number_integer() || text.starts_with('-'))
        return text;
    return "+" + text;
}

std::string signed_percent(const Json& value)
{
    // The formatter throws on a value it cannot read as a decimal. Catching that here keeps one
    // odd field from losing the whole label text.
    try {
        return cv::signed_six_decimals(value);
    } catch (const std::exception&) {
        return text_of(value);
    }
}

std::string summary_text(const Json& report)
{
    const Json* api = field(report, "api_combat_power");
    const std::string api_text = grouped_or(api, "정보 없음");
    const std::string computed = grouped_or(field(report, "calculated_combat_power"), "계산 보류");
    const bool preview = preview_mode(report);

    // The layouts are tried in a fixed order: reference estimate, legacy estimate, preview, plain
    // comparison. The reference layout wins even for a preview, while the legacy one gives way to
    // it.
    if (has_reference(report)) {
        std::string text = "API 전투력  " + api_text;
        const Json* variants = set_map(*field(report, "da_reference"), "variants");
        if (!variants)
            return text + "\n참고 추정 보류";
        for (const auto& [key, variant] : variants->items())
            text += "\n" + text_of(value_or_null(variant, "label")) + "  " +
                    grouped_or(field(variant, "predicted_cp"), "—") + "  · API 대비 " +
                    (field(variant, "difference") ? signed_grouped(*field(variant, "difference")) : "—") + " (" +
                    percent_or(field(variant, "error_percent"), "—") + "%)";
        return text;
    }
    if (is_set(report, "xenon_legacy_estimate") && !preview) {
        const Json& legacy = *field(report, "xenon_legacy_estimate");
        std::string text = "API 표시  " + api_text + "\n구형 자료 추정 · 미검증  " + computed + "  · 차이 " +
                           difference_text(report) + "\n적용 전 계산  " +
                           grouped_or(field(legacy, "baseline_calculated_combat_power"), "계산 보류");
        if (const Json* percent = field(legacy, "baseline_difference_percent"))
            text += " (" + signed_percent(*percent) + "%)";
        return text;
    }
    if (preview)
        return "현재 API 전투력  " + grouped_or(field(report, "current_api_combat_power"), "정보 없음") +
               "\n선택 조합 예상 전투력  " + computed;
    std::string text = "API 표시  " + api_text + "     직접 계산  " + computed + "\n차이  " + difference_text(report);
    // Only the plain layout gets this addition, as the others have returned by now. The difference
    // is left out when absent instead of being shown as a dash.
    if (is_set(report, "historical_event_reconstruction")) {
        const Json& history = *field(report, "historical_event_reconstruction");
        text +=
            "\n만료 효과 포함 과거 API값 재현  " + grouped_or(field(history, "calculated_combat_power"), "계산 보류");
        if (const Json* difference = field(history, "difference"))
            text += "  · 차이 " + signed_grouped(*difference);
    }
    return text;
}

std::string context_text(const Json& report)
{
    std::string text = preview_mode(report) ? "선택한 프리셋 · " : "조회한 현재 프리셋 · ";
    std::vector<std::string> presets;
    // The loop reads the raw items, not field(), so a null preset number reaches it and needs its
    // own words. Otherwise the kind would stand there with nothing after it.
    if (const Json* active = field(report, "active_presets"); active && active->is_object())
        for (const auto& [kind, number] : active->items())
            presets.push_back(kind + " " + (number.is_null() ? std::string("정보 없음") : text_of(number)));
    text += joined(presets, " · ");
    // Without a main stat there is no formula to describe, so the text ends after the preset line.
    if (!is_set(report, "main_stat"))
        return text;
    // A ready formula text replaces the built one. Otherwise main stat STR and sub stat DEX give
    // "STR×4 + DEX". The extra sub stat is appended in either case, so with LUK the line reads
    // "STR×4 + DEX + LUK".
    std::string term;
    if (is_set(report, "stat_formula_text"))
        term = text_of(*field(report, "stat_formula_text"));
    else
        term = text_of(*field(report, "main_stat")) + "×4 + " + text_of(value_or_null(report, "sub_stat"));
    if (is_set(report, "extra_sub_stat"))
        term += " + " + text_of(*field(report, "extra_sub_stat"));
    // Three outcomes: true, false, and anything else, null included, which reads as unknown.
    // Testing truthiness instead would report missing data as not registered.
    const Json& champion = value_or_null(report, "champion_eligible");
    const char* champion_text = champion == true    ? "챔피언 휘장 적용"
                                : champion == false ? "챔피언 미등록 · 휘장 제외"
                                                    : "챔피언 등록 정보 부족";
    return text + "\n스탯 기준 · " + term + " / " +
           (value_or_null(report, "attack_stat") == "magic" ? "마력" : "공격력") + " · " + champion_text;
}

std::string status_text(const Json& report)
{
    const bool reference = has_reference(report);
    // Each block below appends its own leading line break and nothing when its data is absent, so
    // the order of the blocks is the order of lines on the label. `reference` switches the job
    // warning and the assumptions off and the source consistency warnings on.
    std::string text = base_status(report);

    if (is_set(report, "job_warning") && !reference)
        text += "\n⚠ " + text_of(*field(report, "job_warning"));
    text += job_rule_note(report);
    if (is_set(report, "snapshot_changed"))
        text += "\n조회 중 능력치 또는 장비·유니온 입력이 변경되었습니다. 다시 조회해 비교하세요.";
    if (const Json* history = set_map(report, "historical_event_reconstruction")) {
        const Json* difference = field(*history, "difference");
        const std::optional<Decimal> value = difference ? decimal_of(*difference) : std::nullopt;
        // The sentence claims an exact match, so it needs a difference that was read and is zero:
        // 0 and "0.0" qualify, while a missing or unreadable one does not.
        if (value && value->is_finite() && value->is_zero())
            text += "\n만료된 " + joined(texts_of(field(*history, "skills")), ", ") +
                    "의 API 잔존 효과를 과거 스냅샷에만 복원하면 API 표시값과 일치합니다. 현재 프리셋 예상에는 "
                    "반영하지 않습니다.";
    }
    const Json& status = value_or_null(report, "status");
    // The flag is compared with the text "false"; a JSON bool does not match it. The note is
    // limited to the statuses listed, so a matched or preview report does not carry it.
    if (value_or_null(report, "access_flag") == "false" &&
        (status == "mismatch" || status == "unavailable" || status == "experimental" ||
         status == "estimate_unavailable"))
        text += "\nAPI 접속 플래그가 미접속입니다. 공개 옵션과 표시 전투력의 갱신 시점이 같은지 확인되지 않았습니다.";
    if (!reference && set_list(report, "assumptions"))
        text += "\n" + joined(texts_of(field(report, "assumptions")), "\n");
    if (reference && set_list(report, "source_consistency_warnings"))
        text += "\n" + joined(texts_of(field(report, "source_consistency_warnings")), "\n");
    if (const Json* adjustments = set_list(report, "source_adjustments")) {
        std::vector<std::string> reasons;
        // Several adjustments can share one reason, which is then shown once, at the place of its
        // first row.
        for (const Json& row : *adjustments)
            if (const Json* reason = field(row, "reason"))
                add_distinct(reasons, text_of(*reason));
        if (!reasons.empty())
            text += "\n" + joined(reasons, "\n");
    }
    if (const Json* ledger = set_list(report, "ledger")) {
        std::vector<std::string> special;
        for (const Json& row : *ledger) {
            const Json* source = field(row, "source");
            const std::string label = source ? text_of(*source) : std::string();
            // The full label is kept, not just its prefix, and one match is enough. Two ledger
            // rows with the same source appear once in the line.
            for (std::string_view prefix : SPECIAL_PREFIXES)
                if (label.starts_with(prefix)) {
                    add_distinct(special, label);
                    break;
                }
        }
        if (!special.empty())
            text += "\n특수 적용 확인 · " + joined(special, " / ");
    }
    if (const Json* expired = set_list(report, "expired_equipment")) {
        std::vector<std::string> rows;
        for (const Json& row : *expired)
            rows.push_back(name_or(row, "slot", "부위 미상") + " " + name_or(row, "name", "이름 미상"));
        text += "\n만료 장비 감지 · " + joined(rows, " / ");
    }
    if (const Json* dating = set_map(report, "source_date_evidence"))
        for (const DateCategory& category : DATE_CATEGORIES)
            if (const Json* rows = set_list(*dating, category.key)) {
                std::vector<std::string> names;
                for (const Json& row : *rows)
                    names.push_back(name_or(row, "name", "이름 미상"));
                text += std::string("\n") + category.label + " · " + joined(names, " / ");
            }
    if (const Json* title = set_map(report, "title_info"); title && is_set(*title, "name")) {
        text += "\nAPI 옵션 칭호: " + text_of(*field(*title, "name"));
        if (is_set(*title, "shape_name"))
            text += " / 외형: " + text_of(*field(*title, "shape_name"));
        text += "\n실제 착용 칭호와 같은지 확인하세요. 칭호 불일치 제보가 있으며 원인은 미확정입니다.";
    }
    // Exactly one of these two lines can appear. The flag must be the bool true; otherwise the
    // list of unavailable presets decides whether the second line is shown.
    if (value_or_null(report, "union_state_presets_available") == true)
        text += "\n유니온 배치 프리셋 정보는 조회했으며, 조합 예상값에는 현재 적용 유니온을 유지합니다.";
    else if (is_set(report, "unavailable_union_presets"))
        text += "\n다른 유니온 프리셋 정보가 없어 유니온은 현재 적용 상태를 유지합니다.";
    return text;
}

std::string reference_error_text(const Json& reference)
{
    const Json& cohort = value_or_null(reference, "cohort");
    const Json& overall = value_or_null(reference, "overall");
    const Json* cohort_count = field(cohort, "count");
    std::vector<std::string> lines = {"참고 추정 · 공식 산식 미확정", text_of(value_or_null(reference, "note")),
                                      "관측 자료 " + text_of(value_or_null(reference, "evidence_date")) +
                                          " · 현재 API 기준 " + text_of(value_or_null(cohort, "label")) + " · " +
                                          count_text(cohort_count) + "명"};
    const std::optional<Decimal> count = cohort_count ? decimal_of(*cohort_count) : std::nullopt;
    // Four observations add the small-sample line, five do not. A missing count prints as 0 above
    // but adds no line here, because no number was read.
    if (count && count->is_finite() && *count < Decimal(5))
        lines.emplace_back("표본 부족: 이 구간의 일반적인 정확도를 판단하기 어렵습니다.");
    const Json* variants = set_map(reference, "variants");
    // One line per variant, built from the range map that the variant holds under `range_key`. A
    // variant without that map still gets its line, with dashes for both ends. No variants, no
    // lines.
    auto each_variant = [&](const char* range_key, const char* words) {
        if (variants)
            for (const auto& [key, variant] : variants->items())
                lines.push_back(text_of(value_or_null(variant, "label")) + words +
                                range_text(value_or_null(variant, range_key)));
    };
    each_variant("observed", " 관측 오차: ");
    lines.push_back("전체 " + count_text(field(overall, "count")) + "명에는 상태 변경과 큰 오차 사례도 포함됩니다.");
    // Here "overall" is the key inside each variant, not the reference's own `overall` map, which
    // supplies only the head count in the line before.
    each_variant("overall", " 전체 관측: ");
    lines.emplace_back(
        "HP 출처 가설 적용: 캐시 HP 80%·어빌리티 고정 HP에 HP% 적용. 일부 표본에서는 오차가 더 커집니다.");
    return joined(lines, "\n");
}

std::optional<std::string> report_job(const Json& report)
{
    const Json* job = field(report, "job");
    // A job of another type counts as no job, and the evidence text is then asked for without one.
    if (job && job->is_string())
        return job->get<std::string>();
    return std::nullopt;
}

std::pair<std::string, std::string> evidence_summary_texts(const Json& report)
{
    const std::optional<std::string> job = report_job(report);
    // The view passed in points into the local `job`, which therefore has to stay alive for the
    // call.
    const std::string whole =
        cv::job_evidence_text(job ? std::optional<std::string_view>(*job) : std::optional<std::string_view>());
    // Looks for the second line break: in "a\nb\nc" the first is at 1 and the second at 3, so the
    // short text is "a\nb". A text with fewer than two breaks is used whole. The disclaimer starts
    // with its own line break.
    std::size_t cut = whole.find('\n');
    if (cut != std::string::npos)
        cut = whole.find('\n', cut + 1);
    return {cut == std::string::npos ? whole : whole.substr(0, cut), whole + EVIDENCE_DISCLAIMER};
}

std::vector<LedgerRow> ledger_rows(const Json& report, bool show_other)
{
    const Json* reference = set_map(report, "da_reference");
    const Json& inputs = value_or_null(report, "inputs");
    // The names that count as read by the formula. Without combat_fields the names in `inputs`
    // stand in, so a ledger field that the total does not have is hidden until show_other is on.
    std::vector<std::string> fields;
    if (const Json* combat = set_list(report, "combat_fields"))
        fields = texts_of(combat);
    else if (inputs.is_object())
        for (const auto& [name, value] : inputs.items())
            fields.push_back(name);

    std::vector<LedgerRow> rows;
    auto add = [&](std::string source, const Json& values) {
        Json kept = Json::object();
        if (values.is_object())
            for (const auto& [name, value] : values.items()) {
                // A value that reads as no decimal is shown as stored and counts as non-zero.
                const std::optional<Decimal> number = decimal_of(value);
                // The zero test comes before show_other, so that switch never brings zeros back.
                // With {"a": 0, "b": "0.00", "c": 5} only c is left, and a row holding just a and
                // b disappears.
                if (number && number->is_finite() && number->is_zero())
                    continue;
                if (!show_other && std::find(fields.begin(), fields.end(), name) == fields.end())
                    continue;
                kept[name] = value;
            }
        if (!kept.empty())
            rows.push_back({std::move(source), std::move(kept)});
    };
    // The total has to be added first to head the table. With a reference its label says that the
    // estimate's extra rows, added last, are not part of it.
    add(reference ? "기본 원장 합계 · 추정 추가 전" : "합계", inputs);
    auto add_list = [&](const Json* list) {
        if (list && list->is_array())
            for (const Json& row : *list)
                add(text_of(value_or_null(row, "source")), value_or_null(row, "values"));
    };
    add_list(field(report, "ledger"));
    if (reference)
        add_list(field(*reference, "extra_ledger"));
    return rows;
}

std::string empty_ledger_text(const Json& report)
{
    std::string text = "이 조합은 합산한 출처가 없습니다.";
    // A combination that was not computed names why (a preset of another set composition, say).
    if (const Json* missing = set_list(report, "missing"))
        text += "\n" + joined(texts_of(missing), "\n");
    return text;
}

std::string copy_text(const Json& report, const QString& title, const QString& summary, const QString& context,
                      const QString& status)
{
    // The label texts come from the caller, so the copy repeats the wording that was passed in;
    // the lines after them are read from the report.
    const std::optional<std::string> job = report_job(report);
    std::vector<std::string> lines = {
        py::u8(title),
        py::u8(summary),
        py::u8(context),
        py::u8(status),
        cv::job_evidence_text(job ? std::optional<std::string_view>(*job) : std::optional<std::string_view>()),
        "직업별 오차는 특정 저장 표본의 관측 기록이며 보장 범위가 아닙니다.",
        "조회 시간: " + (field(report, "fetched_at") ? text_of(*field(report, "fetched_at")) : std::string()),
        "방무: 전투력 계산에서 제외"};
    // Not made distinct, unlike the reasons in status_text: each adjustment with a reference gets
    // a line, even if the text repeats.
    if (const Json* adjustments = set_list(report, "source_adjustments"))
        for (const Json& row : *adjustments)
            if (is_set(row, "reference"))
                lines.push_back("보정 근거: " + text_of(*field(row, "reference")));
    for (const std::string& source : texts_of(set_list(report, "stat_rule_sources")))
        lines.push_back("직업 스탯 근거: " + source);
    // Missing parts stay empty between the dots here, where status_text would put a placeholder.
    if (const Json* expired = set_list(report, "expired_equipment"))
        for (const Json& row : *expired)
            lines.push_back("만료 장비 · " + text_of(value_or_null(row, "slot")) + " · " +
                            text_of(value_or_null(row, "name")) + " · " + text_of(value_or_null(row, "date_expire")));
    if (const Json* dating = set_map(report, "source_date_evidence"))
        for (const DateCategory& category : DATE_CATEGORIES)
            if (const Json* rows = set_list(*dating, category.key))
                for (const Json& row : *rows) {
                    // The option's expiry date takes precedence over the item's own; the words for
                    // an unknown date remain only when both are missing or empty.
                    std::string date = "날짜 미상";
                    if (is_set(row, "date_option_expire"))
                        date = text_of(*field(row, "date_option_expire"));
                    else if (is_set(row, "date_expire"))
                        date = text_of(*field(row, "date_expire"));
                    lines.push_back(std::string(category.label) + " · " + name_or(row, "name", "이름 미상") + " · " +
                                    date);
                }
    // Takes the rows unfiltered: zeros and fields outside the formula, which ledger_rows leaves
    // out, are part of the copy. A row without values leaves its source followed by a colon.
    auto add_rows = [&](const Json* list) {
        if (list && list->is_array())
            for (const Json& row : *list)
                lines.push_back(text_of(value_or_null(row, "source")) + ": " +
                                effect_text(value_or_null(row, "values")));
    };
    add_rows(field(report, "ledger"));
    if (const Json* reference = set_map(report, "da_reference"))
        add_rows(field(*reference, "extra_ledger"));
    return joined(lines, "\n");
}

std::string ammunition_label(const Json& entry)
{
    const Json& attack = value_or_null(entry, "ammunition_attack");
    std::string name = is_set(entry, "ammunition_name") ? text_of(*field(entry, "ammunition_name")) : "투사체";
    const std::string attack_text = attack.is_null() ? std::string("—") : text_of(attack);
    std::string label;
    // A numeric zero is decided first, so it means no ammunition whatever the entry's name or
    // selected flag says. A missing attack is not zero: it goes on to the branches below and shows
    // a dash.
    if (attack.is_number() && attack == 0)
        label = "투사체 미장착 +0 (직접 선택)";
    else if (value_or_null(entry, "ammunition_selected") == true)
        label = name + " 공격력 +" + attack_text + " (직접 선택)";
    else
        label = name + " +" + attack_text + " (기본 가정)";
    return "투사체 기준 · " + label;
}

} // namespace kelvarn::ui::combat_audit
