// The equipment tool's pictures (the README's): the main window after a weapon search in a made-up world
// on the fake Open API server, on its results page (counters open) and its log page.
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/unified_equipment_module.h"
#include "shots.h"
#include "ui/character_finder_search_support.h"

namespace kelvarn::tools::screenshots {
namespace {

using testing::RecordedRequest;
using testing::ScriptedResponse;

// A made-up world for the README's picture: rankers of several jobs, most of them wearing an
// 아케인셰이드 weapon of their job.
struct Ranker
{
    // Also the identity of the row: the server's handler matches "ocid-" plus this name, so names
    // must be unique.
    const char* name;
    // Sent as class_name in the ranking, while `job` goes out as sub_class_name there and as
    // character_class in the character's own answers.
    const char* group;
    const char* job;
    int level;
    const char* guild;
    const char* weapon;
    int stars;
    // Kept as text because stat values are sent as strings; `arcane` and `authentic` are numbers
    // here and converted when the answer is built.
    const char* combat;
    int arcane;
    int authentic;
    int union_level;
    int artifact;
};

// The order is the ranking order, levels falling from 288 to 275. Every row passes the search's
// level and combat power limits (the lowest power is 58,873,120 against 50,000,000), but two wear
// an 앱솔랩스 weapon, so six of the eight match the item name.
constexpr Ranker kRankers[] = {
    {"새벽달그림자", "전사", "히어로", 288, "새벽정원", "아케인셰이드 투핸드소드", 22, "187654321", 1350, 660, 9120,
     52},
    {"은빛여우비", "도적", "나이트로드", 286, "은하수다방", "아케인셰이드 가즈", 21, "142307715", 1320, 550, 8840, 47},
    {"푸른별하늘", "마법사", "비숍", 284, "새벽정원", "아케인셰이드 샤이닝로드", 22, "121908364", 1320, 500, 8705, 45},
    {"단풍잎소나타", "궁수", "보우마스터", 283, "달빛공방", "앱솔랩스 슈팅보우", 17, "98765432", 1290, 440, 8210, 41},
    {"겨울숲노래", "전사", "팔라딘", 281, "은하수다방", "아케인셰이드 세이버", 18, "87410236", 1260, 440, 8130, 40},
    {"달무리검객", "전사", "다크나이트", 279, "새벽정원", "아케인셰이드 스피어", 17, "76203348", 1230, 330, 7960, 38},
    {"하늘정원지기", "마법사", "아크메이지(불,독)", 277, "달빛공방", "앱솔랩스 스펠링스태프", 15, "64129055", 1200, 330,
     7790, 36},
    {"바람의서약", "해적", "캡틴", 275, "은하수다방", "아케인셰이드 피스톨", 17, "58873120", 1170, 220, 7645, 34},
};

Json ranker_rows()
{
    Json rows = Json::array();
    // Raised before use, so the first row gets rank 1 and the eighth rank 8.
    int rank = 0;
    for (const Ranker& r : kRankers)
        rows.push_back(Json{{"character_name", r.name},
                            {"world_name", "스카니아"},
                            {"character_level", r.level},
                            {"class_name", r.group},
                            {"sub_class_name", r.job},
                            {"ranking", ++rank}});
    return Json{{"ranking", rows}};
}

// The answers of one ranker's endpoints; nothing for the rest.
std::optional<ScriptedResponse> ranker_answer(const Ranker& r, const std::string& endpoint)
{
    if (endpoint == "character/basic")
        return ScriptedResponse::json(Json{{"character_name", r.name},
                                           {"world_name", "스카니아"},
                                           {"character_gender", "남"},
                                           {"character_class", r.job},
                                           {"character_level", r.level},
                                           {"character_guild_name", r.guild},
                                           {"character_date_create", "2020-07-16T00:00+09:00"},
                                           {"access_flag", "true"},
                                           {"liberation_quest_clear", "1"}});
    if (endpoint == "character/stat") {
        Json rows = Json::array({Json{{"stat_name", "전투력"}, {"stat_value", r.combat}},
                                 Json{{"stat_name", "아케인포스"}, {"stat_value", std::to_string(r.arcane)}},
                                 Json{{"stat_name", "어센틱포스"}, {"stat_value", std::to_string(r.authentic)}}});
        return ScriptedResponse::json(Json{{"date", nullptr}, {"character_class", r.job}, {"final_stat", rows}});
    }
    if (endpoint == "character/item-equipment") {
        // Numbers such as the star count are sent as strings here, unlike the union levels below.
        const Json weapon = {{"item_equipment_part", "무기"},
                             {"item_equipment_slot", "무기"},
                             {"item_name", r.weapon},
                             {"item_icon", ""},
                             {"starforce", std::to_string(r.stars)},
                             {"potential_option_grade", "레전드리"},
                             {"potential_option_1", "보스 몬스터 공격 시 데미지 : +40%"},
                             {"potential_option_2", "공격력 : +12%"},
                             {"potential_option_3", "몬스터 방어율 무시 : +30%"}};
        // The same weapon is both the current equipment and preset 1; presets 2 and 3 are present
        // but empty.
        return ScriptedResponse::json(Json{{"item_equipment", Json::array({weapon})},
                                           {"item_equipment_preset_1", Json::array({weapon})},
                                           {"item_equipment_preset_2", Json::array()},
                                           {"item_equipment_preset_3", Json::array()}});
    }
    if (endpoint == "user/union")
        return ScriptedResponse::json(Json{{"union_level", r.union_level}, {"union_artifact_level", r.artifact}});
    // An endpoint without a made-up answer is passed back as "no answer", which the handler
    // returns unchanged.
    return std::nullopt;
}

} // namespace

void equipment_results(bool day)
{
    // One server and install root for both scenes, kept to the end of the run: the toned sheets name the
    // root's pictures. The tool's temporary folder goes at its exit.
    static testing::FinderSearchEnv* const shared_env = new testing::FinderSearchEnv;
    testing::FinderSearchEnv& env = *shared_env;
    // Set anew by each call, as the environment outlives the scene. The lambda captures nothing
    // and reads only the constant table, so it stays valid after this function returns.
    env.answer = [](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "ranking/overall") {
            // A missing page counts as 1 and a missing world_type as 0. Only that combination
            // lists the rankers; page 2, for example, gets an empty ranking, so nobody is listed
            // twice.
            const bool listed =
                request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0";
            return ScriptedResponse::json(listed ? ranker_rows() : Json{{"ranking", Json::array()}});
        }
        // A request without an ocid yields an empty text, which equals no "ocid-" name and so
        // falls through to nullopt.
        const std::string ocid = request.param("ocid").value_or("");
        for (const Ranker& r : kRankers)
            if (ocid == std::string("ocid-") + r.name)
                return ranker_answer(r, request.endpoint);
        return std::nullopt;
    };
    auto w = std::make_unique<main::IntegratedMainWindow>();
    w->show();
    // toggle() flips whatever theme is active, so it is called only when that differs from the
    // wanted one; without the test, a window already in the right theme would be turned to the
    // wrong one.
    if (ui::town::is_day() != day)
        w->theme()->toggle();
    w->switch_app(QStringLiteral("equipment"));
    // Comes after the switch to the tool, so that this size is the one that stays.
    w->resize(1280, 900); // the tool's own size would show two rows under the counters
    auto* page = qobject_cast<ui::unified_equipment_module::UnifiedEquipmentModule*>(w->equipment);
    // The range 270 to 290 takes in all the made-up levels, and 5000만 below means 50,000,000, so
    // the item name alone decides who is left out.
    page->lv_min->setValue(270);
    page->lv_max->setValue(290);
    page->item_name->setText("아케인셰이드");
    page->combat_min->setText("5000만");
    page->search_btn->click();
    // The search runs on after the click returns; the results page is touched only once the page
    // has been released.
    testing::wait_released(*page);
    // Opens the counters, which the picture shows above the rows.
    page->ensure_results().result_info_button->click();
    save(w.get(), QStringLiteral("equipment_results"), day);
    // Page 2 is the log page; it is saved from the same finished run, so no second search is
    // needed.
    w->show_current_page(2);
    save(w.get(), QStringLiteral("equipment_logs"), day);
    w->close();
}

} // namespace kelvarn::tools::screenshots
