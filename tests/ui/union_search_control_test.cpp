// The union window running a search: form checks, a scripted worker's signals, the completion texts
// and history, the two table orders and the results CSV.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "home_module_env.h"
#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/file_size_limit.h"
#include "support/host.h"
#include "support/qt_events.h"
#include "ui/scene_looks_support.h"
#include "ui/status_dot_support.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
namespace dt = kelvarn::ui::dialog_theme;
namespace fs = std::filesystem;
using kelvarn::Json;
using namespace std::chrono;

// A worker that plays a fixed list of signals, then ends; `hold` makes it wait for a stop first.
class ScriptedWorker : public uu::SearchThread
{
public:
    // Script and hold flag are set here, before the thread can run, so `run` reads them without a
    // lock. They are copies, and the fixture may change its own for the next search.
    ScriptedWorker(Json config, Json requests, QObject* parent, std::function<void(ScriptedWorker&)> script, bool hold)
        : SearchThread(std::move(config), std::move(requests), parent), script_(std::move(script)), hold_(hold)
    {
    }
    // Runs on the worker's own thread, so what the script emits reaches the window once the test
    // turns the event loop. With `hold` the script begins after the stop event is set, by a second
    // start_search or by the fixture's destructor.
    void run() override
    {
        if (hold_)
            stop_event()->wait();
        script_(*this);
    }
    // Scripts call these helpers on the worker thread. Qt copies the arguments of a queued signal,
    // so a script may pass temporaries.
    void emit_result(const Json& r) { emit result_found(r); }
    void emit_completed(const Json& s) { emit completed(s); }
    void emit_failed(const QString& t) { emit failed(t); }
    void emit_progress(int a, int b, int c) { emit progress(a, b, c); }
    void emit_total(int n) { emit candidate_total(n); }

private:
    std::function<void(ScriptedWorker&)> script_;
    bool hold_;
};

// Turns Korean wall time into UTC by taking the offset away: 12:00 on 10 March becomes 03:00 UTC,
// the hour the tests below expect to read.
kelvarn::clock::UtcTime kst(int y, int mo, int d, int h, int mi)
{
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} - kelvarn::clock::KST_OFFSET;
}

// A null ranking or level leaves the key out altogether, which is how the sorting tests get
// incomplete candidates. The level is a Json so that it can also be a text such as "285".
Json result(const std::string& name, int score, const Json& ranking, const Json& level = 285)
{
    Json candidate = {{"name", name}, {"world", "스카니아"}, {"class", "비숍"}};
    if (!level.is_null())
        candidate["level"] = level;
    if (!ranking.is_null())
        candidate["ranking"] = ranking;
    return Json{{"candidate", candidate}, {"score", score}, {"total", 4}, {"detail", Json::array()}};
}

// Reads the names in list order, for comparing sort orders. Each entry needs a candidate with a
// text name; nothing here handles a gap.
std::vector<std::string> names_of(const Json& list)
{
    std::vector<std::string> out;
    for (const Json& r : list)
        out.push_back(r["candidate"]["name"].get<std::string>());
    return out;
}

// Gives the window a factory for ScriptedWorker in place of its real search. A test sets `script`
// and, if needed, `hold`, calls start_search, and then `settle` to bring the signals in before it
// checks the window.
class UnionSearchControl : public ::testing::Test
{
protected:
    UnionSearchControl() : clock_source(std::make_shared<kelvarn::clock::FakeSource>(kst(2025, 3, 10, 12, 0)))
    {
        // The window shows local time, so the zone is fixed before it is built; the Korean noon of
        // the fake clock then reads 03:00 on any machine.
        kelvarn::testing::set_time_zone("UTC");
        // start_search asks for a key before anything else, so the tests need one to get further;
        // the key test removes it again.
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "control-key");
        window = std::make_unique<uu::MainWindow>();
        // `script` and `hold` are read when a search starts, not when the factory is set, so a
        // test can change them between two searches. The lambda uses the fixture, which therefore
        // has to outlive the window.
        window->make_search_thread = [this](const Json& cfg, const Json& reqs, QObject* parent) {
            auto* worker = new ScriptedWorker(cfg, reqs, parent, script, hold);
            made.push_back(worker);
            configs.push_back(cfg);
            return worker;
        };
    }
    // Ends workers that are still running before the window goes. The window is released here by
    // hand, while the members its factory refers to still exist; destroying a QThread that is
    // running would abort the program.
    ~UnionSearchControl() override
    {
        for (QPointer<uu::SearchThread>& worker : made)
            if (worker) {
                // Stop has to come before wait: a held worker sits on its stop event, and waiting
                // first would block for good.
                worker->stop();
                worker->wait();
            }
        window.reset();
    }

    // Cards are counted from 1 as in the window's notices, while the vector starts at 0. An empty
    // job leaves the combo box untouched, which makes a half-filled card.
    void fill(int card, const QString& level, const QString& job = QStringLiteral("비숍"))
    {
        window->condition_cards[card - 1]->level->setText(level);
        if (!job.isEmpty())
            window->condition_cards[card - 1]->job->setCurrentText(job);
    }
    void fill_two()
    {
        fill(1, "280");
        fill(2, "285", QStringLiteral("히어로"));
    }
    // Lets the worker's queued signals arrive until it has been released.
    void settle()
    {
        // Goes on until the window has let go of its search and the last worker's thread has
        // ended. Giving up after 20 seconds is not reported here; the checks that follow have to
        // notice it.
        QElapsedTimer timer;
        timer.start();
        while ((window->search_thread || (!made.empty() && made.back() && made.back()->isRunning())) &&
               timer.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Takes in whatever was queued in the moment the thread ended.
        QApplication::processEvents();
        // processEvents called outside a running event loop leaves deferred deletions alone, so
        // they are sent by hand. After this the pointers in `made` are null for released workers.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::vector<dt::DialogRecord> notices() const { return dialogs.records(); }
    QStringList log_lines() const { return window->log_box->toPlainText().split('\n'); }

    kelvarn::testing::home_env::Fixture env;
    // Must stay declared before `scoped`: members are initialised in the order of declaration, and
    // `scoped` is built from this pointer.
    std::shared_ptr<kelvarn::clock::FakeSource> clock_source;
    kelvarn::clock::ScopedSource scoped{clock_source};
    dt::ScriptedDialogs dialogs;
    std::unique_ptr<uu::MainWindow> window;
    // The default script emits nothing, so a worker that runs it ends without a completion or a
    // failure.
    std::function<void(ScriptedWorker&)> script = [](ScriptedWorker&) {};
    bool hold = false;
    // QPointer turns null when a worker is deleted, so the list can tell a released worker from
    // one that is still there. Its size is the number of searches started.
    std::vector<QPointer<uu::SearchThread>> made;
    // Copies of what each search was given, still readable after its worker has been deleted.
    std::vector<Json> configs;
};

// Every case spoils a fresh form in its own way and must end in exactly one notice. Results,
// status, page and worker count are compared with the values set just before, so a check that
// comes too late in start_search shows up.
TEST_F(UnionSearchControl, FaultyFormsEndAtTheirNoticeAndStartNothing)
{
    struct Case
    {
        std::function<void()> prepare;
        QString title;
        QString message;
        // Null where the case makes no claim about the focus.
        QWidget* focus;
    };
    uu::MainWindow& w = *window;
    const std::vector<Case> cases = {
        {[&] {
             // Card 1 is valid, so the notice has to name card 2, and the level field of that card
             // takes the focus.
             fill(2, "0");
             fill(1, "250");
         },
         "검색 조건", "2번 레벨은 1~300 사이로 입력하세요.", w.condition_cards[1]->level},
        {[&] {
             fill(1, "250");
             // A level without a job: the focus goes to the field that is missing, here the job.
             fill(3, "200", "");
         },
         "검색 조건", "3번 레벨과 직업을 모두 입력하거나 해당 칸을 지워 주세요.", w.condition_cards[2]->job},
        {[&] { w.condition_cards[1]->job->setCurrentText("비숍"); }, "검색 조건",
         "2번 레벨과 직업을 모두 입력하거나 해당 칸을 지워 주세요.", w.condition_cards[1]->level},
        {[&] {
             // 301 and 0 lie just outside the range of 1 to 300. With two faulty cards the notice
             // names the first one.
             fill(1, "301");
             fill(4, "0");
         },
         "검색 조건", "1번 레벨은 1~300 사이로 입력하세요.", w.condition_cards[0]->level},
        {[&] { fill(1, "250"); }, "검색 조건", "레벨과 직업 조건을 최소 2개 입력하세요.", nullptr},
        {[&] {
             fill_two();
             // The fake clock stands at noon of this very day in Korea, and the day itself is
             // still refused; the 9th, which the loop sets, is accepted.
             w.date_edit->setText("2025-03-10");
         },
         "검색 조건", "아직 공개되지 않은 기준일입니다.", nullptr},
        {[&] {
             fill_two();
             // The null message of this case asks only that the notice has some text.
             w.date_edit->setText("2020-01-01");
         },
         "검색 조건", QString(), nullptr},
        {[&] {
             fill_two();
             w.date_edit->setText("");
         },
         "검색 조건", QString(), nullptr},
    };
    w.show();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Puts the form back to a valid date with empty cards, so that the fault of one case
        // cannot reach the next.
        w.clear_conditions();
        w.date_edit->setText("2025-03-09");
        // An old result and an old status are planted so that the checks below can tell whether a
        // refused search cleared them.
        w.results = Json::array({result("이전", 1, 5)});
        w.status(QStringLiteral("이전 상태"));
        dialogs.clear();
        cases[i].prepare();
        w.start_search();
        // Exactly one notice: the checks stop at the first fault and do not go on to report the
        // next.
        ASSERT_EQ(notices().size(), 1u) << i;
        EXPECT_EQ(notices()[0].title, cases[i].title) << i;
        if (!cases[i].message.isNull())
            EXPECT_EQ(notices()[0].text, cases[i].message) << i;
        else
            EXPECT_FALSE(notices()[0].text.isEmpty()) << i;
        EXPECT_EQ(notices()[0].level, QStringLiteral("info")) << i;
        if (cases[i].focus != nullptr) {
            EXPECT_EQ(w.focusWidget(), cases[i].focus) << i;
        }
        EXPECT_TRUE(made.empty()) << i;
        EXPECT_EQ(w.results.size(), 1u) << i;
        EXPECT_EQ(w.status_label->text(), QStringLiteral("이전 상태")) << i;
        EXPECT_EQ(w.stack->currentIndex(), 0) << i;
    }
}

TEST_F(UnionSearchControl, WithoutAKeyTheSettingsPageOpensEvenWithFaultyCards)
{
    // Takes back the key that the constructor set.
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    // This level alone would bring up the range notice. Getting the key notice instead shows that
    // the key is checked before the cards.
    fill(2, "0");
    window->start_search();
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].title, QStringLiteral("API Key 필요"));
    EXPECT_EQ(notices()[0].text, QStringLiteral("설정에서 NEXON Open API Key를 입력하세요."));
    EXPECT_EQ(notices()[0].level, QStringLiteral("info"));
    EXPECT_EQ(window->stack->currentIndex(), 3);
    EXPECT_TRUE(made.empty());

    dialogs.clear();
    // Opening a result needs the key as well, and leads to the same page with a text of its own.
    window->open_detail(result("가나다", 2, 1));
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].text, QStringLiteral("현재 캐릭터 정보를 다시 조회하려면 설정의 API Key가 필요합니다."));
    EXPECT_EQ(window->stack->currentIndex(), 3);
}

TEST_F(UnionSearchControl, ACompletedRunListsRowsOnArrivalThenSortsAndRecordsHistory)
{
    fill(1, "280");
    fill(2, "285", QStringLiteral("히어로"));
    // Cards 2 and 3 share the highest level, 285. The history entry below must name the class of
    // card 2, the earlier one.
    fill(3, "285", QStringLiteral("팔라딘"));
    window->date_edit->setText("2025-03-09");
    window->log_box->appendPlainText("earlier line");
    script = [](ScriptedWorker& worker) {
        worker.emit_total(3);
        // Arrives with a display time already in it, which the window has to replace with the time
        // of arrival.
        Json stale = result("셋", 1, 50);
        stale["_display_time"] = "old";
        worker.emit_result(stale);
        worker.emit_result(result("하나", 3, 3500));
        worker.emit_result(result("둘", 3, 120));
        worker.emit_progress(3, 3, 17);
        worker.emit_completed(Json{{"candidate_total", 3}, {"perfect", 2}, {"partial", 1}, {"api_calls", 17}});
    };
    window->start_search();
    // The worker, its configuration and the button text are checked before any event has been
    // processed, so they come from start_search itself and not from a signal.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(window->search_btn->text(), QStringLiteral("검색 중지"));
    EXPECT_EQ(configs[0], (Json{{"api_key", "control-key"},
                                {"world_type", "전체"},
                                {"date", "2025-03-09"},
                                {"workers", 20},
                                {"max_pages", 800},
                                {"perfect_only", false}}));
    EXPECT_EQ(configs[0].begin().key(), "api_key");
    settle();

    const QStringList lines = log_lines();
    ASSERT_GE(lines.size(), 4);
    // The line written beforehand is still first: a new search adds to the log and does not clear
    // it.
    EXPECT_EQ(lines[0], QStringLiteral("earlier line"));
    EXPECT_EQ(lines[1], QStringLiteral("— 새 검색 시작 —"));
    EXPECT_EQ(lines[2],
              QStringLiteral("안정화 검색: 후보 내부 중첩 병렬 제거 · API 429 전체 쿨다운 · 결과표 증분 갱신"));
    EXPECT_TRUE(lines.contains(QStringLiteral("본캐 후보 3명")));

    // The list keeps the order of arrival; sorting shows in the table alone.
    EXPECT_EQ(names_of(window->results), (std::vector<std::string>{"셋", "하나", "둘"}));
    EXPECT_EQ(window->results[0]["_display_time"], "2025-03-10\n03:00");
    // The score goes first, then the smaller ranking: both scores of 3 precede the score of 1, and
    // ranking 120 precedes 3500.
    EXPECT_EQ(names_of(Json(window->home_table->results)), (std::vector<std::string>{"둘", "하나", "셋"}));
    EXPECT_EQ(window->count_badge->text(), QStringLiteral("3명"));
    EXPECT_EQ(window->status_label->text(), QStringLiteral("검색이 완료되었습니다. (3명)"));
    EXPECT_EQ(window->footer_meta->text(),
              QStringLiteral("데이터 출처: NEXON Open API   |   마지막 갱신: 2025-03-10 03:00"));
    EXPECT_EQ(window->search_btn->text(), QStringLiteral("검색 시작"));
    EXPECT_TRUE(window->search_thread.isNull());
    EXPECT_TRUE(made[0].isNull()); // released and deleted

    ASSERT_EQ(window->history.size(), 1u);
    // The counts are taken from the summary, and `unresolved`, which the script left out, becomes
    // 0. `conds` is the number of filled cards.
    EXPECT_EQ(window->history[0], (Json{{"time", "03:00:00"},
                                        {"main", "Lv.285 히어로"},
                                        {"conds", 3},
                                        {"cand", 3},
                                        {"perfect", 2},
                                        {"partial", 1},
                                        {"unresolved", 0},
                                        {"state", "완료"},
                                        {"api", 17}}));
    ASSERT_EQ(window->history_table->rowCount(), 1);
    QStringList row;
    // Reads the nine columns of the row as text, so the column order is compared too.
    for (int c = 0; c < 9; ++c)
        row << window->history_table->item(0, c)->text();
    EXPECT_EQ(row, (QStringList{"03:00:00", "Lv.285 히어로", "3", "3", "2", "1", "0", "완료", "17"}));
    EXPECT_EQ(window->history_table->item(0, 1)->textAlignment(), int(Qt::AlignCenter));

    // A second search goes in front and keeps the first.
    clock_source->advance(65.0);
    script = [](ScriptedWorker& worker) { worker.emit_completed(Json{{"stopped", true}}); };
    window->start_search();
    settle();
    ASSERT_EQ(window->history.size(), 2u);
    EXPECT_EQ(window->history[0]["state"], "중단");
    EXPECT_EQ(window->history[0]["time"], "03:01:05");
    EXPECT_EQ(window->history_table->item(1, 7)->text(), QStringLiteral("완료"));
    // The second search delivered nothing, so an empty list shows that the rows of the first were
    // dropped.
    EXPECT_TRUE(window->results.empty());
}

TEST_F(UnionSearchControl, CompletionTextsForStopAndIncompleteRuns)
{
    struct Case
    {
        Json summary;
        QString message;
        std::string state;
    };
    // A stop outweighs the rest: the first case is incomplete too but reads as stopped. Missing
    // counts read as 0 when stopped, while an incomplete run without `unresolved` leaves that part
    // out. Several reasons are joined by a slash.
    const std::vector<Case> cases = {
        {{{"stopped", true}, {"incomplete", true}, {"unresolved", 4}}, "검색이 중지되었습니다 · 미확인 4명", "중단"},
        {{{"stopped", true}}, "검색이 중지되었습니다 · 미확인 0명", "중단"},
        {{{"incomplete", true}, {"unresolved", 2}, {"scope_limited", true}},
         "검색이 완료되지 않았습니다 · 미확인 2명 · 같은 조건으로 다시 검색해 주세요 / 후보 수집 한도 도달 · "
         "설정에서 한도를 늘려 주세요",
         "미완료"},
        {{{"incomplete", true}, {"scope_limited", true}},
         "검색이 완료되지 않았습니다 · 후보 수집 한도 도달 · 설정에서 한도를 늘려 주세요",
         "미완료"},
        {{{"incomplete", true}, {"unread_page", 2}},
         "검색이 완료되지 않았습니다 · 랭킹 2p를 읽지 못해 후보 수집이 중간에 멈췄습니다 · 잠시 후 다시 검색해 주세요",
         "미완료"},
        {Json::object(), "검색이 완료되었습니다. (0명)", "완료"},
    };
    fill_two();
    for (const Case& c : cases) {
        // The summary is captured by value, because the script is copied into the worker and runs
        // on another thread.
        script = [summary = c.summary](ScriptedWorker& worker) { worker.emit_completed(summary); };
        window->start_search();
        settle();
        EXPECT_EQ(window->status_label->text(), c.message);
        // The newest entry is at the front, so index 0 belongs to the run that just ended.
        EXPECT_EQ(window->history[0]["state"], c.state);
    }
    // Stopped and incomplete runs are recorded as well, one entry for each run.
    EXPECT_EQ(window->history.size(), cases.size());
}

TEST_F(UnionSearchControl, AClickWhileRunningStopsAndStartsNothing)
{
    fill_two();
    // Keeps the first search alive, so the second call is sure to find one running.
    hold = true;
    script = [](ScriptedWorker& worker) { worker.emit_completed(Json{{"stopped", true}, {"unresolved", 1}}); };
    window->start_search();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made[0]->stop_event()->is_set());
    window->start_search();
    // Checked without turning the event loop: the second call itself sets the stop event and the
    // status text.
    EXPECT_TRUE(made[0]->stop_event()->is_set());
    EXPECT_EQ(window->status_label->text(), QStringLiteral("중지 요청됨..."));
    EXPECT_EQ(made.size(), 1u);
    // The stop has released the held worker, which now plays its script and completes.
    settle();
    EXPECT_EQ(window->status_label->text(), QStringLiteral("검색이 중지되었습니다 · 미확인 1명"));
    EXPECT_TRUE(window->search_thread.isNull());
}

TEST_F(UnionSearchControl, AFailureKeepsTheRowsAndWritesNoHistory)
{
    fill_two();
    script = [](ScriptedWorker& worker) {
        worker.emit_result(result("가나다", 2, 10));
        // A row and a progress report come before the failure, so the checks below can tell what
        // the failure leaves in place.
        worker.emit_progress(1, 5, 9);
        worker.emit_failed(QStringLiteral("API Key가 유효하지 않습니다."));
    };
    window->start_search();
    settle();
    EXPECT_EQ(window->results.size(), 1u);
    EXPECT_EQ(window->home_table->rowCount(), 1);
    // Only a completion writes an entry; this run ended by `failed`.
    EXPECT_TRUE(window->history.empty());
    EXPECT_EQ(window->search_btn->text(), QStringLiteral("검색 시작"));
    EXPECT_EQ(window->status_label->text(), QStringLiteral("오류가 발생했습니다."));
    EXPECT_TRUE(log_lines().contains(QStringLiteral("오류 · API Key가 유효하지 않습니다.")));
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].title, QStringLiteral("검색 오류"));
    EXPECT_EQ(notices()[0].level, QStringLiteral("error"));
    EXPECT_TRUE(window->search_thread.isNull());
}

// The notice says the failure in Korean; the reader's own words after it are the log's.
TEST_F(UnionSearchControl, AFailureNoticeLeavesTheReadersWordsToTheLog)
{
    fill_two();
    script = [](ScriptedWorker& worker) {
        // The text has two lines. The notice takes the first, and the part after the line break
        // has to be found in the log.
        worker.emit_failed(
            QStringLiteral("서버의 랭킹 응답을 읽을 수 없습니다.\nInvalid UTF-8 data: line 1 column 32 (char 31)"));
    };
    window->start_search();
    settle();
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].text, QStringLiteral("서버의 랭킹 응답을 읽을 수 없습니다."));
    EXPECT_TRUE(log_lines().join('\n').contains(QStringLiteral("Invalid UTF-8 data: line 1 column 32")));
}

// In either scene; with KELVARN_SCREENSHOT_DIR set (under Xvfb) the failed footer is saved to look at.
// What the client asks again is named on the status line while it lasts; the search's own status
// comes back after it.
TEST_F(UnionSearchControl, ARequestAskedAgainIsNamedOnTheStatusWhileItLasts)
{
    fill_two();
    const QString asking = QStringLiteral("랭킹 2p(일반 월드) 응답을 다시 요청하는 중 · 3/8회");
    // Holds the worker between the repeated request and its end. Without it the completion text
    // could replace the status before the test has read it.
    const auto gate = std::make_shared<kelvarn::Event>();
    script = [&](ScriptedWorker& worker) {
        emit worker.status(QStringLiteral("후보 확인 중"));
        emit worker.api_retry(asking);
        gate->wait(); // until the status has been read
        // An empty text means that the repeated request is over.
        emit worker.api_retry(QString());
        worker.emit_completed(Json{{"candidate_total", 0}});
    };
    window->start_search();
    const bool shown = kelvarn::testing::process_events_until([&] { return window->status_label->text() == asking; });
    // Opened before the first check and whatever `shown` says, so a failed expectation cannot
    // leave the worker waiting while `settle` runs.
    gate->set();
    EXPECT_TRUE(shown) << window->status_label->text().toStdString();
    settle();
    EXPECT_NE(window->status_label->text(), asking);
}

TEST_F(UnionSearchControl, TheStatusDotShowsAFailureAsTheStatusLineDoes)
{
    using namespace kelvarn::testing;
    fill_two();
    window->resize(1100, 700);
    window->show();
    // Runs a whole search to its failure, so label and dot have their final state when the call
    // returns. The shared check gets this and its counterpart as callables.
    const auto fail = [&] {
        script = [](ScriptedWorker& worker) { worker.emit_failed(QStringLiteral("HTTP 500 OPENAPI00001: 서버 오류")); };
        window->start_search();
        settle();
    };
    // The next line of a search that runs is no failure.
    const auto go_on = [&] {
        script = [](ScriptedWorker& worker) { worker.emit_completed(Json{{"candidate_total", 0}}); };
        window->start_search();
        settle();
    };
    expect_status_dot_follows_failure(window.get(), window->status_label, fail, go_on, window->footer,
                                      QStringLiteral("union_footer_failed"));
}

// An ending that leaves candidates unchecked is told apart from a finished one by its dot, in either
// scene, and its several reasons can be read whole in the window's opening size.
TEST_F(UnionSearchControl, AnUnfinishedEndingShowsItsOwnDotAndReadsWhole)
{
    using namespace kelvarn::testing;
    fill_two();
    // As the main window embeds it at its opening size (1060 x 670): no title bar of its own, no
    // minimum size.
    window->titlebar->hide();
    window->setMinimumSize(0, 0);
    window->resize(1060, 620);
    window->show();
    // Had a minimum size widened the window, the text would wrap into fewer lines and the height
    // check below would prove nothing, so the test ends here in that case.
    ASSERT_EQ(window->width(), 1060);
    // The world type 0 is what puts the world's name in brackets after the page number in the
    // expected message.
    const Json unfinished = {{"incomplete", true}, {"unresolved", 200}, {"unread_page", 3}, {"unread_world_type", 0}};
    const QString message = "검색이 완료되지 않았습니다 · 미확인 200명 · 같은 조건으로 다시 검색해 주세요 / 랭킹 "
                            "3p(일반 월드)를 읽지 못해 후보 수집이 중간에 멈췄습니다 · 잠시 후 다시 검색해 주세요";
    // The message and the dot are checked under both scenes in one window, so the second pass also
    // covers a change of scene after an unfinished search.
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        scene::put(window.get(), day);
        script = [unfinished](ScriptedWorker& worker) { worker.emit_completed(unfinished); };
        window->start_search();
        settle();
        scene::settle();

        ASSERT_EQ(window->status_label->text(), message);
        const QColor dot = status_dot_colour(window.get());
        EXPECT_NE(dot, plain_dot_colour());
        EXPECT_NE(dot, failure_colour());
        // The colour is looked up after the scene has been set, because the palette is asked again
        // in each pass.
        EXPECT_EQ(dot, kelvarn::ui::town::colors().color("accent"));
        // Whole: the text broken at words into the label's width takes no more than its height, and
        // the label lies inside the window.
        QLabel* label = window->status_label;
        const QRect area = label->contentsRect();
        // The rectangle is as wide as the label and far higher than needed, so the result is the
        // height the wrapped text wants and is not cut off by the label's own.
        const QRect needed =
            label->fontMetrics().boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, message);
        EXPECT_LE(needed.height(), area.height()) << area.width() << " px wide";
        // Enough height is not sufficient: a label that reaches past the window's edge would still
        // be cut. Its corner is mapped to window coordinates for the comparison.
        EXPECT_TRUE(window->rect().contains(QRect(label->mapTo(window.get(), QPoint(0, 0)), label->size())));

        // A finished search must bring the plain dot back. It also keeps the second scene from
        // starting with the dot of the first.
        script = [](ScriptedWorker& worker) { worker.emit_completed(Json{{"candidate_total", 0}}); };
        window->start_search();
        settle();
        EXPECT_EQ(status_dot_colour(window.get()), plain_dot_colour());
    }
}

// A search the player stopped with candidates left unchecked does not read as done; stopped with none
// left it does.
TEST_F(UnionSearchControl, AStoppedEndingWithUncheckedCandidatesShowsTheUnfinishedDot)
{
    using namespace kelvarn::testing;
    fill_two();
    window->resize(1100, 700);
    window->show();
    const auto end = [&](const Json& ending) {
        // The ending is copied into the script, since `script` is a member and outlives the
        // reference passed in.
        script = [ending](ScriptedWorker& worker) { worker.emit_completed(ending); };
        window->start_search();
        settle();
    };
    // The two endings differ in the unresolved count alone, 5351 against 0, so a difference in the
    // dot can come from nothing else.
    expect_status_dot_tells_stopped_ending(
        window.get(), window->status_label, QStringLiteral("검색이 중지되었습니다 · 미확인 5351명"),
        [&] {
            end(Json{{"stopped", true}, {"unresolved", 5351}});
        },
        [&] {
            end(Json{{"stopped", true}, {"unresolved", 0}});
        });
}

TEST_F(UnionSearchControl, ProgressAndReleaseByTheSender)
{
    // Called directly, without a worker, so the text is seen to depend on the three numbers alone.
    window->on_progress(3, 40, 1234);
    EXPECT_EQ(window->status_label->text(), QStringLiteral("후보 검증 3/40 · API 1234회"));
    // A call without a sender changes nothing.
    fill_two();
    hold = true;
    window->start_search();
    // The release applies to the worker whose signal called it. A direct call has no sender, so
    // the running search must stay; the fixture's destructor ends the held worker later.
    window->_release_search();
    EXPECT_FALSE(window->search_thread.isNull());
}

TEST_F(UnionSearchControl, TheTwoOrdersOfTheTable)
{
    uu::MainWindow& w = *window;
    // Four of the six share score 3 and a usable or missing ranking is what separates them. A
    // missing ranking and 0 both go behind real ones, in order of arrival; the two rankings of
    // 3500 keep their order too. Score 1 comes last in spite of ranking 1.
    w.results = Json::array({result("없음", 3, nullptr), result("큰랭킹", 3, 3500), result("작은랭킹", 3, 120),
                             result("낮은점수", 1, 1), result("같음1", 3, 3500), result("영", 3, 0)});
    w.sort_combo->setCurrentIndex(0);
    // Called by hand because a combo box set to the index it already has reports no change.
    w.rebuild_tables();
    EXPECT_EQ(names_of(Json(w.home_table->results)),
              (std::vector<std::string>{"작은랭킹", "큰랭킹", "같음1", "없음", "영", "낮은점수"}));

    // This order looks at the level first, highest in front, and not at the score. The text "285"
    // counts as 285, and the tie with the number goes to ranking 5 over 10. A missing or empty
    // level ranks below the others.
    w.results = Json::array({result("레벨없음", 3, 1, nullptr), result("문자285", 1, 10, "285"),
                             result("숫자290", 1, 10, 290), result("빈레벨", 1, 5, ""), result("숫자285", 1, 5, 285)});
    // No rebuild is called here: the change of index alone has to sort the table again.
    w.sort_combo->setCurrentIndex(1);
    EXPECT_EQ(names_of(Json(w.home_table->results)),
              (std::vector<std::string>{"숫자290", "숫자285", "문자285", "레벨없음", "빈레벨"}));
    // The list itself keeps the arrival order.
    EXPECT_EQ(names_of(w.results)[0], "레벨없음");
}

TEST_F(UnionSearchControl, CsvBytesInArrivalOrder)
{
    Json first = {
        {"candidate", {{"name", "가나다"}, {"world", "스카니아"}, {"class", "비숍"}, {"level", 285}, {"ranking", 120}}},
        {"score", 3},
        {"total", 4},
        {"detail", {"1:가나다(비숍 Lv.285)", "2:불일치"}}};
    // Leaves out world, class, level and ranking, and has a comma and quotes in the name. The
    // expected line has empty fields, a level of 0, and quotes doubled inside a quoted field.
    Json second = {{"candidate", {{"name", "a,\"b\""}}}, {"score", 1}, {"total", 4}, {"detail", {"x,y"}}};
    const std::string csv = uu::union_results_csv(Json::array({first, second}));
    // The text starts with the UTF-8 byte order mark and ends its lines with CR LF. Details are
    // joined by a bar between spaces, and a field is quoted when it contains a comma or a quote.
    EXPECT_EQ(csv, "\xEF\xBB\xBF"
                   "일치,본캐 후보,월드,본캐 직업,본캐 레벨,랭킹,매칭 상세\r\n"
                   "3/4,가나다,스카니아,비숍,285,120,1:가나다(비숍 Lv.285) | 2:불일치\r\n"
                   "1/4,\"a,\"\"b\"\"\",,,0,,\"x,y\"\r\n");
}

TEST_F(UnionSearchControl, ExportWritesTheFileKeepsItOnFailureAndRefusesWithoutResults)
{
    const fs::path target = env.root / "out.csv";
    // There are no results yet, so the one record must be a notice: the file dialog is not
    // reached.
    window->export_csv();
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].kind, dt::DialogKind::Notice);
    EXPECT_EQ(notices()[0].text, QStringLiteral("저장할 검색 결과가 없습니다."));

    window->results = Json::array({result("둘", 1, 2), result("하나", 3, 1)});
    // Both levels are 285, so the table puts ranking 1 ahead of ranking 2. That is the reverse of
    // the arrival order, which the file must keep.
    window->sort_combo->setCurrentIndex(1);
    window->rebuild_tables();
    dialogs.clear();
    // The answer has to be queued before the export, which asks for the path while it runs.
    dialogs.answer({true, std::nullopt, QString::fromStdString(target.string()), QString()});
    window->export_csv();
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].kind, dt::DialogKind::SaveFile);
    EXPECT_EQ(notices()[0].title, QStringLiteral("결과 CSV 저장"));
    EXPECT_EQ(notices()[0].text, QStringLiteral("union_champion_results.csv"));
    EXPECT_EQ(kelvarn::atomic_file::read_bytes(target), uu::union_results_csv(window->results));
    EXPECT_NE(kelvarn::atomic_file::read_bytes(target).find("둘"), std::string::npos);
    EXPECT_LT(kelvarn::atomic_file::read_bytes(target).find("둘"),
              kelvarn::atomic_file::read_bytes(target).find("하나"));
    EXPECT_EQ(window->status_label->text(), QStringLiteral("CSV 저장이 완료되었습니다."));

    // A write cut short by the file size limit leaves the earlier file whole.
    kelvarn::atomic_file::write_bytes(target, "old");
    window->status(QStringLiteral("그대로"));
    if (kelvarn::testing::FileSizeLimit::supported) {
        Json many = Json::array();
        // 200 rows are far more than the 512 bytes allowed below, so the write is certain to be
        // cut short.
        for (int i = 0; i < 200; ++i)
            many.push_back(result("이름" + std::to_string(i), 1, i));
        window->results = many;
        dialogs.clear();
        dialogs.answer({true, std::nullopt, QString::fromStdString(target.string()), QString()});
        {
            // The limit holds for this block, so it covers the export and is gone before the file
            // is read back.
            const kelvarn::testing::FileSizeLimit limit(512);
            window->export_csv();
        }
        // The first record is the file dialog, the second the warning about the failed write.
        ASSERT_EQ(notices().size(), 2u);
        EXPECT_EQ(notices()[1].title, QStringLiteral("파일 저장 실패"));
        EXPECT_EQ(notices()[1].level, QStringLiteral("warning"));
        EXPECT_EQ(kelvarn::atomic_file::read_bytes(target), "old");
        // A status that has nothing to do with saving is left as it was; the next test covers one
        // left by an earlier save.
        EXPECT_EQ(window->status_label->text(), QStringLiteral("그대로"));
    }

    // Cancelling writes nothing.
    dialogs.clear();
    // There are still results, so the call gets past the check for an empty list and ends at the
    // dialog.
    window->export_csv();
    EXPECT_EQ(kelvarn::atomic_file::read_bytes(target), "old");
}

TEST_F(UnionSearchControl, AFullDiskWarningNamesTheChosenFileInKorean)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    // The Korean file name checks that the path comes through to the warning text unchanged.
    const fs::path target = env.root / "결과.csv";
    kelvarn::atomic_file::write_bytes(target, "old");
    window->results = Json::array({result("둘", 1, 2), result("하나", 3, 1)});
    window->status(QStringLiteral("CSV 저장이 완료되었습니다.")); // an earlier save's
    dialogs.clear();
    dialogs.answer({true, std::nullopt, QString::fromStdString(target.string()), QString()});
    {
        // The byte order mark and the heading line already take 81 bytes, so 64 cannot hold even
        // the start of the file.
        const kelvarn::testing::FileSizeLimit limit(64);
        window->export_csv();
    }
    // The old success message would be untrue beside the warning, so the failure replaces it with
    // the reason.
    EXPECT_EQ(window->status_label->text(), QStringLiteral("CSV 저장 실패 · 파일 크기가 허용 한도를 넘었습니다."));
    ASSERT_EQ(notices().size(), 2u);
    EXPECT_EQ(notices()[1].title, QStringLiteral("파일 저장 실패"));
    EXPECT_EQ(notices()[1].text, "CSV 파일을 저장하지 못했습니다: '" + QString::fromStdString(target.string()) +
                                     "'\n파일 크기가 허용 한도를 넘었습니다.");
    // The earlier contents must survive the failed write whole, not cut off or emptied.
    EXPECT_EQ(kelvarn::atomic_file::read_bytes(target), "old");
}

} // namespace
