#pragma once
// Where a top-level window may stand on its screen: the main window's size rule, shared with the
// dialogs so that neither ever opens larger than the work area (the screen less task bars and docks).

#include <QRect>
#include <QSize>

namespace kelvarn::shared::work_area {

// The room a window leaves free inside the work area.
inline constexpr QSize WORK_AREA_ROOM{32, 36};

struct ViewGeometry
{
    QSize minimum;
    QRect rect;
};

// The minimum and the geometry of a window: `view_minimum` bounded to the work area; the remembered
// size bounded to the work area less WORK_AREA_ROOM (never below the minimum); centred on the centre of
// `current` (of `available` when `initial`) and then moved inside `available`.
ViewGeometry fit_view(QSize view_minimum, QSize remembered, const QRect& available, const QRect& current, bool initial);

// The largest size a dialog opens at: the work area less WORK_AREA_ROOM, at least 1 x 1.
QSize dialog_limit(const QSize& available);

} // namespace kelvarn::shared::work_area
