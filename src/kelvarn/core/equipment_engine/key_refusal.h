#pragma once
// The keys the Open API refused in this process. A refused key is refused for every request, so one
// refusal stops every client of that key before it sends (each search ends at once instead of asking
// again for every candidate); saving a key in the settings clears the list, and a search resumed after
// it sends again.

#include <string_view>

namespace kelvarn::core::equipment_engine {

// `key_scope` is the client's SHA-256 hex of its key, so the key itself is never kept here.
void note_key_refused(std::string_view key_scope);
bool key_refused(std::string_view key_scope);
void clear_key_refusals();

} // namespace kelvarn::core::equipment_engine
