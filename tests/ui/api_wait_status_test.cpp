// Every search page shows how long the API wait holding its requests has left, counting down on the
// clock seam, keeps it over its own status while it runs, and gives that status back once it is over.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QLabel>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/shared/api_wait.h"
#include "support/contrast.h"
#include "ui/scene_looks_support.h"
#include "ui/status_dot_support.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"

namespace {

namespace clock = kelvarn::clock;
namespace api_wait = kelvarn::shared::api_wait;
namespace ee = kelvarn::core::equipment_engine;

// One page as the test drives it: its countdown (fed as the worker's signal would), the way its
// running search sets the status, and the status as shown.
struct PageUnderTest
{
    std::shared_ptr<QWidget> widget;
    api_wait::Countdown* countdown = nullptr;
    std::function<void(const QString&)> run_status;
    std::function<QString()> shown;
};

template <typename Page> PageUnderTest held(std::shared_ptr<Page> page, QLabel* label)
{
    return {page, page->api_wait, nullptr, [label] { return label->text(); }};
}

struct PageCase
{
    const char* name;
    std::function<PageUnderTest()> make;
};

const PageCase PAGES[] = {
    {"finder",
     [] {
         auto page = std::make_shared<kelvarn::ui::character_finder_module::DetailedCharacterFinderModule>();
         PageUnderTest p = held(page, page->status_label);
         p.run_status = [page](const QString& text) { page->_thread_status(text); };
         return p;
     }},
    {"equipment",
     [] {
         auto page = std::make_shared<kelvarn::ui::equipment_module::EquipmentModule>();
         PageUnderTest p = held(page, page->status_label);
         p.run_status = [page](const QString& text) { page->_thread_status(text); };
         return p;
     }},
    {"union",
     [] {
         auto page = std::make_shared<kelvarn::ui::union_ui::MainWindow>();
         PageUnderTest p = held(page, page->status_label);
         p.run_status = [page](const QString& text) { page->status(text); };
         return p;
     }},
    {"coordi",
     [] {
         auto page = std::make_shared<kelvarn::ui::coordi_module::CoordiModule>();
         PageUnderTest p = held(page, page->status_label);
         p.run_status = [page](const QString& text) { page->_run_status(text); };
         return p;
     }},
};

class ApiWaitStatus : public ::testing::TestWithParam<PageCase>
{
protected:
    kelvarn::testing::home_env::Fixture env;
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource seam{fake};
};

TEST_P(ApiWaitStatus, CountsTheWaitDownAndGivesTheStatusBack)
{
    PageUnderTest page = GetParam().make();
    page.run_status(QStringLiteral("후보 확인 중"));
    EXPECT_EQ(page.shown(), "후보 확인 중");

    page.countdown->set(api_wait::end_ms(clock::monotonic() + 882.0), api_wait::WaitKind::rate_limit);
    EXPECT_EQ(page.shown(), "API 제한 대기 중 · 남은 00:14:42");
    page.run_status(QStringLiteral("후보 확인 중 · 1/30")); // kept for after the wait
    EXPECT_EQ(page.shown(), "API 제한 대기 중 · 남은 00:14:42");
    fake->advance(60.5);
    page.countdown->tick();
    EXPECT_EQ(page.shown(), "API 제한 대기 중 · 남은 00:13:42");

    page.countdown->set(0, api_wait::WaitKind::rate_limit); // the client says the wait is over
    EXPECT_EQ(page.shown(), "후보 확인 중 · 1/30");

    // The pause after server errors ends by the clock before the client says so.
    page.countdown->set(api_wait::end_ms(clock::monotonic() + 30.0), api_wait::WaitKind::server_errors);
    EXPECT_EQ(page.shown(), "서버 오류 일시 정지 중 · 남은 00:00:30");
    fake->advance(30.0);
    page.countdown->tick();
    EXPECT_FALSE(page.countdown->running());
    EXPECT_EQ(page.shown(), "후보 확인 중 · 1/30");

    // A server that cannot be reached pauses the search as well, and the page says why.
    page.countdown->set(api_wait::end_ms(clock::monotonic() + 61.0), api_wait::WaitKind::unreachable);
    EXPECT_EQ(page.shown(), "서버에 연결할 수 없습니다 · 남은 00:01:01");
    page.countdown->set(0, api_wait::WaitKind::unreachable);
    EXPECT_EQ(page.shown(), "후보 확인 중 · 1/30");

    // So does one whose answers cannot be read (a proxy's error page for every request).
    page.countdown->set(api_wait::end_ms(clock::monotonic() + 125.0), api_wait::WaitKind::unreadable);
    EXPECT_EQ(page.shown(), "서버 응답을 읽을 수 없습니다 · 남은 00:02:05");
    page.countdown->set(0, api_wait::WaitKind::unreadable);
    EXPECT_EQ(page.shown(), "후보 확인 중 · 1/30");
}

// While a wait holds every request back the dot says so, in either scene, for each kind of wait: apart
// from the dots of a running search, a failure and an unfinished ending, and readable on the footer.
// Once the wait is over, and while the pace climbs back (requests go out again), it is plain.
TEST_P(ApiWaitStatus, TheDotWaitsWhileAWaitHoldsTheSearch)
{
    using namespace kelvarn::testing;
    PageUnderTest page = GetParam().make();
    page.widget->resize(1100, 700);
    page.widget->show();
    auto* dot_label = page.widget->findChild<QLabel*>(QStringLiteral("statusDot"));
    ASSERT_NE(dot_label, nullptr);
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        scene::put(page.widget.get(), day);
        scene::settle();
        page.run_status(QStringLiteral("후보 확인 중"));
        EXPECT_EQ(status_dot_colour(page.widget.get()), plain_dot_colour());
        for (const ee::WaitKind kind :
             {ee::WaitKind::rate_limit, ee::WaitKind::server_errors, ee::WaitKind::unreachable}) {
            SCOPED_TRACE(int(kind));
            page.countdown->set(api_wait::end_ms(clock::monotonic() + 30.0), kind);
            page.run_status(QStringLiteral("후보 확인 중 · 1/30")); // the worker goes on talking
            ASSERT_EQ(page.shown(), api_wait::wait_text(kind, 30.0));
            const QColor dot = status_dot_colour(page.widget.get());
            EXPECT_EQ(dot, waiting_dot_colour());
            for (const QColor& other : {plain_dot_colour(), failure_colour(), unfinished_dot_colour()})
                EXPECT_GE(contrast::delta_e(dot, other), 20.0) << other.name().toStdString();
            // On the footer's own ground as painted.
            QRect where;
            const QImage shown = scene::window_image(dot_label, &where);
            EXPECT_GE(contrast::ratio(dot, contrast::ground(shown, where)), 3.0);
            page.countdown->set(0, kind);
            EXPECT_EQ(page.shown(), "후보 확인 중 · 1/30");
            EXPECT_EQ(status_dot_colour(page.widget.get()), plain_dot_colour());
        }
        page.countdown->set(api_wait::end_ms(clock::monotonic() + 2.0), api_wait::WaitKind::rate_limit);
        page.countdown->set_pace(0.5);
        page.countdown->set(0, api_wait::WaitKind::rate_limit);
        ASSERT_EQ(page.shown(), api_wait::pace_text(0.5));
        EXPECT_EQ(status_dot_colour(page.widget.get()), plain_dot_colour());
        page.countdown->clear();
    }
}

// While the pace climbs back after a 429 storm the status says so and how fast it goes now, behind
// a running wait's countdown; the search's own status comes back once the pace is back, and a new
// search starts with nothing held.
TEST_P(ApiWaitStatus, TellsTheSlowedPaceAfterTheWaitUntilItIsBack)
{
    PageUnderTest page = GetParam().make();
    page.run_status(QStringLiteral("후보 확인 중"));
    page.countdown->set(api_wait::end_ms(clock::monotonic() + 2.0), api_wait::WaitKind::rate_limit);
    page.countdown->set_pace(0.2);
    EXPECT_EQ(page.shown(), "API 제한 대기 중 · 남은 00:00:02");
    page.countdown->set(0, api_wait::WaitKind::rate_limit);
    EXPECT_EQ(page.shown(), "API 호출량 제한 이후 속도 회복 중 · 현재 0.2회/초");
    page.run_status(QStringLiteral("후보 확인 중 · 1/30")); // kept for after the climb
    EXPECT_EQ(page.shown(), "API 호출량 제한 이후 속도 회복 중 · 현재 0.2회/초");
    page.countdown->set_pace(37.4);
    EXPECT_EQ(page.shown(), "API 호출량 제한 이후 속도 회복 중 · 현재 37회/초");
    page.countdown->set_pace(0);
    EXPECT_EQ(page.shown(), "후보 확인 중 · 1/30");

    page.countdown->set_pace(3.0);
    page.countdown->clear(); // the search is over
    EXPECT_FALSE(page.countdown->shown());
    page.run_status(QStringLiteral("검색 완료"));
    EXPECT_EQ(page.shown(), "검색 완료");
}

TEST(ApiPaceText, WholeRatesFromTenAndOneDecimalBelow)
{
    const std::pair<double, const char*> cases[] = {{0.2, "0.2"}, {2.46, "2.5"}, {9.94, "9.9"},
                                                    {9.96, "10"}, {12.5, "13"},  {360.0, "360"}};
    for (const auto& [rate, figure] : cases)
        EXPECT_EQ(api_wait::pace_text(rate),
                  QStringLiteral("API 호출량 제한 이후 속도 회복 중 · 현재 %1회/초").arg(QLatin1String(figure)))
            << rate;
}

INSTANTIATE_TEST_SUITE_P(Pages, ApiWaitStatus, ::testing::ValuesIn(PAGES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
