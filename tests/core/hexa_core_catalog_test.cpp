/*
 * Checks HexaCoreCatalog, which keeps core groups per job in a JSON file, using real files in a
 * temporary folder and a clock that moves only when told to. Constructing a catalog loads the file
 * into data; get, updated_at and is_fresh then answer from memory, and update merges new groups,
 * stamps the job and writes the whole file. The fixture installs the fake clock before a test body
 * runs, so stamps and ages are exact. Tests that need existing content write the file first and
 * construct the catalog afterwards.
 */
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"

#include <chrono>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "support/file_size_limit.h"

namespace {

using kelvarn::Json;
using kelvarn::core::hexa_catalog::HexaCoreCatalog;
namespace clk = kelvarn::clock;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2026-01-01T00:00:00+00:00
const clk::UtcTime START{std::chrono::seconds{1'767'225'600}};

// Members are initialised in the order declared, and that order matters: file is built from dir,
// and scoped from fake. Destruction runs in reverse, so the folder object goes last. The fixture
// keeps its own pointer to the clock so that tests can advance time after it is installed.
class HexaCoreCatalogTest : public ::testing::Test
{
protected:
    kelvarn::test::TempDir dir;
    fs::path file = dir / "user_data" / "hexa_core_catalog.json";
    std::shared_ptr<clk::FakeSource> fake = std::make_shared<clk::FakeSource>(START);
    clk::ScopedSource scoped{fake};

    // Each call overwrites the same file. Catalogs returned earlier keep what they loaded, so one
    // test can hold several with different content.
    HexaCoreCatalog with_file(std::string_view bytes)
    {
        kelvarn::test::write_file(file, bytes);
        return HexaCoreCatalog(file);
    }
    // The version here belongs to the file. Freshness depends on metadata_version inside the
    // entry, which a test has to supply itself.
    HexaCoreCatalog with_entry(const Json& entry)
    {
        return with_file(Json{{"version", 2}, {"jobs", {{"아크", entry}}}}.dump());
    }
};

// Already in normalised form, so what get returns can be compared with it directly.
const Json GROUPS{{"스킬 코어", Json::array({Json{{"name", "A"}, {"linked_skill", Json::array({"1"})}}})}};
const Json DEFAULT_DATA{{"version", 2}, {"jobs", Json::object()}};

TEST_F(HexaCoreCatalogTest, MissingFileStartsEmptyAndCreatesNothing)
{
    HexaCoreCatalog catalog(file);
    EXPECT_EQ(catalog.data, DEFAULT_DATA);
    EXPECT_EQ(catalog.get("아크"), Json::object());
    EXPECT_FALSE(catalog.is_fresh("아크"));
    // Loading must not create even the parent folder; only a write may do that.
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST_F(HexaCoreCatalogTest, UnusableFilesLeaveTheCatalogEmpty)
{
    // The samples cover valid JSON that is not an object, broken text, a byte order mark and an
    // invalid UTF-8 byte. The content after the byte order mark is a valid catalog with an extra
    // key, so an empty result shows that the mark alone caused the refusal.
    for (std::string_view bytes : {"[]", "5", "\"text\"", "{broken",
                                   "\xEF\xBB\xBF{\"version\": 2, \"jobs\": {}, \"x\": 1}", "{\"a\": \"\xff\"}"}) {
        EXPECT_EQ(with_file(bytes).data, DEFAULT_DATA) << bytes;
    }
    // A directory where the file should be cannot be read either.
    fs::remove(file);
    // The regular file left by the loop has to be removed first, since a directory cannot be
    // created at a path that a file occupies.
    fs::create_directories(file);
    EXPECT_EQ(HexaCoreCatalog(file).data, DEFAULT_DATA);
}

TEST_F(HexaCoreCatalogTest, ObjectFileIsTakenAsReadWithDefaultsFilledIn)
{
    EXPECT_EQ(with_file("{}").data.dump(), DEFAULT_DATA.dump());
    // Loading does not upgrade: version 1, the unknown key and the key order stay as read. Only
    // missing top-level keys are filled in.
    const HexaCoreCatalog old = with_file(R"({"extra": [1], "version": 1, "jobs": {"아크": {"groups": {}}}})");
    EXPECT_EQ(old.data.dump(), R"({"extra":[1],"version":1,"jobs":{"아크":{"groups":{}}}})");
}

TEST_F(HexaCoreCatalogTest, LoadRereadsAndDamagedFileResetsMemory)
{
    HexaCoreCatalog catalog = with_entry(Json{{"groups", GROUPS}});
    EXPECT_EQ(catalog.get("아크"), GROUPS);
    kelvarn::test::write_file(file, "[1, 2]");
    EXPECT_EQ(catalog.load()["jobs"].size(), 1u); // not an object: memory stays
    // Text that does not parse resets memory to the defaults, in contrast to the valid array
    // above, which leaves it alone.
    kelvarn::test::write_file(file, "not json");
    EXPECT_EQ(catalog.load(), DEFAULT_DATA);
}

TEST_F(HexaCoreCatalogTest, StampsAreReadAsUtc)
{
    // An offset is converted, so 09:00 at +09:00 is midnight UTC. A stamp without an offset counts
    // as UTC, a bare date means its midnight, outer blanks are ignored and fractions of a second
    // are kept.
    const std::vector<std::pair<std::string, clk::UtcTime>> cases{
        {"2026-01-01T00:00:00Z", START},
        {"2026-01-01T00:00:00+00:00", START},
        {"2026-01-01T09:00:00+09:00", START},
        {"2026-01-01T00:00:00", START},
        {" 2026-01-01 ", START},
        {"2026-01-01T00:00:00.500000+00:00", START + 500ms},
    };
    for (const auto& [stamp, moment] : cases)
        EXPECT_EQ(with_entry(Json{{"updated_at", stamp}}).updated_at("아크"), moment) << stamp;
    for (const Json& bad : {Json("어제"), Json(0), Json(nullptr), Json(Json::array({1}))}) {
        // The current metadata_version is set so that an unreadable stamp is the only possible
        // reason for not being fresh.
        const HexaCoreCatalog catalog = with_entry(Json{{"metadata_version", 2}, {"updated_at", bad}});
        EXPECT_EQ(catalog.updated_at("아크"), std::nullopt) << bad.dump();
        EXPECT_FALSE(catalog.is_fresh("아크")) << bad.dump();
    }
    EXPECT_EQ(with_entry(Json{{"metadata_version", 2}}).updated_at("아크"), std::nullopt);
}

TEST_F(HexaCoreCatalogTest, FreshUpToTheLimitInclusive)
{
    // The stamp equals the clock's start, so the advanced time is the age. At exactly 24 hours the
    // entry is still fresh, and one second later it is not, which also fixes the default limit at
    // 24 hours.
    const HexaCoreCatalog catalog =
        with_entry(Json{{"metadata_version", 2}, {"updated_at", "2026-01-01T00:00:00+00:00"}});
    fake->advance(24 * 3600.0);
    EXPECT_TRUE(catalog.is_fresh("아크"));
    EXPECT_TRUE(catalog.is_fresh("아크", 24.0));
    fake->advance(1.0);
    EXPECT_FALSE(catalog.is_fresh("아크"));
    EXPECT_TRUE(catalog.is_fresh("아크", 25.0));
}

TEST_F(HexaCoreCatalogTest, NegativeLimitIsZeroAndFutureStampsAreFresh)
{
    const HexaCoreCatalog now = with_entry(Json{{"metadata_version", 2}, {"updated_at", "2026-01-01T00:00:00Z"}});
    // A negative limit acts as zero, so age zero still passes and half a second fails. Used as
    // given, -5 would refuse both.
    EXPECT_TRUE(now.is_fresh("아크", -5.0));
    fake->advance(0.5);
    EXPECT_FALSE(now.is_fresh("아크", -5.0));
    // The stamp lies years ahead of the clock, so the age is negative and stays within even a zero
    // limit.
    const HexaCoreCatalog future = with_entry(Json{{"metadata_version", 2}, {"updated_at", "2030-01-01T00:00:00Z"}});
    EXPECT_TRUE(future.is_fresh("아크", 0.0));
}

TEST_F(HexaCoreCatalogTest, OlderVersionsAreNeverFresh)
{
    // The version must be a number of at least 2. The text "3" is not converted, while the
    // fraction 2.5 is accepted.
    const std::vector<std::pair<Json, bool>> cases{{nullptr, false}, {1, false},    {2, true},  {3, true},
                                                   {"3", false},     {true, false}, {2.5, true}};
    for (const auto& [version, fresh] : cases) {
        Json entry{{"updated_at", "2026-01-01T00:00:00+00:00"}};
        // The null case stands for a missing key, so nothing is stored for it.
        if (!version.is_null())
            entry["metadata_version"] = version;
        EXPECT_EQ(with_entry(entry).is_fresh("아크"), fresh) << version.dump();
    }
}

TEST_F(HexaCoreCatalogTest, UpdateWritesTheWholeFileExactly)
{
    HexaCoreCatalog catalog(file);
    catalog.update(" 아크 ", Json{{"스킬", Json::array({"폭풍"})}}, "nexon-open-api");
    // Comparing the full text pins key order, two-space indentation, unescaped Korean and the
    // absence of a final newline. It also shows that the job name is trimmed and the groups are
    // normalised before they are stored.
    EXPECT_EQ(kelvarn::test::read_file(file),
              kelvarn::atomic_file::platform_text("{\n"
                                                  "  \"version\": 2,\n"
                                                  "  \"jobs\": {\n"
                                                  "    \"아크\": {\n"
                                                  "      \"metadata_version\": 2,\n"
                                                  "      \"updated_at\": \"2026-01-01T00:00:00+00:00\",\n"
                                                  "      \"source\": \"nexon-open-api\",\n"
                                                  "      \"groups\": {\n"
                                                  "        \"스킬 코어\": [\n"
                                                  "          {\n"
                                                  "            \"name\": \"폭풍\",\n"
                                                  "            \"linked_skill\": []\n"
                                                  "          }\n"
                                                  "        ]\n"
                                                  "      }\n"
                                                  "    }\n"
                                                  "  }\n"
                                                  "}"));
    EXPECT_EQ(kelvarn::test::temp_files_in(file.parent_path()), 0);
    EXPECT_TRUE(catalog.is_fresh("아크"));
    EXPECT_EQ(catalog.get(" 아크 "), Json::object()); // lookups don't trim
    // A second catalog reads the file back, which proves that disk and memory agree.
    EXPECT_EQ(HexaCoreCatalog(file).get("아크"), catalog.get("아크"));
}

TEST_F(HexaCoreCatalogTest, UpdatesOnlyGrowAndRenewTheStamp)
{
    HexaCoreCatalog catalog(file);
    catalog.update("아크", GROUPS);
    fake->advance(3600.0 * 30);
    EXPECT_FALSE(catalog.is_fresh("아크"));
    // "a" folds into the stored "A", whose linked id survives, and "B" is appended. The empty
    // update that follows removes nothing.
    catalog.update("아크", Json{{"스킬 코어", Json::array({"a", "B"})}});
    catalog.update("아크", Json::object());
    const Json& entry = catalog.data["jobs"]["아크"];
    EXPECT_EQ(entry["source"], "api");
    // 30 hours after the start is 06:00 on the next day, so the stamp comes from the later updates
    // and not from the first one.
    EXPECT_EQ(entry["updated_at"], "2026-01-02T06:00:00+00:00");
    EXPECT_EQ(entry["groups"].dump(),
              R"({"스킬 코어":[{"name":"A","linked_skill":["1"]},{"name":"B","linked_skill":[]}]})");
    EXPECT_TRUE(catalog.is_fresh("아크"));
}

TEST_F(HexaCoreCatalogTest, BlankJobIsIgnored)
{
    HexaCoreCatalog catalog(file);
    // A name that is blank after trimming must change neither memory nor disk.
    catalog.update("  ", GROUPS);
    EXPECT_EQ(catalog.data, DEFAULT_DATA);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(HexaCoreCatalogTest, UnknownKeysAndOtherJobsSurviveAnUpdate)
{
    HexaCoreCatalog catalog = with_file(
        R"({"version": 1, "note": {"k": "v"}, "jobs": {"렌": {"groups": {}, "custom": 1}, "아크": {"x": 1}}})");
    // Updating raises the file version to 2 and rebuilds the entry of this job, which is why its
    // unknown key "x" disappears. The other job and the top-level note are written back as they
    // were.
    catalog.update("아크", GROUPS);
    const Json written = kelvarn::Json::parse(kelvarn::test::read_file(file));
    EXPECT_EQ(written["version"], 2);
    EXPECT_EQ(written["note"], (Json{{"k", "v"}}));
    EXPECT_EQ(written["jobs"]["렌"], (Json{{"groups", Json::object()}, {"custom", 1}}));
    EXPECT_FALSE(written["jobs"]["아크"].contains("x"));
    // "note" must directly follow the version: one character for the opening brace plus 12 for the
    // version pair gives position 13. This shows that key order survives loading and writing.
    EXPECT_EQ(written.dump().find("\"note\""), 1u + std::string(R"("version":2,)").size());
}

TEST_F(HexaCoreCatalogTest, CoresAddedInMemoryAreShownStaleAndWrittenWithTheNextUpdate)
{
    HexaCoreCatalog catalog(file);
    Json& jobs = catalog.data["jobs"];
    // Only groups are set, without a stamp or metadata_version, so the job can be shown but counts
    // as stale.
    jobs["렌"]["groups"] = kelvarn::core::hexa_catalog::merge_hexa_groups(Json::object(), GROUPS);
    EXPECT_EQ(catalog.get("렌"), GROUPS);
    EXPECT_FALSE(catalog.is_fresh("렌"));
    EXPECT_FALSE(fs::exists(file));
    // Updating one job writes the whole of data, so the job added in memory reaches the file too,
    // still without a stamp.
    catalog.update("아크", GROUPS);
    EXPECT_EQ(kelvarn::Json::parse(kelvarn::test::read_file(file))["jobs"]["렌"], (Json{{"groups", GROUPS}}));
}

TEST_F(HexaCoreCatalogTest, FailedWriteRaisesKeepsMemoryAndLeavesNoTemporaryFile)
{
    HexaCoreCatalog catalog(file);
    // A non-empty folder in place of the file makes the final rename fail.
    fs::create_directories(file / "keep");
    EXPECT_THROW(catalog.update("아크", GROUPS), kelvarn::FileError);
    // Memory is changed before the write and is not rolled back, so the new groups stay usable
    // after the exception.
    EXPECT_EQ(catalog.get("아크"), GROUPS);
    EXPECT_TRUE(fs::is_directory(file / "keep"));
    EXPECT_EQ(kelvarn::test::temp_files_in(file.parent_path()), 0);

    // A file where the folder should be: the folder cannot be created.
    HexaCoreCatalog blocked(dir / "blocker" / "hexa_core_catalog.json");
    // The blocker is written after the catalog is constructed, so the failure comes from update
    // and not from loading.
    kelvarn::test::write_file(dir / "blocker", "x");
    EXPECT_THROW(blocked.update("아크", GROUPS), kelvarn::FileError);
    EXPECT_EQ(kelvarn::test::read_file(dir / "blocker"), "x");
}

TEST_F(HexaCoreCatalogTest, AWriteCutShortNamesTheCatalogAndTheCauseInKorean)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    HexaCoreCatalog catalog(file);
    // Declared outside the inner block so that it outlives the limit. If nothing is thrown it
    // stays empty and the comparison below fails.
    std::string error;
    {
        // The JSON to be written is much longer than 16 characters, so the write is cut short. The
        // block ends the limit object before the checks below run.
        const kelvarn::testing::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.applied());
        try {
            catalog.update("아크", GROUPS);
        } catch (const kelvarn::FileError& e) {
            error = e.what();
        }
    }
    // The message has two parts: which catalog failed, with its path, and then the cause on its
    // own line.
    EXPECT_EQ(error,
              "HEXA 코어 목록을 저장하지 못했습니다: '" + file.string() + "'\n파일 크기가 허용 한도를 넘었습니다.");
    // A partial write must not leave a truncated catalog behind under the real name.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(kelvarn::test::temp_files_in(file.parent_path()), 0);
}

TEST_F(HexaCoreCatalogTest, DamagedInnerStructureIsReadAsEmptyAndRepairedByUpdate)
{
    // Here jobs is a list and not an object. Reading treats it as empty, and update has to replace
    // it with an object before it can store the job.
    HexaCoreCatalog catalog = with_file(R"({"version": 2, "jobs": ["아크"]})");
    EXPECT_EQ(catalog.get("아크"), Json::object());
    EXPECT_FALSE(catalog.is_fresh("아크"));
    catalog.update("아크", GROUPS);
    EXPECT_EQ(HexaCoreCatalog(file).get("아크"), GROUPS);
    HexaCoreCatalog odd = with_entry(Json{{"groups", Json::array({1})}, {"metadata_version", "x"}});
    EXPECT_EQ(odd.get("아크"), Json::object());
}

} // namespace
