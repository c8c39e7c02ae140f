/*
 * Checks the free functions that turn HEXA core JSON into groups keyed by core type, merge such
 * groups, order them, compare wanted levels and attach skill icons. Small builders shape the
 * inputs: core and matrix make the raw payload for parsing and level checks, entry makes the
 * normalised form that parsing and merging return, and skill with skills make the payload that
 * icons come from. The tests share no mutable state, so they can run in any order. Where a test
 * compares dump() text instead of JSON values, it also pins the order of keys and the spelling of
 * numbers.
 */
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"

namespace {

using kelvarn::Json;
namespace hc = kelvarn::core::hexa_catalog;

// A null name or type leaves its key out, so those cases test an absent key and not a stored null.
// The level is written even when null.
Json core(Json name, Json type, Json level = 1)
{
    Json c = Json::object();
    if (!name.is_null())
        c["hexa_core_name"] = std::move(name);
    if (!type.is_null())
        c["hexa_core_type"] = std::move(type);
    c["hexa_core_level"] = std::move(level);
    return c;
}

// The argument becomes the value of the key as it is, so matrix(nullptr) gives a present key with
// a null value, which differs from an empty object.
Json matrix(Json cores)
{
    return Json{{"character_hexa_core_equipment", std::move(cores)}};
}

// The key order, name and then linked_skill, matters to the tests that compare dump() text. Icon
// keys are left out because an entry without an accepted icon has none.
Json entry(std::string name, Json linked = Json::array())
{
    return Json{{"name", name}, {"linked_skill", linked}};
}

// ---- normalize_hexa_type ----

TEST(HexaTypes, NormalizeTable)
{
    // Known types are recognised whatever their ASCII spaces and with or without the "코어" suffix,
    // but the ideographic space U+3000 is not skipped, so that value stays as an unknown type.
    // Unknown text is kept as written. Null, blank text and the number 0 fall into "기타 코어", while
    // 7 becomes the text "7".
    const std::vector<std::pair<Json, std::string>> cases{
        {"스킬", "스킬 코어"},
        {" 마스터리코어 ", "마스터리 코어"},
        {"강화  코어", "강화 코어"},
        {"공용 코어", "공용 코어"},
        {nullptr, "기타 코어"},
        {"", "기타 코어"},
        {"   ", "기타 코어"},
        {"기타 코어", "기타 코어"},
        {"스킬 코어(신규)", "스킬 코어(신규)"},
        {"SKILL", "SKILL"},
        {"스킬\u3000코어", "스킬\u3000코어"},
        {7, "7"},
        {0, "기타 코어"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(hc::normalize_hexa_type(value), expected) << value.dump();
        // A normalised name must map to itself, because groups that already went through parsing
        // are normalised again when merged. A name that changed on the second pass would split one
        // type in two.
        EXPECT_EQ(hc::normalize_hexa_type(Json(expected)), expected) << "idempotent: " << expected;
    }
}

// ---- _icon_url ----

TEST(HexaIcons, IconUrlAcceptsOnlyHttpsWithAHost)
{
    // Outer whitespace is trimmed and the scheme is compared without case, yet the accepted URL
    // keeps its own spelling. A refused value gives an empty string and no exception, also for
    // numbers, null and arrays.
    const std::vector<std::pair<Json, std::string>> cases{
        {"  https://img.example/a.png \n", "https://img.example/a.png"},
        {"HTTPS://img.example/a.png", "HTTPS://img.example/a.png"},
        {"http://img.example/a.png", ""},
        {"/static/a.png", ""},
        {"img.example/a.png", ""},
        {"https:///a.png", ""},
        {"https:a.png", ""},
        {"https://[::1/a.png", ""}, // unbalanced bracket: not a URL
        {"https://[::1]/a.png", "https://[::1]/a.png"},
        {"https://[1.2.3.4]/a.png", ""}, // IPv4 in brackets is refused
        {"https://a\u2100b/x", ""},      // NFKC turns U+2100 into "a/c" inside the host
        {12345, ""},
        {nullptr, ""},
        {Json::array(), ""},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(hc::_icon_url(value), expected) << value.dump();
}

// ---- parse_hexa_groups ----

TEST(HexaGroupsParse, NoCoresGiveAnEmptyMap)
{
    // A null payload, a missing key, a null list and an empty list must give an empty object and
    // not null, so callers can iterate over the result directly.
    for (const Json& payload :
         {Json(nullptr), Json::object(), matrix(nullptr), matrix(Json::array()), Json{{"__kelvarn_missing__", true}}})
        EXPECT_EQ(hc::parse_hexa_groups(payload), Json::object()) << payload.dump();
}

TEST(HexaGroupsParse, ReadsNamesTypesAndLinkedSkills)
{
    Json with_links = core(" 오리진 ", "스킬");
    // Ids are trimmed before duplicates are dropped: "A", "", " A ", null, "B" leaves "A", "B". A
    // null element is skipped here, unlike a null in the list of cores.
    with_links["linked_skill"] = Json::array({Json{{"hexa_skill_id", "A"}}, Json{{"hexa_skill_id", ""}},
                                              Json{{"hexa_skill_id", " A "}}, nullptr, Json{{"hexa_skill_id", "B"}}});
    // The core with a blank name is dropped, while the one without a type is kept and lands under
    // "기타 코어".
    const Json payload = matrix(
        Json::array({with_links, core("  ", "스킬"), core("무명 타입", nullptr), core("마스터리 1", "마스터리 코어")}));
    const Json expected = Json::parse(R"({
        "스킬 코어": [{"name": "오리진", "linked_skill": ["A", "B"]}],
        "기타 코어": [{"name": "무명 타입", "linked_skill": []}],
        "마스터리 코어": [{"name": "마스터리 1", "linked_skill": []}]})",
                                      nullptr, true, false);
    EXPECT_EQ(hc::parse_hexa_groups(payload), Json(expected));
}

TEST(HexaGroupsParse, FoldsCaseDuplicatesIntoTheFirst)
{
    // "공용" and "공용 코어" normalise to one type, and the names differ only in case, so both cores
    // become one entry. The first spelling stays, and the ids "1" and "1", "2" join to "1", "2".
    Json first = core("Sol Core", "공용");
    first["linked_skill"] = Json::array({Json{{"hexa_skill_id", "1"}}});
    Json second = core("SOL CORE", "공용 코어");
    second["linked_skill"] = Json::array({Json{{"hexa_skill_id", "1"}}, Json{{"hexa_skill_id", "2"}}});
    const Json groups = hc::parse_hexa_groups(matrix(Json::array({first, second})));
    EXPECT_EQ(groups, (Json{{"공용 코어", Json::array({entry("Sol Core", Json::array({"1", "2"}))})}}));
}

TEST(HexaGroupsParse, NonMapCoreIsAnError)
{
    // One element that is not an object fails the whole call, even after a valid core. The same
    // holds for a null element, although a null in place of the whole list just means no cores.
    EXPECT_THROW(hc::parse_hexa_groups(matrix(Json::array({core("A", "스킬"), "B"}))), kelvarn::DataError);
    EXPECT_THROW(hc::parse_hexa_groups(matrix(Json::array({nullptr}))), kelvarn::DataError);
}

// ---- merge_hexa_groups ----

TEST(HexaGroupsMerge, EarlierSourceDecidesOrderAndSpelling)
{
    const Json a{{"공용", Json::array({"X"})}};
    // "x" folds into the "X" of the first source, which keeps its capital. "공용 코어" stays ahead of
    // "스킬 코어" because the first source introduced it, although this source lists it second.
    const Json b{{"스킬 코어", Json::array({"Y"})}, {"공용 코어", Json::array({"x"})}};
    const Json merged = hc::merge_hexa_groups(a, b);
    EXPECT_EQ(merged.dump(),
              Json({{"공용 코어", Json::array({entry("X")})}, {"스킬 코어", Json::array({entry("Y")})}}).dump());
}

TEST(HexaGroupsMerge, LaterSourceAddsLinkedSkillsAndReplacesIconsOnlyWithGoodOnes)
{
    // The linked list repeats "1" on purpose: the first appearance of an entry loses blank ids but
    // keeps its repeats, so this starts as "1", "1".
    const Json first{{"스킬 코어", Json::array({Json{{"name", "A"},
                                                     {"linked_skill", Json::array({"1", "", "1"})},
                                                     {"icon", "https://i/a.png"},
                                                     {"icon_skill_name", "A스킬"}}})}};
    // The http icon is refused, so it must not displace the good one already held. The bare string
    // "A" is a valid short form of an entry with only a name.
    const Json refused{{"스킬 코어", Json::array({Json{{"name", "a"}, {"icon", "http://i/b.png"}}, "A"})}};
    const Json better{{"스킬 코어", Json::array({Json{{"name", " a "},
                                                      {"linked_skill", Json::array({"2", "1"})},
                                                      {"icon", " https://i/c.png "}}})}};
    const Json merged = hc::merge_hexa_groups(first, refused, better);
    // From "2", "1" only "2" is new, which gives "1", "1", "2". The new icon arrives without
    // icon_skill_name, so that field becomes empty; keeping "A스킬" would pair the new icon with the
    // old icon's skill.
    const Json expected{{"스킬 코어", Json::array({Json{{"name", "A"},
                                                        {"linked_skill", Json::array({"1", "1", "2"})},
                                                        {"icon", "https://i/c.png"},
                                                        {"icon_skill_name", ""}}})}};
    EXPECT_EQ(merged.dump(), expected.dump());
    // The refused icon alone leaves the entry without icon keys.
    EXPECT_EQ(hc::merge_hexa_groups(refused).dump(), Json({{"스킬 코어", Json::array({entry("a")})}}).dump());
}

TEST(HexaGroupsMerge, TypesAppearEvenWithoutSurvivingEntries)
{
    // A blank name, a null and a number yield no entry, and a null list counts as empty. The type
    // keys still appear, in source order.
    const Json source{{"스킬", Json::array({Json{{"name", "  "}}, nullptr, 5})}, {"공용", nullptr}};
    const Json merged = hc::merge_hexa_groups(Json(nullptr), source, Json::object());
    EXPECT_EQ(merged.dump(), Json({{"스킬 코어", Json::array()}, {"공용 코어", Json::array()}}).dump());
    EXPECT_EQ(hc::merge_hexa_groups(), Json::object());
}

TEST(HexaGroupsMerge, SourcesStayUnchanged)
{
    // Both sources hold the same entry, so the merge has to extend a linked list. Doing that in
    // place would change a source.
    const Json a{{"스킬 코어", Json::array({entry("A", Json::array({"1"}))})}};
    const Json b{{"스킬 코어", Json::array({entry("A", Json::array({"2"}))})}};
    const Json a_before = a, b_before = b;
    Json merged = hc::merge_hexa_groups(a, b);
    // Changing the result afterwards shows that it shares no linked list with its sources.
    merged["스킬 코어"][0]["linked_skill"].push_back("3");
    EXPECT_EQ(a, a_before);
    EXPECT_EQ(b, b_before);
}

TEST(HexaGroupsMerge, RepeatedNamesInOneListJoinTheirFirstEntry)
{
    // Two spellings of one type share a list; linked values compare as JSON values (1 equals 1.0).
    const Json source{
        {"스킬", Json::array({Json{{"name", "B"}, {"linked_skill", Json::array({"1"})}},
                              Json{{"name", "a"}, {"linked_skill", Json::array({1})}}, "b",
                              Json{{"name", "A"}, {"linked_skill", Json::array({1.0, "1", true, ""})}},
                              Json{{"name", " b "}, {"linked_skill", Json::array({"2", "1"})}}, Json{{"name", "C"}}})},
        {"스킬 코어", Json::array({Json{{"name", "c"}, {"linked_skill", Json::array({"x"})}},
                                   Json{{"name", "a"}, {"linked_skill", Json::array({"1", 2, true})}}})}};
    // For "a" the list starts with 1; 1.0 equals it and is dropped, the text "1" and true are
    // different values and are added, the blank is skipped, and the second spelling of the type
    // adds only 2. For "B" the bare "b" adds nothing and " b " adds "2". "C" has no links until
    // "c" brings "x". Comparing text also shows that 1 was kept and not 1.0.
    const Json expected{{"스킬 코어", Json::array({entry("B", Json::array({"1", "2"})),
                                                   entry("a", Json::array({1, "1", true, 2})),
                                                   entry("C", Json::array({"x"}))})}};
    EXPECT_EQ(hc::merge_hexa_groups(source).dump(), expected.dump());
    // A later source repeating the names adds only what is new.
    const Json again{{"스킬 코어", Json::array({Json{{"name", "c"}, {"linked_skill", Json::array({"x", "y"})}}, "B"})}};
    Json more = expected;
    // Index 2 is "C", which gains only "y"; the repeated "x" and the bare "B" change nothing.
    more["스킬 코어"][2]["linked_skill"].push_back("y");
    EXPECT_EQ(hc::merge_hexa_groups(source, again).dump(), more.dump());
}

// ---- ordered_group_items ----

TEST(HexaGroupsOrder, CanonicalTypesFirstThenOthersByCodePoint)
{
    // The input order differs from the expected one, and "마스터리 코어" has an empty list, so five
    // types go in and four items come out.
    const Json groups{{"공용 코어", Json::array({"x"})},
                      {"A", Json::array({"w"})},
                      {"기타 코어", Json::array({"z"})},
                      {"스킬 코어", Json::array({"y"})},
                      {"마스터리 코어", Json::array()}};
    const auto items = hc::ordered_group_items(groups);
    // This has to stop the test on a mismatch, since the loop below indexes the four expected
    // types by the item count.
    ASSERT_EQ(items.size(), 4u);
    // The unknown type "A" sits between the canonical types and "기타 코어", which stays last.
    const std::vector<std::string> types{"스킬 코어", "공용 코어", "A", "기타 코어"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].type, types[i]);
        // The items point into the map without copying, so the groups must outlive them and must
        // not be modified while they are in use.
        EXPECT_EQ(items[i].entries, &groups[types[i]]); // the map's own list
    }
}

// ---- hexa_levels_match ----

using Match = std::pair<bool, std::string>;
// The three keys are present even for null arguments, so a null level tests a null value and not a
// missing key.
Json condition(Json type, Json name, Json level)
{
    return Json{{"type", type}, {"name", name}, {"level", level}};
}

TEST(HexaLevels, NoConditionsAlwaysMatch)
{
    // With nothing to check, even a null payload matches and the summary is empty. One condition
    // is enough to turn the same payload into a mismatch.
    EXPECT_EQ(hc::hexa_levels_match(nullptr, nullptr), (Match{true, ""}));
    EXPECT_EQ(hc::hexa_levels_match(nullptr, Json::array()), (Match{true, ""}));
}

TEST(HexaLevels, WantedLevelMustBeReadableInRangeAndExact)
{
    const Json payload = matrix(Json::array({core("오리진A", "스킬 코어", 7), core("마스터리A", "마스터리 코어", 30),
                                             core("강화A", "강화 코어", 15), core("문자레벨", "스킬 코어", "12")}));
    // A wanted number is cut to an integer, so 7.9 matches level 7. Text must read as an integer:
    // " +7 " passes after trimming, while "7.0" does not. A higher owned level does not satisfy a
    // lower wish, as 15 against 10 shows. Types are normalised on the condition side too, so
    // "마스터리" finds the mastery core.
    const std::vector<std::tuple<Json, Json, Json, bool>> cases{
        {"스킬 코어", "오리진A", 7, true},        {"스킬 코어", "오리진A", "7", true},
        {"스킬 코어", "오리진A", 7.9, true},      {"스킬 코어", "오리진A", " +7 ", true},
        {"스킬 코어", "오리진A", "7.0", false},   {"스킬 코어", "오리진A", 8, false},
        {"마스터리", "마스터리A", 30, true},      {"마스터리 코어", "마스터리A", 31, false},
        {"마스터리 코어", "마스터리A", 0, false}, {"강화 코어", "강화A", 10, false},
        {"스킬 코어", "문자레벨", 12, true},      {"스킬 코어", "", 7, false},
        {"스킬 코어", "없는코어", 1, false},      {"스킬 코어", "오리진A", nullptr, false},
    };
    for (const auto& [type, name, level, matched] : cases)
        EXPECT_EQ(hc::hexa_levels_match(payload, Json::array({condition(type, name, level)})).first, matched)
            << name << " " << level.dump();
    EXPECT_EQ(hc::hexa_levels_match(nullptr, Json::array({condition("스킬", "A", 1)})), (Match{false, ""}));
    EXPECT_EQ(hc::hexa_levels_match(Json::object(), Json::array({condition("스킬", "A", 1)})), (Match{false, ""}));
}

TEST(HexaLevels, BlanksAndCaseDoNotMatterAndTheSummaryUsesTheConditionsNames)
{
    const Json payload = matrix(Json::array({core("SolJanus", "공용코어", 10), core("Origin Core", "스킬", 5)}));
    // Names are compared without blanks or case, but the summary shows the condition's own
    // spelling with only the outer blanks trimmed: " Sol Janus " prints as "Sol Janus".
    const Json conditions =
        Json::array({condition("공용", " Sol Janus ", 10), condition("스킬 코어", "origincore", "5")});
    EXPECT_EQ(hc::hexa_levels_match(payload, conditions), (Match{true, "Sol Janus Lv.10 / origincore Lv.5"}));
}

TEST(HexaLevels, LaterEntryDecidesAndUnreadableLevelsCountAsAbsent)
{
    // "A" and "a" are the same key, so the second core replaces the first. Its level "5.0" cannot
    // be read, which leaves no level at all, and the earlier 5 must not come back.
    const Json payload = matrix(
        Json::array({core("A", "스킬", 5), core("a", "스킬", "5.0"), core("B", "스킬", 3), core(nullptr, "스킬", 3)}));
    EXPECT_EQ(hc::hexa_levels_match(payload, Json::array({condition("스킬", "A", 5)})), (Match{false, ""}));
    // The first failing condition ends the check before an unreadable second one.
    EXPECT_EQ(hc::hexa_levels_match(payload, Json::array({condition("스킬", "B", 4), condition("스킬", "B", "x")})),
              (Match{false, ""}));
}

// ---- attach_hexa_skill_icons ----

Json skill(Json name, Json icon, Json id = nullptr, Json hexa_id = nullptr)
{
    // Null ids leave their keys out, but an empty string is stored, which lets a test cover an id
    // that is present and blank.
    Json s{{"skill_name", name}, {"skill_icon", icon}};
    if (!id.is_null())
        s["skill_id"] = id;
    if (!hexa_id.is_null())
        s["hexa_skill_id"] = hexa_id;
    return s;
}
Json skills(Json list)
{
    return Json{{"character_skill", std::move(list)}};
}

TEST(HexaSkillIcons, SkillKeyIgnoresSpacingWidthAndCase)
{
    // Full-width letters and the ideographic space must produce the same key as plain ASCII text,
    // because icons are looked up by this key.
    EXPECT_EQ(hc::_skill_key("Sol Janus"), hc::_skill_key("ＳＯＬ\u3000JANUS"));
    EXPECT_EQ(hc::_skill_key(" solja nus\t"), "soljanus");
    EXPECT_EQ(hc::_skill_key(nullptr), "");
}

TEST(HexaSkillIcons, MatchesByNameThenEnhancementSuffixThenPartsThenIds)
{
    // "폭풍" stands under two types to show that the enhancement suffix depends on the type. One
    // name uses the full-width slash, which must split into parts like the ASCII one.
    const Json groups{
        {"강화 코어", Json::array({entry("폭풍"), entry("번개/천둥")})},
        {"스킬 코어", Json::array({entry("폭풍"), entry("천둥／폭우"), entry("무명", Json::array({"99", "7"}))})},
        {"마스터리 코어", Json::array({entry("천둥/번개")})},
    };
    const Json payload = skills(Json::array({
        skill("폭풍 강화", "https://i/storm-plus.png"),
        skill("번개", "https://i/bolt.png"),
        skill("천둥", "https://i/thunder.png"),
        skill("천둥/번개", "https://i/both.png"),
        skill("연결", "https://i/linked.png", nullptr, " 7 "),
        skill("나쁜아이콘", "http://i/bad.png", "99"),
    }));
    const Json result = hc::attach_hexa_skill_icons(groups, payload);
    // The "-" default tells a missing icon key apart from one that holds an empty string.
    auto icon = [&](const char* type, int i) { return result[type][i].value("icon", std::string("-")); };
    EXPECT_EQ(icon("강화 코어", 0), "https://i/storm-plus.png");
    EXPECT_EQ(result["강화 코어"][0]["icon_skill_name"], "폭풍 강화");
    // No skill carries the whole name "번개/천둥", so its parts are tried from the left and "번개" wins,
    // although "천둥" has an icon too.
    EXPECT_EQ(icon("강화 코어", 1), "https://i/bolt.png");
    EXPECT_EQ(icon("스킬 코어", 0), "-"); // the " 강화" candidate belongs to enhancement cores only
    EXPECT_EQ(icon("스킬 코어", 1), "https://i/thunder.png");
    // Linked ids are tried in order: "99" leads to a skill whose http icon is refused, so the
    // search goes on to "7", which matches " 7 " after trimming.
    EXPECT_EQ(icon("스킬 코어", 2), "https://i/linked.png");
    EXPECT_EQ(icon("마스터리 코어", 0), "https://i/both.png"); // the whole name wins over its parts
}

TEST(HexaSkillIcons, FirstPayloadWinsWithinACallAndTheLastCallWinsAcrossCalls)
{
    // The entry already has an icon, so the calls below show when a found icon replaces it and
    // when it stays.
    const Json groups{{"스킬 코어", Json::array({Json{{"name", "A"},
                                                      {"linked_skill", Json::array()},
                                                      {"icon", "https://i/old.png"},
                                                      {"icon_skill_name", "옛"}}})}};
    const Json one = skills(Json::array({skill("A", "https://i/one.png")}));
    const Json two = skills(Json::array({skill("a", "https://i/two.png")}));
    EXPECT_EQ(hc::attach_hexa_skill_icons(groups, one, two)["스킬 코어"][0]["icon"], "https://i/one.png");
    const Json twice = hc::attach_hexa_skill_icons(hc::attach_hexa_skill_icons(groups, one), two);
    EXPECT_EQ(twice["스킬 코어"][0]["icon"], "https://i/two.png");
    EXPECT_EQ(twice["스킬 코어"][0]["icon_skill_name"], "a");
    // The input is unchanged; unusable payloads only normalise.
    EXPECT_EQ(groups["스킬 코어"][0]["icon"], "https://i/old.png");
    const Json marker{{"__kelvarn_missing__", true}};
    // The marker object and the plain string supply no skills, yet the groups still come back
    // normalised: "스킬" gains its suffix and the bare "B" becomes a full entry.
    EXPECT_EQ(hc::attach_hexa_skill_icons(Json{{"스킬", Json::array({"B"})}}, marker, Json("x")),
              (Json{{"스킬 코어", Json::array({entry("B")})}}));
    EXPECT_EQ(hc::attach_hexa_skill_icons(groups)["스킬 코어"][0]["icon"], "https://i/old.png");
}

TEST(HexaSkillIcons, IdFallsBackToHexaSkillIdAndNameBeatsId)
{
    const Json groups{{"스킬 코어", Json::array({entry("X", Json::array({"5"})), entry("Y", Json::array({"6"}))})}};
    // The first skill has a blank skill_id, so its hexa_skill_id "5" serves "X". "Y" could match
    // by name or through linked id "6", and the name has to win.
    const Json payload = skills(Json::array({skill("다른", "https://i/other.png", "", "5"),
                                             skill("Y", "https://i/y.png"), skill("육", "https://i/six.png", "6")}));
    const Json result = hc::attach_hexa_skill_icons(groups, payload);
    EXPECT_EQ(result["스킬 코어"][0]["icon"], "https://i/other.png");
    EXPECT_EQ(result["스킬 코어"][1]["icon"], "https://i/y.png");
}

} // namespace
