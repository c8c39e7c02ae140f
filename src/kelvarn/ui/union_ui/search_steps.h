#pragma once
// The steps of SearchThread's run, apart from the thread so that tests and benchmarks can drive
// them: the main-request choice, the per-candidate check, the in-flight window and the run itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/core/union_engine/union_engine.h"

namespace kelvarn::ui::union_ui {

inline constexpr std::string_view UNKNOWN_SEARCH_ERROR = "알 수 없는 오류가 발생했습니다.";

// The index of the request with the greatest (level, -row): the highest level, then the lowest card
// number. Throws InputError for an empty list or a level or row that is no whole number.
std::size_t main_request_index(const Json& reqs);

// What one candidate check sees of its run.
struct InspectContext
{
    EventPtr stop_event;
    std::function<void(const std::string&)> log;
    core::union_engine::NexonAPI* api = nullptr;
    std::optional<std::string> date; // the configuration's reference day
    const Json* reqs = nullptr;
    std::size_t main_req_idx = 0;
};

// The verdict on one UnionCandidate: a UnionSearchResult, or no value when its lookups failed.
// Throws CancelledError once the stop event is found set; errors of the matching pass on.
std::optional<Json> inspect(const InspectContext& ctx, const Json& candidate);

using InspectTask = pool::Future<std::optional<Json>>;
using InspectFn = std::function<std::optional<Json>(const Json&)>;

// Keeps at most `max_inflight` checks queued or running; candidates are taken in list order, each
// submitted once, never after a stop. Touched by the run's thread only.
class InflightWindow
{
public:
    InflightWindow(const Json& candidates, pool::ThreadPool& ex, std::size_t max_inflight, EventPtr stop_event,
                   InspectFn inspect);
    void fill_inflight();

    std::vector<InspectTask> inflight;
    std::size_t max_inflight; // raised by the run when slow answers need more checks under way

private:
    const Json& candidates_;
    std::size_t next_ = 0; // candidate_iter
    pool::ThreadPool& ex_;
    EventPtr stop_event_;
    InspectFn inspect_;
};

// Where a run reports; every member is set.
struct SearchSink
{
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> status;
    std::function<void(std::int64_t)> candidate_total;
    std::function<void(const Json&)> result_found;
    std::function<void(std::int64_t, std::int64_t, std::int64_t)> progress;
    std::function<void(const Json&)> completed;
    std::function<void(const std::string&)> failed;
    // What the client tells the status line of the waits, the pace and the retries that hold its
    // requests, from any of its threads.
    core::equipment_engine::ApiReports api;
};

// One whole search; exactly one of completed and failed is reported, and nothing leaves it.
void run_union_search(const Json& cfg, const Json& reqs, const EventPtr& stop_event, const SearchSink& sink) noexcept;

} // namespace kelvarn::ui::union_ui
