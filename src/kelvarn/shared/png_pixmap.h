#pragma once
// A PNG file read by Qt's built-in reader alone. Given a path, Qt first asks every image plugin
// whether it reads "png", and so opens all of them (TIFF, JPEG, MNG, ... with their libraries, about
// twenty) before it falls back to its own reader: at start-up that was for one leaf. GUI thread only,
// as for any pixmap.

#include <QPixmap>

class QString;

namespace kelvarn::shared {

// A null pixmap when the file is missing or not a PNG.
QPixmap png_pixmap(const QString& path);

} // namespace kelvarn::shared
