#pragma once
// The run state of the two history workers, apart from their threads so that tests can drive it:
// the timeline's event store with its throttled partial payloads, and the outfit rows with their
// cash item reads. Not part of the module's interface.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/core/character_history.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"

namespace kelvarn::ui::equipment_detail::detail {

using core::equipment_engine::Day;

// Partial payloads pass at most once per this many seconds unless forced.
inline constexpr double TIMELINE_EMIT_INTERVAL = 0.12;

// The accepted timeline events of one run. add_event, emit_partial and payload may run on any
// thread; the one mutex is held only inside each of them, never across the clock reading, the stop
// test, an emission or a call of another of the three.
class TimelineStore
{
public:
    using Emit = std::function<void(const Json&)>;
    using Stopped = std::function<bool()>;

    // `snapshots` must outlive the store; `send` sends a partial payload.
    TimelineStore(std::string ocid, Json basic, const core::character_history::HistorySnapshots& snapshots, Emit send,
                  Stopped stopped);

    // Keeps the first event of each (type, date, text), counts levels, then asks for a partial.
    void add_event(const Json& event);
    // Emits a partial payload unless one passed within the interval (forced calls always pass) or
    // the run was stopped.
    void emit_partial(bool force = false);
    // {"ocid", "basic", "events", "level_count", "calls", "missing", "errors"}: a new map sharing
    // nothing with the store; events newest first (a day's "이전" events after the day's own), then
    // by kind, levels of one day highest first, equal keys in acceptance order.
    Json payload() const;
    std::int64_t level_count() const;

private:
    const std::string ocid_;
    const Json basic_;
    const core::character_history::HistorySnapshots& snapshots_;
    const Emit emit_;
    const Stopped stopped_;

    mutable std::mutex lock_;
    std::set<std::tuple<std::string, std::string, std::string>> keys_;
    std::vector<Json> events_; // acceptance order
    std::int64_t level_count_ = 0;
    std::optional<double> last_emit_; // none until the first emission passes
};

// The outfit rows of one run, all on the worker's thread except the cash reads, which run on
// `cash_pool`. Each row gets exactly one cash read, started when it is added.
class OutfitRows
{
public:
    // The cash payload of a day (the current one for none); an empty map when it failed or found
    // nothing. May throw only CancelledError.
    using ReadCash = std::function<Json(const std::optional<Day>&)>;
    using Emit = std::function<void(const Json&)>;
    using Stopped = std::function<bool()>;

    OutfitRows(std::string ocid, Json basic, std::int64_t total,
               const core::character_history::HistorySnapshots& snapshots, pool::ThreadPool& cash_pool,
               ReadCash read_cash, Emit send, Stopped stopped);

    // Appends a loading row ("date" "현재" for the current look), starts its cash read and emits.
    void add_row(const std::optional<Day>& day, const std::string& image, bool current = false);
    // Applies the finished cash reads in row order (with `wait`, every pending one, waiting for
    // each); emits once when a row changed. The world-share data error and CancelledError pass.
    void collect_cash(bool wait = false);
    // Emits a payload unless stopped.
    void emit_rows();
    // {"ocid", "basic", "rows", "checked", "total", "missing", "errors", "cash_missing", "calls"}
    Json payload() const;

    std::int64_t changes() const { return std::int64_t(rows_.size()) - 1; }
    std::int64_t checked = 0;
    const std::int64_t total;

private:
    const std::string ocid_;
    const Json basic_;
    const core::character_history::HistorySnapshots& snapshots_;
    pool::ThreadPool& cash_pool_;
    const ReadCash read_cash_;
    const Emit emit_;
    const Stopped stopped_;

    std::vector<Json> rows_;
    std::vector<std::pair<pool::Future<Json>, std::size_t>> pending_; // read, its row; in row order
    std::int64_t cash_missing_ = 0;
};

// Follows the first day of the history in the "date" of a level that the character already held on
// that day: it was reached then or earlier, and no record tells when.
inline constexpr const char* LEVEL_HELD_BEFORE_MARK = " 이전";

// The timeline level event {"type": "level", "date", "text": "Lv.N", "detail": ""}; with
// `on_or_before` the date is "<day> 이전".
Json level_event(const Day& day, std::int64_t level, bool on_or_before = false);

} // namespace kelvarn::ui::equipment_detail::detail
