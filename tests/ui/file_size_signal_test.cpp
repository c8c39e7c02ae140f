// A file-size limit (ulimit -f) turns into a write error once the start-up has ignored SIGXFSZ; each
// case runs in a forked child, whose limit and signal handling end with it.
#include "kelvarn/ui/main/fatal_faults.h"

// Linux only: Windows has neither a file-size limit nor SIGXFSZ.
#ifndef _WIN32

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"

namespace {

namespace fs = std::filesystem;

// The child's wait status after it saves 200 bytes under a 64-byte limit: exit 0 when the save failed
// with the "File too large" error and left the old file whole, 1 otherwise.
int save_past_the_limit(const fs::path& target, bool ignore_signal)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (ignore_signal)
            kelvarn::main::ignore_file_size_signal();
        else
            std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool refused = false;
        try {
            kelvarn::atomic_file::write_bytes(target, std::string(200, 'x'));
        } catch (const kelvarn::FileError& error) {
            refused = std::string(error.what()).starts_with("[Errno 27] ");
        }
        ::_exit(refused && kelvarn::atomic_file::read_bytes(target) == "old" ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(FileSizeSignal, IgnoredItLeavesAWriteErrorAndTheOldFile)
{
    char pattern[] = "/tmp/kelvarn-fsize-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path target = fs::path(pattern) / "saved.json";
    kelvarn::atomic_file::write_bytes(target, "old");

    const int ignored = save_past_the_limit(target, true);
    EXPECT_TRUE(WIFEXITED(ignored) && WEXITSTATUS(ignored) == 0) << ignored;
    // Without it the signal's default action ends the process.
    const int killed = save_past_the_limit(target, false);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGXFSZ) << killed;

    EXPECT_EQ(kelvarn::atomic_file::read_bytes(target), "old");
    fs::remove_all(pattern);
}

} // namespace

#endif // _WIN32
