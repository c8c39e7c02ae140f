#pragma once
// Shared helpers of the Open API client tests: a fake clock that can act while a wait runs, fresh
// process-wide state per test, and recorders for the client's callbacks.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/event.h"
#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "kelvarn/core/equipment_engine/key_refusal.h"
#include "kelvarn/service_settings.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::core::equipment_engine::testing_access {

// A client's own interval and cooldown, set or read by a test while no request of it runs.
struct Client
{
    static double interval(const AdaptiveApiClient& c)
    {
        std::lock_guard lock(c.state_lock_);
        return c.state_.current_interval;
    }
    static void set_interval(AdaptiveApiClient& c, double interval, double since = 0.0)
    {
        std::lock_guard lock(c.state_lock_);
        c.state_.current_interval = interval;
        c.state_.interval_since = since;
    }
    static void set_own_cooldown(AdaptiveApiClient& c, double end)
    {
        std::lock_guard lock(c.state_lock_);
        c.state_.rate_limit_until = Deadline::at(end);
    }
    static void owe_recovery(AdaptiveApiClient& c, WaitKind kind, double wait_end)
    {
        std::lock_guard lock(c.state_lock_);
        c.state_.recovery_owed[std::size_t(kind)] = Deadline::at(wait_end);
    }
    static std::mutex& lock(AdaptiveApiClient& c) { return c.state_lock_; }
    static double own_cooldown(const AdaptiveApiClient& c)
    {
        std::lock_guard lock(c.state_lock_);
        return c.state_.rate_limit_until.when();
    }
};

} // namespace kelvarn::core::equipment_engine::testing_access

namespace kelvarn::testing {

namespace ee = kelvarn::core::equipment_engine;
using ClientState = ee::testing_access::Client;

// Waits in real time, a few milliseconds at most in practice, for another thread to reach a point.
template <typename Predicate> bool eventually(Predicate&& done, double real_seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A wait of `kind` until `end`, begun by another search.
inline void hold_process(ee::WaitKind kind, double end)
{
    ee::server_model().hold_for(kind, ee::Deadline::at(end));
}

// The server model, the line of paced requests, the table of requests in flight and the in-process
// cache, as at start-up.
inline void reset_api_process_state()
{
    {
        std::lock_guard lock(ee::process_pace().pace_lock);
        ee::process_pace().last_request = 0.0;
        ee::process_pace().key_interval = 0.0;
        ee::process_pace().key_interval_at = -std::numeric_limits<double>::infinity();
        ee::process_pace().stretch_from = 0.0;
        ee::process_pace().last_claim = -std::numeric_limits<double>::infinity();
    }
    ee::server_model().reset();
    {
        std::lock_guard lock(ee::inflight_lock());
        ee::inflight_requests().clear();
    }
    ee::clear_api_runtime_memory_cache();
    ee::clear_key_refusals();
}

// Waits in real time (the fake clock would not give the writer threads time) until every queued
// SQLite row and per-URL file is written.
inline bool drain_cache_writes(double real_seconds = 30.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            clock::ScopedSource real(nullptr);
            if (ee::flush_api_cache_writes(0.0))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A fake clock whose hook runs after every sleep, with the fake monotonic time; a test uses it to
// set the stop event at a chosen moment of a wait.
class HookedClock : public clock::Source
{
public:
    explicit HookedClock(std::shared_ptr<clock::FakeSource> fake) : fake_(std::move(fake)) {}
    clock::UtcTime now_utc() override { return fake_->now_utc(); }
    double monotonic() override { return fake_->monotonic(); }
    void sleep(double seconds) override
    {
        fake_->sleep(seconds);
        if (hook)
            hook(fake_->monotonic());
    }
    std::function<void(double)> hook; // set before the client runs, never while it runs

private:
    std::shared_ptr<clock::FakeSource> fake_;
};

// A fake clock for many requests at once: a sleep until a moment moves the clock to that moment, so
// requests asleep side by side until the same end wait together instead of one after the other (a
// plain fake clock adds each sleeper's time to the others').
class TogetherClock : public clock::Source
{
public:
    clock::UtcTime now_utc() override { return clock::UtcTime{std::chrono::seconds{1'767'225'600}}; }
    double monotonic() override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep(double seconds) override
    {
        std::lock_guard lock(mutex_);
        now_ += std::max(0.0, seconds);
    }
    bool sleep_until(double deadline, std::condition_variable&, std::unique_lock<std::mutex>&,
                     const std::function<bool()>& woken) override
    {
        if (woken())
            return true;
        {
            std::lock_guard lock(mutex_);
            now_ = std::max(now_, deadline);
        }
        return woken();
    }

private:
    std::mutex mutex_;
    double now_ = 1000.0;
};

// Collects the lines of a log callback (from any thread).
class LogRecorder
{
public:
    ee::LogCallback callback()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Points the Open API server address at `base` while in scope.
class ScopedApiBase
{
public:
    explicit ScopedApiBase(std::string base) : previous_(service_settings::current().openapi_base_url)
    {
        set(std::move(base));
    }
    ~ScopedApiBase() { set(previous_); }
    ScopedApiBase(const ScopedApiBase&) = delete;
    ScopedApiBase& operator=(const ScopedApiBase&) = delete;

private:
    static void set(std::string base)
    {
        service_settings::ServiceSettings settings = service_settings::current();
        settings.openapi_base_url = std::move(base);
        service_settings::override_for_tests(std::move(settings));
    }
    std::string previous_;
};

// Points the Open API server address at `base` from now on (a ScopedApiBase in scope restores it).
inline void point_api_at(std::string base)
{
    service_settings::ServiceSettings settings = service_settings::current();
    settings.openapi_base_url = std::move(base);
    service_settings::override_for_tests(std::move(settings));
}

// A port nothing listens on any more: every connection to it is refused.
inline int closed_port()
{
    FakeOpenApiServer gone;
    return gone.port();
}

inline std::string api_base_at(int port)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/maplestory/v1";
}

// Base fixture: fake clock installed, fresh process state, a clear stop event.
class ApiClientTest : public ::testing::Test
{
protected:
    void SetUp() override { reset_api_process_state(); }
    void TearDown() override { reset_api_process_state(); }

    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    std::shared_ptr<HookedClock> hooked = std::make_shared<HookedClock>(fake);
    clock::ScopedSource scoped{hooked};
    EventPtr stop = std::make_shared<Event>();
    LogRecorder log;
};

} // namespace kelvarn::testing
