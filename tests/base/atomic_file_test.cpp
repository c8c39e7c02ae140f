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
#include "kelvarn/base/path_text.h"
#include "support/killed_save.h"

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

TEST(AtomicFileNames, MarkedNamesAreTheProgramsAndUnmarkedOnesAreKeptApart)
{
    struct Case
    {
        const char* name;
        bool marked;   // is_temp_name_for("report.csv", name)
        bool any;      // is_temp_name(name)
        bool unmarked; // is_unmarked_temp_name_for("report.csv", name)
        bool writer;   // is_unmarked_writer_temp_name_for("report.csv", name)
    };
    const Case cases[] = {
        {"report.csv.kelvarn-0123abcd.tmp", true, true, false, false},
        {"report.csv.kelvarn-41.7.tmp", true, true, false, false},
        {"report.csv.kelvarn-41.7.1700000000000000000.tmp", true, true, false, false},
        {"xreport.csv.kelvarn-0123abcd.tmp", false, true, false, false},
        {"report.csv.kelvarn-.tmp", false, false, false, false},
        {"report.csv.kelvarn-ABCD.tmp", false, false, false, false},
        {"report.csv.kelvarn-4..7.tmp", false, false, false, false},
        {"report.csv.kelvarn-.47.tmp", false, false, false, false},
        {"report.csv.kelvarn-0123abcd.tmp.bak", false, false, false, false},
        {".kelvarn-0123abcd.tmp", false, false, false, false},
        {"report.csv.20240101.tmp", false, false, true, false}, // a user's file has this shape too
        {"report.csv.zz00zz00.tmp", false, false, true, false},
        {"report.csv.ZZ00ZZ00.tmp", false, false, false, false},
        {"report.csv.0123abc.tmp", false, false, false, false},
        {"report.csv.41.7.tmp", false, false, false, true},
        {"report.csv.41.7.9.tmp", false, false, false, false},
        {"report.csv.41..tmp", false, false, false, false},
        {"report.csv-0123abcd.tmp", false, false, false, false},
        {"report.csv.tmp", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_temp_name_for("report.csv", c.name), c.marked) << c.name;
        EXPECT_EQ(is_temp_name(c.name), c.any) << c.name;
        EXPECT_EQ(is_unmarked_temp_name_for("report.csv", c.name), c.unmarked) << c.name;
        EXPECT_EQ(is_unmarked_writer_temp_name_for("report.csv", c.name), c.writer) << c.name;
    }
    EXPECT_EQ(temp_path_for(fs::path("folder") / path_text::from_utf8("결과.csv"), "41.7"),
              fs::path("folder") / path_text::from_utf8("결과.csv.kelvarn-41.7.tmp"));
}

using kelvarn::testing::plant;
using kelvarn::testing::stamp;

// The saves a search repeats list no folder: after the first save of a target its folder is listed
// again only once a young temporary seen there may have become a leftover.
TEST_F(AtomicFile, RepeatedSavesListTheFolderOnlyWhileAYoungTemporaryMayBecomeALeftover)
{
    const auto source = std::make_shared<clock::FakeSource>(clock::now_utc());
    const clock::ScopedSource scoped(source);
    const fs::path target = dir_ / "record.json";
    const fs::path young = dir_ / "record.json.kelvarn-y0un9000.tmp";
    plant(young, std::chrono::seconds(0)); // another copy writing now
    write_bytes(target, "1");
    EXPECT_TRUE(fs::exists(young));

    const fs::path later = dir_ / "record.json.kelvarn-1a7e0000.tmp";
    plant(later, std::chrono::hours(2));
    write_bytes(target, "2"); // the young one cannot be a leftover yet: nothing is listed
    EXPECT_TRUE(fs::exists(later));

    source->advance(31.0);
    write_bytes(target, "3");
    EXPECT_FALSE(fs::exists(young));
    EXPECT_FALSE(fs::exists(later));

    const fs::path last = dir_ / "record.json.kelvarn-1a570000.tmp";
    plant(last, std::chrono::hours(2));
    source->advance(3600.0);
    write_bytes(target, "4"); // that listing saw no young one: none again in this process
    EXPECT_TRUE(fs::exists(last));
    EXPECT_EQ(read_bytes(target), "4");
}

#ifndef _WIN32
// Saves `size` bytes to `target` in a child killed while its temporary file is there.
std::optional<fs::path> leftover_of_a_killed_save(const fs::path& target, std::size_t size)
{
    const std::string target_name = target.filename().string();
    return kelvarn::testing::leftover_of_a_killed_save(
        target.parent_path(), [&](std::string_view name) { return is_temp_name_for(target_name, name); },
        [&] { write_bytes(target, std::string(size, 'x')); });
}

std::optional<fs::path> killed_save_of(const fs::path& target)
{
    std::optional<fs::path> killed;
    for (std::size_t size = std::size_t(64) << 20; !killed && size <= (std::size_t(512) << 20); size *= 2)
        killed = leftover_of_a_killed_save(target, size);
    return killed;
}

// Beside an export the user named, only the marked temporary files of its killed saves go: a user's own
// file of the shape older versions gave, another running copy's temporary file stamped ahead of this
// clock, a young one and every other name stay.
TEST_F(AtomicFile, ASaveRemovesWhatAKilledSaveOfItsTargetLeftAndNothingElse)
{
    const fs::path target = dir_ / "report.csv";
    const std::optional<fs::path> killed = killed_save_of(target);
    ASSERT_TRUE(killed) << "no save was caught before it ended";
    // A later save, past the grace in which a young temporary may be another instance's save.
    stamp(*killed, std::chrono::hours(2));

    const std::vector<std::string> kept = {
        "report.csv.20240101.tmp",         // the user's own
        "report.csv.zz00zz00.tmp",         // an older version's shape, which a user's file can have too
        "report.csv.41.7.tmp",             //
        "other.csv.kelvarn-0123abcd.tmp",  // another target's
        "report.csv.kelvarn-ABCDEFGH.tmp", // not the program's tag
        "report.csv.bak",
        "xreport.csv.kelvarn-0123abcd.tmp",
    };
    for (const std::string& name : kept)
        plant(dir_ / name, std::chrono::hours(2));
    plant(dir_ / "report.csv.kelvarn-zz00zz00.tmp", std::chrono::hours(2));
    plant(dir_ / "report.csv.kelvarn-4242.7.tmp", -std::chrono::seconds(45)); // another copy's, clock ahead
    plant(dir_ / "report.csv.kelvarn-y0un9000.tmp", std::chrono::seconds(5)); // another copy writing now
    fs::create_directory(dir_ / "report.csv.kelvarn-folder00.tmp");
    stamp(dir_ / "report.csv.kelvarn-folder00.tmp", std::chrono::hours(2));

    write_bytes(target, "a,b\n");
    EXPECT_EQ(read_bytes(target), "a,b\n");
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"report.csv", "report.csv.kelvarn-4242.7.tmp", "report.csv.kelvarn-y0un9000.tmp",
                     "report.csv.kelvarn-folder00.tmp"});
    EXPECT_EQ(names_in(dir_), expected);
}

// A file the program names itself also loses what killed saves of older versions left under its
// unmarked name; still never a young one or one stamped ahead of now.
TEST_F(AtomicFile, AProgramsOwnFileAlsoLosesTheUnmarkedLeftoversOfOlderVersions)
{
    const fs::path target = dir_ / "hexa_core_catalog.json";
    const std::optional<fs::path> killed = killed_save_of(target);
    ASSERT_TRUE(killed) << "no save was caught before it ended";
    using std::chrono::hours;
    using std::chrono::seconds;
    const std::vector<kelvarn::testing::Planted> cases = {
        {"hexa_core_catalog.json.a1b2c3d4.tmp", hours(2), true},
        {"hexa_core_catalog.json.20240101.tmp", seconds(31), true},
        {"hexa_core_catalog.json.y0un9000.tmp", seconds(5), false},
        {"hexa_core_catalog.json.ahead000.tmp", -seconds(45), false},
        {"hexa_core_catalog.json.41.7.tmp", hours(2), false}, // not this writer's
        {"hexa_core_catalog.json-a1b2c3d4.tmp", hours(2), false},
        {"soul_catalog_user.json.a1b2c3d4.tmp", hours(2), false},
    };
    kelvarn::testing::plant_beside(*killed, cases);

    save("HEXA 코어 목록을 저장하지 못했습니다", target, "{}", Namer::program);
    kelvarn::testing::expect_taken_away(*killed, cases);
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
