/*
 * Flattens one equipment item and the character it was found on into a single JSON object keyed by
 * column title. Character columns come from the candidate, the source column from the caller's
 * text and the rest from the item. Plain members are copied with a fallback, nested option maps
 * are reduced to summaries or single members, and soul values that go by several names are looked
 * up through alias lists. Every call writes the same set of columns, so a reader of a row finds
 * each title even when the item lacks the value.
 */
#include "kelvarn/core/equipment_engine/result_row.h"

#include <string>
#include <utility>
#include <vector>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine {

namespace {

// Names under which an item may carry the same soul value; each list is handed whole to
// _first_equipment_value. The lists are built during static initialisation, so make_result_row
// must not be called from another file's static initialiser.
const std::vector<std::string> SOUL_OPTION_ALIASES = {"soul_potential", "soul_potential_option", "soul_potential_value",
                                                      "soul_potential_option_value"};
const std::vector<std::string> SOUL_AMPLIFICATION_ALIASES = {"soul_potential_amplified_grade", "soul_amplification",
                                                             "soul_amplification_stage",       "soul_amplify_stage",
                                                             "soul_amplification_level",       "soul_amplify_level"};
const std::vector<std::string> SOUL_ATTACK_ALIASES = {"soul_pad",
                                                      "soul_attack_power",
                                                      "soul_attack_power_increase",
                                                      "soul_attack_increase",
                                                      "soul_attack_power_option",
                                                      "soul_weapon_attack_power"};
const std::vector<std::string> SOUL_MAGIC_ALIASES = {"soul_mad", "soul_magic_power", "soul_magic_power_increase",
                                                     "soul_magic_increase", "soul_magic_power_option"};
const std::vector<std::string> SOUL_ACTIVATION_ALIASES = {"soul_activation_flag", "soul_active_flag", "soul_activation",
                                                          "soul_active", "soul_activate_flag"};

// Flame column title -> key of the item's additional-option map; the last column defaults to the
// number 0, the others to the text "0".
constexpr std::pair<const char*, const char*> FLAME_COLUMNS[] = {
    {"추옵_STR", "str"},
    {"추옵_DEX", "dex"},
    {"추옵_INT", "int"},
    {"추옵_LUK", "luk"},
    {"추옵_MaxHP", "max_hp"},
    {"추옵_MaxMP", "max_mp"},
    {"추옵_공격력", "attack_power"},
    {"추옵_마력", "magic_power"},
    {"추옵_방어력", "armor"},
    {"추옵_이동속도", "speed"},
    {"추옵_점프력", "jump"},
    {"추옵_보스데미지", "boss_damage"},
    {"추옵_데미지", "damage"},
    {"추옵_올스탯", "all_stat"},
};

// map.get(key, fallback)
Json get(const Json& map, std::string_view key, const Json& fallback)
{
    // Only an absent member takes the fallback; the value is not tested for truth, so a present ""
    // or 0 is kept. The result is a copy, which lets a row outlive the item and candidate.
    const Json* value = json::find_member(map, key);
    return value ? *value : fallback;
}

// The item's option map under key, or an empty map when absent or false.
const Json& option_map(const Json& item, std::string_view key)
{
    // Static because a reference to it is returned and must stay valid after the call.
    static const Json kEmpty = Json::object();
    const Json* value = json::find_member(item, key);
    // Only truth is tested, not the type: a non-empty text under key comes back as it is, so a
    // caller that reads members must check is_object() first. The reference points into item.
    return value && py::truthy(*value) ? *value : kEmpty;
}

} // namespace

Json make_result_row(const Json& candidate, std::string_view source, const Json& item)
{
    static const Json kEmptyText = "";
    static const Json kZeroText = "0";
    static const Json kEmptyMap = Json::object();

    const Json& scroll = option_map(item, "item_etc_option");
    const Json& exceptional = option_map(item, "item_exceptional_option");
    std::string soul_option = clean_text(json::member(item, "soul_option"));
    // The test follows clean_text, so a soul_option that cleans down to nothing also falls through
    // to the aliases.
    if (soul_option.empty())
        soul_option = _first_equipment_value(item, SOUL_OPTION_ALIASES);
    std::string amplification = _first_equipment_value(item, SOUL_AMPLIFICATION_ALIASES);
    std::string soul_attack = _first_equipment_value(item, SOUL_ATTACK_ALIASES);
    std::string soul_magic = _first_equipment_value(item, SOUL_MAGIC_ALIASES);
    std::string soul_activation = _first_equipment_value(item, SOUL_ACTIVATION_ALIASES);
    // A true additional-option value that is no map reads as no flames, as flame_summary reads it.
    const Json* flame_value = &option_map(item, "item_add_option");
    // Guards the member reads below: with "item_add_option": "x" the text passes option_map, is
    // replaced here by the empty map, and the flame columns take their defaults.
    if (!flame_value->is_object())
        flame_value = &kEmptyMap;
    const Json& flame = *flame_value;

    Json row = Json::object();
    row["닉네임"] = get(candidate, "character_name", kEmptyText);
    row["월드"] = get(candidate, "world_name", kEmptyText);
    row["레벨"] = get(candidate, "level", kEmptyText);
    row["직업"] = get(candidate, "class_name", kEmptyText);
    row["길드"] = get(candidate, "guild_name", kEmptyText);
    row["랭킹"] = get(candidate, "ranking", kEmptyText);
    row["_ocid"] = get(candidate, "_ocid", kEmptyText);
    row["장비이미지"] = get(item, "item_icon", kEmptyText);
    row["장비출처"] = std::string(source);
    row["장비명"] = get(item, "item_name", kEmptyText);
    const Json* slot = json::find_member(item, "item_equipment_slot");
    // An empty slot counts as absent here, unlike in get: slot "" with part "모자" gives "모자", and
    // "" remains when the part is missing too.
    row["부위"] = slot && py::truthy(*slot) ? *slot : get(item, "item_equipment_part", kEmptyText);
    row["스타포스"] = get(item, "starforce", kEmptyText);
    row["업그레이드횟수"] = get(item, "scroll_upgrade", kEmptyText);
    row["복구가능횟수"] = get(item, "scroll_resilience_count", kEmptyText);
    row["가위횟수"] = get(item, "cuttable_count", kEmptyText);
    row["주문서작"] = option_dict_summary(scroll);
    // An absent option arrives as the empty map and yields "" through get; a true value that is no
    // map yields "" through the type check.
    row["익셉셔널횟수"] = exceptional.is_object() ? get(exceptional, "exceptional_upgrade", kEmptyText) : kEmptyText;
    row["익셉셔널옵션"] = option_dict_summary(exceptional);
    row["소울잠재등급"] = get(item, "soul_potential_grade", kEmptyText);
    row["소울잠재1"] = get(item, "soul_potential_option_1", kEmptyText);
    row["소울잠재2"] = get(item, "soul_potential_option_2", kEmptyText);
    row["소울잠재3"] = get(item, "soul_potential_option_3", kEmptyText);
    row["소울명"] = get(item, "soul_name", kEmptyText);
    // These five are always texts, "" when nothing was found, while columns filled by get keep the
    // JSON type the item had. The strings are moved from and must not be read below.
    row["소울옵션"] = std::move(soul_option);
    row["소울증폭"] = std::move(amplification);
    row["소울공격력"] = std::move(soul_attack);
    row["소울마력"] = std::move(soul_magic);
    row["소울활성"] = std::move(soul_activation);
    row["잠재등급"] = get(item, "potential_option_grade", kEmptyText);
    row["잠재1"] = get(item, "potential_option_1", kEmptyText);
    row["잠재2"] = get(item, "potential_option_2", kEmptyText);
    row["잠재3"] = get(item, "potential_option_3", kEmptyText);
    row["에디등급"] = get(item, "additional_potential_option_grade", kEmptyText);
    row["에디1"] = get(item, "additional_potential_option_1", kEmptyText);
    row["에디2"] = get(item, "additional_potential_option_2", kEmptyText);
    row["에디3"] = get(item, "additional_potential_option_3", kEmptyText);
    // Takes the whole item, not the guarded flame map.
    row["추가옵션"] = flame_summary(item);
    for (const auto& [title, key] : FLAME_COLUMNS)
        row[title] = get(flame, key, kZeroText);
    // Kept out of the table because the loop has one fallback, the text "0", and this column needs
    // a number.
    row["추옵_착용레벨감소"] = get(flame, "equipment_level_decrease", Json(0));
    return row;
}

} // namespace kelvarn::core::equipment_engine
