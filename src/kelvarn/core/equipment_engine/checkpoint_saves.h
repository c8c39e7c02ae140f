#pragma once
// The checkpoint's saves away from the search thread: cheap snapshots of the record taken on the
// thread that owns the Checkpoint, encoded and written on a writer thread of their own.
//
// A snapshot takes up each long member where the last one left it: "results" and "errors" only grow
// at their end and "completed" only gains entries at its end or has entries replaced through
// mark_completed (which notes them here). A long member replaced by another, or one that shrank or
// whose last taken element changed, is taken whole again; load and discard_files start afresh.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/record_writer.h"

namespace kelvarn::core::equipment_engine::checkpoint_detail {

inline constexpr std::string_view CHECKPOINT_WRITER_THREAD = "equip-ckpt";
// How long a save waits for the one in flight.
inline constexpr double CHECKPOINT_FINAL_WAIT_SECONDS = 30.0;

// Fingerprint, candidates, completed and results of a record (Checkpoint::_valid_record).
bool valid_record(const Json& record, const std::string& fp);

// Array elements in compact form joined by ",", no brackets; encoded once when first taken, so that
// a long scan holds no decoded copy of its rows besides the record itself.
using Part = std::shared_ptr<const std::string>;

// A completion entry as the record writes it: key and entry in compact form, joined by ":" in one
// text. Held encoded, as the parts and the writer's copy of the map last the whole scan: a decoded
// entry takes five times the bytes.
struct EncodedEntry
{
    std::string text;          // the key as a JSON string, quotes included, ":", the entry
    std::uint32_t key_size = 0; // the bytes of the key in `text`
    std::string_view key() const { return std::string_view(text).substr(0, key_size); }
};
using Entries = std::vector<EncodedEntry>;

struct CompletedPart
{
    Entries added;    // new keys, in record order
    Entries replaced; // keys stored before, with their newer entry
};

struct RecordSnapshot : record_writer::Snapshot
{
    Json skeleton; // the record with its long members null
    bool long_candidates = false;
    bool long_completed = false;
    bool long_results = false;
    bool long_errors = false;
    Part candidates; // the whole list, brackets included
    std::vector<std::shared_ptr<const CompletedPart>> completed; // applied in order
    std::vector<Part> results;                                   // in order; an empty part holds no row
    std::vector<Part> errors;
};

class CheckpointSaves
{
public:
    CheckpointSaves(std::filesystem::path path, std::string fp);
    ~CheckpointSaves();

    // Throws InputError "저장 기록 형식이 올바르지 않습니다." for a record the shape test refuses,
    // keeping nothing of it.
    std::shared_ptr<const RecordSnapshot> take(const Json& data);
    // A completion entry of a key the record held already.
    void note_replaced(const std::string& key, const Json& entry);
    // Started by the first use.
    record_writer::RecordWriter& writer();
    record_writer::RecordWriter* running_writer() { return writer_.get(); }
    // Joins the writer (a waiting save is dropped) and forgets what the snapshots and the writer kept.
    void reset();

private:
    struct ListTrack
    {
        std::size_t taken = 0;
        std::vector<Part> chunks;
        Json last; // the last element taken, to tell a list that was replaced
    };

    const std::filesystem::path path_;
    const std::string fp_;

    ListTrack results_;
    ListTrack errors_;
    Part candidates_;
    std::size_t candidates_size_ = 0;
    Json candidates_front_, candidates_back_; // to tell a list that was replaced
    std::size_t completed_taken_ = 0;
    std::string completed_last_key_;
    std::vector<std::shared_ptr<const CompletedPart>> completed_;
    Entries replaced_; // since the last snapshot

    std::unique_ptr<record_writer::RecordWriter> writer_;
};

} // namespace kelvarn::core::equipment_engine::checkpoint_detail
