// The standalone equipment page's search control: the configuration of the form, the checkpoint
// questions, start and stop, and whole searches on the real worker against the fake Open API server.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "core/equipment_scan_support.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_module/equipment_search_thread.h"
#include "kelvarn/ui/town/town.h"
#include "support/file_size_limit.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace kelvarn::testing {
namespace {

namespace fs = std::filesystem;
namespace dt = kelvarn::ui::dialog_theme;
using kelvarn::ui::equipment_module::EquipmentModule;
using kelvarn::ui::equipment_module::EquipmentSearchThread;

const char* const NEED_CONDITION = "장비 검색 조건 2~5 중 최소 하나를 설정해 주세요.\n예: 장비명/스타포스, 잠재능력 "
                                   "등급, 에디셔널 잠재능력 등급, 추가옵션 적용";
// 2026-01-01 10:00 Korea time: the newest complete day is 2025-12-31, the newest ranking day 2026-01-01.
constexpr std::int64_t NOW = 1'767'225'600 + 3600;
const std::string LATEST_COMPLETE = "2025-12-31";
const std::string LATEST_RANKING = "2026-01-01";

// The scan tests' per-thread clock, standing at NOW.
class PageClock : public ThreadClock
{
public:
    clock::UtcTime now_utc() override { return clock::UtcTime{std::chrono::seconds{NOW}}; }
};

// Holds the fake server's answers while closed, so a test can act while a search runs.
class Gate
{
public:
    void close()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        waiting_ = false;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex_);
        if (!open_)
            waiting_ = true;
        cv_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }
    bool someone_waits()
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = true;
    bool waiting_ = false;
};

bool wait_until(const std::function<bool()>& done, int real_ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > real_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> keys_of(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    return keys;
}

Json stored_row(const std::string& name)
{
    return Json{{"닉네임", name},          {"월드", "스카니아"},     {"레벨", 295},
                {"직업", "히어로"},        {"장비명", PASSING_ITEM}, {"스타포스", 22},
                {"장비출처", "현재 장비"}, {"_ocid", "ocid-" + name}};
}

class EquipmentPageSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        reset_api_process_state();
        kelvarn::testing::set_env("HOME", root / "home");
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", root / "settings");
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "test-key-page");
        paths::override_root(root.path());
        paths::ensure_runtime_dirs();
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            gate.pass();
            std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> hook;
            {
                std::lock_guard lock(mutex);
                hook = on_request;
            }
            if (hook)
                if (auto answer = hook(request))
                    return answer;
            std::lock_guard lock(mutex);
            if (request.endpoint == "ranking/overall") {
                Json rows = Json::array();
                if (request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0")
                    for (const std::string& name : ranked)
                        rows.push_back(Json{{"character_name", name},
                                            {"world_name", "스카니아"},
                                            {"character_level", 295},
                                            {"class_name", "전사"},
                                            {"sub_class_name", "히어로"},
                                            {"ranking", 1}});
                return ScriptedResponse::json(Json{{"ranking", rows}});
            }
            if (request.endpoint == "id")
                return ScriptedResponse::json(Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
            if (request.endpoint == "character/item-equipment") {
                const std::string name = request.param("ocid").value_or("").substr(5);
                return ScriptedResponse::json(
                    scan_equipment(Json::array({scan_item(matching.contains(name) ? PASSING_ITEM : OTHER_ITEM)})));
            }
            return std::nullopt;
        });
        page = std::make_unique<EquipmentModule>();
    }
    void TearDown() override
    {
        gate.open();
        if (page) {
            if (page->search_thread != nullptr)
                page->search_thread->stop();
            wait_until([this] { return page->search_thread == nullptr; });
            page.reset();
        }
        drain_cache_writes();
        reset_api_process_state();
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    }

    // The form as first shown with an item name, so that a start gets past the condition check.
    void with_item(const QString& name = QStringLiteral("아케인셰이드")) { page->item->setText(name); }
    ee::Checkpoint checkpoint_of_form()
    {
        Json cfg = page->config();
        cfg["retry_failed"] = false;
        return ee::Checkpoint(page->runtime_dir, cfg);
    }
    void store(ee::Checkpoint& cp, const std::string& phase, int candidates, int completed, int rows)
    {
        cp.data["phase"] = phase;
        Json list = Json::array();
        for (int i = 0; i < candidates; ++i)
            list.push_back(scan_candidate("후보" + std::to_string(i)));
        for (int i = 0; i < completed; ++i)
            cp.mark_completed(list[i], "no_match");
        cp.data["candidates"] = std::move(list);
        for (int i = 0; i < rows; ++i)
            cp.data["results"].push_back(stored_row("저장" + std::to_string(i)));
        cp.save();
    }
    Json stored(const ee::Checkpoint& cp) const
    {
        std::ifstream in(cp.path, std::ios::binary);
        return json::loads_strict(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    bool finish_search()
    {
        return wait_until([this] { return page->search_thread == nullptr; });
    }
    std::vector<dt::DialogRecord> notices() const
    {
        std::vector<dt::DialogRecord> out;
        for (const dt::DialogRecord& record : dialogs.records())
            if (record.kind == dt::DialogKind::Notice)
                out.push_back(record);
        return out;
    }

    kelvarn::test::TempDir root;
    std::shared_ptr<PageClock> page_clock = std::make_shared<PageClock>();
    clock::ScopedSource scoped{page_clock};
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    std::unique_ptr<dt::ScriptedDialogs> seam = std::make_unique<dt::ScriptedDialogs>();
    dt::ScriptedDialogs& dialogs = *seam;
    Gate gate;

    std::mutex mutex;
    std::vector<std::string> ranked = {"가", "나", "다", "라", "마"};
    std::set<std::string> matching = {"나", "라"};
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> on_request;

    std::unique_ptr<EquipmentModule> page;
};

// ---- configuration

TEST_F(EquipmentPageSearchTest, ConfigOfTheInitialForm)
{
    const Json cfg = page->config();
    EXPECT_EQ(keys_of(cfg), (std::vector<std::string>{"api_key",
                                                      "date",
                                                      "min_level",
                                                      "max_level",
                                                      "job_group",
                                                      "job",
                                                      "world_types",
                                                      "world_name",
                                                      "include_presets",
                                                      "item_name",
                                                      "item_name_mode",
                                                      "starforce",
                                                      "potential_grade",
                                                      "potential_conditions",
                                                      "potential_order",
                                                      "additional_grade",
                                                      "additional_conditions",
                                                      "additional_order",
                                                      "flame_presence",
                                                      "flame_conditions",
                                                      "max_pages",
                                                      "rank_auto_expand",
                                                      "rank_max_pages",
                                                      "base_interval",
                                                      "service_high_speed",
                                                      "rank_workers",
                                                      "scan_workers",
                                                      "max_inflight",
                                                      "character_realtime",
                                                      "ranking_date"}));
    EXPECT_EQ(cfg["api_key"], "test-key-page");
    EXPECT_EQ(cfg["date"], LATEST_COMPLETE);
    EXPECT_EQ(cfg["min_level"], 295);
    EXPECT_EQ(cfg["max_level"], 295);
    EXPECT_EQ(cfg["world_types"], Json::array({0, 1}));
    EXPECT_EQ(cfg["world_name"], "");
    EXPECT_EQ(cfg["include_presets"], true);
    EXPECT_EQ(cfg["starforce"], "");
    EXPECT_EQ(cfg["potential_conditions"], Json::array());
    EXPECT_EQ(cfg["flame_conditions"], Json::array());
    EXPECT_EQ(cfg["max_pages"], 300);
    EXPECT_EQ(cfg["rank_auto_expand"], true);
    EXPECT_EQ(cfg["rank_max_pages"], 3000);
    EXPECT_EQ(cfg["base_interval"], 0.2);
    EXPECT_EQ(cfg["scan_workers"], 4);
    EXPECT_EQ(cfg["character_realtime"], true);
    EXPECT_EQ(cfg["ranking_date"], LATEST_RANKING);
}

TEST_F(EquipmentPageSearchTest, ConfigFollowsTheForm)
{
    struct Case
    {
        const char* name;
        std::function<void(EquipmentModule&)> set;
        std::function<void(const Json&)> check;
    };
    const std::vector<Case> cases = {
        {"star force 17", [](EquipmentModule& p) { p.star->setValue(17); },
         [](const Json& cfg) { EXPECT_EQ(cfg["starforce"], "17"); }},
        {"an earlier day", [](EquipmentModule& p) { p.date_picker->setText(QStringLiteral("2025-12-20")); },
         [](const Json& cfg) {
             EXPECT_EQ(cfg["date"], "2025-12-20");
             EXPECT_EQ(cfg["character_realtime"], false);
             EXPECT_EQ(cfg["ranking_date"], "2025-12-20");
         }},
        {"levels 300 and 300",
         [](EquipmentModule& p) {
             p.lv_max->setValue(300);
             p.lv_min->setValue(300);
         },
         [](const Json& cfg) { EXPECT_EQ(cfg["min_level"], 300); }},
        {"a half-filled row under 미적용",
         [](EquipmentModule& p) { p.pot_rows[0]->value->setText(QStringLiteral("12")); },
         [](const Json& cfg) { EXPECT_EQ(cfg["potential_conditions"], Json::array()); }},
        {"world type 일반", [](EquipmentModule& p) { p.world_type_combo->setCurrentText(QStringLiteral("일반")); },
         [](const Json& cfg) { EXPECT_EQ(cfg["world_types"], Json::array({0})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->reset_all();
        c.set(*page);
        c.check(page->config());
    }
}

TEST_F(EquipmentPageSearchTest, ConfigRefusesBadFormsWithTheFirstMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(EquipmentModule&)> set;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an item text of commas", [](EquipmentModule& p) { p.item->setText(QStringLiteral(",")); },
         "쉼표 사이에 검색할 장비 이름을 입력해 주세요."},
        {"levels 300 and 299",
         [](EquipmentModule& p) {
             p.lv_max->setValue(300);
             p.lv_min->setValue(300);
             p.lv_max->setValue(299);
         },
         "레벨 범위를 확인하세요."},
        {"a bad date and bad levels",
         [](EquipmentModule& p) {
             p.date_picker->setText(QStringLiteral("어제"));
             p.lv_max->setValue(300);
             p.lv_min->setValue(300);
             p.lv_max->setValue(299);
         },
         "날짜 형식을 확인하세요.\n예: 2026-09-16 / 2026-9-16 / 9-16"},
        {"a day not yet complete",
         [](EquipmentModule& p) { p.date_picker->setText(QString::fromStdString(LATEST_RANKING)); },
         "아직 공식 조회 데이터가 준비되지 않은 날짜입니다. 선택 가능한 최신 기준일까지 조회해 주세요."},
        {"a half-filled row of an applied card",
         [](EquipmentModule& p) {
             p.pot_grade->setCurrentText(QStringLiteral("레전드리"));
             p.pot_rows[0]->value->setText(QStringLiteral("12"));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->reset_all();
        c.set(*page);
        try {
            (void)page->config();
            ADD_FAILURE() << "accepted";
        } catch (const InputError& error) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
        }
    }
}

// ---- start refusals

TEST_F(EquipmentPageSearchTest, StartWithoutEquipmentConditionShowsOnlyTheConditionNotice)
{
    page->date_picker->setText(QStringLiteral("아무 날"));
    page->start_search();
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title, QStringLiteral("검색 조건"));
    EXPECT_EQ(dialogs.records()[0].text, QString::fromUtf8(NEED_CONDITION));
    EXPECT_EQ(dialogs.records()[0].level, QStringLiteral("info"));
    EXPECT_EQ(page->search_thread, nullptr);
}

TEST_F(EquipmentPageSearchTest, RefusedConfigurationShowsInputNoticeAndStartsNothing)
{
    for (const QString& text : {QStringLiteral(","), QStringLiteral("아케인셰이드")}) {
        dialogs.clear();
        page->reset_all();
        page->item->setText(text);
        if (text != QStringLiteral(",")) {
            page->lv_max->setValue(300);
            page->lv_min->setValue(300);
            page->lv_max->setValue(299);
        }
        page->start_search();
        ASSERT_EQ(notices().size(), 1u);
        EXPECT_EQ(notices()[0].title, QStringLiteral("입력 확인"));
        EXPECT_EQ(notices()[0].level, QStringLiteral("warning"));
        EXPECT_EQ(page->search_thread, nullptr);
    }
}

TEST_F(EquipmentPageSearchTest, RetryWithoutRecordSaysSoAndStartsNothing)
{
    page->retry_failed(); // no last search: nothing at all
    EXPECT_TRUE(dialogs.records().empty());
    with_item();
    page->last_search_cfg = page->config();
    page->result_view->retry->setEnabled(true);
    page->retry_failed();
    EXPECT_EQ(page->status_label->text(), QStringLiteral("재조회 기록이 없습니다. 새 검색을 실행하세요."));
    EXPECT_FALSE(page->result_view->retry->isEnabled());
    EXPECT_FALSE(page->result_view->resume->isEnabled());
    EXPECT_EQ(page->search_thread, nullptr);
}

// A retry keeps its rows and the counts they give, at its start and at its end, whether or not it
// changes any row.
TEST_F(EquipmentPageSearchTest, RetryKeepsTheCountsOfTheRowsItKeeps)
{
    with_item();
    page->date_picker->setText(QStringLiteral("2025-12-20"));
    ee::Checkpoint cp = checkpoint_of_form();
    store(cp, "partial", 3, 3, 3);
    for (int i = 0; i < 3; ++i)
        page->on_result(stored_row("저장" + std::to_string(i)));
    page->result_batcher->flush_all();
    ASSERT_EQ(page->table->rowCount(), 3);
    page->last_search_cfg = page->config();

    page->retry_failed();
    ASSERT_NE(page->search_thread, nullptr);
    EXPECT_EQ(page->count_badge->text(), QStringLiteral("3명"));
    EXPECT_EQ(page->metric_results->value->text(), QStringLiteral("3"));
    ASSERT_TRUE(finish_search());
    const QString listed = QString::number(page->table->rowCount());
    EXPECT_EQ(listed, QStringLiteral("3"));
    EXPECT_EQ(page->count_badge->text(), listed + QStringLiteral("명"));
    EXPECT_EQ(page->metric_results->value->text(), listed);
}

TEST_F(EquipmentPageSearchTest, UnexpectedStartErrorShowsSearchErrorNotice)
{
    page->last_search_cfg = Json{{"item_name", "아케인셰이드"}}; // no day: no checkpoint can be named
    page->resume_last_search();
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].title, QStringLiteral("검색 오류"));
    EXPECT_EQ(notices()[0].level, QStringLiteral("error"));
    EXPECT_EQ(page->search_thread, nullptr);
}

// ---- checkpoint decisions

TEST_F(EquipmentPageSearchTest, CompletedEarlierDayAcceptedIsReusedWithoutWorker)
{
    with_item();
    page->date_picker->setText(QStringLiteral("2025-12-20"));
    ee::Checkpoint cp = checkpoint_of_form();
    store(cp, "done", 12345, 12345, 3);
    dialogs.accept_next();

    page->start_search();

    ASSERT_EQ(dialogs.records().size(), 1u);
    const dt::DialogRecord& asked = dialogs.records()[0];
    EXPECT_EQ(asked.kind, dt::DialogKind::Choice);
    EXPECT_EQ(asked.title, QStringLiteral("이전 검색 기록"));
    EXPECT_EQ(asked.text, QStringLiteral("같은 조건으로 완료된 검색 기록이 있습니다.\n\n후보 12,345명  ·  완료 "
                                         "12,345명\n\n저장된 결과를 불러올까요?"));
    EXPECT_EQ(page->search_thread, nullptr);
    EXPECT_EQ(page->table->rowCount(), 3);
    EXPECT_EQ(page->status_label->text(), QStringLiteral("완료 · 결과 3건"));
    EXPECT_EQ(page->page_index(), 2);
    EXPECT_EQ(page->last_candidate_total, 12345);
    EXPECT_EQ(page->metric_candidates->value->text(), QStringLiteral("12,345"));
    EXPECT_FALSE(page->result_view->retry->isEnabled());
    EXPECT_TRUE(fs::exists(cp.path));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EquipmentPageSearchTest, CheckpointQuestionsDecideResumeAndDiscard)
{
    struct Case
    {
        const char* name;
        std::string date;
        std::string phase;
        bool accept;
        QString title; // empty: no question
        bool resume;
    };
    const std::vector<Case> cases = {
        {"completed, declined", "2025-12-20", "done", false, QStringLiteral("이전 검색 기록"), false},
        {"completed on the latest day", LATEST_COMPLETE, "done", false, QString(), false},
        {"unfinished, continued", "2025-12-20", "scanning", true, QStringLiteral("이어하기 가능한 검색"), true},
        {"unfinished, from the start", "2025-12-20", "stopped", false, QStringLiteral("이어하기 가능한 검색"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        page->reset_all();
        with_item();
        page->date_picker->setText(QString::fromStdString(c.date));
        ee::Checkpoint cp = checkpoint_of_form();
        store(cp, c.phase, 4, 2, 1);
        if (c.accept)
            dialogs.accept_next();
        gate.close();

        page->start_search();

        std::vector<dt::DialogRecord> choices;
        for (const dt::DialogRecord& record : dialogs.records())
            if (record.kind == dt::DialogKind::Choice)
                choices.push_back(record);
        if (c.title.isEmpty()) {
            EXPECT_TRUE(choices.empty());
        } else {
            ASSERT_EQ(choices.size(), 1u);
            EXPECT_EQ(choices[0].title, c.title);
            EXPECT_TRUE(choices[0].text.contains(QStringLiteral("후보 4명  ·  완료 2명")));
        }
        ASSERT_NE(page->search_thread, nullptr);
        EXPECT_EQ(page->search_thread->resume, c.resume);
        // A discarded checkpoint is gone before the worker writes its own.
        EXPECT_EQ(fs::exists(cp.path), c.resume);
        gate.open();
        ASSERT_TRUE(finish_search());
        // The continued search kept the stored candidates; the others collected the ranking afresh.
        EXPECT_EQ(stored(cp)["candidates"].size(), c.resume ? 4u : 5u);
    }
}

TEST_F(EquipmentPageSearchTest, UnreadableCheckpointIsDiscardedSilently)
{
    with_item();
    page->date_picker->setText(QStringLiteral("2025-12-20"));
    const ee::Checkpoint cp = checkpoint_of_form();
    fs::create_directories(cp.dir);
    std::ofstream(cp.path) << "{not json";
    gate.close();
    page->start_search();
    EXPECT_TRUE(dialogs.records().empty());
    ASSERT_NE(page->search_thread, nullptr);
    EXPECT_FALSE(page->search_thread->resume);
    EXPECT_FALSE(fs::exists(cp.path));
    gate.open();
    ASSERT_TRUE(finish_search());
}

// ---- whole searches

TEST_F(EquipmentPageSearchTest, SearchRunsThroughToTheResults)
{
    with_item();
    page->start_search();
    ASSERT_NE(page->search_thread, nullptr);
    EXPECT_EQ(page->search_btn->text(), QStringLiteral("검색 중지"));
    EXPECT_EQ(page->live_state->text(), QStringLiteral("검색 준비 중"));
    EXPECT_TRUE(page->log_box->toPlainText().contains(QStringLiteral("— 새 장비 검색 시작 —")));
    EXPECT_TRUE(page->search_started_at.has_value());
    ASSERT_TRUE(finish_search());

    EXPECT_EQ(page->table->rowCount(), 2);
    EXPECT_EQ(page->status_label->text(), QStringLiteral("검색 완료 · 결과 2건"));
    const ee::Checkpoint cp = checkpoint_of_form();
    EXPECT_EQ(stored(cp)["phase"], "done");
    std::ifstream csv(cp.results_csv, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(csv), {});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text; // header and two rows
    EXPECT_TRUE(page->last_search_cfg.has_value());
    EXPECT_FALSE(page->last_search_cfg->contains("retry_failed"));
}

TEST_F(EquipmentPageSearchTest, StartButtonWhileRunningAsksForAStop)
{
    with_item();
    gate.close();
    page->start_search();
    ASSERT_TRUE(wait_until([this] { return gate.someone_waits(); }));
    EquipmentSearchThread* worker = page->search_thread;
    page->search_btn->click();
    EXPECT_EQ(page->search_thread, worker);
    EXPECT_EQ(page->status_label->text(), QStringLiteral("중지 요청됨..."));
    EXPECT_EQ(page->action_state->text(), QStringLiteral("현재 검색을 중지하는 중입니다..."));
    EXPECT_EQ(page->live_state->text(), QStringLiteral("중지 요청"));
    page->search_btn->click(); // again: the same request, nothing new
    EXPECT_EQ(page->search_thread, worker);

    bool stopped = false;
    QObject::connect(worker, &EquipmentSearchThread::completed, page.get(),
                     [&](const Json& state) { stopped = py::truthy(json::member(state, "stopped")); });
    gate.open();
    ASSERT_TRUE(finish_search());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(stored(checkpoint_of_form())["phase"], "stopped");
}

TEST_F(EquipmentPageSearchTest, LateEndOfAnOlderWorkerLeavesTheNewerOne)
{
    with_item();
    page->start_search();
    QPointer<EquipmentSearchThread> older = page->search_thread;
    ASSERT_TRUE(older->wait(30000));
    // Its run is over, its finished notice not yet handled: it is still the page's worker.
    EXPECT_EQ(page->search_thread, older.data());

    gate.close();
    page->start_search();
    EquipmentSearchThread* newer = page->search_thread;
    ASSERT_NE(newer, older.data());
    ASSERT_TRUE(wait_until([&] { return older.isNull(); }));
    EXPECT_EQ(page->search_thread, newer);
    EXPECT_TRUE(newer->isRunning());
    gate.open();
    ASSERT_TRUE(finish_search());
}

TEST_F(EquipmentPageSearchTest, PageStopWaitsForTheWorker)
{
    page->stop(); // nothing running, no finder: nothing happens
    with_item();
    gate.close();
    page->start_search();
    ASSERT_TRUE(wait_until([this] { return gate.someone_waits(); }));
    EXPECT_EQ(page->stop_wait_ms, 1500);
    page->stop_wait_ms = 60000; // the bound only ends a hang
    // The answers go on only once the stop was asked for, so the end comes while stop waits.
    const EventPtr stop_event = page->search_thread->stop_event;
    std::thread opener([this, stop_event] {
        stop_event->wait(60.0);
        gate.open();
    });
    page->stop();
    opener.join();
    EXPECT_FALSE(page->search_thread->isRunning());
    EXPECT_NE(page->search_thread, nullptr); // cleared by the finished notice, not by stop
    ASSERT_TRUE(finish_search());
}

TEST_F(EquipmentPageSearchTest, DestroyingThePageMidRunHandsTheWorkerOver)
{
    with_item();
    gate.close();
    page->start_search();
    ASSERT_TRUE(wait_until([this] { return gate.someone_waits(); }));
    QPointer<EquipmentSearchThread> worker = page->search_thread;
    page.reset();
    ASSERT_FALSE(worker.isNull());
    EXPECT_EQ(worker->parent(), QCoreApplication::instance());
    gate.open();
    EXPECT_TRUE(wait_until([&] { return worker.isNull(); }));
}

TEST_F(EquipmentPageSearchTest, RejectedKeyMidScanShowsSearchError)
{
    int lookups = 0;
    on_request = [&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "id" && ++lookups >= 3)
            return ScriptedResponse::error(400, "OPENAPI00005");
        return std::nullopt;
    };
    with_item();
    page->start_search();
    ASSERT_TRUE(finish_search());
    ASSERT_FALSE(notices().empty());
    EXPECT_EQ(notices().back().title, QStringLiteral("검색 오류"));
    EXPECT_TRUE(notices().back().text.contains(QStringLiteral("API Key가 유효하지 않습니다.")));
    EXPECT_EQ(stored(checkpoint_of_form())["phase"], "stopped");
    // What ended the search and that the resume goes on from there, in the footer and the notice alike.
    EXPECT_TRUE(page->result_view->resume->isEnabled());
    EXPECT_EQ(page->status_label->text(),
              QStringLiteral("오류가 발생했습니다. · API Key가 유효하지 않습니다. · 중단 검색 "
                             "이어하기로 계속할 수 있습니다."));
    EXPECT_TRUE(notices().back().text.contains(
        QStringLiteral("결과 화면의 중단 검색 이어하기로 멈춘 곳부터 이어서 검색할 수 있습니다.")));
}

// Page 2 of the first ranking stays unreadable after page 1 named the server's five rankers: the
// footer, the results page and the failure notice say the five were kept and where the resume goes
// on, and the resume, once the server answers, asks no page before it.
TEST_F(EquipmentPageSearchTest, WalkBrokenOnALaterPageSaysWhatWasKeptAndResumesThere)
{
    const auto bad_page = [](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "ranking/overall" && request.param("page") == "2" && request.param("world_type") == "0")
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        return std::nullopt;
    };
    on_request = bad_page;
    with_item();
    page->start_search();
    ASSERT_TRUE(finish_search());

    const QString kept = QStringLiteral("랭킹 수집 중단 · 랭킹 2p(일반 월드)를 읽지 못했습니다. 앞서 모은 후보 5명과 "
                                        "수집 위치를 보관했습니다. 결과 화면의 중단 검색 이어하기로 읽지 못한 "
                                        "페이지부터 이어서 수집할 수 있습니다.");
    EXPECT_EQ(page->status_label->text(), QStringLiteral("오류가 발생했습니다. · 랭킹 2p(일반 월드)에서 수집 중단 · "
                                                         "후보 5명 보관 · 중단 검색 이어하기로 계속할 수 있습니다."));
    EXPECT_TRUE(page->result_view->resume->isEnabled());
    EXPECT_FALSE(page->result_view->notice->isHidden());
    EXPECT_EQ(page->result_view->notice->text(), kept);
    EXPECT_EQ(page->action_state->text(), kept);
    EXPECT_EQ(page->metric_candidates->value->text(), QStringLiteral("5"));
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].title, QStringLiteral("검색 오류"));
    // In Korean only: the failure and what was kept; the reader's own words are the log's.
    EXPECT_EQ(notices()[0].text, QStringLiteral("서버의 랭킹 응답을 읽을 수 없습니다.\n\n") + kept);
    EXPECT_TRUE(page->log_box->toPlainText().contains(QStringLiteral("Invalid UTF-8")));
    EXPECT_TRUE(page->log_box->toPlainText().contains(
        QStringLiteral("랭킹 2p(일반 월드) 응답을 읽지 못했습니다: 1.0초 후 재시도")));
    {
        std::lock_guard lock(mutex);
        on_request = nullptr; // the server answers again
    }
    server.clear_requests();
    page->resume_last_search();
    ASSERT_TRUE(finish_search());
    for (const RecordedRequest& request : server.requests())
        if (request.endpoint == "ranking/overall" && request.param("world_type") == "0") {
            EXPECT_NE(request.param("page"), "1");
        }
    EXPECT_EQ(page->status_label->text(), QStringLiteral("검색 완료 · 결과 2건"));
    EXPECT_EQ(page->table->rowCount(), 2);
}

// A ranking page asked again can take minutes: the status names it and counts the tries until it is
// read, then the search's own status comes back.
TEST_F(EquipmentPageSearchTest, RankingPageAskedAgainIsNamedOnTheStatusUntilItIsRead)
{
    const auto gate = std::make_shared<Event>();
    std::atomic<int> asked = 0;
    on_request = [&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint != "ranking/overall" || request.param("page") != "2" || request.param("world_type") != "0")
            return std::nullopt;
        if (++asked <= 2)
            return ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
        ScriptedResponse answer = ScriptedResponse::json(Json{{"ranking", Json::array()}});
        answer.hold = gate; // the third try is answered once the status has been read
        return answer;
    };
    with_item();
    page->start_search();
    const QString asking = QStringLiteral("랭킹 2p(일반 월드) 응답을 다시 요청하는 중 · 3/8회");
    EXPECT_TRUE(wait_until([&] { return page->status_label->text() == asking; }))
        << page->status_label->text().toStdString();
    gate->set();
    ASSERT_TRUE(finish_search());
    {
        std::lock_guard lock(mutex);
        on_request = nullptr;
    }
    EXPECT_EQ(asked, 3);
    EXPECT_NE(page->status_label->text(), asking);
}

// The record of this search cannot be stored from the candidates on: the status line names the cause
// while the search runs, and the ending says the results are not stored and how to keep them.
TEST_F(EquipmentPageSearchTest, RecordThatCannotBeStoredShowsWhileRunningAndInTheEnding)
{
    if (!FileSizeLimit::supported)
        GTEST_SKIP() << kNoFileSizeLimit;
    const QString cause = QStringLiteral("파일 크기가 허용 한도를 넘었습니다.");
    std::mutex limit_mutex;
    std::optional<FileSizeLimit> limit;
    Gate first_lookup;
    first_lookup.close();
    {
        std::lock_guard lock(mutex);
        on_request = [&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.endpoint == "ranking/overall") {
                std::lock_guard held(limit_mutex);
                if (!limit)
                    limit.emplace(256); // far less than the record of the candidates
            }
            if (request.endpoint == "id")
                first_lookup.pass();
            return std::nullopt;
        };
    }
    with_item();
    page->start_search();
    ASSERT_TRUE(wait_until([&] {
        return first_lookup.someone_waits() &&
               page->status_label->text().contains(QStringLiteral("검색 기록 저장 실패"));
    }));
    EXPECT_EQ(page->status_label->text(), QStringLiteral("장비 조건 검사 중... · 검색 기록 저장 실패: ") + cause);
    first_lookup.open();
    ASSERT_TRUE(finish_search());
    {
        std::lock_guard held(limit_mutex);
        limit.reset();
    }

    EXPECT_EQ(page->table->rowCount(), 2);
    EXPECT_EQ(page->status_label->text(),
              QStringLiteral("검색 종료 · 결과 2건 · 결과가 저장되지 않았습니다: ") + cause +
                  QStringLiteral(" 프로그램을 닫기 전에 ↓ 전체 결과 내보내기 (CSV)로 저장하세요."));
    EXPECT_EQ(page->live_state->text(), QStringLiteral("검색 종료 · 기록 미저장"));
    // The log ends with what was lost, not with the worker's last line of a finished search.
    EXPECT_EQ(page->log_box->toPlainText().split(QLatin1Char('\n')).back(),
              QStringLiteral("기록 미저장 · 결과가 저장되지 않았습니다: ") + cause +
                  QStringLiteral(" 프로그램을 닫기 전에 ↓ 전체 결과 내보내기 (CSV)로 저장하세요."));
    EXPECT_TRUE(notices().empty());
}

} // namespace
} // namespace kelvarn::testing
