// The union tool's picture (the README's): the main window after a four-character search in a made-up
// world on the fake Open API server.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

#include "core/api_client_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "shots.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::tools::screenshots {
namespace {

using testing::FakeOpenApiServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;

// A made-up world for the README's picture: four accounts led by a level 287 hero, one holding every
// character asked for, the others some of them.
struct Member
{
    const char* world;
    const char* job;
    int level;
    const char* guild;
    std::vector<std::string> champions; // the account's union champions, its leader first
};

const std::map<std::string, Member>& union_world()
{
    static const std::map<std::string, Member> world = {
        {"새벽달그림자",
         {"스카니아", "히어로", 287, "새벽정원", {"새벽달그림자", "푸른별하늘", "단풍잎소나타", "은빛여우비"}}},
        {"푸른별하늘", {"스카니아", "비숍", 275, "새벽정원", {}}},
        {"단풍잎소나타", {"스카니아", "보우마스터", 268, "새벽정원", {}}},
        {"은빛여우비", {"스카니아", "나이트로드", 261, "새벽정원", {}}},
        {"검은바다항해",
         {"루나", "히어로", 287, "은하수다방", {"검은바다항해", "별빛서재", "초록빛우산", "모래시계술사"}}},
        {"별빛서재", {"루나", "비숍", 275, "은하수다방", {}}},
        {"초록빛우산", {"루나", "보우마스터", 270, "은하수다방", {}}},
        {"모래시계술사", {"루나", "나이트로드", 261, "은하수다방", {}}},
        {"한여름소낙비", {"엘리시움", "히어로", 287, "달빛공방", {"한여름소낙비", "노을빛편지", "얼음꽃정원"}}},
        {"노을빛편지", {"엘리시움", "비숍", 275, "달빛공방", {}}},
        {"얼음꽃정원", {"엘리시움", "아란", 252, "달빛공방", {}}},
        {"구름위산책", {"크로아", "히어로", 287, "", {"구름위산책", "호숫가등대"}}},
        {"호숫가등대", {"크로아", "메르세데스", 240, "", {}}},
        {"바람개비언덕", {"베라", "히어로", 283, "", {"바람개비언덕"}}},
    };
    return world;
}

std::optional<ScriptedResponse> union_world_answer(const RecordedRequest& request)
{
    const auto& world = union_world();
    if (request.endpoint == "ranking/overall") {
        Json rows = Json::array();
        if (request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0") {
            int rank = 0;
            for (const char* name : {"새벽달그림자", "검은바다항해", "한여름소낙비", "구름위산책", "바람개비언덕"}) {
                const Member& m = world.at(name);
                rows.push_back(Json{{"date", "2025-12-30T00:00+09:00"},
                                    {"ranking", ++rank},
                                    {"character_name", name},
                                    {"world_name", m.world},
                                    {"class_name", "전사"},
                                    {"sub_class_name", m.job},
                                    {"character_level", m.level},
                                    {"character_guildname", m.guild}});
            }
        }
        return ScriptedResponse::json(Json{{"ranking", rows}});
    }
    if (request.endpoint == "id") {
        const std::string name = request.param("character_name").value_or("");
        if (!world.contains(name))
            return ScriptedResponse::error(400, "OPENAPI00004", "unknown");
        return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
    }
    const std::string ocid = request.param("ocid").value_or("");
    const auto found = ocid.starts_with("ocid-") ? world.find(ocid.substr(5)) : world.end();
    if (found == world.end())
        return std::nullopt;
    const Member& m = found->second;
    if (request.endpoint == "character/basic")
        return ScriptedResponse::json(Json{{"character_name", found->first},
                                           {"world_name", m.world},
                                           {"character_gender", "여"},
                                           {"character_class", m.job},
                                           {"character_level", m.level},
                                           {"character_guild_name", m.guild},
                                           {"character_image", ""}});
    if (request.endpoint == "user/union-champion") {
        Json champions = Json::array();
        int slot = 0;
        for (const std::string& name : m.champions)
            champions.push_back(Json{{"champion_name", name},
                                     {"champion_slot", ++slot},
                                     {"champion_grade", slot == 1 ? "SSS" : "SS"},
                                     {"champion_class", world.at(name).job}});
        return ScriptedResponse::json(Json{{"date", "2025-12-30T00:00+09:00"}, {"union_champion", champions}});
    }
    return std::nullopt;
}

} // namespace

namespace {

// The wheel at `at` in `window`, as the window system hands it on: to the widget under the pointer,
// and on to its parents while each leaves it.
void wheel_at(QWidget* window, QPoint at, int notches)
{
    for (QWidget* w = window->childAt(at); w != nullptr; w = w->parentWidget()) {
        const QPoint local = w->mapFrom(window, at);
        QWheelEvent event(QPointF(local), QPointF(w->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        if (QApplication::sendEvent(w, &event) && event.isAccepted())
            return;
    }
}

// Four champions searched on the union page of a window of `size` over the made-up world, to the
// search's own end or a minute at most; `then` acts on the window before it is saved as `stem`.
void shoot_union_search(bool day, QSize size, const QString& stem, const std::function<void(QWidget*)>& then)
{
    auto fake = std::make_shared<clock::FakeSource>(); // 2026-01-01, so 2025-12-30 is published
    clock::ScopedSource scoped{fake};
    testing::reset_api_process_state();
    FakeOpenApiServer server;
    server.set_api_key("union-picture-key");
    server.set_handler(union_world_answer);
    testing::ScopedApiBase base{server.base_url()};
    testing::set_env("KELVARN_NEXON_API_KEY", "union-picture-key");
    ui::dialog_theme::ScriptedDialogs dialogs;
    {
        auto window = std::make_unique<main::IntegratedMainWindow>();
        window->show();
        if (ui::town::is_day() != day)
            window->theme()->toggle();
        window->switch_app(QStringLiteral("union"));
        window->resize(size);
        auto* w = qobject_cast<ui::union_ui::MainWindow*>(window->union_);
        const std::pair<const char*, const char*> cards[] = {
            {"287", "히어로"}, {"275", "비숍"}, {"268", "보우마스터"}, {"261", "나이트로드"}};
        for (int i = 0; i < 4; ++i) {
            w->condition_cards[i]->level->setText(cards[i].first);
            w->condition_cards[i]->job->setCurrentText(QString::fromUtf8(cards[i].second));
        }
        w->world_type_combo->setCurrentText(QStringLiteral("일반"));
        w->date_edit->setText(QStringLiteral("2025-12-30"));
        w->search_btn->click();
        QElapsedTimer timer;
        timer.start();
        while (w->search_thread && timer.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        then(window.get());
        save(window.get(), stem, day);
        window->close();
    }
    testing::unset_env("KELVARN_NEXON_API_KEY");
    testing::reset_api_process_state();
}

} // namespace

void union_results(bool day)
{
    // Room for every result row below the form.
    shoot_union_search(day, QSize(1280, 800), QStringLiteral("union_results"), [](QWidget*) {});
}

// The union page after the search above in a window a little taller than it opens, where the bottom
// edge cuts a result row near its end: scrolled down over the results and back up.
void union_page_scrolled(bool day)
{
    shoot_union_search(day, QSize(1060, 715), QStringLiteral("union_page_scrolled"), [](QWidget* window) {
        settle();
        const QPoint over_results(500, 500);
        for (const int notches : {-1, 1}) {
            for (int i = 0; i < 6; ++i) {
                wheel_at(window, over_results, notches);
                settle();
            }
        }
    });
}

} // namespace kelvarn::tools::screenshots
