// The character detail dialog's pictures: with a loaded profile (the README's picture, a made-up night
// lord in thief gear, with the shipped program's external-site settings) at 1080 x 800 and with the
// compact header at 640 high, and the timeline of a character created before the Open API's history.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

#include "kelvarn/service_settings.h"
#include "kelvarn/ui/town/town.h"
#include "shots.h"
#include "support/qt_events.h"
#include "ui/equipment_detail_support.h"
#include "ui/equipment_profile_support.h"

namespace kelvarn::tools::screenshots {
namespace {

namespace ed = ui::equipment_detail;

const Json BASIC = {{"character_name", "단풍"},
                    {"world_name", "스카니아"},
                    {"character_level", 285},
                    {"character_class", "비숍"},
                    {"character_gender", "여"}};

// The dialog's surroundings of its widget tests: the fake server and a throw-away settings folder (the
// tool's install root has the shipped pictures the scenes' sheets name).
class DetailScene : public testing::DetailWorkerTest
{
public:
    DetailScene()
    {
        SetUp();
        original = service_settings::current(); // carries the fake server's address
        server.set_default("id", Json{{"ocid", "ocid-1"}});
        server.set_default("character/basic", BASIC);
        server.set_default("character/item-equipment", Json{{"item_equipment", Json::array()}});
        server.set_default("character/stat", Json{{"final_stat", Json::array()}});
        server.set_default("user/union", Json{{"union_level", 8000}});
        opener = std::make_unique<QWidget>();
        opener->setProperty(ed::EquipmentDetailDialog::APP_DIR_PROPERTY, QString::fromStdString(app_dir().string()));
    }
    ~DetailScene() override
    {
        // Handed-over workers end before the server goes away.
        testing::process_events_until([] { return QCoreApplication::instance()->findChildren<QThread*>().isEmpty(); });
        service_settings::override_for_tests(original);
        TearDown();
    }
    void TestBody() override {}

    ed::EquipmentDetailDialog* open(const Json& row)
    {
        return new ed::EquipmentDetailDialog(opener.get(), std::make_shared<const Json>(row));
    }
    void set_stats_site(const std::string& url, const std::string& name)
    {
        service_settings::ServiceSettings settings = original;
        settings.stats_site_url = url;
        settings.stats_site_name = name;
        service_settings::override_for_tests(settings);
    }

    using testing::DetailWorkerTest::server;

private:
    service_settings::ServiceSettings original;
    std::unique_ptr<QWidget> opener;
};

} // namespace

void detail_dialog(bool day)
{
    DetailScene scene;
    const service_settings::ServiceSettings shipped =
        service_settings::load(std::filesystem::path(KELVARN_SOURCE_DIR) / "data" / "services.json");
    scene.set_stats_site(shipped.stats_site_url, shipped.stats_site_name);
    Json items = testing::items24();
    for (Json& item : items) { // a thief's main stat
        item["potential_option_1"] = "LUK : +12%";
        item["potential_option_2"] = "LUK : +9%";
        item["item_total_option"] = {{"luk", "120"}, {"attack_power", "20"}};
        item["item_add_option"] = {{"luk", "30"}, {"all_stat", "6"}};
    }
    const Json payload = testing::profile_payload(items);
    scene.server.set_default("character/basic", Json{{"character_name", "은빛여우비"},
                                                     {"world_name", "스카니아"},
                                                     {"character_level", 286},
                                                     {"character_class", "나이트로드"},
                                                     {"character_gender", "여"},
                                                     {"character_guild_name", "은하수다방"}});
    scene.server.set_default("character/item-equipment", payload["equipment"]);
    scene.server.set_default("character/stat", payload["stat"]);
    scene.server.set_default("user/union", payload["union"]);
    QWidget theme_host; // the scene's controller is there before the dialog opens, as in the program
    put_scene(&theme_host, day);
    auto* d = scene.open(Json{{"닉네임", "은빛여우비"}, {"월드", "스카니아"}, {"레벨", 286}, {"길드", "은하수다방"}});
    d->resize(1080, 800);
    d->show();
    testing::process_events_until([&] { return d->profile_loaded; });
    save(d, QStringLiteral("detail_dialog_full"), day);
    d->resize(1080, 640);
    save(d, QStringLiteral("detail_dialog_compact"), day);
    d->reject();
}

void detail_timeline(bool day)
{
    DetailScene scene;
    Json basic = BASIC;
    basic["character_level"] = 265;
    basic["character_guild_name"] = "행복";
    basic["character_date_create"] = "2019-05-04T00:00+09:00";
    scene.server.set_default("character/basic", basic); // level 265 on every day of the history...
    using Day = core::equipment_engine::Day;
    const auto day_of = [](int y, unsigned m, unsigned d) {
        return Day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    };
    // ...except before its last two level-ups.
    for (Day d = day_of(2023, 12, 21); d < day_of(2026, 1, 15);
         d = Day(std::chrono::sys_days(d) + std::chrono::days(1))) {
        Json older = basic;
        older["character_level"] = d < day_of(2025, 11, 2) ? 263 : 264;
        scene.server.set_fixture("character/basic", {{"ocid", "ocid-1"}, {"date", core::equipment_engine::iso_date(d)}},
                                 older);
    }
    ed::EquipmentDetailDialog::_history_sessions.clear(); // each scene loads afresh
    QWidget theme_host;
    put_scene(&theme_host, day);
    auto* d = scene.open(Json{{"닉네임", "단풍"}, {"월드", "스카니아"}, {"레벨", 265}, {"길드", "행복"}});
    d->resize(1080, 800);
    d->show();
    d->tabs->setCurrentIndex(2);
    testing::process_events_until([&] { return d->timeline_loaded; });
    save(d, QStringLiteral("detail_timeline_before"), day);
    d->reject();
}

} // namespace kelvarn::tools::screenshots
