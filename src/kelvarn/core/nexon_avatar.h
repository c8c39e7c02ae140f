#pragma once
// Outfit items as the publisher's static image server draws them: the appearance field map, its
// 512-byte bit record, the enciphered look code and the look and icon addresses built on them.
//
// Only texts are computed here; nothing is downloaded. Any thread may call every function: the
// look-code cache is the only state and has its own lock.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kelvarn/base/json.h"

namespace kelvarn::core::nexon_avatar {

// Outfit item: a map with "part" (a Korean slot name) and "id" (an integer or its decimal text).
// Appearance field map: a Json object from record field name to a non-negative integer.

// The slots that put an item into one record field, with the category its ids must have.
struct PartRule
{
    std::string_view part;
    std::string_view field;
    std::int64_t category;
};
inline constexpr std::array<PartRule, 10> PARTS = {{
    {"모자", "cap", 100},
    {"얼굴장식", "mask", 101},
    {"눈장식", "lens", 102},
    {"귀고리", "earring", 103},
    {"상의", "dress", 104},
    {"한벌옷", "dress", 105},
    {"하의", "pants", 106},
    {"신발", "shoes", 107},
    {"장갑", "gloves", 108},
    {"망토", "cape", 110},
}};

// A weapon's weaponType is the first position of its category here; -1 marks unused positions.
inline constexpr std::array<std::int64_t, 38> WEAPONS = {
    -1,  130, 131, 132, 133, 137, 138, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, -1,   134,
    152, 153, -1,  136, 121, 122, 123, 124, 156, 157, 126, 158, 127, 128, 159, 129, 121, 1214, 1404,
};

inline constexpr std::int64_t CASH_WEAPON_CATEGORY = 170;
inline constexpr std::int64_t RING_CATEGORY = 111;

// The record layout without the cash-weapon pair: (field name, width in bits), 72 fields, 376 bits.
extern const std::array<std::pair<std::string_view, int>, 72> BASE;

inline constexpr std::size_t RECORD_SIZE = 512;
inline constexpr std::string_view LOOK_QUERY = "?action=A00&emotion=E00&width=300&height=300&x=150&y=210";
inline constexpr const char* NO_LOOK_SETTINGS = "외형 식별코드 설정이 없어 착용 이미지를 만들 수 없어요.";

// The default look with each item put on, in list order. InputError with the Korean message for a
// refused item; DataError naming "part" or "id" for an item that lacks one; the int() conversion error
// for an id that is no number.
Json appearance(const Json& items);
// Writes the number of item_id under `name` and its gender digit under name + "Gender".
void _set_item(Json& fields, std::string_view name, std::int64_t item_id);

// The 512-byte record of a field map; other keys are ignored, absent fields count as 0. InputError
// "지원하지 않는 외형 확장 필드입니다: <field>" or "외형 식별값 범위를 벗어났습니다: <field>".
std::string pack_appearance(const Json& fields);

// AES-128-CBC of the record under the configured key and vector, each byte as two letters A-P.
// InputError NO_LOOK_SETTINGS while the key or the vector is unset.
std::string _encode(std::string_view packed);
// Whether the settings hold a key and a vector that make look codes: without them no look image exists.
bool has_look_settings();

// The static image server's root address, ending with a slash.
const std::string& IMAGE_ROOT();

std::string avatar_code(const Json& items);
// IMAGE_ROOT + "character/look/" + avatar_code + LOOK_QUERY.
std::string preview_url(const Json& items);
// IMAGE_ROOT + "item/icon/" + eight letters; InputError "잘못된 아이템 식별번호입니다." outside 0..99999999.
std::string equipment_icon_url(const Json& item_id);
// The look of the default character wearing one hair, face or skin item (face and skin without hair).
std::string beauty_icon_url(const Json& item);

// --- tests ---

// Forgets the cache and the settings read so far; the next call reads service_settings::current() again.
void _reset();
std::size_t _cache_size();
bool _cached(std::string_view packed);

} // namespace kelvarn::core::nexon_avatar
