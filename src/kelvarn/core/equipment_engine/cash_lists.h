#pragma once
// The worn cash items of one outfit-history day for the detail dialog: the distinct items and a
// one-line summary of their names.

#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// The distinct items, as CashListItem maps {"part", "name", "icon"}, in order of first appearance:
// the base sets of both looks, or, when they name nothing, the two looks' lists of the preset in use.
// An item is its (part, name) pair. Lets the world-share errors of base_cash_items through.
Json _cash_item_list(const Json& cash_json, std::string_view job = {});

// The item names joined with " · ", the first `limit` of them and " 외 N개" when there are more;
// "코디 아이템 정보 없음" without any.
std::string _cash_summary(const Json& cash_json, int limit = 8, std::string_view job = {});

} // namespace kelvarn::core::equipment_engine
