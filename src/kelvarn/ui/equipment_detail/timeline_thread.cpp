/*
 * Builds one character's timeline on a worker thread: the days on which its recent levels were
 * first reached and the daily changes of the chosen fields. Both searches read the same snapshots
 * and add their events to one store, whose callback sends partial results out. The level searches
 * run in a pool of three while this thread goes through the daily scan. The pool must be closed
 * before the final payload is taken, so that the payload holds the events of both. A cancelled run
 * ends without ready or failed; another error is reported through failed unless a stop was asked
 * for.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/character_history.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_detail/history_runs.h"

namespace kelvarn::ui::equipment_detail {

namespace engine = core::equipment_engine;
namespace history = core::character_history;

// A count of zero or less becomes 1, so run() still looks for the current level.
DetailTimelineThread::DetailTimelineThread(std::string nickname_, std::filesystem::path app_dir_,
                                           std::int64_t target_count_, QObject* parent)
    : DetailApiThread(std::move(nickname_), std::move(app_dir_), parent),
      target_count(std::max<std::int64_t>(1, target_count_))
{
}

namespace {

engine::Day shift(const engine::Day& day, std::int64_t days)
{
    // Counting goes through sys_days, so month ends and leap years come out right: 2024-03-01
    // shifted by -1 is 2024-02-29.
    return engine::Day(std::chrono::sys_days(day) + std::chrono::days(days));
}

// The creation day of the basic data, when its first ten characters are an ISO date.
std::optional<engine::Day> creation_day(const Json& basic)
{
    const Json& value = json::member(basic, "character_date_create");
    // A null or empty value is no error: run() then searches from the start of the history and
    // treats the character as older than it.
    if (!py::truthy(value))
        return std::nullopt;
    const std::string text = value.is_string() ? value.get<std::string>() : py::str(value);
    const std::optional<py::IsoDate> date = py::date_fromisoformat(py::cp_slice(text, 0, 10));
    if (!date)
        return std::nullopt;
    const engine::Day day{std::chrono::year{date->year}, std::chrono::month{unsigned(date->month)},
                          std::chrono::day{unsigned(date->day)}};
    // Building a Day from three numbers checks nothing, so a date that is not in the calendar,
    // such as 30 February, is turned away here before it can bound a search.
    if (!day.ok())
        return std::nullopt;
    return day;
}

} // namespace

void DetailTimelineThread::run()
{
    try {
        try {
            const auto client = _client();
            const auto [ocid, basic] = _identity(*client);
            const engine::Day latest = _calendar_yesterday_kst();
            const engine::Day today = engine::today_kst();
            engine::Day first = engine::DETAIL_HISTORY_START;
            const std::optional<engine::Day> created = creation_day(basic);
            if (created)
                first = std::max(first, *created);
            // A character that may be older than the history held the levels of its first day from
            // some earlier day that no record tells.
            const bool older_than_history = !created || *created < engine::DETAIL_HISTORY_START;

            history::HistorySnapshots snapshots(*client, ocid, stop_event, force_refresh);
            detail::TimelineStore store(
                ocid, basic, snapshots, [this](const Json& data) { emit partial(data); }, [this] { return stopped(); });

            Json historical; // null: no record of `latest`
            // A character created after `latest` leaves no days to look at: no record is asked
            // for, and the daily scan below is left out as well.
            if (latest >= first)
                if (const engine::JsonPtr record = snapshots.get(latest))
                    historical = *record;
            const std::int64_t current_level = history::level_of(basic);
            std::vector<std::int64_t> targets;
            // With level 285 and a count of 5 the targets are 281 to 285; with level 3 they are 1
            // to 3, as the lower end stops at 1.
            if (include_levels)
                for (std::int64_t level = std::max<std::int64_t>(1, current_level - target_count + 1);
                     level <= current_level; ++level)
                    targets.push_back(level);

            const std::int64_t historical_level = history::level_of(historical);
            const bool historical_basic = history::has_basic(historical);
            const auto find_level = [&](std::int64_t target) {
                snapshots.check_cancel();
                // If the record of `latest` says 283 and the character is 285 now, levels 284 and
                // 285 take this path. Without basic data in that record nothing shows when they
                // were reached, so no event is added.
                if (target > historical_level) {
                    // Reached after the newest complete day: dated today, the day itself not searched.
                    if (historical_basic && target <= current_level)
                        store.add_event(detail::level_event(today, target));
                    return;
                }
                // The last argument marks a level found on the very first day of an older
                // character: it was held by then, but may have been reached before.
                if (const auto found = history::first_level_date(snapshots, first, latest, target))
                    store.add_event(detail::level_event(*found, target, older_than_history && *found == first));
            };

            emit_status("최근 레벨과 일별 변화 조회 중 · 확인한 기록부터 표시합니다...");
            {
                // Declared after everything its tasks use, so closing it (waiting) comes first.
                pool::ThreadPool level_pool(3, "timeline-levels");
                std::vector<pool::Future<void>> levels;
                std::vector<std::shared_ptr<pool::TaskState>> states;
                // Highest level first, so the three workers begin with the newest levels. The
                // target is copied into the task because the iterator moves on before the task
                // runs.
                for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
                    levels.push_back(level_pool.submit([&find_level, target = *it] { find_level(target); }));
                    // Kept in step with `levels`: the index as_completed hands back must name the
                    // same task in both.
                    states.push_back(levels.back().state());
                }

                if (!fields.empty() && latest >= first) {
                    // Without field_days the scan covers the whole range. With 30 and a `latest`
                    // of 2024-03-31 it starts on 2024-03-01, or on `first` if that is later.
                    const engine::Day start = field_days ? std::max(first, shift(latest, -*field_days)) : first;
                    const auto progress = [&](std::int64_t checked, std::int64_t total) {
                        store.emit_partial();
                        emit_status("일별 변화 " + std::to_string(checked) + "/" + std::to_string(total) +
                                    "일 · 레벨 이력 " + std::to_string(store.level_count()) + "건 · 확인 즉시 표시");
                    };
                    history::scan_daily_changes(
                        snapshots, start, latest, basic, today, fields,
                        [&store](const Json& event) { store.add_event(event); }, progress);
                }

                detail::as_completed(states, [&](std::size_t i) {
                    // The task has no value to give; get() is called so that its exception comes
                    // up on this thread and reaches the handlers below.
                    levels[i].get();
                    snapshots.check_cancel();
                });
            }
            // The block above has closed the pool, so no level task can still add an event while
            // the payload is put together.
            snapshots.check_cancel();
            store.emit_partial(true);
            Json result = store.payload();
            run_before_emit();
            // Asked after run_before_emit(), so a stop that arrives during that call still holds
            // the result back.
            if (!stopped())
                emit ready(result);
        } catch (const CancelledError&) {
        } catch (...) {
            // A stop can surface as some other error, for example from a request it broke off;
            // that one is not shown as a failure.
            if (!stopped())
                emit failed(py::qs(detail::error_text(std::current_exception())));
        }
    } catch (...) {
        // Only an allocation can fail while reporting; the thread still ends quietly.
    }
}

} // namespace kelvarn::ui::equipment_detail
