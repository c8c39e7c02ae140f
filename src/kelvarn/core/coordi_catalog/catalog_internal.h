#pragma once
// What the parts of the catalog module share: the loaded catalog in a form the searches walk fast,
// the per-file resets and the cached suggestion computation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

namespace kelvarn::core::coordi_catalog::detail {

// One catalog record with the fields the searches read.
struct Entry
{
    const OutfitCatalogItem* record;
    std::string_view key;  // "_key", in LoadedCatalog::texts
    std::string_view part; // "part", in LoadedCatalog::texts
    std::int64_t id;
    std::size_t length;    // of the key, in code points
    std::uint64_t letters; // letter_mask(key)
};

// One bit per code point of a text, by a hash: a key lacking a bit of the query cannot contain it, which
// spares the substring test for most records.
std::uint64_t letter_mask(std::string_view text);

struct LoadedCatalog
{
    Json record;
    std::vector<Entry> entries; // in catalog order
    // Every key and part side by side: a search over the whole catalog reads memory in order.
    std::string texts;
    std::unordered_map<std::int64_t, const OutfitCatalogItem*> by_id; // the last record of an id counts
    bool file_items = false;
};

// Loads on first use, as catalog() does.
const LoadedCatalog& loaded_catalog();

// The DataError of a file of the wrong shape.
[[noreturn]] void throw_shape_error(std::string_view file_name);
// The document of a data file, or nothing when it is missing, unreadable or not strict JSON.
std::optional<Json> read_document(std::string_view file_name);

// The cached search behind suggestions(), by the query's name key.
std::shared_ptr<const ItemList> cached_suggestions(const std::string& query, std::string_view part, std::size_t limit);

// Forget what each part holds (tests).
void reset_sets();
void reset_suggestions();

// The built-in hair records: colour words by colour index, and the id of index 0.
inline constexpr std::int64_t BUILT_IN_HAIR_ID = 65380;
extern const std::array<std::string_view, 8> BUILT_IN_HAIR_COLOURS;
inline constexpr std::string_view BUILT_IN_HAIR_SUFFIX = " 안젤로 헤어";
// The bare style name that stands for the black built-in hair.
inline constexpr std::string_view BARE_STYLE_NAME = "안젤로 헤어";

extern const std::string_view SHAPE_ERROR_PREFIX;
extern const std::string_view OVERALL_MESSAGE;
extern const std::string_view RING_LIMIT_MESSAGE;

} // namespace kelvarn::core::coordi_catalog::detail
