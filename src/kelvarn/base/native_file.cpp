// The system-neutral half of the file layer; the calls themselves are in native_file_posix.cpp and
// native_file_win.cpp.

#include "kelvarn/base/native_file.h"

#include <cerrno>
#include <random>

#include "kelvarn/base/path_text.h"
#include "kelvarn/base/platform.h"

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
constexpr std::uint32_t kTooManyOpenFiles = 4;
constexpr std::uint32_t kNotEnoughMemory = 8;
constexpr std::uint32_t kOutOfMemory = 14;
constexpr std::uint32_t kInvalidDrive = 15;
constexpr std::uint32_t kNotSameDevice = 17;
constexpr std::uint32_t kBadNetPath = 53;
constexpr std::uint32_t kNetworkAccessDenied = 65;
constexpr std::uint32_t kBadNetName = 67;
constexpr std::uint32_t kCannotMake = 82;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kInvalidName = 123; // a name with \ / : * ? " < > | or a reserved device name
constexpr std::uint32_t kDirNotEmpty = 145;
constexpr std::uint32_t kBadPathname = 161;
constexpr std::uint32_t kFilenameExcedRange = 206;
constexpr std::uint32_t kDirectory = 267;

constexpr int kNameTries = 100;

} // namespace

FileError os_error(int error_number, const fs::path& path)
{
    return FileError("[Errno " + std::to_string(error_number) + "] " + errno_text(error_number) + ": '" +
                     path_text::to_utf8(path) + "'");
}

FileError os_error(const std::error_code& error, const fs::path& path)
{
    return os_error(errno_of(error), path);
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
    case kNetworkAccessDenied:
    case kCannotMake:
        return EACCES;
    case kInvalidDrive:
    case kBadNetPath:
    case kBadNetName:
        return ENOENT;
    case kInvalidName:
    case kBadPathname:
    case kDirectory:
    case kInvalidParameter:
        return EINVAL;
    case kFilenameExcedRange:
        return ENAMETOOLONG;
    case kTooManyOpenFiles:
        return EMFILE;
    case kNotEnoughMemory:
    case kOutOfMemory:
        return ENOMEM;
    case kNotSameDevice:
        return EXDEV;
    case kDirNotEmpty:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

bool detail::is_windows_sharing_error(std::uint32_t code) noexcept
{
    return code == kSharingViolation || code == kLockViolation;
}

Writer::~Writer()
{
    close();
}

int Writer::flush(Durability durability)
{
    if (durability == Durability::Full || (durability == Durability::Replace && !detail::rename_keeps_data_order()))
        return flush();
    return 0;
}

int write_file(const fs::path& path, std::string_view bytes, Creation creation, Durability durability)
{
    return write_file(path, std::span<const std::string_view>(&bytes, 1), creation, durability);
}

int write_file(const fs::path& path, std::span<const std::string_view> parts, Creation creation, Durability durability)
{
    Writer file;
    if (const int error = file.open(path, creation))
        return error;
    int error = write_gathered(parts, [&file](std::string_view bytes) { return file.write_all(bytes); });
    if (error == 0)
        error = file.flush(durability);
    const int close_error = file.close();
    if (error == 0)
        error = close_error;
    if (error != 0)
        remove_file(path);
    return error;
}

int replace_with(Writer& file, const fs::path& temp, const fs::path& target, Durability durability)
{
    int error = file.flush(durability);
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error == 0)
        error = move_over(temp, target);
    if (error != 0)
        remove_file(temp);
    return error;
}

void discard(Writer& file, const fs::path& temp) noexcept
{
    file.close();
    remove_file(temp);
}

fs::path beside(const fs::path& target, std::string_view tail)
{
    fs::path name = target.filename();
    name += path_text::from_utf8(tail);
    return target.parent_path() / name;
}

std::string random_tag(std::string_view alphabet)
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(8, '0');
    for (char& c : text)
        c = alphabet[pick(engine)];
    return text;
}

std::string writer_tag()
{
    return std::to_string(platform::process_id()) + "." + std::to_string(platform::thread_id());
}

int create_new(const std::function<fs::path()>& next_name, Writer& file, fs::path& made,
               std::optional<fs::perms> permissions)
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const fs::path candidate = next_name();
        const int error = file.open(candidate, Creation::New, permissions);
        if (error == EEXIST)
            continue;
        if (error == 0)
            made = candidate;
        return error;
    }
    return EEXIST;
}

} // namespace kelvarn::native_file
