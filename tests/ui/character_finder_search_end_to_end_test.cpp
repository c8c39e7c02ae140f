// The finder page's search with the program's own evaluation against the fake Open API server: a
// guild-only search from the start button to the results page, and a stopped search resumed.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <atomic>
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

// All four rankers are level 285, inside the 280 to 290 range set here, so the guild alone
// decides: 가, 다 and 라 are in 길드A and 나 is not, which leaves the 3 matches the tests expect.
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
    // Runs before the members are destroyed, so after a failed assert the worker still has its
    // server while it ends.
    ~FinderEndToEnd() override
    {
        if (page)
            wait_released(*page);
    }

    // Declared before the page, so the clock, settings and server exist when the page is built and
    // outlive it.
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
    // shared_ptr runs its deleter even for a null pointer, so every return from the test sets the
    // event; a held answer could otherwise stall the fixture's wait for the worker.
    const std::shared_ptr<void> let_go(nullptr, [release](void*) { release->set(); }); // also on a failed assert
    std::atomic<bool> held{false};
    env.answer = [&held, release](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        // The exchange is tested last, so only a character/basic request for 다 sets the flag. The
        // first is held; later ones, as after resuming, get the ordinary fixture answer.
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
    // Has to be read before wait_released, which returns only once the page has let go of its
    // worker.
    EXPECT_EQ(page->search_btn->text(), "중지 처리 중...");
    ASSERT_TRUE(wait_released(*page));

    EXPECT_EQ(page->status_label->text(),
              "검색이 중지되었습니다. 결과 화면의 중단 검색 이어하기로 계속할 수 있습니다.");
    EXPECT_TRUE(page->ensure_results().result_view->resume->isEnabled());

    page->ensure_results().result_view->resume->click();
    ASSERT_NE(page->search_thread, nullptr);
    EXPECT_EQ(page->search_thread->cfg().at("resume_previous"), true);
    ASSERT_TRUE(wait_released(*page));
    // The same 3 as in an uninterrupted search: resuming neither loses a match nor repeats one.
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 3명");
    EXPECT_EQ(page->ensure_results().table->rowCount(), 3);
}

} // namespace
} // namespace kelvarn::testing
