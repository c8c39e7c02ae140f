// The HEXA core loader against the fake Open API server: which requests it sends in which order, what
// it delivers, and how it ends on errors and on a stop.
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"

#include <stdlib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/paths.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace clock = kelvarn::clock;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;

// Given to the loader through the environment and to the fake server as the accepted key, so both
// sides have to use this one constant.
const std::string kKey = "test-key-hexa";
// The fake clock starts at 2026-01-01 09:00 Korea time, before that day's ranking is out.
const std::string kDay = "2025-12-31";

// One ranking row of a warrior; a null level or rank leaves the key out.
Json ranking_row(const std::string& name, const Json& level, const Json& rank, const std::string& job = "히어로")
{
    // Level and rank are Json, so a test can pass a number, a string such as "280", or null to
    // drop the key.
    Json row = {{"character_name", name}, {"class_name", "전사"}, {"sub_class_name", job}};
    if (!level.is_null())
        row["character_level"] = level;
    if (!rank.is_null())
        row["ranking"] = rank;
    return row;
}

// The linked skill carries the core's own name, so an icon can be found as soon as skills() lists
// that name.
Json core(const std::string& name, const std::string& type)
{
    return Json{{"hexa_core_name", name},
                {"hexa_core_type", type},
                {"hexa_core_level", 10},
                {"linked_skill", Json::array({Json{{"hexa_skill_id", name}}})}};
}

Json matrix(std::vector<Json> cores)
{
    return Json{{"character_hexa_core_equipment", Json(std::move(cores))}};
}

// The hash gives different skills different addresses in practice and stays the same within the
// run, so an icon attached to the wrong core shows up in the comparison.
std::string icon_of(const std::string& skill)
{
    return "https://open.api.nexon.com/static/maplestory/icon/" + std::to_string(std::hash<std::string>{}(skill));
}

Json skills(const std::vector<std::string>& names)
{
    Json list = Json::array();
    for (const std::string& name : names)
        list.push_back(Json{{"skill_name", name}, {"skill_icon", icon_of(name)}});
    return Json{{"character_skill", list}};
}

// One request as "endpoint k=v&k=v" in the order sent.
std::string line_of(const RecordedRequest& request)
{
    std::string line = request.endpoint;
    for (std::size_t i = 0; i < request.params.size(); ++i)
        line += (i == 0 ? " " : "&") + request.params[i].first + "=" + request.params[i].second;
    return line;
}

// What the loader emitted, from its own thread.
struct Outcome
{
    void attach(cfm::HexaCatalogLoadThread& loader)
    {
        // The loader object belongs to the test's thread, which blocks in wait() and runs no event
        // loop. A queued delivery would not arrive before the loader is gone; a direct one records
        // the signal at once in the emitting thread.
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            &loader, &cfm::HexaCatalogLoadThread::loaded, &loader,
            [this](const QString& job, const Json& groups, const QString& said) {
                missing = said;
                add("loaded", job, groups);
            },
            direct);
        QObject::connect(
            &loader, &cfm::HexaCatalogLoadThread::failed, &loader,
            [this](const QString& job, const QString& message) { add("failed", job, message.toStdString()); }, direct);
        QObject::connect(
            &loader, &QThread::finished, &loader, [this] { add("finished", QString(), Json()); }, direct);
    }
    void add(const std::string& kind, const QString& job, Json value)
    {
        std::lock_guard lock(mutex);
        kinds.push_back(kind);
        // `finished` is recorded in `kinds` alone, so the job and value of the last loaded or
        // failed signal stay readable after the run.
        if (kind != "finished") {
            this->job = job;
            this->value = std::move(value);
        }
    }
    std::mutex mutex;
    std::vector<std::string> kinds;
    QString job;
    Json value;
    QString missing; // of the last `loaded`
};

// The loader runs against a local server whose answers come from the tables at the end of the
// class. A test fills the tables, calls run(), then compares `outcome` and the requests received.
// By default a name leads to the id "ocid-" plus that name, which is the key used in the matrix
// and skill tables.
class HexaLoader : public ::testing::Test
{
public: // the case tables arrange the fixture through a reference to it
    void SetUp() override
    {
        // State that the API client keeps for the whole process would otherwise carry over from an
        // earlier test and change which requests are sent.
        kelvarn::testing::reset_api_process_state();
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", kKey);
        server.set_api_key(kKey);
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            // Answers are looked up under the lock, which the failure test also takes when it
            // swaps the tables between its runs.
            std::lock_guard lock(mutex);
            if (request.endpoint == "ranking/overall") {
                if (ranking_answer)
                    return ranking_answer(request);
                const int world = std::stoi(request.param("world_type").value_or("0"));
                return ScriptedResponse::json(Json{{"ranking", rankings[world]}});
            }
            if (request.endpoint == "id") {
                const std::string name = request.param("character_name").value_or("");
                // An entry in `ids` overrides the default answer, which lets a test return an
                // error or an empty object for one name.
                if (auto found = ids.find(name); found != ids.end())
                    return found->second;
                return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
            }
            if (request.endpoint == "character/hexamatrix") {
                // An unknown character gets an empty object: a successful answer without cores,
                // not an error.
                const auto found = matrices.find(request.param("ocid").value_or(""));
                return ScriptedResponse::json(found != matrices.end() ? found->second : Json::object());
            }
            if (request.endpoint == "character/skill") {
                if (skill_failure)
                    return *skill_failure;
                const auto found = skill_answers.find(
                    {request.param("ocid").value_or(""), request.param("character_skill_grade").value_or("")});
                return ScriptedResponse::json(found != skill_answers.end() ? found->second : Json::object());
            }
            return std::nullopt;
        });
    }
    void TearDown() override
    {
        kelvarn::testing::reset_api_process_state();
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    }

    // Runs one loader for the job to its end; the signals are in `outcome`.
    void run(const QString& job, bool force = false, std::function<void(cfm::HexaCatalogLoadThread&)> before = {})
    {
        cfm::HexaCatalogLoadThread loader(job, kelvarn::paths::RUNTIME_DIR(), nullptr, force);
        outcome = std::make_unique<Outcome>();
        outcome->attach(loader);
        // `before` runs ahead of start(), so a test can stop a loader that has not begun or keep
        // its address for later.
        if (before)
            before(loader);
        loader.start();
        // The time limit turns a hang into a failed test. The loader is a local, so a pointer to
        // it ends with run(); the results live on in `outcome`.
        ASSERT_TRUE(loader.wait(QDeadlineTimer(30000)));
    }

    std::vector<std::string> request_lines() const
    {
        std::vector<std::string> lines;
        for (const RecordedRequest& request : server.requests())
            lines.push_back(line_of(request));
        return lines;
    }

    // Ranks six heroes who all answer with a core, so a run succeeds.
    void six_with_cores()
    {
        // Levels fall from 280 to 275 while ranks go from 1 to 6, so the loader's order is the
        // index order. The core names differ from hero to hero, which makes six separate entries.
        for (int i = 0; i < 6; ++i) {
            const std::string name = "영웅" + std::to_string(i);
            rankings[0].push_back(ranking_row(name, 280 - i, i + 1));
            matrices["ocid-" + name] = matrix({core("코어" + std::to_string(i), "스킬 코어")});
        }
    }

    kelvarn::testing::home_env::Fixture env;
    // Member order matters: the scoped source needs the hooked clock, which wraps the fake one,
    // and the API base reads the server's address. Destruction runs backwards, so the redirections
    // end before what they point to.
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    std::shared_ptr<kelvarn::testing::HookedClock> hooked = std::make_shared<kelvarn::testing::HookedClock>(fake);
    clock::ScopedSource scoped{hooked};
    FakeOpenApiServer server;
    kelvarn::testing::ScopedApiBase base{server.base_url()};
    std::unique_ptr<Outcome> outcome;

    std::mutex mutex;
    std::map<int, Json> rankings{{0, Json::array()}, {1, Json::array()}};
    std::map<std::string, ScriptedResponse> ids;
    std::map<std::string, Json> matrices;
    std::map<std::pair<std::string, std::string>, Json> skill_answers;
    std::optional<ScriptedResponse> skill_failure;
    std::function<ScriptedResponse(const RecordedRequest&)> ranking_answer;
};

TEST_F(HexaLoader, AllJobsOrNoJobIsAnEmptyMapWithoutARequest)
{
    // Surrounding blanks are trimmed: " 전체 " counts as 전체, and three blanks count as no job.
    for (const QString& job : {QStringLiteral("전체"), QStringLiteral(" 전체 "), QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(job.toStdString());
        // Even a stop before the start does not keep the empty answer back.
        run(job, false, [](cfm::HexaCatalogLoadThread& loader) { loader.stop(); });
        EXPECT_EQ(outcome->kinds, (std::vector<std::string>{"loaded", "finished"}));
        EXPECT_EQ(outcome->job, job.trimmed());
        EXPECT_EQ(outcome->value, Json::object());
    }
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(HexaLoader, SamplesTheSixHighestHeroesOfBothWorldTypesAndStopsAtTheLastMissingIcon)
{
    // Sorted by level, the heroes come out as 에이 290, 에프 288, 씨 and 이 285, 지 280, 에이치 275. 비
    // counts with its 270 and falls to seventh, 디 goes last, and the row of another job and the
    // nameless row drop out.
    rankings[0] = Json::array({
        ranking_row("에이", 290, 3), ranking_row("비", 270, 1), // its own higher row in world type 1 does not count
        ranking_row("팔라", 299, 1, "팔라딘"), ranking_row("", 300, 1), ranking_row("이", 285, 5),
        ranking_row("디", Json(), 2), // no level: after every levelled hero
        ranking_row("씨", 285, 5),    // same level and rank as 이: the name decides
    });
    rankings[1] = Json::array({
        ranking_row("비", 300, 1),
        ranking_row("에프", 288, Json()),
        ranking_row("지", "280", 10),
        ranking_row("에이치", 275, "4"),
    });
    ids["에프"] = ScriptedResponse::json(Json::object()); // no id: skipped, not replaced
    // The short types 스킬, 마스터리 and 공용 land in the groups with the full names, and 레이지 업라이징, held
    // by both 에이 and 이, must end as one entry.
    matrices["ocid-에이"] = matrix({core("레이지 업라이징", "스킬 코어"), core("레이징 블로우 VI", "마스터리")});
    matrices["ocid-씨"] = matrix({});
    matrices["ocid-이"] =
        matrix({core("레이지 업라이징", "스킬"), core("소드 일루전 VI", "강화 코어"), core("솔 야누스", "공용 코어")});
    matrices["ocid-에이치"] = matrix({core("솔 야누스 : 새벽", "공용")});
    skill_answers[{"ocid-에이", "6"}] = skills({"레이지 업라이징", "레이징 블로우 VI"});
    // The third icon character is never asked: every core has its icon after the second.
    skill_answers[{"ocid-이", "6"}] = skills({"소드 일루전 VI", "솔 야누스", "솔 야누스 : 새벽"});
    skill_answers[{"ocid-에이치", "6"}] = skills({"솔 야누스 : 새벽"});

    run(QStringLiteral("히어로"));

    const std::string rank = "ranking/overall date=" + kDay;
    // 에프 uses up one of the six places though it has no id. 씨 and 지 have no cores, so they are not
    // asked for skills. 에이 is asked for grade 5 too, because icons are still missing after grade
    // 6; 이 supplies the last ones with grade 6, so its grade 5 is left out.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{
                                   rank + "&world_type=0&page=1&class=전사-히어로",
                                   rank + "&world_type=1&page=1&class=전사-히어로",
                                   "id character_name=에이",
                                   "character/hexamatrix ocid=ocid-에이",
                                   "id character_name=에프",
                                   "id character_name=씨",
                                   "character/hexamatrix ocid=ocid-씨",
                                   "id character_name=이",
                                   "character/hexamatrix ocid=ocid-이",
                                   "id character_name=지",
                                   "character/hexamatrix ocid=ocid-지",
                                   "id character_name=에이치",
                                   "character/hexamatrix ocid=ocid-에이치",
                                   "character/skill ocid=ocid-에이&character_skill_grade=6",
                                   "character/skill ocid=ocid-에이&character_skill_grade=5",
                                   "character/skill ocid=ocid-이&character_skill_grade=6",
                               }));
    ASSERT_EQ(outcome->kinds, (std::vector<std::string>{"loaded", "finished"}));
    EXPECT_EQ(outcome->job, "히어로");
    // The delivered linked_skill is a plain list of names, and icon_skill_name tells which skill
    // the icon was taken from.
    auto entry = [](const std::string& name) {
        return Json{
            {"name", name}, {"linked_skill", Json::array({name})}, {"icon", icon_of(name)}, {"icon_skill_name", name}};
    };
    const Json expected = {
        {"스킬 코어", Json::array({entry("레이지 업라이징")})},
        {"마스터리 코어", Json::array({entry("레이징 블로우 VI")})},
        {"강화 코어", Json::array({entry("소드 일루전 VI")})},
        {"공용 코어", Json::array({entry("솔 야누스"), entry("솔 야누스 : 새벽")})},
    };
    EXPECT_TRUE(kelvarn::json::python_equal(outcome->value, expected)) << outcome->value.dump();
    std::vector<std::string> types;
    for (const auto& [type, entries] : outcome->value.items())
        types.push_back(type);
    EXPECT_EQ(types, (std::vector<std::string>{"스킬 코어", "마스터리 코어", "강화 코어", "공용 코어"}));
}

TEST_F(HexaLoader, AJobWithoutClassFilterReadsTheWholeRankingAndOneCharacterServesAlone)
{
    // No class parameter is sent for this job, so the answer mixes jobs and the loader itself has
    // to drop 남, a 팔라딘 who ranks higher. 혼자 then supplies the cores alone.
    rankings[0] = Json::array({ranking_row("남", 280, 1, "팔라딘"), ranking_row("혼자", 270, 2, "미지의 직업")});
    matrices["ocid-혼자"] = matrix({core("코어", "스킬 코어")});
    run(QStringLiteral("미지의 직업"));
    const std::string rank = "ranking/overall date=" + kDay;
    // No skill answers are set up, so the icon stays missing and both grades are asked in vain;
    // the run still counts as loaded.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{
                                   rank + "&world_type=0&page=1",
                                   rank + "&world_type=1&page=1",
                                   "id character_name=혼자",
                                   "character/hexamatrix ocid=ocid-혼자",
                                   "character/skill ocid=ocid-혼자&character_skill_grade=6",
                                   "character/skill ocid=ocid-혼자&character_skill_grade=5",
                               }));
    EXPECT_EQ(outcome->kinds, (std::vector<std::string>{"loaded", "finished"}));
}

TEST_F(HexaLoader, FailuresEndTheRunWithTheirFirstLineAndNoMap)
{
    // `arrange` prepares the server's answers for one run. `message` is the full text expected
    // from `failed`; an empty one selects the length check instead.
    struct Case
    {
        const char* what;
        std::function<void(HexaLoader&)> arrange;
        std::string message;
    };
    const std::string long_rank(600, '9');
    const std::vector<Case> cases = {
        {"six characters without cores",
         [](HexaLoader& t) {
             // Equal levels leave the rank to decide, so 빈0 to 빈5 are asked and 빈6, the seventh,
             // is not, although it alone has a core.
             for (int i = 0; i < 8; ++i)
                 t.rankings[0].push_back(ranking_row("빈" + std::to_string(i), 280, i + 1));
             t.matrices["ocid-빈6"] = matrix({core("일곱째의 코어", "스킬 코어")}); // never asked
         },
         "HEXA 코어 목록을 확인할 수 있는 캐릭터를 찾지 못했습니다."},
        {"no matching row", [](HexaLoader&) {}, "HEXA 코어 목록을 확인할 수 있는 캐릭터를 찾지 못했습니다."},
        {"an id lookup answered with an API error",
         [](HexaLoader& t) {
             // Heroes with cores are set up here and in the two rank cases, so that the run would
             // succeed but for the one bad value.
             t.six_with_cores();
             t.ids["영웅2"] = ScriptedResponse::error(400, "OPENAPI00004");
         },
         "해당 이름이나 기준일의 데이터를 확인할 수 없습니다. [HTTP 400 OPENAPI00004]"},
        {"a failing ranking call",
         [](HexaLoader& t) {
             t.ranking_answer = [](const RecordedRequest&) { return ScriptedResponse::error(400, "OPENAPI00006"); };
         },
         "일반 월드 랭킹을 읽지 못해 HEXA 코어 목록을 불러오지 못했습니다 · 게임 또는 API 경로가 올바르지 않습니다. "
         "[HTTP 400 OPENAPI00006]"},
        {"a rank that is no number, over two lines",
         [](HexaLoader& t) {
             // One row with an unreadable rank ends the whole run. Its text has two lines, but the
             // message stops after the first, at 12위.
             t.six_with_cores();
             t.rankings[1].push_back(ranking_row("이상", 300, "12위\n둘째 줄"));
         },
         "랭킹 순위를 숫자로 읽을 수 없습니다: 12위"},
        {"a first line of 600 characters",
         [&long_rank](HexaLoader& t) {
             t.six_with_cores();
             t.rankings[0].push_back(ranking_row("긴", 300, "x" + long_rank));
         },
         std::string()}, // checked by length below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kelvarn::testing::reset_api_process_state();
        {
            std::lock_guard lock(mutex);
            rankings = {{0, Json::array()}, {1, Json::array()}};
            ids.clear();
            matrices.clear();
            ranking_answer = nullptr;
            c.arrange(*this);
        }
        // Forced, because the cases ask for the same job on the same day and an answer kept from
        // an earlier case could stand in for the request.
        run(QStringLiteral("히어로"), true);
        ASSERT_EQ(outcome->kinds, (std::vector<std::string>{"failed", "finished"}));
        EXPECT_EQ(outcome->job, "히어로");
        const std::string message = outcome->value.get<std::string>();
        if (c.message.empty()) {
            const QString shown = QString::fromStdString(message);
            // QString counts UTF-16 units, so a Korean syllable is 1, where the std::string size
            // would count its three UTF-8 bytes. The message of more than 600 characters is cut to
            // 500.
            EXPECT_EQ(shown.size(), 500);
            EXPECT_TRUE(shown.startsWith("랭킹 순위를 숫자로 읽을 수 없습니다: x999"));
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
    // The eight-character case never asked for the seventh and eighth.
    for (const RecordedRequest& request : server.requests())
        EXPECT_NE(request.param("character_name").value_or(""), "빈6");
}

// One world type's ranking stays unreadable on every try while the other answers: the run learns the
// cores from the characters of the ranking it read and says which one is missing; with neither, it
// fails naming the first, and hands over no map, so the page keeps the cores it has stored.
TEST_F(HexaLoader, AnUnreadableRankingLeavesTheOtherInUseAndIsNamed)
{
    struct Case
    {
        std::string bad_world_type; // "" for both
        std::string missing;
    };
    const std::vector<Case> cases = {
        {"1", "에오스·핼리오스 랭킹을 읽지 못해 일반 월드 랭킹의 캐릭터로만 불러왔습니다"},
        {"0", "일반 월드 랭킹을 읽지 못해 에오스·핼리오스 랭킹의 캐릭터로만 불러왔습니다"},
        {"", ""},
    };
    six_with_cores();
    // The same six heroes stand in both rankings, so either one alone yields six cores and the
    // first two cases differ in the notice.
    rankings[1] = rankings[0];
    for (const Case& c : cases) {
        SCOPED_TRACE("unreadable world type " + c.bad_world_type);
        kelvarn::testing::reset_api_process_state();
        server.clear_requests();
        // `c` is copied because the handler stays installed after the loop variable is gone.
        ranking_answer = [this, c](const RecordedRequest& request) {
            const std::string world_type = request.param("world_type").value_or("");
            // The byte \xff is not valid UTF-8, so the call comes back with status 200 and fails
            // when the body is read.
            if (c.bad_world_type.empty() || world_type == c.bad_world_type)
                return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
            return ScriptedResponse::json(Json{{"ranking", rankings[std::stoi(world_type)]}});
        };

        run(QStringLiteral("히어로"), true);

        if (c.bad_world_type.empty()) {
            ASSERT_EQ(outcome->kinds, (std::vector<std::string>{"failed", "finished"}));
            EXPECT_EQ(outcome->value.get<std::string>(), "일반 월드 랭킹을 읽지 못해 HEXA 코어 목록을 불러오지 "
                                                         "못했습니다 · 서버의 랭킹 응답을 읽을 수 없습니다.");
            // With no ranking at all there is nobody to look up, so the run ends before any id
            // request.
            for (const RecordedRequest& request : server.requests())
                EXPECT_EQ(request.endpoint, "ranking/overall");
            continue;
        }
        ASSERT_EQ(outcome->kinds, (std::vector<std::string>{"loaded", "finished"}));
        EXPECT_EQ(outcome->missing.toStdString(), c.missing);
        ASSERT_TRUE(outcome->value.contains("스킬 코어")) << outcome->value.dump();
        EXPECT_EQ(outcome->value.at("스킬 코어").size(), 6u);
        EXPECT_EQ(server.hit_count("character/hexamatrix"), 6u);
    }
}

TEST_F(HexaLoader, WithoutAKeyTheRunFailsWithTheKeyNoticeEvenWhenStoppedFirst)
{
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    // The missing key is reported before the stop is honoured, so the run ends with `failed` and
    // not in silence.
    run(QStringLiteral("히어로"), false, [](cfm::HexaCatalogLoadThread& loader) { loader.stop(); });
    EXPECT_EQ(outcome->kinds, (std::vector<std::string>{"failed", "finished"}));
    EXPECT_EQ(outcome->value, "NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.");
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(HexaLoader, FailingSkillCallsStillDeliverTheCoresWithoutIcons)
{
    six_with_cores();
    skill_failure = ScriptedResponse::error(500, "OPENAPI00001");
    run(QStringLiteral("히어로"));
    ASSERT_EQ(outcome->kinds, (std::vector<std::string>{"loaded", "finished"}));
    const Json& cores = outcome->value.at("스킬 코어");
    ASSERT_EQ(cores.size(), 6u);
    for (const Json& entry : cores)
        EXPECT_FALSE(entry.contains("icon")) << entry.dump();
    // Three characters, two grades, two tries each; never more than twenty calls in all.
    EXPECT_EQ(server.hit_count("character/skill"), 12u);
    // Two rankings, six ids and six matrices make 14; the failing skill calls add nothing to them.
    EXPECT_EQ(server.hit_count("ranking/overall") + server.hit_count("id") + server.hit_count("character/hexamatrix"),
              14u);
}

TEST_F(HexaLoader, StopDuringARateLimitCooldownEndsWithoutASignal)
{
    // Written while the server answers and read in the clock hook, hence atomic. It holds the stop
    // back until the first rate-limit answer has been made, which puts the stop in the cooldown.
    std::atomic<bool> limited{false};
    ranking_answer = [&limited](const RecordedRequest&) {
        limited = true;
        return ScriptedResponse::too_many("30");
    };
    cfm::HexaCatalogLoadThread* running = nullptr;
    hooked->hook = [&limited, &running](double) {
        if (limited && running != nullptr)
            running->stop();
    };
    run(QStringLiteral("히어로"), false, [&running](cfm::HexaCatalogLoadThread& loader) { running = &loader; });
    // `running` points to a loader that ended with run(), so the hook must go before the clock can
    // call it again.
    hooked->hook = nullptr;
    EXPECT_EQ(outcome->kinds, (std::vector<std::string>{"finished"}));
    // A single request shows that neither a retry nor the second world type followed the stop.
    EXPECT_EQ(server.hit_count("ranking/overall"), 1u);
}

TEST_F(HexaLoader, ForceRefreshReachesTheServerWhereTheCachesWouldAnswer)
{
    six_with_cores();
    run(QStringLiteral("히어로"));
    const std::size_t first = server.hit_count();
    ASSERT_GT(first, 0u);
    run(QStringLiteral("히어로"));
    // The counter goes on over the three runs, so a run's share is a difference. With 20 requests
    // in the first and 2 in the second, the forced third must bring the total to 42.
    const std::size_t cached = server.hit_count() - first;
    EXPECT_LT(cached, first);
    run(QStringLiteral("히어로"), true);
    EXPECT_EQ(server.hit_count() - first - cached, first);
    EXPECT_EQ(outcome->kinds, (std::vector<std::string>{"loaded", "finished"}));
}

} // namespace
