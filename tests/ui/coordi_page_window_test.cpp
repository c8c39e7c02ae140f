// The outfit finder in the main window against the loopback fake Open API server: opening the tool,
// a search that finds a row, a stopped search and a failed one, with an empty shipped catalog.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "core/coordi_scan_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/common_shell/integrated_title_bar.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "ui/coordi_picker_support.h"
#include "support/host.h"
#include "support/qt_events.h"
#include "ui/status_dot_support.h"

namespace kelvarn::testing {
namespace {

using namespace kelvarn::testing::coordi;
using kelvarn::main::IntegratedMainWindow;
using kelvarn::shared::remote_images::RemoteImageLabel;
using kelvarn::ui::coordi_module::CoordiModule;

Json ranked(const std::string& name)
{
    return Json{{"character_name", name}, {"world_name", "스카니아"}, {"character_level", 295},
                {"class_name", "마법사"}, {"sub_class_name", "비숍"}, {"ranking", 1}};
}

class CoordiWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        reset_api_process_state();
        paths::override_root(root.path());
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "test-key-window");
        outfits.ranking = [this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (ranking_answer)
                return ranking_answer(request);
            Json rows = Json::array();
            if (request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0")
                rows.push_back(ranked("하나"));
            return ScriptedResponse::json(Json{{"ranking", rows}});
        };
        outfits.add("하나", wearing_merchen());
        window = std::make_unique<IntegratedMainWindow>();
        window->flush_api_cache = [](double) { return true; };
        window->titlebar->app_buttons.at(QStringLiteral("coordi"))->click();
        page = qobject_cast<CoordiModule*>(window->coordi);
    }
    void TearDown() override
    {
        window.reset();
        drain_cache_writes();
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        reset_api_process_state();
    }
    void start(const QString& names)
    {
        page->query->setPlainText(names);
        page->search_button->click();
    }
    bool idle()
    {
        return kelvarn::test::wait_for([&] { return page->worker == nullptr; }, 20000);
    }

    test::TempDir root;
    clock::ScopedSource clock_at{std::make_shared<clock::FakeSource>(
        std::chrono::sys_days{std::chrono::year{2026} / std::chrono::September / std::chrono::day{16}} +
        std::chrono::hours{1})};
    FakeOpenApiServer server;
    OutfitServer outfits{server};
    ScopedApiBase base{server.base_url()};
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> ranking_answer;
    ui::dialog_theme::ScriptedDialogs dialogs; // a notice is recorded, never shown modally
    std::unique_ptr<IntegratedMainWindow> window;
    CoordiModule* page = nullptr;
};

TEST_F(CoordiWindow, ASearchFindsTheWearerAndReturnsToIdle)
{
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->app_stack->currentWidget(), page);
    start(QStringLiteral("메르헨 모자")); // no shipped catalog: the name is searched as written
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_TRUE(window->titlebar->nav[1]->isChecked());
    ASSERT_TRUE(idle());
    ASSERT_EQ(page->table->rowCount(), 1);
    EXPECT_EQ(page->table->item(0, 0)->text(), "하나");
    EXPECT_EQ(page->count_label->text(), "코디 검색 결과 · 1명");
    EXPECT_TRUE(page->status_label->text().startsWith("검색 완료 · 일치 1명"));
    EXPECT_TRUE(page->search_button->isEnabled());
    EXPECT_TRUE(page->progress_bar->isHidden());
    EXPECT_TRUE(page->stop_button->isHidden());
}

TEST_F(CoordiWindow, AStopKeepsTheRowsAndEndsIdle)
{
    // The ranking answers wait until the stop was asked for, so the search is surely still running then.
    const auto release = std::make_shared<Event>();
    ranking_answer = [release](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        ScriptedResponse slow = ScriptedResponse::json(Json{{"ranking", Json::array({ranked("하나")})}});
        slow.hold = release;
        return slow;
    };
    start(QStringLiteral("메르헨 모자"));
    ASSERT_NE(page->worker, nullptr);
    page->stop_button->click();
    release->set();
    EXPECT_EQ(page->status_label->text(), "검색을 중지하는 중입니다...");
    EXPECT_FALSE(page->stop_button->isEnabled());
    ASSERT_TRUE(idle());
    EXPECT_EQ(page->status_label->text(), "검색을 중지했습니다. 확인된 결과는 유지됩니다.");
    // Stopped before its end, it left candidates unchecked: not the plain dot of a finished search.
    EXPECT_EQ(status_dot_colour(page), unfinished_dot_colour());
    EXPECT_TRUE(page->search_button->isEnabled());
    EXPECT_TRUE(page->reset_button->isEnabled());
    EXPECT_TRUE(page->stop_button->isHidden());

    ranking_answer = nullptr;
    start(QStringLiteral("메르헨 모자"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(page->status_label->text().startsWith("검색 완료 · 일치 1명"));
    EXPECT_EQ(status_dot_colour(page), plain_dot_colour());
}

TEST_F(CoordiWindow, AFailureEndsTheLogAndTheFooterSaysSo)
{
    ranking_answer = [](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        return ScriptedResponse::error(400, "OPENAPI00005", "invalid key");
    };
    EXPECT_EQ(status_dot_colour(page), plain_dot_colour());
    start(QStringLiteral("메르헨 모자"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(page->status_label->text(), "검색 오류 · 진행 로그를 확인하세요.");
    EXPECT_EQ(status_dot_colour(page), failure_colour());
    const QString log = page->log_box->toPlainText();
    const QString last = log.section('\n', -1);
    EXPECT_FALSE(last.isEmpty());
    EXPECT_FALSE(last.startsWith("검색 시작"));
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_TRUE(page->search_button->isEnabled());
    // The reason is told in the error notice, as the other tools tell it.
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].kind, ui::dialog_theme::DialogKind::Notice);
    EXPECT_EQ(dialogs.records()[0].title, "검색 오류");
    EXPECT_EQ(dialogs.records()[0].text, "API Key가 유효하지 않습니다.");
    EXPECT_EQ(dialogs.records()[0].level, "error");
}

// Page 2 of the ranking stays unreadable after page 1 named the wearer: the wearer is still looked at,
// and the ending reads as a failure, Korean first, with no word of a finished search; the reader's
// own text is at most a detail line before it.
TEST_F(CoordiWindow, ABrokenWalkEndsAsAKoreanFailureAfterLookingAtWhatItRead)
{
    ranking_answer = [](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        const std::string number = request.param("page").value_or("1");
        const bool first_type = request.param("world_type").value_or("0") == "0";
        if (number == "2" && first_type)
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        Json rows = Json::array();
        if (number == "1" && first_type)
            rows.push_back(ranked("하나"));
        return ScriptedResponse::json(Json{{"ranking", rows}});
    };
    start(QStringLiteral("메르헨 모자"));
    ASSERT_TRUE(idle());

    ASSERT_EQ(page->table->rowCount(), 1);
    EXPECT_EQ(page->table->item(0, 0)->text(), "하나");
    EXPECT_EQ(page->status_label->text(), "검색 오류 · 진행 로그를 확인하세요.");
    EXPECT_EQ(status_dot_colour(page), failure_colour());
    const QString log = page->log_box->toPlainText();
    EXPECT_EQ(log.section('\n', -1), "랭킹 수집 중단 · 랭킹 2p(일반 월드)를 읽지 못해 앞서 모은 후보만 확인했습니다 "
                                     "(일치 1명 · 미확인 0명) · 서버의 랭킹 응답을 읽을 수 없습니다.");
    EXPECT_FALSE(log.contains("검색 완료"));
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title, "검색 오류");
    EXPECT_EQ(dialogs.records()[0].text, log.section('\n', -1));
    for (const QString& line : log.split('\n'))
        if (line.contains("Invalid")) {
            EXPECT_TRUE(line.startsWith("상세 · ")) << line.toStdString();
        }
}

// In the default window (1060 x 670), the preview's two buttons are drawn whole, bottom edge included,
// as the page opens: the form fits without scrolling.
TEST_F(CoordiWindow, PreviewButtonsAreDrawnWhole)
{
    window->show();
    window->resize(1060, 670); // the offscreen screen is smaller than the window's first size
    ASSERT_TRUE(kelvarn::test::wait_for([&] { return window->size() == QSize(1060, 670); }, 5000));
    QScrollBar* bar = page->scroll->verticalScrollBar();
    for (QPushButton* button : {page->picker->retry, page->picker->info}) {
        const auto whole = [&] {
            QCoreApplication::processEvents();
            return bar->value() == 0 && button->isVisible() &&
                   (QRegion(button->rect()) - button->visibleRegion()).isEmpty() &&
                   button->height() >= button->sizeHint().height();
        };
        EXPECT_TRUE(kelvarn::test::wait_for(whole, 3000))
            << button->text().toStdString() << ": " << button->height() << " px of " << button->sizeHint().height()
            << ", shown " << button->visibleRegion().boundingRect().height() << ", form scrolls " << bar->maximum()
            << " px";
    }
}

// The results table's header reaches its scroll bar in a wide window: the last column takes the rest.
TEST_F(CoordiWindow, TheTableHeaderReachesTheScrollBar)
{
    window->show();
    window->resize(1440, 800);
    start(QStringLiteral("메르헨 모자"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(kelvarn::test::wait_for([&] { return page->table->isVisible(); }, 5000));
    QHeaderView* header = page->table->horizontalHeader();
    const int last = header->logicalIndex(header->count() - 1);
    ASSERT_TRUE(kelvarn::test::wait_for([&] { return page->table->viewport()->width() > 1000; }, 5000));
    EXPECT_GE(header->sectionViewportPosition(last) + header->sectionSize(last), header->viewport()->width());
}

} // namespace
} // namespace kelvarn::testing
