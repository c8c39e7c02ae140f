/*
 * Turns exceptions into type names and player texts, hands finished pool tasks to a callback, and
 * builds endpoint queries and timestamps. The rest decides whether data read twice still agrees:
 * stat lists become name-value rows that are compared without regard to order, other payloads are
 * compared whole or by chosen keys. A failed fetch travels as a small marker object, and the
 * comparisons that look for this marker never accept it as unchanged data.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include <QRegularExpression>
#include <QString>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"

namespace kelvarn::ui::equipment_detail::detail {

// Clauses are tried from the top, so the general Error must stay below the specific kinds. The
// pointer must not be null, as rethrowing a null one is undefined.
std::string error_type_name(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::equipment_engine::NexonApiError&) {
        return "NexonApiError";
    } catch (const CancelledError&) {
        return "CancelledError";
    } catch (const InputError&) {
        return "InputError";
    } catch (const DataError&) {
        return "DataError";
    } catch (const FileError&) {
        return "FileError";
    } catch (const Error&) {
        return "RuntimeError";
    } catch (const Json::exception&) {
        return "DataError";
    } catch (const std::bad_alloc&) {
        return "MemoryError";
    } catch (...) {
        return "Exception";
    }
}

std::string error_text(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return core::player_error::player_error_text(e);
    } catch (...) {
        return "알 수 없는 오류가 발생했습니다.";
    }
}

QString player_failure(const QString& error, const char* what)
{
    // Cuts one trailing code: "조회 실패 [HTTP 404 NOT_FOUND]" becomes "조회 실패". A code in mid-sentence
    // stays.
    static const QRegularExpression code(QStringLiteral(R"(\s*\[HTTP \d+(?: [A-Za-z0-9_]*)?\]\s*$)"));
    QString shown = error;
    shown.remove(code);
    if (shown != error)
        qWarning("%s: %s", what, qUtf8Printable(error));
    // A message that was nothing but the code is shown whole rather than as an empty text.
    return shown.isEmpty() ? error : shown;
}

Json fetch_error_marker(const std::exception_ptr& error)
{
    return Json{{"fetch_error_type", error_type_name(error)}};
}

bool is_cancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Calls `take` on the calling thread with indexes into `tasks`, in batches as they finish. An
// empty list returns at once.
void as_completed(const std::vector<std::shared_ptr<pool::TaskState>>& tasks,
                  const std::function<void(std::size_t)>& take)
{
    std::vector<std::size_t> left(tasks.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = i;
    while (!left.empty()) {
        std::vector<std::shared_ptr<pool::TaskState>> waiting;
        for (std::size_t i : left)
            waiting.push_back(tasks[i]);
        const std::vector<std::size_t> done = pool::wait_first_completed(waiting);
        std::vector<std::size_t> next;
        std::vector<std::size_t> finished;
        for (std::size_t j = 0; j < left.size(); ++j) {
            // `done` holds positions in `waiting`, not task indexes. With left {0, 2, 5} and done
            // {1}, task 2 is finished and {0, 5} remain.
            if (std::find(done.begin(), done.end(), j) != done.end())
                finished.push_back(left[j]);
            else
                next.push_back(left[j]);
        }
        left = std::move(next);
        for (std::size_t i : finished)
            take(i);
    }
}

std::string utc_isoformat(clock::UtcTime time)
{
    using namespace std::chrono;
    // floor rounds down also before 1970: one microsecond before the epoch gives
    // 1969-12-31T23:59:59.999999, not a negative time of day.
    const auto micros = floor<microseconds>(time.time_since_epoch());
    const auto day_point = floor<days>(sys_time<microseconds>(micros));
    const year_month_day ymd(day_point);
    const hh_mm_ss<microseconds> tod(sys_time<microseconds>(micros) - day_point);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(tod.hours().count()), int(tod.minutes().count()),
                  int(tod.seconds().count()));
    std::string text = buffer;
    // A whole second has no fraction part; 5 microseconds are written as ".000005".
    if (const long long fraction = tod.subseconds().count(); fraction != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", fraction);
        text += buffer;
    }
    return text + "+00:00";
}

std::pair<std::string, Json> endpoint_query(std::string_view key, const Json& params)
{
    // Without a colon the whole key is the endpoint. "character/skill:5:x" gives "character/skill"
    // with grade "5"; for other keys the part after the colon is dropped.
    const std::size_t colon = key.find(':');
    std::string endpoint(key.substr(0, colon));
    Json query = params;
    if (key.starts_with("character/skill:")) {
        const std::string_view rest = key.substr(colon + 1);
        query["character_skill_grade"] = std::string(rest.substr(0, rest.find(':')));
    }
    return {std::move(endpoint), std::move(query)};
}

namespace {

[[noreturn]] void bad_stats()
{
    throw DataError("전투력 스탯 정보의 형식이 올바르지 않습니다.");
}

} // namespace

// A null payload or list gives no rows, while a wrong shape throws DataError.
StatRows final_stat_map(const Json& stat_payload)
{
    StatRows rows;
    if (stat_payload.is_null())
        return rows;
    if (!stat_payload.is_object())
        bad_stats();
    const Json& list = json::member(stat_payload, "final_stat");
    if (list.is_null())
        return rows;
    if (!list.is_array())
        bad_stats();
    for (const Json& row : list) {
        const Json* name = json::find_member(row, "stat_name");
        const Json* value = json::find_member(row, "stat_value");
        // A list or map cannot name a stat.
        if (!name || !value || name->is_structured())
            bad_stats();
        bool replaced = false;
        for (auto& [held_name, held_value] : rows)
            if (json::python_equal(held_name, *name)) {
                // A repeated name keeps its first place and takes the last value, so names stay
                // unique.
                held_value = *value;
                replaced = true;
                break;
            }
        if (!replaced)
            rows.emplace_back(*name, *value);
    }
    return rows;
}

bool same_stats(const StatRows& a, const StatRows& b)
{
    // With unique names, equal sizes and every row of `a` found in `b` mean the sets match,
    // whatever their order.
    if (a.size() != b.size())
        return false;
    for (const auto& [name, value] : a) {
        bool found = false;
        for (const auto& [other_name, other_value] : b)
            if (json::python_equal(name, other_name)) {
                if (!json::python_equal(value, other_value))
                    return false;
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

bool stat_snapshot_changed(const Json& after, const Json& before_payload)
{
    const StatRows now = final_stat_map(after);
    const StatRows before = final_stat_map(before_payload);
    // An empty new reading counts as changed even if the old one was empty too, since it confirms
    // nothing.
    return now.empty() || !same_stats(now, before);
}

bool android_recheck_stable(const Json& after, const Json& first)
{
    // Two equal error markers are not stable: the marker is ruled out before the comparison.
    return after.is_object() && !py::truthy(json::member(after, "fetch_error_type")) &&
           json::python_equal(after, first);
}

bool audit_inputs_changed(const Json& report, const Json& check)
{
    for (const char* key : {"inputs", "job_rule", "final_multiplier", "missing"})
        if (!json::python_equal(json::member(report, key), json::member(check, key)))
            return true;
    return false;
}

Json xenon_recheck_base(const Json& data, const Json& after)
{
    Json recheck = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it) {
        const bool reread =
            std::find(std::begin(XENON_RECHECK), std::end(XENON_RECHECK), it.key()) != std::end(XENON_RECHECK);
        // Tested first, so the stat entry takes the new reading even if it is also listed in
        // XENON_RECHECK. Other listed keys become null, and the rest are copied.
        if (it.key() == "character/stat")
            recheck[it.key()] = after;
        else
            recheck[it.key()] = reread ? Json() : it.value();
    }
    if (!recheck.contains("character/stat"))
        recheck["character/stat"] = after;
    return recheck;
}

bool da_source_changed(const Json& value, const Json& first)
{
    // For the same two values this is the exact opposite of android_recheck_stable: a failed or
    // non-object reading counts as changed even when both are equal.
    return !json::python_equal(value, first) || !value.is_object() ||
           py::truthy(json::member(value, "fetch_error_type"));
}

} // namespace kelvarn::ui::equipment_detail::detail
