#include "kelvarn/ui/status_dot.h"

#include <QLabel>
#include <QStyle>
#include <QVariant>

namespace kelvarn::ui::status_dot {

namespace {

QLabel* dot_of(QLabel* status_label)
{
    QWidget* footer = status_label->parentWidget();
    if (footer == nullptr)
        return nullptr;
    // The footer holds a handful of widgets: looking among them on every line costs nothing.
    return footer->findChild<QLabel*>(QStringLiteral("statusDot"), Qt::FindDirectChildrenOnly);
}

} // namespace

void set(QLabel* status_label, const QString& text, Shown shown)
{
    if (status_label == nullptr)
        return;
    status_label->setText(text);
    QLabel* dot = dot_of(status_label);
    if (dot == nullptr)
        return;
    const bool failed = shown == Shown::Failure;
    const bool unfinished = shown == Shown::Unfinished;
    const bool waiting = shown == Shown::Waiting;
    if (dot->property(FAILED_PROPERTY).toBool() == failed &&
        dot->property(UNFINISHED_PROPERTY).toBool() == unfinished &&
        dot->property(WAITING_PROPERTY).toBool() == waiting)
        return;
    dot->setProperty(FAILED_PROPERTY, failed);
    dot->setProperty(UNFINISHED_PROPERTY, unfinished);
    dot->setProperty(WAITING_PROPERTY, waiting);
    // A property selector is read when the widget is polished.
    dot->style()->unpolish(dot);
    dot->style()->polish(dot);
    dot->update();
}

} // namespace kelvarn::ui::status_dot
