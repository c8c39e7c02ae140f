// Request pacing per client and across the process, the cooldown schedule and the relaxation after
// accepted answers. Every wait goes through the clock seam. A request waiting for its slot or for a
// cooldown sleeps once: only a stop, a pause, a new cooldown or a step down of the pace (which spaces
// the line of waiting requests afresh) wakes it early.

#include "kelvarn/core/equipment_engine/api_client.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/platform.h"
#include "kelvarn/core/equipment_engine/api_client_internal.h"

namespace kelvarn::core::equipment_engine {

ProcessPace& process_pace()
{
    static auto* pace = new ProcessPace;
    return *pace;
}

namespace {

// The cooldown schedule of 429 answers without a Retry-After, and of server error storms.
constexpr std::array<double, 7> COOLDOWN_SCHEDULE = {10, 30, 60, 120, 300, 600, 900};

// How late past its slot, as a share of the interval, a claim still counts from the slot. Two
// requests are then never closer than three quarters of the interval, and on average no closer
// than the interval.
constexpr double PACE_CATCH_UP = 0.25;

// The kernel's default timer slack (50 us) lets a waiting thread wake late on every slot, which at
// millisecond intervals lowers the request rate by several per cent; pacing threads ask for 1 ns.
// Windows wakes a sleeper on its timer tick, 15.6 ms unless asked; the fast profile's slots are 2.5 ms apart.
void tighten_timer_slack()
{
    platform::tighten_timer_resolution();
}

// Sleeps until `end` on the monotonic clock in steps of at most `step`, testing the stop first.
// A step is at least a microsecond, so that a remainder lost to rounding still moves the clock.
template <typename CheckCancel> void wait_until(double end, double step, CheckCancel&& check)
{
    for (;;) {
        check();
        const double remaining = end - clock::monotonic();
        if (remaining <= 0)
            return;
        clock::sleep(std::max(1e-6, std::min(step, remaining)));
    }
}

// A slowed pace climbs back with the time since its latest 429, not with a count of answers: at one
// request in 5 s a count takes as long as the pace is slow. Each step needs an accepted answer to a
// request sent since the previous one, and lowers the interval by at least 15 % or comes a second
// after the one before, so the line of waiting requests is spaced afresh about once a second at most.
constexpr double PACE_RECOVERY_STEP = 0.85;
constexpr double PACE_STEP_SECONDS = 1.0;

// A climb that knows the pace the server refused goes quickly back to this share of it, the pace the
// server last took; then it creeps up to the refused pace over PACE_PROBE_SECONDS, slower the nearer
// it comes, and goes past it slowly at first, faster the longer the server takes it. Against a
// server whose limit is below the chosen pace the search runs at 80-100 % of that limit with a 429
// every few minutes; after a storm it is back at 90 % of its pace a minute after the fast part.
constexpr double PACE_KNEE_SHARE = 0.8;
constexpr double PACE_PROBE_SECONDS = 200.0;

// The interval `climb` has come to at `now`.
double climb_interval(const PaceClimb& climb, double now)
{
    const double t = std::max(0.0, now - climb.start);
    const double fast = climb.from * std::exp2(-t / PACE_RECOVERY_HALF_LIFE);
    if (!(climb.refused > 0))
        return fast;
    const double knee = climb.refused / PACE_KNEE_SHARE;
    if (fast > knee)
        return fast;
    const double reached = climb.from > knee ? PACE_RECOVERY_HALF_LIFE * std::log2(climb.from / knee) : 0.0;
    // The rate against the refused one follows a cube through 1 at PACE_PROBE_SECONDS after the knee.
    const double x = (t - reached) / PACE_PROBE_SECONDS - 1.0;
    return climb.refused / (1.0 + (1.0 - PACE_KNEE_SHARE) * x * x * x);
}

// The interval a slowed `current`, last stepped at `since`, steps down to at `now` on its climb
// (none: halving from `current`); nothing before a step is due. `least`: a step to it or below is
// always due, however small.
std::optional<double> climb_step(const PaceClimb& climb, double current, double since, double now, double least)
{
    if (!(now > since))
        return std::nullopt;
    const double next =
        climb.from > 0 ? climb_interval(climb, now) : current * std::exp2(-(now - since) / PACE_RECOVERY_HALF_LIFE);
    if (!(next < current))
        return std::nullopt;
    if (next <= current * PACE_RECOVERY_STEP || next <= least || now - since >= PACE_STEP_SECONDS)
        return next;
    return std::nullopt;
}

// The process-wide waits: the 429 cooldown's end and the storm pause's end and kind.
struct GlobalWaits
{
    double rate_limit_end = 0;
    double pause_end = 0;
    WaitKind pause_kind = WaitKind::server_errors;
};

GlobalWaits global_waits()
{
    std::lock_guard lock(process_pace().state_lock);
    return {process_pace().rate_limit_until, process_pace().server_pause_until, process_pace().server_pause_kind};
}

// The line of a wait met without causing it, `left` seconds before it ends.
std::string wait_met_line(WaitKind kind, long long left)
{
    const std::string seconds = std::to_string(left);
    switch (kind) {
    case WaitKind::server_errors:
        return "서버 오류로 일시 정지 중이라 " + seconds + "초 후 요청을 보냅니다.";
    case WaitKind::unreachable:
        return "서버에 연결할 수 없어 일시 정지 중이라 " + seconds + "초 후 요청을 보냅니다.";
    case WaitKind::unreadable:
        return "서버 응답을 읽을 수 없어 일시 정지 중이라 " + seconds + "초 후 요청을 보냅니다.";
    case WaitKind::rate_limit:
        break;
    }
    return "진행 중인 API 호출량 제한(429) 대기로 " + seconds + "초 후 요청을 보냅니다.";
}

std::string wait_over_line(WaitKind kind)
{
    switch (kind) {
    case WaitKind::server_errors:
        return "서버 오류 일시 정지가 끝나 요청을 다시 보냅니다.";
    case WaitKind::unreachable:
        return "서버 연결 불가 일시 정지가 끝나 요청을 다시 보냅니다.";
    case WaitKind::unreadable:
        return "서버 응답 불량 일시 정지가 끝나 요청을 다시 보냅니다.";
    case WaitKind::rate_limit:
        break;
    }
    return "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다.";
}

// How the wait governing a client's requests stands against what its owner was last told.
enum class WaitChange
{
    none,
    began,
    moved,
    ended,
};

// A request asleep in _pace, until its slot or the end of a cooldown. Fields guarded by the pace lock.
struct PaceWaiter
{
    std::condition_variable wake;
    bool woken = false;     // a stop, a pause or a new cooldown came
    bool in_line = false;   // holds `slot`
    bool overtaken = false; // its slot or a later one went out without it: it lines up again
    double slot = 0;
    double interval = 0;   // the one `slot` was spaced by
    double not_before = 0; // set when the request before it went out late
    double before = 0;     // the line's last slot before this one took `slot`
};

// Every waiter asleep in _pace, in the order they lay down, so those in line are in slot order.
// Guarded by the pace lock; a cooldown wakes them all.
std::vector<PaceWaiter*> pace_waiters;

// A slot goes out: every slot before it still asleep has lost its turn.
void overtake_before(const PaceWaiter* taken)
{
    for (PaceWaiter* w : pace_waiters) {
        if (w == taken)
            return;
        if (w->in_line)
            w->overtaken = true;
    }
}

// The waiter in line whose slot comes next after `w`'s.
PaceWaiter* next_in_line(const PaceWaiter* w)
{
    auto at = std::find(pace_waiters.begin(), pace_waiters.end(), w);
    const auto next = std::find_if(at + 1, pace_waiters.end(), [](const PaceWaiter* o) { return o->in_line; });
    return next == pace_waiters.end() ? nullptr : *next;
}

// The slot of `w` goes out now, taken by its own request or by one that found it overdue.
void go_out(PaceWaiter& w, double now)
{
    overtake_before(&w);
    if (now - w.slot > w.interval * PACE_CATCH_UP) {
        // Too late to count from the slot: the next request keeps three quarters of its interval from
        // this one, or the next slot counts from now.
        if (PaceWaiter* next = next_in_line(&w))
            next->not_before = std::max(next->not_before, now + next->interval * (1.0 - PACE_CATCH_UP));
        else if (process_pace().last_request == w.slot)
            process_pace().last_request = now;
    }
    w.in_line = false; // gone out: leaving hands nothing back
}

// The waiter holding the first slot in line, if any.
PaceWaiter* first_in_line()
{
    const auto first =
        std::find_if(pace_waiters.begin(), pace_waiters.end(), [](const PaceWaiter* w) { return w->in_line; });
    return first == pace_waiters.end() ? nullptr : *first;
}

// The first slot in line when its time has come but its waiter has not woken yet.
PaceWaiter* overdue_slot(double now)
{
    PaceWaiter* first = first_in_line();
    return first && first->slot <= now && first->not_before <= now ? first : nullptr;
}

// Gives `a` the slot of `b` and `b` that of `a`, so the line stays in slot order.
void swap_slots(PaceWaiter& a, PaceWaiter& b)
{
    std::swap(a.slot, b.slot);
    std::swap(a.interval, b.interval);
    std::swap(a.not_before, b.not_before);
    std::swap(a.before, b.before);
    std::iter_swap(std::find(pace_waiters.begin(), pace_waiters.end(), &a),
                   std::find(pace_waiters.begin(), pace_waiters.end(), &b));
}

// Holds a waiter in pace_waiters while it sleeps; on leaving, a slot that did not go out is handed
// back when nothing was claimed after it, so requests woken by a stop, a pause or a cooldown leave
// no gap at the end of the line. The pace lock is held on entry and taken again for the leaving.
class Enlisted
{
public:
    Enlisted(PaceWaiter& w, std::unique_lock<std::mutex>& lock) : w_(w), lock_(lock)
    {
        w_.woken = false;
        pace_waiters.push_back(&w_);
    }
    ~Enlisted()
    {
        if (!lock_.owns_lock())
            lock_.lock();
        const auto at = std::find(pace_waiters.begin(), pace_waiters.end(), &w_);
        if (w_.in_line) {
            const auto next = std::find_if(at + 1, pace_waiters.end(),
                                           [this](const PaceWaiter* o) { return o->in_line && o->before == w_.slot; });
            if (next != pace_waiters.end())
                (*next)->before = w_.before;
            else if (process_pace().last_request == w_.slot)
                process_pace().last_request = w_.before;
            w_.in_line = false;
        }
        pace_waiters.erase(at);
    }
    Enlisted(const Enlisted&) = delete;
    Enlisted& operator=(const Enlisted&) = delete;

private:
    PaceWaiter& w_;
    std::unique_lock<std::mutex>& lock_;
};

// A pace that steps down spaces the line afresh: every slot still asleep was spaced by the slower
// pace. They are all given up at once, before any is claimed again, so the line counts on from the
// last slot that went out and no burst makes up for the slots given up.
void respace_paced_requests()
{
    std::lock_guard pace(process_pace().pace_lock);
    const PaceWaiter* first = first_in_line();
    if (!first)
        return;
    process_pace().last_request = first->before;
    for (PaceWaiter* w : pace_waiters) {
        w->in_line = false;
        w->woken = true;
        w->wake.notify_one();
    }
}

} // namespace

void _wake_paced_requests()
{
    std::lock_guard pace(process_pace().pace_lock);
    for (PaceWaiter* w : pace_waiters) {
        w->woken = true;
        w->wake.notify_one();
    }
}

void AdaptiveApiClient::_pace()
{
    tighten_timer_slack();
    PaceWaiter waiter;
    // Declared after `waiter`, so dropped before it; never listened to or dropped under the pace lock,
    // as an event calls its listeners under its own lock and they take the pace lock.
    std::shared_ptr<void> stop_listener, pause_listener;
    bool listening = false; // the handles own the listening but point to nothing
    const std::function<bool()> woken = [this, w = &waiter] {
        return w->woken || cancel_event->is_set() || (pause_event && pause_event->is_set());
    };
    for (;;) {
        check_cancel(); // a pause is waited out here, with the pace lock free
        note_wait();
        note_pace();
        std::unique_lock pace(process_pace().pace_lock);
        // Tested directly: no pause is waited out while the pace lock is held.
        if (cancel_event->is_set())
            throw CancelledError();
        // Read under the pace lock: a cooldown that starts later wakes this waiter once it sleeps.
        double cooldown_end;
        {
            std::lock_guard lock(_state_lock);
            cooldown_end = _rate_limit_until;
        }
        {
            std::lock_guard lock(process_pace().state_lock);
            cooldown_end = std::max({cooldown_end, process_pace().rate_limit_until, process_pace().server_pause_until});
        }
        const double now = clock::monotonic();
        const bool cooling = cooldown_end > now;
        double interval = 0;
        double due = 0;
        if (!cooling) {
            {
                std::lock_guard lock(_state_lock);
                interval = current_interval;
            }
            {
                std::lock_guard lock(process_pace().state_lock);
                interval = std::max(interval, process_pace().interval_floor);
            }
            due = process_pace().last_request + interval;
            if (due <= now) {
                // A waiter woken a little after its slot keeps the slot's time, so that wake-up delays
                // do not add up to a lower rate; later than that (an idle pause, a cooldown) starts
                // afresh from now, with no burst to make up for it.
                process_pace().last_request = now - due <= interval * PACE_CATCH_UP ? due : now;
                overtake_before(nullptr);
                return;
            }
            // A waiter a busy machine wakes late would hold the whole line back: a request that is
            // running takes its slot, and the waiter lines up again when it wakes.
            if (PaceWaiter* late = overdue_slot(now)) {
                go_out(*late, now);
                late->overtaken = true;
                return;
            }
        }
        if (!listening) {
            pace.unlock();
            listening = true;
            const auto wake = [w = &waiter] {
                std::lock_guard lock(process_pace().pace_lock);
                w->woken = true;
                w->wake.notify_one();
            };
            stop_listener = cancel_event->listen(wake);
            if (pause_event)
                pause_listener = pause_event->listen(wake);
            continue; // everything is read afresh
        }
        if (cooling) {
            const Enlisted enlisted(waiter, pace);
            clock::sleep_until(cooldown_end, waiter.wake, pace, woken);
            continue; // the ends are read afresh: a cooldown extended meanwhile is honoured
        }
        // The slot is this request's own from now: later requests line up behind it while it sleeps.
        waiter.in_line = true;
        waiter.overtaken = false;
        waiter.slot = due;
        waiter.interval = interval;
        waiter.not_before = 0;
        waiter.before = process_pace().last_request;
        process_pace().last_request = due;
        const Enlisted enlisted(waiter, pace);
        double wake_at = due;
        // Woken early, or robbed of its slot by a running request, it lines up again (the loop goes round).
        while (!clock::sleep_until(wake_at, waiter.wake, pace, woken) && !waiter.overtaken) {
            const double woke = clock::monotonic();
            // Slots go out in order: one still held by a waiter woken later than this one passes to
            // this one, and that waiter takes this one's slot when it wakes.
            if (PaceWaiter* first = first_in_line(); first != &waiter)
                swap_slots(*first, waiter);
            if (woke < std::max(waiter.slot, waiter.not_before)) {
                wake_at = std::max(waiter.slot, waiter.not_before); // the request before went out late
                continue;
            }
            go_out(waiter, woke);
            return;
        }
    }
}

void AdaptiveApiClient::_record_answer_time(double seconds)
{
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return;
    // The first answer sets it; later ones move it a fifth of the way, so one slow answer does not
    // double the threads of a search.
    double old = answer_seconds_.load();
    double next;
    do {
        next = old == 0.0 ? seconds : old + (seconds - old) * 0.2;
    } while (!answer_seconds_.compare_exchange_weak(old, next));
}

int AdaptiveApiClient::wanted_concurrency(int floor) const
{
    const int least = std::max(1, floor);
    const double interval = std::max(base_interval, 1e-3);
    // The small allowance keeps a product that rounding lifts above a whole number at that number.
    const double wanted = std::ceil(answer_seconds() / interval * CONCURRENCY_HEADROOM - 1e-6);
    if (!(wanted > double(least)))
        return least;
    // Only the pace decides the rate: more requests in flight wait longer for their slots but never
    // send more, so the count may grow to the cap whatever the search's own count.
    return std::max(least, int(std::min(wanted, double(MAX_CONCURRENT_REQUESTS))));
}

void AdaptiveApiClient::_sleep_cancelable(double seconds)
{
    const double total = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
    const double end = clock::monotonic() + total;
    std::optional<long long> reported;
    for (;;) {
        check_cancel();
        const double remaining = end - clock::monotonic();
        if (remaining <= 0) {
            cooldown_cb(0);
            return;
        }
        const double shown_real = std::floor(remaining + 0.999);
        const long long shown = shown_real > double(std::numeric_limits<int>::max())
                                    ? std::numeric_limits<int>::max()
                                    : static_cast<long long>(shown_real);
        if (shown != reported) {
            cooldown_cb(int(shown));
            reported = shown;
        }
        // The countdown advances by seconds, but a stop is noticed within 0.05 s.
        wait_until(clock::monotonic() + std::min(1.0, remaining), 0.05, [this] { check_cancel(); });
    }
}

void AdaptiveApiClient::_on_success(double sent_at)
{
    end_unreachable_run(sent_at);
    bool was_paused = false;
    {
        std::lock_guard lock(_state_lock);
        _server_recovery_owed = _server_recovery_owed || server_error_pauses > 0;
        if (sent_at > _last_server_error_at) {
            consecutive_server_errors = 0;
            server_error_pauses = 0;
            server_errors_spread = false;
            first_server_error_url.clear();
        }
        if (_server_recovery_owed && sent_at > _last_server_error_at && sent_at >= _server_pause_until) {
            was_paused = true;
            _server_recovery_owed = false;
        }
    }
    accept_pace(sent_at);
    if (was_paused)
        log_cb("서버 응답 회복 확인. 검색을 자동 재개합니다.");
}

void AdaptiveApiClient::accept_pace(double sent_at)
{
    bool was_limited = false;
    std::optional<std::pair<double, double>> relaxed;
    bool stepped = false; // an interval or the floor stepped down
    double global_end = 0;
    {
        std::lock_guard lock(process_pace().state_lock);
        global_end = process_pace().rate_limit_until;
    }
    const double now = clock::monotonic();
    {
        std::lock_guard lock(_state_lock);
        // A run still open owes its recovery line, whoever ended the count.
        _rate_limit_recovery_owed = _rate_limit_recovery_owed || consecutive_429 > 0;
        // An answer to a request sent before the latest 429 says nothing of the server since: under
        // parallel requests it would keep the schedule from ever climbing.
        if (sent_at > _last_429_at)
            consecutive_429 = 0;
        // Only a request sent once the wait was over shows that the search really goes on.
        const double wait_end = std::max(_rate_limit_until, global_end);
        if (_rate_limit_recovery_owed && sent_at > _last_429_at && sent_at >= wait_end) {
            was_limited = true;
            _rate_limit_recovery_owed = false;
        }
        // An answer to a request sent before the latest step (or inside the wait) says nothing of the
        // pace since.
        if (current_interval > base_interval && sent_at >= _interval_since) {
            if (const auto next = climb_step(_climb, current_interval, _interval_since, now, base_interval)) {
                const double old = current_interval;
                current_interval = std::max(base_interval, *next);
                if (current_interval == base_interval)
                    _climb = {};
                _interval_since = now;
                stepped = true;
                if (old - current_interval >= 0.01)
                    relaxed = std::make_pair(old, current_interval);
            }
        }
    }
    {
        std::lock_guard lock(process_pace().state_lock);
        ProcessPace& pace = process_pace();
        // Below this the floor no longer slows the fastest pace a caller allows: it drops.
        const double dropped = std::max(minimum_interval * 1.05, 0.003);
        if (pace.interval_floor > 0 && sent_at >= pace.floor_since) {
            if (const auto next = climb_step(pace.floor_climb, pace.interval_floor, pace.floor_since, now, dropped)) {
                pace.interval_floor = *next;
                if (pace.interval_floor <= dropped) {
                    pace.interval_floor = 0.0;
                    pace.floor_climb = {};
                }
                pace.floor_since = now;
                stepped = true;
            }
        }
    }
    if (stepped) {
        process_pace().generation.fetch_add(1, std::memory_order_release);
        respace_paced_requests();
    }
    if (was_limited)
        log_cb("API 제한 해제 확인. 검색을 자동 재개합니다.");
    if (relaxed)
        log_cb("API 호출 간격 완화: " + detail::fixed(relaxed->first, 4) + "초 → " + detail::fixed(relaxed->second, 4) +
               "초");
}

void AdaptiveApiClient::tell_in_turn(std::uint64_t ticket, const std::function<void()>& tell)
{
    const auto my_turn = [&] { return _reports_told + 1 == ticket; };
    {
        // Declared before the lock, so dropped with it free: the event calls its listeners under its
        // own lock, and they take the report lock.
        std::shared_ptr<void> listener;
        std::unique_lock turn(_report_lock);
        if (!my_turn()) {
            // An owner's callback that never returns must not hold this request past a stop.
            turn.unlock();
            listener = cancel_event->listen([this] {
                std::unique_lock wake(_report_lock); // a waiter between its test and its sleep hears it
                wake.unlock();
                _report_turn.notify_all();
            });
            turn.lock();
            _report_turn.wait(turn, [&] { return my_turn() || cancel_event->is_set(); });
            if (!my_turn()) {
                _reports_dropped.push_back(ticket); // the turn passes over it when it comes
                turn.unlock();
                throw CancelledError();
            }
        }
    }
    // The turn is this report's until it is told: no lock is held across the callback. The next
    // report's turn comes also when this one's callback throws.
    struct Told
    {
        AdaptiveApiClient& client;
        ~Told()
        {
            {
                std::lock_guard turn(client._report_lock);
                ++client._reports_told;
                auto& dropped = client._reports_dropped;
                for (auto next = std::find(dropped.begin(), dropped.end(), client._reports_told + 1);
                     next != dropped.end();
                     next = std::find(dropped.begin(), dropped.end(), client._reports_told + 1)) {
                    dropped.erase(next);
                    ++client._reports_told;
                }
            }
            client._report_turn.notify_all();
        }
    } told{*this};
    // The owner's fault stays the owner's: a report that throws ends neither the request nor the search.
    try {
        tell();
    } catch (...) {
    }
}

void AdaptiveApiClient::show_wait(double end, WaitKind kind)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(_state_lock);
        if (end <= _wait_shown_end && kind == _wait_shown_kind)
            return; // a later end is already shown
        _wait_shown_end = std::max(end, _wait_shown_end);
        _wait_shown_kind = kind;
        end = _wait_shown_end;
        ticket = ++_reports_decided;
    }
    tell_in_turn(ticket, [&] { wait_cb(end, kind); });
}

void AdaptiveApiClient::note_wait()
{
    // A report decided here reaches the owner before any decided after it; the log line may follow.
    GlobalWaits global = global_waits();
    WaitChange change = WaitChange::none;
    double end = 0;
    double now = 0;
    WaitKind kind = WaitKind::rate_limit;
    bool own_pause = false;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(_state_lock);
        // Read under the lock that orders the decisions: a thread that read before another cannot
        // tell an older state after it. Both process-wide ends only ever move later.
        now = clock::monotonic();
        _global_end_seen = global.rate_limit_end = std::max(global.rate_limit_end, _global_end_seen);
        if (global.pause_end > _global_pause_seen) {
            _global_pause_seen = global.pause_end;
            _global_pause_kind_seen = global.pause_kind;
        }
        end = std::max(_rate_limit_until, global.rate_limit_end);
        // The pause counts as the wait only when no 429 cooldown holds the requests as long.
        if (_global_pause_seen > end) {
            end = _global_pause_seen;
            kind = _global_pause_kind_seen;
            own_pause = _server_pause_until >= end; // begun by this client: announced there
        }
        if (end > now) {
            if (end != _wait_shown_end || kind != _wait_shown_kind) {
                change = _wait_shown_end > now ? WaitChange::moved : WaitChange::began;
                _wait_shown_end = end;
                _wait_shown_kind = kind;
            }
        } else if (_wait_shown_end > 0) {
            change = WaitChange::ended;
            kind = _wait_shown_kind;
            _wait_shown_end = 0;
        }
        if (change != WaitChange::none)
            ticket = ++_reports_decided;
    }
    if (change == WaitChange::none)
        return;
    tell_in_turn(ticket, [&] { wait_cb(change == WaitChange::ended ? 0.0 : end, kind); });
    if (change == WaitChange::began && !own_pause) {
        // A wait this client met without causing it: another search's 429 or pause, or one before a stop.
        log_cb(wait_met_line(kind, static_cast<long long>(std::ceil(end - now))));
    } else if (change == WaitChange::ended) {
        log_cb(wait_over_line(kind));
    }
}

void AdaptiveApiClient::note_pace()
{
    // One reading on every request; the locks only when some interval or the floor has moved.
    const std::uint64_t generation = process_pace().generation.load(std::memory_order_acquire);
    if (_pace_seen.load(std::memory_order_relaxed) == generation)
        return;
    double floor = 0;
    {
        std::lock_guard lock(process_pace().state_lock);
        floor = process_pace().interval_floor;
    }
    double rate = 0;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(_state_lock);
        // A thread that read an older generation may hold an older floor: the newer word stands.
        if (generation < _pace_decided_generation)
            return;
        _pace_decided_generation = generation;
        _pace_seen.store(generation, std::memory_order_relaxed);
        const double interval = std::max(current_interval, floor);
        rate = interval > base_interval ? 1.0 / interval : 0.0;
        if (rate == _pace_shown)
            return;
        _pace_shown = rate;
        ticket = ++_reports_decided;
    }
    tell_in_turn(ticket, [&] { pace_cb(rate); });
}

double AdaptiveApiClient::_cooldown_seconds(std::optional<double> retry_after)
{
    // A server's Retry-After is obeyed up to the schedule's longest wait: one answer must not stop
    // every search of the process for longer than the schedule itself ever would.
    if (retry_after)
        return (*retry_after >= 1.0 ? std::min(*retry_after, MAX_RETRY_AFTER_SECONDS) : 1.0) +
               detail::uniform(0.0, 1.0);
    return scheduled_cooldown(consecutive_429);
}

double scheduled_cooldown(int run)
{
    const int index = std::clamp(run - 1, 0, int(COOLDOWN_SCHEDULE.size()) - 1);
    const double delay = COOLDOWN_SCHEDULE[std::size_t(index)];
    return delay + detail::uniform(0.0, std::min(delay * 0.2, 5.0));
}

} // namespace kelvarn::core::equipment_engine
