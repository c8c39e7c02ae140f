// The audit's inputs: stamp, observation time, job rule, working state, missing payloads and the
// worn item list that the equipment stage walks.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using audit_reading::field;
using reading::is_text;

namespace {

constexpr std::string_view kAmmunitionRefused = "이 직업에서 검증한 투사체 공격력 선택이 아닙니다.";
constexpr std::string_view kUnverifiedJob = "이 직업의 전투력 적용 규칙은 아직 검증되지 않았습니다.";
// Starts with a space because it is appended directly to a source name or an ability point entry.
constexpr std::string_view kNoData = " 정보 없음";
// Ends with a space: joined with a stat it forms the exact final_stat name, such as "AP 배분 STR",
// that audit_inputs looks up.
constexpr std::string_view kApPrefix = "AP 배분 ";
constexpr std::string_view kHeartSlot = "기계 심장";
constexpr std::string_view kHeartAssumed =
    "안드로이드 응답이 없는 과거 기록은 하트 활성 상태를 가정한 재현값입니다. 최신 조회에서는 안드로이드를 함께 "
    "확인합니다.";
constexpr std::string_view kAndroidUnknown = "안드로이드 장착 정보 없음: 기계 심장 활성 여부를 확인할 수 없습니다.";
constexpr std::string_view kAndroidNameInvalid =
    "안드로이드 이름이 유효하지 않아 기계 심장 활성 여부를 확인할 수 없습니다.";
constexpr std::string_view kHeartSource = "기계 심장 · 안드로이드 미장착";
constexpr std::string_view kHeartReason =
    "안드로이드 미장착이 확인되어 하트의 능력치·잠재능력·스타포스를 제외했습니다.";
constexpr std::string_view kNoJobEquipment = "직업 전용 장비 정보 없음";
constexpr std::string_view kAstraSource = "제로 · 아스트라 보조 대체";
constexpr std::string_view kAstraReason =
    "아스트라 아워글라스 착용 시 보조 슬롯의 라피스/라즐리 옵션은 대체되므로 중복 합산하지 않습니다.";

// isoformat() of the current UTC time: microseconds, the fraction left out when zero.
std::string now_stamp()
{
    using namespace std::chrono;
    // Cutting to microseconds first lets the day, the clock time and the fraction all come from
    // one value, so they cannot disagree.
    const auto now = floor<microseconds>(clock::now_utc());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> time{now - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    // Copies the text out before the same buffer is reused for the fraction.
    std::string stamp = text;
    if (const auto fraction = time.subseconds().count(); fraction != 0) {
        // Padded to six digits, so 120 microseconds read ".000120" and not ".120".
        std::snprintf(text, sizeof text, ".%06d", int(fraction));
        stamp += text;
    }
    return stamp + "+00:00";
}

// Parses option_stamp, which must be set before. The source argument only names the field in the
// error, so the message points at the value that was really read.
void read_observation(AuditState& state, std::string_view source)
{
    std::string text;
    // Writes a Z suffix as the numeric offset +00:00 before parsing. The error below still quotes
    // the stamp as it was received.
    for (char c : state.option_stamp) {
        if (c == 'Z')
            text += "+00:00";
        else
            text += c;
    }
    const std::optional<py::IsoDateTime> parsed = py::fromisoformat(text);
    if (!parsed)
        throw DataError("전투력 검산의 '" + std::string(source) +
                        "' 값을 ISO 8601 시각으로 읽을 수 없습니다: " + py::repr_text(state.option_stamp));
    // observed_at holds the instant in UTC, while observed_offset keeps the offset that was
    // written and is set only when the stamp had one.
    state.observed_at = parsed->to_utc(0); // no offset: UTC
    if (parsed->offset_seconds)
        state.observed_offset =
            std::chrono::seconds(*parsed->offset_seconds) + std::chrono::microseconds(parsed->offset_microseconds);
}

// Fills the name-to-value map that the ability point check in audit_inputs reads, so it has to run
// before that check. A repeated stat name keeps its last value.
void read_stat(AuditState& state)
{
    const Json& payload = state.data.payload("character/stat");
    for (const Json& entry : audit_reading::list_of(field(payload, "final_stat"), "final_stat")) {
        if (!entry.is_object())
            throw DataError("전투력 검산의 'final_stat' 항목이 맵이 아닙니다: " + py::repr(entry));
        const auto name = entry.find("stat_name");
        const auto value = entry.find("stat_value");
        // Both keys are required, even for an entry whose name is not text. When both are absent
        // the error names stat_name.
        if (name == entry.end() || value == entry.end())
            throw DataError(std::string("전투력 검산의 'final_stat' 항목에 '") +
                            (name == entry.end() ? "stat_name" : "stat_value") + "' 값이 없습니다.");
        // Only a text name can ever be looked up.
        if (name->is_string())
            state.stat[name->get_ref<const std::string&>()] = *value;
    }
    // Without a combat power entry api_value is left untouched; an absent figure is not turned
    // into 0.
    if (const auto power = state.stat.find("전투력"); power != state.stat.end())
        state.api_value = audit_reading::whole_number(*power, "전투력");
}

// Compares by numeric value across the JSON number kinds, so 30 and 30.0 both equal option 30,
// while the text "30" does not.
bool same_number(const Json& value, int option)
{
    // The JSON library counts unsigned values as integers too, so they are excluded here and get
    // their own branch.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>() == option;
    // The sign test comes first because a negative option cast to unsigned would become a huge
    // positive number.
    if (value.is_number_unsigned())
        return option >= 0 && value.get<std::uint64_t>() == std::uint64_t(option);
    if (value.is_number_float())
        return value.get<double>() == double(option);
    return false; // texts, booleans and containers never equal a number
}

// Returns the table's own int rather than the caller's JSON value. A job without a row in the
// table ends in the same InputError as a choice that is not listed.
int accepted_ammunition(std::string_view job, const Json& choice)
{
    if (const std::span<const int>* options = AMMUNITION_OPTIONS.find(job))
        for (int option : *options)
            if (same_number(choice, option))
                return option;
    throw InputError(std::string(kAmmunitionRefused));
}

// Needs job and da. Main stays empty for a job the table does not hold, and audit_inputs turns
// that into a notice in missing.
void set_stat_rule(AuditState& state)
{
    if (state.da)
        state.main = "HP";
    else if (state.job == "제논")
        state.main = "LUK";
    else if (const std::string_view* main = JOB_MAIN_STATS.find(state.job))
        state.main = *main;
    // Xenon counts three main stats, although main names only LUK; other jobs get a list of one,
    // or none when main is empty.
    if (state.job == "제논")
        state.main_stats.assign(XENON_STATS.begin(), XENON_STATS.end());
    else if (state.main)
        state.main_stats = {*state.main};
    // INT pairs with LUK and DEX with STR; everything else, an empty main included, gets DEX.
    // Demon Avenger has HP as main and would fall into that last case, so the next step replaces
    // it with STR.
    state.sub = state.main == "INT" ? "LUK" : state.main == "DEX" ? "STR" : "DEX";
    if (state.da)
        state.sub = "STR";
    if (TWO_SUBSTAT_JOBS.contains(state.job))
        state.extra_sub = "STR";
    state.magic = state.main == "INT";
}

// Keeps the order of the rest; every item equal to a removed one goes.
void remove_items(std::vector<const Json*>& items, const std::vector<const Json*>& removed)
{
    // The pointer test comes first and spares the deep comparison when both are the same row.
    // Equal content under another address also counts as a match.
    std::erase_if(items, [&](const Json* item) {
        return std::any_of(removed.begin(), removed.end(),
                           [item](const Json* gone) { return gone == item || *gone == *item; });
    });
}

// Needs items and heart_items filled. An absent android payload is an assumption, an unreadable
// one is missing data, a null name proves that no android is worn, and a non-blank name proves
// that one is. Notices are added only when a heart is worn, since otherwise the answer changes
// nothing.
void judge_heart(AuditState& state)
{
    const bool worn = !state.heart_items.empty();
    if (!state.data.contains(ANDROID_ENDPOINT)) {
        if (worn)
            state.assumptions.emplace_back(kHeartAssumed);
        return;
    }
    // The endpoint is present at this point, but its payload may still be a failed fetch or not a
    // map; usable() gives null for both.
    const Json* android = state.data.usable(ANDROID_ENDPOINT);
    const auto name = android == nullptr ? Json::const_iterator() : android->find("android_name");
    // The null test must stay first, because name is compared with the end of a map that exists
    // only when android is not null.
    if (android == nullptr || name == android->end()) {
        if (worn)
            state.missing.emplace_back(kAndroidUnknown);
    } else if (name->is_null()) {
        state.heart_active = false;
        // heart_items holds the same pointers as items, so this drops exactly the heart rows and
        // any row equal to them. heart_items itself is kept, as the adjustment below still reads
        // the names from it.
        remove_items(state.items, state.heart_items);
        if (worn)
            state.source_adjustments.push_back(
                audit_reading::adjustment(kHeartSource, heart_item_names(state.heart_items), kHeartReason,
                                          reference_source(Reference::MechanicalHeart)));
    } else if (name->is_string() && !py::strip(name->get_ref<const std::string&>()).empty()) {
        state.heart_active = true;
    } else if (worn) {
        state.missing.emplace_back(kAndroidNameInvalid);
    }
}

void add_job_equipment(AuditState& state)
{
    // Only these two jobs have a list of their own; an empty key means there is nothing to add.
    const std::string_view key = state.job == "에반"     ? "dragon_equipment"
                                 : state.job == "메카닉" ? "mechanic_equipment"
                                                         : "";
    if (key.empty())
        return;
    const Json& list = field(*state.equipment, key);
    // A list that cannot be read is reported as missing and the audit goes on without it, unlike
    // item_equipment rows of the wrong kind, which throw.
    if (!list.is_array()) {
        state.missing.emplace_back(kNoJobEquipment);
        return;
    }
    // The result is a complete list before the loop begins, so appending to items does not disturb
    // the comparison with what was worn.
    for (const Json* entry : unworn_job_equipment(list, state.items))
        state.items.push_back(entry);
}

// Both conditions are needed: the slot alone would also match other secondary weapons.
bool zero_secondary_row(const Json& item)
{
    const Json& part = field(item, "item_equipment_part");
    return is_text(field(item, "item_equipment_slot"), "보조무기") && (is_text(part, "대검") || is_text(part, "태도"));
}

void replace_zero_secondary(AuditState& state)
{
    // Stored in the state rather than kept local, so it is also set to false for other jobs and
    // for a Zero without the hourglass.
    state.zero_astra = state.job == "제로" && wears_astra_hourglass(state.items);
    if (!state.zero_astra)
        return;
    // Collected first and removed afterwards, because removing from items while walking it would
    // invalidate the loop.
    std::vector<const Json*> replaced;
    for (const Json* item : state.items)
        if (zero_secondary_row(*item))
            replaced.push_back(item);
    remove_items(state.items, replaced);
    // The hourglass can be worn with no such secondary row; then nothing was removed and no
    // adjustment is recorded.
    if (!replaced.empty())
        state.source_adjustments.push_back(audit_reading::adjustment(kAstraSource, replaced_item_names(replaced),
                                                                     kAstraReason,
                                                                     reference_source(Reference::ZeroAstraSecondary)));
}

std::string text_entry(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// Depends on observed_at, da and job. Date warnings and blockers end up in the report lists: a
// warning goes to both the consistency warnings and the assumptions, a blocker to missing.
void merge_dating(AuditState& state)
{
    state.source_date_evidence = _option_source_dates(state.data, state.observed_at, state.da);
    if (state.job == "제논") {
        state.xenon_dates = _xenon_source_dates(state.data, state.observed_at);
        state.source_date_evidence["symbol_rows"] = state.xenon_dates["symbol_rows"];
        // Xenon warnings are appended to the general evidence before the loop below reads it, so
        // one pass covers both sources.
        for (const Json& warning : reading::as_list(state.xenon_dates["warnings"]))
            state.source_date_evidence["warnings"].push_back(warning);
    }
    for (const Json& warning : reading::as_list(state.source_date_evidence["warnings"])) {
        state.source_consistency_warnings.push_back(text_entry(warning));
        state.assumptions.push_back(text_entry(warning));
    }
    for (const Json& blocker : reading::as_list(state.source_date_evidence["blockers"]))
        state.missing.push_back(text_entry(blocker));
}

} // namespace

AuditState audit_inputs(const PayloadView& data, const std::optional<std::string>& fetched_at,
                        const Json& ammunition_attack)
{
    // The order of the steps matters: dating needs the observation time and the job, the ability
    // point check needs the stats, and the heart and job equipment steps need the worn items.
    AuditState state(data);
    const Json& basic = state.data.payload("character/basic");

    // Steps 1 to 3: stamp, observation time, job.
    const bool given = fetched_at && !fetched_at->empty();
    // An empty fetched_at counts as not given.
    state.stamp = given ? *fetched_at : now_stamp();
    const Json& date = field(basic, "date");
    // The date of the basic payload takes precedence over the fetch stamp; a null or empty date
    // falls back to it.
    state.option_stamp = py::truthy(date) ? py::str(date) : state.stamp;
    read_observation(state, py::truthy(date) ? "date" : "fetched_at");
    state.job = audit_reading::text_or(field(basic, "character_class"), "");
    state.da = state.job == "데몬어벤져";

    // Steps 4 and 5: the value map with its flat-only fields, and the empty lists.
    state.values.reserve(FIELDS.size() + 2 + STATS.size() + 1); // sized once: it grows past the zero map
    // The map starts with the 15 fields, or 17 with the two HP fields. The four Abs fields follow,
    // and HPAbs for Demon Avenger, giving 19 or 22 entries.
    for (const auto& [field, value] : zero(state.da))
        state.values.set(field, value);
    for (std::string_view stat : STATS)
        state.values.set(std::string(stat) + "Abs", Decimal(0));
    if (state.da)
        state.values.set("HPAbs", Decimal(0));

    // get_ref needs the ledger to be a JSON array already; on any other kind it throws.
    state.ledger.get_ref<Json::array_t&>().reserve(160); // a full set books about 120 rows

    // Steps 6 to 8.
    merge_dating(state);
    read_stat(state);
    if (!ammunition_attack.is_null())
        state.ammunition_attack = accepted_ammunition(state.job, ammunition_attack);

    // Steps 9 and 10: the stat rule and the job notice.
    set_stat_rule(state);
    // Xenon and Demon Avenger get the notice even though set_stat_rule gave them a main stat.
    if (!state.main || state.job == "제논" || state.da) {
        const std::string warning = combat_job_warning(Json(state.job));
        state.missing.push_back(warning.empty() ? std::string(kUnverifiedJob) : warning);
    }

    // Steps 11 and 12: missing payloads and ability point entries.
    for (std::string_view endpoint : ENDPOINTS)
        if (state.data.usable(endpoint) == nullptr)
            state.missing.push_back(std::string(*SOURCE_NAMES.find(endpoint)) + std::string(kNoData));
    // Demon Avenger is checked for five entries, the four stats and HP; other jobs for four.
    std::vector<std::string_view> ap_stats(STATS.begin(), STATS.end());
    if (state.da)
        ap_stats.push_back("HP");
    for (std::string_view stat : ap_stats) {
        const std::string entry = std::string(kApPrefix) + std::string(stat);
        if (!state.stat.contains(entry))
            state.missing.push_back(entry + std::string(kNoData));
    }

    // Step 14: the worn items.
    state.equipment = &state.data.payload("character/item-equipment");
    const Json& level = field(basic, "character_level");
    // A null or zero level becomes 0 without going through the number check.
    state.level = py::truthy(level) ? audit_reading::whole_number(level, "character_level") : 0;
    for (const Json& item : audit_reading::list_of(field(*state.equipment, "item_equipment"), "item_equipment")) {
        if (!item.is_object())
            throw DataError("전투력 검산의 'item_equipment' 항목이 맵이 아닙니다: " + py::repr(item));
        state.items.push_back(&item);
        // A heart stays in items as well; judge_heart decides whether it is taken out again.
        if (is_text(field(item, "item_equipment_slot"), kHeartSlot))
            state.heart_items.push_back(&item);
    }

    // Steps 15 to 17.
    judge_heart(state);
    add_job_equipment(state);
    replace_zero_secondary(state);
    return state;
}

} // namespace kelvarn::core::combat_power
