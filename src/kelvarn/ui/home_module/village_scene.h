#pragma once

#include <array>
#include <future>
#include <optional>

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>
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

    // The scene's picture, "v0-day.webp" or "v0-night.webp" (null when missing or undecodable). Start-up
    // pays only for the scene shown, and not in full: its picture is decoded on a worker thread from
    // construction on, while the window is built, and the first paint takes it from there. The other
    // scene's picture is read when it is first asked for, at a scene switch.
    const QPixmap& picture(bool day);
    QPixmap leaf;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString art_;
    std::array<std::optional<QPixmap>, 2> maps_;  // night, day
    std::array<std::future<QImage>, 2> decoding_; // destroyed before maps_: waits for a decode under way
};

} // namespace kelvarn::ui::home_module
