#pragma once
// The checkpoint exports' constant table.

#include <array>
#include <string_view>

namespace kelvarn::core::equipment_engine::checkpoint_detail {

// The results CSV's column titles, in file order.
extern const std::array<std::string_view, 51> RESULT_CSV_COLUMNS;

} // namespace kelvarn::core::equipment_engine::checkpoint_detail
