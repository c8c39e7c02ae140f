#pragma once
// A run's checkpoint saves away from the search thread. The search thread takes a snapshot of the
// checkpoint state (cheap: the long lists are kept as frozen chunks shared between snapshots, so only
// what came since the last snapshot is copied) and hands it to the writer, whose own thread encodes and
// writes it. While a save runs, later requests collapse into the newest. The writer keeps the bytes of
// the record it last stored, so the ".bak2" copy needs no read-back.
//
// The files are those of persist_checkpoint, byte for byte: the record store's compact record, its
// ".bak" mirror and its ".bak2" previous version, each replaced atomically.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/ui/character_finder_module/detailed_checkpoint.h"

namespace kelvarn::ui::character_finder_module {

inline constexpr std::string_view CHECKPOINT_WRITER_THREAD = "detail-ckpt";
// A waiting save is written at once when the record has grown by this factor since the last stored
// one, or when the state it holds is this many seconds newer; otherwise it waits for a newer request
// or a flush. The growth rule keeps the bytes written in proportion to the final record.
inline constexpr double CHECKPOINT_GROWTH = 1.5;
inline constexpr double CHECKPOINT_REWRITE_SECONDS = 5.0;
// How long an ending's write waits for the save in flight.
inline constexpr double CHECKPOINT_FINAL_WAIT_SECONDS = 30.0;

// One moment of the checkpoint state in pieces nobody changes any more.
struct CheckpointSnapshot
{
    using Rows = std::shared_ptr<const Json>;                      // a JSON array
    using Names = std::shared_ptr<const std::vector<std::string>>; // in no order
    Json skeleton;                                                 // checkpoint_skeleton: the three long lists null
    std::vector<Names> completed_names;
    std::vector<Rows> results; // in order
    Rows candidates;
    double taken_at = 0.0; // clock::monotonic()
};

// Takes snapshots of one run's state on the search thread. A list it has seen before is taken up
// where the last snapshot left it: the run only appends rows to "results" and only adds names to
// "completed_names" while its pool works; a list replaced by another object, or one that shrank, is
// taken whole again.
class CheckpointSnapshotter
{
public:
    // Throws InputError "저장 기록 형식이 올바르지 않습니다." for a state whose record the shape test
    // refuses (a fault of the program), before anything is kept.
    std::shared_ptr<const CheckpointSnapshot> take(const CheckpointState& state);

private:
    SharedJson results_source_;
    std::size_t results_taken_ = 0;
    std::vector<CheckpointSnapshot::Rows> results_;

    std::shared_ptr<NameSet> names_source_;
    NameSet names_taken_;
    std::vector<CheckpointSnapshot::Names> names_;

    SharedJson candidates_source_;
    std::size_t candidates_size_ = 0;
    CheckpointSnapshot::Rows candidates_;
};

class CheckpointWriter
{
public:
    // Starts the writer's thread; writes nothing yet.
    explicit CheckpointWriter(std::filesystem::path path);
    // Drops a save still waiting, lets the one in flight end and joins the thread.
    ~CheckpointWriter();
    CheckpointWriter(const CheckpointWriter&) = delete;
    CheckpointWriter& operator=(const CheckpointWriter&) = delete;

    // Queues a save and returns at once; a request still waiting is dropped for it.
    void request(std::shared_ptr<const CheckpointSnapshot> snapshot);
    // Writes this snapshot after the save in flight, waiting at most `wait_seconds` in all, and answers
    // whether it is stored. An older request still waiting is dropped.
    bool write_now(std::shared_ptr<const CheckpointSnapshot> snapshot,
                   double wait_seconds = CHECKPOINT_FINAL_WAIT_SECONDS);
    // Returns once every request so far is written or has failed (a waiting one is written now).
    void flush();
    // A save kept waiting for its growth is written once the stored record is CHECKPOINT_REWRITE_SECONDS
    // older than `now` (clock::monotonic()), so a run that gets no outcomes for a while still stores
    // what it has. Returns at once.
    void settle(double now);
    // The log lines of failed saves not yet taken: the first failure of each kind (its errno, else
    // its text), as save_failure_line gives it.
    std::vector<std::string> take_log();

    std::uint64_t bytes_written() const; // every file replaced, all three counted
    std::uint64_t saves() const;         // records stored
    // bytes_written of every writer of the process so far, for measurements of whole runs.
    static std::uint64_t bytes_written_by_all();

private:
    struct Request
    {
        std::shared_ptr<const CheckpointSnapshot> snapshot;
        std::uint64_t ticket = 0;
        bool force = false; // written whatever its growth
        bool reply = false; // write_now waits for its outcome
    };
    struct Encoded
    {
        CheckpointSnapshot::Rows rows;
        std::string bytes; // the rows joined by ",", no brackets
    };

    void loop();
    enum class Outcome
    {
        stored,
        not_due, // neither forced nor grown enough nor old enough; kept as deferred_
        failed,  // noted for take_log
    };

    // Writes the request or, when it is not due, keeps it as deferred_. Writer thread only.
    void save(Request request);
    // Encodes the snapshot and, when it is due, writes it.
    Outcome store(const CheckpointSnapshot& snapshot, bool force);
    void note_failure(const std::string& error);

    const std::filesystem::path path_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<Request> pending_;
    std::optional<Request> deferred_; // not due when taken; a flush or a newer request settles it
    bool busy_ = false;
    bool closing_ = false;
    std::uint64_t next_ticket_ = 0;
    std::map<std::uint64_t, bool> outcomes_; // of write_now's tickets
    std::vector<std::string> log_;
    std::set<std::string> failure_kinds_;
    std::uint64_t bytes_written_ = 0;
    std::uint64_t saves_ = 0;

    std::optional<double> stored_at_; // taken_at of the snapshot last stored

    // Writer thread only.
    std::optional<std::string> stored_; // the bytes of the record last stored by this writer
    std::vector<Encoded> encoded_results_;
    Encoded encoded_candidates_;

    std::thread thread_; // last: started when everything above exists
};

} // namespace kelvarn::ui::character_finder_module
