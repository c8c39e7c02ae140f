/*
 * Builds the JSON payloads that the configuration tests feed to the outfit engine, and reads
 * labels and names back out of its results. Item builders make single entries, and payload
 * builders wrap them in a complete set of default keys. Extra keys are written last, so a test can
 * replace any default or add a key the payload lacks. Nothing is validated, which lets tests pass
 * malformed values through on purpose.
 */
#pragma once
// Small builders of the cash-equipment and beauty payloads the outfit engine reads.

#include <string>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::testing::coordi {

inline Json cash_item(const std::string& name, const std::string& part, const std::string& slot = "",
                      const Json& freestyle = Json(), const std::string& gender = "")
{
    // An empty slot argument falls back to the part, so a test can't build an item with a blank
    // slot this way.
    Json item = {{"cash_item_equipment_part", part},
                 {"cash_item_equipment_slot", slot.empty() ? part : slot},
                 {"cash_item_name", name},
                 {"cash_item_icon", "https://icon/" + name},
                 {"freestyle_flag", freestyle}};
    // The gender key is left out entirely when no gender is given.
    if (!gender.empty())
        item["item_gender"] = gender;
    return item;
}

// A cash payload: base items, then any lists given by key.
inline Json cash_payload(const Json& preset_no, const std::string& look_mode, Json base,
                         const Json& extra = Json::object())
{
    Json cash = {{"date", nullptr},
                 {"character_gender", "남"},
                 {"character_class", "아크메이지(불,독)"},
                 {"character_look_mode", look_mode},
                 {"preset_no", preset_no},
                 {"cash_item_equipment_base", std::move(base)},
                 {"cash_item_equipment_preset_1", Json::array()},
                 {"cash_item_equipment_preset_2", Json::array()},
                 {"cash_item_equipment_preset_3", Json::array()},
                 {"additional_cash_item_equipment_base", Json::array()},
                 {"additional_cash_item_equipment_preset_1", Json::array()},
                 {"additional_cash_item_equipment_preset_2", Json::array()},
                 {"additional_cash_item_equipment_preset_3", Json::array()}};
    for (const auto& [key, value] : extra.items())
        cash[key] = value;
    return cash;
}

inline Json beauty_object(const std::string& kind, const std::string& name, const std::string& colour = "",
                          const Json& freestyle = "0")
{
    // The name's key depends on the kind, as in "hair_name", so the kind must agree with the
    // payload key the object is placed under.
    return Json{{kind + "_name", name}, {"base_color", colour}, {"mix_color", nullptr}, {"freestyle_flag", freestyle}};
}

// A beauty payload of the primary look; `additional` fills the additional look's keys too.
inline Json beauty_payload(const Json& hair, const Json& face = Json(), const Json& skin = Json(),
                           const Json& additional = Json::object())
{
    Json beauty = {{"date", nullptr}, {"character_hair", hair}, {"character_face", face}, {"character_skin", skin}};
    // This can also overwrite the primary keys set above, since entries are assigned by key.
    for (const auto& [key, value] : additional.items())
        beauty[key] = value;
    return beauty;
}

inline std::vector<std::string> labels(const Json& configurations)
{
    std::vector<std::string> out;
    for (const Json& configuration : configurations)
        out.push_back(configuration["label"]);
    return out;
}

inline std::vector<std::string> names(const Json& records)
{
    std::vector<std::string> out;
    for (const Json& record : records)
        out.push_back(record["name"]);
    return out;
}

} // namespace kelvarn::testing::coordi
