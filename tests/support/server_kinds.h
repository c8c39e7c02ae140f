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
#include <vector>

#include "support/fake_openapi_server.h"

namespace kelvarn::testing::server_kinds {

enum class Kind
{
    healthy,
    storm,         // every request answered 429 (Retry-After 1) for 60 s from 5 s in
    storms_20,     // that storm, and a second one of 60 s 20 s after it
    storms_45,     // the same, 45 s after it
    one_429,       // the first request from 30 s in answered 429, every other one taken
    stray_429,     // one request in 10,000, at random, answered 429
    limit,         // more than 50 accepted requests within one second answered 429, as the real limit does
    two_clients,   // healthy, but the first request from 10 s in of a second, slow client of the key refused
    gone_a_while,  // connections refused for 90 s from 5 s in, then answered again
    gone_for_good, // connections refused from 5 s in on
    proxy_page,    // every request but the ranking's answered 200 with a proxy's HTML "502 Bad Gateway"
    large_broken,  // every equipment answer broken off inside its body, from 5 s in on
    every_500,     // every request answered 500 (OPENAPI00001) from 5 s in on
    every_503,     // every request answered 503 from 5 s in on
    reset,         // every connection reset with nothing of an answer, from 5 s in on
    key_refused,   // the key refused (OPENAPI00005) from 3 s in on
    trickle,       // every answer but the ranking's sent 64 bytes a second
};

struct Named
{
    Kind kind;
    std::string_view name;
};

inline constexpr Named KINDS[] = {
    {Kind::healthy, "healthy"},       {Kind::storm, "storm"},
    {Kind::storms_20, "storms20"},    {Kind::storms_45, "storms45"},
    {Kind::one_429, "one429"},        {Kind::stray_429, "stray429"},
    {Kind::limit, "limit50"},         {Kind::two_clients, "two_clients"},
    {Kind::gone_a_while, "gone90"},   {Kind::gone_for_good, "gone"},
    {Kind::proxy_page, "proxy_page"}, {Kind::large_broken, "large_broken"},
    {Kind::every_500, "all500"},      {Kind::every_503, "all503"},
    {Kind::reset, "reset"},           {Kind::key_refused, "key_refused"},
    {Kind::trickle, "trickle"},
};

// The requests of the second client of `two_clients` carry this in their "ocid".
inline constexpr std::string_view SLOW_CLIENT_MARK = "slow-client-";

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
    // When each accepted request came, and the latest refusal of the kind (connections refused: when
    // the server came back), in seconds since the start; none for a kind that refused nothing.
    std::vector<double> accepted_at() const;
    std::optional<double> last_refusal() const;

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
    mutable std::mutex seen_lock_;
    std::vector<double> accepted_at_;
    std::optional<double> last_refusal_;
    bool one_refused_ = false; // one_429 and two_clients: the refusal is made
    std::uint64_t stray_state_ = 0x9E3779B97F4A7C15ull;
    std::mutex window_lock_;
    std::deque<double> window_; // accepted requests of the last second
    std::mutex away_lock_;
    std::condition_variable away_signal_;
    bool ending_ = false;
    std::thread away_; // the kinds that go away
};

} // namespace kelvarn::testing::server_kinds
