// The file layer's Win32 calls: the wide ones, so a Korean folder survives, with the system's error
// codes turned into the errno values the program shows.

#include "kelvarn/base/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kelvarn::native_file {

namespace fs = std::filesystem;

namespace {

// The codes native_file.cpp knows by number (winerror.h).
static_assert(ERROR_FILE_NOT_FOUND == 2 && ERROR_PATH_NOT_FOUND == 3 && ERROR_ACCESS_DENIED == 5 &&
              ERROR_WRITE_PROTECT == 19 && ERROR_SHARING_VIOLATION == 32 && ERROR_LOCK_VIOLATION == 33 &&
              ERROR_HANDLE_DISK_FULL == 39 && ERROR_FILE_EXISTS == 80 && ERROR_DISK_FULL == 112 &&
              ERROR_ALREADY_EXISTS == 183);
static_assert(ERROR_TOO_MANY_OPEN_FILES == 4 && ERROR_NOT_ENOUGH_MEMORY == 8 && ERROR_OUTOFMEMORY == 14 &&
              ERROR_INVALID_DRIVE == 15 && ERROR_NOT_SAME_DEVICE == 17 && ERROR_BAD_NETPATH == 53 &&
              ERROR_NETWORK_ACCESS_DENIED == 65 && ERROR_BAD_NET_NAME == 67 && ERROR_CANNOT_MAKE == 82 &&
              ERROR_INVALID_PARAMETER == 87 && ERROR_INVALID_NAME == 123 && ERROR_DIR_NOT_EMPTY == 145 &&
              ERROR_BAD_PATHNAME == 161 && ERROR_FILENAME_EXCED_RANGE == 206 && ERROR_DIRECTORY == 267);

// How long a move whose target is held for a moment keeps trying, and the longest pause between two
// tries. A virus scanner or another writer's replace can hold the target for a good part of a second.
constexpr ULONGLONG kMoveBudgetMs = 2000;
constexpr DWORD kMoveLongestPauseMs = 50;

int last_errno()
{
    return errno_of_windows_error(GetLastError());
}

// A file another process holds briefly (a reader, an indexer, a virus scanner) refuses the move with
// one of these; a folder or a read-only file refuses it for good.
bool held_for_a_moment(DWORD code, const fs::path& target)
{
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return true;
    if (code != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

HANDLE handle_of(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

// The C runtime words some of the errno values the file layer gives differently: they read as on Linux.
std::string errno_text(int error_number)
{
    switch (error_number) {
    case ENOENT:
        return "No such file or directory";
    case EIO:
        return "Input/output error";
    case EACCES:
        return "Permission denied";
    case EEXIST:
        return "File exists";
    case ENOSPC:
        return "No space left on device";
    case EROFS:
        return "Read-only file system";
    case EBUSY:
        return "Device or resource busy";
    case EAGAIN:
        return "Resource temporarily unavailable";
    case ENETUNREACH:
        return "Network is unreachable";
    default:
        if (const std::string_view own = own_errno_text(error_number); !own.empty())
            return std::string(own);
        return std::strerror(error_number);
    }
}

int errno_of(const std::error_code& error) noexcept
{
    if (error.category() == std::system_category())
        return errno_of_windows_error(static_cast<std::uint32_t>(error.value()));
    return error.value();
}

bool held_by_another(const std::error_code& error) noexcept
{
    return error.category() == std::system_category() &&
           detail::is_windows_sharing_error(static_cast<std::uint32_t>(error.value()));
}

bool refusal_may_be_held() noexcept
{
    return true;
}

std::string_view text_line_end() noexcept
{
    return "\r\n";
}

bool detail::rename_keeps_data_order() noexcept
{
    return false;
}

int Writer::open(const fs::path& path, Creation creation, std::optional<fs::perms> permissions)
{
    // Windows files carry ACLs, not modes: a new file takes its folder's, which below the user's
    // profile admit the user, the system and administrators only.
    (void)permissions;
    if (handle_ != -1)
        return EIO;
    const DWORD disposition = creation == Creation::New ? CREATE_NEW : CREATE_ALWAYS;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return last_errno();
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

int Writer::write_all(std::string_view bytes)
{
    if (handle_ == -1)
        return EIO;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t(1) << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data(), chunk, &written, nullptr))
            return last_errno();
        if (written == 0 || written > chunk)
            return EIO; // no progress: never loop for ever
        bytes.remove_prefix(written);
    }
    return 0;
}

int Writer::flush()
{
    if (handle_ == -1)
        return EIO;
    return FlushFileBuffers(handle_of(handle_)) ? 0 : last_errno();
}

int Writer::close()
{
    if (handle_ == -1)
        return 0;
    const BOOL closed = CloseHandle(handle_of(handle_));
    handle_ = -1;
    return closed ? 0 : last_errno();
}

int move_over(const fs::path& from, const fs::path& to)
{
    const ULONGLONG started = GetTickCount64();
    for (DWORD pause = 1;; pause = std::min(pause * 2, kMoveLongestPauseMs)) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const DWORD code = GetLastError();
        if (GetTickCount64() - started >= kMoveBudgetMs || !held_for_a_moment(code, to))
            return errno_of_windows_error(code);
        Sleep(pause);
    }
}

// MOVEFILE_WRITE_THROUGH has made the move durable already.
void sync_folder(const fs::path&) noexcept {}

int remove_file(const fs::path& path) noexcept
{
    return DeleteFileW(path.c_str()) ? 0 : last_errno();
}

int read_all(const fs::path& path, std::string& bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return last_errno();
    struct Closer
    {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{file};
    std::string read;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
        read.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return last_errno();
        if (got == 0)
            break;
        read.append(buffer, got);
    }
    bytes = std::move(read);
    return 0;
}

int modified_seconds(const fs::path& path, double& seconds)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return last_errno();
    // FILETIME counts 100 ns steps since 1601-01-01.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
    const std::uint64_t ticks =
        (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    seconds = double(std::int64_t(ticks) - std::int64_t(kUnixEpoch)) / 1e7;
    return 0;
}

NameLimits name_limits(const fs::path& folder)
{
    NameLimits limits{255, MAX_PATH - 1};
    // The volume's own longest name (255 on NTFS, exFAT and FAT32 alike).
    std::wstring root(MAX_PATH + 1, L'\0');
    DWORD longest = 0;
    const fs::path native = fs::path(folder).make_preferred();
    if (!folder.empty() && GetVolumePathNameW(native.c_str(), root.data(), DWORD(root.size())) &&
        GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0)
        limits.name = longest;
    // The manifest asks for long paths; the system grants them where its policy allows (Windows 10 1607
    // and later; this call is missing before, and then so are long paths).
    using Enabled = BOOLEAN(WINAPI*)();
    if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
        if (const auto enabled =
                reinterpret_cast<Enabled>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled"))))
            if (enabled())
                limits.path = 32767 - 1;
    return limits;
}

bool lengths_in_bytes() noexcept
{
    return false;
}

} // namespace kelvarn::native_file
