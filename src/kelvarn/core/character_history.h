#pragma once
// Module kelvarn.core.character_history: the per-day "character/basic" records of one character for
// one worker run, read at most once per day whatever the number of threads asking, and the two scans
// built on them: the first day at a level (bisection) and the daily nickname, guild, world and gender
// changes (newest first, in batches on a small pool).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"

namespace kelvarn::core::character_history {

using equipment_engine::AdaptiveApiClient;
using equipment_engine::Day;
using equipment_engine::JsonPtr;

class HistorySnapshots
{
public:
    // Fetches nothing. The client must outlive the store.
    HistorySnapshots(AdaptiveApiClient& client, std::string ocid, EventPtr stop_event, bool force_refresh = false);
    ~HistorySnapshots();
    HistorySnapshots(const HistorySnapshots&) = delete;
    HistorySnapshots& operator=(const HistorySnapshots&) = delete;

    // The day's "character/basic" answer, or null when the Open API has no data for the day or the
    // read failed. The first caller of a day reads it; every other caller waits for that read.
    // Throws only CancelledError (without a message of its own).
    JsonPtr get(const Day& day);
    // Throws CancelledError when the stop event is set.
    void check_cancel() const;

    AdaptiveApiClient& client;
    const std::string ocid;
    const EventPtr stop_event;
    const bool force_refresh;

    // Raised under the store's lock by the reading thread; read by anyone at any time.
    std::atomic<std::int64_t> calls{0};   // days whose read was started
    std::atomic<std::int64_t> missing{0}; // answers without a non-blank "character_name"
    std::atomic<std::int64_t> errors{0};  // reads that failed other than by cancellation

private:
    struct Pending;
    JsonPtr read(const std::string& iso_day);
    void complete(Pending& pending, JsonPtr value, bool cancelled);

    std::shared_mutex lock_;
    std::unordered_map<std::int64_t, std::unique_ptr<Pending>> pending_; // day number -> its read
};

// int(data["character_level"]) as Python reads it; 0 for no value, an empty or zero entry, or a
// value that is no integer ("285.0", "abc").
std::int64_t level_of(const Json& data);
// A non-empty map whose "character_name", as text, is not blank.
bool has_basic(const Json& data);

// The earliest day from start to end (start not after end) on which the character had at least
// `target` levels, or no value. Reads `end` first and bisects only when the end day qualifies; days
// without basic data count as below the target. Throws CancelledError when stopped.
std::optional<Day> first_level_date(HistorySnapshots& snapshots, const Day& start, const Day& end, std::int64_t target);

using EventCallback = std::function<void(const Json&)>;
using ProgressCallback = std::function<void(std::int64_t checked, std::int64_t total)>;

// Walks from end back to start in batches of up to 8 days read on its own pool of `workers` threads
// ("timeline-days"), comparing each day holding a character with the newest such record before it
// (at first `newer`, the record of `newer_day`). Each change of a watched kind in `fields`
// ("nickname", "guild", "world", "gender") is one event {"type", "date", "text", "detail"}. Returns
// the number of days checked. The pool is closed and waited for however the scan ends; errors of the
// callbacks and CancelledError reach the caller. Throws InputError when `workers` is below 1.
std::int64_t scan_daily_changes(HistorySnapshots& snapshots, const Day& start, const Day& end, const Json& newer,
                                const Day& newer_day, const std::set<std::string>& fields,
                                const EventCallback& event_callback, const ProgressCallback& progress_callback = {},
                                int workers = 4);

} // namespace kelvarn::core::character_history
