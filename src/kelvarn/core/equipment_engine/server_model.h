#pragma once
// One model of the server every client of the process talks to. A failed exchange goes on a run of its
// kind (429 answers, server errors, connections that found nobody, answers that cannot be read); the
// rules of each kind stand in one table; one function decides what an exchange's outcome does; what
// holds the requests is one deadline of one kind; and the key's pace, slowed by refusals, climbs back
// with the answers it is given.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/event.h"
#include "kelvarn/core/equipment_engine/deadline.h"

namespace kelvarn::core::equipment_engine {

// What holds a search's requests for a while, from the client to the owner's status line.
enum class WaitKind
{
    rate_limit,
    server_errors,
    unreachable,
    unreadable,
};
inline constexpr std::size_t WAIT_KIND_COUNT = 4;

// What one exchange came to.
enum class Outcome
{
    accepted,     // an answer that reads as JSON
    refused,      // a readable refusal of what it asked (a page past the end, a name the server does not know)
    temporary,    // a readable "not now" (data being prepared, maintenance): asked again, on no run
    rate_limited, // 429
    server_error, // HTTP 5xx
    unreachable,  // nothing of an answer came
    unreadable,   // an answer that is no JSON or that broke off
};

// The kind of run a failed outcome goes on; none for an answer.
std::optional<WaitKind> fault_of(Outcome outcome);

// The rules of one kind of failure run.
struct FaultRule
{
    WaitKind kind;
    // An answer of one path ends only that path's failures in the run: it says nothing of another
    // path's (a link that cuts only the large answers). Without it any answer ends the run: the key's
    // limit or the host as a whole.
    bool per_path;
    // Failures in a row, each of a request sent after the run's last wait began, after which every
    // request of the process waits; `spread`: only when they came from more than one request, so one
    // request the server always fails never holds a search on its own.
    int storm;
    bool spread;
    // The waits of its n-th wait in a run, the last one standing for every later one, in seconds before
    // their jitter (a 429's Retry-After, bounded, goes before the schedule).
    std::span<const double> schedule;
    // The quiet, in seconds outside the waits that held the requests, after which a failure starts a
    // run of its own.
    double quiet;
    // After its wait one request tries the server first; the rest wait for its word instead of going
    // out together into a server that may still fail them.
    bool probes;
    // Seconds a run may last before it ends the search; infinite for a run that never does.
    double limit;
    std::string_view ending;    // the sentence the search ends with
    std::string_view subject;   // of the pause line; "{}" stands for the failure's label
    std::string_view resumes;   // the pause line's last sentence
    std::string_view recovered; // a request sent after the wait has its answer
    std::string_view met;       // a wait this client met without causing it; "{}": the seconds left
    std::string_view over;      // the wait is over
    std::string_view countdown; // the owner's status while it runs, before the time left
};
extern const std::array<FaultRule, WAIT_KIND_COUNT> FAULT_RULES;
const FaultRule& rule_of(WaitKind kind);
// `text` with its "{}" replaced by `value`.
std::string filled(std::string_view text, std::string_view value);

// An error no other request of the search can get past: it ends the whole search, its record kept,
// instead of failing one candidate or one check.
class SearchEndingError : public RuntimeError
{
public:
    using RuntimeError::RuntimeError;
};

// A run of one kind that outlasted its limit: the server has failed every request for longer than the
// schedule's longest wait. Its text is the kind's ending sentence.
class ServerFaultError : public SearchEndingError
{
public:
    explicit ServerFaultError(WaitKind kind);
    WaitKind kind;
};

// The longest wait of the schedule; a Retry-After is obeyed up to it, and a failure run that lasts
// longer ends the search.
inline constexpr double MAX_RETRY_AFTER_SECONDS = 900.0;
// Server errors, unreachable connections or unreadable answers in a row before the search pauses:
// above the default of 8 tries, so that one request alone can never pause it.
inline constexpr int SERVER_ERROR_STORM = 10;
// The quiet, in seconds outside the waits that held the requests, after which a failure starts a run
// of its own instead of going on with the last one: longer than any wait the request flow puts
// between two tries (at most 36 s) or between two requests (at most 5 s).
inline constexpr double FAULT_RUN_GAP = 60.0;
// The schedule of every kind's waits: 10, 30, 60, 120, 300, 600, then 900 s.
inline constexpr std::array<double, 7> COOLDOWN_SCHEDULE = {10, 30, 60, 120, 300, 600, 900};
// The wait of the n-th step of `schedule` (COOLDOWN_SCHEDULE unless given), with its jitter.
double scheduled_cooldown(int step, std::span<const double> schedule = COOLDOWN_SCHEDULE);
// A 429's cooldown: the server's Retry-After up to the longest wait (a second at least), with up to a
// second of jitter, or the schedule's `step`.
double cooldown_seconds(std::optional<double> retry_after, int step,
                        std::span<const double> schedule = COOLDOWN_SCHEDULE);

// A 429 to a key at its own unslowed pace is an outlier, one request's bad luck rather than the
// server's limit, when the key's last OUTLIER_WINDOW requests (at least OUTLIER_SAMPLE of them) held no
// more than OUTLIER_SHARE refused, this one counted: a limit below the pace refuses far more. It is
// waited out for OUTLIER_WAIT seconds (or the server's Retry-After) and the pace is kept. A second 429
// of its run is no outlier.
inline constexpr std::int64_t OUTLIER_WINDOW = 1000;
inline constexpr std::int64_t OUTLIER_SAMPLE = 100;
inline constexpr double OUTLIER_SHARE = 0.005;
inline constexpr double OUTLIER_WAIT = 1.0;
// The slowest the key's pace is held to, in seconds between requests.
inline constexpr double MAX_INTERVAL = 5.0;
// How long a slowed pace takes to double again, in seconds, before it nears a pace the server refused.
inline constexpr double PACE_RECOVERY_HALF_LIFE = 4.0;

// A pace climbing back after a 429: from `from` seconds between requests at `start` (the end of the
// wait), halving every PACE_RECOVERY_HALF_LIFE; when `refused` (the key's interval the server refused)
// is known, quickly to just under it and then slowly past it, as TCP climbs back to the window that
// lost a packet. `from` 0: none.
struct PaceClimb
{
    double start = 0.0;
    double from = 0.0;
    double refused = 0.0;
};
// The interval `climb` has come to at `now`.
double climb_interval(const PaceClimb& climb, double now);
// The interval a slowed `current`, last stepped at `since`, steps down to at `now` on `climb` (none:
// halving from `current`); nothing before a step is due. `least`: a step to it or below is always due.
std::optional<double> climb_step(const PaceClimb& climb, double current, double since, double now, double least);

// One exchange as the model judges it.
struct Exchange
{
    Outcome outcome = Outcome::accepted;
    std::string path;         // "character/basic"
    std::string request;      // the address without its day: the same page of another day is the same request
    std::string label;        // the failure as the pause line names it ("HTTP 503", "OPENAPI00001")
    std::uint64_t client = 0; // the client that sent it
    double sent_at = 0;
    double now = 0; // the one clock reading the decision is made at
    std::optional<double> retry_after;
    std::string retry_after_text; // as the server wrote it, for the log
    bool held = true;             // may wait out a pause instead of spending its tries (a request of more than two)
    // The key's interval between requests when it was sent, and when its present stretch of sending
    // began (after an idle time; not after a wait).
    double key_interval = 0;
    double stretch_from = 0;
    double floor_drops_at = 0; // a floor at or below this no longer slows any caller: it goes
};

// What the exchange's outcome does.
struct Decision
{
    enum class Act
    {
        deliver,    // the answer goes to the caller
        retry,      // asked again, spending one of its tries
        wait_out,   // asked again once the wait that holds the requests is over, spending none
        end_search, // the run outlasted its limit
    };
    Act act = Act::deliver;
    std::optional<WaitKind> kind;  // the run the failure went on
    int count = 0;                 // its place in that run
    bool outlier = false;          // a 429 waited out briefly, the pace kept
    bool joined = false;           // part of a wait already begun (which a Retry-After may lengthen)
    std::optional<Deadline> began; // the wait this exchange began or lengthened
    Deadline run_waits_until;      // the end of the latest wait of the failure's run, if it made one
    double seconds = 0;            // that wait's length, as the line tells it
    double floor_before = 0, floor_after = 0;
    bool paced = false; // the key's pace changed: the line of waiting requests is spaced afresh
    // Kinds with a run that made a wait and is not over: the server has not recovered from those.
    std::array<bool, WAIT_KIND_COUNT> open{};
};

// The process-wide model. Every member takes the model's lock, which is taken last: nothing else is
// locked or called while it is held.
class ServerModel
{
public:
    struct Hold
    {
        Deadline until; // none when no wait was ever begun
        WaitKind kind = WaitKind::rate_limit;
        std::uint64_t by = 0; // the client that began it
    };
    // The latest wait of the process: a 429's cooldown, or a storm's pause.
    Hold hold() const;
    // The key's interval floor while it climbs back after a 429; 0: none.
    double floor() const;
    // Changes whenever the floor does, so that a request learns in one reading whether to look.
    std::uint64_t generation() const;

    class Admission;
    // What `exchange`'s outcome does, decided under one lock from one clock reading.
    // A probe's `admission` is given up with it.
    Decision judge(const Exchange& exchange, Admission& admission);

    // The runs a request goes out into after their wait, as their probe or behind it.
    class Admission
    {
    public:
        Admission() = default;
        ~Admission();
        Admission(Admission&& other) noexcept;
        Admission& operator=(Admission&&) = delete;
        Admission(const Admission&) = delete;

    private:
        friend class ServerModel;
        ServerModel* model_ = nullptr;
        std::vector<WaitKind> probing_; // the runs this request probes
    };
    // Whether a request of `path` may go out now: true, perhaps as the probe of a run whose wait is
    // over (`admission` holds that until the probe is judged); false once it has waited for another
    // probe's word, when the waits are read afresh. Throws CancelledError at `stop`, and the run's
    // ServerFaultError when the probe it waited for ended the search.
    // A request of a client whose search a run has ended goes no more: it ends too, unsent.
    bool admit(std::string_view path, std::uint64_t client, const Event& stop, Admission& admission);
    // Gives up what `admission` probes without a verdict (the probe was stopped or failed otherwise).
    void release(Admission& admission);

    // The place of the latest failure in the run of `kind`; 0: no run.
    int run_count(WaitKind kind) const;

    // Tests and the benches: the state at start-up; a wait of `kind` as another search's; a floor.
    void reset();
    void hold_for(WaitKind kind, Deadline until);
    void set_floor(double floor, double since, PaceClimb climb = {});

private:
    struct Run
    {
        int count = 0; // failures in a row
        int waits = 0; // the waits it made: its step on the schedule
        bool spread = false;
        bool outlier = false; // a 429 run whose first wait was an outlier's
        std::string first_request;
        double since = 0;                                         // its first failure
        double latest = -std::numeric_limits<double>::infinity(); // its latest counted failure
        // The latest failure of each path that failed since its last answer (one entry, "", for a kind
        // that any answer ends).
        std::map<std::string, double, std::less<>> failing;
        // When its latest wait began, and its end: a failure of a request sent before it began is
        // part of that wait.
        double wait_began = -std::numeric_limits<double>::infinity();
        Deadline wait_end;
        bool probe_out = false;    // a request tries the server after the wait
        std::uint64_t endings = 0; // the times it ended a search
        std::vector<std::uint64_t> ended; // the clients whose search it ended
    };

    // The key's pace after 429 answers.
    struct KeyPace
    {
        double floor = 0.0;
        double since = 0.0; // its latest step, or the end of the wait it climbs from
        PaceClimb climb;
        // Requests judged in the present stretch of sending, and the places among them of its latest
        // refusals.
        std::int64_t seen = 0;
        std::vector<std::int64_t> refusals;
        double stretch = 0.0;
    };

    // Whether a request of `path` goes out into `run`'s failures: any request for a kind that any
    // answer ends, else one of a path that failed.
    bool covers(WaitKind kind, const Run& run, std::string_view path) const;
    static Run closed(const Run& run);
    Decision answered(const Exchange& exchange);
    Decision failed(const Exchange& exchange, WaitKind kind);
    Decision rate_limited(const Exchange& exchange, Run& run, Decision decision);
    void count_request(const Exchange& exchange); // a request of the key's judged
    void open_kinds(Decision& decision) const;
    double quiet_from(const Run& run, double sent_at) const;
    Hold hold_locked() const;
    void set_hold(WaitKind kind, Deadline until, std::uint64_t by);
    void release_locked(Admission& admission);

    mutable std::mutex lock_;
    std::condition_variable probed_; // a probe was judged or given up
    std::array<Run, WAIT_KIND_COUNT> runs_{};
    std::array<Deadline, WAIT_KIND_COUNT> holds_{};
    std::array<std::uint64_t, WAIT_KIND_COUNT> holders_{};
    Deadline held_until_; // the latest end of any wait so far
    KeyPace pace_;
    std::atomic<std::uint64_t> generation_{0};
};
// Leaked, so that no static destructor can pull it from under a thread at exit.
ServerModel& server_model();

} // namespace kelvarn::core::equipment_engine
