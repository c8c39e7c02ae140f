// The two exports beside a checkpoint record and the removal of all its files.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/csv.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/equipment_engine/checkpoint_internal.h"
#include "kelvarn/core/equipment_engine/checkpoint_saves.h"
#include "kelvarn/core/json_records.h"

namespace kelvarn::core::equipment_engine {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t WARNING_MESSAGE_LIMIT = 400;

void make_folder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw native_file::os_error(ec, folder);
}

// The record's list under key; an absent or odd value gives none.
const Json& list_field(const Json& data, const char* key)
{
    static const Json empty = Json::array();
    const auto it = data.find(key);
    return it != data.end() && it->is_array() ? *it : empty;
}

// The text of a value as written to a file: null and absence give the empty text.
std::string cell_text(const Json& map, std::string_view key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : py::str(*it);
}

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

void Checkpoint::_write_results_csv()
{
    write_results_csv(held_results().take_parts());
}

void Checkpoint::write_results_csv(const std::vector<std::shared_ptr<const std::string>>& rows) const
{
    std::string bytes(csv::BOM);
    csv::Writer writer(bytes);
    for (const std::string_view title : checkpoint_detail::RESULT_CSV_COLUMNS)
        writer.field(title);
    writer.end_record();
    // A part at a time: the rows are never all decoded at once.
    for (const auto& part : rows)
        for (const Json& row : checkpoint_detail::ResultRows::decoded({part})) {
            for (const std::string_view title : checkpoint_detail::RESULT_CSV_COLUMNS)
                writer.field(cell_text(row, title));
            writer.end_record();
        }
    make_folder(dir);
    atomic_file::write_bytes(results_csv, bytes);
}

void Checkpoint::_write_errors() const
{
    std::string bytes;
    for (const Json& entry : list_field(data, "errors")) {
        bytes += cell_text(entry, "character_name");
        bytes += '\t';
        bytes += cell_text(entry, "message");
        bytes += native_file::text_line_end();
    }
    make_folder(dir);
    atomic_file::write_bytes(errors_txt, bytes);
}

Json Checkpoint::export_files(const std::vector<std::shared_ptr<const std::string>>& rows) const
{
    Json warnings = Json::array();
    const std::tuple<const char*, const fs::path&, std::function<void()>> writers[] = {
        {"결과 CSV", results_csv, [&] { write_results_csv(rows); }},
        {"오류 기록 TXT", errors_txt, [this] { _write_errors(); }},
    };
    for (const auto& [label, file, writer] : writers) {
        try {
            writer();
        } catch (const FileError& error) {
            // The cause in Korean, then the file the user finds beside the record.
            const std::string message = file_cause::line_with_file(error.what(), file);
            warnings.push_back(
                Json{{"file", label}, {"message", py::cp_slice(first_line(message), 0, WARNING_MESSAGE_LIMIT)}});
        }
    }
    return warnings;
}

Json Checkpoint::save_with_exports()
{
    // The exports only read the record, so they are written on a thread of their own while the record
    // is stored. The record is stored as it reads when both exports succeed, and only stored again
    // when one failed and its warning must be kept.
    data["export_warnings"] = Json::array();
    // The export thread keeps its own share of the rows' parts, which no later change alters.
    std::future<Json> exports = std::async(std::launch::async, [this, rows = held_results().take_parts()] {
        pool::set_current_thread_name("equip-export");
        return export_files(rows);
    });
    try {
        store_record();
    } catch (...) {
        exports.wait();
        throw;
    }
    Json warnings = exports.get();
    if (!warnings.empty()) {
        data["export_warnings"] = warnings;
        store_record();
    }
    return warnings;
}

std::vector<std::string> Checkpoint::discard_files() const
{
    const auto [mirror, previous] = json_records::backup_paths(path);
    saves_->reset(); // no save lands after the files are gone
    std::vector<std::string> removed;
    for (const fs::path& file : {path, mirror, previous, results_csv, errors_txt}) {
        std::error_code ec;
        if (!fs::exists(fs::status(file, ec)) || ec)
            continue;
        // A folder in a file's place cannot be unlinked; like any failure here it is passed over.
        if (fs::is_directory(fs::symlink_status(file, ec)) || ec)
            continue;
        if (fs::remove(file, ec) && !ec)
            removed.push_back(file.string());
    }
    return removed;
}

} // namespace kelvarn::core::equipment_engine
