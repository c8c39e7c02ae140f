#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace kelvarn::ui::dialog_theme {

// The themed frameless modal dialog ("tarnPopup"): a draggable header with the title and a "×" close
// button, a body whose layout `content` the caller fills, and under it `footer` for the rows of buttons,
// which stay in sight when a small screen makes the body scroll. Created hidden; run with exec().
class TarnDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TarnDialog(const QString& title, QWidget* parent = nullptr, int minimum_width = 420);

    QLabel* header_label; // "popupTitle"
    QVBoxLayout* content; // the body's layout
    QVBoxLayout* footer;  // the button rows under the body
};

} // namespace kelvarn::ui::dialog_theme
