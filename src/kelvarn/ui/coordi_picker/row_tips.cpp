/*
 * Lets the labels inside a list's row widgets show their tooltips. A filter on the list's viewport
 * catches the tooltip request, finds the row under the pointer and offers the event to its labels
 * until one accepts. The filter is a child of the list and is deleted with it.
 */
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QObject>

#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/ui/coordi_picker/coordi_picker_internal.h"

namespace kelvarn::ui::coordi_picker::detail {

namespace {

using shared::bounded_label::BoundedLabel;

class RowTips : public QObject
{
public:
    explicit RowTips(QListWidget* list) : QObject(list), list_(list) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || watched != list_->viewport())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QListWidgetItem* item = list_->itemAt(help->pos());
        // An item with a tip of its own is left to the list's normal handling.
        if (item == nullptr || !item->toolTip().isEmpty())
            return false;
        QWidget* row = list_->itemWidget(item);
        if (row == nullptr)
            return false;
        // The row's labels are all asked, not just the one under the pointer.
        for (BoundedLabel* label : row->findChildren<BoundedLabel*>()) {
            // The label shows its tip only when it is cut; otherwise it ignores the event.
            QHelpEvent forwarded(QEvent::ToolTip, label->mapFrom(list_->viewport(), help->pos()), help->globalPos());
            QApplication::sendEvent(label, &forwarded);
            if (forwarded.isAccepted())
                return true;
        }
        return false;
    }

private:
    QListWidget* list_;
};

} // namespace

void forward_row_tips(QListWidget* list)
{
    list->viewport()->installEventFilter(new RowTips(list));
}

} // namespace kelvarn::ui::coordi_picker::detail
