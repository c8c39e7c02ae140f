// The cash, other-stat, pet and skill sources of the audit, and the ended event effects that the
// Open API still reports (kept aside, never booked).

#include "kelvarn/core/combat_power/audit_internal.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QString>

#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using audit_reading::field;
using audit_reading::list_of;
using audit_reading::map_of;
using audit_reading::required_text;

namespace {

constexpr std::string_view kAngelicBuster = "엔젤릭버스터";
constexpr std::string_view kAngelicSource = "엔젤릭버스터 · 캐시 능력치 적용 슬롯";
constexpr std::string_view kAngelicReason =
    "2026-09-17 변경에 따라 캐시 무기·반지는 일반 기본 슬롯, 나머지는 드레스 업 "
    "기본 슬롯의 옵션만 합산합니다. 코디 프리셋은 제외합니다.";
// The row pattern below ends in exactly this text, which lets other_stat_option() rule out most
// labels without running the expression.
constexpr std::string_view kPercentRow = "(+%)";
constexpr std::string_view kEndedEffect = "의 종료된 효과가 API 응답에 남아 있습니다. 현재 전투력과 옵션의 갱신 시점이 "
                                          "다를 수 있어 프리셋 계산을 보류합니다.";
constexpr std::string_view kWinterPowerup = "윈터 파워업";
constexpr std::string_view kBlessingSource = "축복 · 중복 없이 최대 효과";
// book_skills() passes over these names because book_blessings() has already booked them; a name
// added here leaves the one path and joins the other.
constexpr std::array<std::string_view, 2> kBlessings = {"정령의 축복", "여제의 축복"};
constexpr std::array<std::string_view, 5> kFixedExceptions = {"루나 게더링", "루나 익스텐션", "루나 파워업",
                                                              "아르고 호의 가호", "초월 : 결전의 의지"};
constexpr std::string_view kLunaDream = "루나 드림";
constexpr std::string_view kArgo = "아르고 호의 가호";

// A stat row of the other-stat payload named like "올스탯 (+%)" holds a bare percentage.
constexpr std::string_view kPercentRowPattern = R"((STR|DEX|INT|LUK|HP|최대 HP|올스탯|공격력|마력)\s*\(\+%\))";
// Python's \s (str.isspace), which PCRE's Unicode \s does not quite give.
constexpr std::string_view kPythonSpace =
    R"([\t-\r\x{1c}-\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}])";

// One compiled pattern per thread: a shared QRegularExpression locks on every match.
const QRegularExpression& percent_row_pattern()
{
    return per_thread::get([] {
        // The pattern is written with a plain \s, which is swapped for the explicit class before
        // compiling. Anchoring makes the whole label match, so text before the stat name or after
        // "(+%)" rules a label out.
        QString source = py::qs(kPercentRowPattern);
        source.replace(QStringLiteral("\\s"), py::qs(kPythonSpace));
        QRegularExpression expression(QRegularExpression::anchoredPattern(source),
                                      QRegularExpression::UseUnicodePropertiesOption);
        expression.optimize(); // compile now, while only one thread can see it
        return expression;
    });
}

bool listed(std::span<const std::string_view> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

const std::string& skill_name(const Json* skill)
{
    // Dereferences the lookup without a check, so it may be used only on entries that
    // collect_skills() kept: objects with a non-empty string name.
    return skill->find("skill_name")->get_ref<const std::string&>(); // every entry of `skills` has one
}

// The option lines of a cash or pet item: "option_type" and "option_value", both texts.
void book_options(AuditState& state, const Json& item, std::string_view label, std::string_view list)
{
    // An absent or null list gives no lines. A line that lacks either text is an error, not a line
    // to skip.
    for (const Json& option : list_of(field(item, list), list)) {
        const std::string& type = required_text(option, "option_type", list);
        const std::string& value = required_text(option, "option_value", list);
        // Type "STR" with value "10" is parsed as "STR 10". Each line gets its own ledger source,
        // the label followed by the type, so equal types on two items stay apart through the
        // label.
        state.add(std::string(label) + type, state.parse(type + " " + value));
    }
}

void book_cash(AuditState& state)
{
    const Json& cash = state.data.payload("character/cashitem-equipment");
    const CashRows rows = _combat_cash_rows(cash, state.job, state.observed_at); // blockers: the dating has them
    // The adjustment is noted from the patch moment onwards, that moment included, whether or not
    // a row is booked below.
    if (state.job == kAngelicBuster && state.observed_at >= ANGELIC_CASH_PATCH)
        state.source_adjustments.push_back(
            Json{{"source", kAngelicSource}, {"reason", kAngelicReason}, {"reference", ANGELIC_CASH_SOURCE}});
    for (const Json* row : rows.rows) {
        // Rows whose options are not active at the observed moment are passed over before the name
        // is required, so a nameless inactive row does not stop the audit.
        if (!_active_option(*row, state.observed_at))
            continue;
        const std::string& name = required_text(*row, "cash_item_name", "cash_item_equipment");
        book_options(state, *row, "캐시 · " + name + " · ", "cash_item_option");
    }
}

// Builds the text for the option parser. "올스탯 (+%)" with value "5" becomes "올스탯 5%", while "공격력"
// with "30" simply becomes "공격력 30".
std::string other_stat_option(const std::string& label, const std::string& value)
{
    if (label.find(kPercentRow) == std::string::npos)
        return label + " " + value; // no match is possible without the literal
    const QRegularExpressionMatch match = percent_row_pattern().match(py::qs(label));
    if (!match.hasMatch())
        return label + " " + value;
    std::string_view number = value;
    // The value may already carry its percent sign; stripping it first makes "5" and "5%" both end
    // as "5%".
    while (number.ends_with('%'))
        number.remove_suffix(1);
    // The first capture is the stat name alone, without the spaces and "(+%)" that followed it.
    return match.captured(1).toStdString() + " " + std::string(number) + "%";
}

void book_other_stats(AuditState& state)
{
    const Json& payload = state.data.payload("character/other-stat");
    for (const Json& group : list_of(field(payload, "other_stat"), "other_stat")) {
        const std::string& type = required_text(group, "other_stat_type", "other_stat");
        for (const Json& row : list_of(field(group, "stat_info"), "stat_info")) {
            const std::string& label = required_text(row, "stat_name", "stat_info");
            // The value must be present but may be a number or a text, since both are turned into
            // text here.
            const std::string value = py::str(audit_reading::required(row, "stat_value", "stat_info"));
            state.add("구독·기타 · " + type + " · " + label, state.parse(other_stat_option(label, value)));
        }
    }
}

// With the world-share flag only the shared pets count.
void book_pets(AuditState& state)
{
    const Json& payload = state.data.payload("character/pet-equipment");
    // Comparing as text accepts the flag as the number 1 or as "1"; an absent flag means the
    // character's own pets.
    const bool world_share = py::str(field(payload, "pet_activate_flag")) == "1";
    for (int i = 1; i <= 3; ++i) {
        const std::string key =
            std::string(world_share ? "world_share_" : "") + "pet_" + std::to_string(i) + "_equipment";
        // An empty pet slot reads as an empty map and books nothing, while a truthy value that is
        // not a map throws.
        const Json& pet = map_of(field(payload, key), key);
        book_options(state, pet, "펫 장비 · " + std::to_string(i) + " · ", "item_option");
    }
}

void collect_skills(AuditState& state)
{
    // Cleared first so that a repeated run does not list skills twice. The list holds pointers
    // into the payload, which must stay in place and unchanged while the later steps use them.
    state.skills.clear();
    const Json& payload = state.data.payload("character/skill:0");
    for (const Json& entry : reading::as_list(field(payload, "character_skill"))) {
        if (!entry.is_object())
            continue;
        const Json& name = field(entry, "skill_name");
        // Nameless entries are dropped here, which is what allows skill_name() to read without
        // checks.
        if (name.is_string() && !name.get_ref<const std::string&>().empty())
            state.skills.push_back(&entry);
    }
}

// The ended event's last moment; the texts of the table are fixed, so each is read once.
std::optional<Moment> ended_moment(std::string_view name)
{
    static const std::vector<std::pair<std::string_view, Moment>> moments = [] {
        std::vector<std::pair<std::string_view, Moment>> read;
        // A row whose text cannot be read as a date is left out, so its skill has no end and never
        // counts as ended through this table.
        for (const Row<std::string_view>& row : ENDED_COMBAT_EVENT_SKILLS)
            if (const std::optional<py::IsoDateTime> end = py::fromisoformat(row.value))
                read.emplace_back(row.key, end->to_utc(0));
        return read;
    }();
    for (const auto& [key, moment] : moments)
        if (key == name)
            return moment;
    return std::nullopt;
}

bool skill_ended(std::string_view name, Moment observed_at)
{
    // The two tables treat the end differently. A window excludes its end, so a skill observed
    // exactly then has ended; with the other table a skill observed exactly at its last moment has
    // not. A skill with a window is never looked up in the second table.
    if (const Window* window = HISTORICAL_COMBAT_EVENT_WINDOWS.find(name))
        return observed_at >= window->end; // the window decides alone
    const std::optional<Moment> end = ended_moment(name);
    return end && observed_at > *end;
}

void collect_ended_effects(AuditState& state)
{
    state.expired_skill_effects.clear();
    for (const Json* skill : state.skills) {
        const std::string& name = skill_name(skill);
        const Json& effect = field(*skill, "skill_effect");
        // An ended skill with an empty effect has nothing left over in the response, so it raises
        // no warning and is not kept.
        if (!skill_ended(name, state.observed_at) || !py::truthy(effect))
            continue;
        const std::string warning = name + std::string(kEndedEffect);
        state.source_consistency_warnings.push_back(warning);
        state.assumptions.push_back(warning);
        // The effects are stored apart from `values`; historical_reconstruction() later adds them
        // to a copy. The winter skill needs the same special reader that book_skills() uses for
        // it.
        state.expired_skill_effects.emplace_back(name, name == kWinterPowerup ? _winter_powerup(effect)
                                                                              : state.parse(effect));
    }
}

// The two blessings do not stack; attack and magic each take their largest value.
void book_blessings(AuditState& state)
{
    std::vector<ValueMap> blessings;
    for (const Json* skill : state.skills)
        if (listed(kBlessings, skill_name(skill)))
            blessings.push_back(state.parse(field(*skill, "skill_effect")));
    // Attack and magic are chosen separately: blessings of 30 attack with 20 magic and 20 attack
    // with 30 magic book 30 and 30. If both results are zero, add() writes no row.
    state.add(kBlessingSource, ValueMap{{"atk", blessing_field_values(blessings, "atk")},
                                        {"magic", blessing_field_values(blessings, "magic")}});
}

// Events, set-granted skills and the fixed exceptions; the winter power-up once.
void book_skills(AuditState& state)
{
    bool winter_applied = false;
    for (const Json* skill : state.skills) {
        const std::string& name = skill_name(skill);
        const Window* window = HISTORICAL_COMBAT_EVENT_WINDOWS.find(name);
        const bool historical_active = window != nullptr && window->contains(state.observed_at);
        if (name == kWinterPowerup) {
            // Outside its window the winter skill counts for nothing, and after one booking
            // further entries of the same name are ignored.
            if (!historical_active || winter_applied)
                continue;
            const ValueMap changes = _winter_powerup(field(*skill, "skill_effect"));
            if (changes.empty())
                continue; // a later skill of the name may still count
            state.add("이벤트 · 윈터 파워업", changes);
            // Set only after a real booking, so an entry with an empty effect does not use up the
            // single turn.
            winter_applied = true;
            continue;
        }
        if (listed(kBlessings, name))
            continue; // booked once, above
        // Being an event decides the label as well as the counting: kArgo is also among the fixed
        // exceptions but is booked as an event.
        const bool event = name == kArgo || ACTIVE_COMBAT_EVENT_SKILLS.contains(name) || historical_active;
        // Set skills and fixed exceptions must match the full name, while kLunaDream matches as a
        // prefix and so takes in names that continue after it. A skill that meets none of these
        // tests is not booked.
        const bool counted =
            event || listed(kFixedExceptions, name) || name.starts_with(kLunaDream) ||
            std::find(state.set_skills.begin(), state.set_skills.end(), name) != state.set_skills.end();
        if (counted)
            state.add((event ? "이벤트 · " : "스킬 예외 · ") + name, state.parse(field(*skill, "skill_effect")));
    }
}

} // namespace

void audit_other_sources(AuditState& state)
{
    // The call order is also the order of the ledger rows. collect_skills() has to run before the
    // three calls after it, since they all walk state.skills.
    book_cash(state);
    book_other_stats(state);
    book_pets(state);
    collect_skills(state);
    collect_ended_effects(state);
    book_blessings(state);
    book_skills(state);
}

} // namespace kelvarn::core::combat_power
