#pragma once
// One JSON document written so that a reader sees the old file or the whole new one, never a part.

#include <filesystem>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// Compact JSON (",", ":"), non-ASCII raw, keys in the value's order, no final line break; written to
// "<name>.<pid>.<thread id>.tmp" beside the target, then renamed over it. Creates missing folders.
// Keeps no backup. Throws FileError for the file system (naming the target, never the temporary
// file), DataError for a value with no JSON form; after a failure the target is untouched, and a
// temporary file whose write or move failed is removed (a value with no JSON form leaves it).
void atomic_write_json(const std::filesystem::path& path, const Json& obj);

} // namespace kelvarn::core::equipment_engine
