/*
 * Runs a fake HTTP API server on loopback, sends it real requests and checks both the answers and
 * the log it keeps. A test first loads the server with scripts, fixtures, defaults or static
 * files, then calls it through an httplib client, then reads requests() or hit_count(). A queued
 * script is used up by the request it answers, so the order of pushes and requests matters.
 * raw_exchange replaces the client where the exact bytes of a request or of a broken answer count.
 * Folders of fixtures come from TempDir, which is declared before the server so that it outlives
 * it.
 */
#include "support/fake_openapi_server.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "kelvarn/base/path_text.h"

namespace {

using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::Pairs;
using kelvarn::testing::ScriptedResponse;

// Serves both as the key given to set_api_key and as the default of with_key, so a plain
// with_key() matches the server.
const std::string kKey = "test-key-123";

// Tests that set no server key pass "k" here: without a configured key the server takes any
// non-empty one, but still refuses a missing or empty key.
httplib::Headers with_key(const std::string& key = kKey)
{
    return {{"x-nxopen-api-key", key}};
}

#ifdef _WIN32
// Winsock: the receive timeout in milliseconds, no SIGPIPE to suppress, sockets closed apart from files.
void set_receive_timeout(socket_t sock, int seconds)
{
    const DWORD timeout = DWORD(seconds) * 1000;
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
}
constexpr int kSendFlags = 0;
void close_socket(socket_t sock)
{
    ::closesocket(sock);
}
#else
void set_receive_timeout(socket_t sock, int seconds)
{
    // POSIX wants a timeval of seconds and microseconds where Winsock wants one number of
    // milliseconds.
    timeval timeout{seconds, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}
// Without this flag, sending to a connection the server has already closed would raise SIGPIPE and
// end the whole test program; with it, send just returns an error.
constexpr int kSendFlags = MSG_NOSIGNAL;
void close_socket(socket_t sock)
{
    ::close(sock);
}
#endif

// Sends bytes exactly as given and reads until the server closes: header order and odd paths
// stay under the test's control.
std::string raw_exchange(int port, const std::string& request)
{
    const socket_t sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go in network byte order, hence htons here and htonl below.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The limit holds for one recv, not for the whole exchange: 5 seconds of silence end the
    // reading. The requests carry "Connection: close" so that the server ends the exchange first
    // and no test waits that long.
    set_receive_timeout(sock, 5);
    // A refused connection gives empty text, not a failure. Callers rely on it: the test of an
    // absent server compares with "", and status_of turns it into -1.
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close_socket(sock);
        return {};
    }
    ::send(sock, request.data(), static_cast<int>(request.size()), kSendFlags);
    std::string answer;
    char buffer[4096];
    int got;
    // recv gives 0 when the server closes and a negative value on a timeout or error. Either ends
    // the loop and what had arrived is still returned, so a cut-off answer can be examined.
    while ((got = int(::recv(sock, buffer, int(sizeof(buffer)), 0))) > 0)
        answer.append(buffer, static_cast<std::size_t>(got));
    close_socket(sock);
    return answer;
}

// In "HTTP/1.1 200 OK" the characters at index 9 to 11 are "200". Text of 12 characters or fewer,
// such as the empty answer of a failed connection, gives -1, which equals no HTTP status.
int status_of(const std::string& raw_answer)
{
    // "HTTP/1.1 200 OK"
    return raw_answer.size() > 12 ? std::stoi(raw_answer.substr(9, 3)) : -1;
}

// Gives the name inside {"error":{"name":...}}, or empty text when the body is not such an object.
std::string error_name(const std::string& body)
{
    // The last argument turns exceptions off: a body that is not JSON becomes a discarded value,
    // for which is_object() is false.
    auto json = Json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("error"))
        return {};
    return json["error"].value("name", "");
}

// Owns a folder under the system's temporary folder and deletes it with all its contents on
// destruction. Declare it before a server that reads from it, since locals are destroyed in
// reverse order.
class TempDir
{
public:
    TempDir()
    {
        std::random_device seed;
        // The random number keeps test programs running at the same time out of each other's
        // folders.
        path_ = std::filesystem::temp_directory_path() / ("kelvarn-fake-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    // `relative` is UTF-8 text, as the fixture names the server builds from decoded parameters.
    void write(const std::string& relative, const std::string& bytes) const
    {
        // The conversion matters for names such as "별빛소녀": on Windows a path made straight from a
        // narrow string is read in the local code page, not as UTF-8.
        auto file = path_ / kelvarn::path_text::from_utf8(relative);
        // A name may hold folders, as "character/basic/default.json" does, and ofstream does not
        // create them.
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps newlines untranslated, so byte comparisons hold. The temporary stream
        // is closed at the end of this statement, so the bytes are in the file before a server
        // looks for it.
        std::ofstream(file, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};

// The script is pushed after the fixture is set and still answers first. It is then used up, so
// the same request sent again reaches the fixture.
TEST(FakeOpenApiServer, ScriptedTooManyThenFixtureAndBothAreLogged)
{
    FakeOpenApiServer server;
    server.set_api_key(kKey);
    const Json basic = {{"character_name", "별빛소녀"}, {"character_level", 250}};
    // The pairs stand here as date, ocid while the request sends ocid, date: a fixture matches
    // whatever the order of the parameters.
    server.set_fixture("character/basic", {{"date", "2026-12-18"}, {"ocid", "abc123"}}, basic);
    server.push_response("character/basic", ScriptedResponse::too_many("3"));

    httplib::Client client("127.0.0.1", server.port());
    const std::string target = "/maplestory/v1/character/basic?ocid=abc123&date=2026-12-18";

    auto first = client.Get(target, with_key());
    // A client result is empty when no answer arrived, and reading it then would be undefined, so
    // the test stops here in that case.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 429);
    EXPECT_EQ(first->get_header_value("Retry-After"), "3");
    EXPECT_EQ(error_name(first->body), "OPENAPI00007");

    auto second = client.Get(target, with_key());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(Json::parse(second->body), basic);
    EXPECT_EQ(second->get_header_value("Content-Type"), "application/json");

    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    // Both requests were identical, so one set of checks fits both entries, the one answered 429
    // included.
    for (const auto& request : log) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/maplestory/v1/character/basic");
        EXPECT_EQ(request.endpoint, "character/basic");
        EXPECT_EQ(request.raw_query, "ocid=abc123&date=2026-12-18");
        // Unlike the fixture lookup, the log keeps the parameters in the order they were sent.
        EXPECT_EQ(request.params, (Pairs{{"ocid", "abc123"}, {"date", "2026-12-18"}}));
        // with_key sends the name in lower case; finding it in capitals shows that the lookup
        // ignores case.
        EXPECT_EQ(request.header("X-NXOPEN-API-KEY"), kKey);
        EXPECT_EQ(request.param("date"), "2026-12-18");
        EXPECT_EQ(request.param("missing"), std::nullopt);
    }
    EXPECT_EQ(server.hit_count("character/basic"), 2u);
    EXPECT_EQ(server.hit_count(), 2u);
    // Counts go by endpoint, and one that was not asked for gives 0.
    EXPECT_EQ(server.hit_count("id"), 0u);
}

TEST(FakeOpenApiServer, RecordsHeadersAndParamsInTheOrderSent)
{
    FakeOpenApiServer server;
    server.set_default("id", Json{{"ocid", "x"}});
    // The keys are out of alphabetical order, so sorting would show. Decoding turns "+" into a
    // space and %26%3D into "&="; the query must be split before it is decoded, or that "&" would
    // start another parameter. The raw query keeps its escapes.
    const std::string query = "character_name=%EB%B3%84%EB%B9%9B+%EC%86%8C%EB%85%80&zeta=1&alpha=%26%3D";
    // Written by hand so that "Zeta-Header" goes before "Accept". The log below must keep this
    // order and the case of each name, but drop the spaces around "application/json".
    auto answer = raw_exchange(server.port(), "GET /maplestory/v1/id?" + query +
                                                  " HTTP/1.1\r\n"
                                                  "Host: 127.0.0.1\r\n"
                                                  "Zeta-Header: last-alphabetically\r\n"
                                                  "x-nxopen-api-key: k\r\n"
                                                  "Accept:   application/json  \r\n"
                                                  "Connection: close\r\n\r\n");
    EXPECT_EQ(status_of(answer), 200);

    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].raw_query, query);
    EXPECT_EQ(log[0].params, (Pairs{{"character_name", "별빛 소녀"}, {"zeta", "1"}, {"alpha", "&="}}));
    EXPECT_EQ(log[0].headers, (Pairs{{"Host", "127.0.0.1"},
                                     {"Zeta-Header", "last-alphabetically"},
                                     {"x-nxopen-api-key", "k"},
                                     {"Accept", "application/json"},
                                     {"Connection", "close"}}));
}

TEST(FakeOpenApiServer, ChecksTheApiKeyBeforeAnythingElse)
{
    // One row of the table. An empty sent_key means that no header is sent, which differs from a
    // header with empty text.
    struct Case
    {
        const char* name;
        std::string server_key;
        std::optional<std::string> sent_key;
        int status;
    };
    const std::vector<Case> cases = {
        {"missing header", kKey, std::nullopt, 400},
        {"wrong key", kKey, "other", 400},
        {"empty key", kKey, "", 400},
        {"right key", kKey, kKey, 200},
        {"any key accepted when none is set", "", "whatever", 200},
        {"empty key refused when none is set", "", "", 400},
    };
    // A new server for each row starts the script queue and the counts from nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOpenApiServer server;
        server.set_api_key(c.server_key);
        // The default differs from the script, so the body of a 200 tells which of the two
        // answered.
        server.set_default("character/basic", Json{{"ok", true}});
        // A wrong key must not use up a scripted answer.
        server.push_response("*", ScriptedResponse::json(Json{{"scripted", true}}));
        httplib::Client client("127.0.0.1", server.port());
        auto result = c.sent_key ? client.Get("/maplestory/v1/character/basic?ocid=a", with_key(*c.sent_key))
                                 : client.Get("/maplestory/v1/character/basic?ocid=a");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 400) {
            // A missing, a wrong and an empty key get the same text, so a caller cannot tell them
            // apart.
            EXPECT_EQ(result->body, R"({"error":{"name":"OPENAPI00005","message":"Please input valid api key"}})");
        } else {
            EXPECT_EQ(Json::parse(result->body), (Json{{"scripted", true}}));
        }
        // The count is 1 in the refused rows as well: a request is logged even when its key is
        // turned down.
        EXPECT_EQ(server.hit_count("character/basic"), 1u);
    }
}

// Sets up one answer from each source, each naming itself in "from", and asks until the sources
// give out. Expected order: handler, script of the endpoint, script for "*", fixture, default,
// error.
TEST(FakeOpenApiServer, AnswersInOrderHandlerScriptsFixtureDefault)
{
    FakeOpenApiServer server;
    server.set_handler([](const kelvarn::testing::RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.param("ocid") == "handled")
            return ScriptedResponse::json(Json{{"from", "handler"}});
        // An empty optional means that the handler declines, and the request goes on to the
        // scripts.
        return std::nullopt;
    });
    // Pushed before the endpoint's own script but answered after it: the narrower queue comes
    // first, whatever the order of pushing.
    server.push_response("*", ScriptedResponse::json(Json{{"from", "any script"}}));
    server.push_response("character/basic", ScriptedResponse::json(Json{{"from", "endpoint script"}}));
    server.set_fixture("character/basic", {{"ocid", "exact"}}, Json{{"from", "fixture"}});
    server.set_default("character/basic", Json{{"from", "default"}});

    httplib::Client client("127.0.0.1", server.port());
    // Folds each outcome into one word, so that a lost connection, an error name and a source all
    // compare as text.
    auto from = [&](const std::string& target) -> std::string {
        auto result = client.Get(target, with_key("k"));
        if (!result)
            return "transport error";
        if (result->status != 200)
            return error_name(result->body);
        return Json::parse(result->body).value("from", "");
    };
    EXPECT_EQ(from("/maplestory/v1/character/basic?ocid=handled"), "handler");
    // The same target three times gives three answers, as the first two requests each use up a
    // script and the third finds the fixture.
    EXPECT_EQ(from("/maplestory/v1/character/basic?ocid=exact"), "endpoint script");
    EXPECT_EQ(from("/maplestory/v1/character/basic?ocid=exact"), "any script");
    EXPECT_EQ(from("/maplestory/v1/character/basic?ocid=exact"), "fixture");
    EXPECT_EQ(from("/maplestory/v1/character/basic?ocid=other"), "default");
    // Unlike a script, the handler is not used up and answers again.
    EXPECT_EQ(from("/maplestory/v1/character/basic?ocid=handled"), "handler");
    // By now the "*" script is gone and this endpoint has no script, fixture or default, so the
    // error is what remains.
    EXPECT_EQ(from("/maplestory/v1/character/stat?ocid=exact"), "OPENAPI00004");
    // All seven calls above count, those answered by the handler and by the error among them.
    EXPECT_EQ(server.hit_count(), 7u);
}

// Two scripts for one endpoint go out in the order pushed, the 502 and then the 400, with status,
// body, type and extra header as set.
TEST(FakeOpenApiServer, ScriptedAnswersAreSentAsGiven)
{
    FakeOpenApiServer server;
    ScriptedResponse html;
    html.status = 502;
    html.body = "<html>bad gateway</html>";
    html.content_type = "text/html";
    html.headers = {{"X-Extra", "yes"}};
    server.push_response("ranking/overall", html);
    server.push_response("ranking/overall", ScriptedResponse::error(400, "OPENAPI00003", "no data"));

    httplib::Client client("127.0.0.1", server.port());
    auto first = client.Get("/maplestory/v1/ranking/overall?date=2026-12-18", with_key("k"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 502);
    EXPECT_EQ(first->body, "<html>bad gateway</html>");
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(first->get_header_value("X-Extra"), "yes");

    auto second = client.Get("/maplestory/v1/ranking/overall?date=2026-12-18", with_key("k"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 400);
    // Compared as text, so the order of the members and the absence of spaces are checked too.
    EXPECT_EQ(second->body, R"({"error":{"name":"OPENAPI00003","message":"no data"}})");
}

TEST(FakeOpenApiServer, ServesFolderFixturesBehindMemoryOnes)
{
    TempDir dir;
    const std::string ocid_file = R"({"ocid":"folder-ocid"})";
    // A fixture file lies in a folder named after the endpoint, and its name is the parameters as
    // key=value joined by "&". It is written undecoded, in UTF-8, though the request sends it
    // percent-encoded.
    dir.write("id/character_name=별빛소녀.json", ocid_file);
    dir.write("character/basic/date=2026-12-18&ocid=o1.json", R"({"from":"folder exact"})");
    dir.write("character/basic/default.json", R"({"from":"folder default"})");
    // Lies at the fixture root, outside any endpoint's folder; the requests with encoded slashes
    // below must not bring its text back.
    dir.write("secret.json", R"({"from":"outside"})");

    FakeOpenApiServer server(dir.path());
    httplib::Client client("127.0.0.1", server.port());
    // Returns a 200 body untouched, not parsed, since the files must come back byte for byte.
    auto body = [&](const std::string& target) -> std::string {
        auto result = client.Get(target, with_key("k"));
        if (!result)
            return "transport error";
        return result->status == 200 ? result->body : error_name(result->body);
    };

    // Served byte for byte; the name is the decoded parameters with keys sorted.
    EXPECT_EQ(body("/maplestory/v1/id?character_name=%EB%B3%84%EB%B9%9B%EC%86%8C%EB%85%80"), ocid_file);
    EXPECT_EQ(body("/maplestory/v1/character/basic?ocid=o1&date=2026-12-18"), R"({"from":"folder exact"})");
    // No file is named for ocid=o2, so default.json of that endpoint answers.
    EXPECT_EQ(body("/maplestory/v1/character/basic?ocid=o2"), R"({"from":"folder default"})");
    // The "id" folder has no default.json, so an unknown name ends in the error.
    EXPECT_EQ(body("/maplestory/v1/id?character_name=nobody"), "OPENAPI00004");
    // The %2F decodes to a slash, so the value becomes "../../secret". It gets the same error as
    // any name without a fixture; the next request tries the same through the endpoint.
    EXPECT_EQ(body("/maplestory/v1/id?character_name=..%2F..%2Fsecret"), "OPENAPI00004");
    EXPECT_EQ(body("/maplestory/v1/..%2Fsecret"), "OPENAPI00004");

    // Set while the server is already answering, and valid from the next request on. The same
    // parameters have a file in the folder, yet the memory fixture wins, and the memory default
    // likewise wins over default.json.
    server.set_fixture("character/basic", {{"date", "2026-12-18"}, {"ocid", "o1"}}, Json{{"from", "memory"}});
    server.set_default("character/basic", Json{{"from", "memory default"}});
    EXPECT_EQ(body("/maplestory/v1/character/basic?date=2026-12-18&ocid=o1"), R"({"from":"memory"})");
    EXPECT_EQ(body("/maplestory/v1/character/basic?ocid=o3"), R"({"from":"memory default"})");
}

// A drop uses up its script and counts as a hit like any other answer, but the client must see a
// failure, not an empty success.
TEST(FakeOpenApiServer, DroppedConnectionIsATransportErrorNotAnAnswer)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"ok", true}});
    ScriptedResponse drop;
    drop.drop_connection = true;
    server.push_response("character/basic", drop);

    httplib::Client client("127.0.0.1", server.port());
    auto dropped = client.Get("/maplestory/v1/character/basic?ocid=a", with_key("k"));
    EXPECT_FALSE(dropped);

    // The drop above used up the only script, so this request gets the default, which also shows
    // that the server lives on.
    auto raw = raw_exchange(server.port(), "GET /maplestory/v1/character/basic?ocid=a HTTP/1.1\r\n"
                                           "x-nxopen-api-key: k\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(raw), 200) << "the next request is answered again";

    // Also on a kept-alive connection the dropped answer is an error, not a silent resend.
    server.push_response("*", ScriptedResponse::json(Json{{"first", true}}));
    server.push_response("*", drop);
    EXPECT_TRUE(client.Get("/maplestory/v1/character/basic?ocid=a", with_key("k")));
    EXPECT_FALSE(client.Get("/maplestory/v1/character/basic?ocid=a", with_key("k")));

    // Repeated over a bare socket to see which bytes a dropped answer leaves behind.
    server.push_response("*", drop);
    raw = raw_exchange(server.port(), "GET /maplestory/v1/character/basic?ocid=a HTTP/1.1\r\n"
                                      "x-nxopen-api-key: k\r\nConnection: close\r\n\r\n");
    auto head_end = raw.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_NE(raw.find("Content-Length: 64"), std::string::npos);
    // The body starts 4 characters after head_end, past the blank line. With head_end at 100 and
    // 104 bytes in all, 0 of the promised 64 have come; fewer than 64 is what makes a client
    // report an error.
    EXPECT_LT(raw.size() - (head_end + 4), 64u) << "the promised body never comes";
    // Two requests by raw_exchange and three by the client. A client that quietly sent a dropped
    // request again would push the count past 5.
    EXPECT_EQ(server.hit_count("character/basic"), 5u);
}

// A server that went away refuses connections, and its kept-alive ones are gone too, until it comes
// back on the same port.
TEST(FakeOpenApiServer, AServerAwayRefusesConnectionsUntilItComesBack)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"ok", true}});
    const std::string request = "GET /maplestory/v1/character/basic?ocid=a HTTP/1.1\r\n"
                                "x-nxopen-api-key: k\r\nConnection: close\r\n\r\n";
    httplib::Client kept("127.0.0.1", server.port());
    kept.set_keep_alive(true);
    // Opens the connection that the client then keeps, so that go_away() has a live one to end.
    ASSERT_TRUE(kept.Get("/maplestory/v1/character/basic?ocid=a", with_key("k")));

    server.go_away();
    // Done by hand because raw_exchange gives "" both for a refused connection and for one closed
    // without a word; the result of connect tells them apart.
    const socket_t sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << "refused";
    close_socket(sock);
    EXPECT_FALSE(kept.Get("/maplestory/v1/character/basic?ocid=a", with_key("k")));
    // port() still names the same port while the server is away.
    EXPECT_EQ(raw_exchange(server.port(), request), "");

    server.come_back();
    // The default set before the absence answers again, so going away does not clear what was set
    // up.
    EXPECT_EQ(status_of(raw_exchange(server.port(), request)), 200);
    // The client lost its connection but opens a new one by itself.
    EXPECT_TRUE(kept.Get("/maplestory/v1/character/basic?ocid=a", with_key("k")));
    server.go_away(); // and the end of the server after it
}

TEST(FakeOpenApiServer, DelayedAnswerOutlastsAShortClientTimeout)
{
    FakeOpenApiServer server;
    auto slow = ScriptedResponse::json(Json{{"ok", true}});
    slow.delay_seconds = 30.0; // cut short when the server stops
    server.push_response("*", slow);
    httplib::Client client("127.0.0.1", server.port());
    // Seconds and microseconds: 0.1 s in all, far less than the 30 s delay, so the client gives up
    // first.
    client.set_read_timeout(0, 100000);
    auto result = client.Get("/maplestory/v1/character/basic?ocid=a", with_key("k"));
    EXPECT_FALSE(result);
    // A read error, not a connection error: the server took the connection and only its answer was
    // late.
    EXPECT_EQ(result.error(), httplib::Error::Read);
}

TEST(FakeOpenApiServer, HeldAnswerWaitsForItsRelease)
{
    FakeOpenApiServer server;
    auto held = ScriptedResponse::json(Json{{"ok", true}});
    // The event is shared: this test keeps one pointer and the scripted answer holds another, so
    // set() here releases the answer there.
    held.hold = std::make_shared<kelvarn::Event>();
    server.push_response("*", held);
    // Atomic because it is read while the caller thread runs. The plain status is read after
    // join(), which orders the two threads.
    std::atomic<bool> answered{false};
    int status = 0;
    std::thread caller([&] {
        httplib::Client client("127.0.0.1", server.port());
        // Longer than the 30 s wait below, so the client does not time out while the answer is
        // held.
        client.set_read_timeout(60, 0);
        if (auto result = client.Get("/maplestory/v1/character/basic?ocid=a", with_key("k")))
            status = result->status;
        answered = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A request is counted when it arrives, before its answer is released, so the count shows that
    // the server has it. The deadline keeps a lost request from looping for ever.
    while (server.hit_count() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.hit_count(), 1u);
    EXPECT_FALSE(answered.load()); // arrived, and held
    held.hold->set();
    caller.join();
    EXPECT_EQ(status, 200);

    // A hold that is never released is cut short when the server stops.
    auto never = std::make_unique<FakeOpenApiServer>();
    // A new event, since the first is already set and would let the answer through at once.
    held.hold = std::make_shared<kelvarn::Event>();
    never->push_response("*", held);
    httplib::Client client("127.0.0.1", never->port());
    client.set_read_timeout(0, 100000);
    EXPECT_FALSE(client.Get("/maplestory/v1/character/basic?ocid=a", with_key("k")));
    // The return of this call is the check itself: a stop that waited for the event would hang
    // here.
    never.reset(); // returns
}

TEST(FakeOpenApiServer, ServesStaticFilesAndRefusesEscapes)
{
    TempDir root;
    root.write("fixtures/static/maplestory/item/icon/KEPCJGKB.png", "PNGBYTES");
    root.write("secret.txt", "do not serve");
    // The server is given the subfolder, so secret.txt lies one level above its root and can be
    // reached only by climbing out.
    FakeOpenApiServer server(root.path() / "fixtures");
    // A name without a leading slash is placed under /static/maplestory/; one with a slash, as in
    // the next line, is the whole path.
    server.set_static("character/look/ABC", "LOOK", "image/webp");
    server.set_static("/static/other.png", "OTHER");
    EXPECT_EQ(server.static_base_url(), server.server_url() + "/static/maplestory/");

    httplib::Client client("127.0.0.1", server.port());
    struct Case
    {
        std::string target;
        int status;
        std::string body;
        std::string content_type;
    };
    // The first row shows that the query takes no part in finding a static file. The second was
    // set without a type and is sent as image/png.
    const std::vector<Case> cases = {
        {"/static/maplestory/character/look/ABC?action=A00&emotion=E00", 200, "LOOK", "image/webp"},
        {"/static/other.png", 200, "OTHER", "image/png"},
        {"/static/maplestory/item/icon/KEPCJGKB.png", 200, "PNGBYTES", "image/png"},
        {"/static/maplestory/item/icon/MISSING.png", 404, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Sent without a key: static paths do not need one.
        auto result = client.Get(c.target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // The body and type of a 404 are not compared, hence the empty texts in that row.
        if (c.status == 200) {
            EXPECT_EQ(result->body, c.body);
            EXPECT_EQ(result->get_header_value("Content-Type"), c.content_type);
        }
    }

    // Three ways to write the climb: plain dots, encoded dots and encoded slashes. They go through
    // raw_exchange so that no client tidies the path first.
    for (const std::string target : {"/static/../../secret.txt", "/static/maplestory/%2e%2e/%2e%2e/../secret.txt",
                                     "/static/..%2F..%2Fsecret.txt"}) {
        SCOPED_TRACE(target);
        auto raw = raw_exchange(server.port(), "GET " + target + " HTTP/1.1\r\nConnection: close\r\n\r\n");
        EXPECT_NE(status_of(raw), 200);
        EXPECT_EQ(raw.find("do not serve"), std::string::npos);
    }

    // Static requests are logged but are not API hits.
    EXPECT_EQ(server.hit_count(), 0u);
    // Four table rows and three attempts to climb out make seven entries; refused requests are
    // logged too.
    EXPECT_EQ(server.requests().size(), cases.size() + 3);
    // An empty endpoint is how the log marks a request outside the API.
    EXPECT_EQ(server.requests().front().endpoint, "");
    server.clear_requests();
    EXPECT_TRUE(server.requests().empty());
}

TEST(FakeOpenApiServer, ServesManyParallelClients)
{
    FakeOpenApiServer server;
    server.set_default("character/basic", Json{{"ok", true}});
    constexpr int kThreads = 32;
    constexpr int kEach = 5;
    std::atomic<int> ok = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads start. Each thread
        // has a client of its own; the server and the counter are shared.
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", server.port());
            for (int i = 0; i < kEach; ++i) {
                auto result =
                    client.Get("/maplestory/v1/character/basic?ocid=" + std::to_string(t * 100 + i), with_key("k"));
                if (result && result->status == 200)
                    ++ok;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok, kThreads * kEach);
    // 32 threads with 5 requests each make 160; a lower count would mean that the log lost entries
    // when written in parallel.
    EXPECT_EQ(server.hit_count("character/basic"), static_cast<std::size_t>(kThreads * kEach));
}

TEST(FakeOpenApiServer, ListensOnTheAskedPortOnLoopback)
{
    int port = 0;
    {
        FakeOpenApiServer first;
        port = first.port();
        EXPECT_GT(port, 0);
        EXPECT_EQ(first.base_url(), "http://127.0.0.1:" + std::to_string(port) + "/maplestory/v1");
        // A taken port makes the constructor throw; it does not move to a free one. The empty path
        // only fills the folder's place so that a port can be given.
        EXPECT_THROW(FakeOpenApiServer(std::filesystem::path(), port), std::runtime_error);
    }
    // The first server ended with its block, and its port must be free to bind again at once.
    FakeOpenApiServer again(std::filesystem::path(), port);
    EXPECT_EQ(again.port(), port);
}

} // namespace
