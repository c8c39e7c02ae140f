#pragma once
// Python's == over decoded JSON values. ordered_json's own == minds key order; payloads read twice
// from the Open API may list the same keys in another order and must still compare equal.

#include "kelvarn/base/json.h"

namespace kelvarn::json {

// Maps by keys and values whatever their order, lists element by element, numbers by value
// (true == 1 == 1.0, as in Python), texts exactly.
bool python_equal(const Json& a, const Json& b);

} // namespace kelvarn::json
