/*
 * Checks how dated payload parts are sorted into active, lapsed and undatable, and which cash rows
 * count towards combat power. The tests build JSON payloads with small row builders and pass them
 * with a moment of observation to the dating functions. Cash rows are tested in two layers: the
 * choice of local rows around the patch moment, then the master label that replaces part of them.
 * Later tests check the records, warnings and blockers drawn from titles, cash options, artifact
 * crystals and symbols. Cash results hold pointers into the payload, so the payload has to stay
 * alive and unchanged while they are read.
 */
#include "kelvarn/core/combat_power/combat_power.h"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"

namespace cp = kelvarn::core::combat_power;
namespace py = kelvarn::py;
using kelvarn::Json;

namespace {

// The parse result is used unchecked, so the literals given here must be valid and carry an
// offset.
cp::Moment at(std::string_view iso)
{
    return py::fromisoformat(iso)->to_utc();
}

Json json(std::string_view text)
{
    return kelvarn::json::loads_strict(text);
}

// The two moments lie one second apart on either side of the switch. Midnight at +09:00 is
// 15:00:00Z on the day before, which is how some later tests write it.
const cp::Moment kBeforePatch = at("2026-09-16T23:59:59+09:00");
const cp::Moment kPatch = at("2026-09-17T00:00:00+09:00");

// The "cash_item_name" of each row, in order.
std::vector<std::string> names(const cp::CashRows& result)
{
    std::vector<std::string> out;
    for (const Json* row : result.rows)
        out.push_back(row->value("cash_item_name", ""));
    return out;
}

using Texts = std::vector<std::string>;

// Both keys are present in these rows; tests that need a row without a slot build the object by
// hand.
Json row(std::string_view name, std::string_view slot)
{
    return Json{{"cash_item_name", name}, {"cash_item_equipment_slot", slot}};
}

// Keeps the map's own iteration order, so a comparison pins the order of the keys as well as their
// names.
Json keys_of(const Json& map)
{
    Json keys = Json::array();
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(ExpiryState, ClassifiesExpiryValues)
{
    // This is 00:00:00Z, and the cases with other offsets are to be read against it:
    // 08:59:59-15:00 on the 16th is 23:59:59Z, one second earlier, hence expired.
    const cp::Moment observed = at("2026-09-17T09:00:00+09:00");
    // An expiry equal to the observation has already lapsed. Null, the empty text and 0 mean no
    // expiry and stay active, while 5 and true are not readable as one. A date alone or a time
    // without an offset names no definite instant, so it is unknown instead of being read in some
    // assumed zone.
    const std::vector<std::pair<Json, std::string_view>> cases = {
        {nullptr, "active"},
        {"", "active"},
        {0, "active"},
        {"expired", "expired"},
        {"2026-09-17T09:00:00+09:00", "expired"},
        {"2026-09-17T09:00:01+09:00", "active"},
        {"2026-09-17T00:00:00Z", "expired"},
        {"2026-09-17T00:00:00+00:00", "expired"},
        {"2026-09-17T00:00:00.000001Z", "active"},
        {"2026-09-16T08:59:59-15:00", "expired"},
        {"20260917T090000+0900", "expired"},
        {"20260917T090001+0900", "active"},
        {"2026-09-17 09:00:01+09:00", "active"},
        {"2026-09-17", "unknown"},
        {"2026-09-17T09:00:00", "unknown"},
        {"abc", "unknown"},
        {5, "unknown"},
        {true, "unknown"},
        {Json::array({"2026-09-18T00:00:00Z"}), "unknown"},
        {"2026-09-17T00:00:00ZZ", "unknown"},
    };
    for (const auto& [expiry, state] : cases)
        EXPECT_EQ(cp::expiry_state_text(cp::_expiry_state(expiry, observed)), state) << expiry.dump();
}

TEST(ExpiryState, ComparesWithAnObservationFinerThanMicroseconds)
{
    // The observation lies halfway between two microseconds. The first expiry is 500 ns in the
    // past and the second 500 ns ahead; rounding the observation up to a whole microsecond would
    // wrongly turn the second one into expired.
    const cp::Moment observed = at("2026-09-17T00:00:00Z") + std::chrono::nanoseconds(500);
    EXPECT_EQ(cp::_expiry_state("2026-09-17T00:00:00Z", observed), cp::ExpiryState::Expired);
    EXPECT_EQ(cp::_expiry_state("2026-09-17T00:00:00.000001Z", observed), cp::ExpiryState::Active);
}

TEST(ActiveOption, IsTrueOnlyForAnActiveExpiry)
{
    const cp::Moment observed = at("2026-09-17T00:00:00Z");
    EXPECT_TRUE(cp::_active_option(Json::object(), observed));
    EXPECT_TRUE(cp::_active_option(Json{{"date_option_expire", nullptr}}, observed));
    EXPECT_TRUE(cp::_active_option(Json{{"date_option_expire", "2026-09-18T00:00:00+09:00"}}, observed));
    EXPECT_FALSE(cp::_active_option(Json{{"date_option_expire", "expired"}}, observed));
    // 09:00 at +09:00 is exactly the observed instant, and equality counts as lapsed.
    EXPECT_FALSE(cp::_active_option(Json{{"date_option_expire", "2026-09-17T09:00:00+09:00"}}, observed));
    // An unknown expiry is not active either, so an option whose date can't be read is left out,
    // not counted.
    EXPECT_FALSE(cp::_active_option(Json{{"date_option_expire", "2026-09-18"}}, observed));
    // A row that is no map has no expiry to read.
    EXPECT_TRUE(cp::_active_option("2026-09-17", observed));
}

// The two lists overlap on purpose: both hold a weapon, a ring and a hat, and the second also has
// a top. The different first letters in the names show which list a returned row came from.
class AngelicCashRows : public ::testing::Test
{
protected:
    Json cash = {
        {"cash_item_equipment_base", {row("A무기", "무기"), row("B반지", "반지1"), row("C모자", "모자")}},
        {"additional_cash_item_equipment_base",
         {row("D무기", "무기"), row("E반지", "반지2"), row("F모자", "모자"), row("G상의", "상의")}},
    };
};

TEST_F(AngelicCashRows, SwitchesToTheDressUpLookAtThePatch)
{
    // One second before the patch the second list is ignored, even for this job.
    const cp::CashRows before = cp::_local_cash_rows_before_world_share(cash, "엔젤릭버스터", kBeforePatch);
    EXPECT_EQ(names(before), (Texts{"A무기", "B반지", "C모자"}));
    EXPECT_TRUE(before.blockers.empty());

    // From the patch on, the weapon and ring still come from the base list, while the other slots
    // come from the additional one. So C모자 gives way to F모자, G상의 joins, and D무기 and E반지 are
    // dropped.
    const cp::CashRows after = cp::_local_cash_rows_before_world_share(cash, "엔젤릭버스터", kPatch);
    EXPECT_EQ(names(after), (Texts{"A무기", "B반지", "F모자", "G상의"}));
    EXPECT_TRUE(after.blockers.empty());
    // The rows are the payload's own maps.
    EXPECT_EQ(after.rows[0], &cash["cash_item_equipment_base"][0]);
    EXPECT_EQ(after.rows[2], &cash["additional_cash_item_equipment_base"][2]);

    // The switch belongs to one job; another job keeps its base list at the same moment.
    const cp::CashRows other = cp::_local_cash_rows_before_world_share(cash, "카이저", kPatch);
    EXPECT_EQ(names(other), (Texts{"A무기", "B반지", "C모자"}));
    EXPECT_EQ(other.rows[1], &cash["cash_item_equipment_base"][1]);
}

TEST_F(AngelicCashRows, BlocksOnListsOrSlotsItCannotRead)
{
    // Changes one of the two lists and returns the blockers, checking on the way that a blocked
    // result has no rows, so no half-read set gets through. A discarded value means that the key
    // is removed, because null is itself one of the values under test.
    const auto blockers_with = [&](const std::string& key, const Json& value) {
        Json changed = cash;
        if (value.is_discarded())
            changed.erase(key);
        else
            changed[key] = value;
        const cp::CashRows result = cp::_local_cash_rows_before_world_share(changed, "엔젤릭버스터", kPatch);
        EXPECT_TRUE(result.rows.empty()) << key;
        return result.blockers;
    };
    // There are two different blockers: one for a list that is absent or no list, the other for a
    // list holding a row whose slot can't be read. A missing slot, an empty slot and a row that is
    // no map all lead to the second.
    const Texts lists_blocker{"엔젤릭버스터 일반·드레스 업 캐시 장비 정보 없음"};
    const Texts slot_blocker{"엔젤릭버스터 캐시 장비 부위 정보 없음"};
    const Json missing(Json::value_t::discarded);
    EXPECT_EQ(blockers_with("additional_cash_item_equipment_base", missing), lists_blocker);
    EXPECT_EQ(blockers_with("additional_cash_item_equipment_base", nullptr), lists_blocker);
    EXPECT_EQ(blockers_with("cash_item_equipment_base", "무기"), lists_blocker);
    EXPECT_EQ(blockers_with("cash_item_equipment_base", missing), lists_blocker);
    EXPECT_EQ(blockers_with("additional_cash_item_equipment_base", Json::array({Json{{"cash_item_name", "X"}}})),
              slot_blocker);
    EXPECT_EQ(blockers_with("cash_item_equipment_base", Json::array({row("X", "")})), slot_blocker);
    EXPECT_EQ(blockers_with("cash_item_equipment_base", Json::array({"무기"})), slot_blocker);

    // Empty lists pass.
    Json empty = {{"cash_item_equipment_base", Json::array()}, {"additional_cash_item_equipment_base", Json::array()}};
    const cp::CashRows result = cp::_local_cash_rows_before_world_share(empty, "엔젤릭버스터", kPatch);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_TRUE(result.blockers.empty());
}

TEST(CombatCashRows, AppliesTheMasterLabelOnlyForTheFlagOne)
{
    // The master list is present but empty, so applying it is visible by the hat disappearing
    // while the ring stays.
    Json cash = {
        {"cash_item_equipment_base", {row("모자", "모자"), row("반지", "반지1")}},
        {"world_share_master_label_base", Json::array()},
    };
    // The flag has to be the text "1" or the integer 1. Near matches such as " 1", true and 1.0
    // leave the base rows untouched, so a looser comparison would fail here.
    const std::vector<std::pair<Json, Texts>> cases = {
        {Json(Json::value_t::discarded), {"모자", "반지"}},
        {"0", {"모자", "반지"}},
        {" 1", {"모자", "반지"}},
        {true, {"모자", "반지"}},
        {1.0, {"모자", "반지"}},
        {"1", {"반지"}},
        {1, {"반지"}},
    };
    for (const auto& [flag, expected] : cases) {
        Json payload = cash;
        // The discarded entry stands for a payload without the flag; it must not be stored as a
        // value.
        if (!flag.is_discarded())
            payload["world_share_master_label_activate_flag"] = flag;
        const cp::CashRows result = cp::_combat_cash_rows(payload, "카이저", kPatch);
        EXPECT_EQ(names(result), expected) << flag.dump();
        EXPECT_TRUE(result.blockers.empty());
    }
}

TEST(CombatCashRows, ReplacesTheSharedSlotsWithTheMasterLabelRows)
{
    struct Case
    {
        std::string label;
        Json master;
        Json gender; // discarded: no character gender
        Texts rows;
        Texts blockers;
    };
    // Serves both the master and the gender column, where it means that the key is left out of the
    // payload.
    const Json none(Json::value_t::discarded);
    const Json male_row = {{"cash_item_name", "M남"}, {"cash_item_equipment_slot", "상의"}, {"item_gender", "남"}};
    const Json female_row = {{"cash_item_name", "M여"}, {"cash_item_equipment_slot", "상의"}, {"item_gender", "여"}};
    const Json both_row = {{"cash_item_name", "M공용"}, {"cash_item_equipment_slot", "망토"}, {"item_gender", "공용"}};
    const Texts incomplete{"월드 공유 마스터라벨 장비 정보 불완전"};
    // Applying the label clears its slots even where it brings no row for them: an empty master
    // list still removes the hat, weapon and overall and leaves the ring and pendant. Master rows
    // then follow in their own order, without those of the other gender. A missing or odd gender
    // matters only if a gendered row is present. One unusable row, such as a ring, rejects the
    // whole list, even beside a good weapon row.
    const std::vector<Case> cases = {
        {"empty master list", Json::array(), "남", {"반지", "펜던트"}, {}},
        {"ordered", {both_row, row("M무기", "무기")}, "남", {"반지", "펜던트", "M공용", "M무기"}, {}},
        {"other gender skipped", {female_row, male_row, both_row}, "남", {"반지", "펜던트", "M남", "M공용"}, {}},
        {"no gender, gendered row", {both_row, female_row}, none, {}, {"월드 공유 마스터라벨 성별 확인 불가"}},
        {"odd gender, gendered row", {male_row}, "?", {}, {"월드 공유 마스터라벨 성별 확인 불가"}},
        {"no gender, no gendered row", {both_row}, none, {"반지", "펜던트", "M공용"}, {}},
        {"ring row", {row("M무기", "무기"), row("M반지", "반지1")}, "남", {}, incomplete},
        {"slot-less row", {Json{{"cash_item_name", "X"}}}, "남", {}, incomplete},
        {"row no map", {"모자"}, "남", {}, incomplete},
        {"master no list", "모자", "남", {}, incomplete},
        {"master missing", none, "남", {}, incomplete},
    };
    for (const Case& c : cases) {
        Json cash = {
            {"cash_item_equipment_base",
             {row("모자", "모자"), row("반지", "반지1"), row("무기", "무기"), row("펜던트", "펜던트"),
              row("한벌옷", "한벌옷")}},
            {"world_share_master_label_activate_flag", "1"},
        };
        if (!c.master.is_discarded())
            cash["world_share_master_label_base"] = c.master;
        if (!c.gender.is_discarded())
            cash["character_gender"] = c.gender;
        const cp::CashRows result = cp::_combat_cash_rows(cash, "카이저", kPatch);
        EXPECT_EQ(names(result), c.rows) << c.label;
        EXPECT_EQ(result.blockers, c.blockers) << c.label;
    }
}

TEST(CombatCashRows, KeepsAnEarlierBlockerAheadOfTheMasterLabel)
{
    // The additional list is left out, so for this job the local step already reports a blocker
    // before the master label is looked at.
    Json cash = {
        {"cash_item_equipment_base", {row("모자", "모자")}},
        {"world_share_master_label_activate_flag", "1"},
        {"world_share_master_label_base", {row("M모자", "모자")}},
    };
    const Texts angelic{"엔젤릭버스터 일반·드레스 업 캐시 장비 정보 없음"};
    cp::CashRows result = cp::_combat_cash_rows(cash, "엔젤릭버스터", kPatch);
    // The local step gave no rows, yet the master label rows are still added. A result can
    // therefore hold rows and blockers together, and callers must look at the blockers, not just
    // at whether rows came back.
    EXPECT_EQ(names(result), (Texts{"M모자"}));
    EXPECT_EQ(result.blockers, angelic);
    EXPECT_EQ(result.rows[0], &cash["world_share_master_label_base"][0]);

    // Growing the list may move its elements, which would leave the row pointers of the earlier
    // result dangling. The result is computed again before it is read.
    cash["world_share_master_label_base"].push_back(row("M반지", "반지1"));
    result = cp::_combat_cash_rows(cash, "엔젤릭버스터", kPatch);
    EXPECT_TRUE(result.rows.empty());
    // Both blockers are reported, the local one first; the later failure does not replace it.
    EXPECT_EQ(result.blockers, (Texts{angelic[0], "월드 공유 마스터라벨 장비 정보 불완전"}));
}

TEST(CombatCashRows, ReadsAPayloadOfTheWrongShapeAsEmpty)
{
    // For a job without the two-list rule, a wrong shape gives no blocker. Whatever rows do come
    // back must be maps, since callers read keys from them directly.
    for (const Json& cash : {Json("text"), Json(nullptr), Json{{"cash_item_equipment_base", 5}},
                             Json{{"cash_item_equipment_base", {"무기", 3, row("모자", "모자")}}}}) {
        const cp::CashRows result = cp::_combat_cash_rows(cash, "카이저", kPatch);
        EXPECT_TRUE(result.blockers.empty()) << cash.dump();
        for (const Json* r : result.rows)
            EXPECT_TRUE(r->is_object()) << cash.dump();
    }
}

TEST(ChampionEligible, DecidesFromTheChampionListAndTheCharacter)
{
    struct Case
    {
        std::string label;
        std::string data;
        // No value means that the payload doesn't allow a decision, which is different from a
        // definite false.
        std::optional<bool> expected;
    };
    // Badges without any listed champion contradict each other, so the answer stays open; with no
    // badges an empty list is a plain false. A listed champion can't be compared with a character
    // that has neither ocid nor name, which is open too. The ocid decides when both sides have
    // one, so an equal name does not rescue a differing ocid. The name is used when either side
    // lacks the ocid, and it is compared exactly: "A " is not "A".
    const std::vector<Case> cases = {
        {"no champion payload", R"({"character/basic": {"ocid": "o1"}})", false},
        {"champion payload not a map", R"({"user/union-champion": "x", "character/basic": {"ocid": "o1"}})", false},
        {"badges without list", R"({"user/union-champion": {"champion_badge_total_info": [{"stat": "STR 10"}]}})",
         std::nullopt},
        {"badges with empty list",
         R"({"user/union-champion": {"union_champion": [], "champion_badge_total_info": [{"stat": "x"}]}})",
         std::nullopt},
        {"empty list, no badges",
         R"({"user/union-champion": {"union_champion": [], "champion_badge_total_info": []},
             "character/basic": {"ocid": "o1"}})",
         false},
        {"empty list, no character", R"({"user/union-champion": {"union_champion": []}})", false},
        {"list, no ocid and no name",
         R"({"user/union-champion": {"union_champion": [{"champion_ocid": "o1"}]},
             "character/basic": {"ocid": "", "character_name": null}})",
         std::nullopt},
        {"equal ocid",
         R"({"user/union-champion": {"union_champion": [{"champion_ocid": "o2", "champion_name": "A"},
                                                         {"champion_ocid": "o1", "champion_name": "B"}]},
             "character/basic": {"ocid": "o1", "character_name": "A"}})",
         true},
        {"differing ocid, equal name",
         R"({"user/union-champion": {"union_champion": [{"champion_ocid": "o2", "champion_name": "A"}]},
             "character/basic": {"ocid": "o1", "character_name": "A"}})",
         false},
        {"row without ocid matches by name",
         R"({"user/union-champion": {"union_champion": [{"champion_name": "A"}]},
             "character/basic": {"ocid": "o1", "character_name": "A"}})",
         true},
        {"no ocid, by name",
         R"({"user/union-champion": {"union_champion": [{"champion_ocid": "o2", "champion_name": "A"}]},
             "character/basic": {"character_name": "A"}})",
         true},
        {"no ocid, other name, names compared exactly",
         R"({"user/union-champion": {"union_champion": [{"champion_ocid": "o2", "champion_name": "A "}]},
             "character/basic": {"character_name": "A"}})",
         false},
        {"row no map",
         R"({"user/union-champion": {"union_champion": ["A"]}, "character/basic": {"character_name": "A"}})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp::_champion_eligible(json(c.data)), c.expected) << c.label;
}

namespace {

// The same instant as the patch moment, so the rules that start with the patch apply in the tests
// below.
const cp::Moment kObserved = at("2026-09-17T00:00:00+09:00");

// All these items share one slot, and the tests expect a record for more than one of them, so
// dating must not keep just one row per slot.
Json cash_item(std::string_view name, const Json& options, const Json& expiry)
{
    return Json{{"cash_item_name", name},
                {"cash_item_equipment_slot", "모자"},
                {"cash_item_option", options},
                {"date_option_expire", expiry}};
}

Json with_title(const Json& title)
{
    return Json{{"character/item-equipment", {{"title", title}}}};
}

} // namespace

TEST(OptionSourceDates, GivesSixEmptyListsForNothingToDate)
{
    // The six lists are expected in this order, and they are present even when the payload is a
    // bare text or its parts have the wrong type. Readers can index them without checking first.
    const Json expected_keys = {"symbol_rows",       "expired_options", "invalid_options",
                                "expired_artifacts", "warnings",        "blockers"};
    for (const Json& data : {Json::object(), Json("text"), json(R"({"character/item-equipment": {"title": "칭호"},
                                      "character/cashitem-equipment": [1],
                                      "user/union-artifact": {"union_artifact_crystal": "x",
                                                              "union_artifact_effect": 5}})")}) {
        const cp::SourceDatingResult result = cp::_option_source_dates(data, kObserved);
        EXPECT_EQ(keys_of(result), expected_keys) << data.dump();
        for (const auto& [key, value] : result.items())
            EXPECT_EQ(value, Json::array()) << key;
    }
}

TEST(OptionSourceDates, RecordsAnUndatableTitleAsABlocker)
{
    // The expiry has no offset, so it can't be placed before or after the observation. The title
    // is then recorded as invalid, not as expired, with the stats read from its description as the
    // excluded values.
    const Json title = {{"title_name", "용사의 칭호"},
                        {"title_description", "STR +10\n공격력 +5"},
                        {"date_option_expire", "2026-09-17T09:00:00"}};
    const Json result = cp::_option_source_dates(with_title(title), kObserved);
    EXPECT_EQ(result["invalid_options"], json(R"([{"kind": "칭호", "name": "용사의 칭호",
        "date_option_expire": "2026-09-17T09:00:00", "excluded_values": {"STR": "10", "atk": "5"}}])"));
    EXPECT_EQ(result["expired_options"], Json::array());
    const Json blocker = Json::array({"칭호 옵션 유효기간을 해석할 수 없습니다: 용사의 칭호"});
    EXPECT_EQ(result["blockers"], blocker);
    // The blocker is repeated among the warnings, so code that shows just the warnings still
    // reports it.
    EXPECT_EQ(result["warnings"], blocker);

    // The message falls back to a placeholder name for null, empty and missing names alike, while
    // the record keeps what the payload had: the empty text stays empty and a missing name becomes
    // null.
    for (const Json& unnamed : {Json(nullptr), Json(""), Json(Json::value_t::discarded)}) {
        Json nameless = title;
        if (unnamed.is_discarded())
            nameless.erase("title_name");
        else
            nameless["title_name"] = unnamed;
        const Json dated = cp::_option_source_dates(with_title(nameless), kObserved);
        EXPECT_EQ(dated["blockers"], Json::array({"칭호 옵션 유효기간을 해석할 수 없습니다: 이름 미상"}));
        EXPECT_EQ(dated["invalid_options"][0]["name"], unnamed.is_discarded() ? Json(nullptr) : unnamed);
    }
}

TEST(OptionSourceDates, DatesTitleAndCashOptionsThatCarryStats)
{
    const Json options = json(R"([{"option_type": "STR", "option_value": "10"},
                                  {"option_type": "마력", "option_value": "5"}])");
    // Title and cash items go through the same dating, and the title's record comes first in the
    // list.
    Json data = with_title({{"title_name", "T"}, {"title_description", "DEX +3"}, {"date_option_expire", "expired"}});
    // A record needs both a lapsed or unreadable date and an option that counts. The speed item
    // has expired but carries no counted stat, and the jump item has an unreadable date but
    // likewise no stat, so neither leaves a record or a blocker. The lapsed item's expiry,
    // 15:00:00Z, equals the observation exactly.
    data["character/cashitem-equipment"] = {
        {"cash_item_equipment_base",
         {cash_item("lapsed", options, "2026-09-16T15:00:00Z"),
          cash_item("active", options, "2026-09-17T00:00:01+09:00"), cash_item("forever", options, nullptr),
          cash_item("speed", json(R"([{"option_type": "이동속도", "option_value": "10"}])"), "expired"),
          cash_item("no options", nullptr, "expired"),
          cash_item("undatable speed", json(R"([{"option_type": "점프력", "option_value": "5"}])"), "abc"),
          cash_item("undatable", options, "2026-09-18")}},
    };
    const Json result = cp::_option_source_dates(data, kObserved);
    EXPECT_EQ(result["expired_options"], json(R"([
        {"kind": "칭호", "name": "T", "date_option_expire": "expired", "excluded_values": {"DEX": "3"}},
        {"kind": "캐시", "name": "lapsed", "date_option_expire": "2026-09-16T15:00:00Z",
         "excluded_values": {"STR": "10", "magic": "5"}}])"));
    EXPECT_EQ(result["invalid_options"], json(R"([{"kind": "캐시", "name": "undatable",
        "date_option_expire": "2026-09-18", "excluded_values": {"STR": "10", "magic": "5"}}])"));
    EXPECT_EQ(result["blockers"], Json::array({"캐시 옵션 유효기간을 해석할 수 없습니다: undatable"}));
}

TEST(OptionSourceDates, BuildsTheCashOptionTextLineByLine)
{
    // A number value is written as text; a missing type or value reads as the empty text.
    const Json options = json(R"([{"option_type": "올스탯", "option_value": 7}, {"option_value": "10"},
                                  {"option_type": "마력"}, {"option_type": "공격력", "option_value": "2"}])");
    Json data = {
        {"character/cashitem-equipment", {{"cash_item_equipment_base", {cash_item("c", options, "expired")}}}}};
    const Json result = cp::_option_source_dates(data, kObserved);
    // The all-stat line spreads its 7 over four stats. The line without a type and the one without
    // a value add nothing, and the attack line after them is still read, so one incomplete option
    // does not stop the rest.
    EXPECT_EQ(result["expired_options"][0]["excluded_values"],
              json(R"({"STR": "7", "DEX": "7", "INT": "7", "LUK": "7", "atk": "2"})"));
}

TEST(OptionSourceDates, CountsHpOnlyWithIncludeHp)
{
    // HP is the title's sole stat, so without the flag there is nothing to exclude and the record
    // is missing altogether, not present with an empty map.
    const Json data =
        with_title({{"title_name", "체력"}, {"title_description", "최대 HP +500"}, {"date_option_expire", "expired"}});
    EXPECT_EQ(cp::_option_source_dates(data, kObserved)["expired_options"], Json::array());
    EXPECT_EQ(cp::_option_source_dates(data, kObserved, true)["expired_options"],
              json(R"([{"kind": "칭호", "name": "체력", "date_option_expire": "expired",
                        "excluded_values": {"HP": "500"}}])"));
}

TEST(OptionSourceDates, PassesCashBlockersAheadOfOptionBlockers)
{
    Json data = with_title({{"title_name", "T"}, {"title_description", "LUK +1"}, {"date_option_expire", "x"}});
    data["character/basic"] = {{"character_class", "엔젤릭버스터"}};
    // An empty base list is valid by itself; the cash blocker comes from the missing additional
    // list, which this job needs from the patch on.
    data["character/cashitem-equipment"] = {{"cash_item_equipment_base", Json::array()}};
    const Json result = cp::_option_source_dates(data, kObserved);
    const Json expected = {"엔젤릭버스터 일반·드레스 업 캐시 장비 정보 없음",
                           "칭호 옵션 유효기간을 해석할 수 없습니다: T"};
    EXPECT_EQ(result["blockers"], expected);
    EXPECT_EQ(result["warnings"], expected);
}

TEST(OptionSourceDates, WarnsWhenEveryCrystalHasLapsedButEffectsRemain)
{
    // Only two of the three option names are set, which is enough here because the test counts the
    // records and does not compare their contents.
    const Json lapsed = json(R"({"name": "주황버섯", "level": 5, "date_expire": "2026-09-01T00:00:00+09:00",
        "crystal_option_name_1": "올스탯 증가", "crystal_option_name_2": "보스 데미지 증가"})");
    const Json active = json(R"({"name": "슬라임", "date_expire": "2026-10-01T00:00:00+09:00"})");
    // With no expiry at all the crystal counts as active, so it prevents the warning just as a
    // dated active one does.
    const Json undated = json(R"({"name": "리본돼지", "level": 3})");
    const Json stat_effect = json(R"({"name": "올스탯 150 증가"})");
    // This effect names a damage figure but does not count as a stat that was applied, so on its
    // own it must not trigger the warning.
    const Json final_attack = json(R"({"name": "파이널 어택류 스킬의 데미지 +20%"})");
    const std::string warning =
        "아티팩트 크리스탈은 모두 만료됐지만 적용 능력치가 반환되었습니다. 원본 효과로 검산하되 "
        "갱신 시점을 확정할 수 없어 프리셋 계산은 보류합니다.";
    struct Case
    {
        std::string label;
        Json crystals;
        Json effects;
        bool warns;
        std::size_t records;
    };
    // The warning needs at least one crystal, all of them lapsed, and an effect with a counted
    // stat. An active, undated or unreadable entry in the list holds it back, because then it is
    // not certain that everything has lapsed. The records don't depend on the warning: each lapsed
    // crystal still gets one, as in the mixed lists with a single record.
    const std::vector<Case> cases = {
        {"all lapsed", {lapsed, lapsed}, {final_attack, stat_effect}, true, 2},
        {"only final attack", {lapsed}, {final_attack}, false, 1},
        {"effects without stats", {lapsed}, {json(R"({"name": "경험치 획득량 10% 증가"})"), json("{}")}, false, 1},
        {"one active", {lapsed, active}, {stat_effect}, false, 1},
        {"one undated", {lapsed, undated}, {stat_effect}, false, 1},
        {"no crystals", Json::array(), {stat_effect}, false, 0},
        {"crystal no map", {lapsed, "x"}, {stat_effect}, false, 1},
    };
    for (const Case& c : cases) {
        // The undatable title adds a known blocker to each case. That shows the artifact warning
        // coming ahead of the copied blocker, and the blocker list staying free of the artifact
        // warning.
        Json data = with_title({{"title_name", "T"}, {"title_description", "LUK +1"}, {"date_option_expire", "x"}});
        data["user/union-artifact"] = {{"union_artifact_crystal", c.crystals}, {"union_artifact_effect", c.effects}};
        const Json result = cp::_option_source_dates(data, kObserved);
        const Json blocker = "칭호 옵션 유효기간을 해석할 수 없습니다: T";
        EXPECT_EQ(result["warnings"], c.warns ? Json::array({warning, blocker}) : Json::array({blocker})) << c.label;
        EXPECT_EQ(result["expired_artifacts"].size(), c.records) << c.label;
        EXPECT_EQ(result["blockers"], Json::array({blocker})) << c.label;
    }
}

TEST(OptionSourceDates, RecordsLapsedCrystalsWithThreeOptions)
{
    const Json data = json(R"({"user/union-artifact": {"union_artifact_crystal": [
        {"name": "주황버섯", "level": 5, "date_expire": "expired",
         "crystal_option_name_1": "올스탯 증가", "crystal_option_name_3": "보스 데미지 증가"},
        {"date_expire": "2026-09-16T00:00:00Z"}]}})");
    // The options keep three places with null for a missing name, so the position still tells
    // which option it was: here the second is null and the third is set. Missing names and levels
    // also come back as null instead of dropping the crystal.
    EXPECT_EQ(cp::_option_source_dates(data, kObserved)["expired_artifacts"], json(R"([
        {"name": "주황버섯", "date_expire": "expired", "level": 5, "options": ["올스탯 증가", null, "보스 데미지 증가"]},
        {"name": null, "date_expire": "2026-09-16T00:00:00Z", "level": null, "options": [null, null, null]}])"));
}

namespace {

// The figures are passed as JSON values, not integers, so tests can give texts, null, fractions or
// lists in their place.
Json symbol(std::string_view name, const Json& level, const Json& force, const Json& str, const Json& dex,
            const Json& luk)
{
    return Json{{"symbol_name", name}, {"symbol_level", level}, {"symbol_force", force},
                {"symbol_str", str},   {"symbol_dex", dex},     {"symbol_luk", luk}};
}

Json arcane(const Json& level, const Json& force, const Json& str, const Json& dex, const Json& luk)
{
    return symbol("아케인심볼 : 소멸의 여로", level, force, str, dex, luk);
}

Json symbol_payload(const Json& arcane_value, const Json& authentic_value = Json::array())
{
    return Json{{"character/symbol-equipment", {{"symbol", arcane_value}, {"symbol_authentic", authentic_value}}}};
}

// Lists by initializer_list: a braced single Json bound to a const Json& would be that Json, no list.
Json symbols(std::initializer_list<Json> arcane_rows, std::initializer_list<Json> authentic_rows = {})
{
    // The explicit array type keeps a single row inside a list and turns an empty argument into an
    // empty list.
    return symbol_payload(Json::array_t(arcane_rows), Json::array_t(authentic_rows));
}

} // namespace

TEST(XenonSourceDates, TestsSymbolsOnlyFromThePatchOn)
{
    const Json data = symbols({arcane(20, 220, 1056, 1056, 1056)});
    // The early result has three keys and no blockers key, and an empty payload after the patch
    // gives the same three.
    const Json empty = {
        {"symbol_rows", Json::array()}, {"expired_options", Json::array()}, {"warnings", Json::array()}};
    EXPECT_EQ(cp::_xenon_source_dates(data, at("2026-09-16T14:59:59Z")), empty);
    EXPECT_EQ(cp::_xenon_source_dates(data, at("2026-09-16T15:00:00Z"))["symbol_rows"].size(), 1u);
    EXPECT_EQ(cp::_xenon_source_dates(Json::object(), kPatch), empty);
}

TEST(XenonSourceDates, ClassesEachSymbolRow)
{
    // The arcane figures fit 48 x (level + 2) per stat before the patch and 66 x (level + 2) after
    // it: level 20 gives 1056 and 1452, level 1 gives 144 and 198. The authentic ones fit 48 and
    // 66 times (2 x level + 3), so level 11 gives 1200 and 1650. All three stats must agree with
    // one of the two figures; the row with 1056 twice and 1452 once matches neither and is
    // unknown.
    const Json data = symbols({arcane(20, 220, 1056, 1056, 1056), arcane(20, 220, 1452, 1452, 1452),
                               arcane(20, 220, 1056, 1056, 1452), arcane(1, 30, 144, 144, 144)},
                              {symbol("어센틱심볼 : 세르니움", 11, 110, 1650, 1650, 1650),
                               symbol("어센틱심볼 : 아르크스", 1, 10, 240, 240, 240)});
    const Json result = cp::_xenon_source_dates(data, kPatch);
    EXPECT_EQ(result["symbol_rows"], json(R"([
        {"name": "아케인심볼 : 소멸의 여로", "level": 20, "actual": {"STR": 1056, "DEX": 1056, "LUK": 1056},
         "pre_patch_per_stat": 1056, "current_per_stat": 1452, "state": "pre_patch"},
        {"name": "아케인심볼 : 소멸의 여로", "level": 20, "actual": {"STR": 1452, "DEX": 1452, "LUK": 1452},
         "pre_patch_per_stat": 1056, "current_per_stat": 1452, "state": "current"},
        {"name": "아케인심볼 : 소멸의 여로", "level": 20, "actual": {"STR": 1056, "DEX": 1056, "LUK": 1452},
         "pre_patch_per_stat": 1056, "current_per_stat": 1452, "state": "unknown"},
        {"name": "아케인심볼 : 소멸의 여로", "level": 1, "actual": {"STR": 144, "DEX": 144, "LUK": 144},
         "pre_patch_per_stat": 144, "current_per_stat": 198, "state": "pre_patch"},
        {"name": "어센틱심볼 : 세르니움", "level": 11, "actual": {"STR": 1650, "DEX": 1650, "LUK": 1650},
         "pre_patch_per_stat": 1200, "current_per_stat": 1650, "state": "current"},
        {"name": "어센틱심볼 : 아르크스", "level": 1, "actual": {"STR": 240, "DEX": 240, "LUK": 240},
         "pre_patch_per_stat": 240, "current_per_stat": 330, "state": "pre_patch"}])"));
    // The count in the text is of pre-patch rows alone: two arcane and one authentic make 3. The
    // unknown row is not counted.
    EXPECT_EQ(result["warnings"],
              Json::array({"제논 심볼 3개가 2026-09-17 패치 이전 능력치로 반환되었습니다. 최신 보정식과 입력 시점이 "
                           "맞지 않아 현재 오차를 산식 검증에 사용할 수 없습니다. 원본 수치는 유지하며 프리셋 계산을 "
                           "보류합니다."}));
    EXPECT_EQ(result["expired_options"], Json::array());
}

TEST(XenonSourceDates, SkipsRowsItCannotRead)
{
    // Every case also holds one readable authentic row, which alone must come back.
    const Json good = symbol("어센틱심볼 : 아르크스", 1, 10, 240, 240, 240);
    Json no_luk = arcane(20, 220, 1056, 1056, 1056);
    no_luk.erase("symbol_luk");
    Json nameless = arcane(1, 30, 144, 144, 144);
    nameless.erase("symbol_name");
    Json null_name = arcane(1, 30, 144, 144, 144);
    null_name["symbol_name"] = nullptr;
    // The force has to fit the level: an arcane symbol of level 20 needs 10 x (20 + 2) = 220, so
    // 210 is rejected. Levels 0 and -1 have fitting forces and are rejected for the level itself.
    // The two rows in the wrong list carry figures that suit that list, so it is the name that
    // rules them out. The huge level passes the force check, but its stat figure, 48 times about
    // 9.2E+17, would overflow 64 bits, so the row must be skipped before that product is used.
    const std::vector<std::pair<std::string, Json>> skipped = {
        {"force 210", symbols({arcane(20, 210, 1056, 1056, 1056)}, {good})},
        {"level 0", symbols({arcane(0, 20, 96, 96, 96)}, {good})},
        {"negative level", symbols({arcane(-1, 10, 48, 48, 48)}, {good})},
        {"authentic row in symbol", symbols({symbol("어센틱심볼 : 세르니움", 20, 220, 1056, 1056, 1056)}, {good})},
        {"arcane row in symbol_authentic", symbols({}, {symbol("아케인심볼 : 츄츄", 11, 110, 1200, 1200, 1200), good})},
        {"level 20.0 text", symbols({arcane("20.0", 220, 1056, 1056, 1056)}, {good})},
        {"level null", symbols({arcane(nullptr, 220, 1056, 1056, 1056)}, {good})},
        {"stat a list", symbols({arcane(20, 220, 1056, Json::array({1056}), 1056)}, {good})},
        {"stat missing", symbols({no_luk}, {good})},
        {"name missing", symbols({nameless}, {good})},
        {"name null", symbols({null_name}, {good})},
        {"row no map", symbols({"아케인심볼 : 소멸의 여로"}, {good})},
        {"list no list", symbol_payload("x", Json::array({good}))},
        {"huge level", symbols({arcane(922337203685477578LL, 9223372036854775800LL, 0, 0, 0)}, {good})},
    };
    for (const auto& [label, data] : skipped) {
        const Json rows = cp::_xenon_source_dates(data, kPatch)["symbol_rows"];
        // Stops at a wrong count, because the next line reads the first element.
        ASSERT_EQ(rows.size(), 1u) << label;
        EXPECT_EQ(rows[0]["name"], "어센틱심볼 : 아르크스") << label;
    }
}

TEST(XenonSourceDates, ReadsFiguresAsPythonIntDoes)
{
    // Surrounding spaces and a plus sign are accepted in texts, a fraction given as a number is
    // cut to 1056, and true counts as 1. That leaves LUK at 1, so the row is kept but its state is
    // unknown.
    const Json data = symbols({arcane("20", " 220 ", 1056.9, "+1056", true)});
    const Json rows = cp::_xenon_source_dates(data, kPatch)["symbol_rows"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["level"], 20);
    EXPECT_EQ(rows[0]["actual"], json(R"({"STR": 1056, "DEX": 1056, "LUK": 1})"));
    EXPECT_EQ(rows[0]["state"], "unknown");
}

TEST(XenonSourceDates, ListsArcaneRowsBeforeAuthenticRows)
{
    // The payload names the authentic list first, so the expected order can't come from simply
    // walking its keys. The level 1 arcane row holds 66 x 3 = 198 and is current, which leaves two
    // pre-patch rows for the warning, one from each list.
    Json data = {{"character/symbol-equipment",
                  {{"symbol_authentic", {symbol("어센틱심볼 : 세르니움", 11, 110, 1200, 1200, 1200)}},
                   {"symbol", {arcane(20, 220, 1056, 1056, 1056), arcane(1, 30, 198, 198, 198)}}}}};
    const Json result = cp::_xenon_source_dates(data, kPatch);
    Json order = Json::array();
    for (const Json& row : result["symbol_rows"])
        order.push_back(Json::array({row["name"], row["state"]}));
    EXPECT_EQ(order, json(R"([["아케인심볼 : 소멸의 여로", "pre_patch"], ["아케인심볼 : 소멸의 여로", "current"],
                              ["어센틱심볼 : 세르니움", "pre_patch"]])"));
    EXPECT_EQ(result["warnings"],
              Json::array({"제논 심볼 2개가 2026-09-17 패치 이전 능력치로 반환되었습니다. 최신 보정식과 입력 시점이 "
                           "맞지 않아 현재 오차를 산식 검증에 사용할 수 없습니다. 원본 수치는 유지하며 프리셋 계산을 "
                           "보류합니다."}));
}
