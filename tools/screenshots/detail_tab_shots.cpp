// The detail dialog's tabs: the timeline with an event of every kind and the outfit tab with an open
// items popup; and the dialog of a name no character has, on each tab, and a profile whose load failed.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/town/town.h"
#include "shots.h"
#include "support/qt_events.h"
#include "ui/equipment_detail_tabs_support.h"
#include "ui/shared_scenes.h"

namespace kelvarn::tools::screenshots {
namespace {

namespace ed = ui::equipment_detail;
using testing::process_events_until;
using testing::ScriptedResponse;

// The tabs' widget tests' surroundings: scripted timeline and outfit workers, no key.
class TabsScene : public testing::DetailTabsTest
{
public:
    // No test runner drives this object, so the constructor and destructor call SetUp and TearDown
    // themselves, which ties the surroundings to the scope of the local variable.
    TabsScene() { SetUp(); }
    ~TabsScene() override { TearDown(); }
    // A GoogleTest fixture stays abstract until TestBody is defined; the empty body lets the scene
    // be declared as a plain local, and nothing calls it.
    void TestBody() override {}
    using testing::DetailTabsTest::finish;
    using testing::DetailTabsTest::open;
    using testing::DetailTabsTest::outfits;
    using testing::DetailTabsTest::timelines;
};

// A stand-in look image: a small figure on a transparent square.
QPixmap look(const QColor& color)
{
    QPixmap pm(96, 96);
    // A new QPixmap has undefined content, so it is cleared before the painter draws on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor("#F2D2B6"));
    p.setPen(Qt::NoPen);
    // Both shapes are centred on x = 48, the middle of the 96-pixel square: 34 + 28/2 and 28 +
    // 40/2. The head ends at y = 38, just above the body's top at 40.
    p.drawEllipse(34, 10, 28, 28);
    p.setBrush(color);
    p.drawRoundedRect(28, 40, 40, 44, 8, 8);
    return pm;
}

// The missing-character tests' surroundings, set up outside a test.
class MissingScene : public testing::MissingCharacterScene
{
public:
    MissingScene() { SetUp(); }
    ~MissingScene() override
    {
        TearDown();
        // detail_missing takes the key away halfway through, so it is set again after TearDown;
        // code that runs after this scene finds kDetailKey whatever TearDown left in the variable.
        testing::set_env("KELVARN_NEXON_API_KEY", testing::kDetailKey);
    }
    void TestBody() override {}

    using testing::DetailWorkerTest::install_shipped_assets;
    using testing::DetailWorkerTest::remove_key;
    using testing::DetailWorkerTest::server;
    using testing::MissingCharacterScene::held;
    using testing::MissingCharacterScene::open_now;
};

} // namespace

void detail_tabs(bool day)
{
    using testing::event;
    // Newest first, with two events on 2025-02-14 so that one date carries more than one entry.
    const Json events = Json::array({
        event("nickname", "2025-02-14", "닉네임 변경: 단풍잎", "이전 닉네임: 단풍"),
        event("guild", "2025-02-14", "길드 가입: 행복"),
        event("world", "2025-02-10", "월드 이동: 루나", "스카니아 → 루나"),
        event("gender", "2025-02-03", "성별 변경: 여"),
        event("level", "2025-01-31", "Lv.290", "레벨 290 최초 달성"),
        event("level", "2025-01-12", "Lv.289"),
        event("rename", "2025-01-05", "기타 변화"),
    });
    TabsScene scene;
    ed::EquipmentDetailDialog::_history_sessions.clear(); // both scenes load afresh
    auto* d = scene.open(Json{{"닉네임", "단풍"}, {"월드", "스카니아"}, {"레벨", 290}});
    put_scene(d, day);
    d->resize(1080, 800);
    d->show();
    d->tabs->setCurrentIndex(2);
    Json payload = testing::timeline_payload(events, 2);
    payload["missing"] = 3;
    // The scene emits the worker's signal itself, so no request is made. A timeline worker must
    // exist by now, as back() needs a non-empty list, and the result goes out before finish ends
    // the worker.
    emit scene.timelines.back()->ready(payload);
    TabsScene::finish(scene.timelines.back());
    save(d, QStringLiteral("detail_tabs_timeline"), day);

    d->tabs->setCurrentIndex(3);
    Json rows = testing::outfit_rows(4);
    const Json worn = Json::array({Json{{"part", "모자"}, {"name", "분홍 리본 머리띠"}, {"icon", ""}},
                                   Json{{"part", "한벌옷"}, {"name", "벚꽃 한복 드레스"}, {"icon", ""}},
                                   Json{{"part", "신발"}, {"name", "꽃신"}, {"icon", ""}},
                                   Json{{"part", ""}, {"name", "이름 없는 망토"}, {"icon", ""}}});
    for (Json& row : rows) {
        row["items"] = worn;
        // Written by hand: the names in `worn`, in the same order, so a change to one needs the
        // other.
        row["summary"] = "분홍 리본 머리띠 · 벚꽃 한복 드레스 · 꽃신 · 이름 없는 망토";
    }
    // Only the third row is marked as still loading; the popup below is opened on the second,
    // which has its items.
    rows[2]["items_loading"] = true;
    emit scene.outfits.back()->ready(testing::outfit_payload(rows, 30, 30));
    TabsScene::finish(scene.outfits.back());
    const QColor colors[] = {QColor("#E35D8F"), QColor("#5D8FE3"), QColor("#6BC48A"), QColor("#E3B45D"),
                             QColor("#9A6BE3")};
    // The index wraps after five colours (0, 1, 2, 3, 4, 0), so more rows than colours would still
    // stay inside the array.
    int i = 0;
    for (const Json& row : rows)
        d->_outfit_cards.at(ed::outfit_row_key(row))->image->apply_pixmap(look(colors[i++ % 5]));
    auto* card = d->_outfit_cards.at(ed::outfit_row_key(rows[1]));
    d->_show_outfit_items(card, card->outfit_row);
    // The wait is bounded, which is why the popup is tested for null again before its own picture
    // is taken.
    process_events_until([d] { return d->_outfit_popup != nullptr && d->_outfit_popup->isVisible(); }, 5000);
    save(d, QStringLiteral("detail_tabs_outfit"), day);
    if (d->_outfit_popup != nullptr)
        save(d->_outfit_popup, QStringLiteral("detail_tabs_outfit_popup"), day);
    // The popup is a window of its own: the screen shows it beside its card.
    settle();
    // Window id 0 makes Qt grab the whole screen instead of one window.
    save(d->screen()->grabWindow(0).toImage(), QStringLiteral("detail_tabs_outfit_screen"), day);
    d->reject();
    // Events left over from closing the dialog run here, while the scene they may refer to still
    // exists.
    settle();
}

void detail_missing(bool day)
{
    MissingScene scene;
    // The handle has to be kept until the function ends. Locals go in reverse order, so it is
    // released before the scene is torn down.
    const std::shared_ptr<void> restore = scene.install_shipped_assets();
    QWidget theme_host;
    put_scene(&theme_host, day);
    // Queued before the dialog opens, so that its first id lookup meets the error.
    scene.server.push_response("id", ScriptedResponse::error(400, "OPENAPI00004", "x"));
    ed::EquipmentDetailDialog* d = scene.open_now();
    process_events_until([d] { return d->identity_thread->isFinished() && d->_workers.isEmpty(); });
    save(d, QStringLiteral("detail_missing_profile"), day);
    // Index 0, the profile tab, was saved above; the loop covers the remaining three.
    for (const auto& [index, stem] :
         {std::pair{1, "detail_missing_guide"}, {2, "detail_missing_timeline"}, {3, "detail_missing_outfit"}}) {
        d->tabs->setCurrentIndex(index);
        save(d, QString::fromLatin1(stem), day);
    }
    d->reject();

    // A profile load that failed, after a switch to another preset.
    scene.server.push_response("id", ScriptedResponse::json(Json{{"ocid", day ? "ocid-day" : "ocid-night"}}));
    // `held` returns the answer together with the event that lets it go. Queued before the dialog
    // opens, it makes the load stand still at character/basic.
    auto [basic, release] = scene.held(testing::MISSING_SCENE_BASIC);
    scene.server.push_response("character/basic", basic);
    ed::EquipmentDetailDialog* failed = scene.open_now();
    // The exact status text is the sign that the load has reached the held request, so rewording
    // it in the dialog means changing it here too.
    process_events_until(
        [failed] { return failed->top->status->text() == QStringLiteral("현재 캐릭터 정보 확인 중..."); });
    // The key goes while the answer is held and before it is released: the id lookup has passed by
    // then, and the rest of the load runs without a key.
    MissingScene::remove_key();
    release->set();
    // The thread pointer may still be null when the wait begins, so it is tested first.
    process_events_until([failed] { return failed->profile_thread != nullptr && failed->profile_thread->isFinished(); });
    settle();
    failed->profile->buttons.at("1")->click();
    save(failed, QStringLiteral("detail_profile_failed"), day);
    failed->reject();
}

} // namespace kelvarn::tools::screenshots
