#pragma once
// The key and title tables of the applied-conditions summary; not part of the module's interface.

#include <string_view>
#include <vector>

namespace kelvarn::core::search_summary {

struct TitledKey
{
    std::string_view key; // configuration key, or key prefix of a range
    std::string_view title;
};

extern const std::vector<TitledKey> SINGLE_VALUE_FIELDS; // written "title value"
extern const std::vector<TitledKey> RANGE_FIELDS;        // prefix + "_min" / "_max"
extern const std::vector<TitledKey> CONDITION_LIST_FIELDS;
extern const std::vector<TitledKey> COMPARISON_FIELDS; // written "title: value" among the details

} // namespace kelvarn::core::search_summary
