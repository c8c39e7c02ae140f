// The line of requests waiting for their slot of the key's pace, shared by every client of the
// process. Every wait goes through the clock seam. A request waiting for its slot or for a wait sleeps
// once: only a stop, a pause, a new wait or a step down of the pace (which spaces the line of waiting
// requests afresh) wakes it early.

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

// How late past its slot, as a share of the interval, a claim still counts from the slot. Two
// requests are then never closer than three quarters of the interval, and on average no closer
// than the interval.
constexpr double PACE_CATCH_UP = 0.25;

// How long the fastest spacing of a slot stands for the key's interval, and the time without a request
// after which the key's sending begins a new stretch.
constexpr double KEY_INTERVAL_SPAN = 1.0;
constexpr double IDLE_GAP = 5.0;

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

// A slot spaced by `interval` went out at `at` (the pace lock held): the key's interval is the fastest
// a slot was spaced by in the last second, and a slot after an idle time, not after a wait, begins a
// new stretch of sending.
void note_claim(double interval, double at, bool waited)
{
    ProcessPace& line = process_pace();
    if (at - line.key_interval_at > KEY_INTERVAL_SPAN || interval <= line.key_interval) {
        line.key_interval = interval;
        line.key_interval_at = at;
    }
    if (!waited && at - line.last_claim > IDLE_GAP)
        line.stretch_from = at;
    line.last_claim = at;
}

} // namespace

// A pace that steps down spaces the line afresh: every slot still asleep was spaced by the slower
// pace. They are all given up at once, before any is claimed again, so the line counts on from the
// last slot that went out and no burst makes up for the slots given up.
void detail::respace_paced_requests()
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
    bool waited = false;    // a wait held this request: its slot starts no new stretch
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
        // Read under the pace lock: a wait that begins later wakes this waiter once it sleeps.
        Deadline hold = holding().until;
        const double now = clock::monotonic();
        bool cooling = hold.holds(now);
        double interval = 0;
        double due = 0;
        if (!cooling) {
            const double floor = server_model().floor();
            double own = 0, own_last = 0;
            {
                std::lock_guard lock(state_lock_);
                own = std::max(state_.current_interval, floor);
                own_last = state_.own_last;
            }
            // The line is spaced by the key's pace; a client slower than the key (a detail window at
            // another speed beside a search) keeps its own interval from its own last request, waiting
            // for it outside the line, so that it neither holds the faster requests behind its slot nor
            // goes faster than its own pace.
            interval = std::max(floor, std::min(own, key_interval_at(now, own)));
            if (own > interval && own_last + own > now) {
                hold = Deadline::at(own_last + own);
                cooling = true;
            }
        }
        if (!cooling) {
            due = process_pace().last_request + interval;
            if (due <= now) {
                // A waiter woken a little after its slot keeps the slot's time, so that wake-up delays
                // do not add up to a lower rate; later than that (an idle pause, a cooldown) starts
                // afresh from now, with no burst to make up for it.
                process_pace().last_request = now - due <= interval * PACE_CATCH_UP ? due : now;
                overtake_before(nullptr);
                claimed(interval, now, now, waited);
                return;
            }
            // A waiter a busy machine wakes late would hold the whole line back: a request that is
            // running takes its slot, and the waiter lines up again when it wakes.
            if (PaceWaiter* late = overdue_slot(now)) {
                go_out(*late, now);
                late->overtaken = true;
                claimed(late->interval, now, now, waited);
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
            waited = true;
            clock::sleep_until(hold.when(), waiter.wake, pace, woken);
            continue; // the ends are read afresh: a wait lengthened meanwhile is honoured
        }
        // The slot is this request's own from now: later requests line up behind it while it sleeps.
        waiter.in_line = true;
        waiter.overtaken = false;
        waiter.slot = due;
        waiter.interval = interval;
        waiter.not_before = 0;
        waiter.before = process_pace().last_request;
        process_pace().last_request = due;
        {
            std::lock_guard lock(state_lock_);
            state_.own_last = due; // held for this client's own pace while it sleeps
        }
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
            claimed(waiter.interval, woke, woke, waited);
            return;
        }
    }
}

double AdaptiveApiClient::key_interval_at(double now, double own) const
{
    const ProcessPace& line = process_pace();
    return line.key_interval > 0 && now - line.key_interval_at <= KEY_INTERVAL_SPAN ? line.key_interval : own;
}

void AdaptiveApiClient::claimed(double interval, double slot, double at, bool waited)
{
    note_claim(interval, at, waited);
    std::lock_guard lock(state_lock_);
    state_.own_last = slot;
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
    sleep_until(Deadline::after(clock::monotonic(), std::isnan(seconds) ? 0.0 : seconds));
}

void AdaptiveApiClient::sleep_until(Deadline end)
{
    std::optional<long long> reported;
    for (;;) {
        check_cancel();
        // One reading a pass: the step ends at the deadline itself, never at a time left added back on.
        const double now = clock::monotonic();
        const double remaining = end.left(now);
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
        wait_until(std::min(end.when(), now + 1.0), 0.05, [this] { check_cancel(); });
    }
}

} // namespace kelvarn::core::equipment_engine
