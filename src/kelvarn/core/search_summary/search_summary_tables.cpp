// The summary's titles, in the order the conditions and details are written.

#include "kelvarn/core/search_summary/search_summary_tables.h"

namespace kelvarn::core::search_summary {

// Keys are read as they stand. starforce and equipment_starforce share a title, so a configuration
// holding both shows it twice. total_starforce here is the single value; its limits belong to
// RANGE_FIELDS.
const std::vector<TitledKey> SINGLE_VALUE_FIELDS = {
    {"item_name", "장비"},
    {"starforce", "장비 스타포스"},
    {"equipment_starforce", "장비 스타포스"},
    {"guild", "길드"},
    {"create_year", "생성년도"},
    {"total_starforce", "총 스타포스"},
    {"cuttable_count", "가위"},
    {"exceptional_upgrade", "익셉셔널"},
    {"soul_name", "소울"},
    {"soul_option", "소울 적용 옵션"},
    {"soul_amplification", "소울 증폭"},
    {"soul_attack_power", "소울 공격력"},
    {"soul_magic_power", "소울 마력"},
    {"liberation", "해방"},
    {"soul_activation", "소울 활성 상태"},
    {"potential_grade", "잠재능력"},
    {"additional_grade", "에디셔널 잠재능력"},
    {"soul_potential_grade", "소울 잠재능력 등급"},
    {"flame_presence", "추옵"},
};

// Keys are prefixes without "_min" or "_max", which search_summary appends. It also compares
// against "combat" by name, so renaming that entry alone would lose the combat notices and the
// basis text.
const std::vector<TitledKey> RANGE_FIELDS = {
    {"combat", "전투력"},           {"arcane_force", "아케인"},
    {"authentic_force", "어센틱"},  {"total_starforce", "총 스타포스"},
    {"hexa_resource", "HEXA 기운"}, {"hexa_fragment", "HEXA 조각"},
    {"union_level", "유니온"},      {"artifact_level", "아티팩트"},
};

// Each title is used twice, before the count in the conditions and before the full list in the
// details.
const std::vector<TitledKey> CONDITION_LIST_FIELDS = {
    {"potential_conditions", "잠재능력"},
    {"additional_conditions", "에디셔널 잠재능력"},
    {"soul_potential_conditions", "소울 잠재능력"},
    {"flame_conditions", "추옵 옵션"},
    {"hexa_conditions", "HEXA"},
    {"scroll_option_conditions", "주문서 증가치"},
};

// search_summary names "ranking_date" as the entry that stays when equipment is not checked; a new
// entry is hidden in that case unless it is added to that test.
const std::vector<TitledKey> COMPARISON_FIELDS = {
    {"ranking_date", "후보 랭킹 기준"},
    {"item_name_mode", "장비명 비교"},
    {"soul_potential_order", "소울 잠재능력 비교"},
    {"potential_order", "잠재능력 비교"},
    {"additional_order", "에디셔널 잠재능력 비교"},
};

} // namespace kelvarn::core::search_summary
