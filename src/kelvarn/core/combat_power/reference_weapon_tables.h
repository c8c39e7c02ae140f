#pragma once
// The fixed tables of the reference weapon attack.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kelvarn/core/combat_power/combat_power.h"

namespace kelvarn::core::combat_power {

// Weapon types counted at their displayed total attack.
extern const std::array<std::string_view, 8> REFERENCE_TYPES;

// Attack added by stars 16, 17, ... at one equipment level; their count sets the highest star (15 + count).
struct StarforceIncrements
{
    std::int64_t level;
    std::span<const std::int64_t> increments;
};
extern const std::array<StarforceIncrements, 4> STARFORCE_INCREMENTS;

struct FlameConversion
{
    std::int64_t item;      // the item's flame attack
    std::int64_t reference; // the reference weapon's flame attack
};

// A weapon family converted by rule into a reference weapon of another base attack.
struct WeaponFamily
{
    std::string_view name;
    std::int64_t level;
    std::int64_t base;
    std::int64_t reference_base; // `target` of the Desperado rows
    std::span<const FlameConversion> flames;

    std::optional<std::int64_t> reference_flame(std::int64_t flame) const
    {
        for (const FlameConversion& row : flames)
            if (row.item == flame)
                return row.reference;
        return std::nullopt;
    }
};
extern const std::array<WeaponFamily, 6> DESPERADO_FAMILIES;
extern const std::array<WeaponFamily, 3> ENERGY_FAMILIES;

enum class MagicMatch
{
    No,  // only when `magic` is false
    Any, // whatever `magic` is
};

struct SpecialWeapon
{
    std::string_view name;
    MagicMatch magic;
    std::string_view part; // empty: any weapon type
    std::string_view stars;
    OptionParts parts;
    std::optional<std::int64_t> base_equipment_level; // further conditions of the row, when given
    std::string_view scroll_upgrade;
    std::int64_t reference;
};
extern const std::array<SpecialWeapon, 3> SPECIAL_WEAPONS; // tried in this order

struct VerifiedCombination
{
    std::string_view family; // "제네시스" or "데스티니"
    bool magic;
    std::string_view stars;
    OptionParts parts;
    std::int64_t reference;
};
extern const std::array<VerifiedCombination, 27> VERIFIED_COMBINATIONS;

} // namespace kelvarn::core::combat_power
