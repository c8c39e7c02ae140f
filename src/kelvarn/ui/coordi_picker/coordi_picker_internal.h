#pragma once
// Helpers shared by the files of the picker module; not part of its surface.

#include <QPoint>
#include <QRect>
#include <QSize>

class QListWidget;

namespace kelvarn::ui::coordi_picker::detail {

// Where a popup of `size` wanted at `point` stands inside `area`: moved only as far as it must, and
// aligned with the right or bottom edge when it is larger than the area.
QPoint popup_position(QPoint point, const QRect& area, QSize size);

// Rows whose widget lets the mouse through to the list: the pointer resting on a row whose item has no
// tool tip of its own shows the whole text of a cut bounded label in the row.
void forward_row_tips(QListWidget* list);

} // namespace kelvarn::ui::coordi_picker::detail
