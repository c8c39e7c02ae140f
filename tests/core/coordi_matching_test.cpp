// One-to-one matching of wanted names to a look's records, and the short outfit text.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/coordi_engine/coordi_engine_internal.h"

namespace kelvarn::core::coordi_engine {
namespace {

using Texts = std::vector<std::string>;

Json record(const std::string& name, const std::string& kind = "cash", const Json& aliases = Json(),
            const std::string& part = "모자", const std::string& slot = "모자")
{
    Json rec = {{"name", name}, {"part", part}, {"slot", slot}, {"kind", kind}};
    // Null means "use the name as the only alias". An empty array passed in stays empty, so the
    // two are not interchangeable.
    rec["aliases"] = aliases.is_null() ? Json::array({name}) : aliases;
    return rec;
}

Json names(const Texts& texts)
{
    return Json(texts);
}

// The positions in `items` of the records a match reported.
std::vector<int> positions(const Json& items, const OutfitMatch& match)
{
    std::vector<int> out;
    // A match holds pointers into the caller's array, so records are identified by address and two
    // equal records stay distinguishable. The array must outlive the match and keep its elements
    // in place. A pointer from elsewhere would give -1.
    for (const Json* rec : match.records) {
        int found = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (rec == &items[i])
                found = static_cast<int>(i);
        out.push_back(found);
    }
    return out;
}

TEST(CoordiNameTest, IgnoresCaseWidthSpacingAndTheSharedTag)
{
    const Json rec = record("[공용] Pink Bean 모자");
    // A wanted name needs to be only a part of the record's name once both are reduced to their
    // keys. "Bean 모" becomes "bean모" and is found across the word gap in "pinkbean모자".
    for (const std::string wanted : {"pinkbean", "ＰＩＮＫ ＢＥＡＮ", "pink   bean모자", "[공용]bean", "Bean 모"})
        EXPECT_TRUE(_record_matches_name(rec, wanted)) << wanted;
    // A name whose key is empty, such as the bare tag, matches nothing, although an empty string
    // is contained in every string.
    for (const std::string wanted : {"", "   ", "[공용]", "[ 공용 ]", "pink bear"})
        EXPECT_FALSE(_record_matches_name(rec, wanted)) << wanted;
}

TEST(CoordiNameTest, AliasesHideTheName)
{
    // "검은색" occurs only in the record's name, and the name is not searched once there are aliases.
    EXPECT_FALSE(_record_matches_name(record("검은색 안젤로", "beauty", Json::array({"안젤로 헤어"})), "검은색"));
    EXPECT_TRUE(_record_matches_name(record("검은색 안젤로", "beauty", Json::array({"안젤로 헤어"})), "안젤로"));
    for (const Json& aliases : {Json::array(), Json(), Json::array({"", "  "})}) {
        Json rec = {{"name", "설아 모자"}, {"kind", "cash"}};
        if (!aliases.is_null())
            rec["aliases"] = aliases;
        // The name is used when the aliases are absent or an empty array. An array of blank
        // strings still counts as aliases, so it hides the name and nothing matches.
        EXPECT_EQ(_record_matches_name(rec, "설아"), !aliases.is_array() || aliases.empty()) << aliases.dump();
    }
}

TEST(CoordiNameTest, EveryKindOfTextKeysLikeItsNormalForm)
{
    // Plain ASCII and Hangul take a shortcut; the rest goes through NFKC and case folding. Both must
    // give the normal form without blanks.
    const Texts texts = {"메르헨 모자",      "  Pink\tBEAN  ",  "[공용] 설아 모자",       "[ 공용 ]설아",
                         "설아 [공용] 모자", "[공 용] 설아",    "[[공용]] 모자",          "[공용",
                         "ＰＩＮＫ 모자",    "ﾌｧﾝﾀｼﾞｰ",         "\u1100\u1161 모자",      "Straße",
                         "모자\x1f\x1c끝",   "a\u00a0b\u3000c", "[\u3000공용\u3000]모자", "[공용]\u00a0모자"};
    for (const std::string& text : texts) {
        // Blank runs in the normal form are already single plain spaces, so erasing ' ' removes
        // all of them: "  Pink\tBEAN  " gives "pink bean", then "pinkbean".
        std::string form = normalize_name_text(text);
        std::erase(form, ' ');
        EXPECT_EQ(text_key(text), form) << json::dumps(Json(text), {.indent = std::nullopt, .ensure_ascii = true});
        EXPECT_EQ(match_key(Json(text)), form) << json::dumps(Json(text), {.indent = std::nullopt, .ensure_ascii = true});
    }
    // Blank text gives no key at all, while a bare tag gives an empty key; callers can tell a
    // missing name from one that reduces to nothing.
    EXPECT_EQ(name_key(Json(" \t ")), std::nullopt);
    EXPECT_EQ(name_key(Json("[공용]")), "");
    EXPECT_EQ(name_key(Json("\u3000")), std::nullopt);
}

TEST(CoordiMatch, ShortestCandidateListsAreSearchedFirst)
{
    struct Case
    {
        Json items;
        Texts wanted;
        std::vector<int> expected;
    };
    // N1 and N2 are written so that each fits exactly the records the case names.
    const std::vector<Case> cases = {
        // N1 fits 0 and 1, N2 only 0.
        {Json::array({record("가나"), record("가"), record("다")}), {"가", "가나"}, {1, 0}},
        // Both fit 0 and 1.
        {Json::array({record("가나"), record("가나다")}), {"가나", "가나"}, {1, 0}},
        // N1 fits 0 and 1, N2 fits 0 and 2.
        {Json::array({record("가나다"), record("가마"), record("바다")}), {"가", "다"}, {1, 0}},
    };
    for (const Case& c : cases) {
        const OutfitMatch match = match_outfit_records(c.items, names(c.wanted));
        ASSERT_TRUE(match.matched) << c.items.dump();
        EXPECT_EQ(positions(c.items, match), c.expected) << c.items.dump();
    }
}

TEST(CoordiMatch, ExactNeedsEveryCashRecordNamed)
{
    const Json items = Json::array({record("메르헨 모자"), record("설아 한벌옷"), record("안젤로 헤어", "beauty")});
    struct Case
    {
        Texts wanted;
        std::string mode;
        bool matched;
        std::vector<int> reported;
    };
    // Exact mode lets the beauty record go unnamed, but "메르헨" alone fails because the cash record
    // "설아 한벌옷" is left over. Contains mode ignores leftovers, yet each name still needs a record
    // of its own: "메르헨" and "모자" both fit only record 0. A failed match reports no records, not a
    // partial list.
    const std::vector<Case> cases = {
        {{"메르헨", "설아"}, "exact", true, {0, 1}},
        {{"설아", "메르헨", "안젤로"}, "exact", true, {1, 0, 2}},
        {{"메르헨"}, "exact", false, {}},
        {{"메르헨", "설아", "안젤로", "모자"}, "exact", false, {}},
        {{"메르헨"}, "contains", true, {0}},
        {{"메르헨", "설아", "안젤로", "모자"}, "contains", false, {}},
        {{"메르헨", "메르헨"}, "contains", false, {}},
        {{"메르헨", "없는 이름"}, "contains", false, {}},
    };
    for (const Case& c : cases) {
        const OutfitMatch match = match_outfit_records(items, names(c.wanted), c.mode);
        EXPECT_EQ(match.matched, c.matched) << c.mode << " " << names(c.wanted).dump();
        EXPECT_EQ(positions(items, match), c.reported) << c.mode << " " << names(c.wanted).dump();
    }
}

TEST(CoordiMatch, ANameGivenTwiceNeedsTwoRecords)
{
    const Json two = Json::array({record("메르헨 모자"), record("메르헨 신발")});
    const OutfitMatch match = match_outfit_records(two, names({"메르헨", "메르헨"}));
    ASSERT_TRUE(match.matched);
    // Both names fit both records, so either pairing would be complete; the second mention ends up
    // with record 0.
    EXPECT_EQ(positions(two, match), (std::vector<int>{1, 0}));
    EXPECT_FALSE(outfit_matches(Json::array({record("메르헨 모자")}), names({"메르헨", "메르헨"}), "contains"));
}

TEST(CoordiMatch, ExactFillersTakeOnlyRecordsThatAreNoCashItems)
{
    // A record without a kind counts as no cash item, so a filler may take it.
    Json kindless = {{"name", "무명"}, {"part", "피부"}, {"slot", "피부"}};
    const Json items = Json::array({record("메르헨 모자"), kindless});
    EXPECT_TRUE(outfit_matches(items, names({"메르헨"}), "exact"));
    // Whichever record "모자" takes, the other is a cash item that nobody named, so the exact match
    // fails.
    EXPECT_FALSE(outfit_matches(Json::array({record("메르헨 모자"), record("설아 모자")}), names({"모자"}), "exact"));
}

TEST(CoordiMatch, EmptyNameListIsFalseInAnyMode)
{
    const Json items = Json::array({record("메르헨 모자")});
    // An empty name list is answered before the mode is looked at, so even unknown modes return
    // false here instead of raising.
    for (const std::string mode : {"contains", "exact", "Contains", "whatever", ""}) {
        const OutfitMatch match = match_outfit_records(items, Json::array(), mode);
        EXPECT_FALSE(match.matched) << mode;
        EXPECT_TRUE(match.records.empty()) << mode;
    }
}

TEST(CoordiMatch, UnknownModeRaisesEvenWithoutRecords)
{
    for (const std::string mode : {"Contains", "EXACT", "all"}) {
        // The mode is checked even when there is nothing to match, and its spelling is
        // case-sensitive.
        for (const Json& items : {Json::array({record("메르헨 모자")}), Json::array()}) {
            try {
                match_outfit_records(items, names({"메르헨"}), mode);
                // Reached only if nothing was thrown. The explicit try block is there so that the
                // message can be compared as well as the type.
                ADD_FAILURE() << mode;
            } catch (const InputError& error) {
                EXPECT_STREQ(error.what(), "지원하지 않는 검색 방식입니다.");
            }
        }
    }
}

TEST(CoordiMatch, DisplayItemsAreTheContainsMatch)
{
    const Json items = Json::array({record("메르헨 모자"), record("설아 한벌옷")});
    // The picked items come back as an array of the records themselves, and a name without a match
    // gives an empty array.
    EXPECT_EQ(pick_display_items(items, names({"설아"})), Json::array({items[1]}));
    EXPECT_EQ(pick_display_items(items, names({"뽀송"})), Json::array());
}

TEST(CoordiOutfitText, PiecesLimitAndStandIns)
{
    Json ten = Json::array();
    // Each record gets its own part name, so every piece of the text can be traced to its index.
    for (int i = 0; i < 10; ++i)
        ten.push_back(record("아이템" + std::to_string(i), "cash", Json(), "부위" + std::to_string(i)));
    Json eight = Json::array();
    for (int i = 0; i < 8; ++i)
        eight.push_back(ten[i]);
    const std::string first_eight =
        "부위0:아이템0 · 부위1:아이템1 · 부위2:아이템2 · 부위3:아이템3 · 부위4:아이템4 · 부위5:아이템5 · "
        "부위6:아이템6 · 부위7:아이템7";
    // The default limit is eight pieces, and the rest are only counted: 10 - 8 = 2. Exactly eight
    // records give no tail, and a limit of 2 leaves 8 to count.
    EXPECT_EQ(compact_outfit(ten), first_eight + " · 외 2개");
    EXPECT_EQ(compact_outfit(eight), first_eight);
    EXPECT_EQ(compact_outfit(ten, 2), "부위0:아이템0 · 부위1:아이템1 · 외 8개");
    EXPECT_EQ(compact_outfit(Json::array()), "(코디 없음)");
    EXPECT_EQ(compact_outfit(Json()), "(코디 없음)");
    // An empty part is replaced by the slot, and "?" stands in when both are empty.
    EXPECT_EQ(compact_outfit(
                  Json::array({record("반지", "cash", Json(), "", "반지1"), record("무명", "cash", Json(), "", "")})),
              "반지1:반지 · ?:무명");
}

} // namespace
} // namespace kelvarn::core::coordi_engine
