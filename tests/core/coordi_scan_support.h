#pragma once
// A loopback Open API that knows a few characters' outfits, for the outfit scan and its thread.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "coordi_payload_fixtures.h"
#include "kelvarn/base/json.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing::coordi {

// One character as the server knows it. A null payload answers "no data for that day".
struct Character
{
    Json cash = Json::object();
    Json beauty = Json::object();
    Json basic = Json::object();
    bool has_ocid = true;
    // Answers in place of the cash equipment (a scripted failure).
    std::optional<ScriptedResponse> cash_answer;
    // Answers in place of the basic information.
    std::optional<ScriptedResponse> basic_answer;
};

inline ScriptedResponse no_data()
{
    return ScriptedResponse::error(400, "OPENAPI00003", "no data");
}

class OutfitServer
{
public:
    explicit OutfitServer(FakeOpenApiServer& server) : server_(server)
    {
        server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
    }

    // Answers the ranking requests; set before any request is made.
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> ranking;

    void add(const std::string& name, Character character)
    {
        std::lock_guard lock(mutex_);
        characters_[name] = std::move(character);
    }

private:
    std::optional<ScriptedResponse> answer(const RecordedRequest& request)
    {
        if (request.endpoint.starts_with("ranking/"))
            return ranking ? ranking(request) : std::nullopt;
        std::lock_guard lock(mutex_);
        if (request.endpoint == "id") {
            const std::string name = request.param("character_name").value_or("");
            const auto found = characters_.find(name);
            if (found == characters_.end() || !found->second.has_ocid)
                return ScriptedResponse::json(Json::object());
            return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
        }
        const std::string ocid = request.param("ocid").value_or("");
        const auto found = ocid.starts_with("ocid-") ? characters_.find(ocid.substr(5)) : characters_.end();
        if (found == characters_.end())
            return ScriptedResponse::error(400, "OPENAPI00004", "unknown");
        const Character& character = found->second;
        const auto payload = [](const Json& body) { return body.is_null() ? no_data() : ScriptedResponse::json(body); };
        if (request.endpoint == "character/cashitem-equipment")
            return character.cash_answer ? *character.cash_answer : payload(character.cash);
        if (request.endpoint == "character/beauty-equipment")
            return payload(character.beauty);
        if (request.endpoint == "character/basic")
            return character.basic_answer ? *character.basic_answer : payload(character.basic);
        return std::nullopt;
    }

    FakeOpenApiServer& server_;
    std::mutex mutex_;
    std::map<std::string, Character> characters_;
};

inline Json candidate(const std::string& name, int level = 285, const std::string& world = "스카니아",
                      const std::string& class_name = "아크메이지(불,독)")
{
    return Json{{"character_name", name}, {"world_name", world}, {"level", level}, {"class_name", class_name},
                {"guild_name", "길드"},   {"ranking", 1},        {"world_type", 0}};
}

// A character wearing 메르헨 모자 in preset 1 (worn) and in its base look, with a coloured hair.
inline Character wearing_merchen()
{
    Character character;
    character.cash =
        cash_payload(1, "0", Json::array({cash_item("메르헨 모자", "모자"), cash_item("설아 한벌옷", "한벌옷")}),
                     {{"cash_item_equipment_preset_1", Json::array({cash_item("메르헨 모자", "모자")})}});
    character.beauty =
        beauty_payload(beauty_object("hair", "안젤로 헤어", "검은색"), beauty_object("face", "차분한 눈"));
    character.basic = {{"character_name", "x"}, {"character_image", " https://img/look.png "}};
    return character;
}

// A character whose outfit holds nothing the searches here want.
inline Character wearing_other()
{
    Character character;
    character.cash = cash_payload(0, "0", Json::array({cash_item("뽀송 신발", "신발")}));
    character.beauty = beauty_payload(Json("설아 헤어"));
    return character;
}

} // namespace kelvarn::testing::coordi
