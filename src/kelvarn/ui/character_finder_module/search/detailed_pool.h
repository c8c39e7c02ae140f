#pragma once
// The evaluation pool of a detailed search: named worker threads that run the per-candidate tasks,
// the loop on the search thread that keeps at most `max_inflight` of them in flight and the
// accounting of each outcome (completion, retry bookkeeping, reasons, HEXA diagnostics, funnel,
// streamed rows, throttled progress and checkpoint writes).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kelvarn/base/event.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"
#include "kelvarn/ui/character_finder_module/search/detailed_task.h"

namespace kelvarn::ui::character_finder_module {

inline constexpr std::string_view DETAILED_THREAD_PREFIX = "detail-finder";
// The longest wait for a finished task before the loop passes again; a stop ends it at once.
inline constexpr double POOL_WAIT_SECONDS = 0.2;
inline constexpr double PROGRESS_INTERVAL_SECONDS = 0.5;
inline constexpr double CHECKPOINT_INTERVAL_SECONDS = 5.0;
inline constexpr std::int64_t PROGRESS_EVERY = 5;
inline constexpr std::int64_t CHECKPOINT_EVERY = 25;
inline constexpr std::int64_t ERROR_LOG_LIMIT = 20;
inline constexpr std::int64_t FRESH_LOG_LIMIT = 20;
inline constexpr std::int64_t HEXA_LOG_LIMIT = 10;
inline constexpr std::int64_t COMBAT_LOG_LIMIT = 10;

// Up to `workers` threads, started as tasks arrive and named "detail-finder" followed by their index
// (the name fits Linux's 15 bytes up to 100 threads). Finished tasks are collected by the owner with
// wait_first; closing lets every submitted task run to its end, then joins the threads.
class DetailedPool
{
public:
    using Task = std::function<CandidateOutcome()>;
    struct Finished
    {
        std::size_t ticket = 0; // submission order
        std::optional<CandidateOutcome> outcome;
        std::exception_ptr error; // what the task let out instead of an outcome
    };

    // With a stop event, setting it ends a wait at once, and only the tasks finished before it are
    // handed out from then on: what finishes after a stop never counts.
    explicit DetailedPool(std::int64_t workers, std::string_view name_prefix = DETAILED_THREAD_PREFIX,
                          EventPtr stop = nullptr);
    ~DetailedPool(); // close()
    DetailedPool(const DetailedPool&) = delete;
    DetailedPool& operator=(const DetailedPool&) = delete;

    // Throws std::logic_error after close; thread creation errors pass.
    std::size_t submit(Task task);
    // Waits up to `timeout_seconds` (real time) until some task has finished or the stop is set and
    // hands out every finished one (after a stop, those finished before it), in submission order;
    // empty after the time-out, on a stop with none of them, or when nothing is in flight.
    std::vector<Finished> wait_first(double timeout_seconds);
    // Submitted and not yet handed out.
    std::size_t inflight() const;
    std::size_t thread_count() const;
    // Lets the pool start threads up to `workers` from now on; a smaller count changes nothing.
    void raise_max_threads(std::int64_t workers);
    void close();

private:
    struct Job
    {
        std::size_t ticket;
        Task task;
    };
    void worker_loop(std::size_t index);
    void mark_stop(); // under mutex_

    std::size_t max_threads_;
    const std::string prefix_;
    mutable std::mutex mutex_;
    std::condition_variable work_cv_;
    std::condition_variable done_cv_;
    std::deque<Job> queue_;
    std::vector<Finished> finished_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t inflight_ = 0;
    std::size_t next_ticket_ = 0;
    bool closing_ = false;
    // How many of finished_ came before the stop; none until it is set.
    std::optional<std::size_t> finished_before_stop_;
    EventPtr stop_;
    std::shared_ptr<void> stop_listener_;
};

// Steps 2 to 13 of one finished task's accounting (the outcome taken, no error let out).
void account_outcome(RunContext& ctx, const CandidateOutcome& outcome);

// The pool loop: opens the pool, feeds it lazily from ctx.iterator, accounts for each outcome and
// closes the pool on every path; after the last outcome it waits for the checkpoint saves it asked for. A stop (CancelledError), an error a task let out or an error of the
// accounting leaves it, leaving the rest of the current batch unaccounted.
void run_pool_loop(RunContext& ctx);

} // namespace kelvarn::ui::character_finder_module
