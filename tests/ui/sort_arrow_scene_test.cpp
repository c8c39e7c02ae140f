// The sort arrow of a results header in the day and the night scene, measured on the window's pixels:
// up and down, it stands out from the header it is drawn on (3:1, as the focus ring); on Windows once
// more on a real window, with the system's style.
#include <chrono>
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "scene_looks_support.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace clock = kelvarn::clock;
namespace ct = kelvarn::testing::contrast;
namespace scene = kelvarn::testing::scene;
using kelvarn::main::IntegratedMainWindow;

// Where the header of `table` draws the arrow of `section`, in the window's coordinates.
QRect arrow_rect(QTableWidget* table, int section, Qt::SortOrder order, const QRect& header_at)
{
    QHeaderView* header = table->horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
    option.section = section;
    option.text = table->horizontalHeaderItem(section)->text();
    option.textAlignment = header->defaultAlignment();
    option.orientation = Qt::Horizontal;
    option.sortIndicator = order == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    const QRect arrow = header->style()->subElementRect(QStyle::SE_HeaderArrow, &option, header);
    return arrow.translated(header_at.topLeft() + header->viewport()->pos());
}

class SortArrowScene : public ::testing::Test
{
protected:
    // The finder's results in the main window, in `day`'s scene.
    QTableWidget* open(bool day)
    {
        window = std::make_unique<IntegratedMainWindow>();
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
        window->theme()->apply();
        window->show();
        scene::settle();
        window->_home_action(QStringLiteral("open_equipment"));
        scene::settle();
        auto* page = static_cast<cfm::DetailedCharacterFinderModule*>(window->_module());
        page->show_page(QStringLiteral("results"));
        scene::settle();
        return page->ensure_results().table;
    }

    kelvarn::testing::home_env::Fixture env;
    clock::ScopedSource seam{std::make_shared<clock::FakeSource>(
        clock::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 10}} + std::chrono::hours{1})};
    std::unique_ptr<IntegratedMainWindow> window;
};

// The system's style under the program's own (the sheet's and the focus cues' proxies).
QString system_style()
{
    QStyle* style = QApplication::style();
    while (auto* proxy = qobject_cast<QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style->name();
}

TEST_F(SortArrowScene, TheArrowStandsOutFromTheHeaderInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QTableWidget* table = open(day);
        // On a real Windows window the arrow is drawn over the style Windows gives the program.
        if (QGuiApplication::platformName() == QLatin1String("windows"))
            EXPECT_EQ(system_style().toStdString(), "windowsvista");
        QHeaderView* header = table->horizontalHeader();
        ASSERT_TRUE(header->isSortIndicatorShown());
        const int section = header->logicalIndex(0);
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
            header->setSortIndicator(section, order);
            QRect header_at;
            const QImage image = scene::window_image(header, &header_at);
            const QRect arrow = arrow_rect(table, section, order, header_at);
            ASSERT_FALSE(arrow.isEmpty());
            const scene::Look look = scene::look_of(image, arrow);
            EXPECT_GE(look.contrast, 3.0)
                << "arrow " << look.ink.name().toStdString() << " on " << look.ground.name().toStdString();
            // The arrow is drawn on the header's own ground, not on a box of its own.
            const QColor section_ground =
                ct::ground(image, QRect(header_at.left() + header->sectionViewportPosition(section), header_at.top(),
                                        header->sectionSize(section), header->height()));
            EXPECT_LT(ct::delta_e(look.ground, section_ground), 2.0);
            // In the colour of the drop-downs' arrow of the scene, whatever the system's style draws.
            const QColor drop_down(day ? "#7a5c45" : "#c7d8ef");
            EXPECT_LT(ct::ratio(look.ink, drop_down), 1.25)
                << look.ink.name().toStdString() << " for " << drop_down.name().toStdString();
        }
    }
}

} // namespace
