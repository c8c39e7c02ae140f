#include "kelvarn/paths.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/platform.h"

namespace kelvarn::paths {

namespace fs = std::filesystem;

namespace {

struct Dirs
{
    fs::path root, asset, data, runtime, user_data, tools, api_cache, checkpoint, log, package, src;
};

Dirs make_dirs(const fs::path& root)
{
    Dirs d;
    d.root = root;
    d.asset = root / "assets";
    d.data = root / "data";
    d.runtime = root / "runtime";
    d.user_data = root / "user_data";
    d.tools = root / "tools";
    d.api_cache = d.runtime / "api_cache";
    d.checkpoint = d.runtime / "checkpoints";
    d.log = d.runtime / "logs";
    d.package = root / "kelvarn";
    d.src = d.package.parent_path();
    return d;
}

// Absolute with links resolved as far as the path exists; never throws.
fs::path resolved(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

fs::path executable_root()
{
    const fs::path exe = platform::executable_path();
    if (exe.empty())
        return resolved(fs::current_path()); // no way to find the executable: the working folder
    return resolved(exe).parent_path();
}

std::atomic<const Dirs*> g_override{nullptr};
std::mutex g_mutex; // guards g_kept and g_hook

// Every overridden set stays alive so references handed out earlier never dangle.
std::vector<std::unique_ptr<const Dirs>>& kept()
{
    static std::vector<std::unique_ptr<const Dirs>> value;
    return value;
}

MigrationHook& hook()
{
    static MigrationHook value;
    return value;
}

const Dirs& current()
{
    if (const Dirs* overridden = g_override.load(std::memory_order_acquire))
        return *overridden;
    static const Dirs initial = make_dirs(executable_root());
    return initial;
}

FileError file_error(const std::error_code& ec, const fs::path& path)
{
    return native_file::os_error(ec, path);
}

bool made_of(std::string_view text, std::string_view alphabet)
{
    return !text.empty() && text.find_first_not_of(alphabet) == std::string_view::npos;
}

// The response cache's "<name>.<pid>.<thread>.<ns>.tmp" of older versions: its folder holds only the
// cache's own files, under names the program gives.
bool is_unmarked_cache_temp_name(std::string_view name)
{
    constexpr std::string_view suffix = ".tmp";
    if (!name.ends_with(suffix))
        return false;
    std::string_view stem = name.substr(0, name.size() - suffix.size());
    for (int number = 0; number < 3; ++number) {
        const std::size_t dot = stem.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || !made_of(stem.substr(dot + 1), "0123456789"))
            return false;
        stem = stem.substr(0, dot);
    }
    return true;
}

} // namespace

const fs::path& ROOT_DIR()
{
    return current().root;
}
const fs::path& ASSET_DIR()
{
    return current().asset;
}
const fs::path& UI_ASSET_DIR()
{
    return current().asset;
}
const fs::path& DATA_DIR()
{
    return current().data;
}
const fs::path& RUNTIME_DIR()
{
    return current().runtime;
}
const fs::path& USER_DATA_DIR()
{
    return current().user_data;
}
const fs::path& TOOLS_DIR()
{
    return current().tools;
}
const fs::path& API_CACHE_DIR()
{
    return current().api_cache;
}
const fs::path& CHECKPOINT_DIR()
{
    return current().checkpoint;
}
const fs::path& LOG_DIR()
{
    return current().log;
}
const fs::path& PACKAGE_DIR()
{
    return current().package;
}
const fs::path& SRC_DIR()
{
    return current().src;
}

void override_root(const fs::path& root)
{
    auto dirs = std::make_unique<const Dirs>(make_dirs(resolved(root)));
    std::lock_guard lock(g_mutex);
    g_override.store(dirs.get(), std::memory_order_release);
    kept().push_back(std::move(dirs));
}

void set_migration_hook(MigrationHook value)
{
    std::lock_guard lock(g_mutex);
    hook() = std::move(value);
}

void ensure_runtime_dirs()
{
    const Dirs& dirs = current();
    for (const fs::path* folder : {&dirs.runtime, &dirs.user_data, &dirs.api_cache, &dirs.checkpoint, &dirs.log}) {
        std::error_code ec;
        fs::create_directories(*folder, ec);
        if (ec)
            throw file_error(ec, *folder);
    }
    // Only names the program's writers give: marked ones anywhere here, the unmarked ones of older versions
    // where no user file can have that shape. The other writers take their own targets' unmarked leftovers
    // on their first save, knowing the target is theirs.
    for (const fs::path* folder : {&dirs.runtime, &dirs.user_data, &dirs.api_cache, &dirs.checkpoint, &dirs.log})
        atomic_file::remove_stale_temp_files(*folder, [&](std::string_view name) {
            return atomic_file::is_temp_name(name) || (folder == &dirs.api_cache && is_unmarked_cache_temp_name(name));
        });

    MigrationHook migrate;
    {
        std::lock_guard lock(g_mutex);
        migrate = hook();
    }
    if (!migrate)
        return;
    try {
        migrate(dirs.root, dirs.user_data);
    } catch (const FileError&) {
    } catch (const InputError&) {
    } catch (const DataError&) {
    } catch (const fs::filesystem_error&) {
    }
}

} // namespace kelvarn::paths
