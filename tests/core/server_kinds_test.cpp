// The misbehaving servers the benchmarks and local runs play, seen by a plain HTTP client.

#include "support/server_kinds.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "kelvarn/base/json.h"
#include "support/fake_openapi_server.h"

namespace {

using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
namespace sk = kelvarn::testing::server_kinds;

std::optional<ScriptedResponse> world(const RecordedRequest& request)
{
    return ScriptedResponse::json(Json{{"asked", request.endpoint}});
}

TEST(ServerKinds, EachKindAnswersAsItsServerDoes)
{
    struct Case
    {
        sk::Kind kind;
        double began_ago;
        const char* path;
        int status;
        const char* body_part;
        const char* retry_after = "1"; // of a 429
    };
    const Case cases[] = {
        {sk::Kind::healthy, 0, "character/basic?ocid=a", 200, "\"asked\":\"character/basic\""},
        {sk::Kind::storm, 0, "character/basic?ocid=a", 200, "\"asked\""},  // before the storm
        {sk::Kind::storm, 5, "character/basic?ocid=a", 429, ""},           // inside it
        {sk::Kind::storm, 65, "character/basic?ocid=a", 200, "\"asked\""}, // after it
        {sk::Kind::proxy_page, 0, "character/basic?ocid=a", 200, "<title>502 Bad Gateway</title>"},
        {sk::Kind::proxy_page, 0, "ranking/overall?page=1", 200, "\"asked\":\"ranking/overall\""},
        {sk::Kind::key_refused, 0, "id?character_name=a", 200, "\"asked\""},
        {sk::Kind::key_refused, 3, "id?character_name=a", 400, "OPENAPI00005"},
        {sk::Kind::storms_20, 70, "character/basic?ocid=a", 200, "\"asked\""}, // between the storms
        {sk::Kind::storms_20, 85, "character/basic?ocid=a", 429, ""},          // the second one
        {sk::Kind::storms_45, 100, "character/basic?ocid=a", 200, "\"asked\""},
        {sk::Kind::storms_45, 110, "character/basic?ocid=a", 429, ""},
        {sk::Kind::one_429, 0, "character/basic?ocid=a", 200, "\"asked\""},
        {sk::Kind::one_429, 30, "character/basic?ocid=a", 429, "", ""},
        {sk::Kind::two_clients, 10, "character/basic?ocid=a", 200, "\"asked\""},
        {sk::Kind::two_clients, 10, "character/basic?ocid=slow-client-1", 429, "", ""},
        {sk::Kind::every_500, 5, "ranking/overall?page=1", 500, "OPENAPI00001"},
        {sk::Kind::every_503, 0, "character/basic?ocid=a", 200, "\"asked\""},
        {sk::Kind::every_503, 5, "character/basic?ocid=a", 503, ""},
        {sk::Kind::large_broken, 5, "character/basic?ocid=a", 200, "\"asked\""},
    };
    FakeOpenApiServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sk::name_of(c.kind)) + " " + std::to_string(c.began_ago) + " s " + c.path);
        sk::Player player(server, c.kind, world, c.began_ago);
        httplib::Client client("127.0.0.1", server.port());
        const auto answer = client.Get(std::string("/maplestory/v1/") + c.path, {{"x-nxopen-api-key", "k"}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_NE(answer->body.find(c.body_part), std::string::npos) << answer->body;
        if (c.status == 429)
            EXPECT_EQ(answer->get_header_value("Retry-After"), c.retry_after);
        EXPECT_EQ(player.arrived(), 1u);
        EXPECT_EQ(player.accepted(), c.body_part[0] == '"' ? 1u : 0u);
    }
}

// A server gone for good refuses connections until the player ends, and then answers again; a
// trickle sends the world's answer whole, in pieces.
TEST(ServerKinds, AServerGoneRefusesAndATrickleStillSendsItAll)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"own", true}}); // what it answers with no player
    const std::string path = "/maplestory/v1/character/basic?ocid=a";
    {
        sk::Player player(server, sk::Kind::gone_for_good, world, 5.0);
        httplib::Client client("127.0.0.1", server.port());
        client.set_connection_timeout(1);
        // Gone within moments of the start: asked until it refuses, for ten seconds at most.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool refused = false;
        while (!refused && std::chrono::steady_clock::now() < until)
            refused = !client.Get(path, {{"x-nxopen-api-key", "k"}});
        EXPECT_TRUE(refused);
    }
    httplib::Client client("127.0.0.1", server.port());
    const auto back = client.Get(path, {{"x-nxopen-api-key", "k"}});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200);

    sk::Player player(server, sk::Kind::trickle, [](const RecordedRequest&) {
        return std::optional<ScriptedResponse>(ScriptedResponse::json(Json{{"short", "answer"}}));
    });
    const auto slow = client.Get(path, {{"x-nxopen-api-key", "k"}});
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200);
    EXPECT_EQ(Json::parse(slow->body), (Json{{"short", "answer"}}));
}

// The kinds that break the answer itself: the client gets no whole answer, only the paths they break.
TEST(ServerKinds, BrokenAndResetAnswersReachNoClientWhole)
{
    FakeOpenApiServer server;
    const auto get = [&](const std::string& path) {
        httplib::Client client("127.0.0.1", server.port());
        return client.Get("/maplestory/v1/" + path, {{"x-nxopen-api-key", "k"}});
    };
    {
        sk::Player player(server, sk::Kind::large_broken, world, 5.0);
        const auto equipment = get("character/item-equipment?ocid=a");
        EXPECT_TRUE(!equipment || equipment->body.size() < 200000u);
        const auto basic = get("character/basic?ocid=a");
        ASSERT_TRUE(basic);
        EXPECT_EQ(basic->status, 200);
    }
    sk::Player player(server, sk::Kind::reset, world, 5.0);
    EXPECT_FALSE(get("character/basic?ocid=a"));
    EXPECT_EQ(player.accepted(), 0u);
    ASSERT_TRUE(player.last_refusal());
}

} // namespace
