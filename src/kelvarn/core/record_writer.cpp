/*
 * Encodes and writes snapshots of a record on one background thread, fed through a queue guarded
 * by a mutex. Callers queue a request and signal wake_; the loop takes one at a time, saves it
 * with the lock released and then signals done_. A save found not yet due is parked in deferred_,
 * from which a flush or settle queues it again as forced, unless a newer request has replaced it.
 * A caller waiting for an answer finds it in outcomes_ under its ticket. stored_ is used without
 * the lock because only the writer thread touches it.
 */
#include "kelvarn/core/record_writer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/disk_reserve.h"

namespace kelvarn::core::record_writer {

namespace {

constexpr const char* OUT_OF_MEMORY = "메모리가 부족합니다.";
constexpr const char* EARLIER_SAVE_RUNNING = "앞선 기록 저장이 끝나지 않았습니다.";

// A negative wait counts as zero, so the caller looks once and does not block.
std::chrono::steady_clock::duration span(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, seconds)));
}

} // namespace

// For [1,2,3] and `from` 1 this gives "2,3"; a `from` at or past the end gives "".
std::string Pieces::joined_elements(const Json& list, std::size_t from)
{
    std::string bytes;
    for (std::size_t i = from; i < list.size(); ++i) {
        if (i > from)
            bytes += ',';
        bytes += json::dumps_compact(list[i]);
    }
    return bytes;
}

// Only views of the parts are kept, not their shared pointers, so the caller must keep the texts
// alive until the pieces are written.
void Pieces::add_array(const std::vector<std::shared_ptr<const std::string>>& parts)
{
    add("[");
    bool first = true;
    for (const auto& part : parts) {
        // Skipping empty parts avoids a stray comma: "1,2", "" and "3" become [1,2,3].
        if (part->empty())
            continue;
        if (!first)
            add(",");
        add(*part);
        first = false;
    }
    add("]");
}

std::size_t Pieces::size() const
{
    std::size_t size = 0;
    for (std::string_view view : views_)
        size += view.size();
    return size;
}

// "[Errno 13] denied: a.json" becomes "[Errno 13]", so the same error with another path is the
// same kind. Other texts are cut to at most 300 characters of their first line.
std::string failure_kind(const std::string& error)
{
    constexpr std::string_view marker = "[Errno ";
    if (error.starts_with(marker)) {
        const std::size_t end = error.find(']');
        if (end != std::string::npos)
            return error.substr(0, end + 1);
    }
    return py::cp_slice(error.substr(0, error.find_first_of("\r\n")), 0, 300);
}

RecordWriter::RecordWriter(std::filesystem::path path, Options options)
    : path_(std::move(path)), options_(std::move(options)), final_wait_(options_.final_wait_seconds),
      thread_([this] { loop(); })
{
}

// closing_ is set under the mutex so that the loop cannot miss it between testing its condition
// and going to sleep. The join waits for a running save without a time limit.
RecordWriter::~RecordWriter()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
        deferred_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void RecordWriter::request(std::shared_ptr<const Snapshot> snapshot, bool keep)
{
    {
        std::lock_guard lock(mutex_);
        std::erase_if(queue_, [](const Request& waiting) { return !waiting.keep; });
        // `keep` also fills `force`, so a kept request skips the test for being due.
        queue_.push_back(Request{std::move(snapshot), ++next_ticket_, keep, false, false, keep});
        // The new snapshot is newer than the parked one, which therefore need not be written any
        // more.
        deferred_.reset();
    }
    wake_.notify_one();
}

bool RecordWriter::write_now(std::shared_ptr<const Snapshot> snapshot, double wait_seconds, std::string* error)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++next_ticket_;
    queue_.clear();
    queue_.push_back(Request{std::move(snapshot), ticket, true, true, error != nullptr, false});
    deferred_.reset();
    wake_.notify_one();
    // The wait releases the mutex, which the writer needs to take the request. The ticket test
    // ignores wake-ups meant for other saves.
    const bool answered = done_.wait_for(lock, span(wait_seconds), [&] { return outcomes_.contains(ticket); });
    if (!answered) {
        // The save in flight has not ended; this one stays queued, and the record on disk is whole.
        if (error)
            *error = EARLIER_SAVE_RUNNING;
        else
            log_.push_back(options_.failure_line(EARLIER_SAVE_RUNNING));
        return false;
    }
    Outcome outcome = std::move(outcomes_[ticket]);
    outcomes_.erase(ticket);
    if (error)
        *error = std::move(outcome.error);
    return outcome.stored;
}

// One deadline covers the whole wait, however many saves run. On a timeout it returns silently and
// what is queued stays queued.
void RecordWriter::flush()
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + span(final_wait_);
    // A save already running may have been taken unforced and end up in deferred_ after this loop
    // began, so each round looks again and queues it as forced.
    while (!queue_.empty() || busy_ || deferred_) {
        for (Request& waiting : queue_)
            waiting.force = true;
        if (queue_.empty() && deferred_) {
            deferred_->force = true;
            queue_.push_back(std::move(*deferred_));
            deferred_.reset();
            wake_.notify_one();
        }
        if (done_.wait_until(lock, deadline) == std::cv_status::timeout)
            return;
    }
}

// Does nothing while a request is queued, as that one is newer than the parked save and will be
// judged by itself.
void RecordWriter::settle(double now)
{
    {
        std::lock_guard lock(mutex_);
        if (!deferred_ || !queue_.empty() || !aged(now))
            return;
        deferred_->force = true;
        queue_.push_back(std::move(*deferred_));
        deferred_.reset();
    }
    wake_.notify_one();
}

std::vector<std::string> RecordWriter::take_log()
{
    std::lock_guard lock(mutex_);
    return std::exchange(log_, {});
}

std::optional<std::string> RecordWriter::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

std::uint64_t RecordWriter::bytes_written() const
{
    std::lock_guard lock(mutex_);
    return bytes_written_;
}

std::uint64_t RecordWriter::saves() const
{
    std::lock_guard lock(mutex_);
    return saves_;
}

bool RecordWriter::holding_back() const
{
    std::lock_guard lock(mutex_);
    return deferred_.has_value();
}

void RecordWriter::loop()
{
    try {
        pool::set_current_thread_name(options_.thread_name);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // Closing is tested before the queue is read, so no further save starts once the
            // destructor has begun.
            if (closing_)
                return;
            Request request = std::move(queue_.front());
            queue_.pop_front();
            // Set before the lock is released; otherwise flush could see an empty queue and return
            // while this save still runs.
            busy_ = true;
            lock.unlock();
            save(std::move(request)); // lets nothing out
            lock.lock();
            busy_ = false;
            // Wakes all waiters, since several callers may be waiting for different tickets or for
            // an idle writer.
            done_.notify_all();
        }
    } catch (...) {
        // Nothing may leave a thread; the waits above only fail when the system does.
    }
}

// Turns whatever store throws into a failed result with a text.
void RecordWriter::save(Request request)
{
    Result result = Result::failed;
    std::string error;
    try {
        result = store(*request.snapshot, request.force, error);
    } catch (const std::bad_alloc&) {
        error = OUT_OF_MEMORY;
    } catch (const std::exception& what) {
        error = what.what();
    } catch (...) {
        error = OUT_OF_MEMORY;
    }
    // Must come before the lock below: note_failure takes mutex_ itself, and locking it twice on
    // one thread would hang.
    if (result == Result::failed && !request.report) {
        try {
            note_failure(error);
        } catch (...) {
            // Only want of memory; the failure stays unlogged.
        }
    }
    std::lock_guard lock(mutex_);
    if (result == Result::failed) {
        try {
            failure_ = error;
        } catch (...) {
            failure_.emplace(); // want of memory: still known to have failed
        }
    }
    // write_now forces its requests, so an answer is either stored or failed, never "not due".
    if (request.reply)
        outcomes_[request.ticket] = Outcome{result == Result::stored, std::move(error)};
    // Parked only when nothing newer waits, so deferred_ never holds a snapshot older than a
    // queued one.
    if (result == Result::not_due && queue_.empty() && !closing_)
        deferred_ = std::move(request);
}

// With the default options and a first save at 0, a state at 10 needs an age of max(5, 2.5) = 5
// seconds, one at 100 needs max(5, 25) = 25.
bool RecordWriter::aged(double taken_at) const
{
    if (!stored_at_)
        return true;
    const double wanted =
        std::max(options_.rewrite_seconds, options_.rewrite_share * (taken_at - first_stored_at_.value_or(taken_at)));
    return taken_at - *stored_at_ >= wanted;
}

// Logs a kind once; store empties the set after a success, which lets the same kind be logged
// again.
void RecordWriter::note_failure(const std::string& error)
{
    std::lock_guard lock(mutex_);
    if (failure_kinds_.insert(failure_kind(error)).second)
        log_.push_back(options_.failure_line(error));
}

RecordWriter::Result RecordWriter::store(const Snapshot& snapshot, bool force, std::string& error)
{
    Pieces pieces;
    options_.encode(snapshot, pieces);
    const std::size_t size = pieces.size();
    bool old_enough = false;
    bool behind = false; // the last save failed: the stored record is behind the run
    {
        std::lock_guard lock(mutex_);
        old_enough = aged(snapshot.taken_at);
        behind = failure_.has_value();
    }
    // With a growth of 1.5 and 1000 bytes stored, 1500 bytes are due at once, while 1499 wait for
    // age.
    const bool due = force || behind || stored_.digest.empty() ||
                     static_cast<double>(size) >= options_.growth * static_cast<double>(stored_.size) || old_enough;
    if (!due)
        return Result::not_due;

    disk_reserve::note_record(size); // the response cache keeps room for the next one

    std::uint64_t written = 0;
    bool failed = false;
    // File errors are caught here rather than in save so that the byte totals below are updated
    // after a failed write too.
    try {
        // Failures of the two backups leave the record stored; they do not fail the save.
        json_records::write_record_bytes(path_, pieces.views(), stored_, options_.validator, &written);
    } catch (const FileError& what) {
        error = what.what();
        failed = true;
    } catch (const std::filesystem::filesystem_error& what) {
        error = what.what();
        failed = true;
    }
    if (options_.total_bytes)
        *options_.total_bytes += written;
    std::lock_guard lock(mutex_);
    bytes_written_ += written;
    if (failed)
        return Result::failed;
    failure_.reset();
    failure_kinds_.clear(); // a failure after this one is news again
    // The age counts from when the state was taken, not from when its write ended.
    stored_at_ = snapshot.taken_at;
    if (!first_stored_at_)
        first_stored_at_ = snapshot.taken_at;
    ++saves_;
    return Result::stored;
}

} // namespace kelvarn::core::record_writer
