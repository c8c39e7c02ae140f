#include "kelvarn/ui/dialog_theme/save_picker.h"

#include <utility>
#include <vector>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::dialog_theme::save_picker {
namespace {

constexpr int kDateColumn = 3; // QFileSystemModel: name, size, type, date modified

// The native settings the program keeps its choices in (the start-up screen's too).
QString setting_key(const QString& filter)
{
    return QString::fromLatin1(LAST_FOLDER_GROUP) + u'/' + kind_of(filter);
}

bool is_folder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The list's dates as a Korean Windows shows them ("2026-12-29 오후 11:58"), whatever the system's
// locale: the toolkit's file model writes them in the system's form ("PM" on an English one).
class KoreanDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return QLocale(QLocale::Korean, QLocale::SouthKorea)
                        .toString(modified, QStringLiteral("yyyy-MM-dd AP h:mm"));
            }
        return QIdentityProxyModel::data(index, role);
    }
};

// The side bar's places with their Korean names; the computer keeps the toolkit's name for it.
std::vector<std::pair<QUrl, QString>> places()
{
    std::vector<std::pair<QUrl, QString>> list{{QUrl(QStringLiteral("file:")), QString()}};
    const std::pair<QString, QString> folders[] = {
        {QDir::homePath(), QStringLiteral("홈")},
        {QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), QStringLiteral("바탕 화면")},
        {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QStringLiteral("문서")},
        {QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QStringLiteral("다운로드")},
    };
    for (const auto& [path, name] : folders) {
        if (!is_folder(path))
            continue;
        const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
        bool listed = false;
        for (const auto& place : list)
            listed = listed || place.first == url;
        if (!listed) // a missing standard folder falls back to the home folder
            list.emplace_back(url, name);
    }
    return list;
}

// Keeps the Korean names on the side bar's rows: its model renames a row after the folder whenever
// the file model reports a change of it.
void name_places(QAbstractItemModel* model, const std::vector<std::pair<QUrl, QString>>& names)
{
    constexpr int kUrlRole = Qt::UserRole + 1; // the side bar model's role of a row's address
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QUrl url = index.data(kUrlRole).toUrl();
        for (const auto& [place, name] : names)
            if (!name.isEmpty() && place == url && index.data().toString() != name)
                model->setData(index, name);
    }
}

} // namespace

QString kind_of(const QString& filter)
{
    const QString suffix = default_suffix(filter).toLower();
    return suffix.isEmpty() ? QStringLiteral("file") : suffix;
}

QString start_folder(const QString& suggested, const QString& filter)
{
    const QString path = QDir::fromNativeSeparators(suggested);
    if (path.contains(u'/') || QFileInfo(path).isAbsolute())
        return QFileInfo(path).absolutePath();
    const QString last =
        QSettings(QStringLiteral("Kelvarn"), QStringLiteral("Integrated")).value(setting_key(filter)).toString();
    if (is_folder(last))
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return is_folder(documents) ? documents : QDir::homePath();
}

void remember(const QString& path, const QString& filter)
{
    if (path.isEmpty())
        return;
    QSettings settings(QStringLiteral("Kelvarn"), QStringLiteral("Integrated"));
    settings.setValue(setting_key(filter), QFileInfo(path).absolutePath());
    settings.sync();
}

void localise(QFileDialog* picker)
{
    picker->setProxyModel(new KoreanDates(picker));
    // The Korean date is longer than the column the toolkit gives it (or restored from its last use).
    if (auto* list = picker->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const int date = list->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 오후 00:00")) + 24;
        if (list->header()->sectionSize(kDateColumn) < date)
            list->header()->resizeSection(kDateColumn, date);
    }
    const auto names = places();
    QList<QUrl> urls;
    for (const auto& place : names)
        urls << place.first;
    picker->setSidebarUrls(urls);
    auto* sidebar = picker->findChild<QListView*>(QStringLiteral("sidebar"));
    if (sidebar == nullptr || sidebar->model() == nullptr)
        return;
    QAbstractItemModel* model = sidebar->model();
    name_places(model, names);
    const auto rename = [model, names] { name_places(model, names); };
    QObject::connect(model, &QAbstractItemModel::dataChanged, picker, rename);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, picker, rename);
}

void scene_arrows(QFileDialog* picker, bool day)
{
    const QString arrow =
        QDir::fromNativeSeparators(QDir(town::ART()).filePath(QLatin1String(day ? "down-day.svg" : "down-night.svg")));
    // Qt 6.4 keeps the rules of a not yet polished widget's earlier sheet when the sheet is replaced.
    if (!picker->styleSheet().isEmpty() && !picker->testAttribute(Qt::WA_WState_Polished))
        picker->setStyleSheet(QString());
    picker->setStyleSheet(
        QStringLiteral("QComboBox::down-arrow{image:url(\"%1\");width:12px;height:12px;}").arg(arrow));
}

} // namespace kelvarn::ui::dialog_theme::save_picker
