/*
 * Opens the self-test's trace and writes its checkpoint lines through the platform's crash-record
 * calls, turning each failure into a FileError with the system's error text.
 */
#include "kelvarn/ui/main/self_test_trace.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/platform.h"

namespace kelvarn::main {

namespace {

FileError trace_error(const std::filesystem::path& path, int error)
{
    return FileError("추적 파일을 쓸 수 없습니다: '" + path.string() + "' (" + std::strerror(error) + ")");
}

} // namespace

int open_trace(const std::filesystem::path& path)
{
    const int fd = platform::open_crash_record(path);
    // errno is taken at once, before building the message can overwrite it.
    if (fd < 0)
        throw trace_error(path, errno);
    return fd;
}

void write_checkpoint(int fd, std::string_view name)
{
    std::string line(name);
    line += '\n';
    if (const int error = platform::write_crash_record(fd, line))
        throw FileError("추적 파일에 기록하지 못했습니다 (" + std::string(std::strerror(error)) + ")");
}

} // namespace kelvarn::main
