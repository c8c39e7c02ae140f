// The main window's close handler: stop the workers, wait for them hidden, flush the caches, close.
#include "kelvarn/ui/main/integrated_main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QTimer>

#include "kelvarn/base/clock.h"

namespace kelvarn::main {
namespace {

// Workers offer `stop` as an invokable method or slot without arguments.
bool offers_stop(const QThread* thread)
{
    return thread->metaObject()->indexOfMethod("stop()") >= 0;
}

} // namespace

QList<QThread*> IntegratedMainWindow::worker_threads() const
{
    QList<QThread*> threads;
    QSet<QThread*> seen;
    QList<QThread*> found;
    if (QCoreApplication* app = QCoreApplication::instance())
        found = app->findChildren<QThread*>();
    found += findChildren<QThread*>();
    for (QThread* thread : found)
        if (!seen.contains(thread)) {
            seen.insert(thread);
            threads << thread;
        }
    return threads;
}

bool IntegratedMainWindow::any_worker_running() const
{
    for (QThread* thread : worker_threads())
        if (thread->isRunning())
            return true;
    return false;
}

void IntegratedMainWindow::closeEvent(QCloseEvent* e)
{
    try {
        const QList<QThread*> threads = worker_threads();
        for (QThread* thread : threads)
            if (thread->isRunning() && offers_stop(thread))
                QMetaObject::invokeMethod(thread, "stop", Qt::DirectConnection);
        bool running = false;
        for (QThread* thread : threads)
            running = running || thread->isRunning();
        const double now = clock::monotonic();
        if (running && !closing_since_)
            closing_since_ = now;
        if (running && now - *closing_since_ < SHUTDOWN_GIVE_UP_SECONDS) {
            e->ignore();
            shutdown_state_ = ShutdownState::Closing;
            hide();
            QTimer::singleShot(CLOSE_RETRY_MS, this, [this] { close(); });
            return;
        }
        // The outfit tool writes through the same response cache as the other two.
        if ((equipment != nullptr || union_ != nullptr || coordi != nullptr) && flush_api_cache) {
            try {
                flush_api_cache(CACHE_FLUSH_SECONDS);
            } catch (...) {
                // A failed flush never keeps the window open.
            }
        }
    } catch (...) {
        // Whatever failed above, the close goes ahead.
    }
    e->accept();
    shutdown_state_ = ShutdownState::Closed;
    // Qt ends the event loop on the last window's close only while that window is shown; a close that
    // waited for workers comes from the hidden window, so it asks for the end itself (quit does nothing
    // outside the application's own loop).
    if (closing_since_ && QGuiApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

} // namespace kelvarn::main
