// The equipment stage of the audit: the worn items, then the weapon's ammunition, soul, reference
// attack and final damage multiplier.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <array>
#include <charconv>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/option_dating.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using audit_reading::field;
using audit_reading::figure;
using audit_reading::map_of;
using audit_reading::text_or;
using reading::is_text;

namespace {

// Several of these texts are fragments: those ending in a colon take the item name after them,
// kNoDescribedCrit takes it in front, and kExpiredHead and kExpiredTail enclose a count. Their
// leading and trailing spaces are part of the finished message.
constexpr std::string_view kUndatableExpiry = "장비 유효기간을 해석할 수 없습니다: ";
constexpr std::string_view kNoTotal = "장비 합산 능력치 없음: ";
constexpr std::string_view kUnnamedItem = "장비";
constexpr std::string_view kAstraName = "아스트라 아워글라스";
constexpr std::string_view kNoAstraBaseBoss = "아스트라 아워글라스의 기본 보스 데미지 정보 없음";
constexpr std::string_view kAstraBossSource = "제로 · 아스트라 기본 보공 제외";
constexpr std::string_view kAstraBossReason =
    "2026-06-18 업데이트에 따라 아스트라 아워글라스의 기본 보공은 전투력에서 제외하며 잠재 보공은 유지합니다.";
constexpr std::string_view kFixedCritOption = "아이템 설명 API에 누락된 듀얼블레이드 고유 크리티컬 데미지 10%";
constexpr std::string_view kFixedCritReason =
    "동일 아이템 검증 표본에서 크리티컬 데미지 10%를 반영해 API 전투력과 정수 단위로 일치합니다.";
constexpr std::string_view kNoDescribedCrit = " 고유 크리티컬 데미지 정보 없음";
constexpr std::string_view kExpiredHead = "유효기간이 지난 장비가 API에 포함되어 현재 착용 상태를 확정할 수 없습니다 (";
constexpr std::string_view kExpiredTail = "개). 게임 내 장비와 조회 갱신 상태를 확인하세요.";
constexpr std::string_view kInactiveSoul = "비활성 소울의 전투력 적용 규칙은 아직 검증되지 않았습니다.";
constexpr std::string_view kNoReference = "이 무기 강화 상태의 전투력 공격력 보정은 아직 검증되지 않았습니다.";

// 2026-06-18T00:00:00+09:00: from then on the Astra Hourglass's base boss damage does not count.
constexpr Moment kAstraBaseBossRule{std::chrono::sys_days{std::chrono::year{2026} / 6 / 18} - std::chrono::hours{9}};

// One parsed per-level option. The stat refers to an entry of STATS, not to the parsed line, and
// both counts stay as digits because a line may carry more of them than an integer holds;
// per_level_amount converts them.
struct PerLevel
{
    std::string_view stat;
    std::string levels; // ASCII digits
    std::string points;
};

// The digits of a run of Unicode decimal digits starting at `pos`, advancing it; empty when none.
std::string digit_run(const std::u32string& text, std::size_t& pos)
{
    std::string digits;
    while (pos < text.size() && py::is_decimal(text[pos]))
        digits += char('0' + py::decimal_value(text[pos++]));
    return digits;
}

// The position moves only on a match, so a caller can try another word at the same place after a
// failure, as the loop over STATS does.
bool take(const std::u32string& text, std::size_t& pos, std::u32string_view word)
{
    if (text.compare(pos, word.size(), word) != 0)
        return false;
    pos += word.size();
    return true;
}

// The whole text is "캐릭터 기준 N레벨 당 STAT +M" (N and M any decimal digits).
std::optional<PerLevel> per_level_line(std::string_view line)
{
    if (!line.starts_with("캐릭터 기준 "))
        return std::nullopt; // the common case, decided without decoding
    // Decoded text makes each index one character, so Korean words and non-ASCII decimal digits
    // can be compared and stepped over singly.
    const std::u32string text = py::to_u32(line);
    std::size_t pos = 0;
    PerLevel result;
    // The parts are tested left to right, each starting where the one before stopped, so their
    // order must follow the text. For "캐릭터 기준 9레벨 당 STR +2" the levels become "9", then the stat
    // is matched and the points become "2".
    if (!take(text, pos, U"캐릭터 기준 ") || (result.levels = digit_run(text, pos)).empty() ||
        !take(text, pos, U"레벨 당 "))
        return std::nullopt;
    for (std::string_view stat : STATS) {
        // Widening char by char is right only while the names in STATS are plain ASCII.
        std::u32string word(stat.begin(), stat.end());
        if (take(text, pos, word + U" +")) {
            result.stat = stat;
            break;
        }
    }
    // Anything left after the points means this is not a per-level line, and the caller then gives
    // the whole text to the general option reader.
    if (result.stat.empty() || (result.points = digit_run(text, pos)).empty() || pos != text.size())
        return std::nullopt;
    return result;
}

// (level // N) x M; no value for a level count of 0, which no game text carries, or an unreadable M.
std::optional<Decimal> per_level_amount(std::int64_t level, const PerLevel& line)
{
    // Leading zeros are skipped. A count made only of zeros has no other digit and ends here,
    // which also keeps the division below from dividing by zero.
    const std::size_t first = line.levels.find_first_not_of('0');
    if (first == std::string::npos)
        return std::nullopt;
    std::int64_t levels = 0;
    std::int64_t steps;
    const auto [end, error] =
        std::from_chars(line.levels.data() + first, line.levels.data() + line.levels.size(), levels);
    (void)end;
    // The text holds digits only and starts with a nonzero one, so the one possible failure is a
    // number too large for 64 bits.
    if (error != std::errc()) {
        // Floor division by a count larger than the level gives 0 for a level of zero or more and
        // -1 for a negative one.
        steps = level < 0 ? -1 : 0; // a count beyond 64 bits exceeds every level
    } else {
        // C++ division cuts toward zero, so a negative level with a remainder needs one step less.
        // Level 285 with N = 9 gives 31 steps, and M = 2 then yields 62; level -10 gives -1 with a
        // remainder, corrected to -2.
        steps = level / levels;
        if (level % levels != 0 && level < 0)
            --steps; // floor division
    }
    // The decimal reader refuses more than Decimal::kMaxDigits digits: such an amount is no value.
    const std::optional<Decimal> points = Decimal::parse(line.points);
    if (!points)
        return std::nullopt;
    return Decimal(steps) * *points;
}

// A row without one of these keys reads as null, which becomes empty text in book_potentials
// rather than an error.
constexpr std::array<std::string_view, 6> kPotentialKeys = {
    "potential_option_1",
    "potential_option_2",
    "potential_option_3",
    "additional_potential_option_1",
    "additional_potential_option_2",
    "additional_potential_option_3",
};
// The lower-case keys, kPercentStats and STATS are read with one shared index. Reordering one of
// them alone would book figures to the wrong stat.
constexpr std::array<std::string_view, 4> kLowerStats = {"str", "dex", "int", "luk"};
constexpr std::array<std::string_view, 4> kPercentStats = {"STRPer", "DEXPer", "INTPer", "LUKPer"};

void add_effect(const AuditState& state, const ValueMap& effect, ValueMap& change)
{
    std::size_t position = 0; // both maps come from zero(state.da): a field sits at the same place
    for (const auto& [key, number] : effect) {
        Decimal& value = change.at(key, position++);
        // The Demon Avenger's flat HP is cut to a whole number for each line, not once for the
        // sum. Two lines of 101 give 80 + 80 = 160, while scaling 202 at once would give 161.
        if (state.da && key == "HP")
            value += audit_reading::demon_avenger_hp(number);
        else
            audit_reading::accumulate(value, number);
    }
}

void book_potentials(AuditState& state, const Json& row, ValueMap& change)
{
    for (std::string_view key : kPotentialKeys) {
        // text_or(value, ""), without copying a text value.
        const Json& value = field(row, key);
        // Declared outside the branch because the view taken below may point into it and must not
        // outlive it. A null or other empty value leaves it empty.
        std::string converted;
        if (!value.is_string() && py::truthy(value))
            converted = py::str(value);
        const std::string_view text =
            value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view(converted);
        // The per-level form is tried first because its amount depends on the character's level
        // and not on the text alone.
        if (const std::optional<PerLevel> line = per_level_line(text)) {
            ValueMap effect;
            // Without a readable amount the effect map stays empty and the line adds nothing.
            if (const std::optional<Decimal> amount = per_level_amount(state.level, *line))
                effect.set(line->stat, *amount);
            add_effect(state, effect, change);
        } else {
            add_effect(state, state.parse(text), change);
        }
    }
}

void book_item_crit(AuditState& state, const Json& row)
{
    const std::string name = text_or(field(row, "item_name"), "");
    const int* crit = FIXED_ITEM_CRIT.find(name);
    if (crit == nullptr && !DESCRIPTION_CRIT_ITEMS.contains(name))
        return; // most items
    const std::string source = "장비 고유 옵션 · " + name;
    // The fixed table wins when a name stands in both tables. This branch also records an
    // adjustment, since the amount comes from the table and not from the payload.
    if (crit != nullptr) {
        state.add(source, ValueMap{{"crit", Decimal(*crit)}});
        state.source_adjustments.push_back(
            audit_reading::adjustment(source, kFixedCritOption, kFixedCritReason, FIXED_ITEM_CRIT_SOURCE));
    } else if (DESCRIPTION_CRIT_ITEMS.contains(name)) {
        // A description that yields no critical damage is reported as missing information instead
        // of being booked as a zero source.
        const Decimal crit = state.parse(field(row, "item_description")).at("crit");
        if (!crit.is_zero())
            state.add(source, ValueMap{{"crit", crit}});
        else
            state.missing.push_back(name + std::string(kNoDescribedCrit));
    }
}

// Counts one worn item: its total and potential figures share one ledger row, followed by rows for
// its own critical damage and its exceptional enhancement. A malformed figure raises DataError and
// ends the audit.
void walk_item(AuditState& state, const Json& row)
{
    const std::string name = text_or(field(row, "item_name"), kUnnamedItem);

    // 1. Expiry: the item is counted whatever its state.
    const Json& expiry = field(row, "date_expire");
    // A null or empty expiry is skipped entirely and leaves no note.
    if (py::truthy(expiry)) {
        const ExpiryState expiry_state = _expiry_state(expiry, state.observed_at);
        // Expired items are only collected here. audit_equipment turns the collected list into a
        // single missing entry once every item has been walked.
        if (expiry_state == ExpiryState::Expired)
            state.expired_equipment.push_back(Json{{"name", field(row, "item_name")},
                                                   {"slot", field(row, "item_equipment_slot")},
                                                   {"date_expire", expiry}});
        else if (expiry_state == ExpiryState::Unknown)
            state.missing.push_back(std::string(kUndatableExpiry) + name);
    }

    // 2 to 4. Zero's secondary weapon counts none of its total figures.
    ValueMap change = zero(state.da);
    const Json& total = map_of(field(row, "item_total_option"), "item_total_option");
    const Json& part = field(row, "item_equipment_part");
    // All three conditions must hold: the job, the slot and one of the two part names. Any other
    // part in that slot counts in full.
    const bool zero_secondary = state.job == "제로" && is_text(field(row, "item_equipment_slot"), "보조무기") &&
                                (is_text(part, "대검") || is_text(part, "태도"));
    if (total.empty())
        state.missing.push_back(std::string(kNoTotal) + name);
    // For Zero's secondary weapon the payload figure is not read at all, so a malformed total
    // figure there raises no error.
    const auto total_figure = [&](std::string_view key) {
        return zero_secondary ? Decimal(0) : figure(field(total, key), key);
    };

    // 5. Total figures.
    std::optional<Decimal> all_stat; // read after "str", as a faulty figure is reported in that order
    for (std::size_t i = 0; i < STATS.size(); ++i) {
        audit_reading::accumulate(change.at(STATS[i]), total_figure(kLowerStats[i]));
        if (!all_stat)
            all_stat = total_figure("all_stat");
        // The all-stat figure goes to the percentage fields, not the flat ones: a value of 5 adds
        // 5 to each of the four.
        audit_reading::accumulate(change.at(kPercentStats[i]), *all_stat);
    }
    audit_reading::accumulate(change.at("atk"), total_figure("attack_power"));
    audit_reading::accumulate(change.at("magic"), total_figure("magic_power"));
    audit_reading::accumulate(change.at("boss"), total_figure("boss_damage"));
    audit_reading::accumulate(change.at("damage"), total_figure("damage"));

    // 6. The Astra Hourglass's base boss damage stopped counting at the rule's moment.
    if (state.zero_astra && is_text(field(row, "item_name"), kAstraName) && state.observed_at >= kAstraBaseBossRule) {
        const Json& base_boss = field(map_of(field(row, "item_base_option"), "item_base_option"), "boss_damage");
        // An absent base figure cannot be taken off, so it is reported as missing instead of being
        // read as 0.
        if (base_boss.is_null()) {
            state.missing.emplace_back(kNoAstraBaseBoss);
        } else {
            // The total figure was added in step 5, so taking off the base leaves the rest: a
            // total of 40 with a base of 30 leaves 10. Boss damage from potential lines is added
            // later and is untouched.
            change.at("boss") -= audit_reading::amount(base_boss, "boss_damage");
            state.source_adjustments.push_back(
                audit_reading::adjustment(kAstraBossSource, py::str(base_boss), kAstraBossReason,
                                          reference_source(Reference::ZeroAstraBaseBoss)));
        }
    }

    // 7. Demon Avenger HP: flat HP scaled, the percentage not.
    if (state.da) {
        change.at("HP") += audit_reading::demon_avenger_hp(total_figure("max_hp"));
        change.at("HPPer") += total_figure("max_hp_rate");
    }

    // 8 to 10. Potential lines, then the row itself.
    const Json& exceptional = map_of(field(row, "item_exceptional_option"), "item_exceptional_option");
    book_potentials(state, row, change);
    // The slot names the ledger row; the item name stands in when the slot is empty. The same
    // label serves the exceptional row, so the two can be matched.
    const std::string label = py::truthy(field(row, "item_equipment_slot")) ? py::str(field(row, "item_equipment_slot"))
                                                                            : py::str(field(row, "item_name"));
    state.add("장비 · " + label, change);

    // 11. Critical damage of the item itself.
    book_item_crit(state, row);

    // 12. Exceptional enhancement.
    ValueMap enhancement;
    enhancement.reserve(7);
    for (std::size_t i = 0; i < STATS.size(); ++i)
        enhancement.set(STATS[i], figure(field(exceptional, kLowerStats[i]), kLowerStats[i]));
    enhancement.set("atk", figure(field(exceptional, "attack_power"), "attack_power"));
    enhancement.set("magic", figure(field(exceptional, "magic_power"), "magic_power"));
    if (state.da)
        enhancement.set("HP", audit_reading::demon_avenger_hp(figure(field(exceptional, "max_hp"), "max_hp")));
    // The exceptional figures of Zero's secondary weapon are still read above, so a malformed one
    // raises an error, but they are not booked.
    if (!zero_secondary)
        state.add("익셉셔널 · " + label, enhancement);
}

void book_ammunition(AuditState& state)
{
    const bool selected = state.ammunition_attack.has_value();
    // Jobs in AMMUNITION always get a row, with the listed attack as default. Jobs found only in
    // AMMUNITION_OPTIONS get one only when the caller made a choice.
    if (!AMMUNITION.contains(state.job) && !(AMMUNITION_OPTIONS.contains(state.job) && selected))
        return;
    // The lookup result is used without a null check, so each job in AMMUNITION or
    // AMMUNITION_OPTIONS needs an entry in AMMUNITION_NAMES.
    std::string name(*AMMUNITION_NAMES.find(state.job));
    // Without a choice the job is certain to be in AMMUNITION, because the test above has returned
    // for any other.
    const int attack = selected ? *state.ammunition_attack : AMMUNITION.find(state.job)->attack;
    // A chosen attack of 0 means nothing is loaded. The source and the assumption are still
    // recorded, under this name.
    if (selected && attack == 0)
        name = "투사체 미장착";
    state.add("소모품 · " + name + " (가정)", ValueMap{{"atk", Decimal(attack)}});
    state.assumptions.push_back((selected ? "직접 선택한 " : "소모품은 API에서 조회되지 않아 ") + name + " 공격력 " +
                                std::to_string(attack) + " 기준으로 계산합니다." +
                                (selected ? " 실제 장착 상태는 API로 확인하지 못했습니다." : ""));
}

// A soul option parsed, its flat HP scaled for the Demon Avenger.
ValueMap soul_option(const AuditState& state, const Json& text)
{
    // A copy is needed: parse returns a reference to its memo, and scaling HP there would change
    // every later read of the same text.
    ValueMap values = state.parse(text);
    if (state.da)
        values.at("HP") = audit_reading::demon_avenger_hp(values.at("HP"));
    return values;
}

void book_soul(AuditState& state, const Json& weapon)
{
    // Comparing the text form makes the number 0 and the text "0" equal. An inactive soul is only
    // noted here; its options are still booked below.
    if (py::str(field(weapon, "soul_active")) == "0" && py::truthy(field(weapon, "soul_name")))
        state.missing.emplace_back(kInactiveSoul);
    state.add("소울 · 기본 옵션", soul_option(state, field(weapon, "soul_option")));
    state.add("소울 · 고정 공격력/마력", ValueMap{{"atk", figure(field(weapon, "soul_pad"), "soul_pad")},
                                                  {"magic", figure(field(weapon, "soul_mad"), "soul_mad")}});
    for (int i = 1; i <= 3; ++i) {
        const std::string key = "soul_potential_option_" + std::to_string(i);
        state.add("소울 · 잠재능력 " + std::to_string(i), soul_option(state, field(weapon, key)));
    }
}

void book_reference(AuditState& state, const Json& weapon)
{
    const std::optional<Decimal> reference = reference_weapon_attack(weapon, state.magic);
    // No reference means the enhancement state is not covered. The gap goes to missing, and no
    // correction is booked.
    if (!reference) {
        state.missing.emplace_back(kNoReference);
        return;
    }
    const std::string_view key = state.magic ? "magic" : "atk";
    const std::string_view option = state.magic ? "magic_power" : "attack_power";
    const Json& total = map_of(field(weapon, "item_total_option"), "item_total_option");
    // Only the difference is booked, because the item walk adds the weapon's own total figure. A
    // total of 300 with a reference of 250 books -50.
    state.add("무기 · 기준 무기 공격력 보정", ValueMap{{key, *reference - figure(field(total, option), option)}});
}

} // namespace

// Needs the state that audit_inputs filled: the item list, job, level and observation time. It
// leaves the weapon and multiplier for the formula stage.
void audit_equipment(AuditState& state)
{
    for (const Json* row : state.items)
        walk_item(state, *row);
    if (!state.expired_equipment.empty())
        state.missing.push_back(std::string(kExpiredHead) + std::to_string(state.expired_equipment.size()) +
                                std::string(kExpiredTail));

    // The weapon is looked up in the payload's own equipment list, not in state.items.
    state.weapon = equipped_weapon(*state.equipment);
    // Set before the early return, so a character without a weapon still has a neutral multiplier.
    state.multiplier = Decimal(1);
    if (state.weapon == nullptr)
        return;
    book_ammunition(state);
    book_soul(state, *state.weapon);
    book_reference(state, *state.weapon);
    const std::string name = text_or(field(*state.weapon, "item_name"), "");
    // The trailing space is part of each prefix, so the word must be followed by more of the name.
    // The multiplier is built from text because a binary 1.1 would not be exact.
    if (name.starts_with("제네시스 ") || name.starts_with("데스티니 "))
        state.multiplier = Decimal("1.1");
}

} // namespace kelvarn::core::combat_power
