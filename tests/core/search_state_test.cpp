/*
 * Pins down how a search configuration becomes a fingerprint, how a stored checkpoint is judged
 * against a configuration, and how a saved configuration is refreshed before a search resumes. The
 * first test uses fixed digests while later ones compare computed digests with each other, so a
 * change to the hashing itself shows up in the first. The checkpoint tests start from record_of,
 * whose version, config and fingerprint agree, and then disturb one part to see what is refused.
 * The resume tests need a fixture of their own, because the key and the speed settings come from
 * outside the saved map.
 */
#include "kelvarn/core/search_state.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/dev_config.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace ss = kelvarn::core::search_state;
using kelvarn::Json;

// Mixes search conditions (the two levels) with run settings (interval, workers, retry), so a test
// can alter one kind and leave the other alone.
const Json EXAMPLE = {
    {"min_level", 290}, {"max_level", 300}, {"base_interval", 0.75}, {"rank_workers", 4}, {"retry_failed", true}};

// Takes combat_min as Json so that the caller decides its number type: 500000000.0 and 500000000
// are different inputs to the fingerprint.
Json arch_mage(Json combat_min)
{
    return {{"min_level", 260},
            {"max_level", 300},
            {"job", "아크메이지(불,독)"},
            {"combat_min", combat_min},
            {"world_types", {0, 1}},
            {"base_interval", 0.2},
            {"api_key", "k"}};
}

// A well-formed checkpoint of cfg, fingerprinted under `version` in the current or legacy form.
Json record_of(const Json& cfg, const std::string& version = "2.0.11", bool legacy = false)
{
    // The fingerprint is computed once, from cfg as passed. A test that later edits version or
    // config leaves the old digest behind, which is how it makes a record that contradicts itself.
    return {{"version", version},
            {"fingerprint", ss::detailed_fingerprint(cfg, {.legacy = legacy, .version = version})},
            {"phase", "partial"},
            {"candidates", Json::array()},
            {"completed_names", Json::array()},
            {"results", Json::array()},
            {"counters", Json::object()},
            {"failure_reasons", Json::object()},
            {"config", cfg}};
}

TEST(SearchState, FingerprintsOfTheWorkedExamples)
{
    struct Case
    {
        const char* name;
        Json cfg;
        bool legacy;
        const char* digest;
    };
    // A digest that changes here means that checkpoints already stored with the old one no longer
    // match. The two combat cases differ in nothing but the number type of combat_min.
    const std::vector<Case> cases = {
        {"example", EXAMPLE, false, "51f7d1053a7ab06a8bfdef72c9ba6bf4ede22f5fc53b2248852e0310d4fdb737"},
        {"example legacy", EXAMPLE, true, "bd9e11b47606e345a950736c8ab95629b90a17762957bbd33fd3167fed3ce5b6"},
        {"empty", Json::object(), false, "9046f0f402995531cd6ab6d1a1d1b64369e9632ed928d32b3d80d20f07456c25"},
        {"float combat", arch_mage(500000000.0), false,
         "1804b49839828379471692c368fc9137ad9dd547660f38daf618897c361c76bd"},
        {"integer combat", arch_mage(500000000), false,
         "7d53f889085ecf5336b37cf86de6ce415ef29183395f8d629ff56626bb8b3247"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ss::detailed_fingerprint(c.cfg, {.legacy = c.legacy}), c.digest);
    }
    // The default version is 2.0.11, so the digests above, computed without naming a version,
    // belong to that version and move with the default.
    EXPECT_EQ(ss::detailed_fingerprint(EXAMPLE, {.version = "2.0.11"}), ss::detailed_fingerprint(EXAMPLE));
}

TEST(SearchState, FingerprintIgnoresRunKeysAndKeyOrderButNotListOrder)
{
    const Json base = {{"min_level", 260}, {"world_types", {0, 1}}, {"job", "전체"}};
    const std::string fp = ss::detailed_fingerprint(base);

    Json run = base;
    // None of these keys is in base, so an equal digest shows that neither their presence nor
    // their value counts.
    run.update({{"api_key", "other"},
                {"retry_failed", true},
                {"resume_previous", true},
                {"_ranking_coverage", Json::array({{{"limited", true}}})},
                {"base_interval", 0.0025},
                {"service_high_speed", true},
                {"rank_workers", 16},
                {"scan_workers", 40},
                {"max_inflight", 80}});
    EXPECT_EQ(ss::detailed_fingerprint(run), fp);

    const Json reordered = {{"job", "전체"}, {"world_types", {0, 1}}, {"min_level", 260}};
    EXPECT_EQ(ss::detailed_fingerprint(reordered), fp);

    // Lists are hashed in their given order: [0, 1] and [1, 0] count as two different searches.
    Json swapped = base;
    swapped["world_types"] = {1, 0};
    EXPECT_NE(ss::detailed_fingerprint(swapped), fp);

    // The current form drops scan_workers, so 4 and 40 give one digest; the legacy form hashes it
    // and gives two. A legacy checkpoint can therefore be verified only with the speed values it
    // was made from.
    Json slow = base, fast = base;
    slow["scan_workers"] = 4;
    fast["scan_workers"] = 40;
    EXPECT_EQ(ss::detailed_fingerprint(slow), ss::detailed_fingerprint(fast));
    EXPECT_NE(ss::detailed_fingerprint(slow, {.legacy = true}), ss::detailed_fingerprint(fast, {.legacy = true}));

    // The version is part of what is hashed, so a checkpoint has to be recomputed under the
    // version it names.
    EXPECT_NE(ss::detailed_fingerprint(base, {.version = "2.0.10"}), fp);
    EXPECT_EQ(base, (Json{{"min_level", 260}, {"world_types", {0, 1}}, {"job", "전체"}})); // cfg untouched
}

TEST(SearchState, EquipmentFilterFlagIsRecomputed)
{
    const std::string plain = ss::detailed_fingerprint(EXAMPLE);
    // A flag supplied by the caller has no effect: without an equipment condition, true, false and
    // absent all give the same digest.
    Json claimed = EXAMPLE;
    claimed["use_equipment_filter"] = true;
    EXPECT_EQ(ss::detailed_fingerprint(claimed), plain);
    claimed["use_equipment_filter"] = false;
    EXPECT_EQ(ss::detailed_fingerprint(claimed), plain);

    Json with_item = EXAMPLE;
    with_item["item_name"] = "제네시스";
    Json with_item_false = with_item;
    // The same holds once an item name is present: a contradicting false is overruled, and the
    // digest equals that of the map without the flag.
    with_item_false["use_equipment_filter"] = false;
    EXPECT_NE(ss::detailed_fingerprint(with_item), plain);
    EXPECT_EQ(ss::detailed_fingerprint(with_item_false), ss::detailed_fingerprint(with_item));
}

TEST(SearchState, FingerprintRefusesAConfigurationThatIsNoMap)
{
    // An empty list is refused, not treated as an empty map, which has a valid digest of its own.
    EXPECT_THROW(ss::detailed_fingerprint(Json::array()), kelvarn::DataError);
}

TEST(SearchState, CompatibleVersionsFollowTheMajorLine)
{
    // The version asked for comes first, then older ones in falling order. The 1.0 line jumps from
    // 1.0.9 to 1.0.5, so the list cannot be produced by counting down.
    EXPECT_EQ(ss::compatible_versions("2.0.11"), (std::vector<std::string>{"2.0.11", "2.0.10", "2.0.9", "2.0.8"}));
    EXPECT_EQ(ss::compatible_versions("1.0.12"),
              (std::vector<std::string>{"1.0.12", "1.0.11", "1.0.10", "1.0.9", "1.0.5"}));
    EXPECT_EQ(ss::COMPATIBLE_VERSIONS(), ss::compatible_versions("2.0.11"));
}

TEST(SearchState, RecordShapeTestsInOrder)
{
    const Json good = record_of(EXAMPLE);
    const std::string fp = good["fingerprint"];
    struct Case
    {
        const char* name;
        std::function<void(Json&)> change;
        bool valid;
    };
    // Both helpers return closures that outlive the call, hence the capture by copy. For key only
    // the pointer is copied, so it must point to a string literal.
    const auto set = [](const char* key, Json value) { return [=](Json& r) { r[key] = value; }; };
    const auto drop = [](const char* key) { return [=](Json& r) { r.erase(key); }; };
    // Each case starts from the good record. The 2.0.8 case passes although its fingerprint was
    // made under 2.0.11: the shape test does not recompute digests. failed_candidates may be
    // missing, as it is in the good record, but when present it must be a map, and even an empty
    // list is refused.
    const std::vector<Case> cases = {
        {"as made", [](Json&) {}, true},
        {"version 2.0.8", set("version", "2.0.8"), true},
        {"version 2.0.7", set("version", "2.0.7"), false},
        {"version 1.0.11", set("version", "1.0.11"), false},
        {"version as number", set("version", 2.011), false},
        {"no version", drop("version"), false},
        {"fingerprint as number", set("fingerprint", 5), false},
        {"no fingerprint", drop("fingerprint"), false},
        {"candidate no map", set("candidates", {1}), false},
        {"candidates no list", set("candidates", Json::object()), false},
        {"completed_names holds a number", set("completed_names", {3}), false},
        {"completed_names of texts", set("completed_names", {"a", "b"}), true},
        {"result no map", set("results", {"x"}), false},
        {"counters a list", set("counters", Json::array()), false},
        {"no failure_reasons", drop("failure_reasons"), false},
        {"failed_candidates empty list", set("failed_candidates", Json::array()), false},
        {"failed_candidates map", set("failed_candidates", {{"a", 1}}), true},
        {"odd phase and config",
         [](Json& r) {
             // phase and config lie outside the shape test, so a number and a null pass here;
             // matches_checkpoint is the one that insists on a config map.
             r["phase"] = 7;
             r["config"] = nullptr;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = good;
        c.change(record);
        EXPECT_EQ(ss::valid_detailed_record(record), c.valid);
    }
    // With a second argument, the stored fingerprint must also equal the one given.
    EXPECT_TRUE(ss::valid_detailed_record(good, fp));
    EXPECT_FALSE(ss::valid_detailed_record(good, std::string(64, '0')));
    // A value that is no map gives false, not an exception, so a caller can pass whatever was
    // parsed.
    for (const Json& other : {Json(), Json::array(), Json("record"), Json(3)})
        EXPECT_FALSE(ss::valid_detailed_record(other));
}

TEST(SearchState, CheckpointOfAnOlderCompatibleVersionMatchesUnderItsOwnVersion)
{
    Json record = record_of(EXAMPLE, "2.0.9");
    EXPECT_TRUE(ss::matches_checkpoint(record, EXAMPLE));
    // The digest still belongs to 2.0.9, so naming another compatible version breaks the match.
    record["version"] = "2.0.10";
    EXPECT_FALSE(ss::matches_checkpoint(record, EXAMPLE));
    // The fingerprint is remade for 2.0.7 so that it is correct; the refusal then comes from the
    // version alone, which is not on the compatible list.
    record["version"] = "2.0.7";
    record["fingerprint"] = ss::detailed_fingerprint(EXAMPLE, {.version = "2.0.7"});
    EXPECT_FALSE(ss::matches_checkpoint(record, EXAMPLE));
}

TEST(SearchState, OtherSpeedSettingsMatchInEitherForm)
{
    Json stored = EXAMPLE;
    // Stored speeds of 16 and 0.0025 face 4 and 0.75 in EXAMPLE. The current digest ignores them;
    // the legacy one matches only if it is rebuilt with the speeds from the record's own config.
    stored["rank_workers"] = 16;
    stored["base_interval"] = 0.0025;
    EXPECT_TRUE(ss::matches_checkpoint(record_of(stored), EXAMPLE));
    EXPECT_TRUE(ss::matches_checkpoint(record_of(stored, "2.0.11", true), EXAMPLE));

    // A legacy digest holds only while the stored speed entries are the ones it was made from.
    Json stripped = record_of(stored, "2.0.11", true);
    stripped["config"].erase("rank_workers");
    EXPECT_FALSE(ss::matches_checkpoint(stripped, EXAMPLE));
}

TEST(SearchState, MismatchesAreRefused)
{
    Json other_search = EXAMPLE;
    other_search["max_level"] = 299;
    // This record is consistent in itself, so the refusal comes from the search condition: 299
    // stored against 300 wanted.
    EXPECT_FALSE(ss::matches_checkpoint(record_of(other_search), EXAMPLE));

    Json no_config = record_of(EXAMPLE);
    no_config["config"] = Json::array();
    EXPECT_FALSE(ss::matches_checkpoint(no_config, EXAMPLE));

    Json foreign = record_of(EXAMPLE);
    // Here the stored config equals the wanted one and only the digest belongs to another search,
    // so comparing the configs would not be enough.
    foreign["fingerprint"] = ss::detailed_fingerprint(other_search);
    EXPECT_FALSE(ss::matches_checkpoint(foreign, EXAMPLE));

    Json malformed = record_of(EXAMPLE);
    // Config and fingerprint still agree; matching also applies the shape test, which wants maps
    // in results.
    malformed["results"] = {1};
    EXPECT_FALSE(ss::matches_checkpoint(malformed, EXAMPLE));
}

TEST(SearchState, CheckpointStillMatchesAfterTheRecordStore)
{
    const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-search-state");
    const Json cfg = arch_mage(500000000.0);
    Json stored_cfg = cfg;
    // The stored copy lacks the key, yet it must match cfg, which has one, since the key is not
    // part of the fingerprint.
    stored_cfg.erase("api_key");
    const fs::path file = dir / "detailed_search_checkpoint.json";
    // valid_detailed_record has an optional second parameter; the lambda narrows it to the
    // one-argument form used for both writing and reading.
    const auto validator = [](const Json& r) { return ss::valid_detailed_record(r); };
    kelvarn::core::json_records::write_record(file, record_of(stored_cfg), validator);
    const auto [back, source] = kelvarn::core::json_records::read_record(file, validator);
    EXPECT_EQ(source, file);
    // If the store wrote 500000000.0 back as an integer, the digest would differ and an unchanged
    // search could not resume.
    EXPECT_TRUE(back["config"]["combat_min"].is_number_float());
    EXPECT_TRUE(ss::matches_checkpoint(back, cfg));
    EXPECT_FALSE(ss::matches_checkpoint(back, arch_mage(500000000)));
    fs::remove_all(dir);
}

// Gives each test a fresh temporary directory as HOME and KELVARN_CONFIG_DIR and a known key in
// the environment, since resume_config takes the key from there and not from the saved map.
class ResumeConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base_ = kelvarn::testing::make_temp_dir("kelvarn-resume");
        kelvarn::testing::set_env("HOME", base_);
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", base_);
        kelvarn::testing::unset_env("LOCALAPPDATA");
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "current-key");
    }
    void TearDown() override
    {
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        fs::remove_all(base_);
    }
    fs::path base_;
};

TEST_F(ResumeConfigTest, BringsTheCurrentKeyAndSpeedAndLeavesTheSavedMapAlone)
{
    // Must come before resume_config, which picks up the speed chosen here: "fast" turns interval
    // 0.2 into 0.0025 and scan_workers 4 into 40, and adds the entries that the saved map lacks.
    kelvarn::dev_config::save_public_settings("", "fast");
    const Json saved = {{"min_level", 290},  {"api_key", "old-key"}, {"base_interval", 0.2},
                        {"scan_workers", 4}, {"retry_failed", true}, {"world_types", {0, 1}}};
    const Json before = saved;
    const Json cfg = ss::resume_config(saved);
    EXPECT_EQ(saved, before);
    const Json expected = {{"min_level", 290},           {"api_key", "current-key"}, {"base_interval", 0.0025},
                           {"scan_workers", 40},         {"retry_failed", true},     {"world_types", {0, 1}},
                           {"service_high_speed", true}, {"rank_workers", 16},       {"max_inflight", 80}};
    EXPECT_EQ(cfg, expected);
    // Replaced entries keep their place, so api_key stays second, ahead of base_interval.
    EXPECT_EQ(cfg.dump(), expected.dump()); // new entries follow the saved ones
}

TEST_F(ResumeConfigTest, WithoutAKeyTheKeyIsEmptyAndABadSavedValueIsRefused)
{
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    // The saved key is no fallback: with none in the environment the result is empty, not
    // "old-key".
    EXPECT_EQ(ss::resume_config({{"api_key", "old-key"}})["api_key"], "");
    EXPECT_THROW(ss::resume_config(Json::array()), kelvarn::DataError);
}

} // namespace
