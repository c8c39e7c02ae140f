// The themed question, prompt, save picker and the header for dialogs built elsewhere.
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/dialog_theme/save_picker.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::dialog_theme {
namespace {

QLabel* message_label(const QString& message)
{
    auto* label = new QLabel(message);
    label->setObjectName(QStringLiteral("popupLabel"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString first_filter(const QString& filters)
{
    return filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts).value(0);
}

// The characters Windows refuses in a file name. They are refused on every system: a saved file
// travels, and Explorer would not open or copy it.
constexpr QStringView REFUSED_NAME_CHARACTERS = u"\\/:*?\"<>|";
const char* const REFUSED_NAME_TEXT = "파일 이름에는 다음 문자를 사용할 수 없습니다: \\ / : * ? \" < > |";
const char* const CONTROL_TEXT = "파일 이름에는 탭이나 줄바꿈 같은 제어 문자를 사용할 수 없습니다.";
const char* const DEVICE_NAME_TEXT = "CON, PRN, AUX, NUL, COM¹~COM³, LPT¹~LPT³, COM0~COM9, LPT0~LPT9는 Windows의 "
                                     "장치 이름이라 파일 이름으로 사용할 수 없습니다.";
const char* const NAME_END_TEXT = "파일 이름은 마침표(.)나 공백으로 끝날 수 없습니다.";

// A name Windows keeps for a device, alone or before an extension ("nul", "COM3.csv", "aux .txt",
// "lpt0", "COM²"): opening it opens the device, not a file.
bool device_name(const QString& name)
{
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    if (stem.size() != 4 || !(stem.startsWith(u"COM") || stem.startsWith(u"LPT")))
        return false;
    const QChar number = stem[3];
    return (number >= u'0' && number <= u'9') || number == u'\u00B9' || number == u'\u00B2' || number == u'\u00B3';
}

QString counted(std::size_t length)
{
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(qulonglong(length)) +
           (native_file::lengths_in_bytes() ? QStringLiteral("바이트") : QStringLiteral("자"));
}

// Why the system would refuse to save at `path` for its length, counted as the system counts (bytes of
// UTF-8 on Linux, where a Hangul syllable is three; UTF-16 units on Windows); empty when it fits. The
// save writes a temporary file of a longer name beside it first, so that name must fit as well: the
// lengths said are the player's own, the limits less that tail.
QString length_refusal(const QString& path)
{
    namespace fs = std::filesystem;
    const fs::path target = path_text::from_qstring(QFileInfo(path).absoluteFilePath());
    const fs::path temp = atomic_file::write_temp_path_for(target);
    const native_file::NameLimits limits = native_file::name_limits(target.parent_path());
    const std::size_t tail = native_file::length_of(temp) - native_file::length_of(target);
    const auto room = [tail](std::size_t limit) { return limit > tail ? limit - tail : 0; };
    // A name of more than plain letters says why so few of its characters fit.
    const QString name = QFileInfo(path).fileName();
    const bool wide = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0x7F; });
    const QString per_syllable =
        native_file::lengths_in_bytes() && wide ? QStringLiteral(" (한글은 한 글자에 3바이트)") : QString();
    if (native_file::length_of(temp.filename()) > limits.name)
        return QStringLiteral("파일 이름이 너무 깁니다. 확장자까지 %1이며, %2까지 쓸 수 있습니다%3.")
            .arg(counted(native_file::length_of(target.filename())), counted(room(limits.name)), per_syllable);
    if (native_file::length_of(temp) > limits.path)
        return QStringLiteral("폴더와 파일 이름을 합친 경로가 너무 깁니다. %1이며, %2까지 쓸 수 있습니다. 이름을 "
                              "줄이거나 더 짧은 경로의 폴더를 고르세요.")
            .arg(counted(native_file::length_of(target)), counted(room(limits.path)));
    return {};
}

// Why the picker may not save under `typed` (the name box as the player wrote it, folders with '/'),
// which it resolved to `path`; empty when it may. A folder before the name must exist, as in Explorer.
QString refusal_of(const QString& typed, const QString& path)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    // Before the folder: Windows reads "a:b" as a path on drive A.
    const QString typed_name = typed.section(u'/', -1);
    const auto any_of = [&](auto&& test) {
        return std::any_of(typed_name.begin(), typed_name.end(), test) || std::any_of(name.begin(), name.end(), test);
    };
    if (any_of([](QChar c) { return REFUSED_NAME_CHARACTERS.contains(c); }))
        return QString::fromUtf8(REFUSED_NAME_TEXT);
    // Invisible in the box, and no system keeps them whole: Windows refuses them, a tab or a line end
    // breaks every list the file shows up in.
    if (any_of([](QChar c) { return c.category() == QChar::Other_Control; }))
        return QString::fromUtf8(CONTROL_TEXT);
    if (!QFileInfo(target.absolutePath()).isDir()) {
        const QString folder = typed.contains(u'/') ? typed.section(u'/', 0, -2) : target.absolutePath();
        return QStringLiteral("'%1' 폴더를 찾을 수 없습니다. 있는 폴더를 고르거나 파일 이름만 입력하세요.")
            .arg(QDir::toNativeSeparators(folder));
    }
    if (device_name(name))
        return QString::fromUtf8(DEVICE_NAME_TEXT);
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return QString::fromUtf8(NAME_END_TEXT);
    return length_refusal(path);
}

// The picker that refuses a name before it closes, with the reason under it: Windows would refuse
// such a name only at the write, with a disk error, and the player's choice would be gone. It asks
// the overwrite question there too, so a "no" keeps it open on the name.
class NamePicker : public QFileDialog
{
public:
    NamePicker(QWidget* frame, const QString& title, const QString& path, const QString& filters, QLabel* hint)
        : QFileDialog(frame, title, path, filters), hint_(hint)
    {
    }

    // A name too long for the disk says so as it is typed: the toolkit greys 저장 for a name past the
    // limit it counts in characters, and a line must say why. Called once the picker has its widgets.
    void watch_length()
    {
        QLineEdit* box = name_box();
        if (box == nullptr)
            return;
        connect(box, &QLineEdit::textChanged, this, [this] {
            try {
                const QString path = selectedFiles().value(0);
                const QString refusal = path.isEmpty() || name_box()->text().isEmpty() || QFileInfo(path).isDir()
                                            ? QString()
                                            : length_refusal(path);
                hint_->setText(refusal);
                hint_->setVisible(!refusal.isEmpty());
            } catch (...) {
                // A slot must not throw; the check at 저장 still runs.
            }
        });
    }

    void accept() override
    {
        try {
            const QString path = selectedFiles().value(0);
            if (path.isEmpty() || QFileInfo(path).isDir()) {
                // Nothing to refuse: the toolkit's own answer (nothing, or into the folder).
                QFileDialog::accept();
                return;
            }
            const QString refusal = refusal_of(typed(), path);
            hint_->setText(refusal);
            hint_->setVisible(!refusal.isEmpty());
            if (!refusal.isEmpty()) {
                if (QLineEdit* box = name_box())
                    box->setFocus(Qt::OtherFocusReason);
                return;
            }
            if (QFileInfo::exists(path)) {
                const QString question =
                    QFileInfo(path).fileName() + QStringLiteral(" 파일이 이미 있어요. 덮어쓸까요?");
                if (!themed_choice(window(), QStringLiteral("파일 덮어쓰기"), question, QStringLiteral("덮어쓰기"),
                                   QStringLiteral("취소")))
                    return;
            }
            QFileDialog::accept();
        } catch (...) {
            reject();
        }
    }

private:
    // The toolkit keeps the name box to itself; its name is its one mark.
    QLineEdit* name_box() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // The name as typed: quotes split it into several names before selectedFiles() reports them.
    QString typed() const
    {
        const QLineEdit* box = name_box();
        return box != nullptr ? QDir::fromNativeSeparators(box->text())
                              : QFileInfo(selectedFiles().value(0)).fileName();
    }

    QLabel* hint_;
};

} // namespace

QPushButton* action_button(const QString& text, bool primary)
{
    auto* button = new QPushButton(text);
    button->setObjectName(primary ? QStringLiteral("popupPrimary") : QStringLiteral("popupSecondary"));
    button->setMinimumWidth(96);
    return button;
}

QPushButton* action_row(TarnDialog* dialog, const QString& accept, const std::optional<QString>& cancel)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(9);
    row->addStretch(1);
    if (cancel) {
        QPushButton* reject = action_button(*cancel);
        QObject::connect(reject, &QPushButton::clicked, dialog, &QDialog::reject);
        row->addWidget(reject);
    }
    QPushButton* ok = action_button(accept, true);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    dialog->footer->addLayout(row);
    return ok;
}

bool themed_choice(QWidget* parent, const QString& title, const QString& message, const QString& accept_text,
                   const std::optional<QString>& reject_text)
{
    if (auto answer = ScriptedDialogs::intercept({DialogKind::Choice, title, message, {}, {}}))
        return answer->accepted;
    TarnDialog dialog(title, parent);
    dialog.content->addWidget(message_label(message));
    action_row(&dialog, accept_text, reject_text);
    return dialog.exec() == QDialog::Accepted;
}

std::pair<QString, bool> themed_text_input(QWidget* parent, const QString& title, const QString& label,
                                           const QString& text, const QString& accept_text)
{
    if (auto answer = ScriptedDialogs::intercept({DialogKind::TextInput, title, label, {}, text}))
        return {answer->text.value_or(text), answer->accepted};
    TarnDialog dialog(title, parent, 435);
    auto* guide = new QLabel(label);
    guide->setObjectName(QStringLiteral("popupLabel"));
    dialog.content->addWidget(guide);
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(label);
    field->setClearButtonEnabled(true);
    dialog.content->addWidget(field);
    QPushButton* ok = action_row(&dialog, accept_text, QStringLiteral("취소"));
    QObject::connect(field, &QLineEdit::returnPressed, ok, &QPushButton::click);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {field->text(), accepted};
}

QString default_suffix(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9]+))"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

std::pair<QString, QString> themed_save_file(QWidget* parent, const QString& title, const QString& suggested,
                                             const QString& filters)
{
    // A bare name opens where the player saved this kind of file last (their documents at first).
    const QString folder = save_picker::start_folder(suggested, first_filter(filters));
    if (auto answer = ScriptedDialogs::intercept({DialogKind::SaveFile, title, suggested, {}, filters, folder})) {
        if (!answer->accepted)
            return {};
        return {answer->path, answer->filter.isEmpty() ? first_filter(filters) : answer->filter};
    }
    TarnDialog frame(title, parent, 720);
    const QString name = QFileInfo(QDir::fromNativeSeparators(suggested)).fileName();
    auto* name_hint = new QLabel;
    name_hint->setObjectName(QStringLiteral("saveNameHint"));
    name_hint->setWordWrap(true);
    name_hint->hide();
    auto* picker = new NamePicker(&frame, title, QDir(folder).filePath(name), filters, name_hint);
    picker->setOption(QFileDialog::DontUseNativeDialog, true);
    picker->setOption(QFileDialog::DontConfirmOverwrite, true);
    picker->setAcceptMode(QFileDialog::AcceptSave);
    picker->setFileMode(QFileDialog::AnyFile);
    picker->setWindowFlags(Qt::Widget);
    picker->watch_length();
    save_picker::localise(picker);
    save_picker::scene_arrows(picker, town::is_day());
    picker->setDirectory(folder);
    picker->selectFile(name);
    frame.content->addWidget(picker);
    frame.content->addWidget(name_hint);
    frame.resize(780, 520);

    picker->setDefaultSuffix(default_suffix(picker->selectedNameFilter()));
    QObject::connect(picker, &QFileDialog::filterSelected, picker,
                     [picker](const QString& filter) { picker->setDefaultSuffix(default_suffix(filter)); });
    QObject::connect(picker, &QFileDialog::accepted, &frame, &QDialog::accept);
    QObject::connect(picker, &QFileDialog::rejected, &frame, &QDialog::reject);

    if (frame.exec() != QDialog::Accepted)
        return {};
    const QString path = picker->selectedFiles().value(0);
    save_picker::remember(path, picker->selectedNameFilter());
    return {path, picker->selectedNameFilter()};
}

PopupHeader* integrate_existing_dialog(QDialog* dialog, const std::optional<QString>& title)
{
    auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout());
    if (layout == nullptr)
        throw std::invalid_argument("Themed existing dialogs require a vertical top-level layout");
    dialog->setWindowFlag(Qt::FramelessWindowHint, true);
    shared::dark_surfaces::dark_surface(dialog, QStringLiteral("#07162A"));

    auto* header = new PopupHeader(dialog);
    header->setStyleSheet(QString::fromUtf8(INTEGRATED_HEADER_QSS));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(15, 9, 9, 9);
    const QString text = title && !title->isEmpty() ? *title : dialog->windowTitle();
    row->addWidget(new QLabel(text), 1);
    auto* close = new QPushButton(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("닫기"));
    close->setAccessibleName(QStringLiteral("창 닫기"));
    close->setFixedSize(30, 30);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    layout->insertWidget(0, header);
    settle_on_show(dialog);
    return header;
}

} // namespace kelvarn::ui::dialog_theme
