#include "kelvarn/core/equipment_engine/checkpoint_saves.h"

#include <optional>
#include <string_view>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/position_table.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::equipment_engine::checkpoint_detail {

namespace {

constexpr const char* BAD_RECORD = "저장 기록 형식이 올바르지 않습니다.";
constexpr std::string_view FAILURE_PREFIX = "이어하기 기록 저장 실패 · ";
constexpr double GROWTH = 1.5;
constexpr double REWRITE_SECONDS = 5.0;

bool maps_from(const Json& list, std::size_t from)
{
    for (std::size_t i = from; i < list.size(); ++i)
        if (!list[i].is_object())
            return false;
    return true;
}

Part slice(const Json& list, std::size_t from)
{
    return std::make_shared<const std::string>(record_writer::Pieces::joined_elements(list, from));
}

EncodedEntry encoded_entry(const std::string& key, const Json& entry)
{
    EncodedEntry encoded{json::dumps_compact(Json(key)), 0};
    encoded.key_size = std::uint32_t(encoded.text.size());
    encoded.text += ':';
    encoded.text += json::dumps_compact(entry);
    return encoded;
}

// Joins the parts a snapshot holds encoded already; the completion map is kept between saves as the
// entries of the parts it applied (which it holds, and which never change), since entries are
// replaced in place.
class Encoder
{
public:
    void encode(const RecordSnapshot& snapshot, record_writer::Pieces& pieces)
    {
        pieces.add("{");
        bool first = true;
        for (const auto& [key, value] : snapshot.skeleton.items()) {
            pieces.own((first ? "" : ",") + json::dumps_compact(Json(key)) + ":");
            first = false;
            if (key == "candidates" && snapshot.long_candidates)
                pieces.add(*snapshot.candidates);
            else if (key == "completed" && snapshot.long_completed)
                completed_part(snapshot.completed, pieces);
            else if (key == "results" && snapshot.long_results)
                pieces.add_array(snapshot.results);
            else if (key == "errors" && snapshot.long_errors)
                pieces.add_array(snapshot.errors);
            else
                pieces.own(json::dumps_compact(value));
        }
        pieces.add("}");
    }

private:
    void completed_part(const std::vector<std::shared_ptr<const CompletedPart>>& parts, record_writer::Pieces& pieces)
    {
        std::size_t keep = 0;
        while (keep < applied_.size() && keep < parts.size() && applied_[keep] == parts[keep])
            ++keep;
        const bool fresh = keep < applied_.size() || !completed_bytes_;
        if (keep < applied_.size()) {
            applied_.clear();
            mirror_.clear();
            index_.clear();
            keep = 0;
        }
        for (std::size_t i = keep; i < parts.size(); ++i) {
            for (const EncodedEntry& entry : parts[i]->added)
                put(entry);
            for (const EncodedEntry& entry : parts[i]->replaced)
                put(entry);
            applied_.push_back(parts[i]);
        }
        if (fresh || keep < parts.size())
            completed_bytes_ = joined();
        pieces.add(*completed_bytes_);
    }

    // Sets a key's entry where it stands, or adds it at the end; in the record's order either way.
    void put(const EncodedEntry& entry)
    {
        const std::uint64_t hash = PositionTable::hash_of(entry.key());
        const auto same = [&](std::uint32_t at) { return mirror_[at]->key() == entry.key(); };
        if (const std::uint32_t found = index_.find(hash, same); found != PositionTable::npos) {
            mirror_[found] = &entry;
            return;
        }
        index_.add(hash, std::uint32_t(mirror_.size()));
        mirror_.push_back(&entry);
    }

    // The map as dumps_compact writes it.
    std::string joined() const
    {
        std::size_t size = 2;
        for (const EncodedEntry* entry : mirror_)
            size += entry->text.size() + 1;
        std::string bytes;
        bytes.reserve(size);
        bytes += '{';
        for (std::size_t i = 0; i < mirror_.size(); ++i) {
            if (i > 0)
                bytes += ',';
            bytes += mirror_[i]->text;
        }
        bytes += '}';
        return bytes;
    }

    std::vector<std::shared_ptr<const CompletedPart>> applied_;
    std::vector<const EncodedEntry*> mirror_; // into applied_
    PositionTable index_;                     // mirror_'s positions by key
    std::optional<std::string> completed_bytes_;
};

std::string failure_line(std::string_view error)
{
    const std::string_view line = error.substr(0, error.find_first_of("\r\n"));
    return std::string(FAILURE_PREFIX) + py::cp_slice(line, 0, 300);
}

} // namespace

CheckpointSaves::CheckpointSaves(std::filesystem::path path, std::string fp)
    : path_(std::move(path)), fp_(std::move(fp))
{
}

CheckpointSaves::~CheckpointSaves() = default;

std::shared_ptr<const RecordSnapshot> CheckpointSaves::take(const Json& data)
{
    if (!data.is_object())
        throw InputError(BAD_RECORD);
    const Json* fingerprint = json::find_member(data, "fingerprint");
    const Json* candidates = json::find_member(data, "candidates");
    const Json* completed = json::find_member(data, "completed");
    const Json* results = json::find_member(data, "results");
    const Json* errors = json::find_member(data, "errors");
    if (!fingerprint || !fingerprint->is_string() || fingerprint->get_ref<const std::string&>() != fp_ || !candidates ||
        !candidates->is_array() || !completed || !completed->is_object() || !results || !results->is_array())
        throw InputError(BAD_RECORD);
    if (errors && !errors->is_array())
        errors = nullptr; // kept whole in the skeleton

    auto snapshot = std::make_shared<RecordSnapshot>();
    snapshot->taken_at = clock::monotonic();
    for (const auto& [key, value] : data.items()) {
        const bool long_member =
            key == "candidates" || key == "completed" || key == "results" || (key == "errors" && errors != nullptr);
        snapshot->skeleton[key] = long_member ? Json() : value;
    }

    // Everything is tested before any cache changes.
    const bool candidates_changed = !candidates_ || candidates_size_ != candidates->size() ||
                                    (!candidates->empty() && (candidates->front() != candidates_front_ ||
                                                              candidates->back() != candidates_back_));
    if (candidates_changed && !maps_from(*candidates, 0))
        throw InputError(BAD_RECORD);

    const auto restart_of = [](const Json& list, const ListTrack& track) {
        return list.size() < track.taken || (track.taken > 0 && list[track.taken - 1] != track.last);
    };
    const bool results_restart = restart_of(*results, results_);
    if (!maps_from(*results, results_restart ? 0 : results_.taken))
        throw InputError(BAD_RECORD);
    const bool errors_restart = errors && restart_of(*errors, errors_);

    // In record order, by position.
    const auto& entries = static_cast<const Json::object_t::Container&>(completed->get_ref<const Json::object_t&>());
    const bool completed_restart = entries.size() < completed_taken_ ||
                                   (completed_taken_ > 0 && entries[completed_taken_ - 1].first != completed_last_key_);
    const std::size_t entries_from = completed_restart ? 0 : completed_taken_;
    for (std::size_t i = entries_from; i < entries.size(); ++i)
        if (!entries[i].second.is_object())
            throw InputError(BAD_RECORD);

    if (candidates_changed) {
        candidates_ = std::make_shared<const std::string>(json::dumps_compact(*candidates));
        candidates_size_ = candidates->size();
        candidates_front_ = candidates->empty() ? Json() : candidates->front();
        candidates_back_ = candidates->empty() ? Json() : candidates->back();
    }
    const auto take_list = [](const Json& list, ListTrack& track, bool restart) {
        if (restart)
            track = ListTrack{};
        if (list.size() > track.taken) {
            track.chunks.push_back(slice(list, track.taken));
            track.taken = list.size();
            track.last = list.back();
        }
    };
    take_list(*results, results_, results_restart);
    if (errors)
        take_list(*errors, errors_, errors_restart);

    if (completed_restart) {
        completed_.clear();
        completed_taken_ = 0;
        replaced_.clear();
    }
    if (entries.size() > entries_from || !replaced_.empty()) {
        auto part = std::make_shared<CompletedPart>();
        part->added.reserve(entries.size() - entries_from);
        for (std::size_t i = entries_from; i < entries.size(); ++i)
            part->added.push_back(encoded_entry(entries[i].first, entries[i].second));
        part->replaced = std::move(replaced_);
        replaced_.clear();
        completed_taken_ = entries.size();
        if (!entries.empty())
            completed_last_key_ = entries.back().first;
        completed_.push_back(std::move(part));
    }

    snapshot->long_candidates = true;
    snapshot->long_completed = true;
    snapshot->long_results = true;
    snapshot->long_errors = errors != nullptr;
    snapshot->candidates = candidates_;
    snapshot->completed = completed_;
    snapshot->results = results_.chunks;
    snapshot->errors = errors ? errors_.chunks : std::vector<Part>{};
    return snapshot;
}

void CheckpointSaves::note_replaced(const std::string& key, const Json& entry)
{
    replaced_.push_back(encoded_entry(key, entry));
}

record_writer::RecordWriter& CheckpointSaves::writer()
{
    if (!writer_) {
        auto encoder = std::make_shared<Encoder>();
        record_writer::Options options;
        options.thread_name = std::string(CHECKPOINT_WRITER_THREAD);
        options.encode = [encoder](const record_writer::Snapshot& snapshot, record_writer::Pieces& pieces) {
            encoder->encode(static_cast<const RecordSnapshot&>(snapshot), pieces);
        };
        options.validator = [fp = fp_](const Json& record) { return valid_record(record, fp); };
        options.failure_line = failure_line;
        options.growth = GROWTH;
        options.rewrite_seconds = REWRITE_SECONDS;
        options.final_wait_seconds = CHECKPOINT_FINAL_WAIT_SECONDS;
        writer_ = std::make_unique<record_writer::RecordWriter>(path_, std::move(options));
    }
    return *writer_;
}

void CheckpointSaves::reset()
{
    writer_.reset();
    results_ = ListTrack{};
    errors_ = ListTrack{};
    candidates_.reset();
    candidates_size_ = 0;
    candidates_front_ = Json();
    candidates_back_ = Json();
    completed_.clear();
    completed_taken_ = 0;
    completed_last_key_.clear();
    replaced_.clear();
}

} // namespace kelvarn::core::equipment_engine::checkpoint_detail
