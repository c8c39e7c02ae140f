// What a client tells its owner of the waits, the pace and the retries that hold its requests: each
// report once per change, in the order decided, with no lock held across the owner's callback.

#include "kelvarn/core/equipment_engine/api_client.h"

#include <algorithm>
#include <cmath>

#include "kelvarn/base/clock.h"

namespace kelvarn::core::equipment_engine {

namespace {

// How the wait that holds a client's requests stands against what its owner was last told.
enum class WaitChange
{
    none,
    began,
    moved,
    ended,
};

} // namespace

ServerModel::Hold AdaptiveApiClient::holding() const
{
    ServerModel::Hold hold = server_model().hold();
    std::lock_guard lock(state_lock_);
    // The process's wait counts only when this client's own cooldown does not hold it as long.
    if (!(hold.until > state_.rate_limit_until))
        hold = {state_.rate_limit_until, WaitKind::rate_limit, client_id_};
    return hold;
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

void AdaptiveApiClient::show_wait(Deadline end, WaitKind kind)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(state_lock_);
        if (end <= state_.shown && kind == state_.shown_kind)
            return; // a later end is already shown
        state_.shown = state_.shown.later(end);
        state_.shown_kind = kind;
        end = state_.shown;
        ticket = ++state_.reports_decided;
    }
    tell_in_turn(ticket, [&] { reports_.wait(end.when(), kind); });
}

void AdaptiveApiClient::note_wait()
{
    // A report decided here reaches the owner before any decided after it; the log line may follow.
    const ServerModel::Hold hold = holding();
    WaitChange change = WaitChange::none;
    WaitKind kind = hold.kind;
    bool own = false;
    double now = 0;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(state_lock_);
        State& s = state_;
        now = clock::monotonic();
        if (hold.until.holds(now)) {
            if (hold.until != s.shown || kind != s.shown_kind) {
                change = s.shown.holds(now) ? WaitChange::moved : WaitChange::began;
                s.shown = hold.until;
                s.shown_kind = kind;
            }
            own = hold.by == client_id_; // announced where it began
        } else if (s.shown.set()) {
            change = WaitChange::ended;
            kind = s.shown_kind;
            s.shown = {};
        }
        if (change != WaitChange::none)
            ticket = ++s.reports_decided;
    }
    if (change == WaitChange::none)
        return;
    tell_in_turn(ticket, [&] { reports_.wait(change == WaitChange::ended ? 0.0 : hold.until.when(), kind); });
    if (change == WaitChange::began && !own) {
        // A wait this client met without causing it: another search's, or one begun before a stop.
        log_cb(filled(rule_of(kind).met, std::to_string(static_cast<long long>(std::ceil(hold.until.left(now))))));
    } else if (change == WaitChange::ended) {
        log_cb(std::string(rule_of(kind).over));
    }
}

void AdaptiveApiClient::note_pace()
{
    // One reading on every request; the locks only when the floor or this client's interval moved.
    const std::uint64_t generation = server_model().generation();
    if (_pace_seen.load(std::memory_order_relaxed) == generation)
        return;
    const double floor = server_model().floor();
    double rate = 0;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(state_lock_);
        State& s = state_;
        // A thread that read an older generation may hold an older floor: the newer word stands.
        if (generation < s.pace_generation)
            return;
        s.pace_generation = generation;
        _pace_seen.store(generation, std::memory_order_relaxed);
        const double interval = std::max(s.current_interval, floor);
        rate = interval > base_interval ? 1.0 / interval : 0.0;
        if (rate == s.pace_shown)
            return;
        s.pace_shown = rate;
        ticket = ++s.reports_decided;
    }
    tell_in_turn(ticket, [&] { reports_.pace(rate); });
}

void AdaptiveApiClient::note_retry(bool& counted, const std::string& subject, int attempt, int budget)
{
    const std::string text = (subject.empty() ? std::string("서버") : subject) + " 응답을 다시 요청하는 중 · " +
                             std::to_string(attempt) + "/" + std::to_string(budget) + "회";
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(state_lock_);
        if (!counted)
            ++state_.retrying;
        counted = true;
        ticket = ++state_.reports_decided;
    }
    tell_in_turn(ticket, [&] { reports_.retry(text); });
}

void AdaptiveApiClient::note_slow(bool on)
{
    std::uint64_t ticket = 0;
    std::string text;
    {
        std::lock_guard lock(state_lock_);
        State& s = state_;
        s.slow += on ? 1 : -std::min(1, s.slow);
        // The first slow exchange says so and the last one's end takes it back; a retry's word stands.
        if (s.retrying > 0 || (on ? s.slow != 1 : s.slow != 0))
            return;
        text = on ? std::string(SLOW_ANSWER_STATUS) : std::string();
        ticket = ++s.reports_decided;
    }
    tell_in_turn(ticket, [&] { reports_.retry(text); });
}

void AdaptiveApiClient::end_retry()
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(state_lock_);
        if (--state_.retrying > 0)
            return; // another request is still asked again: its word stands
        ticket = ++state_.reports_decided;
    }
    tell_in_turn(ticket, [&] { reports_.retry(std::string()); });
}

} // namespace kelvarn::core::equipment_engine
