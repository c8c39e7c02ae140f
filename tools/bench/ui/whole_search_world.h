#pragma once
// What the whole-search benchmarks ask of the fake server and their workers: a world of rankers and
// an equipment answer of the Open API's size, the configurations the finder and union pages give their
// workers at the chosen speed profile, and a clean slate between runs.

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "../bench_items.h"
#include "kelvarn/base/heap.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/api_cache.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/core/equipment_engine/process_cache.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "core/api_client_support.h"
#include "support/fake_openapi_server.h"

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

inline constexpr int RANKING_ROWS_PER_PAGE = 200;

// The answers every whole search asks for, in a world of `candidates` rankers "후보N" of `level` on
// `day`: ranking pages (world type 0 only), ids, basic data and empty union champions; none for the
// other endpoints.
inline std::optional<testing::ScriptedResponse> ranked_world_answer(const testing::RecordedRequest& r, int candidates,
                                                                    int level, const std::string& day)
{
    using testing::ScriptedResponse;
    if (r.endpoint.starts_with("ranking/")) {
        Json rows = Json::array();
        const int page = std::stoi(r.param("page").value_or("1"));
        if (r.param("world_type").value_or("0") == "0")
            for (int i = (page - 1) * RANKING_ROWS_PER_PAGE; i < std::min(candidates, page * RANKING_ROWS_PER_PAGE);
                 ++i)
                rows.push_back(Json{{"date", day},
                                    {"ranking", i + 1},
                                    {"character_name", "후보" + std::to_string(i)},
                                    {"world_name", "스카니아"},
                                    {"class_name", "전사"},
                                    {"sub_class_name", "히어로"},
                                    {"character_level", level},
                                    {"character_exp", 1234567},
                                    {"character_popularity", 10},
                                    {"character_guildname", "길드"}});
        return ScriptedResponse::json(Json{{"ranking", rows}});
    }
    if (r.endpoint == "id")
        return ScriptedResponse::json(Json{{"ocid", "o:" + r.param("character_name").value_or("")}});
    const std::string name = r.param("ocid").value_or("o:").substr(2);
    if (r.endpoint == "user/union-champion")
        return ScriptedResponse::json(Json{{"union_champion", Json::array()}});
    if (r.endpoint == "character/basic")
        return ScriptedResponse::json(Json{{"date", nullptr},
                                           {"character_name", name},
                                           {"world_name", "스카니아"},
                                           {"character_gender", "남"},
                                           {"character_class", "히어로"},
                                           {"character_class_level", "6"},
                                           {"character_level", level},
                                           {"character_exp", 1234567},
                                           {"character_guild_name", "길드"},
                                           {"character_image", "https://img/" + name},
                                           {"character_date_create", "2021-06-10T00:00+09:00"},
                                           {"access_flag", "true"},
                                           {"liberation_quest_clear", "1"}});
    return std::nullopt;
}

// Every process-wide trace of an earlier run gone: pacing and waits, the in-process and the disk
// caches, records.
inline void fresh_search_state()
{
    namespace ee = core::equipment_engine;
    namespace fs = std::filesystem;
    testing::reset_api_process_state();
    core::api_cache::flush_all_api_caches(10.0);
    ee::flush_api_cache_writes(10.0);
    // The SQLite cache stays open for the process: its rows are emptied, not its file removed.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(paths::RUNTIME_DIR(), ignored))
        if (entry.path().filename() != "api_cache")
            fs::remove_all(entry.path(), ignored);
    for (const auto& entry : fs::directory_iterator(paths::USER_DATA_DIR(), ignored))
        if (entry.path().filename().string().starts_with("detailed_search_checkpoint"))
            fs::remove(entry.path(), ignored);
    for (const auto& entry : fs::directory_iterator(paths::API_CACHE_DIR(), ignored))
        if (entry.path().extension() == ".json")
            fs::remove(entry.path(), ignored);
    core::api_cache::get_api_cache(paths::API_CACHE_DIR()).purge_expired(0);
    heap::return_free_memory();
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
