#pragma once
// Helpers shared by the detail workers' sources; not part of the module's interface.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/pool.h"

class QObject;
class QString;

namespace kelvarn::ui::equipment_detail {
class DetailApiThread;
}

namespace kelvarn::ui::equipment_detail::detail {

// Hands `worker`'s status texts to `show` on the GUI thread. While a wait holds the worker's requests
// (the 429 cooldown or the pause after server errors), `show` gets the wait's own countdown instead,
// naming what it waits for, once a second, as the pages show it; after the wait, the worker's latest
// text again (`before` until the worker said anything). Nothing is shown once the worker has ended,
// nor once `receiver` (whose members `show` reaches) is gone.
void follow_status(DetailApiThread* worker, QObject* receiver, std::function<void(const QString&)> show,
                   const QString& before);

// The name of our error class behind `error`, one per kind: "NexonApiError", "InputError",
// "DataError" (also for a JSON value of an unexpected type), "FileError", "RuntimeError",
// "MemoryError", else "Exception".
std::string error_type_name(const std::exception_ptr& error);
// The error's own text; a fixed Korean text for an exception that carries none.
std::string error_text(const std::exception_ptr& error);
// A worker's failure as the dialog shows it: the Korean sentence without the Open API's code after it
// (" [HTTP 400 OPENAPI00004]"); the whole text, code and all, goes to the log under `what`.
QString player_failure(const QString& error, const char* what);
// {"fetch_error_type": name}: stands for a payload whose fetch failed.
Json fetch_error_marker(const std::exception_ptr& error);
bool is_cancellation(const std::exception_ptr& error);

// Calls take(i) for each task as it finishes (concurrent.futures.as_completed), on the calling
// thread; what take throws leaves the loop.
void as_completed(const std::vector<std::shared_ptr<pool::TaskState>>& tasks,
                  const std::function<void(std::size_t)>& take);

// datetime.isoformat() of a UTC time: "YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00", the fraction left out
// when it is zero.
std::string utc_isoformat(clock::UtcTime time);

// The query of an endpoint key ("character/skill:0" adds character_skill_grade=0): (endpoint, query).
std::pair<std::string, Json> endpoint_query(std::string_view key, const Json& params);

// "stat_name" -> "stat_value" over the "final_stat" list of a stat payload (none when absent or
// null), later names replacing earlier ones. A list that is not of maps holding both keys, or a
// payload that is no map, is a DataError.
using StatRows = std::vector<std::pair<Json, Json>>;
StatRows final_stat_map(const Json& stat_payload);
bool same_stats(const StatRows& a, const StatRows& b);

// The direct stat recheck: changed when the second final stats are empty or differ.
bool stat_snapshot_changed(const Json& after, const Json& before_payload);
// The second android payload is a map without a fetch error and equal to the first.
bool android_recheck_stable(const Json& after, const Json& first);
// Two audits differ in "inputs", "job_rule", "final_multiplier" or "missing".
bool audit_inputs_changed(const Json& report, const Json& check);
// The sources read again for a Xenon, in reading order.
inline constexpr std::string_view XENON_RECHECK[] = {
    "character/item-equipment", "character/hyper-stat", "character/ability",
    "user/union-raider",        "user/union-artifact",  "user/union-champion",
};
// The Xenon recheck set before its rereads: the payload set in its key order with `after` as the
// stats; the entries about to be reread are left null rather than copied.
Json xenon_recheck_base(const Json& data, const Json& after);
// A Demon Avenger recheck value counts as changed when it differs, is no map or failed.
bool da_source_changed(const Json& value, const Json& first);

} // namespace kelvarn::ui::equipment_detail::detail
