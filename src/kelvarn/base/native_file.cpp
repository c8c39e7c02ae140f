#include "kelvarn/base/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "kelvarn/base/path_text.h"

namespace kelvarn::native_file {

namespace fs = std::filesystem;

namespace {

// The Windows error codes that have an errno of their own (winerror.h).
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kWriteProtect = 19;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kLockViolation = 33;
constexpr std::uint32_t kHandleDiskFull = 39;
constexpr std::uint32_t kFileExists = 80;
constexpr std::uint32_t kDiskFull = 112;
constexpr std::uint32_t kAlreadyExists = 183;

#ifdef _WIN32
static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND && kPathNotFound == ERROR_PATH_NOT_FOUND &&
              kAccessDenied == ERROR_ACCESS_DENIED && kWriteProtect == ERROR_WRITE_PROTECT &&
              kSharingViolation == ERROR_SHARING_VIOLATION && kLockViolation == ERROR_LOCK_VIOLATION &&
              kHandleDiskFull == ERROR_HANDLE_DISK_FULL && kFileExists == ERROR_FILE_EXISTS &&
              kDiskFull == ERROR_DISK_FULL && kAlreadyExists == ERROR_ALREADY_EXISTS);
#endif

} // namespace

// The C library's text, except that the errno values the file layer gives read the same on Windows,
// whose runtime words some of them differently.
std::string errno_text(int error_number)
{
#ifdef _WIN32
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
    default:
        break;
    }
#endif
    return std::strerror(error_number);
}

FileError os_error(int error_number, const fs::path& path)
{
    return FileError("[Errno " + std::to_string(error_number) + "] " + errno_text(error_number) + ": '" +
                     path_text::to_utf8(path) + "'");
}

int errno_of(const std::error_code& error) noexcept
{
#ifdef _WIN32
    if (error.category() == std::system_category())
        return errno_of_windows_error(static_cast<std::uint32_t>(error.value()));
#endif
    return error.value();
}

FileError os_error(const std::error_code& error, const fs::path& path)
{
#ifdef _WIN32
    return os_error(errno_of(error), path);
#else
    return FileError("[Errno " + std::to_string(error.value()) + "] " + error.message() + ": '" +
                     path_text::to_utf8(path) + "'");
#endif
}

int errno_of_windows_error(std::uint32_t code) noexcept
{
    switch (code) {
    case kDiskFull:
    case kHandleDiskFull:
        return ENOSPC;
    case kAccessDenied:
    case kSharingViolation:
    case kLockViolation:
        return EACCES;
    case kFileNotFound:
    case kPathNotFound:
        return ENOENT;
    case kFileExists:
    case kAlreadyExists:
        return EEXIST;
    case kWriteProtect:
        return EROFS;
    default:
        return EIO;
    }
}

#ifdef _WIN32

namespace {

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

struct HandleCloser
{
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

} // namespace

Writer::~Writer()
{
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));
}

int Writer::open(const fs::path& path, Creation creation)
{
    if (handle_ != nullptr)
        return EIO;
    const DWORD disposition = creation == Creation::New ? CREATE_NEW : CREATE_ALWAYS;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return last_errno();
    handle_ = file;
    return 0;
}

int Writer::write_all(std::string_view bytes)
{
    if (handle_ == nullptr)
        return EIO;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t(1) << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr))
            return last_errno();
        if (written == 0 || written > chunk)
            return EIO; // no progress: never loop for ever
        bytes.remove_prefix(written);
    }
    return 0;
}

int Writer::flush()
{
    if (handle_ == nullptr)
        return EIO;
    return FlushFileBuffers(static_cast<HANDLE>(handle_)) ? 0 : last_errno();
}

int Writer::close()
{
    if (handle_ == nullptr)
        return 0;
    const BOOL closed = CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    return closed ? 0 : last_errno();
}

int write_file(const fs::path& path, std::string_view bytes, Creation creation, bool durable)
{
    return write_file(path, std::span<const std::string_view>(&bytes, 1), creation, durable);
}

int write_file(const fs::path& path, std::span<const std::string_view> parts, Creation creation, bool durable)
{
    Writer file;
    if (const int error = file.open(path, creation))
        return error;
    int error = write_gathered(parts, [&file](std::string_view bytes) { return file.write_all(bytes); });
    if (error == 0 && durable)
        error = file.flush();
    const int close_error = file.close();
    if (error == 0)
        error = close_error;
    if (error != 0)
        remove_file(path);
    return error;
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
    const HandleCloser closer{file};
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

#endif

} // namespace kelvarn::native_file
