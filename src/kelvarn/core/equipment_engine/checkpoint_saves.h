#pragma once
// The checkpoint's saves away from the search thread: cheap snapshots of the record taken on the
// thread that owns the Checkpoint, encoded and written on a writer thread of their own.
//
// A snapshot takes up each long member where the last one left it: "errors" only grows at its end,
// and the candidate list, completion map and result rows are held here, encoded. An error list
// replaced by another, or one that shrank or whose last taken element changed, is taken whole again;
// load and discard_files start afresh.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/base/position_table.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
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

// A completion entry as the record writes it after the map's first one: ",", the key as a JSON
// string, ":", the entry in compact form. Held encoded, as the parts and the writer's copy of the map
// last the whole scan: a decoded entry takes five times the bytes.
struct EntryView
{
    const char* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t key_size = 0; // quotes included
    std::string_view text() const { return {data, size}; }
    std::string_view key() const { return {data + 1, key_size}; }
    std::string_view value() const { return text().substr(key_size + 2); }
};

// Where an entry lies in its part's text.
struct EncodedEntry
{
    std::uint32_t at = 0;
    std::uint32_t size = 0;
    std::uint32_t key_size = 0;
};
using Entries = std::vector<EncodedEntry>;

// The entries of a part lie one after another in one text: one block for the part, not one for each
// entry, so that entries kept for the whole scan do not pin pages among the scan's passing blocks.
struct CompletedPart
{
    std::string text;
    Entries added;    // new keys, in record order
    Entries replaced; // keys stored before, with their newer entry
    EntryView view(const EncodedEntry& entry) const { return {text.data() + entry.at, entry.size, entry.key_size}; }
};

// A record's completion map, held once and encoded: each key's newest entry in the parts snapshots
// share, and the keys' order. A part becomes shared, and never changes again, when a snapshot takes it;
// entries set meanwhile go into the part still open. About 100 bytes an entry, where the decoded map
// and the writer's encoded copy took 500.
class CompletedEntries
{
public:
    std::size_t size() const { return order_.size(); }
    bool contains(std::string_view key) const { return find(key) != PositionTable::npos; }
    // The key's entry has a status a retry looks up again ("error", "no_ocid", "no_historical_data"),
    // told when it was set: counting a stored search's retries decodes no entry.
    bool retryable(std::string_view key) const;
    // How many entries are retryable: a search without any looks up no candidate to find them.
    std::size_t retryable_count() const { return retryable_count_; }
    // The key's entry, decoded; none when the key has none.
    std::optional<Json> entry(std::string_view key) const;
    // Adds the key's entry at the end or replaces it where it stands. `expected` is how many keys the
    // map will likely hold: room for them at once spares the doubling's spare half and its copies.
    void set(std::string_view key, const Json& entry, std::size_t expected = 0);
    // The entries of a map, in its order, instead of these. Throws InputError when an entry is no map.
    void assign(const Json& map);
    void clear();
    // The map, decoded.
    Json to_json() const;
    // Closes the open part and answers every part, in order.
    const std::vector<std::shared_ptr<const CompletedPart>>& take_parts();

private:
    struct Slot
    {
        std::uint32_t part = 0; // into sealed_, or sealed_.size() for open_
        std::uint32_t at = 0;   // into that part's `added`, or with `replaced` set its `replaced`
        bool replaced = false;
        bool retryable = false;
    };
    std::uint32_t find(std::string_view key) const;
    std::uint32_t find_encoded(std::string_view encoded_key) const;
    EntryView at(const Slot& slot) const;
    // Shares the open part as it is, its text without the bytes of entries replaced meanwhile.
    void seal();

    std::vector<std::shared_ptr<const CompletedPart>> sealed_;
    std::shared_ptr<CompletedPart> open_ = std::make_shared<CompletedPart>();
    std::vector<Slot> order_; // each key's newest entry, in the map's order
    PositionTable index_;     // order_'s positions by key
    std::size_t retryable_count_ = 0;
};

// A record's result rows, held once and encoded as the record writes them: a decoded row takes twice
// the bytes, and one made on a search worker would keep its many small blocks among the worker's
// passing ones for the whole scan. Rows added since the last snapshot go into the part still open; a
// snapshot shares the parts, which never change again.
class ResultRows
{
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Throws InputError when the row is no map.
    void push_back(const Json& row);
    // The rows of a list, instead of these. Throws InputError when it is no list of maps.
    void assign(const Json& list);
    void clear();
    // The rows, decoded.
    Json to_json() const;
    // The rows of parts a snapshot took, decoded.
    static Json decoded(const std::vector<Part>& parts);
    // Closes the open part and answers every part, in order.
    const std::vector<Part>& take_parts();

private:
    std::vector<Part> sealed_;
    std::string open_; // rows in compact form joined by ","
    std::size_t count_ = 0;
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

    // The record's completion map, candidate list and result rows; "completed", "candidates" and
    // "results" under the record are null meanwhile.
    CompletedEntries completed;
    CandidateList candidates;
    ResultRows results;

    // Throws InputError "저장 기록 형식이 올바르지 않습니다." for a record the shape test refuses,
    // keeping nothing of it.
    std::shared_ptr<const RecordSnapshot> take(const Json& data);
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

    ListTrack errors_;

    std::unique_ptr<record_writer::RecordWriter> writer_;
};

} // namespace kelvarn::core::equipment_engine::checkpoint_detail
