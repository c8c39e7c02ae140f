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
#include <sys/prctl.h>
#include <sys/resource.h>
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

void keep_memory_out_of_crash_dumps()
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0)
        return;
    // Without the flag, no core file at least (the hard limit stays: a child may raise it again).
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
}

void ignore_file_size_signal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace kelvarn::main

#elif defined(_WIN32) && (defined(__x86_64__) || defined(_M_X64))

// Windows: an unhandled structured exception (access violation, illegal instruction, arithmetic
// fault, misaligned data, stack overflow) and abort() are recorded. The faulting thread only hands its
// registers to a recorder thread made at installation and waits: a thread out of stack can do no more.
// The recorder writes the faulting thread's stack from those registers, then suspends every other
// thread in turn to write its stack, and the fault ends the process with its own code (abort with 3).
// The wait is bounded, so a recorder stuck on a lock that the fault left held never keeps the process.

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

namespace kelvarn::main {

namespace {

constexpr int kMaxFrames = 64;
constexpr DWORD kRecordMs = 5000;       // the whole record, then the process ends regardless
constexpr DWORD kOtherFaultMs = 10'000; // a second faulting thread waits for the first one's record
constexpr SIZE_T kRecorderStack = 256 * 1024;
constexpr UINT kAbortExitCode = 3; // what abort() ends the process with
// libgcc raises a C++ exception as this code (its low bytes vary); with no handler the runtime's own
// filter continues it, and libgcc then calls std::terminate. This filter does the same.
constexpr DWORD kGccExceptionMask = 0x20ffffff;
constexpr DWORD kGccException = 0x20474343;

std::atomic<HANDLE> trace_handle{INVALID_HANDLE_VALUE};
std::atomic<bool> installed{false};
std::atomic<DWORD> faulting_thread{0};
HANDLE fault_event = nullptr; // set by the faulting thread once its registers are copied
HANDLE done_event = nullptr;  // set by the recorder when the record is complete
DWORD recorder_thread = 0;
const char* fault_title = "";
CONTEXT fault_context;

void put_bytes(const char* text, std::size_t size)
{
    const HANDLE out = trace_handle.load();
    while (out != INVALID_HANDLE_VALUE && size > 0) {
        DWORD written = 0;
        if (!WriteFile(out, text, DWORD(size), &written, nullptr) || written == 0)
            return;
        text += written;
        size -= written;
    }
}

void put(const char* text)
{
    put_bytes(text, std::strlen(text));
}

void put_number(std::uint64_t value, unsigned base)
{
    char digits[24];
    int at = sizeof digits;
    do {
        digits[--at] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && at > 0);
    put_bytes(digits + at, sizeof digits - std::size_t(at));
}

void put_thread_title(DWORD thread)
{
    // Without the thread's name: reading a description allocates on the heap, which a fault may have
    // left locked.
    put("Thread ");
    put_number(thread, 10);
}

const char* fault_name(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "EXCEPTION_ACCESS_VIOLATION (access violation)";
    case EXCEPTION_IN_PAGE_ERROR:
        return "EXCEPTION_IN_PAGE_ERROR (access violation)";
    case EXCEPTION_STACK_OVERFLOW:
        return "EXCEPTION_STACK_OVERFLOW (stack overflow)";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "EXCEPTION_ILLEGAL_INSTRUCTION (illegal instruction)";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "EXCEPTION_PRIV_INSTRUCTION (illegal instruction)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "EXCEPTION_INT_DIVIDE_BY_ZERO (arithmetic fault)";
    case EXCEPTION_INT_OVERFLOW:
        return "EXCEPTION_INT_OVERFLOW (arithmetic fault)";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
        return "EXCEPTION_FLT (arithmetic fault)";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "EXCEPTION_DATATYPE_MISALIGNMENT (bus error)";
    default:
        return "unknown exception";
    }
}

bool readable(DWORD64 address)
{
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) == 0 || info.State != MEM_COMMIT)
        return false;
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (info.Protect & kReadable) != 0 && (info.Protect & PAGE_GUARD) == 0;
}

// "  Kelvarn.exe(+0x1a2b3c) [0x7ff6...]", as backtrace_symbols_fd writes a frame.
void put_frame(DWORD64 address)
{
    static wchar_t wide[MAX_PATH];
    static char name[MAX_PATH * 3];
    put("  ");
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(address), &module) &&
        module != nullptr) {
        const DWORD length = GetModuleFileNameW(module, wide, MAX_PATH);
        DWORD start = length;
        while (start > 0 && wide[start - 1] != L'\\' && wide[start - 1] != L'/')
            --start;
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide + start, int(length - start), name, int(sizeof name),
                                             nullptr, nullptr);
        put_bytes(name, size > 0 ? std::size_t(size) : 0);
        put("(+0x");
        put_number(address - reinterpret_cast<DWORD64>(module), 16);
        put(")");
    }
    put(" [0x");
    put_number(address, 16);
    put("]\n");
}

// Walks the stack by the unwind tables every x64 function but a leaf carries.
void put_stack(CONTEXT context)
{
    for (int frame = 0; frame < kMaxFrames && context.Rip != 0; ++frame) {
        put_frame(context.Rip);
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        if (function == nullptr) {
            // A leaf function: the return address is on top of the stack.
            if (!readable(context.Rsp))
                return;
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        PVOID handler_data = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data, &establisher,
                         nullptr);
    }
}

void dump_other_threads(DWORD self, DWORD faulting)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        put("\n(the other threads could not be listed)\n");
        return;
    }
    const DWORD process = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        const DWORD id = entry.th32ThreadID;
        if (entry.th32OwnerProcessID != process || id == self || id == faulting)
            continue;
        put("\n");
        put_thread_title(id);
        const HANDLE thread =
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, id);
        if (thread == nullptr) {
            put(": not readable\n");
            continue;
        }
        if (SuspendThread(thread) == DWORD(-1)) {
            put(": not readable\n"); // ended meanwhile
        } else {
            CONTEXT context;
            std::memset(&context, 0, sizeof context);
            context.ContextFlags = CONTEXT_FULL;
            if (GetThreadContext(thread, &context)) {
                put(":\n");
                put_stack(context);
            } else {
                put(": not readable\n");
            }
            ResumeThread(thread);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

DWORD WINAPI recorder(void*)
{
    WaitForSingleObject(fault_event, INFINITE);
    const DWORD faulting = faulting_thread.load();
    put("\nFatal fault: ");
    put(fault_title);
    put("\n");
    put_thread_title(faulting);
    put(" (faulting thread):\n");
    put_stack(fault_context);
    dump_other_threads(GetCurrentThreadId(), faulting);
    put("\nEnd of fault record\n");
    SetEvent(done_event);
    return 0;
}

[[noreturn]] void record_and_end(const char* title, const CONTEXT& context, UINT exit_code)
{
    const DWORD self = GetCurrentThreadId();
    DWORD expected = 0;
    if (!faulting_thread.compare_exchange_strong(expected, self)) {
        // A fault while writing the record ends at once; another thread's fault waits for the record.
        if (expected != self && self != recorder_thread)
            WaitForSingleObject(done_event, kOtherFaultMs);
        TerminateProcess(GetCurrentProcess(), exit_code);
    }
    fault_title = title;
    std::memcpy(&fault_context, &context, sizeof context);
    SetEvent(fault_event);
    WaitForSingleObject(done_event, kRecordMs);
    // Not ExitProcess: its library shutdown could wait for a lock a suspended thread holds.
    TerminateProcess(GetCurrentProcess(), exit_code);
    for (;;)
        Sleep(INFINITE);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if ((code & kGccExceptionMask) == kGccException &&
        (info->ExceptionRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0)
        return EXCEPTION_CONTINUE_EXECUTION;
    record_and_end(fault_name(code), *info->ContextRecord, UINT(code));
}

void on_abort(int)
{
    CONTEXT context;
    std::memset(&context, 0, sizeof context);
    RtlCaptureContext(&context);
    record_and_end("SIGABRT (abort)", context, kAbortExitCode);
}

} // namespace

void install_fatal_fault_handler(int fd)
{
    trace_handle.store(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    if (installed.exchange(true))
        return;

    // Unattended: the runtime's and the system's error boxes would wait for a click that never comes.
    _set_error_mode(_OUT_TO_STDERR);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    fault_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, kRecorderStack, recorder, nullptr, 0, &recorder_thread);
    if (fault_event == nullptr || done_event == nullptr || thread == nullptr)
        return; // no record: the fault ends the process as it would anyway
    CloseHandle(thread);
    SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort);
}

namespace {

// Outside the self-test: the fault ends the process at once, before the system's error reporting.
LONG WINAPI end_without_report(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if ((code & kGccExceptionMask) == kGccException &&
        (info->ExceptionRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0)
        return EXCEPTION_CONTINUE_EXECUTION;
    TerminateProcess(GetCurrentProcess(), UINT(code));
    for (;;)
        Sleep(INFINITE);
}

} // namespace

void keep_memory_out_of_crash_dumps()
{
    // No error reporting on a crash, and so no dump of it (nothing here writes one either).
    SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX);
    if (!installed.load())
        SetUnhandledExceptionFilter(end_without_report);
}

// Windows has no such signal: a write past a limit already fails with an error the savers report.
void ignore_file_size_signal() {}

} // namespace kelvarn::main

#else

namespace kelvarn::main {

// Other systems: no record; the fault ends the process as it would anyway.
void install_fatal_fault_handler(int) {}

void keep_memory_out_of_crash_dumps() {}

void ignore_file_size_signal() {}

} // namespace kelvarn::main

#endif
