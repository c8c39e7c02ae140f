/*
 * A left press that the window system does not take over stores a grab offset; moves shift the
 * dialog only while it is set, and a release clears it.
 */
#include "kelvarn/ui/dialog_theme/popup_header.h"

#include <QMouseEvent>
#include <QWindow>

namespace kelvarn::ui::dialog_theme {

PopupHeader::PopupHeader(QWidget* dialog) : QFrame(dialog), dialog_(dialog)
{
    setObjectName(QStringLiteral("tarnPopupHeader"));
    setCursor(Qt::ArrowCursor);
}

void PopupHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    bool system_move = false;
    try {
        if (QWindow* handle = dialog_->windowHandle())
            system_move = handle->startSystemMove();
    } catch (...) {
        system_move = false;
    }
    // Pressed at (530, 310) on a frame at (500, 300), this keeps (30, 10); a move to (600, 400)
    // then puts the frame at (570, 390).
    if (!system_move)
        drag_offset_ = event->globalPosition().toPoint() - dialog_->frameGeometry().topLeft();
    event->accept();
}

void PopupHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_offset_ && (event->buttons() & Qt::LeftButton)) {
        dialog_->move(event->globalPosition().toPoint() - *drag_offset_);
        event->accept();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void PopupHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // A press the system takes over leaves the offset untouched, so an old one must not linger.
    drag_offset_.reset();
    QFrame::mouseReleaseEvent(event);
}

} // namespace kelvarn::ui::dialog_theme
