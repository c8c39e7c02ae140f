/*
 * Checks the option definition tables and the text functions that search them. The tables come
 * first, with their sizes, order and unambiguous terms, because the later results depend on them.
 * Then the tests follow the path of a typed text: it is cleaned, its number and unit are set
 * apart, the rest is ranked against labels, display names and aliases, and the outcome is a
 * definition or a family, a family being the definitions that share a display name. The last test
 * compares a wanted text with an item's line. The modes "potential" and "additional" have
 * definitions; another mode yields empty results, not errors.
 */
#include "kelvarn/core/equipment_engine/options.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/flame_catalog.h"
#include "kelvarn/core/equipment_engine/matching.h"

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

using Strings = std::vector<std::string>;

// Family names in order of first appearance.
Strings families(const std::string& mode)
{
    Strings out;
    for (const auto& d : ee::_defs_for_mode(mode)) {
        // The percent and flat forms of an option share a display name, so a repeat is skipped.
        // The linear search keeps the table's order, which a std::set would replace by sorting.
        if (std::find(out.begin(), out.end(), d.display) == out.end())
            out.push_back(d.display);
    }
    return out;
}

// The functions under test return pointers to definitions. Copying the keys lets a test compare by
// text and print something readable instead of addresses.
Strings keys_of(const std::vector<const ee::OptionTypeDef*>& defs)
{
    Strings out;
    for (const auto* d : defs)
        out.push_back(d->key);
    return out;
}

// Collects the texts by which a definition can be found. Label and display name may coincide with
// each other or with an alias, which does no harm to a caller that gathers them in sets.
Strings terms_of(const ee::OptionTypeDef& d)
{
    Strings t = {d.label, d.display};
    t.insert(t.end(), d.aliases.begin(), d.aliases.end());
    return t;
}

const Json kNull;

} // namespace

// ---------------------------------------------------------------- tables

TEST(OptionTables, HoldEveryDefinitionOfBothModes)
{
    // The sizes are pinned so that a lost or extra definition shows up here, before the ranking
    // tests fail in less obvious ways.
    EXPECT_EQ(ee::_defs_for_mode("potential").size(), 47u);
    EXPECT_EQ(ee::_defs_for_mode("additional").size(), 37u);
    // A mode without a table yields an empty one, so callers can loop over the result without
    // checking the mode first.
    EXPECT_TRUE(ee::_defs_for_mode("flame").empty());
    EXPECT_TRUE(ee::_defs_for_mode("").empty());
    EXPECT_EQ(ee::FLAME_OPTION_DEFS.size(), 15u);
    EXPECT_EQ(ee::_OPTION_SUMMARY_LABELS.size(), 20u);
    EXPECT_EQ(ee::_PERCENT_OPTION_KEYS.size(), 6u);

    const auto& first = ee::_defs_for_mode("potential").front();
    EXPECT_EQ(first.key, "boss_damage");
    EXPECT_EQ(first.label, "보스 몬스터 데미지 %증가");
    EXPECT_EQ(first.aliases, (Strings{"보공", "보스", "보스 데미지", "보스 몬스터 데미지", "보스 몬스터 공격 시 데미지",
                                      "boss", "boss damage"}));
    const auto& last = ee::_defs_for_mode("additional").back();
    EXPECT_EQ(last.key, "mp_cost_reduction");
    EXPECT_EQ(last.aliases, (Strings{"mp 소모 감소", "마나 소모 감소", "mp 감소"}));
    // Reads an alias by its place, so the order inside an alias list is fixed here too.
    EXPECT_EQ(ee::_def_by_key("potential", "recovery_efficiency")->aliases[4], "HP 회복 아이템 및 스킬 효율 증가");
}

TEST(OptionTables, FamiliesAppearInTheShownOrder)
{
    // The names are compared as an ordered list: moving a family fails the test even when the set
    // of names stays the same.
    EXPECT_EQ(families("potential"), (Strings{"보스 몬스터 데미지",
                                              "몬스터 방어율 무시",
                                              "데미지",
                                              "공격력",
                                              "마력",
                                              "올스탯",
                                              "STR",
                                              "DEX",
                                              "INT",
                                              "LUK",
                                              "크리티컬 확률",
                                              "크리티컬 데미지",
                                              "스킬 재사용 대기시간",
                                              "아이템 드롭률",
                                              "MaxHP",
                                              "MaxMP",
                                              "쓸만한 헤이스트",
                                              "쓸만한 미스틱 도어",
                                              "쓸만한 샤프 아이즈",
                                              "쓸만한 하이퍼 바디",
                                              "쓸만한 컴뱃 오더스",
                                              "쓸만한 어드밴스드 블레스",
                                              "쓸만한 윈드 부스터",
                                              "공격 시 HP 회복",
                                              "공격 시 MP 회복",
                                              "HP 회복 아이템 및 회복 스킬 효율",
                                              "메소 획득량",
                                              "공격 시 상태이상 적용",
                                              "피격 시 데미지 무시",
                                              "방어력",
                                              "피격 후 무적 시간",
                                              "피격 시 일정 확률로 무적",
                                              "받은 피해 반사",
                                              "이동속도",
                                              "점프력",
                                              "몬스터 처치 시 HP 회복",
                                              "몬스터 처치 시 MP 회복",
                                              "모든 스킬의 MP 소모 감소"}));
    // Compared with potential, the skill families are gone and four families per nine levels are
    // added. The shared ones keep their relative order.
    EXPECT_EQ(families("additional"), (Strings{"보스 몬스터 데미지",
                                               "몬스터 방어율 무시",
                                               "데미지",
                                               "공격력",
                                               "마력",
                                               "올스탯",
                                               "STR",
                                               "DEX",
                                               "INT",
                                               "LUK",
                                               "크리티컬 확률",
                                               "크리티컬 데미지",
                                               "스킬 재사용 대기시간",
                                               "아이템 드롭률",
                                               "MaxHP",
                                               "MaxMP",
                                               "공격 시 HP 회복",
                                               "공격 시 MP 회복",
                                               "캐릭터 9레벨 당 STR",
                                               "캐릭터 9레벨 당 DEX",
                                               "캐릭터 9레벨 당 INT",
                                               "캐릭터 9레벨 당 LUK",
                                               "HP 회복 아이템 및 회복 스킬 효율",
                                               "메소 획득량",
                                               "방어력",
                                               "이동속도",
                                               "점프력",
                                               "모든 스킬의 MP 소모 감소"}));
    // The counts fit the table sizes: nine families have a percent and a flat definition, so 47
    // definitions give 38 families and 37 give 28.
    EXPECT_EQ(families("potential").size(), 38u);
    EXPECT_EQ(families("additional").size(), 28u);
}

TEST(OptionTables, TwinFamiliesHoldOnePercentAndOneFlatDefinition)
{
    // These nine families need a unit to tell their two definitions apart; in the others the
    // family name is enough.
    const std::set<std::string> twins = {"공격력", "마력", "STR", "DEX", "INT", "LUK", "MaxHP", "MaxMP", "방어력"};
    for (const std::string mode : {"potential", "additional"}) {
        for (const auto& family : families(mode)) {
            const auto defs = ee::_family_defs(mode, family);
            if (twins.count(family)) {
                // ASSERT, because the next two lines index defs[0] and defs[1]; carrying on with
                // fewer entries would read past the end.
                ASSERT_EQ(defs.size(), 2u) << mode << " " << family;
                // Percent comes before flat, the same order in which _family_units() lists "%" and
                // "수치".
                EXPECT_EQ(defs[0]->kind, "percent") << family;
                EXPECT_EQ(defs[1]->kind, "flat") << family;
            } else {
                EXPECT_EQ(defs.size(), 1u) << mode << " " << family;
            }
        }
    }
}

TEST(OptionTables, KeysAndLabelsAreUniqueAndSharedKeysAgree)
{
    // Filled during the potential round and read by the second loop, which checks the additional
    // table against it.
    std::map<std::string, const ee::OptionTypeDef*> potential;
    for (const std::string mode : {"potential", "additional"}) {
        std::set<std::string> keys, labels;
        for (const auto& d : ee::_defs_for_mode(mode)) {
            // insert() reports false in second when the key is already there, so this both records
            // the key and catches a repeat.
            EXPECT_TRUE(keys.insert(d.key).second) << d.key;
            EXPECT_TRUE(labels.insert(d.label).second) << d.label;
            std::set<std::string> aliases(d.aliases.begin(), d.aliases.end());
            EXPECT_EQ(aliases.size(), d.aliases.size()) << d.key;
            // Stores the address of the table's own element, which stays usable because
            // _defs_for_mode() refers to a lasting table and does not build a new one per call.
            if (mode == "potential")
                potential[d.key] = &d;
        }
    }
    // Common definitions agree and keep their relative order.
    std::size_t last_position = 0;
    for (const auto& d : ee::_defs_for_mode("additional")) {
        const auto it = potential.find(d.key);
        // A definition that potential lacks must be one of the per-level stats; another key
        // missing there would mean that the tables have drifted apart.
        if (it == potential.end()) {
            EXPECT_TRUE(d.key.starts_with("per9_")) << d.key;
            continue;
        }
        EXPECT_EQ(it->second->label, d.label);
        EXPECT_EQ(it->second->display, d.display);
        EXPECT_EQ(it->second->kind, d.kind);
        // The distance from the start of the potential table is the definition's index. The
        // subtraction is valid because both pointers belong to the same array.
        const std::size_t position = std::size_t(it->second - ee::_defs_for_mode("potential").data());
        // last_position holds the previous index plus one, so the starting 0 means "none yet". A
        // first hit at index 0 gives 1 > 0 and passes; meeting index 0 again would give 1 > 1 and
        // fail. Shared keys must therefore appear in strictly rising order.
        EXPECT_GT(position + 1, last_position) << d.key;
        last_position = position + 1;
    }
}

TEST(OptionTables, NoTermNamesTwoFamiliesAfterNormalisation)
{
    for (const std::string mode : {"potential", "additional"}) {
        // The two normalisations are checked apart, since _query_without_number() also drops
        // numbers and could merge terms that _opt_norm() keeps distinct. The sets hold family
        // names, not keys, so the percent and flat forms of one family may share a term.
        std::map<std::string, std::set<std::string>> opt_norm, without_number;
        for (const auto& d : ee::_defs_for_mode(mode)) {
            for (const auto& term : terms_of(d)) {
                opt_norm[ee::_opt_norm(term)].insert(d.display);
                without_number[ee::_query_without_number(term)].insert(d.display);
            }
        }
        // Loops over pointers to the two maps, which avoids copying them.
        for (const auto* index : {&opt_norm, &without_number}) {
            for (const auto& [term, names] : *index)
                EXPECT_EQ(names.size(), 1u) << mode << " term " << term;
        }
    }
}

// A phrase that names several families cannot identify an option by itself. This test pins the
// single exception, so a new alias that causes another overlap fails here.
TEST(OptionTables, OnlyThePhraseMpNamesTwoFamilies)
{
    for (const std::string mode : {"potential", "additional"}) {
        Strings shared;
        for (const auto& [phrase, keys] : *ee::_actual_option_index(mode)) {
            std::set<std::string> names;
            // Keys are reduced to family names first. "str" has two keys but one family, so it is
            // not counted as shared.
            for (const auto& key : keys)
                names.insert(ee::_def_by_key(mode, key)->display);
            if (names.size() > 1)
                shared.push_back(phrase);
        }
        EXPECT_EQ(shared, Strings{"mp"}) << mode;
        // One way "mp" arises is the alias "mp 감소" of mp_cost_reduction: _option_phrase() drops
        // the 감소 and leaves "mp", a phrase that max_mp_flat has as well.
        EXPECT_EQ(ee::_actual_option_index(mode)->at("mp"),
                  (std::set<std::string>{"max_mp_flat", "mp_cost_reduction"}));
        EXPECT_EQ(ee::_actual_option_index(mode)->at("str"), (std::set<std::string>{"str_flat", "str_percent"}));
    }
}

TEST(OptionTables, FlameDefinitionsAreDistinctAndLabelled)
{
    // Here terms map to keys and not to families, because a flame term has to lead to exactly one
    // definition.
    std::map<std::string, std::set<std::string>> by_term;
    std::set<std::string> keys;
    Strings percent, level;
    for (const auto& d : ee::FLAME_OPTION_DEFS) {
        EXPECT_TRUE(keys.insert(d.key).second) << d.key;
        // option_dict_summary() prints an unknown key as it is, so a flame option without a label
        // would slip through there unnoticed.
        EXPECT_TRUE(ee::_OPTION_SUMMARY_LABELS.count(d.key)) << d.key;
        by_term[ee::FlameCatalog::_norm(d.label)].insert(d.key);
        for (const auto& alias : d.aliases)
            by_term[ee::FlameCatalog::_norm(alias)].insert(d.key);
        if (d.kind == "percent")
            percent.push_back(d.key);
        if (d.kind == "level")
            level.push_back(d.key);
    }
    // More than one owner means that two flame options share a label or alias once normalised.
    for (const auto& [term, owners] : by_term)
        EXPECT_EQ(owners.size(), 1u) << term;
    EXPECT_EQ(percent, (Strings{"boss_damage", "damage", "all_stat"}));
    EXPECT_EQ(level, Strings{"equipment_level_decrease"});
    for (const auto& key : ee::_PERCENT_OPTION_KEYS)
        EXPECT_TRUE(ee::_OPTION_SUMMARY_LABELS.count(key)) << key;
    // Both keys carry the label HP, so the percent sign is all that separates them in a summary.
    // That is why max_hp_rate must be among the percent keys and max_hp must not.
    EXPECT_EQ(ee::_OPTION_SUMMARY_LABELS.at("max_hp"), "HP");
    EXPECT_EQ(ee::_OPTION_SUMMARY_LABELS.at("max_hp_rate"), "HP");
    EXPECT_FALSE(ee::_PERCENT_OPTION_KEYS.count("max_hp"));
    EXPECT_TRUE(ee::_PERCENT_OPTION_KEYS.count("max_hp_rate"));
}

TEST(OptionTables, ModesDifferWhereTheTablesSay)
{
    // Dereferences the result of _def_by_key(), which is null for a key the mode lacks, so pass
    // only keys that the mode defines.
    auto has_alias = [](const char* mode, const char* key, const char* alias) {
        const auto& a = ee::_def_by_key(mode, key)->aliases;
        return std::find(a.begin(), a.end(), alias) != a.end();
    };
    EXPECT_TRUE(has_alias("potential", "max_hp_flat", "maxhp"));
    EXPECT_FALSE(has_alias("additional", "max_hp_flat", "maxhp"));
    EXPECT_EQ(ee::_def_by_key("potential", "cooldown")->kind, "seconds");
    EXPECT_EQ(ee::_def_by_key("additional", "cooldown")->kind, "seconds");
    EXPECT_EQ(ee::_def_by_key("potential", "invincible_duration")->kind, "seconds");
    // A key known in one mode can be missing in the other. The lookup then gives a null pointer,
    // and callers have to test for it.
    EXPECT_EQ(ee::_def_by_key("additional", "invincible_duration"), nullptr);
    EXPECT_EQ(ee::_def_by_key("additional", "skill_haste"), nullptr);
}

TEST(OptionTables, GameLists)
{
    // The first two entries are filter choices and not grades to be compared: 미적용 turns the filter
    // off and 잠재없음 asks for an item without potential.
    EXPECT_EQ(ee::GRADES, (Strings{"미적용", "잠재없음", "레어", "에픽", "유니크", "레전드리"}));
    // ASSERT guards the reads of entries 0 and 3 below.
    ASSERT_EQ(ee::EQUIP_LIST_KEYS.size(), 4u);
    EXPECT_EQ(ee::EQUIP_LIST_KEYS[0], (std::pair<std::string, std::string>{"현재 장비", "item_equipment"}));
    EXPECT_EQ(ee::EQUIP_LIST_KEYS[3], (std::pair<std::string, std::string>{"프리셋 3", "item_equipment_preset_3"}));
    EXPECT_EQ(ee::NORMAL_WORLDS.size(), 12u);
    // The 12 normal worlds fill places 0 to 11 and two more follow, which makes 14. ASSERT also
    // keeps begin() + 12 below inside the list.
    ASSERT_EQ(ee::WORLDS.size(), 14u);
    EXPECT_EQ(ee::WORLDS.front(), "스카니아");
    EXPECT_EQ(ee::WORLDS[11], "노바");
    EXPECT_EQ(Strings(ee::WORLDS.begin() + 12, ee::WORLDS.end()), (Strings{"에오스", "핼리오스"}));
}

// ---------------------------------------------------------------- text and numbers

TEST(OptionText, CleanTextKeepsZeroAndFalse)
{
    // Null has no text, while 0 and false keep theirs. A double keeps its decimals, so 30.0 gives
    // "30.0" and not "30", and the ideographic space is trimmed like an ordinary one.
    EXPECT_EQ(ee::clean_text(kNull), "");
    EXPECT_EQ(ee::clean_text("  a b "), "a b");
    EXPECT_EQ(ee::clean_text(3), "3");
    EXPECT_EQ(ee::clean_text(30.0), "30.0");
    EXPECT_EQ(ee::clean_text(0), "0");
    EXPECT_EQ(ee::clean_text(false), "False");
    EXPECT_EQ(ee::clean_text("\u3000잠재\u3000"), "잠재");
}

TEST(OptionText, FirstNumber)
{
    // Reads the first run of digits with its decimals. The sign is passed over, so "-2초" gives 2;
    // a comma ends the number, so "1,234" gives 1; and a number has to start with a digit, so ".5"
    // gives 5. Full-width digits are read too. The number 0 counts as no text and gives nothing,
    // although the text "0" gives 0.
    const std::vector<std::pair<Json, std::optional<double>>> cases = {
        {0, std::nullopt}, {"0", 0.0},    {"abc", std::nullopt}, {"30%", 30.0},         {"-2초", 2.0},
        {"1,234", 1.0},    {"2.5%", 2.5}, {".5", 5.0},           {"2.", 2.0},           {"１２％", 12.0},
        {12, 12.0},        {3.5, 3.5},    {"9레벨 당 +2", 9.0},  {kNull, std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ee::_first_number(value), expected) << value.dump();
}

// The line of a per-level stat holds two numbers, 9 for the levels and 2 for the value. The
// definition decides which is meant: per9_str takes the last one, while str_flat or no definition
// takes the first, here 9.
TEST(OptionText, ConditionNumberReadsTheLastNumberForPerLevelStats)
{
    const auto* per9 = ee::_def_by_key("additional", "per9_str");
    const auto* flat = ee::_def_by_key("additional", "str_flat");
    EXPECT_EQ(ee::_condition_number("캐릭터 기준 9레벨 당 STR : +2", per9), 2.0);
    EXPECT_EQ(ee::_condition_number("캐릭터 기준 9레벨 당 STR : +2", flat), 9.0);
    EXPECT_EQ(ee::_condition_number("STR", per9), std::nullopt);
    EXPECT_EQ(ee::_condition_number("STR +3", nullptr), 3.0);
}

TEST(OptionText, Normalisers)
{
    struct Case
    {
        Json value;
        std::string query_without_number;
        std::string phrase;
    };
    // _query_without_number() removes numbers, units and most punctuation. _option_phrase() goes
    // further and drops filler such as 증가, 감소 and the chance wording, so that an item's line and a
    // table label meet in one phrase: "모든 스킬의 MP 소모 : -15%" and "모든 스킬의 MP 소모 감소" both become
    // 모든스킬mp소모. The character 초 goes even inside a word, so 초월 is cut to 월. Full-width letters are
    // folded in the phrase only.
    const std::vector<Case> cases = {
        {"보공 30%", "보공", "보공"},
        {"공격력 +12", "공격력", "공격력"},
        {"재사용 -2초", "재사용", "재사용"},
        {"STR", "str", "str"},
        {"30%", "", ""},
        {"+12", "", ""},
        {"ＳＴＲ ： ＋１２％", "ｓｔｒ：＋", "str"},
        {" 초월 1.5초 ", "월", "월"},
        {"보스 몬스터 공격 시 데미지 : +30%", "보스몬스터공격시데미지", "보스몬스터공격시데미지"},
        {"STR : +12%", "str", "str"},
        {"STR %증가", "str증가", "str"},
        {"모든 스킬의 재사용 대기시간 : -2초", "모든스킬의재사용대기시간", "모든스킬재사용대기시간"},
        {"캐릭터 기준 9레벨 당 STR : +2", "캐릭터기준레벨당str", "캐릭터레벨당str"},
        {"캐릭터 9레벨 당 STR 증가", "캐릭터레벨당str증가", "캐릭터레벨당str"},
        {"<쓸만한 헤이스트> 스킬 사용 가능", "쓸만한헤이스트스킬사용가능", "쓸만한헤이스트"},
        {"<쓸만한 헤이스트> 스킬", "쓸만한헤이스트스킬", "쓸만한헤이스트"},
        {"공격 시 3% 확률로 138의 HP 회복", "공격시확률로의hp회복", "공격시hp회복"},
        {"피격 시 5% 확률로 데미지의 20% 무시", "피격시확률로데미지의무시", "피격시데미지무시"},
        {"피격 시 일정 확률로 데미지% 무시", "피격시일정확률로데미지무시", "피격시데미지무시"},
        {"모든 스킬의 MP 소모 : -15%", "모든스킬의mp소모", "모든스킬mp소모"},
        {"모든 스킬의 MP 소모 감소", "모든스킬의mp소모감소", "모든스킬mp소모"},
        {"피격 시 2% 확률로 7초간 무적", "피격시확률로간무적", "피격시간무적"},
        {"스킬증가", "스킬증가", "스킬"},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ee::_query_without_number(c.value), c.query_without_number) << c.value.dump();
        EXPECT_EQ(ee::_option_phrase(c.value), c.phrase) << c.value.dump();
    }
    // Unlike the two functions above, _opt_norm() keeps digits and the percent sign and removes
    // just spaces, underscores and the colon.
    EXPECT_EQ(ee::_opt_norm(" Boss_Damage : 30％ "), "bossdamage30%");
    EXPECT_EQ(ee::_opt_norm(0), "");
    // Full case folding: turning letters to lower case would leave ß as it is.
    EXPECT_EQ(ee::_opt_norm("ß"), "ss");
}

TEST(OptionText, SafeFilename)
{
    // A run of spaces or characters unfit for a file name becomes one underscore, and outer spaces
    // are trimmed first, so the name gets no underscore at either end.
    EXPECT_EQ(ee::safe_filename(" a:b/c  d "), "a_b_c_d");
    // Nothing usable is left, so a fixed name takes its place and the caller still gets a valid
    // file name.
    EXPECT_EQ(ee::safe_filename("   "), "result");
    EXPECT_EQ(ee::safe_filename("a<>|?*b"), "a_b");
    EXPECT_EQ(ee::safe_filename("a\"b"), "a_b");
    std::string long_name;
    for (int i = 0; i < 150; ++i)
        long_name += "가";
    // 가 takes three bytes in UTF-8, so 300 bytes are 100 characters. The limit counts characters;
    // a limit in bytes could cut one in the middle.
    EXPECT_EQ(ee::safe_filename(long_name), long_name.substr(0, 300));
}

// ---------------------------------------------------------------- candidates

TEST(OptionCandidates, RankTheWorkedExamples)
{
    struct Case
    {
        const char* mode;
        const char* text;
        // The expected keys in ranked order, best first.
        Strings keys;
    };
    // The unit narrows the choice: 공격력 offers both forms, "공격력 +12" the flat one and "공격력 12%" the
    // percent one. A number or unit without a name, such as "30%" or "초", offers nothing. The mode
    // sets the table searched, so 헤이스트 is found in potential and not in additional.
    const std::vector<Case> cases = {
        {"potential", "보공 30%", {"boss_damage", "attack_percent"}},
        {"potential", "보공", {"boss_damage", "attack_percent", "attack_flat"}},
        {"potential",
         "공",
         {"attack_percent", "attack_flat", "attack_hp_recovery", "attack_mp_recovery", "status_on_attack",
          "boss_damage"}},
        {"potential", "공격력", {"attack_percent", "attack_flat"}},
        {"potential", "공격력 +12", {"attack_flat"}},
        {"potential", "공격력 12%", {"attack_percent"}},
        {"potential", "공 12", {"attack_percent", "boss_damage"}},
        {"potential", "재사용 -2초", {"cooldown"}},
        {"potential", "STR", {"str_percent", "str_flat"}},
        {"potential", "str", {"str_percent", "str_flat"}},
        {"potential",
         "hp",
         {"max_hp_percent", "recovery_efficiency", "max_hp_flat", "attack_hp_recovery", "kill_hp_recovery"}},
        {"potential",
         "데미지",
         {"damage_percent", "damage_reflect", "damage_ignore_on_hit", "crit_damage", "boss_damage"}},
        {"potential",
         "퍼",
         {"magic_percent", "dex_percent", "int_percent", "luk_percent", "str_percent", "attack_percent",
          "damage_percent", "defense_percent", "all_stat_percent", "max_hp_percent", "max_mp_percent"}},
        {"potential", "무적시간 +1", {"invincible_duration"}},
        {"potential", "무적 5% 1초", {"invincible_duration", "chance_invincible"}},
        {"potential", "무적 1초", {"invincible_duration"}},
        {"potential", "보공 ３０％", {"boss_damage", "attack_percent"}},
        {"potential", "헤이스트", {"skill_haste"}},
        {"additional", "힘 +12", {"str_flat", "per9_str"}},
        {"additional", "레벨당 str", {"per9_str", "str_percent", "str_flat"}},
        {"additional", "9레벨당 힘 2", {"str_percent"}},
        {"additional", "헤이스트", {}},
        {"potential", "30%", {}},
        {"potential", "+12", {}},
        {"potential", "%", {}},
        {"potential", "초", {}},
        {"potential", "   ", {}},
        {"flame", "보공", {}},
    };
    // Comparing whole vectors checks the ranking as well as the membership.
    for (const auto& c : cases)
        EXPECT_EQ(keys_of(ee::_option_candidates(c.text, c.mode)), c.keys) << c.mode << " " << c.text;
    EXPECT_TRUE(ee::_option_candidates(kNull, "potential").empty());
    // The numbers 0 and false count as no query here, although clean_text() would turn them into
    // "0" and "False".
    EXPECT_TRUE(ee::_option_candidates(0, "potential").empty());
    EXPECT_TRUE(ee::_option_candidates(false, "potential").empty());
}

// ---------------------------------------------------------------- families and units

TEST(OptionFamilies, ResolveFamily)
{
    struct Case
    {
        const char* mode;
        Json value;
        // No value means that the text could not be pinned to a single family, whether nothing
        // fitted or too much did.
        std::optional<std::string> family;
    };
    // Display names, labels and aliases are accepted whatever their case or outer spaces. A text
    // resolves by mode: 보스 데미지 is an alias in the potential table, while additional cannot settle
    // on one family for it. "hp" fits MaxHP as well as several recovery families, so it stays
    // unresolved rather than taking the best-ranked one.
    const std::vector<Case> cases = {
        {"potential", " 공격력 ", "공격력"},
        {"potential", "maxhp", "MaxHP"},
        {"potential", "공격력 %증가", "공격력"},
        {"potential", "BOSS DAMAGE", "보스 몬스터 데미지"},
        {"potential", "보스 데미지", "보스 몬스터 데미지"},
        {"potential", "공", "공격력"},
        {"potential", "힘", "STR"},
        {"additional", "레벨당 str", "캐릭터 9레벨 당 STR"},
        {"additional", "보스 데미지", std::nullopt}, // suggestions name two families
        {"additional", "헤이스트", std::nullopt},
        {"potential", "   ", std::nullopt},
        {"potential", kNull, std::nullopt},
        {"potential", "데미지 무시 반사", std::nullopt},
        {"potential", "hp", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ee::_resolve_family(c.mode, c.value), c.family) << c.mode << " " << c.value.dump();
}

TEST(OptionFamilies, Suggestions)
{
    // Suggestions are family names, so str_percent and str_flat appear as one STR.
    EXPECT_EQ(ee::_family_suggestions("힘", "potential"), Strings{"STR"});
    EXPECT_EQ(ee::_family_suggestions("힘", "additional"), Strings{"STR"});
    EXPECT_TRUE(ee::_family_suggestions("   ", "potential").empty());
    // Follows the candidate ranking for the same text. Its six candidates become five families
    // because attack_percent and attack_flat merge.
    EXPECT_EQ(ee::_family_suggestions("공", "potential"),
              (Strings{"공격력", "공격 시 HP 회복", "공격 시 MP 회복", "공격 시 상태이상 적용", "보스 몬스터 데미지"}));
    // The limit counts families after merging. Counting candidates, a limit of 2 would be used up
    // by the two forms of 공격력 and would return one name.
    EXPECT_EQ(ee::_family_suggestions("공", "potential", 2), (Strings{"공격력", "공격 시 HP 회복"}));
    EXPECT_TRUE(ee::_family_suggestions("공", "potential", 0).empty());
}

TEST(OptionFamilies, UnitsAndConditionDefinitions)
{
    // The units follow the table, where the percent definition precedes the flat one.
    EXPECT_EQ(ee::_family_units("potential", "공격력"), (Strings{"%", "수치"}));
    EXPECT_EQ(ee::_family_units("potential", "스킬 재사용 대기시간"), Strings{"초"});
    EXPECT_EQ(ee::_family_units("potential", "쓸만한 헤이스트"), Strings{"값 없음"});
    // Expects the exact display name. An alias such as maxhp has to pass through _resolve_family()
    // first, which turns it into MaxHP.
    EXPECT_TRUE(ee::_family_units("potential", "maxhp").empty());

    struct Case
    {
        const char* mode;
        const char* family;
        const char* unit;
        std::string key; // "": no definition
    };
    // A family with two definitions needs a unit that picks one, so 공격력 with 값 없음 yields none.
    // 이동속도 has a single definition, which is found even with 값 없음.
    const std::vector<Case> cases = {
        {"potential", "공격력", "수치", "attack_flat"},
        {"potential", "공격력", "%", "attack_percent"},
        {"potential", "공격력", "값 없음", ""},
        {"potential", "공격력", "초", ""},
        {"potential", "공격력", "", ""},
        {"additional", "이동속도", "값 없음", "speed_flat"},
        {"potential", "쓸만한 헤이스트", "값 없음", "skill_haste"},
        {"potential", "스킬 재사용 대기시간", "초", "cooldown"},
    };
    for (const auto& c : cases) {
        const auto* def = ee::_resolve_condition_def(c.mode, c.family, c.unit);
        EXPECT_EQ(def ? def->key : "", c.key) << c.family << " " << c.unit;
    }
    EXPECT_EQ(ee::_def_by_key("potential", "cooldown")->display, "스킬 재사용 대기시간");
    // The two mappings are not inverses. Both "skill" and an unknown kind become 값 없음, so that
    // unit cannot be turned back into a kind and yields no value.
    EXPECT_EQ(ee::_unit_for_kind("skill"), "값 없음");
    EXPECT_EQ(ee::_unit_for_kind("odd"), "값 없음");
    EXPECT_EQ(ee::_kind_for_unit("값 없음"), std::nullopt);
    EXPECT_EQ(ee::_kind_for_unit("개"), std::nullopt);
    EXPECT_EQ(ee::_kind_for_unit("초"), "seconds");
}

// ---------------------------------------------------------------- semantic comparison

TEST(SemanticLineMatch, ComparesByDefinitionAndNumber)
{
    struct Case
    {
        Json actual;
        Json wanted;
        bool match;
    };
    // Numbers compare by value, so 12.0 equals 12 and 12.5 does not. A wanted text without a
    // number, like 힘, accepts whatever STR value the line has. For unknown options, containment is
    // not enough once digits are involved: "알 수 없는 효과 1" is a prefix of the line ending in 12, yet
    // it must fail. "<>" is reduced to nothing, and an empty text is contained in whatever line it
    // meets.
    const std::vector<Case> cases = {
        {"STR : +12%", "힘 12%", true},
        {"STR : +12.0%", "힘 12%", true},
        {"STR : +12.5%", "힘 12%", false},
        {"STR : +9%", "힘", true},
        {"STR %", "힘 12%", false}, // a wanted number needs a number on the line
        {"", "힘", false},
        {"STR : +12%", kNull, false},
        {"알 수 없는 효과 12", "알 수 없는", true}, // no option named: containment without digits
        {"알 수 없는 효과 12", "알 수 없는 효과 1", false},
        {"알 수 없는 효과 12", " 알 수 없는 효과 12 ", true},
        {"무엇이든", "<>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ee::_semantic_line_match(c.actual, c.wanted, "potential"), c.match)
            << c.actual.dump() << " / " << c.wanted.dump();
}
