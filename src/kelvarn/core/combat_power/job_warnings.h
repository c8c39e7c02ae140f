#pragma once
// The combat-power notices for the jobs whose preset estimates are not searched.

#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::combat_power {

inline constexpr std::string_view SPECIAL_JOB_WARNING =
    "데몬어벤져는 현재 장비의 참고 추정치와 관측 오차를 제공합니다. 오차가 커서 프리셋 예상값 검색에서 제외합니다. "
    "현재 API 전투력 조회·검색은 정상적으로 사용할 수 있습니다.";

// The Xenon notice for "제논", SPECIAL_JOB_WARNING for "데몬어벤져" or "데벤" (blanks ignored), else "".
std::string combat_job_warning(const Json& job);

} // namespace kelvarn::core::combat_power
