/*
 * Runs the candidate tasks on worker threads and books their outcomes on the thread that called
 * run_pool_loop. That loop fills the pool up to a bound, collects finished tasks in batches with
 * wait_first and passes each to account_outcome, so the bookkeeping here needs no lock of its own.
 * Inside the pool one mutex guards the queue, the finished list and the counts; work_cv_ wakes
 * workers and done_cv_ wakes the owner. Submitting, collecting and closing belong to that one
 * owner thread.
 */
#include "kelvarn/ui/character_finder_module/search/detailed_pool.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/hexa_resources/hexa_resources.h"

namespace kelvarn::ui::character_finder_module {

// --- pool ---

DetailedPool::DetailedPool(std::int64_t workers, std::string_view name_prefix, EventPtr stop)
    : max_threads_(static_cast<std::size_t>(std::max<std::int64_t>(1, workers))), prefix_(name_prefix),
      stop_(std::move(stop))
{
    if (!stop_)
        return;
    // The callback marks the stop under mutex_, so it cannot slip in between wait_first's test and
    // its sleep and leave the owner waiting out the time.
    stop_listener_ = stop_->listen([this] {
        {
            std::lock_guard lock(mutex_);
            mark_stop();
        }
        done_cv_.notify_all();
    });
    // Tested after the listener is in place, so a stop set before or during construction is not
    // missed. Both paths may mark it, as mark_stop keeps the first mark.
    if (stop_->is_set()) {
        std::lock_guard lock(mutex_);
        mark_stop();
    }
}

void DetailedPool::mark_stop()
{
    // A second mark would also count tasks that finished after the stop.
    if (!finished_before_stop_)
        finished_before_stop_ = finished_.size();
}

DetailedPool::~DetailedPool()
{
    close();
}

std::size_t DetailedPool::submit(Task task)
{
    std::size_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            throw std::logic_error("the pool is closed");
        // Room for every outcome in flight, so a worker never allocates while handing one in.
        finished_.reserve(inflight_ + 1);
        // Each queued job already has a claim on one idle worker, so a thread is added only when
        // none is left over. With 2 idle and 1 queued none starts; with 2 idle and 2 queued one
        // does. If starting it throws, the task has been neither queued nor counted.
        if (idle_ <= queue_.size() && threads_.size() < max_threads_) {
            threads_.emplace_back([this, index = threads_.size()] { worker_loop(index); });
            // Counted here and not by the new thread, so that the next submit sees this worker
            // even before it has run.
            ++idle_;
        }
        ticket = next_ticket_++;
        queue_.push_back(Job{ticket, std::move(task)});
        // Counts the task until wait_first hands it out, whether queued, running or finished.
        // finished_ is thus never longer than inflight_, which is what makes the reserve above
        // enough.
        ++inflight_;
    }
    work_cv_.notify_one();
    return ticket;
}

void DetailedPool::worker_loop(std::size_t index)
{
    try {
        pool::set_current_thread_name(prefix_ + std::to_string(index));

        std::unique_lock lock(mutex_);
        for (;;) {
            // Closing alone does not end a worker: it goes on taking jobs while the queue holds
            // some.
            work_cv_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty())
                return; // closing, and every queued task has run
            Job job = std::move(queue_.front());
            queue_.pop_front();
            --idle_;
            lock.unlock();

            Finished finished;
            finished.ticket = job.ticket;
            try {
                finished.outcome = job.task();
            } catch (...) {
                // Kept for the owner, which rethrows it on its own thread in run_pool_loop.
                finished.error = std::current_exception();
            }
            job.task = nullptr; // its captures go before the outcome is handed in

            lock.lock();
            ++idle_;
            finished_.push_back(std::move(finished));
            done_cv_.notify_one();
        }
    } catch (...) {
        // Nothing may leave a thread; tasks keep their own errors in their outcome.
    }
}

std::vector<DetailedPool::Finished> DetailedPool::wait_first(double timeout_seconds)
{
    std::unique_lock lock(mutex_);
    // With nothing in flight no worker could wake this wait, so it would only run out the time.
    if (inflight_ == 0)
        return {};
    // Once the stop is marked the condition stays true, so later calls return without waiting.
    done_cv_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeout_seconds)),
                      [this] { return finished_before_stop_ || !finished_.empty(); });
    // finished_ is in order of finishing, so the tasks done before the stop are its first entries.
    // With 5 finished and the mark at 3, this call hands out 3 and sets the mark to 0; the next
    // call gives none.
    const auto count = static_cast<std::ptrdiff_t>(finished_before_stop_.value_or(finished_.size()));
    std::vector<Finished> done(std::make_move_iterator(finished_.begin()),
                               std::make_move_iterator(finished_.begin() + count));
    finished_.erase(finished_.begin(), finished_.begin() + count);
    if (finished_before_stop_)
        finished_before_stop_ = 0; // the rest finished after the stop
    // Tasks that finished after a stop stay counted, so inflight() may never reach 0 then. A loop
    // over it needs another way out, which run_pool_loop has in check_cancel.
    inflight_ -= done.size();
    lock.unlock();
    // Tickets are unique, so the order is fixed within a batch; a later batch can still hold lower
    // tickets.
    std::sort(done.begin(), done.end(), [](const Finished& a, const Finished& b) { return a.ticket < b.ticket; });
    return done;
}

std::size_t DetailedPool::inflight() const
{
    std::lock_guard lock(mutex_);
    return inflight_;
}

std::size_t DetailedPool::thread_count() const
{
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void DetailedPool::raise_max_threads(std::int64_t workers)
{
    std::lock_guard lock(mutex_);
    // Starts nothing itself: submit adds the threads when jobs need them.
    max_threads_ = std::max(max_threads_, static_cast<std::size_t>(std::max<std::int64_t>(1, workers)));
}

void DetailedPool::close()
{
    stop_listener_.reset(); // outside mutex_: a set() in progress takes it
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker about to sleep cannot miss it. The queue is left
        // alone, so joining takes as long as the jobs still in it.
        closing_ = true;
    }
    work_cv_.notify_all();
    // Only the owner submits, so no thread is added while these are joined.
    for (auto& thread : threads_) {
        // A second close finds no joinable thread, as when the destructor follows the close in
        // run_pool_loop.
        if (thread.joinable())
            thread.join();
    }
}

// --- accounting ---

namespace {

// The text of an issue field: "" when absent or empty.
std::string issue_text(const Json* evaluation, std::string_view key)
{
    if (!evaluation)
        return {};
    const Json& value = json::member(*evaluation, key);
    if (!py::truthy(value))
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// A value as text, "" for none.
std::string text_or_empty(const Json& value)
{
    if (value.is_null())
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// A stage not listed here is shown under its own name, so a new one still gives a reason.
std::string exclusion_text(const Json& counted_stage)
{
    if (!py::truthy(counted_stage))
        return "기타 조건 불일치";
    const std::string stage = text_or_empty(counted_stage);
    if (stage == "basic_fail")
        return "기본정보 조건 불일치";
    if (stage == "stat_fail")
        return "스펙 조건 불일치";
    if (stage == "union_fail")
        return "유니온·아티팩트 조건 불일치";
    if (stage == "hexa_fail")
        return "HEXA 조건 불일치";
    if (stage == "equipment_fail")
        return "장비 조건 불일치";
    return stage;
}

// f"{value:,}": integers grouped by threes; floats in their repr with the integer digits grouped.
std::string comma(const Json& value)
{
    // Python formats True with "," as 1, whereas str would give "True".
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer())
        return py::thousands(value.get<std::int64_t>());
    if (value.is_number_float()) {
        const std::string repr = json::float_repr(value.get<double>());
        // Matches any one of these letters, which catches exponents, inf and nan: 1e+16 has no
        // plain run of digits to group.
        if (repr.find_first_of("einf") != std::string::npos)
            return repr;
        // For -1234567.5 sign is 1, point is 8 and digits is "1234567". Commas go in before
        // positions 1 and 4, giving -1,234,567.5. Any repr that gets here has a point, as 3.0
        // does, and the last substr needs it.
        const std::size_t sign = repr.starts_with('-') ? 1 : 0;
        const std::size_t point = repr.find('.');
        std::string digits = repr.substr(sign, point - sign);
        std::string grouped;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                grouped += ',';
            grouped += digits[i];
        }
        return repr.substr(0, sign) + grouped + repr.substr(point);
    }
    return py::str(value);
}

// A key not yet in the map starts from null, counts as 0 and becomes 1. The new count is returned
// so a caller can compare it with a log limit in the same condition.
std::int64_t bump(Json& map, std::string_view key)
{
    Json& value = map[std::string(key)];
    const std::int64_t next = (value.is_null() ? 0 : whole_number(value, key)) + 1;
    value = next;
    return next;
}

void widen(Json& diagnostics, const std::string& key, const Json& value)
{
    if (!value.is_number())
        return;
    // The first number sets both ends: 7, then 3, then 9 leaves a minimum of 3 and a maximum of 9.
    Json& low = diagnostics[key + "_min"];
    if (low.is_null() || value < low)
        low = value;
    Json& high = diagnostics[key + "_max"];
    if (high.is_null() || value > high)
        high = value;
}

bool one_of(const std::string& stage, std::initializer_list<std::string_view> stages)
{
    return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

// Adds one to every stage the candidate got through, in the order basic, stat, union, hexa,
// equipment. A "hexa_fail" raises the first three counters only; a stage not named here, such as
// "match", raises all five.
void advance_funnel(Json& counters, const Json& counted_stage)
{
    const std::string stage = text_or_empty(counted_stage);
    if (stage != "basic_fail")
        bump(counters, "기본정보");
    if (!one_of(stage, {"basic_fail", "stat_fail"}))
        bump(counters, "스펙");
    if (!one_of(stage, {"basic_fail", "union_fail", "stat_fail"}))
        bump(counters, "유니온");
    if (!one_of(stage, {"basic_fail", "union_fail", "stat_fail", "hexa_fail"}))
        bump(counters, "HEXA");
    if (!one_of(stage, {"basic_fail", "union_fail", "stat_fail", "hexa_fail", "equipment_fail"}))
        bump(counters, "장비");
}

std::string position(const RunContext& ctx)
{
    return "[" + std::to_string(ctx.processed) + "/" + std::to_string(ctx.total) + "] ";
}

void account_evaluation(RunContext& ctx, const Json& evaluation, const std::string& name,
                        const std::optional<std::string>& unresolved, const std::string& data_issue,
                        const std::string& combat_issue, const std::string& hexa_issue)
{
    const Json& stage = json::member(evaluation, "stage");
    const Json& failed_stage = json::member(evaluation, "failed_stage");
    // A failed_stage, when given, decides over the stage: "fresh_fail" with a failed_stage of
    // "stat_fail" advances only the first funnel counter.
    const Json& counted = py::truthy(failed_stage) ? failed_stage : stage;
    const bool match = stage == "match";
    const bool fresh_fail = stage == "fresh_fail";

    // At most one reason is recorded per candidate, the first that applies. The three issues come
    // in the same order as in account_outcome, so the reason and the stored failure text agree.
    if (!data_issue.empty()) {
        record_failure_text(ctx, "데이터 누락 · " + data_issue);
    } else if (!combat_issue.empty()) {
        record_failure_text(ctx, "프리셋 전투력 · " + combat_issue);
    } else if (!hexa_issue.empty()) {
        record_failure_text(ctx, "HEXA 계산 불가 · " + hexa_issue);
    } else if (fresh_fail) {
        const Json& reason = json::member(evaluation, "fresh_reason");
        record_failure_text(ctx, "최신 재검증 · " + (py::truthy(reason) ? text_or_empty(reason) : "조건 변경"));
    } else if (!match) {
        record_failure_text(ctx, exclusion_text(counted));
    }

    Json& hexa = ctx.hexa_diagnostics;
    const Json& totals = json::member(evaluation, "hexa_totals");
    if (!totals.is_null()) {
        bump(hexa, "calculated");
        for (const char* key : {"erda", "energy", "fragments"})
            widen(hexa, key, json::member(totals, key));
    }
    // The bump comes after the test for an issue and before the limit, so the count goes on when
    // the log stops: with a limit of 10 the eleventh case is counted but not logged.
    if (!hexa_issue.empty() && bump(hexa, "unavailable") <= HEXA_LOG_LIMIT)
        ctx.log(name + " · HEXA 계산 불가: " + hexa_issue);
    const Json& row = json::member(evaluation, "row");
    if (match && text_or_empty(json::member(row, "데이터상태")).find("HEXA 조각 추정 일치") != std::string::npos &&
        bump(hexa, "uncertain") <= HEXA_LOG_LIMIT) {
        ctx.log(name + " · HEXA 조각 가능 범위 겹침: " + comma(json::member(totals, "fragment_min")) + "~" +
                comma(json::member(totals, "fragment_max")) + " · 추정 일치(확인 필요)");
    }
    // The resource value exists only with totals; without them the count still goes on.
    if (py::truthy(json::member(evaluation, "hexa_out_of_range")) && bump(hexa, "out_of_range") <= HEXA_LOG_LIMIT &&
        totals.is_object()) {
        ctx.log(name + " · HEXA 범위 불일치: 기운 " +
                comma(core::hexa_resources::hexa_resource_value(totals, ctx.cfg)) + " / 조각 " +
                comma(json::member(totals, "fragments")) + "개");
    }

    if (!combat_issue.empty() && ++ctx.combat_estimate_unavailable <= COMBAT_LOG_LIMIT)
        ctx.log(name + " · 프리셋 전투력 제외: " + combat_issue);

    // An unresolved candidate has no final verdict, so it moves no funnel counter; account_outcome
    // has put it among the failed candidates instead.
    if (!unresolved)
        advance_funnel(*ctx.counters, counted);

    if (fresh_fail) {
        if (++ctx.fresh_rejected <= FRESH_LOG_LIMIT) {
            const Json* reason = json::find_member(evaluation, "fresh_reason");
            ctx.log(position(ctx) + name + " · 최신 재검증 제외 (" + (reason ? py::str(*reason) : "조건 변경") + ")");
        }
    } else if (match) {
        bump(*ctx.counters, "최종");
        ctx.result_found(row);
        // Rows may only be added at the end while the run goes on, because the snapshotter encodes
        // nothing before the count it has already taken.
        ctx.checkpoint_results->push_back(row);
        ctx.log(position(ctx) + name + "  >>> 최종 일치" +
                (py::truthy(json::member(evaluation, "fresh_verified")) ? " · 최신 재검증 완료" : ""));
    }
}

} // namespace

void account_outcome(RunContext& ctx, const CandidateOutcome& outcome)
{
    const std::string name = name_key(outcome.candidate);
    // Raised before anything is logged, since position() prints it as the number of the current
    // candidate.
    ctx.processed += 1;

    // An error with empty text is not treated as a failure. When there is a real one, any
    // evaluation that came with it is ignored.
    const bool failed = outcome.error && !outcome.error->empty();
    const Json* evaluation = failed || !outcome.evaluation ? nullptr : &*outcome.evaluation;
    const std::string data_issue = issue_text(evaluation, "data_issue");
    const std::string combat_issue = issue_text(evaluation, "combat_issue");
    const std::string hexa_issue = issue_text(evaluation, "hexa_issue");

    // Completed means judged, not matched: a candidate excluded by a condition belongs here too,
    // while one with an issue stays out.
    if (!failed && evaluation && data_issue.empty() && combat_issue.empty() && hexa_issue.empty())
        ctx.completed_names->insert(name);

    std::optional<std::string> unresolved;
    if (failed)
        unresolved = *outcome.error;
    else if (!data_issue.empty())
        unresolved = data_issue;
    else if (!combat_issue.empty())
        unresolved = combat_issue;
    else if (!hexa_issue.empty())
        unresolved = hexa_issue;
    Json& failed_candidates = *ctx.failed_candidates;
    // A clean outcome removes the entry an earlier failure left under this name. The type test is
    // needed because assigning by key turns a null into an object, but erasing from a null throws.
    if (unresolved)
        failed_candidates[name] = *unresolved;
    else if (failed_candidates.is_object())
        failed_candidates.erase(name);

    if (failed) {
        ctx.errors += 1;
        record_failure_text(ctx, "조회 오류 · " + *outcome.error);
        if (ctx.errors <= ERROR_LOG_LIMIT)
            ctx.log(position(ctx) + name + " · 조회 오류: " + *outcome.error);
    } else if (evaluation) {
        account_evaluation(ctx, *evaluation, name, unresolved, data_issue, combat_issue, hexa_issue);
    }

    const double now = clock::monotonic();
    // For a total of 12 this reports at 5, 10 and 12, and in between whenever the interval has
    // passed since the last report.
    if (ctx.processed == ctx.total || ctx.processed % PROGRESS_EVERY == 0 ||
        now - ctx.last_emit >= PROGRESS_INTERVAL_SECONDS) {
        ctx.last_emit = now;
        const DataDiagnostics data = ctx.current_data_diagnostics(); // read under its lock
        // Stored among the counters so that the copy made for the next checkpoint carries them as
        // well.
        Json& counters = *ctx.counters;
        counters["_data_refetches"] = data.refetches;
        counters["_data_recovered"] = data.recovered;
        counters["_data_unavailable"] = data.unavailable;
        ctx.progress(ctx.processed, ctx.total);
        ctx.stage_counts();
    }
    // Comes after all the bookkeeping, so the state handed over has this candidate's name, failure
    // entry, counts and row together.
    if (ctx.processed % CHECKPOINT_EVERY == 0 || now - ctx.last_checkpoint >= CHECKPOINT_INTERVAL_SECONDS) {
        ctx.last_checkpoint = now;
        // A copy, because the live counters go on changing with each outcome while this state must
        // stay as it was.
        ctx.checkpoint_state.counters = std::make_shared<Json>(*ctx.counters);
        ctx.request_checkpoint(); // the writer's thread encodes and writes it
    }
}

void run_pool_loop(RunContext& ctx)
{
    if (!ctx.client)
        throw std::logic_error("the pool loop needs the run's client");
    // The stop ends the wait for outcomes at once, and what finishes after it is not taken.
    DetailedPool pool(ctx.workers, DETAILED_THREAD_PREFIX, ctx.client->cancel_event);
    // At least 1, as a bound of 0 would submit nothing and the loop would end with every candidate
    // untouched.
    const auto configured_bound = static_cast<std::size_t>(std::max<std::int64_t>(1, ctx.max_inflight));
    std::size_t bound = configured_bound;
    const auto fill = [&] {
        // Slow answers need more requests waiting at once to keep the pace.
        const auto workers = std::max<std::int64_t>(1, ctx.workers);
        // Clamped to INT_MAX before the narrowing to int, which could otherwise change the value.
        const int wanted = ctx.client->wanted_concurrency(int(std::min<std::int64_t>(workers, INT_MAX)));
        if (wanted > workers) {
            pool.raise_max_threads(wanted);
            // Keeps the configured ratio of requests to workers: a bound of 16 with 8 workers and
            // 12 wanted gives 16 * 12 / 8 = 24. Multiplying first matters, since 12 / 8 is 1 in
            // whole numbers. If the wanted number later falls to the workers or below, the last
            // bound stays.
            bound = std::max(configured_bound, configured_bound * std::size_t(wanted) / std::size_t(workers));
        }
        while (pool.inflight() < bound) {
            if (ctx.iterator >= ctx.pending_candidates.size())
                return;
            // The iterator walks the pending list, whose entries are positions in candidates: with
            // pending 4 and 7, the first task fetches candidate 4.
            const std::size_t index = ctx.pending_candidates[ctx.iterator++];
            // The task holds ctx by reference, so no worker may outlive it. The pool is a local
            // whose destructor joins the threads, also when an exception leaves this function.
            pool.submit([&ctx, index] { return fetch(ctx, ctx.candidates.at(index)); });
        }
    };

    fill();
    while (pool.inflight() > 0) {
        // The way out after a stop: wait_first then returns at once with nothing, and the tasks
        // left over keep inflight() above 0.
        ctx.client->check_cancel();
        std::vector<DetailedPool::Finished> done = pool.wait_first(POOL_WAIT_SECONDS);
        if (done.empty()) {
            ctx.settle_checkpoint(); // no outcomes for a while: what is held back gets stored
            continue;
        }
        for (DetailedPool::Finished& finished : done) {
            if (finished.error)
                std::rethrow_exception(finished.error);
            account_outcome(ctx, *finished.outcome);
        }
        // Refilled once per batch, after its accounting, so the queue can run low while a large
        // batch is being booked.
        fill();
    }
    pool.close();
    // Reached only when every outcome was accounted for; an exception leaves through the pool's
    // destructor and skips this wait.
    ctx.flush_checkpoint();
}

} // namespace kelvarn::ui::character_finder_module
