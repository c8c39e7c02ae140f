// The system seams' Win32 calls.

#include "kelvarn/base/platform.h"

#include <cerrno>
#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <shlobj.h>

#include "kelvarn/base/environment.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"

namespace kelvarn::platform {

namespace fs = std::filesystem;

namespace {

// The account's profile folder as the shell knows it, for an environment without the usual variables.
fs::path profile_folder()
{
    PWSTR folder = nullptr;
    fs::path result;
    // The shell allocates the text, and the path takes its own copy before the buffer is freed.
    // The free below runs on the failure path too, where a null pointer is accepted.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder)) && folder != nullptr)
        result = fs::path(folder);
    CoTaskMemFree(folder);
    return result;
}

} // namespace

std::uint64_t process_id() noexcept
{
    return GetCurrentProcessId();
}

std::uint64_t thread_id() noexcept
{
    return GetCurrentThreadId();
}

bool local_time(std::time_t seconds, std::tm& local) noexcept
{
    // The Microsoft function takes the result first and returns 0 on success, the reverse of
    // localtime_r in both respects.
    return localtime_s(&local, &seconds) == 0;
}

void tighten_timer_resolution() noexcept
{
    // A function-local static is initialized once even when several threads arrive together, so
    // the request is made a single time for the process.
    static const bool done = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)done;
}

void name_current_thread(const std::string& name)
{
    // The first call only measures. The length is passed explicitly, so the count holds no
    // terminator; the wstring supplies its own for c_str. An empty name measures 0 and stays
    // empty.
    const int size = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), size);
    // Windows 10 1607 and later; looked up so that older systems still start.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description != nullptr)
        set_description(GetCurrentThread(), wide.c_str());
}

fs::path executable_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // On a path too long for the buffer the call returns the buffer's full size, so only a
        // smaller length proves the path complete. The buffer doubles from MAX_PATH until it is.
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

fs::path home_folder()
{
    if (std::optional<std::string> profile = environment::get("USERPROFILE"); profile && !profile->empty())
        return path_text::from_utf8(*profile);
    if (std::optional<std::string> home = environment::get("HOMEPATH"))
        return path_text::from_utf8(environment::get("HOMEDRIVE").value_or(std::string()) + *home);
    return profile_folder();
}

PrivateFolder make_private_folder(const fs::path& folder)
{
    std::error_code ec;
    // A folder that is already there leaves ec clear and so counts as success. The foreign flag is
    // never set on this system.
    fs::create_directory(folder, ec);
    return {ec ? native_file::errno_of(ec) : 0, false};
}

bool owned_by_user(const fs::path& folder) noexcept
{
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

int open_crash_record(const fs::path& path) noexcept
{
    // The wide call, for a Korean folder.
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long detail::write_some(int fd, const char* bytes, std::size_t size) noexcept
{
    // _write takes an unsigned count and returns an int, so one call is held to 1 GiB and its
    // result fits. write_crash_record loops over what is left: 3 GiB take at least three calls.
    return long(::_write(fd, bytes, unsigned(std::min<std::size_t>(size, std::size_t(1) << 30))));
}

struct InterruptHandler::Previous
{
    void (*handler)(int);
};

// signal returns the handler it replaces, so installing the new one and remembering the old one is
// a single call.
InterruptHandler::InterruptHandler(void (*handler)(int))
    : previous_(std::make_unique<Previous>(Previous{std::signal(SIGINT, handler)}))
{
}

InterruptHandler::~InterruptHandler()
{
    std::signal(SIGINT, previous_->handler);
}

} // namespace kelvarn::platform
