#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <memory>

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
    for (const Json& set : *list)
        if (!valid_set(set))
            detail::throw_shape_error(SETS_FILE);
    return std::make_unique<const Json>(*list);
}

bool same_number(const Json& a, const Json& b)
{
    // Python compares True, 1 and 1.0 as equal numbers.
    auto integral = [](const Json& v) { return v.is_boolean() || v.is_number_integer(); };
    if (integral(a) && integral(b)) {
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const bool a_negative = !a.is_number_unsigned() && !a.is_boolean() && a.get<std::int64_t>() < 0;
            const bool b_negative = !b.is_number_unsigned() && !b.is_boolean() && b.get<std::int64_t>() < 0;
            if (a_negative || b_negative)
                return false;
            return (a.is_boolean() ? std::uint64_t(a.get<bool>()) : a.get<std::uint64_t>()) ==
                   (b.is_boolean() ? std::uint64_t(b.get<bool>()) : b.get<std::uint64_t>());
        }
        return (a.is_boolean() ? std::int64_t(a.get<bool>()) : a.get<std::int64_t>()) ==
               (b.is_boolean() ? std::int64_t(b.get<bool>()) : b.get<std::int64_t>());
    }
    const double x = a.is_boolean() ? double(a.get<bool>()) : a.get<double>();
    const double y = b.is_boolean() ? double(b.get<bool>()) : b.get<double>();
    return x == y;
}

// Python's ==: maps are equal whatever their key order.
bool same_value(const Json& a, const Json& b)
{
    const bool a_number = a.is_number() || a.is_boolean();
    const bool b_number = b.is_number() || b.is_boolean();
    if (a_number || b_number)
        return a_number && b_number && same_number(a, b);
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const Json* other = json::find_member(b, it.key());
            if (!other || !same_value(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_value(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

void add_once(SetList& list, const OutfitSet* set)
{
    for (const OutfitSet* held : list)
        if (held == set || same_value(*held, *set))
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
    index.reset();
    sets.reset();
}

} // namespace detail

const Json& set_catalog()
{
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
