#include "kelvarn/ui/dialog_theme/save_picker.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSettings>
#include <QStyle>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QXmlStreamReader>

#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::dialog_theme::save_picker {
namespace {

// The picker's tool buttons and their pictures in ART ("<picture>-day.svg", "<picture>-night.svg"): the
// style's own are drawn for a light ground, white squares on the night scene.
constexpr std::pair<const char*, const char*> PICKER_BUTTONS[] = {
    {"backButton", "back"},          {"forwardButton", "forward"},
    {"toParentButton", "folder-up"}, {"newFolderButton", "new-folder"},
    {"listModeButton", "view-list"}, {"detailModeButton", "view-detail"},
};
const char* const PICKER_BUTTONS_QSS =
    "QToolButton{background:#102842;border:1px solid #31577E;border-radius:6px;padding:3px;}"
    "QToolButton:hover,QToolButton:focus{border-color:#6998CB;}"
    "QToolButton:checked{background:#63BAFF;border-color:#6998CB;}"
    "QToolButton:disabled{background:#0B1B31;}";

// QFileSystemModel: name, size, type, date modified
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
// Room beside a column's widest text for the view's padding and the header's sort arrow.
constexpr int kColumnRoom = 24;

// The native settings the program keeps its choices in (the start-up screen's too).
QString setting_key(const QString& filter)
{
    return QString::fromLatin1(LAST_FOLDER_GROUP) + u'/' + kind_of(filter);
}

bool is_folder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QLocale korean()
{
    return QLocale(QLocale::Korean, QLocale::SouthKorea);
}

#ifdef _WIN32
// A file's size as Explorer writes it: whole kilobytes, rounded up ("29 KB", "1,465 KB").
QString size_text(qint64 bytes)
{
    return korean().toString((std::max<qint64>(bytes, 0) + 1023) / 1024) + QStringLiteral(" KB");
}

// The widest sizes the list shows.
QStringList widest_sizes()
{
    return {size_text(qint64(999'999'999) * 1024)};
}

// A kind of file as Explorer names one it has no description of ("CSV 파일"): the toolkit names it
// in the language of the program's locale.
QString kind_text(const QFileInfo& file)
{
    const QString suffix = file.suffix();
    return suffix.isEmpty() ? QStringLiteral("파일") : suffix.toUpper() + QStringLiteral(" 파일");
}
#else
QString size_text(qint64 bytes)
{
    return korean().formattedDataSize(bytes);
}

QStringList widest_sizes()
{
    return {size_text(1023), size_text(1023 * 1024 + 1013), size_text(qint64(1023) * 1024 * 1024 * 1024 + 1013)};
}

// The Korean name of a kind of file, as a Korean desktop shows it: the toolkit names it in the
// language of the program's locale, and the system's database holds every language's.
QString korean_comment(const QMimeType& type)
{
    const QString file =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime/%1.xml").arg(type.name()));
    QFile in(file);
    if (!file.isEmpty() && in.open(QIODevice::ReadOnly)) {
        QXmlStreamReader xml(&in);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("comment") &&
                xml.attributes().value(QLatin1String("xml:lang")) == QLatin1String("ko"))
                return xml.readElementText();
    }
    return type.comment().isEmpty() ? type.name() : type.comment();
}

QString kind_text(const QFileInfo& file)
{
    return korean_comment(QMimeDatabase().mimeTypeForFile(file));
}
#endif

// The list in Korean whatever the system's locale (the toolkit's file model writes sizes, kinds and
// dates in the system's language and form): dates as a Korean Windows writes them ("2026-12-29 오후
// 11:58"), sizes and kinds as the system's file manager writes them in Korean.
class KoreanList : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                switch (index.column()) {
                case kDateColumn:
                    if (const QDateTime modified = files->lastModified(source); modified.isValid())
                        return korean().toString(modified, QStringLiteral("yyyy-MM-dd AP h:mm"));
                    break;
                case kSizeColumn:
                    if (!files->isDir(source))
                        return size_text(files->size(source));
                    break;
                case kTypeColumn:
                    if (!files->isDir(source))
                        return kind_of_file(files, source);
                    break;
                default:
                    break;
                }
            }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // Looked up once for each kind the toolkit names and each suffix.
    QString kind_of_file(const QFileSystemModel* files, const QModelIndex& source) const
    {
        const QFileInfo file = files->fileInfo(source);
        const QString key = files->type(source) + u'\n' + file.suffix();
        auto found = kinds_.constFind(key);
        if (found == kinds_.constEnd())
            found = kinds_.insert(key, kind_text(file));
        return *found;
    }

    mutable QHash<QString, QString> kinds_;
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

// The side bar at least as wide as its widest place with its icon, so that no name is cut: the
// toolkit sizes it for its first row only. Measured again whenever the names, the font or the style
// (the dialog's sheet, the screen's scaling) change.
class WholePlaces : public QObject
{
public:
    explicit WholePlaces(QListView* sidebar) : QObject(sidebar), sidebar_(sidebar)
    {
        sidebar->installEventFilter(this);
        QAbstractItemModel* model = sidebar->model();
        connect(model, &QAbstractItemModel::dataChanged, this, &WholePlaces::fit);
        connect(model, &QAbstractItemModel::rowsInserted, this, &WholePlaces::fit);
        connect(model, &QAbstractItemModel::modelReset, this, &WholePlaces::fit);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ScreenChangeInternal:
            fit();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        QAbstractItemModel* model = sidebar_->model();
        int widest = 0;
        for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
            widest = std::max(widest, sidebar_->sizeHintForIndex(model->index(row, 0)).width());
        // Room for the vertical bar too: a short dialog shows it and takes its width from the places.
        const int width = widest + 2 * sidebar_->frameWidth() +
                          sidebar_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar_);
        if (sidebar_->minimumWidth() != width)
            sidebar_->setMinimumWidth(width);
    }

    QListView* sidebar_;
};

// Each column at least as wide as the widest text it shows, its header's included.
void fit_columns(QTreeView* list)
{
    const QFontMetrics text = list->fontMetrics();
    const QFontMetrics head = list->header()->fontMetrics();
    const std::pair<int, QStringList> widest[] = {
        {kSizeColumn, widest_sizes()},
        {kTypeColumn,
         {QStringLiteral("CSV 문서"), QStringLiteral("PNG 그림"), QStringLiteral("PDF 문서"),
          QStringLiteral("파일 폴더")}},
        {kDateColumn, {QStringLiteral("0000-00-00 오후 00:00")}},
    };
    for (const auto& [column, samples] : widest) {
        int width = head.horizontalAdvance(list->model()->headerData(column, Qt::Horizontal).toString());
        for (const QString& sample : samples)
            width = std::max(width, text.horizontalAdvance(sample));
        width += kColumnRoom;
        if (list->header()->sectionSize(column) < width)
            list->header()->resizeSection(column, width);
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
    picker->setProxyModel(new KoreanList(picker));
    // The Korean texts are longer than the columns the toolkit gives them (or restored from their last use).
    if (auto* list = picker->findChild<QTreeView*>(QStringLiteral("treeView")))
        fit_columns(list);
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
    new WholePlaces(sidebar);
}

void scene_arrows(QFileDialog* picker, bool day)
{
    const QString arrow =
        QDir::fromNativeSeparators(QDir(town::ART()).filePath(QLatin1String(day ? "down-day.svg" : "down-night.svg")));
    // The buttons in the dark blue design, toned for the scene with the rest of the sheet.
    town::set_toned_sheet(
        picker, QStringLiteral("QComboBox::down-arrow{image:url(\"%1\");width:12px;height:12px;}").arg(arrow) +
                    QLatin1String(PICKER_BUTTONS_QSS));
    scene_buttons(picker, day);
}

void scene_buttons(QFileDialog* picker, bool day)
{
    for (const auto& [name, picture] : PICKER_BUTTONS) {
        auto* button = picker->findChild<QToolButton*>(QLatin1String(name));
        if (button == nullptr)
            continue;
        const QString file =
            QDir(town::ART())
                .filePath(
                    QStringLiteral("%1-%2.svg").arg(QLatin1String(picture), QLatin1String(day ? "day" : "night")));
        button->setIcon(QIcon(file));
        button->setIconSize(QSize(16, 16));
    }
}

} // namespace kelvarn::ui::dialog_theme::save_picker
