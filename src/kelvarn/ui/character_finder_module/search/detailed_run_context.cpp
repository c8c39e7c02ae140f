/*
 * Moves a run's state outward, to its checkpoint file and to the listeners in `sink`. Both ways of
 * saving take a snapshot of `checkpoint_state`, create the writer if there is none yet, and let go
 * of the result rows that the snapshots already hold. Every call that touches the writer ends by
 * passing on its failures. The signal methods at the end do nothing when their listener is unset.
 */
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/py.h"

namespace kelvarn::ui::character_finder_module {

std::string name_key(const Json& candidate)
{
    const Json& name = json::member(candidate, "character_name");
    if (!py::truthy(name))
        return {};
    return name.is_string() ? name.get<std::string>() : py::str(name);
}

std::int64_t whole_number(const Json& value, std::string_view what)
{
    if (auto number = py::to_int(value))
        return *number;
    throw InputError("정수로 읽을 수 없는 값입니다 · " + std::string(what) + ": " + py::repr(value));
}

DataDiagnostics RunContext::current_data_diagnostics()
{
    if (data_diagnostics_reader)
        return data_diagnostics_reader();
    std::lock_guard lock(data_diagnostic_lock);
    return data_diagnostics;
}

bool RunContext::persist_checkpoint()
{
    // continued_record empties the fingerprint when a requested retry or resume finds no matching
    // record; this test then keeps later saves from overwriting the stored file.
    if (checkpoint_state.fingerprint.empty())
        return false;
    auto snapshot = checkpoint_snapshots.take(checkpoint_state);
    if (!checkpoint_writer)
        checkpoint_writer = std::make_unique<CheckpointWriter>(checkpoint_path);
    // Rows may be nulled ahead of the write because take() has already run and the writer is given
    // only the snapshot.
    release_taken_rows();
    const bool stored = checkpoint_writer->write_now(std::move(snapshot));
    log_checkpoint_failures();
    return stored;
}

void RunContext::release_taken_rows()
{
    const SharedJson& rows = checkpoint_state.results;
    // A different list object restarts the count at zero. Holding the old list by shared pointer
    // also keeps its address from being reused by a new one.
    if (rows != rows_released_of) {
        rows_released_of = rows;
        rows_released = 0;
    }
    if (!rows || !rows->is_array())
        return;
    Json::array_t& list = rows->get_ref<Json::array_t&>();
    // Releasing goes on from the last stop: with 5 rows taken and 3 already released, only indexes
    // 3 and 4 are set to null. The list keeps its length, so its size still counts results.
    const std::size_t taken = std::min(checkpoint_snapshots.rows_taken(rows), list.size());
    for (; rows_released < taken; ++rows_released)
        list[rows_released] = nullptr;
}

void RunContext::request_checkpoint()
{
    if (checkpoint_state.fingerprint.empty())
        return;
    auto snapshot = checkpoint_snapshots.take(checkpoint_state);
    if (!checkpoint_writer)
        checkpoint_writer = std::make_unique<CheckpointWriter>(checkpoint_path);
    checkpoint_writer->request(std::move(snapshot));
    release_taken_rows();
    log_checkpoint_failures();
}

void RunContext::flush_checkpoint()
{
    if (!checkpoint_writer)
        return;
    checkpoint_writer->flush();
    log_checkpoint_failures();
}

void RunContext::settle_checkpoint()
{
    if (!checkpoint_writer)
        return;
    checkpoint_writer->settle(clock::monotonic());
    log_checkpoint_failures();
}

void RunContext::log_checkpoint_failures()
{
    if (!checkpoint_writer)
        return;
    for (const std::string& line : checkpoint_writer->take_log())
        log(line);
    const std::optional<std::string> failure = checkpoint_writer->failure();
    const std::string cause = failure ? file_cause::line_for(*failure) : std::string();
    // Only a change is reported: the same cause twice in a row signals once, and the first success
    // after a failure passes "" on.
    if (cause == reported_save_failure)
        return;
    reported_save_failure = cause;
    if (sink.save_failure)
        sink.save_failure(cause);
}

void RunContext::log(const std::string& text) const
{
    if (sink.log)
        sink.log(text);
}

void RunContext::status(const std::string& text) const
{
    if (sink.status)
        sink.status(text);
}

void RunContext::progress(std::int64_t done, std::int64_t all) const
{
    if (sink.progress)
        sink.progress(done, all);
}

void RunContext::result_found(const Json& row) const
{
    if (sink.result_found)
        sink.result_found(row);
}

void RunContext::stage_counts() const
{
    if (sink.stage_counts) {
        const Json copy = *counters;
        sink.stage_counts(copy);
    }
}

} // namespace kelvarn::ui::character_finder_module
