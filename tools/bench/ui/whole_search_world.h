#pragma once
// What the whole-search benchmarks ask of the fake server and their workers: an equipment answer of
// the Open API's size, and the configurations the finder and union pages give their workers at the
// chosen speed profile.

#include <string>
#include <utility>

#include "../bench_items.h"
#include "kelvarn/base/json.h"
#include "kelvarn/dev_config.h"

namespace kelvarn::bench {

// One equipment answer as large as the Open API's for a geared character (about 200 KB). The
// searches look for 앱솔랩스 숄더: another shape of the same length gives an answer of the same size
// that meets none of their conditions.
inline Json equipment_payload(const std::string& shape = "앱솔랩스 숄더")
{
    Json equip = {{"date", nullptr}, {"character_gender", "남"}, {"character_class", "히어로"}, {"preset_no", 1}};
    for (const char* key :
         {"item_equipment", "item_equipment_preset_1", "item_equipment_preset_2", "item_equipment_preset_3"}) {
        Json list = Json::array();
        for (int i = 0; i < 24; ++i) {
            Json item = full_item(i, "레전드리", potential_lines(i), true);
            item["item_name"] = shape + " " + std::to_string(i);
            item["item_shape_name"] = shape;
            list.push_back(std::move(item));
        }
        equip[key] = std::move(list);
    }
    equip["title"] = nullptr;
    equip["dragon_equipment"] = Json::array();
    equip["mechanic_equipment"] = Json::array();
    return equip;
}

// The speed keys the pages merge into every configuration.
inline Json with_speed(Json cfg)
{
    const Json speed = dev_config::service_search_options();
    for (const auto& [name, value] : speed.items())
        cfg[name] = value;
    return cfg;
}

// The finder form with an equipment condition every character fills (so each candidate is a result).
inline Json finder_config(const std::string& key, const std::string& day)
{
    return with_speed({{"date", day},
                       {"ranking_date", day},
                       {"live_search", false},
                       {"job_group", "전체"},
                       {"job", "전체"},
                       {"world_name", ""},
                       {"world_types", Json::array({0})},
                       {"min_level", 200},
                       {"max_level", 300},
                       {"max_pages", 200},
                       {"rank_auto_expand", false},
                       {"rank_max_pages", 200},
                       {"api_key", key},
                       {"use_equipment_filter", true},
                       {"include_presets", false},
                       {"item_name", "앱솔랩스 숄더"},
                       {"item_name_mode", "이름 포함"},
                       {"potential_grade", "미적용"},
                       {"potential_conditions", Json::array()},
                       {"potential_order", "순서 무관"},
                       {"additional_grade", "미적용"},
                       {"additional_conditions", Json::array()},
                       {"additional_order", "순서 무관"},
                       {"flame_presence", "미적용"},
                       {"flame_conditions", Json::array()},
                       {"retry_failed", false},
                       {"resume_previous", false}});
}

// The union form's search of a level 260 hero with a level 250 bishop in its union, and its conditions.
inline Json union_config(const std::string& key, const std::string& day)
{
    return {{"api_key", key}, {"world_type", "일반"}, {"date", day},
            {"workers", 20},  {"max_pages", 800},     {"perfect_only", false}};
}
inline Json union_conditions()
{
    return Json::array({Json{{"level", 260}, {"class", "히어로"}, {"row", 1}, {"world", ""}},
                        Json{{"level", 250}, {"class", "비숍"}, {"row", 2}, {"world", ""}}});
}

} // namespace kelvarn::bench
