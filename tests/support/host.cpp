/*
 * Gives tests one interface to host facilities that differ between Windows and POSIX: the
 * environment, the time zone, native settings, temporary folders, file times, thread names and
 * process facts. Each platform's branch has its own bodies, and the two functions after the
 * branches build on whichever was compiled. On Windows, text is UTF-8 at the interface and UTF-16
 * at the system calls, so names and values pass through wide() and utf8(). The environment, the
 * time zone and the settings location are state of the whole process, so a change reaches every
 * later reader, not just the caller.
 */
#include "support/host.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include <QSettings>
#include <QString>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvarn::testing {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// Two calls: the first only measures, the second fills a string of that size. The length is passed
// explicitly, so the text needs no terminator and none is counted: the two bytes of "é" give one
// wide character.
std::wstring wide(std::string_view text)
{
    // The conversion call reports a length of 0 as an error, so empty text is answered before it.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
    return out;
}

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The C runtime keeps its own copy of the environment (getenv, _wgetenv) beside the system's (which
// children and Qt's QProcessEnvironment read): both are set.
void put_env(const std::wstring& name, const std::wstring* value)
{
    if (value != nullptr && !value->empty()) {
        _wputenv_s(name.c_str(), value->c_str());
        SetEnvironmentVariableW(name.c_str(), value->c_str());
        return;
    }
    // The C runtime cannot hold an empty value: "" removes the variable there.
    _wputenv_s(name.c_str(), L"");
    // Must come after the runtime's call, which also removes the variable from the system's
    // environment: an empty value is put back here, while null leaves it removed. After setting
    // "", child processes see an empty variable but get_env() reports none.
    SetEnvironmentVariableW(name.c_str(), value != nullptr ? L"" : nullptr);
}

} // namespace

void set_env(const char* name, const char* value)
{
    const std::wstring text = wide(value);
    put_env(wide(name), &text);
}

void set_env(const char* name, const std::filesystem::path& value)
{
    const std::wstring text = value.wstring();
    put_env(wide(name), &text);
}

void unset_env(const char* name)
{
    put_env(wide(name), nullptr);
}

std::optional<std::string> get_env(const char* name)
{
    const wchar_t* value = _wgetenv(wide(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return utf8(value);
}

void set_time_zone(const std::optional<std::string>& zone)
{
    if (zone)
        set_env("TZ", *zone);
    else
        unset_env("TZ");
    // The runtime caches the zone, so local time conversions follow the new TZ only after this
    // call.
    _tzset();
}

// Points HKEY_CURRENT_USER of this process at a fresh, empty key, so that native settings neither
// read nor change the user's own. The folder is not used here. Each call makes another key:
// process 1234 gets "1234-0", then "1234-1".
void isolate_native_settings(const fs::path&)
{
    static std::vector<std::wstring> made; // removed at exit, once the override is undone
    const std::wstring name =
        L"Software\\KelvarnTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(made.size());
    // Undoes the redirection of an earlier call first; otherwise the new key would be created
    // inside the previous one and the exit cleanup would not find it under its name.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot make the registry key of this test process");
    RegOverridePredefKey(HKEY_CURRENT_USER, key);
    // The redirection keeps its own reference to the key, so this handle can be closed at once.
    RegCloseKey(key);
    // Registered once, on the first call. As `made` was constructed before this registration, it
    // is destroyed only after the handler has run.
    if (made.empty()) {
        std::atexit([] {
            RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
            for (const std::wstring& leftover : made)
                RegDeleteTreeW(HKEY_CURRENT_USER, leftover.c_str());
            RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KelvarnTests"); // only once it is empty
        });
    }
    made.push_back(name);
}

// Reads a string value below HKEY_CURRENT_USER, and so below the redirected key once
// isolate_native_settings() has run. A missing key, a missing value or one of another type gives
// no value.
std::optional<std::string> user_registry_text(const std::string& key, const std::string& value)
{
    DWORD size = 0;
    const std::wstring wide_key = wide(key);
    const std::wstring wide_value = wide(value);
    if (RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), wide_value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The size is in bytes and includes the terminator: "ab" takes 6 bytes, so 3 wide characters,
    // which the trim below cuts to 2.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), wide_value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(),
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcsnlen(text.c_str(), text.size()));
    return utf8(text);
}

fs::path make_temp_dir(std::string_view prefix)
{
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        name += '-';
        for (int i = 0; i < 6; ++i)
            name += kLetters[pick(engine)];
        const fs::path dir = base / wide(name);
        std::error_code ec;
        // A folder that already exists gives false without an error, so another name is tried. A
        // real error, such as a missing parent or no permission, would recur and ends the loop.
        if (fs::create_directory(dir, ec))
            return dir;
        if (ec)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder for " + std::string(prefix));
}

bool set_modified_time(const fs::path& path, double unix_seconds, bool follow_links)
{
    // FILETIME counts 100 ns steps from 1601-01-01.
    constexpr double kEpochDifference = 11'644'473'600.0;
    // Time 0 becomes 116444736000000000 ticks. A double of this size steps by about 2 microseconds
    // for present-day times, so compare times read back with some tolerance.
    const auto ticks = static_cast<std::uint64_t>((unix_seconds + kEpochDifference) * 1e7);
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = DWORD(ticks >> 32);
    // Backup semantics are required to open a folder at all; the reparse flag opens a link itself
    // instead of its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE file =
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Sets the access and the write time; the null leaves the creation time as it was.
    const bool set = SetFileTime(file, nullptr, &time, &time) != 0;
    CloseHandle(file);
    return set;
}

// Share mode 0 makes other attempts to open the file fail while this handle lives. The open itself
// fails if the file is missing or already open elsewhere in a conflicting way, so check held()
// before relying on it.
ExclusiveOpen::ExclusiveOpen(const fs::path& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

ExclusiveOpen::~ExclusiveOpen()
{
    if (held())
        CloseHandle(handle_);
}

bool ExclusiveOpen::held() const
{
    return handle_ != INVALID_HANDLE_VALUE;
}

// A thread's description (Windows 10 1607 and later), "" when it has none.
std::string description_of(HANDLE thread)
{
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time, once, because a direct import would keep the program from starting on
    // a Windows without this function.
    static const auto get_description = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr)
        return {};
    PWSTR description = nullptr;
    if (FAILED(get_description(thread, &description)) || description == nullptr)
        return {};
    std::string name = utf8(description);
    // The system allocated the description and leaves it to the caller to free.
    LocalFree(description);
    return name;
}

std::string current_thread_name()
{
    return description_of(GetCurrentThread());
}

std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    const DWORD self = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system whatever process id is passed, so threads of
        // other processes are filtered out here.
        if (entry.th32OwnerProcessID != self)
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        // A thread can end between the snapshot and this call; it is then left out.
        if (thread == nullptr)
            continue;
        names.push_back(description_of(thread));
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return names;
}

bool under_wine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

long process_id()
{
    return long(GetCurrentProcessId());
}

// Finds this process in a snapshot of all processes and takes the parent id recorded there; 0
// means that it could not be found.
long parent_process_id()
{
    const DWORD self = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    long parent = 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = long(entry.th32ParentProcessID);
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

fs::path this_program()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            throw std::runtime_error("GetModuleFileNameW failed");
        // A path that does not fit is cut and reported with the full buffer size, so only a
        // smaller length proves it complete. Otherwise the buffer doubles, from 260 to 520 to
        // 1040, and the call is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

#else

void set_env(const char* name, const char* value)
{
    ::setenv(name, value, 1);
}

void set_env(const char* name, const std::filesystem::path& value)
{
    ::setenv(name, value.c_str(), 1);
}

void unset_env(const char* name)
{
    ::unsetenv(name);
}

std::optional<std::string> get_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    // Copied, because a later change of the environment may invalidate the pointer.
    return std::string(value);
}

void set_time_zone(const std::optional<std::string>& zone)
{
    if (zone)
        ::setenv("TZ", zone->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Redirects the user-scope settings files into the folder. It affects only QSettings objects
// created afterwards, so call it before the first one.
void isolate_native_settings(const fs::path& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
}

fs::path make_temp_dir(std::string_view prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X in place and creates the folder, so the pattern must be writable
    // and is itself the path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return fs::path(pattern);
}

bool set_modified_time(const fs::path& path, double unix_seconds, bool follow_links)
{
    timespec times[2];
    for (auto& t : times) {
        // The whole seconds are cut off and the rest becomes nanoseconds: 12.25 gives 12 and
        // 250000000. Access and modification time get the same value.
        t.tv_sec = std::time_t(unix_seconds);
        t.tv_nsec = long((unix_seconds - double(t.tv_sec)) * 1e9);
    }
    return ::utimensat(AT_FDCWD, path.c_str(), times, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

std::string current_thread_name()
{
    // Linux keeps at most 15 characters of a thread name plus the terminator, so longer names
    // cannot be read back whole.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code given, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& task : fs::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // A thread that ended since it was listed has no readable file any more and adds an empty
        // name.
        names.push_back(name);
    }
    return names;
}

long process_id()
{
    return long(::getpid());
}

long parent_process_id()
{
    return long(::getppid());
}

fs::path this_program()
{
    return fs::read_symlink("/proc/self/exe");
}

// Returns the front part of a command line; the caller appends the program and its arguments. The
// script ends with the program's own status, with 125 when the display could not be set up, or
// with 143 (128 + 15) after a stop. The later TERM trap replaces the first, so that the program is
// ended before the EXIT trap ends the server and removes the folder.
std::vector<std::string> xvfb_run_command(const std::string& screen)
{
    // The server takes the first free display itself and writes its number once it accepts clients;
    // a server that fails ends the pipe, so the read never waits for nothing. The program runs in the
    // background so that a stop (timeout's TERM) ends it and the server at once, not after it.
    static const char* const script = R"(set -u
dir=$(mktemp -d) || exit 125
mkfifo "$dir/display" || exit 125
Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT
number=
read -r number <"$dir/display"
if [ -z "$number" ]; then
    echo "virtual X server failed to start:" >&2
    cat "$dir/log" >&2
    exit 125
fi
shift
DISPLAY=":$number" "$@" &
program=$!
trap 'kill "$program" 2>/dev/null; exit 143' TERM INT
wait "$program")";
    // After the script, "xvfb" becomes $0 and the screen $1. The script's shift drops the screen,
    // so "$@" is exactly what the caller appended.
    return {"sh", "-c", script, "xvfb", screen};
}

#endif

void set_env(const char* name, const std::string& value)
{
    set_env(name, value.c_str());
}

// Collecting into a set sorts the names and drops duplicates: threads "w2", "w1" and "w1" give
// "w1", "w2". The size is therefore the number of distinct names, not of threads.
std::vector<std::string> thread_names_starting(const std::string& prefix)
{
    std::set<std::string> names;
    for (std::string& name : thread_names())
        if (name.starts_with(prefix))
            names.insert(std::move(name));
    return {names.begin(), names.end()};
}

} // namespace kelvarn::testing
