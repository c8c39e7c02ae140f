// A dialog moved to another screen (a smaller one, as a laptop's beside a monitor) is fitted to that
// screen's work area.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace kelvarn::testing {
namespace {

// Before the first QApplication: a 1920 x 1080 monitor and, right of it, a laptop screen of 1280 x 720
// (what a 1920 x 1080 one at 150 % leaves a program).
bool two_screens()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform).rfind("offscreen", 0) != 0)
        return false;
    const std::filesystem::path config = make_temp_dir("kelvarn-two-screens") / "screens.json";
    std::ofstream(config) << R"({"screens":[)"
                             R"({"name":"Monitor","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"dpr":1},)"
                             R"({"name":"Laptop","x":1920,"y":0,"width":1280,"height":720,"logicalDpi":96,"dpr":1}]})";
    set_env("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
    ensure_qt_app();
    return true;
}

TEST(DialogScreenChange, FittedToTheScreenItMovesTo)
{
    if (!two_screens())
        GTEST_SKIP() << "needs the offscreen platform";
    QScreen* monitor = nullptr;
    QScreen* laptop_screen = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        (screen->name() == QLatin1String("Monitor") ? monitor : laptop_screen) = screen;
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(laptop_screen, nullptr);
    QWidget opener;
    opener.setGeometry(monitor->availableGeometry().adjusted(100, 100, -100, -100));
    opener.show();
    QDialog dialog(&opener, Qt::Dialog | Qt::FramelessWindowHint); // as the program's dialogs
    auto* layout = new QVBoxLayout(&dialog);
    auto* body = new QLabel(QStringLiteral("본문"));
    body->setMinimumSize(900, 760);
    layout->addWidget(body);
    dialog.resize(1000, 820);
    ui::dialog_theme::settle_on_show(&dialog);
    dialog.show();
    ASSERT_TRUE(process_events_until([&] { return dialog.isVisible(); }));
    ASSERT_EQ(dialog.screen(), monitor);
    EXPECT_EQ(dialog.size(), QSize(1000, 820));

    const QRect laptop = laptop_screen->availableGeometry();
    dialog.move(laptop.topLeft() + QPoint(40, 30));
    if (dialog.screen() != laptop_screen) // the platform follows the window only on some systems
        dialog.windowHandle()->setScreen(laptop_screen);
    ASSERT_TRUE(process_events_until([&] { return dialog.screen() == laptop_screen; }, 5000));
    EXPECT_TRUE(process_events_until([&] { return laptop.contains(dialog.frameGeometry()); }, 5000))
        << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height() << " in " << laptop.x()
        << "," << laptop.y() << " " << laptop.width() << "x" << laptop.height();
}

} // namespace
} // namespace kelvarn::testing
