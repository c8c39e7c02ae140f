/*
 * Checks that the result panel's style rules can be appended to another sheet and still shape a
 * real horizontal scroll bar after the town theme has processed the whole, with `day` off and on.
 */
#include "kelvarn/ui/layout_theme.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "kelvarn/ui/town/town.h"
#include "support/qt_app.h"

namespace {

namespace lt = kelvarn::ui::layout_theme;

TEST(LayoutTheme, ResultSheetAppendsAndShapesEveryHorizontalScrollBar)
{
    kelvarn::testing::ensure_qt_app();
    const QString sheet = QString::fromLatin1(lt::RESULT_PANEL_QSS);
    // Line breaks at both ends keep the rules apart from whatever sheet is joined before or after.
    EXPECT_TRUE(sheet.startsWith(u'\n'));
    EXPECT_TRUE(sheet.endsWith(u'\n'));

    for (bool day : {false, true}) {
        QWidget page;
        page.setStyleSheet(kelvarn::ui::town::stylesheet(QStringLiteral("QWidget{font-size:12px;}") + sheet, day));
        auto* scroll = new QScrollArea;
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        (new QVBoxLayout(&page))->addWidget(scroll);
        page.show();
        QScrollBar* bar = scroll->horizontalScrollBar();
        EXPECT_EQ(bar->sizeHint().height(), 12) << day;
    }
}

} // namespace
