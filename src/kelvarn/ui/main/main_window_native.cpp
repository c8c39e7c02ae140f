// Edge resizing of the main window: the Windows hit-test answer, or the Linux resizer.
#include "kelvarn/ui/main/integrated_main_window.h"

#include <cstdint>

#include <QShowEvent>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "kelvarn/ui/main/edge_resize.h"

namespace kelvarn::main {

bool IntegratedMainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
#ifdef Q_OS_WIN
    try {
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
#ifndef Q_OS_WIN
    resizer_->attach();
#endif
}

} // namespace kelvarn::main
