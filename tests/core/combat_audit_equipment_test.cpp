/*
 * Checks how item rows become ledger rows, totals and notices in the equipment stage of the audit.
 * Cases build a payload set from a job and a few items, run it through that stage and look up the
 * resulting rows by label. An item can raise a notice and still have its figures counted, so the
 * notices are checked beside the rows and totals. Where a case binds a reference to run.state and
 * later assigns a new run, the reference shows the new state.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_support.h"
#include "kelvarn/base/errors.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;

namespace {

// Expected as the only notice when no reference attack is found for the weapon.
constexpr std::string_view kNoReference = "이 무기 강화 상태의 전투력 공격력 보정은 아직 검증되지 않았습니다.";

// Fields win over equal top-level keys of the row. A nested object is replaced, not merged, which
// the Astra case uses to swap its base options for an empty object. The row is taken by value, so
// the caller's item stays as it was.
Json with_fields(Json row, const Json& fields)
{
    row.update(fields);
    return row;
}

// A 22-star, 200-level weapon whose figures give the reference attack 789, and 700 in total.
Json genesis(std::string_view name, bool magic = false)
{
    const std::string field = magic ? "magic_power" : "attack_power";
    const auto option = [&](int value) { return Json{{field, std::to_string(value)}}; };
    // The displayed total of 700 is set independently of these parts, which add up to 340 + 163 +
    // 72 + 253 = 828 for attack. The expected correction is the reference minus the displayed
    // total, 789 - 700 = 89, for magic as well.
    const cp::OptionParts parts = magic ? cp::OptionParts{400, 192, 72, 274} : cp::OptionParts{340, 163, 72, 253};
    Json base = option(int(parts[0]));
    // The level sits among the base options and is a number, unlike the figures beside it, which
    // are texts.
    base["base_equipment_level"] = 200;
    return Json{{"item_equipment_slot", "무기"},
                {"item_equipment_part", "두손검"},
                {"item_name", name},
                {"starforce", "22"},
                {"item_total_option", {{field, "700"}}},
                {"item_base_option", base},
                {"item_add_option", option(int(parts[1]))},
                {"item_etc_option", option(int(parts[2]))},
                {"item_starforce_option", option(int(parts[3]))}};
}

// A bow counted at its displayed total: its reference row books nothing.
Json bow()
{
    return with_fields(audit::item("무기", "아무 활", {{"attack_power", "300"}}), {{"item_equipment_part", "활"}});
}

// The STR of 1 gives the item something to book, so a case can add a single field and still find a
// row. Expected totals have to include it.
Json hat(const Json& fields = Json::object())
{
    return with_fields(audit::item("모자", "모자 A", {{"str", "1"}}), fields);
}

// Keeps payload and state together for as long as either is used. Because the payload is held by a
// shared pointer, it stays at the same address when an Audited is moved or assigned, and
// state.weapon remains valid.
struct Audited
{
    std::shared_ptr<const Json> data; // the state points into it
    cp::AuditState state;
};

Audited audited(std::string_view job, const Json& items, const Json& ammunition = Json())
{
    // The payload has to be at its final address before the stage runs, since the state keeps a
    // pointer into it. Moving the shared pointer afterwards does not move the payload.
    auto data = std::make_shared<const Json>(audit::payload_set(job, items));
    cp::AuditState state = audit::through_equipment(*data, ammunition);
    return Audited{std::move(data), std::move(state)};
}

} // namespace

TEST(AuditEquipment, TotalFiguresAndPotentialsMakeOneRowPerItem)
{
    // A figure of "0" or an empty text adds no key, so DEX and LUK appear only as percentages.
    // all_stat is a percentage for all four stats: STRPer is 3 + 9 = 12 and the others are 3.
    // Total and potential attack are summed as well, 5 + 11 = 16.
    const Json ring = with_fields(audit::item("", "반지 A",
                                              {{"str", "10"},
                                               {"dex", "0"},
                                               {"luk", ""},
                                               {"all_stat", "3"},
                                               {"attack_power", "5"},
                                               {"magic_power", "2"},
                                               {"boss_damage", "1"},
                                               {"damage", "4"}}),
                                  {{"potential_option_1", "STR : +9%"},
                                   {"additional_potential_option_3", "공격력 : +11"},
                                   {"item_exceptional_option", {{"str", "2"}, {"attack_power", "1"}}}});
    const Audited run = audited("히어로", Json::array({ring, hat()}));
    const cp::AuditState& state = run.state;
    // The ring has no slot and is labelled by its name, the hat by its slot. The exceptional row
    // follows directly after its item.
    EXPECT_EQ(audit::sources(state), (std::vector<std::string>{"장비 · 반지 A", "익셉셔널 · 반지 A", "장비 · 모자"}));
    EXPECT_EQ(audit::row(state, "장비 · 반지 A"), (Json{{"STR", "10"},
                                                        {"STRPer", "12"},
                                                        {"DEXPer", "3"},
                                                        {"INTPer", "3"},
                                                        {"LUKPer", "3"},
                                                        {"atk", "16"},
                                                        {"magic", "2"},
                                                        {"damage", "4"},
                                                        {"boss", "1"}}));
    EXPECT_EQ(audit::row(state, "익셉셔널 · 반지 A"), (Json{{"STR", "2"}, {"atk", "1"}}));
    // 10 from the ring, 2 from its exceptional option and 1 from the hat.
    EXPECT_EQ(state.values.at("STR").str(), "13");
    EXPECT_TRUE(state.missing.empty());
}

// A figure that is present but unreadable stops the stage, whereas absent totals are only noted.
// The same goes for options given as a text instead of an object and for exceptional figures.
TEST(AuditEquipment, MalformedItemFiguresAreErrors)
{
    for (const Json& fields : {Json{{"item_total_option", {{"str", "열"}}}}, Json{{"item_total_option", "str 10"}},
                               Json{{"item_exceptional_option", {{"attack_power", "하나"}}}}})
        EXPECT_THROW(audited("히어로", Json::array({hat(fields)})), kelvarn::DataError) << fields.dump();
}

TEST(AuditEquipment, ExpiryIsJudgedButTheItemStillCounts)
{
    // The observation instant is 2026-10-01T00:00:00Z. The hat ends exactly then and already
    // counts as expired; the shoes end one second later and do not. The glove's date has no
    // offset, so its instant is unknown and it is reported as unreadable.
    const Json items = Json::array({
        hat({{"date_expire", "2026-10-01T09:00:00+09:00"}}), // the observation instant itself
        with_fields(audit::item("장갑", "", {{"dex", "2"}}), {{"date_expire", "2026-10-01T00:00:00"}}),
        with_fields(audit::item("신발", "신발 A", {{"luk", "3"}}), {{"date_expire", "2026-10-01T00:00:01Z"}}),
    });
    const Audited run = audited("히어로", items);
    const cp::AuditState& state = run.state;
    EXPECT_EQ(state.expired_equipment,
              Json::array({{{"name", "모자 A"}, {"slot", "모자"}, {"date_expire", "2026-10-01T09:00:00+09:00"}}}));
    // The glove's notice comes first although the hat is listed before it, because expired items
    // are gathered into one closing notice with their number. The glove has a slot but no name and
    // is therefore called 장비.
    EXPECT_EQ(state.missing,
              (std::vector<std::string>{
                  "장비 유효기간을 해석할 수 없습니다: 장비",
                  "유효기간이 지난 장비가 API에 포함되어 현재 착용 상태를 확정할 수 없습니다 (1개). 게임 "
                  "내 장비와 조회 갱신 상태를 확인하세요.",
              }));
    EXPECT_EQ(state.values.at("STR").str(), "1");
    EXPECT_EQ(state.values.at("DEX").str(), "2");
    EXPECT_EQ(state.values.at("LUK").str(), "3");
}

TEST(AuditEquipment, ItemsWithoutTotalsAreNamed)
{
    // Totals may be absent as a key, like here, or null, like the hat's below. The notice uses the
    // item's name and falls back on 장비; the slot is not used.
    Json nameless = Json{{"item_equipment_slot", "벨트"}};
    const Audited run = audited("히어로", Json::array({audit::item("귀고리", "귀고리 A"), nameless,
                                                       with_fields(hat(), {{"item_total_option", nullptr}})}));
    const cp::AuditState& state = run.state;
    EXPECT_EQ(state.missing, (std::vector<std::string>{"장비 합산 능력치 없음: 귀고리 A", "장비 합산 능력치 없음: 장비",
                                                       "장비 합산 능력치 없음: 모자 A"}));
    // Setting the totals to null also removes the hat's STR of 1, so no item has anything to book.
    EXPECT_TRUE(state.ledger.empty());
}

TEST(AuditEquipment, AstraBaseBossStopsCountingAtTheRule)
{
    // The displayed total of 40 includes the 30 of the base option, so leaving out the base keeps
    // 40 - 30 = 10.
    const Json astra =
        with_fields(audit::item("보조무기", "아스트라 아워글라스", {{"boss_damage", "40"}}),
                    {{"item_equipment_part", "보조무기"}, {"item_base_option", {{"boss_damage", "30"}}}});
    struct Case
    {
        std::string date;
        std::string job;
        std::string boss;
        // Whether the base figure is taken off, which must also leave exactly one record in
        // source_adjustments.
        bool adjusted;
    };
    // The rule starts at midnight of 2026-06-18 at +09:00 and is judged by instant, not by the
    // written date: 15:00Z on the 17th is that same moment and is adjusted, while one second
    // earlier is not. Another job keeps the full 40 on the same date.
    const std::vector<Case> cases = {
        {"2026-06-18T00:00:00+09:00", "제로", "10", true},
        {"2026-06-17T23:59:59+09:00", "제로", "40", false},
        {"2026-06-17T15:00:00Z", "제로", "10", true},
        {"2026-06-18T00:00:00+09:00", "히어로", "40", false},
    };
    for (const Case& c : cases) {
        Json data = audit::payload_set(c.job, Json::array({astra}));
        data["character/basic"]["date"] = c.date;
        const cp::AuditState state = audit::through_equipment(data);
        EXPECT_EQ(audit::row(state, "장비 · 보조무기"), (Json{{"boss", c.boss}})) << c.date << " " << c.job;
        // Cases without an adjustment end here, since the checks below index the first record.
        if (!c.adjusted) {
            EXPECT_TRUE(state.source_adjustments.empty()) << c.date << " " << c.job;
            continue;
        }
        ASSERT_EQ(state.source_adjustments.size(), 1u) << c.date;
        EXPECT_EQ(state.source_adjustments[0],
                  (Json{{"source", "제로 · 아스트라 기본 보공 제외"},
                        {"api_option", "30"},
                        {"reason", "2026-06-18 업데이트에 따라 아스트라 아워글라스의 기본 보공은 전투력에서 제외하며 "
                                   "잠재 보공은 유지합니다."},
                        {"reference", cp::reference_source(cp::Reference::ZeroAstraBaseBoss)}}));
    }

    // Without a base figure there is nothing to subtract: the full 40 stays and the gap is noted
    // as missing.
    Json data = audit::payload_set("제로", Json::array({with_fields(astra, {{"item_base_option", Json::object()}})}));
    data["character/basic"]["date"] = "2026-06-18T00:00:00+09:00";
    const cp::AuditState state = audit::through_equipment(data);
    EXPECT_EQ(state.missing, (std::vector<std::string>{"아스트라 아워글라스의 기본 보스 데미지 정보 없음"}));
    EXPECT_EQ(audit::row(state, "장비 · 보조무기"), (Json{{"boss", "40"}}));
}

TEST(AuditEquipment, PerLevelPotentialLines)
{
    struct Case
    {
        std::string line;
        int level;
        Json row; // of "장비 · 모자", besides the hat's own STR 1
    };
    // Full level steps are rounded down and multiplied by the bonus: 285 / 9 gives 31, so +1 adds
    // 31 to the hat's 1, and level 8 gives no step. Full-width digits are read like ordinary ones,
    // 31 * 2 = 62 for DEX. A level count of twenty nines, too large for 64 bits, has no effect.
    // With a colon the +2 is a flat bonus, 1 + 2 = 3. Leading zeros do not make a number too long:
    // 31 * 5 + 1 = 156.
    const std::vector<Case> cases = {
        {"캐릭터 기준 9레벨 당 STR +1", 285, {{"STR", "32"}}},
        {"캐릭터 기준 9레벨 당 STR +1", 8, {{"STR", "1"}}},
        {"캐릭터 기준 ９레벨 당 DEX +２", 285, {{"STR", "1"}, {"DEX", "62"}}},
        {"캐릭터 기준 0레벨 당 STR +1", 285, {{"STR", "1"}}}, // a level count of 0 has no effect
        {"캐릭터 기준 99999999999999999999레벨 당 LUK +1", 285, {{"STR", "1"}}},
        {"캐릭터 기준 9레벨 당 STR : +2", 285, {{"STR", "3"}}}, // not the whole form: the parser reads it
        // More digits than the decimal reader takes: no value, as the option parser reads such a number.
        {"캐릭터 기준 9레벨 당 STR +" + std::string(10001, '7'), 285, {{"STR", "1"}}},
        {"캐릭터 기준 9레벨 당 STR +" + std::string(10001, '0') + "5", 285, {{"STR", "156"}}},
    };
    for (const Case& c : cases) {
        Json data = audit::payload_set("히어로", Json::array({hat({{"additional_potential_option_2", c.line}})}));
        // The level belongs to the character's basic payload, so it is set there and not on the
        // item.
        data["character/basic"]["character_level"] = c.level;
        const cp::AuditState state = audit::through_equipment(data);
        EXPECT_EQ(audit::row(state, "장비 · 모자"), c.row) << c.line << " " << c.level;
    }
}

TEST(AuditEquipment, DemonAvengerHpIsScaled)
{
    // HP figures count at 80% with the fraction dropped: 1234 + 300 = 1534 gives 1227.2 and so
    // 1227, and the exceptional 3 gives 2. The soul's 1001 gives 800.8 and so 800, where rounding
    // would give 801. Percentages are not scaled, 5 + 3 = 8. The potential label is read with or
    // without a space before HP.
    const Json cape = with_fields(audit::item("망토", "망토 A", {{"max_hp", "1234"}, {"max_hp_rate", "5"}}),
                                  {{"potential_option_1", "최대HP : +300"},
                                   {"potential_option_2", "최대 HP : +3%"},
                                   {"item_exceptional_option", {{"max_hp", "3"}}}});
    Json weapon = with_fields(bow(), {{"soul_option", "최대HP : +1001"}});
    const Audited run = audited("데몬어벤져", Json::array({cape, weapon}));
    const cp::AuditState& state = run.state;
    EXPECT_EQ(audit::row(state, "장비 · 망토"), (Json{{"HP", "1227"}, {"HPPer", "8"}}));
    EXPECT_EQ(audit::row(state, "익셉셔널 · 망토"), (Json{{"HP", "2"}}));
    EXPECT_EQ(audit::row(state, "소울 · 기본 옵션"), (Json{{"HP", "800"}}));
}

TEST(AuditEquipment, ItemsOwnCriticalDamage)
{
    const Json blade = audit::item("보조무기", "용연도", {{"str", "1"}});
    const Json ring = audit::item("반지1", "어드벤처 딥다크 크리티컬 링", {{"luk", "1"}});
    Audited run = audited("듀얼블레이더", Json::array({blade, ring}));
    const cp::AuditState& state = run.state;
    // This 10 is a fixed figure that the API's item text lacks, so it gets a row of its own and a
    // record that explains it.
    EXPECT_EQ(audit::row(state, "장비 고유 옵션 · 용연도"), (Json{{"crit", "10"}}));
    EXPECT_EQ(state.source_adjustments,
              Json::array({{{"source", "장비 고유 옵션 · 용연도"},
                            {"api_option", "아이템 설명 API에 누락된 듀얼블레이드 고유 크리티컬 데미지 10%"},
                            {"reason", "동일 아이템 검증 표본에서 크리티컬 데미지 10%를 반영해 API 전투력과 정수 "
                                       "단위로 일치합니다."},
                            {"reference", cp::FIXED_ITEM_CRIT_SOURCE}}}));
    // The ring has no fixed figure. Without a description it is reported as missing and gets no
    // row; the lookup then returns null.
    EXPECT_EQ(state.missing, (std::vector<std::string>{"어드벤처 딥다크 크리티컬 링 고유 크리티컬 데미지 정보 없음"}));
    EXPECT_EQ(audit::row(state, "장비 고유 옵션 · 어드벤처 딥다크 크리티컬 링"), Json());

    // Assigning to run replaces what state refers to, so the checks below read the new result. The
    // 5 now comes from the description text.
    run = audited("듀얼블레이더", Json::array({with_fields(ring, {{"item_description", "크리티컬 데미지 : +5%"}})}));
    EXPECT_EQ(audit::row(state, "장비 고유 옵션 · 어드벤처 딥다크 크리티컬 링"), (Json{{"crit", "5"}}));
    EXPECT_TRUE(state.missing.empty());
}

TEST(AuditEquipment, ZeroSecondaryCountsNoTotals)
{
    const Json secondary = with_fields(audit::item("보조무기", "라피스 9형", {{"str", "50"}, {"attack_power", "100"}}),
                                       {{"item_equipment_part", "태도"},
                                        {"potential_option_1", "STR : +10%"},
                                        {"item_exceptional_option", {{"str", "5"}}}});
    Audited run = audited("제로", Json::array({secondary}));
    const cp::AuditState& state = run.state;
    EXPECT_EQ(audit::sources(state), (std::vector<std::string>{"장비 · 보조무기"}));
    // For this job only the potential line is left, and nothing is reported as missing. Job and
    // slot alone do not decide this: the Astra item in the same slot has its totals counted for
    // the same job.
    EXPECT_EQ(audit::row(state, "장비 · 보조무기"), (Json{{"STRPer", "10"}}));
    EXPECT_TRUE(state.missing.empty());

    // Another job counts the same secondary in full.
    run = audited("히어로", Json::array({secondary}));
    EXPECT_EQ(audit::row(state, "장비 · 보조무기"), (Json{{"STR", "50"}, {"STRPer", "10"}, {"atk", "100"}}));
    EXPECT_EQ(audit::row(state, "익셉셔널 · 보조무기"), (Json{{"STR", "5"}}));
}

TEST(AuditEquipment, Ammunition)
{
    // Ends the assumption for a chosen value; the assumption for a default has its own wording.
    const std::string unchecked = " 실제 장착 상태는 API로 확인하지 못했습니다.";
    struct Case
    {
        std::string job;
        // Null leaves the decision to the job's default; a number, 0 included, is a choice.
        Json choice;
        std::string label; // empty: no row
        std::string atk;
        std::string assumption; // empty: none
    };
    // Null gives 9 for 보우마스터 and 29 for 나이트로드, but no row and no assumption for 와일드헌터, which still
    // accepts 7. A choice of 0 means nothing is equipped, so it leaves an assumption without a
    // row. The label follows the job and not the figure: 5 keeps the arrow name used for 9. 9.0 is
    // taken as 9.
    const std::vector<Case> cases = {
        {"보우마스터", Json(), "소모품 · 티타늄 화살 (가정)", "9",
         "소모품은 API에서 조회되지 않아 티타늄 화살 공격력 9 기준으로 계산합니다."},
        {"보우마스터", 0, "", "", "직접 선택한 투사체 미장착 공격력 0 기준으로 계산합니다." + unchecked},
        {"보우마스터", 5, "소모품 · 티타늄 화살 (가정)", "5",
         "직접 선택한 티타늄 화살 공격력 5 기준으로 계산합니다." + unchecked},
        {"보우마스터", 9.0, "소모품 · 티타늄 화살 (가정)", "9",
         "직접 선택한 티타늄 화살 공격력 9 기준으로 계산합니다." + unchecked},
        {"나이트로드", Json(), "소모품 · 플레임 표창 (가정)", "29",
         "소모품은 API에서 조회되지 않아 플레임 표창 공격력 29 기준으로 계산합니다."},
        {"와일드헌터", Json(), "", "", ""},
        {"와일드헌터", 7, "소모품 · 석궁 화살 (가정)", "7",
         "직접 선택한 석궁 화살 공격력 7 기준으로 계산합니다." + unchecked},
        {"히어로", Json(), "", "", ""},
    };
    for (const Case& c : cases) {
        const Audited run = audited(c.job, Json::array({bow()}), c.choice);
        const cp::AuditState& state = run.state;
        const std::string label = c.job + " " + c.choice.dump();
        // The ammunition row, if there is one, comes after the weapon's.
        std::vector<std::string> expected = {"장비 · 무기"};
        if (!c.label.empty()) {
            expected.push_back(c.label);
            EXPECT_EQ(audit::row(state, c.label), (Json{{"atk", c.atk}})) << label;
        }
        EXPECT_EQ(audit::sources(state), expected) << label;
        EXPECT_EQ(state.assumptions,
                  c.assumption.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.assumption})
            << label;
        EXPECT_TRUE(state.missing.empty()) << label;
    }
}

TEST(AuditEquipment, Soul)
{
    // An inactive soul still has its rows booked; the open question is raised as a notice instead.
    // The empty soul_mad adds no magic entry, and the potential row is labelled with the number
    // from its field name, 2.
    const Json weapon = with_fields(bow(), {{"soul_active", "0"},
                                            {"soul_name", "위대한 루시드의 소울"},
                                            {"soul_option", "보스 몬스터 공격 시 데미지 : +7%"},
                                            {"soul_pad", "10"},
                                            {"soul_mad", ""},
                                            {"soul_potential_option_2", "공격력 : +3"}});
    Audited run = audited("히어로", Json::array({weapon}));
    const cp::AuditState& state = run.state;
    EXPECT_EQ(audit::sources(state), (std::vector<std::string>{"장비 · 무기", "소울 · 기본 옵션",
                                                               "소울 · 고정 공격력/마력", "소울 · 잠재능력 2"}));
    EXPECT_EQ(audit::row(state, "소울 · 기본 옵션"), (Json{{"boss", "7"}}));
    EXPECT_EQ(audit::row(state, "소울 · 고정 공격력/마력"), (Json{{"atk", "10"}}));
    EXPECT_EQ(audit::row(state, "소울 · 잠재능력 2"), (Json{{"atk", "3"}}));
    EXPECT_EQ(state.missing, (std::vector<std::string>{"비활성 소울의 전투력 적용 규칙은 아직 검증되지 않았습니다."}));

    struct Case
    {
        Json fields;
        bool inactive_text;
    };
    // The notice needs both a state of 0 and a soul name, so an empty name or a null state gives
    // none. Each case overrides fields of the inactive soul above.
    for (const Case& c : std::vector<Case>{{{{"soul_active", 0}}, true}, // the number reads as "0" too
                                           {{{"soul_active", 1}}, false},
                                           {{{"soul_active", "0"}, {"soul_name", ""}}, false},
                                           {{{"soul_active", nullptr}}, false}}) {
        run = audited("히어로", Json::array({with_fields(weapon, c.fields)}));
        EXPECT_EQ(state.missing.size(), c.inactive_text ? 1u : 0u) << c.fields.dump();
        EXPECT_EQ(audit::row(state, "소울 · 고정 공격력/마력"), (Json{{"atk", "10"}})); // counted anyway
    }
}

TEST(AuditEquipment, ReferenceWeaponAttackAndMultiplier)
{
    // The displayed total and the correction stay in separate rows, and 700 + 89 reaches the
    // reference of 789. The multiplier is kept in the state, outside these rows.
    Audited run = audited("히어로", Json::array({genesis("제네시스 데스페라도")}));
    const cp::AuditState& state = run.state;
    EXPECT_EQ(audit::row(state, "장비 · 무기"), (Json{{"atk", "700"}}));
    EXPECT_EQ(audit::row(state, "무기 · 기준 무기 공격력 보정"), (Json{{"atk", "89"}}));
    EXPECT_EQ(state.values.at("atk").str(), "789");
    EXPECT_EQ(state.multiplier.str(), "1.1");
    EXPECT_TRUE(state.missing.empty());

    // With magic figures the correction is booked as magic instead of attack, again 789 - 700 =
    // 89.
    run = audited("비숍", Json::array({genesis("제네시스 샤이닝로드", true)}));
    EXPECT_EQ(audit::row(state, "무기 · 기준 무기 공격력 보정"), (Json{{"magic", "89"}}));

    struct Case
    {
        std::string name;
        std::string multiplier;
    };
    // The multiplier goes by the name and does not need a reference attack: no weapon here gets a
    // correction row, yet the one whose name starts with 데스티니 and a space has 1.1. 제네시스 without a
    // space after it gives 1, as an empty name does.
    for (const Case& c : std::vector<Case>{
             {"이름 없는 검", "1"}, {"데스티니 이름 없는 검", "1.1"}, {"제네시스데스페라도", "1"}, {"", "1"}}) {
        run = audited("히어로", Json::array({with_fields(genesis(c.name), {{"item_equipment_part", "한손검"}})}));
        EXPECT_EQ(state.missing, (std::vector<std::string>{std::string(kNoReference)})) << c.name;
        EXPECT_EQ(state.multiplier.str(), c.multiplier) << c.name;
        EXPECT_EQ(audit::row(state, "무기 · 기준 무기 공격력 보정"), Json()) << c.name;
    }
}

TEST(AuditEquipment, NoWeaponRowMeansNoWeaponSources)
{
    Json data = audit::payload_set("보우마스터", Json::array({hat()}));
    // This list is not counted as worn equipment either: only the hat has a row below.
    data["character/item-equipment"]["dragon_equipment"] = Json::array({bow()}); // never the weapon
    // The choice of 5 is valid for this job but has no effect without a weapon, so neither a row
    // nor an assumption appears.
    const cp::AuditState state = audit::through_equipment(data, 5);
    EXPECT_EQ(audit::sources(state), (std::vector<std::string>{"장비 · 모자"}));
    EXPECT_EQ(state.weapon, nullptr);
    EXPECT_EQ(state.multiplier.str(), "1");
    EXPECT_TRUE(state.missing.empty());
    EXPECT_TRUE(state.assumptions.empty());
}

TEST(AuditEquipment, WeaponComesFromThePayloadListNotTheCountedItems)
{
    // The heart goes, the weapon stays where the payload lists it.
    Json data = audit::payload_set("보우마스터", Json::array({audit::item("기계 심장", "하트"), bow()}));
    // With a null android name the heart is left out of the counted items, so the bow is second in
    // the payload but first among those counted. A position from one list would not fit the other.
    data[std::string(cp::ANDROID_ENDPOINT)] = {{"android_name", nullptr}};
    const cp::AuditState state = audit::through_equipment(data);
    // Ends the case before the dereference below if no weapon was found. The pointer leads into
    // data, which therefore has to outlive state.
    ASSERT_NE(state.weapon, nullptr);
    EXPECT_EQ((*state.weapon)["item_name"], "아무 활");
    EXPECT_EQ(audit::sources(state), (std::vector<std::string>{"장비 · 무기", "소모품 · 티타늄 화살 (가정)"}));
}
