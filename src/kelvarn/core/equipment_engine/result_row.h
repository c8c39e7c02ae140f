#pragma once
// The standalone search's result row: one matching item of one ranked character, flattened into the
// 52 Korean-titled entries that the checkpoint record, the views and the results CSV share.

#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// The row of `item` (an element of an equipment list) found in the list `source` of `candidate` (a
// ranking candidate with `_ocid`). Values read from the inputs are copied as they are (null stays
// null); only the summaries and the soul texts are made here. The caller adds "조회기준" last.
Json make_result_row(const Json& candidate, std::string_view source, const Json& item);

} // namespace kelvarn::core::equipment_engine
