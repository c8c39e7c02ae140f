#pragma once
// The themed dialog kit: the frame TarnDialog, its buttons, the standard questions, prompts and save
// picker, and the themed header for dialogs built elsewhere. GUI thread only; the themed_* functions
// block in a modal loop (or answer from ScriptedDialogs in tests).

#include <optional>
#include <utility>

#include <QString>

#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/dialog_theme/popup_header.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"

class QDialog;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kelvarn::ui::dialog_theme {

extern const char* const POPUP_QSS;
// The sheet of a header that integrate_existing_dialog inserts.
extern const char* const INTEGRATED_HEADER_QSS;

// A dialog button: "popupPrimary" or "popupSecondary", at least 96 px wide; connects nothing.
QPushButton* action_button(const QString& text, bool primary = false);

// Appends a right-aligned row [cancel][accept] to dialog->footer and returns the accept button
// (default button, accepts). No cancel button when `cancel` has no value.
QPushButton* action_row(TarnDialog* dialog, const QString& accept = QStringLiteral("확인"),
                        const std::optional<QString>& cancel = QStringLiteral("취소"));

// True exactly when accepted (accept button or Enter); false for the reject button, Escape or "×".
// With `reject_text` no value the question has the accept button alone.
bool themed_choice(QWidget* parent, const QString& title, const QString& message,
                   const QString& accept_text = QStringLiteral("확인"),
                   const std::optional<QString>& reject_text = QStringLiteral("취소"));

// The field's text as typed (also on cancel) and whether the prompt was accepted.
std::pair<QString, bool> themed_text_input(QWidget* parent, const QString& title, const QString& label,
                                           const QString& text = QString(),
                                           const QString& accept_text = QStringLiteral("확인"));

// The chosen path (with the filter's default suffix added when typed without one) and the selected
// name filter; two empty texts on cancel. Asks its own overwrite question. A `suggested` path opens in
// its folder; a bare file name in the folder of the last save of its kind (the filter's suffix),
// remembered across runs, or at first in the player's documents (see save_picker.h).
std::pair<QString, QString> themed_save_file(QWidget* parent, const QString& title, const QString& suggested,
                                             const QString& filters);

// The default suffix named by a name filter: the first "*.<letters/digits>" pattern, else empty.
QString default_suffix(const QString& filter);

// Gives `dialog` (whose top-level layout must be a QVBoxLayout) the frameless dark look and a themed
// header with a close button at index 0 of its layout, and settles it on show (below); returns the
// header. Throws std::invalid_argument "Themed existing dialogs require a vertical top-level layout"
// and changes nothing otherwise.
PopupHeader* integrate_existing_dialog(QDialog* dialog, const std::optional<QString>& title = std::nullopt);

// Sizes and places `dialog` inside its screen's work area by the main window's rule: at most the area
// less WORK_AREA_ROOM (a larger minimum is lowered to that), centred on the window it was opened from
// (on the area without one) unless it was placed, and moved inside the area.
void fit_to_work_area(QWidget* dialog);

// What the area asks of the dialog: the body's least height (the dialog lays out as if the body stood
// in its place), or a scrolling box's, for a body whose least height is all it holds (lists as tall as
// their rows), which the dialog scrolls through at any size and never grows to.
enum class BodyLeast
{
    Body,
    Scrolls
};

// A frameless scroll area holding `body`, to stand in the body's place in a dialog's layout: with room
// the dialog lays out as before, and a dialog held smaller than the body's minimum scrolls it.
QScrollArea* scrolling_body(QWidget* body, BodyLeast least = BodyLeast::Body);

// From now on every show of `dialog` first fits it to the work area, and a dialog opened from the
// active window takes the keyboard, so its keys (Escape among them) never reach the window below.
// A second call adds nothing.
void settle_on_show(QDialog* dialog);

} // namespace kelvarn::ui::dialog_theme
