#include "kelvarn/ui/status_dot.h"

#include <QLabel>
#include <QStyle>
#include <QVariant>

namespace kelvarn::ui::status_dot {

void set(QLabel* status_label, const QString& text, Shown shown)
{
    if (status_label == nullptr)
        return;
    status_label->setText(text);
    QWidget* footer = status_label->parentWidget();
    if (footer == nullptr)
        return;
    // The footer holds a handful of widgets: looking among them on every line costs nothing.
    auto* dot = footer->findChild<QLabel*>(QStringLiteral("statusDot"), Qt::FindDirectChildrenOnly);
    if (dot == nullptr)
        return;
    const bool failed = shown == Shown::Failure;
    const bool unfinished = shown == Shown::Unfinished;
    if (dot->property(FAILED_PROPERTY).toBool() == failed && dot->property(UNFINISHED_PROPERTY).toBool() == unfinished)
        return;
    dot->setProperty(FAILED_PROPERTY, failed);
    dot->setProperty(UNFINISHED_PROPERTY, unfinished);
    // A property selector is read when the widget is polished.
    dot->style()->unpolish(dot);
    dot->style()->polish(dot);
    dot->update();
}

} // namespace kelvarn::ui::status_dot
