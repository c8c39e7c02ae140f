#pragma once
// Shared fixture of the candidate evaluation tests: the fake Open API server with a client on the
// fake clock, the shipped HEXA cost tables, payload builders and the request log by endpoint.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/hexa_resources/hexa_resources.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing::evaluation {

namespace finder = kelvarn::ui::character_finder_module;

inline const std::string kKey = "evaluation-test-key";

inline Json basic_payload(Json extra = Json::object())
{
    Json out = {{"character_name", "아델"},
                {"world_name", "스카니아"},
                {"character_gender", "남"},
                {"character_class", "아델"},
                {"character_level", 285},
                {"character_guild_name", "길드A"},
                {"character_date_create", "2021-06-10T00:00+09:00"},
                {"access_flag", "true"},
                {"liberation_quest_clear", "1"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        out[it.key()] = *it;
    return out;
}

// "character/stat" with the rows given as (name, value) pairs.
inline Json stat_payload(const std::vector<std::pair<std::string, Json>>& rows)
{
    Json list = Json::array();
    for (const auto& [name, value] : rows)
        list.push_back({{"stat_name", name}, {"stat_value", value}});
    return {{"date", nullptr}, {"character_class", "아델"}, {"final_stat", std::move(list)}};
}

inline Json hexa_core(const char* name, const char* type, int level)
{
    return {{"hexa_core_name", name}, {"hexa_core_type", type}, {"hexa_core_level", level}};
}

// Origin core and 솔 야누스 at 30: 353 Sol Erda and 10,668 fragments by the shipped tables.
inline Json hexa_payload()
{
    return {{"character_hexa_core_equipment",
             Json::array({hexa_core("오리진 코어", "스킬 코어", 30), hexa_core("솔 야누스", "공용 코어", 30)})}};
}

inline Json item(const char* name, const char* slot, Json extra = Json::object())
{
    Json out = {{"item_equipment_part", slot}, {"item_equipment_slot", slot}, {"item_name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        out[it.key()] = *it;
    return out;
}

inline Json equipment_payload(Json current, Json p1 = Json::array(), Json p2 = Json::array(), Json p3 = Json::array())
{
    return {{"item_equipment", std::move(current)},
            {"item_equipment_preset_1", std::move(p1)},
            {"item_equipment_preset_2", std::move(p2)},
            {"item_equipment_preset_3", std::move(p3)}};
}

// A candidate of the ranking, as the pipeline hands it over.
inline Json candidate(const char* name = "아델")
{
    return {{"character_name", name}, {"world_name", "스카니아"}, {"level", 285}, {"class_name", "아델"}};
}

class EvaluationTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        paths::override_root(KELVARN_SOURCE_DIR);
        core::hexa_resources::_reset_cost_data();
        server.set_api_key(kKey);
    }
    void TearDown() override
    {
        core::hexa_resources::_reset_cost_data();
        ApiClientTest::TearDown();
    }

    // A context over the fixture's client; the audits are the test's own.
    std::unique_ptr<finder::EvaluationContext> context(Json cfg, finder::CombatAudits audits = {},
                                                       finder::DataDiagnostics seed = {})
    {
        return std::make_unique<finder::EvaluationContext>(std::move(cfg), *client, std::move(audits), seed);
    }

    Json evaluate(const Json& cfg, const finder::EvaluateOptions& options = {}, const Json* params = nullptr)
    {
        return context(cfg)->evaluate(candidate(), "ocid-1", params ? *params : live, options);
    }

    // The endpoints asked for, in order.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> out;
        for (const RecordedRequest& request : server.requests())
            out.push_back(request.endpoint);
        return out;
    }

    static inline const Json live = {{"ocid", "ocid-1"}};
    static inline const Json dated = {{"ocid", "ocid-1"}, {"date", "2025-12-30"}};

    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    std::unique_ptr<ee::AdaptiveApiClient> client =
        std::make_unique<ee::AdaptiveApiClient>(kKey, stop, ee::ClientOptions{.log_cb = log.callback()});
};

} // namespace kelvarn::testing::evaluation
