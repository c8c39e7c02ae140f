#include <algorithm>

#include <QBitmap>
#include <QRegion>

#include "kelvarn/ui/coordi_picker/coordi_picker.h"

namespace kelvarn::ui::coordi_picker {

void BeautyIcon::apply_pixmap(const QPixmap& pm)
{
    // The lowest rows hold the feet; dropping them lets the head and hair fill the small icon. An image
    // without a mask gives an empty rectangle, and copying that copies the whole image.
    const QRect bounds = QRegion(pm.mask()).boundingRect();
    const int height = std::max(1, bounds.height() - 28);
    RemoteImageLabel::apply_pixmap(pm.copy(QRect(bounds.x(), bounds.y(), bounds.width(), height)));
}

} // namespace kelvarn::ui::coordi_picker
