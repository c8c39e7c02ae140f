/*
 * Checks the equipment checkpoint from the digest that names it to the files that hold it. The
 * first tests feed variations of one configuration to search_fingerprint and compare digests. The
 * later ones build Checkpoint objects over one temporary folder, and several let a second object
 * with the same configuration load what the first stored, so state passes between the two through
 * the files alone. Lists and completions may be put into cp.data, but the checkpoint takes them
 * over at the next use and leaves null there, so the tests read them back through its accessors or
 * record(). A fake clock and a fixed time zone make the stored times exact.
 */
#include "kelvarn/core/equipment_engine/checkpoint.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
#include "kelvarn/core/json_records.h"
#include "support/file_size_limit.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
namespace records = kelvarn::core::json_records;
using kelvarn::Json;

// The digest base_cfg must give. It is also the stem of the record's file names, so altering a
// counted value in base_cfg changes the expected paths as well.
const char* const BASE_FP = "d940e6500790d81e760395594a66044062b7b18a98d028285ad2dc4d316e2b9a";

// Holds no api_key. The fixture's make() adds one, and the config inside a fresh record must still
// equal this map.
Json base_cfg()
{
    return {{"date", "2026-03-08"},
            {"min_level", 260},
            {"max_level", 300},
            {"job_group", "전체"},
            {"job", "전체"},
            {"world_types", {0, 1}},
            {"include_presets", false},
            {"item_name", ""},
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
            {"max_pages", 300},
            {"character_realtime", false},
            {"rank_auto_expand", true},
            {"rank_max_pages", 3000}};
}

Json candidate(const std::string& world, const std::string& name)
{
    return {{"character_name", name}, {"world_name", world}, {"level", 280}};
}

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folder first, because a new checkpoint does not create it. The temporary stream
// closes at the end of its statement, so the bytes can be read by the next one.
void put(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SearchFingerprint, TableOfConfigurations)
{
    struct Case
    {
        const char* name;
        std::function<void(Json&)> change;
        const char* digest;
    };
    // Both helpers return lambdas that capture by copy, since the key and value arguments are gone
    // by the time the loop calls them.
    const auto set = [](const char* key, Json value) { return [=](Json& c) { c[key] = value; }; };
    const auto drop = [](const char* key) { return [=](Json& c) { c.erase(key); }; };
    // Shared by four cases: a rank_max_pages that is absent, null, 0 or empty counts as not given,
    // so all must give the same digest.
    const char* const NO_RANK_LIMIT = "d2d0c68273e42901362bda880018db39af439e3a4382a3863539aa9d508fea8d";
    // The digest is the record's file name, so a changed digest would leave records already stored
    // unfound. Some near-equal inputs must agree and others must not: rank_max_pages "3000"
    // matches the number 3000, but max_pages "300" differs from 300. An empty world_name equals an
    // absent one, while an empty ranking_date does not. The order inside world_types counts.
    const std::vector<Case> cases = {
        {"base", [](Json&) {}, BASE_FP},
        {"comma", set("item_name", "데스티니,제네시스"),
         "e291c98b054287bb310c5cde5e5922fca8980c82079dbae7399f74f6e4635e53"},
        {"fullwidth comma", set("item_name", "데스티니，제네시스"),
         "5d634b7cabaa448df2271109e04e58bd07195230433d630eab0b37334a43d663"},
        {"blank", set("item_name", "데스티니 제네시스"),
         "74b355d8b9e25bd19959f01d5ae6894ddc14cab552c7db9ad31cfae7fb33a11f"},
        {"rank_max_pages as text", set("rank_max_pages", "3000"), BASE_FP},
        {"max_pages as text", set("max_pages", "300"),
         "d03adeea1ce5f46b54c0189468581eee93b527138094b551776d40d804dc4eb3"},
        {"rank_max_pages absent", drop("rank_max_pages"), NO_RANK_LIMIT},
        {"rank_max_pages null", set("rank_max_pages", nullptr), NO_RANK_LIMIT},
        {"rank_max_pages zero", set("rank_max_pages", 0), NO_RANK_LIMIT},
        {"rank_max_pages empty", set("rank_max_pages", ""), NO_RANK_LIMIT},
        {"ranking_date empty", set("ranking_date", ""),
         "6c59a0145dd0dd105adfdf07938be6b7689606dae1c463d0b33246fa2253a8bc"},
        {"world_name empty", set("world_name", ""), BASE_FP},
        {"world_name set", set("world_name", "스카니아"),
         "cad82d824552632c0fa56699d1e0ed80f9f6fa432eb82176424e10c90453f00c"},
        {"world_types reversed", set("world_types", {1, 0}),
         "aaf799979dc091eb0a0fad80a4b5601e20d45e9b5fdbf1f0d3e83c17f1b56edc"},
        {"rank_auto_expand absent", drop("rank_auto_expand"),
         "b31a975245ac1c1c61a063bf986259cabb4bd3d0486b21abf6bd0603e18671e8"},
        {"rank_auto_expand zero", set("rank_auto_expand", 0),
         "b31a975245ac1c1c61a063bf986259cabb4bd3d0486b21abf6bd0603e18671e8"},
        {"run keys",
         [](Json& c) {
             // These keys must stay out of the digest. A run with another api_key or number of
             // workers then still finds the same record.
             c.update({{"api_key", "secret"},
                       {"retry_failed", true},
                       {"_ranking_coverage", Json::array()},
                       {"scan_workers", 40},
                       {"live_search", true}});
         },
         BASE_FP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json cfg = base_cfg();
        c.change(cfg);
        // Kept to show that the caller's map is not altered on the way, for example by turning the
        // text "3000" into a number in place.
        const Json before = cfg;
        EXPECT_EQ(ee::search_fingerprint(cfg), c.digest);
        EXPECT_EQ(cfg, before);
    }
}

TEST(SearchFingerprint, KeyOrderDoesNotCount)
{
    // Json keeps insertion order, so filling a new map from the last key to the first really gives
    // a different order, and the equal digest shows that the order does not enter it.
    Json reversed = Json::object();
    const Json cfg = base_cfg();
    std::vector<std::string> keys;
    for (const auto& [key, value] : cfg.items())
        keys.push_back(key);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        reversed[*it] = cfg[*it];
    EXPECT_EQ(ee::search_fingerprint(reversed), BASE_FP);
}

TEST(SearchFingerprint, MissingKeysAndBadPageLimitsFail)
{
    Json no_job = base_cfg();
    no_job.erase("job");
    EXPECT_THROW(ee::search_fingerprint(no_job), kelvarn::DataError);
    // Either limit alone is enough, as the absent rank_max_pages in the table shows. With both
    // gone there is no value to fall back on.
    Json no_limits = base_cfg();
    no_limits.erase("rank_max_pages");
    no_limits.erase("max_pages");
    EXPECT_THROW(ee::search_fingerprint(no_limits), kelvarn::DataError);
    // A limit that is present but cannot be read as a number is reported as InputError, unlike a
    // missing key, which is DataError.
    Json bad_limit = base_cfg();
    bad_limit["rank_max_pages"] = "많이";
    EXPECT_THROW(ee::search_fingerprint(bad_limit), kelvarn::InputError);
    EXPECT_THROW(ee::search_fingerprint(Json::array()), kelvarn::DataError);
    // The constructor needs the fingerprint, so the same incomplete configuration stops it too and
    // no checkpoint without a name comes into being.
    EXPECT_THROW(ee::Checkpoint(fs::path("/nonexistent"), no_job), kelvarn::DataError);
}

// The folder is made in SetUp, so the tests create their checkpoints in their own bodies through
// make(). The clock is installed as a member and is therefore in place before that.
class CheckpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app_ = kelvarn::testing::make_temp_dir("kelvarn-checkpoint");
        // Records store local time without a zone. Fixing the zone makes the fake clock read
        // 2026-01-01T00:00:00 on every machine.
        kelvarn::testing::set_time_zone("UTC0");
    }
    void TearDown() override { fs::remove_all(app_); }

    // Each call gives a new object over the same folder and fingerprint, hence the same files. A
    // second call stands for a later run that knows nothing but what was stored.
    ee::Checkpoint make() const
    {
        Json cfg = base_cfg();
        cfg["api_key"] = "secret";
        return ee::Checkpoint(app_, cfg);
    }
    std::string stored(const ee::Checkpoint& cp, const std::string& suffix = "") const
    {
        return bytes_of(cp.path.string() + suffix);
    }

    std::shared_ptr<kelvarn::clock::FakeSource> fake_ = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource clock_{fake_};
    fs::path app_;
};

TEST_F(CheckpointTest, FreshRecordInItsOrderTouchingNoFile)
{
    const ee::Checkpoint cp = make();
    EXPECT_EQ(cp.fp, BASE_FP);
    EXPECT_EQ(cp.dir, app_ / "checkpoints");
    EXPECT_EQ(cp.path, app_ / "checkpoints" / (std::string(BASE_FP) + ".json"));
    EXPECT_EQ(cp.results_csv, app_ / "checkpoints" / (std::string(BASE_FP) + "_results.csv"));
    EXPECT_EQ(cp.errors_txt, app_ / "checkpoints" / (std::string(BASE_FP) + "_errors.txt"));
    // The key stays available in cfg for the run, while the config inside the record, compared
    // below, must lack it.
    EXPECT_EQ(cp.cfg["api_key"], "secret");
    EXPECT_FALSE(cp.restored_from_backup);

    Json config = base_cfg();
    const Json expected = {{"version", 5},
                           {"fingerprint", BASE_FP},
                           {"created_at", "2026-01-01T00:00:00"},
                           {"updated_at", "2026-01-01T00:00:00"},
                           {"config", config},
                           {"phase", "new"},
                           {"candidates", Json::array()},
                           {"completed", Json::object()},
                           {"results", Json::array()},
                           {"errors", Json::array()}};
    // Comparing the dumped text also fixes the order of the members, which the stored bytes depend
    // on.
    EXPECT_EQ(cp.data.dump(), expected.dump());
    EXPECT_FALSE(fs::exists(cp.dir));
    EXPECT_FALSE(cp.exists());
}

TEST_F(CheckpointTest, SaveWritesTheRecordWithItsTimeAndLeavesWarningsAlone)
{
    ee::Checkpoint cp = make();
    cp.data["export_warnings"] = Json::array({{{"file", "결과 CSV"}, {"message", "earlier"}}});
    // 3661 seconds are one hour, one minute and one second, so updated_at must read 01:01:01 while
    // created_at stays at midnight.
    fake_->advance(3661);
    EXPECT_EQ(cp.save(), Json::array());
    EXPECT_EQ(cp.data["updated_at"], "2026-01-01T01:01:01");
    EXPECT_EQ(cp.data["created_at"], "2026-01-01T00:00:00");
    EXPECT_EQ(stored(cp), kelvarn::json::dumps_compact(cp.record()));
    EXPECT_EQ(stored(cp).find("secret"), std::string::npos);
    // A plain save stores the record alone. The results CSV and the errors text are not written by
    // it.
    EXPECT_FALSE(fs::exists(cp.results_csv));
    EXPECT_FALSE(fs::exists(cp.errors_txt));

    ee::Checkpoint again = make();
    EXPECT_TRUE(again.exists());
    EXPECT_EQ(again.load(), cp.record());
    EXPECT_FALSE(again.restored_from_backup);
}

// A record past the file-size limit: the save that throws and the save in the background that is logged
// both name the Korean cause and the record file, as every saver does, not the system's English text
// about the writer's temporary file.
TEST_F(CheckpointTest, ASaveCutShortNamesItsCauseAndTheRecordInKorean)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    ee::Checkpoint cp = make();
    const std::string line = "파일 크기가 허용 한도를 넘었습니다. ('" + cp.path.string() + "')";
    std::string thrown;
    {
        // The fingerprint by itself is 64 characters long, so no record can fit. The object lives
        // in its own block so that the checks after it run without the limit.
        kelvarn::testing::FileSizeLimit limit(64); // far less than the record
        ASSERT_TRUE(limit.applied());
        try {
            cp.save();
        } catch (const kelvarn::FileError& error) {
            thrown = error.what();
        }
        cp.data["phase"] = "scanning";
        // This save runs in the background and cannot throw to its caller. Its failure is kept
        // instead and handed out by take_save_failures.
        cp.request_save(true);
        cp.flush();
    }
    EXPECT_EQ(thrown, line);
    // Exactly one entry is expected. The failure of the direct save was thrown and must not be
    // listed a second time.
    EXPECT_EQ(cp.take_save_failures(), std::vector<std::string>{"이어하기 기록 저장 실패 · " + line});
    // Neither attempt may leave a partly written file under the record's name, where a later load
    // would find it.
    EXPECT_FALSE(fs::exists(cp.path));
}

// The older copy holds the record stored before, also when the mirror could not be written, and the
// last earlier record found when the files were removed (none at all once they were discarded).
TEST_F(CheckpointTest, OlderCopyHoldsTheRecordStoredBefore)
{
    ee::Checkpoint cp = make();
    cp.data["phase"] = "scanning";
    cp.save();
    const std::string first = stored(cp);
    // The first save has nothing before it to keep. From the second save on, .bak2 trails the
    // record by one: scanning while the record is done, then done while it is partial.
    EXPECT_FALSE(fs::exists(cp.path.string() + ".bak2"));

    fake_->advance(1);
    cp.data["phase"] = "done";
    cp.save();
    EXPECT_EQ(stored(cp, ".bak2"), first);
    EXPECT_EQ(stored(cp, ".bak"), stored(cp));
    const std::string second = stored(cp);

    // A folder in the mirror's place: the record is stored all the same.
    fs::remove(cp.path.string() + ".bak");
    fs::create_directory(cp.path.string() + ".bak");
    fake_->advance(1);
    cp.data["phase"] = "partial";
    cp.save();
    EXPECT_EQ(stored(cp, ".bak2"), second);
    EXPECT_EQ(stored(cp), kelvarn::json::dumps_compact(cp.record()));
    fs::remove(cp.path.string() + ".bak");

    // A folder in the record's place fails the save. With the record and its mirror gone, the next
    // save finds no earlier record but the older copy, which it leaves as it was.
    fs::remove(cp.path);
    fs::create_directory(cp.path);
    fake_->advance(1);
    EXPECT_THROW(cp.save(), kelvarn::FileError);
    fs::remove(cp.path);
    fake_->advance(1);
    cp.save();
    // The record with phase partial was deleted together with its mirror, so it could not be
    // carried over. The done record remains, which is better than an empty place.
    EXPECT_EQ(stored(cp, ".bak2"), second);
    EXPECT_EQ(stored(cp, ".bak"), stored(cp));

    EXPECT_FALSE(cp.discard_files().empty());
    cp.save();
    // Discarding removed the older copy as well, so this save starts over like a first one and has
    // nothing to put in .bak2.
    EXPECT_FALSE(fs::exists(cp.path.string() + ".bak2"));
    EXPECT_EQ(stored(cp), kelvarn::json::dumps_compact(cp.record()));
}

TEST_F(CheckpointTest, DamagedRecordFallsBackToItsBackup)
{
    ee::Checkpoint cp = make();
    cp.data["phase"] = "partial";
    cp.save();
    Json damaged = cp.data;
    // The result is still readable JSON. It is refused for its shape, because a completion must be
    // a map and not the bare text "matched".
    damaged["completed"] = {{"스카니아|A", "matched"}};
    put(cp.path, kelvarn::json::dumps_compact(damaged));

    ee::Checkpoint reader = make();
    EXPECT_EQ(reader.load()["phase"], "partial");
    // Both copies have the phase partial, so the flag and the empty completion map are what show
    // that the mirror was read.
    EXPECT_TRUE(reader.restored_from_backup);
    EXPECT_EQ(reader.completed(), Json::object());
}

TEST_F(CheckpointTest, RecordChecksAndBackupOnlyLoads)
{
    ee::Checkpoint cp = make();
    // Copied before any accessor is used, while data still holds its lists and map in place. After
    // a use they would be null here and the cases would start from something else.
    const Json good = cp.data;
    struct Case
    {
        const char* name;
        std::function<void(Json&)> change;
        bool valid;
    };
    const auto set = [](const char* key, Json value) { return [=](Json& r) { r[key] = value; }; };
    // Version 4 and absent errors or times are accepted so that such records can still be loaded.
    // A wrong or missing fingerprint is refused, since the record would belong to another search,
    // and so are lists and maps whose contents have the wrong type.
    const std::vector<Case> cases = {
        {"as made", [](Json&) {}, true},
        {"version 4", set("version", 4), true},
        {"no errors or times",
         [](Json& r) {
             r.erase("errors");
             r.erase("created_at");
         },
         true},
        {"other fingerprint", set("fingerprint", std::string(64, 'a')), false},
        {"no fingerprint", [](Json& r) { r.erase("fingerprint"); }, false},
        {"candidate no map", set("candidates", {"A"}), false},
        {"completed list", set("completed", Json::array()), false},
        {"completed value no map", set("completed", {{"k", 1}}), false},
        {"results no list", set("results", Json::object()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = good;
        c.change(record);
        EXPECT_EQ(cp._valid_record(record), c.valid);
    }

    Json old = good;
    old["version"] = 4;
    // Neither the record nor .bak exists here, so both exists() and load() have to look as far as
    // .bak2. The version stays 4, which shows that loading does not raise it.
    put(cp.path.string() + ".bak2", kelvarn::json::dumps_compact(old));
    ee::Checkpoint reader = make();
    EXPECT_TRUE(reader.exists());
    EXPECT_EQ(reader.load()["version"], 4);
    EXPECT_TRUE(reader.restored_from_backup);
}

TEST_F(CheckpointTest, LoadFailuresKeepTheCurrentRecord)
{
    ee::Checkpoint cp = make();
    const Json fresh = cp.data;
    // With no copy at all the error is FileNotFoundError. Once a file exists but cannot be parsed,
    // and no backup can replace it, the error is InputError instead.
    EXPECT_THROW(cp.load(), records::FileNotFoundError);
    put(cp.path, "{not json");
    EXPECT_THROW(cp.load(), kelvarn::InputError);
    // A load replaces the current record only when it succeeds, so the one in memory must be
    // unchanged after both failures.
    EXPECT_EQ(cp.data, fresh);
    EXPECT_FALSE(cp.restored_from_backup);

    cp.data["candidates"] = {1};
    EXPECT_THROW(cp.save(), kelvarn::InputError);
    // The shape is tested before any file is touched, so even unreadable content on disk is not
    // overwritten by a refused save.
    EXPECT_EQ(bytes_of(cp.path), "{not json");
}

TEST_F(CheckpointTest, CandidateLifecycle)
{
    ee::Checkpoint cp = make();
    const Json a = candidate("스카니아", "A"), b = candidate("베라", "B"), c = candidate("루나", "C");
    cp.data["candidates"] = {a, b, c};
    EXPECT_FALSE(cp.is_completed(a));
    EXPECT_EQ(cp.retryable_candidates(), Json::array());

    // Three outcomes, all open to a retry, but one line in errors: no_ocid carries no message, and
    // the empty message of the third adds nothing.
    cp.mark_completed(a, "error", "timeout");
    cp.mark_completed(b, "no_ocid");
    cp.mark_completed(c, "error", "");
    // Completed means that an outcome was recorded, not that it succeeded. A failed candidate is
    // skipped by a normal resume and picked up by a retry.
    EXPECT_TRUE(cp.is_completed(a));
    EXPECT_EQ(cp.retryable_candidates(), (Json{a, b, c}));
    EXPECT_EQ(cp.data["errors"], (Json{{{"character_name", "A"}, {"world_name", "스카니아"}, {"message", "timeout"}}}));

    fake_->advance(60);
    // The new outcome replaces the old entry and takes the candidate off the retry list, but the
    // earlier message stays in errors, which keeps its single line.
    cp.mark_completed(a, "no_match");
    EXPECT_TRUE(cp.is_completed(a));
    EXPECT_EQ(cp.retryable_candidates(), (Json{b, c}));
    const Json completed = cp.completed();
    EXPECT_EQ(completed.begin().key(), "스카니아|A"); // replaced in place
    EXPECT_EQ(completed["스카니아|A"], (Json{{"status", "no_match"}, {"at", "2026-01-01T00:01:00"}}));
    EXPECT_EQ(cp.data["errors"].size(), 1u);

    cp.mark_completed(candidate("베라", "D"), "matched");
    EXPECT_EQ(cp.retryable_candidates(), (Json{b, c}));
}

// Lookups stay right when the completion map is replaced whole, by another hand or loaded from a
// record, and new keys keep their insertion order.
TEST_F(CheckpointTest, CompletionLookupsFollowTheMapTheRecordHolds)
{
    ee::Checkpoint cp = make();
    const Json a = candidate("스카니아", "A"), b = candidate("베라", "B"), c = candidate("루나", "C");
    cp.data["candidates"] = {a, b, c};
    cp.mark_completed(a, "matched");
    cp.mark_completed(b, "error", "timeout");
    ASSERT_TRUE(cp.is_completed(b));

    cp.data["completed"] = Json::object(); // as a resume for the latest equipment does
    // An answer taken from an index of the old map would still be true here, so replacing the map
    // must also drop whatever was built from it.
    EXPECT_FALSE(cp.is_completed(a));
    EXPECT_EQ(cp.retryable_candidates(), Json::array());
    cp.mark_completed(c, "no_ocid");
    cp.mark_completed(a, "no_match");
    std::vector<std::string> keys;
    const Json completed = cp.completed();
    for (const auto& [key, value] : completed.items())
        keys.push_back(key);
    // The keys stand in the order in which they were marked, C before A, although the candidate
    // list has A first.
    EXPECT_EQ(keys, (std::vector<std::string>{"루나|C", "스카니아|A"}));
    EXPECT_EQ(cp.retryable_candidates(), (Json{c}));

    Json grown = completed;
    grown["베라|B"] = {{"status", "error"}, {"at", "x"}};
    cp.data["completed"] = grown; // put back whole by another hand
    EXPECT_TRUE(cp.is_completed(b));
    // The lookup above took the map into the checkpoint's own store and left null behind. Code
    // that reads data["completed"] directly would miss the entries; completed() and record() give
    // them.
    EXPECT_TRUE(cp.data["completed"].is_null());
    // The retry list follows the candidate list, not the map: B comes before C although its key
    // was added last.
    EXPECT_EQ(cp.retryable_candidates(), (Json{b, c}));

    cp.save();
    ee::Checkpoint again = make();
    again.load();
    EXPECT_TRUE(again.is_completed(b));
    again.mark_completed(b, "matched");
    // B was already among the three loaded keys, so marking it again replaces its entry and does
    // not raise the count.
    EXPECT_EQ(again.completed_count(), 3u);
    EXPECT_EQ(again.retryable_candidates(), (Json{c}));

    // A record loaded again brings its own map, and one without the member has none.
    const Json d = candidate("베라", "D");
    again.mark_completed(d, "matched");
    again.load();
    EXPECT_FALSE(again.is_completed(d));
    // B is open to a retry again because its matched status was never saved. Loading brings back
    // the stored error and drops everything marked since.
    EXPECT_EQ(again.retryable_candidates(), (Json{b, c}));
    again.data.erase("completed");
    EXPECT_EQ(again.completed_count(), 0u);
    // Counting on a record without the member gives 0 and also puts the member back, so a later
    // save has a map to store.
    EXPECT_TRUE(again.data.contains("completed"));
}

TEST_F(CheckpointTest, CandidateListIsHeldOnceAndReplacedWhole)
{
    ee::Checkpoint cp = make();
    // The second name contains quotes, a comma, a line break and a closing bracket. Code that cut
    // the list's text at such characters, without regard to strings, would split it in the wrong
    // place.
    const Json a = candidate("스카니아", "A"), b = candidate("베라", "\"B\",\n]"), c = candidate("루나", "C");
    cp.data["candidates"] = {a, b, c};
    EXPECT_EQ(cp.candidate_count(), 3u);
    // The list now lives in the checkpoint's own store and null marks its place, so a large list
    // is not held twice.
    EXPECT_TRUE(cp.data["candidates"].is_null());
    EXPECT_EQ(cp.candidate_list().at(1), b);
    EXPECT_EQ(cp.candidates(), (Json{a, b, c}));
    cp.save();
    EXPECT_EQ(records::read_record(cp.path).first["candidates"], (Json{a, b, c}));

    // A scan's copy keeps its candidates when the record's list is replaced.
    const ee::CandidateList scanned = cp.candidate_list();
    cp.data["candidates"] = Json{c};
    EXPECT_EQ(cp.candidate_count(), 1u);
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned.at(2), c);

    // No list of maps: it stays where it was put, the held list is kept, and no save stores it.
    cp.data["candidates"] = Json{1};
    // The count of 1 comes from the held list with candidate C, not from the refused list, which
    // also has one element. record() shows the refused value, and that makes the save throw.
    EXPECT_EQ(cp.candidate_count(), 1u);
    EXPECT_THROW(cp.save(), kelvarn::InputError);
    EXPECT_EQ(cp.record()["candidates"], Json{1});
    cp.data["candidates"] = Json::array();
    EXPECT_EQ(cp.record()["candidates"], Json::array());
    // Unlike the completion map, a removed candidate list is not put back by counting. The record
    // stays without it and cannot be saved, so the file keeps the three candidates of the first
    // save.
    cp.data.erase("candidates");
    EXPECT_EQ(cp.candidate_count(), 0u);
    EXPECT_FALSE(cp.record().contains("candidates"));
    EXPECT_THROW(cp.save(), kelvarn::InputError);
    EXPECT_EQ(records::read_record(cp.path).first["candidates"], (Json{a, b, c}));
}

TEST_F(CheckpointTest, ResultRowsAreHeldOnceAndReplacedWhole)
{
    ee::Checkpoint cp = make();
    // The remark of the first row has the same kind of characters as the name in the candidate
    // test, to check that row texts are joined at the right places.
    const Json a = {{"닉네임", "A"}, {"비고", "\"따옴표\",\n]"}}, b = {{"닉네임", "B"}}, c = {{"닉네임", "C"}};
    cp.add_result(a);
    EXPECT_TRUE(cp.data["results"].is_null());
    cp.save(); // the rows so far become a part of their own; later ones start another
    cp.add_result(b);
    EXPECT_EQ(cp.result_count(), 2u);
    EXPECT_EQ(cp.results(), (Json{a, b}));
    cp.save();
    EXPECT_EQ(records::read_record(cp.path).first["results"], (Json{a, b}));

    // A list put there replaces the held rows at the next use; rows added later follow it.
    cp.data["results"] = Json{c};
    // The new list is taken over before the row is added, so the earlier rows A and B are gone and
    // the result is C followed by A.
    cp.add_result(a);
    EXPECT_EQ(cp.record()["results"], (Json{c, a}));

    // No list of maps: it stays where it was put, no row joins it and no save stores it.
    EXPECT_THROW(cp.add_result(Json::array({1})), kelvarn::InputError);
    cp.data["results"] = Json{1};
    // Adding to a refused list would either lose the row or hide the bad value, so the call throws
    // and the value stays visible in record().
    EXPECT_THROW(cp.add_result(b), kelvarn::InputError);
    EXPECT_EQ(cp.record()["results"], Json{1});
    EXPECT_THROW(cp.save(), kelvarn::InputError);
    EXPECT_EQ(records::read_record(cp.path).first["results"], (Json{a, b}));
    cp.data.erase("results");
    // Erasing the member also lets go of the rows held inside, so they do not return when the next
    // row is added.
    EXPECT_EQ(cp.result_count(), 0u);
    cp.add_result(b); // the scan's first match gives the record its list again
    EXPECT_EQ(cp.record()["results"], Json{b});
}

TEST_F(CheckpointTest, CollectedRowsBecomeTheCandidateMaps)
{
    ee::Checkpoint cp = make();
    std::vector<ee::RankingCandidate> rows(2);
    rows[0].character_name = "가나";
    rows[0].world_name = "스카니아";
    rows[0].class_name = "아크메이지(불,독)";
    rows[0].level = 285;
    rows[0].ranking = 1;
    rows[0].world_type = 0;
    rows[1].character_name = "unused";
    rows[1].world_name = "베라";
    // The character_name in others wins over the field of the same name. The map therefore holds
    // 12345 in place of "unused", and the key below shows the number as text.
    rows[1].others = std::make_shared<const Json>(Json{{"character_name", 12345}});
    rows[1].ranking = "";
    // Built before the rows are moved into the checkpoint, because their contents cannot be relied
    // on afterwards.
    const Json maps = {rows[0].to_json(), rows[1].to_json()};
    cp.set_candidates(std::move(rows));
    EXPECT_EQ(cp.candidate_count(), 2u);
    EXPECT_EQ(cp.candidates(), maps);
    EXPECT_EQ(ee::Checkpoint::ckey(cp.candidate_list().at(1)), "베라|12345");
    cp.save();
    EXPECT_EQ(records::read_record(cp.path).first["candidates"], maps);
}

TEST_F(CheckpointTest, CandidateKeys)
{
    // Missing members count as empty text rather than as an error, and the separator is always
    // there: no members give "|", a name alone gives "|X".
    EXPECT_EQ(ee::Checkpoint::ckey(Json::object()), "|");
    EXPECT_EQ(ee::Checkpoint::ckey(candidate("스카니아", "메이플")), "스카니아|메이플");
    EXPECT_EQ(ee::Checkpoint::ckey({{"character_name", "X"}}), "|X");
}

TEST_F(CheckpointTest, RetryHistoryKeepsTheNewestHundred)
{
    ee::Checkpoint cp = make();
    Json history = Json::array();
    // The entries are numbered 0 to 102. The retry makes 104, so the oldest four go: index 0 then
    // holds number 4, index 98 holds 102, and index 99 is the new entry.
    for (int i = 0; i < 103; ++i)
        history.push_back({{"at", "old"}, {"attempted", i}, {"previous", Json::array()}});
    cp.data["retry_history"] = history;
    const Json a = candidate("스카니아", "A");
    cp.data["candidates"] = {a, candidate("베라", "B")};
    cp.mark_completed(a, "no_historical_data");
    const Json a_entry = cp.completed()["스카니아|A"];

    // Candidate B has no completion yet, so it belongs to the normal scan and not to the retry,
    // which leaves one attempt.
    EXPECT_EQ(cp.prepare_retry(), Json::array({a}));
    const Json& kept = cp.data["retry_history"];
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept[0]["attempted"], 4);
    EXPECT_EQ(kept[98]["attempted"], 102);
    const Json expected_new = {
        {"at", "2026-01-01T00:00:00"},
        {"attempted", 1},
        {"previous", {{{"name", "A"}, {"status", "no_historical_data"}, {"at", a_entry["at"]}}}}};
    EXPECT_EQ(kept[99].dump(), expected_new.dump());
    EXPECT_EQ(cp.completed()["스카니아|A"], a_entry); // left for the retry run to replace
}

// A hand-edited record holding a list nested as deep as the record may be, in a completion entry or as
// a candidate's name: the retry copies both two levels deeper into its history, and the record it saves
// must still load, or every stored result goes with it.
TEST_F(CheckpointTest, RetryOverADeeplyNestedStoredValueStillLoads)
{
    // The deepest list the reader takes in either place: the record, its list or map and the entry are
    // three levels.
    const std::string nested = std::string(997, '[') + std::string(997, ']');
    const Json row = {{"닉네임", "B"}, {"월드", "베라"}};
    const Json b = candidate("베라", "B");
    struct Case
    {
        const char* name;
        std::string edit_after; // where the hand edit goes in the stored text
        std::string edit;
        const char* copied_key; // the key of the retry entry that must hold the value as text
    };
    // The second edit gives character_name the nested list and turns the old name into the value
    // of a made-up key, character_nam, so the text stays valid JSON. Both searches rely on the
    // compact form, which has no blanks after colons.
    const std::vector<Case> cases = {
        {"completion entry", "\"스카니아|A\":{", "\"sub_class_name\":" + nested + ",", "sub_class_name"},
        {"candidate name", "{\"character_name\":", nested + ",\"character_nam\":", "name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same file names, so copies from the first one must not be there for
        // the second to load.
        fs::remove_all(app_);
        ee::Checkpoint cp = make();
        Json a = candidate("스카니아", "A");
        cp.data["candidates"] = {a, b};
        cp.mark_completed(a, "error", "시간 초과");
        cp.mark_completed(b, "matched");
        cp.add_result(row);
        cp.save();
        std::string text = stored(cp);
        // The first match is the one wanted: candidates come before errors in the record, and
        // errors also has an entry that starts with character_name.
        text.insert(text.find(c.edit_after) + c.edit_after.size(), c.edit);
        if (std::string(c.name) == "candidate name") { // its completion entry follows it to its new key
            const std::string key = "\"스카니아|A\"";
            // A completion is found through its world and name key. Under the old key the edited
            // candidate would count as not yet scanned and there would be nothing to retry.
            text.replace(text.find(key), key.size(), "\"스카니아|" + nested + "\"");
        }
        put(cp.path, text);

        ee::Checkpoint retry = make();
        retry.load();
        // The mirror from the first save is still intact. A load that refused the edited record
        // would quietly use it, and the test would go on without the nested value.
        ASSERT_FALSE(retry.restored_from_backup);
        ASSERT_EQ(retry.prepare_retry().size(), 1u);
        retry.save();

        ee::Checkpoint reader = make();
        ASSERT_NO_THROW(reader.load());
        ASSERT_FALSE(reader.restored_from_backup);
        EXPECT_EQ(reader.results(), Json::array({row}));
        const Json& previous = reader.data["retry_history"].back()["previous"];
        ASSERT_EQ(previous.size(), 1u);
        // The comparison is with a string: the history holds the list's JSON text, which adds no
        // nesting of its own.
        EXPECT_EQ(previous[0][c.copied_key], nested);
        EXPECT_EQ(previous[0]["status"], "error");
    }
}

TEST_F(CheckpointTest, RetryWithNothingRetryableStillRecordsAnEntry)
{
    ee::Checkpoint cp = make();
    EXPECT_EQ(cp.prepare_retry(), Json::array());
    // The attempt is logged even when it covers nobody, with a count of 0 and an empty list, so
    // the history shows that a retry was asked for.
    EXPECT_EQ(cp.data["retry_history"],
              (Json{{{"at", "2026-01-01T00:00:00"}, {"attempted", 0}, {"previous", Json::array()}}}));
    // The member is created on first use and lands after the ones a fresh record has, so their
    // order in the stored text does not change.
    EXPECT_EQ(std::prev(cp.data.end()).key(), "retry_history");
}

} // namespace
