// Screenshots for a person to look at, in the day and the night scene: the save picker listing files of
// several sizes, and a table with its picked row. Not a test: it checks nothing.
//
//   kelvarn-screenshots <folder>     (run under Xvfb: xvfb-run -a build/bin/kelvarn-screenshots /tmp/shots)
//
// Writes <folder>/<name>_<day|night>.png. Runs from the build's install folder (build/bin), whose assets it
// uses; the scenes it shows are set here and never stored.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLibraryInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/shared/toolkit_translation.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"
#include "kelvarn/ui/town/town.h"

namespace {

namespace dt = kelvarn::ui::dialog_theme;
namespace town = kelvarn::ui::town;

QString out_dir;
int failures = 0;

const char* scene_name(bool day)
{
    return day ? "day" : "night";
}

void save(QWidget* widget, const char* stem, bool day)
{
    const QString file = QStringLiteral("%1/%2_%3.png").arg(out_dir, QLatin1String(stem), QLatin1String(scene_name(day)));
    if (widget->grab().save(file)) {
        std::printf("%s\n", qUtf8Printable(file));
    } else {
        std::fprintf(stderr, "kelvarn-screenshots: could not write %s\n", qUtf8Printable(file));
        ++failures;
    }
}

// Runs `then` once the painting and layout passes queued by now are done.
void after_events(std::function<void()> then)
{
    QTimer::singleShot(0, qApp, [then = std::move(then)] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        then();
    });
}

// The picker over a folder of a CSV, a PNG and a PDF file of different sizes, once it lists them.
void save_picker(bool day, const QString& folder)
{
    QTimer::singleShot(0, qApp, [day] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* picker = modal != nullptr ? modal->findChild<QFileDialog*>() : nullptr;
        if (picker == nullptr) {
            ++failures;
            return;
        }
        auto* files = picker->findChild<QFileSystemModel*>();
        auto shoot = [picker, modal, day] {
            after_events([picker, modal, day] {
                save(modal, "save_picker", day);
                picker->reject();
            });
        };
        auto* view = picker->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (files == nullptr || (view != nullptr && view->model()->rowCount(view->rootIndex()) > 0))
            shoot();
        else
            QObject::connect(files, &QFileSystemModel::directoryLoaded, picker, shoot, Qt::SingleShotConnection);
    });
    dt::themed_save_file(nullptr, QStringLiteral("저장"), QDir(folder).filePath(QStringLiteral("a.csv")),
                         QStringLiteral("CSV (*.csv)"));
}

// A themed dialog with a result table whose third row is selected, and the same with the table focused
// and its current row not selected.
void picked_rows(bool day)
{
    dt::TarnDialog frame(QStringLiteral("선택한 행"), nullptr, 520);
    auto* table = new QTableWidget(6, 3);
    table->setHorizontalHeaderLabels({QStringLiteral("닉네임"), QStringLiteral("월드"), QStringLiteral("레벨")});
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < 6; ++row) {
        table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("단풍잎%1").arg(row + 1)));
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("스카니아")));
        table->setItem(row, 2, new QTableWidgetItem(QString::number(280 - row)));
    }
    kelvarn::shared::result_view::make_keyboard_table(table);
    frame.content->addWidget(table);
    frame.resize(520, 340);
    table->selectRow(2);
    frame.show();
    QCoreApplication::processEvents();
    save(&frame, "picked_row", day);
    table->clearSelection();
    table->setFocus(Qt::TabFocusReason);
    table->selectionModel()->setCurrentIndex(table->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    QCoreApplication::processEvents();
    save(&frame, "current_row", day);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvarn-screenshots <folder>   (under Xvfb: xvfb-run -a kelvarn-screenshots DIR)\n");
        return 2;
    }
    out_dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out_dir);
    kelvarn::shared::toolkit_translation::load_toolkit_translation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    QTemporaryDir folder;
    for (const auto& [name, bytes] : {std::pair<const char*, std::size_t>{"equipment_statistics.csv", 30208},
                                      {"card.png", 1'500'000},
                                      {"report.pdf", 1}})
        std::ofstream(std::filesystem::path(folder.path().toStdString()) / name, std::ios::binary)
            << std::string(bytes, 'a');

    QWidget host;
    town::Theme theme(&host);
    for (const bool day : {true, false}) {
        app.setProperty(town::DAY_PROPERTY, day);
        theme.apply();
        save_picker(day, folder.path());
        picked_rows(day);
    }
    return failures == 0 ? 0 : 1;
}
