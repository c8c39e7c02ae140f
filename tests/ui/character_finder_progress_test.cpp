// The finder's progress read-outs: percentage, bar, estimate, stage funnel and the elapsed line, on
// the fake monotonic clock.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <functional>
#include <memory>
#include <optional>

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/shared/api_wait.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace clock = kelvarn::clock;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;

class FinderProgress : public ::testing::Test
{
protected:
    // A search started at the current fake time, as the search start leaves the timing.
    void started()
    {
        page->search_started_at = clock::monotonic();
        page->_progress_start_count.reset();
        page->_eta_seconds.reset();
    }

    kelvarn::testing::home_env::Fixture env;
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource seam{fake};
    std::unique_ptr<DetailedCharacterFinderModule> page = std::make_unique<DetailedCharacterFinderModule>();
};

TEST_F(FinderProgress, ResumedSearchEstimatesFromWhatThisRunProcessed)
{
    started();
    page->on_progress(400, 1000);
    EXPECT_EQ(page->_progress_start_count, 400);
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "400/1,000 · 남은 계산 중");

    fake->advance(100);
    page->on_progress(500, 1000);
    EXPECT_EQ(page->ensure_results().metric_candidate->value->text(), "1,000");
    EXPECT_EQ(page->ensure_results().metric_progress->value->text(), "50.0%");
    EXPECT_EQ(page->progress->value(), 500);
    EXPECT_EQ(page->live->value->text(), "500/1,000");
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "500/1,000 · 남은 00:08:20");
    EXPECT_DOUBLE_EQ(*page->_eta_seconds, 500.0);
}

// Nothing is sent while an API wait runs: the estimate adds what is left of it, and the rate of the
// search leaves the time waited out, so the estimate is right again once the wait is over.
TEST_F(FinderProgress, EstimateAddsTheApiWaitAndItsTimeStaysOutOfTheRate)
{
    namespace api_wait = kelvarn::shared::api_wait;
    started();
    page->on_progress(0, 30);
    fake->advance(10);
    page->on_progress(1, 30);
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "1/30 · 남은 00:04:50");

    page->api_wait->set(api_wait::end_ms(clock::monotonic() + 882.0), api_wait::WaitKind::rate_limit);
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "1/30 · 남은 00:19:32");
    EXPECT_EQ(page->live->sub->text(), "경과 00:00:10 · 예상 남은 시간 00:19:32");
    fake->advance(600);
    page->api_wait->tick();
    EXPECT_EQ(page->live->sub->text(), "경과 00:10:10 · 예상 남은 시간 00:09:32");

    fake->advance(282);
    page->api_wait->tick(); // over
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "1/30 · 남은 00:04:50");
    fake->advance(10);
    page->on_progress(2, 30);
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "2/30 · 남은 00:04:40");
}

// A search that starts inside a wait, or meets one before its first candidate is done, has no rate
// to tell yet, but the wait alone takes what is left of it: the estimate shows at least that.
TEST_F(FinderProgress, EstimateShowsAtLeastTheKnownWaitBeforeAnyRate)
{
    namespace api_wait = kelvarn::shared::api_wait;
    started();
    page->api_wait->set(api_wait::end_ms(clock::monotonic() + 578.0), api_wait::WaitKind::rate_limit);
    page->on_progress(0, 300);
    EXPECT_EQ(page->live->sub->text(), "경과 00:00:00 · 예상 남은 시간 00:09:38 이상");
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "0/300 · 남은 00:09:38 이상");
    fake->advance(78.0);
    page->api_wait->tick();
    EXPECT_EQ(page->live->sub->text(), "경과 00:01:18 · 예상 남은 시간 00:08:20 이상");
    fake->advance(500.0);
    page->api_wait->tick(); // over, and still no candidate done
    EXPECT_EQ(page->live->sub->text(), "경과 00:09:38 · 예상 남은 시간 계산 중");
}

// The estimate takes the rate of the last minute: a pace held down after a 429 storm shows in it at
// once, and once the pace is back the estimate is back too, not an average over the slow minutes.
TEST_F(FinderProgress, EstimateFollowsThePaceTheSearchHasNow)
{
    started();
    page->on_progress(0, 3000);
    const auto run = [&](int seconds, int per_second) {
        for (int i = 0; i < seconds; ++i) {
            fake->advance(1.0);
            page->on_progress(page->_progress_current + per_second, 3000);
        }
    };
    run(100, 10);
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "1,000/3,000 · 남은 00:03:20");
    run(60, 1); // held down
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "1,060/3,000 · 남은 00:32:20");
    run(60, 10); // back
    EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "1,660/3,000 · 남은 00:02:14");
}

// The HEXA list's loader is held by the same waits: its line counts the wait down after the
// loading text, and the loading text alone comes back when the wait is over.
TEST_F(FinderProgress, HexaLoadingLineCountsTheApiWaitDown)
{
    namespace api_wait = kelvarn::shared::api_wait;
    ASSERT_NE(page->hexa_status, nullptr);
    page->_hexa_loading_text = QStringLiteral("아델 · HEXA 코어 목록 불러오는 중...");
    page->hexa_wait->set(api_wait::end_ms(clock::monotonic() + 40.0), api_wait::WaitKind::rate_limit);
    EXPECT_EQ(page->hexa_status->text(), "아델 · HEXA 코어 목록 불러오는 중... · API 제한 대기 중 · 남은 00:00:40");
    fake->advance(15);
    page->hexa_wait->tick();
    EXPECT_EQ(page->hexa_status->text(), "아델 · HEXA 코어 목록 불러오는 중... · API 제한 대기 중 · 남은 00:00:25");
    page->hexa_wait->set(0, api_wait::WaitKind::rate_limit);
    EXPECT_EQ(page->hexa_status->text(), "아델 · HEXA 코어 목록 불러오는 중...");
}

TEST_F(FinderProgress, PercentBarAndEstimateAtTheEdges)
{
    struct Case
    {
        std::int64_t cur, total;
        const char* pct;
        int bar;
        const char* sub;
    };
    const Case cases[] = {
        {0, 0, "0.0%", 0, "0/0 · 남은 계산 중"},
        {3746, 10000, "37.5%", 374, "3,746/10,000 · 남은 계산 중"}, // the first report fixes the start count
        {1000, 1000, "100.0%", 1000, "1,000/1,000 · 남은 00:00:00"},
        {1200, 1000, "120.0%", 1000, "1,200/1,000 · 남은 00:00:00"},
    };
    for (const Case& c : cases) {
        started();
        page->on_progress(c.cur, c.total);
        EXPECT_EQ(page->ensure_results().metric_progress->value->text(), c.pct) << c.cur;
        EXPECT_EQ(page->progress->value(), c.bar) << c.cur;
        EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), c.sub) << c.cur;
    }
    EXPECT_EQ(page->_eta_seconds, 0.0);
}

TEST_F(FinderProgress, DurationTexts)
{
    const std::pair<std::optional<double>, const char*> cases[] = {
        {3661.9, "01:01:01"},    {59.9, "00:00:59"},        {-1.0, "00:00:00"},
        {360000.0, "100:00:00"}, {std::nullopt, "계산 중"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DetailedCharacterFinderModule::_format_duration(seconds), text) << seconds.value_or(-99);
}

TEST_F(FinderProgress, FunnelLineAndDataBoxes)
{
    page->on_stage_counts(Json{{"후보", 1000},
                               {"기본정보", 998},
                               {"스펙", 420},
                               {"유니온", 420},
                               {"HEXA", 301},
                               {"장비", 77},
                               {"최종", 12},
                               {"_equipment_filter_active", false},
                               {"_data_refetches", 4},
                               {"_data_recovered", 3},
                               {"_data_unavailable", 1}});
    EXPECT_EQ(page->ensure_results().stage_summary->text(),
              "후보 1,000  →  기본정보 998  →  스펙 420  →  유니온 420  →  HEXA 301  →  "
              "장비 검사 생략  →  최종 12");
    EXPECT_EQ(page->ensure_results().metric_candidate->value->text(), "1,000");
    EXPECT_EQ(page->ensure_results().metric_result->value->text(), "12");
    EXPECT_EQ(page->ensure_results().metric_issue->value->text(), "4");
    EXPECT_EQ(page->ensure_results().metric_issue->sub->text(), "복구 3 · 미복구 1");

    // With the flag true the equipment stage shows its count.
    page->on_stage_counts(Json{{"장비", 2500}, {"_equipment_filter_active", true}});
    EXPECT_EQ(page->ensure_results().stage_summary->text(),
              "후보 0  →  기본정보 0  →  스펙 0  →  유니온 0  →  HEXA 0  →  장비 2,500  →  최종 0");
}

TEST_F(FinderProgress, MissingOrUnreadableCountsKeepTheCandidateAndFinalBoxes)
{
    page->ensure_results().metric_candidate->value->setText("55");
    page->ensure_results().metric_result->value->setText("7");
    page->ensure_results().metric_issue->value->setText("9");
    page->ensure_results().metric_issue->sub->setText("복구 9 · 미복구 9");
    for (const Json& d : {Json::object(), Json{{"후보", nullptr}, {"최종", "많음"}, {"_data_refetches", 2.5}}}) {
        page->on_stage_counts(d);
        EXPECT_EQ(page->ensure_results().stage_summary->text(),
                  "후보 0  →  기본정보 0  →  스펙 0  →  유니온 0  →  HEXA 0  →  장비 0  →  최종 0")
            << d.dump();
        EXPECT_EQ(page->ensure_results().metric_candidate->value->text(), "55");
        EXPECT_EQ(page->ensure_results().metric_result->value->text(), "7");
        EXPECT_EQ(page->ensure_results().metric_issue->value->text(), "0");
        EXPECT_EQ(page->ensure_results().metric_issue->sub->text(), "복구 0 · 미복구 0");
    }
    page->on_stage_counts(Json{{"후보", 0}, {"최종", "3"}});
    EXPECT_EQ(page->ensure_results().metric_candidate->value->text(), "0");
    EXPECT_EQ(page->ensure_results().metric_result->value->text(), "3");
}

TEST_F(FinderProgress, ElapsedLineAdvancesWhileTheEstimateWaitsForTheNextReport)
{
    started();
    page->_eta_seconds = 754.0;
    fake->advance(187.6);
    page->_refresh_elapsed();
    EXPECT_EQ(page->live->sub->text(), "경과 00:03:07 · 예상 남은 시간 00:12:34");

    // With no search running a tick changes nothing.
    page->search_started_at.reset();
    page->live->sub->setText("그대로");
    fake->advance(50);
    page->_refresh_elapsed();
    EXPECT_EQ(page->live->sub->text(), "그대로");
}

// However a search ends, its remaining time goes: the elapsed time stays, the counts stay, and a
// progress report shown after the end (a restored search) tells no time left.
TEST_F(FinderProgress, EndedSearchShowsNoRemainingTime)
{
    kelvarn::ui::dialog_theme::ScriptedDialogs dialogs; // the failure's notice
    const std::function<void(DetailedCharacterFinderModule&)> endings[] = {
        [](DetailedCharacterFinderModule& p) {
            p._finish_done(Json{{"results", 0}});
        },
        [](DetailedCharacterFinderModule& p) {
            p._finish_done(Json{{"stopped", true}});
        },
        [](DetailedCharacterFinderModule& p) { p.on_failed(QStringLiteral("요청 실패")); },
    };
    for (const auto& end : endings) {
        started();
        page->on_progress(0, 62);
        fake->advance(10);
        page->on_progress(60, 62);
        page->_refresh_elapsed();
        ASSERT_EQ(page->live->sub->text(), "경과 00:00:10 · 예상 남은 시간 00:00:00");
        ASSERT_EQ(page->ensure_results().metric_progress->sub->text(), "60/62 · 남은 00:00:00");
        fake->advance(2.5);

        end(*page);

        EXPECT_EQ(page->live->sub->text(), "경과 00:00:12");
        EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "60/62");
        EXPECT_FALSE(page->_eta_seconds);
        page->on_progress(62, 62);
        EXPECT_EQ(page->ensure_results().metric_progress->sub->text(), "62/62");
    }
}

} // namespace
