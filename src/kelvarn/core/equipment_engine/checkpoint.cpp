/*
 * Keeps the progress of one search on disk so that it can be resumed; a fingerprint of the
 * conditions names the record's file. data holds the small members, while candidates, completed
 * entries and results live in saves_, with a null under their key in data to say so. Their
 * accessors first take in whatever was put into data, which is how a new or loaded record reaches
 * saves_, and saving does the same before it hands the record to the writer. Reading those three
 * keys straight from data therefore usually shows null, not the list.
 */
#include "kelvarn/core/equipment_engine/checkpoint.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/py.h"
#include "kelvarn/base/digest.h"
#include "kelvarn/core/equipment_engine/checkpoint_saves.h"
#include "kelvarn/core/json_records.h"

namespace kelvarn::core::equipment_engine {

namespace fs = std::filesystem;

namespace {


constexpr int RECORD_VERSION = 5;
constexpr std::size_t RETRY_HISTORY_LIMIT = 100;
constexpr const char* BAD_RECORD = "저장 기록 형식이 올바르지 않습니다.";
// Part of the fingerprint: a changed text gives every search a new file name, so records saved
// before are no longer found.
constexpr const char* RESULT_SCHEMA = "one-character-current-first-v5";
constexpr std::string_view FULLWIDTH_COMMA = "\xEF\xBC\x8C"; // U+FF0C

// Copied unchanged, in this order; each one must be present.
constexpr std::string_view COPIED_KEYS[] = {"date",
                                            "min_level",
                                            "max_level",
                                            "job_group",
                                            "job",
                                            "world_types",
                                            "include_presets",
                                            "item_name",
                                            "item_name_mode",
                                            "starforce",
                                            "potential_grade",
                                            "potential_conditions",
                                            "potential_order",
                                            "additional_grade",
                                            "additional_conditions",
                                            "additional_order",
                                            "flame_presence",
                                            "flame_conditions",
                                            "max_pages",
                                            "character_realtime"};

const Json& required(const Json& cfg, std::string_view key)
{
    const Json* value = json::find_member(cfg, key);
    if (!value)
        throw DataError("검색 조건에 필요한 항목이 없습니다: " + std::string(key));
    return *value;
}

// int(value), as the page limits are converted.
std::int64_t page_limit(const Json& value, std::string_view key)
{
    const auto number = py::to_int(value);
    if (!number)
        throw InputError("랭킹 페이지 한도를 정수로 읽을 수 없습니다: " + std::string(key) + " = " + py::str(value));
    return *number;
}

bool list_of_maps(const Json* value)
{
    return value && value->is_array() &&
           std::all_of(value->begin(), value->end(), [](const Json& v) { return v.is_object(); });
}

// A candidate's field as key text: absent or null is empty.
std::string field_text(const Json& candidate, std::string_view key)
{
    const Json* value = json::find_member(candidate, key);
    if (!value || value->is_null())
        return {};
    return value->is_string() ? value->get<std::string>() : py::str(*value);
}


Json* find_member(Json& value, std::string_view key)
{
    return const_cast<Json*>(json::find_member(value, key));
}

// The list held apart from the record, after taking in a list put under its key.
template <typename Held> Held& take_in_list(Json& data, const char* key, Held& held)
{
    if (!data.is_object())
        return held;
    Json* member = find_member(data, key);
    if (!member) {
        held.clear(); // a record without the list has none, and no save takes it
        return held;
    }
    if (!member->is_null()) {
        try {
            held.assign(*member);
            *member = nullptr;
        } catch (const InputError&) {
            // No list of maps: it stays, and the next save refuses the record.
        }
    }
    return held;
}

// The record's list or map under key, made empty when absent or of another kind.
Json& ensure(Json& data, const char* key, Json empty)
{
    // Indexing adds a null under an absent key, which the type test then replaces; a value of
    // another kind is lost.
    Json& value = data[key];
    if (value.type() != empty.type())
        value = std::move(empty);
    return value;
}

} // namespace

// Hashes the conditions in one canonical form with sorted keys, so configurations that differ only
// in key order share a record. Members not named here, api_key among them, have no effect on the
// result.
std::string search_fingerprint(const Json& cfg)
{
    Json base = Json::object();
    for (std::string_view key : COPIED_KEYS)
        base[std::string(key)] = required(cfg, key);
    base["result_schema"] = RESULT_SCHEMA;
    const Json* auto_expand = json::find_member(cfg, "rank_auto_expand");
    base["rank_auto_expand"] = auto_expand && py::truthy(*auto_expand);
    const Json* rank_max = json::find_member(cfg, "rank_max_pages");
    // A limit that is absent, null or 0 falls back to max_pages: with rank_max_pages 0 and
    // max_pages 20 the hash gets 20, the same as for an explicit 20.
    base["rank_max_pages"] = rank_max && py::truthy(*rank_max) ? page_limit(*rank_max, "rank_max_pages")
                                                               : page_limit(required(cfg, "max_pages"), "max_pages");
    const Json* world_name = json::find_member(cfg, "world_name");
    base["world_name"] = world_name ? *world_name : Json("");
    const Json* ranking_date = json::find_member(cfg, "ranking_date");
    const Json* date = json::find_member(cfg, "date");
    // An absent ranking_date hashes like date, so leaving it out and repeating the date name the
    // same record.
    base["ranking_date"] = ranking_date ? *ranking_date : date ? *date : Json("");
    const Json& item_name = base["item_name"];
    if (item_name.is_string()) {
        // The extra member is added only for names with a comma, so the fingerprint of any other
        // name is the same as without this rule.
        const std::string& text = item_name.get_ref<const std::string&>();
        if (text.find(',') != std::string::npos || text.find(FULLWIDTH_COMMA) != std::string::npos)
            base["item_name_semantics"] = "any-v1";
    }
    json::DumpOptions canonical;
    canonical.sort_keys = true;
    return digest::sha256_hex(json::dumps(base, canonical));
}

// Each initialiser reads members set before it: fp needs cfg, path needs dir and fp, saves_ needs
// path and fp. C++ runs them in the order the class declares them, so that order must be kept
// there.
Checkpoint::Checkpoint(const fs::path& app_dir, Json config)
    : cfg(std::move(config)), fp(search_fingerprint(cfg)), dir(app_dir / "checkpoints"), path(dir / (fp + ".json")),
      results_csv(dir / (fp + "_results.csv")), errors_txt(dir / (fp + "_errors.txt")),
      saves_(std::make_unique<checkpoint_detail::CheckpointSaves>(path, fp))
{
    // api_key is left out of the configuration that is written; cfg in memory still has it.
    Json stored = Json::object();
    for (const auto& [key, value] : cfg.items())
        if (key != "api_key")
            stored[key] = value;
    data = Json::object();
    data["version"] = RECORD_VERSION;
    data["fingerprint"] = fp;
    data["created_at"] = clock::local_iso_seconds();
    data["updated_at"] = clock::local_iso_seconds();
    data["config"] = std::move(stored);
    data["phase"] = "new";
    data["candidates"] = Json::array();
    data["completed"] = Json::object();
    data["results"] = Json::array();
    data["errors"] = Json::array();
}

// Defaulted here and not in the header because deleting through the unique_ptr needs the full
// CheckpointSaves type.
Checkpoint::~Checkpoint() = default;
Checkpoint::Checkpoint(Checkpoint&&) noexcept = default;
Checkpoint& Checkpoint::operator=(Checkpoint&&) noexcept = default;

bool Checkpoint::exists() const
{
    return json_records::record_exists(path);
}

// The record is judged by _valid_record, and a source other than path means the backup was used.
// The lists arrive as plain JSON in data and are taken in by the first accessor that needs them.
Json& Checkpoint::load()
{
    auto [record, source] = json_records::read_record(path, [this](const Json& r) { return _valid_record(r); });
    data = std::move(record);
    restored_from_backup = source != path;
    saves_->reset(); // the files may hold another version than the one loaded
    return data;
}

bool Checkpoint::_valid_record(const Json& record) const
{
    return checkpoint_detail::valid_record(record, fp);
}

// Checks what the accessors depend on: the right fingerprint, and the three collections made of
// maps. Errors and retry history are not checked here, since ensure() replaces them when they have
// the wrong kind.
bool checkpoint_detail::valid_record(const Json& record, const std::string& fp)
{
    const Json* fingerprint = json::find_member(record, "fingerprint");
    if (!fingerprint || !fingerprint->is_string() || fingerprint->get_ref<const std::string&>() != fp)
        return false;
    if (!list_of_maps(json::find_member(record, "candidates")))
        return false;
    const Json* completed = json::find_member(record, "completed");
    if (!completed || !completed->is_object() ||
        !std::all_of(completed->begin(), completed->end(), [](const Json& v) { return v.is_object(); }))
        return false;
    return list_of_maps(json::find_member(record, "results"));
}

Json Checkpoint::save(bool write_exports)
{
    data["updated_at"] = clock::local_iso_seconds();
    if (write_exports)
        return save_with_exports();
    store_record();
    return Json::array();
}

void Checkpoint::store_record()
{
    // Called for their effect: lists put into data since the last save move into saves_ before
    // take builds what is written.
    held_candidates();
    completed_entries();
    held_results();
    // A failed write leaves the files as they were, and the writer keeps the bytes of the stored record.
    std::string error;
    if (!saves_->writer().write_now(saves_->take(data), checkpoint_detail::CHECKPOINT_FINAL_WAIT_SECONDS, &error))
        throw FileError(file_cause::line_with_file(error, path));
}

// Hands the record to the writer and returns without reporting an outcome; save_failure and
// take_save_failures tell about it later.
void Checkpoint::request_save(bool keep)
{
    data["updated_at"] = clock::local_iso_seconds();
    held_candidates();
    completed_entries();
    held_results();
    saves_->writer().request(saves_->take(data), keep);
}

void Checkpoint::settle()
{
    // Without a running writer there is nothing to settle; flush and the two failure queries below
    // treat a null writer the same way.
    if (auto* writer = saves_->running_writer())
        writer->settle(clock::monotonic());
}

void Checkpoint::flush()
{
    if (auto* writer = saves_->running_writer())
        writer->flush();
}

std::vector<std::string> Checkpoint::take_save_failures()
{
    auto* writer = saves_->running_writer();
    return writer ? writer->take_log() : std::vector<std::string>{};
}

std::optional<std::string> Checkpoint::save_failure() const
{
    const auto* writer = saves_->running_writer();
    return writer ? writer->failure() : std::nullopt;
}

// Builds "world|name", for example "A|Bc", or "|" when both are absent. Candidates with the same
// pair share one entry, so completing one completes the other.
std::string Checkpoint::ckey(const Json& candidate)
{
    return field_text(candidate, "world_name") + "|" + field_text(candidate, "character_name");
}

// Unlike the two lists, an absent map gets its key back as null, which marks it as held in saves_.
checkpoint_detail::CompletedEntries& Checkpoint::completed_entries()
{
    checkpoint_detail::CompletedEntries& held = saves_->completed;
    if (!data.is_object())
        return held;
    if (!data.contains("completed")) {
        held.clear(); // a record without the map has none; it gets it back at its end
        data["completed"] = nullptr;
        return held;
    }
    Json& member = data["completed"];
    if (!member.is_null()) {
        try {
            held.assign(member);
            member = nullptr;
        } catch (const InputError&) {
            // No map of maps: it stays, and the next save refuses the record.
        }
    }
    return held;
}

CandidateList& Checkpoint::held_candidates()
{
    return take_in_list(data, "candidates", saves_->candidates);
}

checkpoint_detail::ResultRows& Checkpoint::held_results()
{
    return take_in_list(data, "results", saves_->results);
}

void Checkpoint::add_result(const Json& row)
{
    checkpoint_detail::ResultRows& held = held_results();
    if (!data.is_object())
        data = Json::object();
    // Indexing creates the member as null when it is absent, so a record without the list gets it
    // back with its first row. The row itself goes to the held list, never into data.
    Json& member = data["results"];
    if (!member.is_null())
        throw InputError(BAD_RECORD); // a list that could not be taken in: no row joins it
    held.push_back(row);
}

Json Checkpoint::results()
{
    return held_results().to_json();
}

std::size_t Checkpoint::result_count()
{
    return held_results().size();
}

std::optional<Json> Checkpoint::completion(const std::string& key)
{
    return completed_entries().entry(key); // every held entry is a map
}

Json Checkpoint::completed()
{
    return completed_entries().to_json();
}

std::size_t Checkpoint::completed_count()
{
    return completed_entries().size();
}

Json Checkpoint::candidates()
{
    return held_candidates().to_json();
}

std::size_t Checkpoint::candidate_count()
{
    return held_candidates().size();
}

// The live list, not a snapshot: set_candidates changes what the reference shows, while a copy of
// it keeps the list as it was.
const CandidateList& Checkpoint::candidate_list()
{
    return held_candidates();
}

void Checkpoint::set_candidates(std::vector<RankingCandidate> rows)
{
    if (!data.is_object())
        data = Json::object();
    saves_->candidates.assign(std::move(rows));
    // The null must replace even a list not yet taken in: left there, that list would take the
    // place of these rows at the next access.
    data["candidates"] = nullptr;
}

// Gives the complete record as one JSON value: the copy of data has null where a list is held, and
// the decoded list goes there. data itself keeps its nulls.
Json Checkpoint::record()
{
    held_candidates();
    completed_entries();
    held_results();
    Json whole = data;
    // What was put there and not taken in stays as it is.
    if (Json* list = find_member(whole, "candidates"); list && list->is_null())
        *list = candidates();
    if (Json* map = find_member(whole, "completed"); map && map->is_null())
        *map = completed();
    if (Json* list = find_member(whole, "results"); list && list->is_null())
        *list = results();
    return whole;
}

// Sets the entry whether or not there was an error; an error text that is present and not empty
// adds a row to "errors" as well.
void Checkpoint::mark_completed(const Json& candidate, std::string_view status, const std::optional<std::string>& error)
{
    checkpoint_detail::CompletedEntries& completed = completed_entries();
    // A scan gives most candidates an entry: room for all of them at once.
    completed.set(ckey(candidate), Json{{"status", std::string(status)}, {"at", clock::local_iso_seconds()}},
                  candidate_count());
    if (!error || error->empty())
        return;
    const auto or_empty = [&candidate](const char* key) {
        const Json* value = json::find_member(candidate, key);
        return value && py::truthy(*value) ? *value : Json("");
    };
    ensure(data, "errors", Json::array())
        .push_back(Json{{"character_name", or_empty("character_name")},
                        {"world_name", or_empty("world_name")},
                        {"message", *error}});
}

// Decodes the candidates one at a time and keeps those whose completion entry counts as retryable,
// in list order; the entries themselves are left as they are.
Json Checkpoint::retryable_candidates()
{
    Json pending = Json::array();
    const checkpoint_detail::CompletedEntries& completed = completed_entries();
    if (completed.retryable_count() == 0)
        return pending; // nor is a loaded list taken in: the counts before a resume stay quick
    const CandidateList& candidates = held_candidates();
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (Json candidate = candidates.at(i); completed.retryable(ckey(candidate)))
            pending.push_back(std::move(candidate));
    return pending;
}

// Returns the candidates to run again and notes in "retry_history" what their entries said before
// a new run replaces them. It changes data in memory only; a save must follow to keep the note.
Json Checkpoint::prepare_retry()
{
    Json pending = retryable_candidates();
    // The entries hold texts. A hand-edited value that is none goes in as its text: the history sits two
    // levels deeper than the candidates and "completed", and a value nested near the reader's depth limit
    // would make a record that no load takes back, every stored result with it.
    const auto as_text = [](const Json& value) { return value.is_string() ? value : Json(py::str(value)); };
    Json previous = Json::array();
    for (const Json& candidate : pending) {
        const Json* name = json::find_member(candidate, "character_name");
        Json entry = {{"name", name && !name->is_null() ? as_text(*name) : Json()}};
        if (const std::optional<Json> done = completion(ckey(candidate)))
            for (const auto& [key, value] : done->items())
                entry[key] = as_text(value);
        previous.push_back(std::move(entry));
    }
    Json& history = ensure(data, "retry_history", Json::array());
    history.push_back(Json{{"at", clock::local_iso_seconds()}, {"attempted", pending.size()}, {"previous", std::move(previous)}});
    // The oldest notes go first: with 101 entries one is erased from the front and 100 stay. A
    // call with no pending candidates is noted too, with "attempted" 0.
    if (history.size() > RETRY_HISTORY_LIMIT)
        history.erase(history.begin(),
                      history.begin() + static_cast<std::ptrdiff_t>(history.size() - RETRY_HISTORY_LIMIT));
    return pending;
}

bool Checkpoint::is_completed(const Json& candidate)
{
    return has_completion(ckey(candidate));
}

bool Checkpoint::has_completion(std::string_view key)
{
    return completed_entries().contains(key);
}

} // namespace kelvarn::core::equipment_engine
