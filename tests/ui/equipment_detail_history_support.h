/*
 * Scripts what the fake server answers to a history worker and records what that worker emits.
 * Tests fill the per-date maps through the setters, build a worker and pass it to identify; the
 * handler installed in SetUp then looks up each request's date in those maps, and a date without
 * an entry gets a 400 answer. One mutex guards the maps, the sets and the hold flag, so a test can
 * change them while requests are being answered. A held day blocks its request until release_days,
 * which TearDown calls as well.
 */
#pragma once
// Helpers of the history worker tests: synthetic per-day "character/basic" records and per-day cash
// payloads served by the fake Open API server, day reads that can be held back, and a recorder of
// every signal of a history worker.

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/host.h"
#include "ui/equipment_detail_support.h"

namespace kelvarn::testing {

using core::equipment_engine::Day;

inline Day ymd(int y, unsigned m, unsigned d)
{
    return Day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}
inline Day plus_days(const Day& base, int n)
{
    // Going through sys_days counts real calendar days, so 2025-01-31 plus 1 is 2025-02-01, and a
    // negative n goes back.
    return Day(std::chrono::sys_days(base) + std::chrono::days(n));
}
inline std::string iso(const Day& d)
{
    return core::equipment_engine::iso_date(d);
}

// The defaults keep guild, world and gender equal between days, so two records differ just in what
// a test passes.
inline Json character(const std::string& name, int level, const std::string& guild = "길드",
                      const std::string& world = "스카니아", const std::string& gender = "남")
{
    return Json{{"character_name", name},
                {"character_level", level},
                {"character_guild_name", guild},
                {"world_name", world},
                {"character_gender", gender}};
}

// Every signal of a history worker in emission order, recorded on the emitting thread.
class HistorySignals
{
public:
    struct Signal
    {
        std::string kind; // "status", "partial", "ready", "failed"
        Json value;
    };

    // The lambdas capture this recorder while the connections belong to the worker, so the
    // recorder has to outlive the worker's last signal.
    template <typename Worker> void attach(Worker& worker)
    {
        // A direct connection runs the lambda inside the emit, which keeps the emission order
        // without needing an event loop.
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            &worker, &Worker::status, &worker, [this](const QString& t) { add("status", py::u8(t)); }, direct);
        QObject::connect(
            &worker, &Worker::failed, &worker, [this](const QString& t) { add("failed", py::u8(t)); }, direct);
        QObject::connect(
            &worker, &Worker::ready, &worker, [this](const Json& p) { add("ready", p); }, direct);
        QObject::connect(
            &worker, &Worker::partial, &worker, [this](const Json& p) { add("partial", p); }, direct);
    }

    // Returns a copy made under the lock, so a caller can walk it while the worker goes on
    // emitting.
    std::vector<Signal> all() const
    {
        std::lock_guard lock(mutex_);
        return signals_;
    }
    std::vector<Json> of(const std::string& kind) const
    {
        std::vector<Json> out;
        for (const Signal& signal : all())
            if (signal.kind == kind)
                out.push_back(signal.value);
        return out;
    }
    // Meant for "status" and "failed", whose values are strings; the conversion does not accept an
    // object payload.
    std::vector<std::string> texts(const std::string& kind) const
    {
        std::vector<std::string> out;
        for (const Json& value : of(kind))
            out.push_back(value.get<std::string>());
        return out;
    }
    // Runs on the emitting thread after each recorded signal.
    std::function<void(const Signal&)> on_signal;

private:
    void add(std::string kind, Json value)
    {
        Signal signal{std::move(kind), std::move(value)};
        {
            std::lock_guard lock(mutex_);
            signals_.push_back(signal);
        }
        // Called after the lock is released, so the callback may use all() or of() without
        // blocking on the same mutex. The callback itself is not guarded: set it before the worker
        // starts.
        if (on_signal)
            on_signal(signal);
    }
    mutable std::mutex mutex_;
    std::vector<Signal> signals_;
};

class HistoryWorkerTest : public DetailWorkerTest
{
protected:
    static inline const std::string kOcid = "ocid-history";

    void SetUp() override
    {
        DetailWorkerTest::SetUp();
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            // A request without a date is looked up under "", the same key set_cash uses for the
            // undated read.
            const std::string date = request.param("date").value_or("");
            if (request.endpoint == "character/basic")
                return day_answer(date);
            if (request.endpoint == "character/cashitem-equipment")
                return cash_answer(date);
            if (request.endpoint == "id")
                return ScriptedResponse::json(Json::object());
            return ScriptedResponse::error(400, "OPENAPI00004", "unexpected");
        });
    }
    void TearDown() override
    {
        // Comes before the base teardown, as a handler still waiting would otherwise sit out its
        // time limit.
        release_days();
        DetailWorkerTest::TearDown();
    }

    void set_day(const Day& d, Json record)
    {
        std::lock_guard lock(mutex_);
        days_[iso(d)] = std::move(record);
    }
    // A day read that the server answers with a 500 error.
    void fail_day(const Day& d)
    {
        // The mark lasts for the whole test and is checked before the records, so a later set_day
        // for the same date does not lift it.
        std::lock_guard lock(mutex_);
        failing_days_.insert(iso(d));
    }
    // Cash payload of a day; "" is the current look's undated read.
    void set_cash(const std::string& date, Json payload)
    {
        std::lock_guard lock(mutex_);
        cash_[date] = std::move(payload);
    }
    void fail_cash(const std::string& date)
    {
        std::lock_guard lock(mutex_);
        failing_cash_.insert(date);
    }
    // Day reads of these dates wait in the server until release_days().
    void hold_days(std::set<std::string> dates)
    {
        std::lock_guard lock(mutex_);
        held_ = std::move(dates);
        released_ = false;
    }
    void release_days()
    {
        {
            // Set under the lock so that a waiter cannot miss the change between testing the flag
            // and going to sleep.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }

    std::map<std::string, int> day_requests() const
    {
        std::map<std::string, int> counts;
        for (const RecordedRequest& request : server.requests())
            if (request.endpoint == "character/basic")
                ++counts[request.param("date").value_or("")];
        return counts;
    }
    std::vector<std::string> cash_dates() const
    {
        // Keeps request order and repeats; an undated read shows up as "(none)", not as the ""
        // used for its payload.
        std::vector<std::string> dates;
        for (const RecordedRequest& request : server.requests())
            if (request.endpoint == "character/cashitem-equipment")
                dates.push_back(request.param("date").value_or("(none)"));
        return dates;
    }

    // Sets the id and current data the dialog would hand over and records its signals on `into`
    // (the fixture's recorder when none).
    template <typename Worker> void identify(Worker& worker, Json basic, HistorySignals* into = nullptr)
    {
        // Call once per worker: a second call connects again, and each signal would then be
        // recorded twice on the same recorder.
        worker.known_ocid = kOcid;
        worker.known_basic = std::move(basic);
        (into ? *into : recorded).attach(worker);
    }

    // A cache folder of its own for each generation, so that a changed history is read anew.
    std::filesystem::path run_dir() const { return app_dir() / std::to_string(generation_); }
    // Build the next worker after this call, with run_dir(): the folder moves from "0" to "1" and
    // so on, while the reset drops what the process itself remembers.
    void fresh_caches()
    {
        reset_api_process_state();
        ++generation_;
    }

    HistorySignals recorded;

private:
    int generation_ = 0;
    std::optional<ScriptedResponse> day_answer(const std::string& date)
    {
        std::unique_lock lock(mutex_);
        // Waiting gives up the mutex, so other days are still answered meanwhile. After 20 seconds
        // the read goes on as if released, which keeps a forgotten release from hanging the test.
        if (held_.count(date))
            cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        if (failing_days_.count(date))
            return ScriptedResponse::error(500, "OPENAPI00001", "server");
        // Looked up after the wait, so a record set while the day was held is the one returned.
        const auto found = days_.find(date);
        if (found == days_.end())
            return ScriptedResponse::error(400, "OPENAPI00003", "no data");
        return ScriptedResponse::json(found->second);
    }
    std::optional<ScriptedResponse> cash_answer(const std::string& date)
    {
        std::lock_guard lock(mutex_);
        if (failing_cash_.count(date))
            return ScriptedResponse::error(500, "OPENAPI00001", "server");
        const auto found = cash_.find(date);
        if (found == cash_.end())
            return ScriptedResponse::error(400, "OPENAPI00003", "no data");
        return ScriptedResponse::json(found->second);
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, Json> days_;
    std::set<std::string> failing_days_;
    std::map<std::string, Json> cash_;
    std::set<std::string> failing_cash_;
    std::set<std::string> held_;
    // Starts true, and release_days leaves held_ filled: the flag alone decides whether a listed
    // date waits.
    bool released_ = true;
};

} // namespace kelvarn::testing
