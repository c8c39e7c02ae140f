// The fatal-fault record, in children that die by the fault: the fault's name and the stacks of the
// faulting thread and of the others. On Linux the children are forked; on Windows (no fork) each is
// this program started again in its child role, and the record comes from the unhandled-exception
// filter and the abort signal instead of signal handlers.
#include "kelvarn/ui/main/fatal_faults.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "kelvarn/base/path_text.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines from the header line beginning "Thread <tid>" up to the next empty line.
std::vector<std::string> section_of(const std::string& record, long tid)
{
    std::istringstream lines(record);
    std::vector<std::string> section;
    bool inside = false;
    const std::string title = "Thread " + std::to_string(tid);
    for (std::string line; std::getline(lines, line);) {
        if (!inside && line.rfind(title, 0) == 0 &&
            (line.size() == title.size() || line[title.size()] == ' ' || line[title.size()] == ':')) {
            inside = true;
            section.push_back(line);
        } else if (inside) {
            if (line.empty())
                break;
            section.push_back(line);
        }
    }
    return section;
}

// backtrace_symbols_fd writes one "<object>(<symbol>+<offset>)[<address>]" line per frame; the Windows
// recorder "<module>(+<offset>) [<address>]".
int frames_in(const std::vector<std::string>& section)
{
#ifdef _WIN32
    constexpr const char* kFrameMark = ") [0x";
#else
    constexpr const char* kFrameMark = ")[0x";
#endif
    int frames = 0;
    for (const std::string& line : section)
        if (line.find(kFrameMark) != std::string::npos)
            ++frames;
    return frames;
}

class FatalFaults : public ::testing::Test
{
protected:
    void SetUp() override { dir_ = kelvarn::testing::make_temp_dir("kelvarn-faults"); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

#ifdef _WIN32

constexpr const char* kTraceVariable = "KELVARN_FAULT_CHILD_TRACE";
constexpr const char* kCaseVariable = "KELVARN_FAULT_CHILD_CASE";
constexpr const char* kTidsMark = "kelvarn-fault-child-tids";

struct Case
{
    const char* name;   // the start of the fault's name in the record
    unsigned exit_code; // what the process ends with
    void (*fault)();
};

// The faults a Windows program meets; a raised signal other than SIGABRT is no exception there.
const Case kCases[] = {
    {"EXCEPTION_ACCESS_VIOLATION", 0xC0000005u,
     [] {
         volatile int* nowhere = nullptr;
         *nowhere = 1; // a real access violation, whose instruction must not run again
     }},
    {"SIGABRT", 3u, [] { std::abort(); }},
    {"EXCEPTION_INT_DIVIDE_BY_ZERO", 0xC0000094u,
     [] {
         volatile int one = 1; // not a constant: the compiler writes 1 / x without a division
         volatile int zero = 0;
         volatile int quotient = one / zero;
         (void)quotient;
     }},
    {"EXCEPTION_ILLEGAL_INSTRUCTION", 0xC000001Du, [] { __builtin_trap(); }},
};

struct Died
{
    unsigned exit_code = 0;
    long main_tid = 0;
    long faulting_tid = 0;
    std::string record;
};

// Child half of the record test: installs the handler on the named trace file, then runs the named
// fault on a second thread while its main thread waits in join.
TEST(FatalFaultsChild, DiesByTheFault)
{
    const auto trace = kelvarn::testing::get_env(kTraceVariable);
    const auto which = kelvarn::testing::get_env(kCaseVariable);
    if (!trace || !which)
        GTEST_SKIP() << "runs only as the child of RecordNamesTheFaultAndHoldsTheStacksOfBothThreads";
    const int fd = ::_wopen(fs::path(kelvarn::path_text::from_utf8(*trace)).c_str(),
                            _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0 || ::_write(fd, "entry\n", 6) != 6)
        std::_Exit(3);
    kelvarn::main::install_fatal_fault_handler(fd);
    const Case& c = kCases[std::stoul(*which)];
    const long main_tid = long(GetCurrentThreadId());
    std::thread worker([&] {
        std::printf("%s %ld %ld\n", kTidsMark, main_tid, long(GetCurrentThreadId()));
        std::fflush(stdout);
        c.fault();
    });
    worker.join();
    std::_Exit(5);
}

Died die_in_child(const fs::path& trace, std::size_t which)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kTraceVariable), QString::fromStdWString(trace.wstring()));
    env.insert(QString::fromLatin1(kCaseVariable), QString::number(which));
    child.setProcessEnvironment(env);
    child.start(QString::fromStdWString(kelvarn::testing::this_program().wstring()),
                {QStringLiteral("--gtest_filter=FatalFaultsChild.DiesByTheFault")});
    Died died;
    EXPECT_TRUE(child.waitForFinished(30'000)) << "the child did not end";
    const std::string out = child.readAllStandardOutput().toStdString();
    const std::size_t mark = out.find(kTidsMark);
    EXPECT_NE(mark, std::string::npos) << out;
    if (mark != std::string::npos)
        std::istringstream(out.substr(mark + std::string(kTidsMark).size())) >> died.main_tid >> died.faulting_tid;
    died.exit_code = unsigned(child.exitCode());
    died.record = read_file(trace);
    return died;
}

TEST_F(FatalFaults, RecordNamesTheFaultAndHoldsTheStacksOfBothThreads)
{
    for (std::size_t which = 0; which < std::size(kCases); ++which) {
        const Case& c = kCases[which];
        SCOPED_TRACE(c.name);
        const fs::path trace = dir_ / "native-trace.log";
        const Died died = die_in_child(trace, which);
        // The checkpoints written before stay in front of the record.
        EXPECT_EQ(died.record.rfind("entry\n", 0), 0u);
        EXPECT_EQ(died.exit_code, c.exit_code) << std::hex << died.exit_code; // as without the record
        EXPECT_NE(died.record.find(std::string("Fatal fault: ") + c.name), std::string::npos) << died.record;

        const std::vector<std::string> faulting = section_of(died.record, died.faulting_tid);
        ASSERT_FALSE(faulting.empty()) << died.record;
        EXPECT_NE(faulting[0].find("(faulting thread)"), std::string::npos) << faulting[0];
        EXPECT_GE(frames_in(faulting), 3) << died.record;

        // The waiting main thread's stack (the recorder names no functions, so not that it is join).
        const std::vector<std::string> waiting = section_of(died.record, died.main_tid);
        ASSERT_FALSE(waiting.empty()) << died.record;
        EXPECT_EQ(waiting[0].find("(faulting thread)"), std::string::npos);
        EXPECT_GE(frames_in(waiting), 3) << died.record;
        EXPECT_NE(died.record.find("End of fault record"), std::string::npos);
    }
}

// The system's error reporting, which could write a dump of the whole memory, is never called on a
// crash of the program.
TEST(CrashDumps, CrashReachesNoErrorReporting)
{
    kelvarn::main::keep_memory_out_of_crash_dumps();
    const UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    EXPECT_NE(mode & SEM_NOGPFAULTERRORBOX, 0u);
}

#else

long this_tid()
{
    return long(::syscall(SYS_gettid));
}

// Waits until thread `tid` of this process sleeps, which the main thread of the child below does
// only once it waits in join; the child's alarm bounds the wait.
void wait_until_asleep(long tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    for (;;) {
        std::ifstream in(path);
        std::string stat;
        std::getline(in, stat);
        const std::size_t name_end = stat.rfind(')');
        if (name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S')
            return;
        std::this_thread::yield();
    }
}

struct Died
{
    int signal = 0;
    long main_tid = 0;
    long faulting_tid = 0;
    std::string record;
};

// Forks a child that installs the handler on a fresh trace file, then runs `fault` on a second
// thread while its main thread waits in join.
template <class Fault> Died die_in_child(const fs::path& trace, Fault fault)
{
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30); // a child whose fault was not fatal still ends
        ::close(pipe_fds[0]);
        const int fd = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, "entry\n", 6) != 6)
            ::_exit(3);
        kelvarn::main::install_fatal_fault_handler(fd);
        long tids[2] = {this_tid(), 0};
        std::thread worker([&] {
            tids[1] = this_tid();
            if (::write(pipe_fds[1], tids, sizeof tids) != sizeof tids)
                ::_exit(4);
            wait_until_asleep(tids[0]); // the main thread's stack must show the join
            fault();
        });
        worker.join();
        ::_exit(5);
    }
    ::close(pipe_fds[1]);
    Died died;
    long tids[2] = {0, 0};
    EXPECT_EQ(::read(pipe_fds[0], tids, sizeof tids), ssize_t(sizeof tids));
    ::close(pipe_fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    died.signal = WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    died.main_tid = tids[0];
    died.faulting_tid = tids[1];
    died.record = read_file(trace);
    return died;
}

// A real access violation, whose instruction must not run again. The sanitizer build would stop at the
// null pointer before the access faults.
[[gnu::no_sanitize("null")]] void write_through_null()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST_F(FatalFaults, RecordNamesTheFaultAndHoldsTheStacksOfBothThreads)
{
    struct Case
    {
        const char* name;
        int signal;
        void (*fault)();
    };
    const Case cases[] = {
        {"SIGSEGV", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"SIGSEGV", SIGSEGV, write_through_null}, // a real access violation
        {"SIGABRT", SIGABRT, [] { std::abort(); }},
        {"SIGFPE", SIGFPE, [] { ::raise(SIGFPE); }},
        {"SIGILL", SIGILL, [] { ::raise(SIGILL); }},
        {"SIGBUS", SIGBUS, [] { ::raise(SIGBUS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path trace = dir_ / "native-trace.log";
        const Died died = die_in_child(trace, c.fault);
        // The checkpoints written before stay in front of the record.
        EXPECT_EQ(died.record.rfind("entry\n", 0), 0u);
        EXPECT_EQ(died.signal, c.signal); // the default action still ends the process
        EXPECT_NE(died.record.find(std::string("Fatal fault: ") + c.name), std::string::npos) << died.record;

        const std::vector<std::string> faulting = section_of(died.record, died.faulting_tid);
        ASSERT_FALSE(faulting.empty()) << died.record;
        EXPECT_NE(faulting[0].find("(faulting thread)"), std::string::npos) << faulting[0];
        EXPECT_GE(frames_in(faulting), 3) << died.record;

        const std::vector<std::string> waiting = section_of(died.record, died.main_tid);
        ASSERT_FALSE(waiting.empty()) << died.record;
        EXPECT_EQ(waiting[0].find("(faulting thread)"), std::string::npos);
        EXPECT_GE(frames_in(waiting), 3) << died.record;
        // The main thread's stack is the one waiting for the worker (std::thread::join).
        bool in_join = false;
        for (const std::string& line : waiting)
            in_join = in_join || line.find("_ZNSt6thread4joinEv") != std::string::npos;
        EXPECT_TRUE(in_join) << died.record;
        EXPECT_NE(died.record.find("End of fault record"), std::string::npos);
    }
}

// A crash of the program with core dumps allowed (the soft limit raised to the hard one, the core
// written beside the process as the system's pattern says) leaves no core, while the record is written
// as before, other threads' names read from /proc included, and holds no copy of the API key the
// process held in memory.
TEST_F(FatalFaults, CrashLeavesNoCoreAndNoKeyInTheRecord)
{
    const std::string key = "test_f3b1c9a0e4d24b6f8a7c5e1d2b3a4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d";
    const fs::path trace = dir_ / "native-trace.log";
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        rlimit limit = {};
        if (::getrlimit(RLIMIT_CORE, &limit) != 0)
            ::_exit(3);
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_CORE, &limit) != 0 || ::chdir(dir_.c_str()) != 0)
            ::_exit(3);
        kelvarn::main::keep_memory_out_of_crash_dumps();
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
            ::_exit(6);
        const int fd = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            ::_exit(3);
        kelvarn::main::install_fatal_fault_handler(fd);
        ::setenv("KELVARN_NEXON_API_KEY", key.c_str(), 1);
        std::vector<std::string> copies(64, key);
        std::atomic<bool> named{false};
        std::thread other([&] {
            ::pthread_setname_np(::pthread_self(), "kelvarn-other");
            named = true;
            for (;;)
                ::pause();
        });
        while (!named)
            std::this_thread::yield();
        ::raise(SIGSEGV); // dumps a core by default, and the sanitizers let it through
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(status));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind("core", 0), 0u) << entry.path();
    const std::string record = read_file(trace);
    EXPECT_NE(record.find("Fatal fault: SIGSEGV"), std::string::npos) << record;
    EXPECT_NE(record.find("(kelvarn-other)"), std::string::npos) << record;
    EXPECT_NE(record.find("End of fault record"), std::string::npos) << record;
    EXPECT_EQ(record.find(key), std::string::npos);
}

// A thread that blocks every signal cannot answer: the record says so after a bounded wait, and the
// process still dies by the fault. Linux only: the Windows recorder suspends the other threads, which
// no thread can refuse.
TEST_F(FatalFaults, ThreadThatCannotAnswerIsNamedAndSkipped)
{
    const fs::path trace = dir_ / "native-trace.log";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        const int fd = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            ::_exit(3);
        kelvarn::main::install_fatal_fault_handler(fd);
        std::atomic<long> deaf_tid{0};
        std::thread deaf([&] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            deaf_tid = this_tid();
            for (;;)
                ::pause();
        });
        while (deaf_tid == 0)
            std::this_thread::yield();
        const long tid = deaf_tid;
        if (::write(pipe_fds[1], &tid, sizeof tid) != sizeof tid)
            ::_exit(4);
        ::raise(SIGSEGV);
        ::_exit(5);
    }
    ::close(pipe_fds[1]);
    long deaf_tid = 0;
    ASSERT_EQ(::read(pipe_fds[0], &deaf_tid, sizeof deaf_tid), ssize_t(sizeof deaf_tid));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string record = read_file(trace);
    const std::vector<std::string> deaf = section_of(record, deaf_tid);
    ASSERT_EQ(deaf.size(), 1u) << record;
    EXPECT_NE(deaf[0].find(": no answer"), std::string::npos) << record;
    EXPECT_NE(record.find("End of fault record"), std::string::npos);
}

#endif

} // namespace
