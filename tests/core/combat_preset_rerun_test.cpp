/*
 * Tests audit_preset_combinations, which takes a character's data set and its finished audit, the
 * baseline, and estimates the preset combinations other than the worn one. A typical test adds
 * presets to a fixture, obtains the baseline from audit::audited and compares the reports. A
 * report is either a preview with a computed value or unavailable with one reason in its missing
 * list. Preset numbers sit under Korean keys for equipment, hyper stat, ability and union, with
 * null where the worn state has no number. The closing tests cover preset_title and set_signature
 * on their own.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_fixtures.h"
#include "combat_rerun_fixtures.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/combat_power.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;

namespace {

// The reports are compared with these texts in full, so a change of wording has to be made here
// too. This one is the scope of an estimate; the five below are reasons that appear in missing.
constexpr std::string_view kScope = "프리셋 조합 예상값 · 유니온은 현재 적용 상태 유지";
constexpr std::string_view kMismatch = "현재 옵션의 직접 계산이 API 전투력과 일치하지 않아 조합 계산을 보류합니다.";
constexpr std::string_view kWarnings =
    "옵션 유효기간 또는 API 데이터의 갱신 시점을 확정할 수 없습니다. 게임 접속 후 다시 조회하세요.";
constexpr std::string_view kSet =
    "장비 세트 구성이 달라 세트 효과를 확정할 수 없습니다. 이 프리셋을 착용한 뒤 다시 조회하세요.";
constexpr std::string_view kTitle = "선택한 장비 프리셋의 칭호 정보가 없습니다.";
constexpr std::string_view kAndroid =
    "선택한 프리셋의 안드로이드 적용 상태를 확정할 수 없습니다. 착용 후 다시 조회하세요.";

// For tests that use the baseline just as the audit made it; tests that edit it first call the two
// steps themselves.
Json combinations(const Json& data)
{
    return cp::audit_preset_combinations(data, audit::audited(data));
}

// Results are compared through dump, so the order of these four keys matters. The union number
// defaults to null, as the combinations vary the other three parts.
Json presets(const Json& gear, const Json& hyper, const Json& ability, const Json& union_preset = Json())
{
    return {{"장비", gear}, {"하이퍼", hyper}, {"어빌리티", ability}, {"유니온", union_preset}};
}

Json triple(const Json& report)
{
    const Json& active = report["active_presets"];
    return Json::array({active["장비"], active["하이퍼"], active["어빌리티"]});
}

// The fixture is a temporary, so the item is returned by value. A second preset holding this
// weapon alone has the same set pieces as the worn gear of H.
Json weapon_of_h()
{
    return audit::fixture_h()["character/item-equipment"]["item_equipment"][0];
}

// A STR of "0" adds nothing to the sums, so such an item matters through its slot and name.
Json named_item(std::string_view slot, std::string_view name)
{
    return {{"item_equipment_slot", slot}, {"item_name", name}, {"item_total_option", {{"str", "0"}}}};
}

// H wearing equipment preset 1 (its worn items) beside a preset 2 of `other` items; no title in
// either. One combination other than the worn one: equipment 2.
Json h_with_second_gear(const Json& other)
{
    Json data = audit::fixture_h();
    Json& equipment = data["character/item-equipment"];
    equipment["preset_no"] = 1;
    equipment["item_equipment_preset_1"] = equipment["item_equipment"];
    equipment["item_equipment_preset_2"] = other;
    // Null in preset 1 and a raised disable_flag in preset 2 both mean a title known to be empty.
    // With the keys missing the title would be unknown and the estimate blocked.
    equipment["title_preset1"] = nullptr;
    equipment["title_preset2"] = {{"disable_flag", "true"}};
    return data;
}

// The second-gear set with a mechanical heart worn and kept in preset 2, and `android` as the android payload.
Json h_with_heart(const Json& android)
{
    // The heart goes into the worn items and preset 2 alike, so the set pieces stay equal and the
    // android state alone decides the result.
    const Json heart = named_item("기계 심장", "검증용 심장");
    Json data = h_with_second_gear(Json::array({weapon_of_h(), heart}));
    Json& equipment = data["character/item-equipment"];
    equipment["item_equipment"].push_back(heart);
    // Copied again because h_with_second_gear filled preset 1 before the heart was added.
    equipment["item_equipment_preset_1"] = equipment["item_equipment"];
    data[std::string(cp::ANDROID_ENDPOINT)] = android;
    return data;
}

} // namespace

TEST(PresetCombinations, SecondHyperPresetOfFixtureHIsEstimated)
{
    Json data = audit::fixture_h();
    // The braces make an array holding one object: a hyper preset is a list of stat lines.
    data["character/hyper-stat"]["hyper_stat_preset_2"] = {{{"stat_type", "STR"}, {"stat_increase", "힘 60 증가"}}};
    const Json reports = combinations(data);
    ASSERT_EQ(reports.size(), 1u);
    const Json& report = reports[0];
    EXPECT_EQ(report["active_presets"].dump(), presets(nullptr, 2, nullptr).dump());
    EXPECT_EQ(report["calculated_combat_power"], 41875);
    EXPECT_EQ(report["status"], "preview");
    // The API value belongs to the worn presets, so an estimate has none of its own and no
    // difference either. The worn value, 40912, is carried in current_api_combat_power.
    EXPECT_TRUE(report["api_combat_power"].is_null());
    EXPECT_EQ(report["current_api_combat_power"], 40912);
    EXPECT_TRUE(report["difference"].is_null());
    EXPECT_TRUE(report["difference_percent"].is_null());
    EXPECT_EQ(report["usable_for_search"], false);
    EXPECT_EQ(report["scope"], kScope);
    EXPECT_EQ(report["missing"], Json::array());
    // The audit's own keys, then the one key the estimate adds.
    EXPECT_EQ(report.size(), 44u);
    // front and back are available because Json objects keep insertion order; the check relies on
    // the added key coming last.
    const Json::object_t& keys = report.get_ref<const Json::object_t&>();
    EXPECT_EQ(keys.front().first, "schema_version");
    EXPECT_EQ(keys.back().first, "current_api_combat_power");
}

TEST(PresetCombinations, NinePresetsGiveTwentySixEstimatesInProductOrder)
{
    const Json data = audit::fixture_h_nine_presets();
    const Json baseline = audit::audited(data);
    // Stops early if the fixture no longer matches, since an unmatched baseline turns the reports
    // into unavailable ones and the later failures would mislead.
    ASSERT_EQ(baseline["status"], "matched");
    ASSERT_EQ(baseline["active_presets"].dump(), presets(2, 1, 1).dump());
    const Json reports = cp::audit_preset_combinations(data, baseline);
    // 3 x 3 x 3 gives 27 combinations, less the worn (2, 1, 1).
    ASSERT_EQ(reports.size(), 26u);
    // The worn number leads in each part and the others follow in ascending order. (2, 1, 1)
    // itself is skipped, so the first report changes the ability alone.
    EXPECT_EQ(triple(reports[0]), (Json{2, 1, 2}));
    EXPECT_EQ(triple(reports[25]), (Json{3, 3, 3}));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        const int gear = i < 8 ? 2 : i < 17 ? 1 : 3; // equipment varies slowest: 8 of 2, then 9 each of 1 and 3
        EXPECT_EQ(reports[i]["active_presets"]["장비"], gear);
        EXPECT_EQ(reports[i]["status"], "preview");
    }
    EXPECT_EQ(triple(reports[8]), (Json{1, 1, 1}));

    // Each estimate is the audit of the set with that combination worn.
    for (const std::size_t i : {0, 2, 4, 8, 25}) {
        const Json& report = reports[i];
        // worn_combination builds a set in which these presets are the worn ones, so a plain audit
        // serves as an independent result. Comparing ledger and inputs through dump also fixes
        // their key order.
        const Json worn = audit::audited(audit::worn_combination(data, report["active_presets"]["장비"],
                                                                 report["active_presets"]["하이퍼"],
                                                                 report["active_presets"]["어빌리티"]));
        SCOPED_TRACE(triple(report).dump());
        EXPECT_EQ(report["calculated_combat_power"], worn["calculated_combat_power"]);
        EXPECT_EQ(report["ledger"].dump(), worn["ledger"].dump());
        EXPECT_EQ(report["inputs"].dump(), worn["inputs"].dump());
    }
    EXPECT_EQ(triple(reports[2]), (Json{2, 2, 1}));
    EXPECT_EQ(reports[2]["calculated_combat_power"], 41875) << "STR 60 with the worn ability";
}

TEST(PresetCombinations, UnknownActiveEquipmentKeepsTheWornItems)
{
    Json data = audit::fixture_h_nine_presets();
    // Without preset_no the worn equipment cannot be tied to a number, so "none" joins 1, 2 and 3
    // as a fourth choice. The fixture H ability brings no presets, and hyper loses its third.
    data["character/item-equipment"].erase("preset_no");
    data["character/ability"] = audit::fixture_h()["character/ability"];
    data["character/hyper-stat"].erase("hyper_stat_preset_3");
    const Json reports = combinations(data);
    // Equipment (none, 1, 2, 3) x hyper (1, 2) x ability (none), less the worn combination.
    const Json expected = {Json{nullptr, 2, nullptr}, Json{1, 1, nullptr}, Json{1, 2, nullptr}, Json{2, 1, nullptr},
                           Json{2, 2, nullptr},       Json{3, 1, nullptr}, Json{3, 2, nullptr}};
    // 4 x 2 x 1 gives 8, less the worn (none, 1, none), which leaves 7.
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(triple(reports[i]), expected[i]) << i;
    // With no equipment preset chosen the worn items stay in the calculation: the value equals the
    // earlier STR 60 estimate, and the ledger still begins with the weapon.
    EXPECT_EQ(reports[0]["calculated_combat_power"], 41875);
    EXPECT_EQ(reports[0]["ledger"][0]["source"], "장비 · 무기");
}

TEST(PresetCombinations, WhatCountsAsAPresentPreset)
{
    Json data = audit::fixture_h();
    // An empty list means different things by part: for equipment or hyper the preset is absent,
    // while an ability preset with an empty ability_info is present and has no lines. A null
    // ability_info makes it absent.
    data["character/item-equipment"]["item_equipment_preset_1"] = Json::array();
    data["character/hyper-stat"]["hyper_stat_preset_2"] = Json::array();
    data["character/ability"]["ability_preset_1"] = {{"ability_info", Json::array()}};
    data["character/ability"]["ability_preset_2"] = {{"ability_info", nullptr}};
    const Json reports = combinations(data);
    ASSERT_EQ(reports.size(), 1u) << "only the ability preset with an empty list counts";
    EXPECT_EQ(triple(reports[0]), (Json{nullptr, 1, 1}));
    // An audit of H with its worn ability lines emptied must reach the same value, which shows
    // that the empty preset replaced those lines.
    Json worn = audit::fixture_h();
    worn["character/ability"]["ability_info"] = Json::array();
    EXPECT_EQ(reports[0]["calculated_combat_power"], audit::audited(worn)["calculated_combat_power"]);
    EXPECT_EQ(reports[0]["ledger"].size(), 6u) << "the ability line is gone";

    // With nothing to combine the result is an empty array, not null.
    EXPECT_EQ(combinations(audit::fixture_h()), Json::array()) << "no preset at all: only the worn combination";
}

struct GateCase
{
    const char* name;
    Json data;
    std::size_t reports;
};

TEST(PresetCombinations, JobWarningGate)
{
    const Json second_hyper = {{{"stat_type", "STR"}, {"stat_increase", "힘 30 증가"}}};
    // The three cases differ in whether the audit of a warned job still yields a value. 제논 has one
    // with the default fixture but not at the earlier fetch time, and 데몬어벤져 has none, so the last
    // two give no reports at all.
    Json xenon = audit::fixture_x();
    xenon["character/hyper-stat"]["hyper_stat_preset_2"] = second_hyper;
    Json xenon_before_patch = audit::fixture_x("2026-09-16T00:00+09:00");
    xenon_before_patch["character/hyper-stat"]["hyper_stat_preset_2"] = second_hyper;
    // Copied after the hyper preset was added, so a second combination exists here too and the
    // zero reports come from the gate.
    Json demon_avenger = xenon;
    demon_avenger["character/basic"]["character_class"] = "데몬어벤져";
    const std::vector<GateCase> cases = {
        {"Xenon with a computed value", xenon, 1},
        {"Xenon without a value", xenon_before_patch, 0},
        {"Demon Avenger", demon_avenger, 0},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json baseline = audit::audited(c.data);
        // Confirms that the case reaches the gate; a job without a warning would be estimated
        // regardless.
        ASSERT_TRUE(kelvarn::py::truthy(baseline["job_warning"]));
        const Json reports = cp::audit_preset_combinations(c.data, baseline);
        ASSERT_EQ(reports.size(), c.reports);
        // The array is empty for the gated cases, so its first element may be read only when a
        // report is expected.
        if (c.reports > 0) {
            EXPECT_EQ(reports[0]["status"], "preview");
            EXPECT_EQ(reports[0]["current_api_combat_power"], 12493);
        }
    }
}

TEST(PresetCombinations, BlockedReportIsTheBaselineWithoutItsWalk)
{
    Json data = audit::fixture_h();
    data["character/hyper-stat"]["hyper_stat_preset_2"] = {{{"stat_type", "STR"}, {"stat_increase", "힘 60 증가"}}};
    // H matches at 40912, so an API value of 41000 forces a mismatch while the data stays the
    // same.
    audit::set_combat_power(data, "41000");
    Json baseline = audit::audited(data);
    ASSERT_EQ(baseline["status"], "mismatch");
    // Stands for reports attached to the baseline by an earlier call; they must not be copied into
    // the new report.
    baseline["preset_reports"] = Json::array({"earlier"});
    const Json reports = cp::audit_preset_combinations(data, baseline);
    ASSERT_EQ(reports.size(), 1u);
    const Json& report = reports[0];

    // Starting from the baseline means that a key not named below must pass through unchanged.
    // Assigning to an existing key keeps its place and a new key goes to the end, so the final
    // dump comparison checks order as well as values.
    Json expected = baseline;
    expected.erase("preset_reports");
    expected["calculated_combat_power"] = nullptr;
    expected["job_rule"] = nullptr;
    expected["xenon_legacy_estimate"] = nullptr;
    // inputs and ledger keep their types and are emptied, whereas the single values around them
    // become null.
    expected["inputs"] = Json::object();
    expected["ledger"] = Json::array();
    expected["missing"] = Json::array({kMismatch});
    expected["active_presets"] = presets(nullptr, 2, nullptr);
    expected["api_combat_power"] = nullptr;
    expected["current_api_combat_power"] = 41000;
    expected["difference"] = nullptr;
    expected["difference_percent"] = nullptr;
    expected["usable_for_search"] = false;
    expected["status"] = "unavailable";
    expected["scope"] = kScope;
    EXPECT_EQ(report.dump(), expected.dump());
}

struct BlockCase
{
    const char* name;
    Json data;
    std::optional<std::string_view> reason; // no value: estimated
    // Written over the list in the audited baseline before the call, so warnings come from the
    // case alone.
    Json baseline_warnings = Json::array();
    bool snapshot_changed = false;
};

TEST(PresetCombinations, BlockingReasonsTheLastOneWinning)
{
    const Json weapon = weapon_of_h();
    // Same name, other attack: the set comparison looks at names, so this weapon must not block
    // the estimate.
    Json changed_options = weapon;
    changed_options["item_total_option"]["attack_power"] = "310";
    Json mismatch_other_set = h_with_second_gear(Json::array({weapon, named_item("반지1", "다른 반지")}));
    audit::set_combat_power(mismatch_other_set, "41000");
    Json mismatch_heart = h_with_heart({{"android_name", "안드로이드"}});
    audit::set_combat_power(mismatch_heart, "41000");
    Json no_titles = h_with_second_gear(Json::array({weapon}));
    // Erased, not set to null: a missing key leaves the title unknown, while null says there is
    // none.
    no_titles["character/item-equipment"].erase("title_preset1");
    no_titles["character/item-equipment"].erase("title_preset2");
    Json matched_hyper = audit::fixture_h();
    matched_hyper["character/hyper-stat"]["hyper_stat_preset_2"] = {
        {{"stat_type", "STR"}, {"stat_increase", "힘 60 증가"}}};
    Json mismatch_hyper = matched_hyper;
    audit::set_combat_power(mismatch_hyper, "41000");
    // Gives a current android but no heart, neither worn nor in preset 2, so the missing preset
    // android does not matter.
    Json without_heart = h_with_second_gear(Json::array({weapon}));
    without_heart[std::string(cp::ANDROID_ENDPOINT)] = {{"android_name", "안드로이드"}};

    // Reasons replace one another, with missing holding the last: warnings, another set or the
    // android state each win over a mismatch. Set pieces are compared as names with repeats, so
    // the weapon twice differs from the weapon once, while rings from NON_SET_RINGS may be added
    // freely. With a heart, an android on just one side blocks the estimate; an android on both
    // sides or on neither does not. A blank android name counts as no android.
    const std::vector<BlockCase> cases = {
        {"matched", matched_hyper, std::nullopt},
        {"mismatch", mismatch_hyper, kMismatch},
        {"snapshot changed", matched_hyper, kMismatch, Json::array(), true},
        {"mismatch and source warnings", mismatch_hyper, kWarnings, Json::array({"경고"})},
        {"source warnings", matched_hyper, kWarnings, Json::array({"경고"})},
        {"another set piece", h_with_second_gear(Json::array({weapon, named_item("반지1", "다른 반지")})), kSet},
        {"one name twice", h_with_second_gear(Json::array({weapon, weapon})), kSet},
        {"one name fewer", h_with_second_gear(Json::array({named_item("반지1", "리스트레인트 링")})), kSet},
        {"only other rings",
         h_with_second_gear(
             Json::array({named_item("반지1", "리스트레인트 링"), weapon, named_item("반지2", "웨폰퍼프 - I링")})),
         std::nullopt},
        {"only other options", h_with_second_gear(Json::array({changed_options})), std::nullopt},
        {"mismatch then another set", mismatch_other_set, kSet},
        {"no title presets", no_titles, kTitle},
        {"heart, current android, no preset android", h_with_heart({{"android_name", "안드로이드"}}), kAndroid},
        {"heart, blank preset android",
         h_with_heart({{"android_name", "안드로이드"}, {"android_preset_2", {{"android_name", "  "}}}}), kAndroid},
        {"heart, no android but an android preset",
         h_with_heart({{"android_name", nullptr}, {"android_preset_1", {{"android_name", "다른 안드로이드"}}}}),
         kAndroid},
        {"mismatch then android", mismatch_heart, kAndroid},
        {"heart, preset android",
         h_with_heart({{"android_name", "안드로이드"}, {"android_preset_2", {{"android_name", "프리셋 안드로이드"}}}}),
         std::nullopt},
        {"heart, no android at all", h_with_heart({{"android_name", nullptr}}), std::nullopt},
        {"no heart in the preset", without_heart, std::nullopt},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name takes part in the test: one that starts with "mismatch" requires an audit
        // that does not match, so renaming a case can break it.
        Json baseline = audit::audited(c.data);
        // Every set is audited as matched unless its case names the mismatch.
        ASSERT_EQ(baseline["status"] == "matched", !std::string_view(c.name).starts_with("mismatch"));
        baseline["source_consistency_warnings"] = c.baseline_warnings;
        // Set when the case asks for it, otherwise the baseline keeps what the audit wrote. A
        // changed snapshot blocks a matched baseline with the same reason as a mismatch.
        if (c.snapshot_changed)
            baseline["snapshot_changed"] = true;
        const Json reports = cp::audit_preset_combinations(c.data, baseline);
        ASSERT_EQ(reports.size(), 1u);
        const Json& report = reports[0];
        if (c.reason) {
            EXPECT_EQ(report["status"], "unavailable");
            EXPECT_TRUE(report["calculated_combat_power"].is_null());
            // One element exactly: a later reason replaces an earlier one and is not added to it.
            EXPECT_EQ(report["missing"], Json::array({*c.reason}));
        } else {
            EXPECT_EQ(report["status"], "preview") << report["missing"].dump();
            EXPECT_TRUE(report["calculated_combat_power"].is_number_integer());
        }
    }
}

TEST(PresetCombinations, SwappedAndroidIsTheOneTheAuditReads)
{
    // No android worn now, one kept in the selected preset: the estimate wears that android.
    const Json preset_android = {{"android_name", "프리셋 안드로이드"}, {"android_grade", "A"}};
    const Json data = h_with_heart({{"android_name", nullptr}, {"android_preset_2", preset_android}});
    const Json baseline = audit::audited(data);
    // The heart starts out inactive because no android is worn, so a true value in the report can
    // come only from the android of preset 2.
    ASSERT_EQ(baseline["heart_active"], false);
    const Json reports = cp::audit_preset_combinations(data, baseline);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["status"], "preview");
    EXPECT_EQ(reports[0]["heart_active"], true);

    // No android worn nor kept in a preset: the estimate keeps the heart without an android.
    const Json bare = combinations(h_with_heart({{"android_name", nullptr}}));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0]["heart_active"], false);
}

TEST(PresetCombinations, EstimateKeepsTheChosenAmmunition)
{
    Json data = audit::fixture_b();
    // Sets the API value to what the audit gives with ammunition attack 5, so that the baseline
    // matches and an estimate is allowed.
    audit::set_combat_power(data, "41532");
    const Json baseline = audit::audited(data, 5);
    ASSERT_EQ(baseline["status"], "matched");
    // The call has no ammunition argument, so the choice of 5 must be taken from the baseline and
    // passed on to the audit of the estimate.
    const Json reports = cp::audit_preset_combinations(data, baseline);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["ammunition_attack"], 5);
    EXPECT_EQ(reports[0]["ammunition_selected"], true);
    EXPECT_EQ(reports[0]["status"], "preview");
}

struct BaselineErrorCase
{
    const char* name;
    const char* key;  // removed from the baseline; nullptr: none
    Json selected;    // "ammunition_selected" set when not null
    Json attack;      // "ammunition_attack" set when not null
    bool input_error; // else a DataError
};

TEST(PresetCombinations, MissingBaselineKeyOrAuditErrorEndsTheCall)
{
    // Nine presets ensure there are combinations to work on, so the call cannot end early with an
    // empty result.
    const Json data = audit::fixture_h_nine_presets();
    // A key missing from the baseline is a DataError. An attack of 7 is well formed but refused by
    // the audit, whose InputError reaches the caller instead of turning into an unavailable
    // report.
    const std::vector<BaselineErrorCase> cases = {
        {"no active presets", "active_presets", nullptr, nullptr, false},
        {"no API combat power", "api_combat_power", nullptr, nullptr, false},
        {"no fetch time", "fetched_at", nullptr, nullptr, false},
        {"selected without an attack", "ammunition_attack", true, nullptr, false},
        {"attack refused by the audit", nullptr, true, 7, true},
    };
    for (const BaselineErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json baseline = audit::audited(data);
        // Removal comes before the two settings, so a case can mark ammunition as selected while
        // its attack is missing.
        if (c.key != nullptr)
            baseline.erase(c.key);
        if (!c.selected.is_null())
            baseline["ammunition_selected"] = c.selected;
        if (!c.attack.is_null())
            baseline["ammunition_attack"] = c.attack;
        if (c.input_error)
            EXPECT_THROW(cp::audit_preset_combinations(data, baseline), kelvarn::InputError);
        else
            EXPECT_THROW(cp::audit_preset_combinations(data, baseline), kelvarn::DataError);
    }
    // Either argument being an array instead of an object is a DataError too.
    EXPECT_THROW(cp::audit_preset_combinations(data, Json::array()), kelvarn::DataError);
    EXPECT_THROW(cp::audit_preset_combinations(Json::array(), audit::audited(data)), kelvarn::DataError);
}

TEST(PresetCombinations, CallersSetAndBaselineStayUnchanged)
{
    const Json data = audit::fixture_h_nine_presets();
    const Json baseline = audit::audited(data);
    const std::string data_before = data.dump();
    const std::string baseline_before = baseline.dump();
    // Changing the status alone is enough to take the blocked path; the lambda lets the edited
    // copy be const.
    const Json mismatch = [&] {
        Json changed = baseline;
        changed["status"] = "mismatch";
        return changed;
    }();
    // Runs both paths, estimated and blocked, since either could write to its inputs. A block
    // still gives one report per combination, hence 26 both times.
    for (const Json* used : {&baseline, &mismatch}) {
        const Json reports = cp::audit_preset_combinations(data, *used);
        EXPECT_EQ(reports.size(), 26u);
    }
    EXPECT_EQ(data.dump(), data_before);
    EXPECT_EQ(baseline.dump(), baseline_before);
}

struct TitleCase
{
    const char* name;
    Json equipment;
    int number;
    // No value means that the title cannot be settled; an empty object means that there is known
    // to be no title. The callers need the difference, because the first blocks an estimate.
    std::optional<Json> title;
};

TEST(PresetTitle, ReadsThePresetOrFollowsPresetOne)
{
    const Json named = {{"title_name", "검증 칭호"}, {"disable_flag", "false"}};
    // Preset 1 is read directly: null or an empty name gives no title, a missing key or another
    // type is unknown. Presets 2 and 3 use their own name if they have one; otherwise the flag
    // decides. True, as a boolean or as text in either case, gives no title; false takes the
    // answer of preset 1, even when that is unknown. A missing flag or another text such as "0" is
    // unknown.
    const std::vector<TitleCase> cases = {
        {"no key", Json::object(), 1, std::nullopt},
        {"preset 1 null", {{"title_preset1", nullptr}}, 1, Json::object()},
        {"preset 1 without a name", {{"title_preset1", {{"title_name", ""}}}}, 1, Json::object()},
        {"preset 1 named", {{"title_preset1", named}}, 1, named},
        {"preset 1 of another kind", {{"title_preset1", "칭호"}}, 1, std::nullopt},
        {"preset 3 named", {{"title_preset3", named}}, 3, named},
        {"preset 3 disabled", {{"title_preset3", {{"disable_flag", "TRUE"}}}}, 3, Json::object()},
        {"preset 3 disabled, boolean", {{"title_preset3", {{"disable_flag", true}}}}, 3, Json::object()},
        {"preset 3 follows 1", {{"title_preset1", named}, {"title_preset3", {{"disable_flag", "false"}}}}, 3, named},
        {"preset 2 follows an empty 1",
         {{"title_preset1", nullptr}, {"title_preset2", {{"title_name", nullptr}, {"disable_flag", false}}}},
         2,
         Json::object()},
        {"preset 2 follows an absent 1", {{"title_preset2", {{"disable_flag", "False"}}}}, 2, std::nullopt},
        {"preset 3 without a flag", {{"title_preset1", named}, {"title_preset3", Json::object()}}, 3, std::nullopt},
        {"preset 3 with another flag", {{"title_preset3", {{"disable_flag", "0"}}}}, 3, std::nullopt},
        {"preset 3 null", {{"title_preset3", nullptr}}, 3, std::nullopt},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Json> title = cp::preset_title(c.equipment, c.number);
        // Stops here on a difference, so the dump comparison below has a value on both sides.
        ASSERT_EQ(title.has_value(), c.title.has_value());
        if (title) {
            EXPECT_EQ(title->dump(), c.title->dump());
        }
    }
}

TEST(SetSignature, SortedNamesWithoutTheSixRings)
{
    Json items = Json::array();
    // Adds the rings that do not count towards a set; none of them may show up in the result.
    for (std::string_view ring : cp::NON_SET_RINGS)
        items.push_back(named_item("반지1", ring));
    // 하 is added before 가, so the expected order appears only if the names are sorted.
    items.push_back(named_item("모자", "하"));
    items.push_back(named_item("무기", "가"));
    // An item without a name still counts, as an empty string, and a numeric name is read in its
    // text form, "7".
    items.push_back({{"item_equipment_slot", "신발"}});
    items.push_back(named_item("상의", "가"));
    items.push_back({{"item_name", 7}});
    EXPECT_EQ(cp::NON_SET_RINGS.size(), 6u);
    // Repeats are kept, as two 가 show, so the number of pieces matters. In UTF-8 order the empty
    // string comes first, then the digit, then the Hangul names.
    EXPECT_EQ(cp::set_signature(items), (std::vector<std::string>{"", "7", "가", "가", "하"}));
    EXPECT_EQ(cp::set_signature(Json::array()), std::vector<std::string>());
    // An element that is not an object is refused instead of being skipped.
    EXPECT_THROW(cp::set_signature(Json::array({"반지"})), kelvarn::DataError);
}
