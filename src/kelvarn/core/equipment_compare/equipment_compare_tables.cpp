// The compared item fields and option maps, with their Korean labels.

#include "kelvarn/core/equipment_compare/equipment_compare.h"

namespace kelvarn::core::equipment_compare {

// Single fields, then lines 1 to 3 of the potential, additional and soul potential families, then
// the soul fields.
constinit const std::array<FieldLabel, 24> FIELDS = {{
    {"item_name", "장비"},
    {"starforce", "스타포스"},
    {"potential_option_grade", "잠재능력 등급"},
    {"additional_potential_option_grade", "에디셔널 잠재능력 등급"},
    {"cuttable_count", "가위 횟수"},
    {"scroll_upgrade", "주문서 강화"},
    {"scroll_resilience", "복구 횟수"},
    {"golden_hammer_flag", "황금망치"},
    {"potential_option_1", "잠재능력 1"},
    {"potential_option_2", "잠재능력 2"},
    {"potential_option_3", "잠재능력 3"},
    {"additional_potential_option_1", "에디셔널 잠재능력 1"},
    {"additional_potential_option_2", "에디셔널 잠재능력 2"},
    {"additional_potential_option_3", "에디셔널 잠재능력 3"},
    {"soul_potential_option_1", "소울 잠재능력 1"},
    {"soul_potential_option_2", "소울 잠재능력 2"},
    {"soul_potential_option_3", "소울 잠재능력 3"},
    {"soul_name", "소울"},
    {"soul_option", "소울 옵션"},
    {"soul_pad", "소울 공격력"},
    {"soul_mad", "소울 마력"},
    {"soul_active", "소울 활성"},
    {"soul_potential_grade", "소울 잠재능력 등급"},
    {"soul_potential_amplified_grade", "소울 증폭"},
}};

constinit const std::array<FieldLabel, 6> OPTION_FIELDS = {{
    {"item_total_option", "합산 능력치"},
    {"item_base_option", "기본 능력치"},
    {"item_add_option", "추가옵션"},
    {"item_etc_option", "주문서"},
    {"item_starforce_option", "스타포스 증가치"},
    {"item_exceptional_option", "익셉셔널"},
}};

} // namespace kelvarn::core::equipment_compare
