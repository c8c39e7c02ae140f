/*
 * Runs the audit on small made-up payload sets and checks what it books for a character's AP,
 * sets, title, union, hyper stats, abilities, symbols and HEXA stats. A test puts one payload
 * under its endpoint name, calls audit::run, and reads the resulting state: ledger rows by source
 * label, messages in missing, source adjustments, summed values and the multiplier. Amounts are
 * compared as decimal text and rows in booking order, so a change of scale, label or order fails a
 * test. Some state members point into the payload set, which is why a run keeps its data beside
 * its state. The last tests separate malformed fields, which throw DataError, from absent
 * payloads, which book nothing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_sources_support.h"
#include "kelvarn/base/errors.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;

namespace {

constexpr std::string_view kNoWeapon = "무기 정보 없음";
constexpr std::string_view kNoShieldDamage = "루인 포스실드의 장비 고유 최종 데미지 설명을 확인할 수 없습니다.";
constexpr std::string_view kChallengerUnverified = "이 시점 또는 옵션의 도전자 8세트 적용 규칙은 검증되지 않았습니다.";
constexpr std::string_view kNoChampion = "유니온 챔피언 등록 여부 정보 없음";
constexpr std::string_view kNoHyperPreset = "현재 하이퍼 스탯 프리셋 정보 없음";
// A prefix: the audit appends the full ability text, so the test joins the two before counting.
constexpr std::string_view kUnknownApConversion = "이 AP 전환 어빌리티의 적용 규칙은 확인할 수 없습니다: ";
constexpr std::string_view kHexaLevelRange = "HEXA 스탯 레벨 범위 오류";

// Builds a payload with one set and one count entry. The count is taken as Json because tests pass
// numbers, text and a float, and its form affects both the label and the Challenger check.
Json set_effect(std::string_view name, const Json& count, std::string_view option)
{
    return Json{{"set_effect",
                 Json::array({{{"set_name", name},
                               {"set_effect_info", Json::array({{{"set_count", count}, {"set_option", option}}})}}})}};
}

Json hexa_core(const Json& fields)
{
    return Json{{"character_hexa_stat_core", Json::array({fields})}};
}

// The sources booked after AP (the payload set's AP entries are all 0 and book nothing).
std::vector<std::string> rows(const cp::AuditState& state)
{
    return audit::sources(state);
}

} // namespace

TEST(AuditCharacterSources, MissingWeaponIsReported)
{
    const audit::Run bare = audit::run(audit::payload_set("히어로"));
    EXPECT_EQ(audit::count(bare.state.missing, kNoWeapon), 1u);
    // An arbitrary item name is enough; what counts is that something fills the weapon slot.
    const audit::Run armed = audit::run(audit::payload_set("히어로", Json::array({audit::item("무기", "아무 검")})));
    EXPECT_EQ(audit::count(armed.state.missing, kNoWeapon), 0u);
}

// The shield's bonus is a factor on the common multiplier and not a ledger row. It needs one of
// the two Demon jobs and a description with the exact 10% phrase; otherwise the factor stays out.
TEST(AuditCharacterSources, RuinForceShieldRaisesTheMultiplier)
{
    struct Case
    {
        std::string job;
        Json description;
        // Adds a Genesis weapon, which brings a 1.1 factor of its own.
        bool genesis;
        std::string multiplier;
        // Whether the shield's factor is recorded in source_adjustments.
        bool adjusted;
        // Whether the description is reported as unreadable. This happens for the Demon jobs
        // alone; a Hero with the shield gets no message.
        bool unreadable;
    };
    // With both factors 1.1 * 1.1 = 1.21. The Hero with a Genesis weapon gets 1.1 from the weapon
    // alone. Readings of 10.0% and full-width digits pass, while 8% or a phrase without its
    // particle does not.
    const std::vector<Case> cases = {
        {"데몬슬레이어", "최종 데미지가 10% 증가", false, "1.1", true, false},
        {"데몬슬레이어", "최종 데미지가 10% 증가", true, "1.21", true, false},
        {"데몬어벤져", "방패 고유 효과: 최종 데미지가 10.0% 증가합니다.", false, "1.1", true, false},
        {"데몬슬레이어", "최종 데미지가 １０% 증가", false, "1.1", true, false}, // full-width digits
        {"데몬슬레이어", "최종 데미지가 8% 증가", false, "1", false, true},
        {"데몬슬레이어", "최종 데미지 10% 증가", false, "1", false, true},
        {"데몬슬레이어", nullptr, false, "1", false, true},
        {"히어로", "최종 데미지가 10% 증가", false, "1", false, false},
        {"히어로", "최종 데미지가 10% 증가", true, "1.1", false, false},
    };
    for (const Case& c : cases) {
        Json shield = audit::item("보조무기", "루인 포스실드");
        // For null the key is left out altogether, which tests an item without a description.
        if (!c.description.is_null())
            shield["item_description"] = c.description;
        Json items = Json::array({shield});
        if (c.genesis)
            items.push_back(audit::item("무기", "제네시스 데스페라도"));
        const audit::Run run = audit::run(audit::payload_set(c.job, items));
        const cp::AuditState& state = run.state;
        const std::string label = c.job + " " + c.description.dump();
        EXPECT_EQ(state.multiplier.str(), c.multiplier) << label;
        EXPECT_TRUE(state.ledger.empty()) << label; // the shield books no row of its own
        EXPECT_EQ(audit::count(state.missing, kNoShieldDamage), c.unreadable ? 1u : 0u) << label;
        // The Genesis factor adds no adjustment either, so the list is empty even for the Hero
        // whose multiplier is 1.1.
        if (!c.adjusted) {
            EXPECT_TRUE(state.source_adjustments.empty()) << label;
            continue;
        }
        ASSERT_EQ(state.source_adjustments.size(), 1u) << label;
        EXPECT_EQ(state.source_adjustments[0],
                  (Json{{"source", "장비 · 루인 포스실드"},
                        {"api_option", c.description},
                        {"reason", "루인 포스실드의 장비 고유 최종 데미지 10%를 공통 배율에 반영했습니다."}}))
            << label;
    }
}

TEST(AuditCharacterSources, ApRowsBookEachPresentEntry)
{
    Json data = audit::payload_set("히어로");
    audit::set_stat(data, "AP 배분 STR", "1004");
    audit::set_stat(data, "AP 배분 DEX", nullptr);
    audit::set_stat(data, "AP 배분 LUK", "4");
    audit::set_stat(data, "AP 배분 HP", "500"); // not a field of this job: never booked
    const audit::Run hero = audit::run(data);
    // A Hero books DEX and LUK points as well as STR when they are given; the null DEX makes no
    // row.
    EXPECT_EQ(rows(hero.state), (std::vector<std::string>{"AP · STR", "AP · LUK"}));
    EXPECT_EQ(audit::row(hero.state, "AP · STR"), (Json{{"STR", "1004"}}));
    EXPECT_EQ(hero.state.values.at("STR").str(), "1004");

    Json avenger = audit::payload_set("데몬어벤져");
    audit::set_stat(avenger, "AP 배분 HP", "2030");
    audit::set_stat(avenger, "AP 배분 STR", "");
    const audit::Run da = audit::run(avenger);
    EXPECT_EQ(rows(da.state), (std::vector<std::string>{"AP · HP"}));
    EXPECT_EQ(audit::row(da.state, "AP · HP"), (Json{{"HP", "2030"}}));
}

// Set HP counts at four fifths for this job, with the fraction dropped: 1250 * 0.8 = 1000, and 999
// * 0.8 = 799.2 is booked as 799. HP from AP is not scaled, as the 2030 in the test above shows.
TEST(AuditCharacterSources, DemonAvengerSetHpIsScaled)
{
    for (const auto& [hp, booked] :
         std::vector<std::pair<std::string, std::string>>{{"1250", "1000"}, {"999", "799"}}) {
        const audit::Run run = audit::run(audit::with_payload("데몬어벤져", "character/set-effect",
                                                              set_effect("루타비스 세트", 2, "최대 HP : +" + hp)));
        EXPECT_EQ(audit::row(run.state, "세트 · 루타비스 세트 · 2세트"), (Json{{"HP", booked}})) << hp;
    }
    // Other jobs read no HP at all.
    const audit::Run hero = audit::run(
        audit::with_payload("히어로", "character/set-effect", set_effect("루타비스 세트", 2, "최대 HP : +1250")));
    // A source whose options give the job nothing leaves no row at all, not an empty one.
    EXPECT_TRUE(hero.state.ledger.empty());
}

TEST(AuditCharacterSources, SetLabelsUseTheCountText)
{
    Json sets = set_effect("보스 세트", 3, "STR : +10");
    // A null count turns into empty text, so the label ends in the bare word for set.
    sets["set_effect"][0]["set_effect_info"].push_back({{"set_count", nullptr}, {"set_option", "DEX : +5"}});
    // The option parses to zero, and a zero amount makes no row even though the count is valid.
    sets["set_effect"][0]["set_effect_info"].push_back({{"set_count", "4"}, {"set_option", "공격력 : +0"}});
    const audit::Run run = audit::run(audit::with_payload("히어로", "character/set-effect", sets));
    EXPECT_EQ(rows(run.state), (std::vector<std::string>{"세트 · 보스 세트 · 3세트", "세트 · 보스 세트 · 세트"}));
    EXPECT_EQ(audit::row(run.state, "세트 · 보스 세트 · 세트"), (Json{{"DEX", "5"}}));
}

// The API reports an eighth step that the official set table lacks. The audit cancels it with a
// second, negative row, but just when the time window, the exact option and the worn Challenger
// items all fit; otherwise it keeps the row and reports the rule as unverified.
TEST(AuditCharacterSources, ChallengerEightSetCorrection)
{
    constexpr std::string_view kSet = "도전자의 장비 세트 (전사)";
    const std::string set_row = "세트 · " + std::string(kSet) + " · 8세트";
    const std::string correction = "공식 세트표 보정 · " + std::string(kSet) + " · 8세트 제외";
    const Json worn = audit::item("모자", "도전자의 모자");
    // Its expiry lies before the stamp of the case that wears it. One expired Challenger item is
    // enough to withhold the correction, even with a valid one beside it.
    const Json expired = [] {
        Json item = audit::item("장갑", "도전자의 장갑");
        item["date_expire"] = "2026-06-20T00:00:00+09:00";
        return item;
    }();
    struct Case
    {
        std::string stamp;
        Json count;
        std::string option;
        Json items;
        // True for set row plus cancelling row, false for the set row with the unverified message.
        bool corrected;
    };
    const std::string known = "공격력 : +30, 마력 : +30";
    // The window's first instant counts, also when written in UTC (noon at +09:00 is 03:00Z), and
    // a second earlier does not. Its last instant is already outside, a second before it inside.
    // An extra stat, a different amount or a missing half of the attack and magic pair also rules
    // the correction out.
    const std::vector<Case> cases = {
        {"2026-07-01T00:00:00+09:00", 8, known, Json::array({worn}), true},
        {"2026-07-01T00:00:00+09:00", "8", known, Json::array({worn}), true},
        {"2026-06-18T12:00:00+09:00", 8, known, Json::array({worn}), true},
        {"2026-06-18T03:00:00Z", 8, known, Json::array({worn}), true},
        {"2026-06-18T11:59:59+09:00", 8, known, Json::array({worn}), false},
        {"2026-11-19T00:00:00+09:00", 8, known, Json::array({worn}), false},
        {"2026-11-18T23:59:59+09:00", 8, known, Json::array({worn}), true},
        {"2026-07-01T00:00:00+09:00", 8, known + ", STR : +10", Json::array({worn}), false},
        {"2026-07-01T00:00:00+09:00", 8, "공격력 : +20, 마력 : +20", Json::array({worn}), false},
        {"2026-07-01T00:00:00+09:00", 8, "공격력 : +30", Json::array({worn}), false},
        {"2026-07-01T00:00:00+09:00", 8, known, Json::array({audit::item("모자", "아무 모자")}), false},
        {"2026-07-01T00:00:00+09:00", 8, known, Json::array({worn, expired}), false},
    };
    for (const Case& c : cases) {
        const audit::Run run = audit::run(
            audit::with_payload("히어로", "character/set-effect", set_effect(kSet, c.count, c.option), c.items),
            c.stamp);
        const cp::AuditState& state = run.state;
        const std::string label = c.stamp + " " + c.option + " " + c.items.dump();
        std::vector<std::string> sets;
        // Rows of the worn items are dropped, since this test compares the set rows alone.
        for (const std::string& source : rows(state))
            if (!source.starts_with("장비 · "))
                sets.push_back(source);
        // Nothing is removed on doubt: the API's amounts stay booked and a single message marks
        // them.
        if (!c.corrected) {
            EXPECT_EQ(sets, (std::vector<std::string>{set_row})) << label;
            EXPECT_EQ(audit::count(state.missing, kChallengerUnverified), 1u) << label;
            EXPECT_TRUE(state.source_adjustments.empty()) << label;
            continue;
        }
        // The set row keeps the API's amounts and the correction follows it, so the ledger shows
        // both sides of the cancellation.
        EXPECT_EQ(sets, (std::vector<std::string>{set_row, correction})) << label;
        EXPECT_EQ(audit::row(state, correction), (Json{{"atk", "-30"}, {"magic", "-30"}})) << label;
        // 30 - 30 leaves an entry of "0"; the key itself stays, or at() would throw.
        EXPECT_EQ(state.values.at("atk").str(), "0") << label;
        EXPECT_EQ(audit::count(state.missing, kChallengerUnverified), 0u) << label;
        ASSERT_EQ(state.source_adjustments.size(), 1u) << label;
        EXPECT_EQ(state.source_adjustments[0],
                  (Json{{"source", set_row},
                        {"api_option", c.option},
                        {"reason", "2026 아이템 버닝 PLUS 공식 세트표는 7세트까지입니다. API의 8세트 공마 30을 "
                                   "제외했습니다."},
                        {"reference", cp::CHALLENGER_SET_SOURCE}}))
            << label;
    }

    // Other sets and other counts are never tested.
    for (const Json& sets : {set_effect("도전자의 장비", 8, "공격력 : +20"), set_effect(kSet, 7, "공격력 : +20"),
                             set_effect(kSet, 8.0, "공격력 : +20")}) {
        // The amounts of 20 would raise the message if the check ran. A count of 8.0 does not pass
        // for 8, although the number 8 and the text "8" both do.
        const audit::Run run =
            audit::run(audit::with_payload("히어로", "character/set-effect", sets), "2026-07-01T00:00:00+09:00");
        EXPECT_EQ(audit::count(run.state.missing, kChallengerUnverified), 0u) << sets.dump();
    }
}

TEST(AuditCharacterSources, SetOptionsNameUsableSkills)
{
    // One option text can name several skills, and each bracketed name followed by the usable
    // phrase is collected.
    Json sets =
        set_effect("마이스터 세트", 2, "[쓸만한 샤프 아이즈] 스킬 사용 가능, [쓸만한 하이퍼 바디] 스킬 사용 가능");
    // This repeats a skill from the two-piece step, which must not be listed twice; the names keep
    // the order in which they were first seen.
    sets["set_effect"][0]["set_effect_info"].push_back(
        {{"set_count", 3}, {"set_option", "STR : +10\n[쓸만한 샤프 아이즈] 스킬 사용 가능"}});
    // The name runs from the first opening bracket to the next closing one, so a doubled bracket
    // stays in it as "[이중". The second bracket is not followed by the whole phrase and gives no
    // name.
    sets["set_effect"].push_back(
        {{"set_name", "다른 세트"},
         {"set_effect_info", Json::array({{{"set_count", 2}, {"set_option", "[[이중] 스킬 사용 가능 [빈] 스킬"}}})}});
    const audit::Run run = audit::run(audit::with_payload("히어로", "character/set-effect", sets));
    EXPECT_EQ(run.state.set_skills, (std::vector<std::string>{"쓸만한 샤프 아이즈", "쓸만한 하이퍼 바디", "[이중"}));
    // Options that merely grant skills book nothing; the row comes from the STR in the three-piece
    // step.
    EXPECT_EQ(rows(run.state), (std::vector<std::string>{"세트 · 마이스터 세트 · 3세트"}));
}

TEST(AuditCharacterSources, TitleCountsWhileItsOptionIsActive)
{
    struct Case
    {
        Json expiry; // null: no "date_option_expire"
        bool booked;
    };
    // The expiry must be strictly later than the observation. A title without an expiry counts,
    // but one whose expiry cannot be read as an instant does not.
    const std::vector<Case> cases = {
        {nullptr, true},
        {"2026-10-01T09:00:01+09:00", true},
        {"2026-10-01T09:00:00+09:00", false}, // the observation instant itself
        {"expired", false},
        {"2026-10-01T09:00:01", false}, // no offset: cannot be dated
    };
    for (const Case& c : cases) {
        Json data = audit::payload_set("히어로");
        Json title = {{"title_name", "예티 X 핑크빈"}, {"title_description", "올스탯 : +10\n공격력 : +5"}};
        if (!c.expiry.is_null())
            title["date_option_expire"] = c.expiry;
        data["character/item-equipment"]["title"] = title;
        const audit::Run run = audit::run(data);
        const cp::AuditState& state = run.state;
        ASSERT_NE(state.title, nullptr);
        // The title is exposed even when its option has run out; what expiry stops is the booking.
        EXPECT_EQ(*state.title, data["character/item-equipment"]["title"]) << c.expiry.dump();
        if (c.booked) {
            // An all-stat amount is spread over the four stats, and each line of the description
            // adds to the same row.
            EXPECT_EQ(audit::row(state, "칭호 · 예티 X 핑크빈"),
                      (Json{{"STR", "10"}, {"DEX", "10"}, {"INT", "10"}, {"LUK", "10"}, {"atk", "5"}}));
            // The title's amounts are also kept apart from the summed values, and this copy stays
            // empty when the title is not booked.
            EXPECT_EQ(state.title_values.at("atk").str(), "5");
        } else {
            EXPECT_TRUE(state.ledger.empty()) << c.expiry.dump();
            EXPECT_TRUE(state.title_values.empty()) << c.expiry.dump();
        }
    }

    const audit::Run untitled = audit::run(audit::payload_set("히어로"));
    ASSERT_NE(untitled.state.title, nullptr);
    // Without a title the pointer leads to an empty object, so code that reads it needs no null
    // check for this case.
    EXPECT_EQ(*untitled.state.title, Json::object());
    EXPECT_TRUE(untitled.state.ledger.empty());
}

TEST(AuditCharacterSources, ArtifactEffectsWithoutFinalAttack)
{
    // The final attack entry reads much like a damage option but must be skipped. The level is not
    // needed, as two entries lack it, while a missing name ends the audit.
    const Json artifact = {{"union_artifact_effect", Json::array({{{"name", "올스탯 150 증가"}, {"level", 10}},
                                                                  {{"name", "파이널 어택류 스킬의 데미지 30% 증가"}},
                                                                  {{"name", "보스 몬스터 공격 시 데미지 15% 증가"}}})}};
    const audit::Run run = audit::run(audit::with_payload("히어로", "user/union-artifact", artifact));
    EXPECT_EQ(rows(run.state), (std::vector<std::string>{"아티팩트 · 올스탯 150 증가",
                                                         "아티팩트 · 보스 몬스터 공격 시 데미지 15% 증가"}));
    // Boss damage has its own field and is not mixed into general damage.
    EXPECT_EQ(audit::row(run.state, "아티팩트 · 보스 몬스터 공격 시 데미지 15% 증가"), (Json{{"boss", "15"}}));
}

// The badges apply to the account's registered champions, so the audit first looks for the
// character's name among them. Three answers are kept apart: unknown, not registered and
// registered.
TEST(AuditCharacterSources, ChampionBadgesCountOnlyForTheRegisteredCharacter)
{
    const Json badges = Json::array({{{"stat", "올스탯 20 증가"}}, {{"stat", "보스 몬스터 공격 시 데미지 10% 증가"}}});
    struct Case
    {
        Json champions;
        // An empty champion list gives no value, since it cannot tell whether the character is
        // registered; a list of other names gives a firm false.
        std::optional<bool> eligible;
    };
    const std::vector<Case> cases = {
        {Json::array(), std::nullopt},
        {Json::array({{{"champion_name", "다른 캐릭터"}}}), false},
        {Json::array({{{"champion_name", "나"}}}), true},
    };
    for (const Case& c : cases) {
        Json data = audit::with_payload("히어로", "user/union-champion",
                                        {{"union_champion", c.champions}, {"champion_badge_total_info", badges}});
        data["character/basic"]["character_name"] = "나";
        const audit::Run run = audit::run(data);
        const cp::AuditState& state = run.state;
        EXPECT_EQ(state.champion_eligible, c.eligible) << c.champions.dump();
        // The message marks the unknown case alone. A character that is known not to be registered
        // is a complete answer.
        EXPECT_EQ(audit::count(state.missing, kNoChampion), c.eligible ? 0u : 1u) << c.champions.dump();
        // Unknown is treated like false here: badges are not booked on a guess.
        if (c.eligible.value_or(false))
            EXPECT_EQ(rows(state), (std::vector<std::string>{"유니온 챔피언 · 올스탯 20 증가",
                                                             "유니온 챔피언 · 보스 몬스터 공격 시 데미지 10% 증가"}));
        else
            EXPECT_TRUE(state.ledger.empty()) << c.champions.dump();
    }
}

TEST(AuditCharacterSources, UnionPlacementThenRaidersOnTheFlatFields)
{
    // Both placement lists are filled to show that the state list wins and the occupied one is
    // then ignored. The chance-based raider effect in the middle must book nothing.
    const Json raider = {
        {"union_state_stat", Json::array({"STR 5 증가"})},
        {"union_occupied_stat", Json::array({"DEX 5 증가"})},
        {"union_raider_stat", Json::array({"STR 80 증가", "공격 시 20%의 확률로 데미지 16% 증가", "LUK 80 증가"})}};
    const audit::Run run = audit::run(audit::with_payload("히어로", "user/union-raider", raider));
    const cp::AuditState& state = run.state;
    // Raider labels carry the position in the payload's list, counted from 1. The skipped second
    // entry still uses up its number, so LUK is 3 and not 2.
    EXPECT_EQ(rows(state), (std::vector<std::string>{"유니온 배치 · STR 5 증가", "유니온 대원 · 1 · STR 80 증가",
                                                     "유니온 대원 · 3 · LUK 80 증가"}));
    EXPECT_EQ(audit::row(state, "유니온 배치 · STR 5 증가"), (Json{{"STR", "5"}}));
    // Raider stats go to the flat "Abs" fields, whereas the same kind of text from the placement
    // above goes to the plain field.
    EXPECT_EQ(audit::row(state, "유니온 대원 · 1 · STR 80 증가"), (Json{{"STRAbs", "80"}}));
    EXPECT_EQ(audit::row(state, "유니온 대원 · 3 · LUK 80 증가"), (Json{{"LUKAbs", "80"}}));
    ASSERT_NE(state.union_raider, nullptr);
    EXPECT_EQ(state.union_raider, &run.data->at("user/union-raider")); // the payload itself, not a copy

    // An empty or null state list gives way to the occupied list.
    for (const Json& placement : {Json::array(), Json()}) {
        Json other = raider;
        other["union_state_stat"] = placement;
        // Removing the raider list leaves the placement row alone in the ledger. An absent list is
        // accepted here, while a null one ends the audit.
        other.erase("union_raider_stat");
        const audit::Run occupied = audit::run(audit::with_payload("히어로", "user/union-raider", other));
        EXPECT_EQ(rows(occupied.state), (std::vector<std::string>{"유니온 배치 · DEX 5 증가"})) << placement.dump();
    }
}

TEST(AuditCharacterSources, HyperStatsOfTheCurrentPreset)
{
    // The last entry has no increase text; it is passed over without a row or an error.
    const Json preset = Json::array(
        {{{"stat_type", "STR"}, {"stat_increase", "STR 30 증가"}},
         {{"stat_type", "보스 몬스터 공격 시 데미지 증가"}, {"stat_increase", "보스 몬스터 공격 시 데미지 35% 증가"}},
         {{"stat_type", "DEX"}}});
    struct Case
    {
        Json number; // null: no "use_preset_no"
        // Kept apart from booked because the two can differ: preset 4, tested below the loop, is
        // reported and still read.
        bool known;
        bool booked;
    };
    // The number is accepted as an integer or as its plain text. Zero, "2.0" and a missing number
    // are reported instead of being rounded or replaced by a default.
    const std::vector<Case> cases = {
        {2, true, true}, {"2", true, true}, {nullptr, false, false}, {0, false, false}, {"2.0", false, false},
    };
    for (const Case& c : cases) {
        // Preset 1 holds a LUK entry as a trap: falling back to the first list would show up as an
        // extra row.
        Json hyper = {{"hyper_stat_preset_1", Json::array({{{"stat_type", "LUK"}, {"stat_increase", "LUK 30 증가"}}})},
                      {"hyper_stat_preset_2", preset}};
        if (!c.number.is_null())
            hyper["use_preset_no"] = c.number;
        const audit::Run run = audit::run(audit::with_payload("히어로", "character/hyper-stat", hyper));
        const cp::AuditState& state = run.state;
        EXPECT_EQ(audit::count(state.missing, kNoHyperPreset), c.known ? 0u : 1u) << c.number.dump();
        if (c.booked) {
            EXPECT_EQ(rows(state),
                      (std::vector<std::string>{"하이퍼 · STR", "하이퍼 · 보스 몬스터 공격 시 데미지 증가"}));
            // Hyper stat amounts land in the flat field, like those of the raiders.
            EXPECT_EQ(audit::row(state, "하이퍼 · STR"), (Json{{"STRAbs", "30"}}));
        } else {
            EXPECT_TRUE(state.ledger.empty()) << c.number.dump();
        }
        // Compares addresses, so state must point at the payload kept in the run; this holds even
        // when no preset is known.
        EXPECT_EQ(state.hyper, &run.data->at("character/hyper-stat"));
    }

    // An unknown number still reads the list of that name; a null list reads as empty.
    const audit::Run fourth = audit::run(audit::with_payload(
        "히어로", "character/hyper-stat",
        {{"use_preset_no", 4},
         {"hyper_stat_preset_4", Json::array({{{"stat_type", "DEX"}, {"stat_increase", "DEX 30 증가"}}})}}));
    EXPECT_EQ(rows(fourth.state), (std::vector<std::string>{"하이퍼 · DEX"}));
    // The same number is both reported as unknown and used to find its list.
    EXPECT_EQ(audit::count(fourth.state.missing, kNoHyperPreset), 1u);
    const audit::Run null_list = audit::run(audit::with_payload(
        "히어로", "character/hyper-stat", {{"use_preset_no", 1}, {"hyper_stat_preset_1", nullptr}}));
    EXPECT_TRUE(null_list.state.ledger.empty());
}

// An ability may turn a share of the AP spent on one stat into another stat. Such texts are worked
// out from the AP entries; the others go through the ordinary option reading, with plain stats
// booked as flat.
TEST(AuditCharacterSources, AbilitiesAreBookedFlatWithTheApConversion)
{
    struct Case
    {
        std::string ability;
        // Null matches what audit::row gives for a label that is not in the ledger.
        Json row; // null: no row
        // True when the text looks like an AP conversion that the audit cannot apply; it is then
        // named in missing instead of being ignored.
        bool unknown_conversion;
    };
    // With 1004 AP in STR, 10% is 100.4 and books 100, and 2.5% is 25.1 and books 25. A source
    // stat without AP yields no row and no message, because the rule itself is known.
    const std::vector<Case> cases = {
        {"AP를 직접 투자한 STR의 10% 만큼 DEX 증가", {{"DEXAbs", "100"}}, false},
        {"AP를 직접 투자한 STR의 2.5% 만큼 LUK 증가", {{"LUKAbs", "25"}}, false},
        {"AP를 직접 투자한 DEX의 10% 만큼 STR 증가", nullptr, false}, // no AP in DEX
        {"AP를 직접 투자한 HP의 10% 만큼 STR 증가", nullptr, true},
        {"AP를 직접 투자한 STR의 10% 만큼 DEX 증가 ", nullptr, true}, // the whole text must match
        // More digits than the decimal reader takes: no value, as the option parser reads such a number.
        {"AP를 직접 투자한 STR의 " + std::string(10001, '1') + "% 만큼 DEX 증가", nullptr, false},
        {"STR 30 증가", {{"STRAbs", "30"}}, false},
        {"보스 몬스터 공격 시 데미지 10% 증가", {{"boss", "10"}}, false},
    };
    for (const Case& c : cases) {
        Json data =
            audit::with_payload("히어로", "character/ability",
                                {{"ability_info", Json::array({{{"ability_no", "1"}, {"ability_value", c.ability}}})}});
        audit::set_stat(data, "AP 배분 STR", "1004");
        // Null DEX leaves no AP there, which the conversion from DEX relies on.
        audit::set_stat(data, "AP 배분 DEX", nullptr);
        const audit::Run run = audit::run(data);
        const cp::AuditState& state = run.state;
        EXPECT_EQ(audit::row(state, "어빌리티 · " + c.ability), c.row) << c.ability;
        EXPECT_EQ(audit::count(state.missing, std::string(kUnknownApConversion) + c.ability),
                  c.unknown_conversion ? 1u : 0u)
            << c.ability;
    }
}

TEST(AuditCharacterSources, SymbolsOfTheMainStats)
{
    // Mixes the shapes a payload can hold: numbers and numeric text, empty and zero amounts, a
    // second symbol list, a list under an unrelated key, and a symbol key whose value is not a
    // list.
    const Json symbols = {{"symbol", Json::array({{{"symbol_name", "아케인심볼 : 소멸의 여로"},
                                                   {"symbol_str", "100"},
                                                   {"symbol_dex", "200"},
                                                   {"symbol_luk", 300}},
                                                  {{"symbol_str", ""}, {"symbol_dex", 0}, {"symbol_luk", "10"}}})},
                          {"symbol_extra", Json::array({{{"symbol_str", "5"}}})},
                          {"other", Json::array({{{"symbol_str", "1000"}}})},
                          {"symbol_note", "목록 아님"}};
    const audit::Run xenon = audit::run(audit::with_payload("제논", "character/symbol-equipment", symbols));
    // One row per main stat, summed over the symbols, instead of one row per symbol.
    EXPECT_EQ(rows(xenon.state), (std::vector<std::string>{"심볼 · STR", "심볼 · DEX", "심볼 · LUK"}));
    // 100 from the first list plus 5 from the extra list. The 1000 under the unrelated key is left
    // out.
    EXPECT_EQ(audit::row(xenon.state, "심볼 · STR"), (Json{{"STRAbs", "105"}}));
    EXPECT_EQ(audit::row(xenon.state, "심볼 · DEX"), (Json{{"DEXAbs", "200"}}));
    // The number 300 and the text "10" add up to 310.
    EXPECT_EQ(audit::row(xenon.state, "심볼 · LUK"), (Json{{"LUKAbs", "310"}}));

    const audit::Run hero = audit::run(audit::with_payload("히어로", "character/symbol-equipment", symbols));
    // The same payload gives a Hero nothing but STR, so the job decides which symbol fields are
    // read.
    EXPECT_EQ(rows(hero.state), (std::vector<std::string>{"심볼 · STR"}));

    // A job without a main stat books neither symbols nor HEXA stats.
    Json data = audit::with_payload("초보자", "character/symbol-equipment", symbols);
    // The sub levels are left out, yet nothing throws: without a main stat the audit does not get
    // as far as reading the core's strict fields.
    data["character/hexamatrix-stat"] = hexa_core({{"main_stat_name", "공격력 증가"}, {"main_stat_level", 10}});
    const audit::Run unknown = audit::run(data);
    EXPECT_TRUE(unknown.state.ledger.empty());
}

// Each core has one main and two sub slots, and a slot's stat name and level decide the amount.
// The numeral in the label comes from the core's key and the slot from the field.
TEST(AuditCharacterSources, HexaStatCores)
{
    struct Case
    {
        std::string job;
        // The payload key of the core list. The ninth key has no numeral, so its label shows two
        // spaces, and a key without the expected prefix is not read at all.
        std::string key;
        Json core;
        // Matters for Xenon's main stat: level 10 gives 1320 to each of three stats from the
        // switch instant on, and 960 one second before it.
        std::string stamp;
        // Expected rows in booking order; empty when the slot has an unlisted stat, a bad level or
        // a key that is not read.
        std::vector<std::pair<std::string, Json>> rows;
        bool range_error;
    };
    const std::string now(audit::kStamp);
    // Amounts keep their decimal places, so the texts are "1.40" and "15.00", not "1.4" and "15".
    // Level 10 is accepted while 11 and -1 are range errors. A stat that has no bearing on the
    // audit books nothing and is not an error.
    const std::vector<Case> cases = {
        {"히어로",
         "character_hexa_stat_core",
         {{"main_stat_name", "크리티컬 데미지 증가"}, {"main_stat_level", 4}},
         now,
         {{"HEXA 스탯 I · 주 능력치", {{"crit", "1.40"}}}},
         false},
        {"히어로",
         "character_hexa_stat_core",
         {{"main_stat_name", "데미지 증가"}, {"main_stat_level", "10"}},
         now,
         {{"HEXA 스탯 I · 주 능력치", {{"damage", "15.00"}}}},
         false},
        {"히어로",
         "character_hexa_stat_core_2",
         {{"sub_stat_name_1", "보스 데미지 증가"}, {"sub_stat_level_1", 7}},
         now,
         {{"HEXA 스탯 II · 보조 능력치 1", {{"boss", "7"}}}},
         false},
        {"히어로",
         "character_hexa_stat_core_3",
         {{"sub_stat_name_2", "마력 증가"}, {"sub_stat_level_2", 3}},
         now,
         {{"HEXA 스탯 III · 보조 능력치 2", {{"magic", "15"}}}},
         false},
        {"히어로",
         "character_hexa_stat_core",
         {{"main_stat_name", "주력 스탯 증가"}, {"main_stat_level", 5}},
         now,
         {{"HEXA 스탯 I · 주 능력치", {{"STRAbs", "600"}}}},
         false},
        {"데몬어벤져",
         "character_hexa_stat_core",
         {{"main_stat_name", "주력 스탯 증가"}, {"main_stat_level", 1}},
         now,
         {{"HEXA 스탯 I · 주 능력치", {{"HPAbs", "2100"}}}},
         false},
        {"제논",
         "character_hexa_stat_core",
         {{"main_stat_name", "주력 스탯 증가"}, {"main_stat_level", 10}},
         "2026-09-17T00:00:00+09:00",
         {{"HEXA 스탯 I · 주 능력치", {{"STRAbs", "1320"}, {"DEXAbs", "1320"}, {"LUKAbs", "1320"}}}},
         false},
        {"제논",
         "character_hexa_stat_core",
         {{"main_stat_name", "주력 스탯 증가"}, {"main_stat_level", 10}},
         "2026-09-16T23:59:59+09:00",
         {{"HEXA 스탯 I · 주 능력치", {{"STRAbs", "960"}, {"DEXAbs", "960"}, {"LUKAbs", "960"}}}},
         false},
        {"히어로",
         "character_hexa_stat_core",
         {{"main_stat_name", "공격력 증가"}, {"main_stat_level", 11}},
         now,
         {},
         true},
        {"히어로",
         "character_hexa_stat_core",
         {{"main_stat_name", "공격력 증가"}, {"main_stat_level", -1}},
         now,
         {},
         true},
        {"히어로",
         "character_hexa_stat_core",
         {{"main_stat_name", "방어율 무시 증가"}, {"main_stat_level", 10}},
         now,
         {},
         false},
        {"히어로",
         "character_hexa_stat_core_9",
         {{"main_stat_name", "공격력 증가"}, {"main_stat_level", 2}},
         now,
         {{"HEXA 스탯  · 주 능력치", {{"atk", "10"}}}},
         false},
        {"히어로", "hexa_stat_core", {{"main_stat_name", "공격력 증가"}, {"main_stat_level", 2}}, now, {}, false},
    };
    // The three levels must be present in a core row or the audit throws, so the slots a case does
    // not test are filled with 0, which books nothing and raises no range error.
    const Json zero_slots = {{"main_stat_level", 0}, {"sub_stat_level_1", 0}, {"sub_stat_level_2", 0}};
    for (const Case& c : cases) {
        Json core = zero_slots;
        // The case's fields overwrite the zeros of the same name and leave the others in place.
        core.update(c.core);
        const audit::Run run = audit::run(
            audit::with_payload(c.job, "character/hexamatrix-stat", {{c.key, Json::array({core})}}), c.stamp);
        const cp::AuditState& state = run.state;
        // Built from the case's rows, so the comparison below also catches extra rows and a wrong
        // order.
        std::vector<std::string> expected;
        for (const auto& [source, values] : c.rows) {
            expected.push_back(source);
            EXPECT_EQ(audit::row(state, source), values) << c.core.dump();
        }
        EXPECT_EQ(rows(state), expected) << c.core.dump();
        EXPECT_EQ(audit::count(state.missing, kHexaLevelRange), c.range_error ? 1u : 0u) << c.core.dump();
    }

    // Every core row and slot of every core key, in payload order; an out-of-range slot does not stop the row.
    const Json cores = {{"character_hexa_stat_core_2", Json::array({{{"main_stat_name", "공격력 증가"},
                                                                     {"main_stat_level", 12},
                                                                     {"sub_stat_name_1", "보스 데미지 증가"},
                                                                     {"sub_stat_level_1", 1},
                                                                     {"sub_stat_name_2", "데미지 증가"},
                                                                     {"sub_stat_level_2", 11}}})},
                        {"character_hexa_stat_core", Json::array({{{"main_stat_name", "마력 증가"},
                                                                   {"main_stat_level", 1},
                                                                   {"sub_stat_level_1", 1},
                                                                   {"sub_stat_level_2", 0}}})},
                        {"character_hexa_stat_core_3", nullptr}};
    const audit::Run run = audit::run(audit::with_payload("히어로", "character/hexamatrix-stat", cores));
    // The second core comes first because its key does in the payload. A level without a stat name
    // is passed over, and a null core list is accepted as empty.
    EXPECT_EQ(rows(run.state), (std::vector<std::string>{"HEXA 스탯 II · 보조 능력치 1", "HEXA 스탯 I · 주 능력치"}));
    // One error for main level 12 and one for sub level 11; the valid slot between them is still
    // booked.
    EXPECT_EQ(audit::count(run.state.missing, kHexaLevelRange), 2u);
}

// Fields the audit depends on must have the right shape. A wrong one ends the whole run with
// DataError instead of being skipped, since a silently dropped source would make the total wrong.
TEST(AuditCharacterSources, StrictFieldsEndTheAudit)
{
    struct Case
    {
        std::string endpoint;
        Json payload;
    };
    const Json core_row = {{"main_stat_name", "공격력 증가"}, {"main_stat_level", 1}, {"sub_stat_level_1", 0}};
    // Covers a null or an object where a list belongs, list entries of the wrong kind, absent
    // required keys and text that is no number. A set entry needs its name even when its effect
    // list is empty.
    const std::vector<Case> cases = {
        {"character/set-effect", {{"set_effect", nullptr}}},
        {"character/set-effect", {{"set_effect", {{"set_name", "A"}}}}},
        {"character/set-effect", {{"set_effect", Json::array({"세트"})}}},
        {"character/set-effect", {{"set_effect", Json::array({{{"set_effect_info", Json::array()}}})}}},
        {"character/set-effect", {{"set_effect", Json::array({{{"set_name", nullptr}}})}}},
        {"character/set-effect", {{"set_effect", Json::array({{{"set_name", "A"}, {"set_effect_info", nullptr}}})}}},
        {"character/set-effect",
         {{"set_effect", Json::array({{{"set_name", "A"}, {"set_effect_info", Json::array({{{"set_count", 2}}})}}})}}},
        {"user/union-artifact", {{"union_artifact_effect", nullptr}}},
        {"user/union-artifact", {{"union_artifact_effect", Json::array({{{"level", 1}}})}}},
        {"user/union-raider", {{"union_raider_stat", nullptr}}},
        {"user/union-raider", {{"union_raider_stat", Json::array({5})}}},
        {"user/union-raider", {{"union_occupied_stat", {{"a", "STR 5 증가"}}}}},
        {"character/hyper-stat",
         {{"use_preset_no", "1"}, {"hyper_stat_preset_1", Json::array({{{"stat_increase", "STR 30 증가"}}})}}},
        {"character/ability", {{"ability_info", nullptr}}},
        {"character/ability", {{"ability_info", Json::array({{{"ability_no", "1"}}})}}},
        {"character/hexamatrix-stat",
         {{"character_hexa_stat_core", Json::array({{{"main_stat_name", "공격력 증가"}}})}}},
        {"character/hexamatrix-stat",
         {{"character_hexa_stat_core",
           Json::array({{{"main_stat_level", "열"}, {"sub_stat_level_1", 0}, {"sub_stat_level_2", 0}}})}}},
        {"character/hexamatrix-stat", {{"character_hexa_stat_core", Json::array({"코어"})}}},
        {"character/symbol-equipment", {{"symbol", Json::array({{{"symbol_str", "많음"}}})}}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(audit::run(audit::with_payload("히어로", c.endpoint, c.payload)), kelvarn::DataError)
            << c.endpoint << " " << c.payload.dump();

    // The champion badges are read strictly once the character is registered.
    Json champion = audit::with_payload("히어로", "user/union-champion",
                                        {{"union_champion", Json::array({{{"champion_name", "나"}}})},
                                         {"champion_badge_total_info", Json::array({{}})}});
    // The registered name must equal the character's name; otherwise the badges would not be read
    // and the bad entry would go unnoticed.
    champion["character/basic"]["character_name"] = "나";
    EXPECT_THROW(audit::run(champion), kelvarn::DataError);

    Json ap = audit::payload_set("히어로");
    audit::set_stat(ap, "AP 배분 DEX", "많음");
    EXPECT_THROW(audit::run(ap), kelvarn::DataError);

    Json shield = audit::item("보조무기", "루인 포스실드");
    shield["item_description"] = Json::array({"최종 데미지가 10% 증가"}); // a matching text form is still booked
    const audit::Run listed = audit::run(audit::payload_set("데몬슬레이어", Json::array({shield})));
    // The shield's description is more lenient than the fields above: a list is not rejected, and
    // the phrase is found in its text form.
    EXPECT_EQ(listed.state.multiplier.str(), "1.1");

    // EXPECT_THROW cannot see the message, so this case is caught by hand to check its wording.
    try {
        audit::run(audit::with_payload("히어로", "character/set-effect", {{"set_effect", nullptr}}));
        // Reached just when nothing was thrown; without it the test would pass with no exception.
        ADD_FAILURE() << "a null set list must end the audit";
    } catch (const kelvarn::DataError& error) {
        // The message names the key, the expected kind and the value found, with a null written as
        // None.
        EXPECT_STREQ(error.what(), "전투력 검산 데이터의 'set_effect' 값을 목록(으)로 읽을 수 없습니다: None");
    }
}

TEST(AuditCharacterSources, AbsentPayloadsBookNothing)
{
    Json data = audit::payload_set("히어로", Json::array({audit::item("무기", "아무 검")}));
    // Drops the endpoints entirely, unlike the tests above, which hand over a payload with bad
    // contents. Absence is normal input and must not throw.
    for (const std::string key :
         {"character/set-effect", "user/union-artifact", "user/union-champion", "user/union-raider",
          "character/hyper-stat", "character/ability", "character/symbol-equipment", "character/hexamatrix-stat"})
        data.erase(key);
    // A failed fetch leaves an object with an error type in place of the data; it must book
    // nothing, just as a missing endpoint does.
    data["character/hexamatrix-stat"] = {{"fetch_error_type", "timeout"}, {"character_hexa_stat_core", nullptr}};
    const audit::Run run = audit::run(data);
    const cp::AuditState& state = run.state;
    EXPECT_TRUE(state.ledger.empty());
    // The pointers lead to empty objects when the payloads are gone, so they can still be read
    // through.
    EXPECT_EQ(*state.union_raider, Json::object());
    EXPECT_EQ(*state.hyper, Json::object());
    // Without the champion payload the answer is a firm false, whereas a payload with an empty
    // champion list leaves it unknown.
    EXPECT_EQ(state.champion_eligible, false);
    // Missing hyper stats are still reported once, because the current preset cannot be known.
    EXPECT_EQ(audit::count(state.missing, kNoHyperPreset), 1u);
    EXPECT_TRUE(state.set_skills.empty());
}
