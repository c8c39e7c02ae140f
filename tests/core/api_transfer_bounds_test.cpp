// The bounds of one Open API exchange: a stop aborts an answer still arriving, a trickle ends at the
// whole-transfer limit as a network failure, and an answer past the byte limit is refused as data.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing {
namespace {

using ee::AdaptiveApiClient;
using ee::JsonPtr;

const std::string kKey = "test-key-transfer-bounds";
const Json kParams = Json{{"ocid", "abc"}};
constexpr std::string_view kNetworkFailure = "네트워크 연결 오류로 요청을 완료하지 못했습니다.";

// A whole JSON answer that trickles a byte every 20 ms: half a minute, far past any bound a test sets.
ScriptedResponse slow_answer()
{
    return ScriptedResponse::trickle(ScriptedResponse::of_size(1500).body, 1, 0.02);
}

class TransferBoundsTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        server.set_api_key(kKey);
        server.set_default("character/basic", Json{{"character_name", "아델"}});
    }

    std::unique_ptr<AdaptiveApiClient> client()
    {
        return std::make_unique<AdaptiveApiClient>(kKey, stop, ee::ClientOptions{.log_cb = log.callback()});
    }

    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
};

struct StopCase
{
    const char* name;
    bool silent; // no byte at all yet, else a body that has begun
};

void PrintTo(const StopCase& stop_case, std::ostream* out)
{
    *out << stop_case.name;
}

class StopTest : public TransferBoundsTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(StopTest, AbortsTheExchangeInFlight)
{
    auto c = client();
    // Set once the exchange is under way, when only the transfer itself can notice a stop.
    const auto midway = std::make_shared<Event>();
    const bool silent = GetParam().silent;
    server.set_handler([&](const RecordedRequest&) {
        ScriptedResponse answer;
        if (silent) {
            answer = ScriptedResponse::json(Json{{"character_name", "늦음"}});
            answer.delay_seconds = 30.0;
            midway->set();
        } else {
            answer = slow_answer();
            answer.sending = midway;
        }
        return std::optional(answer);
    });

    std::optional<std::string> outcome;
    std::thread caller([&] {
        try {
            c->get_json("character/basic", kParams);
            outcome = "answer";
        } catch (const CancelledError&) {
            outcome = "cancelled";
        } catch (const std::exception& error) {
            outcome = error.what();
        }
    });
    ASSERT_TRUE(midway->wait(30.0));
    stop->set();
    caller.join();

    EXPECT_EQ(outcome, "cancelled");
    EXPECT_EQ(server.hit_count(), 1u);
    EXPECT_EQ(c->network_calls, 1);
    EXPECT_TRUE(log.lines().empty()); // no retry of a stopped exchange
    EXPECT_TRUE(ee::inflight_requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, StopTest, ::testing::Values(StopCase{"trickling", false}, StopCase{"silent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferBoundsTest, TrickleLongerThanTheWholeTransferLimitIsRetriedAsANetworkFailure)
{
    auto c = client();
    c->transfer_time_limit = 0.3;
    server.set_handler([](const RecordedRequest&) { return std::optional(slow_answer()); });
    try {
        c->get_json("character/basic", kParams, 3);
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.what(), kNetworkFailure);
    }
    EXPECT_EQ(server.hit_count(), 3u);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"네트워크 오류: 1.0초 후 재시도", "네트워크 오류: 2.0초 후 재시도"}));
}

struct SizeCase
{
    const char* name;
    ScriptedResponse (*answer)(); // built when the case runs: the bodies are megabytes
    bool refused;
};

void PrintTo(const SizeCase& size_case, std::ostream* out)
{
    *out << size_case.name;
}

constexpr std::size_t kLimit = ee::ANSWER_BYTE_LIMIT;

ScriptedResponse sized(std::size_t bytes, std::size_t pieces_of = 0)
{
    auto answer = ScriptedResponse::of_size(bytes);
    answer.trickle_bytes = pieces_of; // chunked, no length announced
    return answer;
}

// httplib gzips a JSON body: a few KB on the wire, past the limit once decoded.
ScriptedResponse compressed(std::size_t bytes)
{
    auto answer = ScriptedResponse::of_size(bytes);
    answer.content_type = "application/json";
    return answer;
}

// A length past the limit is announced, then a few bytes come slowly and the connection drops: only
// the announcement can tell the answer apart from a broken one.
ScriptedResponse announced_only()
{
    auto answer = ScriptedResponse::trickle("{\"pad\":\"xxxxx", 1, 0.05);
    answer.announced_length = kLimit + 1;
    return answer;
}

class AnswerSizeTest : public TransferBoundsTest, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(AnswerSizeTest, PastTheLimitIsOneDataErrorNeitherRetriedNorCached)
{
    auto c = client();
    server.push_response("character/basic", GetParam().answer());
    std::string refusal;
    JsonPtr first;
    try {
        first = c->get_json("character/basic", kParams);
    } catch (const DataError& error) {
        refusal = error.what();
    }
    EXPECT_EQ(server.hit_count(), 1u);
    EXPECT_EQ(c->network_calls, 1);
    EXPECT_TRUE(log.lines().empty());
    if (!GetParam().refused) {
        ASSERT_TRUE(first);
        EXPECT_EQ((*first)["pad"].get_ref<const std::string&>().size(), kLimit - 10);
        return;
    }
    EXPECT_EQ(refusal, ee::ANSWER_TOO_LARGE_MESSAGE);
    // Nothing was kept: the same request goes to the server again and takes its new answer.
    const JsonPtr again = c->get_json("character/basic", kParams);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["character_name"], "아델");
    EXPECT_EQ(server.hit_count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerSizeTest,
                         ::testing::Values(SizeCase{"announced", [] { return sized(kLimit + 1); }, true},
                                           SizeCase{"chunked", [] { return sized(kLimit + 1, 65536); }, true},
                                           SizeCase{"compressed", [] { return compressed(kLimit + 1); }, true},
                                           SizeCase{"announced_then_withheld", announced_only, true},
                                           SizeCase{"at_the_limit_announced", [] { return sized(kLimit); }, false},
                                           SizeCase{"at_the_limit_chunked", [] { return sized(kLimit, 65536); },
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvarn::testing
