/*
 * Chooses the notice for a job by turning the value into text, removing blanks and comparing the
 * whole with the known names.
 */
#include "kelvarn/core/combat_power/job_warnings.h"

#include <algorithm>

#include "kelvarn/base/py.h"

namespace kelvarn::core::combat_power {

namespace {

constexpr std::string_view kXenonWarning =
    "제논은 공개 옵션과 측정 기반 직업 보정식으로 전투력을 검산합니다. 표본에 따라 오차가 커서 프리셋 예상값 "
    "검색에서는 제외합니다. 현재 API 전투력 조회·검색은 정상적으로 사용할 수 있습니다.";

} // namespace

std::string combat_job_warning(const Json& job)
{
    // A null job gets no notice and is never turned into text.
    if (job.is_null())
        return {};
    std::string normalized = py::str(job);
    // Only the blank U+0020 goes; other white space stays.
    normalized.erase(std::remove(normalized.begin(), normalized.end(), ' '), normalized.end());
    if (normalized == "제논")
        return std::string(kXenonWarning);
    // Full name and short form share one notice; "데몬 어벤져" matches too, once its blank is gone.
    if (normalized == "데몬어벤져" || normalized == "데벤")
        return std::string(SPECIAL_JOB_WARNING);
    return {};
}

} // namespace kelvarn::core::combat_power
