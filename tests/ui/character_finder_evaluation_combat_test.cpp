// The equipment stage, the combat power stage and its choice among the equipment presets, with the
// audits replaced by scripted reports.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_evaluation_support.h"

namespace kelvarn::testing::evaluation {
namespace {

using finder::CombatAudits;

// Scripted audits that record what they were given.
struct ScriptedAudits
{
    // With no arguments the baseline is null and the reports an empty array. That suits tests that
    // expect the audits never to be called, which then assert that the counters are still 0.
    explicit ScriptedAudits(Json baseline_report = Json(), Json preset_reports = Json::array())
        : baseline(std::move(baseline_report)), reports(std::move(preset_reports))
    {
    }

    Json baseline;
    Json reports;
    int current_calls = 0;
    int combination_calls = 0;
    Json data_seen;
    // The text "unset" marks a callback that has not run. A plain nullopt or null could not tell
    // "called with nothing" from "not called", and the preset tests check for exactly that nullopt
    // and null.
    std::optional<std::string> time_seen = "unset";
    Json ammunition_seen = "unset";

    // Both callbacks capture this, so the ScriptedAudits object must outlive everything that holds
    // the returned CombatAudits and must not be moved meanwhile. The first callback plays the
    // audit of the current state, the second the audit of the preset combinations.
    CombatAudits bind()
    {
        return {[this](const Json& data, std::optional<std::string> fetched_at, const Json& ammunition) {
                    ++current_calls;
                    data_seen = data;
                    time_seen = std::move(fetched_at);
                    ammunition_seen = ammunition;
                    return baseline;
                },
                [this](const Json&, const Json& seen) {
                    ++combination_calls;
                    // The second audit must be handed the very report the first one returned. The
                    // check sits here so that each test reaching the combination stage makes it
                    // without asking.
                    EXPECT_EQ(seen, baseline);
                    return reports;
                }};
    }
};

// The three keys are the ones the choice compares between the baseline and a report: equipment,
// hyper stat and ability. Equipment names the preset, while the other two have to agree with the
// baseline for a report to count.
Json presets(Json equipment, Json hyper = 1, Json ability = 1)
{
    return {{"장비", equipment}, {"하이퍼", hyper}, {"어빌리티", ability}};
}

// One scripted combination result. Leaving hyper and ability at 1 makes it agree with
// matched_baseline; any other value makes it a combination the choice has to pass over. The power
// may be null, which stands for a combination without a calculated value.
Json report(Json equipment, Json power, Json hyper = 1, Json ability = 1)
{
    return {{"active_presets", presets(equipment, hyper, ability)}, {"calculated_combat_power", power}};
}

// A baseline the choice accepts: status "matched", nothing missing, and a job that is not one of
// the excluded ones. `worn` is the number of the equipment preset in use, which decides where the
// API value replaces a calculated one. The 유니온 entry exists only here; reports built by report()
// carry none and are still chosen.
Json matched_baseline(Json api_value, Json worn = 2)
{
    Json active = presets(worn);
    active["유니온"] = 1;
    return {{"api_combat_power", api_value},
            {"job", "아델"},
            {"status", "matched"},
            {"missing", Json::array()},
            {"active_presets", active}};
}

// Both bounds belong to the range. The tests below lean on it throughout: an API value of 150
// fits, while 50 and 99 lie below it.
const Json kRange = {{"combat_min", 100}, {"combat_max", 200}};

// ---------------------------------------------------------------- helpers

TEST(CombatInRange, NullIsNeverInRangeAndBoundsAreInclusive)
{
    // The value may be null, an integer or a fraction, and the configuration may lack either
    // bound.
    struct Case
    {
        Json value;
        Json cfg;
        bool expected;
    };
    // A missing bound leaves that side open, yet null fails even with no bounds at all. The value
    // 99.9 must not be rounded up to 100. A minimum of 0 is a real bound and not "no minimum": 0
    // passes and -1 fails.
    const std::vector<Case> cases = {
        {nullptr, Json::object(), false},
        {nullptr, kRange, false},
        {5, Json::object(), true},
        {100, kRange, true},
        {200.0, kRange, true},
        {99.9, kRange, false},
        {201, kRange, false},
        {0, {{"combat_min", 0}}, true},
        {-1, {{"combat_min", 0}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finder::_combat_in_range(c.value, c.cfg), c.expected) << c.value.dump() << " " << c.cfg.dump();
}

TEST(PresetNumber, ReadsOnlyPresetOneToThree)
{
    // The number must be a single ASCII digit from 1 to 3 with nothing but blanks around it. So
    // "프리셋 22" gives nothing rather than 2, and a full-width digit is refused. The blank before
    // the digit may be missing or may be an ideographic space. Null and other texts such as the
    // worn set's name also give no number.
    const std::vector<std::pair<Json, std::optional<int>>> cases = {
        {"프리셋 2", 2},
        {"프리셋2", 2},
        {" 프리셋 3 ", 3},
        {"프리셋\u3000 1", 1},
        {"프리셋 4", std::nullopt},
        {"프리셋 22", std::nullopt},
        {"프리셋 ", std::nullopt},
        {"현재 장비", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {"프리셋 ２", std::nullopt},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(finder::_preset_number(source), expected) << source.dump();
}

// ---------------------------------------------------------------- preset choice

struct ChoiceCase
{
    // Used as the suffix of the generated test name, so it has to be unique in the suite and may
    // hold only letters, digits and underscores.
    const char* name;
    Json baseline;
    Json reports;
    // Empty when no preset is named and the reports are tried in turn; "프리셋 N" limits the choice
    // to that preset.
    std::string source;
    std::string expected; // the choice, or the issue text
    // 1 when the choice gets as far as the preset combinations, 0 when the baseline alone already
    // ends it.
    int combination_calls;
};

class PresetChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
};

// Runs the choice directly, without an evaluation around it, and checks three things: the answer,
// how often each audit ran, and what the first audit was given.
TEST_P(PresetChoiceTest, ChoosesTheFirstPresetInRange)
{
    const ChoiceCase& c = GetParam();
    ScriptedAudits audits{c.baseline, c.reports};
    const Json data = {{"character/basic", Json::object()}};
    const auto [choice, issue] = finder::_preset_combat_choice(data, kRange, c.source, audits.bind());
    // Folds both outcomes into one text, the dumped choice or the issue, so a case needs only one
    // expected string. "(none)" shows up when a null choice comes without an issue.
    EXPECT_EQ(choice.is_null() ? issue.value_or("(none)") : choice.dump(), c.expected);
    // Exactly one of the two must be present: a choice without an issue, or an issue without a
    // choice.
    EXPECT_EQ(choice.is_null(), issue.has_value());
    EXPECT_EQ(audits.current_calls, 1);
    EXPECT_EQ(audits.combination_calls, c.combination_calls);
    // The payloads go to the audit as they came, with no fetch time and null ammunition. Because
    // the recorders start at "unset", these checks also fail if the callback never ran.
    EXPECT_EQ(audits.data_seen, data);
    EXPECT_EQ(audits.time_seen, std::nullopt);
    EXPECT_TRUE(audits.ammunition_seen.is_null());
}

// Builds the dumped text of a choice. `value` is pasted without quotes, so "120" becomes a JSON
// number. The comparison is on text, so the members must come in the order value, basis, source.
std::string chosen(int preset, const char* value)
{
    const std::string n = std::to_string(preset);
    return std::string(R"({"value":)") + value + R"(,"basis":"프리셋 )" + n +
           R"( 예상 전투력 · 현재 하이퍼/어빌리티/유니온 유지","source":"프리셋 )" + n + "\"}";
}

// A baseline whose calculation disagrees with the API value. The issue then quotes at most three
// entries of `missing`, joined by " / ". Blank entries are skipped and do not use up a place, so
// "a", "  ", "b", "c", "d" gives "a / b / c". Entries that stay are quoted untrimmed, and a number
// such as 7 is written out.
Json missing_baseline(Json missing)
{
    Json b = matched_baseline(150);
    b["status"] = "mismatch";
    b["missing"] = std::move(missing);
    return b;
}

// Everything but the job stays acceptable, so an exclusion in these cases can come only from the
// job name. The API value 150 would fit the range.
Json job_baseline(const char* job)
{
    Json b = matched_baseline(150);
    b["job"] = job;
    return b;
}

const std::string kMismatch = "현재 공개 옵션 계산이 API 전투력과 일치하지 않아 프리셋 유추 불가";

// Reports are tried in their given order and the first that fits wins, even if the worn preset
// would fit too. For the worn preset the API value replaces the calculated one: with preset 2 worn
// and 150 from the API, its report of 130 yields 150, and in named_preset_worn a report of 500
// still passes. In reports_must_keep_hyper_and_ability the two reports of 150 are passed over,
// since one changes hyper and the other ability, so 160 is chosen. A named preset never falls back
// to another one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetChoiceTest,
    ::testing::Values(
        ChoiceCase{"first_in_range_wins", matched_baseline(150, 3), Json::array({report(1, 120), report(2, 130)}), "",
                   chosen(1, "120"), 1},
        ChoiceCase{"worn_preset_takes_the_api_value", matched_baseline(150, 2),
                   Json::array({report(1, 90), report(2, 130), report(3, 140)}), "", chosen(2, "150"), 1},
        ChoiceCase{"reports_must_keep_hyper_and_ability", matched_baseline(50, 2),
                   Json::array({report(1, 150, 2, 1), report(1, 150, 1, 3), report(1, 160)}), "", chosen(1, "160"), 1},
        ChoiceCase{"null_calculation_is_out_of_range", matched_baseline(50, 2),
                   Json::array({report(1, nullptr), report(3, 199)}), "", chosen(3, "199"), 1},
        ChoiceCase{"none_in_range", matched_baseline(50, 2), Json::array({report(1, 90), report(3, 201)}), "",
                   "현재 및 계산 가능한 프리셋 전투력 범위 불일치", 1},
        ChoiceCase{"named_preset_only", matched_baseline(150, 1), Json::array({report(3, 500), report(2, 130)}),
                   "프리셋 2", chosen(2, "130"), 1},
        ChoiceCase{"named_preset_worn", matched_baseline(150, 2), Json::array({report(2, 500)}), "프리셋 2",
                   chosen(2, "150"), 1},
        ChoiceCase{"named_preset_out_of_range", matched_baseline(150, 1), Json::array({report(3, 250)}), "프리셋 3",
                   "선택한 프리셋 계산 불가 또는 전투력 범위 불일치", 1},
        ChoiceCase{"xenon", job_baseline("제논"), Json::array({report(1, 150)}), "",
                   "제논은 오차가 커서 프리셋 전투력 유추에서 제외", 0},
        ChoiceCase{"demon_avenger", job_baseline("데몬어벤져"), Json::array({report(1, 150)}), "프리셋 1",
                   "데몬어벤져는 오차가 커서 프리셋 전투력 유추에서 제외", 0},
        ChoiceCase{"mismatch_first_three_non_blank", missing_baseline(Json::array({"a", "  ", "b", "c", "d"})),
                   Json::array(), "", kMismatch + " · a / b / c", 0},
        ChoiceCase{"mismatch_entries_not_trimmed", missing_baseline(Json::array({" a ", 7})), Json::array(), "",
                   kMismatch + " ·  a  / 7", 0},
        ChoiceCase{"mismatch_only_blanks", missing_baseline(Json::array({"", " "})), Json::array(), "", kMismatch, 0},
        ChoiceCase{"no_status", Json{{"api_combat_power", 150}}, Json::array(), "", kMismatch, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- through evaluate

class CombatStageTest : public EvaluationTest
{
protected:
    // The base fixture goes first, since the scripted server is set up on from there. The loop
    // then gives every combat endpoint some answer, and the calls after it put real payloads in
    // place of the placeholders for basic, stat and item-equipment. They must stay after the loop,
    // or it would overwrite them.
    void SetUp() override
    {
        EvaluationTest::SetUp();
        for (std::string_view key : finder::COMBAT_ENDPOINTS) {
            // A key may carry a suffix after a colon, as "character/skill:0" does, while the
            // server is scripted by the bare path. Without a colon, find gives npos and substr
            // keeps the whole key.
            const std::string endpoint(key.substr(0, key.find(':')));
            // Each placeholder names its own endpoint, so a test can tell which answer ended up
            // under which key.
            server.set_default(endpoint, Json{{"payload", endpoint}});
        }
        server.set_default("character/basic", basic_payload());
        set_combat("150");
        // The worn set and preset 2 hold different weapons and preset 1 is empty. A search by part
        // therefore fits the worn set, while one for "제네시스" fits preset 2 alone.
        server.set_default("character/item-equipment",
                           equipment_payload(Json::array({item("아케인셰이드 투핸드소드", "무기")}), Json::array(),
                                             Json::array({item("제네시스 투핸드소드", "무기")})));
    }

    // The value is text, as the API sends it. The row shows it unchanged under API전투력 and as a
    // number under 전투력.
    void set_combat(const char* value) { server.set_default("character/stat", stat_payload({{"전투력", value}})); }

    // Preset inference over a combat power range, on a live search.
    static Json combat_search(Json extra = Json::object())
    {
        // Looking at presets is not switched on here although inference is; a test has to add
        // include_presets itself. Members in `extra` replace those of the same name.
        Json cfg = {{"min_level", 1},          {"max_level", 300},         {"live_search", true},
                    {"use_stat_filter", true}, {"need_combat_stat", true}, {"infer_preset_combat", true},
                    {"combat_min", 100},       {"combat_max", 200}};
        cfg.update(extra);
        return cfg;
    }

    static Json worn_weapon_search(Json extra = Json::object())
    {
        // Adds an equipment condition that the worn set from SetUp already meets, with the presets
        // looked at as well. Preset 2 also holds a weapon, so these tests show that a fitting worn
        // set takes precedence.
        Json cfg =
            combat_search({{"use_equipment_filter", true}, {"equipment_part", "무기"}, {"include_presets", true}});
        cfg.update(extra);
        return cfg;
    }

    // Each call makes its own context, which lives only until the evaluation returns. The caller's
    // `audits` stays alive beyond that, so its recorded arguments can be read afterwards. A test
    // that needs the counters must build the context itself.
    Json evaluate_with(const Json& cfg, ScriptedAudits& audits, const Json& params = live)
    {
        return context(cfg, audits.bind())->evaluate(candidate(), "ocid-1", params);
    }

    // The combat payload set's endpoints after `held`, in their order.
    static std::vector<std::string> combat_fetches(const std::vector<std::string>& held)
    {
        // The result holds server paths, not payload keys: the suffix after the colon is cut off,
        // so it can be compared directly with asked().
        std::vector<std::string> out;
        for (std::string_view key : finder::COMBAT_ENDPOINTS) {
            const std::string endpoint(key.substr(0, key.find(':')));
            if (std::find(held.begin(), held.end(), endpoint) == held.end())
                out.push_back(endpoint);
        }
        return out;
    }
};

TEST_F(CombatStageTest, CombatEndpointsAreTheAuditsPayloadSet)
{
    // The size is asserted first because the checks below index into the list; a shorter list must
    // end the test before element 14 is read. Order matters too, since other tests expect the
    // requests in exactly this sequence.
    ASSERT_EQ(finder::COMBAT_ENDPOINTS.size(), 16u);
    EXPECT_EQ(finder::COMBAT_ENDPOINTS.front(), "character/basic");
    EXPECT_EQ(finder::COMBAT_ENDPOINTS[14], "character/skill:0");
    EXPECT_EQ(finder::COMBAT_ENDPOINTS.back(), "character/android-equipment");
}

TEST_F(CombatStageTest, WornEquipmentInRangeIsJudgedOnTheApiValueAlone)
{
    // Null baseline, no reports: were the audits used after all, no preset could be chosen from
    // them.
    ScriptedAudits audits;
    const Json result = evaluate_with(worn_weapon_search(), audits);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    const Json& row = result["row"];
    // The same combat power appears twice, as the number 150.0 that was judged and as the text the
    // API sent.
    EXPECT_EQ(row["전투력"], 150.0);
    EXPECT_EQ(row["API전투력"], "150");
    EXPECT_EQ(row["전투력기준"], "현재 API 전투력");
    EXPECT_EQ(row["장비출처"], "현재 장비");
    EXPECT_EQ(row["데이터상태"], "API 실제값 · 필수 데이터 정상");
    EXPECT_EQ(audits.current_calls, 0);
    // Equipment is fetched before the range is judged, because the fitting set decides which value
    // counts. The basic payload comes last and only for the row.
    EXPECT_EQ(asked(), (std::vector<std::string>{"character/stat", "character/item-equipment", "character/basic"}));
}

TEST_F(CombatStageTest, WornEquipmentOutOfRangeFailsWithoutIssueOrRequest)
{
    // One below the minimum of 100. Preset 2 holds a weapon as well, but since the worn set
    // already fits, no preset is tried to rescue the candidate.
    set_combat("99");
    ScriptedAudits audits;
    // The comparison covers the whole text, so it also proves that neither data_issue nor
    // combat_issue was added.
    EXPECT_EQ(evaluate_with(worn_weapon_search(), audits).dump(), R"({"stage":"stat_fail","hexa_totals":null})");
    EXPECT_EQ(audits.current_calls, 0);
    EXPECT_EQ(asked(), (std::vector<std::string>{"character/stat", "character/item-equipment"}));
}

TEST_F(CombatStageTest, NoEquipmentConditionInRangeNamesTheWornSet)
{
    // Without an equipment condition nothing was matched, yet the row must still say which set the
    // combat power belongs to.
    ScriptedAudits audits;
    const Json result = evaluate_with(combat_search(), audits);
    EXPECT_EQ(result["row"]["장비출처"], "현재 장비");
    EXPECT_EQ(result["row"]["전투력기준"], "현재 API 전투력");
    EXPECT_EQ(audits.current_calls, 0);
}

TEST_F(CombatStageTest, OutOfRangeWithoutPresetsFailsWithoutIssue)
{
    // 50 lies below the range, and combat_search leaves include_presets out. There is nothing to
    // estimate, so the evaluation ends after the single stat request, before any equipment is
    // fetched.
    set_combat("50");
    ScriptedAudits audits;
    EXPECT_EQ(evaluate_with(combat_search(), audits).dump(), R"({"stage":"stat_fail","hexa_totals":null})");
    EXPECT_EQ(audits.current_calls, 0);
    EXPECT_EQ(asked(), std::vector<std::string>{"character/stat"});
}

TEST_F(CombatStageTest, OutOfRangeWithPresetsFetchesThePayloadSetAndEstimates)
{
    set_combat("50");
    // Preset 1 is too low at 90. Preset 2 is the worn one, so its 500 gives way to the API value
    // 50, which is also out of range. Preset 3 with 120 is the first to fit.
    ScriptedAudits audits{matched_baseline(50, 2), Json::array({report(1, 90), report(2, 500), report(3, 120)})};
    const Json result = evaluate_with(combat_search({{"include_presets", true}}), audits);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    const Json& row = result["row"];
    // The estimate takes the place of the judged value, while API전투력 keeps the real 50, so both
    // can be seen side by side in the row.
    EXPECT_EQ(row["전투력"], 120);
    EXPECT_EQ(row["API전투력"], "50");
    EXPECT_EQ(row["전투력기준"], "프리셋 3 예상 전투력 · 현재 하이퍼/어빌리티/유니온 유지");
    EXPECT_EQ(row["장비출처"], "프리셋 3");
    EXPECT_EQ(row["데이터상태"], "일반 직업 프리셋 추산 · 필수 데이터 정상");

    // One by one in their order, the held stat payload not again, and the row reuses the basic payload.
    std::vector<std::string> expected = {"character/stat"};
    for (const std::string& endpoint : combat_fetches({"character/stat"}))
        expected.push_back(endpoint);
    EXPECT_EQ(asked(), expected);
    // Only the skill request has a second parameter: the part after the colon in
    // "character/skill:0" becomes character_skill_grade.
    for (const RecordedRequest& request : server.requests()) {
        if (request.endpoint == "character/skill")
            EXPECT_EQ(request.params, (Pairs{{"ocid", "ocid-1"}, {"character_skill_grade", "0"}}));
        else
            EXPECT_EQ(request.params, (Pairs{{"ocid", "ocid-1"}}));
    }
    // The payload already held goes into the data first, and the others follow in list order. Keys
    // keep their suffix here, unlike the request paths, so the skill answer must be looked up as
    // "character/skill:0".
    std::vector<std::string> keys;
    for (auto it = audits.data_seen.begin(); it != audits.data_seen.end(); ++it)
        keys.push_back(it.key());
    std::vector<std::string> expected_keys = {"character/stat"};
    for (std::string_view key : finder::COMBAT_ENDPOINTS)
        if (key != "character/stat")
            expected_keys.emplace_back(key);
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(audits.data_seen["character/skill:0"], (Json{{"payload", "character/skill"}}));
    EXPECT_EQ(audits.combination_calls, 1);
}

TEST_F(CombatStageTest, EmptyCombatPayloadIsKeptAndAnAbsentOneRefetched)
{
    set_combat("50");
    // An empty object counts as an answer in this set and is not asked for again, unlike in the
    // ordinary stages, where it would be incomplete.
    server.push_response("character/hyper-stat", ScriptedResponse::json(Json::object()));
    // Queued twice because an absent payload is asked for once more; with a single error the
    // second request would get the default answer and the payload would count as recovered.
    server.push_response("character/ability", ScriptedResponse::error(400, "OPENAPI00003"));
    server.push_response("character/ability", ScriptedResponse::error(400, "OPENAPI00003"));
    ScriptedAudits audits{matched_baseline(50, 2), Json::array({report(1, 150)})};
    // Held in a variable, since the counters are read from the context after the evaluation. The
    // dated parameters below matter as well: only with a day is "no data" a missing payload rather
    // than an error that ends the evaluation.
    auto ctx = context(combat_search({{"include_presets", true}}), audits.bind());
    const Json result = ctx->evaluate(candidate(), "ocid-1", dated);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    EXPECT_EQ(audits.data_seen["character/hyper-stat"], Json::object());
    // The key has to exist with a null value. Checking null alone would not do, because looking up
    // an absent key on a non-const object could create it.
    EXPECT_TRUE(audits.data_seen.contains("character/ability"));
    EXPECT_TRUE(audits.data_seen["character/ability"].is_null());
    EXPECT_EQ(server.hit_count("character/hyper-stat"), 1u);
    EXPECT_EQ(server.hit_count("character/ability"), 2u);
    EXPECT_EQ(server.hit_count("character/android-equipment"), 1u); // the loop went on
    const finder::DataDiagnostics d = ctx->diagnostics();
    // Only the ability payload counts: one second request that brought nothing. The empty
    // hyper-stat answer leaves the counters alone.
    EXPECT_EQ(d.refetches, 1);
    EXPECT_EQ(d.unavailable, 1);
}

TEST_F(CombatStageTest, MatchedPresetIsTheOnlyOneTriedEvenWhenTheApiValueFits)
{
    // The worn preset 1 would fit by its API value 150, and preset 3 reports 150 too. The name
    // "제네시스" occurs only in preset 2, however, so its 130 has to be the result.
    ScriptedAudits audits{matched_baseline(150, 1), Json::array({report(1, 150), report(2, 130), report(3, 150)})};
    const Json result = evaluate_with(worn_weapon_search({{"item_name", "제네시스"}}), audits);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    EXPECT_EQ(result["row"]["전투력"], 130);
    EXPECT_EQ(result["row"]["전투력기준"], "프리셋 2 예상 전투력 · 현재 하이퍼/어빌리티/유니온 유지");
    EXPECT_EQ(result["row"]["장비출처"], "프리셋 2");
    EXPECT_EQ(result["row"]["장비명"], "제네시스 투핸드소드");
    // The payload set also contains equipment and stat. Both were fetched by earlier stages and
    // must be passed on from there.
    EXPECT_EQ(server.hit_count("character/item-equipment"), 1u); // held, not fetched again
    EXPECT_EQ(server.hit_count("character/stat"), 1u);
}

TEST_F(CombatStageTest, FailedChoiceCarriesItsIssue)
{
    set_combat("50");
    // The report of 150 would fit the range, so the failure can come only from the job. The issue
    // text travels in the result as combat_issue, next to the stage.
    Json xenon = matched_baseline(50);
    xenon["job"] = "제논";
    ScriptedAudits audits{xenon, Json::array({report(1, 150)})};
    EXPECT_EQ(
        evaluate_with(combat_search({{"include_presets", true}}), audits).dump(),
        R"({"stage":"stat_fail","hexa_totals":null,"combat_issue":"제논은 오차가 커서 프리셋 전투력 유추에서 제외"})");
    EXPECT_EQ(audits.combination_calls, 0);
}

TEST_F(CombatStageTest, PresetEstimateWithHexaStatFragments)
{
    server.set_default("character/hexamatrix", hexa_payload());
    // A complete answer with one core at levels 2, 1 and 0. The other two members are present but
    // empty, which is allowed.
    server.set_default(
        "character/hexamatrix-stat",
        Json{{"character_hexa_stat_core",
              Json::array(
                  {{{"main_stat_level", 2}, {"sub_stat_level_1", 1}, {"sub_stat_level_2", 0}, {"stat_grade", 3}}})},
             {"character_hexa_stat_core_2", Json::array()},
             {"character_hexa_stat_core_3", Json::array()}});
    // Out of range on purpose, so that the row comes from the estimate and its status text has to
    // join the estimate with the note on HEXA stat fragments.
    set_combat("50");
    ScriptedAudits audits{matched_baseline(50, 2), Json::array({report(1, 150)})};
    // A minimum of 0 for the HEXA resources keeps that filter from deciding the outcome; it is on
    // only so the totals are calculated.
    const Json result = evaluate_with(combat_search({{"include_presets", true},
                                                     {"use_hexa_filter", true},
                                                     {"use_hexa_resource_filter", true},
                                                     {"hexa_include_stat", true},
                                                     {"hexa_resource_min", 0}}),
                                      audits);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    EXPECT_EQ(result["row"]["데이터상태"], "일반 직업 프리셋 추산 · 필수 데이터 정상 · HEXA 스탯 조각 추정 포함");
    EXPECT_EQ(server.hit_count("character/hexamatrix-stat"), 1u); // the set's fetch is answered from memory
}

// ---------------------------------------------------------------- equipment stage

TEST_F(CombatStageTest, NoFittingItemFailsTheEquipmentStage)
{
    // The payload from SetUp is complete but holds only weapons, so a search for a hat is a true
    // mismatch and must carry no data_issue.
    const Json cfg = {{"min_level", 1}, {"max_level", 300}, {"use_equipment_filter", true}, {"equipment_part", "모자"}};
    EXPECT_EQ(evaluate(cfg).dump(), R"({"stage":"equipment_fail","hexa_totals":null})");
}

TEST_F(CombatStageTest, CompletenessLooksAtThePresetsUnlessTheSearchSaysOtherwise)
{
    // No worn item fits and the presets are missing: incomplete while "include_presets" is absent,
    // a plain mismatch when it is false.
    server.set_default("character/item-equipment", Json{{"item_equipment", Json::array({item("모자", "모자")})}});
    // The answer lists a hat as the worn set and has no preset members at all. The search wants a
    // weapon, so the hat cannot settle the question.
    Json cfg = {{"min_level", 1}, {"max_level", 300}, {"use_equipment_filter", true}, {"equipment_part", "무기"}};
    EXPECT_EQ(evaluate(cfg).dump(),
              R"({"stage":"equipment_fail","data_issue":"장비 필수 항목 누락·응답 없음","hexa_totals":null})");
    // Same answer, one flag changed. With the presets out of the question, the worn list alone is
    // enough to say that nothing fits.
    cfg["include_presets"] = false;
    EXPECT_EQ(evaluate(cfg).dump(), R"({"stage":"equipment_fail","hexa_totals":null})");
}

TEST_F(CombatStageTest, IncompleteItemIsSkippedOnlyWhenACompleteConditionRefusesIt)
{
    // The first item lacks its cut count: a wrong part still rules it out, a fitting part leaves it unknown.
    const Json fitting = item("제네시스 투핸드소드", "무기", {{"cuttable_count", "5"}});
    const Json cfg = {{"min_level", 1},           {"max_level", 300},         {"use_equipment_filter", true},
                      {"include_presets", false}, {"equipment_part", "무기"}, {"cuttable_count", "5"}};
    server.set_default("character/basic", basic_payload());
    // The hat has no cut count, but its part is known and wrong. No cut count could make it fit,
    // so it is passed over and the sword behind it matches.
    server.set_default("character/item-equipment", equipment_payload(Json::array({item("모자", "모자"), fitting})));
    const Json result = evaluate(cfg);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    EXPECT_EQ(result["row"]["장비명"], "제네시스 투핸드소드");
    EXPECT_EQ(result["row"]["가위횟수"], "5");

    // Now the first item is a weapon without a cut count. It might be the match, so the evaluation
    // reports missing data instead of moving on to the second item.
    server.set_default("character/item-equipment",
                       equipment_payload(Json::array({item("아케인셰이드 투핸드소드", "무기"), fitting})));
    ee::clear_api_runtime_memory_cache(); // not the first payload again from memory
    EXPECT_EQ(evaluate(cfg, {.build_row = false}).dump(),
              R"({"stage":"equipment_fail","data_issue":"장비 필수 항목 누락·응답 없음","hexa_totals":null})");
}

// A search that leaves the members unread_answer_members names undecoded judges every candidate as
// one that decodes them all: same stage, same row, same issue.
TEST_F(CombatStageTest, UnreadMembersChangeNoEvaluation)
{
    // Fills in many more members than the conditions read, including a nested object and a null,
    // so that both clients have a varied answer to decode.
    const auto full_item = [](const char* name, const char* slot, const char* grade, const char* line) {
        return item(name, slot,
                    {{"item_icon", "https://open.api.nexon.com/static/maplestory/item/icon/KEPCJGPD"},
                     {"item_shape_name", name},
                     {"item_total_option", {{"str", "40"}, {"attack_power", "3"}}},
                     {"potential_option_grade", grade},
                     {"potential_option_1", line},
                     {"potential_option_2", "STR : +9%"},
                     {"potential_option_3", "STR : +9%"},
                     {"starforce", "22"},
                     {"cuttable_count", "5"},
                     {"soul_name", nullptr}});
    };
    const Json worn = Json::array({full_item("아케인셰이드 투핸드소드", "무기", "레전드리", "STR : +12%"),
                                   full_item("앱솔랩스 숄더", "어깨장식", "유니크", "STR : +9%")});
    const Json preset =
        Json::array({full_item("제네시스 투핸드소드", "무기", "레전드리", "보스 몬스터 공격 시 데미지 : +40%")});
    // The answers differ in where the weapon is: worn, only in a preset, worn with null for the
    // date and preset 1, or worn with an empty name. An evaluation that still looked at an
    // undecoded preset would stand out here.
    const std::vector<Json> payloads = {
        equipment_payload(worn, preset, Json::array(), preset),
        equipment_payload(Json::array({full_item("앱솔랩스 숄더", "어깨장식", "에픽", "STR : +6%")}), worn, preset),
        Json{{"date", nullptr}, {"item_equipment", worn}, {"item_equipment_preset_1", nullptr}},
        Json{{"item_equipment", Json::array({item("", "무기")})}, {"item_equipment_preset_1", preset}},
    };
    // The flag include_presets is false here and no condition below changes it. That must stay so:
    // the unread members are worked out from this base once and would be wrong for a search that
    // looks at presets.
    const Json base = {
        {"min_level", 1}, {"max_level", 300}, {"use_equipment_filter", true}, {"include_presets", false}};
    // Covers names by part and in full, a cut count, a potential grade, and a combat power range.
    // The scripted 150 lies above that range's maximum of 120, so the API value cannot satisfy it.
    const std::vector<Json> conditions = {
        {{"item_name", "투핸드소드"}, {"item_name_mode", "이름 포함"}},
        {{"item_name", "제네시스 투핸드소드"}, {"item_name_mode", "정확히 일치"}},
        {{"equipment_part", "무기"}, {"cuttable_count", "5"}},
        {{"item_name", "숄더"}, {"potential_grade", "레전드리"}},
        {{"equipment_part", "무기"},
         {"use_stat_filter", true},
         {"need_combat_stat", true},
         {"infer_preset_combat", true},
         {"combat_min", 100},
         {"combat_max", 120}},
    };
    ee::ClientOptions options{.log_cb = log.callback(), .read_once_paths = {"character/item-equipment"}};
    options.unread_members = finder::unread_answer_members(base);
    // Guards the comparison. If no member were left out, both clients would decode the same and
    // the loops below would prove nothing. It also has to come before the options are moved into
    // the client.
    ASSERT_EQ(options.unread_members.size(), 1u);
    auto partial = std::make_unique<ee::AdaptiveApiClient>(kKey, stop, std::move(options));
    // Same settings except for the unread members, so any difference in the results can be traced
    // to those.
    auto whole = std::make_unique<ee::AdaptiveApiClient>(
        kKey, stop, ee::ClientOptions{.log_cb = log.callback(), .read_once_paths = {"character/item-equipment"}});
    for (const Json& payload : payloads) {
        server.set_default("character/item-equipment", payload);
        for (const Json& condition : conditions) {
            Json cfg = base;
            cfg.update(condition);
            // A new context for every judgement keeps the counters of one from showing up in the
            // next. The result is compared as text, which also covers the order of its members.
            const auto judged = [&](ee::AdaptiveApiClient& by) {
                finder::EvaluationContext context(cfg, by);
                return json::dumps_compact(context.evaluate(candidate(), "ocid-1", live));
            };
            // The client that decodes everything sets the expectation. With 4 answers and 5
            // conditions this makes 20 comparisons, and the message names the search and the
            // answer that differ.
            const std::string expected = judged(*whole);
            EXPECT_EQ(judged(*partial), expected) << cfg.dump() << "\n" << payload.dump();
        }
    }
    // With presets looked at, or the flag absent, every member is read.
    EXPECT_TRUE(finder::unread_answer_members(Json{{"include_presets", true}}).empty());
    EXPECT_TRUE(finder::unread_answer_members(Json::object()).empty());
}

} // namespace
} // namespace kelvarn::testing::evaluation
