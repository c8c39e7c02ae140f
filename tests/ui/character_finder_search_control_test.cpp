// The finder page's search control: the one start-and-stop button, the refusals before a start, the
// last-search record, retry and resume, the release of finished workers and the page's stop.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "character_finder_search_support.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "support/host.h"
#include "support/qt_events.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::testing {
namespace {

using cfm::DetailedCharacterFinderModule;
using ui::dialog_theme::DialogKind;

std::string read_or_empty(const fs::path& path)
{
    return fs::exists(path) ? test::read_file(path) : std::string();
}

class FinderSearchControl : public ::testing::Test
{
protected:
    FinderSearchControl()
    {
        env.rank({"가", "나", "다"});
        page = std::make_unique<DetailedCharacterFinderModule>();
        page->set_evaluate_factory(stub.factory());
        page->guild->setText("길드A"); // a search needs one condition besides level, job and world
        page->lv_min->setValue(280);
        page->lv_max->setValue(290);
    }
    ~FinderSearchControl() override
    {
        stub.hold = false;
        if (page)
            wait_released(*page);
    }

    fs::path last_search_file() const { return page->saved_search_path().parent_path() / "last_detailed_search.json"; }
    QString last_log_line() const
    {
        const QStringList lines = page->log_box->toPlainText().split('\n');
        return lines.isEmpty() ? QString() : lines.back();
    }
    // What a refused start must leave alone.
    std::vector<QString> visible_state() const
    {
        return {QString::number(page->ensure_results().table->rowCount()),
                QString::number(qsizetype(page->results.size())),
                page->ensure_results().result_count_badge->text(),
                page->ensure_results().metric_result->value->text(),
                page->ensure_results().metric_candidate->value->text(),
                page->ensure_results().metric_progress->value->text(),
                page->ensure_results().metric_issue->value->text(),
                page->ensure_results().metric_429->value->text(),
                page->ensure_results().statistics->state,
                page->status_label->text(),
                page->search_btn->text()};
    }
    // A finished search with three rows on the page.
    void searched()
    {
        page->start_search();
        ASSERT_TRUE(wait_released(*page));
        ASSERT_EQ(page->results.size(), 3u);
    }

    FinderSearchEnv env;
    StubEvaluation stub;
    std::unique_ptr<DetailedCharacterFinderModule> page;
};

TEST_F(FinderSearchControl, NewSearchRecordsItselfPreparesThePageAndRunsToTheEnd)
{
    page->ensure_results().metric_429->value->setText("5");
    page->start_search();

    // Written before the worker was created, without the per-run keys.
    const Json record = Json::parse(read_or_empty(last_search_file()));
    EXPECT_EQ(record.at("mode"), "detailed");
    EXPECT_EQ(record.at("config").size(), 75u);
    for (const char* key : {"api_key", "retry_failed", "resume_previous"})
        EXPECT_FALSE(record.at("config").contains(key)) << key;

    ASSERT_NE(page->search_thread, nullptr);
    EXPECT_EQ(page->search_thread->cfg().at("retry_failed"), false);
    EXPECT_EQ(page->search_thread->cfg().at("resume_previous"), false);
    EXPECT_EQ(page->search_thread->cfg().at("api_key"), kPageKey);
    ASSERT_TRUE(page->last_search_cfg.has_value());
    EXPECT_FALSE(page->last_search_cfg->contains("retry_failed"));
    EXPECT_FALSE(page->last_search_cfg->contains("resume_previous"));
    EXPECT_EQ(page->last_search_cfg->size(), 76u);

    EXPECT_EQ(last_log_line(), "— 새 통합 캐릭터 검색 시작 —");
    EXPECT_EQ(page->status_label->text(), "검색 준비 중...");
    EXPECT_EQ(page->search_btn->text(), "검색 중지");
    EXPECT_EQ(page->ensure_results().statistics->state, "검색 중 · 수집된 결과 기준");
    EXPECT_EQ(page->live->value->text(), "준비");
    EXPECT_EQ(page->ensure_results().metric_429->value->text(), "0");
    EXPECT_EQ(page->ensure_results().metric_progress->value->text(), "0%");
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "현재 검색");
    EXPECT_FALSE(page->ensure_results().result_view->retry->isEnabled());
    EXPECT_FALSE(page->ensure_results().result_view->resume->isEnabled());
    EXPECT_TRUE(page->elapsed_timer->isActive());
    EXPECT_TRUE(page->search_started_at.has_value());

    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 3명");
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_EQ(page->ensure_results().table->rowCount(), 3);
    EXPECT_FALSE(page->elapsed_timer->isActive());
}

TEST_F(FinderSearchControl, ClickWhileRunningOnlyAsksTheWorkerToStop)
{
    stub.hold = true;
    page->search_btn->click();
    ASSERT_NE(page->search_thread, nullptr);
    cfm::DetailedSearchThread* worker = page->search_thread;
    ASSERT_TRUE(wait_until([&] { return stub.entered.load() > 0; }, 30));

    for (int click = 0; click < 2; ++click) {
        page->search_btn->click();
        EXPECT_EQ(page->status_label->text(), "중지 요청됨...");
        EXPECT_EQ(page->search_btn->text(), "중지 처리 중...");
        EXPECT_EQ(page->search_thread, worker);
        EXPECT_EQ(page->findChildren<cfm::DetailedSearchThread*>().size(), 1);
    }
    // Neither a retry nor a resume starts while it runs.
    const QString log = page->log_box->toPlainText();
    page->retry_failed();
    page->resume_last_search();
    EXPECT_EQ(page->search_thread, worker);
    EXPECT_EQ(page->log_box->toPlainText(), log);

    stub.hold = false;
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(page->status_label->text(),
              "검색이 중지되었습니다. 결과 화면의 중단 검색 이어하기로 계속할 수 있습니다.");
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
    EXPECT_TRUE(page->ensure_results().result_view->resume->isEnabled());
}

TEST_F(FinderSearchControl, FinishedWorkerNotYetReleasedStillBlocksAStart)
{
    page->start_search();
    cfm::DetailedSearchThread* worker = page->search_thread;
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->wait(QDeadlineTimer(30000))); // its reports are still queued

    page->start_search();

    EXPECT_EQ(page->search_thread, worker);
    EXPECT_EQ(page->status_label->text(), "검색 준비 중...");
    EXPECT_EQ(page->search_btn->text(), "검색 중지");
    EXPECT_EQ(page->findChildren<cfm::DetailedSearchThread*>().size(), 1);
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 3명");
}

TEST_F(FinderSearchControl, FinishedWorkerThatIsNoLongerCurrentIsDeletedAndChangesNothing)
{
    stub.hold = true;
    page->start_search();
    cfm::DetailedSearchThread* current = page->search_thread;
    ASSERT_NE(current, nullptr);

    QPointer<cfm::DetailedSearchThread> stale =
        new cfm::DetailedSearchThread(Json::object(), page->app_dir, page.get());
    QObject::connect(stale.data(), &QThread::finished, page.get(), &DetailedCharacterFinderModule::_release_search,
                     Qt::QueuedConnection);
    stale->start(); // no key: it fails at once and finishes
    ASSERT_TRUE(stale->wait(QDeadlineTimer(30000)));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(stale.isNull());
    EXPECT_EQ(page->search_thread, current);
    EXPECT_EQ(page->search_btn->text(), "검색 중지");
}

TEST_F(FinderSearchControl, InputErrorWarnsAndLeavesEverythingAsItWas)
{
    searched();
    const std::string record = read_or_empty(last_search_file());
    page->guild->clear(); // no condition left
    const auto before = visible_state();
    env.dialogs.clear();

    page->start_search();

    ASSERT_EQ(env.dialogs.records().size(), 1u);
    const auto& notice = env.dialogs.records()[0];
    EXPECT_EQ(notice.kind, DialogKind::Notice);
    EXPECT_EQ(notice.title, "입력 확인");
    EXPECT_EQ(notice.level, "warning");
    EXPECT_TRUE(notice.text.startsWith("검색 조건을 최소 하나 입력해 주세요.")) << notice.text.toStdString();
    EXPECT_EQ(visible_state(), before);
    EXPECT_EQ(read_or_empty(last_search_file()), record);
    EXPECT_EQ(page->search_thread, nullptr);
}

TEST_F(FinderSearchControl, WithoutAnApiKeyTheSettingsPageAsksForOne)
{
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    const auto before = visible_state();

    page->start_search();

    EXPECT_EQ(page->page_index(), 3);
    ASSERT_EQ(env.dialogs.records().size(), 1u);
    EXPECT_EQ(env.dialogs.records()[0].title, "API 키 등록");
    EXPECT_EQ(env.dialogs.records()[0].text, "공통 설정에서 NEXON Open API 키를 먼저 등록해 주세요.");
    EXPECT_EQ(env.dialogs.records()[0].level, "info");
    EXPECT_EQ(visible_state(), before);
    EXPECT_FALSE(fs::exists(last_search_file()));
    EXPECT_FALSE(page->last_search_cfg.has_value());
    EXPECT_EQ(page->search_thread, nullptr);
}

TEST_F(FinderSearchControl, RetryKeepsTheRowsAndResumeClearsThemNeitherRewritesTheRecord)
{
    // Neither does anything before a search was started or restored.
    page->retry_failed();
    page->resume_last_search();
    EXPECT_EQ(page->search_thread, nullptr);

    searched();
    const std::string record = read_or_empty(last_search_file());
    const Json remembered = *page->last_search_cfg;
    page->ensure_results().metric_issue->value->setText("8");

    // A retry goes on from the counts of the rows it keeps; a resume starts from nothing.
    struct Case
    {
        bool retry;
        std::size_t rows_kept;
        const char* badge;
        const char* matched;
        const char* issues;
    };
    for (const Case c : {Case{true, 3u, "3명", "3", "8"}, Case{false, 0u, "0명", "0", "0"}}) {
        stub.hold = true;
        c.retry ? page->retry_failed() : page->resume_last_search();
        ASSERT_NE(page->search_thread, nullptr) << c.retry;
        EXPECT_EQ(page->search_thread->cfg().at("retry_failed"), c.retry);
        EXPECT_EQ(page->search_thread->cfg().at("resume_previous"), !c.retry);
        EXPECT_EQ(page->search_thread->cfg().at("api_key"), kPageKey);
        EXPECT_EQ(*page->last_search_cfg, remembered);
        EXPECT_EQ(page->results.size(), c.rows_kept) << c.retry;
        EXPECT_EQ(std::size_t(page->ensure_results().table->rowCount()), c.rows_kept) << c.retry;
        EXPECT_EQ(page->ensure_results().result_count_badge->text(), c.badge) << c.retry;
        EXPECT_EQ(page->ensure_results().metric_result->value->text(), c.matched) << c.retry;
        EXPECT_EQ(page->ensure_results().metric_issue->value->text(), c.issues) << c.retry;
        EXPECT_EQ(read_or_empty(last_search_file()), record);
        stub.hold = false;
        ASSERT_TRUE(wait_released(*page));
        // The ending tells the rows the table lists, whether the run changed any of them or not.
        const QString listed = QString::number(page->ensure_results().table->rowCount());
        EXPECT_EQ(page->ensure_results().result_count_badge->text(), listed + "명") << c.retry;
        EXPECT_EQ(page->ensure_results().metric_result->value->text(), listed) << c.retry;
    }
}

TEST_F(FinderSearchControl, FailingRecordWriteIsLoggedAndTheSearchStillStarts)
{
    fs::create_directories(last_search_file() / "blocked"); // a folder where the file belongs

    page->start_search();

    const QStringList lines = page->log_box->toPlainText().split('\n');
    const auto failed = std::find_if(
        lines.begin(), lines.end(), [](const QString& line) { return line.startsWith("직전 검색 조건 저장 실패 · "); });
    ASSERT_NE(failed, lines.end());
    EXPECT_GT(failed->size(), QString("직전 검색 조건 저장 실패 · ").size());
    EXPECT_EQ(last_log_line(), "— 새 통합 캐릭터 검색 시작 —");
    ASSERT_NE(page->search_thread, nullptr);
    ASSERT_TRUE(wait_released(*page));
    // Tried again at the end and still refused: the ending says the search is not kept.
    const QString ending = page->status_label->text();
    EXPECT_TRUE(ending.startsWith("검색 종료 · 최종 3명 · 결과가 저장되지 않았습니다: ")) << ending.toStdString();
    EXPECT_TRUE(ending.endsWith(" 프로그램을 닫기 전에 ↓ 전체 CSV로 저장하세요.")) << ending.toStdString();
}

TEST_F(FinderSearchControl, AnyOtherErrorIsShownAndNoWorkerStarts)
{
    page->last_search_cfg = Json::array({1}); // damaged: not a configuration map

    page->retry_failed();

    EXPECT_EQ(page->search_thread, nullptr);
    EXPECT_TRUE(page->findChildren<cfm::DetailedSearchThread*>().isEmpty());
    ASSERT_EQ(env.dialogs.records().size(), 1u);
    EXPECT_EQ(env.dialogs.records()[0].title, "검색 오류");
    EXPECT_EQ(env.dialogs.records()[0].level, "error");
    EXPECT_TRUE(last_log_line().startsWith("오류 · "));
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
    EXPECT_FALSE(page->elapsed_timer->isActive());
}

TEST_F(FinderSearchControl, ScopeTheStatisticsRefuseKeepsTheOldOneAndTheRunReportsItsOwnFailure)
{
    searched();
    const QString scope = page->ensure_results().statistics->scope;
    page->last_search_cfg = Json{{"min_level", "높음"}}; // no level the view reads, no form keys

    page->retry_failed(); // a retry keeps the statistics, scope included

    EXPECT_EQ(page->ensure_results().statistics->scope, scope);
    EXPECT_EQ(page->ensure_results().statistics->state, "검색 중 · 수집된 결과 기준");
    ASSERT_NE(page->search_thread, nullptr);
    env.dialogs.clear();
    ASSERT_TRUE(wait_released(*page));
    ASSERT_EQ(env.dialogs.records().size(), 1u); // the worker's failure, through on_failed
    EXPECT_EQ(env.dialogs.records()[0].title, "검색 오류");
    EXPECT_EQ(page->status_label->text(), "오류가 발생했습니다.");
}

// Page 1 answers, page 2 stays unreadable on every try: the failed ending stored the walk, so the page
// offers 중단 검색 이어하기 at once, and the resume goes on from page 2 once the server answers.
TEST_F(FinderSearchControl, FailedWalkLeavesResumeOfferedAndItGoesOnFromTheUnreadPage)
{
    std::atomic<bool> healed = false;
    env.answer = [&healed](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint != "ranking/overall" || request.param("page") != "2" || request.param("world_type") != "0")
            return std::nullopt;
        if (!healed)
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        return ScriptedResponse::json(ranking_page({"라"}));
    };

    page->start_search();
    ASSERT_TRUE(wait_released(*page));

    // The footer, the results page and the failure notice say how many of the server's three rankers
    // were kept, and that the resume goes on from the page that stayed unreadable.
    const QString kept =
        "랭킹 수집 중단 · 랭킹 2p(일반 월드)를 읽지 못했습니다. 앞서 모은 후보 3명과 수집 위치를 "
        "보관했습니다. 결과 화면의 중단 검색 이어하기로 읽지 못한 페이지부터 이어서 수집할 수 있습니다.";
    EXPECT_EQ(page->status_label->text(), "오류가 발생했습니다. · 랭킹 2p(일반 월드)에서 수집 중단 · 후보 3명 보관 · "
                                          "중단 검색 이어하기로 계속할 수 있습니다.");
    auto& results = page->ensure_results();
    EXPECT_TRUE(results.result_view->resume->isEnabled());
    EXPECT_FALSE(results.result_view->notice->isHidden());
    EXPECT_EQ(results.result_view->notice->text(), kept);
    EXPECT_EQ(results.metric_candidate->value->text(), "3");
    ASSERT_EQ(env.dialogs.records().size(), 1u);
    EXPECT_EQ(env.dialogs.records()[0].title, "검색 오류");
    // In Korean only: the failure and what was kept; the reader's own words are the log's.
    EXPECT_EQ(env.dialogs.records()[0].text, "서버의 랭킹 응답을 읽을 수 없습니다.\n\n" + kept);
    EXPECT_TRUE(page->log_box->toPlainText().contains("Invalid UTF-8"));
    // Each retry of the bad page names it.
    EXPECT_TRUE(page->log_box->toPlainText().contains("랭킹 2p(일반 월드) 응답을 읽지 못했습니다: 1.0초 후 재시도"));

    healed = true;
    env.server.clear_requests();
    page->resume_last_search();
    ASSERT_TRUE(wait_released(*page));

    for (const RecordedRequest& request : env.server.requests()) {
        if (request.endpoint == "ranking/overall" && request.param("world_type") == "0") {
            EXPECT_NE(request.param("page"), "1");
        }
    }
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 4명");
    EXPECT_EQ(page->ensure_results().table->rowCount(), 4);
}

// A ranking page asked again can take minutes: the status names it and counts the tries until it is
// read, then the search's own status comes back.
// The key is refused while candidates are checked: the search ends with its record kept, and the
// footer and the failure notice say what ended it and that 중단 검색 이어하기 goes on from there.
TEST_F(FinderSearchControl, SearchEndedPastItsWalkSaysWhatEndedItAndThatTheResumeGoesOn)
{
    std::atomic<int> lookups = 0;
    env.answer = [&lookups](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "id" && ++lookups >= 2)
            return ScriptedResponse::error(400, "OPENAPI00005");
        return std::nullopt;
    };
    page->start_search();
    ASSERT_TRUE(wait_released(*page));
    EXPECT_TRUE(page->ensure_results().result_view->resume->isEnabled());
    EXPECT_EQ(page->status_label->text(),
              "오류가 발생했습니다. · API Key가 유효하지 않습니다. · 중단 검색 이어하기로 계속할 수 있습니다.");
    ASSERT_EQ(env.dialogs.records().size(), 1u);
    EXPECT_EQ(env.dialogs.records()[0].title, "검색 오류");
    EXPECT_TRUE(env.dialogs.records()[0].text.startsWith("API Key가 유효하지 않습니다."))
        << env.dialogs.records()[0].text.toStdString();
    EXPECT_TRUE(env.dialogs.records()[0].text.contains(
        "결과 화면의 중단 검색 이어하기로 멈춘 곳부터 이어서 검색할 수 있습니다."))
        << env.dialogs.records()[0].text.toStdString();
}

TEST_F(FinderSearchControl, RankingPageAskedAgainIsNamedOnTheStatusUntilItIsRead)
{
    const auto gate = std::make_shared<Event>();
    std::atomic<int> asked = 0;
    env.answer = [&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint != "ranking/overall" || request.param("page") != "2" || request.param("world_type") != "0")
            return std::nullopt;
        if (++asked <= 2)
            return ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
        ScriptedResponse answer = ScriptedResponse::json(ranking_page({"라"}));
        answer.hold = gate; // the third try is answered once the status has been read
        return answer;
    };

    page->start_search();
    const QString asking = QStringLiteral("랭킹 2p(일반 월드) 응답을 다시 요청하는 중 · 3/8회");
    EXPECT_TRUE(process_events_until([&] { return page->status_label->text() == asking; }))
        << page->status_label->text().toStdString();
    gate->set();
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(page->status_label->text(), "검색 완료 · 최종 4명");
}

TEST_F(FinderSearchControl, PageStopEndsTheTimerAndWaitsButClearsNothing)
{
    stub.hold = true;
    page->start_search();
    ASSERT_TRUE(wait_until([&] { return stub.entered.load() > 0; }, 30));
    cfm::DetailedSearchThread* worker = page->search_thread;

    stub.hold = false;
    page->stop();

    EXPECT_FALSE(page->elapsed_timer->isActive());
    EXPECT_EQ(page->search_thread, worker);
    EXPECT_EQ(page->search_btn->text(), "검색 중지");
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
}

} // namespace
} // namespace kelvarn::testing
