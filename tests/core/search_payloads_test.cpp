/*
 * Checks when a character's payloads hold enough data to judge a search configuration, and what
 * verdict an equipment scan then reaches. Small builders assemble payloads, and tables of cases
 * vary one field or row at a time against an expected answer. The completeness tests ask whether a
 * field is present and readable, not whether it satisfies the condition. The verdict tests pass in
 * a simple matcher of their own, so they exercise scan order, presets and incomplete items apart
 * from the real matching rules. Unknown stands for data that cannot settle the question, NoMatch
 * for data that rules the character out.
 */
#include "kelvarn/core/search_payloads/search_payloads.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"

namespace sp = kelvarn::core::search_payloads;
using kelvarn::Json;

namespace {

// A value to place in the field under test, and whether the payload then counts as complete.
struct FieldCase
{
    Json value;
    bool complete;
};

// ---------------------------------------------------------------- basic

TEST(BasicComplete, WithoutConditionsEveryMapIsComplete)
{
    const Json cfg = Json::object();
    EXPECT_TRUE(sp::basic_complete(Json::object(), cfg));
    EXPECT_TRUE(sp::basic_complete({{"character_name", "x"}}, cfg));
    for (const Json& not_map : {Json(), Json::array(), Json("text"), Json{{"__kelvarn_missing__", true}}}) {
        // The missing-data marker is a map and carries nothing a condition reads.
        EXPECT_EQ(sp::basic_complete(not_map, cfg), not_map.is_object()) << not_map.dump();
    }
    EXPECT_FALSE(sp::basic_complete(Json(), cfg)); // no data at all
}

TEST(BasicComplete, GuildNeedsOnlyTheKey)
{
    const Json cfg = {{"guild", "길드"}};
    // A null guild name is still an answer; an absent key is not.
    EXPECT_TRUE(sp::basic_complete({{"character_guild_name", nullptr}}, cfg));
    EXPECT_FALSE(sp::basic_complete(Json::object(), cfg));
    // An empty guild states no condition, so the key is not needed.
    EXPECT_TRUE(sp::basic_complete(Json::object(), {{"guild", ""}}));
}

TEST(BasicComplete, CreationDateBeginsWithAYear)
{
    const Json cfg = {{"create_year", 2019}};
    // After trimming, the accepted values are four digits followed by the end or a hyphen. The
    // integer 2019 reads like its text, while 2019.0 has a point after the year and 20190503 a
    // fifth digit, so both fail.
    const std::vector<FieldCase> cases = {
        {"2019-05-03T00:00+09:00", true},
        {" 2019 ", true},
        {2019, true},
        {"2019-05-03", true},
        {"２０１９-01", true},
        {Json(), false},
        {"", false},
        {"19-05-03", false},
        {"2019/05/03", false},
        {"20190503", false},
        {2019.0, false},
        {true, false},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(sp::basic_complete({{"character_date_create", c.value}}, cfg), c.complete) << c.value.dump();
}

TEST(BasicComplete, AccessFlagIsOneOfTheTokens)
{
    const Json cfg = {{"access", "활성"}};
    // Completeness asks for a recognisable flag, not for one that is switched on, so "0" passes.
    // Letter case and outer blanks do not matter. The integer 1 is accepted but 1.0 is not.
    const std::vector<FieldCase> cases = {
        {"TRUE", true},  {" on ", true}, {"완료", true}, {1, true},        {true, true}, {"0", true},
        {Json(), false}, {"", false},    {"2", false},   {"maybe", false}, {1.0, false},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(sp::basic_complete({{"access_flag", c.value}}, cfg), c.complete) << c.value.dump();
    EXPECT_FALSE(sp::basic_complete(Json::object(), cfg));
    // A present false is a condition; "미적용" is none.
    EXPECT_FALSE(sp::basic_complete(Json::object(), {{"access", false}}));
    EXPECT_TRUE(sp::basic_complete(Json::object(), {{"access", "미적용"}}));
}

TEST(BasicComplete, LiberationIsDigitsOrAToken)
{
    const Json cfg = {{"liberation", "데스티니 1차 해방"}};
    // A sign or a decimal point makes the value unreadable, as text or as number. Zero and "false"
    // are valid answers.
    const std::vector<FieldCase> cases = {
        {"2", true},   {0, true},      {"false", true}, {" 12 ", true},  {"Yes", true},
        {"-1", false}, {"1.0", false}, {"", false},     {Json(), false}, {-1, false},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(sp::basic_complete({{"liberation_quest_clear", c.value}}, cfg), c.complete) << c.value.dump();
    // These values switch the condition off, so even an empty payload is complete.
    for (const Json& off : {Json("미적용"), Json(""), Json()})
        EXPECT_TRUE(sp::basic_complete(Json::object(), {{"liberation", off}})) << off.dump();
}

TEST(BasicComplete, IdentityNeedsTextsAndAWholeLevel)
{
    const Json good = {
        {"character_name", "하늘"}, {"character_level", 250}, {"character_class", "아크"}, {"world_name", "스카니아"}};
    const Json cfg = Json::object();
    // The third argument turns the identity check on; the configuration itself states nothing
    // here.
    EXPECT_TRUE(sp::basic_complete(good, cfg, true));
    // Fractions given as numbers are cut toward zero: 250.7 becomes 250, and -0.5 becomes 0 and
    // passes where rounding down would give -1. The text "12.5" is not cut but refused, and true
    // does not count as 1.
    const std::vector<FieldCase> levels = {
        {"0", true}, {0, true},     {" 12 ", true},  {250.7, true}, {-0.5, true},
        {-1, false}, {true, false}, {"12.5", false}, {"", false},   {Json(), false},
    };
    for (const FieldCase& c : levels) {
        Json payload = good;
        payload["character_level"] = c.value;
        EXPECT_EQ(sp::basic_complete(payload, cfg, true), c.complete) << c.value.dump();
    }
    Json blank_name = good;
    blank_name["character_name"] = "   ";
    EXPECT_FALSE(sp::basic_complete(blank_name, cfg, true));
    Json numeric_world = good;
    // A number is not converted to a text for the names.
    numeric_world["world_name"] = 3;
    EXPECT_FALSE(sp::basic_complete(numeric_world, cfg, true));
    Json no_class = good;
    no_class.erase("character_class");
    EXPECT_FALSE(sp::basic_complete(no_class, cfg, true));
    // The same payload passes once the identity check is off.
    EXPECT_TRUE(sp::basic_complete(no_class, cfg, false));
}

// ---------------------------------------------------------------- HEXA

Json core(Json level, const char* name = "코어A", const char* type = "스킬 코어")
{
    return {{"hexa_core_name", name}, {"hexa_core_type", type}, {"hexa_core_level", std::move(level)}};
}

// An empty vector becomes an empty array, not null; the tests below rely on that difference.
Json cores(std::vector<Json> rows)
{
    return {{"character_hexa_core_equipment", Json(std::move(rows))}};
}

TEST(HexaComplete, CoreLevelsAreStrictIntegersUpToThirty)
{
    // Stricter than the character level above: a text has to be the plain form of the number, so a
    // leading zero, a sign, a blank or a point fails. Even 30.0 is refused although it equals the
    // upper limit.
    const std::vector<FieldCase> cases = {
        {0, true},      {30, true},     {"30", true},  {"0", true},    {31, false},
        {-1, false},    {30.0, false},  {10.5, false}, {true, false},  {Json(), false},
        {"030", false}, {"+30", false}, {" 5", false}, {"5.0", false}, {"-1", false},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(sp::hexa_complete(cores({core(c.value)})), c.complete) << c.value.dump();
    // An absent level counts the same as the null one in the table.
    Json no_level = core(1);
    no_level.erase("hexa_core_level");
    EXPECT_FALSE(sp::hexa_complete(cores({no_level})));
}

TEST(HexaComplete, ListShapeNamesAndRepeatedCores)
{
    // An empty list is a complete answer, namely no cores; an absent or null list leaves the
    // question open.
    EXPECT_TRUE(sp::hexa_complete(cores({})));
    EXPECT_FALSE(sp::hexa_complete(Json::object()));
    EXPECT_FALSE(sp::hexa_complete({{"character_hexa_core_equipment", nullptr}}));
    EXPECT_FALSE(sp::hexa_complete({{"__kelvarn_missing__", true}}));
    EXPECT_FALSE(sp::hexa_complete(Json()));
    EXPECT_FALSE(sp::hexa_complete(cores({"row"})));
    EXPECT_FALSE(sp::hexa_complete(cores({core(1, "")})));
    Json no_type = core(1);
    no_type.erase("hexa_core_type");
    EXPECT_FALSE(sp::hexa_complete(cores({no_type})));

    // A core may be repeated if the copies agree. The same name and type at levels 10 and 11
    // contradict each other, while another type makes it a different core, so its level may
    // differ.
    EXPECT_TRUE(sp::hexa_complete(cores({core(10), core(10)})));
    EXPECT_FALSE(sp::hexa_complete(cores({core(10), core(11)})));
    EXPECT_TRUE(sp::hexa_complete(cores({core(10, "코어A", "스킬 코어"), core(11, "코어A", "강화 코어")})));
}

Json stat_row(Json main, Json sub1, Json sub2, Json grade)
{
    return {{"main_stat_level", std::move(main)},
            {"sub_stat_level_1", std::move(sub1)},
            {"sub_stat_level_2", std::move(sub2)},
            {"stat_grade", std::move(grade)}};
}

// The second and third lists default to empty arrays, so all three keys exist unless a test
// removes or nulls one.
Json stats(Json first, Json second = Json::array(), Json third = Json::array())
{
    return {{"character_hexa_stat_core", std::move(first)},
            {"character_hexa_stat_core_2", std::move(second)},
            {"character_hexa_stat_core_3", std::move(third)}};
}

TEST(HexaStatComplete, ThreeListsOfRowsWithMatchingGrades)
{
    EXPECT_TRUE(sp::hexa_stat_complete(stats(Json::array())));
    // The row itself is valid, 10 + 5 + 5 = 20, so the failure comes from the absent third list.
    Json missing_third = stats(Json::array({stat_row(10, 5, 5, 20)}));
    missing_third.erase("character_hexa_stat_core_3");
    EXPECT_FALSE(sp::hexa_stat_complete(missing_third));
    Json null_second = stats(Json::array());
    null_second["character_hexa_stat_core_2"] = nullptr;
    EXPECT_FALSE(sp::hexa_stat_complete(null_second));
    EXPECT_FALSE(sp::hexa_stat_complete({{"__kelvarn_missing__", true}}));
    EXPECT_FALSE(sp::hexa_stat_complete(Json()));

    struct RowCase
    {
        Json row;
        bool complete;
    };
    // The grade has to equal the sum of the three levels and stay within 20. The row 11, 0, 0 has
    // a matching grade of 11 and still fails, because a single level may not exceed 10. Levels are
    // strict, so 10.0 fails, while the grade is read loosely: 20.0, 20.7 and " 20 " all give 20,
    // and true gives 1. The text "20.0" is refused.
    const std::vector<RowCase> cases = {
        {stat_row(10, 5, 5, 20), true},
        {stat_row(10, 5, 5, 19), false},
        {stat_row(10, 10, 5, 25), false}, // above 20
        {stat_row(11, 0, 0, 11), false},
        {stat_row(10, 5, 5, "20"), true},
        {stat_row(10, 5, 5, " 20 "), true},
        {stat_row(10, 5, 5, 20.0), true},
        {stat_row(10, 5, 5, 20.7), true}, // cut toward zero
        {stat_row(1, 0, 0, true), true},
        {stat_row(10.0, 5, 5, 20), false},
        {stat_row(10, 5, 5, Json()), false},
        {stat_row(10, 5, 5, "20.0"), false},
        {"text", false},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(sp::hexa_stat_complete(stats(Json::array({c.row}))), c.complete) << c.row.dump();
        // The same row in the third list must be judged alike, which shows that the check does not
        // stop at the first list.
        EXPECT_EQ(sp::hexa_stat_complete(stats(Json::array(), Json::array(), Json::array({c.row}))), c.complete);
    }
}

// ---------------------------------------------------------------- equipment completeness

Json items(std::vector<Json> rows)
{
    return {{"item_equipment", Json(std::move(rows))}};
}

// A field given by the caller replaces the default, including item_name itself.
Json named(Json fields = Json::object())
{
    Json row = {{"item_name", "X"}};
    row.update(fields);
    return row;
}

// Judges one row in the current equipment, with presets left out.
bool row_complete(const Json& row, const Json& cfg)
{
    return sp::equipment_complete(items({row}), false, cfg);
}

TEST(EquipmentComplete, ListsAndRowsWithoutConditions)
{
    const Json cfg = Json::object();
    EXPECT_TRUE(sp::equipment_complete(items({}), false, cfg));
    EXPECT_FALSE(sp::equipment_complete({{"item_equipment", nullptr}}, false, cfg));
    EXPECT_FALSE(sp::equipment_complete(Json::object(), false, cfg));
    EXPECT_FALSE(sp::equipment_complete(Json(), false, cfg));
    EXPECT_TRUE(row_complete(named(), cfg));
    EXPECT_TRUE(row_complete(named(), Json())); // a null configuration states nothing
    EXPECT_FALSE(row_complete({{"item_name", ""}}, cfg));
    EXPECT_FALSE(sp::equipment_complete(items({"text"}), false, cfg));
    // An option that is present has to be a map or null, even when no condition reads it.
    EXPECT_FALSE(row_complete(named({{"item_add_option", ""}}), cfg));
    EXPECT_FALSE(row_complete(named({{"item_exceptional_option", 3}}), cfg));

    // Preset 2 is left out on purpose: that matters when presets are asked for and not otherwise.
    const Json presets = {{"item_equipment", Json::array()},
                          {"item_equipment_preset_1", Json::array()},
                          {"item_equipment_preset_3", Json::array()}};
    EXPECT_FALSE(sp::equipment_complete(presets, true, cfg));
    EXPECT_TRUE(sp::equipment_complete(presets, false, cfg));
    Json null_preset = presets;
    // Null is accepted for a preset, unlike for the current list, where it makes the payload
    // incomplete.
    null_preset["item_equipment_preset_2"] = nullptr;
    EXPECT_TRUE(sp::equipment_complete(null_preset, true, cfg));
    null_preset["item_equipment_preset_2"] = Json::object();
    EXPECT_FALSE(sp::equipment_complete(null_preset, true, cfg));
    // One unnamed row inside a preset is enough to make the whole payload incomplete.
    null_preset["item_equipment_preset_2"] = Json::array({named(), Json{{"item_name", nullptr}}});
    EXPECT_FALSE(sp::equipment_complete(null_preset, true, cfg));
}

TEST(EquipmentComplete, ConditionsDemandTheirFields)
{
    // The keys are present but null, which is enough for 잠재없음 yet not for a real grade such as 에픽.
    const Json potential_keys = {{"potential_option_grade", nullptr},
                                 {"potential_option_1", nullptr},
                                 {"potential_option_2", nullptr},
                                 {"potential_option_3", nullptr}};
    struct Case
    {
        Json cfg;
        // Merged over a row that otherwise holds just a name.
        Json row_fields;
        bool complete;
    };
    // Whether null will do depends on the field: a null item_exceptional_option satisfies its
    // condition, a null item_add_option does not satisfy the flame one. For potential_grade, 미적용
    // states nothing, whereas an empty text still demands the fields. Inside
    // scroll_option_conditions a blank entry is ignored, so dex is not required in that row. The
    // part condition accepts either the slot key or the part key. For soul_activation 활성, a name
    // and an option are not enough; the row needs an activation field as well.
    const std::vector<Case> cases = {
        {{{"cuttable_count", "0"}}, Json::object(), false},
        {{{"cuttable_count", "0"}}, {{"cuttable_count", 0}}, true},
        {{{"equipment_starforce", "17"}}, Json::object(), false},
        {{{"starforce", 22}}, {{"starforce", "22"}}, true},
        {{{"potential_grade", "잠재없음"}}, potential_keys, true},
        {{{"potential_grade", "잠재없음"}}, {{"potential_option_grade", "레어"}}, false},
        {{{"potential_grade", ""}}, Json::object(), false},
        {{{"potential_grade", "미적용"}}, Json::object(), true},
        {{{"additional_grade", "에픽"}}, potential_keys, false},
        {{{"flame_presence", "적용"}}, {{"item_add_option", nullptr}}, false},
        {{{"flame_presence", "적용"}}, {{"item_add_option", Json::object()}}, true},
        {Json::object(), {{"item_add_option", nullptr}}, true},
        {{{"exceptional_upgrade", "1"}}, {{"item_exceptional_option", nullptr}}, true},
        {{{"exceptional_upgrade", "1"}}, {{"item_exceptional_option", Json::object()}}, false},
        {{{"exceptional_upgrade", "1"}}, {{"item_exceptional_option", {{"exceptional_upgrade", 0}}}}, true},
        {{{"exceptional_upgrade", "1"}}, Json::object(), false},
        {{{"scroll_option_conditions", {{"str", "5"}, {"dex", "  "}}}}, {{"item_etc_option", {{"str", "3"}}}}, true},
        {{{"scroll_option_conditions", {{"str", "5"}}}}, {{"item_etc_option", {{"dex", "3"}}}}, false},
        {{{"scroll_option_conditions", {{"str", "5"}}}}, {{"item_etc_option", nullptr}}, false},
        {{{"equipment_part", "무기"}}, {{"item_equipment_slot", nullptr}}, true},
        {{{"equipment_part", "무기"}}, {{"item_equipment_part", "무기"}}, true},
        {{{"equipment_part", "무기"}}, Json::object(), false},
        {{{"soul_name", "소울"}}, {{"soul_name", nullptr}}, true},
        {{{"soul_option", "공격력"}}, Json::object(), false},
        {{{"soul_potential_conditions", {{{"line", 1}, {"value", "x"}}}}}, {{"soul_potential_grade", nullptr}}, false},
        {{{"soul_potential_grade", "레어"}},
         {{"soul_potential_grade", "레어"},
          {"soul_potential_option_1", ""},
          {"soul_potential_option_2", ""},
          {"soul_potential_option_3", ""}},
         true},
        {{{"soul_activation", "미적용"}}, {{"soul_name", "s"}, {"soul_option", "o"}}, true},
        {{{"soul_activation", "활성"}}, {{"soul_name", "s"}, {"soul_option", "o"}}, false},
        {{{"soul_activation", "활성"}}, {{"soul_active_flag", nullptr}}, true},
        {{{"soul_amplification", 0}}, Json::object(), false}, // 0 is an active soul value
    };
    for (const Case& c : cases)
        EXPECT_EQ(row_complete(named(c.row_fields), c.cfg), c.complete) << c.cfg.dump() << " " << c.row_fields.dump();
}

TEST(EquipmentComplete, SoulFieldsAreFoundAtAnyDepth)
{
    // Picked by position, so reordering soul_fields changes what this test checks.
    const auto& attack = sp::soul_fields[0];
    const auto& activation = sp::soul_fields[3];
    auto has = [](const sp::SoulField& field, const Json& row) {
        return sp::_has_soul_field(row, field.aliases, field.tokens);
    };
    // The keys along the path are read together, with case, blanks and underscores ignored; here
    // soul and attack power jointly name the field.
    EXPECT_TRUE(has(attack, {{"soul", {{"attack power", 3}}}}));
    // An alias has to be one key. The path soul, pad spells the same letters as soul_pad but does
    // not count as that alias.
    EXPECT_FALSE(has(attack, {{"soul", {{"pad", 3}}}}));
    // The key decides, not the value, so null is enough.
    EXPECT_TRUE(has(attack, {{"SOUL_PAD", nullptr}}));
    // The walk also enters arrays and goes on past an element that holds nothing.
    EXPECT_TRUE(has(attack, {{"x", Json::array({Json::object(), {{"soul_pad", ""}}})}}));
    EXPECT_TRUE(has(activation, {{"Soul Inactive", false}}));
    // The option's text mentions attack, but texts are not searched; the keys do not name it.
    EXPECT_FALSE(has(attack, {{"soul_name", "s"}, {"soul_option", "공격력 +3%"}}));
    // An alias holding a map is no field itself; the walk goes on inside it.
    EXPECT_FALSE(has(attack, {{"soul_pad", Json::object()}}));
    EXPECT_FALSE(has(attack, {{"soul_pad", {{"value", 1}}}})); // "soulpadvalue" holds no attack token
    // The tokens may be spread over several levels, here soul, attack and power.
    EXPECT_TRUE(has(attack, {{"soul", {{"attack", {{"power", 1}}}}}}));
    EXPECT_FALSE(has(attack, "soul_pad"));
}

// ---------------------------------------------------------------- equipment verdict

// Judges the star-force and soul-name conditions a configuration states, and refuses marked items.
bool fake_matches(const Json& item, const Json& cfg)
{
    // An absent or empty condition asks for nothing. The configuration's equipment_starforce is
    // compared with the item's starforce, while soul_name has the same key on both sides.
    for (const char* key : {"equipment_starforce", "soul_name"}) {
        const Json wanted = cfg.value(key, Json(""));
        const std::string field = key == std::string("soul_name") ? "soul_name" : "starforce";
        // An absent item field reads as null and so fails a stated condition.
        if (wanted != "" && item.value(field, Json()) != wanted)
            return false;
    }
    return !item.value("reject", false);
}

Json item(const char* name, Json fields = Json::object())
{
    Json row = {{"item_name", name}};
    row.update(fields);
    return row;
}

// Presets default to empty arrays rather than null or absent, so a scan with presets runs through
// them without a shape problem.
Json equipment(Json current, Json p1 = Json::array(), Json p2 = Json::array(), Json p3 = Json::array())
{
    return {{"item_equipment", std::move(current)},
            {"item_equipment_preset_1", std::move(p1)},
            {"item_equipment_preset_2", std::move(p2)},
            {"item_equipment_preset_3", std::move(p3)}};
}

// Fixes the matcher to fake_matches; the test that records calls passes its own and calls
// equipment_verdict directly.
sp::EquipmentVerdict verdict(const Json& payload, bool presets, const Json& cfg = Json::object())
{
    return sp::equipment_verdict(payload, presets, cfg, fake_matches);
}

TEST(EquipmentVerdict, ShapeProblemsAreUnknown)
{
    EXPECT_EQ(verdict(Json::array(), true).verdict, sp::Verdict::Unknown);
    EXPECT_EQ(verdict(Json(), true).verdict, sp::Verdict::Unknown); // no data for the character
    EXPECT_EQ(verdict({{"item_equipment", nullptr}}, false).verdict, sp::Verdict::Unknown);
    EXPECT_EQ(verdict(Json::object(), false).verdict, sp::Verdict::Unknown);
    // An unnamed item ends the scan, even one whose name would never match.
    const Json cfg = {{"item_name", "숄더"}};
    // The second item would match, yet the unnamed one before it already makes the result unknown.
    EXPECT_EQ(verdict(equipment({item(""), item("숄더")}), false, cfg).verdict, sp::Verdict::Unknown);
    EXPECT_EQ(sp::verdict_text(sp::Verdict::Unknown), "unknown");
    EXPECT_EQ(sp::verdict_text(sp::Verdict::NoMatch), "no_match");
    EXPECT_EQ(sp::verdict_text(sp::Verdict::Match), "match");
}

TEST(EquipmentVerdict, ScansCurrentEquipmentFirstAndPresetsOnRequest)
{
    // Preset 1 is a text, not a list. It does no harm while presets are not requested and makes
    // the verdict unknown once they are.
    const Json broken_presets = {{"item_equipment", Json::array()}, {"item_equipment_preset_1", "broken"}};
    const auto none = verdict(broken_presets, false);
    EXPECT_EQ(none.verdict, sp::Verdict::NoMatch);
    EXPECT_FALSE(none.match.has_value());
    EXPECT_EQ(verdict(broken_presets, true).verdict, sp::Verdict::Unknown);

    const auto both = verdict(equipment({item("모자")}, {item("장갑")}), true);
    // An assertion that ends the test, because the lines after it read the optional match, which
    // is empty for the other verdicts.
    ASSERT_EQ(both.verdict, sp::Verdict::Match);
    // Both lists hold an acceptable item; the current equipment wins because it is scanned first.
    EXPECT_EQ(both.match->source, "현재 장비");
    EXPECT_EQ(both.match->item, item("모자"));

    // Preset 2 absent: only a match found before it survives.
    Json no_p2 = equipment({item("모자", {{"reject", true}})}, {item("장갑", {{"reject", true}})});
    // The items before the gap are rejected, so the scan reaches the absent preset and cannot rule
    // the character out.
    no_p2.erase("item_equipment_preset_2");
    EXPECT_EQ(verdict(no_p2, true).verdict, sp::Verdict::Unknown);
    // Now preset 1 holds an accepted item, and the scan ends there before it meets the gap.
    no_p2["item_equipment_preset_1"] = Json::array({item("장갑")});
    const auto early = verdict(no_p2, true);
    ASSERT_EQ(early.verdict, sp::Verdict::Match);
    EXPECT_EQ(early.match->source, "프리셋 1");

    // A null preset is passed over, unlike an absent one. The label keeps the preset's own number,
    // so the match is reported from preset 2 although preset 1 held no list.
    const auto skipped = verdict(equipment(Json::array(), nullptr, Json::array({item("벨트")})), true);
    ASSERT_EQ(skipped.verdict, sp::Verdict::Match);
    EXPECT_EQ(skipped.match->source, "프리셋 2");
}

TEST(EquipmentVerdict, NameTestThenMatcherOnCompleteData)
{
    const Json cfg = {{"item_name", "숄더"}, {"item_name_mode", "이름 포함"}};
    // The ring fails the name test and the scan moves on; the second name merely contains the
    // wanted text, which this mode allows.
    const auto named_match = verdict(equipment({item("반지"), item("앱솔랩스 숄더")}), false, cfg);
    ASSERT_EQ(named_match.verdict, sp::Verdict::Match);
    EXPECT_EQ(named_match.match->item["item_name"], "앱솔랩스 숄더");

    const Json exact = {{"item_name", "숄더"}, {"item_name_mode", "정확히 일치"}};
    EXPECT_EQ(verdict(equipment({item("앱솔랩스 숄더")}), false, exact).verdict, sp::Verdict::NoMatch);

    // A rejected item lets the scan go on.
    EXPECT_EQ(verdict(equipment({item("숄더", {{"reject", true}})}), false, cfg).verdict, sp::Verdict::NoMatch);
    const auto next = verdict(equipment({item("숄더", {{"reject", true}}), item("숄더 2")}), false, cfg);
    ASSERT_EQ(next.verdict, sp::Verdict::Match);
    EXPECT_EQ(next.match->item["item_name"], "숄더 2");
}

TEST(EquipmentVerdict, IncompleteItemIsRuledOutOnlyByAGroupItCanBeJudgedOn)
{
    // The item holds its star force but no soul_name field.
    const Json cfg = {{"equipment_starforce", "22"}, {"soul_name", "소울"}};
    // Star force 17 already contradicts the wanted 22, so the unreadable soul name cannot change
    // the outcome.
    const Json failing = equipment({item("무기", {{"starforce", "17"}})});
    EXPECT_EQ(verdict(failing, false, cfg).verdict, sp::Verdict::NoMatch);
    // The star force agrees here, so the verdict hangs on the soul name, which the item does not
    // state.
    const Json passing = equipment({item("무기", {{"starforce", "22"}})});
    EXPECT_EQ(verdict(passing, false, cfg).verdict, sp::Verdict::Unknown);
    // Ruled out, the scan goes on to a complete item.
    const Json then =
        equipment({item("무기", {{"starforce", "17"}}), item("보조", {{"starforce", "22"}, {"soul_name", "소울"}})});
    // The match has to be the second item, which holds both fields with the wanted values.
    const auto found = verdict(then, false, cfg);
    ASSERT_EQ(found.verdict, sp::Verdict::Match);
    EXPECT_EQ(found.match->item["item_name"], "보조");
}

TEST(EquipmentVerdict, PartialConfigurationsStateOneConditionAlone)
{
    // The soul and potential conditions name fields that the item below lacks, and the blank
    // cuttable_count states nothing, which leaves star force as the one group to judge.
    const Json cfg = {{"job", "아크"},
                      {"equipment_starforce", "22"},
                      {"soul_name", "소울"},
                      {"potential_grade", "레전드리"},
                      {"cuttable_count", ""}};
    std::vector<Json> seen;
    // Keeps each configuration it is given before judging, so the test can see how often the
    // matcher ran and with what. Its answer still comes from fake_matches: 17 against 22 rejects
    // the item.
    auto recording = [&seen](const Json& row, const Json& c) {
        seen.push_back(c);
        return fake_matches(row, c);
    };
    const Json payload = equipment({item("무기", {{"starforce", "17"}})});
    EXPECT_EQ(sp::equipment_verdict(payload, false, cfg, recording).verdict, sp::Verdict::NoMatch);
    ASSERT_EQ(seen.size(), 1u); // only the star-force group is complete on this item
    // What the matcher should receive: the job is carried over, the name and the other groups are
    // set to values that ask for nothing, and the star-force condition keeps its 22. The soul name
    // and the blank cuttable_count are absent altogether. The order of keys does not affect the
    // comparison.
    const Json expected = {{"job", "아크"},
                           {"item_name", ""},
                           {"item_name_mode", "이름 포함"},
                           {"starforce", ""},
                           {"potential_grade", "미적용"},
                           {"potential_conditions", Json::array()},
                           {"additional_grade", "미적용"},
                           {"additional_conditions", Json::array()},
                           {"flame_presence", "미적용"},
                           {"flame_conditions", Json::array()},
                           {"equipment_starforce", "22"}};
    EXPECT_EQ(seen[0], expected);
}

} // namespace
