// The detailed search checkpoint record: its members, the live collections it stores and its writer.

#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "support/host.h"

namespace cfm = kelvarn::ui::character_finder_module;
namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

// Any non-empty text would do where a test needs a write: persist_checkpoint stores nothing while
// the fingerprint is empty, so each test that expects a file sets this first.
const std::string kFingerprint(64, 'a');
constexpr const char* kPrefix = "이어하기 기록 저장 실패 · ";

// Each test fills state, calls persist() and looks at the files beside path and at the collected
// lines. The state starts as a default CheckpointState, so whatever a test leaves alone shows up
// in the record as its default.
class DetailedCheckpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Korea time without a zone database: the fake clock's 2026-01-01 00:00 UTC is 09:00 local.
        saved_zone = kelvarn::testing::get_env("TZ");
        // POSIX zone text counts hours west of Greenwich, so the minus sign means nine hours ahead
        // of UTC.
        kelvarn::testing::set_time_zone("KST-9");
    }
    // The zone belongs to the whole process. Restoring it here, which also runs after a failed
    // ASSERT, keeps it from leaking into later tests.
    void TearDown() override { kelvarn::testing::set_time_zone(saved_zone); }

    // Saves state and path as they are at the call, so a test may change either between calls.
    // Failure lines pile up in lines until the test clears them.
    bool persist()
    {
        return cfm::persist_checkpoint(state, path, [this](const std::string& line) { lines.push_back(line); });
    }

    std::optional<std::string> saved_zone;
    // Holds the time still for the whole test, which is what lets saved_at be compared with an
    // exact text.
    kelvarn::clock::ScopedSource scoped{std::make_shared<kelvarn::clock::FakeSource>()};
    kelvarn::test::TempDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in declaration
    // order.
    fs::path path = dir / "detailed_search_checkpoint.json";
    cfm::CheckpointState state;
    std::vector<std::string> lines;
};

// Names in the order the object yields them, so comparing two lists also catches members that
// moved, not just missing ones.
std::vector<std::string> keys_of(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    return keys;
}

// Reads through the record store with the detailed record's shape test, not by parsing the file
// directly. Only the record half of the returned pair is kept.
Json read_back(const fs::path& path)
{
    return kelvarn::core::json_records::read_record(
               path, [](const Json& value) { return kelvarn::core::search_state::valid_detailed_record(value); })
        .first;
}

TEST_F(DetailedCheckpointTest, EmptyFingerprintWritesNothingAndLeavesTheFileByteForByte)
{
    const std::string earlier = R"({"version":"2.0.10","fingerprint":"old"})";
    kelvarn::test::write_file(path, earlier);
    state.config = Json{{"date", "2026-01-01"}};

    // False here means nothing was attempted, not that a write failed. The empty lines checked
    // below tell the two apart.
    EXPECT_FALSE(persist());

    EXPECT_EQ(kelvarn::test::read_file(path), earlier);
    // An older copy or mirror would show that the store had been reached despite the empty
    // fingerprint.
    EXPECT_FALSE(fs::exists(dir / "detailed_search_checkpoint.json.bak"));
    EXPECT_FALSE(fs::exists(dir / "detailed_search_checkpoint.json.bak2"));
    EXPECT_TRUE(lines.empty());
}

TEST_F(DetailedCheckpointTest, NewStateWritesThirteenMembersWithDefaults)
{
    state.fingerprint = kFingerprint;

    ASSERT_TRUE(persist());

    const Json record = kelvarn::json::loads_strict(kelvarn::test::read_file(path));
    EXPECT_EQ(keys_of(record),
              (std::vector<std::string>{"version", "fingerprint", "completed_names", "results", "counters",
                                        "failure_reasons", "config", "phase", "ranking_coverage", "candidates",
                                        "failed_candidates", "retry_history", "saved_at"}));
    // Written out instead of taken from the version header, so this line has to follow when the
    // stored version changes.
    EXPECT_EQ(record["version"], "2.0.11");
    EXPECT_EQ(record["completed_names"], Json::array());
    EXPECT_EQ(record["config"], Json::object());
    EXPECT_EQ(record["phase"], "scanning");
    EXPECT_EQ(record["ranking_coverage"], Json::array());
    EXPECT_EQ(record["candidates"], Json::array());
    EXPECT_EQ(record["failed_candidates"], Json::object());
    EXPECT_EQ(record["retry_history"], Json::array());
    // Local time to whole seconds, no fraction, no zone.
    EXPECT_EQ(record["saved_at"], "2026-01-01T09:00:00");
    // The record store's compact bytes, and its mirror beside it.
    EXPECT_EQ(kelvarn::test::read_file(path), kelvarn::json::dumps_compact(record));
    EXPECT_EQ(kelvarn::test::read_file(dir / "detailed_search_checkpoint.json.bak"), kelvarn::test::read_file(path));
    EXPECT_EQ(read_back(path), record);
}

TEST_F(DetailedCheckpointTest, CompletedNamesAreSortedByCodePointAndTheKeyNeverStored)
{
    state.fingerprint = kFingerprint;
    *state.completed_names = {"하늘", "Zed", "apple", "가람", "Apple"};
    state.config = Json{{"api_key", "secret-key"},
                        {"date", "2026-01-01"},
                        {"retry_failed", true},
                        {"resume_previous", false},
                        {"use_equipment_filter", false}};

    ASSERT_TRUE(persist());

    const std::string bytes = kelvarn::test::read_file(path);
    const Json record = kelvarn::json::loads_strict(bytes);
    // Upper case sorts before lower case and Hangul last: A is U+0041, Z U+005A, a U+0061, 가
    // U+AC00 and 하 U+D558. A locale's ordering could put apple beside Apple.
    EXPECT_EQ(record["completed_names"], Json::array({"Apple", "Zed", "apple", "가람", "하늘"}));
    EXPECT_EQ(record["config"], (Json{{"date", "2026-01-01"}, {"use_equipment_filter", false}}));
    // Searches the raw bytes, so the key is caught in any member of the record, not just in
    // config.
    EXPECT_EQ(bytes.find("api_key"), std::string::npos);
    EXPECT_EQ(bytes.find("secret-key"), std::string::npos);
}

TEST_F(DetailedCheckpointTest, CheckpointConfigDropsTheRunKeysInOrder)
{
    // Dropped keys stand between kept ones, so a removal that disturbs the order of the rest is
    // noticed.
    const Json cfg = {{"job", "히어로"},  {"api_key", "k"},          {"retry_failed", true},
                      {"level_min", 260}, {"resume_previous", true}, {"use_equipment_filter", true}};
    EXPECT_EQ(cfm::checkpoint_config(cfg),
              (Json{{"job", "히어로"}, {"level_min", 260}, {"use_equipment_filter", true}}));
    EXPECT_EQ(keys_of(cfm::checkpoint_config(cfg)),
              (std::vector<std::string>{"job", "level_min", "use_equipment_filter"}));
}

TEST_F(DetailedCheckpointTest, EachWriteStoresTheLiveCollectionsOfItsMoment)
{
    state.fingerprint = kFingerprint;
    const Json first = Json{{"character_name", "가"}};
    // The test keeps its own handles to these objects. Editing them later changes what state
    // points to without assigning to state again.
    auto failed = std::make_shared<Json>(Json::object());
    auto entry = std::make_shared<Json>(Json{{"at", "2026-01-01T09:00:00"}, {"attempted", 0}});
    // The history holds a pointer to entry, so raising attempted from 0 to 7 below must reach the
    // second record through two levels of sharing.
    auto history = std::make_shared<cfm::RetryHistory>(cfm::RetryHistory{entry});
    state.candidates = ee::CandidateList::of(Json::array({first}));
    state.failed_candidates = failed;
    state.retry_history = history;
    ASSERT_TRUE(persist());

    state.completed_names->insert("가");
    state.results->push_back(Json{{"닉네임", "가"}});
    (*failed)["나"] = "조회 오류";
    (*entry)["attempted"] = 7;
    // The candidate list is replaced, not edited in place, so the second write must follow the new
    // pointer.
    state.candidates = ee::CandidateList::of(Json::array({first, Json{{"character_name", "나"}}}));
    ASSERT_TRUE(persist());

    const Json record = read_back(path);
    EXPECT_EQ(record["completed_names"], Json::array({"가"}));
    EXPECT_EQ(record["results"], Json::array({Json{{"닉네임", "가"}}}));
    EXPECT_EQ(record["failed_candidates"], (Json{{"나", "조회 오류"}}));
    EXPECT_EQ(record["retry_history"][0]["attempted"], 7);
    EXPECT_EQ(record["candidates"].size(), 2u);
    // The run's own rows are whole again after each write.
    EXPECT_EQ(*state.results, Json::array({Json{{"닉네임", "가"}}}));
    // The record store kept the first write as its older copy.
    const Json older =
        kelvarn::json::loads_strict(kelvarn::test::read_file(dir / "detailed_search_checkpoint.json.bak2"));
    EXPECT_EQ(older["completed_names"], Json::array());
}

// The cut needs a path past Windows' 260 characters, and no Windows file name holds a line break:
// Linux only.
#ifndef _WIN32
TEST_F(DetailedCheckpointTest, DirectoryInTheRecordsPlaceLogsOneCutLineThenTheNextWriteSucceeds)
{
    // A long path with a line break makes the error text long and many-lined.
    const fs::path folder = dir / std::string(250, 'a') / (std::string(100, 'b') + "\nsecond line");
    // persist() reads path at each call, so this redirects both writes below. create_directories
    // then makes a folder under the record's own name.
    path = folder / "detailed_search_checkpoint.json";
    fs::create_directories(path);
    state.fingerprint = kFingerprint;
    state.candidates = ee::CandidateList::of(Json::array({Json{{"character_name", "가"}}}));
    state.results->push_back(Json{{"닉네임", "가"}});

    EXPECT_FALSE(persist());
    // A failed write must also leave the run's candidates and rows in place, since the search goes
    // on with them.
    EXPECT_EQ(state.candidates->size(), 1u);
    EXPECT_EQ(state.results->size(), 1u);

    ASSERT_EQ(lines.size(), 1u);
    ASSERT_TRUE(lines[0].starts_with(kPrefix));
    const std::string reason = lines[0].substr(std::string(kPrefix).size());
    // The cause in Korean first, the record's place after it.
    const std::string full = "같은 이름의 폴더가 있어 파일로 쓸 수 없습니다. ('" + path.string() + "')";
    // Compared as a prefix, so the test holds wherever the cut falls. The next check demands that
    // at least the whole cause survives it.
    EXPECT_EQ(reason, full.substr(0, reason.size()));
    EXPECT_GE(reason.size(), std::string("같은 이름의 폴더가 있어 파일로 쓸 수 없습니다.").size());
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    EXPECT_TRUE(fs::is_directory(path));

    // Removes only an empty folder, so this also relies on the failed write having left nothing
    // inside.
    fs::remove(path);
    lines.clear();
    EXPECT_TRUE(persist());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(fs::is_regular_file(path));
}
#endif

TEST_F(DetailedCheckpointTest, RecordRefusedByTheShapeTestIsThrownAndWritesNothing)
{
    state.fingerprint = kFingerprint;
    state.results->push_back("not a row");

    // Unlike a disk failure, a malformed record is not logged and answered with false: the
    // exception reaches the caller.
    EXPECT_THROW(persist(), kelvarn::InputError);
    EXPECT_FALSE(fs::exists(path));
    // The rows must be back in place on the throwing path too, the bad one included.
    EXPECT_EQ(*state.results, Json::array({"not a row"}));
    EXPECT_TRUE(lines.empty());
}

TEST(DetailedCheckpointText, FirstLineIsCutByCodePoints)
{
    struct Case
    {
        std::string text;
        std::size_t limit;
        std::string want;
    };
    // Each 가 takes three bytes in UTF-8. A limit of 500 must keep 500 characters, which is 1,500
    // bytes; cutting at 500 bytes would keep 166 and split the next one.
    std::string korean;
    for (int i = 0; i < 600; ++i)
        korean += "가";
    std::string first_500;
    for (int i = 0; i < 500; ++i)
        first_500 += "가";
    // The carriage return goes with the line feed, and a text that starts with a break gives an
    // empty line instead of the next one with words. The last case has no break, so the limit
    // alone cuts it.
    const std::vector<Case> cases = {
        {"one\ntwo\nthree", 500, "one"},
        {"crlf\r\nnext", 500, "crlf"},
        {"\nstarts with a break", 500, ""},
        {"", 300, ""},
        {korean + "\nsecond\nthird", 500, first_500},
        {std::string(400, 'x'), 300, std::string(300, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cfm::first_line(c.text, c.limit), c.want) << c.text.substr(0, 20);
}

} // namespace
