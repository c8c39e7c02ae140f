#pragma once
// How long the GUI thread keeps its event loop from answering: a 10 ms single-shot timer restarted
// at each timeout, and how late each timeout came past its due time (wall time, so a busy machine
// adds to it).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace kelvarn::bench {

class LatenessProbe
{
public:
    explicit LatenessProbe(int interval_ms = 10) : interval(interval_ms)
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(interval);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            samples.push_back(std::max(0.0, now - due));
            arm(now);
        });
    }

    void start()
    {
        samples.clear();
        clock.start();
        arm(0.0);
    }
    void stop() { timer.stop(); }

    struct Summary
    {
        double p50 = 0, p99 = 0, max = 0;
        std::size_t count = 0;
    };
    Summary summary() const
    {
        Summary s;
        s.count = samples.size();
        if (samples.empty())
            return s;
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double q) {
            const std::size_t i = std::size_t(std::ceil(q * double(sorted.size()))) - 1;
            return sorted[std::min(i, sorted.size() - 1)];
        };
        s.p50 = at(0.50);
        s.p99 = at(0.99);
        s.max = sorted.back();
        return s;
    }

    // Puts the summary into the benchmark's counters and prints it.
    void report(benchmark::State& state, const char* what) const
    {
        const Summary s = summary();
        state.counters["p50_ms"] = s.p50;
        state.counters["p99_ms"] = s.p99;
        state.counters["max_ms"] = s.max;
        state.counters["ticks"] = double(s.count);
        std::printf("%s: 10 ms timer lateness p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu ticks)\n", what, s.p50, s.p99,
                    s.max, s.count);
        std::fflush(stdout);
    }

    double elapsed_ms() const { return double(clock.nsecsElapsed()) / 1e6; }

private:
    void arm(double now)
    {
        due = now + interval;
        timer.start();
    }

    int interval;
    QTimer timer;
    QElapsedTimer clock;
    double due = 0;
    std::vector<double> samples;
};

// Runs the event loop as the application does (waiting for events) until `done` holds, at most
// `limit_ms`, then `tail_ms` longer, so that a block of work at the end gets its late tick too.
inline bool spin_until(const std::function<bool()>& done, int limit_ms, int tail_ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    bool reached = false;
    qint64 reached_at = 0;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!reached && done()) {
            reached = true;
            reached_at = clock.elapsed();
        }
        if ((reached && clock.elapsed() - reached_at >= tail_ms) || (!reached && clock.elapsed() >= limit_ms))
            loop.quit();
    });
    check.start();
    loop.exec();
    return reached;
}

} // namespace kelvarn::bench
