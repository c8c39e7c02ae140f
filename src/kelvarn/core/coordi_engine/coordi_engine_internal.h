#pragma once
// Pieces shared by the engine's own files.

#include <string>

#include "kelvarn/base/json.h"

namespace kelvarn::core::coordi_engine {

// "part:name" of one record, the slot standing in for an empty part and "?" for neither.
std::string outfit_piece(const Json& rec);

} // namespace kelvarn::core::coordi_engine
