// The themed question, prompt, save picker and the header for dialogs built elsewhere.
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

#include <algorithm>
#include <stdexcept>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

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

// The name the player typed (the picker's name box; a folder before it is a path, as in Explorer).
bool refused_name(const QString& typed)
{
    const QString name = typed.section(QLatin1Char('/'), -1);
    return std::any_of(name.begin(), name.end(), [](QChar c) { return REFUSED_NAME_CHARACTERS.contains(c); });
}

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
    auto* picker = new QFileDialog(&frame, title, QDir(folder).filePath(name), filters);
    picker->setOption(QFileDialog::DontUseNativeDialog, true);
    picker->setOption(QFileDialog::DontConfirmOverwrite, true);
    picker->setAcceptMode(QFileDialog::AcceptSave);
    picker->setFileMode(QFileDialog::AnyFile);
    picker->setWindowFlags(Qt::Widget);
    save_picker::localise(picker);
    save_picker::scene_arrows(picker, town::is_day());
    picker->setDirectory(folder);
    picker->selectFile(name);
    frame.content->addWidget(picker);
    auto* name_hint = new QLabel(QString::fromUtf8(REFUSED_NAME_TEXT));
    name_hint->setObjectName(QStringLiteral("saveNameHint"));
    name_hint->setWordWrap(true);
    name_hint->hide();
    frame.content->addWidget(name_hint);
    frame.resize(780, 520);

    picker->setDefaultSuffix(default_suffix(picker->selectedNameFilter()));
    QObject::connect(picker, &QFileDialog::filterSelected, picker,
                     [picker](const QString& filter) { picker->setDefaultSuffix(default_suffix(filter)); });
    QObject::connect(picker, &QFileDialog::accepted, &frame, [picker, name_hint, &frame] {
        try {
            const QString path = picker->selectedFiles().value(0);
            if (path.isEmpty()) {
                picker->show();
                return;
            }
            // On Windows such a name fails only at the write, with a system error; it is told here.
            auto* name_box = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            const QString typed =
                name_box != nullptr ? QDir::fromNativeSeparators(name_box->text()) : QFileInfo(path).fileName();
            const bool refused = refused_name(typed) || refused_name(QFileInfo(path).fileName());
            name_hint->setVisible(refused);
            if (refused) {
                picker->show();
                if (name_box != nullptr)
                    name_box->setFocus(Qt::OtherFocusReason);
                return;
            }
            if (QFileInfo::exists(path)) {
                const QString question =
                    QFileInfo(path).fileName() + QStringLiteral(" 파일이 이미 있어요. 덮어쓸까요?");
                if (!themed_choice(&frame, QStringLiteral("파일 덮어쓰기"), question, QStringLiteral("덮어쓰기"),
                                   QStringLiteral("취소"))) {
                    picker->show();
                    return;
                }
            }
            frame.accept();
        } catch (...) {
            frame.reject();
        }
    });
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
