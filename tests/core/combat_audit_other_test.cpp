/*
 * Runs the audit's later sources (cash items, other stats, pets, skills) on fixture payloads and
 * checks what they leave in the state. A test usually swaps in one endpoint payload, passes it to
 * run_other, sometimes with an observation time, and reads the returned run. Booked amounts show
 * up as ledger rows in booking order and as totals, while ended effects go to a separate list with
 * warnings. Malformed required fields must end the run with a DataError. The last test fills many
 * endpoints at once to pin the order of the rows across sources.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_sources_support.h"
#include "kelvarn/base/errors.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;

namespace {

// Tail of the warning; the tests put the skill name in front of it. The comparison is on the full
// text, so a change of wording in the audit has to be repeated here.
constexpr std::string_view kEndedEffect = "의 종료된 효과가 API 응답에 남아 있습니다. 현재 전투력과 옵션의 갱신 시점이 "
                                          "다를 수 있어 프리셋 계산을 보류합니다.";

// Both parts are text on purpose: for a cash option a numeric option_value is an error, as
// RequiredFieldsEndTheAudit shows.
Json option(std::string_view type, std::string_view value)
{
    return Json{{"option_type", type}, {"option_value", value}};
}

// The default effect would book atk 5, so a skill created without an explicit effect still shows
// whether the audit counts it.
Json skill(std::string_view name, const Json& effect = "공격력 +5")
{
    Json entry = {{"skill_name", name}};
    // A null effect leaves the key out, which is a different input from an empty effect text.
    if (!effect.is_null())
        entry["skill_effect"] = effect;
    return entry;
}

Json skills(Json list)
{
    return Json{{"character_skill", std::move(list)}};
}

// The rows of this stage: everything after the character-wide sources (none in these fixtures).
std::vector<std::string> rows(const cp::AuditState& state)
{
    return audit::sources(state);
}

} // namespace

TEST(AuditOtherSources, AngelicBusterCashSlotRuleFromThePatch)
{
    // The whole entry is compared, so the wording of the reason and the reference constant are
    // part of what is pinned.
    const Json adjustment = {
        {"source", "엔젤릭버스터 · 캐시 능력치 적용 슬롯"},
        {"reason", "2026-09-17 변경에 따라 캐시 무기·반지는 일반 기본 슬롯, 나머지는 드레스 업 기본 슬롯의 옵션만 "
                   "합산합니다. 코디 프리셋은 제외합니다."},
        {"reference", cp::ANGELIC_CASH_SOURCE}};
    struct Case
    {
        std::string job;
        std::string stamp;
        bool adjusted;
    };
    // The rule starts at midnight on 2026-09-17 at +09:00. The second stamp is the same instant in
    // UTC (15:00 + 9 hours = 24:00), so offsets have to be applied before comparing. One second
    // earlier, or with another job, there is no entry.
    const std::vector<Case> cases = {
        {"엔젤릭버스터", "2026-09-17T00:00:00+09:00", true},
        {"엔젤릭버스터", "2026-09-16T15:00:00Z", true},
        {"엔젤릭버스터", "2026-09-16T23:59:59+09:00", false},
        {"카인", "2026-09-17T00:00:00+09:00", false},
    };
    for (const Case& c : cases) {
        const audit::Run run = audit::run_other(audit::payload_set(c.job), c.stamp);
        // Without an adjustment the field is an empty array, not null.
        EXPECT_EQ(run.state.source_adjustments, c.adjusted ? Json::array({adjustment}) : Json::array())
            << c.job << " " << c.stamp;
    }
}

TEST(AuditOtherSources, CashOptionsCountWhileActive)
{
    // The four items cover no expiry, expiry exactly at the observation time, expiry one second
    // later, and no option list. The second counts as expired already, so the end is exclusive,
    // and the last one adds nothing without being an error.
    const Json cash = {{"cash_item_equipment_base",
                        Json::array({{{"cash_item_equipment_slot", "모자"},
                                      {"cash_item_name", "모자 캐시"},
                                      {"cash_item_option", Json::array({option("공격력", "10"), option("STR", "20")})},
                                      {"date_option_expire", nullptr}},
                                     {{"cash_item_equipment_slot", "상의"},
                                      {"cash_item_name", "만료된 캐시"},
                                      {"cash_item_option", Json::array({option("마력", "10")})},
                                      {"date_option_expire", "2026-10-01T09:00:00+09:00"}}, // the observation instant
                                     {{"cash_item_equipment_slot", "하의"},
                                      {"cash_item_name", "기한 캐시"},
                                      {"cash_item_option", Json::array({option("DEX", "7")})},
                                      {"date_option_expire", "2026-10-01T09:00:01+09:00"}},
                                     {{"cash_item_equipment_slot", "신발"}, {"cash_item_name", "옵션 없는 캐시"}}})}};
    const audit::Run run = audit::run_other(audit::with_payload("히어로", "character/cashitem-equipment", cash));
    const cp::AuditState& state = run.state;
    // There is one row per option, not per item, which is why the first hat appears twice.
    EXPECT_EQ(rows(state), (std::vector<std::string>{"캐시 · 모자 캐시 · 공격력", "캐시 · 모자 캐시 · STR",
                                                     "캐시 · 기한 캐시 · DEX"}));
    EXPECT_EQ(audit::row(state, "캐시 · 모자 캐시 · 공격력"), (Json{{"atk", "10"}}));
    EXPECT_EQ(audit::row(state, "캐시 · 기한 캐시 · DEX"), (Json{{"DEX", "7"}}));
    // The expired item carried magic 10; it must be missing from the totals as well as from the
    // ledger.
    EXPECT_EQ(state.values.at("magic").str(), "0");
}

TEST(AuditOtherSources, OtherStatPercentRows)
{
    // The all-stat percentage spreads over four stats; HP is not among them.
    const Json all_stat_5 = {{"STRPer", "5"}, {"DEXPer", "5"}, {"INTPer", "5"}, {"LUKPer", "5"}};
    struct Case
    {
        std::string name;
        Json value;
        Json row; // null: no row
    };
    // When the whole name is a known percent label, the value is read as a percentage whether it
    // is the number 5 or the text "5%". Other names are read together with their value as ordinary
    // option text, so STR with "30" gives a flat STR 30.
    const std::vector<Case> cases = {
        {"올스탯 (+%)", 5, all_stat_5},
        {"올스탯 (+%)", "5%", all_stat_5},
        {"공격력(+%)", 10, {{"atkPer", "10"}}},
        {"마력\u3000(+%)", "4", {{"magicPer", "4"}}}, // any white space Python knows
        {"STR (+%)", 2.5, {{"STRPer", "2.5"}}},
        {"보스 몬스터 공격 시 데미지", "10%", {{"boss", "10"}}},
        {"STR", "30", {{"STR", "30"}}},
        {"마력 (+%) 추가", "4", nullptr}, // not the whole name: read as written
    };
    for (const Case& c : cases) {
        const Json payload = {
            {"other_stat",
             Json::array({{{"other_stat_type", "메이플 구독"},
                           {"stat_info", Json::array({{{"stat_name", c.name}, {"stat_value", c.value}}})}}})}};
        const audit::Run run = audit::run_other(audit::with_payload("히어로", "character/other-stat", payload));
        // For a source without a row the helper yields null, so the last case compares null with
        // null.
        EXPECT_EQ(audit::row(run.state, "구독·기타 · 메이플 구독 · " + c.name), c.row)
            << c.name << " " << c.value.dump();
        // The size check also catches a row booked under an unexpected label, which the lookup by
        // name would miss.
        EXPECT_EQ(run.state.ledger.size(), c.row.is_null() ? 0u : 1u) << c.name;
    }

    // The Demon Avenger reads HP rows.
    const Json hp = {
        {"other_stat",
         Json::array({{{"other_stat_type", "기타"},
                       {"stat_info", Json::array({{{"stat_name", "최대 HP (+%)"}, {"stat_value", "3"}}})}}})}};
    // The same kind of row gives an HPPer amount here because this job has HP fields.
    const audit::Run da = audit::run_other(audit::with_payload("데몬어벤져", "character/other-stat", hp));
    EXPECT_EQ(audit::row(da.state, "구독·기타 · 기타 · 최대 HP (+%)"), (Json{{"HPPer", "3"}}));
}

TEST(AuditOtherSources, PetsReadTheWorldShareKeysWhenActivated)
{
    // Pet 1 exists only under its own key and pet 2 only under the shared key, so the number in
    // the row label tells which set was read. The empty third pet must add no row.
    const Json pets = {{"pet_1_equipment", {{"item_option", Json::array({option("공격력", "3")})}}},
                       {"world_share_pet_2_equipment", {{"item_option", Json::array({option("마력", "4")})}}},
                       {"world_share_pet_3_equipment", Json::object()}};
    struct Case
    {
        Json flag; // null: no flag
        std::vector<std::string> rows;
    };
    // The flag works as text or as a number. Once it is 1, the shared keys replace the character's
    // own pets instead of adding to them.
    const std::vector<Case> cases = {
        {"1", {"펫 장비 · 2 · 마력"}},
        {1, {"펫 장비 · 2 · 마력"}},
        {"0", {"펫 장비 · 1 · 공격력"}},
        {nullptr, {"펫 장비 · 1 · 공격력"}},
    };
    for (const Case& c : cases) {
        Json payload = pets;
        // A null case leaves the key out of the payload, so the fallback for a missing flag is
        // what gets tested.
        if (!c.flag.is_null())
            payload["pet_activate_flag"] = c.flag;
        const audit::Run run = audit::run_other(audit::with_payload("히어로", "character/pet-equipment", payload));
        EXPECT_EQ(rows(run.state), c.rows) << c.flag.dump();
    }
}

TEST(AuditOtherSources, SkillListKeepsNamedMaps)
{
    // The first four entries are a bare string, an empty name, a numeric name and a missing name.
    // They are dropped without an error, which leaves the entries at positions 4 and 5.
    const Json list = Json::array({"문자",
                                   skill(""),
                                   {{"skill_name", 5}},
                                   {{"skill_effect", "공격력 +5"}},
                                   skill("컨버전 스타포스"),
                                   skill("아무 스킬")});
    const audit::Run run = audit::run_other(audit::with_payload("히어로", "character/skill:0", skills(list)));
    const cp::AuditState& state = run.state;
    ASSERT_EQ(state.skills.size(), 2u);
    // The state keeps pointers into the payload, not copies, so the data has to live as long as
    // the state. The run carries both for that reason.
    EXPECT_EQ(state.skills[0], &run.data->at("character/skill:0").at("character_skill").at(4));
    EXPECT_EQ(state.skills[1], &run.data->at("character/skill:0").at("character_skill").at(5));
    EXPECT_TRUE(state.ledger.empty()); // an ordinary skill adds nothing

    // A null, missing or non-list value means no skills and is not an error.
    for (const Json& payload :
         {Json{{"character_skill", nullptr}}, Json::object(), Json{{"character_skill", "없음"}}}) {
        const audit::Run empty = audit::run_other(audit::with_payload("히어로", "character/skill:0", payload));
        EXPECT_TRUE(empty.state.skills.empty()) << payload.dump();
    }
}

TEST(AuditOtherSources, EndedEventEffectsAreKeptAsideWithAWarning)
{
    struct Case
    {
        std::string name;
        std::string stamp;
        bool booked;
        bool ended;
    };
    // The first event runs from 2026-06-18 00:00 up to, but not including, 2026-09-24 00:00 at
    // +09:00; half a second before the end it is still booked. The second one counts as ended once
    // 23:59:59 on 2025-11-26 has passed, even by a microsecond: 14:59:59.000001Z is
    // 23:59:59.000001 at +09:00. Before its start an event is neither booked nor reported.
    const std::vector<Case> cases = {
        {"훈련 일지", "2026-09-23T23:59:59.5+09:00", true, false},
        {"훈련 일지", "2026-09-24T00:00:00+09:00", false, true},
        {"훈련 일지", "2026-06-18T00:00:00+09:00", true, false},
        {"훈련 일지", "2026-06-17T23:59:59+09:00", false, false},
        {"메이플 아지트 특별 메뉴", "2025-11-26T23:59:59+09:00", false, false},
        {"메이플 아지트 특별 메뉴", "2025-11-27T00:00:00+09:00", false, true},
        {"메이플 아지트 특별 메뉴", "2025-11-26T14:59:59.000001Z", false, true},
    };
    // The text expands to 30 for each of the four stats plus atk 30, so a booked case has a
    // five-field row.
    const Json effect = "올스탯 +30, 공격력 +30";
    for (const Case& c : cases) {
        const audit::Run run = audit::run_other(
            audit::with_payload("히어로", "character/skill:0", skills(Json::array({skill(c.name, effect)}))), c.stamp);
        const cp::AuditState& state = run.state;
        const std::string label = c.name + " " + c.stamp;
        EXPECT_EQ(rows(state), c.booked ? std::vector<std::string>{"이벤트 · " + c.name} : std::vector<std::string>{})
            << label;
        if (c.booked) {
            EXPECT_EQ(audit::row(state, "이벤트 · " + c.name),
                      (Json{{"STR", "30"}, {"DEX", "30"}, {"INT", "30"}, {"LUK", "30"}, {"atk", "30"}}));
        }
        // The warning must land in both lists once. The string_view is turned into a string first
        // because the two types cannot be joined with plus in the C++ standards before C++26.
        const std::string warning = c.name + std::string(kEndedEffect);
        EXPECT_EQ(audit::count(state.source_consistency_warnings, warning), c.ended ? 1u : 0u) << label;
        EXPECT_EQ(audit::count(state.assumptions, warning), c.ended ? 1u : 0u) << label;
        if (!c.ended) {
            EXPECT_TRUE(state.expired_skill_effects.empty()) << label;
            // Cases that have not ended stop here, since the checks below index into the list of
            // ended effects.
            continue;
        }
        ASSERT_EQ(state.expired_skill_effects.size(), 1u) << label;
        EXPECT_EQ(state.expired_skill_effects[0].first, c.name);
        // The parsed effect is kept beside its name, so the amounts remain available although they
        // were not booked.
        EXPECT_EQ(state.expired_skill_effects[0].second, cp::parse_options(effect.get<std::string>()));
        EXPECT_EQ(state.values.at("atk").str(), "0") << label; // never booked
    }

    // An ended event without an effect leaves nothing to warn about.
    const audit::Run silent = audit::run_other(
        audit::with_payload("히어로", "character/skill:0",
                            skills(Json::array({skill("훈련 일지", ""), skill("훈련 일지", nullptr)}))),
        "2026-09-24T00:00:00+09:00");
    // One skill has an empty effect text and the other no effect key. The stamp is the first
    // instant at which a real effect would have caused a warning.
    EXPECT_TRUE(silent.state.expired_skill_effects.empty());
    EXPECT_TRUE(silent.state.source_consistency_warnings.empty());
}

TEST(AuditOtherSources, WinterPowerupCountsOnceInsideItsWindow)
{
    const Json twice =
        skills(Json::array({skill("윈터 파워업", "보스 데미지 +20%"), skill("윈터 파워업", "보스 데미지 +20%")}));
    // Two identical skills give boss 20, not 40.
    const audit::Run inside =
        audit::run_other(audit::with_payload("히어로", "character/skill:0", twice), "2026-12-01T00:00:00+09:00");
    EXPECT_EQ(rows(inside.state), (std::vector<std::string>{"이벤트 · 윈터 파워업"}));
    EXPECT_EQ(audit::row(inside.state, "이벤트 · 윈터 파워업"), (Json{{"boss", "20"}}));

    // A first skill without an effect gives way to the next one of the name.
    const Json later = skills(Json::array({skill("윈터 파워업", "공격력 +5%"), skill("윈터 파워업", "공격력 +10")}));
    // The first text is not empty but yields nothing to book, so the choice depends on the parsed
    // effect and not on the text being there. The stamp is also the first instant of the window.
    const audit::Run second =
        audit::run_other(audit::with_payload("히어로", "character/skill:0", later), "2026-11-19T00:00:00+09:00");
    EXPECT_EQ(audit::row(second.state, "이벤트 · 윈터 파워업"), (Json{{"atk", "10"}}));

    // One second before the window opens, nothing is booked and nothing is recorded as ended.
    const audit::Run before =
        audit::run_other(audit::with_payload("히어로", "character/skill:0", twice), "2026-11-18T23:59:59+09:00");
    EXPECT_TRUE(before.state.ledger.empty());
    EXPECT_TRUE(before.state.expired_skill_effects.empty());

    const audit::Run after =
        audit::run_other(audit::with_payload("히어로", "character/skill:0", twice), "2026-12-31T00:00:00+09:00");
    EXPECT_TRUE(after.state.ledger.empty());
    // The once-only rule applies to booking. After the window both skills are kept, and the
    // warning appears twice.
    ASSERT_EQ(after.state.expired_skill_effects.size(), 2u);
    // The kept map holds just the field named in the text, with no zero entries for the others.
    EXPECT_EQ(after.state.expired_skill_effects[0].second, (cp::ValueMap{{"boss", kelvarn::Decimal(20)}}));
    EXPECT_EQ(audit::count(after.state.source_consistency_warnings, "윈터 파워업" + std::string(kEndedEffect)), 2u);
}

TEST(AuditOtherSources, CountedSkillsAndTheirLabels)
{
    Json data = audit::with_payload(
        "히어로", "character/skill:0",
        skills(Json::array({skill("아르고 호의 가호"), skill("루나 드림X"), skill("루나 드림"), skill("루나 파워업"),
                            skill("초월 : 결전의 의지"), skill("환영의 마법"), skill("메이플 스위츠"),
                            skill("쓸만한 샤프 아이즈"), skill("쓸만한 하이퍼 바디"), skill("아무 스킬"),
                            skill("루나 게더링", "마력 +0")})));
    // The set names two skills in brackets and has no stats of its own, so it adds no row itself.
    // It does decide whether a usable skill counts.
    data["character/set-effect"] = {
        {"set_effect", Json::array({{{"set_name", "마이스터 세트"},
                                     {"set_effect_info",
                                      Json::array({{{"set_count", 2},
                                                    {"set_option", "[쓸만한 샤프 아이즈] 스킬 사용 가능, [환영의 마법] "
                                                                   "스킬 사용 가능"}}})}}})}};
    const audit::Run run = audit::run_other(data);
    // Rows follow the order of the skill list. Sharp Eyes is booked because the set grants it,
    // while Hyper Body has no such grant and is absent. The other skill named by the set keeps its
    // event label and appears once. The skill with an amount of zero leaves no row.
    EXPECT_EQ(rows(run.state), (std::vector<std::string>{
                                   "이벤트 · 아르고 호의 가호",
                                   "스킬 예외 · 루나 드림X",
                                   "스킬 예외 · 루나 드림",
                                   "스킬 예외 · 루나 파워업",
                                   "스킬 예외 · 초월 : 결전의 의지",
                                   "이벤트 · 환영의 마법",
                                   "이벤트 · 메이플 스위츠",
                                   "스킬 예외 · 쓸만한 샤프 아이즈",
                               }));
    // The amount comes from the default effect of the skill helper.
    EXPECT_EQ(audit::row(run.state, "이벤트 · 아르고 호의 가호"), (Json{{"atk", "5"}}));
}

TEST(AuditOtherSources, BlessingsTakeTheLargestOfEachField)
{
    const Json both = skills(Json::array(
        {skill("정령의 축복", "공격력 +30"), skill("아무 스킬"), skill("여제의 축복", "공격력 +20, 마력 +40")}));
    const audit::Run run = audit::run_other(audit::with_payload("히어로", "character/skill:0", both));
    EXPECT_EQ(rows(run.state), (std::vector<std::string>{"축복 · 중복 없이 최대 효과"}));
    // The two skills share one row: atk is the larger of 30 and 20, and magic is 40 because the
    // first skill has none.
    EXPECT_EQ(audit::row(run.state, "축복 · 중복 없이 최대 효과"), (Json{{"atk", "30"}, {"magic", "40"}}));

    const audit::Run none = audit::run_other(audit::with_payload("히어로", "character/skill:0", skills(Json::array())));
    // With no blessing present the maxima are zero, and a booking of zeros writes no row.
    EXPECT_TRUE(none.state.ledger.empty());

    // A blessing is booked by that row alone, even when a set names it.
    Json data =
        audit::with_payload("히어로", "character/skill:0", skills(Json::array({skill("정령의 축복", "공격력 +30")})));
    data["character/set-effect"] = {
        {"set_effect",
         Json::array({{{"set_name", "세트"},
                       {"set_effect_info",
                        Json::array({{{"set_count", 2}, {"set_option", "[정령의 축복] 스킬 사용 가능"}}})}}})}};
    const audit::Run granted = audit::run_other(data);
    EXPECT_EQ(rows(granted.state), (std::vector<std::string>{"축복 · 중복 없이 최대 효과"}));
    // Booking the skill again through the set grant would show here as 60.
    EXPECT_EQ(granted.state.values.at("atk").str(), "30");
}

TEST(AuditOtherSources, RequiredFieldsEndTheAudit)
{
    struct Case
    {
        std::string endpoint;
        Json payload;
    };
    // Each payload breaks one thing: a field is missing, a value has the wrong type, or a list is
    // replaced by something else. The first case shows that a cash item needs its name even when
    // its option list is empty. The third rejects a numeric option value, although numeric values
    // are accepted for other stats.
    const std::vector<Case> cases = {
        {"character/cashitem-equipment",
         {{"cash_item_equipment_base", Json::array({{{"cash_item_option", Json::array()}}})}}},
        {"character/cashitem-equipment",
         {{"cash_item_equipment_base",
           Json::array(
               {{{"cash_item_name", "캐시"}, {"cash_item_option", Json::array({{{"option_type", "공격력"}}})}}})}}},
        {"character/cashitem-equipment",
         {{"cash_item_equipment_base",
           Json::array({{{"cash_item_name", "캐시"},
                         {"cash_item_option", Json::array({{{"option_type", "공격력"}, {"option_value", 10}}})}}})}}},
        {"character/cashitem-equipment",
         {{"cash_item_equipment_base",
           Json::array({{{"cash_item_name", "캐시"}, {"cash_item_option", "공격력 10"}}})}}},
        {"character/other-stat", {{"other_stat", Json::array({{{"stat_info", Json::array()}}})}}},
        {"character/other-stat", {{"other_stat", {{"other_stat_type", "기타"}}}}},
        {"character/other-stat",
         {{"other_stat",
           Json::array({{{"other_stat_type", "기타"}, {"stat_info", Json::array({{{"stat_name", "STR"}}})}}})}}},
        {"character/other-stat",
         {{"other_stat",
           Json::array({{{"other_stat_type", "기타"}, {"stat_info", Json::array({{{"stat_value", "3"}}})}}})}}},
        {"character/other-stat",
         {{"other_stat", Json::array({{{"other_stat_type", "기타"},
                                       {"stat_info", Json::array({{{"stat_name", 7}, {"stat_value", "3"}}})}}})}}},
        {"character/pet-equipment", {{"pet_1_equipment", "없음"}}},
        {"character/pet-equipment", {{"pet_1_equipment", {{"item_option", Json::array({"공격력 3"})}}}}},
        {"character/pet-equipment",
         {{"pet_activate_flag", "1"},
          {"world_share_pet_3_equipment", {{"item_option", Json::array({{{"option_value", "3"}}})}}}}},
    };
    // The label prints endpoint and payload, since several cases share an endpoint and could not
    // be told apart otherwise.
    for (const Case& c : cases)
        EXPECT_THROW(audit::run_other(audit::with_payload("히어로", c.endpoint, c.payload)), kelvarn::DataError)
            << c.endpoint << " " << c.payload.dump();

    // Only a counted row must carry its name.
    const Json expired = {
        {"cash_item_equipment_base", Json::array({{{"cash_item_option", Json::array({option("공격력", "10")})},
                                                   {"date_option_expire", "2026-01-01T00:00:00+09:00"}}})}};
    // The item has no name but expired before the observation time. Expiry therefore has to be
    // checked before the name is required; the other order would throw here.
    EXPECT_NO_THROW(audit::run_other(audit::with_payload("히어로", "character/cashitem-equipment", expired)));
}

TEST(AuditOtherSources, EverySourceInItsPlace)
{
    Json data = audit::payload_set("히어로");
    // The champion row further down carries the same name, and the test ends by expecting
    // champion_eligible to be true.
    data["character/basic"]["character_name"] = "나";
    audit::set_stat(data, "AP 배분 STR", "100");
    data["character/set-effect"] = {
        {"set_effect",
         Json::array({{{"set_name", "보스 세트"},
                       {"set_effect_info", Json::array({{{"set_count", 2}, {"set_option", "STR : +10"}}})}}})}};
    // This adds one key to the fixture's equipment payload, whereas most of the assignments here
    // replace an endpoint payload completely.
    data["character/item-equipment"]["title"] = {{"title_name", "칭호 A"}, {"title_description", "올스탯 : +10"}};
    data["user/union-artifact"] = {{"union_artifact_effect", Json::array({{{"name", "올스탯 150 증가"}}})}};
    data["user/union-champion"] = {{"union_champion", Json::array({{{"champion_name", "나"}}})},
                                   {"champion_badge_total_info", Json::array({{{"stat", "공격력/마력 10 증가"}}})}};
    // The two texts look alike but go to different fields: the occupied stat to STR, the raider
    // stat to STRAbs.
    data["user/union-raider"] = {{"union_occupied_stat", Json::array({"STR 5 증가"})},
                                 {"union_raider_stat", Json::array({"STR 80 증가"})}};
    // The preset number selects which hyper_stat_preset key is read.
    data["character/hyper-stat"] = {
        {"use_preset_no", "1"},
        {"hyper_stat_preset_1", Json::array({{{"stat_type", "STR"}, {"stat_increase", "STR 30 증가"}}})}};
    data["character/ability"] = {{"ability_info", Json::array({{{"ability_value", "STR 30 증가"}}})}};
    data["character/symbol-equipment"] = {{"symbol", Json::array({{{"symbol_str", "100"}}})}};
    // The second sub stat has level 0 and no name; it must add no row and raise no error.
    data["character/hexamatrix-stat"] = {
        {"character_hexa_stat_core", Json::array({{{"main_stat_name", "공격력 증가"},
                                                   {"main_stat_level", 1},
                                                   {"sub_stat_name_1", "보스 데미지 증가"},
                                                   {"sub_stat_level_1", 1},
                                                   {"sub_stat_level_2", 0}}})}};
    data["character/cashitem-equipment"] = {
        {"cash_item_equipment_base",
         Json::array({{{"cash_item_name", "캐시 A"}, {"cash_item_option", Json::array({option("공격력", "5")})}}})}};
    data["character/other-stat"] = {
        {"other_stat",
         Json::array({{{"other_stat_type", "메이플 구독"},
                       {"stat_info", Json::array({{{"stat_name", "올스탯 (+%)"}, {"stat_value", "1"}}})}}})}};
    // No activation flag is set, so the pet is read from its own key.
    data["character/pet-equipment"] = {{"pet_1_equipment", {{"item_option", Json::array({option("공격력", "3")})}}}};
    // The event skill stands before the blessing here, yet the blessing row is expected first, so
    // these two do not follow the list order.
    data["character/skill:0"] =
        skills(Json::array({skill("아르고 호의 가호"), skill("정령의 축복", "공격력 +30, 마력 +30")}));

    const audit::Run run = audit::run_other(data);
    const cp::AuditState& state = run.state;
    // The ledger order is fixed by the sequence in which the sources are read. Moving a source in
    // the audit changes this list even when the totals stay the same.
    EXPECT_EQ(rows(state), (std::vector<std::string>{
                               "AP · STR",
                               "세트 · 보스 세트 · 2세트",
                               "칭호 · 칭호 A",
                               "아티팩트 · 올스탯 150 증가",
                               "유니온 챔피언 · 공격력/마력 10 증가",
                               "유니온 배치 · STR 5 증가",
                               "유니온 대원 · 1 · STR 80 증가",
                               "하이퍼 · STR",
                               "어빌리티 · STR 30 증가",
                               "심볼 · STR",
                               "HEXA 스탯 I · 주 능력치",
                               "HEXA 스탯 I · 보조 능력치 1",
                               "캐시 · 캐시 A · 공격력",
                               "구독·기타 · 메이플 구독 · 올스탯 (+%)",
                               "펫 장비 · 1 · 공격력",
                               "축복 · 중복 없이 최대 효과",
                               "이벤트 · 아르고 호의 가호",
                           }));
    // Flat sources raise STR, the raider, hyper, ability and symbol rows the flat-only field.
    EXPECT_EQ(state.values.at("STR").str(), "275");
    // STR is 100 from AP, 10 from the set, 10 from the title, 150 from the artifact and 5 from the
    // occupied stat, which makes 275. STRAbs is 80 from the raider, 30 from hyper, 30 from ability
    // and 100 from the symbol, which makes 240. The 1 percent from other stats is kept apart in
    // STRPer.
    EXPECT_EQ(state.values.at("STRAbs").str(), "240");
    // A missing weapon is recorded here and does not stop the run, unlike the malformed fields
    // tested above.
    EXPECT_EQ(state.missing, (std::vector<std::string>{"무기 정보 없음"}));
    EXPECT_EQ(state.champion_eligible, true);
}
