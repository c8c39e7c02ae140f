/*
 * Checks how a set of API payloads becomes the starting AuditState: its times, job, level, stat
 * rule, counted items and notes on what is missing, assumed or adjusted. audit::inputs runs that
 * stage; malformed data raises DataError, a refused caller choice raises InputError, and gaps that
 * can be reported go into state.missing. The state points into the payloads instead of copying the
 * items, so a payload set must outlive the state made from it. The last tests cover PayloadView,
 * which lays replacement payloads over a set without changing it.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_fixtures.h"
#include "combat_audit_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;
using namespace std::chrono;

namespace {

constexpr std::string_view kUnverifiedJob = "이 직업의 전투력 적용 규칙은 아직 검증되지 않았습니다.";
constexpr std::string_view kAmmunitionRefused = "이 직업에서 검증한 투사체 공격력 선택이 아닙니다.";

// Nothing is range-checked, so callers pass a real calendar date. The result is UTC, which keeps
// expected instants independent of the machine's time zone.
cp::Moment utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Follows pointers into the payload set, so the set must still be alive. Names come out in the
// order the state holds them, which the equality checks rely on.
std::vector<std::string> item_names(const cp::AuditState& state)
{
    std::vector<std::string> out;
    for (const Json* item : state.items)
        out.push_back((*item)["item_name"].get<std::string>());
    return out;
}

// Keeps the map's own order, so a test can pin the order of the fields as well as their presence.
std::vector<std::string> field_names(const cp::ValueMap& values)
{
    std::vector<std::string> out;
    for (const auto& [field, value] : values)
        out.emplace_back(field);
    return out;
}

} // namespace

TEST(AuditInputs, StampComesFromTheClockWithoutFetchedAtOrDate)
{
    const Json data = audit::payload_set("히어로");
    struct Case
    {
        cp::Moment now;
        std::string stamp;
    };
    // A fraction is written with six digits, 250 ms as .250000, and left out when it is zero. The
    // 999 ns case lies below one microsecond and leaves no fraction, so the time is cut down and
    // not rounded up to .000001.
    const std::vector<Case> cases = {
        {utc(2026, 10, 1) + milliseconds(250), "2026-10-01T00:00:00.250000+00:00"},
        {utc(2026, 10, 1, 23, 59, 59), "2026-10-01T23:59:59+00:00"},
        {utc(2026, 10, 1) + nanoseconds(999), "2026-10-01T00:00:00+00:00"}, // microseconds, cut down
        {utc(2026, 10, 1) + microseconds(7), "2026-10-01T00:00:00.000007+00:00"},
    };
    for (const Case& c : cases) {
        // The fake clock holds until the end of the enclosing scope, so one case cannot pass its
        // time on to the next.
        kelvarn::clock::ScopedSource clock(std::make_shared<kelvarn::clock::FakeSource>(c.now));
        const cp::AuditState state = audit::inputs(data, Json(), std::nullopt);
        EXPECT_EQ(state.stamp, c.stamp);
        EXPECT_EQ(state.option_stamp, c.stamp);
        // With no basic date to read, the observation time follows the clock as well, cut to the
        // same microsecond as the stamp.
        EXPECT_EQ(state.observed_at, floor<microseconds>(c.now));
        EXPECT_EQ(state.observed_offset, microseconds(0));
    }
    // An empty fetched_at counts as none; a given one is kept unchanged.
    kelvarn::clock::ScopedSource clock(std::make_shared<kelvarn::clock::FakeSource>(utc(2026, 10, 1)));
    EXPECT_EQ(audit::inputs(data, Json(), std::string()).stamp, "2026-10-01T00:00:00+00:00");
    // Z is not rewritten as +00:00, although both mean UTC.
    EXPECT_EQ(audit::inputs(data, Json(), std::string("2026-09-30T12:00:00Z")).stamp, "2026-09-30T12:00:00Z");
}

TEST(AuditInputs, ObservationTimeReadsTheBasicDate)
{
    struct Case
    {
        Json date;
        cp::Moment instant;
        seconds offset;
    };
    // The offset is taken off to reach UTC: 09:30 at +09:00 is 00:30, and 09:30 at -02:00 is
    // 11:30. A time without an offset is read as UTC and a bare date as its midnight. The offset
    // itself is kept separately in observed_offset.
    const std::vector<Case> cases = {
        {"2026-10-01T09:30:00+09:00", utc(2026, 10, 1, 0, 30), hours(9)},
        {"2026-10-01T09:30Z", utc(2026, 10, 1, 9, 30), seconds(0)},
        {"2026-10-01", utc(2026, 10, 1), seconds(0)},
        {"2026-10-01T09:30:00", utc(2026, 10, 1, 9, 30), seconds(0)},
        {"2026-10-01T09:30:00.5-02:00", utc(2026, 10, 1, 11, 30) + milliseconds(500), hours(-2)},
        {Json(""), utc(2026, 9, 30, 12), seconds(0)}, // empty: the stamp
    };
    for (const Case& c : cases) {
        Json data = audit::payload_set("히어로");
        data["character/basic"]["date"] = c.date;
        // The stamp lies on another day than the dates above, so falling back to it cannot be
        // mistaken for reading the date.
        const cp::AuditState state = audit::inputs(data, Json(), std::string("2026-09-30T12:00:00Z"));
        EXPECT_EQ(state.observed_at, c.instant) << c.date.dump();
        EXPECT_EQ(state.observed_offset, c.offset) << c.date.dump();
        EXPECT_EQ(state.stamp, "2026-09-30T12:00:00Z");
    }
}

TEST(AuditInputs, UnreadableTimesAreErrorsNamingTheirField)
{
    // 2026-13-01 has the right shape but no such month, and 12345 is not text; both fail just like
    // the plain word. None of them falls back to the stamp as an empty date does.
    for (const Json& date : {Json("어제"), Json("2026-13-01"), Json(12345)}) {
        Json data = audit::payload_set("히어로");
        data["character/basic"]["date"] = date;
        try {
            audit::inputs(data);
            // Reached when no error was raised. ADD_FAILURE does not leave the test, so the
            // remaining dates still run.
            ADD_FAILURE() << date.dump();
        } catch (const kelvarn::DataError& error) {
            EXPECT_NE(std::string(error.what()).find("'date'"), std::string::npos) << error.what();
        }
    }
    try {
        audit::inputs(audit::payload_set("히어로"), Json(), std::string("지금"));
        ADD_FAILURE();
    } catch (const kelvarn::DataError& error) {
        // Two times can be unreadable, so the message has to name the one that was.
        EXPECT_NE(std::string(error.what()).find("'fetched_at'"), std::string::npos) << error.what();
    }
}

TEST(AuditInputs, AbsentOrFailedBasicLeavesNoJob)
{
    // Null stands for an absent payload. The map is merged into a complete payload, so job and
    // level are still present there and must be ignored because of the error.
    for (const Json& basic : {Json(), Json("not a map"), Json{{"fetch_error_type", "OPENAPI00004"}}}) {
        Json data = audit::payload_set("히어로");
        // Reading this date would raise an error, so a run without one shows that a failed payload
        // is not used for the time either.
        data["character/basic"] = {{"character_class", "히어로"}, {"character_level", 285}, {"date", "어제"}};
        if (basic.is_null())
            data.erase("character/basic");
        else if (basic.is_object())
            data["character/basic"].update(basic);
        else
            data["character/basic"] = basic;
        const cp::AuditState state = audit::inputs(data);
        EXPECT_EQ(state.job, "") << basic.dump();
        EXPECT_EQ(state.level, 0);
        EXPECT_EQ(state.observed_at, utc(2026, 10, 1)); // the stamp, not the unreadable date
        // Guards the two lookups below; further entries are allowed.
        ASSERT_GE(state.missing.size(), 2u);
        // An empty job counts as an unverified one, and its notice goes ahead of the missing
        // payloads.
        EXPECT_EQ(state.missing[0], kUnverifiedJob);
        EXPECT_EQ(state.missing[1], "캐릭터 기본 정보 정보 없음");
    }
}

TEST(AuditInputs, MissingPayloadsAndAbilityPointEntries)
{
    Json data = audit::payload_set("히어로");
    EXPECT_TRUE(audit::inputs(data).missing.empty());

    data["character/pet-equipment"] = {{"fetch_error_type", ""}}; // an empty error is no failure
    // An empty map is present and not failed, so it brings no entry.
    data["user/union-champion"] = Json::object();
    data["character/skill:0"] = {{"fetch_error_type", "OPENAPI00009"}};
    // A list where a map belongs is reported like an absent payload.
    data["character/hyper-stat"] = Json::array();
    // Costs more than its own entry: the four AP values are read from this payload, and each is
    // reported as well.
    data.erase("character/stat");
    data.erase(std::string(cp::ANDROID_ENDPOINT)); // not a checked endpoint
    // The order is the stage's own, payloads before AP values, and not the order in which the
    // lines above break them.
    EXPECT_EQ(audit::inputs(data).missing, (std::vector<std::string>{
                                               "현재 전투력·AP 정보 없음",
                                               "하이퍼 스탯 정보 없음",
                                               "축복·펫·이벤트 스킬 정보 없음",
                                               "AP 배분 STR 정보 없음",
                                               "AP 배분 DEX 정보 없음",
                                               "AP 배분 INT 정보 없음",
                                               "AP 배분 LUK 정보 없음",
                                           }));
}

TEST(AuditInputs, ApiCombatPowerAndLevel)
{
    Json data = audit::payload_set("히어로");
    data["character/stat"]["final_stat"].push_back({{"stat_name", "전투력"}, {"stat_value", "98765432"}});
    data["character/basic"]["character_level"] = "285";
    cp::AuditState state = audit::inputs(data);
    EXPECT_EQ(state.api_value, 98765432); // the later entry wins
    EXPECT_EQ(state.level, 285);
    // The stat map keeps values as text, while api_value is converted to a number.
    EXPECT_EQ(state.stat["AP 배분 STR"], "0");

    // Without a 전투력 entry api_value is empty and not 0, so "not given" stays distinct from a
    // reading of zero.
    data["character/stat"] = {{"final_stat", Json::array({{{"stat_name", "STR"}, {"stat_value", "4"}}})}};
    data["character/basic"]["character_level"] = "";
    state = audit::inputs(data);
    EXPECT_EQ(state.api_value, std::nullopt);
    EXPECT_EQ(state.level, 0);
    EXPECT_EQ(state.missing.size(), 4u); // the AP entries only
}

TEST(AuditInputs, MalformedStatAndLevelAreErrors)
{
    // The entry goes to the end of the list, where it overrides any earlier one, so the bad value
    // is the one that gets used.
    const auto with_power = [](const Json& value) {
        Json data = audit::payload_set("히어로");
        data["character/stat"]["final_stat"].push_back({{"stat_name", "전투력"}, {"stat_value", value}});
        return data;
    };
    // An entry that is present must hold a whole number. Empty text and null fail too, unlike an
    // empty character_level, which reads as 0.
    for (const Json& value : {Json("12.5"), Json("일억"), Json(""), Json()})
        EXPECT_THROW(audit::inputs(with_power(value)), kelvarn::DataError) << value.dump();
    Json data = audit::payload_set("히어로");
    data["character/basic"]["character_level"] = "이백팔십";
    EXPECT_THROW(audit::inputs(data), kelvarn::DataError);
    // In turn an entry without its value, one without its name, and one that is not a map.
    for (const Json& entry : {Json{{"stat_name", "STR"}}, Json{{"stat_value", "1"}}, Json("STR")}) {
        data = audit::payload_set("히어로");
        data["character/stat"]["final_stat"].push_back(entry);
        EXPECT_THROW(audit::inputs(data), kelvarn::DataError) << entry.dump();
    }
    data = audit::payload_set("히어로");
    // An unreadable item raises an error and is not skipped; a dropped item would lower the totals
    // with no sign of it.
    data["character/item-equipment"]["item_equipment"].push_back("모자");
    EXPECT_THROW(audit::inputs(data), kelvarn::DataError);
}

TEST(AuditInputs, StatRules)
{
    struct Case
    {
        std::string job;
        // Has no value for a job whose main stat is not known.
        std::optional<std::string_view> main;
        std::vector<std::string_view> main_stats;
        std::string_view sub;
        std::optional<std::string_view> extra_sub;
        bool magic;
        // Size of state.values: 19 in general, and 22 where HP, HPPer and HPAbs are added.
        std::size_t fields;
    };
    // 제논 has three main stats while main names just LUK, so code that handles it has to read
    // main_stats. 섀도어 is the one case with a second sub stat. The unknown job still gets DEX as
    // its sub stat, so an empty main, not the sub, shows that no rule was found.
    const std::vector<Case> cases = {
        {"히어로", "STR", {"STR"}, "DEX", std::nullopt, false, 19},
        {"보우마스터", "DEX", {"DEX"}, "STR", std::nullopt, false, 19},
        {"비숍", "INT", {"INT"}, "LUK", std::nullopt, true, 19},
        {"섀도어", "LUK", {"LUK"}, "DEX", "STR", false, 19},
        {"제논", "LUK", {"STR", "DEX", "LUK"}, "DEX", std::nullopt, false, 19},
        {"데몬어벤져", "HP", {"HP"}, "STR", std::nullopt, false, 22},
        {"모험가", std::nullopt, {}, "DEX", std::nullopt, false, 19},
    };
    for (const Case& c : cases) {
        const Json data = audit::payload_set(c.job);
        const cp::AuditState state = audit::inputs(data);
        EXPECT_EQ(state.main, c.main) << c.job;
        EXPECT_EQ(state.main_stats, c.main_stats) << c.job;
        EXPECT_EQ(state.sub, c.sub) << c.job;
        EXPECT_EQ(state.extra_sub, c.extra_sub) << c.job;
        EXPECT_EQ(state.magic, c.magic) << c.job;
        EXPECT_EQ(state.values.size(), c.fields) << c.job;
    }
}

TEST(AuditInputs, DemonAvengerAndXenonCarryTheirNotices)
{
    Json data = audit::payload_set("데몬어벤져");
    data["character/stat"]["final_stat"].erase(4); // "AP 배분 HP"
    cp::AuditState state = audit::inputs(data);
    EXPECT_TRUE(state.da);
    // The HP fields are not simply appended: HP and HPPer stand before the Abs group and HPAbs
    // closes it.
    EXPECT_EQ(field_names(state.values),
              (std::vector<std::string>{"STR",   "DEX",    "INT",    "LUK",      "STRPer", "DEXPer", "INTPer", "LUKPer",
                                        "atk",   "magic",  "atkPer", "magicPer", "damage", "boss",   "crit",   "HP",
                                        "HPPer", "STRAbs", "DEXAbs", "INTAbs",   "LUKAbs", "HPAbs"}));
    // The job notice comes ahead of the AP entries. HP is checked as an AP value for this job,
    // while the 히어로 list above has four entries and no HP.
    EXPECT_EQ(state.missing, (std::vector<std::string>{std::string(cp::SPECIAL_JOB_WARNING), "AP 배분 HP 정보 없음"}));

    data = audit::payload_set("제논");
    state = audit::inputs(data);
    EXPECT_EQ(state.missing, (std::vector<std::string>{cp::combat_job_warning(Json("제논"))}));
    EXPECT_FALSE(state.missing[0].empty());
    EXPECT_EQ(field_names(state.values).back(), "LUKAbs");
    EXPECT_FALSE(state.xenon_dates.is_null());
    // The formula step takes its symbol rows from source_date_evidence, so the rows found by the
    // Xenon dating must be there too.
    EXPECT_EQ(state.source_date_evidence["symbol_rows"], state.xenon_dates["symbol_rows"]);
}

TEST(AuditInputs, DatingNotesComeFirst)
{
    Json data = audit::payload_set("데몬어벤져");
    // The expiry is no readable time. The dating reports this as a blocker and does not raise an
    // error, unlike an unreadable basic date.
    data["character/item-equipment"]["title"] = {
        {"title_name", "칭호 A"}, {"title_description", "올스탯 +5"}, {"date_option_expire", "언젠가"}};
    const cp::AuditState state = audit::inputs(data);
    const Json& blockers = state.source_date_evidence["blockers"];
    const Json& warnings = state.source_date_evidence["warnings"];
    ASSERT_FALSE(blockers.empty());
    // Strictly greater, so that an entry exists right behind the blockers for the lookup below.
    ASSERT_GT(state.missing.size(), blockers.size());
    for (std::size_t i = 0; i < blockers.size(); ++i)
        EXPECT_EQ(state.missing[i], blockers[i]);
    EXPECT_EQ(state.missing[blockers.size()], cp::SPECIAL_JOB_WARNING);
    // Each dating warning is kept in two lists, assumptions and source_consistency_warnings, at
    // the same index. Equal sizes mean nothing else was assumed.
    ASSERT_EQ(state.assumptions.size(), warnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(state.assumptions[i], warnings[i]);
        EXPECT_EQ(state.source_consistency_warnings[i], warnings[i]);
    }
}

TEST(AuditInputs, AmmunitionChoices)
{
    struct Case
    {
        std::string job;
        Json choice;
        std::optional<int> accepted; // no value: refused
    };
    // The job decides as well as the number: 7 suits 와일드헌터 but not 보우마스터, and 히어로 refuses even 0.
    // A whole float passes, as 9.0 gives 9, while 9.5 and the text "9" do not. Booleans are
    // refused before they can be read as the numbers 0 and 1.
    const std::vector<Case> cases = {
        {"보우마스터", 9, 9},
        {"보우마스터", 9.0, 9},
        {"보우마스터", 0, 0},
        {"보우마스터", 5u, 5},
        {"와일드헌터", 7, 7},
        {"보우마스터", false, std::nullopt},
        {"보우마스터", true, std::nullopt},
        {"보우마스터", 7, std::nullopt},
        {"보우마스터", "9", std::nullopt},
        {"보우마스터", 9.5, std::nullopt},
        {"히어로", 9, std::nullopt},
        {"히어로", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const Json data = audit::payload_set(c.job);
        if (c.accepted) {
            EXPECT_EQ(audit::inputs(data, c.choice).ammunition_attack, c.accepted) << c.job << " " << c.choice;
            continue;
        }
        try {
            audit::inputs(data, c.choice);
            ADD_FAILURE() << c.job << " " << c.choice;
        } catch (const kelvarn::InputError& error) {
            // what() returns a character pointer; against a string_view the characters are
            // compared, not the addresses.
            EXPECT_EQ(error.what(), kAmmunitionRefused);
        }
    }
    // Making no choice leaves the value empty, which is not the same as choosing 0.
    EXPECT_EQ(audit::inputs(audit::payload_set("히어로")).ammunition_attack, std::nullopt);
}

TEST(AuditInputs, AndroidDecidesTheMechanicalHeart)
{
    const std::string assumed =
        "안드로이드 응답이 없는 과거 기록은 하트 활성 상태를 가정한 재현값입니다. 최신 조회에서는 "
        "안드로이드를 함께 확인합니다.";
    const std::string unknown = "안드로이드 장착 정보 없음: 기계 심장 활성 여부를 확인할 수 없습니다.";
    const std::string invalid = "안드로이드 이름이 유효하지 않아 기계 심장 활성 여부를 확인할 수 없습니다.";
    // Marks the case in which the endpoint is erased from the set. Null could not be told from a
    // payload that is present but null.
    const Json no_key = "no key";
    struct Case
    {
        Json android;
        // Has no value while the activity is unknown; false means it is known that no android is
        // worn.
        std::optional<bool> heart_active;
        std::string assumption;
        std::string missing;
        bool heart_kept;
    };
    // An absent endpoint is taken for an older record: the heart stays and an assumption is noted.
    // An answer that failed, is not a map or lacks android_name is a gap and goes into missing. A
    // null name states that no android is worn, and this is the one case that removes the heart.
    // Blank or non-text names are invalid; the heart stays, but the doubt is reported.
    const std::vector<Case> cases = {
        {no_key, std::nullopt, assumed, "", true},
        {"not a map", std::nullopt, "", unknown, true},
        {Json{{"fetch_error_type", "OPENAPI00007"}, {"android_name", "안드로이드"}}, std::nullopt, "", unknown, true},
        {Json::object(), std::nullopt, "", unknown, true},
        {Json{{"android_name", nullptr}}, false, "", "", false},
        {Json{{"android_name", "안드로이드"}}, true, "", "", true},
        {Json{{"android_name", " \t"}}, std::nullopt, "", invalid, true},
        {Json{{"android_name", ""}}, std::nullopt, "", invalid, true},
        {Json{{"android_name", 3}}, std::nullopt, "", invalid, true},
    };
    for (const Case& c : cases) {
        // Run with and without a heart, because the notes are expected only when one is worn.
        for (bool worn : {true, false}) {
            Json items = Json::array({audit::item("모자", "모자 A")});
            if (worn)
                items.push_back(audit::item("기계 심장", "페어리 하트"));
            Json data = audit::payload_set("히어로", items);
            if (c.android == no_key)
                data.erase(std::string(cp::ANDROID_ENDPOINT));
            else
                data[std::string(cp::ANDROID_ENDPOINT)] = c.android;
            const cp::AuditState state = audit::inputs(data);
            const std::string label = c.android.dump() + (worn ? " worn" : " none");
            const bool always = c.heart_active.has_value();
            // Comes to c.heart_active in both runs: a case without a value gives nullopt either
            // way, and a known answer is recorded even when no heart is worn.
            EXPECT_EQ(state.heart_active, worn || always ? c.heart_active : std::nullopt) << label;
            EXPECT_EQ(state.assumptions, worn && !c.assumption.empty() ? std::vector<std::string>{c.assumption}
                                                                       : std::vector<std::string>{})
                << label;
            EXPECT_EQ(state.missing,
                      worn && !c.missing.empty() ? std::vector<std::string>{c.missing} : std::vector<std::string>{})
                << label;
            // The hat is kept throughout, so 2 means the heart is counted and 1 means it was
            // removed or never worn.
            EXPECT_EQ(item_names(state).size(), worn && c.heart_kept ? 2u : 1u) << label;
            // Removing an item must leave a record with its name and the reason, so that the lower
            // totals can be explained.
            if (worn && !c.heart_kept) {
                ASSERT_EQ(state.source_adjustments.size(), 1u);
                EXPECT_EQ(
                    state.source_adjustments[0],
                    (Json{{"source", "기계 심장 · 안드로이드 미장착"},
                          {"api_option", "페어리 하트"},
                          {"reason", "안드로이드 미장착이 확인되어 하트의 능력치·잠재능력·스타포스를 제외했습니다."},
                          {"reference", cp::reference_source(cp::Reference::MechanicalHeart)}}));
            } else {
                EXPECT_TRUE(state.source_adjustments.empty()) << label;
            }
        }
    }
}

TEST(AuditInputs, HeartRemovalTakesEveryEqualItem)
{
    // Worn twice with a hat between, so the test fails if removal stops at the first match or
    // disturbs the rest of the list. The adjustment names both copies, joined by a comma.
    const Json heart = audit::item("기계 심장", "페어리 하트");
    Json data = audit::payload_set("히어로", Json::array({heart, audit::item("모자", "모자 A"), heart}));
    data[std::string(cp::ANDROID_ENDPOINT)] = {{"android_name", nullptr}};
    const cp::AuditState state = audit::inputs(data);
    EXPECT_EQ(item_names(state), (std::vector<std::string>{"모자 A"}));
    EXPECT_EQ(state.source_adjustments[0]["api_option"], "페어리 하트, 페어리 하트");
}

TEST(AuditInputs, EvanAndMechanicJobEquipment)
{
    Json data = audit::payload_set("에반", Json::array({audit::item("모자", "모자 A")}));
    // The tail and the wings are added behind the ordinary items, while the entry in the 모자 slot
    // is not. The mechanic list below is ignored for this job and brings no entry in missing.
    data["character/item-equipment"]["dragon_equipment"] = Json::array(
        {audit::item("모자", "드래곤 모자"), audit::item("드래곤 꼬리", "꼬리"), audit::item("드래곤 날개", "날개")});
    data["character/item-equipment"]["mechanic_equipment"] = Json::array({audit::item("엔진", "엔진")});
    EXPECT_EQ(item_names(audit::inputs(data)), (std::vector<std::string>{"모자 A", "꼬리", "날개"}));
    EXPECT_TRUE(audit::inputs(data).missing.empty());

    // Null stands for an absent key. All three leave the ordinary items in use and report the gap
    // once.
    for (const Json& list : {Json(), Json::object(), Json("엔진")}) {
        data = audit::payload_set("메카닉", Json::array({audit::item("모자", "모자 A")}));
        if (!list.is_null())
            data["character/item-equipment"]["mechanic_equipment"] = list;
        const cp::AuditState state = audit::inputs(data);
        EXPECT_EQ(state.missing, (std::vector<std::string>{"직업 전용 장비 정보 없음"})) << list.dump();
        EXPECT_EQ(item_names(state), (std::vector<std::string>{"모자 A"}));
    }
    data = audit::payload_set("메카닉");
    // An empty list is a valid answer, so nothing is missing.
    data["character/item-equipment"]["mechanic_equipment"] = Json::array();
    EXPECT_TRUE(audit::inputs(data).missing.empty());
}

TEST(AuditInputs, ZeroAstraReplacesTheSecondary)
{
    // These rows share the slot 보조무기, so only the part and the name can tell the Astra from the
    // items it replaces.
    const auto secondary = [](std::string_view name, std::string_view part) {
        Json row = audit::item("보조무기", name);
        row["item_equipment_part"] = part;
        return row;
    };
    const Json items = Json::array({secondary("아스트라 아워글라스", "보조무기"), secondary("라피스 9형", "대검"),
                                    secondary("", "태도"), audit::item("무기", "라즐리 9형")});
    Json data = audit::payload_set("제로", items);
    cp::AuditState state = audit::inputs(data);
    EXPECT_TRUE(state.zero_astra);
    // The 무기 row stays: the replacement concerns the secondary slot and not the weapon itself.
    EXPECT_EQ(item_names(state), (std::vector<std::string>{"아스트라 아워글라스", "라즐리 9형"}));
    ASSERT_EQ(state.source_adjustments.size(), 1u);
    // One adjustment covers both removed rows. The second has an empty name, which is why the
    // joined text ends with a comma and a space.
    EXPECT_EQ(state.source_adjustments[0],
              (Json{{"source", "제로 · 아스트라 보조 대체"},
                    {"api_option", "라피스 9형, "},
                    {"reason", "아스트라 아워글라스 착용 시 보조 슬롯의 라피스/라즐리 옵션은 대체되므로 중복 합산하지 "
                               "않습니다."},
                    {"reference", cp::reference_source(cp::Reference::ZeroAstraSecondary)}}));

    // Without the Astra, or for another job, every secondary stays.
    data = audit::payload_set("제로", Json::array({items[1], items[3]}));
    state = audit::inputs(data);
    EXPECT_FALSE(state.zero_astra);
    EXPECT_EQ(state.items.size(), 2u);
    data = audit::payload_set("히어로", items);
    state = audit::inputs(data);
    EXPECT_FALSE(state.zero_astra);
    EXPECT_EQ(state.items.size(), 4u);
    EXPECT_TRUE(state.source_adjustments.empty());
}

TEST(AuditInputs, InputsAreNotChanged)
{
    // Chosen so that the stage has to drop one item, the heart, and add another, the tail. Doing
    // either by editing the payload's own list would show up in the comparison with the copy.
    Json data = audit::payload_set("에반", Json::array({audit::item("기계 심장", "하트")}));
    data["character/item-equipment"]["dragon_equipment"] = Json::array({audit::item("드래곤 꼬리", "꼬리")});
    data[std::string(cp::ANDROID_ENDPOINT)] = {{"android_name", nullptr}};
    const Json before = data;
    cp::AuditState state = audit::inputs(data);
    // The equipment stage runs too, as it works through the same pointers into the payload set.
    cp::audit_equipment(state);
    EXPECT_EQ(data, before);
}

TEST(PayloadView, OverlaysReplaceEntriesWithoutTouchingTheSet)
{
    const Json data = audit::payload_set("히어로", Json::array({audit::item("무기", "검")}));
    const cp::PayloadView view(data);
    // Held by a shared pointer, so the view can refer to the replacement without copying it; the
    // address check below confirms this.
    auto equipment =
        std::make_shared<const Json>(Json{{"item_equipment", Json::array({audit::item("모자", "모자 B")})}});
    // with() returns a new view, so calls can be chained. A null pointer hides the entry, as if
    // the set did not have it.
    const cp::PayloadView swapped =
        view.with("character/item-equipment", equipment).with(std::string(cp::ANDROID_ENDPOINT), nullptr);
    EXPECT_EQ(swapped.entry("character/item-equipment"), equipment.get());
    EXPECT_FALSE(swapped.contains(cp::ANDROID_ENDPOINT));
    EXPECT_TRUE(view.contains(cp::ANDROID_ENDPOINT));
    // Entries without an overlay are handed out from the original set and not from a copy, so data
    // must outlive the view.
    EXPECT_EQ(view.entry("character/item-equipment"), &data["character/item-equipment"]);

    Json scratch;
    // Without overlays the original set is returned as it is, and nothing has to be combined.
    EXPECT_EQ(&view.whole(scratch), &data);
    // Keep scratch alive for as long as this reference is used.
    const Json& whole = swapped.whole(scratch);
    EXPECT_EQ(whole["character/item-equipment"], *equipment);
    EXPECT_FALSE(whole.contains(cp::ANDROID_ENDPOINT));

    const cp::AuditState state = cp::audit_inputs(swapped, std::string(audit::kStamp));
    ASSERT_EQ(state.items.size(), 1u);
    EXPECT_EQ((*state.items[0])["item_name"], "모자 B");

    // A payload set is a map from endpoint to payload, so a list is refused when the view is
    // built.
    EXPECT_THROW(cp::PayloadView(Json::array()), kelvarn::DataError);
}

// The audit dates its sources through the view; each overlay must read as the combined set does.
TEST(PayloadView, DatingReadsThroughOverlaysMatchTheCombinedSet)
{
    Json data = audit::full_payload_set();
    data["character/basic"]["character_class"] = "제논";
    data["character/symbol-equipment"] = {{"symbol", Json::array({audit::pre_patch_arcane_symbol()})}};

    // The payloads below are copied before they are changed, so data stays the common base under
    // all the views.
    Json cash = data["character/cashitem-equipment"];
    // One entry that ran out before the observed time of 1 October and one whose date cannot be
    // read, for the two counts near the end.
    cash["cash_item_equipment_base"][0]["date_option_expire"] = "2026-09-01T00:00+09:00";
    cash["cash_item_equipment_base"][1]["date_option_expire"] = "언젠가";
    Json equipment = data["character/item-equipment"];
    equipment["title"]["date_option_expire"] = "2026-09-30T00:00+09:00";
    Json artifact = data["user/union-artifact"];
    for (Json& crystal : artifact["union_artifact_crystal"])
        crystal["date_expire"] = "2026-09-01T00:00+09:00";
    Json champion = data["user/union-champion"];
    champion["union_champion"][0]["champion_name"] = "다른 캐릭터";
    Json failed_basic = data["character/basic"];
    failed_basic["fetch_error_type"] = "timeout"; // the dating reads the raw entry, failed or not
    // Two symbols where the base set has one, so a count of two shows that the overlay was read
    // and not the set below it.
    const Json symbols = {
        {"symbol", Json::array({audit::pre_patch_arcane_symbol(), audit::pre_patch_arcane_symbol()})}};

    // Moves each value into its own shared pointer, which keeps it alive for the views that hold
    // it.
    const auto shared = [](Json value) { return std::make_shared<const Json>(std::move(value)); };
    const cp::PayloadView base(data);
    // Covers no overlay, one, and two at once, entries hidden by null, a failed basic payload, and
    // a list where the cash items should be a map. Add a view here when the dating starts to read
    // another endpoint.
    const std::vector<cp::PayloadView> views = {
        base,
        base.with("character/cashitem-equipment", shared(cash)),
        base.with("character/item-equipment", shared(equipment)).with("user/union-artifact", shared(artifact)),
        base.with("user/union-champion", shared(champion)),
        base.with("character/basic", shared(failed_basic)).with("character/symbol-equipment", shared(symbols)),
        base.with("character/basic", nullptr).with("user/union-champion", nullptr),
        base.with("character/symbol-equipment", nullptr).with("character/cashitem-equipment", shared(Json::array())),
    };
    const cp::Moment observed = utc(2026, 10, 1);
    for (std::size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        Json scratch;
        // The combined set is the yardstick: the same functions run on it as on the view, and the
        // results must be equal.
        const Json& whole = views[i].whole(scratch);
        // Tried both ways, so that the comparison covers the HP setting on and off.
        for (bool include_hp : {false, true})
            EXPECT_EQ(cp::_option_source_dates(views[i], observed, include_hp),
                      cp::_option_source_dates(whole, observed, include_hp));
        EXPECT_EQ(cp::_xenon_source_dates(views[i], observed), cp::_xenon_source_dates(whole, observed));
        EXPECT_EQ(cp::_champion_eligible(views[i]), cp::_champion_eligible(whole));
    }
    // The overlays change what is found, so the comparisons above are not all of empty results.
    const Json dated = cp::_option_source_dates(views[1], observed);
    EXPECT_EQ(dated["expired_options"].size(), 1u);
    EXPECT_EQ(dated["invalid_options"].size(), 1u);
    EXPECT_EQ(cp::_option_source_dates(views[2], observed)["expired_artifacts"].size(), 9u);
    EXPECT_EQ(cp::_champion_eligible(base), std::optional<bool>(true));
    // The champion row now names another character, so the answer turns from true to false.
    EXPECT_EQ(cp::_champion_eligible(views[3]), std::optional<bool>(false));
    EXPECT_EQ(cp::_xenon_source_dates(views[4], observed)["symbol_rows"].size(), 2u);
}
