#pragma once
// Module kelvarn.core.search_summary: the applied-conditions summary of a search configuration, the
// combat-power basis text and the combat notices. Pure; any thread.

#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::search_summary {

inline constexpr std::string_view COMBAT_WARNING =
    "기본 검색은 넥슨 API 전투력만 사용합니다. 프리셋 전투력 유추를 체크한 경우에만 검증 가능한 일반 직업의 다른 "
    "프리셋 예상값도 검사합니다.";
inline constexpr std::string_view PRESET_COMBAT_WARNING =
    "프리셋 예상값은 현재 하이퍼·어빌리티·유니온을 유지한 계산값입니다. 제논·데몬어벤져는 오차가 커서 프리셋 "
    "예상값 검색에서 제외합니다.";

// "API 전투력 + 프리셋 예상값", "기준일 API 전투력 + 프리셋 예상값", "현재 API 전투력" or "기준일 API 전투력",
// from cfg's infer_preset_combat, live_search and character_realtime.
std::string combat_basis(const Json& cfg);

struct SummaryTexts
{
    std::string brief; // the label text: scope line and conditions line (cut to 152 code points + "…")
    std::string full;  // its tooltip: scope, whole conditions line, then one line per detail
};

// Reads cfg only. Values the forms never write are tolerated: null writes as the empty text, a
// condition list that is neither a list nor a map is left out.
SummaryTexts search_summary(const Json& cfg);

// A condition list ("STR 12% / 코어A Lv.20 / 2번째 줄 마력 +3%") or the scroll-increase map
// ("STR 15 / 공격력 40"), parts joined with " / ".
std::string _option_text(const Json& value);

} // namespace kelvarn::core::search_summary
