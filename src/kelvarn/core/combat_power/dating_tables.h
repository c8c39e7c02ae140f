#pragma once
// Texts and tables of the option dating (internal to the module).

#include <array>
#include <string_view>

#include "kelvarn/core/combat_power/combat_power.h"

namespace kelvarn::core::combat_power {

extern const std::string_view ANGELIC_BUSTER; // the job with the dress-up slot rule
extern const Names WORLD_SHARE_SLOTS;         // the six slots the master label replaces
extern const Names GENDERS;                   // "남", "여"

extern const std::string_view ANGELIC_LISTS_BLOCKER;
extern const std::string_view ANGELIC_SLOT_BLOCKER;
extern const std::string_view WORLD_SHARE_INCOMPLETE_BLOCKER;
extern const std::string_view WORLD_SHARE_GENDER_BLOCKER;

extern const std::string_view TITLE_KIND; // "칭호"
extern const std::string_view CASH_KIND;  // "캐시"
extern const std::string_view UNDATABLE_OPTION_MIDDLE;
extern const std::string_view UNNAMED_SOURCE;
extern const std::string_view ARTIFACT_ALL_LAPSED_WARNING;
extern const std::string_view ARTIFACT_EXCLUDED_EFFECT; // effects with this in the name never count

struct XenonSymbolKind
{
    std::string_view list_key;
    std::string_view name_prefix;
    int base;
    int increment;
    int force_base;
};
extern const std::array<XenonSymbolKind, 2> XENON_SYMBOL_KINDS; // in reading order
extern const std::string_view XENON_WARNING_HEAD;
extern const std::string_view XENON_WARNING_TAIL;

} // namespace kelvarn::core::combat_power
