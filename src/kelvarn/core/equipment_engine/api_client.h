#pragma once
// AdaptiveApiClient, the one road to the NEXON Open API, and NexonApiError, the error of a failed call.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/api_cache.h"
#include "kelvarn/core/equipment_engine/deadline.h"
#include "kelvarn/core/equipment_engine/process_cache.h"
#include "kelvarn/core/equipment_engine/server_model.h"

namespace kelvarn::core::equipment_engine {

// A decoded answer, shared read-only by every cache layer and every caller; null = no value.
using JsonPtr = std::shared_ptr<const Json>;
using LogCallback = std::function<void(const std::string&)>;
using CooldownCallback = std::function<void(int)>;
// A wait that holds this client's requests began or moved (`end`, on the monotonic clock), or is over
// (`end` 0). Called once per change, on a requesting thread, with no lock held; one client's reports
// reach its owner one at a time, in the order they were decided.
using WaitCallback = std::function<void(double end, WaitKind kind)>;
// The requests a second the key's pace holds this client to while it climbs back after 429 answers,
// or 0 once it is back at the client's own. Called once per change, as the wait report is.
using PaceCallback = std::function<void(double per_second)>;
// A request asked again after an answer that failed: the status its owner shows meanwhile ("랭킹
// 2p(일반 월드) 응답을 다시 요청하는 중 · 3/8회"), or empty once no request of this client is being asked
// again. Called once per change, as the wait report is.
using RetryCallback = std::function<void(const std::string& status)>;
// What a client tells its owner's status line while the server holds its requests back.
struct ApiReports
{
    WaitCallback wait{};
    PaceCallback pace{};
    RetryCallback retry{};
};
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The Korean message of each Open API error code (there is no row for OPENAPI00008).
extern const std::map<std::string, std::string, std::less<>> OPENAPI_ERROR_MESSAGES;
inline constexpr std::string_view GENERIC_API_ERROR_MESSAGE = "NEXON Open API 요청에 실패했습니다.";

// The runtime error of a failed Open API call. The server's own message is never kept, and the
// address carries no query value, so the text is safe to show and to log.
class NexonApiError : public RuntimeError
{
public:
    // `api_message` is the server's text; it is discarded in favour of the code's Korean message.
    NexonApiError(std::optional<int> status, std::optional<std::string> code, std::optional<std::string> api_message,
                  std::optional<std::string> url);

    int status = 0;
    std::string code;        // "OPENAPI" and five digits, else empty
    std::string api_message; // the Korean message of `code`
    std::string url;         // every query value replaced by "[redacted]"
};

// The address with every query value replaced by "[redacted]" and the fragment dropped.
std::string redact_url(std::string_view url);

// The transport's failure for a status of 400 or above. Only the request flow sees it.
class HttpStatusError : public Error
{
public:
    HttpStatusError(std::string url, int status, std::string reason, HeaderList headers, std::string body);
    std::optional<std::string> header(std::string_view name) const; // case-insensitive

    std::string url; // as sent, not redacted
    int status;
    std::string reason;
    HeaderList headers;
    std::string body;
};

// The transport's failure before a whole response arrived. Only the request flow sees it.
class NetworkError : public Error
{
public:
    explicit NetworkError(std::string reason, std::exception_ptr cause = nullptr);
    std::exception_ptr cause;
    // No byte of an answer came: the connection was refused, unresolved, timed out, failed its TLS
    // handshake, or was reset or closed unanswered. Many of these in a row mean the server is gone.
    bool unreachable = false;
    // An answer began and was broken off (a trickle past the limits, a reset inside the body, a body
    // cut short): the server is there but its answers cannot be read, as with a body that is no JSON.
    bool broken_answer = false;
};

// The Open API refused the key. Its text is the client's marker "API_KEY_INVALID", which the player
// reads as the Open API's message for the code (player_error.h). Once one client meets it, no client of
// the process sends with that key again until a key is saved (key_refusal.h).
class ApiKeyInvalidError : public SearchEndingError
{
public:
    ApiKeyInvalidError();
};

// An exchange that takes longer than this, in seconds, tells the owner's status (SLOW_ANSWER_STATUS) until
// its answer comes: its time limits may be minutes away.
inline constexpr double SLOW_ANSWER_SECONDS = 15.0;
inline constexpr std::string_view SLOW_ANSWER_STATUS = "서버 응답이 늦어지고 있습니다 · 응답을 기다리는 중";

// Bounds of one Open API exchange. The largest real answers are about 0.2 MB: the time limit still lets
// one arrive at about 2 KB/s (a 16 kbit/s line) after a 30 s connect, and the byte limit is forty
// times that size.
inline constexpr double TRANSFER_TIME_LIMIT = 120.0;                 // seconds for the whole exchange
inline constexpr std::size_t ANSWER_BYTE_LIMIT = 8u * 1024u * 1024u; // decoded body bytes
inline constexpr std::string_view ANSWER_TOO_LARGE_MESSAGE =
    "NEXON Open API 응답이 너무 큽니다(8 MiB 초과). 받지 않고 요청을 중단했습니다.";

// The optional construction arguments, in their documented order, so owners can name them:
// AdaptiveApiClient(key, stop, {.log_cb = log, .base_interval = 0.2, .cache_dir = dir}).
struct ClientOptions
{
    LogCallback log_cb{};
    double base_interval = 0.75;
    std::filesystem::path cache_dir{}; // empty = no persistent caches
    CooldownCallback cooldown_cb{};
    EventPtr pause_event{};
    double minimum_interval = 0.25;
    // Paths whose answers the owner reads once and never asks for again (a search's large
    // per-character answers): they go to the disk caches as before but not into the in-process
    // cache, where walking and holding them cost more than the answer itself and pushed out the
    // answers that are read again. Every other client, the detail views', files them as usual.
    std::vector<std::string> read_once_paths{};
    // Top-level members of read-once answers that the owner never looks at (the finder without
    // presets: the preset lists of an equipment answer), by path. Their arrays and objects are
    // checked but not decoded, and come back empty; the disk caches still get the whole answer.
    std::map<std::string, std::vector<std::string>, std::less<>> unread_members{};
    ApiReports reports{};
};

namespace testing_access {
struct Client; // the tests' view of a client's private state
} // namespace testing_access

// Several threads may share one client. No lock is held during a network exchange, a sleep or a
// callback. What the server does to every client (its failure runs, waits and the key's pace) is the
// process's one ServerModel; a client keeps its own interval and what it has told its owner.
class AdaptiveApiClient
{
public:
    // Throws InputError for a blank key, FileError when the cache folder cannot be created.
    AdaptiveApiClient(std::string api_key, EventPtr cancel_event, ClientOptions options = {});
    ~AdaptiveApiClient();
    AdaptiveApiClient(const AdaptiveApiClient&) = delete;
    AdaptiveApiClient& operator=(const AdaptiveApiClient&) = delete;

    // The decoded answer of `path` under the server address with `params` (a JSON object in the
    // caller's order, or null). Null pointer: a cached or detected "no data" under allow_missing,
    // or a JSON null answer. Throws CancelledError, ApiKeyInvalidError (also before sending, for a key
    // refused earlier in the process), the network RuntimeError, ServerFaultError (a failure run past
    // its limit), NexonApiError, or DataError for an accepted answer that is still not JSON after its
    // retries (an empty body included; "서버 응답을 읽을 수 없습니다." and the reader's text on a second
    // line) and for an answer past ANSWER_BYTE_LIMIT (never retried). Neither is cached.
    JsonPtr get_json(const std::string& path, const Json& params = Json(), int retries = 8, bool allow_missing = false,
                     bool force_refresh = false);

    // Throws CancelledError when the stop event is set; waits while the pause event is set.
    void check_cancel() const;

    // How many requests a search should keep in flight to reach this client's pace with the answer
    // times seen so far: pace × answer time with headroom, never below `floor` (the search's own count)
    // and never above MAX_CONCURRENT_REQUESTS. The pacing still decides the rate; this only keeps
    // enough requests waiting for their answers that a slow server does not lower it.
    int wanted_concurrency(int floor) const;
    // The smoothed time of one network exchange, in seconds; 0 before the first answer.
    double answer_seconds() const { return answer_seconds_.load(); }
    // Takes one exchange's time into the smoothed answer time (the request flow calls it).
    void _record_answer_time(double seconds);

    // The request address: server address, "/", path and the form-encoded parameters.
    std::string build_url(const std::string& path, const Json& params) const;

    // Steps of the request flow, public so that tests can drive them one by one.
    // `timeout` bounds the connection set-up and each wait for data; `transfer_time_limit` the whole
    // exchange, so a trickling answer ends as the network error too. A stop aborts the exchange in
    // flight (CancelledError); a body past ANSWER_BYTE_LIMIT, announced or received, is refused as a
    // DataError with ANSWER_TOO_LARGE_MESSAGE.
    std::string _transport_get(const std::string& url, double timeout = 30);
    // Waits until no wait holds the requests and the request's slot of the key's pace has come.
    void _pace();
    void _sleep_cancelable(double seconds);
    // An accepted answer to a request sent at `sent_at` (monotonic): it ends the runs it answers and
    // steps a slowed interval and the key's floor down with the time since the wait's end.
    void _on_success(double sent_at = std::numeric_limits<double>::infinity());
    bool _cacheable(const std::string& path, const Json& params) const;
    bool _response_can_cache(const std::string& path, const Json& data) const;
    double _session_cache_ttl(const std::string& path, const Json& params) const;
    std::pair<std::string, std::string> _cache_address(const std::string& url) const; // (cache key, stored url)
    std::filesystem::path _cache_path(const std::string& url) const;
    JsonPtr _read_cache(const std::string& path, const Json& params, const std::string& url);
    // `encoded_size`: the answer's own length, when there is one. `compact_text`, when not empty, is
    // the answer's dumps_compact text (the body itself, when it reads back unchanged): it is stored
    // as it is, and no second text of the answer is made.
    void _write_cache(const std::string& path, const Json& params, const std::string& url, const JsonPtr& data,
                      std::size_t encoded_size = 0, std::string compact_text = {});

    double transfer_time_limit = TRANSFER_TIME_LIMIT; // seconds; tests shorten it before the first call
    double slow_answer_seconds = SLOW_ANSWER_SECONDS; // the same for the status of a slow answer
    const std::string api_key;                        // as passed, never trimmed; never logged
    const std::string _api_key_scope;                 // SHA-256 hex of api_key
    const EventPtr cancel_event;
    const EventPtr pause_event;
    const double minimum_interval;
    const double base_interval;
    const double max_interval = MAX_INTERVAL;
    const LogCallback log_cb;
    const CooldownCallback cooldown_cb;
    const std::optional<std::filesystem::path> cache_dir;
    const std::vector<std::string> read_once_paths;
    const std::map<std::string, std::vector<std::string>, std::less<>> unread_members;
    api_cache::SQLiteApiCache* _sqlite_cache = nullptr; // shared by the folder's clients; lives for the process
    std::atomic<bool> _cache_space_noted{false};        // the log said once that the disk is too full to cache

    // Counters read by the owners' summaries, readable at any time.
    std::atomic<std::int64_t> total_429{0};
    std::atomic<std::int64_t> cache_hits{0};
    std::atomic<std::int64_t> network_calls{0};
    std::atomic<std::int64_t> coalesced_hits{0};

    struct Transport; // opaque: the per-thread handles

private:
    friend struct testing_access::Client;

    // The pacing line's steps (the pace lock held): the key's interval, the fastest a slot was spaced by
    // lately (this client's `own` when none), and a slot of `interval` taken at `at` for `slot`.
    double key_interval_at(double now, double own) const;
    void claimed(double interval, double slot, double at, bool waited);
    // _sleep_cancelable to a deadline: the countdown to `end`, with the stop tested on the way.
    void sleep_until(Deadline end);
    // The wait that holds this client's requests now: the process's latest, or its own cooldown.
    ServerModel::Hold holding() const;
    // The leader's attempts: pace, admission, send, the model's decision on the outcome, and the act.
    JsonPtr lead(const std::string& path, const Json& params, const std::string& url, bool persistent, int retries,
                 bool allow_missing);
    // Asks the model for its decision on `exchange` and does this client's part of it: its own
    // interval, its lines and reports.
    Decision react(Exchange exchange, ServerModel::Admission& admission);
    // Tells the owner (wait_cb, and the log for a wait this client did not begin or one that is over)
    // how the wait that holds its requests stands now.
    void note_wait();
    // The wait this client began: shown without a line of its own.
    void show_wait(Deadline end, WaitKind kind);
    // Tells the owner (pace_cb) the pace that holds its requests when it has changed since last told.
    void note_pace();
    // Tells the owner (retry_cb) that `subject` is asked again, for the `attempt`-th of `budget` times;
    // `counted` says whether this request is among those being asked again already.
    void note_retry(bool& counted, const std::string& subject, int attempt, int budget);
    // A request that was asked again has its answer or its failure.
    void end_retry();
    // An exchange has taken long (`on`), or one that had has its answer or failure: while any has and
    // no request is asked again, the owner's retry status says the server's answers are slow.
    void note_slow(bool on);
    // Runs `tell` once every report decided before `ticket` has been told: reports reach the owner in
    // the order they were decided, and no lock is held across the callback.
    void tell_in_turn(std::uint64_t ticket, const std::function<void()>& tell);
    // _read_cache with the policy answer and the in-process key already at hand.
    JsonPtr read_cache(bool persistent, const ProcessCacheKey& process_key, bool file_in_memory = true);
    // Whether answers of `path` go into the in-process cache (not for the owner's read-once paths).
    bool files_in_memory(std::string_view path) const;
    // The members of `path`'s answers left unread, or null (also for a path that is not read once:
    // a partial answer must never reach the in-process cache).
    const std::vector<std::string>* unread_members_of(std::string_view path) const;
    // _response_can_cache, with the answer's compact text when it is at hand (empty: made here).
    bool response_can_cache(const std::string& path, const Json& data, std::string_view compact_text) const;

    const ApiReports reports_;
    const std::uint64_t client_id_;

    // Guarded by `state_lock_`.
    struct State
    {
        double current_interval = 0; // this client's own interval, slowed by 429s it met
        double interval_since = 0;   // when its relaxation last started counting
        double own_last = -std::numeric_limits<double>::infinity(); // its latest slot of the line
        Deadline rate_limit_until;   // this client's own cooldown
        // The wait last told to the owner (none: none running) and its kind.
        Deadline shown;
        WaitKind shown_kind = WaitKind::rate_limit;
        // A run of the kind failed this client's requests and made a wait that ends then: a recovery
        // line is owed once a request sent after it has its answer and no run of the kind is left.
        std::array<Deadline, WAIT_KIND_COUNT> recovery_owed{};
        double pace_shown = 0.0;           // the held-down rate last told, 0: none
        int retrying = 0;                  // requests being asked again after a failure
        int slow = 0;                      // exchanges that have taken long
        std::uint64_t pace_generation = 0; // the model's generation the pace was last told at
        std::uint64_t reports_decided = 0; // their tickets are given under the lock
    };
    mutable std::mutex state_lock_;
    State state_;

    std::mutex _report_lock; // guards _reports_told and _reports_dropped
    std::condition_variable _report_turn;
    std::uint64_t _reports_told = 0;
    std::vector<std::uint64_t> _reports_dropped; // tickets given up by a stop, not yet reached
    std::atomic<std::uint64_t> _pace_seen{std::numeric_limits<std::uint64_t>::max()}; // generation read

    std::shared_ptr<Transport> _transport_local; // each calling thread's keep-alive handle
    std::atomic<double> answer_seconds_{0.0};
};

// Enough for the fast profile's 400 a second with answers of up to 0.32 s (400 x 0.32 x 1.5). Only the
// pace bounds the rate: more requests in flight wait longer for their slots, none is sent sooner.
inline constexpr int MAX_CONCURRENT_REQUESTS = 192;
// Requests in flight per request the pace lets out during one answer time: covers the callers' own
// work between requests and answers slower than the average.
inline constexpr double CONCURRENCY_HEADROOM = 1.5;

// The line of requests waiting for their slot of the key's pace, shared by every client. The pace lock
// may be held while taking the model's lock or a client's state lock, never the other way round.
struct ProcessPace
{
    std::mutex pace_lock;
    double last_request = 0.0; // guarded by the pace lock, as every field below
    // The interval the key was being sent at (the fastest a slot was spaced by in the last second), and
    // when the present stretch of sending began: an idle time starts a new one, a wait does not.
    double key_interval = 0.0;
    double key_interval_at = -std::numeric_limits<double>::infinity();
    double stretch_from = 0.0;
    double last_claim = -std::numeric_limits<double>::infinity();
};
// Leaked, so that no static destructor can pull it from under a thread at exit.
ProcessPace& process_pace();
// Wakes every request asleep in the pacing, so that it waits out the wait that has just begun.
void _wake_paced_requests();

// One request in flight: the leader writes result or error, then sets the event.
struct InflightRequest
{
    Event event;
    JsonPtr result = PROCESS_CACHE_MISS; // the answer (null = absent) once recorded
    std::exception_ptr error;
    bool error_is_cancel = false;
};

// (key scope, url, allow_missing, force_refresh, the members left unread): identical requests share
// one exchange, and a partly decoded answer is shared only with requests that leave the same members
// unread.
using InflightKey = std::tuple<std::string, std::string, bool, bool, std::string>;
std::mutex& inflight_lock();
std::map<InflightKey, std::shared_ptr<InflightRequest>>& inflight_requests(); // guarded by inflight_lock()

// The missing-data marker {"__kelvarn_missing__": true} and its exact test.
Json missing_marker();
bool is_missing_marker(const Json& value);

} // namespace kelvarn::core::equipment_engine
