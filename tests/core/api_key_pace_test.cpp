// The key's pace after 429 answers, on the fake clock against a loopback server that refuses on a
// script: a run of refusals with nothing taken says only that the server refuses, one refusal after a
// long steady stretch is one request's bad luck, and what the server limits is the key's whole rate,
// whichever client met the refusal.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "support/fake_openapi_server.h"
#include "support/pace_recovery.h"

namespace kelvarn::testing {
namespace {

using ee::AdaptiveApiClient;

const std::string kKey = "test-key-key-pace";

// What the server saw, on the fake clock: the answers it gave and the requests it refused.
struct Seen
{
    std::vector<double> taken;
    std::vector<double> refused;
};

class KeyPaceTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        server.set_api_key(kKey);
        server.set_request_log(false);
        server.set_default("character/basic", Json{{"character_name", "아델"}});
    }
    void TearDown() override
    {
        server.retire_handler();
        ApiClientTest::TearDown();
    }

    std::unique_ptr<AdaptiveApiClient> client(double interval)
    {
        return std::make_unique<AdaptiveApiClient>(kKey, stop,
                                                   ee::ClientOptions{.log_cb = [](const std::string&) {},
                                                                     .base_interval = interval,
                                                                     .minimum_interval = interval});
    }

    // Answers every request as the world does unless `refuses(t)` (seconds since the start) says 429,
    // with a Retry-After of `retry_after` when given; records both on the fake clock.
    void script(std::function<bool(double)> refuses, std::optional<std::string> retry_after = std::nullopt)
    {
        const double start = clock::monotonic();
        server.set_handler([this, start, refuses = std::move(refuses),
                            retry_after](const RecordedRequest&) -> std::optional<ScriptedResponse> {
            std::lock_guard guard(lock);
            const double now = clock::monotonic();
            if (refuses(now - start)) {
                seen.refused.push_back(now);
                return ScriptedResponse::too_many(retry_after);
            }
            seen.taken.push_back(now);
            return std::nullopt;
        });
    }

    // One request at a time until `seconds` have passed.
    void search_for(AdaptiveApiClient& c, double seconds)
    {
        const double end = clock::monotonic() + seconds;
        while (clock::monotonic() < end)
            ASSERT_TRUE(c.get_json("character/basic", Json{{"ocid", "o" + std::to_string(++asked)}}));
    }

    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    std::mutex lock;
    Seen seen;
    int asked = 0;
};

// Refusals the server makes, by the time since the search began; a second storm comes a while after the
// search is answered again following the first.
struct RefusalCase
{
    const char* name;
    // A storm of 429 (Retry-After 1) for 60 s from 5 s in, a second one `second_after` seconds after the
    // first answer that follows it (none: no second); or else one refusal at 30 s.
    std::optional<double> second_after;
    bool storms;
    double back_by; // seconds from the last refusal to 90 % of the search's pace, at most
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusalTest : public KeyPaceTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// After two storms close together the key is back at 90 % of its pace within two minutes of the last
// refusal: the pace at which the second struck, itself a point of the climb after the first, is not
// taken for the server's limit. One refusal after a long healthy stretch costs a second or two.
TEST_P(RefusalTest, ThePaceComesBackSoonAfterTheLastRefusal)
{
    const RefusalCase& c = GetParam();
    constexpr double interval = 0.05;
    std::optional<double> second_from;
    bool single_done = false;
    script(
        [&](double t) {
            if (!c.storms) {
                if (single_done || t < 30.0)
                    return false;
                single_done = true;
                return true;
            }
            if (t >= 5.0 && t < 65.0)
                return true;
            if (c.second_after && !second_from && t >= 65.0)
                second_from = t + *c.second_after; // this request is taken: the storm is over
            return second_from && t >= *second_from && t < *second_from + 60.0;
        },
        c.storms ? std::optional<std::string>("1") : std::nullopt);
    auto search = client(interval);
    search_for(*search, c.storms ? 400.0 : 150.0);
    std::lock_guard guard(lock);
    ASSERT_FALSE(seen.refused.empty());
    const double last = seen.refused.back();
    const std::optional<double> back = back_to_pace(seen.taken, last, 1.0 / interval);
    ASSERT_TRUE(back) << "never back at 90 % after the refusal at " << last;
    EXPECT_LE(*back, c.back_by) << seen.refused.size() << " refusals";
}

INSTANTIATE_TEST_SUITE_P(Servers, RefusalTest,
                         ::testing::Values(RefusalCase{"two_storms_20_s_apart", 20.0, true, 120.0},
                                           RefusalCase{"two_storms_45_s_apart", 45.0, true, 120.0},
                                           RefusalCase{"one_storm", std::nullopt, true, 120.0},
                                           RefusalCase{"one_refusal_after_a_healthy_stretch", std::nullopt, false,
                                                       5.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 429 now and then, one in 1,000 requests, to a key the server has taken at its pace for hundreds of
// answers: each is waited out briefly and the pace is kept, so the search takes a few per cent longer
// than it would with none.
TEST_F(KeyPaceTest, StrayRefusalsCostAHealthySearchAFewPerCent)
{
    constexpr double interval = 0.05;
    constexpr int requests = 4000;
    int arrived = 0;
    script([&](double) { return ++arrived % 1000 == 0; });
    auto search = client(interval);
    const double start = clock::monotonic();
    for (int i = 0; i < requests; ++i)
        ASSERT_TRUE(search->get_json("character/basic", Json{{"ocid", "o" + std::to_string(i)}}));
    const double took = clock::monotonic() - start;
    std::lock_guard guard(lock);
    EXPECT_EQ(seen.refused.size(), std::size_t(requests / 1000));
    EXPECT_LE(took, requests * interval * 1.05) << seen.refused.size() << " refusals";
}

// A search at 50 a second, just begun, and a detail window of the same key at its own slow pace: the
// window's refusal is the key's, at the rate the key was sending, so the search climbs back to just
// under that rate within two minutes instead of being held near the window's pace.
TEST_F(KeyPaceTest, ARefusalMetByASlowClientSlowsTheKeyFromItsOwnRate)
{
    constexpr double fast = 0.02;
    bool refused_once = false;
    bool window_asks = false;
    script([&](double) {
        if (!window_asks || refused_once)
            return false;
        refused_once = true;
        return true;
    });
    auto search = client(fast);
    auto window = client(0.75);
    search_for(*search, 0.1); // under way, but too briefly for one refusal to be bad luck
    window_asks = true;
    ASSERT_TRUE(window->get_json("character/basic", Json{{"ocid", "window"}}));
    window_asks = false;
    search_for(*search, 90.0);
    std::lock_guard guard(lock);
    ASSERT_EQ(seen.refused.size(), 1u);
    const std::optional<double> back = back_to_pace(seen.taken, seen.refused.front(), 1.0 / fast);
    ASSERT_TRUE(back) << "never back at 90 % of the search's pace";
    EXPECT_LE(*back, 120.0);
}

} // namespace
} // namespace kelvarn::testing
