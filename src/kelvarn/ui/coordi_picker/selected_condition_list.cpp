/*
 * Fixes the list's preferred height at 96 px and keeps Qt's preferred width.
 */
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

namespace kelvarn::ui::coordi_picker {

QSize SelectedConditionList::sizeHint() const
{
    QSize hint = QListWidget::sizeHint();
    hint.setHeight(96);
    return hint;
}

} // namespace kelvarn::ui::coordi_picker
