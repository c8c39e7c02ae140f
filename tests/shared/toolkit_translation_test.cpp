/*
 * Checks that loading Qt's Korean catalog translates the texts of Qt's own widgets, and that a
 * failed load leaves them English and logs one line. The first two tests catch log output by
 * swapping in a Qt message handler that fills a shared list, which they clear before the swap. An
 * installed translation holds for the whole process, so the failing case has to run before a load
 * succeeds.
 */
#include "kelvarn/shared/toolkit_translation.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include "support/qt_app.h"

namespace tt = kelvarn::shared::toolkit_translation;

namespace {

// Shared at file level because a Qt message handler is a plain function pointer and cannot capture
// a local list.
QStringList logged;

void record(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// Builds a new box on each call, so the text is looked up with the translators installed at that
// moment.
QString cancel_button_text()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

// Runs first: the catalog the next test installs stays for the rest of the program.
TEST(ToolkitTranslation, WithoutTheCatalogStaysEnglishAndLogsOneLine)
{
    kelvarn::testing::ensure_qt_app();
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // A folder without the catalog and a folder that does not exist must end the same way.
    const QString folders[] = {empty.path(), QDir(empty.path()).filePath(QStringLiteral("missing"))};
    for (const QString& folder : folders) {
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(record);
        const bool loaded = tt::load_toolkit_translation(folder);
        // Restored before any check, because a failing ASSERT returns at once and would leave the
        // handler installed for later tests.
        qInstallMessageHandler(previous);
        EXPECT_FALSE(loaded) << folder.toStdString();
        // Must be an ASSERT: front() below is undefined on an empty list.
        ASSERT_EQ(logged.size(), 1) << folder.toStdString();
        EXPECT_TRUE(logged.front().contains(QLatin1String(tt::CATALOG)));
        EXPECT_TRUE(logged.front().contains(folder));
    }
    EXPECT_EQ(cancel_button_text(), QStringLiteral("Cancel"));
}

TEST(ToolkitTranslation, TheDistributionCatalogTurnsToolkitTextsKorean)
{
    kelvarn::testing::ensure_qt_app();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("qtbase_ko.qm"))))
        << "qt6-translations-l10n is not installed in " << folder.toStdString();
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(record);
    const bool loaded = tt::load_toolkit_translation(folder);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(cancel_button_text(), QStringLiteral("취소"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("저장"));
    // translate() returns the source text when it finds nothing, so any difference proves that a
    // translation was found.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// What the catalog lacks: the file types of the file dialog's 형식 column and its side bar's menu.
TEST(ToolkitTranslation, TheCatalogsGapsAreKoreanToo)
{
    kelvarn::testing::ensure_qt_app();
    // Loaded again so that this test also works when run alone; after the test above it is a
    // repeated load, which must succeed too.
    ASSERT_TRUE(tt::load_toolkit_translation(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // Each row holds context, source text, disambiguation and expected text. The disambiguation is
    // part of the lookup, and nullptr means there is none.
    const char* cases[][4] = {
        {"QAbstractFileIconProvider", "File Folder", "Match Windows Explorer", "파일 폴더"},
        {"QAbstractFileIconProvider", "Folder", "All other platforms", "폴더"},
        {"QAbstractFileIconProvider", "Drive", nullptr, "드라이브"},
        {"QAbstractFileIconProvider", "Shortcut", "All other platforms", "바로 가기"},
        {"QSidebar", "Remove", nullptr, "제거"},
        {"QFileSystemModel", "Date Modified", nullptr, "수정한 날짜"}, // the catalog's own, unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c[0], c[1], c[2]), QString::fromUtf8(c[3])) << c[1];
    // An unknown text in a context that has added translations must come back unchanged, not
    // empty.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Not a text"), QStringLiteral("Not a text"));
}

} // namespace
