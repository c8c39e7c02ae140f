// The file layer's one interface, on both systems: new files never take another's name, a write cut
// short is an errno and no file, a move replaces in one step, reads and removals report their errno.

#include "kelvarn/base/native_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/path_text.h"
#include "support/file_size_limit.h"
#include "support/host.h"

namespace kelvarn::native_file {
namespace {

namespace fs = std::filesystem;

// Gives every test a folder of its own, so tests can run side by side and a listing shows exactly
// what the code under test left behind.
class NativeFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("kelvarn_native_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Reads with the standard stream rather than the layer under test, so a fault there cannot
    // hide itself. Binary mode keeps line ends as stored, and a file that cannot be opened reads
    // as an empty string.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Bare names in a set: a directory listing comes in no fixed order, and the random folder name
    // stays out of the comparison.
    std::set<fs::path> names() const
    {
        std::set<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            found.insert(entry.path().filename());
        return found;
    }

    fs::path dir_;
};

TEST_F(NativeFile, CreateNewPassesOverTakenNamesAndLeavesThemAlone)
{
    std::ofstream(dir_ / "a.0.tmp") << "other";
    std::ofstream(dir_ / "a.1.tmp") << "other";
    int next = 0;
    Writer file;
    fs::path made;
    // The callback must give a new name at each call, since create_new calls it again when a name
    // is taken: numbers 0 and 1 exist already, so the third call's a.2.tmp is the one made.
    ASSERT_EQ(create_new([&] { return beside(dir_ / "a", "." + std::to_string(next++) + ".tmp"); }, file, made), 0);
    EXPECT_EQ(made, dir_ / "a.2.tmp");
    ASSERT_EQ(file.write_all("mine"), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(read(dir_ / "a.0.tmp"), "other");
    EXPECT_EQ(read(made), "mine");

    // Every name taken: EEXIST, and nothing is written.
    Writer again;
    fs::path none;
    EXPECT_EQ(create_new([&] { return dir_ / "a.0.tmp"; }, again, none), EEXIST);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(read(dir_ / "a.0.tmp"), "other");
}

TEST_F(NativeFile, MoveReplacesInOneStepAndReadsAndRemovalsReportTheirErrno)
{
    const fs::path target = dir_ / path_text::from_utf8("기록.json"); // a Korean name survives on Windows too
    ASSERT_EQ(write_file(target, std::string_view("old and longer"), Creation::New), 0);
    EXPECT_EQ(write_file(target, std::string_view("x"), Creation::New), EEXIST);
    const std::string_view parts[] = {"new ", "bytes"};
    // The two parts are written one after the other with nothing between them: "new " and "bytes"
    // read back as "new bytes".
    ASSERT_EQ(write_file(beside(target, ".tmp"), parts, Creation::Always, Durability::None), 0);

    ASSERT_EQ(move_over(beside(target, ".tmp"), target), 0);
    std::string bytes;
    ASSERT_EQ(read_all(target, bytes), 0);
    EXPECT_EQ(bytes, "new bytes");
    EXPECT_EQ(names(), std::set<fs::path>{target.filename()});

    // Emptied first: no tail of the longer file stays.
    ASSERT_EQ(write_file(target, std::string_view("z"), Creation::Always), 0);
    EXPECT_EQ(read(target), "z");

    EXPECT_EQ(remove_file(target), 0);
    EXPECT_EQ(remove_file(target), ENOENT);
    EXPECT_EQ(read_all(target, bytes), ENOENT);
    EXPECT_EQ(move_over(target, dir_ / "other"), ENOENT);
    // The errno has to survive the trip through the exception's text, because line_for sees only
    // what() and must still find the cause in it.
    EXPECT_EQ(file_cause::line_for(os_error(ENOENT, target).what()), "폴더나 파일을 찾을 수 없습니다.");
}

TEST_F(NativeFile, AWriteCutShortIsItsErrnoAndLeavesNoFile)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    int error = 0;
    {
        const kelvarn::testing::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.applied());
        // 4096 bytes cannot fit under the 1024 limit, so the write breaks off after the file has
        // been created, and write_file must remove it again.
        error = write_file(dir_ / "big.csv", std::string(4096, 'x'), Creation::New);
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(file_cause::line_for(os_error(error, dir_ / "big.csv").what()), "파일 크기가 허용 한도를 넘었습니다.");
}

TEST_F(NativeFile, WriterTagNamesTheProcessAndTheThread)
{
    const std::string mine = writer_tag();
    std::string other;
    // join comes before other is read, so the two threads never touch the string at the same time.
    std::thread([&] { other = writer_tag(); }).join();
    const std::string pid = std::to_string(kelvarn::testing::process_id()) + ".";
    EXPECT_TRUE(mine.starts_with(pid)) << mine;
    EXPECT_TRUE(other.starts_with(pid)) << other;
    EXPECT_NE(mine, other);
}

#ifndef _WIN32
// Windows files take their folder's ACL: there is no mode to ask for.
TEST_F(NativeFile, PermissionsAreTheFilesModeFromTheStart)
{
    Writer file;
    ASSERT_EQ(file.open(dir_ / "secret", Creation::New, fs::perms::owner_read | fs::perms::owner_write), 0);
    // Checked while the file is still open and empty: a mode set at close would leave a time when
    // others could read it.
    EXPECT_EQ(fs::status(dir_ / "secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file.close(), 0);
}
#endif

} // namespace
} // namespace kelvarn::native_file
