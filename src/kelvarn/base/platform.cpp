// The system-neutral half of the platform seams; the calls are in platform_posix.cpp and platform_win.cpp.

#include "kelvarn/base/platform.h"

#include <cerrno>

namespace kelvarn::platform {

int write_crash_record(int fd, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const long written = detail::write_some(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        bytes.remove_prefix(std::size_t(written));
    }
    return 0;
}

} // namespace kelvarn::platform
