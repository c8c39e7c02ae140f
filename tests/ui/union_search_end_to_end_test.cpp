// One union search through the window with the real worker against the fake Open API server: from the
// start button to the sorted table, the history record and the CSV.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/api_client_support.h"
#include "home_module_env.h"
#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

namespace uu = ui::union_ui;

// Drives the window as a user would: it fills three condition cards, the world type and the date,
// clicks the start button, then waits until search_thread is null again. The checks after that
// read what the finished run left behind: the results, the status texts, one history record, the
// table rows and finally the exported file.
TEST(UnionSearchEndToEnd, TheStartButtonRunsASearchToItsRecordedEnd)
{
    home_env::Fixture env;
    auto fake = std::make_shared<clock::FakeSource>(); // 2026-01-01, so 2025-12-30 is published
    clock::ScopedSource scoped{fake};
    reset_api_process_state();
    FakeOpenApiServer server{std::filesystem::path(KELVARN_TEST_FIXTURES) / "union"};
    server.set_api_key("union-window-key");
    ScopedApiBase base{server.base_url()};
    // The window's search has to present the same key that the fake server was told to accept, or
    // the run ends in a refusal.
    kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "union-window-key");
    ui::dialog_theme::ScriptedDialogs dialogs;

    uu::MainWindow w;
    const std::pair<const char*, const char*> cards[] = {{"260", "히어로"}, {"250", "비숍"}, {"240", "팔라딘"}};
    for (int i = 0; i < 3; ++i) {
        w.condition_cards[i]->level->setText(cards[i].first);
        w.condition_cards[i]->job->setCurrentText(QString::fromUtf8(cards[i].second));
    }
    w.world_type_combo->setCurrentText(QStringLiteral("일반"));
    w.date_edit->setText(QStringLiteral("2025-12-30"));
    w.search_btn->click();
    ASSERT_FALSE(w.search_thread.isNull());
    QElapsedTimer timer;
    timer.start();
    // The window lives in this thread, so what the worker queues for it is handled only while
    // events are processed here; a blocking wait would leave search_thread set. After 60 seconds
    // the loop gives up, and the assertion below fails instead of the test hanging.
    while (w.search_thread && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(w.search_thread.isNull());
    EXPECT_TRUE(dialogs.records().empty());

    ASSERT_GT(w.results.size(), 0u);
    EXPECT_EQ(w.status_label->text(), QStringLiteral("검색이 완료되었습니다. (%1명)").arg(qsizetype(w.results.size())));
    EXPECT_EQ(w.count_badge->text(), QStringLiteral("%1명").arg(qsizetype(w.results.size())));
    ASSERT_EQ(w.history.size(), 1u);
    EXPECT_EQ(w.history[0]["main"], "Lv.260 히어로");
    EXPECT_EQ(w.history[0]["conds"], 3);
    EXPECT_EQ(w.history[0]["state"], "완료");
    EXPECT_GT(w.history[0]["api"].get<int>(), 0);
    EXPECT_EQ(w.home_table->rowCount(), int(w.results.size()));
    // The table holds the match order: no row scores more than the one above it.
    for (std::size_t i = 1; i < w.home_table->results.size(); ++i)
        EXPECT_LE(w.home_table->results[i]["score"].get<int>(), w.home_table->results[i - 1]["score"].get<int>());

    const std::filesystem::path target = env.root / "union.csv";
    // The answer is prepared before the export because export_csv asks for the target path while
    // it is running.
    dialogs.answer({true, std::nullopt, QString::fromStdString(target.string()), QString()});
    w.export_csv();
    const std::string csv = atomic_file::read_bytes(target);
    EXPECT_EQ(csv, uu::union_results_csv(w.results));
    // For 본캐A the conditions 260 히어로 and 250 비숍 are met and 240 팔라딘 is not, hence 2/3 at the start
    // of the row and 3:불일치 at its end.
    EXPECT_NE(csv.find("2/3,본캐A,스카니아,히어로,260,1,1:본캐A(히어로 Lv.260) | 2:가나다(비숍 Lv.250) | 3:불일치\r\n"),
              std::string::npos);
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    reset_api_process_state();
}

} // namespace
} // namespace kelvarn::testing
