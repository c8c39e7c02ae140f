// Request pacing per client and across the process, the cooldown schedule and the relaxation after
// accepted answers. Every wait goes through the clock seam and polls the stop event in short steps.

#include "kelvarn/core/equipment_engine/api_client.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__linux__)
#include <sys/prctl.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#endif

#include "kelvarn/base/clock.h"
#include "kelvarn/core/equipment_engine/api_client_internal.h"

namespace kelvarn::core::equipment_engine {

std::mutex _GLOBAL_API_PACE_LOCK;
double _GLOBAL_API_LAST_REQUEST = 0.0;
std::recursive_mutex _GLOBAL_API_STATE_LOCK;
double _GLOBAL_API_RATE_LIMIT_UNTIL = 0.0;
double _GLOBAL_API_INTERVAL_FLOOR = 0.0;
int _GLOBAL_API_SUCCESS_STREAK = 0;

namespace {

// Many threads slow a loaded machine, and with it the answers they time; without a bound the pool
// would grow on its own delays. Three times the fast profile's 40 threads cover answers of up to
// 0.2 s.
constexpr double MAX_CONCURRENCY_GROWTH = 3.0;

// How late past its slot, as a share of the interval, a claim still counts from the slot. Two
// requests are then never closer than three quarters of the interval, and on average no closer
// than the interval.
constexpr double PACE_CATCH_UP = 0.25;

// The kernel's default timer slack (50 us) lets a waiting thread wake late on every slot, which at
// millisecond intervals lowers the request rate by several per cent; pacing threads ask for 1 ns.
// Windows wakes a sleeper on its timer tick, 15.6 ms unless asked: the process asks for 1 ms once, for
// the rest of its life (the fast profile's slots are 2.5 ms apart).
void tighten_timer_slack()
{
#if defined(__linux__)
    thread_local bool done = false;
    if (!done) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
#elif defined(_WIN32)
    static const bool done = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)done;
#endif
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

} // namespace

void AdaptiveApiClient::_pace()
{
    tighten_timer_slack();
    for (;;) {
        check_cancel();
        double own_until;
        {
            std::lock_guard lock(_state_lock);
            own_until = _rate_limit_until;
        }
        double global_until;
        {
            std::lock_guard lock(_GLOBAL_API_STATE_LOCK);
            global_until = _GLOBAL_API_RATE_LIMIT_UNTIL;
        }
        const double cooldown_end = std::max(own_until, global_until);
        if (cooldown_end > clock::monotonic()) {
            wait_until(cooldown_end, 0.05, [this] { check_cancel(); });
            continue; // the ends are read afresh: a cooldown extended meanwhile is honoured
        }

        double wait;
        {
            std::lock_guard pace(_GLOBAL_API_PACE_LOCK);
            // Tested directly: no pause is waited out while the pace lock is held.
            if (cancel_event->is_set())
                throw CancelledError();
            double interval;
            {
                std::lock_guard lock(_state_lock);
                interval = current_interval;
            }
            {
                std::lock_guard lock(_GLOBAL_API_STATE_LOCK);
                interval = std::max(interval, _GLOBAL_API_INTERVAL_FLOOR);
            }
            const double now = clock::monotonic();
            const double due = _GLOBAL_API_LAST_REQUEST + interval;
            wait = due - now;
            if (wait <= 0) {
                // A waiter woken a little after its slot keeps the slot's time, so that wake-up delays
                // do not add up to a lower rate; later than that (an idle pause, a cooldown) starts
                // afresh from now, with no burst to make up for it.
                _GLOBAL_API_LAST_REQUEST = now - due <= interval * PACE_CATCH_UP ? due : now;
                return;
            }
        }
        const double start = clock::monotonic();
        // A wait too small to move the clock's reading still sleeps once.
        wait_until(std::max(start + wait, std::nextafter(start, 1e300)), 0.02, [this] { check_cancel(); });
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
    const double most = std::min(double(MAX_CONCURRENT_REQUESTS), double(least) * MAX_CONCURRENCY_GROWTH);
    return std::max(least, int(std::min(wanted, most)));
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

void AdaptiveApiClient::_on_success()
{
    bool was_limited = false;
    std::optional<std::pair<double, double>> relaxed;
    {
        std::lock_guard lock(_state_lock);
        was_limited = consecutive_429 > 0;
        consecutive_429 = 0;
        ++success_streak;
        if (success_streak >= 80 && current_interval > base_interval) {
            const double old = current_interval;
            current_interval = std::max(base_interval, old * 0.85);
            success_streak = 0;
            if (old - current_interval >= 0.01)
                relaxed = std::make_pair(old, current_interval);
        }
    }
    {
        std::lock_guard lock(_GLOBAL_API_STATE_LOCK);
        ++_GLOBAL_API_SUCCESS_STREAK;
        if (_GLOBAL_API_SUCCESS_STREAK >= 120 && _GLOBAL_API_INTERVAL_FLOOR > 0) {
            _GLOBAL_API_INTERVAL_FLOOR *= 0.85;
            if (_GLOBAL_API_INTERVAL_FLOOR <= std::max(minimum_interval * 1.05, 0.003))
                _GLOBAL_API_INTERVAL_FLOOR = 0.0;
            _GLOBAL_API_SUCCESS_STREAK = 0;
        }
    }
    if (was_limited)
        log_cb("API 제한 해제 확인. 검색을 자동 재개합니다.");
    if (relaxed)
        log_cb("API 호출 간격 완화: " + detail::fixed(relaxed->first, 4) + "초 → " + detail::fixed(relaxed->second, 4) +
               "초");
}

double AdaptiveApiClient::_cooldown_seconds(std::optional<double> retry_after)
{
    if (retry_after)
        return std::max(1.0, *retry_after) + detail::uniform(0.0, 1.0);
    static constexpr std::array<double, 7> schedule = {10, 30, 60, 120, 300, 600, 900};
    const int index = std::clamp(consecutive_429 - 1, 0, int(schedule.size()) - 1);
    const double delay = schedule[std::size_t(index)];
    return delay + detail::uniform(0.0, std::min(delay * 0.2, 5.0));
}

} // namespace kelvarn::core::equipment_engine
