#pragma once
// EquipmentCatalog: the item names the item-name field completes from, merged from the shipped list
// and the learned list, which learning rewrites atomically.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

class EquipmentCatalog
{
public:
    // Loads both lists; a missing, unreadable or malformed list adds no names and raises nothing.
    EquipmentCatalog(std::filesystem::path shipped_path, std::filesystem::path user_path);

    // The known names, exactly as learned. Read without the mutex, so only on the thread that
    // learns (the GUI thread in the running program).
    const std::set<std::string>& items() const { return items_; }
    const std::filesystem::path& user_path() const { return user_path_; }

    // Names containing the query (spacing and case ignored): equal, then prefix, then word prefix,
    // then the rest; shorter names first within a rank.
    std::vector<std::string> suggest(const Json& query, int limit = 30) const;
    // Adds the new names among a JSON list of values and, when there are any, rewrites the learned
    // file with every known name. Returns how many were new. Throws FileError when the write fails.
    int learn_many(const Json& names);
    // Adds the new names among a JSON list of values in memory only; the learned file catches up at
    // the next save_learned. Returns how many were new.
    int learn_unsaved(const Json& names);
    // Rewrites the learned file with every known name when names were learned since it was last
    // written; true when it wrote. Any thread: saves run one at a time, each with the names known when
    // it starts. Throws FileError, and the names stay unsaved for the next save.
    bool save_learned();
    // Test seam: the learned files written so far.
    std::uint64_t _saves() const { return saves_.load(); }
    // Learns the names of a list file; a missing file gives 0. Throws InputError
    // "장비 목록 파일을 읽을 수 없습니다: …" when the file cannot be read or parsed.
    int import_file(const std::filesystem::path& path);
    // Learns every item_name of the older per-URL cache files of item-equipment answers in a folder.
    int learn_from_cache(const std::filesystem::path& cache_dir);
    // The number of known names, counted under the mutex.
    std::size_t size() const;

private:
    // The comparison form of a name: no white space, fully case-folded.
    static std::string _norm(const Json& v);
    static std::vector<std::string> _extract_items(const Json& data);
    // The names of one list file; throws when it cannot be read, decoded or parsed.
    static std::vector<std::string> read_names(const std::filesystem::path& path);
    void _load_file(const std::filesystem::path& path);
    void _rebuild_index();
    void write_learned_file(const std::vector<std::string>& names) const;

    std::filesystem::path shipped_path_;
    std::filesystem::path user_path_;
    std::mutex save_lock_; // taken before _lock
    mutable std::mutex _lock;
    std::set<std::string> items_;
    std::unordered_map<std::string, std::string> _norm_index; // name -> _norm(name)
    bool unsaved_ = false;                                    // under _lock
    std::atomic<std::uint64_t> saves_{0};
};

// Saves a catalog's learned names on a thread of its own, so that a search learning a name per
// result neither writes the file once per name nor writes it on the thread that learns. Requests made
// while a save runs collapse into one; the destructor saves what is still unsaved, then joins.
class LearnedNamesSaver
{
public:
    // Throws std::system_error when no thread can be started.
    explicit LearnedNamesSaver(EquipmentCatalog& catalog);
    ~LearnedNamesSaver();
    LearnedNamesSaver(const LearnedNamesSaver&) = delete;
    LearnedNamesSaver& operator=(const LearnedNamesSaver&) = delete;

    // Returns at once. A failed save is tried again at the next request.
    void request();

private:
    void loop();

    EquipmentCatalog& catalog_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool closing_ = false;
    std::thread thread_; // last: started when everything above exists
};

} // namespace kelvarn::core::equipment_engine
