/*
 * Holds one constant table from NEXON Open API error codes to the Korean sentence for each.
 */
#include "kelvarn/core/equipment_engine/api_client.h"

namespace kelvarn::core::equipment_engine {

// std::less<> lets a string_view be looked up directly. OPENAPI00008 has no entry, so a lookup
// must allow for a miss.
const std::map<std::string, std::string, std::less<>> OPENAPI_ERROR_MESSAGES = {
    {"OPENAPI00001", "NEXON Open API 서버 내부 오류입니다."},
    {"OPENAPI00002", "이 API를 호출할 권한이 없습니다."},
    {"OPENAPI00003", "유효하지 않은 식별자이거나 해당 시점의 데이터가 없습니다."},
    {"OPENAPI00004", "해당 이름이나 기준일의 데이터를 확인할 수 없습니다."},
    {"OPENAPI00005", "API Key가 유효하지 않습니다."},
    {"OPENAPI00006", "게임 또는 API 경로가 올바르지 않습니다."},
    {"OPENAPI00007", "API 호출 허용량을 초과했습니다."},
    {"OPENAPI00009", "NEXON에서 데이터를 준비 중입니다."},
    {"OPENAPI00010", "메이플스토리가 점검 중입니다."},
    {"OPENAPI00011", "NEXON Open API가 점검 중입니다."},
};

} // namespace kelvarn::core::equipment_engine
