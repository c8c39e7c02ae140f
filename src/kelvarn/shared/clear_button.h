#pragma once
// Qt's clear button on text fields, made when it is first needed. GUI thread only.

class QLineEdit;

namespace kelvarn::shared::clear_button {

// Gives `edit` Qt's clear button (QLineEdit::setClearButtonEnabled) once the field first holds text:
// at once when it has text already, else at the first change that leaves text in it. The button is
// hidden while the field is empty anyway, and making it costs an icon lookup (a search of the icon
// theme's folders on Linux) that a page of many fields would pay at its opening.
void enable_when_filled(QLineEdit* edit);

} // namespace kelvarn::shared::clear_button
