/*
 * Walks the days from the end date back to the start date and reports an outfit row each time the
 * character image changes. run() reads the identity, adds the current look first, then fetches day
 * snapshots in parallel batches and compares them strictly newest to oldest. The row collection
 * gets a callback to read_cash() and a pool of its own for the worn cash items, so item reads do
 * not hold up the search for image changes. Rows go out as partial results along the way and as
 * one final payload; a stop ends the run with neither a result nor a failure.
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
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_detail/history_runs.h"

namespace kelvarn::ui::equipment_detail {

namespace engine = core::equipment_engine;
namespace history = core::character_history;

// A target of 0 or less becomes 1, since run() compares the number of changes found with it to
// decide when to stop.
DetailOutfitThread::DetailOutfitThread(std::string nickname_, std::filesystem::path app_dir_, engine::Day start_date_,
                                       engine::Day end_date_, std::int64_t target_count_, QObject* parent)
    : DetailApiThread(std::move(nickname_), std::move(app_dir_), parent), start_date(start_date_), end_date(end_date_),
      target_count(std::max<std::int64_t>(1, target_count_))
{
}

namespace {

constexpr int OUTFIT_BATCH_DAYS = 8;

engine::Day previous_day(const engine::Day& day)
{
    // Going through the serial day count makes month and year ends roll over: 1 March 2024 gives
    // 29 February 2024, not day 0 of March.
    return engine::Day(std::chrono::sys_days(day) - std::chrono::days(1));
}

// One cash read: the day's worn cash items, or the current ones without a day. A failed read, an
// empty answer or no data gives an empty map; only a stop passes.
Json read_cash(engine::AdaptiveApiClient& client, const history::HistorySnapshots& snapshots, const std::string& ocid,
               bool refresh, const std::optional<engine::Day>& day)
{
    // Checked before the request is made, so a read that was still queued when the stop came sends
    // nothing.
    snapshots.check_cancel();
    Json params = {{"ocid", ocid}};
    if (day)
        params["date"] = engine::iso_date(*day);
    try {
        const engine::JsonPtr answer = client.get_json("character/cashitem-equipment", params, 2, true, refresh);
        if (answer && answer->is_object() && !answer->empty())
            return *answer;
        return Json::object();
    } catch (const CancelledError&) {
        // Must stay ahead of the catch-all below, which would turn a stop into an outfit without
        // items.
        throw;
    } catch (...) {
        return Json::object();
    }
}

} // namespace

void DetailOutfitThread::run()
{
    try {
        try {
            const auto client = _client();
            const auto [ocid, basic] = _identity(*client);
            history::HistorySnapshots snapshots(*client, ocid, stop_event, force_refresh);
            // Both ends count: 1 to 8 March is 7 days apart and gives 8. Reversed dates give 0 or
            // less, which is raised to 1 for the total while the loop below never runs.
            const std::int64_t span = (std::chrono::sys_days(end_date) - std::chrono::sys_days(start_date)).count() + 1;
            emit_status("현재 코디를 표시하고 최근 날짜부터 확인합니다...");

            // Declared after the client, the ocid and the snapshots, which its tasks use by
            // reference, so it is destroyed before them.
            pool::ThreadPool cash_pool(3, "outfit-items");
            detail::OutfitRows rows(
                ocid, basic, std::max<std::int64_t>(1, span), snapshots, cash_pool,
                [&client = *client, &snapshots, &ocid, refresh = force_refresh](const std::optional<engine::Day>& day) {
                    return read_cash(client, snapshots, ocid, refresh, day);
                },
                [this](const Json& data) { emit partial(data); }, [this] { return stopped(); });

            // The comparison starts from the current look, so recent days that still show it add
            // no row. With A now and A, A, B going back, the only dated row is B, on the last day
            // it was worn.
            std::string last_image = engine::clean_text(json::member(basic, "character_image"));
            rows.add_row(std::nullopt, last_image, true);

            engine::Day cursor = end_date;
            {
                pool::ThreadPool day_pool(4, "outfit-days");
                while (cursor >= start_date && rows.changes() < target_count) {
                    snapshots.check_cancel();
                    std::vector<engine::Day> days;
                    // The last batch may be short: 20 days are read as 8, 8 and 4.
                    while (int(days.size()) < OUTFIT_BATCH_DAYS && cursor >= start_date) {
                        days.push_back(cursor);
                        cursor = previous_day(cursor);
                    }
                    std::vector<pool::Future<engine::JsonPtr>> futures;
                    for (const engine::Day& day : days)
                        futures.push_back(day_pool.submit([&snapshots, day] { return snapshots.get(day); }));

                    // Taken in day order, not as they finish, because each image is compared with
                    // that of the next newer day.
                    for (std::size_t i = 0; i < days.size(); ++i) {
                        const engine::JsonPtr data = futures[i].get();
                        snapshots.check_cancel();
                        ++rows.checked;
                        // A day without data or image leaves last_image alone, so A, nothing, A is
                        // no change.
                        const std::string image =
                            data ? engine::clean_text(json::member(*data, "character_image")) : std::string();
                        if (!image.empty() && image != last_image) {
                            rows.add_row(days[i], image);
                            last_image = image;
                        }
                        rows.collect_cash();
                        if (rows.changes() >= target_count)
                            break;
                    }
                    rows.emit_rows();
                    emit_status("코디 기록 " + std::to_string(rows.checked) + "/" + std::to_string(rows.total) +
                                "일 · 외형 변화 " + std::to_string(rows.changes()) + "건 · 이미지 별도 로딩");
                    if (rows.changes() >= target_count) {
                        // Reads still queued are not needed any more; running ones finish.
                        for (auto& future : futures)
                            future.cancel();
                        break;
                    }
                }
            }
            rows.collect_cash(true);
            cash_pool.shutdown(true);
            // A stop during the two steps above throws here, before the final payload is built.
            snapshots.check_cancel();
            Json result = rows.payload();
            run_before_emit();
            // Asked once more because a stop may have come during run_before_emit().
            if (!stopped())
                emit ready(result);
        } catch (const CancelledError&) {
        } catch (...) {
            if (!stopped())
                emit failed(py::qs(detail::error_text(std::current_exception())));
        }
    } catch (...) {
        // Only an allocation can fail while reporting; the thread still ends quietly.
    }
}

} // namespace kelvarn::ui::equipment_detail
