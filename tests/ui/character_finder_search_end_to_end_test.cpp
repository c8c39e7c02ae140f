// The finder page's search with the program's own evaluation against the fake Open API server: a
// guild-only search from the start button to the results page, and a stopped search resumed.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "character_finder_search_support.h"
#include "kelvarn/base/event.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/unified_equipment_module.h"

namespace kelvarn::testing {
namespace {

using cfm::DetailedCharacterFinderModule;

class FinderEndToEnd : public ::testing::Test
{
protected:
    FinderEndToEnd()
    {
        rank_guild_rankers(env);
        page = std::make_unique<DetailedCharacterFinderModule>();
        page->guild->setText("길드A");
        page->lv_min->setValue(280);
        page->lv_max->setValue(290);
    }
    ~FinderEndToEnd() override
    {
        if (page)
            wait_released(*page);
    }

    FinderSearchEnv env;
    std::unique_ptr<DetailedCharacterFinderModule> page;
};

TEST_F(FinderEndToEnd, GuildSearchFillsTheTableAndEndsOnTheResultsPage)
{
    page->search_btn->click();
    ASSERT_TRUE(wait_released(*page));

    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 3명");
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_EQ(page->ensure_results().table->rowCount(), 3);
    EXPECT_EQ(page->ensure_results().result_count_badge->text(), "3명");
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
}

TEST_F(FinderEndToEnd, StoppedSearchCanBeResumedToItsEnd)
{
    // The first answer for 다 is held until the stop was asked, so the search cannot end first.
    const auto release = std::make_shared<Event>();
    const std::shared_ptr<void> let_go(nullptr, [release](void*) { release->set(); }); // also on a failed assert
    std::atomic<bool> held{false};
    env.answer = [&held, release](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint != "character/basic" || request.param("ocid") != "ocid-다" || held.exchange(true))
            return std::nullopt;
        ScriptedResponse answer = ScriptedResponse::json(ranker_basic("다", "길드A"));
        answer.hold = release;
        return answer;
    };
    page->search_btn->click();
    ASSERT_TRUE(wait_until([&] { return held.load(); }, 30));
    page->search_btn->click();
    release->set();
    EXPECT_EQ(page->search_btn->text(), "중지 처리 중...");
    ASSERT_TRUE(wait_released(*page));

    EXPECT_EQ(page->status_label->text(),
              "검색이 중지되었습니다. 결과 화면의 중단 검색 이어하기로 계속할 수 있습니다.");
    EXPECT_TRUE(page->ensure_results().result_view->resume->isEnabled());

    page->ensure_results().result_view->resume->click();
    ASSERT_NE(page->search_thread, nullptr);
    EXPECT_EQ(page->search_thread->cfg().at("resume_previous"), true);
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 3명");
    EXPECT_EQ(page->ensure_results().table->rowCount(), 3);
}

// A made-up world for the README's picture: rankers of several jobs, most of them wearing an
// 아케인셰이드 weapon of their job.
struct Ranker
{
    const char* name;
    const char* group;
    const char* job;
    int level;
    const char* guild;
    const char* weapon;
    int stars;
    const char* combat;
    int arcane;
    int authentic;
    int union_level;
    int artifact;
};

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
        const Json weapon = {{"item_equipment_part", "무기"},
                             {"item_equipment_slot", "무기"},
                             {"item_name", r.weapon},
                             {"item_icon", ""},
                             {"starforce", std::to_string(r.stars)},
                             {"potential_option_grade", "레전드리"},
                             {"potential_option_1", "보스 몬스터 공격 시 데미지 : +40%"},
                             {"potential_option_2", "공격력 : +12%"},
                             {"potential_option_3", "몬스터 방어율 무시 : +30%"}};
        return ScriptedResponse::json(Json{{"item_equipment", Json::array({weapon})},
                                           {"item_equipment_preset_1", Json::array({weapon})},
                                           {"item_equipment_preset_2", Json::array()},
                                           {"item_equipment_preset_3", Json::array()}});
    }
    if (endpoint == "user/union")
        return ScriptedResponse::json(Json{{"union_level", r.union_level}, {"union_artifact_level", r.artifact}});
    return std::nullopt;
}

// Not a check: with KELVARN_SCREENSHOT_DIR set (run under Xvfb), saves the main window's equipment tool
// after a weapon search in a made-up world (the README's picture), on its results page (counters open)
// and its log page, in the day and the night scene.
TEST(FinderScreenshots, ResultsAndLogAfterTheSearch)
{
    const char* out = std::getenv("KELVARN_SCREENSHOT_DIR");
    if (out == nullptr)
        GTEST_SKIP() << "KELVARN_SCREENSHOT_DIR not set";
    // One install root for both scenes: the scene's sheet names its pictures there.
    FinderSearchEnv env;
    env.answer = [](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "ranking/overall") {
            const bool listed =
                request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0";
            return ScriptedResponse::json(listed ? ranker_rows() : Json{{"ranking", Json::array()}});
        }
        const std::string ocid = request.param("ocid").value_or("");
        for (const Ranker& r : kRankers)
            if (ocid == std::string("ocid-") + r.name)
                return ranker_answer(r, request.endpoint);
        return std::nullopt;
    };
    for (const bool day : {true, false}) {
        auto w = std::make_unique<main::IntegratedMainWindow>();
        w->show();
        if (ui::town::is_day() != day)
            w->theme()->toggle();
        w->switch_app(QStringLiteral("equipment"));
        w->resize(1280, 900); // the tool's own size would show two rows under the counters
        auto* page = qobject_cast<ui::unified_equipment_module::UnifiedEquipmentModule*>(w->equipment);
        ASSERT_NE(page, nullptr);
        page->lv_min->setValue(270);
        page->lv_max->setValue(290);
        page->item_name->setText("아케인셰이드");
        page->combat_min->setText("5000만");
        page->search_btn->click();
        ASSERT_TRUE(wait_released(*page));
        ASSERT_EQ(page->ensure_results().table->rowCount(), 6) << page->status_label->text().toStdString();
        page->ensure_results().result_info_button->click();
        wait_until([] { return false; }, 0.3);
        QCoreApplication::processEvents();
        const QString scene = day ? QStringLiteral("day") : QStringLiteral("night");
        w->grab().save(QStringLiteral("%1/finder_results_%2.png").arg(out, scene));
        w->show_current_page(2);
        QCoreApplication::processEvents();
        w->grab().save(QStringLiteral("%1/finder_logs_%2.png").arg(out, scene));
        w->close();
    }
}

} // namespace
} // namespace kelvarn::testing
