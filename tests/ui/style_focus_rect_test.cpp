// The scene's focus ring is the one focus mark: once the keyboard cues are installed, the style draws
// no focus rectangle of its own (the Windows styles draw a dotted one on a focused button).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <gtest/gtest.h>

#include "kelvarn/ui/town/town.h"
#include "support/qt_app.h"

namespace {

TEST(StyleFocusRect, TheStyleDrawsNoFocusRectangle)
{
    kelvarn::testing::ensure_qt_app();
    kelvarn::ui::town::install_focus_cues();
    QPushButton button(QStringLiteral("API 키 등록"));
    QImage canvas(40, 24, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QStyleOptionFocusRect option;
    option.initFrom(&button);
    option.rect = canvas.rect().adjusted(2, 2, -2, -2);
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.backgroundColor = Qt::white;
    {
        QPainter painter(&canvas);
        QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &button);
    }
    QImage blank(canvas.size(), canvas.format());
    blank.fill(Qt::white);
    EXPECT_EQ(canvas, blank);
}

} // namespace
