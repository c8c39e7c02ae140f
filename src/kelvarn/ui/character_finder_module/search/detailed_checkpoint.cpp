#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/version.h"

namespace kelvarn::ui::character_finder_module {

Json checkpoint_config(const Json& cfg)
{
    Json stored = Json::object();
    if (!cfg.is_object())
        return stored;
    for (const auto& [key, value] : cfg.items()) {
        if (key == "api_key" || key == "retry_failed" || key == "resume_previous")
            continue;
        stored[key] = value;
    }
    return stored;
}

namespace {

constexpr std::string_view SAVE_FAILED_PREFIX = "이어하기 기록 저장 실패 · ";
constexpr std::size_t SAVE_ERROR_LIMIT = 300;

Json shared_or(const SharedJson& value, Json fallback)
{
    return value ? *value : std::move(fallback);
}

enum class LongLists
{
    copied,    // every member in full
    lent,      // set "results" left null for LentLists to fill
    left_null, // "completed_names", "results" and "candidates" null: the skeleton
};

// The record, its long lists as `lists` says.
Json build_record(const CheckpointState& state, const std::string& saved_at, LongLists lists)
{
    Json completed;
    if (lists != LongLists::left_null) {
        completed = Json::array();
        if (state.completed_names) {
            const std::vector<std::string_view> names = state.completed_names->sorted();
            completed.get_ref<Json::array_t&>().reserve(names.size());
            for (std::string_view name : names)
                completed.push_back(std::string(name));
        }
    }

    Json config = Json::object();
    if (state.config)
        config = state.config->is_object() ? checkpoint_config(*state.config) : *state.config;

    Json history = Json::array();
    if (state.retry_history) {
        for (const auto& entry : *state.retry_history)
            history.push_back(entry ? *entry : Json());
    }

    const auto list = [lists](const SharedJson& value) -> Json {
        if (lists == LongLists::left_null)
            return Json();
        if (!value)
            return Json::array();
        return lists == LongLists::lent ? Json() : *value;
    };

    Json record = Json::object();
    record["version"] = std::string(version::APP_VERSION);
    record["fingerprint"] = state.fingerprint;
    record["completed_names"] = std::move(completed);
    record["results"] = list(state.results);
    record["counters"] = shared_or(state.counters, Json::object());
    record["failure_reasons"] = shared_or(state.failure_reasons, Json::object());
    record["config"] = std::move(config);
    record["phase"] = state.phase.value_or("scanning");
    record["ranking_coverage"] = shared_or(state.ranking_coverage, Json::array());
    if (lists == LongLists::left_null)
        record["candidates"] = nullptr;
    else
        record["candidates"] = state.candidates ? state.candidates->to_json() : Json::array();
    record["failed_candidates"] = shared_or(state.failed_candidates, Json::object());
    record["retry_history"] = std::move(history);
    record["saved_at"] = saved_at;
    return record;
}

// Moves the results into the record's place and back when the write is over, whatever its
// end. Only moves happen here, so nothing can fail half-way.
class LentLists
{
public:
    LentLists(const CheckpointState& state, Json& record) : state_(state), record_(record) { swap_lists(); }
    ~LentLists() { swap_lists(); }
    LentLists(const LentLists&) = delete;
    LentLists& operator=(const LentLists&) = delete;

private:
    void swap_lists() noexcept
    {
        lend(state_.results, record_["results"]);
    }
    // An unset list is not lent: its place holds [] already.
    static void lend(const SharedJson& list, Json& place) noexcept
    {
        if (list)
            list->swap(place);
    }

    const CheckpointState& state_;
    Json& record_;
};

} // namespace

Json build_checkpoint_record(const CheckpointState& state, const std::string& saved_at)
{
    return build_record(state, saved_at, LongLists::copied);
}

Json checkpoint_skeleton(const CheckpointState& state, const std::string& saved_at)
{
    return build_record(state, saved_at, LongLists::left_null);
}

std::string first_line(std::string_view text, std::size_t limit)
{
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end);
    if (line.size() <= limit) // a byte count at most the limit is also within it in code points
        return std::string(line);
    return py::cp_slice(line, 0, static_cast<std::int64_t>(limit));
}

std::string save_failure_line(std::string_view error, const std::filesystem::path& record)
{
    return std::string(SAVE_FAILED_PREFIX) + first_line(file_cause::line_with_file(error, record), SAVE_ERROR_LIMIT);
}

bool persist_checkpoint(const CheckpointState& state, const std::filesystem::path& path,
                        const std::function<void(const std::string&)>& log)
{
    if (state.fingerprint.empty())
        return false;
    // Thousands of rows: they are lent to the record rather than copied. Nothing else sees them
    // meanwhile, as the state belongs to the search thread.
    Json record = build_record(state, clock::local_iso_seconds(), LongLists::lent);
    std::optional<LentLists> lent;
    lent.emplace(state, record);
    std::string failure;
    try {
        core::json_records::write_record(
            path, record, [](const Json& value) { return core::search_state::valid_detailed_record(value); });
        return true;
    } catch (const FileError& error) {
        failure = error.what();
    } catch (const std::filesystem::filesystem_error& error) {
        // Its cause is named from its own code, as the file layer's errors are.
        failure = native_file::os_error(error.code(), error.path1()).what();
    }
    lent.reset(); // the rows are the run's again before anyone hears of the failure
    if (log)
        log(save_failure_line(failure, path));
    return false;
}

} // namespace kelvarn::ui::character_finder_module
