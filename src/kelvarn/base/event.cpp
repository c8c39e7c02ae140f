#include "kelvarn/base/event.h"

#include <chrono>

namespace kelvarn {

void Event::set()
{
    {
        std::lock_guard lock(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
}

void Event::clear()
{
    std::lock_guard lock(mutex_);
    flag_.store(false, std::memory_order_release);
}

bool Event::is_set() const
{
    return flag_.load(std::memory_order_acquire);
}

bool Event::wait(double timeout_seconds) const
{
    std::unique_lock lock(mutex_);
    if (timeout_seconds < 0) {
        cv_.wait(lock, [this] { return flag_.load(); });
        return true;
    }
    cv_.wait_for(lock, std::chrono::duration<double>(timeout_seconds), [this] { return flag_.load(); });
    return flag_.load();
}

}  // namespace kelvarn
