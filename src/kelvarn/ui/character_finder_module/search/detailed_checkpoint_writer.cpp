/*
 * Freezes a run's state on the search thread and has it written by another thread.
 * CheckpointSnapshotter::take tests the state and encodes just the rows that are new. Its result
 * goes through CheckpointWriter to a RecordWriter, which calls back into Encoder to join the
 * pieces into one record. Chunks are shared between snapshots and never changed once made, so the
 * two threads need no lock over them.
 */
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint_writer.h"

#include <atomic>
#include <utility>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/search_state.h"

namespace kelvarn::ui::character_finder_module {

namespace {

// The options of each CheckpointWriter point here, and their threads may add at the same time,
// hence the atomic.
std::atomic<std::uint64_t> all_bytes_written{0};

constexpr const char* BAD_RECORD = "저장 기록 형식이 올바르지 않습니다.";

bool all_maps(const Json& list, std::size_t from)
{
    // Rows before `from` passed this test in an earlier take. With `from` equal to the size there
    // is nothing to look at and the answer is true.
    for (std::size_t i = from; i < list.size(); ++i) {
        if (!list[i].is_object())
            return false;
    }
    return true;
}

// The shape test of the record without its long lists (those are tested as they are taken).
void check_skeleton(Json& skeleton)
{
    // Empty arrays stand in for the null lists during the test. Null goes back before a refusal is
    // thrown, and the keys stay in place, because Encoder finds where each list belongs by meeting
    // its key.
    for (const char* key : {"completed_names", "results", "candidates"})
        skeleton[key] = Json::array();
    const bool valid = core::search_state::valid_detailed_record(skeleton);
    for (const char* key : {"completed_names", "results", "candidates"})
        skeleton[key] = nullptr;
    if (!valid)
        throw InputError(BAD_RECORD);
}

} // namespace

// --- snapshots ---

std::shared_ptr<const CheckpointSnapshot> CheckpointSnapshotter::take(const CheckpointState& state)
{
    auto snapshot = std::make_shared<CheckpointSnapshot>();
    snapshot->skeleton = checkpoint_skeleton(state, clock::local_iso_seconds());
    // Ages are measured on the monotonic clock, which a change of the system time does not move;
    // the record itself carries the local time.
    snapshot->taken_at = clock::monotonic();
    check_skeleton(snapshot->skeleton);

    // Results: the rows added since the last snapshot become one new chunk.
    bool rows_restart = false;
    std::size_t rows_from = 0;
    if (state.results) {
        const Json& rows = *state.results;
        if (!rows.is_array())
            throw InputError(BAD_RECORD);
        // With 120 rows taken, the same list at 150 rows gives rows_from 120 and one chunk of 30,
        // while a list of 80 starts again at 0. An edit to a row already taken would go unnoticed.
        rows_restart = state.results != results_source_ || rows.size() < results_taken_;
        rows_from = rows_restart ? 0 : results_taken_;
        if (!all_maps(rows, rows_from))
            throw InputError(BAD_RECORD);
    } else {
        rows_restart = results_source_ != nullptr || results_taken_ != 0;
    }

    // Everything is tested; from here only the caches change.
    if (rows_restart) {
        // Earlier snapshots hold their own pointers to these chunks, so one still waiting to be
        // written keeps its rows.
        results_.clear();
        results_taken_ = 0;
        results_source_ = state.results;
    }
    if (state.results && state.results->size() > rows_from) {
        const Json& rows = *state.results;
        results_.push_back(std::make_shared<const std::string>(core::record_writer::Pieces::joined_elements(rows, rows_from)));
        // Moved on only after the chunk is stored: if encoding throws, the next take picks up the
        // same rows again.
        results_taken_ = rows.size();
    }

    // Copies the pointers, not the encoded text.
    snapshot->results = results_;
    if (state.completed_names)
        snapshot->completed_names = state.completed_names->seal();
    // Candidates: held encoded by the run, fixed while the pool works.
    snapshot->candidates = state.candidates ? state.candidates->encoded() : nullptr;
    return snapshot;
}

// --- writer ---

namespace {

// Joins the pieces a snapshot holds encoded already; only the small parts are encoded here.
class Encoder
{
public:
    static void encode(const CheckpointSnapshot& snapshot, core::record_writer::Pieces& pieces)
    {
        pieces.add("{");
        bool first = true;
        // The skeleton sets the order of the keys. Its nulls for the long lists are never written:
        // a missing candidate list, for example, comes out as "candidates":[].
        for (const auto& [key, value] : snapshot.skeleton.items()) {
            pieces.own((first ? "" : ",") + json::dumps_compact(Json(key)) + ":");
            first = false;
            if (key == "results")
                pieces.add_array(snapshot.results);
            else if (key == "completed_names")
                names_part(snapshot, pieces);
            else if (key == "candidates")
                pieces.add(snapshot.candidates ? std::string_view(*snapshot.candidates) : std::string_view("[]"));
            else
                pieces.own(json::dumps_compact(value));
        }
        pieces.add("}");
    }

private:
    static void names_part(const CheckpointSnapshot& snapshot, core::record_writer::Pieces& pieces)
    {
        std::string list = "[";
        // One Json string is refilled for each name instead of building a new value every time.
        Json text = std::string();
        // The sealed chunks have no order, so sorting makes equal sets give equal bytes.
        for (std::string_view name : NameSet::sorted(snapshot.completed_names)) {
            if (list.size() > 1)
                list += ',';
            text.get_ref<std::string&>().assign(name);
            list += json::dumps_compact(text);
        }
        list += ']';
        pieces.own(std::move(list));
    }
};

core::record_writer::Options writer_options(const std::filesystem::path& record)
{
    core::record_writer::Options options;
    options.thread_name = std::string(CHECKPOINT_WRITER_THREAD);
    // The cast holds because request and write_now, the only ways into the private writer_, accept
    // nothing but a CheckpointSnapshot.
    options.encode = [](const core::record_writer::Snapshot& snapshot, core::record_writer::Pieces& pieces) {
        Encoder::encode(static_cast<const CheckpointSnapshot&>(snapshot), pieces);
    };
    options.validator = [](const Json& value) { return core::search_state::valid_detailed_record(value); };
    // Captures the path by value, as this function outlives the reference passed in.
    options.failure_line = [record](std::string_view error) { return save_failure_line(error, record); };
    options.growth = CHECKPOINT_GROWTH;
    options.rewrite_seconds = CHECKPOINT_REWRITE_SECONDS;
    options.final_wait_seconds = CHECKPOINT_FINAL_WAIT_SECONDS;
    options.total_bytes = &all_bytes_written;
    return options;
}

} // namespace

// The path is copied into both arguments. They are evaluated in no fixed order, so moving it into
// one could leave the other an empty path.
CheckpointWriter::CheckpointWriter(std::filesystem::path path) : writer_(path, writer_options(path)) {}

CheckpointWriter::~CheckpointWriter() = default;

void CheckpointWriter::request(std::shared_ptr<const CheckpointSnapshot> snapshot)
{
    writer_.request(std::move(snapshot));
}

bool CheckpointWriter::write_now(std::shared_ptr<const CheckpointSnapshot> snapshot, double wait_seconds)
{
    return writer_.write_now(std::move(snapshot), wait_seconds);
}

void CheckpointWriter::flush()
{
    writer_.flush();
}

void CheckpointWriter::settle(double now)
{
    writer_.settle(now);
}

std::vector<std::string> CheckpointWriter::take_log()
{
    return writer_.take_log();
}

std::optional<std::string> CheckpointWriter::failure() const
{
    return writer_.failure();
}

std::uint64_t CheckpointWriter::bytes_written() const
{
    return writer_.bytes_written();
}

std::uint64_t CheckpointWriter::saves() const
{
    return writer_.saves();
}

bool CheckpointWriter::holding_back() const
{
    return writer_.holding_back();
}

// Still includes the bytes of writers already destroyed, since the count lives outside them.
std::uint64_t CheckpointWriter::bytes_written_by_all()
{
    return all_bytes_written.load();
}

} // namespace kelvarn::ui::character_finder_module
