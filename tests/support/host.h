#pragma once
// What the tests need of the operating system, in one form on Linux and Windows: environment
// variables, fresh temporary folders, the local time zone, the current thread's name, process ids and
// the path of this program.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn::testing {

// Whether the tests can make symbolic links. Not on Windows: a link there needs a privilege (or the
// developer mode), MinGW's std::filesystem makes none and sees none, and wine's CreateSymbolicLinkW
// does nothing.
#ifdef _WIN32
inline constexpr bool kSymlinks = false;
#else
inline constexpr bool kSymlinks = true;
#endif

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

// Gives the Qt settings of the native format that this process opens from now on a place of their own:
// on Linux files below `folder` (QSettings::setPath); on Windows, where they are registry keys below
// HKEY_CURRENT_USER, a registry key of this process's own that stands for HKEY_CURRENT_USER
// (RegOverridePredefKey) and is removed when the process ends.
void isolate_native_settings(const std::filesystem::path& folder);

#ifdef _WIN32
// The text of a string value below HKEY_CURRENT_USER (as isolate_native_settings left it), e.g. Qt's
// "ui/startup_view_v2" of "Kelvarn/Integrated" as ("Software\Kelvarn\Integrated\ui", "startup_view_v2").
std::optional<std::string> user_registry_text(const std::string& key, const std::string& value);
#endif

// A new empty folder "<prefix>-XXXXXX" in the system's temporary folder, as mkdtemp makes it.
std::filesystem::path make_temp_dir(std::string_view prefix);

// Sets a file's modification (and access) time to `unix_seconds`; with follow_links false, a link's own.
// False when the system refuses.
bool set_modified_time(const std::filesystem::path& path, double unix_seconds, bool follow_links = true);

#ifdef _WIN32
// Holds a file open with no sharing while it lives, as another program may: every other open of it
// fails with a sharing violation.
class ExclusiveOpen
{
public:
    explicit ExclusiveOpen(const std::filesystem::path& path);
    ~ExclusiveOpen();
    ExclusiveOpen(const ExclusiveOpen&) = delete;
    ExclusiveOpen& operator=(const ExclusiveOpen&) = delete;
    bool held() const;

private:
    void* handle_;
};
#endif

// The calling thread's name as the program set it: Linux keeps its first 15 bytes, Windows all of it.
std::string current_thread_name();
// The names of every thread of this process, unnamed ones as "" (Linux: the program's name).
std::vector<std::string> thread_names();
// The distinct names of this process's threads that start with `prefix`, sorted. Distinct: a thread
// that another starts carries its starter's name until it names itself, so under load a helper
// thread that a pool thread started can briefly show as one more of the pool's.
std::vector<std::string> thread_names_starting(const std::string& prefix);

#ifdef _WIN32
// Whether this Windows program runs under wine, whose few stubs the tests name where they meet them.
bool under_wine();
#endif

long process_id();
long parent_process_id();

// The executable of this process.
std::filesystem::path this_program();

#ifndef _WIN32
// The start of a command line that runs the rest on a virtual X server of its own with the screen
// `screen` ("1920x1080x24"), and exits with the rest's status. Not xvfb-run: with many test
// processes at once its search for a free display gives up, and its clean-up fails now and then.
std::vector<std::string> xvfb_run_command(const std::string& screen);
#endif

} // namespace kelvarn::testing
