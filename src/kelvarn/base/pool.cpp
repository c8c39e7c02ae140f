/*
 * Runs submitted callables on a bounded set of threads started on demand, and lets callers wait
 * for them, cancel them or read their errors. enqueue queues a task; a worker takes it, claims it
 * with start, runs the body without holding the pool's mutex and announces the end with finish.
 * Each task's mutex guards its status, error and waiter list, while the pool's mutex guards the
 * queue, the threads and the free count. Callers are woken after these locks are released.
 */
#include "kelvarn/base/pool.h"

#include <algorithm>
#include <atomic>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/platform.h"

namespace kelvarn::pool {

namespace detail {

// One call of wait_first_completed; every task it watches fires it when done.
struct Waiter
{
    std::mutex mutex;
    std::condition_variable cv;
    // Stays true once set, so a task that ends between registration and the wait is not missed:
    // the predicate sees the flag at once.
    bool fired = false;
};

} // namespace detail

namespace {

// Longer time-outs are clamped so that adding them to a clock cannot overflow.
constexpr double MAX_TIMEOUT_SECONDS = 1e8;

std::chrono::duration<double> timeout_duration(double seconds)
{
    return std::chrono::duration<double>(std::min(seconds, MAX_TIMEOUT_SECONDS));
}

template <typename Predicate>
bool wait_on(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double timeout_seconds,
             Predicate predicate)
{
    // Without a limit the wait ends only when the predicate holds, hence the plain true. With one,
    // the result is the predicate's value at the end, false when time ran out.
    if (timeout_seconds < 0) {
        cv.wait(lock, predicate);
        return true;
    }
    return cv.wait_for(lock, timeout_duration(timeout_seconds), predicate);
}

bool is_done(TaskState::Status status)
{
    return status == TaskState::Status::Finished || status == TaskState::Status::Cancelled;
}

} // namespace

TaskState::Status TaskState::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

bool TaskState::done() const
{
    return is_done(status());
}

bool TaskState::cancelled() const
{
    return status() == Status::Cancelled;
}

bool TaskState::cancel()
{
    std::function<void()> body; // released outside the lock: its captures may do anything
    std::vector<std::shared_ptr<detail::Waiter>> waiters;
    {
        std::lock_guard lock(mutex_);
        // A repeated cancel succeeds without waking anyone again; a Running or Finished task
        // refuses.
        if (status_ == Status::Cancelled)
            return true;
        if (status_ != Status::Pending)
            return false;
        status_ = Status::Cancelled;
        body.swap(body_);
        waiters.swap(waiters_);
    }
    // No worker calls finish for a cancelled task, so both kinds of waiting caller are woken here:
    // those on cv_ and those in wait_first_completed.
    cv_.notify_all();
    notify_done(std::move(waiters));
    return true;
}

bool TaskState::wait(double timeout_seconds) const
{
    std::unique_lock lock(mutex_);
    return wait_on(cv_, lock, timeout_seconds, [this] { return is_done(status_); });
}

std::exception_ptr TaskState::exception() const
{
    // wait locks the mutex itself, so it has to come before the lock below. The gap between them
    // is harmless because a done status never changes again.
    wait();
    std::lock_guard lock(mutex_);
    if (status_ == Status::Cancelled)
        return std::make_exception_ptr(CancelledError());
    return error_;
}

bool TaskState::start()
{
    std::lock_guard lock(mutex_);
    // Worker and cancel settle their race under this lock: whichever moves the task out of Pending
    // wins, so a body never starts after cancel returned true.
    if (status_ != Status::Pending)
        return false;
    status_ = Status::Running;
    return true;
}

void TaskState::execute()
{
    std::function<void()> body;
    {
        std::lock_guard lock(mutex_);
        body.swap(body_);
    }
    std::exception_ptr error;
    try {
        body();
    } catch (...) {
        error = std::current_exception();
    }
    body = nullptr; // the captures go before the task counts as done
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

void TaskState::finish()
{
    std::vector<std::shared_ptr<detail::Waiter>> waiters;
    {
        // Status and waiter list change in one locked step. add_waiter checks the status under the
        // same mutex, so a waiter is either in the list taken here or is told that the task is
        // done.
        std::lock_guard lock(mutex_);
        status_ = Status::Finished;
        waiters.swap(waiters_);
    }
    cv_.notify_all();
    notify_done(std::move(waiters));
}

void TaskState::notify_done(std::vector<std::shared_ptr<detail::Waiter>> waiters)
{
    for (const auto& waiter : waiters) {
        {
            std::lock_guard lock(waiter->mutex);
            waiter->fired = true;
        }
        waiter->cv.notify_all();
    }
}

bool TaskState::add_waiter(const std::shared_ptr<detail::Waiter>& waiter)
{
    std::lock_guard lock(mutex_);
    if (is_done(status_))
        return true;
    waiters_.push_back(waiter);
    return false;
}

void TaskState::remove_waiter(const std::shared_ptr<detail::Waiter>& waiter)
{
    std::lock_guard lock(mutex_);
    std::erase(waiters_, waiter);
}

void rethrow_if_failed(const TaskState& state)
{
    if (auto error = state.exception())
        std::rethrow_exception(error);
}

std::vector<std::size_t> wait_first_completed(const std::vector<std::shared_ptr<TaskState>>& tasks,
                                              double timeout_seconds)
{
    auto waiter = std::make_shared<detail::Waiter>();
    std::vector<TaskState*> registered;
    bool any_done = false;
    for (const auto& task : tasks) {
        // Null entries are passed over but still count in the numbering, so the returned indices
        // fit the caller's list.
        if (!task)
            continue;
        if (task->add_waiter(waiter)) {
            any_done = true;
            break;
        }
        registered.push_back(task.get());
    }
    if (!any_done && !registered.empty()) {
        std::unique_lock lock(waiter->mutex);
        wait_on(waiter->cv, lock, timeout_seconds, [&] { return waiter->fired; });
    }
    // A task can outlive this call and would otherwise keep its Waiter. One that has ended gave
    // its list away already, and the removal finds nothing.
    for (TaskState* task : registered)
        task->remove_waiter(waiter);

    std::vector<std::size_t> done;
    // The status is read afresh, so tasks that ended after the wake-up or just past the time-out
    // are reported too.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i] && tasks[i]->done())
            done.push_back(i);
    }
    return done;
}

ThreadPool::ThreadPool(int max_workers, std::string thread_name_prefix)
    : max_workers_(max_workers), prefix_(std::move(thread_name_prefix))
{
    if (max_workers <= 0)
        throw InputError("max_workers must be greater than 0");
    if (prefix_.empty()) {
        // Shared by all pools without a prefix: the first is "ThreadPoolExecutor-0" and its first
        // thread "ThreadPoolExecutor-0_0".
        static std::atomic<int> counter{0};
        prefix_ = "ThreadPoolExecutor-" + std::to_string(counter++);
    }
}

ThreadPool::~ThreadPool()
{
    shutdown(true);
}

void ThreadPool::enqueue(std::shared_ptr<TaskState> state)
{
    {
        std::lock_guard lock(mutex_);
        if (shutdown_)
            throw RuntimeError("cannot schedule new futures after shutdown");
        // A new thread only when the free ones are all spoken for by queued tasks.
        if (free_ < queue_.size() + 1 && threads_.size() < static_cast<std::size_t>(max_workers_)) {
            std::string name = prefix_ + "_" + std::to_string(threads_.size());
            threads_.emplace_back([this, name = std::move(name)] {
                try {
                    set_current_thread_name(name);
                    worker_loop();
                } catch (...) {
                    // Nothing may leave a thread; tasks keep their own errors in their futures.
                }
            });
            // A new thread counts as free before it first runs. With one free worker and one
            // queued task, a further submit compares 1 with 2 and starts a second thread if the
            // maximum allows.
            ++free_;
        }
        queue_.push_back(std::move(state));
    }
    cv_.notify_one();
}

int ThreadPool::max_workers() const
{
    std::lock_guard lock(mutex_);
    return max_workers_;
}

void ThreadPool::raise_max_workers(int max_workers)
{
    std::lock_guard lock(mutex_);
    // Starts no thread by itself; the next enqueue sees the higher limit.
    max_workers_ = std::max(max_workers_, max_workers);
}

void ThreadPool::worker_loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return !queue_.empty() || shutdown_; });
        if (queue_.empty())
            return; // shut down and drained: queued tasks still run after shutdown, as in Python
        std::shared_ptr<TaskState> task = std::move(queue_.front());
        queue_.pop_front();
        --free_;
        lock.unlock();

        const bool started = task->start(); // false: cancelled while queued
        if (started)
            task->execute();

        lock.lock();
        ++free_;
        if (started) {
            // finish wakes callers that may submit to this pool at once, so it runs without the
            // pool's mutex. The task is let go there too, since the last reference destroys a kept
            // exception.
            lock.unlock();
            task->finish();
            task.reset();
            lock.lock();
        }
    }
}

void ThreadPool::shutdown(bool wait, bool cancel_futures)
{
    // Tasks are taken from the queue in the locked step that stops the pool, so no worker can get
    // them. They are cancelled after it, because that destroys captures which may call back into
    // the pool.
    std::deque<std::shared_ptr<TaskState>> dropped;
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        if (cancel_futures)
            dropped.swap(queue_);
    }
    cv_.notify_all();
    for (const auto& task : dropped)
        task->cancel();
    if (!wait)
        return;
    // No thread is added once shutdown_ is set, so threads_ is stable here.
    std::lock_guard join_lock(join_mutex_);
    // Joined threads are no longer joinable, so a second shutdown, such as the destructor's,
    // passes over them. A waiting call belongs on a thread outside the pool, as a thread cannot
    // join itself.
    for (auto& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

void set_current_thread_name(const std::string& name)
{
    platform::name_current_thread(name);
}

} // namespace kelvarn::pool
