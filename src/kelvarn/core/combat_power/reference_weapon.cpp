// The reference weapon attack: the weapon attack on which the displayed combat power is built.

#include "kelvarn/core/combat_power/combat_power.h"

#include <algorithm>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/reference_weapon_tables.h"

namespace kelvarn::core::combat_power {

namespace {

const Json& absent()
{
    // Static, so that field_of can hand out a reference to null that outlives the call.
    static const Json value;
    return value;
}

const Json& field_of(const Json& map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? absent() : *it;
}

// Missing, null or empty reads as the empty text.
std::string text_field(const Json& weapon, std::string_view key)
{
    const Json& value = field_of(weapon, key);
    return py::truthy(value) ? py::str(value) : std::string();
}

// Missing, null or empty reads as an empty map.
const Json& map_field(const Json& weapon, std::string_view key)
{
    static const Json empty = Json::object();
    const Json& value = field_of(weapon, key);
    // Tested before the type: an empty text or list also reads as an empty map, while a filled one
    // fails below.
    if (!py::truthy(value))
        return empty;
    if (!value.is_object())
        throw DataError("무기의 '" + std::string(key) + "' 항목이 맵이 아닙니다: " + py::repr(value));
    return value;
}

// Missing, null or empty reads as 0; anything else must read as an integer.
std::int64_t int_field(const Json& map, std::string_view key)
{
    const Json& value = field_of(map, key);
    if (!py::truthy(value))
        return 0;
    if (const std::optional<std::int64_t> number = py::to_int(value))
        return *number;
    throw DataError("무기의 '" + std::string(key) + "' 값을 정수로 읽을 수 없습니다: " + py::repr(value));
}

// The displayed total attack; no value when the figure is missing or null.
std::optional<Decimal> total_attack(const Json& total)
{
    const Json& value = field_of(total, "attack_power");
    if (value.is_null())
        return std::nullopt;
    std::optional<Decimal> number;
    // is_number_integer also holds for unsigned numbers, so they are kept out here; read as int64,
    // a figure above 2^63-1 would turn negative.
    if (value.is_number_integer() && !value.is_number_unsigned())
        number = Decimal(value.get<std::int64_t>());
    else if (value.is_number_unsigned())
        number = Decimal(value.get<std::uint64_t>());
    else if (value.is_string())
        number = Decimal::parse(value.get_ref<const std::string&>());
    else if (value.is_number_float())
        number = Decimal::parse(py::str(value));
    // NaN and infinities are refused too: the audit subtracts this figure from the item's attack.
    if (!number || !number->is_finite())
        throw DataError("무기의 총 공격력 값을 숫자로 읽을 수 없습니다: " + py::repr(value));
    return number;
}

// A name counts when a type is its last word: 도전자의 체인 would match 체인, but 제네시스 에너지체인 does not,
// since no space stands before 체인. The length test keeps the index of that space in range.
bool counted_at_total(std::string_view part, std::string_view name)
{
    for (std::string_view type : REFERENCE_TYPES) {
        if (part == type)
            return true;
        if (name.size() > type.size() && name.ends_with(type) && name[name.size() - type.size() - 1] == ' ')
            return true;
    }
    return false;
}

template <std::size_t N>
const WeaponFamily* family_row(const std::array<WeaponFamily, N>& families, std::string_view name)
{
    for (const WeaponFamily& row : families)
        if (row.name == name)
            return &row;
    return nullptr;
}

// The item must match its row in level, base, flame and recomputed starforce before it is
// converted. A 제네시스 데스페라도 of level 200 with parts 340, 163, 72, 253 at 22 stars passes: flame 163
// becomes 153, base 318 with scroll 72 gains 246 from stars, and the result is 318 + 153 + 72 +
// 246 = 789.
template <std::size_t N>
std::optional<Decimal> family_rule(const std::array<WeaponFamily, N>& families, const Json& weapon,
                                   const OptionParts& parts, std::string_view stars)
{
    const WeaponFamily* row = family_row(families, text_field(weapon, "item_name"));
    if (row == nullptr || !py::is_decimal(stars))
        return std::nullopt;
    const std::int64_t level = int_field(map_field(weapon, "item_base_option"), "base_equipment_level");
    const std::optional<std::int64_t> flame = row->reference_flame(parts[1]);
    if (level != row->level || parts[0] != row->base || !flame)
        return std::nullopt;
    // A star count beyond 64 bits is beyond every level's highest star as well.
    const std::optional<std::int64_t> n = py::parse_int(stars);
    if (!n)
        return std::nullopt;
    const std::optional<std::int64_t> own = _checked_weapon_starforce(row->base, parts[2], *n, row->level);
    // A star gain that differs from the formula means that the item does not follow it, so the
    // formula is not applied to the reference weapon either.
    if (!own || *own != parts[3])
        return std::nullopt;
    const std::optional<std::int64_t> reference =
        _checked_weapon_starforce(row->reference_base, parts[2], *n, row->level);
    if (!reference)
        return std::nullopt;
    return Decimal(row->reference_base) + Decimal(*flame) + Decimal(parts[2]) + Decimal(*reference);
}

std::string_view family_of(std::string_view name)
{
    // The returned texts must equal the family column of VERIFIED_COMBINATIONS, which is compared
    // with them as is.
    if (name.starts_with("제네시스 "))
        return "제네시스";
    if (name.starts_with("데스티니 "))
        return "데스티니";
    return {};
}

} // namespace

// Returns the gain from stars alone, not the attack. For level 160, base 205, scroll 81 and 18
// stars, 286 grows to 393 over 15 stars, then 9 + 9 + 10 make 421, so the gain is 135.
std::optional<std::int64_t> _checked_weapon_starforce(std::int64_t base, std::int64_t scroll, std::int64_t stars,
                                                      std::int64_t level)
{
    const auto row = std::find_if(STARFORCE_INCREMENTS.begin(), STARFORCE_INCREMENTS.end(),
                                  [level](const StarforceIncrements& r) { return r.level == level; });
    if (row == STARFORCE_INCREMENTS.end())
        return std::nullopt;
    // A level without increments stops at 15 stars, one with seven at 22; the bound also keeps the
    // index below in range.
    const auto highest = static_cast<std::int64_t>(15 + row->increments.size());
    if (stars < 0 || stars > highest || base <= 0 || scroll < 0)
        return std::nullopt;
    // 128 bits: base and scroll may each be any 64-bit figure of the item.
    __int128 attack = static_cast<__int128>(base) + scroll;
    // Each star works on the running attack and rounds the division down, so the steps must run
    // one by one: 286 + 5 + 1 = 292, then 292 + 5 + 1 = 298.
    for (std::int64_t i = 0; i < std::min<std::int64_t>(stars, 15); ++i)
        attack = attack + attack / 50 + 1;
    for (std::int64_t i = 0; i < stars - 15; ++i)
        attack += row->increments[static_cast<std::size_t>(i)];
    // The gain is below 0.35 x (base + scroll) plus the increments: always within 64 bits.
    return static_cast<std::int64_t>(attack - base - scroll);
}

std::optional<Decimal> _desperado_reference_attack(const Json& weapon, const OptionParts& parts, std::string_view stars)
{
    return family_rule(DESPERADO_FAMILIES, weapon, parts, stars);
}

std::optional<Decimal> _energy_reference_attack(const Json& weapon, const OptionParts& parts, std::string_view stars)
{
    return family_rule(ENERGY_FAMILIES, weapon, parts, stars);
}

// Tries the displayed total, the family rules, the special rows and the verified rows, in that
// order. The first two are skipped for magic and are final once they apply, even when they give no
// value; the two tables need a full match.
std::optional<Decimal> reference_weapon_attack(const Json& weapon, bool magic)
{
    if (!weapon.is_object())
        throw DataError("무기 정보가 맵이 아닙니다: " + py::repr(weapon));
    const std::string part = text_field(weapon, "item_equipment_part");
    const std::string name = text_field(weapon, "item_name");
    if (!magic && counted_at_total(part, name))
        return total_attack(map_field(weapon, "item_total_option"));

    const std::string_view option = magic ? "magic_power" : "attack_power";
    const Json& base_option = map_field(weapon, "item_base_option");
    // Base, flame, scroll, starforce: the tables and the indexes in family_rule rely on this
    // order.
    const OptionParts parts = {
        int_field(base_option, option),
        int_field(map_field(weapon, "item_add_option"), option),
        int_field(map_field(weapon, "item_etc_option"), option),
        int_field(map_field(weapon, "item_starforce_option"), option),
    };
    // str() of the field: a missing one reads "None" and matches no rule.
    const std::string stars = py::str(field_of(weapon, "starforce"));

    // A failed check ends the search, so without magic a 제네시스 데스페라도 never reaches the 제네시스 rows of
    // VERIFIED_COMBINATIONS.
    if (!magic && family_row(DESPERADO_FAMILIES, name) != nullptr)
        return _desperado_reference_attack(weapon, parts, stars);
    if (!magic && family_row(ENERGY_FAMILIES, name) != nullptr)
        return _energy_reference_attack(weapon, parts, stars);

    // Stars are compared as text and the four parts as exact figures. The level and scroll_upgrade
    // are read only for a row that sets them and has matched so far.
    for (const SpecialWeapon& row : SPECIAL_WEAPONS) {
        if (name != row.name || (magic && row.magic == MagicMatch::No) || (!row.part.empty() && part != row.part) ||
            stars != row.stars || parts != row.parts)
            continue;
        if (row.base_equipment_level && int_field(base_option, "base_equipment_level") != *row.base_equipment_level)
            continue;
        if (!row.scroll_upgrade.empty() && py::str(field_of(weapon, "scroll_upgrade")) != row.scroll_upgrade)
            continue;
        return Decimal(row.reference);
    }

    const std::string_view family = family_of(name);
    if (family.empty())
        return std::nullopt;
    // One differing part is enough to miss: 340, 163, 72, 253 gives 789, while a flame of 164
    // gives no value.
    for (const VerifiedCombination& row : VERIFIED_COMBINATIONS)
        if (row.family == family && row.magic == magic && row.stars == stars && row.parts == parts)
            return Decimal(row.reference);
    return std::nullopt;
}

} // namespace kelvarn::core::combat_power
