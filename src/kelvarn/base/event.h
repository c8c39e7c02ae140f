#pragma once
// threading.Event: the stop event of workers, shared by a worker, its pool tasks and its API client.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelvarn {

class Event
{
public:
    void set();
    void clear();
    bool is_set() const;
    // Waits in real time; returns is_set(). A negative timeout waits for ever.
    bool wait(double timeout_seconds = -1.0) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    // Written under mutex_; is_set reads it without the lock, as stop checks run on every step.
    std::atomic<bool> flag_{false};
};

using EventPtr = std::shared_ptr<Event>;

}  // namespace kelvarn
