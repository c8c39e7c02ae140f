#pragma once
// The outfit item catalog and what the outfit tools build on it: the name key, the slot vocabulary,
// the outfit sets, name suggestions, the exact name index, name resolution and the slot rules.
//
// Everything is read from the shipped data folder on first use and kept unchanged for the rest of the
// run. GUI thread only (the self-test mode calls it on its main thread), so nothing here locks.
// Item and set records are the catalog's own: every list handed out points at them, callers only read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::core::coordi_catalog {

// {"id": integer, "name": text, "part": one of SLOT_ORDER, ["region", "version",] "_key": key(name)};
// any other field stays as the file has it.
using OutfitCatalogItem = Json;
// {"name", "items": [OutfitSetEntry], ["rewards": [OutfitSetEntry], "collection_type", "kind"]}.
using OutfitSet = Json;
// {"name", ["id"], "part", ["condition", "note"]}: the name as the set file spells it.
using OutfitSetEntry = Json;

using ItemList = std::vector<const OutfitCatalogItem*>;
using SetList = std::vector<const OutfitSet*>;

inline constexpr std::string_view CATALOG_FILE = "coordi_catalog.json";
inline constexpr std::string_view ADDITIONS_FILE = "coordi_catalog_additions.json";
inline constexpr std::string_view SETS_FILE = "coordi_sets.json";

// The 15 outfit slots in display order; the first three are the beauty slots.
inline constexpr std::array<std::string_view, 15> SLOT_ORDER = {
    "헤어", "성형", "피부", "모자",     "한벌옷", "상의",   "하의", "신발",
    "장갑", "망토", "무기", "얼굴장식", "눈장식", "귀고리", "반지",
};
// How many names each slot takes, in SLOT_ORDER.
inline constexpr std::array<std::pair<std::string_view, int>, 15> SLOT_CAPACITY = {{
    {"헤어", 1},
    {"성형", 1},
    {"피부", 1},
    {"모자", 1},
    {"한벌옷", 1},
    {"상의", 1},
    {"하의", 1},
    {"신발", 1},
    {"장갑", 1},
    {"망토", 1},
    {"무기", 1},
    {"얼굴장식", 1},
    {"눈장식", 1},
    {"귀고리", 1},
    {"반지", 4},
}};

// The name key by which every outfit name is compared: normalize_name with every blank removed.
std::string key(std::string_view name);

// --- the catalog ---

// {"items": [...], and every other top-level field of the main file}: the main file's items, the new
// additions, then the built-in hairs (ids 65380-65387) the files lack. A missing, unreadable or non-JSON
// file counts as empty. A main file of the wrong shape throws DataError "코디 데이터 파일 형식이 올바르지
// 않습니다: coordi_catalog.json"; nothing is kept, and the next call reads the files again.
const Json& catalog();
// Whether the shipped catalog files held any item of their own, beyond the built-in hairs.
bool has_file_items();

// --- outfit sets ---

// The "sets" of the set file, or an empty array when the file is missing, unreadable, not strict JSON
// (a leading BOM included) or has no "sets". A file of the wrong shape throws DataError naming
// "coordi_sets.json" and is tried again on the next call.
const Json& set_catalog();
// Whether the set file held any set.
bool has_file_sets();

// Name key -> the sets holding an item under that key (by the entry's own name and by the catalog name
// of its id, members and rewards alike), in file order, each set once.
using SetIndex = std::unordered_map<std::string, SetList>;
const SetIndex& set_index();
// A new list of the sets holding the item that `name` names.
SetList related_sets(std::string_view name);

// --- suggestions and the exact index ---

// Name key -> the records known under exactly that key, at most one per slot: every catalog name, the
// bare style name "안젤로 헤어" (id 65380) and every set entry name whose id is a catalog id.
using ExactIndex = std::unordered_map<std::string, ItemList>;
const ExactIndex& exact_index();

// The catalog records whose key contains key(text), best first (exact key, then keys beginning with
// it, then shorter keys, then smaller ids), one per name and slot, at most `limit`. `part` empty
// searches every slot. The 512 most recently used results are kept.
ItemList suggestions(std::string_view text, std::string_view part = {}, std::size_t limit = 10);

// --- name resolution ---

struct Resolution
{
    ItemList resolved;                // one record per text that stands for exactly one item, in order
    std::vector<std::string> missing; // the other texts, exactly as passed, in order
};
Resolution resolve(const std::vector<std::string>& names);
// The record `name` stands for, or nullptr when it names no item or several.
const OutfitCatalogItem* identified_item(std::string_view name);

// --- slot rules ---

// The names of a list by the slot their item occupies, as the list spells them and in its order. Names
// that stand for no single item, and items of a part outside SLOT_ORDER, take no slot.
struct SlotMap
{
    std::array<std::vector<std::string>, SLOT_ORDER.size()> names; // in SLOT_ORDER

    // The names in `slot`; an empty list for a text that is no slot.
    const std::vector<std::string>& of(std::string_view slot) const;
};
SlotMap selected_slots(const std::vector<std::string>& names);
// What breaks the rules: slot capacity messages in slot order, then the overall-with-top/bottom message.
std::vector<std::string> selection_errors(const std::vector<std::string>& names);
// A new list with `name` chosen: the entry at `fragment_index` (when it is a position in the list) is
// dropped, whatever the chosen item's slot excludes is dropped, and `name` goes to the end. Throws
// InputError when it would be a fifth ring.
std::vector<std::string> select_name(const std::vector<std::string>& names, std::string_view name,
                                     std::optional<std::int64_t> fragment_index = std::nullopt);

// --- picture addresses ---

// A hair, face or skin item's look picture (nexon_avatar::beauty_icon_url), any other item's icon
// (nexon_avatar::equipment_icon_url of its "id" as the item holds it). The engine's errors pass unchanged.
std::string icon_url(const Json& item);
// The try-on picture of a whole outfit: nexon_avatar::preview_url of the same list.
std::string preview_url(const Json& items);

// --- tests ---

// Forgets the catalog, the sets, both indexes and the suggestion cache.
void _reset();
// How many suggestion results the cache holds, and whether it holds the one for these arguments.
std::size_t _suggestion_cache_size();
bool _suggestion_cached(std::string_view text, std::string_view part = {}, std::size_t limit = 10);

} // namespace kelvarn::core::coordi_catalog
