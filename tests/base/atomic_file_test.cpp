#include "kelvarn/base/atomic_file.h"

#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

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

} // namespace
} // namespace kelvarn::atomic_file
