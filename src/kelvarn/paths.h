#pragma once
// Where each kind of file lies below the install root, and the start-up creation of the writable folders.
//
// Every folder is an absolute path, computed once on first use (no disk access beyond finding the
// running executable) and constant afterwards. ROOT_DIR is the folder of the running executable with
// links resolved; the build folder's bin/ is such an install folder, so there is no separate
// source-checkout mode.

#include <filesystem>
#include <functional>

namespace kelvarn::paths {

const std::filesystem::path& ROOT_DIR();
const std::filesystem::path& ASSET_DIR();      // ROOT_DIR / "assets"; shipped, never created
const std::filesystem::path& UI_ASSET_DIR();   // the same folder as ASSET_DIR
const std::filesystem::path& DATA_DIR();       // ROOT_DIR / "data"; shipped, never created
const std::filesystem::path& RUNTIME_DIR();    // ROOT_DIR / "runtime"; rebuildable caches
const std::filesystem::path& USER_DATA_DIR();  // ROOT_DIR / "user_data"; saved records, learned catalogs
const std::filesystem::path& TOOLS_DIR();      // ROOT_DIR / "tools"
const std::filesystem::path& API_CACHE_DIR();  // RUNTIME_DIR / "api_cache"
const std::filesystem::path& CHECKPOINT_DIR(); // RUNTIME_DIR / "checkpoints"
const std::filesystem::path& LOG_DIR();        // RUNTIME_DIR / "logs"
const std::filesystem::path& PACKAGE_DIR();    // ROOT_DIR / "kelvarn"
const std::filesystem::path& SRC_DIR();        // the parent of PACKAGE_DIR, i.e. ROOT_DIR

// Test and self-test seam: every constant above is recomputed under `root` (made absolute, links
// resolved where they exist). References handed out earlier stay valid and keep their old value.
void override_root(const std::filesystem::path& root);

// The installation migration lives above this library (it needs the native settings); start-up code
// installs it here, and ensure_runtime_dirs calls it with (ROOT_DIR, USER_DATA_DIR). An empty hook
// (the default) means no migration runs.
using MigrationHook = std::function<void(const std::filesystem::path& root, const std::filesystem::path& destination)>;
void set_migration_hook(MigrationHook hook);

// Creates RUNTIME_DIR, USER_DATA_DIR, API_CACHE_DIR, CHECKPOINT_DIR and LOG_DIR in this order, removes
// from each (not below) the temporary files that killed saves of the program's own writers left there
// (the program's marked names; in API_CACHE_DIR also the response cache's older unmarked ones), once
// 30 seconds old and never one stamped ahead of now, then runs the migration hook. A folder that cannot be created
// throws FileError at once (later folders are not created, the migration does not run). File-system and value errors of
// the migration (FileError, InputError, DataError, std::filesystem::filesystem_error) are dropped; any other exception
// of the migration reaches the caller.
void ensure_runtime_dirs();

} // namespace kelvarn::paths
