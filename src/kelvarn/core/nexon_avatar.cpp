/*
 * Turns a list of outfit items, maps with a "part" and an "id", into a bit-packed record and that
 * record into the letter code of an image URL. build_look writes the items over the default look,
 * pack_slots lays the field values out bit by bit, and _encode enciphers the record with the
 * configured key. pack_appearance reaches the same packing from a field map. The settings are read
 * once and up to 512 finished codes are kept, each store behind its own mutex and both emptied by
 * _reset. Equipment icons skip all of this and need only the image root.
 */
#include "kelvarn/core/nexon_avatar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <openssl/evp.h>

#include "kelvarn/base/crypto_init.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/service_settings.h"

namespace kelvarn::core::nexon_avatar {

namespace {

// Every record field in layout order, the cash-weapon pair included.
constexpr std::array<std::pair<std::string_view, int>, 74> FIELDS = {{
    {"gender", 1},
    {"skin", 10},
    {"faceType", 4},
    {"face", 10},
    {"faceGender", 4},
    {"hairType", 4},
    {"hair", 10},
    {"hairGender", 4},
    {"cap", 10},
    {"capGender", 3},
    {"mask", 10},
    {"maskGender", 2},
    {"lens", 10},
    {"lensGender", 2},
    {"earring", 10},
    {"earringGender", 2},
    {"isDress", 1},
    {"dress", 10},
    {"dressGender", 4},
    {"pants", 10},
    {"pantsGender", 2},
    {"shoes", 10},
    {"shoesGender", 4},
    {"gloves", 10},
    {"glovesGender", 2},
    {"cape", 10},
    {"capeGender", 4},
    {"subWeaponType", 3},
    {"isZeroSubweapon", 1},
    {"isCashWeapon", 1},
    {"cashWeapon", 10},
    {"cashWeaponGender", 4},
    {"weapon", 10},
    {"weaponGender", 2},
    {"weaponType", 8},
    {"earType", 4},
    {"mixHairColor", 4},
    {"mixHairRatio", 8},
    {"mixLens", 10},
    {"unknown2", 4},
    {"jobWingTailType", 8},
    {"jobWingTailTypeDetail", 2},
    {"unknown3", 6},
    {"eventJob", 3},
    {"unknown4", 21},
    {"weaponMotionType", 2},
    {"unknown5", 11},
    {"showEffectFlags", 4},
    {"unknown6", 3},
    {"emotionMask", 10},
    {"emotionMaskGender", 2},
    {"hasCapPrism", 1},
    {"hasMaskPrism", 1},
    {"hasLensPrism", 1},
    {"hasEarringPrism", 1},
    {"hasDressPrism", 1},
    {"hasPantsPrism", 1},
    {"hasShoesPrism", 1},
    {"hasGlovesPrism", 1},
    {"hasCapePrism", 1},
    {"hasShieldPrism", 1},
    {"hasWeaponPrism", 1},
    {"hasSkinPrism", 1},
    {"unknown43", 16},
    {"customOrigin0", 1},
    {"customOrigin1", 1},
    {"ringID1", 10},
    {"ringGender1", 4},
    {"ringID2", 10},
    {"ringGender2", 4},
    {"ringID3", 10},
    {"ringGender3", 4},
    {"ringID4", 10},
    {"ringGender4", 4},
}};
constexpr std::size_t N = FIELDS.size();

constexpr int idx(std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (FIELDS[i].first == name)
            return int(i);
    throw "unknown field"; // a compile-time error where idx is used in a constant
}

// Positions in FIELDS, fixed at compile time. Code that writes an item's number and gender
// together counts on the gender sitting at the next position, as HAIR_GENDER does after HAIR.
constexpr int IS_CASH_WEAPON = idx("isCashWeapon");
constexpr int CASH_WEAPON = idx("cashWeapon");
constexpr int CASH_WEAPON_GENDER = idx("cashWeaponGender");
constexpr int HAIR_TYPE = idx("hairType"), HAIR = idx("hair"), HAIR_GENDER = idx("hairGender");
constexpr int FACE_TYPE = idx("faceType"), FACE = idx("face");
constexpr int SKIN = idx("skin");
constexpr int WEAPON = idx("weapon"), WEAPON_GENDER = idx("weaponGender"), WEAPON_TYPE = idx("weaponType");
constexpr int IS_DRESS = idx("isDress"), PANTS = idx("pants"), PANTS_GENDER = idx("pantsGender");
constexpr int RING_ID1 = idx("ringID1");

// Start values that build_look overwrites. A field without a row here, such as weaponType, stays
// absent from the look until an item sets it and is packed as 0. The row order is also the order
// in which the fields first appear in the map appearance returns.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 21> DEFAULT_LOOK = {{
    {"gender", 0},   {"skin", 18},          {"faceType", 2}, {"face", 78},   {"faceGender", 1}, {"hairType", 6},
    {"hair", 380},   {"hairGender", 5},     {"dress", 2},    {"pants", 2},   {"weapon", 143},   {"showEffectFlags", 15},
    {"unknown6", 7}, {"emotionMask", 1023}, {"cap", 1023},   {"mask", 1023}, {"lens", 1023},    {"earring", 1023},
    {"shoes", 1023}, {"gloves", 1023},      {"cape", 1023},
}};

// Fields that have a place in the layout but must stay zero: pack_slots refuses a record in which
// one of them is set.
bool is_extension(std::string_view name)
{
    return name.starts_with("has") || name.starts_with("customOrigin") || name == "subWeaponType" ||
           name == "isZeroSubweapon";
}

// The keys are views of the string literals in FIELDS, which live as long as the program.
const std::unordered_map<std::string_view, int>& field_index()
{
    static const auto map = [] {
        std::unordered_map<std::string_view, int> m;
        for (std::size_t i = 0; i < N; ++i)
            m.emplace(FIELDS[i].first, int(i));
        return m;
    }();
    return map;
}

// Rounds towards minus infinity, as Python's // does, where C++ division cuts towards zero:
// floordiv(-1, 10000) is -1, not 0. floormod then takes the sign of the divisor, so floormod(-1,
// 1000) is 999.
constexpr std::int64_t floordiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
constexpr std::int64_t floormod(std::int64_t a, std::int64_t b)
{
    return a - floordiv(a, b) * b;
}

// An id splits by decimal digits: 1012345 has category 101 (all above the last four digits),
// gender 2 (the thousands digit) and number 345 (the last three).
std::int64_t category_of(std::int64_t id)
{
    return floordiv(id, 10000);
}
std::int64_t gender_of(std::int64_t id)
{
    return floormod(floordiv(id, 1000), 10);
}
std::int64_t number_of(std::int64_t id)
{
    return floormod(id, 1000);
}

// Called for the last message of int_of, after strings and numbers have been dealt with, so those
// types need no name here.
const char* type_name(const Json& v)
{
    if (v.is_null())
        return "NoneType";
    if (v.is_array())
        return "list";
    if (v.is_object())
        return "dict";
    return "object";
}

// int(value) with Python's messages; `too_large` for a number that does not fit 64 bits.
std::int64_t int_of(const Json& v, const char* too_large)
{
    // The conversion is tried first; everything below only picks the message for a value that
    // failed it.
    if (auto n = py::to_int(v))
        return *n;
    if (v.is_string())
        throw InputError("invalid literal for int() with base 10: " + py::repr(v));
    // NaN and infinity are told apart first, which leaves `too_large` for finite values.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isnan(d))
            throw InputError("cannot convert float NaN to integer");
        if (std::isinf(d))
            throw InputError("cannot convert float infinity to integer");
        throw InputError(too_large);
    }
    if (v.is_number())
        throw InputError(too_large);
    throw InputError(std::string("int() argument must be a string, a bytes-like object or a real number, not '") +
                     type_name(v) + "'");
}

// The reference points into `item`, so it must not be kept longer than the item.
const Json& required(const Json& item, std::string_view key)
{
    const Json* found = json::find_member(item, key);
    if (!found)
        throw DataError("코디 아이템에 \"" + std::string(key) + "\" 값이 없습니다.");
    return *found;
}

// The type test has to come first: get_ref throws on a value that is not a string.
bool text_is(const Json& v, std::string_view text)
{
    return v.is_string() && v.get_ref<const std::string&>() == text;
}

// The field map as fixed values, with the order in which fields first appeared (dict order).
struct Look
{
    // `value` and `present` are indexed by FIELDS position, while `order` holds such positions by
    // first appearance and is filled up to `count`. One byte per position is enough for 74 fields.
    std::array<std::int64_t, N> value{};
    std::array<bool, N> present{};
    std::array<std::uint8_t, N> order{};
    std::size_t count = 0;

    // Setting a field again changes its value but keeps its place in the order, as assigning to a
    // Python dict does. Each field is therefore appended once at most and `count` cannot pass N.
    void set(int i, std::int64_t v)
    {
        if (!present[std::size_t(i)]) {
            present[std::size_t(i)] = true;
            order[count++] = std::uint8_t(i);
        }
        value[std::size_t(i)] = v;
    }
    // The number is at most 999 and fits a 10-bit field, but the gender digit can be 9 and is not
    // checked against its field here. A digit of 4 for the 2-bit maskGender is stored and refused
    // later by pack_slots.
    void put_item(int number_field, std::int64_t id)
    {
        // Every item field is followed by its gender field in the layout.
        set(number_field, number_of(id));
        set(number_field + 1, gender_of(id));
    }
    Json to_json() const
    {
        Json out = Json::object();
        for (std::size_t k = 0; k < count; ++k)
            out[std::string(FIELDS[order[k]].first)] = value[order[k]];
        return out;
    }
};

// Built once; build_look changes a copy. A DEFAULT_LOOK name missing from FIELDS makes at() throw
// on the first call.
const Look& default_look()
{
    static const Look look = [] {
        Look l;
        for (const auto& [name, v] : DEFAULT_LOOK)
            l.set(field_index().at(name), v);
        return l;
    }();
    return look;
}

// The record field of each PARTS row, by position.
const std::array<int, PARTS.size()>& part_fields()
{
    static const auto fields = [] {
        std::array<int, PARTS.size()> out{};
        for (std::size_t i = 0; i < PARTS.size(); ++i)
            out[i] = field_index().at(PARTS[i].field);
        return out;
    }();
    return fields;
}

// What a part name does: a PARTS row (0..9) or one of the special slots.
enum PartKind
{
    // Starts at 100 to stay clear of the PARTS row numbers, which share the same int in
    // part_kinds.
    HAIR_PART = 100,
    FACE_PART,
    SKIN_PART,
    RING_PART,
    WEAPON_PART,
};

const std::unordered_map<std::string_view, int>& part_kinds()
{
    static const auto kinds = [] {
        std::unordered_map<std::string_view, int> m = {
            {"헤어", HAIR_PART}, {"성형", FACE_PART}, {"피부", SKIN_PART}, {"반지", RING_PART}, {"무기", WEAPON_PART},
        };
        // emplace keeps an existing entry, so a PARTS row could not take over one of the five
        // special names.
        for (std::size_t i = 0; i < PARTS.size(); ++i)
            m.emplace(PARTS[i].part, int(i));
        return m;
    }();
    return kinds;
}

// Needs two passes: whether an overall is worn decides what a top or bottom does, and the overall
// may come after them in the list. Errors are thrown for the first offending item, except the ring
// limit, which waits until all items are read.
Look build_look(const Json& items)
{
    if (!items.is_array())
        throw DataError("코디 아이템 목록이 올바르지 않습니다.");
    Look look = default_look();
    bool overall = false;
    // Once an overall is found, the short circuit stops looking at "part"; the second loop still
    // demands it of each item.
    for (const Json& item : items)
        overall = overall || text_is(required(item, "part"), "한벌옷");

    std::array<std::int64_t, 4> rings{};
    std::size_t ring_count = 0;
    for (const Json& item : items) {
        const Json& part = required(item, "part");
        // The id is checked before the part is looked up, so a bad id is refused even on an item
        // whose part is unknown and would be skipped.
        const std::int64_t id = int_of(required(item, "id"), "잘못된 코디 식별번호입니다.");
        if (id <= 0)
            throw InputError("잘못된 코디 식별번호입니다.");
        if (!part.is_string())
            continue;
        const auto kind = part_kinds().find(part.get_ref<const std::string&>());
        if (kind == part_kinds().end())
            continue;
        const std::int64_t category = category_of(id);
        switch (kind->second) {
        case HAIR_PART:
        case FACE_PART: {
            const bool hair = kind->second == HAIR_PART;
            // The category goes into a 4-bit type field, so one above 15 fails when the look is
            // packed. Hair 34567 gives type 3, number 567 and gender 4.
            look.set(hair ? HAIR_TYPE : FACE_TYPE, category);
            look.put_item(hair ? HAIR : FACE, id);
            break;
        }
        case SKIN_PART:
            // Skin has no gender field. put_item would write the digit into the next field of the
            // layout, which is faceType.
            look.set(SKIN, number_of(id));
            break;
        case RING_PART:
            if (category != RING_CATEGORY)
                throw InputError("반지 식별번호를 확인해 주세요.");
            // Only four rings can be shown; the rest are counted so the limit is judged after the loop.
            if (ring_count < rings.size())
                rings[ring_count] = id;
            ++ring_count;
            break;
        case WEAPON_PART:
            // A cash weapon fills two places: its own number and gender go into the cashWeapon
            // pair, while the ordinary weapon fields get fixed values in place of the default
            // weapon.
            if (category == CASH_WEAPON_CATEGORY) {
                look.set(IS_CASH_WEAPON, 1);
                look.set(WEAPON_TYPE, 1);
                look.set(WEAPON, 255);
                look.set(WEAPON_GENDER, 2);
                look.put_item(CASH_WEAPON, id);
            } else {
                const auto found = std::find(WEAPONS.begin(), WEAPONS.end(), category);
                if (category == -1 || found == WEAPONS.end())
                    throw InputError("아직 미리보기를 지원하지 않는 무기입니다.");
                // The type is the position of the category in WEAPONS, so moving an entry of that
                // table changes the codes of all weapons it shifts.
                look.set(WEAPON_TYPE, found - WEAPONS.begin());
                look.put_item(WEAPON, id);
            }
            break;
        default: {
            const auto row = std::size_t(kind->second);
            const std::string_view name = PARTS[row].part;
            // A top or bottom beside an overall is dropped before its category is compared, so its
            // id only has to be positive.
            if (overall && (name == "상의" || name == "하의"))
                break;
            if (category != PARTS[row].category)
                throw InputError("코디 부위와 식별번호가 다릅니다.");
            look.put_item(part_fields()[row], id);
        }
        }
    }
    // Done after the loop, so the pants fields end up the same wherever the overall stood in the
    // list.
    if (overall) {
        look.set(IS_DRESS, 1);
        look.set(PANTS, 1023);
        look.set(PANTS_GENDER, 0);
    }
    // Must come before the sort: `ring_count` also counts rings that were not stored, and with
    // five of them the end iterator would lie outside `rings`.
    if (ring_count > 4)
        throw InputError("반지는 최대 4개까지 미리 볼 수 있어요.");
    // Sorting makes the same rings in another order give the same record, and so the same code and
    // cache entry.
    std::sort(rings.begin(), rings.begin() + std::ptrdiff_t(ring_count));
    // Ring numbers lie two fields apart with their genders between them: k = 2 writes ringID3 and
    // ringGender3.
    for (std::size_t k = 0; k < ring_count; ++k)
        look.put_item(RING_ID1 + 2 * int(k), rings[k]);
    return look;
}

// One field's value as packing sees it.
struct Slot
{
    // `value` stays 0 when the input was no integer, so `nonzero` is kept apart from it: a float
    // or a text can be truthy without having a usable value.
    std::int64_t value = 0;
    bool integer = true;
    bool nonzero = false;
};

// Writes the fields one after another without gaps, lowest bit first. With the default look gender
// 0 takes bit 0, skin 18 starts at bit 1 and makes byte 0 equal to 36 (18 << 1), and faceType 2
// starts at bit 11, which adds 16 (2 << 3) to byte 1.
std::string pack_slots(const std::array<Slot, N>& values)
{
    static const auto extension = [] {
        std::array<bool, N> out{};
        for (std::size_t i = 0; i < N; ++i)
            out[i] = is_extension(FIELDS[i].first);
        return out;
    }();
    // Decides the layout: without a cash weapon its two fields are left out, and all later fields
    // start 14 bits earlier.
    const bool cash = values[IS_CASH_WEAPON].nonzero;
    // Runs over all fields before any is packed, so a set extension field is reported ahead of a
    // value out of range.
    for (std::size_t i = 0; i < N; ++i)
        if (values[i].nonzero && extension[i])
            throw InputError("지원하지 않는 외형 확장 필드입니다: " + std::string(FIELDS[i].first));

    std::string record(RECORD_SIZE, '\0');
    std::size_t position = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // The skipped pair is not range-checked either, and `position` does not advance.
        if (!cash && (int(i) == CASH_WEAPON || int(i) == CASH_WEAPON_GENDER))
            continue;
        const int width = FIELDS[i].second;
        const Slot& slot = values[i];
        // A field of width w takes 0 to 2^w - 1: for 10 bits 1023 passes and 1024 is refused.
        // Letting a larger value through would spill into the bits of the next field.
        if (!slot.integer || slot.value < 0 || slot.value >= (std::int64_t(1) << width))
            throw InputError("외형 식별값 범위를 벗어났습니다: " + std::string(FIELDS[i].first));
        // Widths are at most 21 bits, so the shifted value fits 64 bits and touches at most four bytes.
        auto bits = std::uint64_t(slot.value) << (position % 8);
        // OR keeps the bits an earlier field left in a shared byte; the loop ends as soon as only
        // zero bits remain, which the zero-filled record already holds.
        for (std::size_t byte = position / 8; bits != 0; ++byte, bits >>= 8)
            record[byte] = char(static_cast<unsigned char>(record[byte]) | (bits & 0xff));
        position += std::size_t(width);
    }
    // 74 fields of at most 21 bits end within 195 bytes, so this byte belongs to none of them.
    // RECORD_SIZE has to stay above 479, and a multiple of 16 for encipher.
    record[479] = char(44);
    return record;
}

// Absent fields keep the empty Slot and are packed as 0.
std::string pack_look(const Look& look)
{
    std::array<Slot, N> values{};
    for (std::size_t i = 0; i < N; ++i)
        if (look.present[i])
            values[i] = {look.value[i], true, look.value[i] != 0};
    return pack_slots(values);
}

// --- settings and the look-code cache ---

struct Config
{
    std::string image_root;
    // True only when both key and iv were read in full. After a failed read the arrays may be
    // partly filled, so nothing may use them without testing this.
    bool has_cipher = false;
    std::array<unsigned char, 16> key{};
    std::array<unsigned char, 16> iv{};
};

// Takes exactly 32 hex digits, the higher half of each byte first: "7f" becomes 127. On false,
// `out` may already hold the bytes before the bad digit.
bool from_hex(const std::string& text, std::array<unsigned char, 16>& out)
{
    if (text.size() != 32)
        return false;
    const auto nibble = py::hex_digit;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

std::mutex g_config_mutex;
std::unique_ptr<Config> g_config; // read once; replaced only by _reset

// The reference is used after the lock is released and stays valid until _reset, which therefore
// must not run beside calls that still read the settings.
const Config& config()
{
    std::lock_guard lock(g_config_mutex);
    if (!g_config) {
        auto made = std::make_unique<Config>();
        const auto& settings = service_settings::current();
        made->image_root = settings.image_root_url;
        made->has_cipher =
            from_hex(settings.lookcode_aes_key_hex, made->key) && from_hex(settings.lookcode_aes_iv_hex, made->iv);
        // Stored only when complete: if reading the settings throws, g_config stays empty and the
        // next call tries again.
        g_config = std::move(made);
    }
    return *g_config;
}

constexpr std::size_t CACHE_LIMIT = 512;

struct CodeCache
{
    std::mutex mutex;
    std::list<std::pair<std::string, std::string>> entries; // least recently used first
    // The keys are views of the strings inside `entries`. List nodes do not move when they are
    // spliced, so views and iterators hold until their node is removed.
    std::unordered_map<std::string_view, std::list<std::pair<std::string, std::string>>::iterator> index;

    // Moves the hit to the recently used end and returns a copy, because another thread may evict
    // the entry once the lock is released.
    std::optional<std::string> find(std::string_view packed)
    {
        std::lock_guard lock(mutex);
        auto found = index.find(packed);
        if (found == index.end())
            return std::nullopt;
        entries.splice(entries.end(), entries, found->second);
        return found->second->second;
    }
    void store(std::string packed, const std::string& code)
    {
        std::lock_guard lock(mutex);
        if (auto found = index.find(packed); found != index.end()) {
            entries.splice(entries.end(), entries, found->second); // another thread got here first
            return;
        }
        entries.emplace_back(std::move(packed), code);
        auto last = std::prev(entries.end());
        // The key has to view the string in the list node; `packed` was moved from and ends with
        // this call.
        index.emplace(std::string_view(last->first), last);
        while (entries.size() > CACHE_LIMIT) {
            // The index entry goes first, since its key views the string that pop_front destroys.
            index.erase(std::string_view(entries.front().first));
            entries.pop_front();
        }
    }
};

CodeCache& cache()
{
    static CodeCache c;
    return c;
}

// Enciphers with AES-128 in CBC mode and writes each byte as two letters from A to P, high half
// first: 0x1F becomes "BP". The code is thus twice as long as the record.
std::string encipher(const Config& cfg, std::string_view packed)
{
    // Padding is switched off below, so the cipher accepts whole 16-byte blocks only.
    if (packed.size() % 16 != 0)
        throw InputError("외형 기록의 길이가 올바르지 않습니다.");
    crypto_init::ensure();
    std::string out(packed.size(), '\0');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    // The order matters: padding is a setting of the initialised context, and Final has to follow
    // Update. The last test makes sure that the output is exactly as long as the input. On a
    // throw, `ctx` frees the context.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, cfg.key.data(), cfg.iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), dst, &length, reinterpret_cast<const unsigned char*>(packed.data()),
                          int(packed.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), dst + length, &tail) != 1 || std::size_t(length + tail) != packed.size())
        throw RuntimeError("외형 식별코드를 만들지 못했습니다.");
    std::string code(2 * out.size(), 'A');
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        code[2 * i] = char('A' + (b >> 4));
        code[2 * i + 1] = char('A' + (b & 15));
    }
    return code;
}

std::string look_url(const std::string& code)
{
    std::string url = IMAGE_ROOT();
    // 15 is the length of "character/look/". The path is appended directly, so the configured root
    // has to bring its own closing slash.
    url.reserve(url.size() + 15 + code.size() + LOOK_QUERY.size());
    url += "character/look/";
    url += code;
    url += LOOK_QUERY;
    return url;
}

} // namespace

// The layout of a record without a cash weapon. Its size must stay N - 2, or the loop would
// overrun it or leave empty rows.
const std::array<std::pair<std::string_view, int>, 72> BASE = [] {
    std::array<std::pair<std::string_view, int>, 72> base{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (int(i) != CASH_WEAPON && int(i) != CASH_WEAPON_GENDER)
            base[k++] = FIELDS[i];
    return base;
}();

Json appearance(const Json& items)
{
    return build_look(items).to_json();
}

// The counterpart of Look::put_item for a field map. It forms the gender key by adding "Gender",
// so `name` must be a field whose partner is spelled that way, as "cap" and "capGender" are.
void _set_item(Json& fields, std::string_view name, std::int64_t item_id)
{
    fields[std::string(name)] = number_of(item_id);
    fields[std::string(name) + "Gender"] = gender_of(item_id);
}

// Names outside FIELDS are ignored, and missing ones are packed as 0, not as their default look
// value. The map from appearance therefore gives the record avatar_code would encipher.
std::string pack_appearance(const Json& fields)
{
    if (!fields.is_object())
        throw DataError("외형 값 목록이 올바르지 않습니다.");
    std::array<Slot, N> values{};
    const auto& index = field_index();
    for (const auto& [name, v] : fields.items()) {
        const auto found = index.find(name);
        if (found == index.end())
            continue;
        Slot& slot = values[std::size_t(found->second)];
        slot.nonzero = py::truthy(v);
        // A bool is an int, as in Python; a float is not, even 1.0.
        if (v.is_boolean())
            slot.value = v.get<bool>() ? 1 : 0;
        else if (v.is_number_unsigned()) // beyond int64 is beyond every width too
            slot.value =
                std::int64_t(std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
        else if (v.is_number_integer())
            slot.value = v.get<std::int64_t>();
        else
            slot.integer = false;
    }
    return pack_slots(values);
}

// Lets a caller find out beforehand whether _encode would throw NO_LOOK_SETTINGS.
bool has_look_settings()
{
    return config().has_cipher;
}

// The cache key is the record alone. That holds because key and iv stay the same until _reset,
// which empties the cache as well.
std::string _encode(std::string_view packed)
{
    const Config& cfg = config();
    if (!cfg.has_cipher)
        throw InputError(NO_LOOK_SETTINGS);
    if (auto hit = cache().find(packed))
        return *hit;
    // Enciphered outside the lock: a concurrent miss on the same record makes the same code.
    std::string code = encipher(cfg, packed);
    cache().store(std::string(packed), code);
    return code;
}

const std::string& IMAGE_ROOT()
{
    return config().image_root;
}

std::string avatar_code(const Json& items)
{
    return _encode(pack_look(build_look(items)));
}

std::string preview_url(const Json& items)
{
    return look_url(avatar_code(items));
}

// Replaces each of the id's eight decimal digits by a letter from that position's own row. 1002357
// is read as 01002357, so its first digit picks index 0 of the first row and its last digit index
// 7 of the last.
std::string equipment_icon_url(const Json& item_id)
{
    static constexpr std::array<std::string_view, 8> ROWS = {
        "KEHGBAJIHG", "PEHGBAJIHG", "PONMLKJIHG", "CDABGHEFKL", "LKJIPONMDC", "HGFEDCBAPO", "OPMNKLIJGH", "BADCFEHGJI",
    };
    std::int64_t id = int_of(item_id, "잘못된 아이템 식별번호입니다.");
    // Keeps the digits within the table: a negative id would give negative indexes, and a ninth
    // digit would be lost without notice.
    if (id < 0 || id > 99'999'999)
        throw InputError("잘못된 아이템 식별번호입니다.");
    std::string letters(8, 'A');
    // Goes from the last digit to the first; once `id` has run down to 0, the remaining places are
    // filled as leading zeros.
    for (int k = 7; k >= 0; --k, id /= 10)
        letters[std::size_t(k)] = ROWS[std::size_t(k)][std::size_t(id % 10)];
    return IMAGE_ROOT() + "item/icon/" + letters;
}

std::string beauty_icon_url(const Json& item)
{
    const Json& part = required(item, "part");
    const bool skin = text_is(part, "피부");
    // Works on a copy, because the id may be replaced and the caller's item is const.
    Json copy = item;
    // Skin 12018 is shown as 12019, which packs skin number 19 instead of the default look's 18.
    if (skin && int_of(required(item, "id"), "잘못된 코디 식별번호입니다.") == 12018)
        copy["id"] = 12019;
    Json one = Json::array();
    one.push_back(std::move(copy));
    Look look = build_look(one);
    // Applied after build_look, so these values replace the default hair in skin and face icons;
    // other parts keep it.
    if (skin || text_is(part, "성형")) {
        look.set(HAIR_TYPE, 3);
        look.set(HAIR, 1023);
        look.set(HAIR_GENDER, 0);
    }
    return look_url(_encode(pack_look(look)));
}

void _reset()
{
    {
        // This lock is released before the cache's is taken, so the two are never held together
        // and cannot deadlock.
        std::lock_guard lock(g_config_mutex);
        g_config.reset();
    }
    CodeCache& c = cache();
    std::lock_guard lock(c.mutex);
    // Cleared before `entries`, whose strings the keys view.
    c.index.clear();
    c.entries.clear();
}

std::size_t _cache_size()
{
    CodeCache& c = cache();
    std::lock_guard lock(c.mutex);
    return c.entries.size();
}

// Unlike find, leaves the order of use alone, so looking does not change which entry is evicted
// next.
bool _cached(std::string_view packed)
{
    CodeCache& c = cache();
    std::lock_guard lock(c.mutex);
    return c.index.count(packed) != 0;
}

} // namespace kelvarn::core::nexon_avatar
