#include "kelvarn/shared/clear_button.h"

#include <memory>

#include <QLineEdit>

namespace kelvarn::shared::clear_button {

void enable_when_filled(QLineEdit* edit)
{
    if (!edit->text().isEmpty()) {
        edit->setClearButtonEnabled(true);
        return;
    }
    // The connection ends itself after the first filling; the lambda holds it, so it goes with the lambda.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, connection](const QString& text) {
        if (text.isEmpty())
            return;
        edit->setClearButtonEnabled(true);
        QObject::disconnect(*connection);
    });
}

} // namespace kelvarn::shared::clear_button
