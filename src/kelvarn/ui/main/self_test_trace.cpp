#include "kelvarn/ui/main/self_test_trace.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "kelvarn/base/errors.h"

namespace kelvarn::main {

namespace {

FileError trace_error(const std::filesystem::path& path, int error)
{
    return FileError("추적 파일을 쓸 수 없습니다: '" + path.string() + "' (" + std::strerror(error) + ")");
}

} // namespace

int open_trace(const std::filesystem::path& path)
{
#ifdef _WIN32
    // The wide call, for a Korean folder; the file is written unbuffered, straight to the system.
    const int fd =
        ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
    if (fd < 0)
        throw trace_error(path, errno);
    return fd;
}

void write_checkpoint(int fd, std::string_view name)
{
    std::string line(name);
    line += '\n';
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
#ifdef _WIN32
        const int written = ::_write(fd, at, unsigned(left));
#else
        const ssize_t written = ::write(fd, at, left);
#endif
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw FileError("추적 파일에 기록하지 못했습니다 (" + std::string(std::strerror(errno)) + ")");
        at += written;
        left -= std::size_t(written);
    }
}

} // namespace kelvarn::main
