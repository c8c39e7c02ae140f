/*
 * Lets a window without a native frame be resized by its edges. Pure functions turn a point into a
 * zone, a zone into Qt edges and a drag into a new geometry. `EdgeResizer` applies them to mouse
 * events on the native window: moves update the cursor, and a left press in the band asks the
 * window system to resize. If that is refused, it keeps the drag's start state and sets the
 * geometry itself until the button is released. `attach` has to run once the native window exists,
 * or no events arrive.
 */
#include "kelvarn/ui/main/edge_resize.h"

#include <algorithm>

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "kelvarn/base/py.h"

namespace kelvarn::main {

// Ratio 1.5 gives 10.5 and so 10; ratio 2.5 gives 17.5 and so 18.
int border_band(double device_pixel_ratio)
{
    return int(py::round_half_even(7.0 * device_pixel_ratio));
}

// With a band of 7 and a rectangle from 0 to 800, x = 0 to 6 is left and x = 793 to 799 is right.
// Corners are tested first because a corner point also satisfies both of its single edges.
std::optional<int> hit_test(const EdgeRect& rect, int x, int y, double device_pixel_ratio)
{
    const int band = border_band(device_pixel_ratio);
    const bool left = rect.left <= x && x < rect.left + band;
    const bool right = rect.right - band <= x && x < rect.right;
    const bool top = rect.top <= y && y < rect.top + band;
    const bool bottom = rect.bottom - band <= y && y < rect.bottom;
    if (top && left)
        return HIT_TOPLEFT;
    if (top && right)
        return HIT_TOPRIGHT;
    if (bottom && left)
        return HIT_BOTTOMLEFT;
    if (bottom && right)
        return HIT_BOTTOMRIGHT;
    if (left)
        return HIT_LEFT;
    if (right)
        return HIT_RIGHT;
    if (top)
        return HIT_TOP;
    if (bottom)
        return HIT_BOTTOM;
    return std::nullopt;
}

// A value outside the eight zones gives no edges, which callers treat as not on the border.
Qt::Edges edges_of(int zone)
{
    switch (zone) {
    case HIT_LEFT:
        return Qt::LeftEdge;
    case HIT_RIGHT:
        return Qt::RightEdge;
    case HIT_TOP:
        return Qt::TopEdge;
    case HIT_TOPLEFT:
        return Qt::TopEdge | Qt::LeftEdge;
    case HIT_TOPRIGHT:
        return Qt::TopEdge | Qt::RightEdge;
    case HIT_BOTTOM:
        return Qt::BottomEdge;
    case HIT_BOTTOMLEFT:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HIT_BOTTOMRIGHT:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// QRect's `right()` is left + width - 1, hence the + 1. Starting at 100 with width 400 and a
// minimum of 300, the left edge stops at 499 + 1 - 300 = 200, so dragging it 150 to the right
// moves it only 100 and the right edge stays put.
QRect resized_geometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum)
{
    QRect r = start;
    if (edges & Qt::LeftEdge)
        r.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - minimum.width()));
    else if (edges & Qt::RightEdge)
        r.setWidth(std::max(minimum.width(), start.width() + delta.x()));
    if (edges & Qt::TopEdge)
        r.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
    else if (edges & Qt::BottomEdge)
        r.setHeight(std::max(minimum.height(), start.height() + delta.y()));
    return r;
}

EdgeResizer::EdgeResizer(QWidget* window) : QObject(window), window_(window) {}

// The filter sits on the native window, which Qt may replace. The QPointer turns null when the old
// one is destroyed, so the filter is only removed from a window that still exists.
void EdgeResizer::attach()
{
    QWindow* handle = window_->windowHandle();
    if (handle == handle_)
        return;
    if (handle_)
        handle_->removeEventFilter(this);
    handle_ = handle;
    if (handle_)
        handle_->installEventFilter(this);
}

Qt::Edges EdgeResizer::edges_at(QPointF local) const
{
    if (window_->isMaximized())
        return {};
    const double ratio = window_->devicePixelRatioF();
    // Sizes and points arrive in logical pixels and are scaled to device pixels, the unit of the
    // band. At ratio 1.5 a width of 801 becomes 1201.5 and rounds to 1202.
    const EdgeRect rect{0, 0, int(py::round_half_even(window_->width() * ratio)),
                        int(py::round_half_even(window_->height() * ratio))};
    const std::optional<int> zone = hit_test(rect, int(local.x() * ratio), int(local.y() * ratio), ratio);
    return zone ? edges_of(*zone) : Qt::Edges();
}

void EdgeResizer::show_cursor(Qt::Edges edges)
{
    // The flag limits `unsetCursor` to a cursor set here, so one given to the window elsewhere is
    // not cleared on every move.
    if (!edges) {
        if (cursor_shown_)
            window_->unsetCursor();
        cursor_shown_ = false;
        return;
    }
    Qt::CursorShape shape = Qt::SizeVerCursor;
    const bool diagonal = (edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge));
    // SizeFDiag runs from top left to bottom right, SizeBDiag along the other diagonal.
    if (diagonal)
        shape = (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
                    ? Qt::SizeFDiagCursor
                    : Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    window_->setCursor(shape);
    cursor_shown_ = true;
}

// Returning true keeps the event from the widgets below; false lets it through. Only a press in
// the band and the moves and release of a manual drag are kept.
bool EdgeResizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != handle_)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::Leave)
        return false;
    try {
        if (type == QEvent::Leave) {
            if (!dragging_)
                show_cursor({});
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseMove) {
            if (dragging_) {
                // The release may never have reached this window; a move without the left button
                // ends the drag instead of letting the window follow the pointer.
                if (!(mouse->buttons() & Qt::LeftButton)) {
                    dragging_ = {};
                    return false;
                }
                // Measured from the press in global coordinates: local ones shift as the left or
                // top edge moves, and adding up steps would drift once the minimum size is
                // reached.
                const QPoint delta = mouse->globalPosition().toPoint() - drag_origin_;
                window_->setGeometry(resized_geometry(drag_start_, dragging_, delta, window_->minimumSize()));
                return true;
            }
            // With a button held, the move belongs to some other drag, so the cursor is left
            // alone.
            if (mouse->buttons() == Qt::NoButton)
                show_cursor(edges_at(mouse->position()));
            return false;
        }
        if (type == QEvent::MouseButtonRelease) {
            if (!dragging_ || mouse->button() != Qt::LeftButton)
                return false;
            dragging_ = {};
            return true;
        }
        // A press: inside the band it belongs to resizing, never to the widget below.
        if (mouse->button() != Qt::LeftButton)
            return false;
        const Qt::Edges edges = edges_at(mouse->position());
        if (!edges)
            return false;
        // False means the platform cannot resize by itself; only then is the manual drag set up.
        if (!handle_->startSystemResize(edges)) {
            dragging_ = edges;
            drag_start_ = window_->geometry();
            drag_origin_ = mouse->globalPosition().toPoint();
        }
        return true;
    } catch (...) {
        // Exceptions must not pass through Qt's event delivery; the event simply goes on to its
        // normal target.
        return false;
    }
}

} // namespace kelvarn::main
