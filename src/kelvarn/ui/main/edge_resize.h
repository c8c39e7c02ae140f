#pragma once
// Edge and corner resizing of the frameless main window: the hit-test band rule as pure functions, and
// the Linux driver that hands a press in the band to the window system.

#include <optional>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWidget;
class QWindow;

namespace kelvarn::main {

// The native hit-test message and its answers (the Windows codes).
inline constexpr unsigned WM_NCHITTEST_CODE = 132;
enum HitZone : int
{
    HIT_LEFT = 10,
    HIT_RIGHT = 11,
    HIT_TOP = 12,
    HIT_TOPLEFT = 13,
    HIT_TOPRIGHT = 14,
    HIT_BOTTOM = 15,
    HIT_BOTTOMLEFT = 16,
    HIT_BOTTOMRIGHT = 17,
};

// A window rectangle in device pixels; right and bottom lie one past the last column and row.
struct EdgeRect
{
    int left;
    int top;
    int right;
    int bottom;
};

// 7 x ratio, an exact half going to the even neighbour; no minimum, no maximum.
int border_band(double device_pixel_ratio);

// The zone of (x, y): corners before edges, left before right, top before bottom; no value outside
// every band (each band is half-open and tests one axis only).
std::optional<int> hit_test(const EdgeRect& rect, int x, int y, double device_pixel_ratio);

// The window edges of a zone.
Qt::Edges edges_of(int zone);

// The geometry after dragging `edges` of `start` by `delta`, never below `minimum`; the opposite edges
// stay where they are.
QRect resized_geometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum);

// Watches the window's native window for mouse events: shows resize cursors over the band and starts
// the window system's resize on a left press there (or resizes by hand where the window system cannot).
// Does nothing while the window is maximized.
class EdgeResizer : public QObject
{
    Q_OBJECT
public:
    explicit EdgeResizer(QWidget* window);

    // Follows the window's current native window (call after it exists; repeated calls are cheap).
    void attach();
    // The edges under a point in the window's own coordinates; none while maximized.
    Qt::Edges edges_at(QPointF local) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_cursor(Qt::Edges edges);

    QWidget* window_;
    QPointer<QWindow> handle_;
    bool cursor_shown_ = false;
    Qt::Edges dragging_;
    QRect drag_start_;
    QPoint drag_origin_;
};

} // namespace kelvarn::main
