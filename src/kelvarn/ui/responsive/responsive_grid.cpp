/*
 * Moves a list of widgets between a wide and a narrow column count as the viewport's width crosses
 * the breakpoint. Resize and show events only restart the timer; reflow does the placing when it
 * fires and returns early while the column count stays the same.
 */
#include "kelvarn/ui/responsive/responsive_grid.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace kelvarn::ui::responsive {

ResponsiveGrid::ResponsiveGrid(QWidget* viewport, QGridLayout* layout, const QList<QWidget*>& widgets, int breakpoint,
                               int wide_columns, int narrow_columns, bool last_full, bool fill_vertical)
    : QObject(viewport), viewport_(viewport), layout_(layout), breakpoint_(breakpoint), wide_columns_(wide_columns),
      narrow_columns_(narrow_columns), last_full_(last_full), fill_vertical_(fill_vertical), timer_(new QTimer(this))
{
    // Held as QPointer, so a widget deleted elsewhere reads as null in reflow; its cell stays
    // empty and the others keep their places.
    for (QWidget* w : widgets)
        widgets_.append(w);
    viewport_->installEventFilter(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        try {
            reflow();
        } catch (...) {
        }
    });
    // The first placement waits for the event loop, so columns() is empty until then.
    timer_->start(0);
}

bool ResponsiveGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        timer_->start(0);
    return QObject::eventFilter(watched, event);
}

void ResponsiveGrid::reflow()
{
    const int count = viewport_->width() >= breakpoint_ ? wide_columns_ : narrow_columns_;
    if (columns_ == count)
        return;
    columns_ = count;
    for (QWidget* w : widgets_)
        if (w)
            layout_->removeWidget(w);
    // Columns beyond the current count lose their stretch, or they would still claim width while
    // empty.
    for (int c = 0; c < wide_columns_; ++c)
        layout_->setColumnStretch(c, c < count ? 1 : 0);
    // An empty alignment lets a widget fill its cell; AlignTop keeps it at its own height.
    const Qt::Alignment alignment = fill_vertical_ && count > 1 ? Qt::Alignment() : Qt::AlignTop;
    if (fill_vertical_)
        layout_->setRowStretch(0, count > 1 ? 1 : 0);
    const int last = int(widgets_.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        QWidget* w = widgets_[i];
        if (!w)
            continue;
        // The row is rounded up so the full-width widget never shares one. With 4 widgets in 2
        // columns, the last (i = 3) goes to row (3 + 1) / 2 = 2, while 3 / 2 = 1 would cover the
        // widget at row 1, column 0.
        if (last_full_ && i == last)
            layout_->addWidget(w, (i + count - 1) / count, 0, 1, count, alignment);
        else
            layout_->addWidget(w, i / count, i % count, 1, 1, alignment);
    }

    // Settle the geometry now so the scroll range is right before the next paint.
    auto* scroll = qobject_cast<QScrollArea*>(viewport_->parentWidget());
    if (scroll == nullptr || scroll->widget() == nullptr)
        return;
    // Goes from the inside out, so each outer layout measures inner ones that are already settled.
    for (QWidget* w = layout_->parentWidget(); w != nullptr && w != viewport_; w = w->parentWidget()) {
        if (w->layout() != nullptr)
            w->layout()->activate();
        if (w == scroll->widget())
            break;
    }
    // Sent rather than posted, so the scroll area updates its scroll bars before this call
    // returns.
    QEvent request(QEvent::LayoutRequest);
    QApplication::sendEvent(scroll, &request);
}

} // namespace kelvarn::ui::responsive
