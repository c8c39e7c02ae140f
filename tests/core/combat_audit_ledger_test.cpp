/*
 * Checks how an audit state books amounts and how the small selection helpers read item, skill and
 * symbol rows. The booking tests build a fresh state from a fixture payload set, call add and
 * compare its two effects: the running totals in values and the rows in ledger. The selection
 * tests call free functions directly on small JSON lists, so they need no state. Expected amounts
 * are compared as text, which also pins how a decimal is written.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_audit_support.h"
#include "kelvarn/base/errors.h"

namespace cp = kelvarn::core::combat_power;
namespace audit = kelvarn::test::audit;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

// Borrows the elements instead of copying them, so the array must outlive the returned vector.
// Passing a temporary array is fine as long as the result is used within the same full expression.
std::vector<const Json*> pointers(const Json& rows)
{
    std::vector<const Json*> out;
    // Iterating by reference matters: with a copy, the stored pointers would refer to the loop
    // variable and dangle.
    for (const Json& row : rows)
        out.push_back(&row);
    return out;
}

} // namespace

TEST(AuditAdd, BooksAmountsAndOneRowOfTheNonZeroOnes)
{
    struct Case
    {
        Json changes;
        // True sends a plain stat to its Abs field: STR 5 ends up in STRAbs and STR stays 0. The
        // names atk and STRPer stay as they are.
        bool absolute;
        Json row;    // null: no ledger row
        Json values; // fields expected afterwards (the others stay 0)
    };
    // Zero amounts in any spelling (0, "0.0", "-0") are left out of the row, and a booking with
    // nothing else writes no row. "1.50" keeps its trailing zero, and negative amounts are booked
    // like positive ones.
    const std::vector<Case> cases = {
        {{{"STR", 5}}, true, {{"STRAbs", "5"}}, {{"STRAbs", "5"}, {"STR", "0"}}},
        {{{"atk", 5}}, true, {{"atk", "5"}}, {{"atk", "5"}}},
        {{{"STRPer", 2}}, true, {{"STRPer", "2"}}, {{"STRPer", "2"}, {"STRAbs", "0"}}},
        {{{"atk", -30}, {"magic", -30}}, false, {{"atk", "-30"}, {"magic", "-30"}}, {{"atk", "-30"}, {"magic", "-30"}}},
        {{{"STR", 3}, {"DEX", 0}}, false, {{"STR", "3"}}, {{"STR", "3"}}},
        {{{"atk", "12"}}, false, {{"atk", "12"}}, {{"atk", "12"}}},
        {{{"crit", "1.50"}}, false, {{"crit", "1.50"}}, {{"crit", "1.50"}}},
        {{{"STR", 0}, {"DEX", "0.0"}, {"LUK", "-0"}}, false, Json(), {{"STR", "0"}}},
        {Json::object(), false, Json(), {{"STR", "0"}}},
    };
    const Json data = audit::payload_set("히어로");
    for (const Case& c : cases) {
        // A new state per case keeps the totals equal to that one booking.
        cp::AuditState state = audit::inputs(data);
        state.add("장비 · 모자", c.changes, c.absolute);
        if (c.row.is_null()) {
            EXPECT_TRUE(state.ledger.empty()) << c.changes.dump();
        } else {
            ASSERT_EQ(state.ledger.size(), 1u) << c.changes.dump();
            // Comparing the whole row also catches a zero entry or an extra field that slipped in.
            EXPECT_EQ(state.ledger[0], (Json{{"source", "장비 · 모자"}, {"values", c.row}})) << c.changes.dump();
        }
        for (const auto& [field, text] : c.values.items())
            EXPECT_EQ(state.values.at(field).str(), text.get<std::string>()) << c.changes.dump() << " " << field;
    }
}

// STRAbs ends at 30 - 10 = 20. Booking a source name again appends another row instead of merging
// with the first, so the ledger keeps the order of the calls.
TEST(AuditAdd, AmountsAccumulateAcrossCalls)
{
    const Json data = audit::payload_set("히어로");
    cp::AuditState state = audit::inputs(data);
    state.add("하이퍼 · STR", cp::ValueMap{{"STR", Decimal(30)}}, true);
    // Without the third argument the amount goes to STR, not STRAbs. The zero STRPer is missing
    // from the row checked below.
    state.add("장비 · 모자", cp::ValueMap{{"STR", Decimal("2.5")}, {"STRPer", Decimal(0)}});
    state.add("하이퍼 · STR", cp::ValueMap{{"STR", Decimal(-10)}}, true);
    EXPECT_EQ(state.values.at("STRAbs").str(), "20");
    EXPECT_EQ(state.values.at("STR").str(), "2.5");
    EXPECT_EQ(audit::sources(state), (std::vector<std::string>{"하이퍼 · STR", "장비 · 모자", "하이퍼 · STR"}));
    EXPECT_EQ(audit::row(state, "장비 · 모자"), (Json{{"STR", "2.5"}}));
}

TEST(AuditAdd, HpIsAFieldOnlyForTheDemonAvenger)
{
    const Json plain = audit::payload_set("히어로");
    cp::AuditState state = audit::inputs(plain);
    // HP is refused with and without the absolute flag, and a refused booking must not leave a row
    // behind.
    EXPECT_THROW(state.add("하이퍼 · HP", Json{{"HP", 100}}, true), kelvarn::DataError);
    EXPECT_THROW(state.add("장비 · 모자", Json{{"HP", 100}}), kelvarn::DataError);
    EXPECT_TRUE(state.ledger.empty());

    const Json avenger = audit::payload_set("데몬어벤져");
    cp::AuditState da = audit::inputs(avenger);
    da.add("하이퍼 · HP", Json{{"HP", 100}}, true);
    da.add("장비 · 모자", Json{{"HP", 7}});
    // The flag splits HP just as it splits the other stats: 100 goes to HPAbs and 7 to HP.
    EXPECT_EQ(da.values.at("HPAbs").str(), "100");
    EXPECT_EQ(da.values.at("HP").str(), "7");
    EXPECT_EQ(audit::row(da, "하이퍼 · HP"), (Json{{"HPAbs", "100"}}));
}

TEST(AuditAdd, AmountsThatAreNoDecimalAreErrors)
{
    const Json data = audit::payload_set("히어로");
    // Json() is null. True must not pass as 1, and NaN is refused although decimal libraries
    // commonly accept that text.
    for (const Json& amount : {Json("열"), Json(""), Json(), Json(true), Json("NaN"), Json::array()}) {
        cp::AuditState state = audit::inputs(data);
        EXPECT_THROW(state.add("장비 · 모자", Json{{"atk", amount}}), kelvarn::DataError) << amount.dump();
        EXPECT_TRUE(state.ledger.empty());
    }
}

TEST(AuditParse, ReadsHpOnlyForTheDemonAvenger)
{
    const Json plain = audit::payload_set("히어로");
    const Json avenger = audit::payload_set("데몬어벤져");
    // Both spellings of the HP label, with and without the space, must be recognised. The percent
    // sign decides the field: +10% goes to HPPer and +300 to HP.
    const std::string text = "최대 HP : +10%\n최대HP : +300\nSTR : +3";
    const cp::ValueMap read = audit::inputs(plain).parse(text);
    EXPECT_FALSE(read.contains("HP"));
    // Parsed text yields plain fields; the move to an Abs field happens in add.
    EXPECT_FALSE(read.contains("STRAbs"));
    EXPECT_EQ(read.at("STR").str(), "3");
    const cp::ValueMap da = audit::inputs(avenger).parse(text);
    EXPECT_EQ(da.at("HP").str(), "300");
    EXPECT_EQ(da.at("HPPer").str(), "10");
    // Null input gives the map of zero fields, not an empty map.
    EXPECT_EQ(audit::inputs(plain).parse(Json()), cp::zero());
}

TEST(AuditSelections, ItemNameLists)
{
    // The two helpers differ on a missing name: one writes None, the other an empty string. A name
    // that is present but empty stays empty in both.
    const Json rows = Json::array({{{"item_name", "기계 심장 A"}}, Json::object(), {{"item_name", ""}}});
    EXPECT_EQ(cp::heart_item_names(pointers(rows)), "기계 심장 A, None, ");
    EXPECT_EQ(cp::replaced_item_names(pointers(rows)), "기계 심장 A, , ");
    EXPECT_EQ(cp::heart_item_names({}), "");
}

TEST(AuditSelections, JobEquipmentFillsOnlyFreeSlots)
{
    // The worn hat blocks the dragon hat. Both wings stay although they share a slot, because the
    // comparison is with the worn items and not among the candidates.
    const Json worn = Json::array({audit::item("모자", "모자 A"), audit::item("장갑", "장갑 A")});
    const Json dragon = Json::array({audit::item("모자", "드래곤 모자"), audit::item("드래곤 날개", "날개 1"),
                                     audit::item("드래곤 날개", "날개 2")});
    const std::vector<const Json*> kept = cp::unworn_job_equipment(dragon, pointers(worn));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ((*kept[0])["item_name"], "날개 1");
    EXPECT_EQ((*kept[1])["item_name"], "날개 2");
    EXPECT_THROW(cp::unworn_job_equipment(Json::array({"모자"}), pointers(worn)), kelvarn::DataError);
}

TEST(AuditSelections, AstraAndWeapon)
{
    const Json astra = Json::array({audit::item("보조무기", "아스트라 아워글라스")});
    EXPECT_TRUE(cp::wears_astra_hourglass(pointers(astra)));
    // The name must match exactly; one trailing space is enough to fail.
    EXPECT_FALSE(cp::wears_astra_hourglass(pointers(Json::array({audit::item("보조무기", "아스트라 아워글라스 ")}))));

    const Json equipment = {{"item_equipment", Json::array({audit::item("모자", "모자 A"), audit::item("무기", "검 1"),
                                                            audit::item("무기", "검 2")})},
                            {"dragon_equipment", Json::array({audit::item("무기", "드래곤 무기")})}};
    ASSERT_NE(cp::equipped_weapon(equipment), nullptr);
    // With two items in the weapon slot the first in list order wins.
    EXPECT_EQ((*cp::equipped_weapon(equipment))["item_name"], "검 1");
    for (const Json& list : {Json::array({audit::item("모자", "모자 A")}), Json::array(), Json()})
        EXPECT_EQ(cp::equipped_weapon(Json{{"item_equipment", list}}), nullptr) << list.dump();
    // A weapon in the dragon list does not stand in for a missing character weapon.
    EXPECT_EQ(cp::equipped_weapon(Json{{"dragon_equipment", equipment["dragon_equipment"]}}), nullptr);
}

TEST(AuditSelections, ChallengerSetTests)
{
    cp::ValueMap only_attack = cp::zero();
    only_attack.at("atk") = Decimal(30);
    only_attack.at("magic") = Decimal(30);
    EXPECT_TRUE(cp::other_amounts_zero(only_attack));
    // An empty map passes too, so callers need not fill in zero fields first.
    EXPECT_TRUE(cp::other_amounts_zero(cp::ValueMap{}));
    only_attack.at("boss") = Decimal("0.1");
    EXPECT_FALSE(cp::other_amounts_zero(only_attack));

    const Json expired = Json::array({{{"name", "도전자의 모자"}}, "not a row"});
    EXPECT_TRUE(cp::challenger_item_expired(expired)); // stops at the first true
    // The spelling without the space does not match, and a null name is passed over without an
    // error.
    EXPECT_FALSE(cp::challenger_item_expired(Json::array({{{"name", "도전자의모자"}}, {{"name", nullptr}}})));
    // With no match before it, the malformed row is reached and raises the error.
    EXPECT_THROW(cp::challenger_item_expired(Json::array({{{"name", "모자"}}, "not a row"})), kelvarn::DataError);
}

TEST(AuditSelections, SymbolTotals)
{
    const Json symbols = {
        {"symbol", Json::array({{{"symbol_str", "10"}, {"symbol_dex", 3}}, {{"symbol_str", ""}}})},
        {"symbol_grand", Json::array({{{"symbol_str", 7.9}}, {{"symbol_str", nullptr}}})},
        {"symbol_other", "not a list"},
        {"arcane", Json::array({{{"symbol_str", "100"}}})},
    };
    // The sum is 10 + 7 = 17: the number 7.9 is cut to 7, while empty text and null add 0. The
    // list under arcane is not counted, and the non-list value is skipped. Fractional text such as
    // "1.5" is an error, unlike a fractional number.
    EXPECT_EQ(cp::symbol_stat_amounts(symbols, "STR").str(), "17");
    EXPECT_EQ(cp::symbol_stat_amounts(symbols, "DEX").str(), "3");
    EXPECT_EQ(cp::symbol_stat_amounts(symbols, "LUK").str(), "0");
    EXPECT_THROW(cp::symbol_stat_amounts(Json{{"symbol", Json::array({{{"symbol_str", "1.5"}}})}}, "STR"),
                 kelvarn::DataError);
}

TEST(AuditSelections, BlessingMaximaAreTakenPerField)
{
    cp::ValueMap spirit = cp::zero();
    spirit.at("atk") = Decimal(30);
    spirit.at("magic") = Decimal(5);
    cp::ValueMap empress = cp::zero();
    empress.at("atk") = Decimal(20);
    empress.at("magic") = Decimal(25);
    const std::vector<cp::ValueMap> both = {spirit, empress};
    // The maximum is taken for one field at a time, so atk comes from the first map (30 over 20)
    // and magic from the second (25 over 5).
    EXPECT_EQ(cp::blessing_field_values(both, "atk").str(), "30");
    EXPECT_EQ(cp::blessing_field_values(both, "magic").str(), "25");
    EXPECT_EQ(cp::blessing_field_values({}, "atk").str(), "0");
}

TEST(AuditSelections, StarForceCountsItemsWithoutAScroll)
{
    const Json items = Json::array({
        {{"starforce", "22"}, {"starforce_scroll_flag", "0"}},
        {{"starforce", "17"}},
        {{"starforce", "12"}, {"starforce_scroll_flag", "1"}},
        {{"starforce", "12"}, {"starforce_scroll_flag", "사용"}},
        {{"starforce", "12"}, {"starforce_scroll_flag", 1}},
        {{"starforce", ""}, {"starforce_scroll_flag", "미사용"}},
        {{"starforce", nullptr}},
    });
    // 22 + 17 = 39. A missing flag counts as no scroll, the three rows of 12 are left out, and an
    // empty or null star force adds nothing.
    EXPECT_EQ(cp::counted_starforce(pointers(items)).str(), "39");
    const Json bad = Json::array({{{"starforce", "스물둘"}}});
    EXPECT_THROW(cp::counted_starforce(pointers(bad)), kelvarn::DataError);
}

TEST(AuditSelections, PresenceTests)
{
    const Json skills = Json::array({{{"skill_name", "정령의 축복"}}, {{"skill_name", "컨버전 스타포스"}}});
    EXPECT_TRUE(cp::conversion_skill_matches(pointers(skills)));
    EXPECT_FALSE(cp::conversion_skill_matches(pointers(Json::array({{{"skill_name", "컨버전"}}}))));

    // An empty list counts as pre-patch, since no row contradicts it.
    EXPECT_TRUE(cp::pre_patch_states(Json::array()));
    EXPECT_TRUE(cp::pre_patch_states(Json::array({{{"state", "pre_patch"}}, {{"state", "pre_patch"}}})));
    EXPECT_FALSE(cp::pre_patch_states(Json::array({{{"state", "current"}}, Json::object()}))); // stops there
    EXPECT_THROW(cp::pre_patch_states(Json::array({{{"state", "pre_patch"}}, Json::object()})), kelvarn::DataError);
}
