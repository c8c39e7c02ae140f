/*
 * Picks the image address for an outfit item by its part and leaves building the address to
 * nexon_avatar.
 */
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include "kelvarn/base/errors.h"
#include "kelvarn/core/nexon_avatar.h"

namespace kelvarn::core::coordi_catalog {

namespace {

// The result refers into item, so item must outlive it.
const Json& required(const Json& item, std::string_view key)
{
    const Json* found = json::find_member(item, key);
    if (!found)
        throw DataError("코디 아이템에 \"" + std::string(key) + "\" 값이 없습니다.");
    return *found;
}

} // namespace

std::string icon_url(const Json& item)
{
    const Json& part = required(item, "part");
    // Beauty items have no icon of their own: they are shown on the default character.
    if (part.is_string()) {
        const auto& name = part.get_ref<const std::string&>();
        if (name == "헤어" || name == "성형" || name == "피부")
            return nexon_avatar::beauty_icon_url(item);
    }
    // A part that is not text also lands here; "id" is demanded only on this path.
    return nexon_avatar::equipment_icon_url(required(item, "id"));
}

std::string preview_url(const Json& items)
{
    return nexon_avatar::preview_url(items);
}

} // namespace kelvarn::core::coordi_catalog
