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
// A device's own faults: these are the input/output errors.
constexpr std::uint32_t kNotReady = 21;
constexpr std::uint32_t kCrc = 23;
constexpr std::uint32_t kSeek = 25;
constexpr std::uint32_t kSectorNotFound = 27;
constexpr std::uint32_t kWriteFault = 29;
constexpr std::uint32_t kReadFault = 30;
constexpr std::uint32_t kGenFailure = 31;
constexpr std::uint32_t kIoDevice = 1117;
// A file or device in use.
constexpr std::uint32_t kBusy = 170;
constexpr std::uint32_t kDeleteScheduled = 303;
// A network share that cannot be reached or went away.
constexpr std::uint32_t kRemoteNotListening = 51;
constexpr std::uint32_t kDeviceGone = 55;
constexpr std::uint32_t kBadNetResponse = 58;
constexpr std::uint32_t kUnexpectedNetError = 59;
constexpr std::uint32_t kNetNameDeleted = 64;
constexpr std::uint32_t kSemaphoreTimeout = 121;
constexpr std::uint32_t kConnectionUnavailable = 1201;
constexpr std::uint32_t kNoNetOrBadPath = 1203;
constexpr std::uint32_t kNoNetwork = 1222;
constexpr std::uint32_t kNetworkUnreachable = 1231;
constexpr std::uint32_t kHostUnreachable = 1232;
constexpr std::uint32_t kNotConnected = 2250;
// A network share busy for now.
constexpr std::uint32_t kNetworkBusy = 54;
constexpr std::uint32_t kTooManySessions = 69;
constexpr std::uint32_t kSharingPaused = 70;
constexpr std::uint32_t kRequestNotAccepted = 71;
// A network share that refused the user's logon.
constexpr std::uint32_t kInvalidPassword = 86;
constexpr std::uint32_t kCredentialConflict = 1219;
constexpr std::uint32_t kNotAuthenticated = 1244;
constexpr std::uint32_t kNoLogonServers = 1311;
constexpr std::uint32_t kLogonFailure = 1326;
constexpr std::uint32_t kAccountRestriction = 1327;
constexpr std::uint32_t kInvalidLogonHours = 1328;
constexpr std::uint32_t kInvalidWorkstation = 1329;
constexpr std::uint32_t kPasswordExpired = 1330;
constexpr std::uint32_t kAccountDisabled = 1331;
constexpr std::uint32_t kAccountLockedOut = 1909;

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

// Covers just the two numbers this layer adds to the system's errno values; an empty result tells
// the caller that the number is not one of them.
std::string_view own_errno_text(int error_number) noexcept
{
    switch (error_number) {
    case ERRNO_LOGON_FAILED:
        return "Network logon failure";
    case ERRNO_OTHER_SYSTEM:
        return "Other system error";
    default:
        return {};
    }
}

// Folds many system codes into few errno values. Call it for a failure only: code 0 has no case
// and comes out as ERRNO_OTHER_SYSTEM, not as success.
int errno_of_windows_error(std::uint32_t code) noexcept
{
    switch (code) {
    case kDiskFull:
    case kHandleDiskFull:
        return ENOSPC;
    case kAccessDenied:
        return EACCES;
    // A file held open elsewhere is kept apart from a refusal of rights: 32 becomes EBUSY while 5
    // becomes EACCES.
    case kSharingViolation:
    case kLockViolation:
    case kBusy:
    case kDeleteScheduled:
        return EBUSY;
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
        return ENOENT;
    case kBadNetPath:
    case kBadNetName:
    case kRemoteNotListening:
    case kDeviceGone:
    case kBadNetResponse:
    case kUnexpectedNetError:
    case kNetNameDeleted:
    case kSemaphoreTimeout:
    case kConnectionUnavailable:
    case kNoNetOrBadPath:
    case kNoNetwork:
    case kNetworkUnreachable:
    case kHostUnreachable:
    case kNotConnected:
        return ENETUNREACH;
    // Busy shares get EAGAIN, apart from the unreachable ones above, so a caller can tell a
    // passing state from a lost connection.
    case kNetworkBusy:
    case kTooManySessions:
    case kSharingPaused:
    case kRequestNotAccepted:
        return EAGAIN;
    case kInvalidPassword:
    case kCredentialConflict:
    case kNotAuthenticated:
    case kNoLogonServers:
    case kLogonFailure:
    case kAccountRestriction:
    case kInvalidLogonHours:
    case kInvalidWorkstation:
    case kPasswordExpired:
    case kAccountDisabled:
    case kAccountLockedOut:
        return ERRNO_LOGON_FAILED;
    case kNotReady:
    case kCrc:
    case kSeek:
    case kSectorNotFound:
    case kWriteFault:
    case kReadFault:
    case kGenFailure:
    case kIoDevice:
        return EIO;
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
        return ERRNO_OTHER_SYSTEM;
    }
}

// Narrower than the EBUSY group above: kBusy and kDeleteScheduled also map to EBUSY but give false
// here, so the raw code is needed, not the errno.
bool detail::is_windows_sharing_error(std::uint32_t code) noexcept
{
    return code == kSharingViolation || code == kLockViolation;
}

// A close error is lost here, so code that must know it calls close() itself first. This close()
// therefore also runs on a Writer already closed or never opened, as in write_file after a failed
// open.
Writer::~Writer()
{
    close();
}

int Writer::flush(Durability durability)
{
    // Full flushes on any system, Replace only where detail::rename_keeps_data_order() is false.
    // Any other durability returns 0 with nothing flushed.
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
    // Returning before the cleanup below matters: when Creation::New finds the name taken, the
    // file already there must not be removed.
    if (const int error = file.open(path, creation))
        return error;
    int error = write_gathered(parts, [&file](std::string_view bytes) { return file.write_all(bytes); });
    if (error == 0)
        error = file.flush(durability);
    // Closed even after a failed write, and before the removal, since Windows may refuse to delete
    // an open file. The first error wins: a full disk reported by the write is not hidden by a
    // later close error.
    const int close_error = file.close();
    if (error == 0)
        error = close_error;
    if (error != 0)
        remove_file(path);
    return error;
}

// Takes a Writer open on temp and closes it whatever the outcome. The order is fixed: flush,
// close, then rename, so target keeps its old content until the new bytes are complete; a failed
// step before the rename skips it, and any failure removes temp.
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

// Staying in target's directory keeps a later rename within one volume. The tail joins the name
// without a separator: dir/a.json with .tmp gives dir/a.json.tmp.
fs::path beside(const fs::path& target, std::string_view tail)
{
    fs::path name = target.filename();
    name += path_text::from_utf8(tail);
    return target.parent_path() / name;
}

// Draws eight characters from alphabet, which must not be empty: size() - 1 would wrap round to a
// huge bound. Both bounds are inclusive, so 16 characters give indexes 0 to 15. Each thread has
// its own engine, so no lock is needed.
std::string random_tag(std::string_view alphabet)
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(8, '0');
    for (char& c : text)
        c = alphabet[pick(engine)];
    return text;
}

// Process 120 and thread 7 give 120.7. The tag is the same at each call from one thread, so it
// tells concurrent writers apart but not two files of one writer.
std::string writer_tag()
{
    return std::to_string(platform::process_id()) + "." + std::to_string(platform::thread_id());
}

// Asks next_name for a candidate on each try, so that function must vary its answers. The path in
// made is set only on success; on failure it keeps what it held.
int create_new(const std::function<fs::path()>& next_name, Writer& file, fs::path& made,
               std::optional<fs::perms> permissions)
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const fs::path candidate = next_name();
        const int error = file.open(candidate, Creation::New, permissions);
        // Only a taken name is worth another try; an error such as a missing directory would
        // likely meet the next name too.
        if (error == EEXIST)
            continue;
        if (error == 0)
            made = candidate;
        return error;
    }
    return EEXIST;
}

} // namespace kelvarn::native_file
