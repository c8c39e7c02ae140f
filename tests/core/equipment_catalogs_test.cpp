/*
 * Pins down how typed text turns into option and flame suggestions, and how the list of equipment
 * names is loaded, ranked, learned and saved. The option and flame catalogs are queried through
 * tables of inputs with their expected answers in order. The equipment tests work on real files: a
 * shipped and a learned file merge into one set of names, new names go in at once with learn_many
 * or wait for a save with learn_unsaved, and a second catalog opened on the written file shows
 * what survives a restart. Names stay in memory when a write fails, so the failure tests check
 * both memory and disk. The exact timestamp check needs both the fixture's fake clock and the time
 * zone that main sets before the tests run.
 */
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/equipment_engine/flame_catalog.h"
#include "kelvarn/core/equipment_engine/option_catalog.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/native_file.h"
#include "support/file_size_limit.h"
#include "support/host.h"
#include "support/killed_save.h"

namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
namespace clk = kelvarn::clock;
using kelvarn::Json;

namespace {

using Strings = std::vector<std::string>;

// Default-constructed, so it holds JSON null; the catalogs must treat it as an empty query or
// list, not as an error.
const Json kNull;

// ---------------------------------------------------------------- fixtures

fs::path make_temp_dir()
{
    return kelvarn::testing::make_temp_dir("kelvarn-catalog");
}

// Binary mode keeps byte order marks and the \r\n cases exactly as given on every platform. The
// temporary stream closes at the end of its statement, so the bytes can be read back on the next
// line.
void write_file(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Neither list exists until a test writes it, so a test that leaves out the shipped file starts
// with no names. The fake clock lives as long as the fixture and covers every save in a test.
class EquipmentCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        shipped = dir / "data" / "equipment_catalog.json";
        // The two folders above this file are not created here, so a first save has to make them
        // itself.
        learned = dir / "user" / "deep" / "equipment_catalog_user.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir, shipped, learned;
    // 2026-01-01T00:00:00Z; local time is Korea time in this program (see main).
    clk::ScopedSource clock_{std::make_shared<clk::FakeSource>()};
};

} // namespace

// ---------------------------------------------------------------- OptionCatalog

TEST(OptionCatalog, SuggestsLabelsOrTextsWithTheTypedNumber)
{
    const ee::OptionCatalog potential(ee::OPTION_TYPE_DEFS.at("potential"));
    struct Case
    {
        Json query;
        Strings texts;
    };
    // Without a number the answers are labels; with one they are finished texts, and the flat "공격력
    // 증가" drops out for "보공 12". A plus sign selects the flat form, "공격력 +12", while "-12.5 3"
    // loses its minus, ignores the second number and gives "12.5%". Very small values come out in
    // exponent form, 0.00005 as 5e-05.
    const std::vector<Case> cases = {
        {kNull, {}},
        {"", {}},
        {"   ", {}},
        {"보공", {"보스 몬스터 데미지 %증가", "공격력 %증가", "공격력 증가"}},
        {"보공 12", {"보스 몬스터 데미지 12%", "공격력 12%"}},
        {"보공 12.5", {"보스 몬스터 데미지 12.5%", "공격력 12.5%"}},
        {"보공 0", {"보스 몬스터 데미지 0%", "공격력 0%"}},
        {"보공 0.00005", {"보스 몬스터 데미지 5e-05%", "공격력 5e-05%"}},
        {"공격력 +12", {"공격력 +12"}},
        {"공격력 -12.5 3", {"공격력 12.5%"}},
        {"재사용 2초", {"스킬 재사용 대기시간 2초"}},
        {"재사용", {"모든 스킬 재사용 대기시간 감소"}},
        {"헤이스트 3", {"<쓸만한 헤이스트> 스킬"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(potential.suggest(c.query), c.texts) << c.query.dump();
    // The limit cuts the ranked list from the end: the first two of the three answers above
    // remain. The extra parentheses stop the preprocessor from splitting the braced list at its
    // comma.
    EXPECT_EQ(potential.suggest("보공", 2), (Strings{"보스 몬스터 데미지 %증가", "공격력 %증가"}));
}

TEST(OptionCatalog, ChoosesItsModeFromTheList)
{
    EXPECT_EQ(ee::OptionCatalog(ee::OPTION_TYPE_DEFS.at("potential")).mode(), "potential");
    EXPECT_EQ(ee::OptionCatalog(ee::OPTION_TYPE_DEFS.at("additional")).mode(), "additional");
    // An empty list falls back to the additional mode and still gives suggestions, so these do not
    // depend on the list passed in. The potential-only "헤이스트" skill must not appear in this mode.
    const ee::OptionCatalog other({});
    EXPECT_EQ(other.mode(), "additional");
    EXPECT_TRUE(other.suggest("헤이스트").empty());
    EXPECT_EQ(other.suggest("레벨당 힘"), (Strings{"캐릭터 9레벨 당 STR 증가", "STR %증가", "STR 증가"}));
}

// ---------------------------------------------------------------- FlameCatalog

TEST(FlameCatalog, WorkedExamples)
{
    struct Case
    {
        const char* text;
        Strings suggested;
        const char* resolved; // the key, or "" for nothing
    };
    // resolve is stricter than taking the first suggestion. "데미지" resolves although two labels
    // match, because it names one exactly; "max" fits MaxHP and MaxMP equally and gives nothing;
    // "보스 몬스터 데미지 30%" has a clear first suggestion and still gives nothing. Case, hyphens and
    // underscores do not matter, so "max-hp" and "MAX_HP" both find max_hp. A query of numbers
    // alone matches nothing.
    const std::vector<Case> cases = {
        {"데미지", {"데미지", "보스 몬스터 데미지"}, "damage"},
        {"보스 몬스터 데미지 30%", {"보스 몬스터 데미지", "데미지"}, ""},
        {"보스 몬스터 데미지 증가", {"데미지", "보스 몬스터 데미지"}, ""},
        {"마", {"마력", "MaxMP"}, "magic_power"},
        {"max", {"MaxHP", "MaxMP"}, ""},
        {"공격력 +10", {"공격력"}, "attack_power"},
        {"추", {"마력", "DEX", "INT", "LUK", "STR", "공격력", "데미지", "방어력", "올스탯", "MaxHP", "MaxMP"}, ""},
        {"레벨", {"착용 제한 레벨 감소"}, "equipment_level_decrease"},
        {"MaxHP", {"MaxHP"}, "max_hp"},
        {"max-hp", {"MaxHP"}, "max_hp"},
        {"MAX_HP", {"MaxHP"}, "max_hp"},
        {"인", {"INT"}, "int"},
        {"힘 추옵", {"STR"}, "str"},
        {"10", {}, ""},
        {"1.5", {}, ""},
        {"+10%", {}, ""},
        {"  ", {}, ""},
    };
    const ee::FlameCatalog catalog;
    for (const auto& c : cases) {
        EXPECT_EQ(catalog.suggest(c.text), c.suggested) << c.text;
        const auto* def = catalog.resolve(c.text);
        // A null result becomes "", so one comparison covers both a match and no match.
        EXPECT_EQ(def ? def->key : std::string(), c.resolved) << c.text;
    }
    EXPECT_EQ(catalog.resolve("마")->key, "magic_power");
    EXPECT_EQ(catalog.suggest("추", 3), (Strings{"마력", "DEX", "INT"}));
    EXPECT_EQ(catalog.resolve(kNull), nullptr);
    // The number 0 counts as no query, just as null does.
    EXPECT_EQ(catalog.resolve(0), nullptr);
    EXPECT_TRUE(catalog.suggest(0).empty());
}

TEST(FlameCatalog, SuggestTakesOutEveryNumberOfLongAndUnicodeQueries)
{
    // 5000 copies of " 7" make a query of about 10,000 bytes, in which every number has to be
    // removed before matching.
    std::string sevens;
    for (int i = 0; i < 5000; ++i)
        sevens += " 7";
    // The same answer as for plain "데미지": once the numbers are gone, nothing else of the query may
    // remain.
    const Strings damage = {"데미지", "보스 몬스터 데미지"};
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"공격력 +10 +20 30.5", {"공격력"}},
        {"공격력 １０ ２０", {"공격력"}},                             // full-width digits
        {"보스 몬스터 데미지 ٣٠%", {"보스 몬스터 데미지", "데미지"}}, // Arabic-Indic digits
        {"데미지" + sevens, damage},
        {"데미지" + sevens + " ７", damage}, // only the end shows the Unicode reading is needed
        {"1 2 3 ４", {}},
    };
    const ee::FlameCatalog catalog;
    // Only the first 40 bytes go into the failure message, which keeps the long queries from
    // flooding it.
    for (const auto& [query, suggested] : cases)
        EXPECT_EQ(catalog.suggest(query), suggested) << query.substr(0, 40);
}

// ---------------------------------------------------------------- EquipmentCatalog

TEST_F(EquipmentCatalogTest, LoadsBothListShapesAndSkipsBrokenFiles)
{
    // Names are trimmed, the empty one is dropped and the number 12 becomes the text "12". "보우" is
    // also in the learned file but counts once, which gives four names in all.
    write_file(shipped, R"(["데스티니 보우", " 보우 ", "", 12])");
    write_file(learned, R"({"updated_at": "x", "items": ["보우건", "보우"]})");
    const ee::EquipmentCatalog catalog(shipped, learned);
    EXPECT_EQ(catalog.items(), (std::set<std::string>{"12", "데스티니 보우", "보우", "보우건"}));
    EXPECT_EQ(catalog.size(), 4u);

    // The extension is matched without regard to case, so this is read as JSON and not as lines of
    // text.
    write_file(dir / "upper.JSON", R"({"items": ["a"]})");
    // A byte order mark makes a JSON list unreadable, and the constructor then goes on without its
    // names. The text list below may carry one, and its lines may end in \r\n, \r or \n.
    write_file(dir / "bom.json", "\xEF\xBB\xBF[\"b\"]");
    write_file(dir / "lines.txt", "\xEF\xBB\xBF c \r\nd\r\re\n\n");
    write_file(dir / "shape.json", R"({"names": ["f"]})");
    EXPECT_EQ(ee::EquipmentCatalog(dir / "upper.JSON", dir / "none.json").items(), std::set<std::string>{"a"});
    EXPECT_TRUE(ee::EquipmentCatalog(dir / "bom.json", dir / "none.json").items().empty());
    EXPECT_EQ(ee::EquipmentCatalog(dir / "lines.txt", dir / "none.json").items(),
              (std::set<std::string>{"c", "d", "e"}));
    EXPECT_TRUE(ee::EquipmentCatalog(dir / "shape.json", dir / "missing.json").items().empty());
}

TEST_F(EquipmentCatalogTest, SuggestRanksWholeThenPrefixThenWordThenInside)
{
    // Deliberately not in ranked order, so the expected order can only come from suggest.
    write_file(shipped, R"(["활보우", "제네시스 보우", "아케인셰이드 보우", "보우건", "데스티니 보우", "보우",
                            "데스티니보우", "Arcane Bow"])");
    const ee::EquipmentCatalog catalog(shipped, learned);
    // "보우" is the whole name, "보우건" starts with it, three names have it as a separate word, and
    // the last two only contain it. Within a rank the shorter name comes first, so "활보우" precedes
    // "데스티니보우" although it sorts later alphabetically.
    EXPECT_EQ(catalog.suggest("보우"), (Strings{"보우", "보우건", "데스티니 보우", "제네시스 보우", "아케인셰이드 보우",
                                                "활보우", "데스티니보우"}));
    // Spaces are ignored in both the query and the names, so "데스 티니" is a prefix of both
    // spellings.
    EXPECT_EQ(catalog.suggest("데스 티니"), (Strings{"데스티니보우", "데스티니 보우"}));
    EXPECT_EQ(catalog.suggest(" ARCANEBOW "), Strings{"Arcane Bow"});
    EXPECT_EQ(catalog.suggest("보우", 2), (Strings{"보우", "보우건"}));
    EXPECT_TRUE(catalog.suggest("보우", 0).empty());
    EXPECT_TRUE(catalog.suggest("  ").empty());
    EXPECT_TRUE(catalog.suggest(kNull).empty());
    EXPECT_TRUE(catalog.suggest("제로").empty());
}

TEST_F(EquipmentCatalogTest, LearningWritesTheWholeListOnce)
{
    write_file(shipped, R"(["보우"])");
    ee::EquipmentCatalog catalog(shipped, learned);
    // Null, blank and 0 entries are passed over, and " 보우 " is already known once trimmed. With
    // nothing new there is no write, so the learned file must not exist yet.
    EXPECT_EQ(catalog.learn_many(Json::array({kNull, "", "   ", 0})), 0);
    EXPECT_EQ(catalog.learn_many(kNull), 0);
    EXPECT_EQ(catalog.learn_many(Json::array({" 보우 "})), 0);
    EXPECT_FALSE(fs::exists(learned));

    // Five entries give three new names: "보우" is known and "데스티니 보우" comes twice, while the two
    // spellings of Arcane Bow differ in case and count separately.
    EXPECT_EQ(catalog.learn_many(Json::array({"보우", "데스티니 보우", "Arcane Bow", "arcane bow", "데스티니 보우"})),
              3);
    // Compared byte for byte, so key order, item order and spacing are all fixed. Midnight UTC
    // appears as 09:00 because the stamp is in local time.
    EXPECT_EQ(read_file(learned),
              R"({"updated_at":"2026-01-01T09:00:00","items":["Arcane Bow","arcane bow","데스티니 보우","보우"]})");
    EXPECT_EQ(catalog.suggest("arcanebow"), (Strings{"Arcane Bow", "arcane bow"}));
    // The learned list, shipped names included, comes back on the next start; no temporary file stays.
    EXPECT_EQ(ee::EquipmentCatalog(dir / "none.json", learned).size(), 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(learned.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(EquipmentCatalogTest, AFailedWriteReachesTheCallerAndKeepsTheNames)
{
    // A regular file in place of the parent folder makes the save fail whatever the user's
    // permissions are.
    write_file(dir / "blocker", "a file where a folder should be");
    ee::EquipmentCatalog catalog(shipped, dir / "blocker" / "equipment_catalog_user.json");
    EXPECT_THROW(catalog.learn_many(Json::array({"보우"})), kelvarn::FileError);
    // There is no shipped list here, so the one name is the one whose write failed.
    EXPECT_EQ(catalog.size(), 1u);
}

// The names in the learned file, in its order.
Strings learned_names(const fs::path& path)
{
    Strings names;
    // The record is const, so operator[] cannot add a missing "items"; the file must already have
    // it.
    const Json record = kelvarn::json::loads_strict(read_file(path));
    for (const Json& name : record["items"])
        names.push_back(name.get<std::string>());
    return names;
}

TEST_F(EquipmentCatalogTest, NamesLearnedUnsavedWaitForOneSaveAndTheSaverWritesTheLastOnItsWayOut)
{
    ee::EquipmentCatalog catalog(shipped, learned);
    Strings expected;
    {
        // The inner block decides when the saver is destroyed, and its destructor is what writes
        // the second batch of names.
        ee::LearnedNamesSaver saver(catalog);
        for (int i = 0; i < 400; ++i) {
            // Counting from 1000 keeps every number at four digits, so the order of learning is
            // also the sorted order of the file. Starting at 0 would put "10" before "9".
            expected.push_back("배운 검 " + std::to_string(1000 + i));
            // The first name is sent along each time, yet the count stays 1: from the second round
            // on it is already known, and in the first round both entries are the same name.
            ASSERT_EQ(catalog.learn_unsaved(Json::array({expected.back(), expected.front()})), 1);
        }
        EXPECT_FALSE(fs::exists(learned)); // nothing is written per name
        EXPECT_EQ(catalog._saves(), 0u);
        saver.request();
        // The save runs on another thread. Reading the file before the count moves would race with
        // it.
        while (catalog._saves() == 0)
            std::this_thread::yield();
        EXPECT_EQ(learned_names(learned), expected);
        // No request follows this batch, so these 400 names reach the disk only when the saver
        // goes out of scope.
        for (int i = 400; i < 800; ++i) {
            expected.push_back("배운 검 " + std::to_string(1000 + i));
            catalog.learn_unsaved(Json::array({expected.back()}));
        }
    }
    EXPECT_EQ(learned_names(learned), expected);
    // One save on request and one on the way out, for 800 names.
    EXPECT_EQ(catalog._saves(), 2u);
    // Nothing new: no write.
    EXPECT_FALSE(catalog.save_learned());
    EXPECT_EQ(catalog._saves(), 2u);
    EXPECT_EQ(ee::EquipmentCatalog(dir / "none.json", learned).size(), expected.size());
}

TEST_F(EquipmentCatalogTest, AFailedSaveKeepsTheNamesUnsavedForTheNextOne)
{
    const fs::path blocked = dir / "blocker" / "equipment_catalog_user.json";
    write_file(dir / "blocker", "a file where a folder should be");
    ee::EquipmentCatalog catalog(shipped, blocked);
    ASSERT_EQ(catalog.learn_unsaved(Json::array({"보우"})), 1);
    EXPECT_THROW(catalog.save_learned(), kelvarn::FileError);
    // With the blocker gone, the next save can create a folder of that name and write into it. It
    // returns true because the failed attempt left the name marked as unsaved.
    fs::remove(dir / "blocker");
    EXPECT_TRUE(catalog.save_learned());
    EXPECT_EQ(learned_names(blocked), Strings{"보우"});
}

TEST_F(EquipmentCatalogTest, AWriteCutShortIsAnErrorAndKeepsTheLearnedFile)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    ee::EquipmentCatalog catalog(shipped, learned);
    ASSERT_EQ(catalog.learn_many(Json::array({"보우"})), 1);
    const std::string before = read_file(learned);
    // Longer than the 16 bytes of growth allowed below, so the rewritten list cannot fit under the
    // limit.
    const std::string long_name(300, 'x');
    std::string error;
    {
        // The block confines the limit to this one save, so the checks after it run without it.
        const kelvarn::testing::FileSizeLimit limit(before.size() + 16);
        ASSERT_TRUE(limit.applied());
        try {
            catalog.learn_many(Json::array({long_name}));
        } catch (const kelvarn::FileError& e) {
            error = e.what();
        }
    }
    // The text stays empty if nothing is thrown, so this comparison also catches a save that
    // wrongly succeeds.
    EXPECT_EQ(error, "파일을 쓸 수 없습니다: " + learned.string() + " (파일 크기가 허용 한도를 넘었습니다.)");
    EXPECT_EQ(read_file(learned), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(learned.parent_path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(catalog.items().contains(long_name));
}

#ifndef _WIN32
// The learned list's killed save leaves its temporary file; the next save takes it, and what older
// versions' killed saves left under their unmarked name of that file of the program's, never a young one
// or one stamped ahead of now, nor any other file.
TEST_F(EquipmentCatalogTest, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse)
{
    const fs::path folder = learned.parent_path();
    fs::create_directories(folder);
    const auto is_temp = [](std::string_view name) {
        return kelvarn::atomic_file::is_temp_name_for("equipment_catalog_user.json", name);
    };
    std::optional<fs::path> killed;
    // Sizes double from 16 to 128 MiB until a save is killed partway. A larger list takes longer
    // to write, which makes it easier to catch.
    for (std::size_t size = std::size_t(16) << 20; !killed && size <= (std::size_t(128) << 20); size *= 2) {
        const Json names = Json::array({std::string(size, 'a'), std::string(size, 'b')});
        killed = kelvarn::testing::leftover_of_a_killed_save(
            folder, is_temp, [&] { ee::EquipmentCatalog(shipped, learned).learn_many(names); });
    }
    ASSERT_TRUE(killed) << "no save was caught before it ended";

    using std::chrono::hours;
    using std::chrono::seconds;
    // Each row gives a name, its age and whether the next save should remove it. A marked name
    // goes at 31 seconds and stays at 5, and a negative age means a stamp in the future. A single
    // number before .tmp, as in 20240101, does not fit the older two-number pattern and is left
    // alone.
    const std::vector<kelvarn::testing::Planted> cases = {
        {"equipment_catalog_user.json.kelvarn-41.7.tmp", seconds(31), true},
        {"equipment_catalog_user.json.41.140234.tmp", hours(2), true}, // an older version's
        {"equipment_catalog_user.json.kelvarn-41.8.tmp", seconds(5), false},
        {"equipment_catalog_user.json.kelvarn-42.1.tmp", -seconds(45), false}, // another copy's, its clock ahead
        {"equipment_catalog_user.json.42.1.tmp", -seconds(45), false},
        {"equipment_catalog_user.json.20240101.tmp", hours(2), false}, // not this writer's naming
        {"equipment_catalog_user.json.bak", hours(2), false},
        {"notes.json.41.7.tmp", hours(2), false},
    };
    // Planted before the save below, since it is that save that does the removing.
    kelvarn::testing::plant_beside(*killed, cases);

    ee::EquipmentCatalog catalog(shipped, learned);
    ASSERT_EQ(catalog.learn_many(Json::array({"보우"})), 1);
    // The huge names of the killed save must not come back: only a finished save may change the
    // learned file.
    EXPECT_EQ(ee::EquipmentCatalog(dir / "none.json", learned).items(), std::set<std::string>{"보우"});
    kelvarn::testing::expect_taken_away(*killed, cases);
}
#endif

TEST_F(EquipmentCatalogTest, ImportFile)
{
    ee::EquipmentCatalog catalog(shipped, learned);
    // A missing file counts as nothing to import, whereas an unreadable one throws.
    EXPECT_EQ(catalog.import_file(dir / "missing.txt"), 0);
    // Three lines but two names: the result counts new names, not lines.
    write_file(dir / "names.txt", "보우\n보우건\n보우\n");
    EXPECT_EQ(catalog.import_file(dir / "names.txt"), 2);
    write_file(dir / "broken.json", R"(["보우", )");
    try {
        catalog.import_file(dir / "broken.json");
        FAIL() << "no error";
    } catch (const kelvarn::InputError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("장비 목록 파일을 읽을 수 없습니다: ")) << e.what();
        // The message must go on after the fixed prefix, so that the user also sees a reason.
        EXPECT_GT(std::string(e.what()).size(), std::string("장비 목록 파일을 읽을 수 없습니다: ").size());
    }
    // The constructor passes over such a file silently; an import the user asked for must report
    // it.
    write_file(dir / "bom.json", "\xEF\xBB\xBF[\"b\"]");
    EXPECT_THROW(catalog.import_file(dir / "bom.json"), kelvarn::InputError);
    // The byte 0xFF never occurs in UTF-8, so even a plain text list is refused.
    write_file(dir / "bad.txt", "\xFF\xFE\x00");
    EXPECT_THROW(catalog.import_file(dir / "bad.txt"), kelvarn::InputError);
    write_file(dir / "shape.json", R"({"names": ["f"]})");
    EXPECT_EQ(catalog.import_file(dir / "shape.json"), 0);
    // Only the two names from names.txt: none of the failed imports left anything behind.
    EXPECT_EQ(catalog.size(), 2u);
}

TEST_F(EquipmentCatalogTest, LearnsItemNamesFromOldCacheFiles)
{
    const fs::path cache = dir / "cache";
    // Names sit at several depths, "숄더" inside another item, so the walk has to go into nested
    // values. The item_name of 0 must not be learned.
    const Json record = {
        {"saved_at", 1},
        {"url", "https://open.api.nexon.com/maplestory/v1/character/item-equipment?ocid=x"},
        {"scope", "x"},
        {"schema_version", 1},
        {"data",
         {{"item_equipment", Json::array({{{"item_name", "보우"}}, {{"item_name", " 데스티니 보우 "}}})},
          {"item_equipment_preset_2", Json::array({{{"item_name", "보우건"}, {"inner", {{"item_name", "숄더"}}}}})},
          {"item_name", 0}}}};
    write_file(cache / "a.json", record.dump());
    Json digest = record;
    // A hashed address no longer shows which request the file answers, so its names are not taken.
    // The changed name would reveal it if they were.
    digest["url"] = "sha256:" + std::string(64, 'a');
    digest["data"]["item_equipment"][0]["item_name"] = "다이제스트";
    write_file(cache / "b.json", digest.dump());
    Json nested = record;
    // "벨트" appears only in a subfolder and in a .txt file, and neither is read.
    nested["data"] = {{"item_equipment", Json::array({{{"item_name", "벨트"}}})}};
    write_file(cache / "sub" / "c.json", nested.dump());
    write_file(cache / "d.json", "{broken");
    write_file(cache / "e.txt", nested.dump());
    write_file(cache / "f.json", "[1, 2]");
    // Deeper than the walk goes: the name near the top is kept, the one at the bottom is not reached.
    std::string deep = R"({"url": "item-equipment", "data": {"item_name": "얕은 이름", "x": )";
    // 300 nested arrays put the second name below the depth limit without making the file invalid
    // JSON.
    for (int i = 0; i < 300; ++i)
        deep += "[";
    deep += R"({"item_name": "깊은 이름"})";
    for (int i = 0; i < 300; ++i)
        deep += "]";
    deep += "}}";
    write_file(cache / "g.json", deep);

    ee::EquipmentCatalog catalog(shipped, learned);
    EXPECT_EQ(catalog.learn_from_cache(dir / "no-cache"), 0);
    // Two names from item_equipment, two from the preset and the shallow one from the deep file
    // make five. A second pass finds nothing new and returns 0.
    EXPECT_EQ(catalog.learn_from_cache(cache), 5);
    EXPECT_EQ(catalog.items(), (std::set<std::string>{"데스티니 보우", "보우", "보우건", "숄더", "얕은 이름"}));
    EXPECT_EQ(catalog.learn_from_cache(cache), 0);
}

// Replaces gtest's own main so that the zone is set before any test runs. POSIX zone strings count
// hours west of Greenwich, so "KST-9" means nine hours ahead of UTC.
int main(int argc, char** argv)
{
    // Local time is Korea time, so the learned file's timestamp shows the local clock is used.
    kelvarn::testing::set_time_zone("KST-9");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
