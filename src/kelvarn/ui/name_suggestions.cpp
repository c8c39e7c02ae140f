#include "kelvarn/ui/name_suggestions.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QStringList>

#include "kelvarn/base/py.h"

namespace kelvarn::ui::name_suggestions {
namespace {

const char* const LIST_QSS = "QListView{background:#10263F;color:#EDF5FF;border:1px solid #365777;"
                             "selection-background-color:#245B85;selection-color:#FFFFFF;padding:4px;}"
                             "QListView::item{min-height:25px;padding:3px 6px;}";

void show(QLineEdit* edit, QCompleter* completer, const QString& text)
{
    // QCompleter's own splitPath answers with the current prefix, not the path, for a plain list model;
    // setting the prefix to the text first makes that the whole text. A completer that splits the path
    // itself (the comma-aware one) does not look at the prefix.
    completer->setCompletionPrefix(text);
    const QStringList parts = completer->splitPath(text);
    const QString prefix = parts.isEmpty() ? QString() : py::qs(py::strip(py::u8(parts.back())));
    completer->setCompletionPrefix(prefix);
    if (!prefix.isEmpty() && edit->hasFocus() && completer->completionCount() > 0)
        completer->complete();
    else
        completer->popup()->hide();
}

} // namespace

void attach_suggestions(QLineEdit* edit, QCompleter* completer)
{
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(8);
    // Every entry is one line: uniform rows spare the list measuring each one, which for a list of all
    // 20,000 item names (a blank after a comma) takes a few hundred milliseconds. Set before the sheet,
    // whose polish would otherwise measure every row once.
    if (auto* list = qobject_cast<QListView*>(completer->popup()))
        list->setUniformItemSizes(true);
    completer->popup()->setStyleSheet(QString::fromUtf8(LIST_QSS));
    edit->setCompleter(completer);
    // textEdited fires on the user's edits only, so restoring or resetting a form opens nothing. The
    // field's own completion reacts to the same edits; this works alongside it.
    QObject::connect(edit, &QLineEdit::textEdited, completer, [edit, completer](const QString& text) {
        try {
            show(edit, completer, text);
        } catch (...) {
            // A slot: the popup stays as it was.
        }
    });
}

} // namespace kelvarn::ui::name_suggestions
