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

QStringList logged;

void record(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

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
    const QString folders[] = {empty.path(), QDir(empty.path()).filePath(QStringLiteral("missing"))};
    for (const QString& folder : folders) {
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(record);
        const bool loaded = tt::load_toolkit_translation(folder);
        qInstallMessageHandler(previous);
        EXPECT_FALSE(loaded) << folder.toStdString();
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
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

} // namespace
