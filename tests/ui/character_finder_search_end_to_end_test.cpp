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

Json basic(const std::string& name, const std::string& guild)
{
    return Json{{"character_name", name},
                {"world_name", "스카니아"},
                {"character_gender", "남"},
                {"character_class", "히어로"},
                {"character_level", 285},
                {"character_guild_name", guild},
                {"character_date_create", "2021-06-10T00:00+09:00"},
                {"access_flag", "true"},
                {"liberation_quest_clear", "1"}};
}

class FinderEndToEnd : public ::testing::Test
{
protected:
    FinderEndToEnd()
    {
        env.rank({"가", "나", "다", "라"});
        for (const auto& [name, guild] : {std::pair{"가", "길드A"}, {"나", "길드B"}, {"다", "길드A"}, {"라", "길드A"}})
            env.server.set_fixture("character/basic", {{"ocid", std::string("ocid-") + name}}, basic(name, guild));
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
    EXPECT_EQ(page->table->rowCount(), 3);
    EXPECT_EQ(page->result_count_badge->text(), "3명");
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
        ScriptedResponse answer = ScriptedResponse::json(basic("다", "길드A"));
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
    EXPECT_TRUE(page->result_view->resume->isEnabled());

    page->result_view->resume->click();
    ASSERT_NE(page->search_thread, nullptr);
    EXPECT_EQ(page->search_thread->cfg().at("resume_previous"), true);
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 3명");
    EXPECT_EQ(page->table->rowCount(), 3);
}

// Not a check: with KELVARN_SCREENSHOT_DIR set (run under Xvfb), saves the main window's equipment tool
// after this search, on its results page (counters open) and its log page, in the day and the night
// scene.
TEST(FinderScreenshots, ResultsAndLogAfterTheSearch)
{
    const char* out = std::getenv("KELVARN_SCREENSHOT_DIR");
    if (out == nullptr)
        GTEST_SKIP() << "KELVARN_SCREENSHOT_DIR not set";
    for (const bool day : {true, false}) {
        FinderSearchEnv env;
        const std::vector<std::string> names = {"가", "나", "다", "라", "마"};
        env.rank(names);
        for (const std::string& name : names)
            env.server.set_fixture("character/basic", {{"ocid", "ocid-" + name}}, basic(name, "길드A"));
        auto w = std::make_unique<main::IntegratedMainWindow>();
        w->show();
        if (ui::town::is_day() != day)
            w->theme()->toggle();
        w->switch_app(QStringLiteral("equipment"));
        auto* page = qobject_cast<ui::unified_equipment_module::UnifiedEquipmentModule*>(w->equipment);
        ASSERT_NE(page, nullptr);
        page->guild->setText("길드A");
        page->lv_min->setValue(280);
        page->lv_max->setValue(290);
        page->search_btn->click();
        ASSERT_TRUE(wait_released(*page));
        page->result_info_button->click();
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
