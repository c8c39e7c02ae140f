// The system seams' POSIX calls (Linux where the call is Linux's own).

#include "kelvarn/base/platform.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <cerrno>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace kelvarn::platform {

namespace fs = std::filesystem;

std::uint64_t process_id() noexcept
{
    return static_cast<std::uint64_t>(::getpid());
}

std::uint64_t thread_id() noexcept
{
    return static_cast<std::uint64_t>(static_cast<unsigned long>(::pthread_self()));
}

bool local_time(std::time_t seconds, std::tm& local) noexcept
{
    return ::localtime_r(&seconds, &local) != nullptr;
}

void tighten_timer_resolution() noexcept
{
#ifdef __linux__
    // The slack belongs to the thread.
    thread_local bool done = false;
    // The flag is per thread because the setting is: a new thread goes through prctl once, and
    // later calls on that thread cost one test.
    if (!done) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
#endif
}

void name_current_thread(const std::string& name)
{
    // The kernel takes 15 bytes; cut at a UTF-8 character boundary.
    std::size_t length = std::min<std::size_t>(name.size(), 15);
    // A name longer than 15 bytes is refused whole by the call, so it is cut here. For "a"
    // followed by five Hangul syllables (16 bytes) byte 15 is a continuation byte; the cut moves
    // back to 13, the start of the last syllable.
    if (length < name.size()) {
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    ::pthread_setname_np(::pthread_self(), name.substr(0, length).c_str());
}

fs::path executable_path()
{
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
        // incomplete. Only a length below the buffer's size is accepted; otherwise the buffer
        // doubles and the link is read again.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

fs::path home_folder()
{
    if (const char* home = std::getenv("HOME")) {
        std::string text(home);
        // Trailing slashes go: "/home/u//" becomes "/home/u", and a HOME of only slashes ends up
        // empty and is read as the root.
        while (!text.empty() && text.back() == '/')
            text.pop_back();
        return fs::path(text.empty() ? std::string("/") : text);
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return fs::path(entry->pw_dir);
    return fs::path("/");
}

PrivateFolder make_private_folder(const fs::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Kept at once, since the is_directory check may change errno before it is returned.
        const int error = errno;
        std::error_code ec;
        if (error != EEXIST || !fs::is_directory(folder, ec))
            return {error, false};
    }
    // Qt's own settings file of the program may have created the folder first, with the default mode.
    struct stat info = {};
    if (::stat(folder.c_str(), &info) != 0)
        return {errno, false};
    // Ownership is tested before the mode, so another user's folder is reported without any
    // attempt to change it.
    if (info.st_uid != ::geteuid())
        return {0, true};
    // Mode 0755 leaves 055 under the mask and is closed; 0700 leaves 0 and needs no call.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return {errno, false};
    return {};
}

bool owned_by_user(const fs::path& folder) noexcept
{
    struct stat info = {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

int open_crash_record(const fs::path& path) noexcept
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long detail::write_some(int fd, const char* bytes, std::size_t size) noexcept
{
    return long(::write(fd, bytes, size));
}

struct InterruptHandler::Previous
{
    struct sigaction action = {};
};

InterruptHandler::InterruptHandler(void (*handler)(int)) : previous_(std::make_unique<Previous>())
{
    // The flags stay zero, so without SA_RESTART a blocking call broken off by Ctrl+C can fail
    // with EINTR; write_crash_record retries on that.
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_->action);
}

// Nested handlers have to end in reverse order of their making, or an older saved action would
// replace a newer one.
InterruptHandler::~InterruptHandler()
{
    ::sigaction(SIGINT, &previous_->action, nullptr);
}

} // namespace kelvarn::platform
