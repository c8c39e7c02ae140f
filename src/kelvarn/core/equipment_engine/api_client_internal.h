#pragma once
// Small helpers shared by the client's source files, internal to the module.

#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine::detail {

// A uniform real in [low, high], like random.uniform.
double uniform(double low, double high);

// Fixed-point text with `decimals` digits, correctly rounded (ties to even) and locale-free, like
// Python's f"{value:.Nf}".
std::string fixed(double value, int decimals);

// Form encoding of one text (quote_plus): letters, digits and "_.-~" kept, a blank as "+", every other
// byte as "%XX" in upper case.
std::string quote_plus(std::string_view text);
void append_quote_plus(std::string& out, std::string_view text);

// "OPENAPI" followed by exactly five ASCII digits.
bool is_api_code(std::string_view code);

// A pace that steps down spaces the line of requests waiting for their slots afresh.
void respace_paced_requests();

// Bytes decoded as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string utf8_replace(std::string_view bytes);

} // namespace kelvarn::core::equipment_engine::detail
