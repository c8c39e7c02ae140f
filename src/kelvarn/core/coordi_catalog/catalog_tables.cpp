/*
 * Defines the colour words and message texts that the catalog module shares.
 */
#include "kelvarn/core/coordi_catalog/catalog_internal.h"

namespace kelvarn::core::coordi_catalog::detail {

// Position counts: the id is 65380 plus the index, so 검은색 is 65380 and 갈색 65387.
const std::array<std::string_view, 8> BUILT_IN_HAIR_COLOURS = {
    "검은색", "빨간색", "주황색", "노란색", "초록색", "파란색", "보라색", "갈색",
};

const std::string_view SHAPE_ERROR_PREFIX = "코디 데이터 파일 형식이 올바르지 않습니다: ";
const std::string_view OVERALL_MESSAGE = "한벌옷과 상의·하의는 함께 선택할 수 없어요.";
const std::string_view RING_LIMIT_MESSAGE = "반지는 최대 4개예요. 기존 반지를 하나 빼고 선택해 주세요.";

} // namespace kelvarn::core::coordi_catalog::detail
