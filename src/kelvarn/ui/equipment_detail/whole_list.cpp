#include "kelvarn/ui/equipment_detail/whole_list.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QEvent>
#include <QScrollBar>

namespace kelvarn::ui::equipment_detail {

WholeList::WholeList()
{
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With room to spare it fills the tab, as the list did when it scrolled.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
}

int WholeList::needed() const
{
    const QWidget* content = widget();
    if (content == nullptr)
        return 2 * frameWidth();
    const int width = std::max(1, viewport()->width());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return std::max(height, content->minimumSizeHint().height()) + 2 * frameWidth();
}

QSize WholeList::sizeHint() const
{
    return {QScrollArea::sizeHint().width(), needed()};
}

QSize WholeList::minimumSizeHint() const
{
    return {QScrollArea::minimumSizeHint().width(), needed()};
}

void WholeList::follow()
{
    if (QWidget* content = widget(); content != nullptr && content != watched_) {
        watched_ = content;
        content->installEventFilter(this);
    }
    // Cards that come, go or wrap anew at another width change the height asked for.
    if (const int height = needed(); height != reported_) {
        reported_ = height;
        updateGeometry();
    }
}

bool WholeList::event(QEvent* event)
{
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        follow();
    return handled;
}

bool WholeList::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        follow();
    return handled;
}

WholeRowsTable::WholeRowsTable(int rows, int columns) : shared::result_view::KeyboardTable(rows, columns)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { clip(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { clip(); });
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { clip(); });
}

void WholeRowsTable::resizeEvent(QResizeEvent* event)
{
    shared::result_view::KeyboardTable::resizeEvent(event);
    clip();
}

void WholeRowsTable::clip()
{
    QWidget* port = viewport();
    // The rows drawn whole: a step leaves the top at a row's top, but the end of the range sets the
    // last row at the bottom edge and the top one cut.
    int top = -1;
    int bottom = 0;
    bool cut = false;
    for (int row = std::max(0, rowAt(0)); row < rowCount(); ++row) {
        if (isRowHidden(row))
            continue;
        const int from = rowViewportPosition(row);
        const int to = from + rowHeight(row);
        if (from >= port->height())
            break;
        if (from < 0 || to > port->height()) {
            cut = true;
            continue;
        }
        if (top < 0)
            top = from;
        bottom = to;
    }
    const QRegion shown(0, std::max(0, top), port->width(), bottom - std::max(0, top));
    if (cut && top >= 0) {
        if (port->mask() != shown)
            port->setMask(shown);
    } else if (!port->mask().isEmpty()) {
        port->clearMask();
    }
}

} // namespace kelvarn::ui::equipment_detail
