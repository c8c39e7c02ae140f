// How a dialog window opens: inside its screen's work area, and with the keyboard when it is opened
// over the window the user is working in.
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "kelvarn/shared/whole_lines.h"
#include "kelvarn/shared/work_area.h"

namespace kelvarn::ui::dialog_theme {
namespace {

// Set on a dialog that has its guard, so a second call adds none.
constexpr const char* GUARDED_PROPERTY = "_tarn_dialog_window_guard";

QScreen* screen_of(QWidget* dialog)
{
    if (QWidget* parent = dialog->parentWidget(); parent != nullptr && parent->window()->screen() != nullptr)
        return parent->window()->screen();
    if (dialog->screen() != nullptr)
        return dialog->screen();
    return QGuiApplication::primaryScreen();
}

// fit_to_work_area on the work area of `screen`.
void fit_on(QWidget* dialog, QScreen* screen);

// Asks for what its body asks for, so a dialog with room lays out as if the body stood in its place:
// the body gets the whole viewport and never less than its minimum. Only a dialog held below that (a
// small work area) leaves it less, and the body scrolls in whole lines. The body is sized here rather than by
// QScrollArea, which would hold a body with wrapping text at its preferred height and scroll it in a
// dialog that has room for its minimum.
class BodyScroll : public shared::whole_lines::WholeLinesScroll
{
public:
    BodyScroll(QWidget* body, BodyLeast least) : least_(least)
    {
        setObjectName(QStringLiteral("dialogBodyScroll"));
        setFrameShape(QFrame::NoFrame);
        // Tab moves through the body's controls, and the area scrolls each one into view.
        setFocusPolicy(Qt::NoFocus);
        // Its own sheet wins over the dialog's rules for scroll areas, which draw a frame.
        setStyleSheet(QStringLiteral("#dialogBodyScroll,#dialogBodyScroll > #qt_scrollarea_viewport"
                                     "{background:transparent;border:none;}"));
        viewport()->setAutoFillBackground(false);
        // QScrollArea makes its widget paint its own background; the body keeps the look it had.
        const bool filled = body->autoFillBackground();
        setWidget(body);
        body->setAutoFillBackground(filled);
    }

    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override
    {
        const QSize body = widget()->minimumSizeHint();
        if (least_ == BodyLeast::Body)
            return body;
        return {body.width(), std::min(body.height(), QScrollArea::minimumSizeHint().height())};
    }
    // A body whose height follows its width (wrapping text) sizes the window that opens around it, and
    // no more once it is on screen: a layout takes a height for width as its least height, and Qt's
    // window on Windows holds the window at least that tall on every move, however tall the screen.
    bool hasHeightForWidth() const override { return !shown_ && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return widget()->heightForWidth(width); }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = WholeLinesScroll::event(event);
        if (event->type() == QEvent::LayoutRequest && widget() != nullptr) {
            // The body reports a changed minimum to its viewport only; the dialog's layout hears it here.
            if (const QSize least = widget()->minimumSizeHint(); least != reported_) {
                reported_ = least;
                updateGeometry();
            }
            fit_body();
        }
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override
    {
        WholeLinesScroll::resizeEvent(event);
        fit_body();
    }
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        if (!shown_) {
            shown_ = true;
            if (widget() != nullptr && widget()->hasHeightForWidth())
                updateGeometry();
        }
    }

private:
    void fit_body()
    {
        QWidget* body = widget();
        if (body == nullptr)
            return;
        const QSize room = maximumViewportSize();
        const QSize least = body->minimumSizeHint().expandedTo(body->minimumSize());
        QSize size = room.expandedTo(least);
        // A scroll bar takes its breadth from the other direction.
        if (size.height() > room.height())
            size.setWidth(std::max(least.width(), room.width() - verticalScrollBar()->sizeHint().width()));
        if (size.width() > room.width())
            size.setHeight(std::max(least.height(), room.height() - horizontalScrollBar()->sizeHint().height()));
        size = size.boundedTo(body->maximumSize());
        if (body->size() != size)
            body->resize(size);
    }

    BodyLeast least_;
    QSize reported_;
    bool shown_ = false;
};

class DialogWindowGuard : public QObject
{
public:
    explicit DialogWindowGuard(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != dialog_)
            return false;
        // Grown past the size a dialog opens at on its screen after it opened, by the window system or
        // by its layout (a worker's answer laid out): fitted again where it stands, whatever came first,
        // the fit or the answer. A size the program asked for stays.
        if (event->type() == QEvent::Resize && dialog_->isVisible()) {
            try {
                QScreen* screen = dialog_->screen();
                const QSize least = dialog_->layout() != nullptr ? dialog_->layout()->totalMinimumSize() : QSize();
                const bool held =
                    event->spontaneous() || dialog_->width() <= least.width() || dialog_->height() <= least.height();
                const auto too_large = [&] {
                    const QRect available = screen->availableGeometry();
                    const QSize limit = shared::work_area::dialog_limit(available.size());
                    return !available.contains(dialog_->frameGeometry()) || dialog_->width() > limit.width() ||
                           dialog_->height() > limit.height();
                };
                if (screen != nullptr && held && too_large())
                    refit_later();
            } catch (...) {
                // The dialog keeps its geometry.
            }
            return false;
        }
        if (event->type() != QEvent::Show || event->spontaneous())
            return false;
        try {
            follow_screen();
            fit_to_work_area(dialog_);
            // Not every window system gives the keyboard to a window opened without being modal (X11
            // without a focusing window manager keeps it on the window below), and keys typed into
            // the new dialog, Escape among them, would reach the dialog under it. Asked once the
            // window is on screen: some platforms drop a request made before.
            QWidget* opener = dialog_->parentWidget() != nullptr ? dialog_->parentWidget()->window() : nullptr;
            if (opener != nullptr && opener == QApplication::activeWindow()) {
                const QPointer<QDialog> shown(dialog_);
                QMetaObject::invokeMethod(
                    dialog_,
                    [shown] {
                        if (shown != nullptr && shown->isVisible() && !shown->isActiveWindow())
                            shown->activateWindow();
                    },
                    Qt::QueuedConnection);
            }
        } catch (...) {
            // An event filter must not throw; the dialog then opens as Qt places it.
        }
        return false;
    }

private:
    // A window moved to another screen (another scaling, another size) is fitted to that one.
    void follow_screen()
    {
        QWindow* window = dialog_->windowHandle();
        if (window == nullptr || window == followed_)
            return;
        followed_ = window;
        // Queued: the move that changed the screen is still being applied when the signal comes.
        connect(
            window, &QWindow::screenChanged, this, [this] { refit_later(); }, Qt::QueuedConnection);
    }

    void refit_later()
    {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                try {
                    if (dialog_->isVisible())
                        fit_on(dialog_, dialog_->screen());
                } catch (...) {
                    // The dialog keeps its geometry.
                }
            },
            Qt::QueuedConnection);
    }

    QDialog* dialog_;
    QPointer<QWindow> followed_;
    bool pending_ = false;
};

void fit_on(QWidget* dialog, QScreen* screen)
{
    if (dialog == nullptr || screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const QSize limit = shared::work_area::dialog_limit(available.size());
    // The layout's minimum counts as well: it is what the window could not shrink below. A minimum
    // lowered here is set on the window itself, so that no later pass of the layout raises it again.
    QSize minimum = dialog->minimumSize();
    if (QLayout* layout = dialog->layout()) {
        layout->activate();
        minimum = minimum.expandedTo(layout->totalMinimumSize());
    }
    if (minimum.width() > limit.width())
        dialog->setMinimumWidth(limit.width());
    if (minimum.height() > limit.height())
        dialog->setMinimumHeight(limit.height());

    // A dialog that was placed keeps its place; any other opens centred on its opener.
    QWidget* opener = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
    const bool placed = dialog->testAttribute(Qt::WA_Moved);
    const QRect current = placed ? dialog->geometry() : opener != nullptr ? opener->geometry() : available;
    const shared::work_area::ViewGeometry fit = shared::work_area::fit_view(
        dialog->minimumSize(), dialog->size(), available, current, !placed && opener == nullptr);
    dialog->setGeometry(fit.rect);
}

} // namespace

void fit_to_work_area(QWidget* dialog)
{
    if (dialog != nullptr)
        fit_on(dialog, screen_of(dialog));
}

QScrollArea* scrolling_body(QWidget* body, BodyLeast least)
{
    return new BodyScroll(body, least);
}

void settle_on_show(QDialog* dialog)
{
    if (dialog == nullptr || dialog->property(GUARDED_PROPERTY).toBool())
        return;
    dialog->setProperty(GUARDED_PROPERTY, true);
    dialog->installEventFilter(new DialogWindowGuard(dialog));
}

} // namespace kelvarn::ui::dialog_theme
