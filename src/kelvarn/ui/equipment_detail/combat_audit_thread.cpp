/*
 * Audits one character's combat data on a worker thread and reports the result by signal. audit()
 * fetches a first set of endpoints, builds a report from them, then fetches some of them again to
 * tell whether the data moved in the meantime. Its Fetcher turns a failed request into a marker
 * stored in place of the answer, so one bad endpoint does not end the run, while a cancellation
 * passes through every layer up to run(). There the outcome becomes ready, failed or, after a
 * stop, no signal.
 */
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/da_estimate.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace kelvarn::ui::equipment_detail {

namespace engine = core::equipment_engine;
namespace cp = core::combat_power;

namespace {

constexpr std::string_view STATUS_TEXT = "현재 전투력·장비·캐시·펫·구독·이벤트 옵션 조회 중…";
constexpr std::string_view XENON_JOB = "제논";

// One audit run's requests: every one skips the response caches.
class Fetcher
{
public:
    // Keeps a reference to the client, which must therefore outlive the Fetcher; run() holds it
    // until audit() has returned.
    Fetcher(engine::AdaptiveApiClient& client, Json params) : client(client), params(std::move(params)) {}

    // The shared answer; null = no value.
    engine::JsonPtr fetch(std::string_view key) const
    {
        auto [endpoint, query] = detail::endpoint_query(key, params);
        return client.get_json(endpoint, query, 8, true, true);
    }

    // The answer, or the fetch-error marker of any error but cancellation.
    Json fetch_or_marker(std::string_view key) const
    {
        try {
            const engine::JsonPtr answer = fetch(key);
            return answer ? *answer : Json();
        } catch (const CancelledError&) {
            // Cancellation has to leave here: as a marker it would count as one failed endpoint
            // and the audit would go on.
            throw;
        } catch (...) {
            return detail::fetch_error_marker(std::current_exception());
        }
    }

    // Fetches the keys on a pool of 3 and hands each (key, answer or marker) to `take` as it
    // finishes, as a view that take copies only where it keeps it; the pool is closed, waited for,
    // however the loop ends.
    template <typename Keys, typename Take> void fan_out(const Keys& keys, Take take) const
    {
        // Declared before the futures, so it is destroyed after them. Its tasks capture this, so
        // none may still run once the Fetcher is gone.
        pool::ThreadPool workers(3);
        std::vector<pool::Future<engine::JsonPtr>> futures;
        std::vector<std::shared_ptr<pool::TaskState>> states;
        std::vector<std::string> names;
        for (std::string_view key : keys) {
            // The task owns a copy of the key, since it may run after the loop variable has moved
            // on.
            futures.push_back(workers.submit([this, key = std::string(key)] { return fetch(key); }));
            // futures, states and names grow together: index i means the same key in all three.
            states.push_back(futures.back().state());
            names.emplace_back(key);
        }
        detail::as_completed(states, [&](std::size_t i) {
            client.check_cancel();
            if (const std::exception_ptr error = futures[i].exception()) {
                if (detail::is_cancellation(error))
                    std::rethrow_exception(error);
                take(names[i], detail::fetch_error_marker(error));
                return;
            }
            // A named empty value makes both arms of the conditional below lvalues, so take gets a
            // reference and no copy is made.
            static const Json no_value;
            const engine::JsonPtr& answer = futures[i].get();
            take(names[i], answer ? *answer : no_value);
        });
    }

    engine::AdaptiveApiClient& client;
    const Json params;
};

// Sorting removes the order in which the requests happened to finish, so equal sets of keys give
// equal lists.
Json sorted(std::vector<std::string> keys)
{
    std::sort(keys.begin(), keys.end());
    Json list = Json::array();
    for (std::string& key : keys)
        list.push_back(std::move(key));
    return list;
}

// Order matters: the first pass fills data, the report is built from it, and the later fetches are
// compared with it. snapshot_changed starts with the stat comparison and the recheck steps only OR
// into it, so they cannot clear a difference already found.
Json audit(engine::AdaptiveApiClient& client, const std::string& ocid)
{
    const Fetcher fetcher(client, Json{{"ocid", ocid}});
    Json data = Json::object();
    fetcher.fan_out(COMBAT_ENDPOINTS, [&](const std::string& key, const Json& value) {
        // A failure marker is a map; any answer that is not a map counts as no payload.
        data[key] = value.is_object() ? value : Json();
    });
    // Catches a stop that came after the last answer was handed over, before the report is built.
    client.check_cancel();

    const Json& basic = json::member(data, "character/basic");
    if (json::member(basic, "character_class") == core::da_estimate::DA_JOB)
        data["character/propensity"] = fetcher.fetch_or_marker("character/propensity");

    Json report = cp::audit_current(data, detail::utc_isoformat(clock::now_utc()));

    // Called directly, without a marker: an error here leaves audit() and reaches the player as
    // failed.
    const engine::JsonPtr stat_answer = client.get_json("character/stat", fetcher.params, 8, true, true);
    const Json after = stat_answer && py::truthy(*stat_answer) ? *stat_answer : Json::object();
    report["snapshot_changed"] = detail::stat_snapshot_changed(after, json::member(data, "character/stat"));

    const std::string android_key(cp::ANDROID_ENDPOINT);
    const Json android_after = fetcher.fetch_or_marker(android_key);
    const bool stable = detail::android_recheck_stable(android_after, json::member(data, android_key));
    report["android_recheck_stable"] = stable;
    // With an unchanged stat answer and an unstable android recheck this gives false || true, so
    // the snapshot counts as changed.
    report["snapshot_changed"] = report["snapshot_changed"].get<bool>() || !stable;

    const Json& job = json::member(report, "job");
    // This job is audited a second time on the fetched-again answers, and the two reports are
    // compared.
    if (job == XENON_JOB) {
        Json recheck = detail::xenon_recheck_base(data, after);
        std::vector<std::string> changed;
        fetcher.fan_out(detail::XENON_RECHECK, [&](const std::string& key, const Json& value) {
            // Notes each key whose answer differs at all; whether that matters is decided below by
            // comparing the audits.
            if (!json::python_equal(value, json::member(data, key)))
                changed.push_back(key);
            recheck[key] = value;
        });
        const Json& stamp = json::member(report, "fetched_at");
        // The second audit gets the first one's time stamp, so the moment of the call adds no
        // difference of its own.
        const Json check =
            cp::audit_current(recheck, stamp.is_string() ? std::optional(stamp.get<std::string>()) : std::nullopt);
        const bool inputs_changed = detail::audit_inputs_changed(report, check);
        report["snapshot_changed"] = report["snapshot_changed"].get<bool>() || inputs_changed;
        Json sources = Json::array();
        for (std::string_view key : detail::XENON_RECHECK)
            sources.push_back(std::string(key));
        report["rechecked_sources"] = std::move(sources);
        // A source that differs without altering the audit's inputs is not named: changed may hold
        // two keys, yet the list stays empty while inputs_changed is false.
        report["snapshot_changed_sources"] = inputs_changed ? sorted(std::move(changed)) : Json::array();
    }
    // No second audit for this job: a single source that da_source_changed reports is enough to
    // set snapshot_changed.
    if (json::member(report, "job") == core::da_estimate::DA_JOB) {
        std::vector<std::string> changed;
        fetcher.fan_out(core::da_estimate::DA_RECHECK, [&](const std::string& key, const Json& value) {
            if (detail::da_source_changed(value, json::member(data, key)))
                changed.push_back(key);
        });
        report["snapshot_changed"] = report["snapshot_changed"].get<bool>() || !changed.empty();
        // The stat answer was already fetched again above, so it is listed ahead of the keys
        // fetched here.
        Json sources = Json::array({"character/stat"});
        for (std::string_view key : core::da_estimate::DA_RECHECK)
            sources.push_back(std::string(key));
        report["rechecked_sources"] = std::move(sources);
        report["snapshot_changed_sources"] = sorted(std::move(changed));
        // Done before the preset and ammunition audits, which are given the report with the
        // estimate attached.
        report = core::da_estimate::attach_reference_estimate(data, std::move(report));
    }

    report["preset_reports"] = cp::audit_preset_combinations(data, report);
    report["ammunition_reports"] = cp::audit_ammunition_choices(data, report);
    return report;
}

} // namespace

// The base constructor takes no ocid, so it is stored in the inherited field afterwards.
DetailCombatAuditThread::DetailCombatAuditThread(std::string nickname_, std::filesystem::path app_dir_,
                                                 std::string ocid, QObject* parent)
    : DetailApiThread(std::move(nickname_), std::move(app_dir_), parent)
{
    known_ocid = std::move(ocid);
}

// The inner try turns errors into a signal. The outer one swallows whatever the reporting itself
// throws, since an exception that leaves a thread's run() ends the whole program.
void DetailCombatAuditThread::run()
{
    try {
        try {
            // Created inside the try, so a setup error, such as an unreadable request interval, is
            // reported as well.
            const auto client = _client();
            emit_status(std::string(STATUS_TEXT));
            Json report = audit(*client, known_ocid);
            // Runs before stopped() is asked, so a stop that arrives during the hook still holds
            // back the signal.
            run_before_emit();
            if (!stopped())
                emit ready(report);
        } catch (const CancelledError&) {
        } catch (const std::exception& error) {
            // A refused key is named as the player can mend it; any other failure by its kind.
            if (!stopped())
                emit failed(py::qs("현재 정보 조회 실패 (" +
                                   (core::player_error::is_rejected_key(error)
                                        ? core::player_error::player_error_text(error)
                                        : detail::error_type_name(std::current_exception())) +
                                   ")"));
        } catch (...) {
            // Reached by a thrown value that is no std::exception and so has no message to use;
            // only its type is named.
            if (!stopped())
                emit failed(py::qs("현재 정보 조회 실패 (" + detail::error_type_name(std::current_exception()) + ")"));
        }
    } catch (...) {
    }
}

} // namespace kelvarn::ui::equipment_detail
