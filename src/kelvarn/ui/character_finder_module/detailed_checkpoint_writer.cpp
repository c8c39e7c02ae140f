/*
 * Saves the completed names, results and candidates of a search as one JSON record, written on a
 * thread of its own. take() copies what is new since the last call into immutable chunks that
 * successive snapshots share. The writer keeps at most one waiting snapshot, joins the cached text
 * of known chunks with that of new ones, and skips a write that is not yet due. A skipped snapshot
 * is held back until settle() or flush() forces it or a newer one replaces it. mutex_ guards the
 * queue, the log and the counters; the encoded text stays with the writer thread.
 */
#include "kelvarn/ui/character_finder_module/detailed_checkpoint_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <new>
#include <utility>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"

namespace kelvarn::ui::character_finder_module {

namespace {

std::atomic<std::uint64_t> all_bytes_written{0};

constexpr const char* BAD_RECORD = "저장 기록 형식이 올바르지 않습니다.";
constexpr const char* OUT_OF_MEMORY = "메모리가 부족합니다.";

bool all_maps(const Json& list, std::size_t from)
{
    for (std::size_t i = from; i < list.size(); ++i) {
        if (!list[i].is_object())
            return false;
    }
    return true;
}

// The shape test of the record without its long lists (those are tested as they are taken).
void check_skeleton(Json& skeleton)
{
    // Empty arrays stand in for the long lists during the test. The nulls put back afterwards keep
    // the three keys in the skeleton, where store() meets them and writes the real lists.
    for (const char* key : {"completed_names", "results", "candidates"})
        skeleton[key] = Json::array();
    const bool valid = core::search_state::valid_detailed_record(skeleton);
    for (const char* key : {"completed_names", "results", "candidates"})
        skeleton[key] = nullptr;
    if (!valid)
        throw InputError(BAD_RECORD);
}

// The kind of a file-system error: its errno when the text names one, else the text itself.
std::string failure_kind(const std::string& error)
{
    // "[Errno 28] No space left: a.tmp" is reduced to "[Errno 28]", so the same cause with another
    // path counts as one kind in note_failure().
    constexpr std::string_view marker = "[Errno ";
    if (error.starts_with(marker)) {
        const std::size_t end = error.find(']');
        if (end != std::string::npos)
            return error.substr(0, end + 1);
    }
    return first_line(error, 300);
}

// The elements of a JSON array in compact form, joined by ",", without the brackets.
std::string joined_elements(const Json& list)
{
    if (list.empty())
        return {};
    // Without the brackets, chunks encoded at different times can be joined into one array with
    // commas alone.
    std::string bytes = json::dumps_compact(list);
    return bytes.substr(1, bytes.size() - 2);
}

} // namespace

// --- snapshots ---

std::shared_ptr<const CheckpointSnapshot> CheckpointSnapshotter::take(const CheckpointState& state)
{
    auto snapshot = std::make_shared<CheckpointSnapshot>();
    snapshot->skeleton = checkpoint_skeleton(state, clock::local_iso_seconds());
    snapshot->taken_at = clock::monotonic();
    check_skeleton(snapshot->skeleton);

    // Results: the rows added since the last snapshot become one new chunk.
    bool rows_restart = false;
    std::size_t rows_from = 0;
    if (state.results) {
        const Json& rows = *state.results;
        if (!rows.is_array())
            throw InputError(BAD_RECORD);
        // Another list object or a shorter list makes the old chunks void. With 100 rows taken and
        // 130 present, only rows 100 to 129 are tested and copied; with 80 present, all 80 are
        // taken anew. Taken rows are not read again, so an edit in place would not reach the
        // record.
        rows_restart = state.results != results_source_ || rows.size() < results_taken_;
        rows_from = rows_restart ? 0 : results_taken_;
        if (!all_maps(rows, rows_from))
            throw InputError(BAD_RECORD);
    } else {
        rows_restart = results_source_ != nullptr || results_taken_ != 0;
    }

    // Candidates: fixed while the pool works, so one frozen copy serves every snapshot.
    const bool candidates_changed =
        state.candidates != candidates_source_ || (state.candidates && state.candidates->size() != candidates_size_);
    if (candidates_changed && state.candidates) {
        if (!state.candidates->is_array() || !all_maps(*state.candidates, 0))
            throw InputError(BAD_RECORD);
    }

    // Completed names: only names not taken before are copied; a name that went away means a restart.
    std::vector<std::string> new_names;
    bool names_restart = state.completed_names != names_source_;
    if (state.completed_names && !names_restart) {
        // A name taken earlier but absent now shows in the count: with A and B taken and A and C
        // present, `kept` is 1 against 2, so the names start over.
        std::size_t kept = 0;
        for (const std::string& name : *state.completed_names) {
            if (names_taken_.contains(name))
                ++kept;
            else
                new_names.push_back(name);
        }
        names_restart = kept != names_taken_.size();
    }

    // Everything is tested; from here only the caches change.
    if (rows_restart) {
        // A failed test above leaves the caches as they were, so the next call still finds every
        // row and name not yet taken.
        results_.clear();
        results_taken_ = 0;
        results_source_ = state.results;
    }
    if (state.results && state.results->size() > rows_from) {
        const Json& rows = *state.results;
        Json chunk = Json::array();
        chunk.get_ref<Json::array_t&>().assign(rows.begin() + static_cast<std::ptrdiff_t>(rows_from), rows.end());
        results_.push_back(std::make_shared<const Json>(std::move(chunk)));
        results_taken_ = rows.size();
    }

    if (candidates_changed) {
        candidates_source_ = state.candidates;
        candidates_size_ = state.candidates ? state.candidates->size() : 0;
        candidates_ = state.candidates ? std::make_shared<const Json>(*state.candidates) : nullptr;
    }

    if (names_restart) {
        names_.clear();
        names_taken_.clear();
        names_source_ = state.completed_names;
        if (state.completed_names)
            new_names.assign(state.completed_names->begin(), state.completed_names->end());
    }
    if (!new_names.empty()) {
        names_taken_.insert(new_names.begin(), new_names.end());
        names_.push_back(std::make_shared<const std::vector<std::string>>(std::move(new_names)));
    }

    snapshot->results = results_;
    snapshot->completed_names = names_;
    snapshot->candidates = candidates_;
    return snapshot;
}

// --- writer ---

CheckpointWriter::CheckpointWriter(std::filesystem::path path) : path_(std::move(path)), thread_([this] { loop(); }) {}

// Drops what is waiting and returns once a save already in progress is done; to keep the latest
// state, flush() has to come first.
CheckpointWriter::~CheckpointWriter()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        pending_.reset();
        deferred_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Does not wait for the disk. The newest snapshot replaces one still queued or held back, since
// each carries the whole state.
void CheckpointWriter::request(std::shared_ptr<const CheckpointSnapshot> snapshot)
{
    {
        std::lock_guard lock(mutex_);
        pending_ = Request{std::move(snapshot), ++next_ticket_, false, false};
        deferred_.reset();
    }
    wake_.notify_one();
}

// Returns true only if this very snapshot was stored within the wait. False covers a failed save
// as well as an unanswered one, which may still be stored later.
bool CheckpointWriter::write_now(std::shared_ptr<const CheckpointSnapshot> snapshot, double wait_seconds)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++next_ticket_;
    pending_ = Request{std::move(snapshot), ticket, true, true};
    deferred_.reset();
    wake_.notify_one();
    // Other saves wake this wait too, so the ticket picks out the right answer. A negative wait
    // counts as zero.
    const bool answered = done_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, wait_seconds)),
                                         [&] { return outcomes_.contains(ticket); });
    if (!answered) {
        // The save in flight has not ended; this one stays queued, and the record on disk is whole.
        log_.push_back(save_failure_line("앞선 기록 저장이 끝나지 않았습니다."));
        return false;
    }
    const bool stored = outcomes_[ticket];
    outcomes_.erase(ticket);
    return stored;
}

// Forces out what is queued or held back, waiting at most CHECKPOINT_FINAL_WAIT_SECONDS in total.
// A save already running cannot be forced; if it ends as not due, the next turn of the loop finds
// it in deferred_ and queues it again.
void CheckpointWriter::flush()
{
    std::unique_lock lock(mutex_);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(CHECKPOINT_FINAL_WAIT_SECONDS));
    while (pending_ || busy_ || deferred_) {
        if (pending_)
            pending_->force = true;
        else if (deferred_) {
            deferred_->force = true;
            pending_ = std::move(deferred_);
            deferred_.reset();
            wake_.notify_one();
        }
        if (done_.wait_until(lock, deadline) == std::cv_status::timeout)
            return;
    }
}

// `now` has to come from the same clock as taken_at. Force is needed because store() measures from
// taken_at: a snapshot taken 2 seconds after the stored one still counts as 2 seconds later,
// however long it was held back.
void CheckpointWriter::settle(double now)
{
    {
        std::lock_guard lock(mutex_);
        if (!deferred_ || pending_ || (stored_at_ && now - *stored_at_ < CHECKPOINT_REWRITE_SECONDS))
            return;
        deferred_->force = true;
        pending_ = std::move(deferred_);
        deferred_.reset();
    }
    wake_.notify_one();
}

std::vector<std::string> CheckpointWriter::take_log()
{
    std::lock_guard lock(mutex_);
    return std::exchange(log_, {});
}

std::uint64_t CheckpointWriter::bytes_written() const
{
    std::lock_guard lock(mutex_);
    return bytes_written_;
}

std::uint64_t CheckpointWriter::bytes_written_by_all()
{
    return all_bytes_written.load();
}

std::uint64_t CheckpointWriter::saves() const
{
    std::lock_guard lock(mutex_);
    return saves_;
}

void CheckpointWriter::loop()
{
    try {
        pool::set_current_thread_name(std::string(CHECKPOINT_WRITER_THREAD));
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || closing_; });
            if (closing_)
                return;
            Request request = std::move(*pending_);
            pending_.reset();
            // While the request is in neither slot, busy_ tells flush() that work remains. The
            // mutex is released for the save, so callers can queue newer snapshots meanwhile and
            // save() can lock it itself.
            busy_ = true;
            lock.unlock();
            save(std::move(request)); // lets nothing out
            lock.lock();
            busy_ = false;
            done_.notify_all();
        }
    } catch (...) {
        // Nothing may leave a thread; the waits above only fail when the system does.
    }
}

void CheckpointWriter::save(Request request)
{
    Outcome outcome = Outcome::failed;
    try {
        outcome = store(*request.snapshot, request.force);
    } catch (const std::bad_alloc&) {
        note_failure(OUT_OF_MEMORY);
    } catch (const std::exception& error) {
        note_failure(error.what());
    } catch (...) {
        note_failure(OUT_OF_MEMORY);
    }
    std::lock_guard lock(mutex_);
    // Only write_now() collects an answer; an entry for another request would stay in the map.
    if (request.reply)
        outcomes_[request.ticket] = outcome == Outcome::stored;
    if (outcome == Outcome::not_due && !pending_ && !closing_)
        deferred_ = std::move(request);
}

// Logs one line per kind of failure, however often it recurs. Takes mutex_, so the caller must not
// hold it.
void CheckpointWriter::note_failure(const std::string& error)
{
    std::lock_guard lock(mutex_);
    if (failure_kinds_.insert(failure_kind(error)).second)
        log_.push_back(save_failure_line(error));
}

CheckpointWriter::Outcome CheckpointWriter::store(const CheckpointSnapshot& snapshot, bool force)
{
    // Pieces of the record in order; the long ones point into the caches.
    std::deque<std::string> owned;
    // A deque does not move its elements when it grows at the end, so the views into `owned` stay
    // valid. The text is joined only once the write is known to be due.
    std::vector<std::string_view> pieces;
    const auto own = [&](std::string text) { pieces.emplace_back(owned.emplace_back(std::move(text))); };

    const auto rows_part = [&] {
        std::size_t keep = 0;
        // Chunks are matched by pointer. With A and B cached and A, B, C in the snapshot, only C
        // is encoded; after a restart the first pointer differs and all are encoded again. The
        // cache holds the pointers, so their addresses cannot be reused.
        while (keep < encoded_results_.size() && keep < snapshot.results.size() &&
               encoded_results_[keep].rows == snapshot.results[keep])
            ++keep;
        encoded_results_.resize(keep);
        for (std::size_t i = keep; i < snapshot.results.size(); ++i)
            encoded_results_.push_back(Encoded{snapshot.results[i], joined_elements(*snapshot.results[i])});
        pieces.emplace_back("[");
        bool first = true;
        for (const Encoded& chunk : encoded_results_) {
            if (chunk.bytes.empty())
                continue;
            if (!first)
                pieces.emplace_back(",");
            pieces.emplace_back(chunk.bytes);
            first = false;
        }
        pieces.emplace_back("]");
    };
    const auto names_part = [&] {
        // Chunks follow the order of the snapshots, so sorting across all of them makes the text
        // depend on the names alone.
        std::vector<const std::string*> names;
        for (const auto& chunk : snapshot.completed_names) {
            for (const std::string& name : *chunk)
                names.push_back(&name);
        }
        // Byte order of UTF-8 text is code-point order.
        std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(names.size());
        for (const std::string* name : names)
            list.push_back(*name);
        own(json::dumps_compact(list));
    };
    const auto candidates_part = [&] {
        if (!snapshot.candidates) {
            pieces.emplace_back("[]");
            return;
        }
        if (encoded_candidates_.rows != snapshot.candidates)
            encoded_candidates_ = Encoded{snapshot.candidates, json::dumps_compact(*snapshot.candidates)};
        pieces.emplace_back(encoded_candidates_.bytes);
    };

    pieces.emplace_back("{");
    bool first = true;
    for (const auto& [key, value] : snapshot.skeleton.items()) {
        own((first ? "" : ",") + json::dumps_compact(Json(key)) + ":");
        first = false;
        if (key == "results")
            rows_part();
        else if (key == "completed_names")
            names_part();
        else if (key == "candidates")
            candidates_part();
        else
            own(json::dumps_compact(value));
    }
    pieces.emplace_back("}");

    std::size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    double stored_at = 0.0;
    {
        std::lock_guard lock(mutex_);
        stored_at = stored_at_.value_or(0.0);
    }
    // Until a first save succeeds, every snapshot is due; later ones wait for enough growth or
    // time. The fallback 0.0 never decides, as stored_ and stored_at_ are set by the same
    // successful save.
    const bool due = force || !stored_ ||
                     static_cast<double>(size) >= CHECKPOINT_GROWTH * static_cast<double>(stored_->size()) ||
                     snapshot.taken_at - stored_at >= CHECKPOINT_REWRITE_SECONDS;
    if (!due)
        return Outcome::not_due;

    std::string bytes;
    bytes.reserve(size);
    for (std::string_view piece : pieces)
        bytes.append(piece);
    pieces.clear();
    owned.clear();

    std::uint64_t written = 0;
    std::optional<std::string> failure;
    try {
        // Failures of the two backups leave the record stored; they do not fail the save.
        core::json_records::write_record_bytes(
            path_, bytes, stored_ ? &*stored_ : nullptr,
            [](const Json& value) { return core::search_state::valid_detailed_record(value); }, &written);
    } catch (const FileError& error) {
        failure = error.what();
    } catch (const std::filesystem::filesystem_error& error) {
        failure = error.what();
    }
    // note_failure() locks mutex_, so it has to run before the lock below. stored_ changes only
    // after a successful write, so growth is measured against the last stored record.
    if (failure)
        note_failure(*failure);
    else
        stored_ = std::move(bytes);
    all_bytes_written += written;
    std::lock_guard lock(mutex_);
    bytes_written_ += written;
    if (failure)
        return Outcome::failed;
    // The time of the snapshot, not of the write, so a slow save does not lengthen the interval to
    // the next.
    stored_at_ = snapshot.taken_at;
    ++saves_;
    return Outcome::stored;
}

} // namespace kelvarn::ui::character_finder_module
