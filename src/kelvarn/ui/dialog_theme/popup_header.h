#pragma once

#include <optional>

#include <QFrame>
#include <QPoint>

namespace kelvarn::ui::dialog_theme {

// The draggable header of a themed dialog ("tarnPopupHeader"): a left press moves its dialog, by the
// window system when it can, else by following the cursor. Its dialog is also its Qt parent.
class PopupHeader : public QFrame
{
    Q_OBJECT
public:
    explicit PopupHeader(QWidget* dialog);

    const std::optional<QPoint>& drag_offset() const { return drag_offset_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* dialog_;
    std::optional<QPoint> drag_offset_;
};

} // namespace kelvarn::ui::dialog_theme
