/*
 * Loads the outfit sets once, checks their shape and indexes them by the name keys of their
 * members and rewards. A lookup goes from related_sets through set_index to build_index, which
 * pulls in set_catalog and the item catalog on the way. The index stores pointers into the loaded
 * set array, so the two have to be dropped together.
 */
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <memory>

#include "kelvarn/base/json_equal.h"
#include "kelvarn/core/coordi_catalog/catalog_internal.h"

namespace kelvarn::core::coordi_catalog {

namespace {

std::unique_ptr<const Json> sets;
std::unique_ptr<const SetIndex> index;

// The entries of a set's "items" or "rewards": a list of objects, each with a text "name".
bool valid_entries(const Json& entries)
{
    if (!entries.is_array())
        return false;
    for (const Json& entry : entries)
        if (!entry.is_object() || !json::member(entry, "name").is_string())
            return false;
    return true;
}

// Items are required, while rewards may be absent or null; an empty list passes for either.
bool valid_set(const Json& set)
{
    if (!set.is_object())
        return false;
    const Json* items = json::find_member(set, "items");
    if (!items || !valid_entries(*items))
        return false;
    const Json* rewards = json::find_member(set, "rewards");
    return !rewards || rewards->is_null() || valid_entries(*rewards);
}

std::unique_ptr<const Json> load_sets()
{
    const std::optional<Json> document = detail::read_document(SETS_FILE);
    if (!document)
        return std::make_unique<const Json>(Json::array());
    if (!document->is_object())
        detail::throw_shape_error(SETS_FILE);
    const Json* list = json::find_member(*document, "sets");
    if (!list)
        return std::make_unique<const Json>(Json::array());
    if (!list->is_array())
        detail::throw_shape_error(SETS_FILE);
    // One bad set rejects the whole file, so build_index can read each entry's name as text
    // without testing it.
    for (const Json& set : *list)
        if (!valid_set(set))
            detail::throw_shape_error(SETS_FILE);
    return std::make_unique<const Json>(*list);
}

void add_once(SetList& list, const OutfitSet* set)
{
    // Equal sets count as one even at different places in the file; the first one stays.
    for (const OutfitSet* held : list)
        if (held == set || json::python_equal(*held, *set)) // Python's ==: key order aside
            return;
    list.push_back(set);
}

std::unique_ptr<const SetIndex> build_index()
{
    const Json& list = set_catalog();
    const auto& by_id = detail::loaded_catalog().by_id;
    auto result = std::make_unique<SetIndex>();
    auto index_entries = [&](const OutfitSet& set, const Json* entries) {
        if (!entries || entries->is_null())
            return;
        for (const Json& entry : *entries) {
            const std::string& own = json::member(entry, "name").get_ref<const std::string&>();
            const std::string* catalog_name = &own;
            if (const Json& id = json::member(entry, "id"); id.is_number_integer()) {
                if (auto found = by_id.find(id.get<std::int64_t>()); found != by_id.end())
                    catalog_name = &(*found->second)["name"].get_ref<const std::string&>();
            }
            // An entry spelled A whose id the catalog knows as B puts the set under both keys;
            // with no integer id, or an id the catalog lacks, both calls use A and the second adds
            // nothing.
            add_once((*result)[key(own)], &set);
            add_once((*result)[key(*catalog_name)], &set);
        }
    };
    for (const Json& set : list) {
        index_entries(set, json::find_member(set, "items"));
        index_entries(set, json::find_member(set, "rewards"));
    }
    return result;
}

} // namespace

namespace detail {

void reset_sets()
{
    // The index goes first because it points into sets.
    index.reset();
    sets.reset();
}

} // namespace detail

const Json& set_catalog()
{
    // If loading throws, sets stays null and the next call loads again.
    if (!sets)
        sets = load_sets();
    return *sets;
}

bool has_file_sets()
{
    return !set_catalog().empty();
}

const SetIndex& set_index()
{
    if (!index)
        index = build_index();
    return *index;
}

SetList related_sets(std::string_view name)
{
    const SetIndex& sets_by_key = set_index();
    const auto found = sets_by_key.find(key(name));
    return found == sets_by_key.end() ? SetList() : found->second;
}

} // namespace kelvarn::core::coordi_catalog
