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

namespace kelvarn::ui::dialog_theme {

extern const char* const POPUP_QSS;
// The sheet of a header that integrate_existing_dialog inserts.
extern const char* const INTEGRATED_HEADER_QSS;

// A dialog button: "popupPrimary" or "popupSecondary", at least 96 px wide; connects nothing.
QPushButton* action_button(const QString& text, bool primary = false);

// Appends a right-aligned row [cancel][accept] to dialog->content and returns the accept button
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
// name filter; two empty texts on cancel. Asks its own overwrite question.
std::pair<QString, QString> themed_save_file(QWidget* parent, const QString& title, const QString& suggested,
                                             const QString& filters);

// The default suffix named by a name filter: the first "*.<letters/digits>" pattern, else empty.
QString default_suffix(const QString& filter);

// Gives `dialog` (whose top-level layout must be a QVBoxLayout) the frameless dark look and a themed
// header with a close button at index 0 of its layout; returns the header. Throws std::invalid_argument
// "Themed existing dialogs require a vertical top-level layout" and changes nothing otherwise.
PopupHeader* integrate_existing_dialog(QDialog* dialog, const std::optional<QString>& title = std::nullopt);

} // namespace kelvarn::ui::dialog_theme
