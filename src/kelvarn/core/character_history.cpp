/*
 * Turns one character's per-day records into two answers: the first day a level was reached, found
 * by bisection, and a stream of change events, found by walking backwards from the newest day.
 * Both take their records from HistorySnapshots::get, which registers an entry per day, lets the
 * registering thread do the request and parks the others until the entry is completed. A failed or
 * cancelled read also completes its entry and stays in the store, so a day is requested once per
 * store. A set stop event surfaces as CancelledError at the checks between these steps.
 */
#include "kelvarn/core/character_history.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::character_history {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t BATCH_DAYS = 8;

// str(value or "").strip(): a missing or empty value is the empty text.
std::string field_text(const Json& data, std::string_view key)
{
    const Json& value = json::member(data, key);
    if (!py::truthy(value))
        return {};
    // Trimming here means a difference in surrounding blanks is not seen as a change.
    return py::strip(value.is_string() ? value.get_ref<const std::string&>() : py::str(value));
}

// A CancelledError without a message of its own: the store's stop, not the client's.
[[noreturn]] void raise_cancelled()
{
    throw CancelledError(std::string());
}

struct Watched
{
    std::string_view field;
    std::string_view kind;
};

// Changes found on the same day are reported in this order. The kind doubles as the filter word in
// `fields` and as the event's type.
constexpr std::array<Watched, 4> WATCHED{{
    {"character_name", "nickname"},
    {"character_guild_name", "guild"},
    {"world_name", "world"},
    {"character_gender", "gender"},
}};

std::string or_none(const std::string& text)
{
    return text.empty() ? std::string("없음") : text;
}

// Expects two different texts, so at most one is empty. The last guild case relies on that: old
// "A" and new "" read as leaving A.
std::string change_text(std::string_view kind, const std::string& old_value, const std::string& new_value)
{
    if (kind == "guild") {
        if (!old_value.empty() && !new_value.empty())
            return old_value + " → " + new_value;
        if (!new_value.empty())
            return new_value + " 길드 가입";
        return old_value + " 길드 탈퇴";
    }
    if (kind == "world")
        return old_value + " → " + new_value + " 월드 이동";
    return or_none(old_value) + " → " + or_none(new_value);
}

} // namespace

// One day's read: completed once by the reading caller, then only read.
struct HistorySnapshots::Pending
{
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> done{false};
    bool cancelled = false; // written before `done`
    JsonPtr value;          // likewise

    void wait()
    {
        // This acquire load pairs with the release store in complete(), so a finished day's fields
        // are visible here without taking the mutex.
        if (done.load(std::memory_order_acquire))
            return;
        std::unique_lock guard(mutex);
        cv.wait(guard, [this] { return done.load(std::memory_order_acquire); });
    }
};

HistorySnapshots::HistorySnapshots(AdaptiveApiClient& client_, std::string ocid_, EventPtr stop_event_,
                                   bool force_refresh_)
    : client(client_), ocid(std::move(ocid_)),
      stop_event(stop_event_ ? std::move(stop_event_) : std::make_shared<Event>()), force_refresh(force_refresh_)
{
}

// Defined here because destroying the map needs the full Pending type, which the header only
// declares.
HistorySnapshots::~HistorySnapshots() = default;

void HistorySnapshots::check_cancel() const
{
    if (stop_event->is_set())
        raise_cancelled();
}

JsonPtr HistorySnapshots::get(const Day& day)
{
    check_cancel();
    // The day number stands for its ISO text one to one and costs no formatting on the hot path.
    const std::int64_t key = sys_days(day).time_since_epoch().count();
    Pending* pending = nullptr; // entries are never removed, so the pointer stays valid
    bool reader = false;
    {
        std::shared_lock shared(lock_);
        if (auto it = pending_.find(key); it != pending_.end())
            pending = it->second.get();
    }
    if (!pending) {
        auto fresh = std::make_unique<Pending>();
        std::lock_guard guard(lock_);
        // The shared lookup may have missed an entry added since, so the insertion itself decides,
        // under the exclusive lock, which thread becomes the reader.
        auto [it, inserted] = pending_.try_emplace(key, std::move(fresh));
        pending = it->second.get();
        if (inserted) {
            calls.fetch_add(1, std::memory_order_relaxed);
            reader = true;
        }
    }
    if (reader) {
        // Whatever happens, the pending result is completed: other callers wait on it.
        try {
            // The read runs with lock_ released: other days stay available meanwhile, and read()
            // takes the same non-recursive lock to count a missing answer.
            complete(*pending, read(equipment_engine::iso_date(day)), false);
        } catch (const CancelledError&) {
            complete(*pending, nullptr, true);
        } catch (...) {
            {
                std::lock_guard guard(lock_);
                errors.fetch_add(1, std::memory_order_relaxed);
            }
            // A null is kept for the failed day, so later calls get null without another request.
            complete(*pending, nullptr, false);
        }
    }
    pending->wait();
    if (pending->cancelled)
        raise_cancelled();
    check_cancel();
    return pending->value;
}

JsonPtr HistorySnapshots::read(const std::string& iso_day)
{
    JsonPtr answer =
        client.get_json("character/basic", Json{{"ocid", ocid}, {"date", iso_day}}, 2, true, force_refresh);
    check_cancel();
    if (!answer || !has_basic(*answer)) {
        std::lock_guard guard(lock_);
        missing.fetch_add(1, std::memory_order_relaxed);
    }
    // An answer counted as missing is still returned as it came, so callers test both for null and
    // with has_basic.
    return answer;
}

void HistorySnapshots::complete(Pending& pending, JsonPtr value, bool cancelled)
{
    {
        // Holding the mutex while `done` changes keeps a waiter from testing it, missing the
        // notification and then sleeping for good.
        std::lock_guard guard(pending.mutex);
        pending.value = std::move(value);
        pending.cancelled = cancelled;
        pending.done.store(true, std::memory_order_release);
    }
    pending.cv.notify_all();
}

std::int64_t level_of(const Json& data)
{
    const Json& value = json::member(data, "character_level");
    if (!py::truthy(value))
        return 0;
    return py::to_int(value).value_or(0);
}

bool has_basic(const Json& data)
{
    return data.is_object() && !data.empty() && !field_text(data, "character_name").empty();
}

// Bisection assumes that once the target is reached, later days qualify too. From day 1 to day 8
// with the level reached on day 5, it asks for 8 (yes), 4 (no), 6 (yes) and 5 (yes).
std::optional<Day> first_level_date(HistorySnapshots& snapshots, const Day& start, const Day& end, std::int64_t target)
{
    // A reversed range holds no day; bisecting it would answer a day outside it.
    if (sys_days(start) > sys_days(end))
        return std::nullopt;
    auto reached = [&](sys_days day) {
        const JsonPtr record = snapshots.get(Day(day));
        return record && has_basic(*record) && level_of(*record) >= target;
    };
    if (!reached(sys_days(end)))
        return std::nullopt;
    sys_days low = start;
    sys_days high = end;
    while (low < high) {
        snapshots.check_cancel();
        const sys_days mid = low + days((high - low).count() / 2);
        if (reached(mid))
            high = mid;
        else
            low = mid + days(1);
    }
    if (reached(low))
        return Day(low);
    return std::nullopt;
}

std::int64_t scan_daily_changes(HistorySnapshots& snapshots, const Day& start, const Day& end, const Json& newer,
                                const Day& newer_day, const std::set<std::string>& fields,
                                const EventCallback& event_callback, const ProgressCallback& progress_callback,
                                int workers)
{
    if (workers < 1)
        throw InputError("동시 조회 수는 1 이상이어야 합니다.");
    const sys_days first = start;
    const sys_days last = end;
    const std::int64_t total = first > last ? 0 : (last - first).count() + 1;
    std::int64_t checked = 0;
    if (total == 0)
        return 0;

    // The newest record holding a character so far; a `newer` without one starts no comparison.
    JsonPtr newest_holder;
    const Json* newest = has_basic(newer) ? &newer : nullptr;
    sys_days newest_day = newer_day;

    auto compare = [&](const Json& record, sys_days day) {
        for (const Watched& watched : WATCHED) {
            if (!fields.contains(std::string(watched.kind)))
                continue;
            const std::string old_value = field_text(record, watched.field);
            const std::string new_value = field_text(*newest, watched.field);
            if (old_value == new_value)
                continue;
            // A record of day 3 against one of day 6 spans 3 days: the event is dated day 6, and
            // the detail names day 3 as the last record with the old value.
            const std::string detail =
                (newest_day - day).count() == 1
                    ? std::string("일별 공개 기록 기준")
                    : equipment_engine::iso_date(Day(day)) + " 이후 다음 공개 기록에서 관측 · 중간 기록 누락";
            event_callback(Json{{"type", watched.kind},
                                {"date", equipment_engine::iso_date(Day(newest_day))},
                                {"text", change_text(watched.kind, old_value, new_value)},
                                {"detail", detail}});
        }
    };

    // Declared last so that it is closed, waiting for its tasks, before anything they use goes away.
    pool::ThreadPool pool(workers, "timeline-days");
    sys_days cursor = last;
    while (cursor >= first) {
        snapshots.check_cancel();
        // Both ends count, hence the minus one: a cursor on day 20 gives days 20 to 13, cut off at
        // `first`.
        const sys_days batch_end = std::max(first, cursor - days(BATCH_DAYS - 1));
        std::vector<std::pair<sys_days, pool::Future<JsonPtr>>> batch;
        for (sys_days day = cursor; day >= batch_end; day -= days(1))
            batch.emplace_back(day, pool.submit([&snapshots, day] { return snapshots.get(Day(day)); }));
        // Results are taken in submission order, newest first, so comparisons and callbacks run in
        // order on the calling thread whichever read finishes first.
        for (auto& [day, future] : batch) {
            JsonPtr record = future.get();
            snapshots.check_cancel();
            ++checked;
            if (!record || !has_basic(*record))
                continue;
            if (newest)
                compare(*record, day);
            // Replaced after the comparison, because `newest` may point into the record this
            // assignment releases.
            newest_holder = std::move(record);
            newest = newest_holder.get();
            newest_day = day;
        }
        if (progress_callback)
            progress_callback(checked, total);
        cursor = batch_end - days(1);
    }
    return checked;
}

} // namespace kelvarn::core::character_history
