/*
 * Answers the namespace's time calls from one installed Source, or from the standard clocks when
 * none is installed. The free functions hold their own shared_ptr to the source and call it after
 * the lock is released, so a source replaced in the meantime lives until the call ends. FakeSource
 * derives both of its clocks from one elapsed sum under its own mutex. ScopedSource keeps the
 * source it displaced and puts it back when it goes.
 */
#include "kelvarn/base/clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

#include "kelvarn/base/platform.h"

namespace kelvarn::clock {

namespace {

UtcTime real_now_utc()
{
    return std::chrono::system_clock::now();
}

double real_monotonic()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void real_sleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::chrono::system_clock::duration to_system_duration(double seconds)
{
    // Rounds to the nearest tick, so a sum that binary floating point holds a hair below a tick is
    // not cut to the one before.
    return std::chrono::round<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

// The installed source; null means the real clock. The flag keeps the real clock free of the lock.
std::mutex source_mutex;
std::shared_ptr<Source> installed_source;
std::atomic<bool> has_installed_source{false};

std::shared_ptr<Source> exchange_source(std::shared_ptr<Source> source)
{
    std::lock_guard lock(source_mutex);
    has_installed_source.store(source != nullptr);
    // The swap leaves the former source in the parameter, which goes back to the caller, so the
    // mutex is free again before that source can be destroyed.
    installed_source.swap(source);
    return source;
}

std::shared_ptr<Source> current_source()
{
    // A thread that reads true just before the source is removed gets null under the lock and
    // falls back to the real clock.
    if (!has_installed_source.load())
        return nullptr;
    std::lock_guard lock(source_mutex);
    return installed_source;
}

} // namespace

UtcTime now_utc()
{
    if (auto source = current_source())
        return source->now_utc();
    return real_now_utc();
}

std::string local_iso_seconds()
{
    // Floored first, as to_time_t may round or truncate: 12:00:00.9 prints as 12:00:00.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now_utc()));
    std::tm parts{};
    platform::local_time(now, parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

double monotonic()
{
    if (auto source = current_source())
        return source->monotonic();
    return real_monotonic();
}

double time_seconds()
{
    return std::chrono::duration<double>(now_utc().time_since_epoch()).count();
}

void sleep(double seconds)
{
    if (auto source = current_source())
        source->sleep(seconds);
    else
        real_sleep(seconds);
}

bool sleep_until(double deadline, std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 const std::function<bool()>& woken)
{
    if (auto source = current_source())
        return source->sleep_until(deadline, wake, lock, woken);
    // real_monotonic() is the steady clock's reading in seconds; rounding up never wakes before it.
    const std::chrono::steady_clock::time_point end(
        std::chrono::ceil<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
    return wake.wait_until(lock, end, woken);
}

bool Source::sleep_until(double deadline, std::condition_variable&, std::unique_lock<std::mutex>& lock,
                         const std::function<bool()>& woken)
{
    if (woken())
        return true;
    const double left = deadline - monotonic();
    if (left > 0) {
        // Released so that other threads can change what `woken` reads during the sleep; held
        // again for the last check.
        lock.unlock();
        sleep(left);
        lock.lock();
    }
    return woken();
}

void set_source(std::shared_ptr<Source> source)
{
    exchange_source(std::move(source));
}

struct FakeSource::State
{
    std::mutex mutex;
    UtcTime start;
    double mono_start = 0;
    double elapsed = 0; // one sum drives both clocks, so they never drift apart
    double slept = 0;
};

FakeSource::FakeSource(UtcTime start, double mono_start) : state_(std::make_shared<State>())
{
    state_->start = start;
    state_->mono_start = mono_start;
}

UtcTime FakeSource::now_utc()
{
    std::lock_guard lock(state_->mutex);
    return state_->start + to_system_duration(state_->elapsed);
}

double FakeSource::monotonic()
{
    std::lock_guard lock(state_->mutex);
    return state_->mono_start + state_->elapsed;
}

void FakeSource::sleep(double seconds)
{
    if (seconds > 0) {
        std::lock_guard lock(state_->mutex);
        state_->elapsed += seconds;
        state_->slept += seconds;
    }
    // Lets other threads run, as a real sleep would.
    std::this_thread::yield();
}

void FakeSource::advance(double seconds)
{
    // Moves both clocks but not slept: from a monotonic 1000, sleep(2) and advance(3) read 1005
    // with slept_total() 2.
    std::lock_guard lock(state_->mutex);
    state_->elapsed += seconds;
}

double FakeSource::slept_total() const
{
    std::lock_guard lock(state_->mutex);
    return state_->slept;
}

ScopedSource::ScopedSource(std::shared_ptr<Source> source) : previous_(exchange_source(std::move(source))) {}

ScopedSource::~ScopedSource()
{
    // Reinstalls previous_ whatever is installed by now, so nested scopes must end in reverse
    // order.
    exchange_source(std::move(previous_));
}

} // namespace kelvarn::clock
