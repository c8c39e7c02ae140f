#pragma once
// One QApplication per test program, created on first use and kept to the end of the process.
// Header-only: only programs that link Qt Widgets include it.

#include <cstdlib>

#include <QApplication>

#ifdef _WIN32
#include <QDir>
#include <QFileInfo>
#endif

namespace kelvarn::testing {

#ifdef _WIN32
// Qt splits the platform text at ':', so "offscreen:configfile=C:\...\screens.json" names a file "C".
// While it lives, a screen file named with its drive is named alone instead, with its folder as the
// working folder; the platform text and the working folder are put back after.
class DriveFreePlatformText
{
public:
    DriveFreePlatformText()
    {
        const QString text = qEnvironmentVariable("QT_QPA_PLATFORM");
        const qsizetype at = text.indexOf(QLatin1String("configfile="));
        if (at < 0)
            return;
        const qsizetype start = at + qsizetype(qstrlen("configfile="));
        const QFileInfo file(text.mid(start));
        if (!file.isAbsolute())
            return;
        saved_text_ = text;
        saved_folder_ = QDir::currentPath();
        QDir::setCurrent(file.absolutePath());
        qputenv("QT_QPA_PLATFORM", (text.left(start) + file.fileName()).toUtf8());
    }
    ~DriveFreePlatformText()
    {
        if (saved_text_.isEmpty())
            return;
        qputenv("QT_QPA_PLATFORM", saved_text_.toUtf8());
        QDir::setCurrent(saved_folder_);
    }
    DriveFreePlatformText(const DriveFreePlatformText&) = delete;
    DriveFreePlatformText& operator=(const DriveFreePlatformText&) = delete;

private:
    QString saved_text_;
    QString saved_folder_;
};
#endif

inline QApplication& ensure_qt_app()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    // Outside ctest (which sets offscreen) and without a display, stay headless rather than abort.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kelvarn-tests";
    static char* argv[] = {name, nullptr};
#ifdef _WIN32
    const DriveFreePlatformText drive_free;
#endif
    static auto* app = new QApplication(argc, argv); // never destroyed: widgets may outlive main
    return *app;
}

} // namespace kelvarn::testing
