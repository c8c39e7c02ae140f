// The tooltip vocabulary: stat labels, percentage stats, option sources and grade colours.

#include "kelvarn/core/equipment_tooltip/equipment_tooltip.h"

#include <algorithm>

namespace kelvarn::core::equipment_tooltip {

// Holds the constant tables behind the tooltip text and two lookups over them by exact text. Array
// order is meaningful: it sets the order of the rows and of the sources. The tables are constinit,
// so they are ready before any dynamic initialisation reads them.
constinit const std::array<StatLabel, 18> STAT_LABELS = {{
    {"str", "STR"},
    {"dex", "DEX"},
    {"int", "INT"},
    {"luk", "LUK"},
    {"all_stat", "올스탯"},
    {"max_hp", "최대 HP"},
    {"max_mp", "최대 MP"},
    {"attack_power", "공격력"},
    {"magic_power", "마력"},
    {"boss_damage", "보스 몬스터 공격 시 데미지"},
    {"ignore_monster_armor", "몬스터 방어율 무시"},
    {"damage", "데미지"},
    {"armor", "방어력"},
    {"speed", "이동속도"},
    {"jump", "점프력"},
    {"max_hp_rate", "최대 HP"},
    {"max_mp_rate", "최대 MP"},
    {"equipment_level_decrease", "착용 레벨 감소"},
}};

// max_hp_rate and max_hp share a label, so membership here is what tells their rows apart.
constinit const std::array<std::string_view, 6> PERCENT_KEYS = {
    "all_stat", "boss_damage", "ignore_monster_armor", "damage", "max_hp_rate", "max_mp_rate",
};

constinit const std::array<Component, 5> COMPONENTS = {{
    {"item_base_option", "기본", "#EEF0F4"},
    {"item_starforce_option", "스타포스", "#FFD65C"},
    {"item_etc_option", "주문서", "#B7A6FF"},
    {"item_add_option", "추옵", "#A8ED62"},
    {"item_exceptional_option", "익셉셔널", "#FF92B4"},
}};

constinit const std::array<GradeColor, 4> GRADE_COLORS = {{
    {"레전드리", "#B9F33B"},
    {"유니크", "#FFD65C"},
    {"에픽", "#BB99FF"},
    {"레어", "#77BAFF"},
}};

bool is_percent_key(std::string_view key)
{
    return std::ranges::find(PERCENT_KEYS, key) != PERCENT_KEYS.end();
}

// The returned view points at a literal in the table and stays valid for the whole run.
std::optional<std::string_view> grade_color(std::string_view grade)
{
    const auto it = std::ranges::find(GRADE_COLORS, grade, &GradeColor::grade);
    if (it == GRADE_COLORS.end())
        return std::nullopt;
    return it->color;
}

} // namespace kelvarn::core::equipment_tooltip
