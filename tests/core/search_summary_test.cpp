/*
 * Checks the Korean summary texts that search_summary builds from a configuration, in a full and a
 * brief form. The full text has a fixed layout, with the scope on line one, the conditions on line
 * two and details from line three on, and the helpers pick their part by that position. A line
 * added or moved near the top would therefore upset many tests at once. The last two tests call
 * the functions for option lists and for the combat power basis directly. Expected texts are
 * compared literally, spaces and separators included.
 */
#include "kelvarn/core/search_summary/search_summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/job_warnings.h"

namespace ss = kelvarn::core::search_summary;
using kelvarn::Json;

namespace {

// A std::string, so that + in the case tables joins texts; two bare literals could not be added.
const std::string kHead = "적용 조건 · ";

// Splits at newlines and always returns at least one entry: n newlines give n + 1 lines, and a
// trailing newline gives an empty last line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

std::string scope_of(const Json& cfg)
{
    return lines(ss::search_summary(cfg).full)[0];
}

std::string conditions_of(const Json& cfg)
{
    // Index 1 relies on the conditions line being present in every summary; even an empty
    // configuration produces it.
    return lines(ss::search_summary(cfg).full)[1];
}

std::vector<std::string> details_of(const Json& cfg)
{
    // The result needs a name because both iterators must come from the same vector. With exactly
    // two lines, begin + 2 equals end and the details are empty.
    auto all = lines(ss::search_summary(cfg).full);
    return {all.begin() + 2, all.end()};
}

TEST(SearchSummary, EmptyConfigurationGivesTwoLines)
{
    const auto texts = ss::search_summary(Json::object());
    // Missing values leave their gaps in place: no date gives two spaces after 과거, and no levels
    // give "Lv.~".
    const std::string expected = "적용 조건 · 과거  · Lv.~ · 전체 직업 · 전체 월드\n현재 장비만";
    EXPECT_EQ(texts.brief, expected);
    EXPECT_EQ(texts.full, expected);
}

TEST(SearchSummary, ScopeLine)
{
    // World types 0 and 1 together read as all worlds. A job and group of "전체" print just that
    // word, whereas missing ones print "전체 직업".
    const Json cfg = {{"date", "2025-01-01"}, {"min_level", 290},      {"max_level", 295}, {"job_group", "전체"},
                      {"job", "전체"},        {"world_types", {0, 1}}, {"world_name", ""}, {"include_presets", true}};
    const auto texts = ss::search_summary(cfg);
    const std::string expected = "적용 조건 · 과거 2025-01-01 · Lv.290~295 · 전체 · 전체 월드\n프리셋 포함";
    EXPECT_EQ(texts.brief, expected);
    EXPECT_EQ(texts.full, expected);

    struct Case
    {
        Json cfg;
        std::string scope;
    };
    // A live search replaces the date even when one is given, and character_realtime set to 1
    // counts as true. A single world type prints its group name, while an empty list means all
    // worlds. The more specific entry wins: a world name over the world types, a job over its job
    // group.
    const std::vector<Case> cases = {
        {{{"live_search", true}, {"date", "2025-01-01"}}, kHead + "현재 API · Lv.~ · 전체 직업 · 전체 월드"},
        {{{"character_realtime", 1}}, kHead + "현재 API · Lv.~ · 전체 직업 · 전체 월드"},
        {{{"world_types", {1}}}, kHead + "과거  · Lv.~ · 전체 직업 · 에오스·핼리오스"},
        {{{"world_types", {0}}}, kHead + "과거  · Lv.~ · 전체 직업 · 전체 일반 월드"},
        {{{"world_types", Json::array()}}, kHead + "과거  · Lv.~ · 전체 직업 · 전체 월드"},
        {{{"world_types", {1}}, {"world_name", "스카니아"}}, kHead + "과거  · Lv.~ · 전체 직업 · 스카니아"},
        {{{"job_group", "전사"}}, kHead + "과거  · Lv.~ · 전사 · 전체 월드"},
        {{{"job_group", "전사"}, {"job", "히어로"}}, kHead + "과거  · Lv.~ · 히어로 · 전체 월드"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scope_of(c.cfg), c.scope) << c.cfg.dump();
}

TEST(SearchSummary, CandidateCollectionLeadsTheDetails)
{
    EXPECT_EQ(details_of({{"max_pages", 20}, {"rank_auto_expand", true}, {"rank_max_pages", 1200}}),
              std::vector<std::string>{"후보 수집: 초기 20페이지 · 자동 확대 최대 1,200페이지"});
    EXPECT_EQ(details_of({{"max_pages", 20}, {"rank_auto_expand", false}, {"rank_max_pages", 1200}}),
              std::vector<std::string>{"후보 수집: 초기 20페이지 · 자동 확대 끔"});
    // Without rank_max_pages, a start of 1500 pages also shows 1,500 as the expansion limit, so
    // the limit does not read lower than the start.
    EXPECT_EQ(details_of({{"max_pages", 1500}, {"rank_auto_expand", true}}),
              std::vector<std::string>{"후보 수집: 초기 1,500페이지 · 자동 확대 최대 1,500페이지"});
    // Zero starting pages drop the whole line, even with automatic expansion on.
    EXPECT_TRUE(details_of({{"max_pages", 0}, {"rank_auto_expand", true}}).empty());
}

TEST(SearchSummary, CombatRangeWithItsNotices)
{
    const std::string combat = "전투력 340,000,000 이상 (기준일 API 전투력) · 현재 장비만";
    // The notices are taken from the library, so their wording can change without touching this
    // test; what is checked is which ones appear and in what order.
    const std::string xenon = kelvarn::core::combat_power::combat_job_warning(Json("제논"));
    const std::string special(kelvarn::core::combat_power::SPECIAL_JOB_WARNING);
    const std::string combat_warning(ss::COMBAT_WARNING);
    const std::string preset_warning(ss::PRESET_COMBAT_WARNING);
    // An empty text would mean that this job has no notice, and its case below would prove
    // nothing, so the test stops here.
    ASSERT_FALSE(xenon.empty());

    struct Case
    {
        Json cfg;
        std::vector<std::string> details;
    };
    // The general warning comes first, then at most one job notice. Searching all jobs ("전체")
    // brings the special notice, but leaving the job out brings none.
    const std::vector<Case> cases = {
        {{{"combat_min", 340000000}, {"job", "전체"}}, {combat_warning, special}},
        {{{"combat_min", 340000000}, {"job", "데몬어벤져"}}, {combat_warning, special}},
        {{{"combat_min", 340000000}, {"job", "제논"}}, {combat_warning, xenon}},
        {{{"combat_min", 340000000}, {"job", "히어로"}}, {combat_warning}},
        {{{"combat_min", 340000000}}, {combat_warning}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conditions_of(c.cfg), combat) << c.cfg.dump();
        EXPECT_EQ(details_of(c.cfg), c.details) << c.cfg.dump();
    }
    // Inferring preset values adds its notice between the general and the job notice, and also
    // changes the basis named in brackets on the conditions line.
    const Json inferred = {{"combat_min", 340000000}, {"job", "전체"}, {"infer_preset_combat", true}};
    EXPECT_EQ(details_of(inferred), (std::vector<std::string>{combat_warning, preset_warning, special}));
    EXPECT_EQ(conditions_of(inferred), "전투력 340,000,000 이상 (기준일 API 전투력 + 프리셋 예상값) · 현재 장비만");
}

TEST(SearchSummary, RangesAndSingleValues)
{
    struct Case
    {
        Json cfg;
        std::string conditions;
    };
    // Null means no condition, but 0 is a real bound: 0 and 0 print "0~0". Numeric text is
    // formatted like a number, so "1234.50" becomes 1,234.5, while unreadable text shows a dash
    // and keeps its condition. Years are printed without a thousands separator, and a grade of
    // "미적용" adds nothing.
    const std::vector<Case> cases = {
        {{{"union_level_max", 8000}}, "유니온 8,000 이하 · 현재 장비만"},
        {{{"union_level_min", 0}, {"union_level_max", 0}}, "유니온 0~0 · 현재 장비만"},
        {{{"union_level_min", nullptr}, {"union_level_max", nullptr}}, "현재 장비만"},
        {{{"hexa_fragment_min", "1234.50"}}, "HEXA 조각 1,234.5 이상 · 현재 장비만"},
        {{{"arcane_force_min", "many"}}, "아케인 — 이상 · 현재 장비만"},
        {{{"soul_activation", "비활성"}}, "소울 활성 상태 비활성 소울만 · 현재 장비만"},
        {{{"soul_activation", "활성"}}, "소울 활성 상태 활성 소울만 · 현재 장비만"},
        {{{"potential_grade", "미적용"}}, "현재 장비만"},
        {{{"potential_grade", ""}}, "현재 장비만"},
        {{{"create_year", 2019}}, "생성년도 2019 · 현재 장비만"},
        {{{"cuttable_count", 0}}, "가위 0 · 현재 장비만"},
        {{{"starforce", 22}}, "장비 스타포스 22 · 현재 장비만"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conditions_of(c.cfg), c.conditions) << c.cfg.dump();
    // Value table order, then ranges, then list counts, then the equipment scope.
    const Json cfg = {{"flame_presence", "적용"},
                      {"item_name", "숄더"},
                      {"union_level_min", 1},
                      {"hexa_conditions", {{{"type", "스킬 코어"}, {"name", "코어A"}, {"level", 20}}}},
                      {"guild", "길드"}};
    // flame_presence stands first in the map but is printed after item and guild, so the order
    // does not follow the configuration. The HEXA list appears here only as a count.
    EXPECT_EQ(conditions_of(cfg), "장비 숄더 · 길드 길드 · 추옵 적용 · 유니온 1 이상 · HEXA 1개 · 현재 장비만");
    // The entries behind the count are spelled out in the details.
    EXPECT_EQ(details_of(cfg), std::vector<std::string>{"HEXA: 코어A Lv.20"});
}

TEST(SearchSummary, EquipmentScopeAndComparisonSettings)
{
    // With the filter off, the item name mode is left out because nothing is compared, but the
    // ranking date stays, since it does not concern equipment.
    const Json off = {{"use_equipment_filter", false}, {"item_name_mode", "이름 포함"}, {"ranking_date", "2025-01-01"}};
    EXPECT_EQ(conditions_of(off), "장비 조건 없음 · 검사 생략");
    EXPECT_EQ(details_of(off), std::vector<std::string>{"후보 랭킹 기준: 2025-01-01"});
    Json on = off;
    on["use_equipment_filter"] = true;
    EXPECT_EQ(conditions_of(on), "현재 장비만");
    EXPECT_EQ(details_of(on), (std::vector<std::string>{"후보 랭킹 기준: 2025-01-01", "장비명 비교: 이름 포함"}));
    // Only the boolean false skips the equipment checks.
    EXPECT_EQ(conditions_of({{"use_equipment_filter", 0}, {"include_presets", true}}), "프리셋 포함");

    // These notes follow the equipment scope. need_combat_stat alone says that only API values are
    // used; together with inference, the text names the inference instead.
    EXPECT_EQ(conditions_of({{"need_combat_stat", true}}), "현재 장비만 · API 전투력만");
    EXPECT_EQ(conditions_of({{"need_combat_stat", true}, {"infer_preset_combat", true}}),
              "현재 장비만 · 프리셋 전투력 유추 체크");
}

TEST(SearchSummary, HexaResourceBasis)
{
    EXPECT_EQ(details_of({{"use_hexa_resource_filter", true}}),
              std::vector<std::string>{"HEXA 강화량: 현재 코어 강화량 기준 · 솔 야누스 포함 · HEXA 스탯 제외(HEXA 스킬 "
                                       "누적 소모량만 계산) · 보유량/실제 누적 소비량 아님"});
    // Including the HEXA stat swaps only the middle part of the sentence; the beginning and the
    // closing disclaimer stay the same.
    EXPECT_EQ(details_of({{"use_hexa_resource_filter", true}, {"hexa_include_stat", true}}),
              std::vector<std::string>{"HEXA 강화량: 현재 코어 강화량 기준 · 솔 야누스 포함 · HEXA 스탯 활성화+조각 "
                                       "추정 범위 포함(경계는 추정 일치) · 보유량/실제 누적 소비량 아님"});
}

TEST(SearchSummary, ConditionListsCountAndDetail)
{
    const Json cfg = {{"potential_conditions",
                       {{{"key", "str_percent"}, {"display", "STR"}, {"unit", "%"}, {"value", 12}},
                        {{"key", "boss_damage"}, {"unit", "%"}, {"value", 30}},
                        {{"key", "attack_power"}, {"display", "공격력"}, {"unit", "수치"}}}}};
    // All three entries are counted, including the one without a value.
    EXPECT_EQ(conditions_of(cfg), "잠재능력 3개 · 현재 장비만");
    // The display text is used when given; otherwise the key is looked up, so boss_damage becomes
    // 보공. The unit "%" follows its number directly, and a missing value is stated in words.
    EXPECT_EQ(details_of(cfg), std::vector<std::string>{"잠재능력: STR 12% / 보공 30% / 공격력 값 없음"});
}

// Conditions of a given code-point length: the item name fills up the line after "장비 " and " · 현재 장비만".
Json config_with_conditions_line(std::size_t length)
{
    // The fixed part has 12 code points, so a length of 156 needs a name of 144 syllables. length
    // must not be below 12: the unsigned subtraction would wrap and the loop would run practically
    // without end.
    const std::size_t fixed = kelvarn::py::cp_len("장비  · 현재 장비만");
    std::string name;
    for (std::size_t i = 0; i < length - fixed; ++i)
        name += "가";
    return {{"item_name", name}, {"date", "2025-01-01"}};
}

TEST(SearchSummary, BriefCutsLongConditionsLines)
{
    const auto cut = ss::search_summary(config_with_conditions_line(156));
    const std::string line = lines(cut.full)[1];
    // Confirms the helper's arithmetic first; if the line had another length, the checks below
    // would not test the limit.
    ASSERT_EQ(kelvarn::py::cp_len(line), 156u);
    // The cut counts code points, since a cut by bytes could split a Korean syllable. 156 becomes
    // 152 plus the ellipsis, so 153.
    EXPECT_EQ(lines(cut.brief)[1], kelvarn::py::cp_slice(line, 0, 152) + "…");
    EXPECT_EQ(kelvarn::py::cp_len(lines(cut.brief)[1]), 153u);
    EXPECT_EQ(lines(cut.brief)[0], lines(cut.full)[0]);

    // 155 is the longest line left whole. One more code point costs four, so a cut line ends up
    // shorter than the limit.
    const auto whole = ss::search_summary(config_with_conditions_line(155));
    EXPECT_EQ(whole.brief, whole.full);
    EXPECT_EQ(kelvarn::py::cp_len(lines(whole.brief)[1]), 155u);
}

TEST(OptionText, ConditionsAndScrollMaps)
{
    struct Case
    {
        Json conditions;
        std::string text;
    };
    // The extra pair of braces makes a list of condition maps; the last three cases are plain maps
    // from option to value. A name comes from display or label, then from the key's known short
    // name, then from the key itself, as with unknown_key and foo. The unit "수치" is not printed,
    // and 1500.50 gives 1,500.5 both as number and as text.
    const std::vector<Case> cases = {
        {{{{"key", "str_percent"}, {"display", "STR"}, {"unit", "%"}, {"value", 12}}}, "STR 12%"},
        {{{{"field", "all_stat"}, {"label", "올스탯"}, {"unit", "수치"}, {"value", 6}}}, "올스탯 6"},
        {{{{"type", "스킬 코어"}, {"name", "코어A"}, {"level", 20}}}, "코어A Lv.20"},
        {{{{"line", 2}, {"value", "마력 +3%"}}}, "2번째 줄 마력 +3%"},
        {{{{"key", "max_hp"}, {"display", "최대 HP"}, {"unit", "수치"}, {"value", 1500.50}}}, "최대 HP 1,500.5"},
        {{{{"key", "max_hp"}, {"unit", ""}, {"value", "1500.50"}}}, "HP 1,500.5"},
        {{{{"key", "unknown_key"}, {"value", nullptr}}}, "unknown_key 값 없음"},
        {{{{"key", "boss_damage"}, {"value", 30}}, {{"field", "str"}, {"value", 5}}}, "보공 30 / STR 5"},
        {{{"str", "15"}, {"attack_power", "40"}}, "STR 15 / 공격력 40"},
        {{{"boss_damage", 30}, {"max_hp_rate", 10}}, "보공 30 / HP 10"},
        {{{"foo", 3}}, "foo 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ss::_option_text(c.conditions), c.text) << c.conditions.dump();
}

TEST(CombatBasis, NamesTheComparedCombatPower)
{
    struct Case
    {
        Json cfg;
        std::string text;
    };
    // Either live flag is enough, so live_search false does not cancel character_realtime true.
    // With inference on, a live search drops the leading word and does not say 현재. Flags count by
    // truth value: 1 is on, null is off.
    const std::vector<Case> cases = {
        {Json::object(), "기준일 API 전투력"},
        {{{"live_search", true}}, "현재 API 전투력"},
        {{{"character_realtime", true}}, "현재 API 전투력"},
        {{{"infer_preset_combat", true}}, "기준일 API 전투력 + 프리셋 예상값"},
        {{{"infer_preset_combat", true}, {"character_realtime", true}, {"live_search", false}},
         "API 전투력 + 프리셋 예상값"},
        {{{"infer_preset_combat", false}, {"live_search", 1}}, "현재 API 전투력"},
        {{{"infer_preset_combat", nullptr}, {"live_search", ""}}, "기준일 API 전투력"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ss::combat_basis(c.cfg), c.text) << c.cfg.dump();
}

} // namespace
