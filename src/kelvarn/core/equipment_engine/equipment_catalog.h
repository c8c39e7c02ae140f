#pragma once
// EquipmentCatalog: the item names the item-name field completes from, merged from the shipped list
// and the learned list, which learning rewrites atomically.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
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
    void write_learned_file() const;

    std::filesystem::path shipped_path_;
    std::filesystem::path user_path_;
    mutable std::mutex _lock;
    std::set<std::string> items_;
    std::unordered_map<std::string, std::string> _norm_index; // name -> _norm(name)
};

} // namespace kelvarn::core::equipment_engine
