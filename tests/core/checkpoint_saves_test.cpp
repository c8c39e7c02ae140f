// The equipment checkpoint's requested saves: the bytes its writer stores against the record's own
// compact form through every kind of change, snapshots that keep their moment, the closing save that
// a later request does not replace, and the writer thread's name.

#include "kelvarn/core/equipment_engine/checkpoint_saves.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/json_records.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

// The api_key value is here so that the first test can search the stored file for its text and
// find nothing.
Json cfg()
{
    return {{"date", "2026-03-08"},
            {"min_level", 260},
            {"max_level", 300},
            {"job_group", "전체"},
            {"job", "전체"},
            {"world_types", {0}},
            {"include_presets", false},
            {"item_name", "아케인셰이드"},
            {"item_name_mode", "이름 포함"},
            {"starforce", ""},
            {"potential_grade", "미적용"},
            {"potential_conditions", Json::array()},
            {"potential_order", "순서 무관"},
            {"additional_grade", "미적용"},
            {"additional_conditions", Json::array()},
            {"additional_order", "순서 무관"},
            {"flame_presence", "미적용"},
            {"flame_conditions", Json::array()},
            {"max_pages", 5},
            {"character_realtime", false},
            {"api_key", "secret-key"}};
}

Json candidate(const std::string& name)
{
    return {{"character_name", name}, {"world_name", "스카니아"}, {"level", 280}};
}

// The last value holds a line break and quotes, which JSON must escape, so comparing bytes also
// covers the escaping of row text.
Json row(const std::string& name)
{
    return {{"닉네임", name}, {"월드", "스카니아"}, {"비고", "줄\n바꿈 \"따옴표\""}};
}

// A file that cannot be opened reads as empty text, so a save that wrote nothing shows up as a
// mismatch rather than an exception. Binary mode keeps the bytes as they are on disk.
std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Member order matters. The fake clock is installed and the folder made before the checkpoint is
// built from them, and destruction runs backwards, so the checkpoint goes before its folder and
// clock.
class CheckpointSavesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Json candidates = Json::array();
        for (const char* name : {"가", "나", "다", "라", "Zed", "apple"})
            candidates.push_back(candidate(name));
        cp.data["candidates"] = std::move(candidates);
    }
    std::string stored(const char* suffix = "") const { return bytes_of(cp.path.string() + suffix); }
    // Builds the text from the record as it is at the moment of the call, so tests take it right
    // after a save or request and before changing anything more.
    std::string expected() { return kelvarn::json::dumps_compact(cp.record()); }

    std::shared_ptr<kelvarn::clock::FakeSource> fake = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource scoped{fake};
    kelvarn::test::TempDir dir;
    ee::Checkpoint cp{dir.path(), cfg()};
};

TEST_F(CheckpointSavesTest, RequestedSavesStoreTheRecordsBytesThroughEveryKindOfChange)
{
    // A copy taken before the steps run: cands[3] still means the same candidate after later steps
    // reverse and extend the checkpoint's own list.
    const Json cands = cp.candidates();
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    // The steps share one checkpoint and build on each other, so their order is part of the test.
    // Each one targets a different way in which text kept from an earlier save could go stale.
    const std::vector<Step> steps = {
        {"first", [] {}},
        {"outcomes added",
         [&] {
             cp.mark_completed(cands[0], "matched");
             cp.add_result(row("가"));
             cp.mark_completed(cands[1], "error", "시간 초과");
             cp.mark_completed(cands[2], "no_ocid");
         }},
        {"nothing new", [] {}},
        {"completions replaced in place, one added and replaced again",
         [&] {
             // Entry 1 was stored as an error and must change in the middle of the map. Entry 3 is
             // new, marked matched and one second later no_match, so the stored text may hold it
             // once, with the later status and time.
             cp.mark_completed(cands[1], "no_match");
             cp.mark_completed(cands[3], "matched");
             cp.add_result(row("라"));
             fake->advance(1.0);
             cp.mark_completed(cands[3], "no_match"); // again before the next save
             cp.mark_completed(cands[2], "error", "또 시간 초과");
         }},
        {"only replaced", [&] { cp.mark_completed(cands[0], "no_match"); }},
        {"results list replaced",
         [&] {
             cp.data["results"] = Json::array({row("Zed"), row("apple")});
         }},
        {"results shrank",
         [&] {
             Json list = cp.results();
             list.erase(1);
             cp.data["results"] = std::move(list);
         }},
        {"completed map replaced",
         [&] {
             // From here the map holds just Zed, the candidate at index 4 of the original list.
             cp.data["completed"] = Json::object();
             cp.mark_completed(cands[4], "matched");
         }},
        {"candidates reordered",
         [&] {
             Json list = cp.candidates();
             std::reverse(list.begin(), list.end());
             cp.data["candidates"] = std::move(list);
         }},
        {"candidate added",
         [&] {
             Json list = cp.candidates();
             list.push_back(candidate("마"));
             cp.data["candidates"] = std::move(list);
         }},
        {"errors replaced", [&] { cp.data["errors"] = Json::array(); }},
        {"new member and phase",
         [&] {
             cp.data["ranking_coverage"] = Json::array({Json{{"limited", true}}});
             cp.data["phase"] = "partial";
         }},
        {"loaded again",
         [&] {
             // Reads back what the previous step stored. The list is now reversed with one name
             // added at the end, so index 5 is the first original candidate. Its completion went
             // with the replaced map, so this mark adds a second key.
             cp.load();
             cp.mark_completed(cp.candidates()[5], "matched");
         }},
    };
    std::string previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        fake->advance(1.0);
        cp.request_save();
        // The write happens on the writer's thread, so the files may be read only once flush has
        // waited for it.
        cp.flush();
        const std::string want = expected();
        EXPECT_EQ(stored(), want);
        EXPECT_EQ(stored(".bak"), want);
        // The first step has no earlier record to compare with, and equal texts could not show
        // whether the older copy moved on.
        if (!previous.empty() && previous != want) {
            EXPECT_EQ(stored(".bak2"), previous);
        }
        previous = want;
    }
    EXPECT_EQ(stored().find("secret-key"), std::string::npos);
    EXPECT_TRUE(cp.take_save_failures().empty());
}

TEST_F(CheckpointSavesTest, SnapshotKeepsItsMomentWhileTheScanGoesOn)
{
    cp.mark_completed(cp.candidates()[0], "matched");
    cp.add_result(row("가"));
    cp.request_save();
    // Taken before the changes below, while the flush comes after them. The write may therefore
    // overlap the changes, and a snapshot sharing data with the live record would store some of
    // them.
    const std::string want = expected();

    cp.mark_completed(cp.candidates()[0], "no_match");
    cp.mark_completed(cp.candidates()[1], "error", "시간 초과");
    cp.add_result(row("나"));
    Json changed = cp.results();
    changed[0]["월드"] = "베라"; // not done by the scan; shows the snapshot holds its own rows
    cp.data["results"] = std::move(changed);
    cp.data["phase"] = "done";
    cp.flush();
    EXPECT_EQ(stored(), want);
}

TEST_F(CheckpointSavesTest, RecordRefusedByTheShapeTestIsThrownAndWritesNothing)
{
    // Stores a good record first, so there are bytes on disk that the refused saves must leave
    // alone.
    cp.request_save();
    cp.flush();
    const std::string good = stored();
    const std::vector<std::function<void(Json&)>> faults = {
        [](Json& data) { data["results"].push_back("not a row"); },
        [](Json& data) { data["candidates"].push_back(7); },
        [](Json& data) { data["completed"]["스카니아|가"] = "not a map"; },
        [](Json& data) { data["fingerprint"] = "other"; },
        [](Json& data) { data.erase("results"); },
    };
    for (const auto& fault : faults) {
        // Restoring the record after each fault keeps the faults from adding up, so every throw
        // has a single cause.
        const Json kept = cp.data;
        fault(cp.data);
        EXPECT_THROW(cp.request_save(), kelvarn::InputError);
        EXPECT_THROW(cp.save(), kelvarn::InputError);
        cp.data = kept;
    }
    // If a refused request had been queued in spite of its exception, this flush would let it
    // reach the file.
    cp.flush();
    EXPECT_EQ(stored(), good);
    // The snapshots kept nothing of the refused records.
    cp.save();
    EXPECT_EQ(stored(), expected());
}

TEST_F(CheckpointSavesTest, KeptRequestIsWrittenBeforeTheNextAndTheSaveComesLast)
{
    cp.save();
    cp.mark_completed(cp.candidates()[0], "matched");
    cp.data["phase"] = "scanning";
    // The argument true keeps this request from being replaced by the next one. Both get written
    // in turn, so the record ends as done and .bak2 as scanning. Had the second request taken its
    // place, .bak2 would hold the record from the first save.
    cp.request_save(true);
    const std::string scanning = expected();
    cp.data["phase"] = "done";
    cp.request_save();
    const std::string done = expected();
    cp.flush();
    EXPECT_EQ(stored(), done);
    EXPECT_EQ(stored(".bak2"), scanning);

    // A save drops what still waits and nothing older lands after it.
    for (int i = 0; i < 400; ++i)
        cp.add_result(row("행" + std::to_string(i)));
    // With 400 added rows the write takes longer, which makes it likelier that the direct save
    // below meets this request unfinished.
    cp.request_save(true);
    cp.data["export_warnings"] = Json::array();
    cp.save();
    const std::string last = expected();
    EXPECT_EQ(stored(), last);
    cp.flush();
    EXPECT_EQ(stored(), last);
}

TEST_F(CheckpointSavesTest, DiscardLeavesNoSaveToLandAfterIt)
{
    // Many rows lengthen the write, so discard_files is likely to be called while it is under way.
    // A write finishing later would bring the deleted files back.
    for (int i = 0; i < 2000; ++i)
        cp.add_result(row("행" + std::to_string(i)));
    cp.request_save();
    cp.discard_files();
    EXPECT_FALSE(fs::exists(cp.path));
    EXPECT_FALSE(fs::exists(cp.path.string() + ".bak"));
}

TEST_F(CheckpointSavesTest, WriterThreadIsNamedWithinLinuxLimit)
{
    // Linux thread names hold 16 bytes including the closing null, which leaves 15 characters.
    EXPECT_LE(ee::checkpoint_detail::CHECKPOINT_WRITER_THREAD.size(), 15u);
    cp.save(); // the writer has named its thread once it answered
    bool found = false;
    for (const std::string& name : kelvarn::testing::thread_names())
        found = found || name == ee::checkpoint_detail::CHECKPOINT_WRITER_THREAD;
    EXPECT_TRUE(found);
}

} // namespace
