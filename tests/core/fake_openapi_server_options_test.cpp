// The fake Open API server's options for long and slow runs: a delay added to every API answer, a
// request log that can be switched off while the count goes on, and more answering threads.

#include "support/fake_openapi_server.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;

const httplib::Headers kKey = {{"x-nxopen-api-key", "options-key"}};

TEST(FakeOpenApiServerOptions, AnswerDelayHoldsEveryApiAnswerNotStaticFiles)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"character_name", "가"}});
    server.set_static("a.png", "png");
    server.set_answer_delay(0.2);
    httplib::Client client(server.server_url());
    const auto timed = [](const std::function<httplib::Result()>& send) {
        const auto start = std::chrono::steady_clock::now();
        auto result = send();
        EXPECT_TRUE(result);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    EXPECT_GE(timed([&] { return client.Get("/maplestory/v1/character/basic?ocid=a", kKey); }), 0.2);
    // An error answer waits too, like any answer of a distant server.
    EXPECT_GE(timed([&] { return client.Get("/maplestory/v1/character/basic?ocid=a"); }), 0.2);
    server.set_answer_delay(0.0);
    auto answer = client.Get("/maplestory/v1/character/basic?ocid=a", kKey);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Static files never waited: the image comes without the API's delay.
    server.set_answer_delay(30.0);
    auto image = client.Get("/static/maplestory/a.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->body, "png");
}

TEST(FakeOpenApiServerOptions, RequestLogOffKeepsTheCountOnly)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json::object());
    httplib::Client client(server.server_url());
    ASSERT_TRUE(client.Get("/maplestory/v1/character/basic?ocid=a", kKey));
    server.set_request_log(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client.Get("/maplestory/v1/character/basic?ocid=b", kKey));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.request_count(), 4u);
    server.set_request_log(true);
    ASSERT_TRUE(client.Get("/maplestory/v1/character/basic?ocid=c", kKey));
    EXPECT_EQ(server.hit_count("character/basic"), 2u);
    server.clear_requests();
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(FakeOpenApiServerOptions, MoreThreadsAnswerMoreKeptAliveClientsAtOnce)
{
    // Each client holds its connection and with it one answering thread; all must be under way at
    // once before any is answered.
    constexpr int kClients = 80;
    FakeOpenApiServer server({}, 0, kClients + 8);
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0;
    int most = 0;
    bool all_seen = false;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        std::unique_lock lock(mutex);
        most = std::max(most, ++inside);
        all_seen = all_seen || inside >= kClients;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return all_seen; });
        --inside;
        return ScriptedResponse::json(Json::object());
    });
    std::vector<std::thread> clients;
    std::vector<int> statuses(kClients, 0);
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            httplib::Client client(server.server_url());
            client.set_keep_alive(true);
            client.set_read_timeout(30, 0);
            if (auto answer = client.Get("/maplestory/v1/character/basic?ocid=x", kKey))
                statuses[std::size_t(i)] = answer->status;
        });
    for (auto& client : clients)
        client.join();
    std::lock_guard lock(mutex);
    EXPECT_EQ(most, kClients);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kClients);
}

} // namespace
