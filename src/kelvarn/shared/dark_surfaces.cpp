/*
 * Colours widgets through their palettes, taking the application's palette when its "village_day"
 * property is true and fixed night colours otherwise, including when there is no application or
 * the property is unset.
 */
#include "kelvarn/shared/dark_surfaces.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

namespace kelvarn::shared::dark_surfaces {

void dark_surface(QWidget* widget, const QString& color)
{
    widget->setProperty(SURFACE_PROPERTY, true);
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app->property("village_day").toBool()) {
        widget->setPalette(QApplication::palette());
    } else {
        // Starting from the widget's own palette keeps the roles not set below, such as button
        // colours.
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, QColor(color));
        pal.setColor(QPalette::Base, QColor(color));
        pal.setColor(QPalette::AlternateBase, QColor(QStringLiteral("#102239")));
        pal.setColor(QPalette::WindowText, QColor(QStringLiteral("#DCE6F5")));
        pal.setColor(QPalette::Text, QColor(QStringLiteral("#DCE6F5")));
        widget->setPalette(pal);
    }
    widget->setAutoFillBackground(true);
    widget->setAttribute(Qt::WA_StyledBackground, true);
}

void dark_scroll(QScrollArea* scroll, QWidget* host)
{
    scroll->setFrameShape(QFrame::NoFrame);
    dark_surface(scroll);
    // The viewport is a separate widget covering the scroll area's inside, so it needs its own
    // background.
    dark_surface(scroll->viewport());
    dark_surface(host);
}

} // namespace kelvarn::shared::dark_surfaces
