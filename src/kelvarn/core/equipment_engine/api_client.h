#pragma once
// AdaptiveApiClient, the one road to the NEXON Open API, and NexonApiError, the error of a failed call.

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
#include "kelvarn/core/equipment_engine/process_cache.h"

namespace kelvarn::core::equipment_engine {

// A decoded answer, shared read-only by every cache layer and every caller; null = no value.
using JsonPtr = std::shared_ptr<const Json>;
using LogCallback = std::function<void(const std::string&)>;
using CooldownCallback = std::function<void(int)>;
// What holds a client's requests back for a while: the process-wide 429 cooldown, or the process-wide
// pause after a storm of server errors, of connections the server refused or left unanswered, or of
// answers that cannot be read (a proxy's error page, answers broken off).
enum class WaitKind
{
    rate_limit,
    server_errors,
    unreachable,
    unreadable,
};
// A wait that holds this client's requests began or moved (`end`, on the monotonic clock), or is over
// (`end` 0). Called once per change, on a requesting thread, with no lock held; one client's reports
// reach its owner one at a time, in the order they were decided.
using WaitCallback = std::function<void(double end, WaitKind kind)>;
// The requests a second the pace holds this client to while it climbs back after 429 answers, or 0
// once it is back at the client's own. Called once per change, as the wait report is.
using PaceCallback = std::function<void(double per_second)>;
// A request asked again after an answer that failed: the status its owner shows meanwhile ("랭킹
// 2p(일반 월드) 응답을 다시 요청하는 중 · 3/8회"), or empty once no request of this client is being asked
// again. Called once per change, as the wait report is.
using RetryCallback = std::function<void(const std::string& status)>;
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
    // An answer began and was broken off (a trickle past the limits, a stall, a reset, a body cut
    // short): the server is there but its answers cannot be read, as with a body that is no JSON.
    bool broken_answer = false;
};

// An error no other request of the search can get past: it ends the whole search, its record kept,
// instead of failing one candidate or one check.
class SearchEndingError : public RuntimeError
{
public:
    using RuntimeError::RuntimeError;
};

// The Open API refused the key. Its text is the client's marker "API_KEY_INVALID", which the player
// reads as the Open API's message for the code (player_error.h). Once one client meets it, no client of
// the process sends with that key again until a key is saved (key_refusal.h).
class ApiKeyInvalidError : public SearchEndingError
{
public:
    ApiKeyInvalidError();
};

// The error of a request made while the server has been unreachable for longer than the schedule's
// longest wait: the search gives up as a whole instead of failing each candidate.
class ServerUnreachableError : public SearchEndingError
{
public:
    ServerUnreachableError();

protected:
    explicit ServerUnreachableError(std::string message);
};
inline constexpr std::string_view SERVER_UNREACHABLE_MESSAGE =
    "서버에 연결할 수 없습니다. 서버가 오래 응답하지 않아 검색을 멈췄습니다.";

// The same for a server whose answers, across many requests, could not be read for that long. It ends
// a search as an unreachable server does, so every owner that gives up on the one gives up on the
// other, with a reason of its own.
class ServerUnreadableError : public ServerUnreachableError
{
public:
    ServerUnreadableError();
};
inline constexpr std::string_view SERVER_UNREADABLE_MESSAGE =
    "서버 응답을 읽을 수 없습니다. 서버가 오래 읽을 수 없는 응답만 보내 검색을 멈췄습니다.";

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
    WaitCallback wait_cb{};
    PaceCallback pace_cb{};
    RetryCallback retry_cb{};
};

// A pace climbing back after 429 answers: from `from` seconds between requests at `start` (the end
// of the wait), quickly to just under `refused`, the interval that drew the run's first 429 (none:
// 0), then slowly past it, as TCP climbs back to the window that lost a packet. `from` 0: none.
struct PaceClimb
{
    double start = 0.0;
    double from = 0.0;
    double refused = 0.0;
};

// Several threads may share one client. No lock is held during a network exchange, a sleep or a
// callback. Fields marked "guarded" are read and written under `_state_lock` only.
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
    // refused earlier in the process), the network RuntimeError, ServerUnreachableError,
    // NexonApiError, or DataError for an accepted answer that
    // is still not JSON after its retries (an empty body included; "서버 응답을 읽을 수 없습니다." and
    // the reader's text on a second line) and for an answer past ANSWER_BYTE_LIMIT (never retried).
    // Neither is cached.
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
    void _pace();
    void _sleep_cancelable(double seconds);
    // `sent_at`: when the answered request went out (monotonic). Only an answer to a request sent after
    // the latest 429 or server error ends that run, and only one sent after the wait ended says so.
    // A slowed interval and the floor step down with the time since that wait's end (halving every
    // PACE_RECOVERY_HALF_LIFE seconds, to just under the pace a 429 was drawn at and then slowly past
    // it), each step on an answer to a request sent since the last one.
    void _on_success(double sent_at = std::numeric_limits<double>::infinity());
    double _cooldown_seconds(std::optional<double> retry_after); // reads consecutive_429 unlocked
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
    const std::string api_key;                        // as passed, never trimmed; never logged
    const std::string _api_key_scope;                 // SHA-256 hex of api_key
    const EventPtr cancel_event;
    const EventPtr pause_event;
    const LogCallback log_cb;
    const CooldownCallback cooldown_cb;
    const WaitCallback wait_cb;
    const PaceCallback pace_cb;
    const RetryCallback retry_cb;
    const double minimum_interval;
    const double base_interval;
    double current_interval; // guarded
    const double max_interval = 5.0;
    // When the relaxation of `current_interval` last started counting: the end of the wait its latest
    // 429 caused, or its latest step down.
    double _interval_since = 0.0; // guarded
    PaceClimb _climb;             // guarded; the climb `current_interval` follows
    int consecutive_429 = 0; // guarded
    // Server errors since the last accepted answer, the pauses they caused, and whether they came
    // from more than one request (the first one's address kept without its date to tell: the same page
    // of the day before is the same request asked again).
    int consecutive_server_errors = 0;  // guarded
    int server_error_pauses = 0;        // guarded
    bool server_errors_spread = false;  // guarded
    std::string first_server_error_url; // guarded
    // When the latest 429 and the latest server error of this client came (monotonic), the end of
    // its server error pause, and whether a recovery line is still owed for each.
    double _last_429_at = -std::numeric_limits<double>::infinity();          // guarded
    double _last_server_error_at = -std::numeric_limits<double>::infinity(); // guarded
    double _server_pause_until = 0.0;                                        // guarded
    // A run of connections the server refused or left unanswered, or of answers that could not be
    // read, since the last accepted answer: a run past the longest wait ends the search.
    struct FaultRun
    {
        int count = 0;
        int pauses = 0;      // the storm pauses it caused
        bool spread = false; // over more than one request, another day's same page not counted
        std::string first_request; // its first failure's address without the date
        double since = 0.0; // its first failure (monotonic)
        // Its latest failure, or the end of the wait that held the requests after it: a failure long
        // after that starts a run of its own.
        double latest = -std::numeric_limits<double>::infinity();
        // Its latest failure at storm strength: only an answer to a request sent later ends the run.
        double storm_at = -std::numeric_limits<double>::infinity();
        bool recovery_owed = false;
    };
    FaultRun _unreachable_run;                                               // guarded
    FaultRun _unreadable_run;                                                // guarded
    bool _rate_limit_recovery_owed = false;                                  // guarded
    bool _server_recovery_owed = false;                                      // guarded
    // The wait end last told to the owner (0: none running) and its kind.
    double _wait_shown_end = 0.0;                     // guarded
    WaitKind _wait_shown_kind = WaitKind::rate_limit; // guarded
    // The latest process-wide wait end this client has read: it never moves back, so a reading
    // taken before another thread's cannot undo what that one told.
    double _global_end_seen = 0.0;              // guarded
    double _global_pause_seen = 0.0;            // guarded; the same for the storm pause's end
    WaitKind _global_pause_kind_seen = WaitKind::server_errors; // guarded; and its kind
    double _pace_shown = 0.0;                   // guarded; the held-down rate last told, 0: none
    int _retrying = 0;                          // guarded; requests being asked again after a failure
    std::uint64_t _pace_decided_generation = 0; // guarded; the pace generation it was read at
    // Reports decided so far (their tickets are given under `_state_lock`).
    std::uint64_t _reports_decided = 0; // guarded
    const std::optional<std::filesystem::path> cache_dir;
    const std::vector<std::string> read_once_paths;
    const std::map<std::string, std::vector<std::string>, std::less<>> unread_members;
    api_cache::SQLiteApiCache* _sqlite_cache = nullptr; // shared by the folder's clients; lives for the process
    std::atomic<bool> _cache_space_noted{false};        // the log said once that the disk is too full to cache

    // Counters read by the owners' summaries; changed under `_state_lock`, readable at any time.
    std::atomic<std::int64_t> total_429{0};
    std::atomic<std::int64_t> cache_hits{0};
    std::atomic<std::int64_t> network_calls{0};
    std::atomic<std::int64_t> coalesced_hits{0};

    mutable std::mutex _state_lock;
    double _rate_limit_until = 0.0; // guarded; monotonic seconds

    struct Transport; // opaque: the per-thread handles

private:
    // The leader's attempts: pace, send, classify, retry; the outcome goes to the flight.
    JsonPtr lead(const std::string& path, const Json& params, const std::string& url, bool persistent, int retries,
                 bool allow_missing);
    // `sent_at`: when the refused request went out. A 429 to a request sent before the latest one's
    // wait began is part of that refusal: it neither climbs the schedule nor slows the pace again.
    void react_to_429(const HttpStatusError& error, double sent_at);
    // An answer that shows the server took a request sent at `sent_at` (an accepted answer, or a
    // definite refusal of what it asked, such as a ranking page past the end): ends a 429 run and
    // steps a slowed pace down.
    void accept_pace(double sent_at);
    // Counts one server error; true when the search is in a storm and the request should wait out
    // the pause (started here when none is running) instead of spending its retries.
    bool react_to_server_error(const std::string& url, const std::string& label);
    // The same for a connection the server refused or left unanswered, of a request sent at
    // `sent_at`; throws ServerUnreachableError once the server has been away for longer than the
    // schedule's longest wait. A pause never runs past that limit, so the ending comes on time.
    bool react_to_unreachable(const std::string& url, double sent_at);
    // The same for an answer that could not be read or was broken off; throws ServerUnreadableError.
    bool react_to_unreadable(const std::string& url, double sent_at);
    bool react_to_run(FaultRun& run, WaitKind kind, const std::string& url, double sent_at); // run: guarded
    // Starts the process-wide pause of `kind` for the `run`-th storm pause, unless one is running, and
    // for no longer than `longest` seconds; the wait it began, or nothing.
    std::optional<double> begin_server_pause(int run, WaitKind kind,
                                             double longest = std::numeric_limits<double>::infinity());
    // An accepted answer to a request sent at `sent_at` ends a run of unreachable connections and one
    // of unreadable answers.
    void end_unreachable_run(double sent_at);
    // Tells the owner (wait_cb, and the log for a wait this client did not start or one that is
    // over) how the wait that governs its requests stands now.
    void note_wait();
    // The wait that began with this client's own 429 or pause: shown without a line of its own.
    void show_wait(double end, WaitKind kind);
    // Tells the owner (pace_cb) the pace that holds its requests when it has changed since last told.
    void note_pace();
    // Tells the owner (retry_cb) that `subject` is asked again, for the `attempt`-th of `budget` times;
    // `counted` says whether this request is among those being asked again already.
    void note_retry(bool& counted, const std::string& subject, int attempt, int budget);
    // A request that was asked again has its answer or its failure.
    void end_retry();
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

    const std::uint64_t client_id_;
    std::mutex _report_lock; // guards _reports_told and _reports_dropped
    std::condition_variable _report_turn;
    std::uint64_t _reports_told = 0;
    std::vector<std::uint64_t> _reports_dropped; // tickets given up by a stop, not yet reached
    std::atomic<std::uint64_t> _pace_seen{std::numeric_limits<std::uint64_t>::max()}; // pace generation read

    std::shared_ptr<Transport> _transport_local; // each calling thread's keep-alive handle
    std::atomic<double> answer_seconds_{0.0};
};

// Enough for the fast profile's 400 a second with answers of up to 0.32 s (400 x 0.32 x 1.5). Only the
// pace bounds the rate: more requests in flight wait longer for their slots, none is sent sooner.
inline constexpr int MAX_CONCURRENT_REQUESTS = 192;
// The longest cooldown a Retry-After is obeyed for: the longest wait of the schedule.
inline constexpr double MAX_RETRY_AFTER_SECONDS = 900.0;
// Server errors (HTTP 5xx) in a row, with no accepted answer between them and from more than one
// request, after which the whole search pauses as for a 429 instead of each request spending its
// retries. Above the default retry budget of 8, so that one request the server always fails never
// pauses a search on its own.
inline constexpr int SERVER_ERROR_STORM = 10;
// The quiet, in seconds, after which a failure starts a run of its own instead of going on with the
// last one: longer than any wait the request flow puts between two attempts (the retry wait, at most
// 36 s; the pace, at most 5 s), outside the pauses and cooldowns that held the requests meanwhile.
inline constexpr double FAULT_RUN_GAP = 60.0;
// The schedule's cooldown for the n-th 429 or server error pause of a run, with its jitter.
double scheduled_cooldown(int run);
// Requests in flight per request the pace lets out during one answer time: covers the callers' own
// work between requests and answers slower than the average.
inline constexpr double CONCURRENCY_HEADROOM = 1.5;

// Process-wide pacing state shared by every client; only the client's pacing and 429 reaction
// change it. Lock order: the pace lock may be held while taking `_state_lock` or the state lock.
struct ProcessPace
{
    std::mutex pace_lock;
    double last_request = 0.0; // guarded by the pace lock
    std::recursive_mutex state_lock;
    double rate_limit_until = 0.0; // guarded by the state lock, as every field below but `generation`
    double interval_floor = 0.0;
    // The pause after a storm of server errors or unreachable connections, like the 429 cooldown for
    // the whole process: a search started inside it waits it out instead of sending into a failing server.
    double server_pause_until = 0.0;
    WaitKind server_pause_kind = WaitKind::server_errors;
    // When the floor's relaxation last started counting: the end of the process-wide wait of the
    // latest 429, or the floor's latest step down.
    double floor_since = 0.0;
    PaceClimb floor_climb; // the climb the floor follows
    // Changes whenever an interval or the floor changes, so that a request finds in one reading
    // whether the pace it tells its owner may have moved.
    std::atomic<std::uint64_t> generation{0};
};
// Leaked, so that no static destructor can pull it from under a thread at exit.
ProcessPace& process_pace();
// How long a pace slowed by 429 answers takes to double again once they stop, in seconds of time.
inline constexpr double PACE_RECOVERY_HALF_LIFE = 4.0;
// Wakes every request asleep in the pacing, so that it waits out the cooldown that has just begun.
void _wake_paced_requests();

// One request in flight: the leader writes result or error, then sets the event.
struct _InflightRequest
{
    Event event;
    JsonPtr result = _PROCESS_CACHE_MISS; // the answer (null = absent) once recorded
    std::exception_ptr error;
    bool error_is_cancel = false;
};

// (key scope, request address, allow_missing, force_refresh)
// (key scope, url, allow_missing, force_refresh, the members left unread): a partly decoded answer
// is shared only with requests that leave the same members unread.
using InflightKey = std::tuple<std::string, std::string, bool, bool, std::string>;
extern std::mutex _INFLIGHT_LOCK;
extern std::map<InflightKey, std::shared_ptr<_InflightRequest>> _INFLIGHT_REQUESTS;

// The missing-data marker {"__kelvarn_missing__": true} and its exact test.
Json missing_marker();
bool is_missing_marker(const Json& value);

} // namespace kelvarn::core::equipment_engine
