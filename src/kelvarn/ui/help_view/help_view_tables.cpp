/*
 * Holds the constant rows that guide_for and action_for look up by key.
 */
#include "kelvarn/ui/help_view/help_view.h"

namespace kelvarn::ui::help_view {

const std::array<Guide, 3> GUIDES = {{
    {"equipment", "장비", &help_topics::EQUIPMENT},
    {"union", "유니온", &help_topics::UNION},
    {"coordi", "코디", &help_topics::COORDI},
}};

// Results and history share index 1, so an index alone does not identify a destination.
const std::array<Action, 5> ACTIONS = {{
    {"search", "검색 조건으로", 0},
    {"results", "검색 결과 보기", 1},
    {"history", "검색 기록 보기", 1},
    {"logs", "진행 로그 보기", 2},
    {"settings", "설정 열기", 3},
}};

} // namespace kelvarn::ui::help_view
