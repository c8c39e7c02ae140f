// Check boxes of the themed pages in the day and the night scene: the indicator, checked or not,
// stands out from its ground ("프리셋 전투력 유추" and "HEXA 스탯 소모량 추가" of the finder, "완전 일치
// 후보만" of the union settings).
#include <chrono>
#include <memory>

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "scene_looks_support.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace uu = kelvarn::ui::union_ui;
namespace clock = kelvarn::clock;
namespace ct = kelvarn::testing::contrast;
namespace scene = kelvarn::testing::scene;

// The indicator's outline against the ground around the box.
double indicator_edge(QCheckBox* box)
{
    QRect where;
    const QImage image = scene::window_image(box, &where);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(where.topLeft());
    EXPECT_EQ(indicator.size(), QSize(16, 16)); // the size the page sheets give it
    return ct::edge_ratio(image, indicator, ct::ground(image, where));
}

class CheckBoxScene : public ::testing::Test
{
protected:
    // Both pages built and shown in `day`'s scene, every finder section open.
    void build(bool day)
    {
        theme_host = std::make_unique<QWidget>();
        scene::put(theme_host.get(), day);
        finder = std::make_unique<cfm::DetailedCharacterFinderModule>();
        finder->resize(1400, 1000);
        finder->show();
        for (QToolButton* toggle :
             {finder->soul_potential_toggle, finder->scroll_work_toggle, finder->equipment_options_toggle,
              finder->hexa_toggle, finder->profile_toggle, finder->state_toggle})
            toggle->setChecked(true);
        union_window = std::make_unique<uu::MainWindow>();
        union_window->show_page(QStringLiteral("settings"));
        union_window->show();
        scene::settle();
    }
    std::vector<std::pair<const char*, QCheckBox*>> boxes() const
    {
        return {{"finder_infer_preset_combat", finder->infer_preset_combat},
                {"finder_hexa_include_stat", finder->hexa_include_stat},
                {"union_perfect_only", union_window->perfect_check}};
    }

    kelvarn::testing::home_env::Fixture env;
    clock::ScopedSource seam{std::make_shared<clock::FakeSource>(
        clock::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 10}} + std::chrono::hours{1})};
    std::unique_ptr<QWidget> theme_host;
    std::unique_ptr<cfm::DetailedCharacterFinderModule> finder;
    std::unique_ptr<uu::MainWindow> union_window;
};

TEST_F(CheckBoxScene, IndicatorsStandOutFromTheirGroundInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        build(day);
        for (const auto& [name, box] : boxes()) {
            ASSERT_TRUE(box->isVisible()) << name;
            ASSERT_FALSE(box->isChecked()) << name;
            EXPECT_GE(indicator_edge(box), 3.0) << name << " unchecked";
            box->setChecked(true);
            EXPECT_GE(indicator_edge(box), 3.0) << name << " checked";
            box->setChecked(false);
        }
    }
}

} // namespace
