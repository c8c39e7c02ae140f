/*
 * Fits windows into a screen's work area by bounding the size first and the position second, as
 * plain arithmetic on the arguments.
 */
#include "kelvarn/shared/work_area.h"

#include <algorithm>

namespace kelvarn::shared::work_area {

ViewGeometry fit_view(QSize view_minimum, QSize remembered, const QRect& available, const QRect& current, bool initial)
{
    const QSize minimum = view_minimum.boundedTo(available.size());
    // An available width of 1000 gives a bound of 968, unless the minimum is wider.
    const QSize bounds(std::max(minimum.width(), available.width() - WORK_AREA_ROOM.width()),
                       std::max(minimum.height(), available.height() - WORK_AREA_ROOM.height()));
    const QSize size = remembered.boundedTo(bounds).expandedTo(minimum);
    const QPoint center = initial ? available.center() : current.center();
    QRect rect = current;
    rect.setSize(size);
    rect.moveCenter(center);
    // QRect::right() is left + width - 1, hence the + 1.
    rect.moveLeft(std::max(available.left(), std::min(rect.left(), available.right() - rect.width() + 1)));
    rect.moveTop(std::max(available.top(), std::min(rect.top(), available.bottom() - rect.height() + 1)));
    return {minimum, rect};
}

QSize dialog_limit(const QSize& available)
{
    return (available - WORK_AREA_ROOM).expandedTo(QSize(1, 1));
}

} // namespace kelvarn::shared::work_area
