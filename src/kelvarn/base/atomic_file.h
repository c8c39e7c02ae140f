#pragma once
// Whole-file replacement: a temporary file in the same folder, flushed, then renamed over the target.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn::atomic_file {

// Who names a target. The program's temporary files carry a mark no user file has (temp_path_for);
// the names its writers gave before the mark are taken for leftovers only beside a file the program
// names itself in its own folders: beside a file the user named (an export), "report.csv.20240101.tmp"
// may be the user's own file.
enum class Namer
{
    user,
    program,
};

// Writes bytes to path atomically. The temporary file is created with `permissions` from the start
// (e.g. 0600 for a file holding a secret). Throws FileError; on failure the target is untouched and
// no temporary file is left behind. The first write of a target in this process also removes what
// killed writes of it left (remove_leftovers_of): its marked temporary files, and for a target the
// program names its unmarked ones too (is_unmarked_temp_name_for).
void write_bytes(const std::filesystem::path& path, std::string_view bytes,
                 std::optional<std::filesystem::perms> permissions = std::nullopt, Namer namer = Namer::user);

// write_bytes after making the target's missing folders. A failure throws FileError with
// failure_text(what, path, …): the user's file on the first line, the cause in Korean on the second.
void save(std::string_view what, const std::filesystem::path& path, std::string_view bytes, Namer namer = Namer::user);

// "<target's name>.kelvarn-<tag>.tmp" beside `target`: the name every writer of the program gives its
// temporary file. `tag` (0-9, a-z and inner dots, at most 64) makes it unique: random, or the process
// and thread of a writer that reuses its file.
std::filesystem::path temp_path_for(const std::filesystem::path& target, std::string_view tag);
// The temporary file write_bytes and save make for `target` (its random tag aside): a save needs the
// system to take that longer name too.
std::filesystem::path write_temp_path_for(const std::filesystem::path& target);
// Whether `name` is one of those names for a target named `target_name`, whatever its tag.
bool is_temp_name_for(std::string_view target_name, std::string_view name);
// The same for any target of at least one character.
bool is_temp_name(std::string_view name);

// The names the writers gave before the mark, each for a target named `target_name`: write_bytes'
// "<name>.<8 of 0-9 a-z>.tmp", and "<name>.<process id>.<thread id>.tmp" of the writers that reuse
// their file. Either can be a user's own file, so only a target the program names takes them.
bool is_unmarked_temp_name_for(std::string_view target_name, std::string_view name);
bool is_unmarked_writer_temp_name_for(std::string_view target_name, std::string_view name);

// The names a write of this process gives its temporary files, each held from before its file exists
// until the object goes: remove_leftovers_of never takes one of them.
class HeldTempNames
{
public:
    HeldTempNames() = default;
    ~HeldTempNames();
    HeldTempNames(const HeldTempNames&) = delete;
    HeldTempNames& operator=(const HeldTempNames&) = delete;
    // Holds `name` and answers it.
    std::filesystem::path hold(std::filesystem::path name);

private:
    std::vector<std::filesystem::path> names_;
};

// What killed writes of `target` left beside it: the regular files whose names `is_own` accepts (the
// target's own temporary naming) that no write of this process holds, removed past
// remove_stale_temp_files' grace. The folder is listed on the first call for a target in this process
// and again only once a young one seen then may have become a leftover, so the saves a search repeats
// list nothing. Nothing else is touched; failures are ignored.
void remove_leftovers_of(const std::filesystem::path& target,
                         const std::function<bool(std::string_view name)>& is_own) noexcept;

// Removes from `folder` itself (not below it) the regular files whose names `is_leftover` accepts and
// whose last change is at least `grace` before now: a younger one may be a save still in progress, of
// this or another running instance, and one stamped ahead of now may be another instance's under a
// clock that runs ahead. Nothing else is touched; failures are ignored.
void remove_stale_temp_files(const std::filesystem::path& folder,
                             const std::function<bool(std::string_view name)>& is_leftover,
                             std::chrono::seconds grace = std::chrono::seconds(30)) noexcept;

// The warning of a save that failed: `what` (Korean) with the user's file on the first line, the cause
// on the second (file_cause::line_for: the Korean sentence of the error's errno, else the system's text
// without the path it ends with, which may be a writer's temporary file).
std::string failure_text(std::string_view what, const std::filesystem::path& file, std::string_view system_text);

// Text with "\n" line ends as a text-mode file would store it: CR LF on Windows, unchanged elsewhere.
std::string platform_text(std::string text);

// Reads a whole file. Throws FileError.
std::string read_bytes(const std::filesystem::path& path);

} // namespace kelvarn::atomic_file
