#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include "kelvarn/core/coordi_catalog/catalog_internal.h"

namespace kelvarn::core::coordi_catalog {

namespace {

// An exact key of one record decides; an exact key of several never does. Without one, a fragment
// counts when the search finds exactly one match: asking for two shows whether there is a second.
const OutfitCatalogItem* resolve_one(std::string_view text)
{
    const std::string name_key = key(text);
    const ExactIndex& exact = exact_index();
    if (const auto found = exact.find(name_key); found != exact.end())
        return found->second.size() == 1 ? found->second.front() : nullptr;
    const auto matches = detail::cached_suggestions(name_key, {}, 2);
    return matches->size() == 1 ? matches->front() : nullptr;
}

} // namespace

Resolution resolve(const std::vector<std::string>& names)
{
    Resolution result;
    for (const std::string& name : names) {
        if (const OutfitCatalogItem* record = resolve_one(name))
            result.resolved.push_back(record);
        else
            result.missing.push_back(name);
    }
    return result;
}

const OutfitCatalogItem* identified_item(std::string_view name)
{
    return resolve_one(name);
}

} // namespace kelvarn::core::coordi_catalog
