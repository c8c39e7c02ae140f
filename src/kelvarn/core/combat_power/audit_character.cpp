// The character-wide sources of the audit: the weapon check and the Ruin Force Shield's final damage,
// then AP, set effects, title, union, hyper stats, abilities, symbols and HEXA stat cores, booked in
// that order.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <algorithm>
#include <array>
#include <string>

#include <QRegularExpression>
#include <QString>

#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using audit_reading::field;
using audit_reading::list_of;
using audit_reading::present_list;
using audit_reading::required_text;
using audit_reading::text_or;
using reading::is_text;

namespace {

// Two sorts of text share this list. Those tested against payload fields or used in keys, such as
// kShieldName, kApPrefix, kFinalAttack and kMainStatOption, must match the payload's wording
// exactly; the others are reported in the audit.
constexpr std::string_view kNoWeapon = "무기 정보 없음";
constexpr std::string_view kShieldName = "루인 포스실드";
constexpr std::string_view kShieldSource = "장비 · 루인 포스실드";
constexpr std::string_view kShieldReason = "루인 포스실드의 장비 고유 최종 데미지 10%를 공통 배율에 반영했습니다.";
constexpr std::string_view kNoShieldDamage = "루인 포스실드의 장비 고유 최종 데미지 설명을 확인할 수 없습니다.";
constexpr std::string_view kApPrefix = "AP 배분 ";
constexpr std::string_view kChallengerSet = "도전자의 장비 세트";
constexpr std::string_view kChallengerItem = "도전자의 ";
constexpr std::string_view kChallengerReason =
    "2026 아이템 버닝 PLUS 공식 세트표는 7세트까지입니다. API의 8세트 공마 30을 제외했습니다.";
constexpr std::string_view kChallengerUnverified = "이 시점 또는 옵션의 도전자 8세트 적용 규칙은 검증되지 않았습니다.";
// This is the literal tail of kSetSkillPattern. collect_set_skills tests it before running the
// pattern, so a change to one without the other would make matching options be passed over.
constexpr std::string_view kSetSkillWords = "] 스킬 사용 가능";
constexpr std::string_view kFinalAttack = "파이널 어택";
constexpr std::string_view kNoChampion = "유니온 챔피언 등록 여부 정보 없음";
constexpr std::string_view kRaiderOnAttack = "공격 시 ";
constexpr std::string_view kNoHyperPreset = "현재 하이퍼 스탯 프리셋 정보 없음";
// Decides in ability_changes whether a row goes to kApConversionPattern or to the general parser,
// so it has to remain a part of that pattern.
constexpr std::string_view kApConversionWords = "AP를 직접 투자한";
constexpr std::string_view kUnknownApConversion = "이 AP 전환 어빌리티의 적용 규칙은 확인할 수 없습니다: ";
constexpr std::string_view kHexaLevelRange = "HEXA 스탯 레벨 범위 오류";
constexpr std::string_view kHexaCorePrefix = "character_hexa_stat_core";
constexpr std::string_view kMainStatOption = "주력 스탯 증가";

// \d is Unicode Nd, as the game's texts may carry full-width digits.
constexpr std::string_view kShieldPattern = R"(최종 데미지가 (\d+(?:\.\d+)?)% 증가)";
constexpr std::string_view kSetSkillPattern = R"(\[([^\]]+)\] 스킬 사용 가능)";
constexpr std::string_view kApConversionPattern =
    R"(AP를 직접 투자한 (STR|DEX|INT|LUK)의 (\d+(?:\.\d+)?)% 만큼 (STR|DEX|INT|LUK) 증가)";

// With `whole` set the pattern must cover the entire text, so a match cannot come from a longer
// sentence that merely contains it.
QRegularExpression compile(std::string_view pattern, bool whole = false)
{
    QString source = py::qs(pattern);
    if (whole)
        source = QRegularExpression::anchoredPattern(source);
    QRegularExpression expression(source, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize(); // compile now, while only one thread can see it
    return expression;
}

struct Patterns
{
    QRegularExpression shield = compile(kShieldPattern);
    QRegularExpression set_skill = compile(kSetSkillPattern);
    QRegularExpression ap_conversion = compile(kApConversionPattern, true);
};

// One compiled set per thread: a shared QRegularExpression locks on every match, which serialises
// the audits of the search workers.
const Patterns& patterns()
{
    return per_thread::get([] { return Patterns(); });
}

// HEXA stat cores: the options a slot can raise (an empty field is the job's main stat), the slots of
// a core row and the names of the cores in the label.
struct HexaOption
{
    std::string_view name;
    std::string_view field;
    // Kept as text so that .35 and .75 become exact decimals rather than rounded binary fractions.
    std::string_view per_point;
};
// The first row leaves the amount empty; hexa_changes tests for its name before it would read that
// text as a decimal.
constexpr std::array<HexaOption, 6> kHexaOptions = {{
    {kMainStatOption, {}, {}},
    {"공격력 증가", "atk", "5"},
    {"마력 증가", "magic", "5"},
    {"크리티컬 데미지 증가", "crit", ".35"},
    {"보스 데미지 증가", "boss", "1"},
    {"데미지 증가", "damage", ".75"},
}};

struct HexaSlot
{
    std::string_view name_field;
    std::string_view level_field;
    // Chooses how a level becomes points: through kMainSlotPoints when set, otherwise one point
    // per level.
    bool main;
    std::string_view label;
};
constexpr std::array<HexaSlot, 3> kHexaSlots = {{
    {"main_stat_name", "main_stat_level", true, "주 능력치"},
    {"sub_stat_name_1", "sub_stat_level_1", false, "보조 능력치 1"},
    {"sub_stat_name_2", "sub_stat_level_2", false, "보조 능력치 2"},
}};

// Indexed by level 0 to 10, with uneven growth: level 4 gives 4 points, level 5 gives 6 and level
// 10 gives 20.
constexpr std::array<int, 11> kMainSlotPoints = {0, 1, 2, 3, 4, 6, 8, 10, 13, 16, 20};

// A key with the common prefix but no known ending gets an empty name; its rows are still booked,
// with a blank in the label.
std::string_view hexa_core_name(std::string_view key)
{
    if (key == "character_hexa_stat_core")
        return "I";
    if (key == "character_hexa_stat_core_2")
        return "II";
    if (key == "character_hexa_stat_core_3")
        return "III";
    return {};
}

// The name must match exactly. Null, returned for other text or a value that is no string, makes
// book_hexa skip the slot.
const HexaOption* hexa_option(const Json& name)
{
    if (!name.is_string())
        return nullptr;
    for (const HexaOption& option : kHexaOptions)
        if (option.name == name.get_ref<const std::string&>())
            return &option;
    return nullptr;
}

// stat["AP 배분 " + stat] as a figure: absent or empty is 0.
Decimal ap_points(const AuditState& state, std::string_view stat)
{
    const std::string entry = std::string(kApPrefix) + std::string(stat);
    const auto it = state.stat.find(entry);
    return it == state.stat.end() ? Decimal(0) : audit_reading::figure(*it, entry);
}

void check_weapon(AuditState& state)
{
    if (state.weapon == nullptr)
        state.missing.emplace_back(kNoWeapon);
}

// Applies the shield's final damage to state.multiplier instead of booking a flat amount, and
// records the item's own description with the adjustment.
void apply_ruin_force_shield(AuditState& state)
{
    if (state.job != "데몬어벤져" && state.job != "데몬슬레이어")
        return;
    for (const Json* item : state.items) {
        if (!is_text(field(*item, "item_name"), kShieldName))
            continue;
        const QString description = py::qs(text_or(field(*item, "item_description"), ""));
        const QRegularExpressionMatch match = patterns().shield.match(description);
        const std::optional<Decimal> percent =
            match.hasMatch() ? Decimal::parse(match.captured(1).toStdString()) : std::nullopt;
        // Just the 10% wording is accepted, which makes the factor 1.1. Another figure, an
        // unreadable one or no match leaves the multiplier alone and is recorded as missing.
        if (percent && *percent == Decimal(10)) {
            static const Decimal kShieldFinalDamage("1.1");
            state.multiplier *= kShieldFinalDamage;
            state.source_adjustments.push_back(
                Json{{"source", kShieldSource},
                     {"api_option", audit_reading::required(*item, "item_description", "item_equipment")},
                     {"reason", kShieldReason}});
        } else {
            state.missing.emplace_back(kNoShieldDamage);
        }
    }
}

// Books one entry per stat, also when its points are 0, and HP in addition when state.da is set.
void book_ap(AuditState& state)
{
    const auto book = [&state](std::string_view stat) {
        state.add("AP · " + std::string(stat), ValueMap{{stat, ap_points(state, stat)}});
    };
    for (std::string_view stat : STATS)
        book(stat);
    if (state.da)
        book("HP");
}

// The challenger 8-set: the API reports an eighth set step that the published table does not have.
void correct_challenger_set(AuditState& state, const std::string& set_name, const std::string& source,
                            const std::string& option, const ValueMap& changes)
{
    // The caller has already booked the row, so it is cancelled by a counter-entry of -30 for each
    // attack kind, not removed: 30 - 30 = 0. That works out for a row of exactly 30 and 30 with no
    // other amount, hence this test.
    const bool known_row =
        changes.at("atk") == Decimal(30) && changes.at("magic") == Decimal(30) && other_amounts_zero(changes);
    const bool worn = std::any_of(state.items.begin(), state.items.end(), [](const Json* item) {
        return text_or(field(*item, "item_name"), "").starts_with(kChallengerItem);
    });
    // The correction also needs a challenger item among the worn ones, no expired challenger item,
    // and an observation time inside the window. If a condition fails, the booked row stays and
    // the doubt goes to state.missing.
    const bool expired = challenger_item_expired(state.expired_equipment);
    const Window window{CHALLENGER_SET_START, CHALLENGER_SET_END};
    if (window.contains(state.observed_at) && known_row && worn && !expired) {
        state.add("공식 세트표 보정 · " + set_name + " · 8세트 제외",
                  ValueMap{{"atk", Decimal(-30)}, {"magic", Decimal(-30)}});
        state.source_adjustments.push_back(
            audit_reading::adjustment(source, option, kChallengerReason, CHALLENGER_SET_SOURCE));
    } else {
        state.missing.emplace_back(kChallengerUnverified);
    }
}

// Collects each bracketed skill name once, in order of first appearance: "[A] 스킬 사용 가능" adds "A".
void collect_set_skills(AuditState& state, const std::string& option)
{
    if (option.find(kSetSkillWords) == std::string::npos)
        return; // no match is possible without the literal
    QRegularExpressionMatchIterator matches = patterns().set_skill.globalMatch(py::qs(option));
    while (matches.hasNext()) {
        std::string skill = matches.next().captured(1).toStdString();
        if (std::find(state.set_skills.begin(), state.set_skills.end(), skill) == state.set_skills.end())
            state.set_skills.push_back(std::move(skill));
    }
}

void book_sets(AuditState& state)
{
    state.set_skills.clear();
    const Json& payload = state.data.payload("character/set-effect");
    for (const Json& group : present_list(payload, "set_effect")) {
        const std::string& set_name = required_text(group, "set_name", "set_effect");
        for (const Json& row : present_list(group, "set_effect_info")) {
            const std::string& option = required_text(row, "set_option", "set_effect_info");
            ValueMap changes = state.parse(option);
            if (state.da)
                changes.at("HP") = audit_reading::demon_avenger_hp(changes.at("HP"));
            const std::string count = text_or(field(row, "set_count"), "");
            const std::string source = "세트 · " + set_name + " · " + count + "세트";
            state.add(source, changes);
            if (set_name.starts_with(kChallengerSet) && count == "8")
                correct_challenger_set(state, set_name, source, option, changes);
            collect_set_skills(state, option);
        }
    }
}

// Keeps a pointer to the title and its parsed values in the state. An inactive title is still
// booked under its name, with an empty map.
void book_title(AuditState& state)
{
    state.title = &audit_reading::map_of(field(*state.equipment, "title"), "title");
    state.title_values = _active_option(*state.title, state.observed_at)
                             ? state.parse(field(*state.title, "title_description"))
                             : ValueMap();
    state.add("칭호 · " + text_or(field(*state.title, "title_name"), ""), state.title_values);
}

void book_artifacts(AuditState& state)
{
    const Json& payload = state.data.payload("user/union-artifact");
    for (const Json& row : present_list(payload, "union_artifact_effect")) {
        const std::string& name = required_text(row, "name", "union_artifact_effect");
        // Effects that name the final attack are left out of the sums without a note in
        // state.missing.
        if (name.find(kFinalAttack) == std::string::npos)
            state.add("아티팩트 · " + name, state.parse(name));
    }
}

void book_champion(AuditState& state)
{
    // The answer has three states: unknown is recorded as missing, false books nothing, and true
    // goes on to the badges.
    state.champion_eligible = _champion_eligible(state.data);
    if (!state.champion_eligible) {
        state.missing.emplace_back(kNoChampion);
        return;
    }
    if (!*state.champion_eligible)
        return;
    const Json& payload = state.data.payload("user/union-champion");
    for (const Json& row : present_list(payload, "champion_badge_total_info")) {
        const std::string& badge = required_text(row, "stat", "champion_badge_total_info");
        state.add("유니온 챔피언 · " + badge, state.parse(badge));
    }
}

void book_union(AuditState& state)
{
    state.union_raider = &state.data.payload("user/union-raider");
    const Json& raider = *state.union_raider;

    const Json& state_stat = field(raider, "union_state_stat");
    // A non-empty union_state_stat is preferred, and union_occupied_stat is the fallback. One of
    // the two lists is booked, not both, and its key also goes to the reading helpers.
    const bool by_state = py::truthy(state_stat);
    const std::string_view placement_key = by_state ? "union_state_stat" : "union_occupied_stat";
    for (const Json& entry : list_of(by_state ? state_stat : field(raider, placement_key), placement_key)) {
        const std::string& text = audit_reading::text_item(entry, placement_key);
        state.add("유니온 배치 · " + text, state.parse(text));
    }

    std::size_t position = 0;
    for (const Json& entry : present_list(raider, "union_raider_stat")) {
        ++position; // a skipped text keeps its number
        const std::string& text = audit_reading::text_item(entry, "union_raider_stat");
        // Lines beginning with this phrase are skipped, not booked: if the second is one, the
        // third still carries number 3 in its label.
        if (text.starts_with(kRaiderOnAttack))
            continue;
        state.add("유니온 대원 · " + std::to_string(position) + " · " + text, state.parse(text), true);
    }
}

// The rows of the current preset; an unknown number still reads the list of its name.
void book_hyper(AuditState& state)
{
    state.hyper = &state.data.payload("character/hyper-stat");
    const std::string preset = text_or(field(*state.hyper, "use_preset_no"), "");
    // An unknown number is noted but does not end the step: "2" reads hyper_stat_preset_2, while
    // "7" is recorded and then looks up hyper_stat_preset_7.
    if (preset != "1" && preset != "2" && preset != "3")
        state.missing.emplace_back(kNoHyperPreset);
    const std::string key = "hyper_stat_preset_" + preset;
    for (const Json& row : list_of(field(*state.hyper, key), key)) {
        const std::string& type = required_text(row, "stat_type", key);
        state.add("하이퍼 · " + type, state.parse(field(row, "stat_increase")), true);
    }
}

// Every ability row is booked to the flat fields.
ValueMap ability_changes(AuditState& state, const std::string& text)
{
    if (text.find(kApConversionWords) == std::string::npos)
        return state.parse(text);
    const QRegularExpressionMatch match = patterns().ap_conversion.match(py::qs(text));
    // The row speaks of AP conversion but in another form. It is reported with its text and counts
    // as nothing, and the general parser is not tried on it.
    if (!match.hasMatch()) {
        state.missing.push_back(std::string(kUnknownApConversion) + text);
        return ValueMap();
    }
    const std::string source = match.captured(1).toStdString();
    const std::string target = match.captured(3).toStdString();
    // A percentage of more digits than the decimal reader takes counts as no value, as in parse_options.
    const std::optional<Decimal> percent = Decimal::parse(match.captured(2).toStdString());
    if (!percent)
        return ValueMap();
    static const Decimal kHundred(100);
    // Rounded down to a whole point: 255 points in the first stat at 10% give 25.5, so 25 goes to
    // the second stat. The base is the invested AP alone, not the sums booked so far.
    return ValueMap{{target, Decimal(combat_power::floor(ap_points(state, source) * *percent / kHundred))}};
}

void book_abilities(AuditState& state)
{
    const Json& payload = state.data.payload("character/ability");
    for (const Json& row : present_list(payload, "ability_info")) {
        const std::string& text = required_text(row, "ability_value", "ability_info");
        state.add("어빌리티 · " + text, ability_changes(state, text), true);
    }
}

// Symbols and HEXA stat cores count only for a job with a main stat.
void book_symbols(AuditState& state)
{
    const Json& symbols = state.data.payload("character/symbol-equipment");
    for (std::string_view stat : state.main_stats)
        state.add("심볼 · " + std::string(stat), ValueMap{{stat, symbol_stat_amounts(symbols, stat)}}, true);
}

ValueMap hexa_changes(const AuditState& state, const HexaOption& option, const Decimal& points)
{
    // Tested first because this option has no field of its own. Six points are worth 600 of the
    // main stat, 12600 with state.da set, or for 제논 396 or 288 of each XENON_STATS entry,
    // depending on the observation time.
    if (option.name == kMainStatOption) {
        if (state.job == "제논") {
            const Decimal per_stat = points * Decimal(state.observed_at >= XENON_PATCH ? 66 : 48);
            ValueMap changes;
            for (std::string_view stat : XENON_STATS)
                changes.set(stat, per_stat);
            return changes;
        }
        return ValueMap{{*state.main, points * Decimal(state.da ? 2100 : 100)}};
    }
    // At level 4 the critical damage option in an additional slot gives 4 x .35 = 1.40; in the
    // main slot at level 10 it gives 20 x .35 = 7.00.
    return ValueMap{{option.field, points * Decimal(option.per_point)}};
}

void book_hexa(AuditState& state)
{
    const Json& payload = state.data.payload("character/hexamatrix-stat");
    for (const auto& [key, cores] : payload.items()) {
        // The payload is walked by key, so its other entries are passed over and the cores are
        // booked in the order the walk yields them.
        if (!std::string_view(key).starts_with(kHexaCorePrefix))
            continue;
        const std::string_view core = hexa_core_name(key);
        for (const Json& row : list_of(cores, key)) {
            for (const HexaSlot& slot : kHexaSlots) {
                const std::int64_t level =
                    audit_reading::whole_number(audit_reading::required(row, slot.level_field, key), slot.level_field);
                // This check also keeps the index into kMainSlotPoints within its 11 entries. It
                // comes before the option lookup, so a bad level is reported even when the slot's
                // name is unknown.
                if (level < 0 || level > 10) {
                    state.missing.emplace_back(kHexaLevelRange);
                    continue;
                }
                const HexaOption* option = hexa_option(field(row, slot.name_field));
                if (option == nullptr)
                    continue;
                const Decimal points(slot.main ? kMainSlotPoints[std::size_t(level)] : level);
                state.add("HEXA 스탯 " + std::string(core) + " · " + std::string(slot.label),
                          hexa_changes(state, *option, points), true);
            }
        }
    }
}

} // namespace

// Expects the state's job, items, weapon and equipment to be filled in already. Besides the booked
// entries it leaves title, hyper, union_raider, champion_eligible and set_skills set. The last two
// steps need state.main, which hexa_changes dereferences without a test of its own.
void audit_character_sources(AuditState& state)
{
    check_weapon(state);
    apply_ruin_force_shield(state);
    book_ap(state);
    book_sets(state);
    book_title(state);
    book_artifacts(state);
    book_champion(state);
    book_union(state);
    book_hyper(state);
    book_abilities(state);
    if (state.main) {
        book_symbols(state);
        book_hexa(state);
    }
}

} // namespace kelvarn::core::combat_power
