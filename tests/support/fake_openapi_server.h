#pragma once
// A loopback stand-in for the NEXON Open API, for tests and local runs. Serves
// "/maplestory/v1/<endpoint>" from fixtures, checks the API key header, plays scripted answers and
// records every request.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"

namespace kelvarn::testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest
{
    std::string method;
    std::string path;        // e.g. "/maplestory/v1/character/basic"
    std::string endpoint;    // e.g. "character/basic" ("" for paths outside the API)
    std::string raw_query;   // the query text as sent, still form-encoded
    Pairs params;            // decoded, in the order sent
    Pairs headers;           // in the order received, names as sent
    std::optional<std::string> header(const std::string& name) const;  // case-insensitive
    std::optional<std::string> param(const std::string& name) const;
};

struct ScriptedResponse
{
    int status = 200;
    std::string body;                             // sent as is
    std::string content_type = "application/json";
    Pairs headers;                                // extra headers, e.g. {"Retry-After", "3"}
    double delay_seconds = 0.0;                   // real delay before answering
    bool drop_connection = false;                 // close the connection without a complete answer
    // When given, these bytes are the whole reply on the wire, then the connection closes: a head or
    // a body cut short, e.g. "HTTP/1.1 200 OK\r\nContent-Ty".
    std::optional<std::string> raw_reply = std::nullopt;
    // With a raw reply: the connection is then reset (an RST) instead of closed.
    bool reset_connection = false;
    // When given, the answer waits until this event is set (or the server stops), so a test can act
    // while the request is in flight instead of racing a delay.
    std::shared_ptr<Event> hold = nullptr;
    // A body sent in pieces: when above 0, `trickle_bytes` at a time with `trickle_pause` seconds (real
    // time) after each, until all of it is out or the server stops. Sent chunked, or under
    // `announced_length` as Content-Length when given (a length past the body drops the connection
    // once the body is out). httplib compresses JSON and text types and its compressor would hold the
    // pieces back: trickle() uses a type it leaves alone.
    std::size_t trickle_bytes = 0;
    double trickle_pause = 0.0;
    std::optional<std::size_t> announced_length = std::nullopt;
    // Set once the first piece is out, so that a test can act while the rest is still to come.
    std::shared_ptr<Event> sending = nullptr;

    static ScriptedResponse json(const Json& body, int status = 200);
    // `body` in pieces of `bytes` with `pause` seconds after each, chunked, uncompressed.
    static ScriptedResponse trickle(std::string body, std::size_t bytes, double pause);
    // A JSON object of exactly `bytes` bytes (at least 10), {"pad":"xx…"}, of a type httplib does not
    // compress: an answer of a chosen size on the wire.
    static ScriptedResponse of_size(std::size_t bytes);
    // Any other body, e.g. an image or a plain-text error.
    static ScriptedResponse raw(int status, std::string body, std::string content_type)
    {
        ScriptedResponse response;
        response.status = status;
        response.body = std::move(body);
        response.content_type = std::move(content_type);
        return response;
    }
    // The Open API error body {"error":{"name":...,"message":...}}.
    static ScriptedResponse error(int status, const std::string& name, const std::string& message = "error");
    static ScriptedResponse too_many(std::optional<std::string> retry_after = std::nullopt);
    static ScriptedResponse cut(std::string bytes)
    {
        ScriptedResponse response;
        response.raw_reply = std::move(bytes);
        return response;
    }
    // `bytes`, then a reset of the connection.
    static ScriptedResponse reset(std::string bytes = {})
    {
        ScriptedResponse response = cut(std::move(bytes));
        response.reset_connection = true;
        return response;
    }
};

class FakeOpenApiServer
{
public:
    // Fixture folder layout: <dir>/<endpoint>/<params>.json, where <params> is the decoded query
    // "k=v&k2=v2" with keys sorted, or "default.json" for any parameters; images under <dir>/static/.
    explicit FakeOpenApiServer(std::filesystem::path fixture_dir = {}, int port = 0);
    // As above, with `worker_threads` answering at once (each kept-alive connection holds one while
    // it lasts; 64 by default): many clients with slow answers need more.
    FakeOpenApiServer(std::filesystem::path fixture_dir, int port, std::size_t worker_threads);
    ~FakeOpenApiServer();
    FakeOpenApiServer(const FakeOpenApiServer&) = delete;
    FakeOpenApiServer& operator=(const FakeOpenApiServer&) = delete;

    int port() const;
    std::string base_url() const;         // "http://127.0.0.1:<port>/maplestory/v1"
    std::string server_url() const;       // "http://127.0.0.1:<port>"
    std::string static_base_url() const;  // "http://127.0.0.1:<port>/static/maplestory/"

    // The key the "x-nxopen-api-key" header must carry; empty accepts any non-empty key.
    void set_api_key(std::string key);
    // In-memory fixture for an endpoint and exact parameters (order-insensitive).
    void set_fixture(const std::string& endpoint, const Pairs& params, const Json& body);
    // Answer for an endpoint whatever its parameters, when no exact fixture matches.
    void set_default(const std::string& endpoint, const Json& body);
    // Scripted answers for an endpoint ("*" = any), played first in FIFO order, one per request.
    void push_response(const std::string& endpoint, ScriptedResponse response);
    // Dynamic answers: called for every API request before scripts and fixtures; no value = go on.
    void set_handler(std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> handler);
    // Dynamic answers for static paths ("/static/..."): called before the in-memory and fixture files.
    void set_static_handler(std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> handler);
    // Waits until no handler is running. A stop breaks off the client's exchange at once, so a handler
    // that stops a run can still be running when the run has ended: a fixture whose handlers touch
    // its members waits here in TearDown, before they go. The server may still read a request broken
    // off earlier and call the handler then: such a handler is retired (below) instead.
    void wait_for_handlers() const;
    // Clears the handler, then waits for the copies still running: afterwards no handler that used a
    // test's locals or a fixture's members runs again, not even for a request broken off earlier that
    // the server reads only now.
    void retire_handler();
    // Static files ("/static/...") from memory; a path without a leading "/" lies below "/static/maplestory/".
    void set_static(const std::string& path, std::string bytes, std::string content_type = "image/png");

    // Delays every API answer by this many seconds more (real time), like a server far away; 0 by
    // default.
    void set_answer_delay(double seconds);
    // Whether requests are kept for requests() and hit_count() (the default); a long run that keeps
    // none holds no memory for them.
    void set_request_log(bool keep);
    // The requests since the start or the last clear_requests, also those the log did not keep.
    std::size_t request_count() const;

    // As a server that went away: stops listening, so that new connections are refused, and closes the
    // kept-alive ones; come_back() listens on the same port again. Neither may run beside the other.
    void go_away();
    void come_back();

    std::vector<RecordedRequest> requests() const;
    std::size_t hit_count(const std::string& endpoint = "*") const;
    void clear_requests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvarn::testing
