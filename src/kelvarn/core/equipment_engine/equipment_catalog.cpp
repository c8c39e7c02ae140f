/*
 * Keeps a set of equipment names merged from a shipped list and a user list, ranks them against a
 * typed query, and adds names from callers, imported files and cached answers. The set and its
 * index of normalized names change together under one lock, with a flag for names not yet on disk.
 * Saving copies the set under that lock and writes it without the lock, replacing the user's file
 * through a temporary one. A background thread can do the saving on request, and makes a last
 * attempt when it is closed.
 */
#include "kelvarn/core/equipment_engine/equipment_catalog.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <tuple>

#include <QDateTime>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace fs = std::filesystem;

namespace kelvarn::core::equipment_engine {

namespace {

constexpr std::string_view kImportError = "장비 목록 파일을 읽을 수 없습니다: ";
// A cache record nested deeper than this is given up on; the walk must not exhaust the stack.
constexpr int kMaxCacheWalkDepth = 100;

// Thrown to leave the recursion at once. It isn't a std::exception, so a handler for those alone
// would let it through.
struct TooDeep
{
};

// The Korean cause of a failed write, else the system's text.
std::string cause_of(int error_number)
{
    return file_cause::of_errno(error_number).value_or(native_file::errno_text(error_number));
}

// Python's "invalid UTF-8" refusal, with its message.
void check_utf8(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t cp;
        const std::size_t len = detail::utf8_next(bytes, pos, cp);
        // A decoded U+FFFD stands for a malformed sequence unless the text really holds that
        // character, whose encoding is EF BF BD; hence the look at the raw bytes.
        if (cp == 0xFFFD && bytes.substr(pos, 3) != "\xEF\xBF\xBD") {
            char hex[8];
            // The cast through unsigned char keeps a byte such as 0xff from being sign-extended to
            // 0xffffffff.
            std::snprintf(hex, sizeof hex, "0x%02x", unsigned(static_cast<unsigned char>(bytes[pos])));
            throw DataError("'utf-8' codec can't decode byte " + std::string(hex) + " in position " +
                            std::to_string(pos) + ": invalid utf-8");
        }
        pos += len;
    }
}

bool is_json_path(const fs::path& path)
{
    return py::casefold(path.extension().string()) == ".json";
}

// str.splitlines() boundaries: \n, \r, \r\n, \v, \f, \x1c-\x1e, U+0085, U+2028, U+2029.
std::vector<std::string> split_lines(std::string_view text)
{
    // "a\r\nb\n" gives "a" and "b": a break at the end adds no empty last line, while empty lines
    // between breaks are kept.
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t len = detail::utf8_next(text, pos, cp);
        const bool brk = cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || (cp >= 0x1C && cp <= 0x1E) ||
                         cp == 0x85 || cp == 0x2028 || cp == 0x2029;
        if (brk) {
            lines.push_back(std::move(current));
            current.clear();
            // Steps over the \r here and over the \n with the common advance below, so the pair
            // ends one line, not two.
            if (cp == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
                ++pos;
        } else {
            current.append(text.substr(pos, len));
        }
        pos += len;
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

std::string read_all(const fs::path& path)
{
    return atomic_file::read_bytes(path);
}

// Collects names at any level down to the limit. In {"item_equipment": [{"item_name": "X"}]} the
// object is depth 0, the list 1 and the item 2, where "X" is found. Names go straight into the
// caller's set, so a later TooDeep doesn't lose them. A name of white space alone enters as an
// empty string, which learn_unsaved drops.
void walk_item_names(const Json& value, std::set<std::string>& found, int depth)
{
    if (depth > kMaxCacheWalkDepth)
        throw TooDeep{};
    if (value.is_object()) {
        if (const Json* name = json::find_member(value, "item_name"); name && py::truthy(*name))
            found.insert(py::strip(py::str(*name)));
        for (const auto& member : value)
            walk_item_names(member, found, depth + 1);
    } else if (value.is_array()) {
        for (const auto& element : value)
            walk_item_names(element, found, depth + 1);
    }
}

std::string local_timestamp()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now_utc().time_since_epoch()).count();
    return py::u8(QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime).toString("yyyy-MM-dd'T'HH:mm:ss"));
}

} // namespace

EquipmentCatalog::EquipmentCatalog(fs::path shipped_path, fs::path user_path)
    : shipped_path_(std::move(shipped_path)), user_path_(std::move(user_path))
{
    // Loading fills just items_, so the index has to be built after both files. No lock is taken,
    // as no other thread can have the object yet.
    _load_file(shipped_path_);
    _load_file(user_path_);
    _rebuild_index();
}

// Drops all white space and folds case, so "Arcane Shade" becomes "arcaneshade". Queries and
// stored names both go through here; changing it for one side alone would break matching.
std::string EquipmentCatalog::_norm(const Json& v)
{
    const std::string text = detail::loose_text(v);
    std::string compact;
    compact.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t len = detail::utf8_next(text, pos, cp);
        if (!py::is_space(cp))
            compact.append(text, pos, len);
        pos += len;
    }
    return py::casefold(compact);
}

// Accepts a bare list or an object with an "items" list, the form write_learned_file writes. Other
// shapes give no names, not an error.
std::vector<std::string> EquipmentCatalog::_extract_items(const Json& data)
{
    const Json* list = nullptr;
    if (data.is_array())
        list = &data;
    else if (const Json* items = json::find_member(data, "items"); items && items->is_array())
        list = items;
    std::vector<std::string> names;
    if (!list)
        return names;
    for (const auto& element : *list) {
        std::string name = py::strip(py::str(element));
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> EquipmentCatalog::read_names(const fs::path& path)
{
    const std::string bytes = read_all(path);
    if (is_json_path(path)) {
        check_utf8(bytes);
        return _extract_items(json::loads_strict(bytes));
    }
    std::string_view text(bytes);
    // Without this the byte order mark would become part of the first name. Positions in a UTF-8
    // error are counted from after it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    check_utf8(text);
    std::vector<std::string> names;
    for (const auto& line : split_lines(text)) {
        std::string name = py::strip(line);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

void EquipmentCatalog::_load_file(const fs::path& path)
{
    try {
        std::error_code ec;
        if (!fs::exists(path, ec))
            return;
        // read_names returns the complete list before the first insert, so a file that fails
        // halfway adds none of its names.
        for (auto& name : read_names(path))
            items_.insert(std::move(name));
    } catch (const std::exception&) {
        // A list that cannot be read contributes nothing.
    }
}

// Takes no lock itself: call it before the catalog is shared, or with _lock held.
void EquipmentCatalog::_rebuild_index()
{
    _norm_index.clear();
    for (const auto& name : items_)
        _norm_index.emplace(name, _norm(Json(name)));
}

// Ranks matches 0 for the whole name, 1 for its start, 2 for the start of a later word and 3 for
// anywhere else. For "sh", "Shade" gets 1, "Arcane Shade" 2 and "Flash" 3. An empty query or a
// limit of zero or less gives nothing.
std::vector<std::string> EquipmentCatalog::suggest(const Json& query, int limit) const
{
    const std::string q = clean_text(query);
    if (q.empty() || limit <= 0)
        return {};
    const std::string nq = _norm(Json(q));
    std::vector<std::pair<std::string, std::string>> pairs;
    {
        // Copies the index so that ranking doesn't hold up threads that learn names. Ranked points
        // into this copy, which must stay unchanged until the results are built.
        std::lock_guard guard(_lock);
        pairs.assign(_norm_index.begin(), _norm_index.end());
    }
    struct Ranked
    {
        int rank;
        std::size_t length;
        const std::string* name;
    };
    std::vector<Ranked> ranked;
    for (const auto& [name, nn] : pairs) {
        if (!detail::contains(nn, nq))
            continue;
        int rank = 3;
        if (nn == nq) {
            rank = 0;
        } else if (nn.starts_with(nq)) {
            rank = 1;
        } else {
            // Words: the stored name's parts between runs of white space.
            std::size_t pos = 0;
            std::string word;
            auto word_starts = [&] { return !word.empty() && _norm(Json(word)).starts_with(nq); };
            while (pos < name.size() && rank == 3) {
                char32_t cp;
                const std::size_t len = detail::utf8_next(name, pos, cp);
                if (py::is_space(cp)) {
                    if (word_starts())
                        rank = 2;
                    word.clear();
                } else {
                    word.append(name, pos, len);
                }
                pos += len;
            }
            // The last word has no white space after it, so the loop hasn't tested it.
            if (rank == 3 && word_starts())
                rank = 2;
        }
        ranked.push_back({rank, py::cp_len(name), &name});
    }
    // Within a rank shorter names come first, counted in code points, then by text. Names are
    // unique, so the order is the same on each run.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.rank, a.length, *a.name) < std::tie(b.rank, b.length, *b.name);
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && i < std::size_t(limit); ++i)
        out.push_back(*ranked[i].name);
    return out;
}

// Returns how many names were new. If saving throws, they are still in the catalog and still
// marked unsaved.
int EquipmentCatalog::learn_many(const Json& names)
{
    const int added = learn_unsaved(names);
    if (added != 0)
        save_learned();
    return added;
}

// Null means nothing to learn; any other value that isn't a list is refused. The set makes a name
// repeated within one call count once. Names differing in case or spacing are separate entries,
// since items_ compares the exact text.
int EquipmentCatalog::learn_unsaved(const Json& names)
{
    if (!names.is_null() && !names.is_array())
        throw DataError("names to learn must be a list");
    std::set<std::string> cleaned;
    if (names.is_array()) {
        for (const auto& value : names) {
            if (!py::truthy(value))
                continue;
            std::string name = py::strip(py::str(value));
            if (!name.empty())
                cleaned.insert(std::move(name));
        }
    }
    if (cleaned.empty())
        return 0;

    std::lock_guard guard(_lock);
    int added = 0;
    for (const auto& name : cleaned) {
        if (items_.insert(name).second) {
            _norm_index.emplace(name, _norm(Json(name)));
            ++added;
        }
    }
    // Keeps a flag left by an earlier call or a failed save even when this call added nothing.
    unsaved_ = unsaved_ || added != 0;
    return added;
}

// Returns false when there is nothing to write. Locks are taken in the order save_lock_, then
// _lock; taking them the other way round elsewhere could deadlock. _lock is released before the
// disk work, so searches and learning go on meanwhile.
bool EquipmentCatalog::save_learned()
{
    // One save at a time: an older list written after a newer one would lose names.
    std::lock_guard saving(save_lock_);
    std::vector<std::string> names;
    {
        std::lock_guard guard(_lock);
        if (!unsaved_)
            return false;
        names.assign(items_.begin(), items_.end()); // a std::set: already in code-point order
        // Cleared together with the copy, under the same lock: a name learned during the write
        // sets it again and is written by the next save. Clearing it after the write would lose
        // that mark.
        unsaved_ = false;
    }
    try {
        write_learned_file(names);
    } catch (...) {
        std::lock_guard guard(_lock);
        unsaved_ = true;
        throw;
    }
    ++saves_;
    return true;
}

// Writes the full set, shipped names included, to a temporary file and then moves it over the old
// one, so a failed write leaves the previous list in place.
void EquipmentCatalog::write_learned_file(const std::vector<std::string>& names) const
{
    Json record = Json::object();
    record["updated_at"] = local_timestamp();
    record["items"] = Json::array();
    for (const auto& name : names)
        record["items"].push_back(name);
    const std::string text = json::dumps_compact(record);

    const fs::path folder = user_path_.parent_path();
    std::error_code ec;
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        // The error code is tested, not the return value, which is also false when the folder
        // already exists.
        if (ec)
            throw FileError("폴더를 만들 수 없습니다: " + path_text::to_utf8(folder) + " (" +
                            cause_of(native_file::errno_of(ec)) + ")");
    }
    atomic_file::HeldTempNames held;
    const fs::path temp = held.hold(atomic_file::temp_path_for(user_path_, native_file::writer_tag()));
    // The learned file's name is the program's: the unmarked names of older versions beside it are theirs.
    const std::string target_name = path_text::to_utf8(user_path_.filename());
    atomic_file::remove_leftovers_of(user_path_, [&](std::string_view name) {
        return atomic_file::is_temp_name_for(target_name, name) ||
               atomic_file::is_unmarked_writer_temp_name_for(target_name, name);
    });
    // A failed write names the learned file with the cause in Korean; the temporary one is gone by then.
    if (const int error =
            native_file::write_file(temp, text, native_file::Creation::Always, native_file::Durability::Replace))
        throw FileError("파일을 쓸 수 없습니다: " + path_text::to_utf8(user_path_) + " (" + cause_of(error) + ")");
    if (const int error = native_file::move_over(temp, user_path_)) {
        native_file::remove_file(temp);
        throw FileError("파일을 바꿀 수 없습니다: " + path_text::to_utf8(user_path_) + " (" + cause_of(error) + ")");
    }
}

// A missing file counts as zero new names, while an unreadable one throws InputError. Learning
// happens outside the try block, so a failed save keeps its own error type.
int EquipmentCatalog::import_file(const fs::path& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return 0;
    std::vector<std::string> names;
    try {
        names = read_names(path);
    } catch (const std::exception& e) {
        throw InputError(std::string(kImportError) + e.what());
    }
    Json list = Json::array();
    for (auto& name : names)
        list.push_back(std::move(name));
    return learn_many(list);
}

// Takes names from cached records whose "url" mentions item-equipment, looking just inside their
// "data". All files are gathered into one set first, so there is at most one save.
int EquipmentCatalog::learn_from_cache(const fs::path& cache_dir)
{
    std::error_code ec;
    if (!fs::exists(cache_dir, ec))
        return 0;
    std::set<std::string> found;
    std::error_code list_error;
    fs::directory_iterator entries(cache_dir, list_error);
    if (list_error)
        throw FileError("폴더를 읽을 수 없습니다: " + cache_dir.string() + " (" + list_error.message() + ")");
    std::vector<fs::path> files;
    // The constructor above reports through the error code, but advancing the iterator in a
    // range-for throws, so both paths need handling.
    try {
        for (const auto& entry : entries)
            files.push_back(entry.path());
    } catch (const fs::filesystem_error& e) {
        throw FileError("폴더를 읽을 수 없습니다: " + cache_dir.string() + " (" + e.code().message() + ")");
    }
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        if (!name.ends_with(".json"))
            continue;
        try {
            const std::string bytes = read_all(file);
            check_utf8(bytes);
            const Json record = json::loads_strict(bytes);
            if (!record.is_object())
                continue;
            const Json* url = json::find_member(record, "url");
            if (!url || !detail::contains(py::str(*url), "item-equipment"))
                continue;
            if (const Json* data = json::find_member(record, "data"))
                walk_item_names(*data, found, 0);
        } catch (const TooDeep&) {
            // The names found before the limit stay found.
        } catch (const std::exception&) {
            // An unreadable or malformed cache file is skipped.
        }
    }
    Json list = Json::array();
    for (const auto& name : found)
        list.push_back(name);
    return learn_many(list);
}

std::size_t EquipmentCatalog::size() const
{
    std::lock_guard guard(_lock);
    return items_.size();
}

// The thread may run loop() before this constructor returns, so thread_ has to be declared after
// the other members that loop() uses. The catalog must outlive the saver.
LearnedNamesSaver::LearnedNamesSaver(EquipmentCatalog& catalog) : catalog_(catalog), thread_([this] { loop(); }) {}

// Waits for the thread, which tries one more save before it ends, so this can take as long as a
// disk write.
LearnedNamesSaver::~LearnedNamesSaver()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

// Returns without waiting for the save. Requests made before the thread wakes merge into one.
void LearnedNamesSaver::request()
{
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_one();
}

void LearnedNamesSaver::loop()
{
    for (;;) {
        bool closing = false;
        {
            std::unique_lock lock(mutex_);
            // The condition covers spurious wake-ups and a notify sent while the thread was busy
            // saving, which would otherwise be missed.
            wake_.wait(lock, [this] { return wanted_ || closing_; });
            // Reset before the save, so a request arriving during it causes another round.
            wanted_ = false;
            closing = closing_;
        }
        // Runs without mutex_, so request() isn't blocked by the disk. An exception leaving the
        // thread would end the program.
        try {
            catalog_.save_learned();
        } catch (...) {
            // The names stay unsaved in the catalog: the next request, or the last save, tries again.
        }
        // Tested after the save, so names learned before closing get a last attempt even if nobody
        // requested it.
        if (closing)
            return;
    }
}

} // namespace kelvarn::core::equipment_engine
