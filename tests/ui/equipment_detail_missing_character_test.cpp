// The detail dialog when its identity does not come: for a name that no character has, every part
// that waits on it says so and nothing more is asked; for any other failure they say it failed.
// And the profile while its data is on the way or after its load failed: a redraw keeps saying so.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>

#include "kelvarn/paths.h"
#include "ui/equipment_detail_tabs_support.h"
#include "ui/shared_scenes.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::testing {
namespace {

namespace ee = core::equipment_engine;

const Json& kBasic = MISSING_SCENE_BASIC;

const QString kMissingSummary = QStringLiteral("캐릭터를 찾을 수 없습니다. 닉네임을 확인해 주세요.");
const QString kFailedSummary =
    QStringLiteral("현재 캐릭터 정보를 불러오지 못했습니다. 새로고침으로 다시 조회할 수 있습니다.");
const QString kMissingProfile = QStringLiteral("캐릭터를 찾을 수 없어 장비와 스펙을 조회하지 않습니다.");
const QString kFailedProfile = QStringLiteral(
    "현재 캐릭터 정보를 확인하지 못해 장비와 스펙을 조회하지 않았습니다. 새로고침으로 다시 조회할 수 있습니다.");
const QString kMissingTimeline = QStringLiteral("캐릭터를 찾을 수 없어 타임라인을 조회하지 않습니다.");
const QString kMissingOutfit = QStringLiteral("캐릭터를 찾을 수 없어 코디 기록을 조회하지 않습니다.");

// The header says the Korean sentence alone: the code the Open API gave is the log's.
QString header_of(const std::string& code)
{
    return QStringLiteral("현재 정보 조회 실패: ") + py::qs(ee::OPENAPI_ERROR_MESSAGES.at(code));
}

// The warnings written while it lives.
class Warnings
{
public:
    Warnings() : previous_(qInstallMessageHandler(&Warnings::take)) { lines().clear(); }
    ~Warnings() { qInstallMessageHandler(previous_); }
    QString text() const { return lines().join(QLatin1Char('\n')); }

private:
    static QStringList& lines()
    {
        static QStringList taken;
        return taken;
    }
    static void take(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            lines() << text;
    }
    QtMessageHandler previous_;
};

class MissingCharacterDialog : public MissingCharacterScene
{
protected:
    // A shown dialog whose identity worker has ended and been handled; each for a name of its own.
    EquipmentDetailDialog* open()
    {
        EquipmentDetailDialog* d = open_now();
        EXPECT_TRUE(wait_for([d] { return d->identity_thread->isFinished() && d->_workers.isEmpty(); }));
        settle();
        return d;
    }
};

TEST_F(MissingCharacterDialog, ANameNoCharacterHasSaysSoEverywhereAndAsksNothingMore)
{
    server.push_response("id", ScriptedResponse::error(400, "OPENAPI00004", "Please input valid parameter"));
    const Warnings log;
    EquipmentDetailDialog* d = open();
    const QString header = header_of("OPENAPI00004");
    EXPECT_EQ(d->top->status->text(), header);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[HTTP 400 OPENAPI00004]"))) << log.text().toStdString();
    EXPECT_EQ(d->summary_sub->text(), kMissingSummary);

    // The profile gives no count and no empty preset, also after the view renders again.
    ui::equipment_profile::EquipmentProfile* p = d->profile;
    EXPECT_EQ(p->caption->text(), kMissingProfile);
    p->resize(500, p->height()); // one column: a new render pass
    p->filter->setText(QStringLiteral("모자"));
    p->render();
    EXPECT_EQ(p->caption->text(), kMissingProfile);
    EXPECT_TRUE(p->empty->isHidden()) << p->empty->text().toStdString(); // no empty preset
    EXPECT_FALSE(p->combat->isEnabled());
    EXPECT_FALSE(p->audit->isEnabled());
    EXPECT_EQ(p->audit->toolTip(), kMissingProfile);
    // Nothing to save, copy or compare: the menu is not offered, and says why.
    EXPECT_FALSE(p->actions->isEnabled());
    EXPECT_EQ(p->actions->toolTip(), kMissingProfile);
    for (QAction* item : p->actions->menu()->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    // No preset has anything to show: the other presets are closed and say why; the values read unknown.
    for (const char* key : {"1", "2", "3"}) {
        EXPECT_FALSE(p->buttons.at(key)->isEnabled()) << key;
        EXPECT_EQ(p->buttons.at(key)->toolTip(), kMissingProfile) << key;
    }
    EXPECT_TRUE(p->buttons.at("current")->isChecked());
    for (const auto& [name, box] : p->metrics)
        EXPECT_FALSE(box->isEnabled()) << name;
    // Nor are the history queries, which could only say the same.
    EXPECT_FALSE(d->timeline_query->isEnabled());
    EXPECT_EQ(d->timeline_query->toolTip(), kMissingTimeline);
    EXPECT_FALSE(d->outfit_query->isEnabled());
    EXPECT_EQ(d->outfit_query->toolTip(), kMissingOutfit);
    d->_open_combat_audit();
    EXPECT_TRUE(d->_audit_dialog.isNull());

    EXPECT_FALSE(d->guide_notice->isHidden());

    // The history tabs say they will not load, on showing and on their query button alike.
    d->tabs->setCurrentIndex(2);
    settle();
    EXPECT_EQ(d->timeline_status->text(), kMissingTimeline);
    ASSERT_NE(d->_timeline_empty, nullptr);
    EXPECT_EQ(d->_timeline_empty->text(), QStringLiteral("캐릭터를 찾을 수 없습니다."));
    d->timeline_query->click();
    d->tabs->setCurrentIndex(3);
    settle();
    EXPECT_EQ(d->outfit_status->text(), kMissingOutfit);
    ASSERT_NE(d->_outfit_empty, nullptr);
    EXPECT_EQ(d->_outfit_empty->text(), QStringLiteral("캐릭터를 찾을 수 없습니다."));
    d->outfit_query->click();
    settle();
    EXPECT_TRUE(timelines.empty());
    EXPECT_TRUE(outfits.empty());
    EXPECT_EQ(d->top->status->text(), header);
    EXPECT_EQ(server.hit_count(), 1u); // the name lookup alone
}

TEST_F(MissingCharacterDialog, EachCauseOfAFailedIdentitySaysWhatItMeans)
{
    struct Case
    {
        const char* name;
        bool no_key;
        std::optional<ScriptedResponse> id;
        std::optional<ScriptedResponse> basic;
        bool missing;
    };
    const Case cases[] = {
        {"the name lookup answers without id", false, ScriptedResponse::json(Json::object()), std::nullopt, true},
        {"no API key", true, std::nullopt, std::nullopt, false},
        {"the basic record fails", false, std::nullopt, ScriptedResponse::error(400, "OPENAPI00004", "x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_api_process_state();
        if (c.no_key)
            remove_key();
        else
            kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", kDetailKey);
        if (c.id)
            server.push_response("id", *c.id);
        if (c.basic)
            server.push_response("character/basic", *c.basic);
        const std::size_t made = timelines.size();
        EquipmentDetailDialog* d = open();
        const QString header = d->top->status->text();
        EXPECT_TRUE(header.startsWith(QStringLiteral("현재 정보 조회 실패: "))) << header.toStdString();
        EXPECT_EQ(d->summary_sub->text(), c.missing ? kMissingSummary : kFailedSummary);
        EXPECT_EQ(d->profile->caption->text(), c.missing ? kMissingProfile : kFailedProfile);
        EXPECT_FALSE(d->profile->audit->isEnabled());
        EXPECT_EQ(d->guide_notice->isHidden(), !c.missing);
        // Another failure leaves the history tabs to look the name up themselves.
        d->tabs->setCurrentIndex(2);
        settle();
        EXPECT_EQ(timelines.size(), made + (c.missing ? 0 : 1));
        EXPECT_EQ(d->timeline_status->text() == kMissingTimeline, c.missing);
        if (c.missing) {
            EXPECT_EQ(d->top->status->text(), header);
        }
        d->reject();
    }
}

TEST_F(MissingCharacterDialog, RefreshAfterAMissingCharacterIdentifiesAgainAndClearsWhatItSaid)
{
    server.push_response("id", ScriptedResponse::error(400, "OPENAPI00004", "x"));
    EquipmentDetailDialog* d = open();
    ASSERT_EQ(d->summary_sub->text(), kMissingSummary);

    // Now the name is found (a character made since, say).
    d->profile->refresh->click();
    EXPECT_EQ(d->summary_sub->text(), QStringLiteral("현재 캐릭터 정보를 불러오는 중..."));
    EXPECT_TRUE(d->guide_notice->isHidden());
    ASSERT_TRUE(wait_for([d] { return d->profile_loaded && d->_workers.isEmpty(); }));
    settle();
    EXPECT_EQ(d->summary_sub->text(), QStringLiteral("성별  여     ·     현재 정보 표시 완료"));
    EXPECT_EQ(d->profile->caption->text(), QStringLiteral("현재 API 조회 · 현재 장비 · 0/0개"));
    EXPECT_EQ(d->profile->empty->text(), QStringLiteral("이 프리셋의 장비 정보가 없습니다."));
    EXPECT_TRUE(d->profile->audit->isEnabled());
    EXPECT_TRUE(d->profile->actions->isEnabled());
    EXPECT_TRUE(d->profile->actions->toolTip().isEmpty());
    for (QAction* item : d->profile->actions->menu()->actions())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    for (QPushButton* query : {d->timeline_query, d->outfit_query}) {
        EXPECT_TRUE(query->isEnabled());
        EXPECT_EQ(query->toolTip(), QString::fromUtf8(ed::HISTORY_QUERY_TIP));
    }
    d->tabs->setCurrentIndex(2);
    settle();
    EXPECT_EQ(timelines.size(), 1u);
    EXPECT_NE(d->timeline_status->text(), kMissingTimeline);
}

TEST_F(MissingCharacterDialog, TheButtonsThatWillNotWorkReadAsDisabledInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget theme_host;
        scene::put(&theme_host, day);
        server.push_response("id", ScriptedResponse::error(400, "OPENAPI00004", "x"));
        EquipmentDetailDialog* d = open();
        scene::settle();
        // Refresh stays: it asks for the name again.
        scene::expect_reads_disabled(d->profile->audit, d->profile->refresh);
        scene::expect_reads_disabled(d->profile->combat, d->profile->refresh);
        scene::expect_reads_disabled(d->profile->actions, d->profile->refresh);
        for (const char* key : {"1", "2", "3"})
            scene::expect_reads_disabled(d->profile->buttons.at(key), d->profile->refresh);
        // The union and force values read as unknown beside the closed buttons, not bright.
        for (const auto& [name, box] : d->profile->metrics)
            scene::expect_text_dim(box, d->profile->refresh, py::qs(name), d->profile->refresh->text());
        scene::shoot(d->profile->actions->parentWidget(), QStringLiteral("profile_actions_closed"), day);
        d->reject();
    }
}

TEST_F(MissingCharacterDialog, ARedrawKeepsTheProfileWaitingOrFailedUntilALoadSucceeds)
{
    enum class Stage
    {
        identifying,    // the name lookup is in flight
        loading,        // identified; the equipment answer is in flight
        failed,         // the key is gone when the profile loads
        refresh_failed, // a first load showed data; the refresh finds the key gone
    };
    struct Case
    {
        const char* name;
        Stage stage;
        const char* caption;   // what the caption starts with and keeps
        bool empty_line;       // the empty-preset line of data really shown
        const char* last_line; // the grid's line once a load succeeded
    };
    // The first data builds the grid for the typed filter; data already shown keeps its line.
    const char* const no_match = "일치하는 장비가 없습니다.";
    const char* const no_items = "이 프리셋의 장비 정보가 없습니다.";
    const Case cases[] = {
        {"identity under way", Stage::identifying, "현재 장비 · 조회 중...", false, no_match},
        {"profile under way", Stage::loading, "현재 장비와 스펙 조회 중...", false, no_match},
        {"first load failed", Stage::failed, "조회 실패 · ", false, no_match},
        {"refresh over shown data failed", Stage::refresh_failed, "조회 실패 · ", true, no_items},
    };
    const QString done = QStringLiteral("현재 장비 · 스펙 표시 완료");
    const QString failed = QStringLiteral("현재 장비 조회 실패 · 새로고침으로 다시 조회하세요.");
    const Json nothing_worn = {{"item_equipment", Json::array()}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_api_process_state();
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", kDetailKey);
        const Json id = {{"ocid", "ocid-redraw-" + std::to_string(++run)}}; // nothing cached for it
        std::shared_ptr<Event> release = std::make_shared<Event>();
        if (c.stage == Stage::identifying) {
            auto [answer, event] = held(id);
            server.push_response("id", answer);
            release = event;
        } else {
            server.push_response("id", ScriptedResponse::json(id));
        }
        if (c.stage == Stage::loading || c.stage == Stage::failed) {
            auto [answer, event] = held(c.stage == Stage::loading ? nothing_worn : kBasic);
            server.push_response(c.stage == Stage::loading ? "character/item-equipment" : "character/basic", answer);
            release = event;
        }
        EquipmentDetailDialog* d = open_now();
        ui::equipment_profile::EquipmentProfile* p = d->profile;
        const auto header_is = [d](const QString& text) {
            return wait_for([d, &text] {
                return d->top->status->text() == text && d->profile_thread != nullptr &&
                       d->profile_thread->isFinished();
            });
        };
        switch (c.stage) {
        case Stage::identifying:
            ASSERT_TRUE(wait_for([d] { return d->top->status->text() == QStringLiteral("캐릭터 식별자 확인 중..."); }));
            break;
        case Stage::loading:
            ASSERT_TRUE(wait_for([d] { return d->profile_thread != nullptr && d->profile_thread->isRunning(); }));
            break;
        case Stage::failed:
            ASSERT_TRUE(
                wait_for([d] { return d->top->status->text() == QStringLiteral("현재 캐릭터 정보 확인 중..."); }));
            remove_key(); // the identity's client has it already
            release->set();
            ASSERT_TRUE(header_is(failed));
            break;
        case Stage::refresh_failed:
            ASSERT_TRUE(header_is(done));
            remove_key();
            p->refresh->click();
            ASSERT_TRUE(header_is(failed));
            break;
        }
        settle();
        const QString caption = p->caption->text();
        EXPECT_TRUE(caption.startsWith(QString::fromUtf8(c.caption))) << caption.toStdString();

        // Another preset, a filter, a narrower view: each pass keeps the caption.
        p->buttons.at("1")->click();
        p->filter->setText(QStringLiteral("모자"));
        p->render();
        p->resize(500, p->height());
        settle();
        EXPECT_EQ(p->caption->text(), caption);
        EXPECT_EQ(!p->empty->isHidden(), c.empty_line) << p->empty->text().toStdString();

        // A load that succeeds (after 새로고침 where one failed) shows the count and the empty preset.
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", kDetailKey);
        release->set();
        if (c.stage == Stage::failed || c.stage == Stage::refresh_failed) {
            p->refresh->click();
            EXPECT_EQ(p->caption->text(), QStringLiteral("현재 장비와 스펙 조회 중..."));
        }
        ASSERT_TRUE(header_is(done));
        settle();
        EXPECT_EQ(p->caption->text(), QStringLiteral("현재 API 조회 · 프리셋 1 · 0/0개"));
        EXPECT_FALSE(p->empty->isHidden());
        EXPECT_EQ(p->empty->text(), QString::fromUtf8(c.last_line));
        d->reject();
    }
}

} // namespace
} // namespace kelvarn::testing
