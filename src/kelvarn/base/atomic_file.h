#pragma once
// Whole-file replacement: a temporary file in the same folder, flushed, then renamed over the target.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarn::atomic_file {

// Writes bytes to path atomically. The temporary file is created with `permissions` from the start
// (e.g. 0600 for a file holding a secret). Throws FileError; on failure the target is untouched and
// no temporary file is left behind.
void write_bytes(const std::filesystem::path& path, std::string_view bytes,
                 std::optional<std::filesystem::perms> permissions = std::nullopt);

// Whether `name` has the form write_bytes gives the temporary file of a target named `target_name`
// ("<target_name>.<8 of 0-9 a-z>.tmp"), so that what a killed write left behind can be found.
bool is_temp_name_for(std::string_view target_name, std::string_view name);

// The warning of a save that failed: `what` (Korean) with the user's file on the first line, the
// system's text on the second. An OSError text ("[Errno 27] File too large: 'path'") loses the path it
// ends with, which may be a writer's temporary file.
std::string failure_text(std::string_view what, const std::filesystem::path& file, std::string_view system_text);

// Text with "\n" line ends as a text-mode file would store it: CR LF on Windows, unchanged elsewhere.
std::string platform_text(std::string text);

// Reads a whole file. Throws FileError.
std::string read_bytes(const std::filesystem::path& path);

} // namespace kelvarn::atomic_file
