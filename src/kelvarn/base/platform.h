#pragma once
// The system seams besides files (native_file.h): process and thread ids, local time, the timer's
// resolution, thread names, the program's own path and the home folder. The POSIX half is
// platform_posix.cpp, the Win32 half platform_win.cpp.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kelvarn::platform {

// os.getpid().
std::uint64_t process_id() noexcept;
// threading.get_ident(): pthread_self() / GetCurrentThreadId().
std::uint64_t thread_id() noexcept;

// The local calendar time of `seconds`; false when the system cannot give it.
bool local_time(std::time_t seconds, std::tm& local) noexcept;

// Lets a short sleep of the calling thread end close to its time: Linux's timer slack of the thread
// (50 µs unless asked) goes to 1 ns; Windows wakes a sleeper on its timer tick, 15.6 ms unless asked,
// so the process asks for 1 ms once, for the rest of its life.
void tighten_timer_resolution() noexcept;

// Names the calling thread for debuggers and the system's tools (Linux keeps 15 bytes of it).
void name_current_thread(const std::string& name);

// The running executable, or an empty path when the system does not say.
std::filesystem::path executable_path();

// Path.home(): on Windows USERPROFILE, else HOMEDRIVE and HOMEPATH, else the account's profile folder;
// elsewhere HOME when present (an empty one means "/"), else the account's home folder.
std::filesystem::path home_folder();

// Makes `folder` (its parent exists) the user's alone. POSIX: created 0700; an existing folder of the
// user's that group or others may enter is closed to 0700, and another user's folder is `foreign`, left
// as it is. Windows: created, taking the ACL of the user's folder it is made in. `error` is 0 or the errno.
struct PrivateFolder
{
    int error = 0;
    bool foreign = false;
};
PrivateFolder make_private_folder(const std::filesystem::path& folder);
// Whether `folder` is a folder of the user's (Windows: whether it is a folder; its ACL decides the rest).
bool owned_by_user(const std::filesystem::path& folder) noexcept;

// The crash record: a C runtime descriptor, unbuffered, so the last line written is on the system's side
// even when the process dies right after, and a fault handler can write to it too. Created or emptied;
// -1 with errno set when it cannot be.
int open_crash_record(const std::filesystem::path& path) noexcept;
// Writes every byte to such a descriptor; 0 or the errno.
int write_crash_record(int fd, std::string_view bytes) noexcept;

// Calls `handler` on SIGINT (Ctrl+C) for as long as it lives; the handler before it comes back after.
class InterruptHandler
{
public:
    explicit InterruptHandler(void (*handler)(int));
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    struct Previous;
    std::unique_ptr<Previous> previous_;
};

namespace detail {
// One write(2) / _write: the count written, or -1 with errno set.
long write_some(int fd, const char* bytes, std::size_t size) noexcept;
} // namespace detail

} // namespace kelvarn::platform
