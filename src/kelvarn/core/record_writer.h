#pragma once
// A search record's saves away from the search thread. The search thread takes a cheap snapshot of
// its state and hands it over; the writer's own thread encodes it (through the owner's encoder, which
// may keep caches between saves) and writes it as json_records does: the record, its ".bak" mirror and
// its ".bak2" previous version, each replaced atomically. While a save runs, later requests collapse
// into the newest. The writer knows the record it last stored by its digest, so the ".bak2" copy is
// the ".bak" mirror renamed, with no read-back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/json_records.h"

namespace kelvarn::core::record_writer {

// One moment of a record in pieces nobody changes any more; the owner's encoder knows the rest.
struct Snapshot
{
    virtual ~Snapshot() = default;
    double taken_at = 0.0; // clock::monotonic()
};

// The bytes of a record in order: views into the encoder's caches or into texts held here.
class Pieces
{
public:
    // Array elements [from, end) in compact form, joined by ",", without the brackets.
    static std::string joined_elements(const Json& list, std::size_t from = 0);

    void add(std::string_view view) { views_.push_back(view); }
    void own(std::string text) { views_.emplace_back(owned_.emplace_back(std::move(text))); }
    // A JSON array made of pieces of joined elements (as joined_elements gives them); empty ones hold none.
    void add_array(const std::vector<std::shared_ptr<const std::string>>& parts);
    std::size_t size() const;
    // Written as they are, never joined: the writer's own copy of a long record would be megabytes.
    std::span<const std::string_view> views() const { return views_; }

private:
    std::deque<std::string> owned_; // a deque never moves what it holds
    std::vector<std::string_view> views_;
};

struct Options
{
    std::string thread_name; // at most 15 bytes
    // Writer thread only. Throws InputError for a record the shape test refuses.
    std::function<void(const Snapshot&, Pieces&)> encode;
    // The shape test of a record read back when no stored bytes are known.
    json_records::Validator validator;
    // The log line of a failed save from the error's text.
    std::function<std::string(std::string_view error)> failure_line;
    // A waiting save is written at once when the record has grown by this factor since the last
    // stored one, or when the state it holds is this many seconds newer; otherwise it waits for a
    // newer request, a flush or a settle.
    double growth = 1.5;
    double rewrite_seconds = 5.0;
    // In a long run the age that makes a save due grows to this share of the time since the first
    // save, so that the bytes of saves due to their age stay within a fixed multiple of the final
    // record (about 3 files / this share) instead of growing with the square of the run's length.
    double rewrite_share = 0.25;
    // How long write_now and flush wait for the save in flight.
    double final_wait_seconds = 30.0;
    // Grows by every byte written, for measurements across writers.
    std::atomic<std::uint64_t>* total_bytes = nullptr;
};

// The kind of a file-system error: its errno when the text names one, else its first line.
std::string failure_kind(const std::string& error);

class RecordWriter
{
public:
    // Starts the writer's thread; writes nothing yet.
    RecordWriter(std::filesystem::path path, Options options);
    // Drops a save still waiting, lets the one in flight end and joins the thread.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Queues a save and returns at once; a request still waiting is dropped for it. A kept request is
    // written whatever its growth and is not dropped by later requests (write_now still drops it).
    void request(std::shared_ptr<const Snapshot> snapshot, bool keep = false);
    // Writes this snapshot after the save in flight, waiting at most `wait_seconds` in all, and answers
    // whether it is stored. An older request still waiting is dropped. With `error` given, a failure's
    // text goes there instead of to the log.
    bool write_now(std::shared_ptr<const Snapshot> snapshot, double wait_seconds, std::string* error = nullptr);
    bool write_now(std::shared_ptr<const Snapshot> snapshot) { return write_now(std::move(snapshot), final_wait_); }
    // Returns once every request so far is written or has failed (a waiting one is written now).
    void flush();
    // A save kept waiting for its growth is written once the stored record is rewrite_seconds older
    // than `now` (clock::monotonic()). Returns at once.
    void settle(double now);
    // The log lines of failed saves not yet taken: the first failure of each kind since the record was
    // last stored.
    std::vector<std::string> take_log();
    // The error text of the newest save when it failed; none once a later save stored the record. A
    // save after a failure is written whatever its growth, so that the record catches up at once.
    std::optional<std::string> failure() const;

    std::uint64_t bytes_written() const; // of every file written (a ".bak2" renamed from ".bak" writes none)
    std::uint64_t saves() const;         // records stored
    bool holding_back() const;           // a save was found not yet due and waits

private:
    struct Request
    {
        std::shared_ptr<const Snapshot> snapshot;
        std::uint64_t ticket = 0;
        bool force = false;  // written whatever its growth
        bool reply = false;  // write_now waits for its outcome
        bool report = false; // the failure's text goes to the caller, not to the log
        bool keep = false;   // later requests leave it queued
    };
    struct Outcome
    {
        bool stored = false;
        std::string error;
    };
    enum class Result
    {
        stored,
        not_due, // neither forced nor grown enough nor old enough; kept as deferred_
        failed,
    };

    void loop();
    // Writes the request or, when it is not due, keeps it as deferred_. Writer thread only.
    void save(Request request);
    Result store(const Snapshot& snapshot, bool force, std::string& error);
    void note_failure(const std::string& error);

    const std::filesystem::path path_;
    const Options options_;
    const double final_wait_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Request> queue_; // in order; all but kept ones give way to a newer request
    std::optional<Request> deferred_;
    bool busy_ = false;
    bool closing_ = false;
    std::uint64_t next_ticket_ = 0;
    std::map<std::uint64_t, Outcome> outcomes_; // of write_now's tickets
    std::vector<std::string> log_;
    std::set<std::string> failure_kinds_;
    std::uint64_t bytes_written_ = 0;
    std::uint64_t saves_ = 0;
    std::optional<double> stored_at_;       // taken_at of the snapshot last stored
    std::optional<std::string> failure_;    // of the newest save, when it failed
    std::optional<double> first_stored_at_; // taken_at of the first snapshot stored

    // Whether a state taken at `taken_at` is old enough against the stored one to be written. Mutex held.
    bool aged(double taken_at) const;

    // Writer thread only: the digest and size of the record last stored. Its bytes are not kept: at
    // twenty thousand candidates they are megabytes held for the whole search, and ".bak" has them.
    json_records::StoredRecord stored_;

    std::thread thread_; // last: started when everything above exists
};

} // namespace kelvarn::core::record_writer
