#pragma once
// The finder's readers of loosely typed payload and configuration values: comparable texts, whole
// numbers, yes/no answers, liberation codes, and the query of one character request. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::ui::character_finder_module {

// str(value) without surrounding white space; null gives "", 0 "0", false "False", 1.0 "1.0".
std::string _clean(const Json& value);
// _clean, every white space removed, full case folding: the comparison key of names and options.
std::string _norm(const Json& value);
// parse_human_number rounded half to even ("2.5" 2, "1억" 100000000); none for unreadable text and
// for numbers beyond 64 bits.
std::optional<std::int64_t> _as_int(const Json& value);
// "1", "true", "y", "yes", "on", "활성", "적용", "완료" and their negatives, compared by _norm.
std::optional<bool> _boolish(const Json& value);
// Decimal digits of any script read as the code; else a yes/no word as 1 or 0. None for digit
// texts beyond 64 bits.
std::optional<std::int64_t> _liberation_code(const Json& value);
// "미해방", "제네시스 해방", "데스티니 1차 해방", "해방 코드 N", or the value's own cleaned text.
std::string _liberation_label(const Json& value);
// {"ocid": ocid} with "date" added unchanged when query_date is set.
Json _date_params(const std::string& ocid, const Json& query_date = Json());

// Text forms of _clean and _norm for callers that already hold text.
std::string clean_text(std::string_view text);
std::string norm_text(std::string_view text);

} // namespace kelvarn::ui::character_finder_module
