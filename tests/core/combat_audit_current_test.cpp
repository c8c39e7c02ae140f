/*
 * Runs the whole combat power audit on small payload sets and pins the report it returns: figures,
 * status, ledger rows, notices, and the errors raised for bad input. Fixture payloads, changed
 * where a case needs it, go through audited, which fixes the time stamp so that reports from equal
 * input can be compared as a whole. The report is then read by key and held against exact values.
 * The last cases check that an overlay and parallel calls leave the shared payload set and the
 * results as they were.
 */
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_fixtures.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/combat_power/audit_internal.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;

namespace {

// A fixed stamp makes equal input give equal reports, which the threaded case needs because it
// compares whole dumps.
constexpr std::string_view kStamp = "2026-10-01T03:00:00+00:00";
// Compared with the full text of the exception, so a change of wording in the audit fails the
// refusal cases.
constexpr std::string_view kAmmunitionRefused = "이 직업에서 검증한 투사체 공격력 선택이 아닙니다.";

// Null ammunition means that no choice was made. That differs from 0, which is itself a choice.
Json audited(const Json& data, const Json& ammunition = Json())
{
    return cp::audit_current(data, std::string(kStamp), ammunition);
}

// Allows an order-sensitive comparison of a whole notice list, where contains looks for one entry
// and ignores the rest.
std::vector<std::string> texts(const Json& list)
{
    std::vector<std::string> out;
    for (const Json& text : list)
        out.push_back(text.get<std::string>());
    return out;
}

bool contains(const Json& list, std::string_view text)
{
    for (const Json& entry : list)
        if (entry == text)
            return true;
    return false;
}

// Values are given as decimal texts because the ledger holds texts; a numeric 100 would not equal
// "100".
Json ledger_row(std::string_view source, Json values)
{
    return {{"source", source}, {"values", std::move(values)}};
}

// Replaces the symbol payload as a whole, so the one arcane symbol is the only symbol row, and
// then sets the API value the result is compared with.
Json xenon_with_symbol(std::string_view combat_power)
{
    Json data = audit::fixture_x();
    data["character/symbol-equipment"] = {{"symbol", Json::array({audit::pre_patch_arcane_symbol()})}};
    audit::set_combat_power(data, combat_power);
    return data;
}

} // namespace

TEST(AuditCurrent, FixtureHMatchesItsCombatPower)
{
    const Json report = audited(audit::fixture_h());
    // The empty payload set is expected to give the same number of keys, so a key added to or
    // dropped from the report changes both cases.
    EXPECT_EQ(report.size(), 43u);
    EXPECT_EQ(report["fetched_at"], kStamp);
    EXPECT_EQ(report["job"], "히어로");
    EXPECT_EQ(report["status"], "matched");
    EXPECT_EQ(report["calculated_combat_power"], 40912);
    EXPECT_EQ(report["api_combat_power"], 40912);
    EXPECT_EQ(report["difference"], 0);
    EXPECT_EQ(report["difference_percent"], "0");
    EXPECT_EQ(report["missing"], Json::array());
    // A match alone does not make a report usable for search; the flag is false here just as in
    // the unavailable report.
    EXPECT_EQ(report["usable_for_search"], false);

    // Row order is part of the expectation: equipment, AP, hyper stat, ability. The totals below
    // follow from these rows: STR is 100 + 1000 = 1100 and boss is 70 + 10 = 80, while the hyper
    // stat's 30 stays apart in STRAbs.
    const Json ledger = {
        ledger_row("장비 · 무기",
                   {{"STR", "100"}, {"DEX", "50"}, {"STRPer", "12"}, {"atk", "300"}, {"atkPer", "10"}, {"boss", "70"}}),
        ledger_row("AP · STR", {{"STR", "1000"}}),
        ledger_row("AP · DEX", {{"DEX", "4"}}),
        ledger_row("AP · INT", {{"INT", "4"}}),
        ledger_row("AP · LUK", {{"LUK", "4"}}),
        ledger_row("하이퍼 · STR", {{"STRAbs", "30"}}),
        ledger_row("어빌리티 · 보스 몬스터 공격 시 데미지 10% 증가", {{"boss", "10"}}),
    };
    EXPECT_EQ(report["ledger"].dump(), ledger.dump());

    const Json& inputs = report["inputs"];
    EXPECT_EQ(inputs.size(), 19u);
    EXPECT_EQ(inputs["STR"], "1100");
    EXPECT_EQ(inputs["STRAbs"], "30");
    EXPECT_EQ(inputs["boss"], "80");
    // Only the hyper stat has a preset number in this fixture; the other kinds stay in the object
    // as null.
    EXPECT_EQ(report["active_presets"].dump(),
              (Json{{"장비", Json()}, {"하이퍼", 1}, {"어빌리티", Json()}, {"유니온", Json()}}).dump());
    EXPECT_EQ(report["unavailable_union_presets"], (Json{1, 2, 3, 4, 5}));
    EXPECT_EQ(report["union_state_presets_available"], Json::array());
    EXPECT_EQ(report["final_multiplier"], "1");
    EXPECT_EQ(report["android_checked"], false);
    EXPECT_EQ(report["job_warning"], "");
    EXPECT_TRUE(report["job_rule"].is_null());
    EXPECT_TRUE(report["historical_event_reconstruction"].is_null());
    EXPECT_EQ(report["champion_eligible"], false);
}

TEST(AuditCurrent, FixtureHAgainstAnotherApiValueIsAMismatch)
{
    Json data = audit::fixture_h();
    audit::set_combat_power(data, "41000");
    const Json report = audited(data);
    EXPECT_EQ(report["status"], "mismatch");
    EXPECT_EQ(report["calculated_combat_power"], 40912);
    // Calculated minus API value: 40912 - 41000 = -88. The percentage is taken of the API value,
    // -88 / 41000 * 100, and is kept as a text with 28 significant digits.
    EXPECT_EQ(report["difference"], -88);
    EXPECT_EQ(report["difference_percent"], "-0.2146341463414634146341463415");
}

// The skill is still in the payload, yet the current result stays at 40912 and still matches. Its
// effect shows only in the separate reconstruction, 45004, which is 4092 higher.
TEST(AuditCurrent, EndedTrainingJournalIsReconstructedBesideTheCurrentValue)
{
    Json data = audit::fixture_h("2026-09-24T00:00+09:00");
    audit::add_skill(data, "훈련 일지", "공격력 +30");
    const Json report = audited(data);
    EXPECT_EQ(report["status"], "matched");
    EXPECT_EQ(report["calculated_combat_power"], 40912);
    EXPECT_EQ(report["historical_event_reconstruction"].dump(), (Json{{"skills", {"훈련 일지"}},
                                                                      {"calculated_combat_power", 45004},
                                                                      {"difference", 4092},
                                                                      {"current_effect_applied", false}})
                                                                    .dump());
    const std::string warning = "훈련 일지의 종료된 효과가 API 응답에 남아 있습니다. 현재 전투력과 옵션의 갱신 시점이 "
                                "다를 수 있어 프리셋 계산을 보류합니다.";
    // The same warning has to reach two lists: it is the only consistency warning and also one of
    // the assumptions.
    EXPECT_EQ(texts(report["source_consistency_warnings"]), std::vector<std::string>{warning});
    EXPECT_TRUE(contains(report["assumptions"], warning));
}

TEST(AuditCurrent, FixtureXUsesTheMeasuredXenonRule)
{
    const Json report = audited(audit::fixture_x());
    EXPECT_EQ(report["status"], "matched");
    EXPECT_EQ(report["calculated_combat_power"], 12493);
    EXPECT_EQ(report["missing"], Json::array()) << "the Xenon notice leaves once a value exists";
    // Unlike the entry in missing, the job warning stays in the report when a value was found.
    EXPECT_EQ(report["job_warning"], cp::combat_job_warning(Json("제논")));
    const Json& rule = report["job_rule"];
    EXPECT_EQ(rule["kind"], "empirical_validation");
    EXPECT_EQ(rule["step"], 0);
    EXPECT_EQ(rule["conversion_raw_per_primary"], "28");
    EXPECT_EQ(rule["base_before_coefficient"], "5491.8000");
    // The estimate key is present but null here; the next case fills it by adding a pre-patch
    // symbol.
    EXPECT_TRUE(report["xenon_legacy_estimate"].is_null());
    EXPECT_EQ(report["main_stats"], (Json{"STR", "DEX", "LUK"}));
    EXPECT_EQ(report["stat_formula_text"], "STR + DEX + LUK · 컨버전·구간 보정 검증식");
}

TEST(AuditCurrent, FixtureXWithPrePatchSymbolGetsTheLegacyEstimate)
{
    const Json report = audited(xenon_with_symbol("41785"));
    EXPECT_EQ(report["status"], "matched");
    EXPECT_EQ(report["calculated_combat_power"], 41785);
    EXPECT_EQ(report["missing"], Json::array());
    const Json& estimate = report["xenon_legacy_estimate"];
    ASSERT_TRUE(estimate.is_object());
    EXPECT_EQ(estimate.size(), 9u);
    // The estimate records the baseline it departs from: (31953 - 41785) / 41785 is about -23.53%,
    // while the report's own result is the estimate, which matches the API value.
    EXPECT_EQ(estimate["baseline_calculated_combat_power"], 31953);
    EXPECT_EQ(estimate["baseline_difference_percent"], "-23.52997487136532248414502812");
    EXPECT_EQ(estimate["coefficient"], "2.975");
    EXPECT_EQ(report["job_rule"]["kind"], "unvalidated_legacy_estimate");
    EXPECT_EQ(report["job_rule"]["coefficient"], "2.975");
    EXPECT_EQ(report["source_date_evidence"]["symbol_rows"][0]["state"], "pre_patch");
    EXPECT_EQ(report["source_consistency_warnings"].size(), 1u) << "the Xenon symbol warning";
}

TEST(AuditCurrent, XenonBlockedBeforeThePatchKeepsItsNotice)
{
    const Json report = audited(audit::fixture_x("2026-09-16T00:00+09:00"));
    EXPECT_EQ(report["status"], "unavailable");
    EXPECT_TRUE(report["calculated_combat_power"].is_null());
    EXPECT_TRUE(report["job_rule"].is_null());
    // With no value calculated the general warning is not removed, and the notice about the date
    // follows it.
    EXPECT_EQ(texts(report["missing"]),
              (std::vector<std::string>{cp::combat_job_warning(Json("제논")),
                                        "2026-09-17 이전 제논 직업 보정식은 이 검산 모델에서 지원하지 않습니다."}));
}

TEST(AuditCurrent, DemonAvengerGivesComponentsOnly)
{
    for (const std::string date : {"2026-10-01T00:00+09:00", "2026-09-16T00:00+09:00"}) {
        SCOPED_TRACE(date);
        Json data = audit::fixture_x(date);
        data["character/basic"]["character_class"] = "데몬어벤져";
        Json& items = data["character/item-equipment"]["item_equipment"];
        // A max_hp of 0 means that the added items bring stars but no HP of their own. This loop
        // adds 12 + 12 + 12 + 20 = 56 stars; the glove is added apart because it also carries the
        // scroll flag.
        for (std::string_view slot : {"상의", "하의", "신발", "망토"})
            items.push_back({{"item_equipment_slot", slot},
                             {"item_name", slot},
                             {"starforce", slot == "망토" ? "20" : "12"},
                             {"item_total_option", {{"max_hp", "0"}}}});
        items.push_back({{"item_equipment_slot", "장갑"},
                         {"item_name", "장갑"},
                         {"starforce", "20"},
                         {"starforce_scroll_flag", "사용"},
                         {"item_total_option", {{"max_hp", "0"}}}});
        const Json report = audited(data);
        EXPECT_EQ(report["status"], "unavailable");
        EXPECT_TRUE(report["calculated_combat_power"].is_null());
        // The components are worked out and booked for both dates although no final value is
        // given.
        EXPECT_EQ(report["job_rule"]["kind"], "components_only");
        EXPECT_EQ(report["job_rule"]["equipped_stars"], 100);
        EXPECT_EQ(report["job_rule"]["conversion_hp"], 12000);
        // Without this flag the loop would pass when no ledger row has the expected source.
        bool booked = false;
        for (const Json& row : report["ledger"])
            if (row["source"] == "데벤 · 컨버전 스타포스 (공개 표)") {
                booked = true;
                EXPECT_EQ(row["values"], (Json{{"HP", "12000"}}));
            }
        EXPECT_TRUE(booked);
        // The date is a std::string, so this compares text, which orders ISO dates correctly:
        // 2026-09-16 sorts before 2026-09-17 and 2026-10-01 after it. The notice is expected for
        // the earlier date only.
        EXPECT_EQ(
            contains(report["missing"], "2026-09-17 이전 데벤 HP 적용 규칙은 이 연구 모델에서 지원하지 않습니다."),
            date < "2026-09-17");
        EXPECT_EQ(report["stat_rule_sources"].size(), 2u);
    }
}

TEST(AuditCurrent, EmptyPayloadSetGivesTheWholeUnavailableReport)
{
    const Json report = cp::audit_current(Json::object());
    EXPECT_EQ(report.size(), 43u);
    EXPECT_EQ(report["schema_version"], 2);
    EXPECT_EQ(report["status"], "unavailable");
    EXPECT_EQ(report["usable_for_search"], false);
    EXPECT_TRUE(report["calculated_combat_power"].is_null());
    // No stamp was passed, so the audit supplies one and only its UTC ending can be checked.
    EXPECT_TRUE(report["fetched_at"].get<std::string>().ends_with("+00:00"));
    // The leading notices in order: the job rule, one per endpoint, one per stat. Each endpoint
    // needs an entry in SOURCE_NAMES because the result of find is dereferenced at once.
    std::vector<std::string> expected = {"이 직업의 전투력 적용 규칙은 아직 검증되지 않았습니다."};
    for (std::string_view endpoint : cp::ENDPOINTS)
        expected.push_back(std::string(*cp::SOURCE_NAMES.find(endpoint)) + " 정보 없음");
    for (std::string_view stat : cp::STATS)
        expected.push_back("AP 배분 " + std::string(stat) + " 정보 없음");
    const std::vector<std::string> missing = texts(report["missing"]);
    // Other notices may follow, so only the leading part is compared. The assertion ends the case
    // when the list is shorter, as begin() + expected.size() would then run past its end.
    ASSERT_GE(missing.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(missing.begin(), missing.begin() + expected.size()), expected);
    EXPECT_TRUE(contains(report["missing"], "무기 정보 없음"));
    EXPECT_EQ(report["combat_fields"], Json::array());
    EXPECT_EQ(report["unavailable_union_presets"], (Json{1, 2, 3, 4, 5}));
}

TEST(AuditCurrent, FixtureBWithDefaultAndChosenArrows)
{
    const Json by_default = audited(audit::fixture_b());
    EXPECT_EQ(by_default["status"], "matched");
    EXPECT_EQ(by_default["calculated_combat_power"], 42028);
    EXPECT_EQ(by_default["ammunition_attack"], 9);
    EXPECT_EQ(by_default["ammunition_name"], "티타늄 화살");
    EXPECT_EQ(by_default["ammunition_selected"], false);

    // A valid choice is used even when it spoils the match: 5 instead of 9 lowers the result from
    // 42028 to 41532. The selected flag tells a choice from a default.
    const Json chosen = audited(audit::fixture_b(), 5);
    EXPECT_EQ(chosen["status"], "mismatch");
    EXPECT_EQ(chosen["calculated_combat_power"], 41532);
    EXPECT_EQ(chosen["ammunition_attack"], 5);
    EXPECT_EQ(chosen["ammunition_selected"], true);
}

struct RefusedCase
{
    const char* name;
    std::string job;
    Json ammunition;
};

TEST(AuditCurrent, RefusedAmmunitionIsAnInputError)
{
    // The values lie close to accepted ones: 9 is valid for the bow job as a number but not as a
    // text, and false is not taken for the valid choice 0. The same 9 is refused for a job without
    // choices.
    const std::vector<RefusedCase> cases = {
        {"not listed", "보우마스터", 7},
        {"a boolean", "보우마스터", false},
        {"a text", "보우마스터", "9"},
        {"a job without choices", "히어로", 9},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = audit::fixture_b();
        data["character/basic"]["character_class"] = c.job;
        try {
            audited(data, c.ammunition);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the case through GoogleTest.
            ADD_FAILURE() << "no error";
        } catch (const kelvarn::InputError& e) {
            EXPECT_EQ(std::string(e.what()), kAmmunitionRefused);
        }
    }
}

// Unreadable payload data raises DataError, while a bad argument raises InputError. A set that is
// an array, or a combat power, star count or date that cannot be read, stops the audit instead of
// becoming a notice.
TEST(AuditCurrent, MalformedDataIsADataError)
{
    EXPECT_THROW(cp::audit_current(Json::array()), kelvarn::DataError);
    Json power = audit::fixture_h();
    audit::set_combat_power(power, "많음");
    EXPECT_THROW(audited(power), kelvarn::DataError);
    Json stars = audit::fixture_x();
    stars["character/item-equipment"]["item_equipment"][0]["starforce"] = "스물둘";
    EXPECT_THROW(audited(stars), kelvarn::DataError);
    Json date = audit::fixture_h("어제");
    EXPECT_THROW(audited(date), kelvarn::DataError);
}

TEST(AuditCurrent, PayloadViewOverlayLeavesTheCallersSetUntouched)
{
    const Json data = audit::fixture_h();
    const std::string before = data.dump();
    // The copy is edited and handed over as a shared const object, so the view sees 40912 - 41000
    // = -88 while data itself still gives 0 afterwards.
    Json stat = data["character/stat"];
    stat["final_stat"][0]["stat_value"] = "41000";
    const cp::PayloadView view =
        cp::PayloadView(data).with("character/stat", std::make_shared<const Json>(std::move(stat)));
    const Json report = cp::audit_current(view, std::string(kStamp));
    EXPECT_EQ(report["difference"], -88);
    EXPECT_EQ(data.dump(), before);
    EXPECT_EQ(audited(data)["difference"], 0);
}

TEST(AuditCurrent, ConcurrentAuditsGiveTheSameReports)
{
    const Json data = audit::full_payload_set();
    const std::string expected = audited(data).dump();
    // Sized before the threads start, so the vector does not reallocate under them. Each thread
    // writes only its own element, which is why no lock is needed.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while threads are running.
    // The other captures are references to locals, which the join below keeps alive long enough.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            // An exception leaving a thread function would end the program through std::terminate.
            // Its text is stored instead and then fails the comparison with expected.
            try {
                for (int i = 0; i < 20; ++i)
                    results[t] = audited(data).dump();
            } catch (const std::exception& e) {
                results[t] = e.what();
            }
        });
    // The results may be read only after the joins; reading earlier would race with the writing
    // threads.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, expected);
}
