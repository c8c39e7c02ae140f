// The file layer's POSIX calls.

#include "kelvarn/base/native_file.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvarn::native_file {

namespace fs = std::filesystem;

std::string errno_text(int error_number)
{
    // The program's own numbers are asked for first, since strerror knows none of them and would
    // give only an unknown-error text.
    if (const std::string_view own = own_errno_text(error_number); !own.empty())
        return std::string(own);
    return std::strerror(error_number);
}

int errno_of(const std::error_code& error) noexcept
{
    // The category needs no check: on POSIX, system and generic codes both carry errno values.
    return error.value();
}

bool held_by_another(const std::error_code&) noexcept
{
    return false;
}

bool refusal_may_be_held() noexcept
{
    return false;
}

std::string_view text_line_end() noexcept
{
    return "\n";
}

bool detail::rename_keeps_data_order() noexcept
{
    return true;
}

int Writer::open(const fs::path& path, Creation creation, std::optional<fs::perms> permissions)
{
    if (handle_ >= 0)
        return EIO;
    // A mode of 0666 is still cut by the umask: 022 leaves 0644.
    const mode_t mode = permissions ? static_cast<mode_t>(*permissions & fs::perms::mask) : 0666;
    // O_EXCL makes the test for a taken name and the creation one step, so two writers cannot both
    // get the file.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (creation == Creation::New ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0)
        return errno;
    // open() applies the umask; fchmod gives exactly the requested mode, which never goes beyond it.
    if (permissions && ::fchmod(fd, mode) != 0) {
        // Kept before close and unlink, either of which may overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }
    handle_ = fd;
    return 0;
}

int Writer::write_all(std::string_view bytes)
{
    if (handle_ < 0)
        return EIO;
    while (!bytes.empty()) {
        const ssize_t written = ::write(int(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            // A signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO; // no progress: never loop for ever
        // If 4 of 10 bytes were taken, the next call starts at the fifth with 6 left.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int Writer::flush()
{
    if (handle_ < 0)
        return EIO;
    return ::fsync(int(handle_)) == 0 ? 0 : errno;
}

int Writer::close()
{
    if (handle_ < 0)
        return 0;
    const int result = ::close(int(handle_));
    // Forgotten even when close fails: the number may already belong to another file, which a
    // second close would hit.
    handle_ = -1;
    return result == 0 ? 0 : errno;
}

int move_over(const fs::path& from, const fs::path& to)
{
    // rename works only within one file system (EXDEV otherwise), so a temporary file belongs in
    // its target's folder.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void sync_folder(const fs::path& folder) noexcept
{
    // A bare file name has an empty parent path, which means the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

int remove_file(const fs::path& path) noexcept
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int read_all(const fs::path& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Closes the descriptor on every return below; a returned errno is copied out before this
    // close can change it.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Gathered apart from `bytes`, so a read that fails midway leaves the caller's string
    // untouched.
    std::string read;
    struct stat info = {};
    // The size is only a hint for the reservation; the loop reads to the real end, even if the
    // file grows or reports 0.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        read.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    bytes = std::move(read);
    return 0;
}

int modified_seconds(const fs::path& path, double& seconds)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno;
    seconds = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    return 0;
}

NameLimits name_limits(const fs::path& folder)
{
    // pathconf answers for the file system the folder is on; a folder it cannot ask keeps the common one.
    const long name = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // PATH_MAX counts the closing NUL, so 4096 leaves 4095. A pathconf result of -1 (failure or no
    // limit) falls back to NAME_MAX.
    return {name > 0 ? std::size_t(name) : std::size_t(NAME_MAX), std::size_t(PATH_MAX - 1)};
}

bool lengths_in_bytes() noexcept
{
    return true;
}

} // namespace kelvarn::native_file
