#pragma once
// The file layer under the program's savers, one interface for both systems: a file created (new or
// emptied) and written whole, flushed, moved over its target in one step, removed, read whole; the
// errno of a failure, Python's OSError text of it, and what the system needs told apart for its
// Korean cause (file_cause.h). The POSIX half is native_file_posix.cpp, the Win32 half (the wide
// calls, a Korean folder survives; the system's error codes become the errno values the program
// shows) native_file_win.cpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "kelvarn/base/errors.h"

namespace kelvarn::native_file {

// The text of an errno as the program shows it ("No space left on device"), the same on both systems.
std::string errno_text(int error_number);

// "[Errno 28] No space left on device: '<path>'" with the path in UTF-8.
FileError os_error(int error_number, const std::filesystem::path& path);
// The same for an error code of the C library or (Windows) of the system, which becomes its errno.
FileError os_error(const std::error_code& error, const std::filesystem::path& path);

// The errno of an error code of the C library or (Windows) of the system.
int errno_of(const std::error_code& error) noexcept;

// Causes the system names that no errno stands for, as numbers of the program's own above every errno
// of both systems, so that the file layer's one error channel still carries them.
inline constexpr int ERRNO_LOGON_FAILED = 0x7001; // a network share refused the user's logon or account
inline constexpr int ERRNO_OTHER_SYSTEM = 0x7002; // a system error no errno describes
// The English words of the numbers above (errno_text gives them), as the C library words its own.
std::string_view own_errno_text(int error_number) noexcept;

// The errno a Windows error code stands for: ENOSPC (28) for a full disk, EACCES (13) for a refused
// file, EBUSY for a shared or locked one, ENOENT (2) for a missing file or folder, EEXIST (17), EROFS
// (30) for a write-protected medium, EIO (5) for a device's fault; a network share's failures become
// ENETUNREACH (unreachable or gone), EAGAIN (busy for now) or ERRNO_LOGON_FAILED; any code the table
// does not know is ERRNO_OTHER_SYSTEM, never a disk fault.
int errno_of_windows_error(std::uint32_t code) noexcept;

// Whether the error code says another program holds the file (Windows' sharing and lock violations).
bool held_by_another(const std::error_code& error) noexcept;
// Whether a refused access (EACCES) may be a file another program holds: Windows reports both alike.
bool refusal_may_be_held() noexcept;

// The line end of a text file on this system: CR LF on Windows, LF elsewhere.
std::string_view text_line_end() noexcept;

// Hands the parts' bytes to `write` in order, short parts gathered in one buffer of about `chunk` bytes so
// that a record of many small pieces takes few system calls; a part that long goes whole. Returns the
// first nonzero result of `write`, or 0.
template <class Write>
int write_gathered(std::span<const std::string_view> parts, Write&& write, std::size_t chunk = std::size_t(1) << 18)
{
    std::string buffer;
    for (const std::string_view part : parts) {
        if (!buffer.empty() && buffer.size() + part.size() > chunk) {
            if (const int error = write(std::string_view(buffer)))
                return error;
            buffer.clear();
        }
        if (part.size() >= chunk) {
            if (const int error = write(part))
                return error;
            continue;
        }
        if (buffer.capacity() < chunk)
            buffer.reserve(chunk);
        buffer.append(part);
    }
    return buffer.empty() ? 0 : write(std::string_view(buffer));
}

enum class Creation
{
    New,    // EEXIST when the name is taken
    Always, // a file of that name is emptied first
};

// How sure a file is to be on the disk before it replaces another.
enum class Durability
{
    None,    // not flushed: a damaged copy is dropped and made again (the response cache)
    Replace, // enough that a crash leaves the old file or the whole new one: flushed where the system does
             // not keep a rename behind the data written before it (Windows); Linux's file systems do
    Full,    // flushed on both systems
};

// A file opened for writing. Each step returns 0 or the errno of its failure.
class Writer
{
public:
    Writer() = default;
    ~Writer(); // closes a file still open; the file itself stays
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // `permissions` (POSIX) are the file's mode from the start, e.g. 0600 for a file holding a secret;
    // Windows files take their folder's ACL instead.
    int open(const std::filesystem::path& path, Creation creation,
             std::optional<std::filesystem::perms> permissions = std::nullopt);
    int write_all(std::string_view bytes); // every count checked: a short write goes on, none is lost
    int flush();                           // fsync / FlushFileBuffers: the bytes are on the disk
    int flush(Durability durability);      // flush() where `durability` asks for it on this system
    int close();

private:
    std::intptr_t handle_ = -1; // the descriptor, or the HANDLE
};

// open, write_all, flush (as `durability` asks) and close. After any failure once the file was made it
// is removed again; a name taken (EEXIST of Creation::New) leaves the other file alone.
int write_file(const std::filesystem::path& path, std::string_view bytes, Creation creation,
               Durability durability = Durability::Full);
// The same with the parts' bytes in order, written as write_gathered hands them out.
int write_file(const std::filesystem::path& path, std::span<const std::string_view> parts, Creation creation,
               Durability durability = Durability::Full);

// "<target's name><tail>" in the target's folder; the name kept a path, so a Korean one survives.
std::filesystem::path beside(const std::filesystem::path& target, std::string_view tail);
// Eight characters picked at random from `alphabet`.
std::string random_tag(std::string_view alphabet);
// "<process id>.<thread id>": two writers never share a temporary file.
std::string writer_tag();

// Opens a new file (Creation::New) at the paths `next_name` gives until one is free, at most 100 tries.
// 0 with `made` set, or the errno (EEXIST once every try found its name taken).
int create_new(const std::function<std::filesystem::path()>& next_name, Writer& file, std::filesystem::path& made,
               std::optional<std::filesystem::perms> permissions = std::nullopt);

// Finishes a temporary file written through `file` and puts it in `target`'s place: flushed as
// `durability` asks, closed, moved over the target. After any failure the temporary file is removed
// and the target is as it was. 0 or the errno.
int replace_with(Writer& file, const std::filesystem::path& temp, const std::filesystem::path& target,
                 Durability durability);

// Closes a temporary file written through `file` and removes it (a file still open cannot be removed
// on Windows).
void discard(Writer& file, const std::filesystem::path& temp) noexcept;

// Moves `from` over `to` in one step (rename / MoveFileExW with write-through). On Windows a target
// that a reader or a scanner holds for a moment is tried again a few times. 0 or the errno.
int move_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a move into `folder` durable where the system needs the folder flushed for it; a file system
// that cannot is no error.
void sync_folder(const std::filesystem::path& folder) noexcept;

// Removes a file (not a folder); 0 or the errno.
int remove_file(const std::filesystem::path& path) noexcept;

// The whole file, opened so that a save may replace it meanwhile. 0 or the errno.
int read_all(const std::filesystem::path& path, std::string& bytes);

// The last write time of the entry itself (a link is not followed) in seconds since 1970. 0 or the errno.
int modified_seconds(const std::filesystem::path& path, double& seconds);

// The longest name and path the system takes for a file in a folder, counted as it counts them: bytes of
// the UTF-8 text on Linux, UTF-16 code units on Windows (what length_of gives on each). A longer one
// fails only at the write, with ENAMETOOLONG.
struct NameLimits
{
    std::size_t name; // one name: what the folder's file system says (255 on ext4, NTFS and most others)
    std::size_t path; // the whole path: PATH_MAX less its end on Linux; MAX_PATH less its end on Windows
                      // unless the system lets programs that ask for it (ours) use long paths
};
NameLimits name_limits(const std::filesystem::path& folder);

// The length of a name or path in the units of NameLimits.
inline std::size_t length_of(const std::filesystem::path& text)
{
    return text.native().size();
}

// Whether those units are bytes (Linux) rather than characters (Windows): a Korean syllable is three.
bool lengths_in_bytes() noexcept;

namespace detail {
// Whether a rename lands after the data written before it without a flush (Linux's file systems).
bool rename_keeps_data_order() noexcept;
// ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION.
bool is_windows_sharing_error(std::uint32_t code) noexcept;
} // namespace detail

} // namespace kelvarn::native_file
