#include "kelvarn/base/atomic_file.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::atomic_file {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("kelvarn_atomic_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::set<std::string> names_in(const fs::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

#ifndef _WIN32
    static mode_t mode_of(const fs::path& path)
    {
        struct stat info = {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
#endif

    fs::path dir_;
};

#ifndef _WIN32
// Sets the process umask for one scope.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};
#endif

TEST_F(AtomicFile, WritesBytesExactlyAndLeavesOnlyTheTarget)
{
    const std::string cases[] = {"", "{\"a\":1}", std::string("\0\xff\r\n\x80", 5), std::string(3 << 20, 'x')};
    const fs::path target = dir_ / "record.json";
    for (const std::string& bytes : cases) {
        write_bytes(target, bytes);
        EXPECT_EQ(read_bytes(target), bytes);
        EXPECT_EQ(names_in(dir_), std::set<std::string>{"record.json"});
    }
}

TEST_F(AtomicFile, ReplacesTheTargetInsteadOfRewritingIt)
{
    const fs::path target = dir_ / "settings.json";
    write_bytes(target, "old");
    std::ifstream reader(target, std::ios::binary); // a reader that opened the old file
#ifdef _WIN32
    // Windows replaces no file another program holds open: the save fails whole, and succeeds once
    // the reader is done.
    EXPECT_THROW(write_bytes(target, "new content"), FileError);
    EXPECT_EQ(read_bytes(target), "old");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"settings.json"});
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old");
    reader.close();
    write_bytes(target, "new content");
    EXPECT_EQ(read_bytes(target), "new content");
#else
    write_bytes(target, "new content");
    EXPECT_EQ(read_bytes(target), "new content");
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old");
#endif
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"settings.json"});
}

// POSIX modes and the umask; a Windows file has an access list and a read-only flag instead.
#ifndef _WIN32
TEST_F(AtomicFile, GivesTheNewFileTheRequestedMode)
{
    struct Case
    {
        std::optional<fs::perms> permissions;
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, 022, 0600},
        {fs::perms::owner_read | fs::perms::owner_write, 0, 0600},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, 077, 0640},
        {std::nullopt, 022, 0644}, // no mode asked: the default mode under the umask
        {std::nullopt, 077, 0600},
    };
    const fs::path target = dir_ / "key.bin";
    for (const Case& c : cases) {
        if (fs::exists(target))
            ::chmod(target.c_str(), 0666); // an existing target's mode must not carry over
        ScopedUmask mask(c.umask);
        write_bytes(target, "secret", c.permissions);
        EXPECT_EQ(mode_of(target), c.expected) << "umask " << std::oct << c.umask;
    }
}
#endif

TEST_F(AtomicFile, MissingFolderThrowsAndCreatesNothing)
{
    const fs::path target = dir_ / "missing" / "record.json";
    try {
        write_bytes(target, "data");
        FAIL() << "write into a missing folder must throw";
    } catch (const FileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(target.string()), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
    EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(AtomicFile, FailedRenameLeavesTheTargetAndNoTemporaryFile)
{
    const fs::path target = dir_ / "export.csv"; // a folder: the rename over it is refused
    fs::create_directory(target);
    write_bytes(target / "inside.txt", "kept");

    try {
        write_bytes(target, "replacement");
        FAIL() << "replacing a folder must throw";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
    }
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(read_bytes(target / "inside.txt"), "kept");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"export.csv"});
    EXPECT_EQ(names_in(target), std::set<std::string>{"inside.txt"});
}

TEST_F(AtomicFile, ReadBytesThrowsWhenTheFileCannotBeRead)
{
    EXPECT_THROW(read_bytes(dir_ / "absent.json"), FileError);
    EXPECT_THROW(read_bytes(dir_), FileError); // a folder
}

#ifndef _WIN32
// Forks a child that saves `size` bytes to `target` and kills it (SIGKILL) once its temporary file is
// there: the temporary it left, or none when the save ended before it was seen.
std::optional<fs::path> leftover_of_a_killed_save(const fs::path& target, std::size_t size)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::alarm(20); // a child the test failed to kill still ends
        // On a thread of its own: the temporary names come from a per-thread generator.
        std::thread([&] {
            try {
                write_bytes(target, std::string(size, 'x'));
            } catch (...) {
            }
        }).join();
        ::_exit(0);
    }
    std::optional<fs::path> temp;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!temp && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            if (is_temp_name_for(target.filename().string(), it->path().filename().string()))
                temp = it->path();
        if (!temp && ::waitpid(child, &status, WNOHANG) == child)
            return std::nullopt; // saved whole before it was seen
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (temp && fs::exists(*temp))
        return temp;
    return std::nullopt;
}

TEST_F(AtomicFile, ASaveRemovesWhatAKilledSaveOfItsTargetLeftAndNothingElse)
{
    const fs::path target = dir_ / "report.csv";
    std::optional<fs::path> killed;
    for (std::size_t size = std::size_t(64) << 20; !killed && size <= (std::size_t(512) << 20); size *= 2)
        killed = leftover_of_a_killed_save(target, size);
    ASSERT_TRUE(killed) << "no save was caught before it ended";
    // A later save, past the grace in which a young temporary may be another instance's save.
    const auto aged = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(*killed, aged);

    // Of these only the old ones of the target's own naming go; a folder of that name is no file of a save.
    const std::vector<std::string> kept = {"other.csv.0123abcd.tmp",  "report.csv.ABCDEFGH.tmp",
                                           "report.csv.0123abc.tmp",  "report.csv.bak",
                                           "report.csv-0123abcd.tmp", "xreport.csv.0123abcd.tmp"};
    for (const std::string& name : kept) {
        std::ofstream(dir_ / name) << "keep";
        fs::last_write_time(dir_ / name, aged);
    }
    std::ofstream(dir_ / "report.csv.zz00zz00.tmp") << "left";
    fs::last_write_time(dir_ / "report.csv.zz00zz00.tmp", aged);
    std::ofstream(dir_ / "report.csv.y0un9000.tmp") << "another instance writing now";
    fs::create_directory(dir_ / "report.csv.folder00.tmp");
    fs::last_write_time(dir_ / "report.csv.folder00.tmp", aged);

    write_bytes(target, "a,b\n");
    EXPECT_EQ(read_bytes(target), "a,b\n");
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"report.csv", "report.csv.folder00.tmp", "report.csv.y0un9000.tmp"});
    EXPECT_EQ(names_in(dir_), expected);
}

// Saves of one target at once each hold their temporary file: none removes another's as a leftover, even
// where the clock makes every temporary look old enough to be one.
// POSIX only: Windows may refuse a rename over a file another thread is renaming into place that moment.
TEST_F(AtomicFile, SavesOfOneTargetAtOnceKeepEachOthersTemporaryFile)
{
    const auto later = std::make_shared<clock::FakeSource>(clock::now_utc() + std::chrono::hours(2));
    const clock::ScopedSource scoped(later);
    const fs::path target = dir_ / "shared.csv";
    std::atomic<int> failures = 0;
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([&, t] {
            const std::string bytes(std::size_t(256) << 10, char('a' + t));
            for (int i = 0; i < 40; ++i) {
                try {
                    write_bytes(target, bytes);
                } catch (const FileError&) {
                    ++failures;
                }
            }
        });
    for (std::thread& saver : savers)
        saver.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"shared.csv"});
}

#endif

} // namespace
} // namespace kelvarn::atomic_file
