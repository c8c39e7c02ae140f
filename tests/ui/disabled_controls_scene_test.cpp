// Closed controls in the day and the night scene: each reads as closed beside an open one of its kind,
// and its tool tip says why. The world lists of 장비, 캐릭터 찾기, 유니온 and 코디 under 월드 유형 전체, and
// the audit's preset lists with a single preset to choose.
#include <chrono>
#include <memory>
#include <ostream>

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "scene_looks_support.h"

// Readable failures: the texts compared are Korean lines.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace uu = kelvarn::ui::union_ui;
namespace clock = kelvarn::clock;
namespace scene = kelvarn::testing::scene;
using kelvarn::Json;

// Compared whole against the tool tips below, so a change of wording or spacing in any of the four
// tools has to be made here too.
const QString kAllWorlds = QStringLiteral(
    "월드 유형이 전체이면 모든 월드에서 찾습니다. 월드를 고르려면 월드 유형을 일반이나 에오스·핼리오스로 바꾸세요.");

// The environment is declared before the clock, so it is set up first and torn down last. The
// windows are locals of the test bodies and are gone before either of them.
class DisabledControlsScene : public ::testing::Test
{
protected:
    kelvarn::testing::home_env::Fixture env;
    // Holds kelvarn::clock at 01:00 UTC on 10 March 2025 for the life of the fixture, so what the
    // windows take from that clock doesn't change with the day of the run.
    clock::ScopedSource seam{std::make_shared<clock::FakeSource>(
        clock::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 10}} + std::chrono::hours{1})};
};

// The world list of each search tool: closed with its reason under 전체, open and silent under 일반.
TEST_F(DisabledControlsScene, WorldListsUnderEveryWorldReadClosedAndSayWhy)
{
    // The windows are built anew in each pass, after the scene is put in place, so a pass takes
    // over no widget and no chosen world type from the one before.
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        // Declared ahead of the windows, so it is destroyed after them at the end of the pass.
        QWidget theme_host;
        scene::put(&theme_host, day);
        auto equipment = std::make_unique<kelvarn::ui::equipment_module::EquipmentModule>();
        auto finder = std::make_unique<cfm::DetailedCharacterFinderModule>();
        auto union_window = std::make_unique<uu::MainWindow>();
        // The home page is put up before the table below reads the two combo pointers from this
        // window.
        union_window->show_page(QStringLiteral("home"));
        auto coordi = std::make_unique<kelvarn::ui::coordi_module::CoordiModule>();
        // Each pair holds the type list first and the world list second, the order in which the
        // loop unpacks them. The pointers are borrowed from the windows above and are good until
        // the end of the pass.
        const std::pair<const char*, std::pair<QComboBox*, QComboBox*>> tools[] = {
            {"equipment", {equipment->world_type_combo, equipment->world_combo}},
            {"finder", {finder->world_type, finder->world}},
            {"union", {union_window->world_type_combo, union_window->world_combo}},
            {"coordi", {coordi->world_type, coordi->server}},
        };
        // Shown and settled before any comparison, because the looks are judged on laid out
        // widgets. The union window keeps the size it gives itself.
        equipment->resize(1400, 1000);
        equipment->show();
        finder->resize(1400, 1000);
        finder->show();
        union_window->show();
        coordi->resize(1400, 1000);
        coordi->show();
        scene::settle();
        for (const auto& [tool, combos] : tools) {
            SCOPED_TRACE(tool);
            auto [type, world] = combos;
            // On a list that can't be edited this picks the entry with exactly this text and
            // changes nothing when there is none. If 전체 is already chosen, no change signal comes,
            // so the closed state must then stem from the tool's own start.
            type->setCurrentText(QStringLiteral("전체"));
            scene::settle();
            // The type list stays open in the same tool, which makes it the sample that the closed
            // world list is measured against.
            scene::expect_combo_reads_disabled(world, type);
            EXPECT_EQ(world->toolTip(), kAllWorlds);
            // Taken before the type changes, while the world list is still closed. The tool's name
            // in the file name keeps the four pictures of a scene apart.
            scene::shoot(world->parentWidget(), QStringLiteral("world_closed_%1").arg(QLatin1String(tool)), day);
            // The same window goes from closed to open, so this also catches a reason left on the
            // list after it opens again.
            type->setCurrentText(QStringLiteral("일반"));
            scene::settle();
            EXPECT_TRUE(world->isEnabled());
            EXPECT_EQ(world->toolTip(), QString());
        }
    }
}

// The outfit picture without look codes (none ship): 미리보기 다시 보기 reads closed beside 미리보기 안내, which
// still opens its note, and says why.
TEST_F(DisabledControlsScene, TheOutfitPreviewsRetryReadsClosedWithoutLookCodes)
{
    // Works on a copy of the current settings and changes two fields, so the others stay as the
    // environment set them.
    kelvarn::service_settings::ServiceSettings settings = kelvarn::service_settings::current();
    settings.lookcode_aes_key_hex.clear();
    settings.lookcode_aes_iv_hex.clear();
    kelvarn::service_settings::override_for_tests(settings);
    // The order counts: the settings are replaced first, then the avatar module is reset, and the
    // window is built last. A window built earlier could still have met the former settings.
    kelvarn::core::nexon_avatar::_reset();
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget theme_host;
        scene::put(&theme_host, day);
        auto coordi = std::make_unique<kelvarn::ui::coordi_module::CoordiModule>();
        coordi->resize(1400, 1000);
        coordi->show();
        scene::settle();
        // Borrowed from the picker inside the window, so it must not be used once `coordi` is
        // gone.
        QPushButton* retry = coordi->picker->retry;
        scene::expect_reads_disabled(retry, coordi->picker->info);
        // Compared with the program's own constant, so rewording that line needs no change here,
        // unlike the literals in the other tests.
        EXPECT_EQ(retry->toolTip(), QString::fromUtf8(kelvarn::core::nexon_avatar::NO_LOOK_SETTINGS));
        scene::shoot(retry->parentWidget(), QStringLiteral("coordi_retry_closed"), day);
    }
}

// Ability and union are fixed at 1, so in a report made from these they have one preset whatever
// the caller passes. Gear and hyper are what a report can vary.
Json presets(int gear, int hyper)
{
    return Json{{"장비", gear}, {"하이퍼", hyper}, {"어빌리티", 1}, {"유니온", 1}};
}

// Equipment presets 2 and 3 empty: one equipment preset to choose, two hyper presets.
Json single_gear_report()
{
    // The difference is 0 because both powers are 1000, and the active presets are gear 1 and
    // hyper 1.
    Json report = {{"status", "matched"}, {"api_combat_power", 1000},  {"calculated_combat_power", 1000},
                   {"difference", 0},     {"difference_percent", "0"}, {"active_presets", presets(1, 1)}};
    report["preset_reports"] = Json::array();
    // Gives two previews, hyper 1 with power 991 and hyper 2 with 992, both on gear 1. Across the
    // report gear is thus {1} and ability {1}, while hyper is {1, 2} and leaves a choice.
    for (const int hyper : {1, 2})
        report["preset_reports"].push_back(Json{{"status", "preview"},
                                                {"current_api_combat_power", 1000},
                                                {"calculated_combat_power", 990 + hyper},
                                                {"active_presets", presets(1, hyper)}});
    return report;
}

// Takes one dialog through three states in order: before a report, with a report, and after a
// failure. Each state has its own tool tip on the gear list.
TEST_F(DisabledControlsScene, TheAuditsSinglePresetListsReadClosedAndSayWhy)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget theme_host;
        scene::put(&theme_host, day);
        kelvarn::ui::combat_audit::CombatAuditDialog dialog(QStringLiteral("닉"));
        EXPECT_EQ(dialog.preset_selectors.at(QStringLiteral("장비"))->toolTip(),
                  QStringLiteral("프리셋 정보를 확인하고 있습니다."));
        // Set while the dialog is still hidden, so its first layout already has the filled lists.
        dialog.set_report(single_gear_report());
        dialog.resize(900, 760);
        dialog.show();
        scene::settle();
        QComboBox* gear = dialog.preset_selectors.at(QStringLiteral("장비"));
        QComboBox* hyper = dialog.preset_selectors.at(QStringLiteral("하이퍼"));
        QComboBox* ability = dialog.preset_selectors.at(QStringLiteral("어빌리티"));
        // Hyper is the open sample here since it has two presets to choose from. Gear and ability,
        // with one each, are both measured against it.
        scene::expect_combo_reads_disabled(gear, hyper);
        scene::expect_combo_reads_disabled(ability, hyper);
        EXPECT_EQ(gear->toolTip(), QStringLiteral("다른 장비 프리셋이 비어 있거나 계산되지 않아 고를 수 있는 "
                                                  "프리셋이 하나뿐입니다."));
        EXPECT_EQ(ability->toolTip(), QStringLiteral("다른 어빌리티 프리셋이 비어 있거나 계산되지 않아 고를 수 "
                                                     "있는 프리셋이 하나뿐입니다."));
        EXPECT_EQ(hyper->toolTip(), QString());
        scene::shoot(gear->parentWidget(), QStringLiteral("audit_presets"), day);
        // The failure arrives while a report is showing. The check after it uses the `gear`
        // pointer taken earlier, so the dialog has to keep the same list and change its tool tip.
        // The "x" is not part of the expected line.
        dialog.set_failure(QStringLiteral("x"));
        EXPECT_EQ(gear->toolTip(), QStringLiteral("계산 내역을 불러오지 못해 고를 수 있는 프리셋이 없습니다."));
        dialog.hide();
    }
}

} // namespace
