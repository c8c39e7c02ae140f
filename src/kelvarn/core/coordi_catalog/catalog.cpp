/*
 * Builds the outfit catalog on first use and keeps it for later calls. A load takes the main file,
 * adds entries from the additions file, fills in missing built-in hair, gives each item its search
 * key and then indexes the finished list. That order matters, because the index holds pointers
 * into the record and views into one shared string, so neither may change afterwards. An
 * unreadable file counts as absent, while a readable main file of the wrong shape throws.
 */
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/coordi_catalog/catalog_internal.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/paths.h"

namespace kelvarn::core::coordi_catalog {

namespace {

using detail::Entry;
using detail::LoadedCatalog;

// Held for the rest of the run once a load succeeds.
std::unique_ptr<const LoadedCatalog> loaded;

bool is_id(const Json& value)
{
    return value.is_number_integer(); // JSON booleans are no integers here
}

// "id", "name" and "part" of the shapes every outfit operation reads.
bool is_complete_item(const Json& item)
{
    return item.is_object() && is_id(json::member(item, "id")) && json::member(item, "name").is_string() &&
           json::member(item, "part").is_string();
}

// The colour index is also the id offset: colour 3 gets BUILT_IN_HAIR_ID + 3. Reordering the
// colour list would therefore give existing ids other names.
Json built_in_hair(std::size_t colour)
{
    return Json{
        {"id", detail::BUILT_IN_HAIR_ID + std::int64_t(colour)},
        {"name", std::string(detail::BUILT_IN_HAIR_COLOURS[colour]) + std::string(detail::BUILT_IN_HAIR_SUFFIX)},
        {"part", "헤어"},
        {"region", "GMS"},
        {"version", "270"}};
}

// Step one of a load: the main file's record, or a fresh one when the file cannot be used.
Json main_record()
{
    std::optional<Json> document = detail::read_document(CATALOG_FILE);
    if (!document)
        return Json{{"items", Json::array()}, {"region", "KMS"}, {"version", "389"}};
    if (!document->is_object())
        detail::throw_shape_error(CATALOG_FILE);
    const Json& items = json::member(*document, "items");
    if (!items.is_array())
        detail::throw_shape_error(CATALOG_FILE);
    // One incomplete item rejects the whole main file, because the later steps read id, name and
    // part without checking again.
    for (const Json& item : items)
        if (!is_complete_item(item))
            detail::throw_shape_error(CATALOG_FILE);
    return std::move(*document);
}

// Additions whose id the main file lacks, in file order; the first incomplete entry ends the merge.
void merge_additions(Json& items)
{
    const std::optional<Json> document = detail::read_document(ADDITIONS_FILE);
    if (!document)
        return;
    const Json& additions = json::member(*document, "items");
    if (!additions.is_array())
        return;
    std::unordered_set<std::int64_t> known;
    for (const Json& item : items)
        known.insert(item["id"].get<std::int64_t>());
    for (const Json& addition : additions) {
        // Entries merged before the incomplete one stay in the list.
        if (!is_complete_item(addition))
            break;
        if (!known.count(addition["id"].get<std::int64_t>()))
            items.push_back(addition);
    }
}

std::unique_ptr<LoadedCatalog> load()
{
    auto result = std::make_unique<LoadedCatalog>();
    result->record = main_record();
    Json& items = result->record["items"];
    merge_additions(items);
    // Must be taken before the built-in hair is added, after which the list would not be empty
    // even without files.
    result->file_items = !items.empty();

    // Collected after the merge, so a hair colour supplied by either file suppresses the built-in
    // one with the same id.
    std::unordered_set<std::int64_t> present;
    for (const Json& item : items)
        present.insert(item["id"].get<std::int64_t>());
    for (std::size_t colour = 0; colour < detail::BUILT_IN_HAIR_COLOURS.size(); ++colour)
        if (!present.count(detail::BUILT_IN_HAIR_ID + std::int64_t(colour)))
            items.push_back(built_in_hair(colour));

    // Runs once the list is complete so that built-in items get a key too; a "_key" already
    // present in a file is overwritten.
    for (Json& item : items)
        item["_key"] = key(item["name"].get_ref<const std::string&>());

    // The record is complete: pointers into it stay valid for the run, and so do views into `texts`
    // once it is whole.
    std::vector<std::size_t> offsets;
    // Offsets are stored and not views, because texts may move its buffer as it grows. With a key
    // of 9 bytes and the part "헤어" of 6, the next item starts at 15.
    offsets.reserve(items.size());
    for (const Json& item : items) {
        offsets.push_back(result->texts.size());
        result->texts += item["_key"].get_ref<const std::string&>();
        result->texts += item["part"].get_ref<const std::string&>();
    }
    const std::string_view texts = result->texts;
    result->entries.reserve(items.size());
    result->by_id.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json& item = items[i];
        const std::size_t key_size = item["_key"].get_ref<const std::string&>().size();
        const std::size_t part_size = item["part"].get_ref<const std::string&>().size();
        const std::string_view item_key = texts.substr(offsets[i], key_size);
        const std::int64_t id = item["id"].get<std::int64_t>();
        // The views are cut by byte sizes, while the stored key length counts code points; the two
        // differ for Korean names.
        result->entries.push_back(Entry{&item, item_key, texts.substr(offsets[i] + key_size, part_size), id,
                                        py::cp_len(item_key), detail::letter_mask(item_key)});
        // If an id occurs twice, the later item wins here, while entries keeps both.
        result->by_id[id] = &item;
    }
    // Handing over the unique_ptr does not move the LoadedCatalog itself, so the pointers and
    // views stored above remain valid.
    return result;
}

} // namespace

namespace detail {

void throw_shape_error(std::string_view file_name)
{
    throw DataError(std::string(SHAPE_ERROR_PREFIX) + std::string(file_name));
}

std::optional<Json> read_document(std::string_view file_name)
{
    try {
        return json::loads_strict(atomic_file::read_bytes(paths::DATA_DIR() / file_name));
    } catch (const Error&) {
        return std::nullopt; // missing, unreadable or not JSON: counts as empty
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

std::uint64_t letter_mask(std::string_view text)
{
    std::uint64_t mask = 0;
    // The 32-bit product wraps and its top six bits choose one of 64 bits; 'a' (97) gives
    // 4077198353 and so bit 60. Different letters can share a bit: a missing bit proves a letter
    // absent, but a set one does not prove it present. Empty text gives 0.
    for (char32_t cp : py::to_u32(text))
        mask |= std::uint64_t(1) << ((std::uint32_t(cp) * 2654435761u) >> 26);
    return mask;
}

const LoadedCatalog& loaded_catalog()
{
    // If load() throws, loaded stays empty and the next call tries again.
    if (!loaded)
        loaded = load();
    return *loaded;
}

} // namespace detail

std::string key(std::string_view name)
{
    // Blanks go after normalisation, so names that differ only in spacing get the same key.
    std::string text = coordi_engine::normalize_name_text(name);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

const Json& catalog()
{
    return detail::loaded_catalog().record;
}

bool has_file_items()
{
    return detail::loaded_catalog().file_items;
}

void _reset()
{
    detail::reset_suggestions();
    detail::reset_sets();
    // References obtained from catalog() or loaded_catalog() end here and must not be used
    // afterwards.
    loaded.reset();
}

} // namespace kelvarn::core::coordi_catalog
