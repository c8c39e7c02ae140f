#pragma once
// Where the keyboard focus may go in the whole application. Only controls take it: a scroll area that
// holds a form or a page of controls is no stop of its own, and a click beside every control (on a
// section header, a card, the form's background) leaves the focus where it was. A dialog that closes
// gives the focus back to the control that opened it. GUI thread only.

#include <QList>

class QWidget;

namespace kelvarn::ui::focus_rules {

// Installs the rules once on the application object; later calls do nothing. A scroll area holding
// no control at all (a page of text) stays a Tab stop, the keyboard's way to scroll it; it takes no
// focus by a click either.
void install_focus_rules();

// Moves `stops` to the end of their window's tab chain, in this order: the last ones Tab visits before
// it comes round to the start again.
void move_to_chain_end(const QList<QWidget*>& stops);

} // namespace kelvarn::ui::focus_rules
