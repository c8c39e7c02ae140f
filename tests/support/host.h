#pragma once
// What the tests need of the operating system, in one form on Linux and Windows: environment
// variables, fresh temporary folders, the local time zone, the current thread's name, process ids and
// the path of this program.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarn::testing {

// Sets or removes an environment variable of this process (and of the children it starts). Values are
// UTF-8; a path keeps its Korean on Windows too.
void set_env(const char* name, const char* value);
void set_env(const char* name, const std::string& value);
void set_env(const char* name, const std::filesystem::path& value);
void unset_env(const char* name);
std::optional<std::string> get_env(const char* name);

// Sets TZ (a POSIX zone text such as "KST-9" or "UTC0"; nullopt removes it) and makes the C library's
// local time follow it.
void set_time_zone(const std::optional<std::string>& zone);

// A new empty folder "<prefix>-XXXXXX" in the system's temporary folder, as mkdtemp makes it.
std::filesystem::path make_temp_dir(std::string_view prefix);

// Sets a file's modification (and access) time to `unix_seconds`; with follow_links false, a link's own.
// False when the system refuses.
bool set_modified_time(const std::filesystem::path& path, double unix_seconds, bool follow_links = true);

// The calling thread's name as the program set it: Linux keeps its first 15 bytes, Windows all of it.
std::string current_thread_name();

long process_id();
long parent_process_id();

// The executable of this process.
std::filesystem::path this_program();

} // namespace kelvarn::testing
