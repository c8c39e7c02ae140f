#pragma once
// A thread pool with ThreadPoolExecutor semantics: named threads, futures, wait-for-first-completed,
// cancellation of queued tasks. An exception inside a task is kept in its future and never escapes.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace kelvarn::pool {

class TaskState;
namespace detail {
struct Waiter;
}

// concurrent.futures.wait(..., return_when=FIRST_COMPLETED): returns the indices of the tasks done
// when it returns (at least one unless the time-out passed; none for an empty list). Negative timeout
// waits for ever.
std::vector<std::size_t> wait_first_completed(const std::vector<std::shared_ptr<TaskState>>& tasks,
                                              double timeout_seconds = -1.0);

// The shared state of one task; Future<T> is a typed view of it.
class TaskState
{
public:
    enum class Status
    {
        Pending,
        Running,
        Finished,
        Cancelled
    };
    Status status() const;
    bool done() const; // finished or cancelled
    bool cancelled() const;
    // Only a task still queued can be cancelled; true also when it already was.
    bool cancel();
    // Waits until done; returns done(). Negative timeout waits for ever.
    bool wait(double timeout_seconds = -1.0) const;
    // Waits until done; the task's exception, CancelledError when cancelled, null when it succeeded.
    std::exception_ptr exception() const;

private:
    friend class ThreadPool;
    friend std::vector<std::size_t> wait_first_completed(const std::vector<std::shared_ptr<TaskState>>&, double);
    bool start();   // Pending -> Running; false when cancelled
    void execute(); // runs the body, keeping its exception
    void finish();  // Running -> Finished, wakes every waiter
    void notify_done(std::vector<std::shared_ptr<detail::Waiter>> waiters);
    // Registers a waiter unless already done; returns done().
    bool add_waiter(const std::shared_ptr<detail::Waiter>& waiter);
    void remove_waiter(const std::shared_ptr<detail::Waiter>& waiter);

    std::function<void()> body_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    Status status_ = Status::Pending;
    std::exception_ptr error_;
    std::vector<std::shared_ptr<detail::Waiter>> waiters_;
};

template <typename T> class Future
{
public:
    Future() = default;
    Future(std::shared_ptr<TaskState> state, std::shared_ptr<T> slot) : state_(std::move(state)), slot_(std::move(slot))
    {
    }
    bool valid() const { return state_ != nullptr; }
    bool done() const { return state_->done(); }
    bool cancelled() const { return state_->cancelled(); }
    bool cancel() { return state_->cancel(); }
    bool wait(double timeout_seconds = -1.0) const { return state_->wait(timeout_seconds); }
    std::exception_ptr exception() const { return state_->exception(); }
    // Waits, then returns the value or rethrows the task's exception (CancelledError when cancelled).
    T& get() const;
    const std::shared_ptr<TaskState>& state() const { return state_; }

private:
    std::shared_ptr<TaskState> state_;
    std::shared_ptr<T> slot_;
};

template <> class Future<void>
{
public:
    Future() = default;
    explicit Future(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
    bool valid() const { return state_ != nullptr; }
    bool done() const { return state_->done(); }
    bool cancelled() const { return state_->cancelled(); }
    bool cancel() { return state_->cancel(); }
    bool wait(double timeout_seconds = -1.0) const { return state_->wait(timeout_seconds); }
    std::exception_ptr exception() const { return state_->exception(); }
    void get() const;
    const std::shared_ptr<TaskState>& state() const { return state_; }

private:
    std::shared_ptr<TaskState> state_;
};

// Rethrows the task's error, or CancelledError when it was cancelled.
void rethrow_if_failed(const TaskState& state);

template <typename T> T& Future<T>::get() const
{
    state_->wait();
    rethrow_if_failed(*state_);
    return *slot_;
}

inline void Future<void>::get() const
{
    state_->wait();
    rethrow_if_failed(*state_);
}

class ThreadPool
{
public:
    // Threads are started on demand up to max_workers and named prefix + "_" + index (as Python does).
    ThreadPool(int max_workers, std::string thread_name_prefix = {});
    ~ThreadPool(); // shutdown(wait=true)
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    template <typename F> auto submit(F&& fn) -> Future<std::invoke_result_t<F>>
    {
        using T = std::invoke_result_t<F>;
        auto state = std::make_shared<TaskState>();
        if constexpr (std::is_void_v<T>) {
            state->body_ = std::forward<F>(fn);
            enqueue(state);
            return Future<void>(state);
        } else {
            auto slot = std::make_shared<T>();
            state->body_ = [slot, f = std::forward<F>(fn)]() mutable { *slot = f(); };
            enqueue(state);
            return Future<T>(state, slot);
        }
    }

    // Stops taking tasks; cancel_futures cancels every task still queued; wait joins the threads.
    void shutdown(bool wait = true, bool cancel_futures = false);
    int max_workers() const;
    // Lets the pool start threads up to `max_workers` from now on; a smaller count changes nothing.
    void raise_max_workers(int max_workers);

private:
    void enqueue(std::shared_ptr<TaskState> state);
    void worker_loop();
    int max_workers_;
    std::string prefix_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<TaskState>> queue_;
    std::vector<std::thread> threads_;
    // Workers not running a task; counted free again before their task is marked done, so a caller
    // that waited for it and submits again finds the worker free.
    std::size_t free_ = 0;
    bool shutdown_ = false;
    std::mutex join_mutex_; // one joiner at a time
};

// Names the calling thread (shown in debuggers and `ps -L`); Linux keeps the first 15 bytes.
void set_current_thread_name(const std::string& name);

} // namespace kelvarn::pool
