/*
 * Plays a chosen kind of bad server on a FakeOpenApiServer: a Player sets its answer() as the
 * server's handler, which refuses a request or passes it to the `world` callback, by the kind and
 * the seconds since `start_`. For the two gone kinds a thread also takes the server away, on the
 * same clock. Refusal and acceptance records share `seen_lock_`, the rate window has
 * `window_lock_`, and the thread's end is signalled under `away_lock_`.
 */
#include "support/server_kinds.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace kelvarn::testing::server_kinds {
namespace {

// Times are in seconds after the player's start, not after the first request.
constexpr double STORM_FROM = 5.0, STORM_LENGTH = 60.0;
constexpr double ONE_429_AT = 30.0, SLOW_CLIENT_REFUSED_AT = 10.0;
constexpr double FAULTS_FROM = 5.0;
constexpr std::uint64_t STRAY_ONE_IN = 10000;
constexpr std::size_t LIMIT_PER_SECOND = 50;
constexpr double AWAY_FROM = 5.0, AWAY_LENGTH = 90.0;
constexpr double KEY_REFUSED_FROM = 3.0;
constexpr std::size_t TRICKLE_BYTES = 64;
constexpr double TRICKLE_PAUSE = 1.0;

constexpr std::string_view PROXY_PAGE =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
    "Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";

// Counted from the steady clock's own epoch, so the constructor can turn `start_` plus an offset
// back into a time point to wait for.
double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::optional<Kind> kind_named(std::string_view name)
{
    for (const Named& named : KINDS)
        if (named.name == name)
            return named.kind;
    return std::nullopt;
}

std::string_view name_of(Kind kind)
{
    for (const Named& named : KINDS)
        if (named.kind == kind)
            return named.name;
    return {};
}

// `began_ago` moves the start into the past: with 10, a storm due from 5 to 65 is already on and
// lasts 55 seconds more.
Player::Player(FakeOpenApiServer& server, Kind kind, Answer world, double began_ago)
    : server_(server), kind_(kind), world_(std::move(world)), start_(steady_seconds() - began_ago)
{
    server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
    if (kind_ != Kind::gone_a_while && kind_ != Kind::gone_for_good)
        return;
    away_ = std::thread([this] {
        std::unique_lock lock(away_lock_);
        const auto at = [this](double seconds) {
            return std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(start_ + seconds)));
        };
        // True only when the player ends before the absence begins; the server never left, so
        // there is nothing to bring back. A start already more than 5 seconds past makes this time
        // out at once.
        if (away_signal_.wait_until(lock, at(AWAY_FROM), [this] { return ending_; }))
            return;
        server_.go_away();
        if (kind_ == Kind::gone_a_while)
            away_signal_.wait_until(lock, at(AWAY_FROM + AWAY_LENGTH), [this] { return ending_; });
        else
            away_signal_.wait(lock, [this] { return ending_; });
        server_.come_back(); // the server outlives the player and answers again
    });
}

std::vector<double> Player::accepted_at() const
{
    // The caller gets a copy, which later requests don't change.
    std::lock_guard lock(seen_lock_);
    return accepted_at_;
}

std::optional<double> Player::last_refusal() const
{
    std::lock_guard lock(seen_lock_);
    // This kind has no branch in answer() that records a refusal, so the planned end of the
    // absence, 5 + 90 = 95, stands for it, even when asked earlier.
    if (kind_ == Kind::gone_a_while)
        return AWAY_FROM + AWAY_LENGTH;
    return last_refusal_;
}

Player::~Player()
{
    {
        // Set under the lock: otherwise the thread could test `ending_`, miss the notification and
        // then sleep on, and join() would hang.
        std::lock_guard lock(away_lock_);
        ending_ = true;
    }
    away_signal_.notify_all();
    if (away_.joinable())
        away_.join();
    // The handler holds a bare `this`, so it is retired before the members go.
    server_.retire_handler();
}

double Player::since_start() const
{
    return steady_seconds() - start_;
}

// A sliding window of one second that holds accepted requests only, so refused ones don't prolong
// the refusal. After 50 accepted at 10.0, one at 10.5 is refused and one at 11.0 passes.
bool Player::over_limit(double now)
{
    std::lock_guard lock(window_lock_);
    while (!window_.empty() && window_.front() <= now - 1.0)
        window_.pop_front();
    if (window_.size() >= LIMIT_PER_SECOND)
        return true;
    window_.push_back(now);
    return false;
}

std::optional<ScriptedResponse> Player::answer(const RecordedRequest& request)
{
    ++arrived_;
    const double at = since_start();
    const bool ranking = request.endpoint.starts_with("ranking/");
    const auto storm_at = [at](double from) { return at >= from && at < from + STORM_LENGTH; };
    const auto refuse = [&](ScriptedResponse response) -> std::optional<ScriptedResponse> {
        std::lock_guard lock(seen_lock_);
        last_refusal_ = at;
        return response;
    };
    // True for the first caller only. It stands last in its conditions, so a request that fails
    // the others doesn't use up the one refusal.
    const auto once = [&]() {
        std::lock_guard lock(seen_lock_);
        return !std::exchange(one_refused_, true);
    };
    switch (kind_) {
    case Kind::storm:
        if (storm_at(STORM_FROM))
            return refuse(ScriptedResponse::too_many("1"));
        break;
    case Kind::storms_20:
    case Kind::storms_45: {
        // The second storm runs from 5 + 60 + 20 = 85 to 145, or with the longer gap from 110 to
        // 170.
        const double gap = kind_ == Kind::storms_20 ? 20.0 : 45.0;
        if (storm_at(STORM_FROM) || storm_at(STORM_FROM + STORM_LENGTH + gap))
            return refuse(ScriptedResponse::too_many("1"));
        break;
    }
    case Kind::one_429:
        if (at >= ONE_429_AT && once())
            return refuse(ScriptedResponse::too_many());
        break;
    case Kind::stray_429: {
        bool stray = false;
        {
            // Released before refuse(), which takes the same lock.
            std::lock_guard lock(seen_lock_);
            // xorshift: the same strays in every run
            stray_state_ ^= stray_state_ << 13;
            stray_state_ ^= stray_state_ >> 7;
            stray_state_ ^= stray_state_ << 17;
            // The state must not start at zero: xorshift would keep it there, and every request
            // would be a stray.
            stray = stray_state_ % STRAY_ONE_IN == 0;
        }
        if (stray)
            return refuse(ScriptedResponse::too_many());
        break;
    }
    case Kind::limit:
        if (over_limit(at))
            return refuse(ScriptedResponse::too_many("1"));
        break;
    case Kind::two_clients:
        if (at >= SLOW_CLIENT_REFUSED_AT && request.param("ocid").value_or("").starts_with(SLOW_CLIENT_MARK) && once())
            return refuse(ScriptedResponse::too_many());
        break;
    case Kind::proxy_page:
        // The status is 200 although the page speaks of 502, so only the body or its type shows
        // the failure.
        if (!ranking)
            return refuse(ScriptedResponse::raw(200, std::string(PROXY_PAGE), "text/html"));
        break;
    case Kind::large_broken:
        // The header promises 200000 bytes and the text holds 20 of them.
        if (at >= FAULTS_FROM && request.endpoint == "character/item-equipment")
            return refuse(ScriptedResponse::cut("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                "Content-Length: 200000\r\n\r\n{\"item_equipment\":[{"));
        break;
    case Kind::every_500:
        if (at >= FAULTS_FROM)
            return refuse(ScriptedResponse::error(500, "OPENAPI00001", "internal server error"));
        break;
    case Kind::every_503:
        if (at >= FAULTS_FROM)
            return refuse(ScriptedResponse::raw(503, "", "text/plain"));
        break;
    case Kind::reset:
        if (at >= FAULTS_FROM)
            return refuse(ScriptedResponse::reset());
        break;
    case Kind::key_refused:
        if (at >= KEY_REFUSED_FROM)
            return refuse(ScriptedResponse::error(400, "OPENAPI00005", "Please input valid api key"));
        break;
    default:
        break;
    }
    // Counts what the kind let through, even if `world_` then gives no response.
    ++accepted_;
    {
        std::lock_guard lock(seen_lock_);
        accepted_at_.push_back(at);
    }
    std::optional<ScriptedResponse> response = world_ ? world_(request) : std::nullopt;
    // Replies that are raw or already trickle keep their own form.
    if (kind_ == Kind::trickle && !ranking && response && response->trickle_bytes == 0 && !response->raw_reply) {
        ScriptedResponse slow = ScriptedResponse::trickle(std::move(response->body), TRICKLE_BYTES, TRICKLE_PAUSE);
        // trickle() is given only the body, so status and headers are carried over by hand.
        slow.status = response->status;
        slow.headers = std::move(response->headers);
        return slow;
    }
    return response;
}

} // namespace kelvarn::testing::server_kinds
