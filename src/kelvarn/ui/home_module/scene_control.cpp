/*
 * Draws the small window and theme buttons of the home screen by hand. The action string given at
 * construction selects both the object name and the glyph, and the scene is read from an
 * application property at each paint. A change of scene therefore needs only update(), and hover
 * or keyboard focus adds a highlight behind the glyph.
 */
#include "kelvarn/ui/home_module/scene_control.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

namespace kelvarn::ui::home_module {

SceneControl::SceneControl(const QString& action, const QString& label) : action(action)
{
    setAccessibleName(label);
    setToolTip(label);
    setObjectName(action == QLatin1String("close") ? QStringLiteral("close") : QStringLiteral("window"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(34, 30);
    setAttribute(Qt::WA_Hover); // repaint on enter and leave
}

void SceneControl::paintEvent(QPaintEvent*)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // An unset property reads as false, which gives the night colours.
    const bool day = app != nullptr && app->property("village_day").toBool();
    const bool hot = underMouse() || hasFocus();
    const bool close = action == QLatin1String("close");

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor glyph(day ? QStringLiteral("#203654") : QStringLiteral("#f7fbff"));
    if (hot) {
        QColor highlight;
        if (close) {
            highlight = QColor(QStringLiteral("#c84150"));
            glyph = QColor(QStringLiteral("#f7fbff"));
        } else {
            // The last value is opacity: the white veil is stronger by day.
            highlight = QColor(255, 255, 255, day ? 112 : 42);
        }
        p.setBrush(highlight);
        p.drawRoundedRect(QRectF(0, 0, 34, 30), 7, 7);
    }
    // From here the origin is the button's centre, (17, 15), and glyph coordinates are offsets
    // from it; the highlight above needs the untranslated corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(glyph, 1.55, Qt::SolidLine, Qt::RoundCap));

    if (action == QLatin1String("minimize")) {
        p.drawLine(QPointF(-5, 3), QPointF(5, 3));
    } else if (action == QLatin1String("maximize")) {
        p.drawRoundedRect(QRectF(-5, -5, 10, 10), 1.5, 1.5);
        const QWidget* top = window();
        // Two extra lines suggest a second window behind the first, the sign for restoring.
        if (top != nullptr && top->isMaximized()) {
            p.drawLine(QPointF(-2, -8), QPointF(8, -8));
            p.drawLine(QPointF(8, -8), QPointF(8, 2));
        }
    } else if (close) {
        p.drawLine(QPointF(-5, -5), QPointF(5, 5));
        p.drawLine(QPointF(5, -5), QPointF(-5, 5));
    } else if (day) {
        // Day shows a moon, the scene a click leads to. The smaller circle, shifted right and up,
        // cuts the disc into a crescent. Any action not matched above also ends in this branch or
        // the next.
        QPainterPath disc;
        disc.addEllipse(QPointF(0, 0), 7.3, 7.3);
        QPainterPath bite;
        bite.addEllipse(QPointF(3.8, -3.7), 6.3, 6.3);
        p.drawPath(disc.subtracted(bite));
    } else {
        p.setPen(QPen(QColor(QStringLiteral("#ffde8a")), 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(0, 0), 4.1, 4.1);
        // Eight rays at steps of 45 degrees make a full turn around the sun.
        for (int i = 0; i < 8; ++i) {
            p.drawLine(QPointF(0, 7), QPointF(0, 9));
            p.rotate(45);
        }
    }
}

} // namespace kelvarn::ui::home_module
