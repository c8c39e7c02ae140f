#include "kelvarn/base/event.h"

#include <chrono>

namespace kelvarn {

void Event::set()
{
    {
        std::lock_guard lock(mutex_);
        flag_ = true;
    }
    cv_.notify_all();
}

void Event::clear()
{
    std::lock_guard lock(mutex_);
    flag_ = false;
}

bool Event::is_set() const
{
    std::lock_guard lock(mutex_);
    return flag_;
}

bool Event::wait(double timeout_seconds) const
{
    std::unique_lock lock(mutex_);
    if (timeout_seconds < 0) {
        cv_.wait(lock, [this] { return flag_; });
        return true;
    }
    cv_.wait_for(lock, std::chrono::duration<double>(timeout_seconds), [this] { return flag_; });
    return flag_;
}

}  // namespace kelvarn
