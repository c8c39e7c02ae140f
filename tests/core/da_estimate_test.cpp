// The Demon Avenger reference estimate record: its blockers for each state of the report and of the
// evidence file, and the shipped and staged evidence files.

#include "kelvarn/core/da_estimate.h"

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalog_test_support.h"
#include "kelvarn/core/combat_validation.h"
#include "kelvarn/paths.h"
#include "support/host.h"

namespace {

using kelvarn::Json;
using kelvarn::test::read_file;
using kelvarn::test::TempDir;
using kelvarn::test::write_file;
namespace da = kelvarn::core::da_estimate;

// The evidence file in the source tree; the staged copy is compared with it in the last test.
const std::filesystem::path kShippedDa =
    std::filesystem::path(KELVARN_SOURCE_DIR) / "src" / "kelvarn" / "core" / std::string(da::EVIDENCE_FILE);

// Without snapshot_changed the key is left out altogether, which is a different report from one
// that says false. The status starts as "matched" so that its replacement shows.
Json report(const std::string& job, Json api_combat_power, std::optional<bool> snapshot_changed = std::nullopt)
{
    Json r{{"schema_version", 2},
           {"job", job},
           {"status", "matched"},
           {"api_combat_power", std::move(api_combat_power)},
           {"calculated_combat_power", 123456789}};
    if (snapshot_changed)
        r["snapshot_changed"] = *snapshot_changed;
    return r;
}

// The range runs from low, included, to high, excluded. The bounds are Json so that a case can
// give whole numbers or floats.
Json group(const std::string& label, int count, Json low, Json high)
{
    return Json{{"label", label},
                {"count", count},
                {"low", std::move(low)},
                {"high", std::move(high)},
                {"variants", {{"label_only", {{"min_percent", -0.1}, {"max_percent", 0.1}}}}}};
}

// Three adjoining ranges: four samples below 100000000, none from there to 200000000, and seven
// above it with float bounds. The overall count of 11 is their sum.
const Json kSampled = {{"date", "2024-05-04"},
                       {"groups",
                        {group("1억 미만", 4, 0, 100000000), group("1억 이상", 0, 100000000, 200000000),
                         group("2억 이상", 7, 200000000.0, 1e12)}},
                       {"overall", {{"count", 11}, {"variants", {{"label_only", {{"min_percent", -0.2}}}}}}}};

// The record when the snapshot changed or the evidence cannot be read: no date, cohort or overall
// figures, since nothing is taken from the file.
Json short_record(std::vector<std::string_view> blockers)
{
    Json list = Json::array();
    for (auto text : blockers)
        list.push_back(text);
    return Json{
        {"kind", "experimental_current_only"}, {"blockers", list}, {"note", da::NOTE}, {"variants", Json::object()}};
}

// The record once the evidence has been read. It has exactly one blocker, copies date and overall
// from the file, and carries a null cohort when no group holds the combat power. Its variants stay
// empty even if the group has some.
Json full_record(std::string_view blocker, const Json& file, Json cohort)
{
    return Json{
        {"kind", "experimental_current_only"}, {"blockers", Json::array({blocker})}, {"note", da::NOTE},
        {"evidence_date", file["date"]},       {"cohort", std::move(cohort)},        {"overall", file["overall"]},
        {"variants", Json::object()}};
}

// An install folder of its own; the DA evidence file lies in its engine folder.
class DaEstimateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::paths::override_root(root.path());
        // evidence() keeps its first result, so anything loaded under an earlier root has to go
        // before the test reads.
        da::_reset_evidence();
    }
    void TearDown() override
    {
        // The reset comes with the restored root, so later tests neither see this folder's
        // evidence nor look for it here.
        da::_reset_evidence();
        kelvarn::paths::override_root(previous_root);
    }
    std::filesystem::path file() const { return root / "kelvarn" / "core" / std::string(da::EVIDENCE_FILE); }
    // nullopt removes the file.
    void install(const std::optional<std::string>& bytes)
    {
        // Removing a file that is not there is no error, so the first call works in an empty
        // folder.
        std::filesystem::remove(file());
        if (bytes)
            write_file(file(), *bytes);
        // Without this the next case would still be judged by the previous case's file.
        da::_reset_evidence();
    }

    // Initialised when the fixture is constructed, before SetUp moves the root, so it holds the
    // value to go back to.
    const std::filesystem::path previous_root = kelvarn::paths::ROOT_DIR();
    TempDir root;
};

TEST(DaRecheck, SevenKeysInReadingOrder)
{
    const std::vector<std::string_view> keys(da::DA_RECHECK.begin(), da::DA_RECHECK.end());
    EXPECT_EQ(keys, (std::vector<std::string_view>{
                        "character/item-equipment", "user/union-raider", "character/propensity", "user/union-artifact",
                        "character/hyper-stat", "character/ability", "character/hexamatrix-stat"}));
}

TEST_F(DaEstimateTest, BlockersForEachStateOfReportAndEvidence)
{
    const std::string shipped = read_file(kShippedDa);
    const Json shipped_json = kelvarn::json::loads_strict(shipped);
    const std::string sampled = kelvarn::json::dumps(kSampled);
    struct Case
    {
        std::string name;
        std::optional<std::string> file;
        Json report;
        Json expected;
    };
    // With kSampled, 50000000 falls in the first group, whose four samples leave only the formula
    // missing. 100000000 is that group's excluded bound and so belongs to the second, which has no
    // samples but is still given as the cohort. -1 and a null combat power belong to no group. A
    // changed snapshot gives the short record even with good evidence, and its blocker comes first
    // when both checks fail.
    const std::vector<Case> cases = {
        {"shipped evidence", shipped, report("데몬어벤져", 150000000),
         full_record(da::NO_SAMPLES_TEXT, shipped_json, nullptr)},
        {"snapshot changed", shipped, report("데몬어벤져", 150000000, true), short_record({da::SNAPSHOT_CHANGED_TEXT})},
        {"snapshot unchanged", shipped, report("데몬어벤져", 150000000, false),
         full_record(da::NO_SAMPLES_TEXT, shipped_json, nullptr)},
        {"file missing", std::nullopt, report("데몬어벤져", 150000000), short_record({da::EVIDENCE_UNREADABLE_TEXT})},
        {"invalid JSON", "{\"groups\": [", report("데몬어벤져", 150000000),
         short_record({da::EVIDENCE_UNREADABLE_TEXT})},
        {"BOM", "\xEF\xBB\xBF" + shipped, report("데몬어벤져", 150000000),
         short_record({da::EVIDENCE_UNREADABLE_TEXT})},
        {"groups no list", R"({"date": "2024-05-04", "groups": {}, "overall": {"count": 0}})",
         report("데몬어벤져", 150000000), short_record({da::EVIDENCE_UNREADABLE_TEXT})},
        {"both checks fail", std::nullopt, report("데몬어벤져", 150000000, true),
         short_record({da::SNAPSHOT_CHANGED_TEXT, da::EVIDENCE_UNREADABLE_TEXT})},
        {"sampled cohort", sampled, report("데몬어벤져", 50000000),
         full_record(da::NO_FORMULA_TEXT, kSampled, kSampled["groups"][0])},
        {"cohort of float bounds", sampled, report("데몬어벤져", 250000000),
         full_record(da::NO_FORMULA_TEXT, kSampled, kSampled["groups"][2])},
        {"cohort without samples", sampled, report("데몬어벤져", 150000000),
         full_record(da::NO_SAMPLES_TEXT, kSampled, kSampled["groups"][1])},
        {"high bound is outside", sampled, report("데몬어벤져", 100000000),
         full_record(da::NO_SAMPLES_TEXT, kSampled, kSampled["groups"][1])},
        {"below every group", sampled, report("데몬어벤져", -1), full_record(da::NO_SAMPLES_TEXT, kSampled, nullptr)},
        {"no API combat power", sampled, report("데몬어벤져", nullptr),
         full_record(da::NO_SAMPLES_TEXT, kSampled, nullptr)},
    };
    for (const auto& c : cases) {
        install(c.file);
        // A copy taken before the call, used both to show the argument is untouched and to compare
        // the result.
        const Json given = c.report;
        const Json out = da::attach_reference_estimate(Json::object(), c.report);
        EXPECT_EQ(c.report, given) << c.name; // the given report is not changed
        EXPECT_EQ(out["da_reference"], c.expected) << c.name << "\n" << out["da_reference"].dump();
        EXPECT_EQ(out["status"], "estimate_unavailable") << c.name;
        // Everything else of the report as it was, the record added last.
        Json rest = out;
        // Undoes the two expected changes, after which the result must equal the given report.
        rest.erase("da_reference");
        rest["status"] = given["status"];
        EXPECT_EQ(rest, given) << c.name;
        // Key order is checked apart from the values: the report's own keys keep their places.
        EXPECT_EQ(out.items().begin().key(), "schema_version");
        EXPECT_EQ(std::prev(out.end()).key(), "da_reference") << c.name;
    }
}

TEST_F(DaEstimateTest, OtherJobsComeBackUnchanged)
{
    install(read_file(kShippedDa));
    // The job decides before anything else, so a changed snapshot makes no difference here. A
    // report without a job, a null report and a job that is a number also come back as they are,
    // without an exception.
    for (const Json& given : {report("히어로", 150000000), report("히어로", 150000000, true),
                              Json{{"status", "unavailable"}}, Json(nullptr), Json{{"job", 7}}}) {
        EXPECT_EQ(da::attach_reference_estimate(Json::object(), given), given) << given.dump();
    }
}

TEST_F(DaEstimateTest, EvidenceIsReadOnceFailureIncluded)
{
    install(std::nullopt);
    EXPECT_EQ(da::evidence(), nullptr);
    // The good file arrives after the failed read, so a null below shows that the failure itself
    // was kept.
    write_file(file(), read_file(kShippedDa));
    EXPECT_EQ(da::evidence(), nullptr); // not retried

    install(kelvarn::json::dumps(kSampled));
    const auto first = da::evidence();
    ASSERT_NE(first, nullptr);
    std::filesystem::remove(file());
    // The same pointer although the file is gone: the answer comes from memory.
    EXPECT_EQ(da::evidence(), first);
    // 50000000 lies in the first group of kSampled, so this blocker can only come from the
    // evidence held in memory.
    const Json out = da::attach_reference_estimate(Json::object(), report("데몬어벤져", 50000000));
    EXPECT_EQ(out["da_reference"]["blockers"], Json::array({da::NO_FORMULA_TEXT}));
}

// The build folder's bin/ is a working install folder; the test programs lie in its sibling tests/.
TEST(StagedEvidence, FilesExistBesideTheExecutableAndParseStrictly)
{
    // Two steps up from the program's real path lead to the build folder; canonical() resolves
    // links first, since a link's parents would lead elsewhere.
    const std::filesystem::path bin =
        std::filesystem::canonical(kelvarn::testing::this_program()).parent_path().parent_path() / "bin";
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files = {
        {bin / "data" / std::string(kelvarn::core::combat_validation::EVIDENCE_FILE),
         std::filesystem::path(KELVARN_SOURCE_DIR) / "data" /
             std::string(kelvarn::core::combat_validation::EVIDENCE_FILE)},
        {bin / "kelvarn" / "core" / std::string(da::EVIDENCE_FILE), kShippedDa},
    };
    for (const auto& [staged, source] : files) {
        ASSERT_TRUE(std::filesystem::is_regular_file(staged)) << staged;
        const std::string bytes = read_file(staged);
        EXPECT_EQ(bytes, read_file(source)) << staged;
        EXPECT_NO_THROW(kelvarn::json::loads_strict(bytes)) << staged;
    }

    // This test has no fixture, so it moves the root, resets both evidence caches and puts
    // everything back itself.
    const std::filesystem::path previous_root = kelvarn::paths::ROOT_DIR();
    kelvarn::paths::override_root(bin);
    da::_reset_evidence();
    kelvarn::core::combat_validation::_reset_evidence();
    const auto da_file = da::evidence();
    ASSERT_NE(da_file, nullptr);
    // The shipped file has no groups, which is why the cases above that use it expect a null
    // cohort and NO_SAMPLES_TEXT.
    EXPECT_EQ((*da_file)["groups"], Json::array());
    EXPECT_EQ((*da_file)["overall"], (Json{{"count", 0}, {"variants", Json::object()}}));
    EXPECT_TRUE((*da_file)["date"].is_string());
    const auto record = kelvarn::core::combat_validation::evidence();
    EXPECT_EQ((*record)["schema"], kelvarn::core::combat_validation::EVIDENCE_SCHEMA);
    EXPECT_EQ((*record)["jobs"], Json::object());
    // Both caches now hold the staged files and are emptied before the root goes back.
    da::_reset_evidence();
    kelvarn::core::combat_validation::_reset_evidence();
    kelvarn::paths::override_root(previous_root);
}

} // namespace
