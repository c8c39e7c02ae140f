/*
 * Works out which cash items a character shows, reading only the JSON handed in.
 * current_cash_items picks the look from the character_look_mode flag and tries the chosen preset
 * first; a missing or empty preset falls through to base_cash_items, which merges the look's own
 * base items with those of the world-shared master label. Lookups of absent or mistyped fields
 * give null or empty text instead of failing, so InputError comes from the merge's explicit checks
 * on the label's data.
 */
#include "kelvarn/core/cash_equipment.h"

#include <array>
#include <cstdint>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::cash_equipment {

// The transparent comparator lets find take a string_view without building a std::string.
const std::set<std::string, std::less<>> SHARED_SLOTS = {"한벌옷", "무기", "모자", "상의", "신발", "망토"};

namespace {

constexpr std::string_view ANGELIC_BUSTER = "엔젤릭버스터";
constexpr std::string_view ZERO = "제로";
constexpr std::string_view WEAPON = "무기";
constexpr std::string_view MALE = "남";
constexpr std::string_view FEMALE = "여";

const Json& member(const Json& map, std::string_view key)
{
    // One static null serves every failed lookup, so a reference can be returned and lookups can
    // be chained. A found member is a reference into the map, which must outlive it.
    static const Json none;
    if (!map.is_object())
        return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// A text value, or "" for anything else.
std::string_view text_of(const Json& value)
{
    return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

bool is_gender(std::string_view text)
{
    return text == MALE || text == FEMALE;
}

// str(value) == "1": the flags arrive as text or as numbers.
bool flag_on(const Json& value)
{
    return py::str(value) == "1";
}

// The whole-number preset of "preset_no" when it is 1, 2 or 3.
std::optional<int> preset_number(const Json& value)
{
    if (!py::truthy(value))
        return std::nullopt;
    const auto number = py::to_int(value);
    if (!number || *number < 1 || *number > 3)
        return std::nullopt;
    return int(*number);
}

const char* const ADDITIONAL_KEYS[] = {"additional_cash_item_equipment_base", "additional_cash_item_equipment_preset_1",
                                       "additional_cash_item_equipment_preset_2",
                                       "additional_cash_item_equipment_preset_3"};

} // namespace

Json base_cash_items(const Json& cash, bool additional, std::string_view job)
{
    const Json& own = member(cash, additional ? "additional_cash_item_equipment_base" : "cash_item_equipment_base");
    const bool own_empty = !own.is_array() || own.empty();
    const std::string_view character_job = !job.empty() ? job : text_of(member(cash, "character_class"));

    // An empty additional base alone is not enough to stop here: one filled additional preset
    // shows that the second look exists, and the label may then still dress it.
    if (additional && own_empty && character_job != ANGELIC_BUSTER && character_job != ZERO) {
        bool any = false;
        for (const char* key : ADDITIONAL_KEYS)
            any = any || py::truthy(member(cash, key));
        if (!any)
            return Json::array(); // no second look: the master label adds nothing either
    }
    if (!flag_on(member(cash, "world_share_master_label_activate_flag")))
        return own_empty ? Json::array() : own;

    const Json& shared = member(cash, "world_share_master_label_base");
    if (!shared.is_array())
        throw InputError("월드 공유 치장 장비 정보가 없습니다.");

    // The slots this look takes from the master label.
    auto takes = [&](std::string_view slot) {
        // The two looks split the label for this job: the first takes just the weapon slot, the
        // additional one everything else.
        if (character_job == ANGELIC_BUSTER)
            return additional ? slot != WEAPON : slot == WEAPON;
        return true; // every shared slot (the slot is already known to be one)
    };
    std::string_view gender = text_of(member(cash, "character_gender"));
    // Each look of this job has a fixed gender, so character_gender is ignored for it.
    if (character_job == ZERO)
        gender = additional ? FEMALE : MALE;

    Json selected = Json::array();
    for (const Json& item : shared) {
        const std::string_view slot = text_of(member(item, "cash_item_equipment_slot"));
        // Checked before the slot filter, so one unknown slot rejects the whole label even if this
        // look would not take it.
        if (!item.is_object() || SHARED_SLOTS.find(slot) == SHARED_SLOTS.end())
            throw InputError("월드 공유 치장 장비 부위를 확인할 수 없습니다.");
        if (!takes(slot))
            continue;
        const std::string_view item_gender = text_of(member(item, "item_gender"));
        if (is_gender(item_gender)) {
            // The character's gender is needed only once a gendered item turns up; items without
            // one fit everybody.
            if (!is_gender(gender))
                throw InputError("월드 공유 치장 장비의 적용 성별을 확인할 수 없습니다.");
            if (item_gender != gender)
                continue;
        }
        selected.push_back(item);
    }

    Json result = Json::array();
    if (!own_empty) {
        for (const Json& item : own) {
            const std::string_view slot = text_of(member(item, "cash_item_equipment_slot"));
            // An own item gives way as soon as its slot is taken from the label, even when the
            // label holds nothing for that slot.
            if (SHARED_SLOTS.find(slot) == SHARED_SLOTS.end() || !takes(slot))
                result.push_back(item);
        }
    }
    for (Json& item : selected)
        result.push_back(std::move(item));
    return result;
}

std::string_view source_text(CashSource source)
{
    static constexpr std::array<std::string_view, 4> TEXTS = {"preset", "base", "world_shared", "unavailable"};
    // Indexed by the enumerator's value, so the texts must stay in the order of CashSource.
    return TEXTS[std::size_t(source)];
}

CurrentCashItems current_cash_items(const Json& cash, std::string_view job)
{
    const bool additional = flag_on(member(cash, "character_look_mode"));
    const std::string prefix = additional ? "additional_" : "";
    CurrentCashItems result;
    result.preset = preset_number(member(cash, "preset_no"));

    if (result.preset) {
        const Json& items = member(cash, prefix + "cash_item_equipment_preset_" + std::to_string(*result.preset));
        if (items.is_array() && !items.empty()) {
            result.items = items;
            result.source = CashSource::Preset;
            return result;
        }
    }
    const bool active = flag_on(member(cash, "world_share_master_label_activate_flag"));
    // With the label active a missing base is no obstacle, since base_cash_items treats it as
    // empty.
    if (!member(cash, prefix + "cash_item_equipment_base").is_array() && !active) {
        result.source = CashSource::Unavailable;
        return result;
    }
    result.items = base_cash_items(cash, additional, job);
    result.source = active ? CashSource::WorldShared : CashSource::Base;
    return result;
}

} // namespace kelvarn::core::cash_equipment
