/*
 * Constant tables for naming core types: the four canonical types, and for each of them a short, a
 * joined and a spaced spelling that lead to it.
 */
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"

namespace kelvarn::core::hexa_catalog {

const std::array<std::string_view, 4> HEXA_TYPE_ORDER = {"스킬 코어", "마스터리 코어", "강화 코어", "공용 코어"};

const std::array<std::pair<std::string_view, std::string_view>, 12> _TYPE_ALIASES = {{
    {"스킬", "스킬 코어"},
    {"스킬코어", "스킬 코어"},
    {"스킬 코어", "스킬 코어"},
    {"마스터리", "마스터리 코어"},
    {"마스터리코어", "마스터리 코어"},
    {"마스터리 코어", "마스터리 코어"},
    {"강화", "강화 코어"},
    {"강화코어", "강화 코어"},
    {"강화 코어", "강화 코어"},
    {"공용", "공용 코어"},
    {"공용코어", "공용 코어"},
    {"공용 코어", "공용 코어"},
}};

} // namespace kelvarn::core::hexa_catalog
