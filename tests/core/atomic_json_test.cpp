// The atomic JSON file writer: compact exact text, folders made, whole replacement, failures.

#include <filesystem>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/core/equipment_engine/atomic_json.h"
#include "support/file_size_limit.h"
#include "support/host.h"
#include "support/killed_save.h"

namespace kelvarn::core::equipment_engine {
namespace {

namespace fs = std::filesystem;

// Drives atomic_write_json on real files and judges it by what is left on disk: read gives the
// target's bytes, names_in shows what stands beside it. A listing with the target alone means that
// the temporary file has either become the target or been removed. Two failures are told apart: a
// value that has no JSON text raises DataError and leaves its temporary file behind, while a write
// cut short raises FileError and takes that file along. The fixture gives each test a folder of
// its own, so a listing shows only that test's files.
std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder)
{
    // A folder is listed in no fixed order, so the names are sorted before tests index or compare
    // them. Subfolders are listed by name too, but not entered.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Owns the test's folder, root. Tests may leave temporary files and folders there, as TearDown
// removes the whole tree.
class AtomicJsonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed can be the same in two runs, which then share this path. remove_all therefore
        // clears what an interrupted run may have left before the folder is made.
        root = fs::temp_directory_path() /
               ("kelvarn-atomic-json-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        // With an error code passed, a failed removal is not thrown, so cleaning up cannot fail a
        // test that has passed.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

TEST_F(AtomicJsonTest, WritesCompactTextInKeyOrderIntoNewFolders)
{
    // Neither "a" nor "b" exists yet, so the write has to make both levels.
    const fs::path target = root / "a" / "b" / "coordi_conditions.json";
    // The keys are added one by one in an order that is not alphabetical, so sorted output would
    // show up as a different text.
    Json value = Json::object();
    value["date"] = "2026-09-16";
    value["min_level"] = 260;
    value["memo"] = "코디 \"검색\"\n줄\\끝";
    value["ratio"] = 30.0;
    value["list"] = Json::array({true, nullptr, 1e-05});

    atomic_write_json(target, value);

    const std::string text = read(target);
    // Pins the exact form: 30.0 keeps its fraction, 1e-05 its two-digit exponent, Korean text
    // stays as it is, and just the quotes, the line break and the backslash are escaped.
    EXPECT_EQ(text, "{\"date\":\"2026-09-16\",\"min_level\":260,\"memo\":\"코디 \\\"검색\\\"\\n줄\\\\끝\","
                    "\"ratio\":30.0,\"list\":[true,null,1e-05]}");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(json::loads_strict(text), value);
    EXPECT_EQ(json::loads_strict(text).begin().key(), "date");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"coordi_conditions.json"});
}

TEST_F(AtomicJsonTest, ReplacesALongerOldDocumentCompletely)
{
    const fs::path target = root / "c.json";
    atomic_write_json(target, Json{{"long", std::string(500, 'x')}});
    // Three bytes follow a document of over 500, so writing over the old file in place without
    // cutting it would leave the old tail after "[1]".
    atomic_write_json(target, Json::array({1}));
    EXPECT_EQ(read(target), "[1]");
    atomic_write_json(target.string(), "텍스트"); // a path given as text, a bare value
    EXPECT_EQ(read(target), "\"텍스트\"");
    EXPECT_EQ(names_in(root), std::vector<std::string>{"c.json"});
}

TEST_F(AtomicJsonTest, ValueWithoutJsonFormLeavesTargetAndTemporaryFile)
{
    const fs::path target = root / "c.json";
    atomic_write_json(target, Json{{"old", 1}});
    // A binary value can be held in memory but has no JSON text, so the failure comes from
    // encoding and not from the file system.
    Json bad = Json{{"new", Json::binary({1, 2, 3})}};

    EXPECT_THROW(atomic_write_json(target, bad), DataError);

    EXPECT_EQ(read(target), "{\"old\":1}");
    const auto names = names_in(root);
    ASSERT_EQ(names.size(), 2u);
    // The target sorts first because its name is the beginning of the temporary file's name.
    EXPECT_EQ(names[0], "c.json");
    EXPECT_TRUE(names[1].starts_with("c.json.") && names[1].ends_with(".tmp")) << names[1];
}

TEST_F(AtomicJsonTest, TemporaryNameCarriesProcessAndThread)
{
    const fs::path target = root / "c.json";
    // A failed encoding leaves its temporary file, which is what makes the chosen name visible
    // here.
    Json bad = Json::binary({0});
    EXPECT_THROW(atomic_write_json(target, bad), DataError);
    // Joined at once, so the two attempts do not overlap. Both run in one process, so the names
    // share the process id and must differ in what follows it.
    std::thread([&] { EXPECT_THROW(atomic_write_json(target, bad), DataError); }).join();

    const auto names = names_in(root);
    ASSERT_EQ(names.size(), 2u); // one per writing thread
    const std::string pid = std::to_string(kelvarn::testing::process_id());
    for (const auto& name : names)
        EXPECT_TRUE(name.starts_with("c.json.kelvarn-" + pid + ".")) << name;
    EXPECT_NE(names[0], names[1]);
}

TEST_F(AtomicJsonTest, FileSystemFailuresReachTheCaller)
{
    const fs::path blocker = root / "file";
    atomic_write_json(blocker, 1);
    EXPECT_THROW(atomic_write_json(blocker / "below.json", 1), FileError); // the folder is a file

    const fs::path folder = root / "folder.json";
    fs::create_directories(folder);
    EXPECT_THROW(atomic_write_json(folder, 1), FileError); // a folder cannot be replaced by a file
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(AtomicJsonTest, AWriteCutShortNamesTheTargetAndTakesItsTemporaryFileAlong)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    const fs::path target = root / "coordi_conditions.json";
    atomic_write_json(target, Json{{"old", 1}});
    // Declared outside the inner block because the checks run after the limit object is gone. It
    // stays empty if nothing is thrown, and the comparison below then fails.
    std::string error;
    {
        // The new document takes 74 bytes, 64 of them filler, so a limit of 16 stops it partway.
        const kelvarn::testing::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.applied());
        try {
            atomic_write_json(target, Json{{"new", std::string(64, 'x')}});
        } catch (const FileError& e) {
            error = e.what();
        }
    }
    // The message must carry the target's path, which the caller knows, and not the temporary
    // file's.
    EXPECT_EQ(error, "[Errno 27] " + native_file::errno_text(EFBIG) + ": '" + target.string() + "'");
    EXPECT_EQ(read(target), "{\"old\":1}");
    EXPECT_EQ(names_in(root), std::vector<std::string>{"coordi_conditions.json"});
}

TEST_F(AtomicJsonTest, ConcurrentWritersLeaveOneWholeDocument)
{
    const fs::path target = root / "race.json";
    std::vector<std::thread> writers;
    // Each writer's filler has its own length, from 100 to 800 characters, so a mix of two
    // documents either fails to parse or pairs a writer with the wrong length. Writer 3, for
    // example, must come with 400. The thread takes t by value because the loop goes on changing
    // it.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                atomic_write_json(target, Json{{"writer", t}, {"fill", std::string(std::size_t(100 * (t + 1)), 'x')}});
        });
    for (auto& writer : writers)
        writer.join();
    const Json last = json::loads_strict(read(target));
    const int t = last["writer"];
    EXPECT_EQ(last["fill"].get<std::string>().size(), std::size_t(100 * (t + 1)));
    EXPECT_EQ(names_in(root), std::vector<std::string>{"race.json"});
}

#ifndef _WIN32
// The outfit conditions' killed save leaves its temporary file; the next save of the conditions takes it,
// and the unmarked ones older versions left beside that file of the program's, but beside a file the
// user named only the marked ones, and never a young one or one stamped ahead of now.
TEST_F(AtomicJsonTest, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse)
{
    const fs::path target = root / "coordi_conditions.json";
    const Json huge = std::string(std::size_t(64) << 20, 'x'); // its temporary file is there while it is encoded
    const std::optional<fs::path> killed = kelvarn::testing::leftover_of_a_killed_save(
        root, [](std::string_view name) { return atomic_file::is_temp_name_for("coordi_conditions.json", name); },
        [&] { atomic_write_json(target, huge, atomic_file::Namer::program); });
    // The steps below plant files beside the caught leftover, so without one the test has to stop
    // here.
    ASSERT_TRUE(killed) << "no save was caught before it ended";

    using std::chrono::hours;
    using std::chrono::seconds;
    // Each entry holds a name, its age, and whether the saves below must remove it. A negative age
    // is a time stamp ahead of now.
    const std::vector<kelvarn::testing::Planted> cases = {
        {"coordi_conditions.json.kelvarn-77.8.tmp", hours(2), true},
        {"coordi_conditions.json.41.7.tmp", hours(2), true}, // an older version's
        {"coordi_conditions.json.kelvarn-77.9.tmp", seconds(5), false},
        {"coordi_conditions.json.kelvarn-78.1.tmp", -seconds(45), false}, // another copy's, its clock ahead
        {"coordi_conditions.json.41.8.tmp", -seconds(45), false},
        {"coordi_conditions.json.20240101.tmp", hours(2), false}, // not this writer's naming
        {"export.json.kelvarn-77.8.tmp", hours(2), true},
        {"export.json.41.7.tmp", hours(2), false}, // beside a file the user named: maybe the user's
        {"export.json.20240101.tmp", hours(2), false},
    };
    kelvarn::testing::plant_beside(*killed, cases);

    // Two saves are needed, one for each target's leftovers. The program naming covers the
    // unmarked "41.7" name as well, while the default naming of the second save takes only the
    // marked one.
    atomic_write_json(target, Json{{"new", 1}}, atomic_file::Namer::program);
    atomic_write_json(root / "export.json", Json::array());
    EXPECT_EQ(read(target), "{\"new\":1}");
    kelvarn::testing::expect_taken_away(*killed, cases);
}
#endif

} // namespace
} // namespace kelvarn::core::equipment_engine
