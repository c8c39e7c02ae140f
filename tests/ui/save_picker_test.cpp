// The save picker's start folder (the player's documents, then the last folder of each kind, kept in
// the native settings) and its places and list in Korean, on the real non-native dialog offscreen.

#include "kelvarn/ui/dialog_theme/save_picker.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <utility>
#include <string>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <gtest/gtest.h>

#include "kelvarn/base/path_text.h"
#include "kelvarn/shared/toolkit_translation.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/town/town.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

// Readable failures: the texts compared are paths and Korean names.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

namespace dt = kelvarn::ui::dialog_theme;
namespace fs = std::filesystem;
using kelvarn::testing::later;

// Removes the program's temporary folder when the program ends.
struct RemovedAtExit
{
    fs::path folder;
    ~RemovedAtExit()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// One temporary home per program (on Linux the standard folders live below it; Windows keeps its
// own) and native settings of its own.
const fs::path& process_temp()
{
    static const RemovedAtExit temp{[] {
        const fs::path dir = fs::canonical(kelvarn::testing::make_temp_dir("kelvarn-save-picker"));
#ifndef _WIN32
        kelvarn::testing::set_env("HOME", dir / "home");
        kelvarn::testing::set_env("XDG_CONFIG_HOME", dir / "home" / ".config");
        for (const char* folder : {"Desktop", "Documents", "Downloads"})
            fs::create_directories(dir / "home" / folder);
#endif
        kelvarn::testing::isolate_native_settings(dir / "settings");
        return dir;
    }()};
    return temp.folder;
}

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

class SavePicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        process_temp();
        kelvarn::testing::ensure_qt_app();
        QSettings(QStringLiteral("Kelvarn"), QStringLiteral("Integrated")).remove(dt::save_picker::LAST_FOLDER_GROUP);
        static int counter = 0;
        dir_ = process_temp() / kelvarn::path_text::from_utf8("저장 " + std::to_string(++counter));
        fs::create_directories(dir_);
        ASSERT_TRUE(QFileInfo(documents()).isDir()) << documents().toStdString();
    }

    QString dir() const { return QDir::fromNativeSeparators(kelvarn::path_text::to_qstring(dir_)); }

    static QFileDialog* picker() { return QApplication::activeModalWidget()->findChild<QFileDialog*>(); }

    // Opens the picker for `suggested`, notes the folder it opened in and saves `name` in `into`.
    static QString save(const QString& suggested, const QString& filter, const QString& into, const QString& name,
                        QString* opened_in)
    {
        later([&] {
            QFileDialog* p = picker();
            *opened_in = p->directory().absolutePath();
            p->setDirectory(into);
            p->selectFile(name);
            p->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        });
        return dt::themed_save_file(nullptr, QStringLiteral("저장"), suggested, filter).first;
    }

    fs::path dir_;
};

TEST_F(SavePicker, ABareNameOpensInDocumentsThenWhereItsKindWasSavedLast)
{
    const QString csv = QStringLiteral("CSV (*.csv)"), png = QStringLiteral("PNG 이미지 (*.png)");
    QString opened;
    EXPECT_EQ(save(QStringLiteral("equipment_statistics.csv"), csv, dir(), QStringLiteral("a"), &opened),
              QDir(dir()).filePath(QStringLiteral("a.csv")));
    EXPECT_EQ(opened, QDir(documents()).absolutePath());

    save(QStringLiteral("equipment_statistics.csv"), csv, dir(), QStringLiteral("b"), &opened);
    EXPECT_EQ(opened, dir());
    save(QStringLiteral("card.png"), png, documents(), QStringLiteral("card"), &opened);
    EXPECT_EQ(opened, QDir(documents()).absolutePath()); // another kind keeps its own folder

    // Kept in the native settings, so a later run opens there too; the seam reports the same folder.
    EXPECT_EQ(QSettings(QStringLiteral("Kelvarn"), QStringLiteral("Integrated"))
                  .value(QStringLiteral("dialogs/last_save_folder/csv"))
                  .toString(),
              dir());
    {
        dt::ScriptedDialogs script;
        dt::themed_save_file(nullptr, QStringLiteral("CSV"), QStringLiteral("kelvarn_unified_results.csv"), csv);
        dt::themed_save_file(nullptr, QStringLiteral("CSV"), QDir(documents()).filePath(QStringLiteral("x.csv")), csv);
        ASSERT_EQ(script.records().size(), 2u);
        EXPECT_EQ(script.records()[0].folder, dir());
        EXPECT_EQ(script.records()[1].folder, QDir(documents()).absolutePath()); // a path opens where it names
    }

    // A remembered folder that is gone gives way to the documents again.
    fs::remove_all(dir_);
    save(QStringLiteral("equipment_statistics.csv"), csv, documents(), QStringLiteral("c"), &opened);
    EXPECT_EQ(opened, QDir(documents()).absolutePath());
}

TEST_F(SavePicker, CancellingRemembersNothing)
{
    later([] { picker()->reject(); });
    dt::themed_save_file(nullptr, QStringLiteral("저장"), QDir(dir()).filePath(QStringLiteral("a.pdf")),
                         QStringLiteral("PDF 문서 (*.pdf)"));
    EXPECT_FALSE(QSettings(QStringLiteral("Kelvarn"), QStringLiteral("Integrated"))
                     .contains(QStringLiteral("dialogs/last_save_folder/pdf")));
}

// Waits for the event `done` looks for, at most 20 s.
bool wait_for(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST_F(SavePicker, PlacesTypesAndDatesAreKorean)
{
    ASSERT_TRUE(kelvarn::shared::toolkit_translation::load_toolkit_translation(
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    fs::create_directories(dir_ / kelvarn::path_text::from_utf8("하위 폴더"));
    std::ofstream(dir_ / "old.csv") << "a";
    const QDateTime stamp(QDate(2026, 12, 29), QTime(23, 58));
    ASSERT_TRUE(kelvarn::testing::set_modified_time(dir_ / "old.csv", double(stamp.toSecsSinceEpoch())));

    QStringList places, row_texts;
    later([&] {
        QFileDialog* p = picker();
        QAbstractItemModel* side = p->findChild<QListView*>(QStringLiteral("sidebar"))->model();
        for (int row = 0; row < side->rowCount(); ++row)
            places << side->index(row, 0).data().toString();
        QAbstractItemModel* list = p->findChild<QTreeView*>(QStringLiteral("treeView"))->model();
        const QModelIndex root = p->findChild<QTreeView*>(QStringLiteral("treeView"))->rootIndex();
        const auto find = [&](const QString& name) {
            for (int row = 0; row < list->rowCount(root); ++row)
                if (list->index(row, 0, root).data().toString() == name)
                    return row;
            return -1;
        };
        wait_for([&] {
            return find(QStringLiteral("old.csv")) >= 0 && find(QStringLiteral("하위 폴더")) >= 0 &&
                   !list->index(find(QStringLiteral("하위 폴더")), 2, root).data().toString().isEmpty();
        });
        row_texts << list->index(find(QStringLiteral("old.csv")), 3, root).data().toString()
                  << list->index(find(QStringLiteral("하위 폴더")), 2, root).data().toString();
        p->reject();
    });
    dt::themed_save_file(nullptr, QStringLiteral("저장"), QDir(dir()).filePath(QStringLiteral("a.csv")),
                         QStringLiteral("CSV (*.csv)"));

#ifdef _WIN32
    const QString computer = QStringLiteral("내 컴퓨터"), folder_type = QStringLiteral("파일 폴더");
#else
    const QString computer = QStringLiteral("컴퓨터"), folder_type = QStringLiteral("폴더");
#endif
    EXPECT_EQ(places, QStringList({computer, QStringLiteral("홈"), QStringLiteral("바탕 화면"), QStringLiteral("문서"),
                                   QStringLiteral("다운로드")}));
    EXPECT_EQ(row_texts, QStringList({QStringLiteral("2026-12-29 오후 11:58"), folder_type}));
}

// Sizes and kinds as the system's file manager writes them in Korean (Explorer's whole kilobytes,
// rounded up, on Windows), whatever the locale the tests run under (C), each text of the size, kind
// and date columns with its header inside its column, and each place of the side bar whole.
TEST_F(SavePicker, SizesAndKindsAreKoreanAndFitTheirColumns)
{
    ASSERT_TRUE(kelvarn::shared::toolkit_translation::load_toolkit_translation(
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    struct Case
    {
        const char* name;
        std::streamsize bytes;
        const char* size;
    };
#ifdef _WIN32
    const Case cases[] = {{"empty.csv", 0, "0 KB"},
                          {"one.csv", 1, "1 KB"},
                          {"whole.csv", 29 * 1024, "29 KB"},
                          {"over.csv", 29 * 1024 + 1, "30 KB"},
                          {"large.csv", 1'500'000, "1,465 KB"}};
#else
    const Case cases[] = {{"empty.csv", 0, "0 바이트"},
                          {"one.csv", 1, "1 바이트"},
                          {"whole.csv", 29 * 1024, "29.00 KiB"},
                          {"over.csv", 30208, "29.50 KiB"},
                          {"large.csv", 1'500'000, "1.43 MiB"}};
#endif
    for (const Case& c : cases)
        std::ofstream(dir_ / c.name, std::ios::binary) << std::string(size_t(c.bytes), 'a');

    QStringList sizes, kinds;
    QString header_fault, fit_fault;
    double ratio = 1.0;
    later([&] {
        QFileDialog* p = picker();
        auto* view = p->findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* list = view->model();
        const auto find = [&](const QString& name) {
            for (int row = 0; row < list->rowCount(view->rootIndex()); ++row)
                if (list->index(row, 0, view->rootIndex()).data().toString() == name)
                    return row;
            return -1;
        };
        wait_for([&] {
            for (const Case& c : cases)
                if (find(QString::fromUtf8(c.name)) < 0)
                    return false;
            return true;
        });
        // The view pads a cell's text by the focus frame on both sides; a header, by its margins.
        const int cell_room = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const int header_room = 2 * view->header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view);
        for (int column = 1; column <= 3; ++column) {
            const int width = view->header()->sectionSize(column);
            const QString head = list->headerData(column, Qt::Horizontal).toString();
            if (view->header()->fontMetrics().horizontalAdvance(head) + std::max(header_room, 12) > width)
                header_fault += head + u' ';
            for (const Case& c : cases) {
                const QString text =
                    list->index(find(QString::fromUtf8(c.name)), column, view->rootIndex()).data().toString();
                if (view->fontMetrics().horizontalAdvance(text) + cell_room > width)
                    fit_fault += QStringLiteral("%1 \"%2\" in %3 px; ").arg(head, text).arg(width);
            }
        }
        // The runs on a real window under wine at a display scaling really have it.
        if (const QByteArray dpi = qgetenv("KELVARN_WINE_DPI"); !dpi.isEmpty())
            ratio = p->devicePixelRatioF() * 96.0 / dpi.toDouble();
        // Each place of the side bar whole in the width it is shown in, with its icon and padding.
        auto* side = p->findChild<QListView*>(QStringLiteral("sidebar"));
        for (int row = 0; row < side->model()->rowCount(); ++row) {
            const QModelIndex place = side->model()->index(row, 0);
            const int needed = side->sizeHintForIndex(place).width();
            const int shown = std::min(side->visualRect(place).width(), side->viewport()->width());
            if (needed > shown)
                fit_fault +=
                    QStringLiteral("\"%1\" %2 px in %3 px; ").arg(place.data().toString()).arg(needed).arg(shown);
        }
        for (const Case& c : cases) {
            const int row = find(QString::fromUtf8(c.name));
            sizes << list->index(row, 1, view->rootIndex()).data().toString();
            kinds << list->index(row, 2, view->rootIndex()).data().toString();
        }
        p->reject();
    });
    dt::themed_save_file(nullptr, QStringLiteral("저장"), QDir(dir()).filePath(QStringLiteral("a.csv")),
                         QStringLiteral("CSV (*.csv)"));

    QStringList expected_sizes;
    for (const Case& c : cases)
        expected_sizes << QString::fromUtf8(c.size);
    EXPECT_EQ(sizes, expected_sizes);
#ifdef _WIN32
    const QString kind = QStringLiteral("CSV 파일"); // as Explorer names a kind it has no description of
#else
    const QString kind = QStringLiteral("CSV 문서");
#endif
    EXPECT_EQ(kinds, QStringList(std::size(cases), kind));
    EXPECT_EQ(header_fault, QString());
    EXPECT_EQ(fit_fault, QString());
    EXPECT_DOUBLE_EQ(ratio, 1.0);
}

} // namespace
