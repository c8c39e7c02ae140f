// Linux: async-signal-safe handlers on an alternate signal stack. The faulting thread writes its own
// stack, then asks every other thread in turn, by a signal of its own, to write its stack, waiting a
// bounded time for each, and finally lets the signal's default action end the process.
#include "kelvarn/ui/main/fatal_faults.h"

#if defined(__linux__)

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvarn::main {

namespace {

constexpr int kMaxFrames = 64;
constexpr long kMillisecond = 1'000'000;
// A thread blocked in a system call still answers at once; one that does not within this time has
// its signals blocked or is stuck, and the record goes on without it.
constexpr long kThreadAnswerNs = 250 * kMillisecond;
// Everything the other threads get, so a process of many threads still dies promptly.
constexpr long kAllThreadsNs = 3000 * kMillisecond;
constexpr std::size_t kAltStackSize = 256 * 1024;

constexpr int kFatalSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS};

std::atomic<int> trace_fd{-1};
std::atomic<bool> installed{false};
std::atomic<long> faulting_tid{0};
std::atomic<long> dump_request{0}; // the thread asked to write its stack now
std::atomic<long> dump_done{0};
int dump_signal = 0;

struct LinuxDirent64
{
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

long current_tid()
{
    return long(::syscall(SYS_gettid));
}

void put_bytes(const char* text, std::size_t size)
{
    const int fd = trace_fd.load();
    while (fd >= 0 && size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= std::size_t(written);
    }
}

void put(const char* text)
{
    put_bytes(text, std::strlen(text));
}

void put_number(long value)
{
    char digits[24];
    int at = sizeof digits;
    const bool negative = value < 0;
    unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && at > 1);
    if (negative)
        digits[--at] = '-';
    put_bytes(digits + at, sizeof digits - std::size_t(at));
}

// "Thread 1234 (name)"; the name from /proc, without its line end.
void put_thread_title(long tid)
{
    put("Thread ");
    put_number(tid);
    char path[64] = "/proc/self/task/";
    std::size_t length = std::strlen(path);
    char digits[24];
    int at = sizeof digits;
    unsigned long rest = static_cast<unsigned long>(tid);
    do {
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && at > 0);
    std::memcpy(path + length, digits + at, sizeof digits - std::size_t(at));
    length += sizeof digits - std::size_t(at);
    std::memcpy(path + length, "/comm", 6);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char name[32];
    const ssize_t size = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (size <= 0)
        return;
    std::size_t end = std::size_t(size);
    while (end > 0 && (name[end - 1] == '\n' || name[end - 1] == '\0'))
        --end;
    put(" (");
    put_bytes(name, end);
    put(")");
}

void put_stack()
{
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    const int fd = trace_fd.load();
    if (fd >= 0 && count > 0)
        ::backtrace_symbols_fd(frames, count, fd);
}

const char* fault_name(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (access violation)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGABRT:
        return "SIGABRT (abort)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    default:
        return "unknown signal";
    }
}

long monotonic_ns()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 * kMillisecond + now.tv_nsec;
}

void pause_ns(long ns)
{
    timespec pause = {0, ns};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void dump_handler(int, siginfo_t*, void*)
{
    const int saved_errno = errno;
    const long self = current_tid();
    if (dump_request.load() == self) {
        put("\n");
        put_thread_title(self);
        put(":\n");
        put_stack();
        dump_done.store(self);
    }
    errno = saved_errno;
}

// Parses a /proc/self/task entry name; 0 for "." and "..".
long tid_of(const char* name)
{
    long value = 0;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9')
            return 0;
        value = value * 10 + (*name - '0');
    }
    return value;
}

void dump_other_threads(long self)
{
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        put("\n(the other threads could not be listed)\n");
        return;
    }
    const long deadline = monotonic_ns() + kAllThreadsNs;
    alignas(8) char entries[4096];
    for (;;) {
        const long size = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (size <= 0)
            break;
        for (long offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(entries + offset);
            offset += entry->d_reclen;
            const long tid = tid_of(entry->d_name);
            if (tid == 0 || tid == self)
                continue;
            if (monotonic_ns() >= deadline) {
                put("\n");
                put_thread_title(tid);
                put(": not asked, out of time\n");
                continue;
            }
            dump_done.store(0);
            dump_request.store(tid);
            if (::syscall(SYS_tgkill, ::getpid(), tid, dump_signal) != 0)
                continue; // the thread has ended meanwhile
            const long give_up = monotonic_ns() + kThreadAnswerNs;
            while (dump_done.load() != tid && monotonic_ns() < give_up && monotonic_ns() < deadline)
                pause_ns(kMillisecond);
            if (dump_done.load() != tid) {
                dump_request.store(0); // a late answer writes nothing into the next thread's lines
                put("\n");
                put_thread_title(tid);
                put(": no answer\n");
            }
        }
    }
    dump_request.store(0);
    ::close(dir);
}

void end_by_default_action(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Blocked while this handler runs: delivered on return, for a raised signal as for a real fault
    // (whose instruction would otherwise run again).
    ::syscall(SYS_tgkill, ::getpid(), current_tid(), signal);
}

void fault_handler(int signal, siginfo_t*, void*)
{
    const long self = current_tid();
    long expected = 0;
    if (!faulting_tid.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            end_by_default_action(signal); // a fault while writing the record
            return;
        }
        // Another thread is writing the record and will end the process; this thread answers its
        // request meanwhile, and falls back to the default action should that never come.
        for (int i = 0; i < 10'000; ++i)
            pause_ns(kMillisecond);
        end_by_default_action(signal);
        return;
    }
    put("\nFatal fault: ");
    put(fault_name(signal));
    put("\n");
    put_thread_title(self);
    put(" (faulting thread):\n");
    put_stack();
    dump_other_threads(self);
    put("\nEnd of fault record\n");
    end_by_default_action(signal);
}

} // namespace

void install_fatal_fault_handler(int fd)
{
    trace_fd.store(fd);
    if (installed.exchange(true))
        return;

    // The first backtrace loads the unwinder; done here so a handler never has to.
    void* frames[4];
    ::backtrace(frames, 4);

    static char* alt_stack = new char[kAltStackSize];
    stack_t stack = {};
    stack.ss_sp = alt_stack;
    stack.ss_size = kAltStackSize;
    ::sigaltstack(&stack, nullptr);

    dump_signal = SIGRTMIN + 3;
    struct sigaction dump = {};
    dump.sa_sigaction = dump_handler;
    dump.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&dump.sa_mask);
    ::sigaction(dump_signal, &dump, nullptr);

    struct sigaction fatal = {};
    fatal.sa_sigaction = fault_handler;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    for (int signal : kFatalSignals)
        sigaddset(&fatal.sa_mask, signal);
    for (int signal : kFatalSignals)
        ::sigaction(signal, &fatal, nullptr);
}

void ignore_file_size_signal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace kelvarn::main

#else

namespace kelvarn::main {

// Other systems: no record; the fault ends the process as it would anyway.
void install_fatal_fault_handler(int) {}

// Windows has no such signal: a write past a limit already fails.
void ignore_file_size_signal() {}

} // namespace kelvarn::main

#endif
