/*
 * Shows a modal message with one button, unless a dialog script answers in its place; the level
 * picks the hint word above the message.
 */
#include "kelvarn/ui/common_shell/common_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kelvarn/ui/dialog_theme/dialog_theme.h"

namespace kelvarn::ui::common_shell {

namespace dt = dialog_theme;

namespace {

// The level changes only this word.
QString notice_hint(const QString& level)
{
    // The comparison is exact and case sensitive; any level other than these two falls through to
    // the plain notice word.
    if (level == QLatin1String("warning"))
        return QStringLiteral("주의");
    if (level == QLatin1String("error"))
        return QStringLiteral("오류");
    return QStringLiteral("안내");
}

} // namespace

void show_notice(QWidget* parent, const QString& title, const QString& message, const QString& level,
                 const QString& button_text)
{
    // Must come before the dialog is built: when the script takes the notice, no window opens and
    // the caller goes on at once.
    if (dt::ScriptedDialogs::intercept({dt::DialogKind::Notice, title, message, level, {}}))
        return;
    dt::TarnDialog dialog(title, parent, 420);
    auto* hint = new QLabel(notice_hint(level));
    hint->setObjectName(QStringLiteral("popupHint"));
    dialog.content->addWidget(hint);
    auto* label = new QLabel(message);
    label->setObjectName(QStringLiteral("popupLabel"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog.content->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* ok = dt::action_button(button_text, true);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(ok);
    dialog.footer->addLayout(row);
    // Blocks in a nested event loop until the dialog is closed. The dialog lives on the stack, so
    // it and its child widgets are gone when the function returns.
    dialog.exec();
}

} // namespace kelvarn::ui::common_shell
