/*
 * Keeps a flag that waiters sleep on and a separate list of callbacks that set() runs once the
 * flag is up. set() releases the flag's mutex before it takes the listeners' one.
 */
#include "kelvarn/base/event.h"

#include <algorithm>
#include <chrono>

namespace kelvarn {

void Event::set()
{
    {
        // Without this lock the flag could rise between a waiter's check and its sleep, and the
        // notification would be lost.
        std::lock_guard lock(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, wake] : listeners_)
        wake();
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

std::shared_ptr<void> Event::listen(std::function<void()> wake) const
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(listeners_mutex_);
        id = next_listener_++;
        listeners_.emplace_back(id, std::move(wake));
    }
    // The pointer is null and only its deleter matters: it runs when the last copy of the handle
    // goes.
    return std::shared_ptr<void>(nullptr, [this, id](void*) {
        std::lock_guard lock(listeners_mutex_);
        std::erase_if(listeners_, [id](const auto& listener) { return listener.first == id; });
    });
}

}  // namespace kelvarn
