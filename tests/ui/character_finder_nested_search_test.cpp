/*
 * Checks the search that looks for values under soul-related keys at any depth of an item's JSON.
 * Everything rests on one lazy walk that yields a key path and a value for each object entry.
 * Above it, the alias functions match an entry's own key, while the semantic functions look for
 * tokens along the whole path. Both turn leaves into text or compare them with an expected value
 * through the same text-then-number rules. The last tests hold the walk to extreme depth and to
 * advancing step by step.
 */
#include "kelvarn/ui/character_finder_module/evaluation/nested_search.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"

namespace finder = kelvarn::ui::character_finder_module;
using kelvarn::Json;

namespace {

using Path = std::vector<std::string>;

// Copies the lazy walk into a vector so that a test can compare the whole sequence, order
// included. A path passed in becomes the prefix of every path that comes out.
std::vector<std::pair<Path, Json>> path_pairs(const Json& obj, Path path = {})
{
    std::vector<std::pair<Path, Json>> out;
    for (const auto& [p, value] : finder::_iter_nested_path_pairs(obj, std::move(path)))
        out.emplace_back(p, value);
    return out;
}

std::vector<std::pair<std::string, Json>> key_pairs(const Json& obj)
{
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& [key, value] : finder::_iter_nested_pairs(obj))
        out.emplace_back(std::string(key), value);
    return out;
}

// {key: value} nested `depth` times below "soul" and "attack_power".
Json deep_soul(int depth, Json leaf)
{
    Json value = std::move(leaf);
    Json inner = Json::object();
    inner["attack_power"] = std::move(value);
    value = std::move(inner);
    // Wraps from the leaf outwards, so no recursion is needed here either. With depth 2 the result
    // is {"soul": {"y": [{"x": [{"attack_power": leaf}]}]}}, so each turn adds two path parts, the
    // key and the list position "0".
    for (int i = 0; i < depth; ++i) {
        Json wrap = Json::object();
        wrap[i % 2 == 0 ? "x" : "y"] = Json::array();
        wrap[i % 2 == 0 ? "x" : "y"].push_back(std::move(value));
        value = std::move(wrap);
    }
    Json root = Json::object();
    root["soul"] = std::move(value);
    return root;
}

} // namespace

TEST(NestedSearch, WalksEntriesDepthFirstEachBeforeItsContents)
{
    const Json obj = Json::parse(R"({"a": 1, "b": [{"c": 2}, 3], "d": {"e": null}})");
    // The list under "b" is an entry because it has a key, but its elements are not: 3 yields
    // nothing, and the object at position 0 shows only as the "0" in the path to "c".
    const std::vector<std::pair<Path, Json>> want = {
        {{"a"}, 1},           {{"b"}, Json::parse(R"([{"c": 2}, 3])")},
        {{"b", "0", "c"}, 2}, {{"d"}, Json::parse(R"({"e": null})")},
        {{"d", "e"}, Json()},
    };
    EXPECT_EQ(path_pairs(obj), want);

    const std::vector<std::pair<std::string, Json>> keys = {
        {"a", want[0].second}, {"b", want[1].second}, {"c", 2}, {"d", want[3].second}, {"e", Json()}};
    EXPECT_EQ(key_pairs(obj), keys);
}

TEST(NestedSearch, ListsGivePositionsAndScalarsGiveNothing)
{
    const std::vector<std::pair<Path, Json>> want = {{{"0", "soul_pad"}, 5}};
    EXPECT_EQ(path_pairs(Json::parse(R"([{"soul_pad": 5}])")), want);
    // The empty list yields nothing yet still takes position 0, so "k" is found under "1", after
    // the caller's prefix.
    const std::vector<std::pair<Path, Json>> prefixed = {{{"item", "1", "k"}, true}};
    EXPECT_EQ(path_pairs(Json::parse(R"([[], {"k": true}])"), {"item"}), prefixed);

    for (const Json& scalar : {Json("soul_pad"), Json(3), Json(), Json::object(), Json::array()}) {
        EXPECT_TRUE(path_pairs(scalar).empty()) << scalar.dump();
        EXPECT_TRUE(finder::_values_for_aliases(scalar, finder::SOUL_ATTACK_ALIASES).empty());
        EXPECT_EQ(finder::_first_alias_value(scalar, finder::SOUL_ATTACK_ALIASES), "");
        EXPECT_EQ(finder::_first_soul_semantic(scalar, finder::SOUL_ATTACK_TOKENS), "");
        EXPECT_FALSE(finder::_contains_soul_semantic(scalar, finder::SOUL_ATTACK_TOKENS, "3"));
    }
}

TEST(NestedSearch, AliasesMatchByNormalisedOwnKeyAtAnyDepth)
{
    const Json item = Json::parse(R"({
        "Soul Attack_Power": 7,
        "soul-pad": 8,
        "soul_pad": {"SOUL_PAD": "9", "list": [{"soul_attack_increase": null}]},
        "soul_weapon_attack_power": 7
    })");
    // Blanks, underscores and case do not count in a key, but the hyphen does, so 8 is left out.
    // The object under "soul_pad" is not a value itself; the walk goes on into it and gives "9"
    // and the null, which is kept.
    const std::vector<Json> want = {7, "9", Json(), 7};
    EXPECT_EQ(finder::_values_for_aliases(item, finder::SOUL_ATTACK_ALIASES), want);
    EXPECT_EQ(finder::_first_alias_value(item, finder::SOUL_ATTACK_ALIASES), "7");

    const std::string long_key(70, 'k');
    Json other = Json::object();
    // The tab and the ideographic space U+3000 count as blanks and vanish from the key.
    other["SOUL\tPAD\u3000"] = 1;
    other["소울_공격력"] = 2;
    other[long_key + "_"] = 3;
    other["__"] = 4;
    // The aliases are normalised like the keys: "_" and the key "__" both become empty and so
    // match. The 70-letter key shows that long keys are compared in full.
    EXPECT_EQ(finder::_values_for_aliases(other, {"soul_pad", "소울공격력", std::string(70, 'K'), "_"}),
              (std::vector<Json>{1, 2, 3, 4}));
}

TEST(NestedSearch, FirstAliasValueTakesOnlyTheFirstLeaf)
{
    const Json item = Json::parse(R"({"soul_pad": null, "soul_attack_power": 5})");
    // The null under "soul_pad" is the first match and its text is empty. The search ends there
    // and does not go on to the 5.
    EXPECT_EQ(finder::_first_alias_value(item, finder::SOUL_ATTACK_ALIASES), "");
    EXPECT_EQ(finder::_first_alias_value(Json::parse(R"({"soul_mad": 12.0})"), finder::SOUL_MAGIC_ALIASES), "12.0");
}

TEST(NestedSearch, ValueMatchesAnyByTextThenByNumber)
{
    struct Case
    {
        std::vector<Json> values;
        const char* expected;
        bool match;
    };
    // An expected text that is blank matches even with no values. Otherwise text is compared
    // without blanks or case, then as numbers: "1억" equals 100000000 and "1,000" equals 1000, but
    // "3%" is no number. The numeric test allows for rounding, as 0.1 + 0.2 is
    // 0.30000000000000004, yet a difference of 1e-8 is too much. Booleans and nulls never count as
    // numbers here.
    const std::vector<Case> cases = {
        {{}, "", true},
        {{}, " \u3000", true},
        {{}, "3", false},
        {{12.0}, "12", true},
        {{12.5}, "12", false},
        {{0.1 + 0.2}, "0.3", true},
        {{1.00000001}, "1", false},
        {{"1억"}, "100000000", true},
        {{"3%"}, "3", false},
        {{"3%"}, " 3 % ", true},
        {{"Lv. 3"}, "lv.3", true},
        {{Json(), true}, "3", false},
        {{Json(), "1,000"}, "1000", true},
        {{false}, "0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finder::_value_matches_any(c.values, c.expected), c.match)
            << Json(c.values).dump() << " vs " << c.expected;
    }
}

TEST(NestedSearch, SoulSemanticNeedsSoulAndATokenOfEveryGroupInTheKeyPath)
{
    struct Case
    {
        const char* item;
        // Held by reference, so the constants and the two local lists have to outlive the cases.
        const finder::TokenGroups& groups;
        const char* expected;
        bool found;
    };
    // No groups at all leaves only the need for "soul" in the path. One group without tokens is
    // different: nothing can satisfy it, so the same kind of item is not found.
    const finder::TokenGroups none;
    const finder::TokenGroups empty_group = {{}};
    const std::vector<Case> cases = {
        {R"({"soul_option": "공격력 +3%"})", finder::SOUL_ATTACK_TOKENS, "3", false},
        {R"({"soul": {"attack_power": 3}})", finder::SOUL_ATTACK_TOKENS, "3", true},
        {R"({"soul": {"attack_power": 4}})", finder::SOUL_ATTACK_TOKENS, "3", false},
        {R"({"소울공격력": 3})", finder::SOUL_ATTACK_TOKENS, "3", false},
        {R"({"effects": [{"Soul Power": 3, "공격": "x"}]})", finder::SOUL_ATTACK_TOKENS, "3", false},
        {R"({"effects": [{"Soul 공격 증가": "3"}]})", finder::SOUL_ATTACK_TOKENS, "3", true},
        {R"({"soulAmplifiedGrade": 2})", finder::SOUL_AMPLIFICATION_TOKENS, "2", true},
        {R"({"soul_x": {"inner": 5}})", none, "5", true},
        {R"({"x": 5})", none, "5", false},
        {R"({"soul_x": 5})", empty_group, "5", false},
        {R"({})", finder::SOUL_ATTACK_TOKENS, " ", true},
    };
    // Tokens are sought in keys and not in values, so "공격력 +3%" under "soul_option" does not help.
    // They may be spread along one path, as in "soul" then "attack_power", but not over sibling
    // keys such as "Soul Power" and "공격".
    for (const auto& c : cases) {
        EXPECT_EQ(finder::_contains_soul_semantic(Json::parse(c.item), c.groups, c.expected), c.found)
            << c.item << " vs " << c.expected;
    }
}

TEST(NestedSearch, FirstSoulSemanticGivesTheFirstQualifyingLeafText)
{
    const Json item = Json::parse(R"({
        "soul_info": {"soul_inactive": "0", "amplify": 3},
        "soul_amplified": null,
        "soul_potential": " 보스 "
    })");
    // The "0" is returned as text like any other leaf and is not taken for a missing value.
    EXPECT_EQ(finder::_first_soul_semantic(item, finder::SOUL_ACTIVATION_TOKENS), "0");
    // "amplify" has no "soul" of its own; its parent "soul_info" supplies it. Being earlier in the
    // walk, it wins over the null under "soul_amplified".
    EXPECT_EQ(finder::_first_soul_semantic(item, finder::SOUL_AMPLIFICATION_TOKENS), "3");
    EXPECT_EQ(finder::_first_soul_semantic(Json::parse(R"({"soul_amplified": null, "soul_ampl": 1})"),
                                           finder::SOUL_AMPLIFICATION_TOKENS),
              "");
    EXPECT_EQ(finder::_first_soul_semantic(item, finder::SOUL_OPTION_TOKENS), "보스");
    EXPECT_EQ(finder::_first_soul_semantic(item, finder::SOUL_MAGIC_TOKENS), "");
}

TEST(NestedSearch, TheConstantListsHoldTheirEntriesInOrder)
{
    using Aliases = finder::AliasList;
    EXPECT_EQ(finder::SOUL_ATTACK_ALIASES,
              (Aliases{"soul_pad", "soul_attack_power", "soul_attack_power_increase", "soul_attack_increase",
                       "soul_attack_power_option", "soul_weapon_attack_power"}));
    EXPECT_EQ(finder::SOUL_MAGIC_ALIASES, (Aliases{"soul_mad", "soul_magic_power", "soul_magic_power_increase",
                                                   "soul_magic_increase", "soul_magic_power_option"}));
    EXPECT_EQ(finder::SOUL_AMPLIFICATION_ALIASES,
              (Aliases{"soul_potential_amplified_grade", "soul_amplification", "soul_amplification_stage",
                       "soul_amplify_stage", "soul_amplification_level", "soul_amplify_level"}));
    EXPECT_EQ(finder::SOUL_ACTIVATION_ALIASES, (Aliases{"soul_activation_flag", "soul_active_flag", "soul_activation",
                                                        "soul_active", "soul_activate_flag"}));
    // Pins the number of groups and of tokens in each: {2, 2} means two groups, both of which a
    // path must meet with one of their two tokens.
    const std::vector<std::pair<const finder::TokenGroups*, std::vector<std::size_t>>> shapes = {
        {&finder::SOUL_ATTACK_TOKENS, {2, 2}},     {&finder::SOUL_MAGIC_TOKENS, {2, 2}},
        {&finder::SOUL_AMPLIFICATION_TOKENS, {2}}, {&finder::SOUL_ACTIVATION_TOKENS, {4}},
        {&finder::SOUL_OPTION_TOKENS, {4}},
    };
    for (const auto& [groups, sizes] : shapes) {
        std::vector<std::size_t> got;
        for (const auto& group : *groups)
            got.push_back(group.size());
        EXPECT_EQ(got, sizes);
    }
    EXPECT_EQ(finder::SOUL_MAGIC_TOKENS[0][1], "마력");
    EXPECT_EQ(finder::SOUL_OPTION_TOKENS[0][3], "옵션");
}

TEST(NestedSearch, DeepNestingNeedsNoCallStack)
{
    const Json item = deep_soul(200000, 3);
    EXPECT_TRUE(finder::_contains_soul_semantic(item, finder::SOUL_ATTACK_TOKENS, "3"));
    EXPECT_FALSE(finder::_contains_soul_semantic(item, finder::SOUL_ATTACK_TOKENS, "4"));
    EXPECT_EQ(finder::_first_soul_semantic(item, finder::SOUL_ATTACK_TOKENS), "3");
    EXPECT_EQ(finder::_values_for_aliases(item, {"attack_power"}), std::vector<Json>{3});
    std::size_t deepest = 0;
    for (const auto& [path, value] : finder::_iter_nested_path_pairs(item))
        deepest = std::max(deepest, path.size());
    // One part for "soul", two for each of the 200000 wraps and one for "attack_power" make
    // 400002.
    EXPECT_EQ(deepest, 2u * 200000 + 2);
}

TEST(NestedSearch, TheWalkIsSteppedOneEntryAtATime)
{
    Json item = Json::object();
    item["soul"] = {{"attack_power", 3}};
    // "soul" was stored first and is expected first although "rest" sorts before it, so the walk
    // follows insertion order.
    item["rest"] = deep_soul(1000, 0);
    // The walk is kept in a variable because the iterator steps through it; the entries below
    // "rest" are never reached.
    auto pairs = finder::_iter_nested_path_pairs(item);
    auto it = pairs.begin();
    ASSERT_FALSE(it == std::default_sentinel);
    EXPECT_EQ((*it).path, Path{"soul"});
    ++it;
    EXPECT_EQ((*it).path, (Path{"soul", "attack_power"}));
    EXPECT_EQ((*it).value, 3);
}
