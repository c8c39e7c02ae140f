/*
 * Paints the home screen's picture and title, scaling both to the widget's size. The constructor
 * starts decoding the current scene's picture on a worker thread, and the first paint collects the
 * result, waiting if it is not ready. Pictures are cached per scene, so later paints only draw.
 */
#include "kelvarn/ui/home_module/village_scene.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "kelvarn/shared/png_pixmap.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::home_module {

// The larger ratio is the one that covers both axes. A 1600 x 900 picture on an 800 x 600 widget
// scales by 2/3, so 1200 x 900 of it is used, starting at x = 400 * 0.65 = 260 and y = 0.
QRectF cover_source(QSizeF picture, QSizeF widget)
{
    const double scale = std::max(widget.width() / picture.width(), widget.height() / picture.height());
    const double sw = widget.width() / scale;
    const double sh = widget.height() / scale;
    return {(picture.width() - sw) * 0.65, (picture.height() - sh) * 0.65, sw, sh};
}

double title_size(double w, double h)
{
    return std::min({78.0, 0.066 * w, 0.24 * h});
}

namespace {

QString picture_path(const QString& art, bool day)
{
    return QDir(art).filePath(day ? QStringLiteral("v0-day.webp") : QStringLiteral("v0-night.webp"));
}

} // namespace

Village::Village() : art_(town::ART())
{
    const bool day = town::is_day();
    decoding_[day ? 1 : 0] = std::async(std::launch::async, [path = picture_path(art_, day)]() noexcept {
        try {
            return QImage(path); // an image, unlike a pixmap, may be made off the GUI thread
        } catch (...) {
            return QImage(); // out of memory: the scene is painted without its picture
        }
    });
    leaf = shared::png_pixmap(QDir(art_).filePath(QStringLiteral("leaf.png")));
}

// GUI thread only, as it makes pixmaps. `get()` empties the future, so it must run once; the
// filled slot ensures that. A null picture is cached as well, so a missing file is not looked for
// again on every paint.
const QPixmap& Village::picture(bool day)
{
    const int index = day ? 1 : 0;
    std::optional<QPixmap>& slot = maps_[index];
    if (!slot) {
        if (decoding_[index].valid())
            slot = QPixmap::fromImage(decoding_[index].get());
        else
            slot = QPixmap(picture_path(art_, day));
    }
    return *slot;
}

void Village::paintEvent(QPaintEvent*)
{
    const bool day = town::is_day();
    const int w = width();
    const int h = height();
    QPainter p(this);
    p.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);

    const QPixmap& pix = picture(day);
    if (!pix.isNull() && w != 0 && h != 0)
        p.drawPixmap(QRectF(0, 0, w, h), pix, cover_source(QSizeF(pix.size()), QSizeF(w, h)));

    // Below 68 pixels the gradient goes on with its last, transparent colour, so filling the whole
    // widget tints only the top.
    QLinearGradient tint(0, 0, 0, 68);
    tint.setColorAt(0, day ? QColor(230, 248, 255, 194) : QColor(6, 14, 43, 186));
    tint.setColorAt(1, QColor(Qt::transparent));
    p.fillRect(rect(), tint);

    const double size = title_size(w, h);
    QFont font(town::text_font());
    font.setBold(true);
    font.setPixelSize(std::max(1, int(std::nearbyint(size)))); // to nearest, ties to even; Qt refuses 0
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.05 * size);
    QPainterPath logo;
    logo.addText(0, 0, font, QStringLiteral("켈반"));
    const QRectF bounds = logo.boundingRect();

    // Moves to the title's centre, tilts, then shifts the path so its middle lies on that point;
    // in another order the title would swing off its place.
    p.translate(0.193 * w, 0.505 * h);
    p.rotate(-4);
    p.translate(-bounds.center());

    const double side = 0.85 * size;
    p.drawPixmap(QRectF(bounds.right() - 0.29 * size, bounds.top() - 0.64 * side, side, side), leaf,
                 QRectF(leaf.rect()));

    p.setBrush(Qt::NoBrush);
    // Wide cream first, narrower brown over it, gold last. At size 78 the strokes are about 16.8
    // and 10.5 wide, leaving roughly 3 pixels of cream outside the brown.
    p.setPen(QPen(QColor(QStringLiteral("#fff9e9")), 0.216 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(logo);
    p.setPen(QPen(QColor(QStringLiteral("#652f13")), 0.135 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(logo);

    QLinearGradient gold(0, bounds.top(), 0, bounds.bottom());
    gold.setColorAt(0, QColor(QStringLiteral("#fff3a0")));
    // The stops at 0.48 and 0.5 nearly touch, giving a sharp change of shade across the middle.
    gold.setColorAt(0.48, QColor(QStringLiteral("#ffdc60")));
    gold.setColorAt(0.5, QColor(QStringLiteral("#ffb02d")));
    gold.setColorAt(1, QColor(QStringLiteral("#ff8714")));
    p.fillPath(logo, gold);
}

} // namespace kelvarn::ui::home_module
