/*
 * Checks how an AdaptiveApiClient is built, paused and stopped, and how a NexonApiError turns a
 * status, a code and an address into text without the server's wording or the query values. The
 * client tests ask for no request: they read public fields, or the locked state through
 * ClientState. They run on ApiClientTest, which resets the process-wide state around each test and
 * installs a fake clock, so a pause of seconds costs no real waiting. The error and address tests
 * are tables of cases and need neither.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

namespace fs = std::filesystem;
using ee::AdaptiveApiClient;
using ee::NexonApiError;

class ConstructionTest : public ApiClientTest
{
};

TEST_F(ConstructionTest, BlankKeysAreRefused)
{
    // The last key shows that tabs and newlines count as blank too, not just spaces.
    for (const std::string key : {"", "   ", "\t\n "}) {
        try {
            AdaptiveApiClient client(key, stop);
            // FAIL returns from the test body, so the first accepted key ends the loop. An
            // exception that is not an InputError passes the catch below and fails the test as
            // well.
            FAIL() << "accepted '" << key << "'";
        } catch (const InputError& error) {
            EXPECT_STREQ(error.what(), "NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.");
        }
    }
}

// Refusing blank keys must not turn into trimming the others: without its outer spaces this key
// would have another digest, and both checks would fail.
TEST_F(ConstructionTest, KeyWithBlanksIsKeptAndHashedAsPassed)
{
    AdaptiveApiClient client(" padded key ", stop);
    EXPECT_EQ(client.api_key, " padded key ");
    // sha256(b" padded key "), computed independently.
    EXPECT_EQ(client._api_key_scope, "72d65214a1f408520c95fe82b4572be4a968936410db2be86457981e0e4aa226");
}

TEST_F(ConstructionTest, DefaultsAndFreshCounters)
{
    AdaptiveApiClient client("key", stop);
    EXPECT_EQ(client.minimum_interval, 0.25);
    EXPECT_EQ(client.base_interval, 0.75);
    EXPECT_EQ(ClientState::interval(client), 0.75);
    EXPECT_EQ(client.max_interval, 5.0);
    // This count belongs to the process-wide model, not to the client, so it is 0 only because
    // SetUp has reset that model.
    EXPECT_EQ(ee::server_model().run_count(ee::WaitKind::rate_limit), 0);
    EXPECT_EQ(client.total_429 + client.cache_hits + client.network_calls + client.coalesced_hits, 0);
    EXPECT_EQ(ClientState::own_cooldown(client), 0.0);
    EXPECT_FALSE(client.cache_dir);
    EXPECT_EQ(client._sqlite_cache, nullptr);
    // The absent callbacks are callable no-ops.
    client.log_cb("x");
    // There is no expectation here: an exception from either call is what would fail the test.
    client.cooldown_cb(1);
}

struct IntervalCase
{
    // The inputs go base first, the results minimum first; the rows below are positional, so a
    // swap would still compile.
    double base, minimum;
    double expected_minimum, expected_base;
};

class IntervalClampTest : public ApiClientTest, public ::testing::WithParamInterface<IntervalCase>
{
};

// The minimum is raised first and the base is then held against the raised value: base 0.0 with
// minimum 0.0 gives 0.001 for both, and base 0.1 with minimum 0.25 gives 0.25 for both.
TEST_P(IntervalClampTest, MinimumIsAtLeastAMillisecondAndBaseAtLeastTheMinimum)
{
    const auto& p = GetParam();
    // C++ requires designated fields in the order of their declaration, so these two cannot change
    // places.
    AdaptiveApiClient client("key", stop, {.base_interval = p.base, .minimum_interval = p.minimum});
    EXPECT_EQ(client.minimum_interval, p.expected_minimum);
    EXPECT_EQ(client.base_interval, p.expected_base);
    EXPECT_EQ(ClientState::interval(client), p.expected_base);
}

INSTANTIATE_TEST_SUITE_P(Clamps, IntervalClampTest,
                         ::testing::Values(IntervalCase{0.75, 0.0, 0.001, 0.75}, IntervalCase{0.75, -1.0, 0.001, 0.75},
                                           IntervalCase{0.1, 0.25, 0.25, 0.25}, IntervalCase{0.0, 0.0, 0.001, 0.001},
                                           IntervalCase{0.0025, 0.0025, 0.0025, 0.0025}));

TEST_F(ConstructionTest, CacheFolderIsCreatedWithItsParents)
{
    const fs::path temp_dir = kelvarn::testing::make_temp_dir("kelvarn-client");
    const fs::path dir = temp_dir / "a" / "b" / "api_cache";
    {
        // The inner block ends the client before its folder is removed.
        AdaptiveApiClient client("key", stop, {.cache_dir = dir});
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_EQ(client.cache_dir, dir);
        EXPECT_NE(client._sqlite_cache, nullptr);
    }
    std::error_code ignored; // the process-wide cache keeps its database open: Windows cannot delete it
    fs::remove_all(temp_dir, ignored);
}

TEST_F(ConstructionTest, CacheFolderThatCannotBeCreatedIsAFileError)
{
    const fs::path temp_dir = kelvarn::testing::make_temp_dir("kelvarn-client");
    const fs::path blocker = temp_dir / "file";
    // The temporary stream closes at the end of this statement, so a regular file already stands
    // where the client needs a parent folder.
    std::ofstream(blocker) << "x";
    EXPECT_THROW(AdaptiveApiClient("key", stop, {.cache_dir = blocker / "sub"}), FileError);
    std::error_code ignored; // the process-wide cache keeps its database open: Windows cannot delete it
    fs::remove_all(temp_dir, ignored);
}

TEST_F(ConstructionTest, CheckCancelRaisesWhileTheStopIsSet)
{
    AdaptiveApiClient client("key", stop);
    EXPECT_NO_THROW(client.check_cancel());
    // The event is set after construction: the client has to read the shared event at each check,
    // not a copy of its first state.
    stop->set();
    for (int i = 0; i < 2; ++i) { // the client stays usable and keeps raising
        try {
            client.check_cancel();
            FAIL();
        } catch (const CancelledError& error) {
            EXPECT_STREQ(error.what(), "사용자가 검색을 중지했습니다.");
        }
    }
}

TEST_F(ConstructionTest, PauseHoldsUntilClearedAndAStopEndsIt)
{
    auto pause = std::make_shared<Event>();
    pause->set();
    AdaptiveApiClient client("key", stop, {.pause_event = pause});
    const double start = clock::monotonic();
    // The hook runs after every fake sleep on the waiting thread itself, so the pause can be
    // cleared in the middle of check_cancel without a second thread.
    hooked->hook = [&](double now) {
        if (now >= start + 2.0)
            pause->clear();
    };
    client.check_cancel();
    // The wait may notice the change up to 0.1 fake seconds late; 1e-9 allows for rounding in the
    // summed sleeps.
    EXPECT_NEAR(clock::monotonic() - start, 2.0, 0.1 + 1e-9);

    // This time the pause is never cleared, so only the stop can end the wait, and it must do so
    // by throwing.
    pause->set();
    const double second = clock::monotonic();
    hooked->hook = [&](double now) {
        if (now >= second + 1.0)
            stop->set();
    };
    EXPECT_THROW(client.check_cancel(), CancelledError);
    EXPECT_LE(clock::monotonic() - second, 1.1 + 1e-9);
}

struct ApiErrorCase
{
    std::optional<int> status;
    std::optional<std::string> code;
    int expected_status;
    std::string expected_code;
    std::string expected_message;
};

// Derives from TestWithParam directly, as building an error needs no clock or process state.
class NexonApiErrorTest : public ::testing::TestWithParam<ApiErrorCase>
{
};

TEST_P(NexonApiErrorTest, KoreanMessageAndTextFromTheCodeOnly)
{
    const auto& p = GetParam();
    const NexonApiError error(p.status, p.code, "server says: secret detail", "https://h/p?a=1");
    EXPECT_EQ(error.status, p.expected_status);
    EXPECT_EQ(error.code, p.expected_code);
    EXPECT_EQ(error.api_message, p.expected_message);
    // The space before the code stays when the code is empty: status 503 without a code ends in
    // "[HTTP 503 ]".
    EXPECT_EQ(std::string(error.what()),
              p.expected_message + " [HTTP " + std::to_string(p.expected_status) + " " + p.expected_code + "]");
    EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
}

// Expected for a missing code, a malformed one, and a well-formed one that has no row in the
// table.
const std::string kGeneric = "NEXON Open API 요청에 실패했습니다.";

// A code is kept only as upper-case OPENAPI and five digits: lower case, four digits or six digits
// leave it empty. OPENAPI00008 has the right form, so it is kept although its message is the
// generic one. A missing status becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Codes, NexonApiErrorTest,
    ::testing::Values(
        ApiErrorCase{429, "OPENAPI00007", 429, "OPENAPI00007", "API 호출 허용량을 초과했습니다."},
        ApiErrorCase{400, "OPENAPI00003", 400, "OPENAPI00003",
                     "유효하지 않은 식별자이거나 해당 시점의 데이터가 없습니다."},
        ApiErrorCase{503, "OPENAPI00011", 503, "OPENAPI00011", "NEXON Open API가 점검 중입니다."},
        ApiErrorCase{400, "OPENAPI00008", 400, "OPENAPI00008", kGeneric},
        ApiErrorCase{400, "openapi00007", 400, "", kGeneric}, ApiErrorCase{400, "OPENAPI0007", 400, "", kGeneric},
        ApiErrorCase{400, "OPENAPI000071", 400, "", kGeneric}, ApiErrorCase{503, std::nullopt, 503, "", kGeneric},
        ApiErrorCase{std::nullopt, "OPENAPI00001", 0, "OPENAPI00001", "NEXON Open API 서버 내부 오류입니다."}));

TEST(NexonApiErrorTable, HasTenRowsAndNoneFor00008)
{
    EXPECT_EQ(ee::OPENAPI_ERROR_MESSAGES.size(), 10u);
    EXPECT_FALSE(ee::OPENAPI_ERROR_MESSAGES.contains("OPENAPI00008"));
    EXPECT_EQ(ee::OPENAPI_ERROR_MESSAGES.at("OPENAPI00005"), "API Key가 유효하지 않습니다.");
}

struct RedactCase
{
    std::string url, expected;
};

class RedactTest : public ::testing::TestWithParam<RedactCase>
{
};

// Expected texts produced by Python's urlsplit/parse_qsl/urlencode/urlunsplit.
TEST_P(RedactTest, QueryValuesAreReplacedAndReencoded)
{
    EXPECT_EQ(ee::redact_url(GetParam().url), GetParam().expected);
    // The error must redact the address itself, so a caller can pass it the full one.
    EXPECT_EQ(NexonApiError(400, "", "", GetParam().url).url, GetParam().expected);
}

// Parameter names survive, decoded and encoded again, while "[redacted]" appears percent-encoded.
// Parameters without a value are dropped, so "a=&b=2&c" leaves only b, and the fragment goes too.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RedactTest,
    ::testing::Values(
        RedactCase{"https://open.api.nexon.com/maplestory/v1/id?character_name=%EC%95%84&date=2025-01-01#frag",
                   "https://open.api.nexon.com/maplestory/v1/id?character_name=%5Bredacted%5D&date=%5Bredacted%5D"},
        RedactCase{"https://h/p?a=&b=2&c", "https://h/p?b=%5Bredacted%5D"}, RedactCase{"https://h/p#x", "https://h/p"},
        RedactCase{"", ""},
        RedactCase{"https://h/p?%ED%95%9C+%EA%B8%80=1&x+y=2",
                   "https://h/p?%ED%95%9C+%EA%B8%80=%5Bredacted%5D&x+y=%5Bredacted%5D"},
        RedactCase{"http://127.0.0.1:8080/maplestory/v1/ranking/overall?date=2025-01-01&world_name=%EC%8A%A4&page=1",
                   "http://127.0.0.1:8080/maplestory/v1/ranking/"
                   "overall?date=%5Bredacted%5D&world_name=%5Bredacted%5D&page=%5Bredacted%5D"}));

} // namespace
} // namespace kelvarn::testing
