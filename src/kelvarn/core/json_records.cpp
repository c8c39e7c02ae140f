#include "kelvarn/core/json_records.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/digest.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"

namespace kelvarn::core::json_records {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnreadable = "유효한 저장 기록과 백업을 읽을 수 없습니다.";
constexpr const char* kBadRecord = "저장 기록 형식이 올바르지 않습니다.";

FileError file_error(int error_number, const fs::path& path)
{
    return native_file::os_error(error_number, path);
}

FileError file_error(const std::error_code& ec, const fs::path& path)
{
    return native_file::os_error(ec, path);
}

// Like Path.is_file(): absence (also a broken link or a link loop) is false, other failures throw.
bool is_file(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return false;
    if (ec) {
        if (ec == std::errc::too_many_symbolic_link_levels)
            return false;
        throw file_error(ec, path);
    }
    return fs::is_regular_file(status);
}

// Whether `name` has the form the record store gave its temporary files before they carried the program's
// mark: "<target_name>-<8 of a-z 0-9 _>.tmp". Records live in the program's own folders under names it
// gives, so such a file beside one is a killed write's.
bool is_unmarked_temp_name_for(std::string_view target_name, std::string_view name)
{
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t random_length = 8;
    if (name.size() != target_name.size() + 1 + random_length + suffix.size() || !name.starts_with(target_name) ||
        name[target_name.size()] != '-' || !name.ends_with(suffix))
        return false;
    return name.substr(target_name.size() + 1, random_length)
               .find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos;
}

// Creates the program's temporary file (atomic_file::temp_path_for) exclusively beside `path`, writes the parts' bytes
// in order and closes it, flushed where a crash could otherwise leave a renamed file without its bytes. Returns the
// temporary path; throws FileError after removing a partly written file. Errors name `path`: the user
// knows the record, not a name that exists for a moment.
fs::path write_temp(const fs::path& path, std::span<const std::string_view> parts, atomic_file::HeldTempNames& held)
{
    native_file::Writer file;
    fs::path temp;
    const auto next_name = [&path, &held] {
        return held.hold(
            atomic_file::temp_path_for(path, native_file::random_tag("0123456789abcdefghijklmnopqrstuvwxyz")));
    };
    if (const int error = native_file::create_new(next_name, file, temp))
        throw file_error(error, path);
    int error = native_file::write_gathered(parts, [&file](std::string_view bytes) { return file.write_all(bytes); });
    if (error == 0)
        error = file.flush(native_file::Durability::Replace);
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error != 0) {
        native_file::discard(file, temp);
        throw file_error(error, path);
    }
    return temp;
}

// The parts hold exactly these bytes, in order.
bool same_bytes(std::string_view bytes, std::span<const std::string_view> parts)
{
    for (const std::string_view part : parts) {
        if (bytes.substr(0, part.size()) != part)
            return false;
        bytes.remove_prefix(part.size());
    }
    return bytes.empty();
}

std::size_t size_of(std::span<const std::string_view> parts)
{
    std::size_t size = 0;
    for (const std::string_view part : parts)
        size += part.size();
    return size;
}

// Renames `from` over `to` in one step; throws FileError naming `to`.
void move_over(const fs::path& from, const fs::path& to)
{
    if (const int error = native_file::move_over(from, to))
        throw file_error(error, to);
}

// One candidate: the record, or no value when the file is damaged.
std::optional<Json> read_candidate(const fs::path& path, const Validator& validator)
{
    try {
        Json value = json::loads_lenient(atomic_file::read_bytes(path));
        if (!value.is_object())
            return std::nullopt;
        if (validator && !validator(value))
            return std::nullopt;
        return value;
    } catch (const FileError&) {
    } catch (const InputError&) {
    } catch (const DataError&) {
    } catch (const Json::exception&) {
    } catch (const std::logic_error&) {
    }
    return std::nullopt;
}

} // namespace

std::pair<fs::path, fs::path> backup_paths(const fs::path& path)
{
    fs::path mirror = path, previous = path;
    mirror += ".bak";
    previous += ".bak2";
    return {mirror, previous};
}

bool record_exists(const fs::path& path)
{
    const auto [mirror, previous] = backup_paths(path);
    return is_file(path) || is_file(mirror) || is_file(previous);
}

std::pair<Json, fs::path> read_record(const fs::path& path, const Validator& validator)
{
    const auto [mirror, previous] = backup_paths(path);
    bool damaged = false;
    for (const fs::path& candidate : {path, mirror, previous}) {
        if (!is_file(candidate))
            continue;
        if (std::optional<Json> record = read_candidate(candidate, validator))
            return {std::move(*record), candidate};
        damaged = true;
    }
    if (damaged)
        throw InputError(kUnreadable);
    throw FileNotFoundError(path.string());
}

std::vector<std::string> write_record(const fs::path& path, const Json& value, const Validator& validator)
{
    if (!value.is_object() || (validator && !validator(value)))
        throw InputError(kBadRecord);
    StoredRecord unknown; // the current record is read back
    return write_record_bytes(path, json::dumps_compact(value), unknown, validator);
}

namespace {

// ".bak2" from the record read back and encoded again, unless that is `parts` already. A missing or
// unreadable record leaves ".bak2" as it is.
void previous_from_read_back(const fs::path& path, std::span<const std::string_view> parts, const Validator& validator,
                             const std::function<void(const fs::path&, std::string_view)>& replace,
                             std::vector<std::string>& failures)
{
    try {
        const auto [current, source] = read_record(path, validator);
        (void)source;
        const std::string stored = json::dumps_compact(current);
        if (!same_bytes(stored, parts))
            replace(backup_paths(path).second, stored);
    } catch (const FileNotFoundError&) {
    } catch (const InputError&) {
    } catch (const FileError& error) {
        failures.emplace_back(error.what());
    }
}

} // namespace

std::vector<std::string> write_record_bytes(const fs::path& path, std::string_view bytes, StoredRecord& stored,
                                            const Validator& validator, std::uint64_t* written)
{
    return write_record_bytes(path, std::span<const std::string_view>(&bytes, 1), stored, validator, written);
}

std::vector<std::string> write_record_bytes(const fs::path& path, std::span<const std::string_view> parts,
                                            StoredRecord& stored, const Validator& validator, std::uint64_t* written)
{
    std::vector<std::string> failures;
    const std::size_t size = size_of(parts);
    const auto replace = [written](const fs::path& target, std::string_view content) {
        _atomic_bytes(target, content);
        if (written)
            *written += content.size();
    };
    const auto replace_parts = [written, size](const fs::path& target, std::span<const std::string_view> content) {
        _atomic_bytes(target, content);
        if (written)
            *written += size;
    };
    const auto [mirror, previous] = backup_paths(path);
    const std::string digest = digest::sha256_hex(parts);

    if (stored.digest.empty()) {
        previous_from_read_back(path, parts, validator, replace, failures);
    } else if (stored.digest != digest) {
        std::error_code ec;
        const auto mirror_size = fs::file_size(mirror, ec);
        if (stored.mirrored && !ec && mirror_size == stored.size) {
            // Until the mirror is written again, the record and ".bak2" hold the two newest versions.
            try {
                move_over(mirror, previous);
            } catch (const FileError& error) {
                failures.emplace_back(error.what());
            }
        } else {
            previous_from_read_back(path, parts, validator, replace, failures);
        }
    }

    stored.mirrored = false; // moved away above, or rewritten below
    replace_parts(path, parts);
    stored.digest = digest;
    stored.size = size;

    try {
        replace_parts(mirror, parts);
        stored.mirrored = true;
    } catch (const FileError& error) {
        failures.emplace_back(error.what());
    }
    return failures;
}

void _atomic_bytes(const fs::path& path, std::string_view bytes)
{
    _atomic_bytes(path, std::span<const std::string_view>(&bytes, 1));
}

void _atomic_bytes(const fs::path& path, std::span<const std::string_view> parts)
{
    const fs::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            throw file_error(ec, folder);
    }
    atomic_file::HeldTempNames held;
    // What killed writes of this file left: the next write of it takes them away.
    const std::string target_name = path_text::to_utf8(path.filename());
    atomic_file::remove_leftovers_of(path, [&](std::string_view name) {
        return atomic_file::is_temp_name_for(target_name, name) || is_unmarked_temp_name_for(target_name, name);
    });
    const fs::path temp = write_temp(path, parts, held);
    try {
        move_over(temp, path);
    } catch (...) {
        native_file::remove_file(temp);
        throw;
    }
}

} // namespace kelvarn::core::json_records
