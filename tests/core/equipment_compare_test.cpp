/*
 * Compares two lists of worn items through compare_equipment and checks the slot order, the paired
 * items and the text of each difference. The tests build items with a small helper, run the
 * comparison, then read the results by index, so each first asserts the slot list or the result
 * size. slot_items, which turns a list into a map keyed by slot, is also checked by itself for its
 * fallback and numbered keys. Expected differences are triples of label, left text and right text.
 */
#include "kelvarn/core/equipment_compare/equipment_compare.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ec = kelvarn::core::equipment_compare;
using kelvarn::Json;

namespace kelvarn::core::equipment_compare {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Difference; in the anonymous namespace below, failed comparisons would not pick it up.
void PrintTo(const Difference& d, std::ostream* os)
{
    *os << "(" << d.label << ", " << d.left << ", " << d.right << ")";
}

} // namespace kelvarn::core::equipment_compare

namespace {

using Diffs = std::vector<ec::Difference>;

Json item(const std::string& slot, const std::string& name, const Json& extra = Json::object())
{
    // The two base fields go in first and extra is written over them, so an extra that carries
    // item_name would replace the name given here. A case that passes {} for a side adds nothing.
    Json out = {{"item_equipment_slot", slot}, {"item_name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        out[it.key()] = it.value();
    return out;
}

// Reduces a result to its slot names, so that one assertion checks both the number of entries and
// their order.
std::vector<std::string> slots(const std::vector<ec::SlotComparison>& result)
{
    std::vector<std::string> out;
    for (const ec::SlotComparison& entry : result)
        out.push_back(entry.slot);
    return out;
}

} // namespace

TEST(EquipmentCompare, MatchesRingsBySlotAndReportsTheMissingOne)
{
    Json left = Json::array();
    Json right = Json::array();
    for (int i = 1; i <= 4; ++i) {
        const std::string slot = "반지" + std::to_string(i);
        left.push_back(item(slot, "링 " + std::to_string(i)));
        // The right side stops at the third ring, which leaves the fourth slot with a left item
        // alone.
        if (i <= 3)
            right.push_back(item(slot, "링 " + std::to_string(i)));
    }
    const auto result = ec::compare_equipment(left, right);
    // A fatal assertion, because the lines below index result up to 3 and would read past the end
    // of a shorter list.
    ASSERT_EQ(slots(result), (std::vector<std::string>{"반지1", "반지2", "반지3", "반지4"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(result[i].differences.empty()) << result[i].slot;
        EXPECT_EQ(result[i].left, left[i]);
        EXPECT_EQ(result[i].right, right[i]);
    }
    // A slot filled on one side gives a single 착용 row holding the item name and 없음 for the absent
    // side, and the absent item itself is null.
    EXPECT_EQ(result[3].differences, (Diffs{{"착용", "링 4", "없음"}}));
    EXPECT_EQ(result[3].left, left[3]);
    EXPECT_TRUE(result[3].right.is_null());
}

TEST(EquipmentCompare, PutsRightOnlySlotsLast)
{
    const Json left = Json::array({item("모자", "A"), item("상의", "B")});
    // 신발 comes first on the right, yet it has to follow both left slots in the result: the left
    // order leads, and slots found on the right alone are appended.
    const Json right = Json::array({item("신발", "C"), item("모자", "A")});
    const auto result = ec::compare_equipment(left, right);
    ASSERT_EQ(slots(result), (std::vector<std::string>{"모자", "상의", "신발"}));
    EXPECT_TRUE(result[0].differences.empty());
    EXPECT_EQ(result[1].differences, (Diffs{{"착용", "B", "없음"}}));
    EXPECT_EQ(result[2].differences, (Diffs{{"착용", "없음", "C"}}));
    EXPECT_TRUE(result[2].left.is_null());
}

TEST(EquipmentCompare, ListsFieldAndOptionDifferences)
{
    struct Case
    {
        const char* name;
        Json left;
        Json right;
        Diffs expected;
    };
    // Each case lists the rows expected for one pair of items. Values are compared as display
    // text, so 7 equals "7" while 3.0 gives "3.0" and differs from 3. Missing, null and empty text
    // count as the same, but a plain field of "0" still differs from a missing one. Option maps
    // ignore key order when compared, and zero entries in them count as absent.
    const std::vector<Case> cases = {
        {"star force", {{"starforce", "22"}}, {{"starforce", "17"}}, {{"스타포스", "22", "17"}}},
        {"zero against missing", {{"starforce", "0"}}, {}, {{"스타포스", "0", "없음"}}},
        {"third potential line only left",
         {{"potential_option_3", "STR : +9%"}},
         {},
         {{"잠재능력 3", "STR : +9%", "없음"}}},
        {"empty text against null", {{"soul_name", ""}}, {{"soul_name", nullptr}}, {}},
        {"empty text against missing", {{"potential_option_1", ""}}, {}, {}},
        {"integer and text of the same digits", {{"cuttable_count", 7}}, {{"cuttable_count", "7"}}, {}},
        {"float text form", {{"scroll_upgrade", 3.0}}, {{"scroll_upgrade", 3}}, {{"주문서 강화", "3.0", "3"}}},
        {"boolean text form",
         {{"golden_hammer_flag", true}},
         {{"golden_hammer_flag", "true"}},
         {{"황금망치", "True", "true"}}},
        {"option map in another order",
         {{"item_total_option", {{"str", "10"}, {"dex", "5"}}}},
         {{"item_total_option", {{"dex", "5"}, {"str", "10"}}}},
         {}},
        {"all-zero map against missing", {{"item_add_option", {{"str", "0"}, {"boss_damage", 0}}}}, {}, {}},
        {"option maps shown in their own order",
         {{"item_total_option", {{"str", "10"}, {"dex", "5"}}}},
         {{"item_total_option", {{"dex", "5"}, {"str", "12"}}}},
         {{"합산 능력치", "STR +10 / DEX +5", "DEX +5 / STR +12"}}},
        {"empty map against values",
         {{"item_starforce_option", Json::object()}},
         {{"item_starforce_option", {{"attack_power", "3"}}}},
         {{"스타포스 증가치", "없음", "공격력 +3"}}},
        {"fields before option maps, each in table order",
         {{"item_etc_option", {{"str", "3"}}}, {"soul_pad", "5"}, {"starforce", "1"}},
         {{"soul_pad", "6"}, {"starforce", "2"}},
         {{"스타포스", "1", "2"}, {"소울 공격력", "5", "6"}, {"주문서", "STR +3", "없음"}}},
        {"option value of another shape", {{"item_total_option", "STR +10"}}, {}, {}},
    };
    for (const Case& c : cases) {
        // Slot and name are equal on both sides, so the rows found can come from the extra fields
        // alone.
        const Json left = Json::array({item("무기", "검", c.left)});
        const Json right = Json::array({item("무기", "검", c.right)});
        const auto result = ec::compare_equipment(left, right);
        ASSERT_EQ(result.size(), 1u) << c.name;
        EXPECT_EQ(result[0].differences, c.expected) << c.name;
    }
}

TEST(EquipmentCompare, NumbersRepeatedSlotKeys)
{
    struct Case
    {
        const char* name;
        Json items;
        std::vector<std::string> keys;
    };
    // The key is the slot, then the part when the slot is empty, then 기타. A repeated key gets the
    // first free number from 2 up: with "기타 (2)" already taken by the first item, the next two
    // become "기타" and "기타 (3)". Entries that are not maps are still kept under fallback keys,
    // while input that is not a list gives no keys.
    const std::vector<Case> cases = {
        {"no slot and part",
         Json::array({Json::object(), {{"item_name", "x"}}, {{"item_equipment_slot", ""}}}),
         {"기타", "기타 (2)", "기타 (3)"}},
        {"part when the slot is empty",
         Json::array({{{"item_equipment_slot", ""}, {"item_equipment_part", "반지"}}}),
         {"반지"}},
        {"taken numbered key skipped",
         Json::array({{{"item_equipment_slot", "기타 (2)"}}, Json::object(), Json::object()}),
         {"기타 (2)", "기타", "기타 (3)"}},
        {"not a list", Json::object({{"a", 1}}), {}},
        {"entries that are not maps", Json::array({1, "x"}), {"기타", "기타 (2)"}},
    };
    for (const Case& c : cases) {
        const Json map = ec::slot_items(c.items);
        std::vector<std::string> keys;
        // The keys are compared in iteration order, so the map has to keep insertion order: a
        // sorted one would put "기타" before "기타 (2)" and fail the third case.
        for (auto it = map.begin(); it != map.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

TEST(EquipmentCompare, PairsTheNthItemOfARepeatedSlot)
{
    const Json left = Json::array({item("반지", "A"), item("반지", "B")});
    // The single right ring pairs with the first left ring, since both get the plain key "반지"; the
    // second left ring becomes "반지 (2)" and has no partner.
    const Json right = Json::array({item("반지", "A")});
    const auto result = ec::compare_equipment(left, right);
    ASSERT_EQ(slots(result), (std::vector<std::string>{"반지", "반지 (2)"}));
    EXPECT_TRUE(result[0].differences.empty());
    EXPECT_EQ(result[1].differences, (Diffs{{"착용", "B", "없음"}}));
}

TEST(EquipmentCompare, HandlesEmptySides)
{
    EXPECT_TRUE(ec::compare_equipment(Json::array(), Json::array()).empty());
    // The second item has no name, so its row reads 없음 on both sides. The row must still appear,
    // because it tells that the slot is filled on one side.
    const Json right = Json::array({item("모자", "A"), {{"item_equipment_slot", "상의"}}});
    const auto result = ec::compare_equipment(Json::array(), right);
    ASSERT_EQ(slots(result), (std::vector<std::string>{"모자", "상의"}));
    EXPECT_EQ(result[0].differences, (Diffs{{"착용", "없음", "A"}}));
    EXPECT_EQ(result[1].differences, (Diffs{{"착용", "없음", "없음"}}));
}
