/*
 * Runs folder preparation, leftover removal, the migration hook, the folder constants and the
 * version strings against throwaway directories. The root override and the hook are process-wide
 * state, so the fixture sets both before each of its tests and drops the hook afterwards. Outside
 * Windows, a pair of tests restarts this same binary through a symbolic link: the parent passes a
 * file path in an environment variable, the child writes the root it computed there, and the
 * parent compares it with the link target's folder.
 */
#include "kelvarn/paths.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/version.h"
#include "support/host.h"

#ifndef _WIN32
// POSIX leaves this declaration to the program. The spawn below passes it on, which is how the
// child receives KELVARN_PATHS_CHILD_OUT.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
namespace paths = kelvarn::paths;

// Canonical because fs::path compares by text: a temporary folder reached through a link would
// otherwise differ from the same folder with its links resolved.
fs::path make_temp_dir()
{
    return fs::canonical(kelvarn::testing::make_temp_dir("kelvarn-paths"));
}

// Lists everything below `root` with forward slashes on every platform. Folders get a trailing
// slash, so a plain file named runtime cannot pass for the folder, and the set makes the
// unspecified iteration order irrelevant.
std::set<std::string> tree(const fs::path& root)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).generic_string() + (entry.is_directory() ? "/" : ""));
    return entries;
}

class PathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base_ = make_temp_dir();
        // Code that consults these variables lands in the temporary folder instead of the real
        // user's own folders.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "KELVARN_CONFIG_DIR", "LOCALAPPDATA"})
            kelvarn::testing::set_env(name, base_);
        // One level below base_, which leaves room for a sibling root such as base_ / "other".
        root_ = base_ / "install";
        fs::create_directory(root_);
        paths::override_root(root_);
        // Records each call instead of migrating anything. It captures `this`, so it must not
        // outlive the fixture.
        paths::set_migration_hook([this](const fs::path& root, const fs::path& destination) {
            calls_.push_back({root, destination});
        });
    }
    void TearDown() override
    {
        // An empty function releases the captured `this` before the fixture is destroyed.
        paths::set_migration_hook({});
        fs::remove_all(base_);
    }

    fs::path base_, root_;
    // One pair per hook call, in call order, so its size is the number of migrations requested.
    std::vector<std::pair<fs::path, fs::path>> calls_;
};

TEST_F(PathsTest, FreshInstallGetsExactlyTheFiveFoldersThenTheMigration)
{
    paths::ensure_runtime_dirs();
    EXPECT_EQ(tree(root_), (std::set<std::string>{"runtime/", "runtime/api_cache/", "runtime/checkpoints/",
                                                  "runtime/logs/", "user_data/"}));
    // ASSERT rather than EXPECT, since the next lines index the first element.
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].first, root_);
    EXPECT_EQ(calls_[0].second, root_ / "user_data");
}

// The hook runs on every call, not just when folders were created, so whatever is installed there
// must tolerate repetition.
TEST_F(PathsTest, SecondCallCreatesNothingAndMigratesAgain)
{
    paths::ensure_runtime_dirs();
    const auto before = tree(root_);
    EXPECT_NO_THROW(paths::ensure_runtime_dirs());
    EXPECT_EQ(tree(root_), before);
    EXPECT_EQ(calls_.size(), 2u);
}

// Only what the program's writers named: their marked temporary files in each folder, and in the
// response cache's own folder the unmarked names of its older versions. A user's file of an older
// version's shape, a young one and one stamped ahead of now (another running copy's) stay.
TEST_F(PathsTest, StartUpRemovesOnlyOldLeftoversOfTheOwnWriters)
{
    // Makes the folders first, because an ofstream does not create missing parents.
    paths::ensure_runtime_dirs();
    const auto now = fs::file_time_type::clock::now();
    // Age counts backwards from one shared `now`: 31 gives a file written 31 seconds ago, -45 one
    // stamped 45 seconds in the future.
    const auto plant = [&](const std::string& name, std::chrono::seconds age) {
        std::ofstream(root_ / name) << "x";
        fs::last_write_time(root_ / name, now - age);
    };
    using std::chrono::seconds;
    const std::vector<std::string> gone = {
        "user_data/hexa_core_catalog.json.kelvarn-a1b2c3d4.tmp",
        "user_data/unified_search_presets.json.kelvarn-ab0c12de.tmp",
        "user_data/coordi_conditions.json.kelvarn-41.7.tmp",
        "user_data/equipment_catalog_user.json.kelvarn-41.140234.tmp",
        "runtime/api_cache/api.json.kelvarn-41.7.1700000000000000000.tmp",
        "runtime/api_cache/api.json.41.7.1700000000000000000.tmp", // the response cache's older naming
        "runtime/checkpoints/x.json.kelvarn-zzzzzzzz.tmp",
        "runtime/logs/x.log.kelvarn-00000000.tmp",
        "runtime/x.json.kelvarn-00000000.tmp",
    };
    // 31 seconds counts as old here and 5 seconds below does not, so the age limit lies between
    // the two.
    for (const std::string& name : gone)
        plant(name, seconds(31));
    // Planted an hour old, so age cannot be what saves them, only name or place. For example,
    // ABCDEFGH fails for its capitals, and the export.csv file has a matching name but lies
    // directly in the root.
    const std::vector<std::string> kept = {
        "user_data/soul_catalog_user.json",
        "user_data/notes.tmp",
        "user_data/report.csv.20240101.tmp", // a user's own file
        "user_data/a.json.a1b2c3d4.tmp",     // older versions' shapes, a user's file can have them
        "user_data/a.json-abcdefgh.tmp",
        "user_data/a.json.41.7.tmp",
        "runtime/checkpoints/x.json.zzzzzzzz.tmp",
        "runtime/api_cache/api.json.41.7.tmp",
        "runtime/api_cache/notes.kelvarn.tmp",
        "user_data/a.json.kelvarn-ABCDEFGH.tmp",
        "user_data/.kelvarn-abcdefgh.tmp",
        "export.csv.kelvarn-a1b2c3d4.tmp",
    };
    for (const std::string& name : kept)
        plant(name, seconds(3600));
    plant("user_data/young.json.kelvarn-a1b2c3d4.tmp", seconds(5));   // perhaps a save in progress
    plant("user_data/ahead.json.kelvarn-a1b2c3d4.tmp", seconds(-45)); // another copy's, its clock ahead
    plant("runtime/api_cache/ahead.json.41.7.1700000000000000000.tmp", seconds(-45));
    // Name and age both qualify for removal here; being one folder deeper is what keeps the file,
    // as the clean-up does not descend.
    fs::create_directories(root_ / "runtime" / "below");
    plant("runtime/below/x.json.kelvarn-a1b2c3d4.tmp", seconds(3600));
    fs::create_directory(root_ / "user_data" / "folder.json.kelvarn-a1b2c3d4.tmp");
    if (kelvarn::testing::kSymlinks)
        fs::create_symlink(root_ / "export.csv.kelvarn-a1b2c3d4.tmp",
                           root_ / "user_data" / "link.json.kelvarn-a1b2c3d4.tmp");

    paths::ensure_runtime_dirs();
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(root_ / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(root_ / name)) << name;
    for (const char* name :
         {"user_data/young.json.kelvarn-a1b2c3d4.tmp", "user_data/ahead.json.kelvarn-a1b2c3d4.tmp",
          "runtime/api_cache/ahead.json.41.7.1700000000000000000.tmp", "runtime/below/x.json.kelvarn-a1b2c3d4.tmp",
          "user_data/folder.json.kelvarn-a1b2c3d4.tmp"})
        EXPECT_TRUE(fs::exists(root_ / name)) << name;
    // is_symlink looks at the link itself, whereas exists would follow it and report on the
    // target.
    if (kelvarn::testing::kSymlinks) {
        EXPECT_TRUE(fs::is_symlink(root_ / "user_data" / "link.json.kelvarn-a1b2c3d4.tmp"));
    }
}

// The missing user_data shows the order: runtime is attempted first, and its failure stops the
// remaining folders and the hook.
TEST_F(PathsTest, RuntimeAsPlainFileFailsAtFirstFolderWithoutMigration)
{
    std::ofstream(root_ / "runtime") << "x";
    EXPECT_THROW(paths::ensure_runtime_dirs(), kelvarn::FileError);
    EXPECT_FALSE(fs::exists(root_ / "user_data"));
    EXPECT_TRUE(calls_.empty());
}

TEST_F(PathsTest, MigrationFileAndValueErrorsAreDroppedOthersPass)
{
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        // True when the exception must reach the caller of ensure_runtime_dirs.
        bool propagates;
    };
    const std::vector<Case> cases = {
        {"file", [] { throw kelvarn::FileError("report"); }, false},
        {"value", [] { throw kelvarn::InputError("bad"); }, false},
        {"data", [] { throw kelvarn::DataError("utf-8"); }, false},
        {"filesystem", [] { throw fs::filesystem_error("x", std::make_error_code(std::errc::permission_denied)); },
         false},
        {"other", [] { throw std::runtime_error("boom"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous round's hook. It refers to `c`, so it is meant to run only inside
        // this round.
        paths::set_migration_hook([&](const fs::path&, const fs::path&) { c.raise(); });
        if (c.propagates)
            EXPECT_THROW(paths::ensure_runtime_dirs(), std::runtime_error);
        else
            EXPECT_NO_THROW(paths::ensure_runtime_dirs());
    }
}

TEST_F(PathsTest, NoHookMeansFoldersOnly)
{
    paths::set_migration_hook({});
    EXPECT_NO_THROW(paths::ensure_runtime_dirs());
    EXPECT_TRUE(fs::is_directory(root_ / "runtime" / "logs"));
}

// The table keeps pointers to the returned references, so each must stay valid while the others
// are fetched.
TEST_F(PathsTest, FolderConstantsHangBelowTheRoot)
{
    const std::vector<std::pair<const fs::path*, const char*>> table = {
        {&paths::ROOT_DIR(), ""},
        {&paths::ASSET_DIR(), "assets"},
        {&paths::UI_ASSET_DIR(), "assets"},
        {&paths::DATA_DIR(), "data"},
        {&paths::RUNTIME_DIR(), "runtime"},
        {&paths::USER_DATA_DIR(), "user_data"},
        {&paths::TOOLS_DIR(), "tools"},
        {&paths::API_CACHE_DIR(), "runtime/api_cache"},
        {&paths::CHECKPOINT_DIR(), "runtime/checkpoints"},
        {&paths::LOG_DIR(), "runtime/logs"},
        {&paths::PACKAGE_DIR(), "kelvarn"},
        {&paths::SRC_DIR(), ""},
    };
    for (const auto& [value, relative] : table) {
        SCOPED_TRACE(relative);
        EXPECT_TRUE(value->is_absolute());
        // The empty case is separate because root_ / "" appends a separator and would no longer
        // equal root_.
        EXPECT_EQ(*value, std::string(relative).empty() ? root_ : root_ / relative);
    }
    EXPECT_EQ(paths::UI_ASSET_DIR(), paths::ASSET_DIR());
    EXPECT_FALSE(fs::exists(paths::ASSET_DIR())); // computing touches no disk
}

// A reference taken before an override keeps its old value, so code holding one does not follow
// the root; it has to ask again.
TEST_F(PathsTest, OverrideKeepsEarlierReferencesValid)
{
    const fs::path& earlier = paths::DATA_DIR();
    paths::override_root(base_ / "other");
    EXPECT_EQ(earlier, root_ / "data");
    EXPECT_EQ(paths::DATA_DIR(), base_ / "other" / "data");
}

TEST(Version, ConstantsAreExact)
{
    EXPECT_EQ(kelvarn::version::APP_NAME, "Kelvarn");
    EXPECT_EQ(kelvarn::version::APP_VERSION, "2.0.11");
    // Escaped bytes make the expected text independent of the encoding this source is read in.
    EXPECT_EQ(kelvarn::version::DISPLAY_VERSION, "v2.0.11 PUBLIC \xC2\xB7 \xEB\xA7\x88\xEC\x9D\x84");
}

// The program started through a link to it (no links on Windows: see kSymlinks).
#ifndef _WIN32
// Child half of the link test: reports the root this process computed.
TEST(PathsProcess, ReportsRootOfThisExecutable)
{
    // The variable is both switch and destination; an ordinary run of the suite lacks it and
    // skips.
    const char* out = std::getenv("KELVARN_PATHS_CHILD_OUT");
    if (!out)
        GTEST_SKIP() << "runs only as the child of RootIsTheLinkTargetsFolder";
    // No fixture has overridden the root in this fresh process, so the value comes from the
    // executable's location. The temporary stream closes at the end of the statement, which
    // completes the file before exit.
    std::ofstream(kelvarn::path_text::from_utf8(out)) << kelvarn::path_text::to_utf8(paths::ROOT_DIR());
}

// Runs `program` with one argument, its output discarded; its exit code, or -1 when it did not start
// or did not exit normally.
int run_quietly(const fs::path& program, std::string argument)
{
#ifdef _WIN32
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QString::fromStdWString(program.wstring()), {QString::fromStdString(argument)});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
#else
    std::string path = program.string();
    // posix_spawn wants writable, null-terminated arguments, hence the local string copies. The
    // first one is the link's path, as given.
    char* argv[] = {path.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Reports failure through its return value, not errno, and does not search PATH.
    const int spawned = ::posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by signal becomes -1, which cannot be confused with a real exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST(PathsProcess, RootIsTheLinkTargetsFolder)
{
    const fs::path base = make_temp_dir();
    const fs::path self = fs::canonical(kelvarn::testing::this_program());
    // The link sits in a different folder from its target, so a root taken from the link's own
    // location would give a different answer.
    const fs::path link = base / ("linked-kelvarn" + self.extension().string());
    fs::create_symlink(self, link);
    const fs::path out = base / "root.txt";
    kelvarn::testing::set_env("KELVARN_PATHS_CHILD_OUT", out);

    const int status = run_quietly(link, "--gtest_filter=PathsProcess.ReportsRootOfThisExecutable");
    // Cleared before the assertion, which may leave the test early.
    kelvarn::testing::unset_env("KELVARN_PATHS_CHILD_OUT");
    // A skipped child also exits with 0. The comparison below catches that, since the file would
    // be missing and `reported` empty.
    ASSERT_EQ(status, 0);

    std::ifstream in(out);
    const std::string reported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(reported, kelvarn::path_text::to_utf8(self.parent_path()));
    fs::remove_all(base);
}
#endif

} // namespace
