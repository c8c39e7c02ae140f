/*
 * Builds the failure text and a callback that shows it as a warning.
 */
#include "kelvarn/ui/row_failure.h"

#include "kelvarn/ui/common_shell/common_shell.h"

namespace kelvarn::ui::row_failure {

QString message(const char* what, const QString& cause)
{
    QString text = QString::fromUtf8(what);
    if (!cause.trimmed().isEmpty())
        text += QStringLiteral("\n원인: ") + cause.trimmed();
    return text;
}

// `what` is captured as a bare pointer, so its text must outlive the report, as the header's
// constants do.
shared::result_view::Report notice(QWidget* parent, const QString& title, const char* what)
{
    return [owner = QPointer<QWidget>(parent), title, what](const QString& cause) {
        if (owner == nullptr)
            return;
        common_shell::show_notice(owner, title, message(what, cause), QStringLiteral("warning"));
    };
}

} // namespace kelvarn::ui::row_failure
