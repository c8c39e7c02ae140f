// The detail dialog: size and header rules, preview and identity texts, profile loading, the
// statistics link, the audit window, the searched-row tab and the one-time shutdown.
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "support/qt_events.h"
#include "ui/scene_looks_support.h"
#include "kelvarn/ui/town/town.h"
#include "ui/equipment_detail_support.h"
#include "ui/equipment_profile_support.h"

namespace kelvarn::testing {
namespace {

using ed::EquipmentDetailDialog;

const Json kBasic = {{"character_name", "단풍"},
                     {"world_name", "스카니아"},
                     {"character_level", 285},
                     {"character_class", "비숍"},
                     {"character_gender", "여"}};

// An answer that waits until `release` is set, so a test acts while its request is in flight.
ScriptedResponse held(const Json& body, const std::shared_ptr<Event>& release)
{
    ScriptedResponse response = ScriptedResponse::json(body);
    response.hold = release;
    return response;
}


class DetailDialogTest : public DetailWorkerTest
{
protected:
    void SetUp() override
    {
        DetailWorkerTest::SetUp();
        original = service_settings::current(); // carries the fake server's address
        set_stats_site("", "");
        server.set_default("id", Json{{"ocid", "ocid-1"}});
        server.set_default("character/basic", kBasic);
        server.set_default("character/item-equipment", Json{{"item_equipment", Json::array()}});
        server.set_default("character/stat", Json{{"final_stat", Json::array()}});
        server.set_default("user/union", Json{{"union_level", 8000}});
        opener = std::make_unique<QWidget>();
        opener->setProperty(EquipmentDetailDialog::APP_DIR_PROPERTY, QString::fromStdString(app_dir().string()));
    }
    void TearDown() override
    {
        for (const auto& release : holds)
            release->set();
        // Let handed-over workers end before the fixture's server goes away.
        process_events_until([] { return QCoreApplication::instance()->findChildren<QThread*>().isEmpty(); });
        service_settings::override_for_tests(original);
        DetailWorkerTest::TearDown();
    }

    EquipmentDetailDialog* open(const Json& row)
    {
        auto* dialog = new EquipmentDetailDialog(opener.get(), std::make_shared<const Json>(row));
        dialogs.push_back(dialog);
        return dialog;
    }
    // A release for held answers; a test that stops early still lets them go at the end.
    std::shared_ptr<Event> hold()
    {
        holds.push_back(std::make_shared<Event>());
        return holds.back();
    }
    static bool profile_done(EquipmentDetailDialog* d)
    {
        return d->profile_thread != nullptr && d->profile_thread->isFinished();
    }

    void set_stats_site(const std::string& url, const std::string& name)
    {
        service_settings::ServiceSettings settings = original;
        settings.stats_site_url = url;
        settings.stats_site_name = name;
        service_settings::override_for_tests(settings);
    }

    service_settings::ServiceSettings original;
    std::unique_ptr<QWidget> opener;
    std::vector<QPointer<EquipmentDetailDialog>> dialogs;
    std::vector<std::shared_ptr<Event>> holds;
};

TEST(DetailDialogSize, FitsTheAvailableAreaWithinItsBounds)
{
    struct Case
    {
        QSize available, size;
        bool compact;
    };
    for (const Case& c : {Case{{1920, 1040}, {1080, 800}, false}, Case{{1366, 728}, {1080, 688}, false},
                          Case{{1280, 680}, {1080, 640}, true}, Case{{1024, 600}, {984, 580}, true},
                          Case{{700, 500}, {760, 580}, true}}) {
        EXPECT_EQ(ed::detail_dialog_size(c.available), c.size) << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(ed::compact_header_for(c.size.height()), c.compact);
    }
}

TEST_F(DetailDialogTest, HeaderSwitchesOncePerCrossingOf680)
{
    auto* d = open(Json{{"닉네임", "단풍"}});
    d->resize(1080, 800);
    d->show();
    ASSERT_TRUE(process_events_until([&] { return d->_compact_header.has_value(); }));
    EXPECT_FALSE(*d->_compact_header);
    EXPECT_TRUE(d->portrait->isVisibleTo(d));

    d->resize(1080, 640);
    QCoreApplication::processEvents();
    EXPECT_TRUE(*d->_compact_header);
    EXPECT_FALSE(d->portrait->isVisibleTo(d));
    EXPECT_TRUE(d->summary_sub->isVisibleTo(d)); // the second line of text stays
    EXPECT_EQ(d->_summary_text_layout->contentsMargins(), QMargins(8, 4, 8, 4));

    // A resize that stays compact leaves the header alone.
    d->_summary_text_layout->setContentsMargins(1, 2, 3, 4);
    d->resize(1000, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->_summary_text_layout->contentsMargins(), QMargins(1, 2, 3, 4));

    d->resize(1080, 680);
    QCoreApplication::processEvents();
    EXPECT_FALSE(*d->_compact_header);
    EXPECT_TRUE(d->summary_sub->isVisibleTo(d));
    EXPECT_EQ(d->_summary_text_layout->contentsMargins(), QMargins(15, 10, 15, 10));
    d->reject();
}

TEST_F(DetailDialogTest, PreviewAndTitleOfSparseRows)
{
    auto* d = open(Json{{"닉네임", "단풍"}, {"레벨", 0}, {"직업", ""}});
    EXPECT_EQ(d->summary_main->text(), QStringLiteral("월드  -     레벨  Lv.-     직업  -     길드  -"));
    EXPECT_EQ(d->app_dir, app_dir());
    // The title bar and the taskbar name the character.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("단풍"));
    d->reject();

    set_stats_site("https://stats.example", "");
    std::vector<QString> opened;
    EquipmentDetailDialog::open_url = [&](const QString& address) { opened.push_back(address); };
    auto* nameless = open(Json{{"월드", "스카니아"}});
    EXPECT_EQ(nameless->top->title->text(), QStringLiteral("상세 정보"));
    EXPECT_EQ(nameless->windowTitle(), QStringLiteral("상세 정보"));
    nameless->top->stats_button->click();
    EXPECT_TRUE(opened.empty());
    nameless->reject();
}

TEST_F(DetailDialogTest, StatisticsButtonFollowsTheSettings)
{
    struct Case
    {
        std::string url, name;
        QString label;
        bool enabled;
    };
    for (const Case& c : {Case{"", "", QStringLiteral("외부 통계 사이트 열기"), false},
                          Case{"http://stats.example", "통계", QStringLiteral("외부 통계 사이트 열기"), false},
                          Case{"https://stats.example/", "", QStringLiteral("외부 통계 사이트 열기"), true},
                          Case{"https://stats.example", "메이플통계", QStringLiteral("메이플통계 열기"), true}}) {
        set_stats_site(c.url, c.name);
        auto* d = open(Json{{"닉네임", "단풍"}});
        EXPECT_EQ(d->top->stats_button->text(), c.label) << c.url;
        EXPECT_EQ(d->top->stats_button->isEnabled(), c.enabled) << c.url;
        if (!c.enabled) {
            EXPECT_EQ(d->top->stats_button->toolTip(),
                      QStringLiteral("외부 통계 사이트 주소가 설정되어 있지 않습니다."));
        }
        d->reject();
    }

    set_stats_site("https://stats.example/", "");
    std::vector<QString> opened;
    EquipmentDetailDialog::open_url = [&](const QString& address) { opened.push_back(address); };
    server.set_default("id", Json{{"ocid", ""}}); // keep the row's name: no identity arrives
    auto* d = open(Json{{"닉네임", "가 나/다"}});
    d->top->stats_button->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("https://stats.example/ko/info?name=%EA%B0%80%20%EB%82%98/%EB%8B%A4"));
    d->reject();
}

TEST_F(DetailDialogTest, IdentityThenProfileFillTheHeader)
{
    // Each answer is held until the header text before it was seen, so every text is shown in turn.
    const std::shared_ptr<Event> id = hold(), basic = hold(), equipment = hold();
    server.push_response("id", held(Json{{"ocid", "ocid-1"}}, id));
    server.push_response("character/basic", held(kBasic, basic));
    server.push_response("character/item-equipment", held(Json{{"item_equipment", Json::array()}}, equipment));
    auto* d = open(Json{{"닉네임", "단풍"}, {"길드", "행복"}});
    const std::pair<const char*, std::shared_ptr<Event>> steps[] = {
        {"캐릭터 식별자 확인 중...", id},
        {"현재 캐릭터 정보 확인 중...", basic},
        {"현재 정보 완료 · 장비와 스펙 조회 중...", equipment}};
    for (const auto& [text, release] : steps) {
        EXPECT_TRUE(process_events_until([&] { return d->top->status->text() == QString::fromUtf8(text); })) << text;
        release->set();
    }
    ASSERT_TRUE(process_events_until([&] { return profile_done(d) && d->profile_loaded; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(d->ocid, "ocid-1");
    EXPECT_EQ(d->top->title->text(), QStringLiteral("단풍"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("단풍"));
    EXPECT_EQ(d->summary_main->text(), QStringLiteral("월드  스카니아     레벨  Lv.285     직업  비숍     길드  -"));
    EXPECT_EQ(d->summary_sub->text(), QStringLiteral("성별  여     ·     현재 정보 표시 완료"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("현재 장비 · 스펙 표시 완료"));

    // A finished load is not repeated by showing tab 0 again.
    const QPointer<ed::DetailProfileThread> first = d->profile_thread;
    d->tabs->setCurrentIndex(1);
    d->tabs->setCurrentIndex(0);
    EXPECT_EQ(d->profile_thread, first);
    d->reject();
}

TEST_F(DetailDialogTest, IdentityAndProfileOutcomes)
{
    // A blank "_ocid" does not fall back to the name.
    auto* blank = open(Json{{"닉네임", "단풍"}, {"_ocid", "   "}});
    ASSERT_TRUE(process_events_until([&] { return blank->identity_thread->isFinished(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(blank->top->status->text(), QStringLiteral("현재 정보 조회 실패: 캐릭터 식별자를 찾을 수 없습니다."));
    EXPECT_TRUE(blank->ocid.empty());
    // Refresh after a failed identification identifies again.
    const QPointer<ed::DetailIdentityThread> failed = blank->identity_thread;
    blank->_refresh_profile();
    EXPECT_NE(blank->identity_thread, failed);
    blank->reject();

    // One part missing: the view shows the rest.
    server.push_response("user/union", ScriptedResponse::error(400, "OPENAPI00004", "valid parameter"));
    auto* partial = open(Json{{"닉네임", "단풍"}});
    ASSERT_TRUE(process_events_until([&] { return partial->profile_loaded; }));
    EXPECT_EQ(partial->top->status->text(),
              QStringLiteral("가능한 정보를 표시했습니다. 새로고침으로 다시 조회할 수 있습니다."));
    partial->reject();
}

TEST_F(DetailDialogTest, ProfileFailureAndTheTabRule)
{
    // The union part fails the first time, so no cache answers it and the second load waits for the
    // held answer: that load is still running when the refresh comes.
    server.push_response("user/union", ScriptedResponse::error(400, "OPENAPI00004", "valid parameter"));
    server.push_response("user/union", held(Json{{"union_level", 8000}}, hold()));
    auto* d = open(Json{{"닉네임", "단풍"}});
    ASSERT_TRUE(process_events_until([&] { return profile_done(d); })) << d->top->status->text().toStdString();
    QCoreApplication::processEvents();
    d->profile_loaded = false;
    d->_profile_failed(QStringLiteral("키 오류"));
    EXPECT_EQ(d->profile->caption->text(), QStringLiteral("조회 실패 · 키 오류"));
    EXPECT_EQ(d->top->status->text(), QStringLiteral("현재 장비 조회 실패 · 새로고침으로 다시 조회하세요."));

    // After a failed first load, tab 1 then tab 0 starts a normal load.
    const QPointer<ed::DetailProfileThread> first = d->profile_thread;
    d->tabs->setCurrentIndex(1);
    d->tabs->setCurrentIndex(0);
    ASSERT_NE(d->profile_thread, first);
    EXPECT_FALSE(d->profile_thread->force_refresh);
    // Refresh during that load does nothing.
    ASSERT_TRUE(process_events_until([&] { return server.hit_count("user/union") == 2; }));
    const QPointer<ed::DetailProfileThread> running = d->profile_thread;
    d->_refresh_profile();
    EXPECT_EQ(d->profile_thread, running);
    d->reject();
}

TEST_F(DetailDialogTest, ShutdownRunsOnceAndHandsRunningWorkersOver)
{
    const std::vector<std::function<void(EquipmentDetailDialog*)>> closers = {
        [](EquipmentDetailDialog* d) { d->reject(); }, [](EquipmentDetailDialog* d) { send_key(d, Qt::Key_Escape); },
        [](EquipmentDetailDialog* d) { d->close(); }};
    static int round = 0; // counts on over repeated runs in one process
    for (const auto& close : closers) {
        // A new name each round, so no answer comes from the response cache.
        const std::string name = "단풍" + std::to_string(++round);
        const std::shared_ptr<Event> release = hold();
        server.push_response("id", held(Json{{"ocid", "ocid-" + name}}, release));
        const std::size_t ids_before = server.hit_count("id");
        auto* d = open(Json{{"닉네임", name}});
        d->show();
        QPointer<ed::DetailIdentityThread> worker = d->identity_thread;
        // Its request is in flight, so the stop below cannot end it before it is answered.
        ASSERT_TRUE(process_events_until([&] { return server.hit_count("id") > ids_before; }));
        ASSERT_TRUE(worker->isRunning());
        const QString before = d->top->status->text();
        const QPointer<EquipmentDetailDialog> alive(d);
        close(d);
        ASSERT_FALSE(alive.isNull()); // deleted later, not at once
        EXPECT_TRUE(d->_closing);
        ASSERT_FALSE(worker.isNull());
        EXPECT_EQ(worker->parent(), QCoreApplication::instance());
        EXPECT_TRUE(worker->stop_event->is_set());
        EXPECT_EQ(d->top->status->text(), before);
        release->set();
        ASSERT_TRUE(process_events_until([&] { return alive == nullptr; }));
        ASSERT_TRUE(process_events_until([&] { return worker.isNull(); }));
    }
}

TEST_F(DetailDialogTest, AuditWindowLifecycle)
{
    auto* d = open(Json{{"닉네임", "단풍"}});
    d->_open_combat_audit(); // before identity: nothing
    EXPECT_EQ(d->_audit_dialog, nullptr);
    ASSERT_TRUE(process_events_until([&] { return profile_done(d); }));
    QCoreApplication::processEvents();

    server.set_default("character/item-equipment", Json{{"item_equipment", Json::array()}});
    // The stat fetch meets the request limit, but only once the test listens for its wait.
    const std::shared_ptr<Event> limit_answer = hold();
    ScriptedResponse limited = ScriptedResponse::too_many("1");
    limited.hold = limit_answer;
    server.push_response("character/stat", limited);
    d->_open_combat_audit();
    QPointer<ui::combat_audit::CombatAuditDialog> window = d->_audit_dialog;
    ASSERT_FALSE(window.isNull());
    const QPointer<ed::DetailCombatAuditThread> worker = d->_audit_thread;
    d->_open_combat_audit(); // raises, starts nothing
    EXPECT_EQ(d->_audit_thread, worker);
    EXPECT_EQ(d->_audit_dialog, window);
    ASSERT_TRUE(process_events_until([&] { return !window->status->text().isEmpty(); }));
    // The fetch that waits out the limit is held in the wait's first text until `release`: the
    // worker is still running after the stop below, however soon the stop ends the rest. That text
    // may be the retry one: the other fetches' waits move the test clock on meanwhile.
    const std::shared_ptr<Event> waiting = std::make_shared<Event>();
    const std::shared_ptr<Event> release = hold();
    QObject::connect(
        worker, &ed::DetailApiThread::status, worker,
        [waiting, release](const QString& text) {
            if (text.startsWith(QStringLiteral("API 제한 대기")) || text == ed::DetailApiThread::cooldown_text(0)) {
                waiting->set();
                release->wait(30.0);
            }
        },
        Qt::DirectConnection);
    limit_answer->set();
    ASSERT_TRUE(waiting->wait(30.0));

    window->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(d->_audit_dialog, nullptr);
    ASSERT_TRUE(worker->isRunning());
    d->_open_combat_audit();
    EXPECT_EQ(d->top->status->text(), QStringLiteral("이전 계산 내역 조회를 정리 중입니다. 잠시 후 다시 열어 주세요."));
    EXPECT_EQ(d->_audit_dialog, nullptr);
    release->set();
    ASSERT_TRUE(process_events_until([&] { return worker->isFinished(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(process_events_until([&] { return window.isNull(); })); // released, the late report dropped

    // A new window with the dialog: closes with it.
    d->_open_combat_audit();
    window = d->_audit_dialog;
    ASSERT_FALSE(window.isNull());
    EXPECT_NE(d->_audit_thread, worker);
    d->reject();
    ASSERT_TRUE(process_events_until([&] { return window.isNull(); }));
}

TEST_F(DetailDialogTest, SearchedRowTab)
{
    struct Case
    {
        Json row;
        std::vector<std::pair<QString, QString>> shown;
    };
    const Case cases[] = {
        {Json{{"닉네임", "단풍"}}, {{"닉네임", "단풍"}}},
        {Json{{"닉네임", "단풍"},
              {"_ocid", "x"},
              {"장비이미지", "https://a/b.png"},
              {"길드", ""},
              {"전투력", 0},
              {"월드", "스카니아"},
              {"레벨", 285}},
         {{"닉네임", "단풍"}, {"전투력", "0"}, {"월드", "스카니아"}, {"레벨", "285"}}},
    };
    for (const Case& c : cases) {
        auto* d = open(c.row);
        auto* table = d->tabs->widget(1)->findChild<QTableWidget*>();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(d->tabs->tabText(1), QStringLiteral("검색 정보"));
        ASSERT_EQ(table->rowCount(), int(c.shown.size()));
        for (int i = 0; i < table->rowCount(); ++i) {
            EXPECT_EQ(table->item(i, 0)->text(), c.shown[i].first);
            EXPECT_EQ(table->item(i, 1)->text(), c.shown[i].second);
            EXPECT_FALSE(table->item(i, 1)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEditable));
        }
        d->reject();
    }

    auto* d = open(Json{{"닉네임", "단풍"}});
    QLabel* help = nullptr;
    for (QLabel* label : d->tabs->widget(1)->findChildren<QLabel*>())
        if (label->objectName() == QStringLiteral("helpText"))
            help = label;
    ASSERT_NE(help, nullptr);
    const QStringList lines = help->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], QStringLiteral("• 장비 · 스펙"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[15], QStringLiteral("• 외부 통계 사이트 열기"));
    EXPECT_EQ(lines[16], QStringLiteral("  상단 버튼으로 현재 캐릭터를 외부 통계 사이트에서 바로 조회합니다."));
    EXPECT_FALSE(help->text().endsWith(QLatin1Char('\n')));
    d->reject();
}

} // namespace
} // namespace kelvarn::testing
