#pragma once
// The standalone equipment search's checkpoint: the search fingerprint that names its files, the
// record kept in memory with its operations, and the two exports written beside it (results CSV and
// error list). One object belongs to one thread; every file is replaced whole, never in place. The
// record is encoded and written on a writer thread of the checkpoint's own (checkpoint_saves.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

class CandidateList;

namespace checkpoint_detail {
class CheckpointSaves;
class CompletedEntries;
class ResultRows;
}

struct RankingCandidate;

// 64 lowercase hex digits naming the search (20 copied keys plus the derived ones). Throws DataError
// for a missing key, InputError for a page limit that is no integer.
std::string search_fingerprint(const Json& cfg);

class Checkpoint
{
public:
    // Reads and writes no file; throws as search_fingerprint does.
    Checkpoint(const std::filesystem::path& app_dir, Json cfg);
    // Lets a save in flight end; a requested one still waiting is dropped.
    ~Checkpoint();
    Checkpoint(Checkpoint&&) noexcept;
    Checkpoint& operator=(Checkpoint&&) noexcept;

    Json cfg;                          // the whole run configuration, API key included; never stored
    std::string fp;                    // search_fingerprint(cfg)
    std::filesystem::path dir;         // app_dir / "checkpoints"
    std::filesystem::path path;        // dir / (fp + ".json")
    std::filesystem::path results_csv; // dir / (fp + "_results.csv")
    std::filesystem::path errors_txt;  // dir / (fp + "_errors.txt")
    // The record; users read and change it in place, but for "candidates", "completed" and "results":
    // those are held apart (candidates(), completed() and results() give them) and are null here, and
    // a list or map put there replaces the held one whole at the next use.
    Json data;
    bool restored_from_backup = false; // set by load

    // The record file or one of its backups is a regular file.
    bool exists() const;
    // The first valid copy of the record, its backups in turn; becomes `data`. Record-store errors pass.
    Json& load();
    // Fingerprint, candidates, completed and results of a record.
    bool _valid_record(const Json& record) const;
    // Writes the record, after a save in flight (waiting 30 seconds at most); with write_exports also
    // both exports, then the record again with their ExportWarning maps ({"file", "message"}) under
    // "export_warnings". Returns those maps (a list). Throws InputError for a record the shape test
    // refuses and FileError when the record is not stored.
    Json save(bool write_exports = false);
    // Queues a save of the record as it is now and returns at once; requests made while a save runs
    // collapse into the newest, and a small change waits until the record grew by half or the stored
    // one is five seconds old. Between requests, "errors" may only grow at its end, "completed" may only
    // change through mark_completed and "results" through add_result; a long member changed otherwise
    // must be replaced whole. A kept request is written whatever its growth and later requests do not replace
    // it. Throws InputError as save does; failed writes go to take_save_failures.
    void request_save(bool keep = false);
    // Writes a request kept waiting for its growth once the stored record is five seconds old.
    void settle();
    // Returns once every save requested so far is written or has failed.
    void flush();
    // The log lines of failed requested saves not yet taken ("이어하기 기록 저장 실패 · " and the first
    // line of the error), one for the first failure of each kind.
    std::vector<std::string> take_save_failures();
    // The error text of the newest save, requested or not, when it failed; none once a later save
    // stored the record (or before any save).
    std::optional<std::string> save_failure() const;

    // world_name + "|" + character_name.
    static std::string ckey(const Json& candidate);
    // Records the status and time; a non-empty error text also adds an error entry.
    void mark_completed(const Json& candidate, std::string_view status,
                        const std::optional<std::string>& error = std::nullopt);
    // The candidates whose status is retryable, in candidate order (a new list).
    Json retryable_candidates();
    // Appends a retry history entry (keeping the newest 100) and returns the candidates to retry.
    Json prepare_retry();
    // The candidate has an entry in "completed", whatever its status.
    bool is_completed(const Json& candidate);
    // The same for a candidate key (ckey).
    bool has_completion(std::string_view key);
    // The "completed" map (a new one) and the number of its entries.
    Json completed();
    std::size_t completed_count();
    // The candidate list (a new one) and the number of its candidates.
    Json candidates();
    std::size_t candidate_count();
    // The held list itself, which a copy shares and no later change alters.
    const CandidateList& candidate_list();
    // The rows become the candidate list.
    void set_candidates(std::vector<RankingCandidate> rows);
    // Appends a result row (a map). Throws InputError for a row that is no map, or when "results"
    // holds something put there that is no list of maps.
    void add_result(const Json& row);
    // The result rows (a new list) and their number.
    Json results();
    std::size_t result_count();
    // The record whole, as its file holds it (a new map).
    Json record();

    // Both exports are written to a temporary file that replaces the target, so a failure leaves the
    // previous complete file. Throw FileError.
    void _write_results_csv();
    void _write_errors() const;
    // Deletes the record, its backups and both exports; returns the paths deleted, in that order.
    std::vector<std::string> discard_files() const;

private:
    // The held completion map, after taking in a map put under "completed".
    checkpoint_detail::CompletedEntries& completed_entries();
    // The held candidate list, after taking in a list put under "candidates".
    CandidateList& held_candidates();
    // The held result rows, after taking in a list put under "results".
    checkpoint_detail::ResultRows& held_results();
    // The completion entry of a candidate key, when it has one.
    std::optional<Json> completion(const std::string& key);

    // Both exports; the ExportWarning maps of those that failed.
    Json export_files(const std::vector<std::shared_ptr<const std::string>>& rows) const;
    // The results CSV of the rows of those parts.
    void write_results_csv(const std::vector<std::shared_ptr<const std::string>>& rows) const;
    // The record, both exports beside it, then the record with their warnings.
    Json save_with_exports();
    // Writes `data` as the record through the writer, whose ".bak" mirror of the record it stored last
    // becomes the ".bak2" copy.
    void store_record();

    std::unique_ptr<checkpoint_detail::CheckpointSaves> saves_;
};

} // namespace kelvarn::core::equipment_engine
