#pragma once
// threading.Event: the stop event of workers, shared by a worker, its pool tasks and its API client.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvarn {

class Event
{
public:
    void set();
    void clear();
    bool is_set() const;
    // Waits in real time; returns is_set(). A negative timeout waits for ever.
    bool wait(double timeout_seconds = -1.0) const;
    // While the returned handle lives, every set() calls `wake` on the setting thread once the flag is
    // up, so a wait on some other condition can end on this event too. Dropping the handle waits for a
    // call in progress; the event outlives the handle, and `wake` never listens or drops a handle.
    [[nodiscard]] std::shared_ptr<void> listen(std::function<void()> wake) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    mutable std::mutex listeners_mutex_;
    mutable std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
    mutable std::uint64_t next_listener_ = 0;
    // Written under mutex_; is_set reads it without the lock, as stop checks run on every step.
    std::atomic<bool> flag_{false};
};

using EventPtr = std::shared_ptr<Event>;

}  // namespace kelvarn
