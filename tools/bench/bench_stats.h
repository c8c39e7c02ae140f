/*
 * Hands out one constant, ordered list of stat labels, built on first use and shared by reference,
 * so building a large answer does not rebuild the names.
 */
#pragma once
// The stat names a character/stat answer lists under "final_stat", for the benchmarks that build
// such answers.

#include <string>
#include <vector>

namespace kelvarn::bench {

inline const std::vector<std::string>& final_stat_names()
{
    // Labels have to be compared whole: the two cooldown reductions differ only in their ending,
    // (초) or (%), and "STR" is also the tail of "AP 배분 STR".
    static const std::vector<std::string> names = {
        "최소 스탯공격력",
        "최대 스탯공격력",
        "데미지",
        "보스 몬스터 데미지",
        "최종 데미지",
        "방어율 무시",
        "크리티컬 확률",
        "크리티컬 데미지",
        "상태이상 내성",
        "스탠스",
        "방어력",
        "이동속도",
        "점프력",
        "스타포스",
        "아케인포스",
        "어센틱포스",
        "STR",
        "DEX",
        "INT",
        "LUK",
        "HP",
        "MP",
        "AP 배분 STR",
        "AP 배분 DEX",
        "AP 배분 INT",
        "AP 배분 LUK",
        "AP 배분 HP",
        "AP 배분 MP",
        "아이템 드롭률",
        "메소 획득량",
        "버프 지속시간",
        "공격 속도",
        "일반 몬스터 데미지",
        "재사용 대기시간 감소 (초)",
        "재사용 대기시간 감소 (%)",
        "재사용 대기시간 미적용",
        "속성 내성 무시",
        "상태이상 추가 데미지",
        "무기 숙련도",
        "추가 경험치 획득",
        "공격력",
        "마력",
        "전투력",
    };
    return names;
}

} // namespace kelvarn::bench
