#include "support/server_kinds.h"

#include <chrono>
#include <utility>

namespace kelvarn::testing::server_kinds {
namespace {

constexpr double STORM_FROM = 5.0, STORM_LENGTH = 60.0;
constexpr std::size_t LIMIT_PER_SECOND = 50;
constexpr double AWAY_FROM = 5.0, AWAY_LENGTH = 90.0;
constexpr double KEY_REFUSED_FROM = 3.0;
constexpr std::size_t TRICKLE_BYTES = 64;
constexpr double TRICKLE_PAUSE = 1.0;

constexpr std::string_view PROXY_PAGE =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
    "Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";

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

Player::~Player()
{
    {
        std::lock_guard lock(away_lock_);
        ending_ = true;
    }
    away_signal_.notify_all();
    if (away_.joinable())
        away_.join();
    server_.retire_handler();
}

double Player::since_start() const
{
    return steady_seconds() - start_;
}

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
    switch (kind_) {
    case Kind::storm:
        if (at >= STORM_FROM && at < STORM_FROM + STORM_LENGTH)
            return ScriptedResponse::too_many("1");
        break;
    case Kind::limit:
        if (over_limit(at))
            return ScriptedResponse::too_many("1");
        break;
    case Kind::proxy_page:
        if (!ranking)
            return ScriptedResponse::raw(200, std::string(PROXY_PAGE), "text/html");
        break;
    case Kind::key_refused:
        if (at >= KEY_REFUSED_FROM)
            return ScriptedResponse::error(400, "OPENAPI00005", "Please input valid api key");
        break;
    default:
        break;
    }
    ++accepted_;
    std::optional<ScriptedResponse> response = world_ ? world_(request) : std::nullopt;
    if (kind_ == Kind::trickle && !ranking && response && response->trickle_bytes == 0 && !response->raw_reply) {
        ScriptedResponse slow = ScriptedResponse::trickle(std::move(response->body), TRICKLE_BYTES, TRICKLE_PAUSE);
        slow.status = response->status;
        slow.headers = std::move(response->headers);
        return slow;
    }
    return response;
}

} // namespace kelvarn::testing::server_kinds
