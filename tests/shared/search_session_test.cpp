/*
 * Checks how a search is written to a record, summarised from its checkpoint and restored into a
 * page. FakeOwner stands in for the page and notes calls in order, so a test can compare a replay:
 * conditions first, then results, progress and completion. The fixture gives each test its own
 * temporary folder, where records and checkpoints are written through the record store, or as raw
 * bytes when a damaged or altered file is needed. A restore joins two records, the session with
 * its conditions and the checkpoint with its progress, and an unusable checkpoint does not lose
 * the conditions.
 */
#include "kelvarn/shared/search_session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/missing_key.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/dev_config.h"
#include "support/host.h"

namespace fs = std::filesystem;
namespace session = kelvarn::shared::search_session;
namespace records = kelvarn::core::json_records;
using kelvarn::Json;

namespace {

// The same sentence is expected for an unreadable session and for a checkpoint of another search;
// the prefix put before it in the log tells the two apart.
const std::string UNREADABLE = "유효한 저장 기록과 백업을 읽을 수 없습니다.";
const std::string TOO_EARLY = "저장된 기준일은 현재 조회할 수 없는 날짜입니다.";
const std::string RESTORE = "직전 검색 복원 불가 · ";
const std::string SNAPSHOT = "진행 기록 복원 불가 · 검색 조건은 별도로 복원합니다. ";
const std::string STATUS = "직전 검색 조건을 복원했습니다. 검색을 시작할 수 있습니다.";
const std::string LATEST_DAY = "2026-03-09";

std::string text(const QString& value)
{
    return value.toStdString();
}

// A page that keeps its form as a map and writes down every call the session code makes.
class FakeOwner : public session::SessionOwner
{
public:
    explicit FakeOwner(fs::path folder) : folder(std::move(folder)) {}

    // Session files are expected in the folder of this path, so with the fixture's root the
    // detailed one is root/last_detailed_search.json.
    fs::path saved_search_path() override { return folder / "unified_search_presets.json"; }
    fs::path app_dir() override { return folder / "app"; }
    QString date_text() override { return QString::fromStdString(date); }
    void set_date_text(const QString& value) override
    {
        events.push_back("set_date_text " + text(value));
        date = text(value);
    }
    Json capture_form(bool raw_date) override
    {
        events.push_back(raw_date ? "capture_form raw" : "capture_form");
        // A raw capture reports the latest day whatever `date` holds. Applying it back would leave
        // 2026-03-09 in `date`, so the text from date_text() has to be set again for an earlier
        // day to return.
        if (raw_date)
            return {{"controls", controls}, {"date", LATEST_DAY}, {"date_mode", "latest"}, {"hexa", Json::array()}};
        return {{"controls", controls},
                {"date", date},
                {"date_mode", date == LATEST_DAY ? "latest" : "fixed"},
                {"hexa", Json::array()}};
    }
    // Like the real restore, a refused day is found only after the form was reset.
    void apply_form(const Json& state) override
    {
        events.push_back("apply_form");
        // Controls and date are overwritten before the check below throws, so a failed restore
        // leaves a changed form behind unless the caller puts the old one back.
        controls = state.at("controls");
        date = state.at("date").get<std::string>();
        // ISO dates sort as text in calendar order, so a string comparison is enough: "2024-01-02"
        // is refused, "2026-03-08" passes.
        if (date < "2024-06-01")
            throw kelvarn::InputError(TOO_EARLY);
        if (apply_missing)
            throw kelvarn::MissingKeyError("'missing'");
    }
    Json config() override
    {
        events.push_back("config");
        if (!config_error.empty())
            throw kelvarn::InputError(config_error);
        return Json::object();
    }
    void set_last_search_cfg(const Json& cfg) override { last_search_cfg = cfg; }
    void set_applied_conditions(const QString& brief, const QString& full) override
    {
        events.push_back("applied_conditions");
        applied = {text(brief), text(full)};
    }
    void show_applied_config(const Json&) override { events.push_back("show_applied_config"); }
    void set_scope(const Json&) override { events.push_back("set_scope"); }
    void set_table_column_hidden(int column, bool hidden) override
    {
        events.push_back("column " + std::to_string(column) + (hidden ? " hidden" : " shown"));
    }
    void on_stage_counts(const Json& counters) override { events.push_back("stage_counts " + counters.dump()); }
    void on_result(const Json& row) override
    {
        // Throws before recording, so the failing row leaves no "result" entry in `events`.
        if (!result_error.empty())
            throw kelvarn::DataError(result_error);
        events.push_back("result " + row.at("name").get<std::string>());
    }
    void on_progress(std::int64_t processed, std::int64_t total) override
    {
        events.push_back("progress " + std::to_string(processed) + "/" + std::to_string(total));
    }
    void on_progress(const QString& stage, std::int64_t processed, std::int64_t total) override
    {
        events.push_back("progress " + text(stage) + " " + std::to_string(processed) + "/" + std::to_string(total));
    }
    void on_done(const Json& state) override
    {
        events.push_back("done");
        done = state;
    }
    void set_completion(const Json& state) override { events.push_back("completion " + state.dump()); }
    // Log lines and statuses are kept out of `events`, so tests can check the replay order and the
    // messages apart.
    void log(const QString& line) override { logs.push_back(text(line)); }
    void status(const QString& value) override { statuses.push_back(text(value)); }

    fs::path folder;
    Json controls = {{"job", "전체"}, {"min_level", 260}};
    std::string date = "2026-03-01";
    bool apply_missing = false;
    std::string config_error;
    std::string result_error;
    Json last_search_cfg;
    std::pair<std::string, std::string> applied;
    Json done;
    std::vector<std::string> events, logs, statuses;
};

Json search_cfg()
{
    return {{"date", "2026-03-08"},
            {"min_level", 260},
            {"max_level", 300},
            {"job", "아크메이지(불,독)"},
            {"world_types", {0, 1}},
            {"api_key", "typed-key"},
            {"use_hexa_resource_filter", false},
            {"retry_failed", false},
            {"base_interval", 0.75},
            {"service_high_speed", false},
            {"rank_workers", 4},
            {"scan_workers", 4},
            {"max_inflight", 8},
            {"resume_previous", false},
            {"_ranking_coverage", Json::array()}};
}

// The configuration as a restore hands it to the checkpoint code.
Json restored_cfg(Json cfg = search_cfg())
{
    // These four keys belong to a single run and are missing from the saved bytes as well, so a
    // configuration built here matches one read from a record.
    for (const char* key : {"api_key", "retry_failed", "resume_previous", "_ranking_coverage"})
        cfg.erase(key);
    return cfg;
}

Json session_record(const Json& config, const Json& form)
{
    return {{"schema", 1}, {"version", "2.0.11"}, {"mode", "detailed"}, {"config", config}, {"form", form}};
}

// The level 275 differs from the 260 a fresh FakeOwner holds, so a test can tell whether the
// stored form was applied.
Json stored_form(const std::string& day = "2026-03-08")
{
    return {{"controls", {{"job", "아크메이지(불,독)"}, {"min_level", 275}}},
            {"date", day},
            {"date_mode", "fixed"},
            {"hexa", Json::array()}};
}

Json names(int from, int to, const char* prefix = "c")
{
    // Starts as an array so that an empty range gives [] instead of null. The range is half open:
    // names(0, 3) gives c0, c1, c2.
    Json list = Json::array();
    for (int i = from; i < to; ++i)
        list.push_back(prefix + std::to_string(i));
    return list;
}

// A detailed checkpoint of cfg: n candidates, the first `done` completed, the next `failed` failed.
Json detailed_checkpoint(const Json& cfg, int n, int done, int failed)
{
    Json candidates = Json::array();
    for (int i = 0; i < n; ++i)
        candidates.push_back({{"character_name", "c" + std::to_string(i)}});
    // The failures follow straight after the completed names: with 10, 7, 3 the names c0 to c6 are
    // completed and c7 to c9 failed. With 10, 4, 0 six candidates stay untouched, and the object
    // is empty rather than null.
    Json failures = Json::object();
    for (int i = done; i < done + failed; ++i)
        failures["c" + std::to_string(i)] = {{"character_name", "c" + std::to_string(i)}};
    // The fingerprint is derived from cfg, which ties the record to that one search; reading it
    // with other conditions is refused.
    return {{"version", "2.0.11"},
            {"fingerprint", kelvarn::core::search_state::detailed_fingerprint(cfg)},
            {"phase", "partial"},
            {"config", cfg},
            {"candidates", candidates},
            {"completed_names", names(0, done)},
            {"failed_candidates", failures},
            {"results", {{{"name", "r1"}}, {{"name", "r2"}}}},
            {"counters", {{"collected", n}}},
            {"failure_reasons", Json::object()}};
}

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next read. Nothing here makes a backup, unlike records::write_record, which lets a test
    // damage the main file and leave its copies intact.
    std::ofstream(path, std::ios::binary) << bytes;
}

class SearchSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        // The user's settings and key come from this folder and the environment only.
        kelvarn::testing::set_env("HOME", root / "home");
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", root / "settings");
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "key-in-force");
        // The owner is built with an empty path, as `root` is not set before SetUp, so the folder
        // is filled in here.
        owner.folder = root;
    }
    void TearDown() override { kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY"); }

    fs::path session_file() { return root / "last_detailed_search.json"; }
    fs::path checkpoint_file() { return root / "detailed_search_checkpoint.json"; }
    // write_record leaves a .bak copy beside the file, which the backup tests rely on.
    void store_session(const Json& record) { records::write_record(session_file(), record); }
    void store_checkpoint(const Json& record) { records::write_record(checkpoint_file(), record); }

    QTemporaryDir dir;
    fs::path root;
    FakeOwner owner{fs::path()};
};

// ---- the record file ----

TEST_F(SearchSessionTest, SavedRecordIsCompactWithoutPerRunKeysAndPinsTheSearchedDay)
{
    owner.date = LATEST_DAY; // the latest day was selected when the search started
    Json cfg = search_cfg();
    cfg["date"] = LATEST_DAY;
    // The form says "latest", yet the record must hold "fixed" with 2026-03-09: left as "latest",
    // a restore on a later day would no longer show the day that was searched.
    session::save_last_search(owner, "detailed", cfg);

    // The raw strings use the delimiter x because the job name ends in )" in the JSON, which would
    // close a plain raw string. Korean text stays unescaped and the keys keep their insertion
    // order.
    const std::string expected =
        R"x({"schema":1,"version":"2.0.11","mode":"detailed","config":{"date":"2026-03-09","min_level":260,)x"
        R"x("max_level":300,"job":"아크메이지(불,독)","world_types":[0,1],"use_hexa_resource_filter":false,)x"
        R"x("base_interval":0.75,"service_high_speed":false,"rank_workers":4,"scan_workers":4,"max_inflight":8},)x"
        R"x("form":{"controls":{"job":"전체","min_level":260},"date":"2026-03-09","date_mode":"fixed","hexa":[]}})x";
    EXPECT_EQ(bytes_of(session_file()), expected);
    EXPECT_EQ(session::session_path(owner, "equipment"), root / "last_equipment_search.json");
}

TEST_F(SearchSessionTest, BackupsKeepThePreviousDifferentSearch)
{
    Json first = search_cfg();
    Json second = search_cfg();
    second["min_level"] = 280;
    session::save_last_search(owner, "detailed", first);
    const std::string first_bytes = bytes_of(session_file());
    session::save_last_search(owner, "detailed", second);
    const std::string second_bytes = bytes_of(session_file());
    ASSERT_NE(first_bytes, second_bytes);
    // After the second save .bak equals the newest record and .bak2 holds the one before it, so
    // the main file can be damaged without losing either search.
    EXPECT_EQ(bytes_of(root / "last_detailed_search.json.bak"), second_bytes);
    EXPECT_EQ(bytes_of(root / "last_detailed_search.json.bak2"), first_bytes);

    // If an equal save also moved the copies on, .bak2 would become the second search and the
    // first would be gone.
    session::save_last_search(owner, "detailed", second); // the same search again
    EXPECT_EQ(bytes_of(root / "last_detailed_search.json.bak2"), first_bytes);
    EXPECT_EQ(bytes_of(session_file()), second_bytes);
}

TEST_F(SearchSessionTest, FailedWriteRaisesAndTheEarlierRecordStaysReadable)
{
    session::save_last_search(owner, "detailed", search_cfg());
    const std::string before = bytes_of(session_file());
    fs::remove(session_file());
    fs::create_directories(session_file() / "blocker"); // a non-empty folder cannot be replaced
    Json other = search_cfg();
    other["min_level"] = 290;
    EXPECT_THROW(session::save_last_search(owner, "detailed", other), kelvarn::FileError);
    // The folder cannot be read as a record, so the value must come from a backup. It shows level
    // 260 and not 290, so the failed save did not put its record into the copy that is read here.
    const auto [record, source] = records::read_record(session_file(), session::valid_session);
    EXPECT_EQ(record.at("config").at("min_level"), 260);
}

TEST_F(SearchSessionTest, ValidSessionRunsItsSevenTests)
{
    const Json good = session_record(restored_cfg(), stored_form());
    struct Case
    {
        const char* what;
        std::vector<std::string> path;
        Json value;
        bool erase;
        bool valid;
    };
    // An empty path leaves the record as it is. 2.0.8 passes and 2.0.7 does not, so a version is
    // not refused merely for being older. The date may be null, while a missing job or world_types
    // is refused.
    const std::vector<Case> cases = {
        {"as written", {}, nullptr, false, true},
        {"schema 2", {"schema"}, 2, false, false},
        {"old version", {"version"}, "2.0.7", false, false},
        {"older compatible version", {"version"}, "2.0.8", false, true},
        {"unknown mode", {"mode"}, "union", false, false},
        {"equipment mode", {"mode"}, "equipment", false, true},
        {"config no map", {"config"}, Json::array(), false, false},
        {"no job", {"config", "job"}, nullptr, true, false},
        {"no world types", {"config", "world_types"}, nullptr, true, false},
        {"null date", {"config", "date"}, nullptr, false, true},
        {"form no map", {"form"}, "x", false, false},
        {"no controls", {"form", "controls"}, nullptr, true, false},
        {"controls no map", {"form", "controls"}, Json::array(), false, false},
    };
    for (const Case& c : cases) {
        Json value = good;
        if (!c.path.empty()) {
            Json* at = &value;
            // Walks to the parent of the last key: for {"config", "job"} the pointer stops at
            // `config`, from which `job` is then erased.
            for (std::size_t i = 0; i + 1 < c.path.size(); ++i)
                at = &(*at)[c.path[i]];
            if (c.erase)
                at->erase(c.path.back());
            else
                (*at)[c.path.back()] = c.value;
        }
        EXPECT_EQ(session::valid_session(value), c.valid) << c.what;
    }
}

// ---- the completion snapshot ----

TEST_F(SearchSessionTest, DetailedSnapshotCounts)
{
    const Json cfg = restored_cfg();
    store_checkpoint(detailed_checkpoint(cfg, 10, 7, 3));
    const auto snapshot = session::checkpoint_snapshot(owner, "detailed", cfg);
    ASSERT_TRUE(snapshot);
    // 7 completed and 3 failed make processed 10 of 10; the 3 failures are what is unresolved and
    // retryable. The phase "partial" counts as ended, so the search is incomplete but neither
    // stopped nor resumable.
    const Json expected = {{"restored", true},
                           {"stopped", false},
                           {"resumable", false},
                           {"incomplete", true},
                           {"unresolved", 3},
                           {"retryable", true},
                           {"candidates", 10},
                           {"processed", 10},
                           {"results", 2},
                           {"ranking_coverage", Json::array()},
                           {"scope_limited", false},
                           {"backup_restored", false},
                           {"export_warnings", Json::array()},
                           {"retry_history", Json::array()}};
    EXPECT_EQ(snapshot->second.dump(), expected.dump()); // keys in order
    EXPECT_EQ(snapshot->first, detailed_checkpoint(cfg, 10, 7, 3));
}

// What checkpoint_snapshot does with an altered record: return a pair, return an empty optional or
// throw InputError.
enum class Outcome
{
    State,
    None,
    Refused, // the record store's own test of a checkpoint already fails it
};

TEST_F(SearchSessionTest, DetailedSnapshotShapesAndFlags)
{
    const Json cfg = restored_cfg();
    struct Case
    {
        const char* what;
        std::function<void(Json&)> change;
        Outcome outcome;
        Json expect; // entries of the state that must hold
    };
    // A missing phase and "scanning" are both read as stopped. With 12 completed names for 10
    // candidates, processed is held at 10 and unresolved at 0. A wrongly shaped coverage or
    // history gives no snapshot, while missing results already raise an error.
    const std::vector<Case> cases = {
        {"no phase",
         [](Json& r) { r.erase("phase"); },
         Outcome::State,
         {{"stopped", true}, {"resumable", true}, {"incomplete", false}, {"unresolved", 3}}},
        {"phase scanning", [](Json& r) { r["phase"] = "scanning"; }, Outcome::State, {{"stopped", true}}},
        {"phase done, all completed",
         [](Json& r) {
             r["phase"] = "done";
             r["completed_names"] = names(0, 10);
             r.erase("failed_candidates");
         },
         Outcome::State,
         {{"stopped", false}, {"incomplete", false}, {"unresolved", 0}, {"retryable", false}, {"processed", 10}}},
        {"processed above total",
         [](Json& r) { r["completed_names"] = names(0, 12); },
         Outcome::State,
         {{"processed", 10}, {"unresolved", 0}}},
        {"results absent", [](Json& r) { r.erase("results"); }, Outcome::Refused, {}},
        {"coverage no list", [](Json& r) { r["ranking_coverage"] = Json::object(); }, Outcome::None, {}},
        {"coverage entry no map", [](Json& r) { r["ranking_coverage"] = {1}; }, Outcome::None, {}},
        {"history no list", [](Json& r) { r["retry_history"] = "x"; }, Outcome::None, {}},
        {"limited coverage",
         [](Json& r) {
             r["ranking_coverage"] = {{{"limited", false}}, {{"limited", true}}};
         },
         Outcome::State,
         {{"scope_limited", true}}},
        {"export warnings kept",
         [](Json& r) {
             r["export_warnings"] = {{{"file", "a.csv"}}};
         },
         Outcome::State,
         {{"export_warnings", {{{"file", "a.csv"}}}}}},
    };
    for (const Case& c : cases) {
        Json record = detailed_checkpoint(cfg, 10, 7, 3);
        c.change(record);
        // The backups are cleared along with the main file, so a refused record cannot be answered
        // from an older copy.
        fs::remove(checkpoint_file());
        fs::remove(root / "detailed_search_checkpoint.json.bak");
        fs::remove(root / "detailed_search_checkpoint.json.bak2");
        write_bytes(checkpoint_file(), record.dump());
        if (c.outcome == Outcome::Refused) {
            EXPECT_THROW(session::checkpoint_snapshot(owner, "detailed", cfg), kelvarn::InputError) << c.what;
            continue;
        }
        const auto snapshot = session::checkpoint_snapshot(owner, "detailed", cfg);
        EXPECT_EQ(!snapshot, c.outcome == Outcome::None) << c.what;
        if (!snapshot)
            continue;
        for (const auto& [key, value] : c.expect.items())
            EXPECT_EQ(snapshot->second.at(key), value) << c.what << " " << key;
    }
}

TEST_F(SearchSessionTest, DetailedSnapshotFromBackupAndOfAnotherSearch)
{
    const Json cfg = restored_cfg();
    // A missing checkpoint is an ordinary case and gives an empty optional, unlike one of another
    // search, which throws further down.
    EXPECT_FALSE(session::checkpoint_snapshot(owner, "detailed", cfg)); // no file at all

    store_checkpoint(detailed_checkpoint(cfg, 10, 7, 3));
    // Breaks the main file alone; the .bak made by store_checkpoint still holds the record, and
    // the state reports that it came from there.
    write_bytes(checkpoint_file(), "{broken");
    auto snapshot = session::checkpoint_snapshot(owner, "detailed", cfg);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->second.at("backup_restored"), true);

    Json other = cfg;
    other["min_level"] = 290;
    // EXPECT_THROW checks just the type; the catch is needed to compare the message, and
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        session::checkpoint_snapshot(owner, "detailed", other);
        ADD_FAILURE() << "a checkpoint of another search was accepted";
    } catch (const kelvarn::InputError& error) {
        EXPECT_EQ(std::string(error.what()), UNREADABLE);
    }
}

Json equipment_cfg()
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
            {"character_realtime", false}};
}

// 10 candidates, all with a "completed" entry, the last three in error.
void store_equipment_checkpoint(const fs::path& app_dir, const Json& cfg)
{
    // The checkpoint finds its file from the folder and the conditions, so the same pair passed
    // later opens it again.
    kelvarn::core::equipment_engine::Checkpoint checkpoint(app_dir, cfg);
    Json candidates = Json::array();
    for (int i = 0; i < 10; ++i)
        candidates.push_back({{"world_name", "스카니아"}, {"character_name", "e" + std::to_string(i)}});
    checkpoint.data["candidates"] = candidates;
    // Entries 0 to 6 are marked "ok" and 7 to 9 "error"; a failed character still has its
    // completed entry, unlike in a detailed checkpoint, which lists failures apart.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        checkpoint.mark_completed(candidates[i], i < 7 ? "ok" : "error");
    checkpoint.data["results"] = {{{"name", "hit"}}};
    checkpoint.data["phase"] = "stopped";
    checkpoint.save();
}

TEST_F(SearchSessionTest, EquipmentSnapshotCountsRetryableOnceMore)
{
    const Json cfg = equipment_cfg();
    EXPECT_FALSE(session::checkpoint_snapshot(owner, "equipment", cfg));
    store_equipment_checkpoint(owner.app_dir(), cfg);
    const auto snapshot = session::checkpoint_snapshot(owner, "equipment", cfg);
    ASSERT_TRUE(snapshot);
    // Processed is 10, since error entries count as handled, and the 3 in error are what remains
    // unresolved.
    EXPECT_EQ(snapshot->second.at("unresolved"), 3);
    EXPECT_EQ(snapshot->second.at("processed"), 10);
    EXPECT_EQ(snapshot->second.at("candidates"), 10);
    EXPECT_EQ(snapshot->second.at("retryable"), true);
    EXPECT_EQ(snapshot->second.at("stopped"), true);
    EXPECT_EQ(snapshot->second.at("backup_restored"), false);

    // Another search has its own checkpoint file, so this one is not found.
    Json other = cfg;
    other["min_level"] = 270;
    EXPECT_FALSE(session::checkpoint_snapshot(owner, "equipment", other));
}

TEST_F(SearchSessionTest, EquipmentRecordOfAnotherFingerprintIsRefused)
{
    const Json cfg = equipment_cfg();
    store_equipment_checkpoint(owner.app_dir(), cfg);
    const kelvarn::core::equipment_engine::Checkpoint checkpoint(owner.app_dir(), cfg);
    Json record = records::read_record(checkpoint.path).first;
    record["fingerprint"] = std::string(64, 'a');
    // All three copies get the foreign fingerprint; a good backup could otherwise be read in place
    // of the main file.
    for (const fs::path& path :
         {checkpoint.path, fs::path(checkpoint.path.string() + ".bak"), fs::path(checkpoint.path.string() + ".bak2")})
        write_bytes(path, record.dump());
    // The checkpoint's own load refuses it; the restore then keeps only the conditions.
    EXPECT_THROW(session::checkpoint_snapshot(owner, "equipment", cfg), kelvarn::InputError);
}

// ---- the restore ----

TEST_F(SearchSessionTest, RestoreReplaysAStoppedDetailedSearch)
{
    // Per-run keys are put into the record on purpose, to show that a restore drops them and takes
    // the key from the environment.
    Json config = restored_cfg();
    config["api_key"] = "stored-key";
    config["retry_failed"] = true;
    config["resume_previous"] = true;
    store_session(session_record(config, stored_form()));
    Json checkpoint = detailed_checkpoint(restored_cfg(), 10, 4, 0);
    checkpoint["phase"] = "stopped";
    store_checkpoint(checkpoint);

    EXPECT_TRUE(session::restore_last_search(owner, "detailed"));
    const std::vector<std::string> replay = {"column 12 hidden",
                                             "column 13 hidden",
                                             "stage_counts {\"collected\":10}",
                                             "result r1",
                                             "result r2",
                                             "progress 4/10",
                                             "done"};
    // Stops the test when there are too few events, as the iterator below would otherwise point
    // before the start of the list. Just the tail is compared; the form calls that precede it are
    // left open.
    ASSERT_GE(owner.events.size(), replay.size());
    EXPECT_EQ(std::vector<std::string>(owner.events.end() - long(replay.size()), owner.events.end()), replay);
    EXPECT_EQ(owner.done.at("stopped"), true);
    EXPECT_EQ(owner.done.at("resumable"), true);
    EXPECT_TRUE(owner.logs.empty());
    EXPECT_TRUE(owner.statuses.empty());
    EXPECT_EQ(owner.controls, stored_form().at("controls"));
    EXPECT_FALSE(owner.applied.first.empty());
    EXPECT_FALSE(owner.applied.second.empty());

    // Stored per-run keys are gone; the key is the one in force, the speed keys the current ones.
    const Json& cfg = owner.last_search_cfg;
    EXPECT_EQ(cfg.at("api_key"), "key-in-force");
    EXPECT_FALSE(cfg.contains("retry_failed"));
    EXPECT_FALSE(cfg.contains("resume_previous"));
    // These options are taken from the present settings, so values stored in the record must give
    // way to them.
    const Json speed = kelvarn::dev_config::service_search_options();
    for (const auto& [key, value] : speed.items())
        EXPECT_EQ(cfg.at(key), value) << key;
    // The stored record itself is unchanged.
    EXPECT_EQ(records::read_record(session_file()).first.at("config").at("api_key"), "stored-key");
}

TEST_F(SearchSessionTest, RestoreHexaColumnsAndEmptyCounters)
{
    Json config = restored_cfg();
    // With this option set, columns 12 and 13 are shown, where the plain search hides them. The
    // checkpoint is built from the same changed config, so that its fingerprint fits the session.
    config["use_hexa_resource_filter"] = true;
    store_session(session_record(config, stored_form()));
    Json checkpoint = detailed_checkpoint(config, 10, 10, 0);
    checkpoint["phase"] = "done";
    // Empty counters must produce no stage_counts call, so the replay goes from the columns
    // straight to the results.
    checkpoint["counters"] = Json::object();
    store_checkpoint(checkpoint);

    EXPECT_TRUE(session::restore_last_search(owner, "detailed"));
    const std::vector<std::string> replay = {"column 12 shown", "column 13 shown", "result r1",
                                             "result r2",       "progress 10/10",  "done"};
    EXPECT_EQ(std::vector<std::string>(owner.events.end() - long(replay.size()), owner.events.end()), replay);
    EXPECT_EQ(owner.done.at("stopped"), false);
}

TEST_F(SearchSessionTest, RestoreReplaysAnEquipmentSearch)
{
    Json config = equipment_cfg();
    store_equipment_checkpoint(owner.app_dir(), config);
    Json record = session_record(config, stored_form());
    record["mode"] = "equipment";
    records::write_record(root / "last_equipment_search.json", record);

    EXPECT_TRUE(session::restore_last_search(owner, "equipment"));
    // From the applied conditions to the completion there are no column switches or stage counts,
    // and the progress line names its stage.
    const std::vector<std::string> replay = {"applied_conditions", "set_scope", "result hit", "progress scan 10/10",
                                             "done"};
    EXPECT_EQ(std::vector<std::string>(owner.events.end() - long(replay.size()), owner.events.end()), replay);
    EXPECT_EQ(owner.done.at("unresolved"), 3);
    // A record of the other page's mode is not this page's last search.
    FakeOwner detailed(root);
    // valid_session accepts the mode "equipment", so the refusal here comes from comparing the
    // record's mode with the page's; the log line is the same as for a damaged file.
    records::write_record(session_file(), record);
    EXPECT_FALSE(session::restore_last_search(detailed, "detailed"));
    EXPECT_EQ(detailed.logs, std::vector<std::string>{RESTORE + UNREADABLE});
}

TEST_F(SearchSessionTest, RestoreOutcomesAndTheirLogLines)
{
    const Json before_controls = owner.controls;
    const std::string before_date = owner.date;

    // No record: nothing happens.
    EXPECT_FALSE(session::restore_last_search(owner, "detailed"));
    EXPECT_TRUE(owner.events.empty());
    EXPECT_TRUE(owner.logs.empty());

    // An outdated record: one line, the form untouched.
    Json outdated = session_record(restored_cfg(), stored_form());
    outdated["version"] = "2.0.7";
    write_bytes(session_file(), outdated.dump());
    EXPECT_FALSE(session::restore_last_search(owner, "detailed"));
    EXPECT_EQ(owner.logs, std::vector<std::string>{RESTORE + UNREADABLE});
    EXPECT_EQ(owner.controls, before_controls);
    // The events stay empty, so the record is judged before the form is even captured.
    EXPECT_EQ(owner.events, std::vector<std::string>{});

    // A day that can no longer be searched: the form and the date text are put back.
    owner.logs.clear();
    fs::remove(session_file());
    // FakeOwner rejects this day after it has already changed the controls and the date, so the
    // two equalities below hold only through the put-back.
    store_session(session_record(restored_cfg(), stored_form("2024-01-02")));
    EXPECT_FALSE(session::restore_last_search(owner, "detailed"));
    EXPECT_EQ(owner.logs, std::vector<std::string>{RESTORE + TOO_EARLY});
    EXPECT_EQ(owner.controls, before_controls);
    EXPECT_EQ(owner.date, before_date);
    EXPECT_TRUE(owner.last_search_cfg.is_null());
    EXPECT_TRUE(owner.statuses.empty());
}

TEST_F(SearchSessionTest, PutBackErrorWinsAndOtherKindsPassOn)
{
    store_session(session_record(restored_cfg(), stored_form()));

    // The form is invalid and putting it back fails as well: the put-back's error is logged.
    struct FailingPutBack : FakeOwner
    {
        using FakeOwner::FakeOwner;
        // Counts calls: the first applies the stored form, the second is the put-back, and that
        // one throws. The base call runs first, so the form has changed in both cases.
        int applied = 0;
        void apply_form(const Json& state) override
        {
            FakeOwner::apply_form(state);
            if (++applied == 2)
                throw kelvarn::MissingKeyError("'코어'");
        }
    } failing(root);
    // Makes config() throw after the stored form is applied, which starts the put-back.
    failing.config_error = "레벨 범위를 확인하세요.";
    EXPECT_FALSE(session::restore_last_search(failing, "detailed"));
    EXPECT_EQ(failing.logs, std::vector<std::string>{RESTORE + "'코어'"});
    // The date text returns to its earlier value even though the put-back of the form threw.
    EXPECT_EQ(failing.date, "2026-03-01");

    // An error of another kind is not the restore's to report, but the form is back first.
    struct Throwing : FakeOwner
    {
        using FakeOwner::FakeOwner;
        // A runtime_error is not one of the kinds the restore turns into a log line, so it reaches
        // the caller.
        Json config() override { throw std::runtime_error("bug"); }
    } throwing(root);
    const Json before = throwing.controls;
    EXPECT_THROW(session::restore_last_search(throwing, "detailed"), std::runtime_error);
    EXPECT_EQ(throwing.controls, before);
    EXPECT_EQ(throwing.date, "2026-03-01");
    EXPECT_TRUE(throwing.logs.empty());
}

TEST_F(SearchSessionTest, RestoreWithoutUsableProgress)
{
    store_session(session_record(restored_cfg(), stored_form()));
    Json other = restored_cfg();
    other["min_level"] = 290;
    // This checkpoint belongs to a search from level 290, so its fingerprint does not fit the
    // stored session from level 260.
    store_checkpoint(detailed_checkpoint(other, 10, 7, 3));

    // The restore still succeeds: the conditions are back, the log names the progress as lost, and
    // the completion carries nothing but the backup flag.
    EXPECT_TRUE(session::restore_last_search(owner, "detailed"));
    EXPECT_EQ(owner.logs, std::vector<std::string>{SNAPSHOT + UNREADABLE});
    EXPECT_EQ(owner.statuses, std::vector<std::string>{STATUS});
    EXPECT_EQ(owner.events.back(), "completion {\"backup_restored\":false}");
    EXPECT_EQ(owner.controls, stored_form().at("controls"));

    // A damaged record file with a good first backup and no checkpoint.
    FakeOwner second(root);
    // With the checkpoint and both backups gone there is no progress to read, which is no error
    // and leaves the log empty.
    fs::remove(checkpoint_file());
    fs::remove(root / "detailed_search_checkpoint.json.bak");
    fs::remove(root / "detailed_search_checkpoint.json.bak2");
    // Cut-off JSON in the main file; the .bak written by store_session at the start of the test
    // supplies the record.
    write_bytes(session_file(), "{\"schema\":");
    EXPECT_TRUE(session::restore_last_search(second, "detailed"));
    EXPECT_TRUE(second.logs.empty());
    EXPECT_EQ(second.events.back(), "completion {\"backup_restored\":true}");

    // With a checkpoint, a session read from its backup marks the completion as restored from one.
    FakeOwner third(root);
    store_checkpoint(detailed_checkpoint(restored_cfg(), 10, 7, 3));
    // The checkpoint itself is read from its main file, so the flag can come only from the session
    // record.
    EXPECT_TRUE(session::restore_last_search(third, "detailed"));
    EXPECT_EQ(third.done.at("backup_restored"), true);
}

TEST_F(SearchSessionTest, ErrorLinesKeepTheFirstLineCut)
{
    const std::string long_text(300, 'x');
    std::string hangul;
    for (int i = 0; i < 300; ++i)
        hangul += "가";
    struct Case
    {
        std::string error;
        std::string restore;  // after the restore prefix
        std::string snapshot; // after the snapshot prefix
    };
    std::string hangul250, hangul180;
    for (int i = 0; i < 250; ++i)
        hangul250 += "가";
    for (int i = 0; i < 180; ++i)
        hangul180 += "가";
    // The cut counts characters, not bytes: "가" takes three bytes in UTF-8, so 250 of them are 750
    // bytes, and a byte cut would shorten the text or split a character. A Windows line end loses
    // its carriage return as well, and an empty text leaves the bare prefix.
    const std::vector<Case> cases = {
        {"첫 줄\n둘째 줄\n셋째 줄", "첫 줄", "첫 줄"},
        {"윈도 줄\r\n다음", "윈도 줄", "윈도 줄"},
        {long_text, long_text.substr(0, 250), long_text.substr(0, 180)},
        {hangul, hangul250, hangul180},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(session::error_line(session::RESTORE_FAILED_PREFIX, c.error, session::RESTORE_FAILED_CUT)),
                  RESTORE + c.restore);
        EXPECT_EQ(text(session::error_line(session::SNAPSHOT_FAILED_PREFIX, c.error, session::SNAPSHOT_FAILED_CUT)),
                  SNAPSHOT + c.snapshot);
    }

    // The same cut reaches the page's log from a failing replay.
    store_session(session_record(restored_cfg(), stored_form()));
    store_checkpoint(detailed_checkpoint(restored_cfg(), 10, 7, 3));
    // on_result throws this for the first row, so the restore ends with false in the middle of the
    // replay, and just the first line, cut to 250 characters, is logged.
    owner.result_error = hangul + "\n둘째 줄";
    EXPECT_FALSE(session::restore_last_search(owner, "detailed"));
    EXPECT_EQ(owner.logs, std::vector<std::string>{RESTORE + hangul250});
}

} // namespace
