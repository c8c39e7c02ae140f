/*
 * Gathers what a history run finds and turns it into JSON payloads that are handed to a callback
 * while the run goes on. On the timeline side, events are deduplicated under a mutex as they
 * arrive and sorted when a payload is built. On the outfit side, a row is sent at once with a
 * loading text, and its cash items are filled in later from a future stored with the row's index.
 * Both sides ask the stop callback before emitting and read the shared snapshot counters while
 * building the payload.
 */
#include "kelvarn/ui/equipment_detail/history_runs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/cash_lists.h"

namespace kelvarn::ui::equipment_detail::detail {

namespace engine = core::equipment_engine;

namespace {

int kind_rank(const std::string& kind)
{
    static const std::pair<std::string_view, int> ranks[] = {
        {"nickname", 0}, {"guild", 1}, {"world", 2}, {"gender", 3}, {"level", 4},
    };
    for (const auto& [name, rank] : ranks)
        if (kind == name)
            return rank;
    // Unknown kinds sort after the five listed ones within a day.
    return 9;
}

std::string text_of(const Json& event, std::string_view key)
{
    const Json& value = json::member(event, key);
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// Where an event goes in the list: newest day first, a day's "on or before" events after its own,
// then by kind, and levels of one day highest first.
struct Place
{
    std::string day;
    bool on_or_before = false;
    int rank = 0;
    std::int64_t level = 0; // 0 for other kinds and unreadable texts

    // Splits the date text into its day and the mark: "2024-01-03 이전" gives day "2024-01-03" with
    // on_or_before set. The strict size test leaves a text that consists of the mark alone
    // untouched. For a level, the digits after "Lv." are parsed, so "Lv.275" gives 275.
    explicit Place(const Json& event) : day(text_of(event, "date"))
    {
        const std::string type = text_of(event, "type");
        rank = kind_rank(type);
        const std::string_view mark = LEVEL_HELD_BEFORE_MARK;
        if (day.size() > mark.size() && day.ends_with(mark)) {
            day.resize(day.size() - mark.size());
            on_or_before = true;
        }
        const std::string text = text_of(event, "text");
        if (type == "level" && text.starts_with("Lv."))
            level = py::parse_int(std::string_view(text).substr(3)).value_or(0);
    }
    bool comes_before(const Place& other) const
    {
        // Days are compared as text, which matches calendar order for ISO dates of equal width:
        // "2024-05-02" is greater than "2024-04-30" and so comes first.
        if (day != other.day)
            return day > other.day;
        if (on_or_before != other.on_or_before)
            return other.on_or_before;
        if (rank != other.rank)
            return rank < other.rank;
        // Equal places give false in both directions, as the sort requires of its comparison. For
        // one day, Lv.101 comes before Lv.100.
        return level > other.level;
    }
};

} // namespace

Json level_event(const Day& day, std::int64_t level, bool on_or_before)
{
    std::string date = engine::iso_date(day);
    // Place strips this same mark again when sorting, so both must use the one constant.
    if (on_or_before)
        date += LEVEL_HELD_BEFORE_MARK;
    return Json{{"type", "level"}, {"date", std::move(date)}, {"text", "Lv." + std::to_string(level)}, {"detail", ""}};
}

// ---------------------------------------------------------------- timeline

TimelineStore::TimelineStore(std::string ocid, Json basic, const core::character_history::HistorySnapshots& snapshots,
                             Emit send, Stopped stopped)
    : ocid_(std::move(ocid)), basic_(std::move(basic)), snapshots_(snapshots), emit_(std::move(send)),
      stopped_(std::move(stopped))
{
}

void TimelineStore::add_event(const Json& event)
{
    auto key = std::make_tuple(text_of(event, "type"), text_of(event, "date"), text_of(event, "text"));
    // Read before the key is moved into the set below; afterwards its strings can no longer be
    // relied on.
    const bool level = std::get<0>(key) == "level";
    {
        std::lock_guard guard(lock_);
        if (keys_.insert(std::move(key)).second) {
            events_.push_back(event);
            if (level)
                ++level_count_;
        }
    }
    // Called after the guard's scope has ended, since emit_partial locks the same non-recursive
    // mutex. A duplicate event also gets here and can let earlier, held-back events out.
    emit_partial();
}

void TimelineStore::emit_partial(bool force)
{
    const double now = clock::monotonic();
    {
        std::lock_guard guard(lock_);
        // Testing and setting last_emit_ under one lock lets just one of several simultaneous
        // unforced callers through. After an emission at 10.00, a call at 10.05 returns and one at
        // 10.20 passes. A call that returns is not queued: its event waits in the store for the
        // next payload, so a run needs a forced call to be sure of sending its last events.
        if (!force && last_emit_ && now - *last_emit_ < TIMELINE_EMIT_INTERVAL)
            return;
        last_emit_ = now;
    }
    if (stopped_())
        return;
    const Json data = payload();
    emit_(data);
}

Json TimelineStore::payload() const
{
    std::vector<Json> ordered;
    std::int64_t levels = 0;
    {
        std::lock_guard guard(lock_);
        levels = level_count_;
        // Each event's Place is built once here instead of in every comparison, since building it
        // parses text. Events and level count are copied under one lock, so they belong together.
        std::vector<std::pair<Place, Json>> placed;
        placed.reserve(events_.size());
        for (const Json& event : events_)
            placed.emplace_back(Place(event), event);
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first.comes_before(b.first); });
        ordered.reserve(placed.size());
        for (auto& entry : placed)
            ordered.push_back(std::move(entry.second));
    }
    Json events = Json::array();
    for (Json& event : ordered)
        events.push_back(std::move(event));
    // The counters are read after the lock is released and may already be ahead of the copied
    // events.
    return Json{{"ocid", ocid_},
                {"basic", basic_},
                {"events", std::move(events)},
                {"level_count", levels},
                {"calls", snapshots_.calls.load()},
                {"missing", snapshots_.missing.load()},
                {"errors", snapshots_.errors.load()}};
}

std::int64_t TimelineStore::level_count() const
{
    std::lock_guard guard(lock_);
    return level_count_;
}

// ---------------------------------------------------------------- outfit

OutfitRows::OutfitRows(std::string ocid, Json basic, std::int64_t total_,
                       const core::character_history::HistorySnapshots& snapshots, pool::ThreadPool& cash_pool,
                       ReadCash read_cash, Emit send, Stopped stopped)
    : total(total_), ocid_(std::move(ocid)), basic_(std::move(basic)), snapshots_(snapshots), cash_pool_(cash_pool),
      read_cash_(std::move(read_cash)), emit_(std::move(send)), stopped_(std::move(stopped))
{
}

void OutfitRows::add_row(const std::optional<Day>& day, const std::string& image, bool current)
{
    rows_.push_back(Json{{"date", current || !day ? std::string("현재") : engine::iso_date(*day)},
                         {"summary", "코디 아이템 조회 중..."},
                         {"items", Json::array()},
                         {"image_url", image},
                         {"current", current},
                         {"items_loading", true}});
    // A row marked current reads the current look even if a day was passed; a row without a day
    // does the same.
    const std::optional<Day> read_day = current ? std::nullopt : day;
    // The task holds its own copies of the reader and the day, not `this`. The row is remembered
    // by index because rows_ may move its elements when it grows.
    pending_.emplace_back(cash_pool_.submit([read = read_cash_, read_day] { return read(read_day); }),
                          rows_.size() - 1);
    emit_rows();
}

void OutfitRows::collect_cash(bool wait)
{
    const Json& job_value = json::member(basic_, "character_class");
    const std::string job = job_value.is_null() ? std::string() : text_of(basic_, "character_class");
    // The loop walks a copy because it erases from pending_ on the way. Copied futures refer to
    // the same state, which is how the entry to erase is found.
    const auto snapshot = pending_;
    bool changed = false;
    for (const auto& [read, row_index] : snapshot) {
        if (!wait && !read.done())
            continue;
        // get() blocks when the read is unfinished, which happens only with `wait`. If it throws,
        // the entry has not been erased yet and stays pending.
        const Json result = read.get();
        pending_.erase(std::find_if(pending_.begin(), pending_.end(),
                                    [&](const auto& entry) { return entry.first.state() == read.state(); }));
        // A failed and an empty read both count as missing, yet the row is still filled in below,
        // so it leaves its loading state either way.
        if (!result.is_object() || result.empty())
            ++cash_missing_;
        Json items = engine::_cash_item_list(result, job);
        std::string summary = engine::_cash_summary(result, 8, job);
        Json& row = rows_[row_index];
        row["items"] = std::move(items);
        row["summary"] = std::move(summary);
        row["items_loading"] = false;
        changed = true;
    }
    if (changed)
        emit_rows();
}

void OutfitRows::emit_rows()
{
    if (stopped_())
        return;
    const Json data = payload();
    emit_(data);
}

Json OutfitRows::payload() const
{
    Json rows = Json::array();
    // Rows are copied, so a payload already sent does not change when a later cash read fills a
    // row.
    for (const Json& row : rows_)
        rows.push_back(row);
    return Json{{"ocid", ocid_},
                {"basic", basic_},
                {"rows", std::move(rows)},
                {"checked", checked},
                {"total", total},
                {"missing", snapshots_.missing.load()},
                {"errors", snapshots_.errors.load()},
                {"cash_missing", cash_missing_},
                {"calls", snapshots_.calls.load()}};
}

} // namespace kelvarn::ui::equipment_detail::detail
