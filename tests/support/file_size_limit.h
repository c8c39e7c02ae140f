#pragma once
// A lowered file-size limit for the life of the object, with SIGXFSZ ignored as the program ignores it:
// a write past the limit then fails with EFBIG instead of ending the process. Both are restored after.
// Windows has no per-process file-size limit: there `supported` is false and the tests that cut a write
// short this way skip (GTEST_SKIP() << kNoFileSizeLimit) before they make one.

#include <cstdint>
#include <stdexcept>

#ifndef _WIN32
#include <csignal>

#include <sys/resource.h>
#endif

namespace kelvarn::testing {

inline constexpr const char* kNoFileSizeLimit =
    "Windows has no per-process file-size limit (RLIMIT_FSIZE) to cut a write short";

class FileSizeLimit
{
public:
#ifdef _WIN32
    static constexpr bool supported = false;
    explicit FileSizeLimit(std::uint64_t)
    {
        throw std::logic_error(kNoFileSizeLimit);
    }
#else
    static constexpr bool supported = true;
    explicit FileSizeLimit(std::uint64_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = rlim_t(bytes);
        applied_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
#endif
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the lower limit is in force.
    bool applied() const
    {
        return applied_;
    }

private:
#ifndef _WIN32
    rlimit saved_{};
    void (*old_handler_)(int) = SIG_DFL;
#endif
    bool applied_ = false;
};

} // namespace kelvarn::testing
