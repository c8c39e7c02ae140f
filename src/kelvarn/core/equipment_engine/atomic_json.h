#pragma once
// One JSON document written so that a reader sees the old file or the whole new one, never a part.

#include <filesystem>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// Compact JSON (",", ":"), non-ASCII raw, keys in the value's order, no final line break; written to
// the program's temporary file tagged "<pid>.<thread id>" beside the target (atomic_file::temp_path_for),
// then renamed over it. Creates missing folders. Keeps no backup. Throws FileError for the file system
// (naming the target, never the temporary file), DataError for a value with no JSON form; after a
// failure the target is untouched, and a temporary file whose write or move failed is removed (a value
// with no JSON form leaves it). The first write of a target in this process removes what killed writes
// of it left; for a target the program names, also the "<name>.<pid>.<thread id>.tmp" of older versions.
void atomic_write_json(const std::filesystem::path& path, const Json& obj,
                       atomic_file::Namer namer = atomic_file::Namer::user);

} // namespace kelvarn::core::equipment_engine
