// Edge resizing of the main window: the Windows hit-test answer, or the Linux resizer.
#include "kelvarn/ui/main/integrated_main_window.h"

#include <cstdint>

#include <QShowEvent>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "kelvarn/ui/main/edge_resize.h"

namespace kelvarn::main {

#ifdef Q_OS_WIN
// The band rule's own codes are the system's.
static_assert(WM_NCHITTEST_CODE == WM_NCHITTEST);
static_assert(HIT_LEFT == HTLEFT && HIT_RIGHT == HTRIGHT && HIT_TOP == HTTOP && HIT_TOPLEFT == HTTOPLEFT &&
              HIT_TOPRIGHT == HTTOPRIGHT && HIT_BOTTOM == HTBOTTOM && HIT_BOTTOMLEFT == HTBOTTOMLEFT &&
              HIT_BOTTOMRIGHT == HTBOTTOMRIGHT);
#endif

#ifdef Q_OS_WIN
namespace {

// Windows sizes a window from the hit-test answers only when it has a sizing frame, which a frameless
// Qt window lacks: the frame style is added, and WM_NCCALCSIZE below keeps the whole window client area.
void add_sizing_frame(HWND window)
{
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if ((style & WS_THICKFRAME) != 0)
        return;
    SetWindowLongPtrW(window, GWL_STYLE, style | WS_THICKFRAME);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

// No visible frame: the client area is the whole window, or, maximized (when the frame would hang
// over the screen's edges), the monitor's work area. Qt reads its frame margins from this answer.
bool answer_client_size(const MSG& msg, qintptr* result)
{
    if (msg.wParam == FALSE || (GetWindowLongPtrW(msg.hwnd, GWL_STYLE) & WS_THICKFRAME) == 0)
        return false;
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.lParam);
    if (IsZoomed(msg.hwnd)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(msg.hwnd, MONITOR_DEFAULTTONEAREST), &monitor))
            params->rgrc[0] = monitor.rcWork;
    }
    *result = 0;
    return true;
}

} // namespace
#endif

bool IntegratedMainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
#ifdef Q_OS_WIN
    try {
        if (message != nullptr && static_cast<const MSG*>(message)->message == WM_NCCALCSIZE &&
            answer_client_size(*static_cast<const MSG*>(message), result))
            return true;
        if (!isMaximized() && message != nullptr) {
            const MSG* msg = static_cast<const MSG*>(message);
            if (msg->message == WM_NCHITTEST_CODE) {
                const int x = std::int16_t(std::uint16_t(msg->lParam & 0xFFFF));
                const int y = std::int16_t(std::uint16_t((msg->lParam >> 16) & 0xFFFF));
                RECT r;
                if (GetWindowRect(msg->hwnd, &r) != 0) {
                    const EdgeRect rect{int(r.left), int(r.top), int(r.right), int(r.bottom)};
                    if (const std::optional<int> zone = hit_test(rect, x, y, devicePixelRatioF())) {
                        *result = *zone;
                        return true;
                    }
                }
            }
        }
    } catch (...) {
        // Unreadable message: answer as if it had not been looked at.
    }
#endif
    return QMainWindow::nativeEvent(eventType, message, result);
}

void IntegratedMainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
#ifdef Q_OS_WIN
    add_sizing_frame(reinterpret_cast<HWND>(winId()));
#else
    resizer_->attach();
#endif
}

} // namespace kelvarn::main
