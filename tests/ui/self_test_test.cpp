// The self-test mode of the built program, run as a child process in a temporary install folder under
// a virtual X server; every test reads the report it wrote.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Before any Qt header: the fixtures use the name "slots".
#include "core/combat_audit_fixtures.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/core/cash_equipment.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "ui/self_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace st = kelvarn::test::self_test;
namespace audit = kelvarn::test::audit;
using kelvarn::Json;
using Keys = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// A report lists its keys in the order the checks ran, and the tests compare them as a sequence.
// This is the start of any report whose catalog and edition checks all passed; tests that stop
// earlier spell out their shorter list.
const Keys kCatalogKeys = {"compiled", "version", "suggestions", "asset_paths", "sets", "personal_config"};

// Gives eight keys in visiting order, beginning home_visible_widgets, home_construction_seconds,
// equipment_visible_widgets. Changing the order of the views here changes what the reports are
// expected to look like.
Keys walk_keys()
{
    Keys keys;
    for (const char* view : {"home", "equipment", "union", "coordi"}) {
        keys.push_back(std::string(view) + "_visible_widgets");
        keys.push_back(std::string(view) + "_construction_seconds");
    }
    return keys;
}

// Joins the parts in the given order and keeps duplicates. An empty part adds nothing, so a table
// row may pass {} for its extra keys.
Keys concat(std::initializer_list<Keys> parts)
{
    Keys all;
    for (const Keys& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// QImageReader takes the size from the file without decoding the picture. A missing or unreadable
// file gives an invalid QSize, so the comparison in the test fails instead of the test crashing.
QSize png_size(const fs::path& file)
{
    return QImageReader(QString::fromStdString(file.string())).size();
}

// The error's last line: its kind and message.
std::string last_line(const Json& report)
{
    const std::string text = report.value("error", std::string());
    // Without a line break rfind returns npos, and npos + 1 wraps to 0, so a one-line error comes
    // back whole and a report without "error" gives an empty string.
    return text.substr(text.rfind('\n') + 1);
}

std::string first_line(const Json& report)
{
    const std::string text = report.value("error", std::string());
    // When there is no line break, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\n'));
}

// The ASSERT checks leave only this helper: a value of the wrong type skips the views after it,
// while the calling test carries on.
void expect_walk_values(const Json& report)
{
    for (const char* view : {"home", "equipment", "union", "coordi"}) {
        SCOPED_TRACE(view);
        const Json& visible = report[std::string(view) + "_visible_widgets"];
        const Json& seconds = report[std::string(view) + "_construction_seconds"];
        ASSERT_TRUE(visible.is_number_integer());
        // The exact number of widgets is left open; a view with none showing counts as not built.
        EXPECT_GT(visible.get<int>(), 0);
        ASSERT_TRUE(seconds.is_number_float());
        EXPECT_GE(seconds.get<double>(), 0.4); // the eight settling pauses
        // Three decimal places at most.
        const double thousandths = seconds.get<double>() * 1000;
        // The tolerance absorbs binary rounding, where 0.437 * 1000 need not be exactly 437. A
        // fourth decimal still fails: 0.4371 gives 437.1, which is 0.1 away from the nearest whole
        // number.
        EXPECT_NEAR(thousandths, double(std::llround(thousandths)), 1e-6);
    }
}

// A combat fixture: the payload set with its "전투력" set to what the audit computes for it.
Json matched_case(const std::string& name, Json data)
{
    // The audit runs on the data before the stat is replaced, and its result is then used twice,
    // as the stat and as expected_api. That agreement is what lets the fixture test expect a
    // difference of 0. The data arrives by value, so the caller's fixture keeps its own figure.
    const Json first = kelvarn::core::combat_power::audit_current(data, std::string(audit::kFixtureDate));
    const Json calculated = first["calculated_combat_power"];
    // EXPECT, because gtest's ASSERT macros need a function returning void. The name tells which
    // fixture gave no figure.
    EXPECT_TRUE(calculated.is_number_integer()) << name;
    // The stat is written as text, while expected_api keeps the integer.
    audit::set_combat_power(data, std::to_string(calculated.get<std::int64_t>()));
    return {{"case", name}, {"data", data}, {"stamp", audit::kFixtureDate}, {"expected_api", calculated}};
}

// A training case the audit cannot compute: a stat payload with the API's combat power and nothing else.
Json uncomputable_case(int index)
{
    Json data = audit::empty_endpoints();
    // The index makes every case distinct: index 57 is named "training-57" and carries 10057 both
    // as the stat's text and as expected_api.
    data["character/stat"] = audit::final_stat({{"전투력", std::to_string(10000 + index)}});
    return {{"case", "training-" + std::to_string(index)},
            {"data", data},
            {"stamp", audit::kFixtureDate},
            {"expected_api", 10000 + index}};
}

// The tests use 114 as the count the program accepts and 113 as one it refuses, so a change to the
// required count has to be made in them as well.
Json training_list(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(uncomputable_case(i));
    return list;
}

// Cash cases whose expected lists name every key in reverse order and write integers as floats.
Json cash_cases()
{
    auto item = [](const std::string& name, const std::string& slot) {
        // One text serves as both part and slot.
        return Json{{"cash_item_name", name},
                    {"cash_item_equipment_part", slot},
                    {"cash_item_equipment_slot", slot},
                    {"cash_item_label", nullptr},
                    {"item_count", 1}};
    };
    // The two groups hold different items, so the runs with and without the additional group do
    // not work from the same input.
    const Json cash = {{"character_class", "히어로"},
                       {"cash_item_equipment_base", Json::array({item("모자A", "모자"), item("상의A", "상의")})},
                       {"additional_cash_item_equipment_base", Json::array({item("신발B", "신발")})}};
    Json cases = Json::array();
    // The order fixes the case numbers: false becomes case 1 and true case 2.
    // FailedFixtureChecksNameTheirStep spoils index 1 and expects "case 2" in the error.
    for (const bool additional : {false, true}) {
        const Json result = kelvarn::core::cash_equipment::base_cash_items(cash, additional, "히어로");
        // An empty result would make an expected list that proves nothing, and the failing-case
        // test needs a first record to alter.
        EXPECT_FALSE(result.empty());
        Json expected = Json::array();
        for (const Json& record : result) {
            Json reordered = Json::object();
            // The names are gathered first so that they can be walked backwards; inserting them in
            // that order is what reverses the keys of the new object.
            std::vector<std::string> names;
            for (const auto& [name, value] : record.items())
                names.push_back(name);
            // An integer 1 becomes 1.0, equal in value but different as text. The program must
            // therefore compare values, since a comparison of dumped text would reject these
            // cases.
            for (auto it = names.rbegin(); it != names.rend(); ++it)
                reordered[*it] = record[*it].is_number_integer() ? Json(record[*it].get<double>()) : record[*it];
            expected.push_back(reordered);
        }
        EXPECT_NE(expected.dump(), result.dump()); // it does differ in order and number form
        cases.push_back({{"cash", cash}, {"job", "히어로"}, {"additional", additional}, {"expected", expected}});
    }
    return cases;
}

// gtest builds a new fixture object for every test, so each one has its own install folder and
// fake server, and files or requests left by one test cannot reach another.
class SelfTestRun : public ::testing::Test
{
protected:
    fs::path put(const std::string& name, const std::string& bytes)
    {
        // The files stay apart from the output folders. Callers use the returned path as an
        // environment value, so the file is written before the run starts.
        const fs::path path = install_.temp() / "fixtures" / name;
        st::write_file(path, bytes);
        return path;
    }

    // Four matched combat files under mixed-case names, beside files the pattern leaves out.
    fs::path combat_folder()
    {
        const fs::path folder = install_.temp() / "combat";
        // The names tell the possible orders apart. Ignoring case gives A_, b_, c_, D_, which the
        // test expects; plain byte order would give A_, D_, b_, c_, and the order of writing here
        // is b_, D_, A_, c_.
        const std::vector<std::pair<std::string, Json>> files = {
            {"b_Bow.JSON.GZ", matched_case("bowmaster", audit::fixture_b())},
            {"D_full.json.gz", matched_case("full", audit::full_payload_set())},
            {"A_hero.json.gz", matched_case("hero", audit::fixture_h())},
            {"c_Xenon.Json.Gz", matched_case("xenon", audit::fixture_x())},
        };
        for (const auto& [name, fixture] : files)
            st::write_file(folder / name, st::gzip(kelvarn::json::dumps(fixture)));
        // Lacks the .gz ending. If it were picked up, there would be more than four baselines.
        st::write_file(folder / "notes.json", "{}");
        // Has the right ending but lies one level down, so it shows that the search does not enter
        // subfolders.
        st::write_file(folder / "nested" / "E_extra.json.gz", st::gzip("{}"));
        return folder;
    }

    st::Install install_;
};

TEST_F(SelfTestRun, PlainRunWalksEveryViewAndPasses)
{
    // The relative folder is below the current one; what an earlier run left there is replaced.
    for (const char* name : {"report.json", "home.png", "native-trace.log"})
        st::write_file(install_.temp() / "out" / name, "from an earlier run");
    const st::ChildRun run = install_.self_test();
    ASSERT_EQ(run.status, 0) << run.stderr_text << run.report_text;
    EXPECT_EQ(run.keys(), concat({kCatalogKeys, walk_keys(), {"ok"}}));
    EXPECT_EQ(run.report["compiled"], true);
    EXPECT_EQ(run.report["version"], "2.0.11");
    // Four is what the default catalog yields; ThreeSeolahHairsFailTheSuggestionsCheck shows that
    // a catalog with three fails this step.
    EXPECT_EQ(run.report["suggestions"], 4);
    EXPECT_EQ(run.report["asset_paths"], true);
    EXPECT_EQ(run.report["sets"], true);
    EXPECT_EQ(run.report["personal_config"], false);
    EXPECT_EQ(run.report["ok"], true);
    expect_walk_values(run.report);

    // Indented by two, raw UTF-8, the system's line ends (LF, on Windows CR LF as a text file has them),
    // nothing after the closing brace.
    EXPECT_EQ(run.report_text.find("\\u"), std::string::npos);
    std::string lf_text = run.report_text;
#ifdef _WIN32
    // Erasing the CR leaves its LF at the same position, so the search can go on from there.
    for (std::size_t at = lf_text.find("\r\n"); at != std::string::npos; at = lf_text.find("\r\n", at))
        lf_text.erase(at, 1);
    // Converting back must restore the original bytes. This catches a lone LF, which the loop
    // above leaves alone but which would gain a CR here.
    EXPECT_EQ(kelvarn::atomic_file::platform_text(lf_text), run.report_text);
#endif
    EXPECT_EQ(lf_text.find('\r'), std::string::npos);
    EXPECT_EQ(lf_text.back(), '}');
    // The expected start is 21 characters long: the brace, the line break, two spaces, the ten of
    // "compiled" with its quotes, the colon and space, true and the comma.
    EXPECT_EQ(lf_text.substr(0, 21), "{\n  \"compiled\": true,");

    // The whole file is compared, so leftover text from the earlier run or a stage out of order
    // fails.
    EXPECT_EQ(st::read_file(run.out / "native-trace.log"), "entry\nQtCore imported\nQtWidgets imported\n"
                                                           "application imported\napplication constructed\n"
                                                           "home constructed\n");
    EXPECT_EQ(png_size(run.out / "home.png"), QSize(840, 410));
    for (const char* view : {"equipment", "union", "coordi"})
        EXPECT_EQ(png_size(run.out / (std::string(view) + ".png")), QSize(1060, 670)) << view;

    // header() gives an optional, so a request without the key shows up as a mismatch together
    // with its path.
    for (const auto& request : install_.server().requests())
        EXPECT_EQ(request.header("x-nxopen-api-key"), std::optional<std::string>(st::kTestKey)) << request.path;
}

TEST_F(SelfTestRun, PersonalEditionExpectedFailsAtTheEditionCheck)
{
    const st::ChildRun run = install_.self_test({{"KELVARN_QA_PERSONAL", "1"}});
    EXPECT_EQ(run.status, 1) << run.stderr_text;
    // personal_config is absent because the run stops at the edition check before recording it,
    // while "ok" and "error" still close the report.
    EXPECT_EQ(run.keys(), (Keys{"compiled", "version", "suggestions", "asset_paths", "sets", "ok", "error"}));
    EXPECT_EQ(run.report["ok"], false);
    EXPECT_EQ(first_line(run.report), "self_test › edition check");
    EXPECT_EQ(last_line(run.report), "RequirementFailed");
    for (const char* view : {"home", "equipment", "union", "coordi"})
        EXPECT_FALSE(fs::exists(run.out / (std::string(view) + ".png"))) << view;
    // The trace ends before "home constructed": the application exists, but no view was built.
    EXPECT_EQ(st::read_file(run.out / "native-trace.log"),
              "entry\nQtCore imported\nQtWidgets imported\napplication imported\napplication constructed\n");
}

TEST_F(SelfTestRun, EveryFixtureCheckPassesAndIsReportedInOrder)
{
    // The empty guide variable counts as not set: the run passes and reports nothing for it,
    // whereas naming a file there fails, as the last case of FailedFixtureChecksNameTheirStep
    // shows.
    const Env env = {
        {"KELVARN_QA_PERSONAL", "true"}, // only "1" means personal
        {"KELVARN_QA_API_GUIDE", ""},
        {"KELVARN_QA_CASH_FIXTURES", put("cash.json", kelvarn::json::dumps(cash_cases())).string()},
        {"KELVARN_QA_FIXTURES", combat_folder().string()},
        {"KELVARN_QA_TRAINING_FIXTURES",
         put("training.json.gz", st::gzip(kelvarn::json::dumps(training_list(114)))).string()},
    };
    const st::ChildRun run = install_.self_test(env);
    ASSERT_EQ(run.status, 0) << run.stderr_text << run.report_text;
    // The fixture results stand between the edition check and the walk, in the order cash, combat,
    // training.
    EXPECT_EQ(run.keys(), concat({kCatalogKeys,
                                  {"native_cash_appearance_cases", "native_combat_baselines", "native_training_cases"},
                                  walk_keys(),
                                  {"ok"}}));
    EXPECT_EQ(run.report["personal_config"], false);
    EXPECT_EQ(run.report["native_cash_appearance_cases"], 2);
    EXPECT_EQ(run.report["native_training_cases"], 114);
    const Json& baselines = run.report["native_combat_baselines"];
    // Stops here on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(baselines.size(), 4u);
    const std::vector<std::string> order = {"hero", "bowmaster", "xenon", "full"}; // A_, b_, c_, D_
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        Keys keys;
        for (const auto& [name, value] : baselines[i].items())
            keys.push_back(name);
        EXPECT_EQ(keys, (Keys{"case", "calculated", "difference"}));
        EXPECT_EQ(baselines[i]["case"], order[i]);
        EXPECT_EQ(baselines[i]["difference"], 0);
        EXPECT_TRUE(baselines[i]["calculated"].is_number_integer());
    }
    EXPECT_EQ(baselines[0]["calculated"], 40912); // the hero's known figure
    expect_walk_values(run.report);
}

TEST_F(SelfTestRun, EmptyCashListPassesWithNoCases)
{
    // An empty list still counts as a check that ran: the key is present with 0, while a run
    // without the variable has no such key. The combat and training checks, by contrast, insist on
    // a fixed count.
    const st::ChildRun run = install_.self_test({{"KELVARN_QA_CASH_FIXTURES", put("cash.json", "[]").string()}});
    ASSERT_EQ(run.status, 0) << run.stderr_text << run.report_text;
    EXPECT_EQ(run.keys(), concat({kCatalogKeys, {"native_cash_appearance_cases"}, walk_keys(), {"ok"}}));
    EXPECT_EQ(run.report["native_cash_appearance_cases"], 0);
}

// Runs that fail before the main window: the report ends at the failure, naming where and why.
TEST_F(SelfTestRun, FailedFixtureChecksNameTheirStep)
{
    Json wrong_expected = cash_cases();
    wrong_expected[1]["expected"][0]["cash_item_name"] = "다른 모자";
    Json one_computable = training_list(114);
    // Replacing a case instead of adding one keeps the count at 114, so the run gets past the
    // count check and fails at this case.
    one_computable[57] = matched_case("계산되는 사례", audit::fixture_h());
    const fs::path empty_folder = install_.temp() / "no-gz";
    st::write_file(empty_folder / "case.json", "{}");
    const fs::path three = combat_folder();
    // Leaves three matching files; notes.json and the nested file remain and must not make up the
    // fourth.
    fs::remove(three / "D_full.json.gz");

    // One row is one run. "where" must equal the error's first line exactly, while "last" need
    // only begin its last line, so a row can give just the error kind and leave the message open.
    struct Case
    {
        const char* label;
        Env env;
        Keys extra_keys;
        std::string where;
        std::string last;
    };
    // The list after the mark is "[]", which passes by itself in EmptyCashListPassesWithNoCases,
    // so the mark alone causes the failure.
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"cash file with a BOM",
         {{"KELVARN_QA_CASH_FIXTURES", put("bom.json", bom + "[]").string()}},
         {},
         "self_test › cash appearance cases › reading " + (install_.temp() / "fixtures" / "bom.json").string(),
         "DataError"},
        {"cash result differs",
         {{"KELVARN_QA_CASH_FIXTURES", put("wrong.json", kelvarn::json::dumps(wrong_expected)).string()}},
         {},
         "self_test › cash appearance cases › case 2",
         "RequirementFailed"},
        {"combat folder without gz files",
         {{"KELVARN_QA_FIXTURES", empty_folder.string()}},
         {},
         "self_test › combat baselines › baseline count",
         "RequirementFailed"},
        {"three combat files",
         {{"KELVARN_QA_FIXTURES", three.string()}},
         {},
         "self_test › combat baselines › baseline count",
         "RequirementFailed"},
        {"113 training cases",
         {{"KELVARN_QA_TRAINING_FIXTURES", put("t113.json.gz", st::gzip(training_list(113).dump())).string()}},
         {},
         "self_test › training cases › case count",
         "RequirementFailed"},
        {"a training case with a calculated value",
         {{"KELVARN_QA_TRAINING_FIXTURES", put("t114.json.gz", st::gzip(one_computable.dump())).string()}},
         {},
         "self_test › training cases › case \"계산되는 사례\"",
         "RequirementFailed: 계산되는 사례"},
        {"guide script named",
         {{"KELVARN_QA_API_GUIDE", put("guide.txt", "api_guide_result = 1").string()}},
         {},
         "self_test › API guide checks",
         "RuntimeError: API 가이드 점검 스크립트 서비스가 설정되어 있지 않습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // c is a reference into the vector, so the pointer difference is its index and the folders
        // run from out-0 to out-6. Copying c in the loop would break this. Separate folders keep
        // one run's files out of the checks on the next.
        const st::ChildRun run = install_.self_test(c.env, std::string("out-") + std::to_string(&c - cases.data()));
        EXPECT_EQ(run.status, 1) << run.stderr_text;
        // The catalog keys are complete because those checks come first, and the failing fixture
        // check leaves no result key of its own.
        EXPECT_EQ(run.keys(), concat({kCatalogKeys, c.extra_keys, {"ok", "error"}}));
        EXPECT_EQ(run.report["ok"], false);
        EXPECT_EQ(first_line(run.report), c.where);
        EXPECT_EQ(last_line(run.report).substr(0, c.last.size()), c.last) << run.report.value("error", "");
        EXPECT_FALSE(fs::exists(run.out / "home.png"));
    }
}

TEST(SelfTestCatalog, ThreeSeolahHairsFailTheSuggestionsCheck)
{
    // Builds its own install because the catalog must differ from the fixture's default.
    st::Install install(st::coordi_catalog(3));
    const st::ChildRun run = install.self_test();
    EXPECT_EQ(run.status, 1) << run.stderr_text;
    EXPECT_EQ(run.keys(), (Keys{"compiled", "ok", "error"}));
    EXPECT_EQ(run.report["error"], "self_test › catalog checks › suggestions(\"설아헤어\")\nRequirementFailed");
}

// A set file of an older game version has no set with "메르헨 프린스": the first set's first item is
// checked instead, and the report says which name that was.
TEST(SelfTestCatalog, SetFileWithoutTheNamedItemChecksItsFirstSet)
{
    const Json sets = {
        {"sets", Json::array({Json{
                     {"name", "아기양 잠옷 세트"},
                     {"items", Json::array({Json{{"name", "아기양 머리핀"}, {"id", 1003831}, {"part", "모자"}}})}}})}};
    st::Install install(st::coordi_catalog(), sets);
    const st::ChildRun run = install.self_test();
    ASSERT_EQ(run.status, 0) << run.stderr_text << run.report_text;
    // sets_checked appears right after sets only when the fallback was used; the plain run's key
    // list does not have it.
    EXPECT_EQ(run.keys(),
              concat({{"compiled", "version", "suggestions", "asset_paths", "sets", "sets_checked", "personal_config"},
                      walk_keys(),
                      {"ok"}}));
    EXPECT_EQ(run.report["sets"], true);
    EXPECT_EQ(run.report["sets_checked"], "아기양 머리핀");

    // With no set at all there is no first item to fall back on, so the check fails under the name
    // it looked for originally.
    st::Install no_sets(st::coordi_catalog(), Json{{"sets", Json::array()}});
    const st::ChildRun failed = no_sets.self_test();
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.report["error"],
              "self_test › catalog checks › related_sets(\"메르헨 프린스\")\nRequirementFailed");
}

TEST_F(SelfTestRun, OutputPathNamingAFileFailsWithoutAReport)
{
    st::write_file(install_.temp() / "taken", "a file");
    const st::ChildRun run = install_.self_test({}, "taken");
    EXPECT_EQ(run.status, 1);
    // With no folder to write into there is no report, so the reason has to be read from stderr,
    // which must name the path as well.
    EXPECT_TRUE(run.report.is_null());
    EXPECT_EQ(st::read_file(install_.temp() / "taken"), "a file");
    EXPECT_NE(run.stderr_text.find("출력 폴더를 만들 수 없습니다"), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find((install_.temp() / "taken").string()), std::string::npos);
}

// Ctrl+C during the walk ends the run at the next pause, and the report says where. Linux only: a
// Windows GUI program has no console for a Ctrl+C to reach it through.
#ifndef _WIN32
TEST_F(SelfTestRun, InterruptDuringTheWalkIsReported)
{
    // This process is the one to wait for, but the signal goes to the program itself, whose id
    // running_program() supplies once the walk has begun.
    const pid_t child = install_.start_self_test();
    const fs::path trace = install_.temp() / "out" / "native-trace.log";
    pid_t program = 0;
    // Waiting for the child to reach the walk; the walk itself pauses 400 ms on every view.
    for (int i = 0; i < 6000 && program == 0; ++i) {
        // Up to 6000 tries with 10 ms between them give the program at least a minute to start. If
        // the trace is ready but no process id is found yet, the loop tries again at once.
        if (st::read_file(trace).find("home constructed") != std::string::npos)
            program = install_.running_program();
        else
            ::usleep(10'000);
    }
    // Must stop the test here: kill() with process id 0 would send the signal to the test's own
    // process group.
    ASSERT_NE(program, 0) << "the walk never began";
    ASSERT_EQ(::kill(program, SIGINT), 0);

    st::ChildRun run;
    // This run was not started through self_test(), so its result is put together by hand, and the
    // child has to end before its report is read.
    run.out = install_.temp() / "out";
    run.status = install_.wait_child(child, &run.stderr_text);
    st::Install::read_report(run);
    EXPECT_EQ(run.status, 1) << run.stderr_text;
    ASSERT_TRUE(run.report.is_object()) << run.stderr_text;
    EXPECT_EQ(run.report["ok"], false);
    // rfind with position 0 tests for a prefix. The rest of the line depends on which pause the
    // signal met, so it is left open.
    EXPECT_EQ(first_line(run.report).rfind("self_test › screen walk › ", 0), 0u) << first_line(run.report);
    EXPECT_EQ(last_line(run.report), "KeyboardInterrupt: 사용자가 자체 점검을 중단했습니다.");
    const Keys keys = run.keys();
    ASSERT_GE(keys.size(), 2u);
    // How many views were recorded before the signal varies, so just the two closing keys are
    // fixed. The size check above keeps end() - 2 inside the list.
    EXPECT_EQ(Keys(keys.end() - 2, keys.end()), (Keys{"ok", "error"}));
}
#endif

} // namespace
