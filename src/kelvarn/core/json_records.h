#pragma once
// Small JSON records that outlive crashes: the record file, a ".bak" mirror with the same bytes and a
// ".bak2" previous version, each replaced atomically. Callers own their record layout and pass a
// validator; they compare the path read_record returns with the record path to tell the user when a
// backup had to be used.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"

namespace kelvarn::core::json_records {

// None of the three files exists; the message is the record path.
class FileNotFoundError : public FileError
{
public:
    using FileError::FileError;
};

// Answers whether a map is a record of the caller's kind. Throwing InputError, DataError, a
// nlohmann::json exception or std::logic_error while reading marks the candidate damaged.
using Validator = std::function<bool(const Json&)>;

// (P + ".bak", P + ".bak2"); touches no file.
std::pair<std::filesystem::path, std::filesystem::path> backup_paths(const std::filesystem::path& path);

// True when the record, ".bak" or ".bak2" exists as a regular file (valid or not).
// Throws FileError when existence cannot be tested.
bool record_exists(const std::filesystem::path& path);

// The first valid candidate of record, ".bak", ".bak2" and the path it came from.
// Throws FileNotFoundError when none exists, InputError "유효한 저장 기록과 백업을 읽을 수 없습니다."
// when some exist but none is valid, FileError when existence cannot be tested.
std::pair<Json, std::filesystem::path> read_record(const std::filesystem::path& path, const Validator& validator = {});

// Stores `value` (a JSON object) as the record and returns the failure texts of the backup steps
// (empty when all went well). Throws InputError "저장 기록 형식이 올바르지 않습니다." for a value that
// is not an object or that the validator rejects (touching no file), FileError when the record file
// itself cannot be written. Exceptions of the validator itself pass unchanged.
std::vector<std::string> write_record(const std::filesystem::path& path, const Json& value,
                                      const Validator& validator = {});

// What a writer keeps of the record it stored last instead of its bytes: their digest and size, and
// whether the ".bak" mirror holds them too. Empty until a record is stored.
struct StoredRecord
{
    std::string digest; // digest::sha256_hex of the bytes; empty: nothing stored yet
    std::uint64_t size = 0;
    bool mirrored = false; // ".bak" was written with them
};

// write_record for a record the caller has already encoded and checked: `bytes` are its compact form.
// When the record changed, the ".bak" mirror of the one `stored` describes becomes ".bak2" by a rename
// (it holds the same bytes, so none are copied), provided it was written with them and still has their
// size; otherwise, and for an empty `stored`, the current record is read back and encoded again, as
// write_record does. On return `stored` describes the record now stored (its digest and size unchanged
// when the record file was not written). `written`, when given, grows by the bytes of every file this
// call wrote.
std::vector<std::string> write_record_bytes(const std::filesystem::path& path, std::string_view bytes,
                                            StoredRecord& stored, const Validator& validator = {},
                                            std::uint64_t* written = nullptr);
// The same for a record given as the parts of its bytes in order, which are never joined: at twenty
// thousand candidates the joined text would be megabytes more at the moment of the save.
std::vector<std::string> write_record_bytes(const std::filesystem::path& path, std::span<const std::string_view> parts,
                                            StoredRecord& stored, const Validator& validator = {},
                                            std::uint64_t* written = nullptr);

// Replaces the file with `bytes` through a temporary file in the same folder and one rename; the first
// write of a file in this process removes what killed writes of it left.
void _atomic_bytes(const std::filesystem::path& path, std::string_view bytes);
void _atomic_bytes(const std::filesystem::path& path, std::span<const std::string_view> parts);

} // namespace kelvarn::core::json_records
