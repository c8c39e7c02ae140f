// Scroll bars in the day and the night scene, measured on the window's pixels: the handle stands out
// from its groove (3:1, as the focus ring), and both ends of the bar are the sheet's, the handle
// reaching the first and the last pixel, with no button box drawn by the system's style. Every scroll
// bar that scrolls in the audit ledger, the settings and usage guide dialogs, the themed dialog frame,
// the item popup and the finder page is checked.

// The fixtures first: they name a variable `slots`, which Qt's headers make a keyword.
#include "core/combat_audit_fixtures.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/home_module/usage_guide.h"
#include "kelvarn/ui/town/town.h"
#include "scene_looks_support.h"
#include "shared_scenes.h"
#include "ui/equipment_items_support.h"

namespace {

namespace ct = kelvarn::testing::contrast;
namespace scene = kelvarn::testing::scene;
namespace town = kelvarn::ui::town;

QStyleOptionSlider option_of(const QScrollBar* bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return option;
}

// What the window shows of `bar` at its first and at its last position.
struct BarLook
{
    QColor handle;
    QColor groove;
    // What stands out most at the bar's start and end, scrolled to the start and to the end, from the
    // handle at one end and the groove at the other.
    QColor start_at_start, end_at_start, start_at_end, end_at_end;
};

BarLook look_of(QScrollBar* bar)
{
    BarLook look;
    const bool vertical = bar->orientation() == Qt::Vertical;
    // The square at one end of the bar, where a button box would be, clear of the handle's rounded
    // corners: the colour in it that stands out most from `expected`.
    const auto end_colour = [&](const QImage& image, const QRect& where, bool last, const QColor& expected) {
        const int thick = vertical ? where.width() : where.height();
        const int from = 5, to = std::max(thick, from + 4);
        QRect square = vertical ? QRect(where.left() + 2, last ? where.bottom() - to + 1 : where.top() + from,
                                        where.width() - 4, to - from)
                                : QRect(last ? where.right() - to + 1 : where.left() + from, where.top() + 2, to - from,
                                        where.height() - 4);
        return ct::ink(image, square, expected);
    };
    bar->setValue(bar->minimum());
    QRect where;
    QImage image = scene::window_image(bar, &where).convertToFormat(QImage::Format_RGB32);
    const QStyleOptionSlider option = option_of(bar);
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, bar);
    look.handle = ct::ground(image, handle.adjusted(2, 2, -2, -2).translated(where.topLeft()));
    look.groove = ct::ground(image, groove.adjusted(1, 1, -1, -1).translated(where.topLeft()));
    look.start_at_start = end_colour(image, where, false, look.handle);
    look.end_at_start = end_colour(image, where, true, look.groove);
    bar->setValue(bar->maximum());
    image = scene::window_image(bar, &where).convertToFormat(QImage::Format_RGB32);
    look.start_at_end = end_colour(image, where, false, look.groove);
    look.end_at_end = end_colour(image, where, true, look.handle);
    bar->setValue(bar->minimum());
    return look;
}

// Every scroll bar of `window` that has something to scroll.
std::vector<QScrollBar*> scrolling_bars(QWidget* window)
{
    std::vector<QScrollBar*> bars;
    for (QScrollBar* bar : window->findChildren<QScrollBar*>())
        if (bar->isVisible() && bar->maximum() > bar->minimum() && bar->width() > 4 && bar->height() > 4)
            bars.push_back(bar);
    return bars;
}

std::string name_of(const QScrollBar* bar)
{
    const QWidget* area = bar->parentWidget() != nullptr ? bar->parentWidget()->parentWidget() : nullptr;
    return std::string(bar->orientation() == Qt::Vertical ? "vertical" : "horizontal") + " bar of " +
           (area != nullptr ? area->metaObject()->className() + std::string(" #") + area->objectName().toStdString()
                            : std::string("?"));
}

class ScrollBarScene : public ::testing::Test
{
protected:
    struct Case
    {
        const char* name;
        std::function<QWidget*()> open; // the window, shown in the current scene
    };

    std::vector<Case> cases()
    {
        return {
            {"audit_ledger",
             [this] {
                 auto* dialog = own(new kelvarn::ui::combat_audit::CombatAuditDialog(QStringLiteral("단풍"), &opener));
                 dialog->set_report(kelvarn::core::combat_power::audit_current(kelvarn::test::audit::fixture_h()));
                 return dialog;
             }},
            {"settings", [this] { return own(new kelvarn::ui::home_module::CommonSettingsDialog(&opener)); }},
            {"usage_guide", [this] { return own(new kelvarn::ui::home_module::CommonGuideDialog(&opener)); }},
            {"dialog_frame", [this] { return own(kelvarn::testing::sixty_line_dialog(&opener)); }},
            {"item_popup", // its dark look is the same in both scenes
             [this] {
                 return own(new kelvarn::ui::equipment_tooltip::EquipmentItemPopup(kelvarn::testing::full_item()));
             }},
            {"finder_page",
             [this] { return own(new kelvarn::ui::character_finder_module::DetailedCharacterFinderModule()); }},
        };
    }

    template <typename W> W* own(W* w)
    {
        windows.emplace_back(w);
        return w;
    }

    // The window of `c` shown in `day`'s scene, small enough that its bodies scroll.
    QWidget* show(const Case& c, bool day)
    {
        windows.clear();
        theme_host = std::make_unique<QWidget>();
        scene::put(theme_host.get(), day);
        opener.resize(1000, 700);
        QWidget* window = c.open();
        window->resize(window->sizeHint().width(), 420);
        window->show();
        scene::settle();
        window->resize(std::max(window->width(), 520), 420);
        scene::settle();
        return window;
    }

    kelvarn::testing::home_env::Fixture env;
    QWidget opener;
    std::unique_ptr<QWidget> theme_host;
    std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(ScrollBarScene, HandlesStandOutAndBothEndsAreTheSheetsInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name);
            QWidget* window = show(c, day);
            const std::vector<QScrollBar*> bars = scrolling_bars(window);
            ASSERT_FALSE(bars.empty()) << "nothing scrolls in " << c.name;
            for (QScrollBar* bar : bars) {
                const BarLook look = look_of(bar);
                const std::string name = name_of(bar);
                EXPECT_GE(ct::ratio(look.handle, look.groove), 3.0)
                    << name << ": handle " << look.handle.name().toStdString() << " on "
                    << look.groove.name().toStdString();
                // A button box at an end would show its face there instead of the handle or the groove.
                const std::pair<const char*, std::pair<QColor, QColor>> ends[] = {
                    {"start, scrolled to the start", {look.start_at_start, look.handle}},
                    {"end, scrolled to the start", {look.end_at_start, look.groove}},
                    {"start, scrolled to the end", {look.start_at_end, look.groove}},
                    {"end, scrolled to the end", {look.end_at_end, look.handle}},
                };
                for (const auto& [where, colours] : ends)
                    EXPECT_LT(ct::ratio(colours.first, colours.second), 1.3)
                        << name << " at its " << where << ": " << colours.first.name().toStdString() << " for "
                        << colours.second.name().toStdString();
            }
        }
    }
}

} // namespace
