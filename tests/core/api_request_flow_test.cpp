#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "api_client_support.h"
#include "kelvarn/base/crypto_init.h"
#include "kelvarn/base/path_text.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

namespace fs = std::filesystem;
using ee::AdaptiveApiClient;
using ee::JsonPtr;
using ee::NexonApiError;

const std::string kKey = "test-key-0123456789abcdefghijklmnopqrstuvwxyz";
const Json kBasicParams = Json{{"ocid", "abc"}};

ScriptedResponse status_only(int status)
{
    ScriptedResponse response;
    response.status = status;
    response.body = "";
    return response;
}

ScriptedResponse dropped()
{
    ScriptedResponse response;
    response.drop_connection = true;
    return response;
}

ScriptedResponse text_body(int status, std::string body)
{
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    response.content_type = "text/plain";
    return response;
}

class RequestFlowTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        server.set_api_key(kKey);
        server.set_default("character/basic", Json{{"character_name", "아델"}});
        server.set_default("id", Json{{"ocid", "ocid-1"}});
    }

    std::unique_ptr<AdaptiveApiClient> client(ee::ClientOptions options = {}, EventPtr event = nullptr)
    {
        if (!options.log_cb)
            options.log_cb = log.callback();
        return std::make_unique<AdaptiveApiClient>(kKey, event ? event : stop, std::move(options));
    }

    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
};

TEST_F(RequestFlowTest, SendsTheThreeHeadersInOrderAndTheAddress)
{
    auto c = client();
    const JsonPtr answer = c->get_json("character/basic", Json{{"ocid", "a b"}, {"date", "2026-01-01"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["character_name"], "아델");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/maplestory/v1/character/basic");
    EXPECT_EQ(requests[0].raw_query, "ocid=a+b&date=2026-01-01");
    Pairs ours;
    for (const auto& [name, value] : requests[0].headers) {
        std::string lower = name;
        for (auto& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == "accept" || lower == "x-nxopen-api-key" || lower == "user-agent")
            ours.emplace_back(name, value);
    }
    EXPECT_EQ(ours, (Pairs{{"accept", "application/json"}, {"x-nxopen-api-key", kKey}, {"User-Agent", "Kelvarn/2.x"}}));
}

struct AddressCase
{
    const char* name;
    std::string path;
    Json params;
    std::string suffix; // after the server address
};

class AddressTest : public RequestFlowTest, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(AddressTest, ParametersAreFormEncodedInTheirOrder)
{
    auto c = client();
    EXPECT_EQ(c->build_url(GetParam().path, GetParam().params), server.base_url() + GetParam().suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Params, AddressTest,
    ::testing::Values(
        AddressCase{"absent", "id", Json(), "/id"}, AddressCase{"empty", "id", Json::object(), "/id"},
        AddressCase{"korean", "id", Json{{"character_name", "아델"}}, "/id?character_name=%EC%95%84%EB%8D%B8"},
        AddressCase{"order_kept", "ranking/overall", Json{{"page", 2}, {"date", "2025-12-31"}, {"a", true}},
                    "/ranking/overall?page=2&date=2025-12-31&a=True"},
        AddressCase{"reserved_marks", "id", Json{{"q", "a&b=c/d~e_f.g-h"}}, "/id?q=a%26b%3Dc%2Fd~e_f.g-h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestFlowTest, ThreeIdenticalRequestsShareOneExchange)
{
    auto c = client();
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        eventually([&] { return c->coalesced_hits == 2; });
        return std::nullopt;
    });
    std::vector<JsonPtr> answers(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { answers[std::size_t(i)] = c->get_json("character/basic", kBasicParams); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(server.hit_count(), 1u);
    EXPECT_EQ(c->network_calls, 1);
    EXPECT_EQ(c->coalesced_hits, 2);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[1].get(), answers[0].get());
    EXPECT_EQ(answers[2].get(), answers[0].get());
    EXPECT_TRUE(ee::inflight_requests().empty());
}

TEST_F(RequestFlowTest, RequestsThatDifferInAllowMissingDoNotShare)
{
    auto c = client();
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        eventually([&] { return server.hit_count() == 2; }, 2.0);
        return std::nullopt;
    });
    std::thread other([&] { c->get_json("character/basic", kBasicParams, 8, true); });
    c->get_json("character/basic", kBasicParams, 8, false);
    other.join();
    EXPECT_EQ(server.hit_count(), 2u);
    EXPECT_EQ(c->coalesced_hits, 0);
}

TEST_F(RequestFlowTest, ServerErrorOnEveryAttemptBacksOffThenFails)
{
    auto c = client();
    server.set_handler([](const RecordedRequest&) { return std::optional(status_only(503)); });
    try {
        c->get_json("character/basic", kBasicParams);
        FAIL() << "no error";
    } catch (const NexonApiError& error) {
        EXPECT_STREQ(error.what(), "NEXON Open API 요청에 실패했습니다. [HTTP 503 ]");
        EXPECT_EQ(error.status, 503);
        EXPECT_EQ(error.code, "");
    }
    EXPECT_EQ(server.hit_count(), 8u);
    std::vector<std::string> expected;
    for (const char* wait : {"1.0", "2.0", "4.0", "8.0", "16.0", "30.0", "30.0"})
        expected.push_back(std::string("API 임시 오류 HTTP 503: ") + wait + "초 후 재시도");
    EXPECT_EQ(log.lines(), expected);
    EXPECT_TRUE(ee::inflight_requests().empty());
}

TEST_F(RequestFlowTest, NetworkFailuresOnEveryAttemptEndInTheNetworkError)
{
    auto c = client();
    server.set_handler([](const RecordedRequest&) { return std::optional(dropped()); });
    try {
        c->get_json("character/basic", kBasicParams);
        FAIL() << "no error";
    } catch (const NexonApiError&) {
        FAIL() << "wrong error";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), "네트워크 연결 오류로 요청을 완료하지 못했습니다.");
    }
    EXPECT_EQ(server.hit_count(), 8u);
    std::vector<std::string> expected;
    for (const char* wait : {"1.0", "2.0", "4.0", "8.0", "16.0", "30.0", "30.0"})
        expected.push_back(std::string("네트워크 오류: ") + wait + "초 후 재시도");
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(RequestFlowTest, DroppedKeptAliveConnectionIsOneFailureNotASilentResend)
{
    auto c = client({.base_interval = 0.001, .minimum_interval = 0.001});
    c->get_json("character/basic", Json{{"ocid", "warm"}}); // the connection is now kept alive
    server.push_response("character/basic", dropped());
    ASSERT_TRUE(c->get_json("character/basic", kBasicParams));
    EXPECT_EQ(server.hit_count(), 3u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"네트워크 오류: 1.0초 후 재시도"}));
}

TEST_F(RequestFlowTest, NetworkFailureAndServerErrorShareOneBudgetAndDelay)
{
    auto c = client();
    server.push_response("character/basic", dropped());
    server.push_response("character/basic", status_only(502));
    const JsonPtr answer = c->get_json("character/basic", kBasicParams);
    ASSERT_TRUE(answer);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"네트워크 오류: 1.0초 후 재시도", "API 임시 오류 HTTP 502: 2.0초 후 재시도"}));
    EXPECT_EQ(c->network_calls, 3);
}

TEST_F(RequestFlowTest, RetryWaitsCarryUpToOneFifthJitter)
{
    auto c = client({.base_interval = 0.001, .minimum_interval = 0.001});
    server.push_response("character/basic", status_only(500));
    const double slept_before = fake->slept_total();
    c->get_json("character/basic", kBasicParams);
    const double slept = fake->slept_total() - slept_before;
    EXPECT_GE(slept, 1.0 - 1e-9);
    EXPECT_LE(slept, 1.2 + 0.002);
}

struct OutcomeCase
{
    const char* name;
    std::vector<ScriptedResponse> answers; // the last one repeats
    bool allow_missing;
    Json params;
    int retries;
    std::string error_kind; // "" (answer), "none" (null), "api", "runtime"
    std::string error_text;
    std::size_t hits;
    std::vector<std::string> lines;
};

class OutcomeTest : public RequestFlowTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(OutcomeTest, EachKindOfAnswerGetsItsReaction)
{
    const auto& p = GetParam();
    auto c = client();
    std::atomic<std::size_t> served{0};
    server.set_handler([&](const RecordedRequest&) {
        const std::size_t i = served++;
        return std::optional(p.answers[std::min(i, p.answers.size() - 1)]);
    });
    std::string kind = "", text;
    JsonPtr answer;
    try {
        answer = c->get_json("character/basic", p.params, p.retries, p.allow_missing);
        kind = answer ? "" : "none";
    } catch (const NexonApiError& error) {
        kind = "api";
        text = error.what();
    } catch (const RuntimeError& error) {
        kind = "runtime";
        text = error.what();
    } catch (const DataError& error) {
        kind = "data";
        text = error.what();
    }
    EXPECT_EQ(kind, p.error_kind);
    if (!p.error_text.empty()) {
        EXPECT_EQ(text, p.error_text);
    }
    EXPECT_EQ(server.hit_count(), p.hits);
    EXPECT_EQ(log.lines(), p.lines);
}

const Json kDated = Json{{"ocid", "abc"}, {"date", "2025-12-31"}};

INSTANTIATE_TEST_SUITE_P(
    Answers, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"preparing_twice",
                    {ScriptedResponse::error(400, "OPENAPI00009")},
                    false,
                    kBasicParams,
                    8,
                    "api",
                    "NEXON에서 데이터를 준비 중입니다. [HTTP 400 OPENAPI00009]",
                    2,
                    {"API 임시 오류 OPENAPI00009: 1.0초 후 재시도"}},
        OutcomeCase{"key_rejected_by_code",
                    {ScriptedResponse::error(400, "OPENAPI00005")},
                    false,
                    kBasicParams,
                    8,
                    "runtime",
                    "API_KEY_INVALID",
                    1,
                    {}},
        OutcomeCase{"key_rejected_by_text",
                    {text_body(401, "The API Key Is NOT Valid")},
                    false,
                    kBasicParams,
                    8,
                    "runtime",
                    "API_KEY_INVALID",
                    1,
                    {}},
        OutcomeCase{"key_text_on_500_is_temporary",
                    {text_body(500, "api key is not valid")},
                    false,
                    kBasicParams,
                    2,
                    "api",
                    "NEXON Open API 요청에 실패했습니다. [HTTP 500 ]",
                    2,
                    {"API 임시 오류 HTTP 500: 1.0초 후 재시도"}},
        OutcomeCase{"no_data_is_final_even_on_500",
                    {ScriptedResponse::error(500, "OPENAPI00004")},
                    false,
                    kBasicParams,
                    8,
                    "api",
                    "해당 이름이나 기준일의 데이터를 확인할 수 없습니다. [HTTP 500 OPENAPI00004]",
                    1,
                    {}},
        OutcomeCase{"not_json_404",
                    {text_body(404, "<html>not found</html>")},
                    false,
                    kBasicParams,
                    8,
                    "api",
                    "NEXON Open API 요청에 실패했습니다. [HTTP 404 ]",
                    1,
                    {}},
        OutcomeCase{"missing_allowed_with_date",
                    {ScriptedResponse::error(400, "OPENAPI00003")},
                    true,
                    kDated,
                    8,
                    "none",
                    "",
                    1,
                    {}},
        OutcomeCase{"missing_allowed_without_date",
                    {ScriptedResponse::error(400, "OPENAPI00003")},
                    true,
                    kBasicParams,
                    8,
                    "api",
                    "유효하지 않은 식별자이거나 해당 시점의 데이터가 없습니다. [HTTP 400 OPENAPI00003]",
                    1,
                    {}},
        OutcomeCase{"missing_not_allowed",
                    {ScriptedResponse::error(400, "OPENAPI00003")},
                    false,
                    kDated,
                    8,
                    "api",
                    "유효하지 않은 식별자이거나 해당 시점의 데이터가 없습니다. [HTTP 400 OPENAPI00003]",
                    1,
                    {}},
        OutcomeCase{"one_retry_means_no_wait",
                    {status_only(503)},
                    false,
                    kBasicParams,
                    1,
                    "api",
                    "NEXON Open API 요청에 실패했습니다. [HTTP 503 ]",
                    1,
                    {}},
        OutcomeCase{"maintenance_code_is_temporary",
                    {ScriptedResponse::error(400, "OPENAPI00010"), ScriptedResponse::json(Json{{"ok", 1}})},
                    false,
                    kBasicParams,
                    8,
                    "",
                    "",
                    2,
                    {"API 임시 오류 OPENAPI00010: 1.0초 후 재시도"}},
        OutcomeCase{
            "json_null_is_no_value", {ScriptedResponse::json(Json())}, false, kBasicParams, 8, "none", "", 1, {}},
        // An answer that cannot be read is asked again like a failed one; what is left after the
        // tries is said in Korean, the reader's English only on the line after it.
        OutcomeCase{"empty_body_is_asked_again",
                    {text_body(200, ""), ScriptedResponse::json(Json{{"ok", 1}})},
                    false,
                    kBasicParams,
                    8,
                    "",
                    "",
                    2,
                    {"서버 응답을 읽지 못했습니다: 1.0초 후 재시도"}},
        OutcomeCase{"never_readable",
                    {text_body(200, "")},
                    false,
                    kBasicParams,
                    8,
                    "data",
                    "서버 응답을 읽을 수 없습니다.\nExpecting value: line 1 column 1 (char 0)",
                    8,
                    {"서버 응답을 읽지 못했습니다: 1.0초 후 재시도", "서버 응답을 읽지 못했습니다: 2.0초 후 재시도",
                     "서버 응답을 읽지 못했습니다: 4.0초 후 재시도", "서버 응답을 읽지 못했습니다: 8.0초 후 재시도",
                     "서버 응답을 읽지 못했습니다: 16.0초 후 재시도", "서버 응답을 읽지 못했습니다: 30.0초 후 재시도",
                     "서버 응답을 읽지 못했습니다: 30.0초 후 재시도"}},
        OutcomeCase{"not_json_with_two_tries",
                    {text_body(200, "not json")},
                    false,
                    kBasicParams,
                    2,
                    "data",
                    "",
                    2,
                    {"서버 응답을 읽지 못했습니다: 1.0초 후 재시도"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestFlowTest, RepeatedRequestIsAnsweredFromMemoryForFifteenSeconds)
{
    auto c = client();
    const JsonPtr first = c->get_json("character/basic", kBasicParams);
    fake->advance(14.9);
    const JsonPtr second = c->get_json("character/basic", kBasicParams);
    EXPECT_EQ(second.get(), first.get()); // the same shared value, not a copy
    EXPECT_EQ(server.hit_count(), 1u);
    fake->advance(0.2);
    c->get_json("character/basic", kBasicParams);
    EXPECT_EQ(server.hit_count(), 2u);
}

TEST_F(RequestFlowTest, ForceRefreshSkipsTheCachesButStoresItsAnswer)
{
    auto c = client();
    c->get_json("character/basic", kBasicParams);
    server.set_default("character/basic", Json{{"character_name", "new"}});
    const JsonPtr fresh = c->get_json("character/basic", kBasicParams, 8, false, true);
    EXPECT_EQ((*fresh)["character_name"], "new");
    EXPECT_EQ(server.hit_count(), 2u);
    const JsonPtr cached = c->get_json("character/basic", kBasicParams);
    EXPECT_EQ(cached.get(), fresh.get());
    EXPECT_EQ(server.hit_count(), 2u);
}

TEST_F(RequestFlowTest, CachedMarkerReadsAsNoValueButANumberOneIsData)
{
    const fs::path temp_dir = kelvarn::testing::make_temp_dir("kelvarn-flow");
    auto c = client({.cache_dir = temp_dir});
    const std::string marked = c->build_url("id", Json{{"character_name", "m"}});
    const std::string numbered = c->build_url("id", Json{{"character_name", "n"}});
    ee::_process_cache_put({c->_api_key_scope, marked}, std::make_shared<const Json>(ee::missing_marker()), 300.0);
    ee::_process_cache_put({c->_api_key_scope, numbered},
                           std::make_shared<const Json>(Json{{"__kelvarn_missing__", 1}}), 300.0);
    EXPECT_EQ(c->get_json("id", Json{{"character_name", "m"}}), nullptr);
    const JsonPtr data = c->get_json("id", Json{{"character_name", "n"}});
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["__kelvarn_missing__"], 1);
    EXPECT_EQ(server.hit_count(), 0u);
    EXPECT_EQ(c->cache_hits, 2);
    drain_cache_writes();
    std::error_code ignored; // the process-wide cache keeps its database open: Windows cannot delete it
    fs::remove_all(temp_dir, ignored);
}

TEST_F(RequestFlowTest, FollowersOfAFailedLeaderFailTheSameWay)
{
    auto leader = client();
    auto follower = client();
    server.set_handler([&](const RecordedRequest&) {
        eventually([&] { return follower->coalesced_hits == 1; });
        return std::optional(ScriptedResponse::error(400, "OPENAPI00006"));
    });
    std::string leader_text, follower_text;
    std::thread first([&] {
        try {
            leader->get_json("character/basic", kBasicParams);
        } catch (const NexonApiError& error) {
            leader_text = error.what();
        }
    });
    ASSERT_TRUE(eventually([&] { return server.hit_count() == 1; }));
    try {
        follower->get_json("character/basic", kBasicParams);
    } catch (const NexonApiError& error) {
        follower_text = error.what();
    }
    first.join();
    EXPECT_EQ(leader_text, "게임 또는 API 경로가 올바르지 않습니다. [HTTP 400 OPENAPI00006]");
    EXPECT_EQ(follower_text, leader_text);
    EXPECT_EQ(server.hit_count(), 1u);
    EXPECT_EQ(follower->network_calls, 0);
}

TEST_F(RequestFlowTest, FollowerOfACancelledLeaderStartsOverAndLeads)
{
    auto leader_stop = std::make_shared<Event>();
    auto leader = client({}, leader_stop);
    auto follower = client();
    server.push_response("character/basic", ScriptedResponse::too_many());
    // The leader's cooldown holds until the follower has joined; then the leader's owner stops.
    std::atomic<bool> released{false};
    hooked->hook = [&](double) {
        if (!released) {
            eventually([&] { return follower->coalesced_hits == 1; });
            released = true;
            leader_stop->set();
        }
    };
    bool leader_cancelled = false;
    std::thread first([&] {
        try {
            leader->get_json("character/basic", kBasicParams);
        } catch (const CancelledError&) {
            leader_cancelled = true;
        }
    });
    ASSERT_TRUE(eventually([&] { return server.hit_count() == 1; }));
    const JsonPtr answer = follower->get_json("character/basic", kBasicParams);
    first.join();
    EXPECT_TRUE(leader_cancelled);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["character_name"], "아델");
    EXPECT_EQ(follower->network_calls, 1);
    EXPECT_EQ(server.hit_count(), 2u);
    EXPECT_TRUE(ee::inflight_requests().empty());
}

TEST_F(RequestFlowTest, StoppedFollowerLeavesAtOnce)
{
    auto leader = client();
    auto follower_stop = std::make_shared<Event>();
    auto follower = client({}, follower_stop);
    // The leader's answer is held until the follower has left, so the follower cannot have waited for it.
    const auto release = std::make_shared<Event>();
    auto held = ScriptedResponse::json(Json{{"character_name", "아델"}});
    held.hold = release;
    server.push_response("character/basic", held);
    std::atomic<bool> leader_answered{false};
    std::thread first([&] {
        leader->get_json("character/basic", kBasicParams);
        leader_answered = true;
    });
    ASSERT_TRUE(eventually([&] { return server.hit_count() == 1; }));
    std::thread stopper([&] {
        eventually([&] { return follower->coalesced_hits == 1; });
        follower_stop->set();
    });
    EXPECT_THROW(follower->get_json("character/basic", kBasicParams), CancelledError);
    EXPECT_FALSE(leader_answered.load()); // it left on its stop, with the leader still in flight
    release->set();
    stopper.join();
    first.join();
    EXPECT_TRUE(leader_answered.load());
    EXPECT_EQ(leader->network_calls, 1);
}

// Parses "429 연속 N회 / SOURCE W초 / 호출 간격 OLD→NEW초".
struct RateLine
{
    int n;
    std::string source;
    int wait;
    std::string old_interval, new_interval;
    std::string wait_text;
};

std::optional<RateLine> parse_rate_line(const std::string& line)
{
    static const std::regex pattern(
        "^429 연속 (\\d+)회 / (.+) (\\d+)초 / 호출 간격 (\\d+\\.\\d{4})→(\\d+\\.\\d{4})초$");
    std::smatch m;
    if (!std::regex_match(line, m, pattern))
        return std::nullopt;
    return RateLine{std::stoi(m[1]), m[2], std::stoi(m[3]), m[4], m[5], m[3]};
}

TEST_F(RequestFlowTest, FirstRateLimitCoolsDownAndRaisesTheInterval)
{
    auto c = client();
    std::vector<double> arrivals;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        arrivals.push_back(clock::monotonic());
        if (arrivals.size() == 1)
            return ScriptedResponse::too_many();
        return std::nullopt;
    });
    ASSERT_TRUE(c->get_json("character/basic", kBasicParams));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "API 호출량 제한(429) 감지. 전체 병렬 요청을 쿨다운합니다.");
    const auto rate = parse_rate_line(lines[1]);
    ASSERT_TRUE(rate) << lines[1];
    EXPECT_EQ(rate->n, 1);
    EXPECT_EQ(rate->source, "자동 쿨다운");
    EXPECT_GE(rate->wait, 10);
    EXPECT_LE(rate->wait, 12);
    EXPECT_EQ(rate->old_interval, "0.7500");
    EXPECT_EQ(rate->new_interval, "1.5000");
    EXPECT_EQ(lines[2], "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다.");
    EXPECT_EQ(lines[3], "API 제한 해제 확인. 검색을 자동 재개합니다.");
    EXPECT_EQ(ClientState::interval(*c), 1.5);
    EXPECT_GE(ee::server_model().floor(), 1.5);
    EXPECT_EQ(c->total_429, 1);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_GE(arrivals[1] - arrivals[0], 10.0);
    EXPECT_LE(arrivals[1] - arrivals[0], 12.0 + 0.1);
}

TEST_F(RequestFlowTest, SuccessiveRateLimitsClimbTheScheduleAndTheInterval)
{
    auto c = client();
    for (int i = 0; i < 6; ++i)
        server.push_response("character/basic", ScriptedResponse::too_many());
    ASSERT_TRUE(c->get_json("character/basic", kBasicParams));
    std::vector<RateLine> rates;
    std::vector<std::string> others;
    for (const auto& line : log.lines()) {
        if (auto rate = parse_rate_line(line))
            rates.push_back(*rate);
        else
            others.push_back(line);
    }
    ASSERT_EQ(rates.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> intervals = {{"0.7500", "1.5000"}, {"1.5000", "2.4000"},
                                                                        {"2.4000", "3.8400"}, {"3.8400", "5.0000"},
                                                                        {"5.0000", "5.0000"}, {"5.0000", "5.0000"}};
    const std::vector<std::pair<int, int>> waits = {{10, 12}, {30, 35}, {60, 65}, {120, 125}, {300, 305}, {600, 605}};
    for (std::size_t i = 0; i < rates.size(); ++i) {
        EXPECT_EQ(rates[i].n, int(i) + 1);
        EXPECT_EQ(std::make_pair(rates[i].old_interval, rates[i].new_interval), intervals[i]);
        EXPECT_GE(rates[i].wait, waits[i].first);
        EXPECT_LE(rates[i].wait, waits[i].second);
    }
    const std::string ended = "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다.";
    EXPECT_EQ(others, (std::vector<std::string>{"API 호출량 제한(429) 감지. 전체 병렬 요청을 쿨다운합니다.", ended,
                                                ended, "429가 계속되어 장기 쿨다운 모드로 전환합니다.", ended, ended,
                                                ended, ended, "API 제한 해제 확인. 검색을 자동 재개합니다."}));
    EXPECT_EQ(c->total_429, 6);
    EXPECT_EQ(c->network_calls, 7);
}

TEST_F(RequestFlowTest, RetryAfterHeaderSetsTheCooldown)
{
    auto c = client();
    server.push_response("character/basic", ScriptedResponse::too_many("7"));
    const double start = clock::monotonic();
    ASSERT_TRUE(c->get_json("character/basic", kBasicParams));
    const auto rate = parse_rate_line(log.lines().at(1));
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->source, "Retry-After 7초 · 대기"); // the server's figure, then the jittered wait
    EXPECT_GE(rate->wait, 7);
    EXPECT_LE(rate->wait, 8);
    EXPECT_GE(clock::monotonic() - start, 7.0);
    EXPECT_LE(clock::monotonic() - start, 8.0 + 0.1);
}

// A Retry-After past the schedule's longest wait is obeyed for that wait only, and a search started
// after a stop during it waits no longer either.
class LongRetryAfterTest : public RequestFlowTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(LongRetryAfterTest, IsBoundedByTheLongestScheduledWait)
{
    const double start = clock::monotonic();
    auto first = client();
    server.push_response("character/basic", ScriptedResponse::too_many(GetParam()));
    hooked->hook = [&](double now) {
        if (now >= start + 5.0)
            stop->set();
    };
    EXPECT_THROW(first->get_json("character/basic", kBasicParams), CancelledError);
    hooked->hook = nullptr;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    const auto rate = parse_rate_line(lines[2]);
    ASSERT_TRUE(rate) << lines[2];
    EXPECT_EQ(lines[1], std::string("서버가 요청한 대기 시간(Retry-After ") + GetParam() + "초)이 너무 길어 " +
                            rate->wait_text + "초만 기다립니다.");
    EXPECT_EQ(rate->source, std::string("Retry-After ") + GetParam() + "초 · 대기");
    EXPECT_GE(rate->wait, 900);
    EXPECT_LE(rate->wait, 901);
    EXPECT_LE(ee::server_model().hold().until.when(), start + 901.0 + 1e-6);

    // A new search with a new stop event: held by the process-wide cooldown, but not past its bound.
    std::optional<double> arrival;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        arrival = clock::monotonic();
        return std::nullopt;
    });
    auto second = client({}, std::make_shared<Event>());
    ASSERT_TRUE(second->get_json("character/basic", Json{{"ocid", "next"}}));
    ASSERT_TRUE(arrival);
    EXPECT_GE(*arrival, start + 900.0);
    EXPECT_LE(*arrival, start + 901.0 + 0.1);
}

INSTANTIATE_TEST_SUITE_P(Values, LongRetryAfterTest, ::testing::Values("99999999", "1e308", "901"));

TEST_F(RequestFlowTest, RetryAfterAsAnHttpDateLeavesTheSchedule)
{
    auto c = client();
    server.push_response("character/basic", ScriptedResponse::too_many("Wed, 21 Oct 2026 07:28:00 GMT"));
    ASSERT_TRUE(c->get_json("character/basic", kBasicParams));
    const auto rate = parse_rate_line(log.lines().at(1));
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->source, "자동 쿨다운");
    EXPECT_LE(rate->wait, 12);
}

TEST_F(RequestFlowTest, TwoClientsCoolDownTogether)
{
    std::optional<double> cooldown_end;
    std::unique_ptr<AdaptiveApiClient> other = client({.log_cb = [](const std::string&) {}});
    JsonPtr other_answer;
    std::vector<double> arrivals;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        arrivals.push_back(clock::monotonic());
        if (arrivals.size() == 1)
            return ScriptedResponse::too_many();
        return std::nullopt;
    });
    // While the first client is told to cool down, the second one asks for something else.
    auto first = client({.log_cb = [&](const std::string& line) {
        if (line.starts_with("429 연속")) {
            cooldown_end = ee::server_model().hold().until.when();
            other_answer = other->get_json("id", Json{{"character_name", "b"}});
        }
    }});
    ASSERT_TRUE(first->get_json("character/basic", kBasicParams));
    ASSERT_TRUE(cooldown_end);
    ASSERT_TRUE(other_answer);
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_GE(arrivals[1], *cooldown_end); // the second client held until the shared end
    EXPECT_GE(arrivals[1] - arrivals[0], 10.0);
    EXPECT_GE(arrivals[2] - arrivals[1], 1.5 - 1e-9); // then the raised floor spaces them
}

struct EarlyAnswerCase
{
    const char* name;
    bool sent_after_the_429; // false: the answered request went out before the 429 came
    int second_run;          // the place of the next 429 in the run
};

class EarlyAnswerTest : public RequestFlowTest, public ::testing::WithParamInterface<EarlyAnswerCase>
{
};

// Under parallel requests answers keep arriving during a cooldown. None of them shows that the wait
// is over, and one to a request sent before the 429 must not restart the schedule.
TEST_P(EarlyAnswerTest, AnswerArrivingDuringTheWaitNeitherRecoversNorRestartsTheRun)
{
    const auto& p = GetParam();
    const double sent_before = clock::monotonic();
    fake->advance(1.0);
    server.push_response("character/basic", ScriptedResponse::too_many());
    server.push_response("character/basic", ScriptedResponse::too_many());
    std::unique_ptr<AdaptiveApiClient> c;
    const auto record = log.callback();
    bool answered = false;
    c = client({.log_cb = [&](const std::string& line) {
        record(line);
        if (!answered && line.starts_with("429 연속 1회")) {
            answered = true;
            fake->advance(0.5);
            c->_on_success(p.sent_after_the_429 ? clock::monotonic() : sent_before);
        }
    }});
    ASSERT_TRUE(c->get_json("character/basic", kBasicParams));
    std::vector<RateLine> rates;
    for (const auto& line : log.lines())
        if (auto rate = parse_rate_line(line))
            rates.push_back(*rate);
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates[1].n, p.second_run) << p.name;
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "API 제한 해제 확인. 검색을 자동 재개합니다."), 1) << p.name;
    EXPECT_EQ(lines.back(), "API 제한 해제 확인. 검색을 자동 재개합니다.") << p.name;
}

INSTANTIATE_TEST_SUITE_P(Answers, EarlyAnswerTest,
                         ::testing::Values(EarlyAnswerCase{"sent_before_the_429", false, 2},
                                           EarlyAnswerCase{"sent_during_the_wait", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WaitReport
{
    double end;
    ee::WaitKind kind;
    bool operator==(const WaitReport&) const = default;
};

void PrintTo(const WaitReport& report, std::ostream* out)
{
    *out << "{end " << std::fixed << report.end << ", kind " << int(report.kind) << "}";
}

struct WaitCase
{
    const char* name;
    bool own_429; // false: the process is already cooling down when the search starts
};

class WaitReportTest : public RequestFlowTest, public ::testing::WithParamInterface<WaitCase>
{
};

// The owner is told when the wait holding its requests began and ended, and a search that starts
// inside another's cooldown says so at once instead of sending nothing without a word.
TEST_P(WaitReportTest, OwnerHearsTheStartOfTheWaitAndItsEnd)
{
    const bool own = GetParam().own_429;
    const double start = clock::monotonic();
    if (own) {
        server.push_response("character/basic", ScriptedResponse::too_many("20"));
    } else {
        hold_process(ee::WaitKind::rate_limit, start + 600.0);
    }
    std::optional<double> arrival;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (!arrival)
            arrival = clock::monotonic();
        return std::nullopt;
    });
    std::vector<WaitReport> reports;
    auto c = client({.reports = {.wait = [&](double end, ee::WaitKind kind) { reports.push_back({end, kind}); }}});
    ASSERT_TRUE(c->get_json("character/basic", kBasicParams));
    ASSERT_EQ(reports.size(), 2u) << GetParam().name;
    EXPECT_EQ(reports[1], (WaitReport{0.0, ee::WaitKind::rate_limit}));
    EXPECT_EQ(reports[0].kind, ee::WaitKind::rate_limit);
    const auto lines = log.lines();
    const auto ended = std::find(lines.begin(), lines.end(), "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다.");
    ASSERT_NE(ended, lines.end());
    if (own) {
        EXPECT_GE(reports[0].end, start + 20.0);
        EXPECT_LE(reports[0].end, start + 21.0);
        EXPECT_EQ(lines.back(), "API 제한 해제 확인. 검색을 자동 재개합니다.");
    } else {
        EXPECT_EQ(reports[0].end, start + 600.0);
        EXPECT_EQ(lines.front(), "진행 중인 API 호출량 제한(429) 대기로 600초 후 요청을 보냅니다.");
        ASSERT_TRUE(arrival);
        EXPECT_GE(*arrival, start + 600.0);
        EXPECT_EQ(ended + 1, lines.end()); // no 429 of its own: nothing to recover from
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitReportTest,
                         ::testing::Values(WaitCase{"own_429", true}, WaitCase{"started_inside_a_cooldown", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One thread finds the wait over while another finds a new one begun: whatever the threads do between
// deciding and telling, the owner's last word is the wait that holds the requests now.
TEST_F(RequestFlowTest, AWaitBegunWhileTheLastOneEndsIsTheOwnersLastWord)
{
    const double start = clock::monotonic();
    hold_process(ee::WaitKind::rate_limit, start + 100.0);
    std::mutex reports_lock;
    std::vector<WaitReport> reports;
    const double next_end = start + 350.0;
    std::unique_ptr<AdaptiveApiClient> c;
    const auto record = log.callback();
    bool interleaved = false;
    c = client({.log_cb =
                    [&](const std::string& line) {
                        record(line);
                        // Between this thread's finding and anything after it, a second thread meets
                        // another search's new cooldown.
                        if (interleaved || line != "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다.")
                            return;
                        interleaved = true;
                        hold_process(ee::WaitKind::rate_limit, next_end);
                        std::thread other([&] {
                            try {
                                c->_pace();
                            } catch (const CancelledError&) {
                            }
                        });
                        other.join();
                    },
                .reports = {.wait = [&](double end, ee::WaitKind kind) {
                    std::lock_guard lock(reports_lock);
                    reports.push_back({end, kind});
                    if (end == next_end)
                        stop->set(); // both threads leave _pace with nothing sent
                }}});
    fake->advance(150.0);
    EXPECT_THROW(c->_pace(), CancelledError);
    ASSERT_TRUE(interleaved);
    const std::vector<WaitReport> expected = {{start + 100.0, ee::WaitKind::rate_limit},
                                              {0.0, ee::WaitKind::rate_limit},
                                              {next_end, ee::WaitKind::rate_limit}};
    EXPECT_EQ(reports, expected);
}

// Forwards to the fixture's clock and notes that a thread marked as watched has read the monotonic
// clock. A request decides a wait report under the client's state lock with the time it reads there:
// once that lock is free after the watched thread's first reading, its report has its place in line.
class ReadingClock : public clock::Source
{
public:
    explicit ReadingClock(std::shared_ptr<clock::Source> inner) : inner_(std::move(inner)) {}
    clock::UtcTime now_utc() override { return inner_->now_utc(); }
    double monotonic() override
    {
        if (watched)
            read_ = true;
        return inner_->monotonic();
    }
    void sleep(double seconds) override { inner_->sleep(seconds); }
    bool sleep_until(double deadline, std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                     const std::function<bool()>& woken) override
    {
        return inner_->sleep_until(deadline, wake, lock, woken);
    }
    bool read() const { return read_; }
    // Waits (real time, briefly) until the watched thread has read the clock and let go of `c`'s
    // state lock; false if it never reads it.
    bool decided(AdaptiveApiClient& c) const
    {
        if (!eventually([this] { return read(); }))
            return false;
        std::lock_guard decided(ClientState::lock(c));
        return true;
    }
    static inline thread_local bool watched = false;

private:
    std::shared_ptr<clock::Source> inner_;
    std::atomic<bool> read_{false};
};

// A report whose callback is slow still reaches the owner before one decided after it: a thread that
// finds the wait over meanwhile tells so only once the report of its start is through, so the owner's
// last word is the wait's end. (Both threads leave _pace with a slot; nothing is sent.)
TEST_F(RequestFlowTest, AReportDecidedLaterReachesTheOwnerAfterTheOneBeforeIt)
{
    const auto reading = std::make_shared<ReadingClock>(hooked);
    clock::ScopedSource scoped_reading(reading);
    std::mutex reports_lock;
    std::vector<WaitReport> reports;
    const auto record = [&](double end, ee::WaitKind kind) {
        std::lock_guard lock(reports_lock);
        reports.push_back({end, kind});
    };
    std::unique_ptr<AdaptiveApiClient> c;
    std::thread other;
    std::atomic<bool> first_taken{false};
    std::atomic<int> later_told{0};
    c = client({.reports = {.wait = [&](double end, ee::WaitKind kind) {
                    if (first_taken.exchange(true)) {
                        record(end, kind);
                        ++later_told;
                        return;
                    }
                    // While this report is on its way, the wait ends and another thread of the search finds so.
                    fake->advance(150.0);
                    other = std::thread([&] {
                        ReadingClock::watched = true;
                        c->_pace();
                    });
                    // That thread's report is decided now: it waits for this one, or it has come already.
                    EXPECT_TRUE(reading->decided(*c));
                    record(end, kind);
                }}});
    const double start = clock::monotonic();
    hold_process(ee::WaitKind::rate_limit, start + 100.0); // another search's 429
    c->_pace();
    other.join();
    EXPECT_EQ(later_told.load(), 1);
    const std::vector<WaitReport> expected = {{start + 100.0, ee::WaitKind::rate_limit},
                                              {0.0, ee::WaitKind::rate_limit}};
    EXPECT_EQ(reports, expected);
}

// The owner's callback is the owner's: one that throws neither fails the request nor silences the
// reports after it.
TEST_F(RequestFlowTest, AWaitReportThatThrowsBreaksNothing)
{
    std::vector<WaitReport> reports;
    auto c = client({.reports = {.wait = [&](double end, ee::WaitKind kind) {
                         reports.push_back({end, kind});
                         throw std::runtime_error("the owner's fault");
                     }}});
    server.push_response("character/basic", ScriptedResponse::too_many());
    const JsonPtr answer = c->get_json("character/basic", kBasicParams);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["character_name"], "아델");
    EXPECT_EQ(server.hit_count(), 2u);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_GT(reports[0].end, clock::monotonic() - 15.0); // the cooldown's end
    EXPECT_EQ(reports[1], (WaitReport{0.0, ee::WaitKind::rate_limit}));
    EXPECT_TRUE(c->get_json("id", Json{{"character_name", "b"}}));
    EXPECT_EQ(server.hit_count(), 3u);
}

// An owner's callback that never returns holds its own request, but another request of the client
// waiting to tell the report after it leaves on a stop.
TEST_F(RequestFlowTest, AReportThatNeverReturnsHoldsNoOtherRequestPastAStop)
{
    const auto reading = std::make_shared<ReadingClock>(hooked);
    clock::ScopedSource scoped_reading(reading);
    Event gate; // the stuck callback returns once the test is over
    std::atomic<bool> stuck{false};
    auto c = client({.reports = {.wait = [&](double, ee::WaitKind) {
                         if (!stuck.exchange(true))
                             gate.wait();
                     }}});
    hold_process(ee::WaitKind::rate_limit, clock::monotonic() + 100.0); // another search's 429
    const auto pace = [&c](std::atomic<bool>& cancelled) {
        try {
            c->_pace();
        } catch (const CancelledError&) {
            cancelled = true;
        }
    };
    std::atomic<bool> first_cancelled{false}, second_cancelled{false};
    Event second_left;
    std::thread first([&] { pace(first_cancelled); });
    const bool first_stuck = eventually([&] { return stuck.load(); });
    fake->advance(150.0); // the wait is over: the second request has that to tell
    std::thread second([&] {
        ReadingClock::watched = true;
        pace(second_cancelled);
        second_left.set();
    });
    const bool decided = reading->decided(*c);
    stop->set();
    const bool left = second_left.wait(10.0); // real time: a fault, not a timing
    gate.set();
    first.join();
    second.join();
    EXPECT_TRUE(first_stuck);
    EXPECT_TRUE(decided);
    EXPECT_TRUE(left);
    EXPECT_TRUE(second_cancelled);
    EXPECT_TRUE(first_cancelled); // the stop holds once its callback returns
}

// A server that allows less than the search's own pace: it refuses a request that comes less than a
// second after the one before it, to a search asking one thing at a time at 0.75 s. The search
// learns the pace the server refused and settles just under it: over ten minutes it gets three
// quarters and more of the answers the server allows (600), with a 429 only every few minutes.
TEST_F(RequestFlowTest, AServerThatAllowsLessIsUsedNearlyWholeWithFew429)
{
    auto c = client({.log_cb = [](const std::string&) {}});
    const double start = clock::monotonic();
    const double end = start + 600.0;
    std::mutex lock;
    double previous = -1e9;
    int accepted = 0, refused = 0;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        std::lock_guard guard(lock);
        const double now = clock::monotonic();
        const bool close = now - previous < 1.0;
        previous = now;
        if (now < end)
            ++(close ? refused : accepted);
        if (close)
            return ScriptedResponse::too_many();
        return std::nullopt;
    });
    for (int i = 0; clock::monotonic() < end; ++i)
        ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "o" + std::to_string(i)}}));
    std::lock_guard guard(lock);
    EXPECT_GE(accepted, 450);
    EXPECT_LE(refused, 5);
}

// A healthy server after a storm: 60 s of 429 for every request, then every request taken. The pace
// that drew the storm's first 429 is the search's own, so the climb goes quickly to just under it
// and the search is back at 90 % of its pace within two minutes of its first answer.
TEST_F(RequestFlowTest, AfterAStormThePaceIsBackAt90PercentWithinTwoMinutes)
{
    constexpr double interval = 0.05;
    auto c = client({.log_cb = [](const std::string&) {}, .base_interval = interval, .minimum_interval = interval});
    const double storm_end = clock::monotonic() + 60.0;
    std::mutex lock;
    std::vector<double> taken;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        std::lock_guard guard(lock);
        const double now = clock::monotonic();
        if (now < storm_end)
            return ScriptedResponse::too_many();
        taken.push_back(now);
        return std::nullopt;
    });
    for (int i = 0; clock::monotonic() < storm_end + 300.0; ++i)
        ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "o" + std::to_string(i)}}));
    std::lock_guard guard(lock);
    ASSERT_GT(taken.size(), 100u);
    // The end of the first second, from the first answer on, with 90 % of the search's own pace.
    std::optional<double> back;
    for (std::size_t i = 0, j = 0; i < taken.size() && !back; ++i) {
        while (j < taken.size() && taken[j] < taken[i] + 1.0)
            ++j;
        if (double(j - i) >= 0.9 / interval)
            back = taken[i] + 1.0 - taken.front();
    }
    ASSERT_TRUE(back);
    EXPECT_LE(*back, 120.0);
}

// Three requests in flight within a few milliseconds meet one refusal. The 429s to the requests sent
// before the first one's wait began are that same refusal: the search waits the schedule's first
// cooldown once, not its second and third steps after it.
TEST_F(RequestFlowTest, A429ToARequestSentBeforeTheWaitBeganJoinsThatWait)
{
    clock::ScopedSource together_clock(std::make_shared<TogetherClock>());
    constexpr int together = 3;
    auto c = client({.base_interval = 0.001, .minimum_interval = 0.001});
    std::mutex lock;
    std::condition_variable all_in;
    int arrived = 0;
    std::vector<double> refused, taken;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        std::unique_lock guard(lock);
        const double now = clock::monotonic();
        if (++arrived <= together) {
            all_in.notify_all();
            all_in.wait(guard, [&] { return arrived >= together; }); // in flight together
            refused.push_back(now);
            return ScriptedResponse::too_many();
        }
        taken.push_back(now);
        return std::nullopt;
    });
    std::vector<std::thread> requests;
    std::atomic<int> answered{0};
    for (int i = 0; i < together; ++i)
        requests.emplace_back([&, i] {
            if (c->get_json("character/basic", Json{{"ocid", "o" + std::to_string(i)}}))
                ++answered;
        });
    for (auto& request : requests)
        request.join();
    EXPECT_EQ(answered.load(), together);
    std::lock_guard guard(lock);
    ASSERT_EQ(refused.size(), std::size_t(together));
    ASSERT_EQ(taken.size(), std::size_t(together));
    const double refusal = *std::max_element(refused.begin(), refused.end());
    EXPECT_LE(refusal - *std::min_element(refused.begin(), refused.end()), 0.003);
    const auto [first, last] = std::minmax_element(taken.begin(), taken.end());
    EXPECT_GE(*first - refusal, 10.0);      // the first cooldown is waited out
    EXPECT_LE(*last - refusal, 12.0 + 0.5); // and no later step of the schedule
    const auto lines = log.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("429 연속"); }),
        1);
}

struct TakenAnswerCase
{
    const char* name;
    ScriptedResponse response;
};

void PrintTo(const TakenAnswerCase& answer, std::ostream* out)
{
    *out << answer.name;
}

class TakenAnswerTest : public RequestFlowTest, public ::testing::WithParamInterface<TakenAnswerCase>
{
};

// A search started inside the slow climb after 429s whose first answers refuse what it asked, not its
// pace (the ranking walk's pages past the end, a name the server does not know): the server took
// those requests, and the climb goes on with them as with any answer.
TEST_P(TakenAnswerTest, ClimbsThePaceBackAsAnAcceptedAnswerDoes)
{
    ee::server_model().set_floor(1.25, clock::monotonic()); // 0.8 a second
    auto c = client({.base_interval = 0.05, .minimum_interval = 0.05});
    std::mutex lock;
    std::vector<double> arrivals;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        std::lock_guard guard(lock);
        arrivals.push_back(clock::monotonic());
        return GetParam().response;
    });
    for (int page = 2; page < 152; ++page)
        EXPECT_THROW(c->get_json("ranking/overall", Json{{"date", "2025-12-30"}, {"world_type", 0}, {"page", page}}),
                     NexonApiError)
            << GetParam().name;
    std::lock_guard guard(lock);
    ASSERT_EQ(arrivals.size(), 150u);
    EXPECT_NEAR(arrivals[1] - arrivals[0], 1.25, 1e-6) << GetParam().name;
    // Back at the search's own pace within half a minute.
    EXPECT_LT(arrivals.back() - arrivals.front(), 30.0) << GetParam().name;
    EXPECT_LE(arrivals.back() - arrivals[arrivals.size() - 2], 0.05 + 1e-6) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Answers, TakenAnswerTest,
                         ::testing::Values(TakenAnswerCase{"past_the_end",
                                                           ScriptedResponse::error(400, "OPENAPI00004")},
                                           TakenAnswerCase{"no_data", ScriptedResponse::error(400, "OPENAPI00003")},
                                           TakenAnswerCase{"bare_400", status_only(400)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers cut short on the wire are the network error and are asked again, never an empty body.
class CutShortTest : public RequestFlowTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CutShortTest, IsANetworkErrorAndIsRetried)
{
    auto c = client();
    server.push_response("character/basic", ScriptedResponse::cut(GetParam()));
    const JsonPtr answer = c->get_json("character/basic", kBasicParams);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["character_name"], "아델");
    EXPECT_EQ(server.hit_count(), 2u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"네트워크 오류: 1.0초 후 재시도"}));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CutShortTest,
    ::testing::Values("HTTP/1.1 200 OK\r\nContent-Ty", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                      "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"character_name\":",
                      "HTTP/1.1 503 Service Unavailable\r\nRetry-Af",
                      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n{\"character_na"));

TEST_F(RequestFlowTest, CutShortOnEveryAttemptEndsInTheNetworkError)
{
    auto c = client();
    server.set_handler(
        [](const RecordedRequest&) { return std::optional(ScriptedResponse::cut("HTTP/1.1 200 OK\r\n")); });
    try {
        c->get_json("character/basic", kBasicParams);
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), "네트워크 연결 오류로 요청을 완료하지 못했습니다.");
    }
    EXPECT_EQ(server.hit_count(), 8u);
}

// A storm of server errors pauses the whole search and spends no more retries; the search goes on
// by itself once the server answers again.
TEST_F(RequestFlowTest, ServerErrorStormPausesTheSearchUntilTheServerRecovers)
{
    auto c = client();
    const double recovers_at = clock::monotonic() + 400.0;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (clock::monotonic() < recovers_at)
            return status_only(503);
        return std::nullopt;
    });
    int failed = 0;
    for (int i = 0; i < 5; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const NexonApiError&) {
            ++failed;
        }
    }
    // The first candidate spends its own eight tries (one request alone never starts a storm); the
    // second one's second error is the tenth in a row, and the pauses climb the schedule.
    EXPECT_EQ(failed, 1);
    EXPECT_LT(server.hit_count(), 8u + 2u + 6u + 5u);
    std::vector<std::string> pauses;
    std::vector<std::string> others;
    for (const auto& line : log.lines())
        (line.starts_with("서버 오류(") ? pauses : others).push_back(line);
    ASSERT_GE(pauses.size(), 3u);
    EXPECT_TRUE(pauses[0].starts_with("서버 오류(HTTP 503)가 연속 10회 발생해 전체 검색을 1")) << pauses[0];
    EXPECT_TRUE(pauses[0].ends_with("초 일시 정지합니다. 서버가 회복되면 자동으로 재개합니다.")) << pauses[0];
    EXPECT_EQ(std::count(others.begin(), others.end(), "서버 응답 회복 확인. 검색을 자동 재개합니다."), 1);
    EXPECT_EQ(ee::server_model().run_count(ee::WaitKind::server_errors), 0);
}

// An answer that went out before the pause arrives during it: the pauses still climb the schedule,
// and the owner hears each pause begin and end and the recovery only once the server answers again.
TEST_F(RequestFlowTest, ServerErrorPausesClimbDespiteAnEarlierAnswer)
{
    const double sent_before = clock::monotonic();
    fake->advance(1.0);
    const double recovers_at = clock::monotonic() + 300.0;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (clock::monotonic() < recovers_at)
            return status_only(503);
        return std::nullopt;
    });
    std::unique_ptr<AdaptiveApiClient> c;
    const auto record = log.callback();
    bool answered = false;
    std::vector<WaitReport> reports;
    c = client({.log_cb =
                    [&](const std::string& line) {
                        record(line);
                        if (!answered && line.starts_with("서버 오류(")) {
                            answered = true;
                            c->_on_success(sent_before);
                        }
                    },
                .reports = {.wait = [&](double end, ee::WaitKind kind) {
                    reports.push_back({end, kind});
                }}});
    for (int i = 0; i < 6; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const NexonApiError&) {
        }
    }
    static const std::regex pause_line(
        "^서버 오류\\(HTTP 503\\)가 연속 \\d+회 발생해 전체 검색을 (\\d+)초 일시 정지합니다\\. "
        "서버가 회복되면 자동으로 재개합니다\\.$");
    std::vector<int> pauses;
    const auto lines = log.lines();
    for (const auto& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, pause_line))
            pauses.push_back(std::stoi(m[1]));
    }
    ASSERT_GE(pauses.size(), 3u);
    const std::vector<std::pair<int, int>> schedule = {{10, 12}, {30, 35}, {60, 65}};
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        EXPECT_GE(pauses[i], schedule[i].first) << i;
        EXPECT_LE(pauses[i], schedule[i].second) << i;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "서버 오류 일시 정지가 끝나 요청을 다시 보냅니다."),
              std::ptrdiff_t(pauses.size()));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "서버 응답 회복 확인. 검색을 자동 재개합니다."), 1);
    ASSERT_EQ(reports.size(), 2 * pauses.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].kind, ee::WaitKind::server_errors) << i;
        EXPECT_EQ(reports[i].end == 0.0, i % 2 == 1) << i;
    }
}

std::string closed_base()
{
    return api_base_at(closed_port());
}

void point_at(std::string base)
{
    point_api_at(std::move(base));
}

// The seconds of each pause line of `lines` that starts with `head` (the run's count and the
// lengths follow it).
std::vector<int> pause_lengths(const std::vector<std::string>& lines, const std::string& head, const std::string& tail)
{
    static const std::regex seconds("전체 검색을 (\\d+)초 일시 정지합니다\\. ");
    std::vector<int> found;
    for (const auto& line : lines) {
        std::smatch m;
        if (line.starts_with(head) && line.ends_with(tail) && std::regex_search(line, m, seconds))
            found.push_back(std::stoi(m[1]));
    }
    return found;
}

const std::string kUnreachableHead = "서버에 연결할 수 없는 요청이 연속 ";
const std::string kUnreachableTail = "서버가 응답하면 자동으로 재개합니다.";

// A server that vanishes pauses the whole search as a storm of server errors does, with the
// owner told of each pause, and the search goes on by itself once the server answers again.
TEST_F(RequestFlowTest, UnreachableServerPausesTheSearchUntilItAnswersAgain)
{
    // The server is gone from its port and comes back on it 400 s later.
    const int port = closed_port();
    point_at(api_base_at(port));
    const double back_at = clock::monotonic() + 400.0;
    std::unique_ptr<FakeOpenApiServer> back;
    hooked->hook = [&](double now) {
        if (!back && now >= back_at) {
            back = std::make_unique<FakeOpenApiServer>(fs::path(), port);
            back->set_api_key(kKey);
            back->set_default("character/basic", Json{{"character_name", "아델"}});
        }
    };
    std::vector<WaitReport> reports;
    auto c = client({.reports = {.wait = [&](double end, ee::WaitKind kind) { reports.push_back({end, kind}); }}});
    int failed = 0;
    for (int i = 0; i < 5; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const RuntimeError& error) {
            EXPECT_STREQ(error.what(), "네트워크 연결 오류로 요청을 완료하지 못했습니다.");
            ++failed;
        }
    }
    // The first candidate alone spends its eight tries; the second one's second refusal is the
    // tenth in a row and pauses the search, whose pauses climb the schedule until the server is back.
    EXPECT_EQ(failed, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->hit_count(), 4u);
    const auto lines = log.lines();
    const std::vector<int> pauses = pause_lengths(lines, kUnreachableHead, kUnreachableTail);
    ASSERT_GE(pauses.size(), 3u);
    const std::vector<std::pair<int, int>> schedule = {{10, 12}, {30, 35}, {60, 65}};
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        EXPECT_GE(pauses[i], schedule[i].first) << i;
        EXPECT_LE(pauses[i], schedule[i].second) << i;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("네트워크 오류: "); }),
              8); // seven of the first candidate, one of the second: none while the search is paused
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "서버 연결 회복 확인. 검색을 자동 재개합니다."), 1);
    ASSERT_EQ(reports.size(), 2 * pauses.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].kind, ee::WaitKind::unreachable) << i;
        EXPECT_EQ(reports[i].end == 0.0, i % 2 == 1) << i;
    }
}

// A server that stays away past the schedule's longest wait ends the search as a whole, with a
// Korean reason, instead of pausing without end; a new search starts its own pauses afresh.
TEST_F(RequestFlowTest, ServerAwayPastTheLongestWaitEndsTheSearch)
{
    const std::string away = closed_base();
    point_at(away);
    const double start = clock::monotonic();
    auto c = client();
    int failed = 0;
    std::optional<std::string> gave_up;
    for (int i = 0; i < 20 && !gave_up; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const ee::ServerFaultError& error) {
            gave_up = error.what();
        } catch (const RuntimeError&) {
            ++failed;
        }
    }
    ASSERT_TRUE(gave_up);
    EXPECT_EQ(*gave_up, std::string(ee::rule_of(ee::WaitKind::unreachable).ending));
    EXPECT_EQ(failed, 1);
    EXPECT_GE(clock::monotonic() - start, ee::MAX_RETRY_AFTER_SECONDS);
    const std::vector<int> pauses = pause_lengths(log.lines(), kUnreachableHead, kUnreachableTail);
    // 10, 30, 60, 120 and 300 s, then what is left of the longest wait: the ending comes when it is due.
    ASSERT_EQ(pauses.size(), 6u);
    EXPECT_LT(pauses.back(), 600);
    EXPECT_LT(clock::monotonic() - start, ee::MAX_RETRY_AFTER_SECONDS + 5.0);

    // A search resumed at once meets the same server, still away: it ends at its first refusal.
    auto next = client({}, std::make_shared<Event>());
    EXPECT_THROW(next->get_json("character/basic", kBasicParams), ee::ServerFaultError);
    // One resumed after a minute of quiet finds a server that may have been well meanwhile: it climbs a
    // schedule of its own before it gives up.
    fake->advance(ee::FAULT_RUN_GAP + 1.0);
    try {
        next->get_json("character/basic", Json{{"ocid", "later"}});
        ADD_FAILURE() << "an answer";
    } catch (const ee::ServerFaultError&) {
        ADD_FAILURE() << "the old run's ending";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), "네트워크 연결 오류로 요청을 완료하지 못했습니다.");
    }
    EXPECT_THROW(next->get_json("character/basic", Json{{"ocid", "next"}}), ee::ServerFaultError);
    EXPECT_EQ(pause_lengths(log.lines(), kUnreachableHead, kUnreachableTail).size(), 12u);
}

// The server error pause holds the whole process: a search started inside it, after the one that
// met the errors was stopped, says so at once and sends nothing until it is over.
TEST_F(RequestFlowTest, SearchStartedInsideAServerPauseSaysSoAndWaitsItOut)
{
    std::atomic<bool> failing{true};
    std::mutex arrivals_lock;
    std::vector<double> arrivals;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        {
            std::lock_guard lock(arrivals_lock);
            arrivals.push_back(clock::monotonic());
        }
        if (failing)
            return status_only(503);
        return std::nullopt;
    });
    double pause_end = 0;
    std::unique_ptr<AdaptiveApiClient> first;
    const auto record = log.callback();
    first = client({.log_cb =
                        [&](const std::string& line) {
                            record(line);
                            if (line.starts_with("서버 오류("))
                                stop->set(); // 검색 중지 inside the pause
                        },
                    .reports = {.wait = [&](double end, ee::WaitKind) {
                        if (end > 0)
                            pause_end = end;
                    }}});
    bool stopped = false;
    for (int i = 0; i < 5 && !stopped; ++i) {
        try {
            first->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const NexonApiError&) {
        } catch (const CancelledError&) {
            stopped = true;
        }
    }
    ASSERT_TRUE(stopped);
    ASSERT_GT(pause_end, clock::monotonic());
    failing = false;
    std::size_t sent_before = 0;
    {
        std::lock_guard lock(arrivals_lock);
        sent_before = arrivals.size();
    }

    LogRecorder second_log;
    std::vector<WaitReport> reports;
    auto second = client({.log_cb = second_log.callback(),
                          .reports = {.wait =
                                          [&](double end, ee::WaitKind kind) {
                                              reports.push_back({end, kind});
                                          }}},
                         std::make_shared<Event>());
    const double started = clock::monotonic();
    ASSERT_TRUE(second->get_json("character/basic", Json{{"ocid", "next"}}));
    {
        std::lock_guard lock(arrivals_lock);
        ASSERT_EQ(arrivals.size(), sent_before + 1);
        EXPECT_GE(arrivals.back(), pause_end);
    }
    const auto lines = second_log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "서버 오류로 일시 정지 중이라 " +
                                 std::to_string(static_cast<long long>(std::ceil(pause_end - started))) +
                                 "초 후 요청을 보냅니다.");
    const std::vector<WaitReport> expected = {{pause_end, ee::WaitKind::server_errors},
                                              {0.0, ee::WaitKind::server_errors}};
    EXPECT_EQ(reports, expected);
}

// Many requests of one search meet the storm together: the pause it begins is announced once, by
// its own line, and never again as a pause the search met.
TEST_F(RequestFlowTest, OwnServerPauseIsAnnouncedOnce)
{
    const double recovers_at = clock::monotonic() + 600.0;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (clock::monotonic() < recovers_at)
            return status_only(503);
        return std::nullopt;
    });
    auto c = client();
    std::vector<std::thread> threads;
    for (int t = 0; t < 24; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                try {
                    c->get_json("character/basic", Json{{"ocid", "t" + std::to_string(t) + "-" + std::to_string(i)}});
                } catch (const std::exception&) {
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    const auto lines = log.lines();
    const std::vector<int> pauses = pause_lengths(lines, "서버 오류(", "서버가 회복되면 자동으로 재개합니다.");
    ASSERT_GE(pauses.size(), 1u);
    for (const auto& line : lines)
        EXPECT_FALSE(line.starts_with("서버 오류로 일시 정지 중이라 ")) << line;
}

TEST_F(RequestFlowTest, OneAddressTheServerAlwaysFailsNeverPausesTheSearch)
{
    auto c = client();
    server.set_handler([](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.param("ocid") == "broken")
            return status_only(500);
        return std::nullopt;
    });
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(c->get_json("character/basic", Json{{"ocid", "broken"}}), NexonApiError);
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.starts_with("서버 오류(")) << line;
    EXPECT_EQ(server.hit_count(), 16u);
}

struct StopCase
{
    const char* name;
    bool own_cooldown; // true: the client's own 429; false: another client's cooldown
};

class StopDuringCooldownTest : public RequestFlowTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(StopDuringCooldownTest, EndsTheCallWithinATenthOfASecond)
{
    auto c = client();
    if (GetParam().own_cooldown) {
        server.push_response("character/basic", ScriptedResponse::too_many());
    } else {
        hold_process(ee::WaitKind::rate_limit, clock::monotonic() + 60.0);
    }
    const double set_at = clock::monotonic() + 4.3;
    std::optional<double> stopped_at;
    hooked->hook = [&](double now) {
        if (!stopped_at && now >= set_at) {
            stopped_at = now;
            stop->set();
        }
    };
    EXPECT_THROW(c->get_json("character/basic", kBasicParams), CancelledError);
    ASSERT_TRUE(stopped_at);
    EXPECT_LE(clock::monotonic() - *stopped_at, 0.1);
    EXPECT_TRUE(ee::inflight_requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cooldowns, StopDuringCooldownTest,
                         ::testing::Values(StopCase{"own", true}, StopCase{"shared", false}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string gzip(const std::string& text)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(uLong(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST_F(RequestFlowTest, CompressedAnswersAreDecoded)
{
    auto c = client();
    ScriptedResponse response;
    response.body = gzip(R"({"character_name":"압축"})");
    response.content_type = "application/octet-stream";
    response.headers = {{"Content-Encoding", "gzip"}};
    server.push_response("character/basic", response);
    const JsonPtr answer = c->get_json("character/basic", kBasicParams);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["character_name"], "압축");
}

TEST_F(RequestFlowTest, TransportReturnsAnyBodyBelow400AndCarriesErrorBodies)
{
    auto c = client();
    server.push_response("character/basic", text_body(200, "plain text"));
    EXPECT_EQ(c->_transport_get(c->build_url("character/basic", kBasicParams)), "plain text");

    const auto error_body = ScriptedResponse::error(404, "OPENAPI00004", "m");
    server.push_response("character/basic", error_body);
    try {
        c->_transport_get(c->build_url("character/basic", kBasicParams));
        FAIL();
    } catch (const ee::HttpStatusError& error) {
        EXPECT_EQ(error.status, 404);
        EXPECT_EQ(error.body, error_body.body);
        EXPECT_EQ(error.url, c->build_url("character/basic", kBasicParams));
        EXPECT_EQ(error.header("content-type"), "application/json");
    }
}

TEST_F(RequestFlowTest, RefusedConnectionIsANetworkError)
{
    auto c = client();
    const std::string closed = "http://127.0.0.1:" + std::to_string(server.port() == 1 ? 2 : 1) + "/maplestory/v1/id";
    EXPECT_THROW(c->_transport_get(closed), ee::NetworkError);
}

TEST_F(RequestFlowTest, PlainHttpToAnotherHostIsNeverSent)
{
    auto c = client();
    EXPECT_THROW(c->_transport_get("http://example.com/maplestory/v1/id?character_name=a"), RuntimeError);
    ScopedApiBase remote("http://example.com/maplestory/v1");
    try {
        c->get_json("id", Json{{"character_name", "a"}});
        FAIL();
    } catch (const RuntimeError& error) {
        EXPECT_EQ(std::string(error.what()).find(kKey), std::string::npos);
    }
    EXPECT_EQ(server.hit_count(), 0u);
}

// --- the key never leaks -----------------------------------------------------------------

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> sqlite_texts(const fs::path& db_path)
{
    std::vector<std::string> texts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(kelvarn::path_text::to_utf8(db_path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT cache_key, url, saved_at, payload FROM api_cache", -1, &statement,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int column = 0; column < 4; ++column)
                    texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return texts;
}

std::string sha256_hex(const std::string& text)
{
    kelvarn::crypto_init::ensure();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

TEST_F(RequestFlowTest, PastDatedAnswerIsOneDigestRowAndTodaysNone)
{
    const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-rows");
    auto c = client({.cache_dir = dir});
    // Today in Korea is 2026-01-01 on the fake clock.
    ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "abc"}, {"date", "2026-01-01"}}));
    ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "abc"}, {"date", "2025-12-31"}}));
    ASSERT_TRUE(drain_cache_writes());
    const std::string address = server.base_url() + "/character/basic?ocid=abc&date=2025-12-31";
    const auto texts = sqlite_texts(dir / "api_cache.sqlite3");
    ASSERT_EQ(texts.size(), 4u); // one row: cache_key, url, saved_at, payload
    EXPECT_EQ(texts[0], sha256_hex(sha256_hex(kKey) + std::string(1, '\0') + address));
    EXPECT_EQ(texts[1], "sha256:" + sha256_hex(address));
    EXPECT_EQ(texts[3], R"({"character_name":"아델"})");
    std::error_code ignored; // the process-wide cache keeps its database open: Windows cannot delete it
    fs::remove_all(dir, ignored);
}

// A search's read-once answers reach the disk cache but not the in-process one; another client
// (a detail view) still files and hits the same answers there.
TEST_F(RequestFlowTest, ReadOnceAnswersSkipTheInProcessCacheButKeepTheirRow)
{
    const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-read-once");
    const std::string path = "character/item-equipment";
    server.set_default(path, Json{{"date", nullptr}, {"item_equipment", Json::array({Json{{"item_name", "모자"}}})}});
    auto search = client({.cache_dir = dir, .read_once_paths = {path}});
    const Json past = {{"ocid", "abc"}, {"date", "2025-12-31"}};
    const Json today = {{"ocid", "abc"}, {"date", "2026-01-01"}};
    const auto in_memory = [&](const Json& params) {
        return ee::_process_cache_get({search->_api_key_scope, search->build_url(path, params)}) !=
               ee::PROCESS_CACHE_MISS;
    };
    ASSERT_TRUE(search->get_json(path, past));
    ASSERT_TRUE(search->get_json(path, today));
    EXPECT_FALSE(in_memory(past));
    EXPECT_FALSE(in_memory(today));
    ASSERT_TRUE(drain_cache_writes());
    ASSERT_EQ(sqlite_texts(dir / "api_cache.sqlite3").size(), 4u); // the past day's row
    // Read again from SQLite, still not filed in memory; today's is asked again.
    ASSERT_TRUE(search->get_json(path, past));
    EXPECT_FALSE(in_memory(past));
    ASSERT_TRUE(search->get_json(path, today));
    EXPECT_EQ(server.hit_count(), 3u);
    // Other paths of the same client are filed as before.
    ASSERT_TRUE(search->get_json("character/basic", today));
    ASSERT_TRUE(search->get_json("character/basic", today));
    EXPECT_EQ(server.hit_count(), 4u);

    auto detail = client({.cache_dir = dir});
    const JsonPtr first = detail->get_json(path, past); // from SQLite, now filed
    EXPECT_TRUE(in_memory(past));
    const JsonPtr fresh = detail->get_json(path, today);
    EXPECT_EQ(detail->get_json(path, today).get(), fresh.get());
    EXPECT_EQ(detail->get_json(path, past).get(), first.get());
    EXPECT_EQ(server.hit_count(), 5u);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// The row holds the compact text of the answer, whether the body came compact (kept as it is) or not.
TEST_F(RequestFlowTest, RowHoldsTheCompactTextWhateverTheBodysSpacing)
{
    const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-row-text");
    server.set_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.param("ocid") == "spaced")
            return ScriptedResponse::raw(200, "{\"a\": 1, \"b\": [\"\\u00e9\", 1.50]}", "application/json");
        return ScriptedResponse::raw(200, R"({"a":1,"b":["é",1.5,"\n"]})", "application/json");
    });
    auto c = client({.cache_dir = dir});
    ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "spaced"}, {"date", "2025-12-31"}}));
    ASSERT_TRUE(drain_cache_writes());
    ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "compact"}, {"date", "2025-12-31"}}));
    ASSERT_TRUE(drain_cache_writes());
    const auto texts = sqlite_texts(dir / "api_cache.sqlite3");
    ASSERT_EQ(texts.size(), 8u);
    std::set<std::string> payloads = {texts[3], texts[7]};
    EXPECT_EQ(payloads, (std::set<std::string>{R"({"a":1,"b":["é",1.5]})", R"({"a":1,"b":["é",1.5,"\n"]})"}));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// Members a search never reads come back empty from the network, while the disk cache keeps the
// whole answer (compact as it came, or made compact from the whole value), and a request that reads
// them never shares the search's exchange.
TEST_F(RequestFlowTest, UnreadMembersComeBackEmptyButTheRowHoldsTheWholeAnswer)
{
    const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-unread");
    const std::string path = "character/item-equipment";
    const std::string compact =
        R"({"date":null,"item_equipment":[{"item_name":"모자"}],"item_equipment_preset_1":[{"item_name":"신발"}],)"
        R"("item_equipment_preset_2":null,"title":{"title_name":"칭호"}})";
    const std::string spaced = R"({"item_equipment": [{"item_name": "모자"}], "item_equipment_preset_1": [1]})";
    std::atomic<int> together{0}; // requests of that character that reached the server
    server.set_handler([&](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.param("ocid") == "together") {
            ++together;
            eventually([&] { return together == 2; }, 2.0);
        }
        return ScriptedResponse::raw(200, r.param("ocid") == "spaced" ? spaced : compact, "application/json");
    });
    ee::ClientOptions options{.cache_dir = dir, .read_once_paths = {path}};
    options.unread_members[path] = {"item_equipment_preset_1", "item_equipment_preset_2", "title"};
    auto search = client(std::move(options));

    const JsonPtr answer = search->get_json(path, Json{{"ocid", "abc"}, {"date", "2025-12-31"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::dumps_compact(*answer), R"({"date":null,"item_equipment":[{"item_name":"모자"}],)"
                                            R"("item_equipment_preset_1":[],"item_equipment_preset_2":null,)"
                                            R"("title":{}})");
    ASSERT_TRUE(search->get_json(path, Json{{"ocid", "spaced"}, {"date", "2025-12-31"}}));
    ASSERT_TRUE(drain_cache_writes());
    const auto texts = sqlite_texts(dir / "api_cache.sqlite3");
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(
        (std::set<std::string>{texts[3], texts[7]}),
        (std::set<std::string>{compact, R"({"item_equipment":[{"item_name":"모자"}],"item_equipment_preset_1":[1]})"}));
    // Read back from the disk cache, the answer is whole.
    const JsonPtr again = search->get_json(path, Json{{"ocid", "abc"}, {"date", "2025-12-31"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(json::dumps_compact(*again), compact);

    // Asked at once by the search and by a client that reads every member: two exchanges.
    auto detail = client({.cache_dir = dir});
    JsonPtr partial;
    std::thread other([&] { partial = search->get_json(path, Json{{"ocid", "together"}}); });
    const JsonPtr whole = detail->get_json(path, Json{{"ocid", "together"}});
    other.join();
    EXPECT_EQ(server.hit_count(), 4u);
    ASSERT_TRUE(whole && partial);
    EXPECT_EQ(json::dumps_compact(*whole), compact);
    EXPECT_EQ(json::member(*partial, "item_equipment_preset_1"), Json::array());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST_F(RequestFlowTest, KeyNeverAppearsInLogsErrorsOrCacheRows)
{
    const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-leak");
    std::vector<std::string> texts;
    auto c = client({.cache_dir = dir});
    auto files_only = client({.cache_dir = dir});
    files_only->_sqlite_cache = nullptr;
    const std::string tail = kKey.substr(kKey.size() - 32);

    auto run = [&](AdaptiveApiClient& cl, const std::string& path, const Json& params, bool allow_missing = false) {
        try {
            cl.get_json(path, params, 3, allow_missing);
        } catch (const std::exception& error) {
            texts.emplace_back(error.what());
        }
    };
    server.push_response("*", ScriptedResponse::too_many());
    run(*c, "id", Json{{"character_name", "a"}});
    server.push_response("*", ScriptedResponse::error(400, "OPENAPI00005", kKey));
    run(*c, "character/basic", Json{{"ocid", "b"}});
    ee::clear_key_refusals(); // as a key saved again does: the same key is tried again
    server.push_response("*", ScriptedResponse::error(400, "OPENAPI00002", "key " + kKey));
    run(*c, "character/basic", Json{{"ocid", "c"}});
    server.push_response("*", status_only(503));
    server.push_response("*", dropped());
    server.push_response("*", status_only(503));
    run(*c, "character/basic", Json{{"ocid", "d"}});
    server.push_response("*", ScriptedResponse::error(400, "OPENAPI00003", kKey));
    run(*c, "character/basic", kDated, true);
    // Answers that echo the key are served but stored nowhere.
    server.push_response("*", ScriptedResponse::json(Json{{"ocid", "x" + tail}}));
    run(*c, "id", Json{{"character_name", "echo"}});
    server.push_response("*", ScriptedResponse::json(Json{{"ocid", "y" + tail}}));
    run(*files_only, "id", Json{{"character_name", "echo2"}});
    // Ordinary persistent answers, in SQLite and in a file.
    run(*c, "character/basic", kDated);
    run(*files_only, "id", Json{{"character_name", "f"}});
    ASSERT_TRUE(drain_cache_writes());

    for (const auto& line : log.lines())
        texts.push_back(line);
    for (const auto& row : sqlite_texts(dir / "api_cache.sqlite3")) {
        EXPECT_EQ(row.find(tail), std::string::npos) << row;
        EXPECT_EQ(row.find(kKey), std::string::npos) << row;
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json")
            continue;
        ++files;
        const std::string content = read_all(entry.path());
        EXPECT_EQ(content.find(tail), std::string::npos) << content;
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(sqlite_texts(dir / "api_cache.sqlite3").size(), 2u * 4u); // "a" and the dated answer
    EXPECT_EQ(texts.size(), 3u + log.lines().size())
        << ::testing::PrintToString(texts); // API_KEY_INVALID and two NexonApiErrors
    for (const auto& text : texts)
        EXPECT_EQ(text.find(tail), std::string::npos) << text;
    std::error_code ignored; // the process-wide cache keeps its database open: Windows cannot delete it
    fs::remove_all(dir, ignored);
}

} // namespace
} // namespace kelvarn::testing
