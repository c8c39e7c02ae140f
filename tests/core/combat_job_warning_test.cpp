/*
 * Checks which job values give a warning text and that the rest give an empty one, including
 * values that are not text at all.
 */
#include "kelvarn/core/combat_power/job_warnings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cp = kelvarn::core::combat_power;
using kelvarn::Json;

TEST(CombatJobWarning, NamesTheTwoSpecialJobs)
{
    const std::string xenon =
        "제논은 공개 옵션과 측정 기반 직업 보정식으로 전투력을 검산합니다. 표본에 따라 오차가 커서 프리셋 예상값 "
        "검색에서는 제외합니다. 현재 API 전투력 조회·검색은 정상적으로 사용할 수 있습니다.";
    const std::string demon = std::string(cp::SPECIAL_JOB_WARNING);
    // The constant is compared with its full wording first, because the table below uses it as the
    // expected value and would follow a changed constant unnoticed.
    EXPECT_EQ(demon,
              "데몬어벤져는 현재 장비의 참고 추정치와 관측 오차를 제공합니다. 오차가 커서 프리셋 예상값 검색에서 "
              "제외합니다. 현재 API 전투력 조회·검색은 정상적으로 사용할 수 있습니다.");
    // Plain spaces are ignored anywhere in the name, but a tab is not, so the tabbed spelling gets
    // no warning.
    const std::vector<std::pair<Json, std::string>> cases = {
        {"제논", xenon},      {" 제 논 ", xenon}, {"데몬어벤져", demon}, {"데몬 어벤져", demon}, {"데벤", demon},
        {"데몬\t어벤져", ""}, {"전체", ""},       {"히어로", ""},        {Json(), ""},           {0, ""},
    };
    for (const auto& [job, warning] : cases)
        EXPECT_EQ(cp::combat_job_warning(job), warning) << job.dump();
}
