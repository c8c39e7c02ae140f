/*
 * Decides which names of an outfit list occupy which slot, which combinations break the limits,
 * and what gives way when a name is chosen. Checks and changes alike rest on identified_item, so a
 * text that stands for no single item takes no slot and displaces nothing. Lists come in by const
 * reference and results are new, so a throw leaves the caller's list as it was.
 */
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <algorithm>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/coordi_catalog/catalog_internal.h"

namespace kelvarn::core::coordi_catalog {

namespace {

constexpr std::string_view OVERALL = "한벌옷";
constexpr std::string_view TOP = "상의";
constexpr std::string_view BOTTOM = "하의";
constexpr std::string_view RING = "반지";
// select_name tests this number and selection_errors the ring row of SLOT_CAPACITY, so the two
// must stay equal.
constexpr std::size_t RING_CAPACITY = 4;

std::optional<std::size_t> slot_position(std::string_view part)
{
    const auto found = std::find(SLOT_ORDER.begin(), SLOT_ORDER.end(), part);
    if (found == SLOT_ORDER.end())
        return std::nullopt;
    return std::size_t(found - SLOT_ORDER.begin());
}

// A part outside the slots counts as a slot of one.
int capacity_of(std::string_view part)
{
    const auto position = slot_position(part);
    return position ? SLOT_CAPACITY[*position].second : 1;
}

// The view points into the catalog record, whose part must be present as text.
std::string_view part_of(const OutfitCatalogItem& record)
{
    return record["part"].get_ref<const std::string&>();
}

} // namespace

const std::vector<std::string>& SlotMap::of(std::string_view slot) const
{
    // Static, so the reference returned for an unknown slot stays valid.
    static const std::vector<std::string> none;
    const auto position = slot_position(slot);
    return position ? names[*position] : none;
}

SlotMap selected_slots(const std::vector<std::string>& names)
{
    SlotMap slots;
    for (const std::string& name : names) {
        const OutfitCatalogItem* record = identified_item(name);
        if (!record)
            continue;
        if (const auto position = slot_position(part_of(*record)))
            slots.names[*position].push_back(name);
    }
    return slots;
}

std::vector<std::string> selection_errors(const std::vector<std::string>& names)
{
    const SlotMap slots = selected_slots(names);
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < SLOT_ORDER.size(); ++i) {
        const int capacity = SLOT_CAPACITY[i].second;
        if (slots.names[i].size() > std::size_t(capacity))
            messages.push_back(std::string(SLOT_ORDER[i]) + "은 최대 " + std::to_string(capacity) +
                               "개 선택할 수 있어요.");
    }
    if (!slots.of(OVERALL).empty() && (!slots.of(TOP).empty() || !slots.of(BOTTOM).empty()))
        messages.emplace_back(detail::OVERALL_MESSAGE);
    return messages;
}

std::vector<std::string> select_name(const std::vector<std::string>& names, std::string_view name,
                                     std::optional<std::int64_t> fragment_index)
{
    std::vector<std::string> result = names;
    // The sign is tested before the unsigned cast; an index outside the list drops nothing.
    if (fragment_index && *fragment_index >= 0 && std::uint64_t(*fragment_index) < result.size())
        result.erase(result.begin() + std::ptrdiff_t(*fragment_index));

    const OutfitCatalogItem* chosen = identified_item(name);
    if (!chosen) {
        // An unidentified text is added unless the list already has it, and pushes nothing out.
        if (std::find(result.begin(), result.end(), name) == result.end())
            result.emplace_back(name);
        return result;
    }

    const std::string_view part = part_of(*chosen);
    std::vector<std::string_view> conflicting;
    // A ring, with room for four, does not displace other rings. Choosing an overall over {hat,
    // top, bottom} leaves {hat, overall}; choosing a top removes an overall but keeps the bottom.
    if (capacity_of(part) == 1)
        conflicting.push_back(part);
    if (part == OVERALL) {
        conflicting.push_back(TOP);
        conflicting.push_back(BOTTOM);
    } else if (part == TOP || part == BOTTOM) {
        conflicting.push_back(OVERALL);
    }
    std::erase_if(result, [&conflicting](const std::string& entry) {
        const OutfitCatalogItem* record = identified_item(entry);
        return record && std::find(conflicting.begin(), conflicting.end(), part_of(*record)) != conflicting.end();
    });

    // Counted after the drops: replacing one of four rings leaves three, so the new one fits.
    if (part == RING && selected_slots(result).of(RING).size() >= RING_CAPACITY)
        throw InputError(std::string(detail::RING_LIMIT_MESSAGE));
    result.emplace_back(name);
    return result;
}

} // namespace kelvarn::core::coordi_catalog
