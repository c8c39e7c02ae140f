/*
 * Follows an outfit from its item list to the image address: appearance turns items into named
 * fields, pack_appearance writes these into a 512-byte record, and the record is enciphered and
 * spelled in letters inside the look address. The tests decipher that code with their own AES
 * helper and compare it with the packed record, so both ends must agree on key, vector and bit
 * layout. The fixture installs the service settings and empties the cache around each of its
 * tests; the record and field tests run without it. Icon addresses and the catalog's forwarding to
 * them are checked as well.
 */
#include "kelvarn/core/nexon_avatar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "kelvarn/base/crypto_init.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/service_settings.h"

namespace {

namespace avatar = kelvarn::core::nexon_avatar;
namespace coordi = kelvarn::core::coordi_catalog;
namespace settings = kelvarn::service_settings;
using kelvarn::DataError;
using kelvarn::InputError;
using kelvarn::Json;

// configure hands these same two strings to the service settings and cbc uses them directly; if
// the two sides differed, no look code could be deciphered here.
constexpr const char* KEY_HEX = "000102030405060708090a0b0c0d0e0f";
constexpr const char* IV_HEX = "f0e0d0c0b0a090807060504030201000";
constexpr const char* ROOT = "https://images.example.test/static/maplestory/";

std::string from_hex(const std::string& hex)
{
    std::string out;
    // Takes two digits at a time, so "f0e0" gives the bytes 240 and 224; an odd last digit is
    // dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// AES-128-CBC without padding, either way, under the test key and vector.
std::string cbc(const std::string& data, bool encrypt)
{
    kelvarn::crypto_init::ensure();
    const std::string key = from_hex(KEY_HEX), iv = from_hex(IV_HEX);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Without padding the output is exactly as long as the input, which must therefore be a
    // multiple of 16 bytes; a 512-byte record makes 32 blocks.
    std::string out(data.size(), '\0');
    int n = 0, tail = 0;
    auto u = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
    EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, u(key), u(iv), encrypt ? 1 : 0);
    // This has to follow the init call, which sets up the cipher. With padding left on,
    // enciphering would add a 17th to 32nd byte block beyond the buffer, and deciphering would
    // expect padding that the record does not have.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n, u(data), int(data.size()));
    EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    return out;
}

std::string decode_letters(const std::string& code)
{
    std::string bytes;
    // Each pair of letters from A to P is one byte, high half first: "DM" is 3 and 12, so 0x3c.
    for (std::size_t i = 0; i + 1 < code.size(); i += 2)
        bytes.push_back(char((code[i] - 'A') << 4 | (code[i + 1] - 'A')));
    return bytes;
}

std::string code_of(const std::string& look_url)
{
    const std::string head = std::string(ROOT) + "character/look/";
    EXPECT_EQ(look_url.substr(0, head.size()), head);
    // 512 bytes make 1024 letters; the cut leaves out the query that follows them.
    return look_url.substr(head.size(), 1024);
}

// The id is taken as Json so that tests can pass numbers, text and null alike.
Json item(std::string_view part, Json id)
{
    return Json{{"part", part}, {"id", std::move(id)}};
}
Json list(std::vector<Json> items)
{
    // Starting from an explicit array keeps an empty list an array instead of null.
    Json out = Json::array();
    for (auto& i : items)
        out.push_back(std::move(i));
    return out;
}

bool bit(const std::string& record, std::size_t p)
{
    // Bits count from the lowest one of each byte, so position 168 is the lowest bit of byte 21.
    return (static_cast<unsigned char>(record[p / 8]) >> (p % 8)) & 1;
}

// DataError is not handled here, so a missing key cannot pass for a refused value.
std::string message_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const InputError& e) {
        return e.what();
    }
    return "(no InputError)";
}

class NexonAvatar : public ::testing::Test
{
protected:
    void configure(bool with_cipher)
    {
        settings::ServiceSettings s;
        s.image_root_url = ROOT;
        if (with_cipher) {
            s.lookcode_aes_key_hex = KEY_HEX;
            s.lookcode_aes_iv_hex = IV_HEX;
        }
        // The settings go in first and the reset follows, so that no code cached under the earlier
        // key is served under the new settings.
        settings::override_for_tests(s);
        avatar::_reset();
    }
    void SetUp() override { configure(true); }
    void TearDown() override
    {
        settings::override_for_tests({});
        avatar::_reset();
    }
};

TEST(AppearanceRecord, DefaultLookPacksToTheKnownBytes)
{
    const std::string record = avatar::pack_appearance(avatar::appearance(Json::array()));
    ASSERT_EQ(record.size(), 512u);
    const std::string head = from_hex("241027c2f8aafff13ffff33f040001f81ffee77f008f");
    EXPECT_EQ(record.substr(0, 22), head);
    // These ranges, together with the two comparisons of known bytes, cover the whole record, so a
    // stray bit anywhere fails the test.
    for (std::size_t i = 22; i <= 32; ++i)
        EXPECT_EQ(record[i], 0) << i;
    EXPECT_EQ(record.substr(33, 3), from_hex("80ffff"));
    for (std::size_t i = 36; i < 512; ++i)
        EXPECT_EQ(static_cast<unsigned char>(record[i]), i == 479 ? 0x2c : 0) << i;
}

TEST(AppearanceRecord, CashWeaponMovesTheLaterFields)
{
    const std::string plain = avatar::pack_appearance(Json{{"weapon", 1}});
    EXPECT_TRUE(bit(plain, 168));
    // The cash flag opens a gap of 14 bits in front of the weapon. Its lowest bit goes from 168 to
    // 182, and the gap, bits 168 to 181, stays zero because no cash weapon fields are given.
    const std::string cash = avatar::pack_appearance(Json{{"isCashWeapon", 1}, {"weapon", 1}, {"ringID1", 1}});
    EXPECT_TRUE(bit(cash, 167));
    for (std::size_t p = 168; p < 182; ++p)
        EXPECT_FALSE(bit(cash, p)) << p;
    EXPECT_TRUE(bit(cash, 182));
    EXPECT_TRUE(bit(cash, 334)); // ringID1 moved by 14 bits as well
    // Keys outside the layout are ignored together with their values; a negative number or text in
    // a known field would be refused.
    EXPECT_EQ(avatar::pack_appearance(Json{{"unknownKey", -5}, {"alsoUnknown", "x"}}),
              avatar::pack_appearance(Json::object()));
    EXPECT_TRUE(bit(avatar::pack_appearance(Json{{"cap", 1023}}), 56));
}

TEST(AppearanceRecord, RefusesValuesThatDoNotFit)
{
    const std::string range = "외형 식별값 범위를 벗어났습니다: ";
    const std::string extension = "지원하지 않는 외형 확장 필드입니다: ";
    struct Case
    {
        Json fields;
        std::string message;
    };
    // A value must be an integer, so 1.0 and "78" fail although they look whole. The row with both
    // a cap of 1024 and hasCapPrism shows that extension fields are judged before ranges.
    const std::vector<Case> cases = {
        {Json{{"isCashWeapon", 2}}, range + "isCashWeapon"},
        {Json{{"cap", 1024}}, range + "cap"},
        {Json{{"hair", -1}}, range + "hair"},
        {Json{{"skin", 1.0}}, range + "skin"},
        {Json{{"face", "78"}}, range + "face"},
        {Json{{"maskGender", 4}}, range + "maskGender"},
        {Json{{"cap", 1024}, {"hasCapPrism", 1}}, extension + "hasCapPrism"},
        {Json{{"customOrigin1", 1}}, extension + "customOrigin1"},
        {Json{{"isZeroSubweapon", 1}}, extension + "isZeroSubweapon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_of([&] { avatar::pack_appearance(c.fields); }), c.message) << c.fields.dump();
    // An extension field is accepted while it is zero, and 1023 is the largest cap value.
    EXPECT_NO_THROW(avatar::pack_appearance(Json{{"hasCapPrism", 0}, {"cap", 1023}}));
}

TEST(AppearanceFields, ItemsOverwriteTheDefaultLook)
{
    const Json defaults = avatar::appearance(Json::array());
    EXPECT_EQ(defaults.size(), 21u);
    EXPECT_EQ(defaults, (Json{{"gender", 0},     {"skin", 18},          {"faceType", 2}, {"face", 78},
                              {"faceGender", 1}, {"hairType", 6},       {"hair", 380},   {"hairGender", 5},
                              {"dress", 2},      {"pants", 2},          {"weapon", 143}, {"showEffectFlags", 15},
                              {"unknown6", 7},   {"emotionMask", 1023}, {"cap", 1023},   {"mask", 1023},
                              {"lens", 1023},    {"earring", 1023},     {"shoes", 1023}, {"gloves", 1023},
                              {"cape", 1023}}));

    struct Case
    {
        std::vector<Json> items;
        Json expected; // the fields that must hold these values
    };
    // The last three digits of an id give the item number and the digit before them the gender:
    // 23456 splits into type 2, gender 3 and face 456. Rings are placed in order of id, not of the
    // list, so 1112003 followed by 1112001 puts 1 in the first slot. Of two caps the later one
    // wins, and a one-piece dress replaces the top and blanks the pants with 1023.
    const std::vector<Case> cases = {
        {{item("헤어", 65380)}, Json{{"hairType", 6}, {"hair", 380}, {"hairGender", 5}}},
        {{item("헤어", "65380")}, Json{{"hairType", 6}, {"hair", 380}, {"hairGender", 5}}},
        {{item("성형", 23456)}, Json{{"faceType", 2}, {"face", 456}, {"faceGender", 3}}},
        {{item("피부", 12019)}, Json{{"skin", 19}}},
        {{item("반지", 1112003), item("반지", 1112001)},
         Json{{"ringID1", 1}, {"ringGender1", 2}, {"ringID2", 3}, {"ringGender2", 2}}},
        {{item("무기", 1702123)},
         Json{{"isCashWeapon", 1},
              {"weaponType", 1},
              {"weapon", 255},
              {"weaponGender", 2},
              {"cashWeapon", 123},
              {"cashWeaponGender", 2}}},
        {{item("무기", 1212005)}, Json{{"weaponType", 23}, {"weapon", 5}, {"weaponGender", 2}}},
        {{item("상의", 1040000), item("한벌옷", 1051234), item("하의", 1 /* skipped, wrong category */)},
         Json{{"isDress", 1}, {"dress", 234}, {"dressGender", 1}, {"pants", 1023}, {"pantsGender", 0}}},
        {{item("모자", 1002140), item("모자", 1003001)}, Json{{"cap", 1}, {"capGender", 3}}},
        {{item("펫", 5000000)}, Json{{"skin", 18}}},
    };
    for (const auto& c : cases) {
        const Json fields = avatar::appearance(list(c.items));
        for (const auto& [name, value] : c.expected.items())
            EXPECT_EQ(kelvarn::json::member(fields, name), value) << name << " of " << list(c.items).dump();
    }
    EXPECT_FALSE(avatar::appearance(list({item("펫", 5000000)})).contains("pet"));
}

TEST(AppearanceFields, RefusedItemsNameTheirFault)
{
    const auto rings = [](int n) {
        std::vector<Json> out;
        for (int i = 0; i < n; ++i)
            out.push_back(item("반지", 1112000 + i));
        return out;
    };
    // Five rings are one too many, yet the wrong cap id after them is reported instead: the rings
    // are counted only once the ids have been checked.
    std::vector<Json> five_then_bad_id = rings(5);
    five_then_bad_id.push_back(item("모자", 1040000));
    struct Case
    {
        std::vector<Json> items;
        std::string message;
    };
    // The id is checked before the part is looked at, so 0 is refused even for a part that would
    // otherwise be skipped. Ids that are no integers get the wording of Python's int().
    const std::vector<Case> cases = {
        {{item("무기", 1392000)}, "아직 미리보기를 지원하지 않는 무기입니다."},
        {{item("상의", 1050000)}, "코디 부위와 식별번호가 다릅니다."},
        {{item("반지", 1122000)}, "반지 식별번호를 확인해 주세요."},
        {rings(5), "반지는 최대 4개까지 미리 볼 수 있어요."},
        {five_then_bad_id, "코디 부위와 식별번호가 다릅니다."},
        {{item("펫", 0)}, "잘못된 코디 식별번호입니다."},
        {{item("모자", -1002140)}, "잘못된 코디 식별번호입니다."},
        {{item("모자", "abc")}, "invalid literal for int() with base 10: 'abc'"},
        {{item("모자", nullptr)},
         "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_of([&] { avatar::appearance(list(c.items)); }), c.message) << list(c.items).dump();
    EXPECT_NO_THROW(avatar::appearance(list(rings(4))));

    // A missing key is a DataError that names the key in quotes, unlike the InputError for a bad
    // value.
    for (const Json& bad : {Json{{"id", 1002140}}, Json{{"part", "모자"}}}) {
        try {
            avatar::appearance(list({bad}));
            ADD_FAILURE() << "no error for " << bad.dump();
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.contains("id") ? "\"part\"" : "\"id\""), std::string::npos);
        }
    }
}

TEST_F(NexonAvatar, EquipmentIconsUseTheLetterTable)
{
    // Ids are padded to eight digits and each place has its own letters. 01002140 gives KEPCJGKB
    // and 00000000 gives KPPCLHOB: the places that are zero in both share K, P, C and B, so the
    // same digit is written differently from place to place.
    const std::string icon = std::string(ROOT) + "item/icon/";
    EXPECT_EQ(avatar::equipment_icon_url(1002140), icon + "KEPCJGKB");
    EXPECT_EQ(avatar::equipment_icon_url("1002140"), icon + "KEPCJGKB");
    EXPECT_EQ(avatar::equipment_icon_url(0), icon + "KPPCLHOB");
    EXPECT_EQ(avatar::equipment_icon_url(99999999), icon + "GGGLCOHI");
    // The range ends at eight digits, and text is converted before it is checked, so "-5" fails
    // like the number. Zero is valid here, unlike in an outfit.
    for (const Json& bad : {Json(-5), Json(100000000), Json("-5")})
        EXPECT_EQ(message_of([&] { avatar::equipment_icon_url(bad); }), "잘못된 아이템 식별번호입니다.") << bad;
    EXPECT_EQ(message_of([&] { avatar::equipment_icon_url("abc"); }), "invalid literal for int() with base 10: 'abc'");
}

TEST_F(NexonAvatar, LookAddressCarriesTheEncipheredRecord)
{
    const Json outfit = list({item("모자", 1002140), item("반지", 1112003), item("무기", 1702123)});
    const std::string url = avatar::preview_url(outfit);
    const std::string code = code_of(url);
    // The test stops here on a wrong length, since the checks below decode the code as a full
    // record.
    ASSERT_EQ(code.size(), 1024u);
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
    EXPECT_EQ(url, std::string(ROOT) + "character/look/" + code +
                       "?action=A00&emotion=E00&width=300&height=300&x=150&y=210");
    // Key and vector are fixed, so deciphering must give back the packed record byte for byte, and
    // the same outfit always leads to the same address.
    EXPECT_EQ(cbc(decode_letters(code), false), avatar::pack_appearance(avatar::appearance(outfit)));
    EXPECT_EQ(avatar::preview_url(outfit), url);
    EXPECT_EQ(coordi::preview_url(outfit), url);
    EXPECT_EQ(avatar::avatar_code(outfit), code);
    EXPECT_EQ(coordi::preview_url(Json::array()), avatar::preview_url(Json::array()));
}

TEST_F(NexonAvatar, LettersWriteHighNibbleFirst)
{
    std::string wanted(512, '\x11');
    wanted[0] = '\x00';
    wanted[1] = '\xff';
    wanted[2] = '\x3c';
    // Deciphering the wanted bytes first gives a record that enciphers to exactly those bytes, so
    // the letters can be foretold: 00 ff 3c 11 becomes AA PP DM BB.
    const std::string code = avatar::_encode(cbc(wanted, false));
    EXPECT_EQ(code.substr(0, 8), "AAPPDMBB");
}

TEST_F(NexonAvatar, CacheKeepsTheMostRecentlyUsedRecords)
{
    // The number is spread over two bytes, low one first, so that records stay distinct beyond
    // 255; 256 becomes 00 01.
    const auto record = [](int n) {
        std::string r(512, '\0');
        r[0] = char(n & 0xff);
        r[1] = char(n >> 8);
        return r;
    };
    for (int n = 0; n < 512; ++n)
        avatar::_encode(record(n));
    EXPECT_EQ(avatar::_cache_size(), 512u);
    // Using record 0 again leaves record 1 as the oldest, so the insertion of record 512 into the
    // full cache drops 1 and keeps 0.
    const std::string first_code = avatar::_encode(record(0)); // now the most recently used
    avatar::_encode(record(512));
    EXPECT_EQ(avatar::_cache_size(), 512u);
    EXPECT_TRUE(avatar::_cached(record(0)));
    EXPECT_FALSE(avatar::_cached(record(1)));
    EXPECT_TRUE(avatar::_cached(record(512)));
    EXPECT_EQ(avatar::_encode(record(0)), first_code);

    // Item lists that pack alike share one entry.
    avatar::_reset();
    configure(true);
    avatar::preview_url(list({item("모자", 1002140)}));
    // The id as text and the skipped pet change nothing in the packed bytes, which shows that the
    // cache is keyed by the record and not by the item list.
    avatar::preview_url(list({item("모자", "1002140"), item("펫", 5000000)}));
    EXPECT_EQ(avatar::_cache_size(), 1u);
}

TEST_F(NexonAvatar, BeautyIconsDrawOneItemOnTheDefaultLook)
{
    const auto fields_of = [](const std::string& url) { return cbc(decode_letters(code_of(url)), false); };
    const std::string skin = avatar::beauty_icon_url(item("피부", 12019));
    // Skin 12018 is drawn as 12019, so both ids share one address; the fields below hold the
    // number of 12019.
    EXPECT_EQ(avatar::beauty_icon_url(item("피부", 12018)), skin);
    EXPECT_EQ(avatar::beauty_icon_url(item("피부", "12018")), skin);
    Json bald = avatar::appearance(list({item("피부", 12019)}));
    // Skin and face icons are drawn without hair, which these three values express; they replace
    // the default hair after the item has been applied.
    bald["hairType"] = 3;
    bald["hair"] = 1023;
    bald["hairGender"] = 0;
    EXPECT_EQ(fields_of(skin), avatar::pack_appearance(bald));

    const Json face = Json{{"part", "성형"}, {"id", 23456}, {"name", "얼굴"}};
    // A copy taken before the call shows that the caller's item is left unchanged.
    const Json before = face;
    Json expected = avatar::appearance(list({face}));
    expected["hairType"] = 3;
    expected["hair"] = 1023;
    expected["hairGender"] = 0;
    EXPECT_EQ(fields_of(avatar::beauty_icon_url(face)), avatar::pack_appearance(expected));
    EXPECT_EQ(face, before);

    const Json hair = item("헤어", 65381);
    // A hair icon keeps its own hair fields, so the plain look with that one item is expected.
    EXPECT_EQ(fields_of(avatar::beauty_icon_url(hair)), avatar::pack_appearance(avatar::appearance(list({hair}))));

    // The catalog sends beauty items to the look, everything else to its icon.
    EXPECT_EQ(coordi::icon_url(item("피부", 12018)), skin);
    // This weapon is refused in a look, but its icon needs only the id and is still available.
    EXPECT_EQ(coordi::icon_url(item("무기", 1392000)), avatar::equipment_icon_url(1392000));
    EXPECT_EQ(coordi::icon_url(item("반지", "1112003")), avatar::equipment_icon_url(1112003));
    EXPECT_THROW(coordi::icon_url(Json{{"id", 1}}), DataError);
}

TEST_F(NexonAvatar, WithoutKeyOrVectorNoLookIsMade)
{
    // The fixture has already installed a key; this second call replaces those settings and
    // empties the cache again.
    configure(false);
    const std::string expected = avatar::NO_LOOK_SETTINGS;
    EXPECT_EQ(message_of([] { avatar::avatar_code(Json::array()); }), expected);
    EXPECT_EQ(message_of([] { avatar::preview_url(Json::array()); }), expected);
    EXPECT_EQ(message_of([] { avatar::beauty_icon_url(item("헤어", 65380)); }), expected);
    EXPECT_EQ(message_of([] { coordi::icon_url(item("피부", 12018)); }), expected);
    // A refused look must leave no entry behind, or a later call could be answered from it.
    EXPECT_EQ(avatar::_cache_size(), 0u);
    // Equipment icons depend on the image root alone, so they keep working without the cipher
    // settings.
    EXPECT_EQ(avatar::equipment_icon_url(1002140), std::string(ROOT) + "item/icon/KEPCJGKB");
    EXPECT_EQ(coordi::icon_url(item("모자", 1002140)), std::string(ROOT) + "item/icon/KEPCJGKB");
}

} // namespace
