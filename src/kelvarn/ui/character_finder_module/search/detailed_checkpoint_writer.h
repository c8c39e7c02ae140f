#pragma once
// A run's checkpoint saves away from the search thread. The search thread takes a snapshot of the
// checkpoint state (cheap: the long lists are kept as frozen chunks shared between snapshots, so only
// what came since the last snapshot is copied) and hands it to the writer, whose own thread encodes and
// writes it. While a save runs, later requests collapse into the newest. The ".bak2" copy is the
// ".bak" mirror of the record last stored, renamed (core/record_writer.h).
//
// The files are those of persist_checkpoint, byte for byte: the record store's compact record, its
// ".bak" mirror and its ".bak2" previous version, each replaced atomically.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/record_writer.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"

namespace kelvarn::ui::character_finder_module {

inline constexpr std::string_view CHECKPOINT_WRITER_THREAD = "detail-ckpt";
// A waiting save is written at once when the record has grown by this factor since the last stored
// one, or when the state it holds is this many seconds newer; otherwise it waits for a newer request
// or a flush. The growth rule keeps the bytes written in proportion to the final record.
inline constexpr double CHECKPOINT_GROWTH = 1.5;
inline constexpr double CHECKPOINT_REWRITE_SECONDS = 5.0;
// How long an ending's write waits for the save in flight.
inline constexpr double CHECKPOINT_FINAL_WAIT_SECONDS = 30.0;

// One moment of the checkpoint state in pieces nobody changes any more. The long lists are held in
// their compact encoded form, each piece encoded once when first taken: a decoded copy of every row
// would double the memory a long search holds.
struct CheckpointSnapshot : core::record_writer::Snapshot
{
    using Encoded = std::shared_ptr<const std::string>; // array elements joined by ",", no brackets
    Json skeleton;                                      // checkpoint_skeleton: the three long lists null
    NameSet::Sealed completed_names;                    // the set's own chunks, in no order
    std::vector<Encoded> results;                       // in order; an empty piece holds no row
    Encoded candidates;                                 // brackets included; null: no candidate list
};

// Takes snapshots of one run's state on the search thread. The run only appends rows to "results"
// while its pool works, so a list it has seen before is taken up where the last snapshot left it; a
// list replaced by another object, or one that shrank, is taken whole again. The completed names are
// the set's sealed chunks: a snapshot seals the set's open chunk.
class CheckpointSnapshotter
{
public:
    // Throws InputError "저장 기록 형식이 올바르지 않습니다." for a state whose record the shape test
    // refuses (a fault of the program), before anything is kept.
    std::shared_ptr<const CheckpointSnapshot> take(const CheckpointState& state);
    // How many rows of `results` the snapshots hold encoded (0 for a list it has not taken from).
    std::size_t rows_taken(const SharedJson& results) const { return results == results_source_ ? results_taken_ : 0; }

private:
    SharedJson results_source_;
    std::size_t results_taken_ = 0;
    std::vector<CheckpointSnapshot::Encoded> results_;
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
    // The error text of the newest save when it failed; none once a later save stored the record.
    std::optional<std::string> failure() const;

    std::uint64_t bytes_written() const; // of every file written (a ".bak2" renamed from ".bak" writes none)
    std::uint64_t saves() const;         // records stored
    bool holding_back() const;           // a save was found not yet due and waits
    // bytes_written of every writer of the process so far, for measurements of whole runs.
    static std::uint64_t bytes_written_by_all();

private:
    core::record_writer::RecordWriter writer_;
};

} // namespace kelvarn::ui::character_finder_module
