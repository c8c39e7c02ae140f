// The frameless main window on a real window: restored from maximized it stands where it stood
// before, at the size it had.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace fs = std::filesystem;
namespace km = kelvarn::main;

namespace {

TEST(MainWindowRestore, BackWhereItStoodBeforeMaximizing)
{
    qputenv("QT_QPA_PLATFORM", "windows");
    kelvarn::testing::ensure_qt_app();
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const fs::path root = fs::path(temp) / L"켈반 창 복원" / std::to_wstring(GetCurrentProcessId());
    fs::create_directories(root);
    kelvarn::paths::override_root(root);
    fs::create_directories(kelvarn::paths::USER_DATA_DIR());

    auto window = std::make_unique<km::IntegratedMainWindow>();
    window->flush_api_cache = [](double) { return true; };
    window->show();
    ASSERT_TRUE(kelvarn::testing::process_events_until([&] { return window->windowHandle()->isExposed(); }));
    window->switch_app(QStringLiteral("coordi"));
    const QRect placed(60, 40, 1000, 620);
    window->setGeometry(placed);
    ASSERT_TRUE(kelvarn::testing::process_events_until([&] { return window->geometry() == placed; }, 5000));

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
