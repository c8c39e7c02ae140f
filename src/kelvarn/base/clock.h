#pragma once
// The one clock seam: wall time, monotonic time and sleeping, replaceable by tests.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kelvarn::clock {

using UtcTime = std::chrono::system_clock::time_point;

class Source
{
public:
    virtual ~Source() = default;
    virtual UtcTime now_utc() = 0;
    virtual double monotonic() = 0;         // seconds, like time.monotonic()
    virtual void sleep(double seconds) = 0; // like time.sleep(); <= 0 returns at once
    // See clock::sleep_until. This one cannot be ended early: it sleeps the time left in one step.
    virtual bool sleep_until(double deadline, std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                             const std::function<bool()>& woken);
};

UtcTime now_utc();
double monotonic();
double time_seconds(); // time.time(): seconds since the epoch as a float
// datetime.now().isoformat(timespec="seconds"): the local wall-clock time, "YYYY-MM-DDTHH:MM:SS".
std::string local_iso_seconds();
void sleep(double seconds);
// Sleeps until the monotonic clock reads `deadline` or, after `wake` is notified, `woken()` holds; `lock`
// (held on entry and on return, released while asleep) guards what `woken` reads. Returns woken().
bool sleep_until(double deadline, std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 const std::function<bool()>& woken);

// Installs a source for the whole process (tests); nullptr restores the real clock.
void set_source(std::shared_ptr<Source> source);

// Korea time is fixed UTC+9, no daylight saving.
constexpr std::chrono::hours KST_OFFSET{9};

// A test source: time moves only when advanced or slept; sleep advances at once and yields.
class FakeSource : public Source
{
public:
    explicit FakeSource(UtcTime start = UtcTime{std::chrono::seconds{1'767'225'600}}, double mono_start = 1000.0);
    UtcTime now_utc() override;
    double monotonic() override;
    void sleep(double seconds) override;
    void advance(double seconds);
    double slept_total() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Installs a source while in scope; the source before it (the real clock unless nested) comes back after.
class ScopedSource
{
public:
    explicit ScopedSource(std::shared_ptr<Source> source);
    ~ScopedSource();
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;

private:
    std::shared_ptr<Source> previous_;
};

} // namespace kelvarn::clock
