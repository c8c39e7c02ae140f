// Outfit item records and the up to eight looks built from a character's cash and beauty payloads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coordi_payload_fixtures.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"

namespace kelvarn::core::coordi_engine {
namespace {

using namespace kelvarn::testing::coordi;
using Texts = std::vector<std::string>;

// Shared by many tests, so one that needs a variant copies the constant first. Only kTop carries
// the freestyle flag "1"; the other two leave it null, and their slot falls back to the part name.
const Json kHat = cash_item("메르헨 모자", "모자");
const Json kTop = cash_item("설아 한벌옷", "한벌옷", "한벌옷", "1");
const Json kShoes = cash_item("뽀송 신발", "신발");

// Returns a list instead of a single label, so a test can tell no current look from one, and would
// also notice two.
Texts current_labels(const Json& configurations)
{
    Texts out;
    for (const Json& configuration : configurations)
        if (configuration["is_current"].get<bool>())
            out.push_back(configuration["label"]);
    return out;
}

TEST(CoordiRecords, CashRecordHasItsNineKeysInOrder)
{
    const Json records = _make_cash_items(Json::array({kTop}), "프리셋 1", "primary");
    const Json expected = Json::array({Json{{"name", "설아 한벌옷"},
                                            {"part", "한벌옷"},
                                            {"slot", "한벌옷"},
                                            {"icon", "https://icon/설아 한벌옷"},
                                            {"kind", "cash"},
                                            {"source", "프리셋 1"},
                                            {"look_group", "primary"},
                                            {"aliases", Json::array({"설아 한벌옷"})},
                                            {"freestyle", true}}});
    // Comparing the serialized text makes the key order part of the check, along with the values.
    EXPECT_EQ(json::dumps_compact(records), json::dumps_compact(expected));
}

TEST(CoordiRecords, NamelessItemsAreDroppedAndOrderKept)
{
    Json nameless = cash_item("", "모자");
    Json blank = cash_item("  ", "신발");
    Json missing = kShoes;
    missing.erase("cash_item_name");
    // The three dropped items cover an empty name, a name of blanks only and an absent name key.
    // kHat stands at both ends to show that duplicates survive and keep their places.
    const Json raw = Json::array({kHat, nameless, blank, missing, kShoes, kHat});
    EXPECT_EQ(names(_make_cash_items(raw, "기본", "primary")), (Texts{"메르헨 모자", "뽀송 신발", "메르헨 모자"}));
    EXPECT_EQ(_make_cash_items(Json(), "기본", "primary"), Json::array());
}

TEST(CoordiRecords, FreestyleFlagIsOnOnlyForOne)
{
    // Only the text "1" and the integer 1 switch the flag on. The values true and 1.0 look
    // equivalent but stay off, so the type matters as well as the value.
    const std::vector<std::pair<Json, bool>> cases = {{"1", true},     {1, true},   {"0", false},  {0, false},
                                                      {Json(), false}, {"", false}, {true, false}, {1.0, false}};
    for (const auto& [flag, expected] : cases) {
        const Json records = _make_cash_items(Json::array({cash_item("모자", "모자", "", flag)}), "기본", "primary");
        EXPECT_EQ(records[0]["freestyle"].get<bool>(), expected) << flag.dump();
    }
}

TEST(CoordiRecords, BeautyRecordNamesAndAliases)
{
    struct Case
    {
        Json obj;
        std::string kind;
        std::string name;
        Texts aliases;
        std::string part;
    };
    // A hair's base colour goes in front of its display name unless the name already has it, so
    // "안젤로 헤어" with "검은색" becomes "검은색 안젤로 헤어". Face and skin keep the plain name, and the
    // coloured form is only an alias. The plain alias comes first, and two equal forms collapse
    // into one. A bare string is trimmed and serves as both name and sole alias.
    const std::vector<Case> cases = {
        {beauty_object("hair", "안젤로 헤어", "검은색"),
         "hair",
         "검은색 안젤로 헤어",
         {"안젤로 헤어", "검은색 안젤로 헤어"},
         "헤어"},
        {beauty_object("hair", "검은색 안젤로 헤어", "검은색"),
         "hair",
         "검은색 안젤로 헤어",
         {"검은색 안젤로 헤어"},
         "헤어"},
        {beauty_object("hair", "안젤로 헤어"), "hair", "안젤로 헤어", {"안젤로 헤어"}, "헤어"},
        {beauty_object("face", "차분한 눈", "파란색"), "face", "차분한 눈", {"차분한 눈", "파란색 차분한 눈"}, "성형"},
        {beauty_object("skin", "맑은 피부", "하얀"), "skin", "맑은 피부", {"맑은 피부", "하얀 맑은 피부"}, "피부"},
        {Json("  설아 헤어 "), "hair", "설아 헤어", {"설아 헤어"}, "헤어"},
    };
    for (const Case& c : cases) {
        const Json record = _beauty_record(c.obj, c.kind);
        ASSERT_TRUE(record.is_object()) << c.obj.dump();
        EXPECT_EQ(record["name"], c.name);
        EXPECT_EQ(record["aliases"].get<Texts>(), c.aliases);
        EXPECT_EQ(record["part"], c.part);
        // Beauty payloads carry no slot of their own, so the record repeats its part there.
        EXPECT_EQ(record["slot"], c.part);
        EXPECT_EQ(record["beauty_kind"], c.kind);
    }
}

TEST(CoordiRecords, BeautyRecordKeyOrderAndLooks)
{
    const Json primary = _beauty_record(beauty_object("hair", "안젤로 헤어", "검은색", "1"), "hair");
    Texts keys;
    for (const auto& [key, value] : primary.items())
        keys.push_back(key);
    // Same layout as a cash record, with beauty_kind added right after kind.
    EXPECT_EQ(keys, (Texts{"name", "part", "slot", "icon", "kind", "beauty_kind", "source", "look_group", "aliases",
                           "freestyle"}));
    EXPECT_EQ(primary["icon"], "");
    EXPECT_EQ(primary["source"], "기본 외형");
    EXPECT_EQ(primary["look_group"], "primary");
    EXPECT_TRUE(primary["freestyle"].get<bool>());

    // The third argument selects the additional look, which changes both source and look_group. A
    // bare string has nowhere to hold a freestyle flag, so the flag comes out false.
    const Json additional = _beauty_record(Json("설아 헤어"), "hair", true);
    EXPECT_EQ(additional["source"], "추가 외형");
    EXPECT_EQ(additional["look_group"], "additional");
    EXPECT_FALSE(additional["freestyle"].get<bool>());
}

TEST(CoordiRecords, EmptyBeautyValuesGiveNoRecord)
{
    // "No record" is a null value, not an exception. A base colour without a name is not enough to
    // make a record.
    for (const Json& obj :
         {Json(), Json(""), Json::object(), Json("   "), beauty_object("hair", ""), Json{{"base_color", "검은색"}}})
        EXPECT_TRUE(_beauty_record(obj, "hair").is_null()) << obj.dump();
}

TEST(CoordiRecords, BeautyItemsOfEachLook)
{
    // Each look reads only its own keys: the additional look has just a hair, and the primary face
    // is not borrowed to fill the gap. The null skin adds nothing to the primary list.
    const Json beauty =
        beauty_payload(beauty_object("hair", "안젤로 헤어", "검은색"), beauty_object("face", "차분한 눈"), Json(),
                       {{"additional_character_hair", "설아 헤어"}});
    EXPECT_EQ(names(choose_beauty_items(beauty)), (Texts{"검은색 안젤로 헤어", "차분한 눈"}));
    EXPECT_EQ(names(choose_beauty_items(beauty, true)), (Texts{"설아 헤어"}));
    EXPECT_EQ(choose_beauty_items(Json()), Json::array());
}

TEST(CoordiConfigurations, ActivePresetIsTheOnlyCurrentOne)
{
    const Json cash =
        cash_payload(2, "0", Json::array({kHat}), {{"cash_item_equipment_preset_2", Json::array({kTop})}});
    const Json configurations = build_outfit_configurations(cash, Json());
    // Presets 1 and 3 have empty lists and are left out, so preset 2 sits at index 1. A look's
    // position therefore doesn't give its preset number; the "preset" key does.
    EXPECT_EQ(labels(configurations), (Texts{"기본", "프리셋 2 · 사용중"}));
    EXPECT_EQ(current_labels(configurations), (Texts{"프리셋 2 · 사용중"}));
    // The in-use marker is added to "label" only, while "base_label" keeps the plain name.
    EXPECT_EQ(configurations[1]["base_label"], "프리셋 2");
    EXPECT_EQ(configurations[1]["preset"], 2);
    EXPECT_EQ(configurations[1]["group"], "primary");
}

TEST(CoordiConfigurations, ActiveButEmptyPresetLeavesNoneCurrent)
{
    // Preset 2 is a valid choice but its list is empty. Nothing falls back to the base look here,
    // unlike with a preset number that can't be read.
    const Json cash =
        cash_payload(2, "0", Json::array({kHat}), {{"cash_item_equipment_preset_1", Json::array({kTop})}});
    const Json configurations = build_outfit_configurations(cash, Json());
    EXPECT_EQ(labels(configurations), (Texts{"기본", "프리셋 1"}));
    EXPECT_TRUE(current_labels(configurations).empty());
}

TEST(CoordiConfigurations, NoReadablePresetMakesTheWornLooksBaseCurrent)
{
    const Json extra = {{"cash_item_equipment_preset_1", Json::array({kTop})},
                        {"additional_cash_item_equipment_base", Json::array({kShoes})}};
    // Unreadable covers an absent key, numbers outside 1 to 3, words, decimal text and a list. In
    // each case the base of the worn look becomes current, even though a filled preset 1 is at
    // hand.
    for (const Json& preset_no : {Json(), Json(0), Json(7), Json("두번째"), Json("2.0"), Json(Json::array({2}))}) {
        Json cash = cash_payload(preset_no, "0", Json::array({kHat}), extra);
        // The null round removes the key altogether, so it tests an absent preset number.
        if (preset_no.is_null())
            cash.erase("preset_no");
        EXPECT_EQ(current_labels(build_outfit_configurations(cash, Json())), (Texts{"기본 · 사용중"}))
            << preset_no.dump();
        // Only the look mode changes, which moves the marker from the primary base to the
        // additional base. That look exists because `extra` gives it an item.
        cash["character_look_mode"] = "1";
        EXPECT_EQ(current_labels(build_outfit_configurations(cash, Json())), (Texts{"추가 기본 · 사용중"}))
            << preset_no.dump();
    }
}

TEST(CoordiConfigurations, PresetNumberReadLikeAnInteger)
{
    const Json extra = {{"cash_item_equipment_preset_3", Json::array({kTop})}};
    // Text is trimmed before it is read, and a fractional number is truncated: 3.9 selects preset
    // 3, not 4. Decimal text such as "2.0" is refused in the test above.
    for (const Json& preset_no : {Json(3), Json(" 3 "), Json(3.9), Json("3")})
        EXPECT_EQ(current_labels(
                      build_outfit_configurations(cash_payload(preset_no, "0", Json::array({kHat}), extra), Json())),
                  (Texts{"프리셋 3 · 사용중"}))
            << preset_no.dump();
}

TEST(CoordiConfigurations, AllEightLooksInTableOrderWithTheirOwnRecords)
{
    // Neighbouring looks get different lists, so a list read from the key next to the right one
    // would show up in the names checked below.
    const Json extra = {{"cash_item_equipment_preset_1", Json::array({kTop})},
                        {"cash_item_equipment_preset_2", Json::array({kShoes})},
                        {"cash_item_equipment_preset_3", Json::array({kHat, kShoes})},
                        {"additional_cash_item_equipment_base", Json::array({kTop})},
                        {"additional_cash_item_equipment_preset_1", Json::array({kHat})},
                        {"additional_cash_item_equipment_preset_2", Json::array({kTop})},
                        {"additional_cash_item_equipment_preset_3", Json::array({kShoes})}};
    const Json beauty = beauty_payload(beauty_object("hair", "안젤로 헤어", "검은색"), Json(), Json(),
                                       {{"additional_character_face", beauty_object("face", "차분한 눈")}});
    const Json configurations = build_outfit_configurations(cash_payload(1, "0", Json::array({kHat}), extra), beauty);
    EXPECT_EQ(labels(configurations), (Texts{"기본", "프리셋 1 · 사용중", "프리셋 2", "프리셋 3", "추가 기본",
                                             "추가 프리셋 1", "추가 프리셋 2", "추가 프리셋 3"}));
    const Json& preset_1 = configurations[1]["items"];
    // A look's items are its cash records followed by the beauty records of the same look group.
    EXPECT_EQ(names(preset_1), (Texts{"설아 한벌옷", "검은색 안젤로 헤어"}));
    EXPECT_EQ(preset_1[0]["source"], "프리셋 1");
    EXPECT_EQ(preset_1[0]["look_group"], "primary");
    // Index 7 is additional preset 3. It carries the additional face and not the primary hair,
    // which shows that beauty records don't cross between the groups.
    EXPECT_EQ(names(configurations[7]["items"]), (Texts{"뽀송 신발", "차분한 눈"}));
    EXPECT_EQ(configurations[7]["items"][1]["source"], "추가 외형");
    Texts keys;
    for (const auto& [key, value] : configurations[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (Texts{"label", "base_label", "group", "preset", "items", "is_current"}));
}

TEST(CoordiConfigurations, BeautyOnlyCharacterHasItsBaseLook)
{
    const Json beauty = beauty_payload(beauty_object("hair", "안젤로 헤어", "검은색"));
    const Json configurations = build_outfit_configurations(Json::object(), beauty);
    // The beauty records would fit the presets too, but a preset without cash items gives no look;
    // only the base look can exist on beauty alone. The assertion also guards the index 0 reads
    // below.
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations[0]["label"], "기본 · 사용중");
    EXPECT_EQ(configurations[0]["base_label"], "기본");
    EXPECT_EQ(names(configurations[0]["items"]), (Texts{"검은색 안젤로 헤어"}));

    EXPECT_EQ(build_outfit_configurations(Json(), Json()), Json::array());
    EXPECT_EQ(build_outfit_configurations(Json::object(), Json::object()), Json::array());
}

TEST(CoordiConfigurations, PresetOfNamelessItemsKeepsOnlyTheBeautyRecords)
{
    // Preset 1 has a raw entry, but the entry has no name and so yields no record.
    const Json cash =
        cash_payload(0, "0", Json::array(), {{"cash_item_equipment_preset_1", Json::array({cash_item("", "모자")})}});
    EXPECT_EQ(labels(build_outfit_configurations(cash, Json())), Texts{});
    const Json beauty = beauty_payload(Json("설아 헤어"));
    const Json configurations = build_outfit_configurations(cash, beauty);
    // The raw list decides whether a preset is considered: preset 1 appears here with beauty
    // records alone, while presets 2 and 3, whose raw lists are empty, stay out. Without beauty
    // records the same preset has nothing to show and is dropped.
    EXPECT_EQ(labels(configurations), (Texts{"기본 · 사용중", "프리셋 1"}));
    EXPECT_EQ(names(configurations[1]["items"]), (Texts{"설아 헤어"}));
}

TEST(CoordiConfigurations, BaseLookTakesTheWorldSharedItems)
{
    // With the share flag on, the shared hat replaces kHat, which has the same part and slot,
    // while the ring has no shared counterpart and stays. The payload's character is "남", so the
    // top marked "여" is left out. The kept base items come first, then the shared ones.
    const Json cash =
        cash_payload(0, "0", Json::array({kHat, cash_item("반짝 반지", "반지", "반지1")}),
                     {{"world_share_master_label_activate_flag", "1"},
                      {"world_share_master_label_base",
                       Json::array({cash_item("공유 모자", "모자"), cash_item("남자 상의", "상의", "", Json(), "남"),
                                    cash_item("여자 상의", "상의", "", Json(), "여")})}});
    const Json configurations = build_outfit_configurations(cash, Json());
    ASSERT_FALSE(configurations.empty());
    EXPECT_EQ(names(configurations[0]["items"]), (Texts{"반짝 반지", "공유 모자", "남자 상의"}));
}

TEST(CoordiConfigurations, UnusablePayloadsRaise)
{
    // The share flag is on but the list it refers to is absent, which counts as an input error.
    Json bad_share = cash_payload(0, "0", Json::array({kHat}), {{"world_share_master_label_activate_flag", "1"}});
    EXPECT_THROW(build_outfit_configurations(bad_share, Json()), InputError);
    // Here the preset is a list, but its entry is a plain string where an item object is expected.
    // That is a data error, as is the number given as a hair below.
    const Json bad_list =
        cash_payload(0, "0", Json::array(), {{"cash_item_equipment_preset_1", Json::array({"모자"})}});
    EXPECT_THROW(build_outfit_configurations(bad_list, Json()), DataError);
    EXPECT_THROW(build_outfit_configurations(Json::object(), beauty_payload(Json(5))), DataError);
}

TEST(CoordiConfigurations, CurrentCashItemsOfTheWornLook)
{
    const Json cash = cash_payload(1, "0", Json::array({kHat}),
                                   {{"cash_item_equipment_preset_1", Json::array({kTop, kShoes})},
                                    {"additional_cash_item_equipment_base", Json::array({kShoes})}});
    const Json current = choose_current_cash_items(cash);
    EXPECT_EQ(names(current), (Texts{"설아 한벌옷", "뽀송 신발"}));
    // Records of the worn look name "현재 적용" as their source, not the preset they were read from.
    EXPECT_EQ(current[0]["source"], "현재 적용");
    EXPECT_EQ(current[0]["look_group"], "primary");

    Json additional = cash;
    // The look mode works as the integer 1 as well as the text "1". With the preset number null,
    // the additional base list is the one worn.
    additional["character_look_mode"] = 1;
    additional["preset_no"] = nullptr;
    const Json worn = choose_current_cash_items(additional);
    EXPECT_EQ(names(worn), (Texts{"뽀송 신발"}));
    EXPECT_EQ(worn[0]["look_group"], "additional");
    EXPECT_EQ(choose_current_cash_items(Json()), Json::array());
}

} // namespace
} // namespace kelvarn::core::coordi_engine
