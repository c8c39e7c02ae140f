// The small pieces of the equipment forms: labels, metric panels, the star-force spin box, the
// item-name completer and the yes-or-no question.
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/paths.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

namespace kelvarn::ui::equipment_module {
namespace {

const QChar FULLWIDTH_COMMA(0xFF0C);

// Works on its own copy. One character replaces one, so positions found in the result also fit the
// original text.
QString with_ascii_commas(QString text)
{
    return text.replace(FULLWIDTH_COMMA, QLatin1Char(','));
}

} // namespace

const std::filesystem::path& BASE_DIR()
{
    return paths::ASSET_DIR();
}

// The label has no parent until a layout takes it. The object name is what style sheet rules
// select by; an empty obj leaves it unset.
QLabel* L(const QString& text, const QString& obj)
{
    auto* label = new QLabel(text);
    if (!obj.isEmpty())
        label->setObjectName(obj);
    return label;
}

bool themed_confirm(QWidget* parent, const QString& title, const QString& message, const QString& accept_text,
                    const QString& reject_text)
{
    return dialog_theme::themed_choice(parent, title, message, accept_text, reject_text);
}

MetricBox::MetricBox(const QString& caption, const QString& value_text, const QString& sub_text)
{
    setObjectName(QStringLiteral("metricBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(0);
    layout->addWidget(L(caption, QStringLiteral("metricCaption")));
    value = L(value_text, QStringLiteral("metricValue"));
    layout->addWidget(value);
    sub = L(sub_text, QStringLiteral("metricSub"));
    layout->addWidget(sub);
}

// Selecting at once would be undone by the spin box's own handling of the same event.
void StarforceSpinBox::focusInEvent(QFocusEvent* event)
{
    // The zero timer fires once control is back in the event loop, after this event is handled.
    // With this as its context, the call is dropped if the box is destroyed first.
    QSpinBox::focusInEvent(event);
    QTimer::singleShot(0, this, &QSpinBox::selectAll);
}

void StarforceSpinBox::mousePressEvent(QMouseEvent* event)
{
    QSpinBox::mousePressEvent(event);
    QTimer::singleShot(0, this, &QSpinBox::selectAll);
}

// The special text is a word standing for the minimum value, so one erase key removes it whole
// instead of letter by letter. Other keys and ordinary numbers go to the spin box.
void StarforceSpinBox::keyPressEvent(QKeyEvent* event)
{
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (erase && lineEdit()->text().trimmed() == specialValueText()) {
        lineEdit()->clear();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

// Only the part after the last comma is completed: "A, B" gives "B", and "A," gives an empty
// string. Without a comma lastIndexOf() is -1, so the part starts at 0 and is the whole text.
QStringList CommaItemCompleter::splitPath(const QString& path) const
{
    const QString text = with_ascii_commas(path);
    return {text.mid(text.lastIndexOf(QLatin1Char(',')) + 1).trimmed()};
}

// Puts the pick back behind the items already entered, since the completer replaces the whole
// field: "A, b" with "Bcd" picked becomes "A, Bcd". Fullwidth commas before it turn into ASCII
// ones.
QString CommaItemCompleter::pathFromIndex(const QModelIndex& index) const
{
    const QString entry = QCompleter::pathFromIndex(index);
    auto* edit = qobject_cast<QLineEdit*>(widget());
    const QString text = with_ascii_commas(edit != nullptr ? edit->text() : QString());
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return entry;
    return text.left(comma) + QStringLiteral(", ") + entry;
}

} // namespace kelvarn::ui::equipment_module
