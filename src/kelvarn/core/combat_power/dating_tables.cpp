/*
 * Holds the Korean texts and small lookup tables that the option dating compares with or puts into
 * its messages. The objects are constinit, so they are filled in at compile time and code that
 * runs during static initialisation elsewhere can already read them.
 */
#include "kelvarn/core/combat_power/dating_tables.h"

namespace kelvarn::core::combat_power {

namespace {

constinit const std::string_view kWorldShareSlots[] = {"한벌옷", "무기", "모자", "상의", "신발", "망토"};
constinit const std::string_view kGenders[] = {"남", "여"};

} // namespace

// Compared with the job name as a whole, so a spelling with a blank would not match.
constinit const std::string_view ANGELIC_BUSTER = "엔젤릭버스터";
constinit const Names WORLD_SHARE_SLOTS{kWorldShareSlots};
constinit const Names GENDERS{kGenders};

constinit const std::string_view ANGELIC_LISTS_BLOCKER = "엔젤릭버스터 일반·드레스 업 캐시 장비 정보 없음";
constinit const std::string_view ANGELIC_SLOT_BLOCKER = "엔젤릭버스터 캐시 장비 부위 정보 없음";
constinit const std::string_view WORLD_SHARE_INCOMPLETE_BLOCKER = "월드 공유 마스터라벨 장비 정보 불완전";
constinit const std::string_view WORLD_SHARE_GENDER_BLOCKER = "월드 공유 마스터라벨 성별 확인 불가";

constinit const std::string_view TITLE_KIND = "칭호";
constinit const std::string_view CASH_KIND = "캐시";
constinit const std::string_view UNDATABLE_OPTION_MIDDLE = " 옵션 유효기간을 해석할 수 없습니다: ";
constinit const std::string_view UNNAMED_SOURCE = "이름 미상";
constinit const std::string_view ARTIFACT_ALL_LAPSED_WARNING =
    "아티팩트 크리스탈은 모두 만료됐지만 적용 능력치가 반환되었습니다. 원본 효과로 검산하되 갱신 시점을 확정할 수 "
    "없어 프리셋 계산은 보류합니다.";
constinit const std::string_view ARTIFACT_EXCLUDED_EFFECT = "파이널 어택";

// Each prefix ends in a blank, colon and blank, which belong to the text.
constinit const std::array<XenonSymbolKind, 2> XENON_SYMBOL_KINDS = {{
    {"symbol", "아케인심볼 : ", 144, 48, 20},
    {"symbol_authentic", "어센틱심볼 : ", 240, 96, 0},
}};
// Head and tail enclose a count: the tail opens with the counter "개가", so the number goes directly
// before it.
constinit const std::string_view XENON_WARNING_HEAD = "제논 심볼 ";
constinit const std::string_view XENON_WARNING_TAIL =
    "개가 2026-09-17 패치 이전 능력치로 반환되었습니다. 최신 보정식과 입력 시점이 맞지 않아 현재 오차를 산식 "
    "검증에 사용할 수 없습니다. 원본 수치는 유지하며 프리셋 계산을 보류합니다.";

} // namespace kelvarn::core::combat_power
