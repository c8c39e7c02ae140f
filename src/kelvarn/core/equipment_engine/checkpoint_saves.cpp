#include "kelvarn/core/equipment_engine/checkpoint_saves.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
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

// Appends the rows of a text of rows joined by ",".
void append_rows(Json& rows, const std::string& text)
{
    if (text.empty())
        return;
    for (Json& row : json::loads_strict("[" + text + "]"))
        rows.push_back(std::move(row));
}

bool retryable_entry(const Json& entry)
{
    const Json* status = json::find_member(entry, "status");
    if (!status || !status->is_string())
        return false;
    const std::string& text = status->get_ref<const std::string&>();
    return text == "error" || text == "no_ocid" || text == "no_historical_data";
}

// The entry's bytes as EntryView describes them, and the size of its key.
std::pair<std::string, std::uint32_t> encoded_entry(const std::string& key, const Json& entry)
{
    std::string text = "," + json::dumps_compact(Json(key));
    const auto key_size = std::uint32_t(text.size() - 1);
    text += ':';
    text += json::dumps_compact(entry);
    return {std::move(text), key_size};
}

// Appends the bytes to the part's text; the part stays within what its offsets can address.
EncodedEntry append_to(CompletedPart& part, const std::string& text, std::uint32_t key_size)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - part.text.size())
        throw InputError(BAD_RECORD);
    EncodedEntry entry{std::uint32_t(part.text.size()), std::uint32_t(text.size()), key_size};
    part.text += text;
    return entry;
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
        if (keep < applied_.size()) {
            applied_.clear();
            mirrored_ = false;
            mirror_ = {};
            index_.clear();
            keep = 0;
        }
        for (std::size_t i = keep; i < parts.size(); ++i) {
            if (!mirrored_ && !parts[i]->replaced.empty())
                start_mirror();
            if (mirrored_)
                apply(*parts[i]);
            applied_.push_back(parts[i]);
        }
        // The map as dumps_compact writes it, in views of the entries the applied parts hold: no
        // joined copy of the map is kept between saves. Until an entry is replaced, each part's text
        // is its new entries in order, so the parts themselves are the map.
        pieces.add("{");
        bool first = true;
        const auto add_entries = [&](std::string_view text) {
            if (text.empty())
                return;
            pieces.add(first ? text.substr(1) : text);
            first = false;
        };
        if (mirrored_)
            for (const EntryView& entry : mirror_)
                add_entries(entry.text());
        else
            for (const auto& part : applied_)
                add_entries(part->text);
        pieces.add("}");
    }

    // A map whose entries were replaced is kept as views of each key's newest entry, in the map's order.
    void start_mirror()
    {
        mirrored_ = true;
        for (const auto& part : applied_)
            apply(*part);
    }
    void apply(const CompletedPart& part)
    {
        for (const EncodedEntry& entry : part.added)
            put(part.view(entry));
        for (const EncodedEntry& entry : part.replaced)
            put(part.view(entry));
    }

    // Sets a key's entry where it stands, or adds it at the end; in the record's order either way.
    void put(const EntryView& entry)
    {
        const std::uint64_t hash = PositionTable::hash_of(entry.key());
        const auto same = [&](std::uint32_t at) { return mirror_[at].key() == entry.key(); };
        if (const std::uint32_t found = index_.find(hash, same); found != PositionTable::npos) {
            mirror_[found] = entry;
            return;
        }
        index_.add(hash, std::uint32_t(mirror_.size()));
        mirror_.push_back(entry);
    }

    std::vector<std::shared_ptr<const CompletedPart>> applied_;
    bool mirrored_ = false;         // some applied part replaced an entry
    std::vector<EntryView> mirror_; // into applied_, once mirrored_
    PositionTable index_;           // mirror_'s positions by key
};

// "<cause> ('<record>')" as every saver names a failure: the Korean cause, not the system's English
// text about the writer's temporary file.
std::string failure_line(std::string_view error, const std::filesystem::path& record)
{
    return std::string(FAILURE_PREFIX) + py::cp_slice(file_cause::line_with_file(error, record), 0, 300);
}

} // namespace

std::optional<Json> CompletedEntries::entry(std::string_view key) const
{
    const std::uint32_t found = find(key);
    if (found == PositionTable::npos)
        return std::nullopt;
    return json::loads_strict(at(order_[found]).value());
}

bool CompletedEntries::retryable(std::string_view key) const
{
    const std::uint32_t found = find(key);
    return found != PositionTable::npos && order_[found].retryable;
}

void CompletedEntries::set(std::string_view key, const Json& entry, std::size_t expected)
{
    const bool retry = retryable_entry(entry);
    const auto [text, key_size] = encoded_entry(std::string(key), entry);
    const std::string_view encoded_key = std::string_view(text).substr(1, key_size);
    const std::uint32_t found = find_encoded(encoded_key);
    if (open_->text.size() > std::numeric_limits<std::uint32_t>::max() - text.size())
        seal(); // a part's offsets address four gigabytes at most
    const auto open_number = static_cast<std::uint32_t>(sealed_.size());
    if (found == PositionTable::npos) {
        if (order_.size() == order_.capacity()) {
            const std::size_t room = std::max(order_.size() * 2, expected);
            order_.reserve(room);
            index_.reserve(room);
        }
        open_->added.push_back(append_to(*open_, text, key_size));
        index_.add(PositionTable::hash_of(encoded_key), static_cast<std::uint32_t>(order_.size()));
        order_.push_back({open_number, static_cast<std::uint32_t>(open_->added.size() - 1), false, retry});
        retryable_count_ += retry;
        return;
    }
    Slot& slot = order_[found];
    retryable_count_ = retryable_count_ - slot.retryable + retry;
    slot.retryable = retry;
    if (slot.part == open_number) {
        // Replaced again before a snapshot took the part: its older bytes go when the part is sealed.
        (slot.replaced ? open_->replaced : open_->added)[slot.at] = append_to(*open_, text, key_size);
        return;
    }
    open_->replaced.push_back(append_to(*open_, text, key_size));
    slot = {open_number, static_cast<std::uint32_t>(open_->replaced.size() - 1), true, retry};
}

void CompletedEntries::assign(const Json& map)
{
    if (!map.is_object())
        throw InputError(BAD_RECORD);
    for (const auto& [key, value] : map.items())
        if (!value.is_object())
            throw InputError(BAD_RECORD);
    clear();
    for (const auto& [key, value] : map.items())
        set(key, value, map.size());
}

void CompletedEntries::clear()
{
    sealed_.clear();
    open_ = std::make_shared<CompletedPart>();
    order_ = {};
    index_.clear();
    retryable_count_ = 0;
}

Json CompletedEntries::to_json() const
{
    Json map = Json::object();
    // Keys are unique here: appended as they are, without the map's own search for each one.
    auto& entries = static_cast<Json::object_t::Container&>(map.get_ref<Json::object_t&>());
    entries.reserve(order_.size());
    for (const Slot& slot : order_) {
        const EntryView entry = at(slot);
        entries.emplace_back(json::loads_strict(entry.key()).get<std::string>(), json::loads_strict(entry.value()));
    }
    return map;
}

const std::vector<std::shared_ptr<const CompletedPart>>& CompletedEntries::take_parts()
{
    if (!open_->added.empty() || !open_->replaced.empty())
        seal();
    return sealed_;
}

void CompletedEntries::seal()
{
    // Shared from here on, for the rest of the scan: only the newest bytes of each entry are kept.
    auto part = std::make_shared<CompletedPart>();
    std::size_t live = 0;
    for (const Entries* entries : {&open_->added, &open_->replaced})
        for (const EncodedEntry& entry : *entries)
            live += entry.size;
    part->text.reserve(live);
    for (auto [from, to] : {std::pair{&open_->added, &part->added}, std::pair{&open_->replaced, &part->replaced}}) {
        to->reserve(from->size());
        for (const EncodedEntry& entry : *from) {
            to->push_back({std::uint32_t(part->text.size()), entry.size, entry.key_size});
            part->text.append(open_->text, entry.at, entry.size);
        }
    }
    sealed_.push_back(std::move(part));
    open_ = std::make_shared<CompletedPart>();
}

std::uint32_t CompletedEntries::find(std::string_view key) const
{
    // Entries hold their keys encoded, as the record writes them.
    return find_encoded(json::dumps_compact(Json(std::string(key))));
}

std::uint32_t CompletedEntries::find_encoded(std::string_view encoded) const
{
    return index_.find(PositionTable::hash_of(encoded),
                       [&](std::uint32_t position) { return at(order_[position]).key() == encoded; });
}

EntryView CompletedEntries::at(const Slot& slot) const
{
    const CompletedPart& part = slot.part < sealed_.size() ? *sealed_[slot.part] : *open_;
    return part.view(slot.replaced ? part.replaced[slot.at] : part.added[slot.at]);
}

void ResultRows::push_back(const Json& row)
{
    if (!row.is_object())
        throw InputError(BAD_RECORD);
    if (!open_.empty())
        open_ += ',';
    open_ += json::dumps_compact(row);
    ++count_;
}

void ResultRows::assign(const Json& list)
{
    if (!list.is_array() || !maps_from(list, 0))
        throw InputError(BAD_RECORD);
    clear();
    open_ = record_writer::Pieces::joined_elements(list, 0);
    count_ = list.size();
}

void ResultRows::clear()
{
    sealed_.clear();
    open_ = {};
    count_ = 0;
}

Json ResultRows::to_json() const
{
    Json rows = decoded(sealed_);
    append_rows(rows, open_);
    return rows;
}

Json ResultRows::decoded(const std::vector<Part>& parts)
{
    Json rows = Json::array();
    for (const Part& part : parts)
        append_rows(rows, *part);
    return rows;
}

const std::vector<Part>& ResultRows::take_parts()
{
    if (!open_.empty()) {
        // An exact copy: the open text's spare room would last as long as the part.
        sealed_.push_back(std::make_shared<const std::string>(open_));
        open_ = {};
    }
    return sealed_;
}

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
    const Json* completed_member = json::find_member(data, "completed");
    const Json* results = json::find_member(data, "results");
    const Json* errors = json::find_member(data, "errors");
    // "candidates", "completed" and "results" keep their places in the record; they are held apart
    // (Checkpoint takes in what was put there before it asks for a snapshot).
    if (!fingerprint || !fingerprint->is_string() || fingerprint->get_ref<const std::string&>() != fp_ || !candidates ||
        !candidates->is_null() || !completed_member || !completed_member->is_null() || !results || !results->is_null())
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
    const auto restart_of = [](const Json& list, const ListTrack& track) {
        return list.size() < track.taken || (track.taken > 0 && list[track.taken - 1] != track.last);
    };
    const bool errors_restart = errors && restart_of(*errors, errors_);

    const auto take_list = [](const Json& list, ListTrack& track, bool restart) {
        if (restart)
            track = ListTrack{};
        if (list.size() > track.taken) {
            track.chunks.push_back(slice(list, track.taken));
            track.taken = list.size();
            track.last = list.back();
        }
    };
    if (errors)
        take_list(*errors, errors_, errors_restart);

    snapshot->long_candidates = true;
    snapshot->long_completed = true;
    snapshot->long_results = true;
    snapshot->long_errors = errors != nullptr;
    snapshot->candidates = this->candidates.encoded();
    snapshot->completed = completed.take_parts();
    snapshot->results = this->results.take_parts();
    snapshot->errors = errors ? errors_.chunks : std::vector<Part>{};
    return snapshot;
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
        options.failure_line = [path = path_](std::string_view error) { return failure_line(error, path); };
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
    errors_ = ListTrack{};
    // The completion map, the candidates and the rows stay: they are the record's, which load replaces
    // and discard_files keeps.
}

} // namespace kelvarn::core::equipment_engine::checkpoint_detail
