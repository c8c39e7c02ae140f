#pragma once
// The progress record of a detailed search: the in-memory state a run keeps, the record built from it
// and its writer. Several entries of the state are the run's live collections (shared pointers to the
// very objects the pool loop changes), so each write stores the progress of its moment. Used on the
// search thread only; a run's own saves go through CheckpointWriter (detailed_checkpoint_writer.h).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
#include "kelvarn/ui/character_finder_module/search/name_set.h"

namespace kelvarn::ui::character_finder_module {

inline constexpr std::string_view DETAILED_CHECKPOINT_FILE = "detailed_search_checkpoint.json";

using SharedJson = std::shared_ptr<Json>;
// Entries are shared: the run's retry entry is the same object in the run's history and in the
// checkpoint's last-100 list, so a change to it shows in both.
using RetryHistory = std::vector<SharedJson>;

// checkpoint_state. A new state holds only the first five entries; a null pointer or an empty
// optional is an entry the run has not set yet, written with its default.
struct CheckpointState
{
    std::string fingerprint; // empty: nothing is ever written
    std::shared_ptr<NameSet> completed_names = std::make_shared<NameSet>();
    // In a run, the rows its saves hold encoded are null here (RunContext::release_taken_rows).
    SharedJson results = std::make_shared<Json>(Json::array());
    SharedJson counters = std::make_shared<Json>(Json::object());
    SharedJson failure_reasons = std::make_shared<Json>(Json::object());
    std::optional<Json> config;                  // {}
    std::optional<std::string> phase;            // "scanning"
    SharedJson ranking_coverage;                 // []
    // The run's candidate list, shared with the run; unset is written [].
    std::optional<core::equipment_engine::CandidateList> candidates;
    SharedJson failed_candidates;                // {}
    std::shared_ptr<RetryHistory> retry_history; // []
};

// The configuration as a checkpoint stores it: every entry but "api_key", "retry_failed" and
// "resume_previous", in the configuration's order.
Json checkpoint_config(const Json& cfg);

// The DetailedCheckpointRecord of the state: the thirteen members in their order, completed names
// sorted by code point. An "api_key" that reached "config" by any road is left out.
Json build_checkpoint_record(const CheckpointState& state, const std::string& saved_at);

// The record with its three long lists ("completed_names", "results", "candidates") left null, for a
// writer that encodes those apart.
Json checkpoint_skeleton(const CheckpointState& state, const std::string& saved_at);

// The first line of an error text (up to its first line break) cut to `limit` code points.
std::string first_line(std::string_view text, std::size_t limit);

// The log line of a failed write of `record`: "이어하기 기록 저장 실패 · " and "<cause> ('<record>')" with
// the cause in Korean (file_cause::line_with_file), 300 characters at most.
std::string save_failure_line(std::string_view error, const std::filesystem::path& record);

// persist_checkpoint: false without writing while the fingerprint is empty; otherwise writes the record
// with its two backups and answers true, or logs the save_failure_line of a file-system error and
// answers false. A record that the shape test refuses
// is a fault of the program and is thrown.
bool persist_checkpoint(const CheckpointState& state, const std::filesystem::path& path,
                        const std::function<void(const std::string&)>& log);

} // namespace kelvarn::ui::character_finder_module
