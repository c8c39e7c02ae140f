// The frameless main window on a real window: restored from maximized it stands where it stood
// before, at the size it had.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "real_main_window.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace fs = std::filesystem;
namespace km = kelvarn::main;

namespace {

TEST(MainWindowRestore, BackWhereItStoodBeforeMaximizing)
{
    fs::path root;
    auto window = kelvarn::testing::real_main_window(L"켈반 창 복원", root);
    ASSERT_TRUE(window);
    window->switch_app(QStringLiteral("coordi"));
    const QRect placed(60, 40, 1000, 620);
    window->setGeometry(placed);
    ASSERT_TRUE(kelvarn::testing::process_events_until([&] { return window->geometry() == placed; }, 5000));
    // Windows enforces the layout's constraints on every move: they would not make it taller.
    EXPECT_LE(QLayout::closestAcceptableSize(window.get(), window->size()).height(), window->height());

    for (int round = 0; round < 2; ++round) {
        window->toggle_maximize();
        ASSERT_TRUE(kelvarn::testing::process_events_until([&] { return window->isMaximized(); }, 5000));
        window->toggle_maximize();
        EXPECT_TRUE(kelvarn::testing::process_events_until(
            [&] { return !window->isMaximized() && window->geometry() == placed; }, 5000))
            << "round " << round << ": at " << window->x() << "," << window->y() << " " << window->width() << "x"
            << window->height();
    }
    window->hide();
    window.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
