#pragma once
// Soul texts: the cleaners every soul comparison rests on, the soul-potential check of a search, and the
// suggestion catalog that learns soul names, applied options and potential lines from results.

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::soul_catalog {

// Any value as trimmed text: "" for null, false, 0 and empty values; integers in decimal.
std::string soul_text(const Json& value);
// The comparison key: NFKC, every white space removed, full case folding.
std::string soul_key(const Json& value);
// The soul text without one trailing "적용" (and the white space before it).
std::string soul_name(const Json& value);
// Whether one equipment item meets the configuration's soul-potential grade, order and lines.
bool soul_potential_matches(const Json& item, const Json& cfg);

// Suggestions for the finder's soul fields: the shipped list plus every text learned from results,
// which is kept in the user file. GUI thread only; no lock.
class SoulCatalog
{
public:
    static constexpr std::array<std::string_view, 3> KEYS = {"names", "options", "potentials"};
    static constexpr std::size_t MAX_TEXT_LENGTH = 200; // code points

    // Reads the shipped file, then the learned one; a missing or malformed file contributes nothing.
    SoulCatalog(const std::filesystem::path& seed_path, std::filesystem::path user_path);

    // The texts of `key` (one of KEYS): those beginning with "위대한 " first, each group by code point.
    std::vector<std::string> suggestions(std::string_view key) const;
    // Learns the soul texts of one item map; true when any was new. Never writes.
    bool observe(const Json& item);
    // Writes the learned file when something is unsaved. Throws FileError; `dirty` then stays true.
    void save();

    std::filesystem::path user_path;
    // Sets iterate in code point order (UTF-8 byte order).
    std::map<std::string, std::set<std::string>, std::less<>> values;  // shipped and learned
    std::map<std::string, std::set<std::string>, std::less<>> learned; // what the learned file holds
    bool dirty = false;

private:
    void read_file(const std::filesystem::path& path, bool user_file);
};

} // namespace kelvarn::core::soul_catalog
