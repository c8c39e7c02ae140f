#pragma once
// What the player reads for an error that ends a run or a lookup: the rejected key's runtime error
// carries an internal marker ("API_KEY_INVALID"), which reads as the Open API's own message for that
// code, and a text without a Korean sentence (a JSON parser's position, a library's message, the
// system's words for a file failure) gets one first, its own words after it.

#include <exception>
#include <string>

namespace kelvarn::core::equipment_engine {

// The client's rejected-key error (a runtime error with the marker text, no Open API code).
bool is_rejected_key(const std::exception& error);

// "API Key가 유효하지 않습니다." for the rejected key; the error's own text when it reads Korean (or is
// empty); else a Korean sentence for its kind followed by " (" + its first line + ")".
std::string player_error_text(const std::exception& error);

} // namespace kelvarn::core::equipment_engine
