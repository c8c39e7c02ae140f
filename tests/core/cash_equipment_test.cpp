// Cash item selection: base sets of both looks with the world-share master label, and the set worn now.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/cash_equipment.h"

namespace kelvarn::core::cash_equipment {
namespace {

// Checks which cash items a look ends up with, using payloads built by hand. base_cash_items joins
// a look's own base list with the world-shared list when the flag is on, and current_cash_items
// prefers the chosen preset, falls back to that base set and reports which source it used. Many
// tests start from shared_payload and change or erase a few keys, so an expected list is best read
// against that payload. Results are compared as lists of names, which pins their order as well.
Json item(const std::string& name, const std::string& slot, const std::string& gender = "")
{
    // The same text goes into slot and part, so these tests do not depend on which of the two is
    // read.
    Json out = {{"cash_item_name", name}, {"cash_item_equipment_slot", slot}, {"cash_item_equipment_part", slot}};
    // Without a gender the key is left out altogether, and the item then suits either gender.
    if (!gender.empty())
        out["item_gender"] = gender;
    return out;
}

std::vector<std::string> names(const Json& items)
{
    std::vector<std::string> out;
    for (const auto& entry : items)
        out.push_back(entry["cash_item_name"]);
    return out;
}

using Names = std::vector<std::string>;

// Returns the message of an InputError. The marker for no error matches no expected message, so a
// call that passes by mistake fails the comparison, and other exceptions go on to the test itself.
template <typename F> std::string input_error(F&& f)
{
    try {
        f();
    } catch (const InputError& error) {
        return error.what();
    }
    return "<no error>";
}

// A payload with the master label on: own hat and ring, shared items for every shared slot.
Json shared_payload(const std::string& job, const std::string& gender = "남")
{
    // The names tell where an item came from: "own", "second" or "shared". The two tops differ by
    // gender, so at most one belongs in a result, and the ring's slot is not a shared one, so it
    // can stay when the label is on.
    return Json{{"character_class", job},
                {"character_gender", gender},
                {"world_share_master_label_activate_flag", "1"},
                {"cash_item_equipment_base", Json::array({item("own hat", "모자"), item("own ring", "반지1")})},
                {"additional_cash_item_equipment_base", Json::array({item("second hat", "모자")})},
                {"world_share_master_label_base",
                 Json::array({item("shared weapon", "무기"), item("shared hat", "모자"), item("male top", "상의", "남"),
                              item("female top", "상의", "여"), item("shared cape", "망토")})}};
}

TEST(CashEquipment, NullPayloadIsEmptyAndUnavailable)
{
    // A default Json is null, and the result must still be an empty array and not null.
    EXPECT_EQ(base_cash_items(Json()), Json::array());
    EXPECT_EQ(base_cash_items(Json(), true), Json::array());
    const CurrentCashItems current = current_cash_items(Json());
    EXPECT_EQ(current.items, Json::array());
    EXPECT_EQ(source_text(current.source), "unavailable");
    EXPECT_EQ(current.preset, std::nullopt);
}

TEST(CashEquipment, WithoutTheFlagTheBaseListIsTheLooksOwn)
{
    Json cash = shared_payload("히어로");
    // The shared list stays in the payload, so the flag alone decides. Here it is the number 0,
    // not a text.
    cash["world_share_master_label_activate_flag"] = 0;
    EXPECT_EQ(names(base_cash_items(cash)), (Names{"own hat", "own ring"}));
    EXPECT_EQ(names(base_cash_items(cash, true)), (Names{"second hat"}));
}

TEST(CashEquipment, MasterLabelReplacesTheSharedSlotsPerJobAndLook)
{
    struct Case
    {
        std::string job;
        bool additional;
        std::string gender;
        Names expected;
    };
    // In the first case the own hat goes because the hat slot is shared, the own ring stays, and
    // the shared items follow in their own order without the female top. Angelic Buster splits the
    // slots: the ordinary look takes just the weapon and so keeps its own hat, and the second look
    // takes the other shared slots and loses "second hat".
    const Case cases[] = {
        {"히어로", false, "남", {"own ring", "shared weapon", "shared hat", "male top", "shared cape"}},
        {"히어로", true, "여", {"shared weapon", "shared hat", "female top", "shared cape"}},
        {"엔젤릭버스터", false, "여", {"own hat", "own ring", "shared weapon"}},
        {"엔젤릭버스터", true, "여", {"shared hat", "female top", "shared cape"}},
        // Zero's looks have fixed genders whatever the payload says.
        {"제로", false, "여", {"own ring", "shared weapon", "shared hat", "male top", "shared cape"}},
        {"제로", true, "남", {"shared weapon", "shared hat", "female top", "shared cape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job + (c.additional ? " additional" : " ordinary"));
        EXPECT_EQ(names(base_cash_items(shared_payload(c.job, c.gender), c.additional)), c.expected);
        // The job argument wins over the payload's.
        EXPECT_EQ(names(base_cash_items(shared_payload("히어로", c.gender), c.additional, c.job)), c.expected);
    }
}

TEST(CashEquipment, SecondLookOfAnOrdinaryJobNeedsItemsOfItsOwn)
{
    Json cash = shared_payload("히어로");
    cash.erase("additional_cash_item_equipment_base");
    EXPECT_EQ(base_cash_items(cash, true), Json::array()); // even with the flag on
    // A filled preset is enough to show that the second look has items, though its base list is
    // still absent. The shared items then apply.
    cash["additional_cash_item_equipment_preset_2"] = Json::array({item("preset hat", "모자")});
    EXPECT_EQ(names(base_cash_items(cash, true)), (Names{"shared weapon", "shared hat", "male top", "shared cape"}));
    cash.erase("additional_cash_item_equipment_preset_2");
    // For this job the second look gets its shared slots even with no items of its own.
    EXPECT_EQ(names(base_cash_items(cash, true, "엔젤릭버스터")), (Names{"shared hat", "male top", "shared cape"}));
}

TEST(CashEquipment, UnusableMasterLabelDataRaisesTheThreeMessages)
{
    Json missing = shared_payload("히어로");
    missing.erase("world_share_master_label_base");
    EXPECT_EQ(input_error([&] { base_cash_items(missing); }), "월드 공유 치장 장비 정보가 없습니다.");
    // A value that is not a list gives the same message as a missing key.
    missing["world_share_master_label_base"] = Json::object();
    EXPECT_EQ(input_error([&] { base_cash_items(missing); }), "월드 공유 치장 장비 정보가 없습니다.");

    // A ring is never a shared slot, also for the job whose slots would skip it.
    Json ring = shared_payload("엔젤릭버스터");
    ring["world_share_master_label_base"].push_back(item("shared ring", "반지1"));
    EXPECT_EQ(input_error([&] { base_cash_items(ring); }), "월드 공유 치장 장비 부위를 확인할 수 없습니다.");
    Json not_map = shared_payload("히어로");
    not_map["world_share_master_label_base"] = Json::array({"무기"});
    EXPECT_EQ(input_error([&] { base_cash_items(not_map); }), "월드 공유 치장 장비 부위를 확인할 수 없습니다.");

    // The weapon and the hat carry no gender and pass. The first top does, and with no gender in
    // the payload it cannot be matched.
    Json genderless = shared_payload("히어로", "");
    EXPECT_EQ(input_error([&] { base_cash_items(genderless); }),
              "월드 공유 치장 장비의 적용 성별을 확인할 수 없습니다.");
    // A gendered item in a slot this look does not take raises nothing.
    Json angelic = shared_payload("엔젤릭버스터", "");
    EXPECT_EQ(names(base_cash_items(angelic)), (Names{"own hat", "own ring", "shared weapon"}));
    // The walk stops at the first bad item: a bad slot after a gender error is not reached, and
    // before it, it wins.
    Json order = shared_payload("히어로", "");
    order["world_share_master_label_base"] = Json::array({item("ring", "반지1"), item("top", "상의", "남")});
    EXPECT_EQ(input_error([&] { base_cash_items(order); }), "월드 공유 치장 장비 부위를 확인할 수 없습니다.");
    order["world_share_master_label_base"] = Json::array({item("top", "상의", "남"), item("ring", "반지1")});
    EXPECT_EQ(input_error([&] { base_cash_items(order); }), "월드 공유 치장 장비의 적용 성별을 확인할 수 없습니다.");
}

TEST(CashEquipment, CurrentItemsComeFromThePresetThenTheBaseSet)
{
    const Json preset_items = Json::array({item("preset hat", "모자")});
    struct Case
    {
        // Kept as Json so that numbers, texts and null can all be fed in as the preset number.
        Json preset_no;
        bool preset_filled;
        std::string source;
        std::optional<int> preset;
        Names expected;
    };
    // The number 2.9 is cut to 2, but the text "2.0" is not taken as a whole number. An empty
    // preset 2 falls back to the base set and is still reported as preset 2, while an unusable
    // number reports none.
    const Case cases[] = {
        {2, true, "preset", 2, {"preset hat"}},
        {"2", true, "preset", 2, {"preset hat"}},
        {2.9, true, "preset", 2, {"preset hat"}},
        {2, false, "base", 2, {"own hat", "own ring"}},
        {4, true, "base", std::nullopt, {"own hat", "own ring"}},
        {"two", true, "base", std::nullopt, {"own hat", "own ring"}},
        {"2.0", true, "base", std::nullopt, {"own hat", "own ring"}},
        {nullptr, true, "base", std::nullopt, {"own hat", "own ring"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset_no.dump());
        Json cash = shared_payload("히어로");
        // With the label off, a fallback gives the look's own list and the source "base" instead
        // of "world_shared".
        cash["world_share_master_label_activate_flag"] = "0";
        cash["preset_no"] = c.preset_no;
        cash["cash_item_equipment_preset_2"] = c.preset_filled ? preset_items : Json::array();
        const CurrentCashItems current = current_cash_items(cash);
        EXPECT_EQ(source_text(current.source), c.source);
        EXPECT_EQ(current.preset, c.preset);
        EXPECT_EQ(names(current.items), c.expected);
    }
}

TEST(CashEquipment, LookModeOneSelectsTheAdditionalKeys)
{
    Json cash = shared_payload("히어로");
    cash["world_share_master_label_activate_flag"] = "0";
    // Both looks get a preset 1 below, so the name in the result shows which look's key was read.
    cash["character_look_mode"] = 1;
    cash["preset_no"] = 1;
    cash["additional_cash_item_equipment_preset_1"] = Json::array({item("second preset", "모자")});
    cash["cash_item_equipment_preset_1"] = Json::array({item("first preset", "모자")});
    EXPECT_EQ(names(current_cash_items(cash).items), (Names{"second preset"}));
    // The first look's preset 1 is still filled, yet the fallback goes to the second look's base
    // list and not across to the other look.
    cash.erase("additional_cash_item_equipment_preset_1");
    const CurrentCashItems base = current_cash_items(cash);
    EXPECT_EQ(names(base.items), (Names{"second hat"}));
    EXPECT_EQ(source_text(base.source), "base");
}

TEST(CashEquipment, MasterLabelWithoutABaseListIsStillWorldShared)
{
    Json cash = shared_payload("히어로");
    // With no own list there is no ring to keep, and the shared items alone make up the set.
    cash.erase("cash_item_equipment_base");
    const CurrentCashItems current = current_cash_items(cash);
    EXPECT_EQ(source_text(current.source), "world_shared");
    EXPECT_EQ(names(current.items), (Names{"shared weapon", "shared hat", "male top", "shared cape"}));

    // This turns the label off while the own base list is still missing, so no source is left.
    cash["world_share_master_label_activate_flag"] = "1.0"; // only the text "1" counts
    EXPECT_EQ(source_text(current_cash_items(cash).source), "unavailable");
}

} // namespace
} // namespace kelvarn::core::cash_equipment
