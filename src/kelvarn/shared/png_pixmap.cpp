#include "kelvarn/shared/png_pixmap.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace kelvarn::shared {

QPixmap png_pixmap(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false); // no plugin is asked: only the named format's reader
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

} // namespace kelvarn::shared
