#include "kelvarn/shared/wheel_guard.h"

#include <cstdlib>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace kelvarn::shared::wheel_guard {

InputWheelGuard::InputWheelGuard(QObject* parent) : QObject(parent) {}

bool InputWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    try {
        QWidget* control = qobject_cast<QWidget*>(watched);
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            control = field->parentWidget();
        if (control == nullptr || !(qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control) ||
                                    qobject_cast<QTabBar*>(control)))
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The nearest area that scrolls the wheel's way: one that only scrolls across (a wide view in a
        // page) hands the wheel on to the page, as a plain area would. The nearest one when none can.
        const bool across = std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
        QAbstractScrollArea* area = nullptr;
        for (QWidget* p = control->parentWidget(); p != nullptr; p = p->parentWidget()) {
            auto* candidate = qobject_cast<QAbstractScrollArea*>(p);
            if (candidate == nullptr)
                continue;
            if (area == nullptr)
                area = candidate;
            const QScrollBar* bar = across ? candidate->horizontalScrollBar() : candidate->verticalScrollBar();
            if (bar->maximum() > bar->minimum()) {
                area = candidate;
                break;
            }
        }
        if (area != nullptr) {
            QWidget* viewport = area->viewport();
            QWheelEvent forwarded(QPointF(viewport->mapFromGlobal(wheel->globalPosition().toPoint())),
                                  wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                                  wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                                  wheel->pointingDevice());
            QApplication::sendEvent(viewport, &forwarded);
        }
        wheel->accept();
        return true;
    } catch (...) {
        // An event filter must not throw; the input then handles the wheel itself.
        return false;
    }
}

void install_input_wheel_guard(QCoreApplication* app)
{
    if (app == nullptr || app->property(GUARD_PROPERTY).value<QObject*>() != nullptr)
        return;
    auto* guard = new InputWheelGuard(app);
    app->setProperty(GUARD_PROPERTY, QVariant::fromValue(static_cast<QObject*>(guard)));
    app->installEventFilter(guard);
}

} // namespace kelvarn::shared::wheel_guard
