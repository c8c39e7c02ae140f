#include "kelvarn/base/heap.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "kelvarn/base/pool.h"

namespace kelvarn::heap {

namespace {

constexpr const char* RELEASE_THREAD = "heap-release";

struct Releases
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<const void>> queue;
    bool started = false;
    bool failed = false; // no thread could be started: callers drop their own
};

// Leaked on purpose: the detached thread waits on it while statics are destroyed at exit.
Releases& releases()
{
    static Releases* made = new Releases;
    return *made;
}

void release_loop(Releases& r)
{
    try {
        pool::set_current_thread_name(RELEASE_THREAD);
    } catch (...) {
    }
    std::unique_lock lock(r.mutex);
    for (;;) {
        r.wake.wait(lock, [&r] { return !r.queue.empty(); });
        while (!r.queue.empty()) {
            std::shared_ptr<const void> next = std::move(r.queue.front());
            r.queue.pop_front();
            lock.unlock();
            next.reset();
            lock.lock();
        }
        lock.unlock();
        return_free_memory();
        lock.lock();
    }
}

} // namespace

void release_later(std::shared_ptr<const void> doomed) noexcept
{
    if (!doomed)
        return;
    Releases& r = releases();
    try {
        std::lock_guard lock(r.mutex);
        if (!r.started && !r.failed) {
            try {
                std::thread(release_loop, std::ref(r)).detach();
                r.started = true;
            } catch (...) {
                r.failed = true;
            }
        }
        if (r.started) {
            r.queue.push_back(std::move(doomed));
            r.wake.notify_one();
            return;
        }
    } catch (...) {
        // Only want of memory; the reference is dropped here instead.
    }
    doomed.reset();
}

} // namespace kelvarn::heap
