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
// What an offscreen application needs on Windows, for the life of the object. The offscreen platform
// reads its fonts from a folder (Qt's own lib/fonts unless QT_QPA_FONTDIR names one), not from the
// system: it is given the system's font folder. And Qt splits the platform text at ':', so
// "offscreen:configfile=C:\...\screens.json" would name a file "C": a screen file named with its drive
// is named alone, with its folder as the working folder; text and working folder are put back after.
class OffscreenOnWindows
{
public:
    OffscreenOnWindows()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
            qputenv(
                "QT_QPA_FONTDIR",
                (qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows")) + QStringLiteral("\\Fonts")).toUtf8());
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
    ~OffscreenOnWindows()
    {
        if (saved_text_.isEmpty())
            return;
        qputenv("QT_QPA_PLATFORM", saved_text_.toUtf8());
        QDir::setCurrent(saved_folder_);
    }
    OffscreenOnWindows(const OffscreenOnWindows&) = delete;
    OffscreenOnWindows& operator=(const OffscreenOnWindows&) = delete;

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
    const OffscreenOnWindows offscreen;
#endif
    static auto* app = new QApplication(argc, argv); // never destroyed: widgets may outlive main
    return *app;
}

} // namespace kelvarn::testing
