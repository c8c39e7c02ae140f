/*
 * Defines the fixed table of Korean column names for the result CSV; it is constant data with no
 * logic.
 */
#include "kelvarn/core/equipment_engine/checkpoint_internal.h"

namespace kelvarn::core::equipment_engine::checkpoint_detail {

// The size is part of the type: a 52nd name does not compile, but dropping one without lowering 51
// compiles and leaves an empty name at the end. The views point at literals, so they stay valid
// for the whole run.
const std::array<std::string_view, 51> RESULT_CSV_COLUMNS = {
    "닉네임",        "월드",           "레벨",
    "직업",          "길드",           "랭킹",
    "조회기준",      "장비출처",       "장비명",
    "부위",          "업그레이드횟수", "복구가능횟수",
    "가위횟수",      "주문서작",       "익셉셔널횟수",
    "익셉셔널옵션",  "소울명",         "소울옵션",
    "소울증폭",      "소울공격력",     "소울마력",
    "소울활성",      "소울잠재등급",   "소울잠재1",
    "소울잠재2",     "소울잠재3",      "스타포스",
    "추가옵션",      "잠재등급",       "잠재1",
    "잠재2",         "잠재3",          "에디등급",
    "에디1",         "에디2",          "에디3",
    "추옵_STR",      "추옵_DEX",       "추옵_INT",
    "추옵_LUK",      "추옵_MaxHP",     "추옵_MaxMP",
    "추옵_공격력",   "추옵_마력",      "추옵_방어력",
    "추옵_이동속도", "추옵_점프력",    "추옵_보스데미지",
    "추옵_데미지",   "추옵_올스탯",    "추옵_착용레벨감소",
};

} // namespace kelvarn::core::equipment_engine::checkpoint_detail
