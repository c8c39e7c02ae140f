// How many requests a search keeps in flight: the client's smoothed answer time and the count it
// asks for from its pace, and the answer times the request flow records.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing {
namespace {

using ee::AdaptiveApiClient;

std::unique_ptr<AdaptiveApiClient> client_at(double base_interval)
{
    return std::make_unique<AdaptiveApiClient>(
        "concurrency-key", std::make_shared<Event>(),
        ee::ClientOptions{.base_interval = base_interval, .minimum_interval = 0.001});
}

struct ConcurrencyCase
{
    double base_interval; // 1 / the profile's target rate
    double answer;        // seconds; 0 = nothing measured yet
    int floor;            // the search's own count
    int expected;
};

class WantedConcurrencyTest : public ::testing::TestWithParam<ConcurrencyCase>
{
};

TEST_P(WantedConcurrencyTest, FollowsPaceTimesAnswerWithHeadroomBetweenFloorAndCap)
{
    const ConcurrencyCase& c = GetParam();
    auto client = client_at(c.base_interval);
    if (c.answer > 0)
        client->_record_answer_time(c.answer);
    EXPECT_EQ(client->wanted_concurrency(c.floor), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, WantedConcurrencyTest,
    ::testing::Values(
        // The fast profile (400 a second): nothing measured, fast answers and the local server keep
        // the search's counts; 100 ms answers want 400 x 0.1 x 1.5.
        ConcurrencyCase{0.0025, 0.0, 40, 40}, ConcurrencyCase{0.0025, 0.005, 40, 40},
        ConcurrencyCase{0.0025, 0.1, 40, 60}, ConcurrencyCase{0.0025, 0.1, 20, 60},
        ConcurrencyCase{0.0025, 0.05, 20, 30},
        // The union search's 20 workers with 250 ms answers want 400 x 0.25 x 1.5 = 150, whatever their
        // own count.
        ConcurrencyCase{0.0025, 0.106, 20, 64}, ConcurrencyCase{0.0025, 0.25, 20, 150},
        ConcurrencyCase{0.0025, 0.2, 20, 120}, ConcurrencyCase{0.0025, 0.32, 20, 192},
        // Very slow answers stop at the cap, a larger own count stays.
        ConcurrencyCase{0.0025, 2.0, 40, ee::MAX_CONCURRENT_REQUESTS},
        ConcurrencyCase{0.0025, 2.0, 60, ee::MAX_CONCURRENT_REQUESTS}, ConcurrencyCase{0.0025, 2.0, 200, 200},
        // The normal profile (5 a second) keeps its counts at any usual answer time.
        ConcurrencyCase{0.2, 0.1, 4, 4}, ConcurrencyCase{0.2, 0.5, 4, 4}, ConcurrencyCase{0.2, 0.1, 2, 2},
        // A floor below one still asks for one.
        ConcurrencyCase{0.2, 0.0, 0, 1}));

TEST(AnswerTime, FirstAnswerSetsItLaterOnesMoveItAFifth)
{
    auto client = client_at(0.0025);
    EXPECT_EQ(client->answer_seconds(), 0.0);
    client->_record_answer_time(0.1);
    EXPECT_DOUBLE_EQ(client->answer_seconds(), 0.1);
    client->_record_answer_time(0.6);
    EXPECT_DOUBLE_EQ(client->answer_seconds(), 0.2);
    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        client->_record_answer_time(bad);
    EXPECT_DOUBLE_EQ(client->answer_seconds(), 0.2);
}

// On the real clock: the answer times are the server's real delays.
class AnswerTimeFlowTest : public ::testing::Test
{
protected:
    void SetUp() override { reset_api_process_state(); }
    void TearDown() override { reset_api_process_state(); }

    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
};

TEST_F(AnswerTimeFlowTest, AcceptedAndRefusedAnswersAreTimedNetworkFailuresAreNot)
{
    auto client = client_at(0.001);
    server.set_answer_delay(0.05);
    server.set_default("character/basic", Json{{"character_name", "가"}});
    client->get_json("character/basic", Json{{"ocid", "a"}});
    const double first = client->answer_seconds();
    EXPECT_GE(first, 0.05);
    EXPECT_LT(first, 5.0);

    server.set_answer_delay(0.0);
    ScriptedResponse refused = ScriptedResponse::error(400, "OPENAPI00004", "bad");
    refused.delay_seconds = first + 0.3; // longer than the first answer took, however loaded the machine
    server.push_response("character/stat", refused);
    EXPECT_THROW(client->get_json("character/stat", Json{{"ocid", "a"}}), ee::NexonApiError);
    EXPECT_GT(client->answer_seconds(), first); // moved towards the refusal's time

    ScriptedResponse dropped;
    dropped.drop_connection = true;
    const double before = client->answer_seconds();
    server.push_response("character/union", dropped);
    EXPECT_THROW(client->get_json("character/union", Json{{"ocid", "a"}}, 1), RuntimeError);
    EXPECT_EQ(client->answer_seconds(), before);
}

} // namespace
} // namespace kelvarn::testing
