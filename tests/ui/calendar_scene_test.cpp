// The date pickers' calendar under the theme, in the day and the night scene: days outside the range
// and a disabled month arrow read as dimmed, apart from the enabled days and from the in-range days
// of the neighbouring month.
#include "kelvarn/shared/calendar/calendar.h"

#include <memory>

#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "scene_looks_support.h"
#include "shared_scenes.h"
#include "support/contrast.h"

namespace {

namespace cal = kelvarn::shared::calendar;
namespace ct = kelvarn::testing::contrast;
namespace scene = kelvarn::testing::scene;

using scene::Look;
using scene::look_of;

// A picker on a page sheet, its calendar dropped down on March 2025 with the range 2025-02-25 to
// 2025-03-20: February 23 and 24 and March 21 onwards lie outside, February 25 to 28 are the
// neighbouring month inside the range, and April is out of reach.
class CalendarScene : public ::testing::Test
{
protected:
    void open(bool day)
    {
        picker = kelvarn::testing::drop_calendar(page, day);
        ASSERT_TRUE(picker->calendar->isVisible());
        image = picker->menu->grab().toImage();
    }
    QRect place(QWidget* w) const { return QRect(w->mapTo(picker->menu, QPoint(0, 0)), w->size()); }
    Look cell(const char* iso) const
    {
        for (QPushButton* button : picker->calendar->day_buttons())
            if (button->property("calendarDate").toString() == QLatin1String(iso))
                return look_of(image, place(button).adjusted(2, 2, -2, -2));
        ADD_FAILURE() << "no cell " << iso;
        return {};
    }
    void TearDown() override
    {
        if (picker != nullptr)
            picker->menu->close();
    }

    kelvarn::testing::home_env::Fixture env;
    std::unique_ptr<QWidget> page;
    cal::PopupDatePicker* picker = nullptr;
    QImage image;
};

TEST_F(CalendarScene, DaysOutsideTheRangeReadAsDimmedInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        open(day);
        const Look enabled = cell("2025-03-12");
        EXPECT_GE(enabled.contrast, 4.5);
        for (const char* outside : {"2025-03-25", "2025-02-24", "2025-04-02"}) {
            const Look disabled = cell(outside);
            EXPECT_LE(disabled.contrast, 2.5) << outside;
            EXPECT_GE(ct::ratio(enabled.ink, disabled.ink), 1.8) << outside;
        }
        // The neighbouring month inside the range keeps a dim look of its own, still a choice.
        const Look neighbour = cell("2025-02-26");
        EXPECT_GE(ct::ratio(neighbour.ink, cell("2025-03-25").ink), 1.8);
        EXPECT_GT(neighbour.contrast, 2.5);
    }
}

TEST_F(CalendarScene, ADisabledMonthArrowReadsAsDimmedInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        open(day);
        ASSERT_TRUE(picker->calendar->prev_btn->isEnabled());
        ASSERT_FALSE(picker->calendar->next_btn->isEnabled());
        const Look enabled = look_of(image, place(picker->calendar->prev_btn).adjusted(2, 2, -2, -2));
        const Look disabled = look_of(image, place(picker->calendar->next_btn).adjusted(2, 2, -2, -2));
        EXPECT_GE(enabled.contrast, 4.5);
        EXPECT_LE(disabled.contrast, 2.5);
        EXPECT_GE(ct::ratio(enabled.ink, disabled.ink), 1.8);
    }
}

} // namespace
