#pragma once

#include <array>

#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace kelvarn::ui::home_module {

// The part of a picture of size `picture` drawn to cover a widget of size `widget` keeping the aspect
// ratio: of the overflow, 65% is cut at the left or top and 35% at the right or bottom. Both sizes must
// be non-empty.
QRectF cover_source(QSizeF picture, QSizeF widget);

// The title's size: min(78, 0.066 * w, 0.24 * h).
double title_size(double w, double h);

// The painted hero of the home screen: the day or night village picture covering the widget, a tint
// band along its top edge and the tilted gold title "켈반" with its leaf. Takes no mouse input, so
// presses reach the home screen below it.
class Village : public QWidget
{
    Q_OBJECT
public:
    Village();

    // Index 0 the night picture "v0-night.webp", index 1 the day picture "v0-day.webp" (null when
    // missing or undecodable).
    std::array<QPixmap, 2> maps;
    QPixmap leaf;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvarn::ui::home_module
