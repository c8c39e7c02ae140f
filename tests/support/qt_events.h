#pragma once
// Small helpers for widget tests: input events without QtTest, and steps run inside a modal loop.

#include <functional>

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace kelvarn::testing {

inline void send_key(QWidget* target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// A mouse event for `target` at the screen position `global`.
inline void send_mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Runs `step` on the next pass of the event loop, e.g. inside the modal loop that the caller then enters.
inline void later(std::function<void()> step)
{
    QTimer::singleShot(0, qApp, std::move(step));
}

// Runs the event loop, deferred deletions included, until `pred` holds or `ms` have passed. `pred` is
// asked once a pass and its answer is the one returned: a predicate that runs events itself could
// otherwise hold and then not on a second asking.
template <typename Pred> bool process_events_until(Pred pred, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        if (pred())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace kelvarn::testing
