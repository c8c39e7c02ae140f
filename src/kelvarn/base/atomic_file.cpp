#include "kelvarn/base/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/native_file.h"

namespace kelvarn::atomic_file {

namespace fs = std::filesystem;

namespace {

// Python's OSError text: "[Errno 2] No such file or directory: 'path'".
FileError file_error(int error_number, const fs::path& path)
{
    return native_file::os_error(error_number, path);
}

constexpr std::string_view kRandomDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kRandomLength = 8;
constexpr std::string_view kTempSuffix = ".tmp";

std::string random_part()
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, int(kRandomDigits.size()) - 1);
    std::string text(kRandomLength, '0');
    for (char& c : text)
        c = kRandomDigits[std::size_t(pick(engine))];
    return text;
}

fs::path temp_path_for(const fs::path& path)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::path name = path.filename(); // kept a path: a Korean name survives on Windows too
    name += "." + random_part() + std::string(kTempSuffix);
    return folder / name;
}

#ifndef _WIN32

class Fd
{
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now; returns the errno of a failed close, else 0.
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Makes the rename itself durable; a file system that cannot sync folders is no error.
void sync_folder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes and syncs the temporary file; returns the errno of the first failure, else 0.
int fill_temp(int fd, std::string_view bytes, std::optional<fs::perms> permissions)
{
    // open() applies the umask; fchmod gives exactly the requested mode, which never goes beyond it.
    if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions & fs::perms::mask)) != 0)
        return errno;
    if (const int error = write_all(fd, bytes))
        return error;
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

#endif

} // namespace

#ifndef _WIN32

void write_bytes(const fs::path& path, std::string_view bytes, std::optional<fs::perms> permissions)
{
    const mode_t mode = permissions ? static_cast<mode_t>(*permissions & fs::perms::mask) : 0666;
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temp_path_for(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            throw file_error(errno, path);
    }
    if (fd < 0)
        throw file_error(EEXIST, path);

    Fd file(fd);
    int error = fill_temp(file.get(), bytes, permissions);
    const int close_error = file.close();
    if (error == 0)
        error = close_error;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw file_error(error, path);
    }
    sync_folder(temp.parent_path());
}

std::string read_bytes(const fs::path& path)
{
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw file_error(errno, path);
    std::string bytes;
    struct stat info = {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw file_error(errno, path);
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

#else

void write_bytes(const fs::path& path, std::string_view bytes, std::optional<fs::perms> permissions)
{
    // Windows files carry ACLs, not modes: the temporary file takes its folder's, which below the
    // user's profile admit the user, the system and administrators only.
    (void)permissions;
    fs::path temp;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temp = temp_path_for(path);
        error = native_file::write_file(temp, bytes, native_file::Creation::New);
    }
    if (error != 0)
        throw file_error(error, path);
    if (const int moved = native_file::move_over(temp, path)) {
        native_file::remove_file(temp);
        throw file_error(moved, path);
    }
}

std::string read_bytes(const fs::path& path)
{
    std::string bytes;
    if (const int error = native_file::read_all(path, bytes))
        throw file_error(error, path);
    return bytes;
}

#endif

bool is_temp_name_for(std::string_view target_name, std::string_view name)
{
    if (name.size() != target_name.size() + 1 + kRandomLength + kTempSuffix.size() || !name.starts_with(target_name) ||
        !name.ends_with(kTempSuffix) || name[target_name.size()] != '.')
        return false;
    const std::string_view random = name.substr(target_name.size() + 1, kRandomLength);
    return random.find_first_not_of(kRandomDigits) == std::string_view::npos;
}

bool is_temp_name(std::string_view name)
{
    constexpr std::size_t tail = 1 + kRandomLength + kTempSuffix.size();
    return name.size() > tail && is_temp_name_for(name.substr(0, name.size() - tail), name);
}

void remove_stale_temp_files(const fs::path& folder, const std::function<bool(std::string_view name)>& is_leftover,
                             std::chrono::seconds grace) noexcept
{
    try {
        const auto now = clock::now_utc();
        std::vector<fs::path> stale;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!is_leftover(it->path().filename().string()))
                continue;
            std::error_code entry_ec;
            if (!fs::is_regular_file(it->symlink_status(entry_ec)))
                continue;
            const auto written = fs::last_write_time(it->path(), entry_ec);
            if (entry_ec)
                continue;
            // A time far ahead of now is a clock that was set back, not a save in progress.
            const auto age = now - std::chrono::file_clock::to_sys(written);
            if (age >= grace || age <= -grace)
                stale.push_back(it->path());
        }
        for (const fs::path& file : stale) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } catch (...) {
    }
}

std::string failure_text(std::string_view what, const fs::path& file, std::string_view system_text)
{
    return std::string(what) + ": '" + file.string() + "'\n" + file_cause::line_for(system_text);
}

std::string platform_text(std::string text)
{
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
#else
    return text;
#endif
}

} // namespace kelvarn::atomic_file
