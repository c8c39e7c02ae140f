#pragma once
// What the player reads for an error that ends a run or a lookup, in every tool: the refused key reads
// as the Open API's own message for that code, a file failure as the Korean cause of its own error code,
// and a text without a Korean sentence (a JSON parser's position, a library's message) gets one first,
// its own words after it.

#include <exception>
#include <string>

namespace kelvarn::core::player_error {

// The client's refused-key error (ApiKeyInvalidError).
bool is_rejected_key(const std::exception& error);

// "API Key가 유효하지 않습니다." for the refused key; the error's own text when it reads Korean (or is
// empty); a file failure's Korean cause from its errno or error code; else a Korean sentence for its kind
// followed by " (" + its first line + ")".
std::string player_error_text(const std::exception& error);

} // namespace kelvarn::core::player_error
