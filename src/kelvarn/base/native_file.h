#pragma once
// The file layer under the program's savers. On both systems: Python's OSError text of a failure. On
// Windows: the wide Win32 calls a save needs (a temporary file written and flushed, then moved over the
// target in one step), whole-file reads, and the system's error codes as the errno values the program
// shows. Linux keeps its POSIX calls in the modules themselves.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "kelvarn/base/errors.h"

namespace kelvarn::native_file {

// The text of an errno as the program shows it ("No space left on device").
std::string errno_text(int error_number);

// "[Errno 28] No space left on device: '<path>'" with the path in UTF-8.
FileError os_error(int error_number, const std::filesystem::path& path);
// The same for an error code of the C library or (Windows) of the system, which becomes its errno.
FileError os_error(const std::error_code& error, const std::filesystem::path& path);

// The errno of an error code of the C library or (Windows) of the system.
int errno_of(const std::error_code& error) noexcept;

// The errno a Windows error code stands for: ENOSPC (28) for a full disk, EACCES (13) for a refused,
// shared or locked file, ENOENT (2) for a missing file or folder, EEXIST (17), EROFS (30) for a
// write-protected medium, and EIO (5) for any other.
int errno_of_windows_error(std::uint32_t code) noexcept;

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

#ifdef _WIN32

enum class Creation
{
    New,    // CREATE_NEW: EEXIST when the name is taken
    Always, // CREATE_ALWAYS: a file of that name is emptied first
};

// A file written through CreateFileW and WriteFile. Each step returns 0 or the errno of its failure.
class Writer
{
public:
    Writer() = default;
    ~Writer(); // closes a file still open; the file itself stays
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    int open(const std::filesystem::path& path, Creation creation);
    int write_all(std::string_view bytes); // every count checked: a short write goes on, none is lost
    int flush();                           // FlushFileBuffers: the bytes are on the disk
    int close();

private:
    void* handle_ = nullptr;
};

// open, write_all, flush (when `durable`) and close. After any failure once the file was made it is
// removed again; a name taken (EEXIST of Creation::New) leaves the other file alone.
int write_file(const std::filesystem::path& path, std::string_view bytes, Creation creation, bool durable = true);
// The same with the parts' bytes in order, written as write_gathered hands them out.
int write_file(const std::filesystem::path& path, std::span<const std::string_view> parts, Creation creation,
               bool durable = true);

// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): the target is replaced in one step,
// and the call returns once the move is on the disk. A target that a reader or a scanner holds for a
// moment is tried again a few times. 0 or the errno.
int move_over(const std::filesystem::path& from, const std::filesystem::path& to);

// DeleteFileW; 0 or the errno.
int remove_file(const std::filesystem::path& path) noexcept;

// The whole file through CreateFileW and ReadFile, opened so that a save may replace it meanwhile.
// 0 or the errno.
int read_all(const std::filesystem::path& path, std::string& bytes);

// The last write time of the entry itself (a link is not followed) in seconds since 1970. 0 or the errno.
int modified_seconds(const std::filesystem::path& path, double& seconds);

#endif

} // namespace kelvarn::native_file
