/*
 * Checks what audit_ammunition_choices returns when the combat power audit is re-run for the
 * ammunition a job can use. A fixture payload set is audited once for a baseline, and the call
 * takes both and gives an array with one report per choice, each carrying its own preset reports.
 * A choice whose calculated power misses the API value has its presets blocked instead of
 * estimated. The remaining tests cover jobs without choices, a changed snapshot, untouched
 * arguments and input that ends the call with DataError.
 */
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_fixtures.h"
#include "combat_rerun_fixtures.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/combat_power/combat_power.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;

namespace {

constexpr std::string_view kMismatch = "현재 옵션의 직접 계산이 API 전투력과 일치하지 않아 조합 계산을 보류합니다.";

// The baseline comes from the same payload set, so its job and fetch time agree with the data
// being re-run.
Json choices(const Json& data)
{
    return cp::audit_ammunition_choices(data, audit::audited(data));
}

// Searches for a part of a text, since the assumptions are whole sentences. An empty list gives
// false.
bool any_names(const Json& texts, std::string_view part)
{
    for (const Json& text : texts)
        if (text.get<std::string>().find(part) != std::string::npos)
            return true;
    return false;
}

struct ChoiceCase
{
    int attack;
    int calculated;
    bool selected;
    const char* status;
    Json estimate; // the calculated value of the one preset report; null: blocked
};

} // namespace

TEST(AmmunitionChoices, BowmasterGetsEachArrowWithItsOwnPresets)
{
    const Json data = audit::fixture_b();
    const Json reports = choices(data);
    // Ordered by falling attack. Each attack point is worth 124 here: 42028 - 4 * 124 = 41532 and
    // 41532 - 5 * 124 = 40912. The first equals the API value, so its presets may be estimated.
    const std::vector<ChoiceCase> expected = {
        {9, 42028, false, "matched", 43017},
        {5, 41532, true, "mismatch", nullptr},
        {0, 40912, true, "mismatch", nullptr},
    };
    // Fatal on a different size, because the loop indexes reports by the position in expected.
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ChoiceCase& c = expected[i];
        SCOPED_TRACE(c.attack);
        const Json& report = reports[i];
        EXPECT_EQ(report["ammunition_attack"], c.attack);
        EXPECT_EQ(report["ammunition_name"], "티타늄 화살");
        EXPECT_EQ(report["calculated_combat_power"], c.calculated);
        EXPECT_EQ(report["ammunition_selected"], c.selected);
        EXPECT_EQ(report["status"], c.status);
        EXPECT_EQ(report["snapshot_changed"], false);
        const Json& presets = report["preset_reports"];
        ASSERT_EQ(presets.size(), 1u);
        EXPECT_EQ(presets[0]["active_presets"]["하이퍼"], 2);
        // A blocked preset must still carry this key with a null value; the comparison covers both
        // outcomes.
        EXPECT_EQ(presets[0]["calculated_combat_power"], c.estimate);
        EXPECT_EQ(presets[0]["current_api_combat_power"], 42028);
        if (c.estimate.is_null()) {
            EXPECT_EQ(presets[0]["status"], "unavailable");
            EXPECT_EQ(presets[0]["missing"], Json::array({kMismatch}));
            EXPECT_EQ(presets[0]["ammunition_attack"], c.attack) << "a copy of this choice's report";
        } else {
            EXPECT_EQ(presets[0]["status"], "preview");
        }
        // The choice report's own keys, then the two the re-run adds.
        const Json::object_t& keys = report.get_ref<const Json::object_t&>();
        // 43 own keys plus 2 added make 45, so the added ones sit at indexes 43 and 44. This needs
        // an object that keeps insertion order: sorted by name, "preset_reports" would come before
        // "snapshot_changed".
        ASSERT_EQ(keys.size(), 45u);
        EXPECT_EQ(std::next(keys.begin(), 43)->first, "snapshot_changed");
        EXPECT_EQ(std::next(keys.begin(), 44)->first, "preset_reports");
    }
    EXPECT_FALSE(any_names(reports[0]["assumptions"], "투사체 미장착"));
    EXPECT_TRUE(any_names(reports[2]["assumptions"], "투사체 미장착"));
}

TEST(AmmunitionChoices, WildHunterChoicesAreAllExplicit)
{
    Json data = audit::fixture_b();
    // The class name alone switches the choices to 9, 7 and 0 and the name to crossbow arrows; the
    // other payloads stay those of the Bowmaster test.
    data["character/basic"]["character_class"] = "와일드헌터";
    const Json reports = choices(data);
    ASSERT_EQ(reports.size(), 3u);
    const std::vector<int> attacks = {9, 7, 0};
    for (std::size_t i = 0; i < attacks.size(); ++i) {
        EXPECT_EQ(reports[i]["ammunition_attack"], attacks[i]);
        EXPECT_EQ(reports[i]["ammunition_selected"], true);
        EXPECT_EQ(reports[i]["ammunition_name"], "석궁 화살");
    }
}

TEST(AmmunitionChoices, JobWithoutChoicesRunsNoAudit)
{
    // A payload set that is no map would fail any audit.
    const Json unreadable = Json::array();
    EXPECT_EQ(cp::audit_ammunition_choices(unreadable, {{"job", "히어로"}, {"fetched_at", "x"}}), Json::array());
    EXPECT_EQ(cp::audit_ammunition_choices(unreadable, Json::object()), Json::array());
    EXPECT_EQ(cp::audit_ammunition_choices(unreadable, {{"job", 7}}), Json::array());
    EXPECT_EQ(choices(audit::fixture_h()), Json::array());
}

TEST(AmmunitionChoices, ChangedSnapshotBlocksEveryPresetOfEveryChoice)
{
    const Json data = audit::fixture_h_nine_presets();
    Json changed = data;
    // This fixture's own job has no choices, so the class is replaced before the baseline is made.
    changed["character/basic"]["character_class"] = "보우마스터";
    Json baseline = audit::audited(changed);
    // Set by hand on the baseline, and expected back in each choice's report.
    baseline["snapshot_changed"] = true;
    const Json reports = cp::audit_ammunition_choices(changed, baseline);
    ASSERT_EQ(reports.size(), 3u);
    for (const Json& report : reports) {
        EXPECT_EQ(report["snapshot_changed"], true);
        ASSERT_EQ(report["preset_reports"].size(), 26u);
        for (const Json& preset : report["preset_reports"]) {
            EXPECT_EQ(preset["status"], "unavailable");
            EXPECT_EQ(preset["missing"], Json::array({kMismatch}));
        }
    }
}

TEST(AmmunitionChoices, CallersSetAndBaselineStayUnchanged)
{
    const Json data = audit::fixture_b();
    const Json baseline = audit::audited(data);
    const std::string data_before = data.dump();
    const std::string baseline_before = baseline.dump();
    const Json reports = cp::audit_ammunition_choices(data, baseline);
    ASSERT_EQ(reports.size(), 3u);
    // A preview shows that the estimating path really ran, so the unchanged dumps below cover it
    // too.
    EXPECT_EQ(reports[0]["preset_reports"][0]["status"], "preview");
    EXPECT_EQ(data.dump(), data_before);
    EXPECT_EQ(baseline.dump(), baseline_before);
    EXPECT_FALSE(baseline.contains("preset_reports"));
}

TEST(AmmunitionChoices, MissingFetchTimeOrAuditErrorEndsTheCall)
{
    const Json data = audit::fixture_b();
    Json baseline = audit::audited(data);
    // The job stays in place, so the call gets past the choice lookup and fails on the fetch time.
    baseline.erase("fetched_at");
    EXPECT_THROW(cp::audit_ammunition_choices(data, baseline), kelvarn::DataError);
    // The same kind of payload set is harmless for a job without choices; here the job has some,
    // so it is read and rejected.
    EXPECT_THROW(cp::audit_ammunition_choices(Json::array(), audit::audited(data)), kelvarn::DataError);
    EXPECT_THROW(cp::audit_ammunition_choices(data, {{"job", "보우마스터"}, {"fetched_at", 5}}), kelvarn::DataError);
}
