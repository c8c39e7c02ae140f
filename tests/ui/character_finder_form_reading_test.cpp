// The finder page's form reading: the search configuration, its refusals and the small readers,
// on the built page with the clock at 10:00 Korea time on 2025-03-10.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace clock = kelvarn::clock;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;

// Takes a Korea wall-clock time and returns the UTC instant: the fields are first counted as if
// they were UTC, then the offset is taken off. 2025-03-10 10:00 therefore becomes 01:00 UTC on the
// same day.
clock::UtcTime kst(int year, unsigned month, unsigned day, int hour, int minute)
{
    using namespace std::chrono;
    // The parameters year, month and day hide the chrono types of the same names, so the types
    // have to be written with their full std::chrono qualification even under the using directive.
    return sys_days(year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}) +
           hours(hour) + minutes(minute) - clock::KST_OFFSET;
}

// Finds an edit by its key with a linear walk over the page's extra_edits and gives nullptr for an
// unknown key. The cases below dereference the result at once, so they must pass a key the page
// really has. These are the form's own keys, not those of the configuration: "soul_atk" here ends
// up as "soul_attack_power" there.
QLineEdit* extra(DetailedCharacterFinderModule& page, const char* key)
{
    for (const auto& [name, edit] : page.extra_edits)
        if (name == QLatin1String(key))
            return edit;
    return nullptr;
}

class FormReading : public ::testing::Test
{
protected:
    // The fake clock is installed in the initializer list, while the page is built in the body.
    // The page's default date comes from the clock, so building it earlier would tie the expected
    // "2025-03-09" to the real day.
    FormReading() : seam(std::make_shared<clock::FakeSource>(kst(2025, 3, 10, 10, 0)))
    {
        // The blanks around the key are deliberate input: the first test expects config() to give
        // "test-key" without them. The variable is set before the page exists, so the page can't
        // have read an older value.
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "  test-key  ");
        page = std::make_unique<DetailedCharacterFinderModule>();
    }

    // The message of the refused form, which must come back exactly as it was.
    std::string refusal() { return refusal_of(*page); }
    // Static and handed the form, so that the table tests can use it on a fresh page for each case
    // as well as on the fixture's page.
    static std::string refusal_of(DetailedCharacterFinderModule& form)
    {
        // The snapshot is taken before config() runs, since the comparison afterwards has to show
        // that a refusal rewrites no field, for example by normalizing a number it has already
        // read.
        const Json before = form.capture_form(true);
        // Stays in place when config() doesn't throw. A form wrongly accepted then shows up as
        // "(accepted)" against the expected message. An exception of another type is not caught
        // here and fails the test by itself.
        std::string message = "(accepted)";
        try {
            form.config();
        } catch (const kelvarn::InputError& e) {
            message = e.what();
        }
        // Placed after the try block, so it runs on both paths, refused or accepted.
        EXPECT_EQ(form.capture_form(true), before);
        return message;
    }

    // Members are built from top to bottom and destroyed in reverse. The page comes last and so
    // goes first, while the environment, the clock, the server and the redirected API base are
    // still there for its destructor.
    kelvarn::testing::home_env::Fixture env;
    clock::ScopedSource seam;
    // A job chosen in the form starts the HEXA core load: with the key set it stays on loopback.
    kelvarn::testing::FakeOpenApiServer server;
    kelvarn::testing::ScopedApiBase api_base{server.base_url()};
    std::unique_ptr<DetailedCharacterFinderModule> page;
};

// The 65 keys read from the form, in the order config() must write them. The comparison is by
// position, so a key moved within the configuration fails just like a missing one.
const std::vector<std::string> FORM_KEYS = {"api_key",
                                            "date",
                                            "min_level",
                                            "max_level",
                                            "job_group",
                                            "job",
                                            "world_types",
                                            "world_name",
                                            "max_pages",
                                            "rank_auto_expand",
                                            "rank_max_pages",
                                            "base_interval",
                                            "service_high_speed",
                                            "rank_workers",
                                            "scan_workers",
                                            "max_inflight",
                                            "guild",
                                            "create_year",
                                            "liberation",
                                            "combat_min",
                                            "combat_max",
                                            "total_starforce_min",
                                            "total_starforce_max",
                                            "infer_preset_combat",
                                            "arcane_force_min",
                                            "arcane_force_max",
                                            "authentic_force_min",
                                            "authentic_force_max",
                                            "union_level_min",
                                            "union_level_max",
                                            "artifact_level_min",
                                            "artifact_level_max",
                                            "hexa_conditions",
                                            "hexa_resource_min",
                                            "hexa_resource_max",
                                            "hexa_resource_unit",
                                            "hexa_include_janus",
                                            "hexa_include_stat",
                                            "hexa_fragment_min",
                                            "hexa_fragment_max",
                                            "item_name",
                                            "item_name_mode",
                                            "equipment_part",
                                            "equipment_starforce",
                                            "include_presets",
                                            "potential_grade",
                                            "potential_conditions",
                                            "potential_order",
                                            "additional_grade",
                                            "additional_conditions",
                                            "additional_order",
                                            "flame_presence",
                                            "flame_conditions",
                                            "scroll_option_conditions",
                                            "cuttable_count",
                                            "exceptional_upgrade",
                                            "soul_potential_grade",
                                            "soul_potential_conditions",
                                            "soul_potential_order",
                                            "soul_name",
                                            "soul_option",
                                            "soul_amplification",
                                            "soul_attack_power",
                                            "soul_magic_power",
                                            "soul_activation"};
// The 11 keys computed from the form's values, which must follow the form keys. The need_ and use_
// entries are flags, live_search is a flag too, and ranking_date is a day as text.
const std::vector<std::string> DERIVED_KEYS = {
    "need_combat_stat", "need_starforce_total",     "need_arcane_force", "need_authentic_force", "use_stat_filter",
    "use_union_filter", "use_hexa_resource_filter", "use_hexa_filter",   "use_equipment_filter", "live_search",
    "ranking_date"};

TEST_F(FormReading, GuildOnlyFormGivesEveryKeyInOrderWithItsKindOfValue)
{
    // The guild is enough of a condition for the search to be accepted. Its outer blanks must be
    // gone from the configuration.
    page->guild->setText("  길드  ");
    // 억 is 100,000,000, so 3.4억 reads as 340,000,000 and 1,234.5억 as 123,450,000,000. The minimum
    // lies below the maximum, so the range check lets the pair through.
    page->combat_min->setText("3.4억");
    page->combat_max->setText("1,234.5억");
    page->union_level_min->setText("8,000");
    const Json cfg = page->config();

    std::vector<std::string> keys;
    for (const auto& [key, value] : cfg.items())
        keys.push_back(key);
    std::vector<std::string> expected = FORM_KEYS;
    expected.insert(expected.end(), DERIVED_KEYS.begin(), DERIVED_KEYS.end());
    // Checks the two lists of this test rather than the configuration: 65 + 11 = 76. It stops the
    // test early if an entry is dropped from a list by mistake.
    ASSERT_EQ(expected.size(), 76u);
    EXPECT_EQ(keys, expected);

    EXPECT_EQ(cfg["api_key"], "test-key");
    // With the clock on 2025-03-10 the untouched date field stands at the day before, which is the
    // newest day the form accepts.
    EXPECT_EQ(cfg["date"], "2025-03-09");
    EXPECT_EQ(cfg["guild"], "길드");
    // The kind is checked apart from the value because JSON numbers compare by value: 290 and
    // 290.0 are equal, so the equality alone would let a float through.
    EXPECT_TRUE(cfg["min_level"].is_number_integer());
    EXPECT_EQ(cfg["min_level"], 290);
    EXPECT_EQ(cfg["max_level"], 295);
    EXPECT_EQ(cfg["world_name"], "");
    EXPECT_EQ(cfg["max_pages"], 300);
    EXPECT_EQ(cfg["rank_max_pages"], 3000);
    EXPECT_EQ(cfg["rank_auto_expand"], true);
    EXPECT_TRUE(cfg["service_high_speed"].is_boolean());
    EXPECT_EQ(cfg["hexa_resource_unit"], "erda");
    EXPECT_EQ(cfg["hexa_include_janus"], true);
    EXPECT_EQ(cfg["equipment_part"], "");
    EXPECT_EQ(cfg["hexa_conditions"], Json::array());
    EXPECT_EQ(cfg["include_presets"], true);
    EXPECT_EQ(cfg["infer_preset_combat"], false);
    EXPECT_EQ(cfg["cuttable_count"], "");
    EXPECT_EQ(cfg["soul_activation"], "미적용");
    EXPECT_EQ(cfg["scroll_option_conditions"], Json::object());

    // Combat power stays a float even when it is a whole number, unlike the union level below,
    // which must be an integer. The assertion comes first because reading a null as double would
    // throw instead of giving a plain failure.
    ASSERT_TRUE(cfg["combat_min"].is_number_float());
    EXPECT_DOUBLE_EQ(cfg["combat_min"].get<double>(), 340000000.0);
    ASSERT_TRUE(cfg["combat_max"].is_number_float());
    EXPECT_DOUBLE_EQ(cfg["combat_max"].get<double>(), 123450000000.0);
    EXPECT_TRUE(cfg["union_level_min"].is_number_integer());
    EXPECT_EQ(cfg["union_level_min"], 8000);
    // An optional field left blank keeps its key and holds null. The key list above has already
    // shown that the keys are there, so null here means "no bound" and not "no such key".
    for (const char* absent : {"create_year", "union_level_max", "total_starforce_min", "hexa_fragment_max"})
        EXPECT_TRUE(cfg[absent].is_null()) << absent;

    // The flags follow from what was filled in: the combat bounds ask for the combat stat, and the
    // union minimum switches on the union filter. The groups left blank must stay off, as the next
    // loop checks.
    for (const char* flag : {"need_combat_stat", "use_stat_filter", "use_union_filter"})
        EXPECT_EQ(cfg[flag], true) << flag;
    for (const char* flag : {"need_starforce_total", "need_arcane_force", "need_authentic_force",
                             "use_hexa_resource_filter", "use_hexa_filter", "use_equipment_filter"})
        EXPECT_EQ(cfg[flag], false) << flag;
    // rfind with position 0 tests for a prefix. The comparisons above cover the flags by name;
    // this loop goes by prefix, so a need_ or use_ key added later is also held to a real boolean,
    // not a null or a text.
    for (const auto& [key, value] : cfg.items())
        if (key.rfind("need_", 0) == 0 || key.rfind("use_", 0) == 0) {
            EXPECT_TRUE(value.is_boolean()) << key;
        }
}

TEST_F(FormReading, WorldTypeAndCombatTextsReadAsTheirValues)
{
    // World and level alone are refused as a search, so a guild is set to let config() through
    // while the world type changes.
    page->guild->setText("길드");
    struct WorldCase
    {
        const char* type;
        Json types;
    };
    // The order of the cases matters for the step after the loop: it ends on "일반", because under
    // "전체" the world box holds nothing but its "전체 월드" entry.
    for (const WorldCase& c : {WorldCase{"전체", Json::array({0, 1})}, WorldCase{"에오스·핼리오스", Json::array({1})},
                               WorldCase{"일반", Json::array({0})}}) {
        page->world_type->setCurrentText(c.type);
        EXPECT_EQ(page->config()["world_types"], c.types) << c.type;
    }
    // The last entry stands for a named world. The configuration must carry the entry's data, not
    // the label shown in the box, so the expected value is read from currentData().
    page->world->setCurrentIndex(page->world->count() - 1);
    EXPECT_EQ(page->config()["world_name"], page->world->currentData().toString().toStdString());

    struct CombatCase
    {
        const char* text;
        Json value;
    };
    // A number without a unit counts as it stands and keeps its fraction, so "1,234.5" gives
    // 1234.5. Blank and empty text both give null, and then need_combat_stat must be false. The
    // guild set earlier keeps those blank cases from being refused as an empty search.
    for (const CombatCase& c : {CombatCase{"3.4억", 340000000.0}, CombatCase{"1,234.5", 1234.5},
                                CombatCase{"  ", Json()}, CombatCase{"", Json()}}) {
        page->combat_min->setText(c.text);
        const Json cfg = page->config();
        EXPECT_EQ(cfg["combat_min"], c.value) << c.text;
        EXPECT_EQ(cfg["combat_min"].is_number_float(), c.value.is_number_float()) << c.text;
        EXPECT_EQ(cfg["need_combat_stat"], !c.value.is_null()) << c.text;
    }
}

// On 2025-03-10 the newest day on offer is 03-09. Choosing it means a live search, whose ranking
// day is the current day, 03-10. An older day such as 03-08 is not live and is its own ranking
// day.
TEST_F(FormReading, ChosenDayDecidesLiveSearchAndTheRankingDay)
{
    page->guild->setText("길드");
    struct Case
    {
        const char* day;
        bool live;
        const char* ranking_date;
    };
    // "2025/3/8" must come out as "2025-03-08", so ranking_date is built from the parsed day and
    // not copied from the text.
    for (const Case& c : {Case{"2025-03-09", true, "2025-03-10"}, Case{"2025-03-08", false, "2025-03-08"},
                          Case{"2025/3/8", false, "2025-03-08"}}) {
        page->date_picker->setText(c.day);
        const Json cfg = page->config();
        EXPECT_EQ(cfg["live_search"], c.live) << c.day;
        EXPECT_EQ(cfg["ranking_date"], c.ranking_date) << c.day;
    }
    // The current day itself lies one past the newest day on offer and is refused.
    page->date_picker->setText("2025-03-10");
    EXPECT_EQ(refusal(),
              "아직 공식 조회 데이터가 준비되지 않은 날짜입니다. 선택 가능한 최신 기준일까지 조회해 주세요.");
}

TEST_F(FormReading, EachBadEntryGivesItsOwnMessageAndLeavesTheFormAsItWas)
{
    using Fill = std::function<void(DetailedCharacterFinderModule&)>;
    struct Case
    {
        const char* name;
        Fill fill;
        const char* message;
    };
    // The case table keeps plain pointers into this string, so it has to be declared before the
    // table and stay unchanged while the table is in use.
    const std::string nothing =
        "검색 조건을 최소 하나 입력해 주세요. 레벨·직업·월드만으로 전체 후보를 스캔하지 않습니다.";
    // Several cases fill no real condition besides the faulty field and still expect that field's
    // own message. This fixes the order within config(): fields are read and checked before the
    // form is refused for having no condition at all.
    const std::vector<Case> cases = {
        {"only level, job and world",
         [](auto& p) {
             // Besides level, job and world this case flips the preset, preset inference and HEXA
             // stat boxes. They change how a search works but are no condition, so the form is
             // still refused as empty.
             p.lv_min->setValue(200);
             p.lv_max->setValue(260);
             p.job_group->setCurrentIndex(1);
             p.job_box->setCurrentIndex(1);
             p.world_type->setCurrentText("일반");
             p.world->setCurrentIndex(2);
             p.include_presets->setChecked(false);
             p.infer_preset_combat->setChecked(true);
             p.hexa_include_stat->setChecked(true);
         },
         nothing.c_str()},
        {"creation year 0", [](auto& p) { p.create_year->setText("0"); }, nothing.c_str()},
        {"arcane -5",
         [](auto& p) {
             // With the guild set the form has a valid condition, so the refusal can come from the
             // arcane force text alone.
             p.guild->setText("길드");
             p.arcane_min->setText("-5");
         },
         "아케인포스 최소은 0 이상의 정수로 입력하세요."},
        {"total star 1.5", [](auto& p) { p.total_star_min->setText("1.5"); },
         "총 스타포스 최소은 0 이상의 정수로 입력하세요."},
        {"total star 300 ~ 200",
         [](auto& p) {
             // Both texts are valid numbers, so the refusal comes from comparing them: 300 as
             // minimum exceeds 200 as maximum. Equal bounds are allowed, as the "equal bounds"
             // case of the next test shows.
             p.total_star_min->setText("300");
             p.total_star_max->setText("200");
         },
         "총 스타포스 범위를 확인하세요."},
        {"hexa fragment maximum", [](auto& p) { p.hexa_fragment_max->setText("많이"); },
         "HEXA 조각 최대은 0 이상의 정수로 입력하세요."},
        {"combat letters", [](auto& p) { p.combat_min->setText("abc"); }, "최소 전투력 형식을 확인하세요. 예: 3.4억"},
        {"combat maximum letters", [](auto& p) { p.combat_max->setText("1억억"); },
         "최대 전투력 형식을 확인하세요. 예: 3.6억"},
        {"combat negative", [](auto& p) { p.combat_min->setText("-1억"); }, "전투력은 0 이상으로 입력하세요."},
        {"combat range",
         [](auto& p) {
             // The bounds are compared after the unit is applied: 300,000,000 against 290,000,000.
             // "-1억" in the case above likewise parses as a number and is refused for its sign,
             // with a message different from the one for a bad format.
             p.combat_min->setText("3억");
             p.combat_max->setText("2.9억");
         },
         "전투력 범위를 확인하세요."},
        {"level range",
         [](auto& p) {
             p.lv_min->setValue(280);
             p.lv_max->setValue(279);
         },
         "레벨 범위를 확인하세요."},
        {"authentic range",
         [](auto& p) {
             p.authentic_min->setText("100");
             p.authentic_max->setText("99");
         },
         "어센틱포스 범위를 확인하세요."},
        {"artifact maximum", [](auto& p) { p.artifact_level_max->setText("1.5만.5"); },
         "아티팩트 레벨 최대은 0 이상의 정수로 입력하세요."},
        {"soul line without potential",
         [](auto& p) {
             // Asking for gear without soul potential while also naming a potential line
             // contradicts itself. The grade alone, with the lines left blank, is a valid search.
             p.soul_potential_grade->setCurrentText("잠재없음");
             p.soul_potential_edits[1]->setText("STR +3%");
         },
         "소울 잠재능력이 없는 장비를 찾으려면 잠재능력 문구를 비워 주세요."},
        {"creation year letters",
         [](auto& p) {
             p.guild->setText("길드");
             p.create_year->setText("작년");
         },
         "생성년도은 0 이상의 정수로 입력하세요."},
        {"potential row",
         [](auto& p) {
             // The grade has to be set, since rows of an unused block are not looked at. The row
             // has a value but no kind, and the message counts from 1, so pot_rows[1] is reported
             // as option 2 and flame_rows[3] further down as option 4.
             p.pot_grade->setCurrentText("레어");
             p.pot_rows[1]->value->setText("12");
         },
         "옵션 2의 종류를 선택하세요."},
        {"additional row",
         [](auto& p) {
             p.add_grade->setCurrentText("에픽");
             p.add_rows[0]->value->setText("12");
         },
         "옵션 1의 종류를 선택하세요."},
        {"flame row",
         [](auto& p) {
             p.flame_presence->setCurrentText("적용");
             p.flame_rows[3]->value->setText("30");
         },
         "추가옵션 4의 종류와 수치를 입력하세요."},
    };
    // A new page for each case keeps one case's entries from reaching the next, where an earlier
    // fault could be reported first.
    for (const Case& c : cases) {
        auto fresh = std::make_unique<DetailedCharacterFinderModule>();
        c.fill(*fresh);
        EXPECT_EQ(refusal_of(*fresh), c.message) << c.name;
    }
}

// Each case fills in a single condition, apart from the ones that need a second field to make
// their point, and looks at one key that shows how the entry was read.
TEST_F(FormReading, AnyOneRealConditionLetsTheSearchStart)
{
    using Fill = std::function<void(DetailedCharacterFinderModule&)>;
    struct Case
    {
        const char* name;
        Fill fill;
        const char* key;
        Json value;
    };
    // Text fields lose their outer blanks but are not turned into numbers: " 22성 " stays "22성" and
    // " 120 " stays the text "120". Number fields do get parsed: "1만" gives 10000 and "+40" gives
    // 40.
    const std::vector<Case> cases = {
        {"creation year 2024", [](auto& p) { p.create_year->setText("2024"); }, "create_year", 2024},
        {"creation year 0 beside a guild",
         [](auto& p) {
             // Year 0 alone doesn't count as a condition, as the refusal test shows. Beside a
             // guild the form is accepted, and the 0 is passed on as it is, not turned into null.
             p.create_year->setText("0");
             p.guild->setText("길드");
         },
         "create_year", 0},
        {"liberation", [](auto& p) { p.liberation->setCurrentText("미해방"); }, "liberation", "미해방"},
        {"total star 1만", [](auto& p) { p.total_star_min->setText("1만"); }, "total_starforce_min", 10000},
        {"equal bounds",
         [](auto& p) {
             // The two texts differ but both read as 1320. Minimum and maximum may be equal, so
             // this is a valid range of one value.
             p.arcane_min->setText("1,320");
             p.arcane_max->setText("1320");
         },
         "arcane_force_max", 1320},
        {"hexa resource", [](auto& p) { p.hexa_resource_max->setText("2.0"); }, "use_hexa_filter", true},
        {"artifact", [](auto& p) { p.artifact_level_max->setText("+40"); }, "artifact_level_max", 40},
        {"item star text", [](auto& p) { p.item_star->setText(" 22성 "); }, "equipment_starforce", "22성"},
        {"scroll text", [](auto& p) { p.scroll_option_edits[4].second->setText(" 120 "); }, "scroll_option_conditions",
         Json{{"attack_power", "120"}}},
        {"exceptional", [](auto& p) { extra(p, "exceptional")->setText(" 1 "); }, "exceptional_upgrade", "1"},
        {"soul attack", [](auto& p) { extra(p, "soul_atk")->setText("20"); }, "soul_attack_power", "20"},
        {"cuttable", [](auto& p) { p.cuttable->setCurrentIndex(1); }, "cuttable_count", "0"},
        {"soul active", [](auto& p) { p.soul_active->setCurrentIndex(1); }, "soul_activation", "활성"},
        {"no soul potential", [](auto& p) { p.soul_potential_grade->setCurrentText("잠재없음"); },
         "soul_potential_conditions", Json::array()},
    };
    for (const Case& c : cases) {
        auto fresh = std::make_unique<DetailedCharacterFinderModule>();
        c.fill(*fresh);
        Json cfg;
        try {
            cfg = fresh->config();
        } catch (const kelvarn::InputError& e) {
            // Recording the failure and going on keeps one refused case from hiding the results of
            // those after it. The continue skips the comparison, as cfg holds nothing to compare.
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(cfg[c.key], c.value) << c.name;
    }
}

// Three faults are entered together and then repaired one at a time, so each refusal shows which
// check comes next: the date, then the level range, then the optional numbers. Someone reordering
// the steps of config() would change which message the user sees first.
TEST_F(FormReading, ErrorsComeInStepOrder)
{
    page->date_picker->setText("3월 어딘가");
    page->lv_min->setValue(295);
    page->lv_max->setValue(290);
    page->arcane_min->setText("abc");
    EXPECT_EQ(refusal(), "날짜 형식을 확인하세요.\n예: 2026-09-16 / 2026-9-16 / 9-16");
    page->date_picker->setText("2025-03-01");
    EXPECT_EQ(refusal(), "레벨 범위를 확인하세요.");
    // Minimum and maximum are now both 295, which passes the level check and uncovers the arcane
    // force text that was wrong from the start.
    page->lv_max->setValue(295);
    EXPECT_EQ(refusal(), "아케인포스 최소은 0 이상의 정수로 입력하세요.");
}

TEST_F(FormReading, UnusedBlocksNeverAskTheirRows)
{
    page->guild->setText("길드");
    // These rows have a value and no kind, which a used block refuses. Here the grades and the
    // flame setting are at their defaults, so the rows must be ignored: no refusal, no condition
    // and no equipment filter.
    page->pot_rows[0]->value->setText("12");
    page->add_rows[2]->value->setText("3");
    page->flame_rows[1]->value->setText("30");
    Json cfg = page->config();
    EXPECT_EQ(cfg["potential_conditions"], Json::array());
    EXPECT_EQ(cfg["additional_conditions"], Json::array());
    EXPECT_EQ(cfg["flame_conditions"], Json::array());
    EXPECT_EQ(cfg["use_equipment_filter"], false);

    // Filled rows of a used block come back in row order, empty rows left out.
    page->pot_grade->setCurrentText("레전드리");
    // Setting the grade puts the block in use, so the half-filled first row would now be refused.
    // It has to be emptied before config() is called again. The additional potential block remains
    // unused, so its half-filled third row may stay.
    page->pot_rows[0]->clear();
    page->pot_rows[2]->kind->setCurrentText("보스 몬스터 데미지");
    page->pot_rows[2]->value->setText("40");
    page->flame_presence->setCurrentText("적용");
    page->flame_rows[1]->kind->setCurrentText("STR");
    page->flame_rows[1]->value->setText("30");
    cfg = page->config();
    // The size is asserted first, because the lines after it index element 0.
    ASSERT_EQ(cfg["potential_conditions"].size(), 1u);
    // The slot is the row's index counted from 0, so pot_rows[2] gives 2. It is not the position
    // in the list, which is 0 here, nor the number counted from 1 that the refusal messages use.
    EXPECT_EQ(cfg["potential_conditions"][0]["slot"], 2);
    EXPECT_EQ(cfg["potential_conditions"][0]["value"], 40.0);
    ASSERT_EQ(cfg["flame_conditions"].size(), 1u);
    // The flame kind is translated from its label to a field name, so "STR" in the box becomes
    // "str" in the condition.
    EXPECT_EQ(cfg["flame_conditions"][0]["field"], "str");
    EXPECT_EQ(cfg["use_equipment_filter"], true);
}

TEST_F(FormReading, SoulLinesKeepTheirOwnNumber)
{
    // Only the third edit is filled. Its line must be 3, counted from 1, so the two blank edits
    // before it are left out without moving the number up. The grade is untouched: a line alone is
    // enough to switch on the equipment filter.
    page->soul_potential_edits[2]->setText("  보스 몬스터 공격 시 데미지 +7%  ");
    const Json cfg = page->config();
    EXPECT_EQ(cfg["soul_potential_conditions"],
              Json::array({Json{{"line", 3}, {"value", "보스 몬스터 공격 시 데미지 +7%"}}}));
    EXPECT_EQ(cfg["use_equipment_filter"], true);
}

// Blank text means no value, while "0" is a value. The unit is applied before the test for a whole
// number: 1.5만 is 1.5 × 10,000 = 15,000 and passes, while a bare 1.5 is refused. "2.0" is whole
// and passes.
TEST_F(FormReading, OptionalWholeNumbers)
{
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> value;
        bool refused;
    };
    for (const Case& c :
         {Case{"1,200", 1200, false}, Case{"1.5만", 15000, false}, Case{"+3", 3, false}, Case{"2.0", 2, false},
          Case{" 0 ", 0, false}, Case{"", std::nullopt, false}, Case{"   ", std::nullopt, false},
          Case{"1.5", std::nullopt, true}, Case{"-3", std::nullopt, true}, Case{"abc", std::nullopt, true},
          Case{"99999999999999999999", std::nullopt, true}}) {
        // The last text has twenty digits and exceeds the 64-bit maximum of about 9.2 × 10^18. It
        // must be refused with the same message as the others, not wrapped or cut to the limit.
        page->union_level_min->setText(c.text);
        try {
            EXPECT_EQ(page->_parse_optional_int(page->union_level_min, "유니온 레벨 최소"), c.value) << c.text;
            // Reached only when nothing was thrown. Refused cases carry nullopt as their value, so
            // the comparison above could pass by itself; this check is what fails if such a text
            // is taken as blank.
            EXPECT_FALSE(c.refused) << c.text;
        } catch (const kelvarn::InputError& e) {
            EXPECT_TRUE(c.refused) << c.text;
            EXPECT_STREQ(e.what(), "유니온 레벨 최소은 0 이상의 정수로 입력하세요.") << c.text;
        }
    }
}

TEST_F(FormReading, EquipmentFilterActiveReadsEveryEquipmentControl)
{
    using Fill = std::function<void(DetailedCharacterFinderModule&)>;
    // Each entry touches one equipment control on a page otherwise at its defaults, so a control
    // left out of the check makes its own case fail. The soul case at the end sets two controls
    // because it needs the contradiction.
    const std::vector<std::pair<const char*, Fill>> cases = {
        {"soul potential grade", [](auto& p) { p.soul_potential_grade->setCurrentText("레어"); }},
        {"soul potential line", [](auto& p) { p.soul_potential_edits[0]->setText("x"); }},
        {"item name", [](auto& p) { p.item_name->setText("데스티니"); }},
        {"item star", [](auto& p) { p.item_star->setText("22"); }},
        {"extra edit", [](auto& p) { extra(p, "soul_name")->setText("x"); }},
        {"scroll edit", [](auto& p) { p.scroll_option_edits.back().second->setText("1"); }},
        {"potential grade", [](auto& p) { p.pot_grade->setCurrentText("잠재없음"); }},
        {"additional grade", [](auto& p) { p.add_grade->setCurrentText("레어"); }},
        {"flames", [](auto& p) { p.flame_presence->setCurrentText("적용"); }},
        {"cuttable", [](auto& p) { p.cuttable->setCurrentIndex(6); }},
        {"soul active", [](auto& p) { p.soul_active->setCurrentIndex(2); }},
        // It reads controls only: a form config() refuses still answers.
        {"refused soul form",
         [](auto& p) {
             p.soul_potential_grade->setCurrentText("잠재없음");
             p.soul_potential_edits[2]->setText("x");
         }},
    };
    // Three things must not count as equipment: a page at its defaults, an item name made of
    // blanks, and conditions from other sections such as guild, combat power and liberation.
    EXPECT_FALSE(page->_equipment_filter_active());
    page->item_name->setText("   ");
    page->guild->setText("길드");
    page->combat_min->setText("3억");
    page->liberation->setCurrentText("미해방");
    EXPECT_FALSE(page->_equipment_filter_active());
    for (const auto& [name, fill] : cases) {
        auto fresh = std::make_unique<DetailedCharacterFinderModule>();
        fill(*fresh);
        EXPECT_TRUE(fresh->_equipment_filter_active()) << name;
    }
}

} // namespace
