/*
 * Runs the settings migration against real folders on disk. Tests build install folders under a
 * temporary directory, call the migration on one of them, then check the copied bytes, the
 * returned JSON report, the report file and the remembered last directory. The fixture points the
 * config environment variables and QSettings into that same directory first, because the
 * remembered folder lives in QSettings and would otherwise carry over between runs. The later
 * tests cover failing reads, an unwritable report and the start-up hook.
 */
#include "kelvarn/shared/settings_migration.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/paths.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace mig = kelvarn::shared::settings_migration;
using kelvarn::Json;

constexpr const char* kEquipment = "equipment_catalog_user.json";
constexpr const char* kSoul = "soul_catalog_user.json";
constexpr const char* kHexa = "hexa_core_catalog.json";

// Reads in binary so that line ends and byte order marks compare exactly. A missing file also
// gives an empty string, so tests check absence with fs::exists instead.
std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A path as a JSON string, quoted and escaped (a Windows path's backslashes doubled).
std::string json_string(const fs::path& path)
{
    return kelvarn::json::dumps_compact(kelvarn::Json(kelvarn::path_text::to_utf8(path)));
}

// Replaces any earlier content. The temporary stream closes at the end of its statement, so the
// bytes are on disk before the next step reads them.
void put(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class MigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resolved up front because the tests compare reported and remembered folders as text; a
        // link in the temp path would make equal folders look different.
        temp_ = fs::canonical(kelvarn::testing::make_temp_dir("kelvarn-migration"));
        // Installs get a parent of their own, so the home and settings folders beside it are not
        // their siblings.
        base_ = temp_ / "installs";
        fs::create_directories(base_);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "KELVARN_CONFIG_DIR", "LOCALAPPDATA"})
            kelvarn::testing::set_env(name, temp_ / "home");
        QStandardPaths::setTestModeEnabled(true);
        const QString settings_dir = QString::fromStdString((temp_ / "qsettings").string());
        // QSettings opened with an organization and application name uses the native format, which
        // the setPath call for IniFormat does not cover. Both are pointed at the same folder.
        kelvarn::testing::isolate_native_settings(temp_ / "qsettings");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir);
    }
    // remove_all deletes links without following them, so the links some tests create never
    // endanger their targets.
    void TearDown() override { fs::remove_all(temp_); }

    // An install folder named `name` with the given learned files in its user_data.
    fs::path install(const std::string& name, const std::map<std::string, std::string>& files = {})
    {
        // Without files no user_data folder is made, and a folder that already exists is reused
        // with its content. Loops that repeat a name must therefore remove the folder themselves.
        const fs::path folder = base_ / name;
        fs::create_directories(folder);
        for (const auto& [file, bytes] : files)
            put(folder / "user_data" / file, bytes);
        return folder;
    }
    // Builds the folder name form that carries a version: "2.0.9" gives
    // Kelvarn_Integrated_2.0.9_PERSONAL_DEV.
    static std::string dev(const std::string& version) { return "Kelvarn_Integrated_" + version + "_PERSONAL_DEV"; }

    // Gives an empty string when nothing has been remembered.
    static std::string last_directory()
    {
        return QSettings("Kelvarn", "Integrated").value("installation/last_directory").toString().toStdString();
    }
    static void remember(const std::string& folder)
    {
        QSettings settings("Kelvarn", "Integrated");
        settings.setValue("installation/last_directory", QString::fromStdString(folder));
        settings.sync();
    }
    // Lists leftover work files by their "migration-" prefix, which settings_migration.json does
    // not match. The folder must exist, or the iterator throws.
    static std::vector<std::string> temporaries(const fs::path& folder)
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("migration-"))
                out.push_back(entry.path().filename().string());
        return out;
    }

    fs::path temp_, base_;
};

TEST_F(MigrationTest, CopiesFromTheNewestOlderInstallationAndWritesTheReport)
{
    // Each file is looked up separately, newest older install first. Equipment is in both and
    // comes from 2.0.10, which sorts above 2.0.9 only when compared as numbers; soul is missing
    // from 2.0.10 and so comes from 2.0.9.
    const fs::path older = install(dev("2.0.9"), {{kEquipment, "{\"old\": 1}"}, {kSoul, "{\"soul\": \"영혼\"}"}});
    const fs::path newer = install(dev("2.0.10"), {{kEquipment, "{\"new\": 1}"}, {kHexa, "{\"hexa\": 1}"}});
    install(dev("2.0.12"), {{kSoul, "{\"future\": 1}"}}); // newer than us: never a source
    const fs::path root = install(dev("2.0.11"), {{kHexa, "{\"mine\": true}"}});
    const fs::path destination = root / "user_data";

    const Json report = mig::migrate_installation(root, destination);

    EXPECT_EQ(bytes_of(destination / kEquipment), "{\"new\": 1}");
    EXPECT_EQ(bytes_of(destination / kSoul), "{\"soul\": \"영혼\"}");
    EXPECT_EQ(bytes_of(destination / kHexa), "{\"mine\": true}"); // existing target untouched
    EXPECT_TRUE(temporaries(destination).empty());
    // Spelled out in full to pin key order, entry order and indentation. The hexa file that was
    // already present appears in no list, not even "skipped".
    const std::string expected = "{\n"
                                 "  \"copied\": [\n"
                                 "    {\n"
                                 "      \"file\": \"equipment_catalog_user.json\",\n"
                                 "      \"from\": " +
                                 json_string(newer) +
                                 "\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"file\": \"soul_catalog_user.json\",\n"
                                 "      \"from\": " +
                                 json_string(older) +
                                 "\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"skipped\": [],\n"
                                 "  \"errors\": []\n"
                                 "}";
    // Only the file on disk goes through platform_text; the returned report is compared with the
    // plain text.
    EXPECT_EQ(bytes_of(destination / "settings_migration.json"), kelvarn::atomic_file::platform_text(expected));
    EXPECT_EQ(kelvarn::json::dumps_indent2(report), expected);
    EXPECT_EQ(last_directory(), root.string());
}

TEST_F(MigrationTest, VersionComesFromTheVersionFileThenTheName)
{
    struct Case
    {
        const char* name;
        std::string folder;
        std::optional<std::string> version_file;
        std::optional<std::string> expected;
    };
    // The quoted version must start a line and carry the edition words; otherwise the folder name
    // decides. So "2.0.12" alone falls back to 2.0.8 from the name, while the indented line in
    // "plain5" leaves no version at all. A lone carriage return counts as a line end, and 010.02.3
    // reads as 10.2.3.
    const std::vector<Case> cases = {
        {"name only", dev("2.0.9"), std::nullopt, "2.0.9"},
        {"file wins", dev("2.0.9"), "APP_NAME = 'x'\nAPP_VERSION = \"2.0.12 PERSONAL DEV\"\n", "2.0.12"},
        {"single quotes, spaces", "plain", "APP_VERSION   =  '3.1.4 PERSONAL DEV'  # note", "3.1.4"},
        {"line breaks around =", "plain2", "APP_VERSION\n=\n'1.2.3 PERSONAL DEV'", "1.2.3"},
        {"old Mac line ends", "plain3", "x = 1\rAPP_VERSION = '4.0.0 PERSONAL DEV'", "4.0.0"},
        {"leading zeros", "plain4", "APP_VERSION='010.02.3 PERSONAL DEV'", "10.2.3"},
        {"no edition words", dev("2.0.8"), "APP_VERSION = \"2.0.12\"", "2.0.8"},
        {"not at line start", "plain5", " APP_VERSION = '2.0.1 PERSONAL DEV'", std::nullopt},
        {"public name", "Kelvarn_Integrated_2.0.9_PUBLIC", std::nullopt, std::nullopt},
        {"name case matters", "kelvarn_integrated_2.0.9_PERSONAL_DEV", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = install(c.folder);
        if (c.version_file)
            put(folder / "src/kelvarn/version.h", *c.version_file);
        const std::optional<mig::Version> found = mig::version(folder);
        EXPECT_EQ(found ? std::optional<std::string>(found->text()) : std::nullopt, c.expected);
        // Keeps one case's version.h out of the next. On a file system that ignores case, the last
        // folder name is the same as the one used by "file wins".
        fs::remove_all(folder);
    }
}

TEST_F(MigrationTest, VersionsCompareAsNumbers)
{
    EXPECT_GT(mig::Version::of("2", "0", "10"), mig::Version::of("2", "0", "9"));
    // The last part is too large for 64 bits, yet must still rank below 2.1.0 without overflowing.
    EXPECT_LT(mig::Version::of("2", "0", "99999999999999999999"), mig::Version::of("2", "1", "0"));
    EXPECT_EQ(mig::Version::of("02", "0", "1"), mig::Version::of("2", "0", "1"));
}

TEST_F(MigrationTest, NonUtf8VersionFileRaisesAValueError)
{
    const fs::path folder = install(dev("2.0.9"));
    put(folder / "src/kelvarn/version.h", "APP_VERSION = '\xFF'");
    // The folder name holds a valid version, but an undecodable file is an error and not a reason
    // to fall back to the name.
    EXPECT_THROW(mig::version(folder), kelvarn::InputError);
}

TEST_F(MigrationTest, UndecodableSiblingIsSkippedAndNotedNotBlocking)
{
    // By name this would be the first source tried. Its unreadable version file rules it out, so
    // its equipment file must not be copied.
    const fs::path broken = install(dev("2.0.10"), {{kEquipment, "{\"broken\": 1}"}});
    put(broken / "src/kelvarn/version.h", "\xFF\xFE");
    const fs::path good = install(dev("2.0.9"), {{kEquipment, "{\"good\": 1}"}});
    const fs::path root = install(dev("2.0.11"));

    const Json report = mig::migrate_installation(root, root / "user_data");

    EXPECT_EQ(bytes_of(root / "user_data" / kEquipment), "{\"good\": 1}");
    ASSERT_EQ(report["errors"].size(), 1u);
    EXPECT_EQ(kelvarn::json::dumps_compact(report["errors"][0]),
              "{\"file\":\"src/kelvarn/version.h\",\"from\":" + json_string(broken) +
                  ",\"reason\":\"'utf-8' codec can't decode byte 0xff in position 0: invalid start byte\"}");
    EXPECT_EQ(report["copied"], Json::array({{{"file", kEquipment}, {"from", good.string()}}}));
    EXPECT_TRUE(fs::exists(root / "user_data" / "settings_migration.json"));
    EXPECT_EQ(last_directory(), root.string());
}

TEST_F(MigrationTest, UnversionedRootWithNothingRememberedCopiesNothing)
{
    // A root without a version has nothing to compare siblings with, so this install is not used
    // as a source.
    install(dev("2.0.9"), {{kEquipment, "{}"}});
    const fs::path root = install("Kelvarn");
    // The detour through ".." must be resolved, since the remembered folder is checked against the
    // plain root path.
    const Json report = mig::migrate_installation(base_ / "Kelvarn" / ".." / "Kelvarn", root / "user_data");
    EXPECT_EQ(kelvarn::json::dumps_compact(report), R"({"copied":[],"skipped":[],"errors":[]})");
    EXPECT_FALSE(fs::exists(root / "user_data" / kEquipment));
    // An empty report is returned but not written, while the root is still remembered.
    EXPECT_FALSE(fs::exists(root / "user_data" / "settings_migration.json"));
    EXPECT_EQ(last_directory(), root.string());
}

TEST_F(MigrationTest, RememberedFolderRules)
{
    // Outside base_, so these folders are no siblings of the root and can be reached only through
    // the remembered argument.
    const fs::path elsewhere = temp_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path remembered_old = elsewhere / dev("1.9.0");
    put(remembered_old / "user_data" / kEquipment, "{\"remembered\": 1}");
    const fs::path remembered_new = elsewhere / dev("3.0.0");
    put(remembered_new / "user_data" / kEquipment, "{\"newer\": 1}");

    struct Case
    {
        const char* name;
        std::string root_name;
        fs::path remembered;
        bool copies;
    };
    // A 2.0.11 root accepts 1.9.0 but refuses 3.0.0, while a root without a version accepts 3.0.0.
    // The first path contains "." and "user_data/.." to show that the report names the resolved
    // folder.
    const std::vector<Case> cases = {
        {"older remembered folder", dev("2.0.11"), remembered_old / "." / "user_data" / "..", true},
        {"newer remembered folder", dev("2.0.11"), remembered_new, false},
        {"unversioned root takes any version", "Kelvarn", remembered_new, true},
        {"missing folder", dev("2.0.11"), elsewhere / "gone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = install(c.root_name);
        const Json report = mig::migrate_settings(root, root / "user_data", c.remembered.string());
        EXPECT_EQ(report["copied"].size(), c.copies ? 1u : 0u);
        if (c.copies) {
            EXPECT_EQ(report["copied"][0]["from"], fs::canonical(c.remembered).string());
        }
        // A file copied in one case would block copying in the next, because existing targets are
        // kept, and a "copies nothing" case would then pass for the wrong reason.
        fs::remove_all(root);
    }
}

// A link to the root (no links on Windows: see kSymlinks).
#ifndef _WIN32
TEST_F(MigrationTest, RememberedRootItselfIsIgnored)
{
    const fs::path root = install(dev("2.0.11"), {{kEquipment, "{}"}});
    fs::create_symlink(root, temp_ / "link-to-root");
    // The destination is a separate folder without the file. With the root's own user_data, the
    // existing target would prevent the copy and hide whether the link was recognized as the root.
    const Json report = mig::migrate_settings(root, temp_ / "dest", (temp_ / "link-to-root").string());
    EXPECT_TRUE(report["copied"].empty());
    EXPECT_FALSE(fs::exists(temp_ / "dest" / kEquipment));
}
#endif

TEST_F(MigrationTest, ListInNewestSourceFallsBackToOlderObject)
{
    // Valid JSON, but not an object, so it is reported as an error and the next older install is
    // tried. One file can thus appear under both "errors" and "copied".
    const fs::path newer = install(dev("2.0.10"), {{kSoul, "[1, 2]"}});
    // Starts with a byte order mark and ends with CRLF: both must be accepted when the file is
    // checked and kept in the copy.
    const fs::path older = install(dev("2.0.9"), {{kSoul, "\xEF\xBB\xBF{\"ok\": \"\xEC\x98\x81\"}\r\n"}});
    install(dev("2.0.8")); // lacks every file: tried, no entry
    const fs::path root = install(dev("2.0.11"));

    const Json report = mig::migrate_installation(root, root / "user_data");

    EXPECT_EQ(report["errors"],
              Json::array({{{"file", kSoul}, {"from", newer.string()}, {"reason", "JSON object required"}}}));
    EXPECT_EQ(report["copied"], Json::array({{{"file", kSoul}, {"from", older.string()}}}));
    EXPECT_EQ(bytes_of(root / "user_data" / kSoul), bytes_of(older / "user_data" / kSoul)); // byte for byte
    EXPECT_TRUE(temporaries(root / "user_data").empty());
}

TEST_F(MigrationTest, LongFailureTextIsCutTo160CodePoints)
{
    // The long folder name pushes the path in the failure text past the 160 limit.
    const std::string long_name(120, 'x');
    const fs::path source = install(dev("2.0.10"));
    fs::create_directories(source / "user_data");
#ifdef _WIN32
    // A regular file whose read fails: one another program holds open without sharing (after the
    // move, as Windows moves no folder with an open file in it).
    std::ofstream(source / "user_data" / kHexa) << "{}";
    const fs::path root = install(dev("2.0.11"));
    fs::rename(base_, temp_ / long_name);
    const fs::path moved_root = temp_ / long_name / root.filename();
    // Lives until the end of the test body, so the file stays held during the migration and is
    // released before TearDown deletes it.
    const kelvarn::testing::ExclusiveOpen held(temp_ / long_name / source.filename() / "user_data" / kHexa);
    ASSERT_TRUE(held.held());
    const std::string errno_text = "[Errno " + std::to_string(EBUSY) + "]"; // a file another program holds
#else
    // A regular file whose read fails: /proc/self/mem at offset 0 answers EIO.
    fs::create_symlink("/proc/self/mem", source / "user_data" / kHexa);
    const fs::path root = install(dev("2.0.11"));
    fs::rename(base_, temp_ / long_name);
    // After the rename, root still names the old place; only its last part is reused.
    const fs::path moved_root = temp_ / long_name / root.filename();
    const std::string errno_text = "[Errno 5]";
#endif

    const Json report = mig::migrate_settings(moved_root, moved_root / "user_data");
    ASSERT_EQ(report["errors"].size(), 1u);
    const std::string reason = report["errors"][0]["reason"];
    // size() counts bytes, which equals code points only while the text, including the temp path,
    // is ASCII.
    EXPECT_EQ(reason.size(), 160u);
    EXPECT_TRUE(reason.starts_with(errno_text)) << reason;
    EXPECT_FALSE(fs::exists(moved_root / "user_data" / kHexa));
    EXPECT_TRUE(temporaries(moved_root / "user_data").empty());
}

TEST_F(MigrationTest, QuietRunKeepsAnEarlierReport)
{
    const fs::path root = install(dev("2.0.11"), {{"settings_migration.json", "earlier"}});
    // Offers a file whose target already exists, so nothing is copied and the report stays empty.
    // An empty report must not replace the earlier one.
    install(dev("2.0.10"), {{kEquipment, "{}"}});
    put(root / "user_data" / kEquipment, "{\"already\": 1}");
    mig::migrate_installation(root, root / "user_data");
    EXPECT_EQ(bytes_of(root / "user_data" / "settings_migration.json"), "earlier");
    EXPECT_EQ(bytes_of(root / "user_data" / kEquipment), "{\"already\": 1}");
}

TEST_F(MigrationTest, UnwritableReportFailsAndLeavesTheRememberedFolder)
{
    remember("/somewhere/else");
    const fs::path root = install(dev("2.0.11"));
    // Needed so that there is something to report; with an empty report no write would be tried
    // and nothing would fail.
    install(dev("2.0.10"), {{kEquipment, "{}"}});
    fs::create_directories(root / "user_data" / "settings_migration.json"); // a folder blocks the report
    EXPECT_THROW(mig::migrate_installation(root, root / "user_data"), kelvarn::FileError);
    // The root is remembered only after the report has been written, so a failure keeps the old
    // value.
    EXPECT_EQ(last_directory(), "/somewhere/else");
}

TEST_F(MigrationTest, StartUpDropsAFailedMigration)
{
    remember("/somewhere/else");
    const fs::path root = install(dev("2.0.11"));
    install(dev("2.0.10"), {{kEquipment, "{}"}});
    fs::create_directories(root / "user_data" / "settings_migration.json");
    kelvarn::paths::override_root(root);
    mig::install_migration_hook();
    // Runs the hook, which drops the error that migrate_installation throws in the same setup.
    EXPECT_NO_THROW(kelvarn::paths::ensure_runtime_dirs());
    EXPECT_TRUE(fs::exists(root / "user_data" / kEquipment)); // copied before the report failed
    EXPECT_EQ(last_directory(), "/somewhere/else");

    fs::remove(root / "user_data" / "settings_migration.json");
    // The equipment file is now in place, so this run copies nothing, needs no report and gets as
    // far as remembering the root.
    kelvarn::paths::ensure_runtime_dirs();
    EXPECT_EQ(last_directory(), root.string());
    // The hook is shared state that outlives the test; left set, it would run a migration on later
    // ensure_runtime_dirs calls in this process.
    kelvarn::paths::set_migration_hook({});
}

} // namespace
