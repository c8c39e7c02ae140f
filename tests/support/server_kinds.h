#pragma once
// Whole servers as a search meets them when they misbehave, for benchmarks and local runs: a kind is
// played in front of a FakeOpenApiServer's own answers, on real time counted from the player's start.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/fake_openapi_server.h"

namespace kelvarn::testing::server_kinds {

enum class Kind
{
    healthy,
    storm,         // every request answered 429 (Retry-After 1) for 60 s from 5 s in
    limit,         // more than 50 accepted requests within one second answered 429, as the real limit does
    gone_a_while,  // connections refused for 90 s from 5 s in, then answered again
    gone_for_good, // connections refused from 5 s in on
    proxy_page,    // every request but the ranking's answered 200 with a proxy's HTML "502 Bad Gateway"
    key_refused,   // the key refused (OPENAPI00005) from 3 s in on
    trickle,       // every answer but the ranking's sent 64 bytes a second
};

struct Named
{
    Kind kind;
    std::string_view name;
};

inline constexpr Named KINDS[] = {
    {Kind::healthy, "healthy"},         {Kind::storm, "storm"},        {Kind::limit, "limit50"},
    {Kind::gone_a_while, "gone90"},     {Kind::gone_for_good, "gone"}, {Kind::proxy_page, "proxy_page"},
    {Kind::key_refused, "key_refused"}, {Kind::trickle, "trickle"},
};

std::optional<Kind> kind_named(std::string_view name);
std::string_view name_of(Kind kind);

using Answer = std::function<std::optional<ScriptedResponse>(const RecordedRequest&)>;

// Plays `kind` on `server` from its construction: sets the server's handler to one that answers as
// the kind says and otherwise as `world` does (or the server's own scripts and fixtures), and for the
// kinds that go away stops and restarts the listener on time. The server outlives the player.
// `began_ago` seconds of the kind have passed at the construction (a test meets a kind at once).
class Player
{
public:
    Player(FakeOpenApiServer& server, Kind kind, Answer world = {}, double began_ago = 0.0);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Requests that arrived, and those answered as the world answers (for a trickle: begun).
    std::size_t arrived() const { return arrived_.load(); }
    std::size_t accepted() const { return accepted_.load(); }

private:
    std::optional<ScriptedResponse> answer(const RecordedRequest& request);
    bool over_limit(double now);
    double since_start() const;

    FakeOpenApiServer& server_;
    const Kind kind_;
    const Answer world_;
    const double start_;
    std::atomic<std::size_t> arrived_{0};
    std::atomic<std::size_t> accepted_{0};
    std::mutex window_lock_;
    std::deque<double> window_; // accepted requests of the last second
    std::mutex away_lock_;
    std::condition_variable away_signal_;
    bool ending_ = false;
    std::thread away_; // the kinds that go away
};

} // namespace kelvarn::testing::server_kinds
