// The failure runs, the waits they make and the key's pace, judged one exchange at a time.

#include "kelvarn/core/equipment_engine/server_model.h"

#include <algorithm>
#include <cmath>

#include "kelvarn/base/clock.h"
#include "kelvarn/core/equipment_engine/api_client_internal.h"

namespace kelvarn::core::equipment_engine {

namespace {

// Each step of a climb needs an answer to a request sent since the step before, and lowers the
// interval by at least 15 % or comes a second after it, so the line of waiting requests is spaced
// afresh about once a second at most.
constexpr double PACE_RECOVERY_STEP = 0.85;
constexpr double PACE_STEP_SECONDS = 1.0;

// A climb that knows the interval the server refused goes quickly back to this share of its rate,
// then creeps up to it over PACE_PROBE_SECONDS, slower the nearer it comes, and past it slowly at
// first, faster the longer the server takes it: against a server that allows less than the key's
// pace the search runs at 80-100 % of that limit with a 429 every few minutes.
constexpr double PACE_KNEE_SHARE = 0.8;
constexpr double PACE_PROBE_SECONDS = 200.0;

// A 429 slows the key by this factor (the first of a run to twice the interval it was refused at), and
// to 100 requests a second at least.
constexpr double PACE_SLOWDOWN = 1.6;
constexpr double SLOWEST_FIRST_STEP = 0.01;

} // namespace

std::optional<WaitKind> fault_of(Outcome outcome)
{
    switch (outcome) {
    case Outcome::rate_limited:
        return WaitKind::rate_limit;
    case Outcome::server_error:
        return WaitKind::server_errors;
    case Outcome::unreachable:
        return WaitKind::unreachable;
    case Outcome::unreadable:
        return WaitKind::unreadable;
    case Outcome::accepted:
    case Outcome::refused:
    case Outcome::temporary:
        break;
    }
    return std::nullopt;
}

const FaultRule& rule_of(WaitKind kind)
{
    return FAULT_RULES[std::size_t(kind)];
}

std::string filled(std::string_view text, std::string_view value)
{
    std::string out(text);
    if (const std::size_t at = out.find("{}"); at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

ServerFaultError::ServerFaultError(WaitKind kind_) : SearchEndingError(std::string(rule_of(kind_).ending)), kind(kind_)
{
}

double scheduled_cooldown(int step, std::span<const double> schedule)
{
    const int index = std::clamp(step - 1, 0, int(schedule.size()) - 1);
    const double delay = schedule[std::size_t(index)];
    return delay + detail::uniform(0.0, std::min(delay * 0.2, 5.0));
}

double cooldown_seconds(std::optional<double> retry_after, int step, std::span<const double> schedule)
{
    // One answer must not stop every search of the process for longer than the schedule ever would.
    if (retry_after)
        return (*retry_after >= 1.0 ? std::min(*retry_after, MAX_RETRY_AFTER_SECONDS) : 1.0) +
               detail::uniform(0.0, 1.0);
    return scheduled_cooldown(step, schedule);
}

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

ServerModel& server_model()
{
    static auto* model = new ServerModel;
    return *model;
}

ServerModel::Hold ServerModel::hold_locked() const
{
    Hold latest;
    for (std::size_t k = 0; k < WAIT_KIND_COUNT; ++k)
        if (holds_[k] > latest.until)
            latest = {holds_[k], WaitKind(k), holders_[k]};
    return latest;
}

ServerModel::Hold ServerModel::hold() const
{
    std::lock_guard lock(lock_);
    return hold_locked();
}

double ServerModel::floor() const
{
    std::lock_guard lock(lock_);
    return pace_.floor;
}

std::uint64_t ServerModel::generation() const
{
    return generation_.load(std::memory_order_acquire);
}

void ServerModel::set_hold(WaitKind kind, Deadline until, std::uint64_t by)
{
    if (until > holds_[std::size_t(kind)]) {
        holds_[std::size_t(kind)] = until;
        holders_[std::size_t(kind)] = by;
    }
    held_until_ = held_until_.later(until);
}

bool ServerModel::covers(WaitKind kind, const Run& run, std::string_view path) const
{
    return !rule_of(kind).per_path || run.failing.find(path) != run.failing.end();
}

double ServerModel::quiet_from(const Run& run, double sent_at) const
{
    // The quiet is what passed outside the waits that held the requests, whoever began them.
    return std::max(run.latest, std::min(held_until_.when(), sent_at));
}

Decision ServerModel::judge(const Exchange& exchange, Admission& admission)
{
    Decision decision;
    {
        std::lock_guard lock(lock_);
        release_locked(admission);
        if (const std::optional<WaitKind> kind = fault_of(exchange.outcome)) {
            decision = failed(exchange, *kind);
            decision.run_waits_until = runs_[std::size_t(*kind)].wait_end;
        } else if (exchange.outcome == Outcome::temporary)
            decision.act = Decision::Act::retry;
        else
            decision = answered(exchange);
        open_kinds(decision);
    }
    probed_.notify_all();
    return decision;
}

ServerModel::Run ServerModel::closed(const Run& run)
{
    // The last wait stays known: a failure of a request sent before it began, coming after the run
    // is over, is still part of that wait and starts no run of its own.
    return Run{.wait_began = run.wait_began, .wait_end = run.wait_end, .endings = run.endings};
}

Decision ServerModel::answered(const Exchange& exchange)
{
    // Only an answer to a request sent after a failure says the server is past it; an answer of one
    // path says nothing of another path's failures.
    for (std::size_t k = 0; k < WAIT_KIND_COUNT; ++k) {
        Run& run = runs_[k];
        const auto failing = run.failing.find(rule_of(WaitKind(k)).per_path ? exchange.path : std::string_view());
        if (failing != run.failing.end() && exchange.sent_at > failing->second)
            run.failing.erase(failing);
        if (run.count > 0 && run.failing.empty())
            run = closed(run);
    }
    Decision decision;
    KeyPace& pace = pace_;
    count_request(exchange);
    // An answer to a request sent before the latest step (or inside the wait) says nothing of the pace since.
    if (pace.floor > 0 && exchange.sent_at >= pace.since) {
        if (const auto next = climb_step(pace.climb, pace.floor, pace.since, exchange.now, exchange.floor_drops_at)) {
            decision.floor_before = pace.floor;
            pace.floor = *next;
            if (pace.floor <= exchange.floor_drops_at) {
                pace.floor = 0.0;
                pace.climb = {};
            }
            pace.since = exchange.now;
            decision.floor_after = pace.floor;
            decision.paced = true;
            generation_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    return decision;
}

void ServerModel::count_request(const Exchange& exchange)
{
    // A stretch of sending after an idle time says nothing of the one before it.
    if (exchange.stretch_from > pace_.stretch) {
        pace_.stretch = exchange.stretch_from;
        pace_.seen = 0;
        pace_.refusals.clear();
    }
    ++pace_.seen;
}

Decision ServerModel::failed(const Exchange& exchange, WaitKind kind)
{
    const FaultRule& rule = rule_of(kind);
    Run& run = runs_[std::size_t(kind)];
    Decision decision;
    decision.kind = kind;
    if (exchange.sent_at <= run.wait_began) {
        // Sent before the run's latest wait began: the same failure that wait is for. It neither climbs
        // the schedule nor starts the next wait; only a server's longer Retry-After lengthens it.
        decision.joined = true;
        decision.count = run.count;
        decision.act = Decision::Act::wait_out;
        if (kind == WaitKind::rate_limit && exchange.retry_after) {
            const Deadline end =
                Deadline::after(exchange.now, cooldown_seconds(exchange.retry_after, 1, rule.schedule));
            if (end > run.wait_end) {
                run.wait_end = end;
                set_hold(kind, end, exchange.client);
                decision.began = end;
                decision.seconds = end.when() - exchange.now;
            }
        }
        return decision;
    }
    // A failure long after the run's latest one finds a server that may have been well meanwhile: an
    // old failure never shortens the next outage.
    if (run.count > 0 && exchange.sent_at - quiet_from(run, exchange.sent_at) > rule.quiet)
        run = closed(run);
    if (run.count == 0) {
        run.first_request = exchange.request;
        run.since = exchange.now;
    } else if (exchange.request != run.first_request) {
        run.spread = true;
    }
    decision.count = ++run.count;
    run.latest = exchange.now;
    run.failing[rule.per_path ? exchange.path : std::string()] = exchange.now;
    if (kind == WaitKind::rate_limit)
        return rate_limited(exchange, run, decision);

    decision.act = Decision::Act::retry;
    if (run.count < rule.storm || (rule.spread && !run.spread))
        return decision;
    // At storm strength. No wait runs past the limit, so the ending comes when it is due.
    const double ends_at = run.since + rule.limit;
    if (exchange.now >= ends_at) {
        decision.act = Decision::Act::end_search;
        ++run.endings;
        run.ended.push_back(exchange.client);
        return decision;
    }
    // A request that allows only a couple of tries wants its answer or its failure soon: its failures
    // count, but it spends its tries instead of waiting.
    if (exchange.held)
        decision.act = Decision::Act::wait_out;
    if (hold_locked().until.holds(exchange.now))
        return decision; // it waits out the wait that runs
    ++run.waits;
    const double wait = scheduled_cooldown(run.waits, rule.schedule);
    const Deadline end = exchange.now + wait >= ends_at ? Deadline::at(ends_at) : Deadline::after(exchange.now, wait);
    run.wait_began = exchange.now;
    run.wait_end = end;
    set_hold(kind, end, exchange.client);
    decision.began = end;
    decision.seconds = end.when() - exchange.now;
    return decision;
}

Decision ServerModel::rate_limited(const Exchange& exchange, Run& run, Decision decision)
{
    const FaultRule& rule = rule_of(WaitKind::rate_limit);
    KeyPace& pace = pace_;
    count_request(exchange);
    pace.refusals.push_back(pace.seen);
    // The refusals among the key's latest requests of this stretch.
    const std::int64_t window = std::min(OUTLIER_WINDOW, pace.seen);
    std::erase_if(pace.refusals, [&](std::int64_t at) { return at <= pace.seen - OUTLIER_WINDOW; });
    const bool steady =
        pace.floor == 0 && window >= OUTLIER_SAMPLE && double(pace.refusals.size()) <= OUTLIER_SHARE * double(window);
    double wait = 0;
    decision.floor_before = decision.floor_after = pace.floor;
    if (decision.count == 1 && steady) {
        run.outlier = decision.outlier = true;
        wait = exchange.retry_after ? cooldown_seconds(exchange.retry_after, 1, rule.schedule)
                                    : OUTLIER_WAIT + detail::uniform(0.0, OUTLIER_WAIT * 0.2);
    } else {
        const int step = decision.count - (run.outlier ? 1 : 0);
        wait = cooldown_seconds(exchange.retry_after, step, rule.schedule);
        const double key = std::clamp(exchange.key_interval, 1e-3, MAX_INTERVAL);
        // A refusal between answers says where the key's limit lies: the climb goes quickly back to just
        // under it. Refusals with nothing taken between them say the server refuses whatever the pace:
        // what the first of them seemed to say is forgotten, and the climb halves its way back.
        const bool first_refusal = step == 1;
        const double old = std::max(pace.floor, key);
        pace.floor = std::min(MAX_INTERVAL,
                              std::max({old * PACE_SLOWDOWN, first_refusal ? 2.0 * key : 0.0, SLOWEST_FIRST_STEP}));
        const double refused = first_refusal ? key : 0.0;
        const double end = exchange.now + wait;
        pace.since = end;
        pace.climb = {end, pace.floor, refused};
        decision.floor_after = pace.floor;
        decision.paced = true;
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    ++run.waits;
    const Deadline end = Deadline::after(exchange.now, wait);
    run.wait_began = exchange.now;
    run.wait_end = end;
    set_hold(WaitKind::rate_limit, end, exchange.client);
    decision.began = end;
    decision.seconds = wait;
    decision.act = Decision::Act::wait_out;
    return decision;
}

void ServerModel::open_kinds(Decision& decision) const
{
    for (std::size_t k = 0; k < WAIT_KIND_COUNT; ++k)
        decision.open[k] = runs_[k].waits > 0;
}

ServerModel::Admission::~Admission()
{
    if (model_ && !probing_.empty())
        model_->release(*this);
}

ServerModel::Admission::Admission(Admission&& other) noexcept
    : model_(other.model_), probing_(std::move(other.probing_))
{
    other.model_ = nullptr;
    other.probing_.clear();
}

void ServerModel::release_locked(Admission& admission)
{
    for (const WaitKind kind : admission.probing_)
        runs_[std::size_t(kind)].probe_out = false;
    admission.probing_.clear();
}

void ServerModel::release(Admission& admission)
{
    {
        std::lock_guard lock(lock_);
        release_locked(admission);
    }
    probed_.notify_all();
}

bool ServerModel::admit(std::string_view path, std::uint64_t client, const Event& stop, Admission& admission)
{
    // Declared before the lock, so dropped with it free: the event calls its listeners under its own
    // lock, and they take this one.
    std::shared_ptr<void> listener;
    std::unique_lock lock(lock_);
    for (;;) {
        if (stop.is_set())
            throw CancelledError();
        const double now = clock::monotonic();
        // A wait begun since the request left the line holds it after all.
        if (hold_locked().until.holds(now))
            return false;
        std::vector<WaitKind> due;
        std::optional<WaitKind> busy;
        for (std::size_t k = 0; k < WAIT_KIND_COUNT; ++k) {
            const Run& run = runs_[k];
            // A run long quiet is no more: the next failure starts one of its own.
            if (run.waits == 0 || !rule_of(WaitKind(k)).probes || !covers(WaitKind(k), run, path) ||
                now - quiet_from(run, now) > rule_of(WaitKind(k)).quiet)
                continue;
            if (std::find(run.ended.begin(), run.ended.end(), client) != run.ended.end())
                throw ServerFaultError(WaitKind(k)); // the rest of a search this run has ended
            if (run.probe_out) {
                busy = WaitKind(k);
                break;
            }
            due.push_back(WaitKind(k));
        }
        if (!busy) {
            for (const WaitKind kind : due) {
                runs_[std::size_t(kind)].probe_out = true;
                admission.probing_.push_back(kind);
            }
            admission.model_ = this;
            return true;
        }
        if (!listener) {
            lock.unlock();
            listener = stop.listen([this] {
                std::lock_guard wake(lock_); // a waiter between its test and its sleep hears it
                probed_.notify_all();
            });
            lock.lock();
            continue; // everything is read afresh
        }
        const Run& run = runs_[std::size_t(*busy)];
        const std::uint64_t endings = run.endings;
        probed_.wait(lock, [&] { return stop.is_set() || !run.probe_out || run.endings != endings; });
        if (stop.is_set())
            throw CancelledError();
        if (run.endings != endings)
            throw ServerFaultError(*busy); // the probe's failure ended the search for all behind it
        return false;
    }
}

int ServerModel::run_count(WaitKind kind) const
{
    std::lock_guard lock(lock_);
    return runs_[std::size_t(kind)].count;
}

void ServerModel::reset()
{
    {
        std::lock_guard lock(lock_);
        for (Run& run : runs_)
            run = Run{.endings = run.endings};
        holds_ = {};
        holders_ = {};
        held_until_ = {};
        pace_ = {};
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    probed_.notify_all();
}

void ServerModel::hold_for(WaitKind kind, Deadline until)
{
    std::lock_guard lock(lock_);
    set_hold(kind, until, 0);
}

void ServerModel::set_floor(double floor, double since, PaceClimb climb)
{
    std::lock_guard lock(lock_);
    pace_.floor = floor;
    pace_.since = since;
    pace_.climb = climb;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace kelvarn::core::equipment_engine
