/*
 * Fetches the equipment, stat and union parts of a character side by side and sends them as one
 * payload. A part that fails or has no data becomes an empty object with its key listed under
 * "missing", so the other parts still reach the tab. A cancellation is passed on instead and ends
 * the run without a signal.
 */
#include <exception>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace kelvarn::ui::equipment_detail {

namespace engine = core::equipment_engine;

// The first text is the key in the payload and in its "missing" list, the second the path that is
// requested.
const std::pair<std::string_view, std::string_view> DetailProfileThread::ENDPOINTS[3] = {
    {"equipment", "character/item-equipment"},
    {"stat", "character/stat"},
    {"union", "user/union"},
};

DetailProfileThread::DetailProfileThread(std::string nickname_, std::filesystem::path app_dir_, std::string ocid,
                                         QObject* parent, bool force_refresh_)
    : DetailApiThread(std::move(nickname_), std::move(app_dir_), parent)
{
    // run() sends this id as it stands and does no lookup by nickname.
    known_ocid = std::move(ocid);
    force_refresh = force_refresh_;
}

namespace {

// The three fetches on a pool of their own, taken as they finish; the pool is closed (waited for)
// however the loop ends, so no fetch outlives the run.
Json fetch_profile(engine::AdaptiveApiClient& client, const Json& params, bool refresh)
{
    Json payload = {{"missing", Json::array()}};
    pool::ThreadPool workers(3);
    std::vector<pool::Future<engine::JsonPtr>> futures;
    std::vector<std::shared_ptr<pool::TaskState>> pending;
    std::vector<std::string_view> keys;
    for (const auto& [key, endpoint] : DetailProfileThread::ENDPOINTS) {
        // The client and the parameters are captured by reference, which holds because both belong
        // to the caller and outlive the pool.
        futures.push_back(workers.submit([&client, &params, path = std::string(endpoint), refresh] {
            return client.get_json(path, params, 8, true, refresh);
        }));
        // The three vectors grow together, so the index reported on completion finds the future
        // and the key of the same part.
        pending.push_back(futures.back().state());
        keys.push_back(key);
    }
    detail::as_completed(pending, [&](std::size_t i) {
        client.check_cancel();
        const std::string key(keys[i]);
        if (const std::exception_ptr error = futures[i].exception()) {
            // Must not count as a missing part, or a stopped run would go on to build a payload.
            if (detail::is_cancellation(error))
                std::rethrow_exception(error);
            // The error itself is dropped: the tab shows the part as missing.
            payload[key] = Json::object();
            payload["missing"].push_back(key);
            return;
        }
        const engine::JsonPtr& answer = futures[i].get();
        // No answer counts as missing, but an empty one does not: if stat throws and union returns
        // {}, both are stored as {} and only "stat" is listed.
        if (!answer || answer->is_null()) {
            payload[key] = Json::object();
            payload["missing"].push_back(key);
        } else {
            payload[key] = py::truthy(*answer) ? *answer : Json::object();
        }
    });
    return payload;
}

} // namespace

void DetailProfileThread::run()
{
    try {
        try {
            const auto client = _client();
            const Json params = {{"ocid", known_ocid}};
            Json payload = fetch_profile(*client, params, force_refresh);
            run_before_emit();
            if (!stopped())
                emit ready(payload);
        } catch (const CancelledError&) {
        } catch (...) {
            if (!stopped())
                emit failed(py::qs(detail::error_text(std::current_exception())));
        }
    } catch (...) {
    }
}

} // namespace kelvarn::ui::equipment_detail
