#pragma once
// One JSON document written so that a reader sees the old file or the whole new one, never a part.

#include <filesystem>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// Compact JSON (",", ":"), non-ASCII raw, keys in the value's order, no final line break; written to
// "<name>.<pid>.<thread id>.tmp" beside the target, then renamed over it. Creates missing folders.
// Keeps no backup. Throws FileError for the file system, DataError for a value with no JSON form;
// after a failure the target is untouched and the temporary file stays where it was (on Windows,
// where the bytes are flushed before the move, one whose write or move failed is removed).
void atomic_write_json(const std::filesystem::path& path, const Json& obj);

} // namespace kelvarn::core::equipment_engine
