// A server that fails as a whole against one request's fault: what the transport saw decides the kind
// of failure, runs of one kind from many addresses pause the search and end it on time, and a run is
// only what comes in a row.

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing {
namespace {

using ee::AdaptiveApiClient;

const std::string kKey = "test-key-server-faults";

// How the server fails every request of a case.
enum class Fault
{
    server_error,   // HTTP 503
    internal_error, // HTTP 500 with the Open API's error body
    refused,        // nothing listens on the port
    silent,         // takes the connection and never answers
    proxy_page,     // a proxy's error page with status 200
    broken_off,     // an answer that stops inside its body
    tls_handshake,  // https to a server that speaks plain http
    closed_unasked, // closes the connection with nothing of an answer
    trickle,        // an answer that trickles past the whole-exchange limit
    reset,          // takes the connection, then resets it with nothing of an answer
    reset_in_body,  // resets the connection inside the body of an answer
    cut_in_head,    // closes the connection inside the head, after its status line
};

struct WaitReport
{
    double end;
    ee::WaitKind kind;
};

class ServerFaultTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        server.set_api_key(kKey);
        server.set_default("character/basic", Json{{"character_name", "아델"}});
    }

    // Makes every request fail as `fault` does; a client made afterwards sends there.
    void fail_every_request(Fault fault)
    {
        // A silent answer ends soon in real time; a trickle only once its head came, which on a
        // loaded machine or under wine takes longer than the silence needs.
        if (fault == Fault::silent)
            time_limit = 0.1;
        else if (fault == Fault::trickle)
            time_limit = 1.0;
        switch (fault) {
        case Fault::refused:
            point_api_at(api_base_at(closed_port()));
            return;
        case Fault::tls_handshake:
            point_api_at("https://127.0.0.1:" + std::to_string(server.port()) + "/maplestory/v1");
            return;
        default:
            break;
        }
        server.set_handler([this, fault](const RecordedRequest&) -> std::optional<ScriptedResponse> {
            switch (fault) {
            case Fault::server_error:
                return ScriptedResponse::raw(503, "", "text/plain");
            case Fault::internal_error:
                return ScriptedResponse::error(500, "OPENAPI00001", "internal server error");
            case Fault::reset:
                return ScriptedResponse::reset();
            case Fault::reset_in_body:
                return ScriptedResponse::reset("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"character_name\":");
            case Fault::cut_in_head:
                return ScriptedResponse::cut("HTTP/1.1 200 OK\r\nContent-Ty");
            case Fault::silent: {
                ScriptedResponse held;
                held.hold = never; // released only when the server stops
                return held;
            }
            case Fault::proxy_page:
                return ScriptedResponse::raw(200, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
            case Fault::broken_off:
                return ScriptedResponse::cut("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"character_name\":");
            case Fault::closed_unasked:
                return ScriptedResponse::cut("");
            case Fault::trickle:
                return ScriptedResponse::trickle(ScriptedResponse::of_size(1500).body, 1, 0.02);
            default:
                return std::nullopt;
            }
        });
    }

    std::unique_ptr<AdaptiveApiClient> client()
    {
        auto c = std::make_unique<AdaptiveApiClient>(
            kKey, stop,
            ee::ClientOptions{
                .log_cb =
                    [this, record = log.callback()](const std::string& line) {
                        record(line);
                        if (on_line)
                            on_line(line);
                    },
                .reports = {.wait =
                                [this](double end, ee::WaitKind kind) {
                                    reports.push_back({end, kind});
                                },
                            .retry = [this](const std::string& status) { retries_told.push_back(status); }}});
        if (time_limit)
            c->transfer_time_limit = *time_limit;
        return c;
    }

    std::vector<std::string> lines_starting(const std::string& head) const
    {
        std::vector<std::string> found;
        for (const auto& line : log.lines())
            if (line.starts_with(head))
                found.push_back(line);
        return found;
    }

    void TearDown() override
    {
        server.retire_handler();
        ApiClientTest::TearDown();
    }

    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    std::shared_ptr<Event> never = std::make_shared<Event>();
    std::vector<WaitReport> reports;                 // the client's wait reports, on the calling thread
    std::function<void(const std::string&)> on_line; // set before the client runs
    std::vector<std::string> retries_told;           // the client's retry reports
    std::optional<double> time_limit;                // of the clients made afterwards
};

const std::string kUnreachableHead = "서버에 연결할 수 없는 요청이 연속 ";
const std::string kUnreadableHead = "읽을 수 없는 서버 응답이 연속 ";
const std::string kServerErrorHead = "서버 오류(";

// The transport's verdict for each way a request can fail.
struct TransportCase
{
    const char* name;
    Fault fault;
    bool unreachable;
    bool broken_answer;
};

void PrintTo(const TransportCase& c, std::ostream* out)
{
    *out << c.name;
}

class TransportVerdictTest : public ServerFaultTest, public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(TransportVerdictTest, NamesWhatTheTransportSaw)
{
    fail_every_request(GetParam().fault);
    auto c = client();
    const std::string url = c->build_url("character/basic", Json{{"ocid", "abc"}});
    try {
        c->_transport_get(url, 30);
        FAIL() << "no error";
    } catch (const ee::NetworkError& error) {
        EXPECT_EQ(error.unreachable, GetParam().unreachable) << error.what();
        EXPECT_EQ(error.broken_answer, GetParam().broken_answer) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, TransportVerdictTest,
                         ::testing::Values(TransportCase{"refused", Fault::refused, true, false},
                                           TransportCase{"silent_past_the_time_limit", Fault::silent, true, false},
                                           TransportCase{"closed_with_nothing_said", Fault::closed_unasked, true,
                                                         false},
                                           TransportCase{"failed_tls_handshake", Fault::tls_handshake, true, false},
                                           TransportCase{"trickle_past_the_time_limit", Fault::trickle, false, true},
                                           TransportCase{"body_broken_off", Fault::broken_off, false, true},
                                           TransportCase{"reset_unanswered", Fault::reset, true, false},
                                           TransportCase{"reset_inside_the_body", Fault::reset_in_body, false, true},
                                           TransportCase{"closed_inside_the_head", Fault::cut_in_head, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures of one kind across many requests in a row pause the whole search at the tenth, and the
// pause is named for their kind.
struct StormCase
{
    const char* name;
    Fault fault;
    ee::WaitKind kind;
    const std::string* head;
    bool server_sees_requests;
};

void PrintTo(const StormCase& c, std::ostream* out)
{
    *out << c.name;
}

class StormTest : public ServerFaultTest, public ::testing::WithParamInterface<StormCase>
{
};

TEST_P(StormTest, ManyAddressesInARowPauseTheSearchAsTheirKind)
{
    const StormCase& storm = GetParam();
    fail_every_request(storm.fault);
    on_line = [&](const std::string& line) {
        if (line.starts_with(*storm.head))
            stop->set(); // the pause has begun: nothing more is needed of it
    };
    auto c = client();
    int failed = 0;
    bool stopped = false;
    for (int i = 0; i < 6 && !stopped; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}}, 3);
        } catch (const CancelledError&) {
            stopped = true;
        } catch (const std::exception&) {
            ++failed;
        }
    }
    // Three candidates spend their three tries each; the fourth one's first failure is the tenth.
    EXPECT_EQ(failed, 3);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().kind, storm.kind);
    EXPECT_GT(reports.front().end, 0.0);
    ASSERT_EQ(lines_starting(*storm.head).size(), 1u);
    EXPECT_NE(lines_starting(*storm.head).front().find("연속 10회 발생해 전체 검색을 "), std::string::npos)
        << lines_starting(*storm.head).front();
    if (storm.server_sees_requests)
        EXPECT_EQ(server.hit_count(), 10u);
}

// One address the server always fails is that request's fault, however often it is asked.
// One request that fails after its tries, neither answered nor stopped by a pause.
void fails_unpaused(AdaptiveApiClient& c, const std::string& path, const Json& params)
{
    try {
        c.get_json(path, params);
        ADD_FAILURE() << "no error";
    } catch (const CancelledError&) {
        ADD_FAILURE() << "stopped";
    } catch (const std::exception&) {
    }
}

TEST_P(StormTest, OneAddressAloneNeverPausesTheSearch)
{
    fail_every_request(GetParam().fault);
    auto c = client();
    for (int i = 0; i < 2; ++i)
        fails_unpaused(*c, "character/basic", Json{{"ocid", "broken"}});
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(lines_starting(*GetParam().head).empty());
    if (GetParam().server_sees_requests)
        EXPECT_EQ(server.hit_count(), 16u);
}

// A walk that cannot read a page asks for the same page of the day before: still one request's fault,
// however long the two run together.
TEST_P(StormTest, APageAndTheSamePageOfTheDayBeforeNeverPauseTheSearch)
{
    fail_every_request(GetParam().fault);
    auto c = client();
    for (const char* day : {"2025-03-10", "2025-03-09"})
        fails_unpaused(*c, "ranking/overall", Json{{"date", day}, {"world_type", "0"}, {"page", "2"}});
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(lines_starting(*GetParam().head).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StormTest,
    ::testing::Values(StormCase{"server_errors", Fault::server_error, ee::WaitKind::server_errors, &kServerErrorHead,
                                true},
                      StormCase{"refused", Fault::refused, ee::WaitKind::unreachable, &kUnreachableHead, false},
                      StormCase{"silent", Fault::silent, ee::WaitKind::unreachable, &kUnreachableHead, true},
                      StormCase{"proxy_page", Fault::proxy_page, ee::WaitKind::unreadable, &kUnreadableHead, true},
                      StormCase{"broken_off", Fault::broken_off, ee::WaitKind::unreadable, &kUnreadableHead, true},
                      StormCase{"reset", Fault::reset, ee::WaitKind::unreachable, &kUnreachableHead, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The seconds of each pause line starting with `head`.
std::vector<int> pause_lengths(const std::vector<std::string>& lines, const std::string& head)
{
    static const std::regex seconds("전체 검색을 (\\d+)초 일시 정지합니다\\. ");
    std::vector<int> found;
    for (const auto& line : lines) {
        std::smatch m;
        if (line.starts_with(head) && std::regex_search(line, m, seconds))
            found.push_back(std::stoi(m[1]));
    }
    return found;
}

// A server that fails every request for good ends the search when the longest wait is over, with
// the reason of its kind, and not a pause later; every pause on the way is of that kind.
struct EndingCase
{
    const char* name;
    Fault fault;
    ee::WaitKind kind;
    const std::string* head;
    std::string_view reason;
};

void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

class EndingTest : public ServerFaultTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(EndingTest, ServerFailingForGoodEndsTheSearchWhenTheLongestWaitIsOver)
{
    const EndingCase& ending = GetParam();
    fail_every_request(ending.fault);
    auto c = client();
    const double start = clock::monotonic();
    std::optional<std::string> gave_up;
    for (int i = 0; i < 40 && !gave_up; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const ee::ServerFaultError& error) {
            EXPECT_EQ(error.kind, ending.kind);
            gave_up = error.what();
        } catch (const std::exception&) {
        }
    }
    ASSERT_TRUE(gave_up);
    EXPECT_EQ(*gave_up, std::string(ending.reason));
    const double took = clock::monotonic() - start;
    EXPECT_GE(took, ee::MAX_RETRY_AFTER_SECONDS);
    EXPECT_LT(took, ee::MAX_RETRY_AFTER_SECONDS + 5.0);
    EXPECT_EQ(pause_lengths(log.lines(), *ending.head).size(), 6u);
    ASSERT_FALSE(reports.empty());
    for (const WaitReport& report : reports)
        EXPECT_EQ(report.kind, ending.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EndingTest,
    ::testing::Values(EndingCase{"refused", Fault::refused, ee::WaitKind::unreachable, &kUnreachableHead,
                                 ee::rule_of(ee::WaitKind::unreachable).ending},
                      EndingCase{"every_answer_503", Fault::server_error, ee::WaitKind::server_errors,
                                 &kServerErrorHead, ee::rule_of(ee::WaitKind::server_errors).ending},
                      EndingCase{"every_answer_500", Fault::internal_error, ee::WaitKind::server_errors,
                                 &kServerErrorHead, ee::rule_of(ee::WaitKind::server_errors).ending},
                      EndingCase{"reset_every_connection", Fault::reset, ee::WaitKind::unreachable, &kUnreachableHead,
                                 ee::rule_of(ee::WaitKind::unreachable).ending},
                      EndingCase{"proxy_page", Fault::proxy_page, ee::WaitKind::unreadable, &kUnreadableHead,
                                 ee::rule_of(ee::WaitKind::unreadable).ending}),
    [](const auto& info) { return std::string(info.param.name); });

// A proxy page for every request pauses the search as a storm of server errors does, and the search
// goes on by itself, with one line that says so, once the server answers again.
TEST_F(ServerFaultTest, ProxyPageThatGoesAwayResumesTheSearch)
{
    const double recovers_at = clock::monotonic() + 300.0;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (clock::monotonic() < recovers_at)
            return ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
        return std::nullopt;
    });
    auto c = client();
    int failed = 0;
    for (int i = 0; i < 5; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const DataError&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 1); // the first candidate alone spends its eight tries
    const std::vector<int> pauses = pause_lengths(log.lines(), kUnreadableHead);
    ASSERT_GE(pauses.size(), 3u);
    const std::vector<std::pair<int, int>> schedule = {{10, 12}, {30, 35}, {60, 65}};
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        EXPECT_GE(pauses[i], schedule[i].first) << i;
        EXPECT_LE(pauses[i], schedule[i].second) << i;
    }
    EXPECT_EQ(lines_starting("서버 응답 정상 확인. 검색을 자동 재개합니다.").size(), 1u);
    EXPECT_EQ(lines_starting("서버 응답을 읽지 못했습니다: ").size(), 8u); // none while paused
    ASSERT_EQ(reports.size(), 2 * pauses.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].kind, ee::WaitKind::unreadable) << i;
        EXPECT_EQ(reports[i].end == 0.0, i % 2 == 1) << i;
    }
}

// An unreadable answer now and then among good ones is that request's: it is asked again and the
// search never pauses.
TEST_F(ServerFaultTest, UnreadableAnswerAmongGoodOnesIsOnlyAskedAgain)
{
    std::set<std::string> asked;
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (asked.insert(request.param("ocid").value_or("")).second)
            return ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
        return std::nullopt;
    });
    auto c = client();
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}}));
    EXPECT_EQ(server.hit_count(), 60u);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(lines_starting("서버 응답을 읽지 못했습니다: 1.0초 후 재시도").size(), 30u);
}

// A refusal long ago is not the start of the next outage: that one pauses the search and ends it
// only once it has itself lasted past the longest wait.
TEST_F(ServerFaultTest, FailureLongAgoDoesNotShortenTheNextOutage)
{
    fail_every_request(Fault::refused);
    auto c = client();
    EXPECT_THROW(c->get_json("character/basic", Json{{"ocid", "early"}}, 1), RuntimeError);
    fake->advance(1000.0);
    const double outage = clock::monotonic();
    bool gave_up = false;
    for (int i = 0; i < 40 && !gave_up; ++i) {
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}});
        } catch (const ee::ServerFaultError&) {
            gave_up = true;
        } catch (const RuntimeError&) {
        }
    }
    ASSERT_TRUE(gave_up);
    EXPECT_GE(clock::monotonic() - outage, ee::MAX_RETRY_AFTER_SECONDS);
    EXPECT_EQ(pause_lengths(log.lines(), kUnreachableHead).size(), 6u);
}

// Answers broken off come from a server that is there: they are no part of the outage that follows,
// whose pause comes at its own tenth refusal.
TEST_F(ServerFaultTest, BrokenAnswersAreNoPartOfTheOutageThatFollows)
{
    fail_every_request(Fault::broken_off);
    bool paused = false;
    on_line = [&](const std::string& line) {
        if (line.starts_with(kUnreachableHead)) {
            paused = true;
            stop->set();
        }
    };
    auto c = client();
    int failed = 0;
    for (int i = 0; i < 8 && !paused; ++i) {
        if (i == 2)
            point_api_at(api_base_at(closed_port())); // the server goes away
        try {
            c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}}, 3);
            ADD_FAILURE() << "an answer";
        } catch (const CancelledError&) {
        } catch (const RuntimeError&) {
            ++failed;
        }
    }
    ASSERT_TRUE(paused);
    EXPECT_EQ(server.hit_count(), 6u);
    // Two candidates of broken answers, then three of refusals; the sixth's first refusal is the tenth.
    EXPECT_EQ(failed, 5);
}

// A request asked again tells its owner what is asked again and how often, and that it is over once
// it has its answer or its failure.
struct RetryCase
{
    const char* name;
    std::string path;
    Json params;
    int retries;
    int failures; // then an answer; as many as `retries`: none
    std::vector<std::string> told;
};

void PrintTo(const RetryCase& c, std::ostream* out)
{
    *out << c.name;
}

class RetryReportTest : public ServerFaultTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(RetryReportTest, OwnerHearsWhatIsAskedAgainAndWhenItIsOver)
{
    const RetryCase& retry = GetParam();
    int asked = 0;
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (++asked <= retry.failures)
            return ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
        return ScriptedResponse::json(Json{{"ranking", Json::array()}});
    });
    auto c = client();
    const bool answered = [&] {
        try {
            c->get_json(retry.path, retry.params, retry.retries);
            return true;
        } catch (const DataError&) {
            return false;
        }
    }();
    EXPECT_EQ(answered, retry.failures < retry.retries);
    EXPECT_EQ(server.hit_count(), std::size_t(std::min(retry.failures + 1, retry.retries)));
    EXPECT_EQ(retries_told, retry.told);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RetryReportTest,
    ::testing::Values(RetryCase{"ranking_page_read_at_the_third_try",
                                "ranking/overall",
                                Json{{"date", "2025-03-09"}, {"world_type", 0}, {"page", 2}},
                                8,
                                2,
                                {"랭킹 2p(일반 월드) 응답을 다시 요청하는 중 · 2/8회",
                                 "랭킹 2p(일반 월드) 응답을 다시 요청하는 중 · 3/8회", ""}},
                      RetryCase{"answer_never_read",
                                "character/basic",
                                Json{{"ocid", "abc"}},
                                3,
                                3,
                                {"서버 응답을 다시 요청하는 중 · 2/3회", "서버 응답을 다시 요청하는 중 · 3/3회", ""}},
                      RetryCase{"answer_read_at_once", "character/basic", Json{{"ocid", "abc"}}, 8, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer that takes long tells the owner's status so while it is awaited, and takes it back once it
// comes: a trickle or a held line otherwise shows a search running with nothing moving for minutes.
TEST_F(ServerFaultTest, ASlowAnswerSaysSoUntilItComes)
{
    const auto release = std::make_shared<Event>();
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        ScriptedResponse answer = ScriptedResponse::json(Json{{"character_name", "아델"}});
        answer.hold = release;
        return answer;
    });
    auto c = std::make_unique<AdaptiveApiClient>(
        kKey, stop, ee::ClientOptions{.reports = {.retry = [&](const std::string& status) {
                                          retries_told.push_back(status);
                                          if (status == ee::SLOW_ANSWER_STATUS)
                                              release->set(); // the answer comes once the status said so
                                      }}});
    c->slow_answer_seconds = 0.05;
    ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "slow"}}));
    EXPECT_EQ(retries_told, (std::vector<std::string>{std::string(ee::SLOW_ANSWER_STATUS), ""}));
    // An answer that comes at once says nothing.
    retries_told.clear();
    server.retire_handler();
    ASSERT_TRUE(c->get_json("character/basic", Json{{"ocid", "quick"}}));
    EXPECT_TRUE(retries_told.empty());
}

// A detail window alone against a server that fails everything asks for one path after another: their
// failures are one run, which pauses the search with its kind named as a search's requests do.
TEST_F(ServerFaultTest, FailuresOfDifferentPathsAreOneRun)
{
    fail_every_request(Fault::server_error);
    auto c = client();
    on_line = [&](const std::string& line) {
        if (line.starts_with(kServerErrorHead))
            stop->set();
    };
    int failed = 0;
    for (const char* path : {"id", "character/basic", "character/stat"}) {
        try {
            c->get_json(path, Json{{"ocid", "o"}});
        } catch (const CancelledError&) {
            break;
        } catch (const ee::NexonApiError&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 1); // the first path's request alone spends its tries
    ASSERT_EQ(lines_starting(kServerErrorHead).size(), 1u);
    EXPECT_NE(lines_starting(kServerErrorHead).front().find("연속 10회"), std::string::npos);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().kind, ee::WaitKind::server_errors);
}

// A link that cuts only the large answers: every equipment answer breaks off while the small basic
// answers arrive. An answer of one path says nothing of another path's, so the equipment answers' run
// pauses the search and ends it on time, as a proxy page for everything does.
TEST_F(ServerFaultTest, LargeAnswersBrokenOffPauseAndEndTheSearch)
{
    server.set_handler([](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "character/item-equipment")
            return ScriptedResponse::cut("HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n{\"item_equipment\":[");
        return std::nullopt;
    });
    auto c = client();
    const double start = clock::monotonic();
    std::optional<ee::WaitKind> ended;
    int candidates = 0;
    while (!ended && clock::monotonic() - start < 2.0 * ee::MAX_RETRY_AFTER_SECONDS) {
        const Json ocid{{"ocid", "c" + std::to_string(++candidates)}};
        try {
            ASSERT_TRUE(c->get_json("character/basic", ocid));
            c->get_json("character/item-equipment", ocid);
        } catch (const ee::ServerFaultError& error) {
            ended = error.kind;
        } catch (const RuntimeError&) {
        }
    }
    ASSERT_TRUE(ended) << candidates << " candidates";
    EXPECT_EQ(*ended, ee::WaitKind::unreadable);
    const double took = clock::monotonic() - start;
    EXPECT_GE(took, ee::MAX_RETRY_AFTER_SECONDS);
    EXPECT_LT(took, ee::MAX_RETRY_AFTER_SECONDS + 5.0);
    EXPECT_EQ(pause_lengths(log.lines(), kUnreadableHead).size(), 6u);
    for (const WaitReport& report : reports)
        EXPECT_EQ(report.kind, ee::WaitKind::unreadable);
}

// A request the server held while ten others made the first pause fails once that pause is over: it
// was sent with the failures the pause is for, so it joins them instead of starting the next pause,
// and the search goes on when the server answers again.
TEST_F(ServerFaultTest, AFailureOfARequestSentBeforeThePauseJoinsIt)
{
    const auto release = std::make_shared<Event>();
    std::atomic<bool> healthy{false};
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (healthy)
            return std::nullopt;
        ScriptedResponse page = ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
        if (request.param("ocid") == "held")
            page.hold = release;
        return page;
    });
    auto c = client();
    std::atomic<bool> answered{false};
    std::thread held([&] {
        try {
            answered = c->get_json("character/basic", Json{{"ocid", "held"}}) != nullptr;
        } catch (const std::exception&) {
        }
    });
    ASSERT_TRUE(eventually([&] { return server.hit_count() == 1; })) << "the held request never arrived";
    for (int i = 0; i < 10; ++i)
        EXPECT_THROW(c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}}, 1), DataError);
    ASSERT_EQ(pause_lengths(log.lines(), kUnreadableHead).size(), 1u);
    fake->advance(40.0); // the pause is long over when the held answer comes
    healthy = true;
    release->set();
    held.join();
    EXPECT_TRUE(answered);
    const auto pauses = lines_starting(kUnreadableHead);
    EXPECT_EQ(pauses.size(), 1u) << pauses.back();
    EXPECT_EQ(lines_starting("서버 응답 정상 확인. 검색을 자동 재개합니다.").size(), 1u);
}

// The quiet that starts a run afresh is counted outside the waits that held the requests, whoever
// began them: failures on either side of another search's wait are one run.
class QuietTest : public ServerFaultTest, public ::testing::WithParamInterface<ee::WaitKind>
{
};

TEST_P(QuietTest, AWaitThatHeldTheRequestsIsNoQuiet)
{
    fail_every_request(Fault::refused);
    auto c = client();
    const auto fail = [&](int i) {
        EXPECT_THROW(c->get_json("character/basic", Json{{"ocid", "c" + std::to_string(i)}}, 1), RuntimeError);
    };
    for (int i = 0; i < 5; ++i)
        fail(i);
    hold_process(GetParam(), clock::monotonic() + 10.0 * ee::FAULT_RUN_GAP); // another search's wait
    for (int i = 5; i < 9; ++i)
        fail(i);
    EXPECT_TRUE(pause_lengths(log.lines(), kUnreachableHead).empty());
    fail(9);
    const auto pauses = lines_starting(kUnreachableHead);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_NE(pauses.front().find("연속 10회"), std::string::npos) << pauses.front();
}

INSTANTIATE_TEST_SUITE_P(Waits, QuietTest, ::testing::Values(ee::WaitKind::rate_limit, ee::WaitKind::server_errors),
                         [](const auto& info) {
                             return info.param == ee::WaitKind::rate_limit ? "a_429_cooldown" : "a_server_pause";
                         });

// A server that answers nothing readably, its last pause over: one request tries it and the others
// of the search wait for its word instead of all going out together, and when that one's failure ends
// the search it ends for all of them, none sent.
TEST_F(ServerFaultTest, AfterAPauseOneRequestTriesTheServerForAll)
{
    const auto release = std::make_shared<Event>();
    std::atomic<bool> last_pause{false};
    std::atomic<int> held{0};
    server.set_handler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        ScriptedResponse page = ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
        if (last_pause) {
            ++held;
            page.hold = release; // the one that tries the server after the last pause waits here
        }
        return page;
    });
    int pauses = 0;
    on_line = [&](const std::string& line) {
        if (line.starts_with(kUnreadableHead) && ++pauses == 6)
            last_pause = true;
    };
    auto c = client();
    const auto search = [&](const std::string& who, std::atomic<bool>& ended) {
        for (int i = 0; i < 40 && !ended; ++i) {
            try {
                c->get_json("character/basic", Json{{"ocid", who + std::to_string(i)}});
            } catch (const ee::ServerFaultError&) {
                ended = true;
            } catch (const std::exception&) {
            }
        }
    };
    std::atomic<bool> first_ended{false};
    std::thread first([&] { search("a", first_ended); });
    ASSERT_TRUE(eventually([&] { return held == 1; })) << "no request tried the server after the last pause";
    const std::size_t sent = server.hit_count();
    std::atomic<bool> second_ended{false}, third_ended{false};
    std::thread second([&] { search("b", second_ended); });
    std::thread third([&] { search("c", third_ended); });
    release->set();
    first.join();
    second.join();
    third.join();
    EXPECT_TRUE(first_ended);
    EXPECT_TRUE(second_ended);
    EXPECT_TRUE(third_ended);
    EXPECT_EQ(held.load(), 1);
    EXPECT_EQ(server.hit_count(), sent) << "requests sent after the one that tried the server";
}

} // namespace
} // namespace kelvarn::testing
