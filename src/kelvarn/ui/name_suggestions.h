#pragma once
// The suggestion popup of one-line text fields: a caller's completer, set up to match anywhere in an
// entry regardless of case, opened on the user's own edits. Keeps no state; GUI thread only.

class QCompleter;
class QLineEdit;

namespace kelvarn::ui::name_suggestions {

// Sets up `completer` (its model already set) and installs it on `edit`. On each user edit the
// completion prefix becomes the trimmed last part of the completer's splitPath; the popup opens under
// the field when that prefix is not blank, the field has the focus and some entry matches, and is
// hidden otherwise. Texts set by the program run nothing.
void attach_suggestions(QLineEdit* edit, QCompleter* completer);

} // namespace kelvarn::ui::name_suggestions
