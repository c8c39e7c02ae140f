// Cash item lists and summaries of the detail views.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/equipment_engine/cash_lists.h"

namespace kelvarn::core::equipment_engine {
namespace {

// Checks the list of part, name and icon entries made from a cash payload, and the one-line
// summary of their names. The list draws on the base sets of both looks and turns to the chosen
// preset when those name nothing. Blank names are dropped and repeats merged on the way. Payloads
// are built with item or numbered, and listed turns the result into short texts whose order is
// compared too.
Json item(const Json& name, const std::string& part, const std::string& icon = "")
{
    Json out = {{"cash_item_name", name}, {"cash_item_equipment_part", part}, {"cash_item_equipment_slot", part}};
    if (!icon.empty())
        out["cash_item_icon"] = icon;
    return out;
}

// Entries as "part/name" texts.
std::vector<std::string> listed(const Json& items)
{
    std::vector<std::string> out;
    for (const auto& entry : items)
        out.push_back(entry["part"].get<std::string>() + "/" + entry["name"].get<std::string>());
    return out;
}

using Listed = std::vector<std::string>;

Json numbered(int count)
{
    Json items = Json::array();
    // Name and part both carry the number, so no two items merge as repeats and the count stays
    // exact.
    for (int i = 1; i <= count; ++i)
        items.push_back(item("item" + std::to_string(i), "부위" + std::to_string(i)));
    return items;
}

TEST(CashLists, NothingToListGivesTheNoItemsSummary)
{
    // Covers a null payload, an empty one, and one whose keys are there but hold nothing, with a
    // preset number that has no list behind it.
    const Json payloads[] = {Json(), Json::object(),
                             Json{{"cash_item_equipment_base", Json::array()},
                                  {"additional_cash_item_equipment_base", nullptr},
                                  {"preset_no", 1}}};
    for (const Json& cash : payloads) {
        EXPECT_EQ(_cash_item_list(cash), Json::array()) << cash.dump();
        EXPECT_EQ(_cash_summary(cash), "코디 아이템 정보 없음");
    }
}

TEST(CashLists, ItemsAreTrimmedAndListedOncePerPartAndName)
{
    // Eight items become four entries. The blank and the null name go, and the two later hats
    // repeat the first once it is trimmed. The two items of one name stay because their parts
    // differ.
    const Json cash = {
        {"cash_item_equipment_base",
         Json::array({item(" 모자A ", " 모자 ", " http://icon/a "), item("   ", "상의"), item(nullptr, "하의"),
                      item("같은이름", "상의"), item("같은이름", "하의"), item("모자A", "모자")})},
        {"additional_cash_item_equipment_base", Json::array({item("모자A", "모자"), item("두번째", "신발")})},
    };

    const Json list = _cash_item_list(cash);

    // The first of the repeated hats is the one kept, and with it the icon, which the later ones
    // lack.
    EXPECT_EQ(json::dumps_compact(list[0]), R"({"part":"모자","name":"모자A","icon":"http://icon/a"})");
    EXPECT_EQ(listed(list), (Listed{"모자/모자A", "상의/같은이름", "하의/같은이름", "신발/두번째"}));
    EXPECT_EQ(list[1]["icon"], "");
    // The summary does not merge equal names, so an item listed under two parts is shown twice.
    EXPECT_EQ(_cash_summary(cash), "모자A · 같은이름 · 같은이름 · 두번째");
}

TEST(CashLists, PresetListsOnlyWhenTheBaseListsNameNothing)
{
    const Json preset_items = Json::array({item("프리셋", "모자")});
    struct Case
    {
        Json base;
        Json preset_no;
        Listed expected;
    };
    // An item with an empty name does not count, so the second case goes on to the presets just as
    // an empty list does. The numbers 4 and 0 and a text that is no number choose no preset.
    const Case cases[] = {
        {Json::array({item("기본", "모자")}), 2, {"모자/기본"}},
        {Json::array({item("", "모자")}), 2, {"모자/프리셋2", "신발/두번째2"}},
        {Json::array(), "2", {"모자/프리셋2", "신발/두번째2"}},
        {Json::array(), 2.0, {"모자/프리셋2", "신발/두번째2"}},
        {Json::array(), 4, {}},
        {Json::array(), 0, {}},
        {Json::array(), "둘", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset_no.dump());
        Json cash = {{"cash_item_equipment_base", c.base}, {"preset_no", c.preset_no}};
        // All three presets are filled for both looks, and each name carries its number, so the
        // result shows which one was read and that the first look comes first.
        for (int n = 1; n <= 3; ++n) {
            cash["cash_item_equipment_preset_" + std::to_string(n)] =
                Json::array({item("프리셋" + std::to_string(n), "모자")});
            cash["additional_cash_item_equipment_preset_" + std::to_string(n)] =
                Json::array({item("두번째" + std::to_string(n), "신발")});
        }
        EXPECT_EQ(listed(_cash_item_list(cash)), c.expected);
    }
}

TEST(CashLists, SecondLookOnlyThroughItsOwnBaseKey)
{
    // Angelic Buster: the ordinary look takes the shared weapon, the second look the other shared slots.
    Json cash = {{"character_class", "엔젤릭버스터"},
                 {"character_gender", "여"},
                 {"world_share_master_label_activate_flag", "1"},
                 {"cash_item_equipment_base", Json::array({item("기본", "반지")})},
                 {"world_share_master_label_base", Json::array({item("공유무기", "무기"), item("공유모자", "모자")})},
                 {"additional_cash_item_equipment_preset_1", Json::array({item("두번째", "신발")})}};
    EXPECT_EQ(listed(_cash_item_list(cash)), (Listed{"반지/기본", "무기/공유무기"}));
    // Null is enough: the key's presence brings in the second look, which then adds the shared
    // hat. Its preset stays out, since the base sets already name items.
    cash["additional_cash_item_equipment_base"] = nullptr;
    EXPECT_EQ(listed(_cash_item_list(cash)), (Listed{"반지/기본", "무기/공유무기", "모자/공유모자"}));
    // Another job takes every shared slot in both looks; the repeated items are listed once.
    EXPECT_EQ(listed(_cash_item_list(cash, "히어로")), (Listed{"반지/기본", "무기/공유무기", "모자/공유모자"}));
}

TEST(CashLists, WorldShareErrorsReachTheCaller)
{
    // The label is on but there is no shared list. Both functions must pass the error on and not
    // fall back to the own hat or the text for no items.
    const Json cash = {{"world_share_master_label_activate_flag", 1},
                       {"cash_item_equipment_base", Json::array({item("기본", "모자")})}};
    EXPECT_THROW(_cash_item_list(cash), InputError);
    EXPECT_THROW(_cash_summary(cash), InputError);
}

TEST(CashLists, SummaryShowsTheFirstNamesAndCountsTheRest)
{
    struct Case
    {
        int count;
        int limit;
        std::string ending;
    };
    // With nine items and a limit of 8, one is left over and the ending counts 1. At exactly the
    // limit no count is added.
    const Case cases[] = {{8, 8, "item8"}, {9, 8, "item8 외 1개"}, {11, 8, "item8 외 3개"}, {3, 2, "item2 외 1개"}};
    for (const Case& c : cases) {
        const Json cash = {{"cash_item_equipment_base", numbered(c.count)}};
        const std::string summary = _cash_summary(cash, c.limit);
        EXPECT_TRUE(summary.starts_with("item1 · item2")) << summary;
        EXPECT_TRUE(summary.ends_with(" · " + c.ending)) << summary;
    }
    // Called without a limit, this gives the same ending as the case of 11 with 8, which pins the
    // default.
    EXPECT_EQ(_cash_summary(Json{{"cash_item_equipment_base", numbered(11)}}),
              "item1 · item2 · item3 · item4 · item5 · item6 · item7 · item8 외 3개");
}

} // namespace
} // namespace kelvarn::core::equipment_engine
