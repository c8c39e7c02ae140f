// Shots of the themed dialogs: the save picker, a result table's picked row, the date picker's calendar.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "shots.h"
#include "ui/shared_scenes.h"

namespace kelvarn::tools::screenshots {

namespace dt = ui::dialog_theme;

// The picker over a folder of a CSV, a PNG and a PDF file of different sizes (those of the chosen type
// shown), once its list has them.
void save_picker(bool day)
{
    QWidget host;
    put_scene(&host, day);
    QTemporaryDir folder;
    for (const auto& [name, bytes] : {std::pair<const char*, std::size_t>{"equipment_statistics.csv", 30208},
                                      {"card.png", 1'500'000},
                                      {"report.pdf", 1}})
        std::ofstream(std::filesystem::path(folder.path().toStdString()) / name, std::ios::binary)
            << std::string(bytes, 'a');
    when_modal([day](QWidget* dialog) {
        auto* picker = dialog->findChild<QFileDialog*>();
        if (picker == nullptr) {
            dialog->close();
            return;
        }
        auto shoot = [picker, dialog, day] {
            save(dialog, QStringLiteral("save_picker"), day);
            picker->reject();
        };
        auto* view = picker->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* files = picker->findChild<QFileSystemModel*>();
        if (files == nullptr || (view != nullptr && view->model()->rowCount(view->rootIndex()) > 0))
            shoot();
        else
            QObject::connect(files, &QFileSystemModel::directoryLoaded, picker, shoot, Qt::SingleShotConnection);
    });
    dt::themed_save_file(nullptr, QStringLiteral("저장"), QDir(folder.path()).filePath(QStringLiteral("a.csv")),
                         QStringLiteral("CSV (*.csv)"));
}

// The save dialog with the toolkit's Korean texts, as the statistics' PDF export opens it.
void save_dialog_korean(bool day)
{
    QWidget host;
    host.resize(1060, 670);
    host.show();
    put_scene(&host, day);
    when_modal([day](QWidget* dialog) {
        save(dialog, QStringLiteral("save_dialog"), day);
        dialog->close();
    });
    dt::themed_save_file(&host, QStringLiteral("PDF 문서 저장"), QStringLiteral("Kelvarn_statistics.pdf"),
                         QStringLiteral("PDF 문서 (*.pdf)"));
}

// A themed dialog with a result table whose third row is selected, then the same table focused with its
// fourth row current and nothing selected.
void picked_rows(bool day)
{
    QWidget host;
    put_scene(&host, day);
    dt::TarnDialog frame(QStringLiteral("선택한 행"), nullptr, 520);
    auto* table = new shared::result_view::KeyboardTable(6, 3);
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
    shared::result_view::make_keyboard_table(table);
    frame.content->addWidget(table);
    frame.resize(520, 340);
    table->selectRow(2);
    frame.show();
    save(&frame, QStringLiteral("picked_row"), day);
    table->clearSelection();
    table->setFocus(Qt::TabFocusReason);
    table->selectionModel()->setCurrentIndex(table->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    save(&frame, QStringLiteral("current_row"), day);
}

// A picker on a page sheet, its calendar dropped down on March 2025 with the range 2025-02-25 to
// 2025-03-20.
void calendar_popup(bool day)
{
    std::unique_ptr<QWidget> page;
    auto* picker = testing::drop_calendar(page, day);
    save(picker->menu, QStringLiteral("calendar_popup"), day);
    picker->menu->close();
}

} // namespace kelvarn::tools::screenshots
