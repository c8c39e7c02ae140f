// The detailed search's checkpoint writer: snapshots of the live state, the bytes it stores against
// the record store's own, coalescing and pacing of saves, and what a failing disk leaves.

#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint_writer.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "support/file_size_limit.h"
#include "support/host.h"

namespace cfm = kelvarn::ui::character_finder_module;
namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

constexpr const char* kPrefix = "이어하기 기록 저장 실패 · ";

Json row(const std::string& name)
{
    return Json{{"닉네임", name}, {"레벨", 280}, {"직업", "히어로"}, {"비고", "줄\n바꿈 \"따옴표\""}};
}

Json candidate(const std::string& name)
{
    return Json{{"character_name", name}, {"world_name", "스카니아"}, {"character_level", 280}};
}

bool wait_until(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class CheckpointWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_zone = kelvarn::testing::get_env("TZ");
        kelvarn::testing::set_time_zone("KST-9");
        state.fingerprint = std::string(64, 'e');
        state.config = Json{{"api_key", "secret"}, {"date", "2026-01-01"}, {"use_equipment_filter", false}};
        Json candidates = Json::array();
        for (const char* name : {"가", "나", "다", "라", "Zed", "apple"})
            candidates.push_back(candidate(name));
        state.candidates = ee::CandidateList::of(candidates);
        state.failed_candidates = std::make_shared<Json>(Json{{"다", "조회 오류"}});
        state.retry_history = std::make_shared<cfm::RetryHistory>(
            cfm::RetryHistory{std::make_shared<Json>(Json{{"at", "2026-01-01T09:00:00"}, {"attempted", 2}})});
        state.ranking_coverage = std::make_shared<Json>(Json::array({Json{{"limited", false}}}));
        state.phase = "scanning";
    }
    void TearDown() override { kelvarn::testing::set_time_zone(saved_zone); }

    // The bytes the record store itself writes for the state at this moment.
    std::string expected_bytes() const
    {
        return kelvarn::json::dumps_compact(cfm::build_checkpoint_record(state, kelvarn::clock::local_iso_seconds()));
    }
    std::string stored(const char* suffix = "") const { return kelvarn::test::read_file(path.string() + suffix); }

    std::optional<std::string> saved_zone;
    std::shared_ptr<kelvarn::clock::FakeSource> fake = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource scoped{fake};
    kelvarn::test::TempDir dir;
    fs::path path = dir / "detailed_search_checkpoint.json";
    cfm::CheckpointState state;
    cfm::CheckpointSnapshotter snapshots;
};

TEST_F(CheckpointWriterTest, StoresTheRecordStoresBytesThroughEveryKindOfChange)
{
    cfm::CheckpointWriter writer(path);
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"first", [] {}},
        {"rows and names added",
         [&] {
             state.results->push_back(row("가"));
             state.results->push_back(row("나"));
             state.completed_names->insert({"가", "나", "Zed"});
             (*state.counters)["최종"] = 2;
         }},
        {"nothing new", [] {}},
        {"more added",
         [&] {
             state.results->push_back(row("apple"));
             state.completed_names->insert("apple");
             (*state.failure_reasons)["스펙 조건 불일치"] = 1;
             state.failed_candidates->erase("다");
         }},
        {"names cleared, then one added",
         [&] {
             state.completed_names->clear();
             state.completed_names->insert("나");
         }},
        {"rows list replaced", [&] { state.results = std::make_shared<Json>(Json::array({row("라")})); }},
        {"rows shrank", [&] { state.results->clear(); }},
        {"names set replaced", [&] { state.completed_names = std::make_shared<cfm::NameSet>(cfm::NameSet{"다"}); }},
        {"candidate added",
         [&] {
             Json candidates = state.candidates->to_json();
             candidates.push_back(candidate("마"));
             state.candidates = ee::CandidateList::of(candidates);
         }},
        {"phase set", [&] { state.phase = "stopped"; }},
    };
    std::string previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        fake->advance(1.0);
        ASSERT_TRUE(writer.write_now(snapshots.take(state)));
        const std::string want = expected_bytes();
        EXPECT_EQ(stored(), want);
        EXPECT_EQ(stored(".bak"), want);
        if (!previous.empty() && previous != want) {
            EXPECT_EQ(stored(".bak2"), previous);
        }
        previous = want;
    }
    EXPECT_EQ(stored().find("secret"), std::string::npos);
    EXPECT_TRUE(writer.take_log().empty());
}

TEST_F(CheckpointWriterTest, SnapshotKeepsItsMomentWhileTheRunGoesOn)
{
    state.results->push_back(row("가"));
    state.completed_names->insert("가");
    const auto snapshot = snapshots.take(state);
    const std::string want = expected_bytes();

    state.results->push_back(row("나"));
    state.completed_names->insert("나");
    (*state.counters)["최종"] = 2;
    (*state.results)[0]["레벨"] = 1; // not done by the run; shows the snapshot holds its own rows
    state.candidates.reset();

    cfm::CheckpointWriter writer(path);
    ASSERT_TRUE(writer.write_now(snapshot));
    EXPECT_EQ(stored(), want);
}

TEST_F(CheckpointWriterTest, RecordRefusedByTheShapeTestIsThrownWhenTakenAndWritesNothing)
{
    state.results->push_back(row("가"));
    ASSERT_NO_THROW(snapshots.take(state));
    const std::vector<std::function<void()>> faults = {
        [&] { state.results->push_back("not a row"); },
        [&] { state.failed_candidates = std::make_shared<Json>(Json::array()); },
    };
    for (const auto& fault : faults) {
        cfm::CheckpointState kept = state;
        kept.results = std::make_shared<Json>(*state.results);
        fault();
        EXPECT_THROW(snapshots.take(state), kelvarn::InputError);
        state = kept;
    }
    // The snapshotter kept nothing of the refused states.
    cfm::CheckpointWriter writer(path);
    ASSERT_TRUE(writer.write_now(snapshots.take(state)));
    EXPECT_EQ(stored(), expected_bytes());
}

TEST_F(CheckpointWriterTest, SmallChangesCoalesceUntilTheRecordGrowsOrAgesOrIsFlushed)
{
    cfm::CheckpointWriter writer(path);
    writer.request(snapshots.take(state));
    ASSERT_TRUE(wait_until([&] { return writer.saves() == 1; }));

    // Each adds a name: far less than half the record again, and no time passes.
    for (int i = 0; i < 10; ++i) {
        state.completed_names->insert("이름" + std::to_string(i));
        writer.request(snapshots.take(state));
    }
    const std::string newest = expected_bytes();
    writer.flush();
    EXPECT_EQ(writer.saves(), 2u);
    EXPECT_EQ(stored(), newest);

    // Half the record again is written at once.
    for (int i = 0; i < 40; ++i)
        state.results->push_back(row("행" + std::to_string(i)));
    writer.request(snapshots.take(state));
    ASSERT_TRUE(wait_until([&] { return writer.saves() == 3; }));
    EXPECT_EQ(stored(), expected_bytes());

    // So is a small change once the stored state is old enough.
    state.completed_names->insert("늦은 이름");
    fake->advance(cfm::CHECKPOINT_REWRITE_SECONDS);
    writer.request(snapshots.take(state));
    ASSERT_TRUE(wait_until([&] { return writer.saves() == 4; }));
    EXPECT_EQ(stored(), expected_bytes());
    // Every file counted: the record, its mirror and the older copy each time but the first.
    EXPECT_GT(writer.bytes_written(), 0u);
}

TEST_F(CheckpointWriterTest, HeldBackSaveIsStoredOnceTheStoredOneIsOldEnough)
{
    cfm::CheckpointWriter writer(path);
    ASSERT_TRUE(writer.write_now(snapshots.take(state)));
    state.completed_names->insert("가");
    writer.request(snapshots.take(state)); // small: held back
    const std::string newest = expected_bytes();

    fake->advance(cfm::CHECKPOINT_REWRITE_SECONDS);
    // Settling only acts on a save already held back, so it is asked until it has.
    ASSERT_TRUE(wait_until([&] {
        writer.settle(fake->monotonic());
        return writer.saves() == 2;
    }));
    writer.flush();
    EXPECT_EQ(writer.saves(), 2u);
    EXPECT_EQ(stored(), newest);
}

// In a long run a small change waits a quarter of the time since the first save, so the bytes of
// these saves do not grow with the square of the run; it is still stored once that much has passed.
TEST_F(CheckpointWriterTest, AgeNeededForASmallChangeGrowsWithTheRun)
{
    cfm::CheckpointWriter writer(path);
    ASSERT_TRUE(writer.write_now(snapshots.take(state)));
    fake->advance(100.0);
    state.completed_names->insert("가");
    writer.request(snapshots.take(state)); // 100 s old, a quarter of 100 s needed
    ASSERT_TRUE(wait_until([&] { return writer.saves() == 2; }));

    fake->advance(cfm::CHECKPOINT_REWRITE_SECONDS * 2); // 10 s: a quarter of 110 s is not yet reached
    state.completed_names->insert("나");
    writer.request(snapshots.take(state));
    const std::string newest = expected_bytes();
    ASSERT_TRUE(wait_until([&] { return writer.holding_back(); }));
    writer.settle(fake->monotonic());
    EXPECT_EQ(writer.saves(), 2u);
    EXPECT_TRUE(writer.holding_back());
    fake->advance(25.0); // 35 s since the last save, past a quarter of 135 s
    ASSERT_TRUE(wait_until([&] {
        writer.settle(fake->monotonic());
        return writer.saves() == 3;
    }));
    EXPECT_EQ(stored(), newest);
}

TEST_F(CheckpointWriterTest, WriteNowComesAfterTheSaveInFlightAndWins)
{
    for (int i = 0; i < 3000; ++i)
        state.results->push_back(row("행" + std::to_string(i)));
    cfm::CheckpointWriter writer(path);
    writer.request(snapshots.take(state)); // large: likely still being written below
    state.phase = "stopped";
    state.completed_names->insert("가");
    const std::string final_bytes = expected_bytes();

    ASSERT_TRUE(writer.write_now(snapshots.take(state)));

    EXPECT_EQ(stored(), final_bytes);
    EXPECT_EQ(stored(".bak"), final_bytes);
    writer.flush();
    EXPECT_EQ(stored(), final_bytes); // nothing older lands afterwards
}

TEST_F(CheckpointWriterTest, ThreadIsNamedWithinLinuxLimit)
{
    EXPECT_LE(cfm::CHECKPOINT_WRITER_THREAD.size(), 15u);
    cfm::CheckpointWriter writer(path);
    ASSERT_TRUE(writer.write_now(snapshots.take(state)));
    bool found = false;
    for (const std::string& name : kelvarn::testing::thread_names())
        found = found || name == cfm::CHECKPOINT_WRITER_THREAD;
    EXPECT_TRUE(found);
}

// A full disk cannot be made here; a size limit and a folder in the record's place fail the same
// road (the temporary file or the rename).
TEST_F(CheckpointWriterTest, FailedWritesAreLoggedOncePerKindAndTheLastGoodRecordStaysWhole)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    cfm::CheckpointWriter writer(path);
    ASSERT_TRUE(writer.write_now(snapshots.take(state)));
    const std::string good = stored();

    for (int i = 0; i < 400; ++i)
        state.results->push_back(row("큰행" + std::to_string(i)));
    std::vector<bool> answers;
    {
        const kelvarn::testing::FileSizeLimit limit(good.size() + 1024); // the good record fits, the grown one not
        ASSERT_TRUE(limit.applied());
        for (int i = 0; i < 3; ++i) {
            state.completed_names->insert("시도" + std::to_string(i));
            answers.push_back(writer.write_now(snapshots.take(state)));
            writer.request(snapshots.take(state));
            writer.flush();
        }
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(stored(), good);
    EXPECT_NO_THROW(kelvarn::core::json_records::read_record(path));

    // A folder in the record's own place fails each save at its rename.
    fs::remove(path);
    fs::create_directory(path);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(writer.write_now(snapshots.take(state)));

    const std::vector<std::string> lines = writer.take_log();
    ASSERT_EQ(lines.size(), 2u);
    // The cause in Korean where the table has one, and the record the user finds, not the temporary file.
    const std::string record = " ('" + path.string() + "')";
    EXPECT_EQ(lines[0], std::string(kPrefix) + "파일 크기가 허용 한도를 넘었습니다." + record);
    EXPECT_EQ(lines[1], std::string(kPrefix) + "같은 이름의 폴더가 있어 파일로 쓸 수 없습니다." + record);

    fs::remove(path);
    ASSERT_TRUE(writer.write_now(snapshots.take(state)));
    EXPECT_EQ(stored(), expected_bytes());
    EXPECT_TRUE(writer.take_log().empty());
}

// The run learns of a failed save, the next save is written whatever its growth, and a stored record
// ends the failure; a failure after that is news again.
TEST_F(CheckpointWriterTest, SaveAfterAFailureIsWrittenAtOnceAndItsSuccessEndsTheFailure)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    cfm::CheckpointWriter writer(path);
    ASSERT_TRUE(writer.write_now(snapshots.take(state)));
    EXPECT_EQ(writer.failure(), std::nullopt);
    int added = 0;
    const auto small_change = [&] { state.completed_names->insert("이름" + std::to_string(++added)); };

    // At the same moment a change this small waits while the stored record is current.
    small_change();
    writer.request(snapshots.take(state));
    ASSERT_TRUE(wait_until([&] { return writer.holding_back(); }));

    const auto fail_once = [&] {
        small_change();
        const kelvarn::testing::FileSizeLimit limit(stored().size()); // the record grew past it
        ASSERT_TRUE(limit.applied());
        EXPECT_FALSE(writer.write_now(snapshots.take(state)));
    };
    fail_once();
    const std::string good = stored();
    ASSERT_TRUE(writer.failure().has_value());
    EXPECT_TRUE(writer.failure()->starts_with("[Errno " + std::to_string(EFBIG) + "]")) << *writer.failure();
    EXPECT_EQ(writer.take_log().size(), 1u);

    // Behind the run now: the next small change is written at once.
    const std::uint64_t saves = writer.saves();
    small_change();
    writer.request(snapshots.take(state));
    ASSERT_TRUE(wait_until([&] { return writer.saves() == saves + 1; }));
    EXPECT_FALSE(writer.holding_back());
    EXPECT_EQ(writer.failure(), std::nullopt);
    EXPECT_EQ(stored(), expected_bytes());
    EXPECT_NE(stored(), good);

    fail_once();
    EXPECT_TRUE(writer.failure().has_value());
    EXPECT_EQ(writer.take_log().size(), 1u);
}

} // namespace
