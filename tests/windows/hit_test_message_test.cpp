// The frameless main window answers the Windows hit-test message itself: edges and corners within the
// 7-pixel band scaled by the device pixel ratio resize, the rest is client area. Runs on the windows
// platform plugin, once at scale 1 and once with QT_SCALE_FACTOR=2.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/ui/main/edge_resize.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "real_main_window.h"
#include "support/qt_app.h"

namespace fs = std::filesystem;
namespace km = kelvarn::main;

namespace {

TEST(HitTestMessage, EdgesAndCornersAnswerWithinTheScaledBand)
{
    fs::path root;
    auto window = kelvarn::testing::real_main_window(L"켈반 창", root);
    ASSERT_TRUE(window);

    const double expected_ratio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                      ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                      : 1.0;
    const double ratio = window->devicePixelRatioF();
    ASSERT_DOUBLE_EQ(ratio, expected_ratio);
    const int band = km::border_band(ratio);
    ASSERT_EQ(band, ratio == 2.0 ? 14 : 7);

    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    const int mid_x = (r.left + r.right) / 2;
    const int mid_y = (r.top + r.bottom) / 2;
    struct Case
    {
        int x, y;
        LRESULT zone;
    };
    const Case cases[] = {
        {r.left, r.top, HTTOPLEFT},
        {r.right - 1, r.top, HTTOPRIGHT},
        {r.left, r.bottom - 1, HTBOTTOMLEFT},
        {r.right - 1, r.bottom - 1, HTBOTTOMRIGHT},
        {r.left + band - 1, mid_y, HTLEFT},
        {r.right - band, mid_y, HTRIGHT},
        {mid_x, r.top + band - 1, HTTOP},
        {mid_x, r.bottom - band, HTBOTTOM},
        // Just inside the band: the window's own area.
        {r.left + band, mid_y, HTCLIENT},
        {mid_x, r.top + band, HTCLIENT},
        {mid_x, mid_y, HTCLIENT},
    };
    for (const Case& c : cases) {
        const LRESULT answer = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y));
        EXPECT_EQ(answer, c.zone) << "at " << (c.x - r.left) << "," << (c.y - r.top) << " of " << (r.right - r.left)
                                  << "x" << (r.bottom - r.top) << ", band " << band;
    }
    window->hide();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
