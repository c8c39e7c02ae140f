#include <algorithm>

#include <QBitmap>
#include <QRegion>

#include "kelvarn/shared/remote_images/remote_images.h"

namespace kelvarn::shared::remote_images {

QPixmap RemoteImages::crop_pixmap(const QPixmap& pm, double padding_ratio)
{
    const std::pair<qint64, double> key{pm.cacheKey(), padding_ratio};
    if (const QPixmap* hit = cropped.get(key))
        return *hit;

    QPixmap result = pm;
    const QBitmap mask = pm.mask();
    if (!mask.isNull()) {
        const QRect bounds = QRegion(mask).boundingRect();
        if (bounds.isValid() && bounds.width() > 2 && bounds.height() > 2) {
            const int padding = std::max(2, int(std::max(bounds.width(), bounds.height()) * padding_ratio));
            const QRect grown = bounds.adjusted(-padding, -padding, padding, padding).intersected(pm.rect());
            result = pm.copy(grown);
        }
    }
    cropped.put(key, result);
    return result;
}

QPixmap RemoteImages::display_pixmap(const QPixmap& pm, int extent, bool pixel_art, double padding_ratio)
{
    const std::tuple<qint64, int, bool, double> key{pm.cacheKey(), extent, pixel_art, padding_ratio};
    if (const QPixmap* hit = processed.get(key))
        return *hit;

    const QPixmap crop = crop_pixmap(pm, padding_ratio);
    const QPixmap scaled =
        crop.scaled(extent, extent, Qt::KeepAspectRatio, pixel_art ? Qt::FastTransformation : Qt::SmoothTransformation);
    processed.put(key, scaled);
    return scaled;
}

} // namespace kelvarn::shared::remote_images
