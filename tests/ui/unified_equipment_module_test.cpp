// The equipment tool page: the finder in embedded mode that reports its page switches, the footer's
// nickname lookup and the statistics scope of a restored last search.
#include "kelvarn/ui/unified_equipment_module.h"

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "character_finder_search_support.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace kelvarn::testing {
namespace {

using ui::dialog_theme::DialogAnswer;
using ui::dialog_theme::DialogKind;
using ui::unified_equipment_module::UnifiedEquipmentModule;

// Runs `action`, closing the first detail dialog it opens; that dialog's row, or null when none opened.
std::shared_ptr<const Json> opened_row(const std::function<void()>& action)
{
    std::shared_ptr<const Json> row;
    bool seen = false;
    // Queued before the action runs, because a modal dialog blocks inside action(). Its nested
    // event loop fires the timer, and reject() ends that loop so that action() can return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog =
                qobject_cast<ui::equipment_detail::EquipmentDetailDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            // The shared pointer keeps the row alive after the dialog is gone.
            row = dialog->row_ptr;
            dialog->reject();
        }
    });
    action();
    // If no dialog opened, the timer is still pending and holds references to `row` and `seen`. It
    // has to fire here, before they go out of scope.
    QApplication::processEvents();
    return seen ? row : nullptr;
}

class UnifiedPage : public ::testing::Test
{
protected:
    // Two ranked candidates, which the finished search later reports as its two results.
    UnifiedPage() { env.rank({"가", "나"}); }

    std::unique_ptr<UnifiedEquipmentModule> make_page()
    {
        auto page = std::make_unique<UnifiedEquipmentModule>();
        // The stub replaces the evaluation before a search can start, so the tests control when it
        // finishes. The level range set below comes back in the scope text as "Lv.280~290".
        page->set_evaluate_factory(stub.factory());
        page->guild->setText("길드A");
        page->lv_min->setValue(280);
        page->lv_max->setValue(290);
        return page;
    }

    // Pages are local to the tests, so they are destroyed before these two members. The stub is
    // declared last and goes before the environment.
    FinderSearchEnv env;
    StubEvaluation stub;
};

TEST_F(UnifiedPage, FooterEndsWithTheLookupLeftOfTheDataSource)
{
    auto page = make_page();
    auto* foot = qobject_cast<QHBoxLayout*>(page->footer->layout());
    ASSERT_NE(foot, nullptr);
    // The indexes below rely on this count; itemAt() returns null past the end.
    ASSERT_EQ(foot->count(), 5);
    EXPECT_EQ(qobject_cast<QLabel*>(foot->itemAt(0)->widget())->text(), "●");
    EXPECT_EQ(foot->itemAt(1)->widget(), page->status_label);
    // The spacer takes the free width and pushes the lookup and the data source to the right.
    EXPECT_NE(foot->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(foot->itemAt(3)->widget(), page->nickname_lookup);
    EXPECT_EQ(page->nickname_lookup->text(), "닉네임 검색");
    EXPECT_EQ(page->nickname_lookup->objectName(), "ghostButton");
    EXPECT_EQ(qobject_cast<QLabel*>(foot->itemAt(4)->widget())->text(), "데이터 출처: NEXON Open API");
    EXPECT_EQ(UnifiedEquipmentModule::NAV_KEYS[4], "help");
    EXPECT_EQ(UnifiedEquipmentModule::NAV_LABELS[4], "?  도움말");
}

TEST_F(UnifiedPage, LookupOpensTheDetailDialogForTheCleanedNameOnly)
{
    auto page = make_page();
    struct Case
    {
        bool accepted;
        const char* typed;
        const char* opened; // nullptr: no dialog
    };
    // Surrounding spaces are cut from the name, so "  테스트 " opens the row for "테스트". A cancelled
    // question opens nothing even with a name typed, and neither does an accepted answer that is
    // blank.
    const Case cases[] = {
        {true, "  테스트 ", "테스트"},
        {false, "테스트", nullptr},
        {true, "   ", nullptr},
        {true, "", nullptr},
    };
    for (const Case& c : cases) {
        env.dialogs.clear();
        // The answer must be waiting before the click, because the question is asked while click()
        // is still running.
        env.dialogs.answer(DialogAnswer{c.accepted, QString::fromUtf8(c.typed), {}, {}});
        const auto row = opened_row([&] { page->nickname_lookup->click(); });
        // The question is asked once in each case, also when no detail dialog follows.
        ASSERT_EQ(env.dialogs.records().size(), 1u) << c.typed;
        const auto& asked = env.dialogs.records()[0];
        EXPECT_EQ(asked.kind, DialogKind::TextInput);
        EXPECT_EQ(asked.title, "캐릭터 장비 조회");
        EXPECT_EQ(asked.text, "메이플스토리 닉네임");
        EXPECT_EQ(asked.detail, "");
        if (c.opened == nullptr) {
            EXPECT_EQ(row, nullptr) << c.typed;
        } else {
            ASSERT_NE(row, nullptr) << c.typed;
            EXPECT_EQ(*row, Json({{"닉네임", c.opened}}));
        }
    }
}

TEST_F(UnifiedPage, EveryPageSwitchIsReported)
{
    auto page = make_page();
    std::vector<int> spy;
    QObject::connect(page.get(), &UnifiedEquipmentModule::pageChanged, [&spy](int idx) { spy.push_back(idx); });
    page->show_page("logs");
    // The back button is found by its text among the buttons of the log page, which has index 2.
    // Its click returns to page 0, so exactly two switches are reported.
    for (QPushButton* button : page->pages[2].second->findChildren<QPushButton*>())
        if (button->text() == "‹  조건으로")
            button->click();
    EXPECT_EQ(spy, (std::vector<int>{2, 0}));
    EXPECT_EQ(page->page_index(), 0);
}

TEST_F(UnifiedPage, RestoredFinishedSearchOpensOnItsResultsWithItsScope)
{
    QString scope;
    {
        auto first = make_page();
        // The first page is destroyed at the end of this block, so the next one has nothing but
        // the stored search to start from.
        first->start_search();
        ASSERT_TRUE(wait_released(*first));
        ASSERT_EQ(first->status_label->text(), "검색 완료 · 최종 2명");
        scope = first->ensure_results().statistics->scope;
    }
    // Built without make_page(), so no level range is typed in and the scope must come from the
    // stored search.
    auto page = std::make_unique<UnifiedEquipmentModule>();
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_EQ(page->ensure_results().statistics->scope, scope);
    EXPECT_TRUE(scope.startsWith("조회일 2025-03-09 · Lv.280~290")) << scope.toStdString();
}

TEST_F(UnifiedPage, RestoredStoppedSearchStaysOnTheSearchPage)
{
    // More candidates than the pool has workers, so the stop finds work left undone.
    env.rank({"가", "나", "다", "라", "마", "바", "사", "아", "자", "차", "카", "타", "파", "하"});
    {
        auto first = make_page();
        // Holds the evaluations so that the search is still running when it is stopped. Waiting
        // for one to enter makes sure that work has begun, and the same button that starts a
        // search then stops it. The hold is lifted before wait_released(), since held workers
        // could not finish.
        stub.hold = true;
        first->start_search();
        ASSERT_TRUE(wait_until([&] { return stub.entered.load() > 0; }, 30));
        first->search_btn->click();
        stub.hold = false;
        ASSERT_TRUE(wait_released(*first));
        ASSERT_TRUE(first->status_label->text().startsWith("검색이 중지되었습니다."))
            << first->status_label->text().toStdString();
    }
    auto page = std::make_unique<UnifiedEquipmentModule>();
    // A stopped search does not open on its results, but its scope is restored all the same.
    EXPECT_EQ(page->page_index(), 0);
    EXPECT_TRUE(page->ensure_results().statistics->scope.startsWith("조회일 2025-03-09 · Lv.280~290"))
        << page->ensure_results().statistics->scope.toStdString();
}

TEST_F(UnifiedPage, WithoutAStoredSearchTheScopeStaysInitial)
{
    auto page = make_page();
    // make_page() has filled in a guild and a level range, yet the scope keeps its initial text:
    // typing criteria alone does not change it.
    EXPECT_EQ(page->ensure_results().statistics->scope, QString::fromUtf8(ui::equipment_stats_ui::INITIAL_SCOPE));
    EXPECT_EQ(page->page_index(), 0);
}

} // namespace
} // namespace kelvarn::testing
